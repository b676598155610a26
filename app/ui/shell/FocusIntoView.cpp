#include "ui/shell/FocusIntoView.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>
#include <algorithm>

namespace vornak {
namespace {

qreal real(const QObject* o, const char* name) { return o->property(name).toReal(); }

// The shift of one axis that brings [lo, hi] into [from, to]; an item longer than the room shows
// its start.
qreal shiftInto(qreal lo, qreal hi, qreal from, qreal to) {
    if (hi - lo > to - from || lo < from) return lo - from;
    if (hi > to) return hi - to;
    return 0;
}

void scrollOne(QQuickItem* area, QQuickItem* item) {
    const QRectF r = item->mapRectToItem(area, QRectF(0, 0, item->width(), item->height()));
    const auto* insets = qobject_cast<ScrollFocus*>(qmlAttachedPropertiesObject<ScrollFocus>(area, false));
    const qreal top = (insets ? insets->topInset() : 0) + kFocusViewMargin;
    const qreal bottom = area->height() - (insets ? insets->bottomInset() : 0) - kFocusViewMargin;
    if (const qreal dy = shiftInto(r.top(), r.bottom(), top, bottom); dy != 0) {
        // The Flickable's own extent: from its origin (less the top margin) to the content's end.
        const qreal low = real(area, "originY") - real(area, "topMargin");
        const qreal high = real(area, "originY") + real(area, "contentHeight") + real(area, "bottomMargin") - area->height();
        area->setProperty("contentY", std::clamp(real(area, "contentY") + dy, low, std::max(low, high)));
    }
    if (const qreal dx = shiftInto(r.left(), r.right(), kFocusViewMargin, area->width() - kFocusViewMargin); dx != 0) {
        const qreal low = real(area, "originX") - real(area, "leftMargin");
        const qreal high = real(area, "originX") + real(area, "contentWidth") + real(area, "rightMargin") - area->width();
        if (high > low) area->setProperty("contentX", std::clamp(real(area, "contentX") + dx, low, high));
    }
}

}  // namespace

void scrollIntoView(QQuickItem* item) {
    if (!item) return;
    for (QQuickItem* p = item->parentItem(); p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable")) continue;
        // Only what scrolls with the content: a Flickable's other children stay put.
        const auto* content = p->property("contentItem").value<QQuickItem*>();
        if (content && content->isAncestorOf(item)) scrollOne(p, item);
    }
}

void ScrollFocus::setTopInset(qreal v) {
    if (v == top_) return;
    top_ = v;
    emit changed();
}

void ScrollFocus::setBottomInset(qreal v) {
    if (v == bottom_) return;
    bottom_ = v;
    emit changed();
}

FocusIntoView& FocusIntoView::instance() {
    static FocusIntoView* watcher = new FocusIntoView();
    return *watcher;
}

FocusIntoView::FocusIntoView() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

bool FocusIntoView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* item = qobject_cast<QQuickItem*>(watched);
        // Focus scopes on the way hear of it too; only the item that ends up with the focus counts.
        if (item && reason != Qt::MouseFocusReason && reason != Qt::ActiveWindowFocusReason && item->window() &&
            item->window()->activeFocusItem() == item)
            scrollIntoView(item);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vornak
