#pragma once
// The keyboard half of every tappable element (QML `PressableFocus`, worn through
// PressableScale.qml): it takes part in Tab traversal, tells when its focus ring is to be drawn,
// and turns a press and release of an activation key into one `activated` signal. The element's
// own tap handling stays with its child.
#include "common/LibraryExport.h"
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT PressableFocus : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Whether the element takes focus and reacts to keys (its child stays clickable either way).
    Q_PROPERTY(bool keyboardEnabled READ keyboardEnabled WRITE setKeyboardEnabled NOTIFY keyboardEnabledChanged)
    Q_PROPERTY(bool ringVisible READ ringVisible NOTIFY ringVisibleChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY armedChanged)

public:
    explicit PressableFocus(QQuickItem* parent = nullptr);

    bool keyboardEnabled() const { return keyboardEnabled_; }
    void setKeyboardEnabled(bool on);
    bool ringVisible() const { return ringVisible_; }
    bool armed() const { return armed_; }

    // Select, Enter, the keypad's Enter and Space.
    static bool isActivationKey(int key);

signals:
    void activated();
    void keyboardEnabledChanged();
    void ringVisibleChanged();
    void armedChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void setArmed(bool on);
    void updateRing();

    bool keyboardEnabled_ = true;
    bool armed_ = false;
    bool ringVisible_ = false;
    QMetaObject::Connection windowFocus_;
};

}  // namespace vornak
