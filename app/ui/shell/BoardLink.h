#pragma once
// The board card's button: an address of the app's own scheme ("vornak://plan") opens the screen
// its host names; any other goes to the URL launcher, which opens web addresses only.
#include "common/LibraryExport.h"
#include "backend/SessionData.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace vornak {

void openBoardLink(const BoardNotice& board);

// QML `Links`.
class VORNAK_UI_EXPORT Links : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Links* create(QQmlEngine*, QJSEngine*) { return new Links(); }

    // `board`: {title, body, buttonText, buttonUrl, email}.
    Q_INVOKABLE void openBoardLink(const QVariantMap& board) const;

private:
    Links() = default;
};

}  // namespace vornak
