#pragma once
// Keeps the keyboard focus in sight: when an item inside a scrolling area (a Flickable or a list)
// takes the focus by keyboard or by code, each scrolling area around it, the innermost first,
// scrolls just enough to show it whole with its focus ring. A focus taken by a click moves
// nothing. Something drawn over a scrolling area's edge (a pinned search bar, a fade) is declared
// on the area with the attached `ScrollFocus.topInset` and `ScrollFocus.bottomInset`.
#include "common/LibraryExport.h"
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace vornak {

// The room kept around the focused item inside the visible part: its ring and a little air.
inline constexpr qreal kFocusViewMargin = 12;

// Scrolls every scrolling area around `item` so that it is in sight.
void scrollIntoView(QQuickItem* item);

class VORNAK_UI_EXPORT ScrollFocus : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ScrollFocus is only an attached property")
    QML_ATTACHED(ScrollFocus)
    Q_PROPERTY(qreal topInset READ topInset WRITE setTopInset NOTIFY changed)
    Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY changed)

public:
    using QObject::QObject;
    static ScrollFocus* qmlAttachedProperties(QObject* object) { return new ScrollFocus(object); }

    qreal topInset() const { return top_; }
    void setTopInset(qreal v);
    qreal bottomInset() const { return bottom_; }
    void setBottomInset(qreal v);

signals:
    void changed();

private:
    qreal top_ = 0;
    qreal bottom_ = 0;
};

// The application-wide watcher behind the rule (installed by prepareUiEngine).
class VORNAK_UI_EXPORT FocusIntoView : public QObject {
    Q_OBJECT

public:
    static FocusIntoView& instance();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusIntoView();
};

}  // namespace vornak
