#include "ui/shell/PressableFocus.h"

#include "ui/shell/FocusHighlight.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace vornak {

PressableFocus::PressableFocus(QQuickItem* parent) : QQuickItem(parent) {
    setActiveFocusOnTab(true);
    connect(&FocusHighlight::instance(), &FocusHighlight::keyboardModeChanged, this, &PressableFocus::updateRing);
}

bool PressableFocus::isActivationKey(int key) {
    return key == Qt::Key_Select || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

void PressableFocus::setKeyboardEnabled(bool on) {
    if (on == keyboardEnabled_) return;
    keyboardEnabled_ = on;
    if (!on) {
        setArmed(false);
        // Qt leaves the Tab chain alone for an item that still holds the focus: let go of it first.
        if (hasActiveFocus()) setFocus(false);
    }
    setActiveFocusOnTab(on);
    emit keyboardEnabledChanged();
    updateRing();
}

void PressableFocus::keyPressEvent(QKeyEvent* event) {
    if (!keyboardEnabled_ || !isActivationKey(event->key())) {
        event->ignore();
        return;
    }
    // Auto-repeat arrives as further presses; only the first one arms.
    if (!event->isAutoRepeat()) setArmed(true);
    event->accept();
}

void PressableFocus::keyReleaseEvent(QKeyEvent* event) {
    if (!keyboardEnabled_ || !isActivationKey(event->key())) {
        event->ignore();
        return;
    }
    // Qt pairs every auto-repeated press with an auto-repeated release; only the real release counts.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const bool fire = armed_;
    setArmed(false);
    event->accept();
    if (fire) emit activated();
}

void PressableFocus::focusInEvent(QFocusEvent* event) {
    QQuickItem::focusInEvent(event);
    updateRing();
}

void PressableFocus::focusOutEvent(QFocusEvent* event) {
    QQuickItem::focusOutEvent(event);
    // A press that began here must not fire if the key is released after the focus came back.
    setArmed(false);
    updateRing();
}

void PressableFocus::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // The ring also shows while something inside the element holds the focus; the window
        // says when the focused item changes.
        disconnect(windowFocus_);
        if (value.window)
            windowFocus_ = connect(value.window, &QQuickWindow::activeFocusItemChanged, this, &PressableFocus::updateRing);
    }
    if (change == ItemActiveFocusHasChanged || change == ItemEnabledHasChanged || change == ItemVisibleHasChanged ||
        change == ItemSceneChange)
        updateRing();
}

void PressableFocus::setArmed(bool on) {
    if (on == armed_) return;
    armed_ = on;
    emit armedChanged();
}

void PressableFocus::updateRing() {
    QQuickItem* focused = window() ? window()->activeFocusItem() : nullptr;
    const bool focusInside = hasActiveFocus() || (focused && isAncestorOf(focused));
    const bool visible = keyboardEnabled_ && isEnabled() && focusInside && FocusHighlight::instance().keyboardMode();
    if (visible == ringVisible_) return;
    ringVisible_ = visible;
    emit ringVisibleChanged();
}

}  // namespace vornak
