#pragma once
// The links of a rich text that a TextEdit shows, in reading order (QML `TextLinks`): a TextEdit
// opens links only on a click, so a page gives each link a keyboard stop of its own over its
// words. Each link is {href, text, start, end}, with the character positions of the document.
#include "common/LibraryExport.h"
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT TextLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY documentChanged)
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)

public:
    using QObject::QObject;

    QQuickTextDocument* document() const { return document_; }
    void setDocument(QQuickTextDocument* document);
    QVariantList links() const { return links_; }

signals:
    void documentChanged();
    void linksChanged();

private:
    void update();

    QPointer<QQuickTextDocument> document_;
    QVariantList links_;
};

}  // namespace vornak
