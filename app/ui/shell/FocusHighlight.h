#pragma once
// The application's focus highlight mode: keyboard mode after any key press, pointer mode after
// any mouse or touch press. Focus rings show only in keyboard mode, so a click hides every ring
// and the next key press brings the ring of the focused element back.
#include "common/LibraryExport.h"
#include <QObject>

namespace vornak {

class VORNAK_UI_EXPORT FocusHighlight : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool keyboardMode READ keyboardMode NOTIFY keyboardModeChanged)

public:
    // Installs itself as the application's event filter on first use.
    static FocusHighlight& instance();

    bool keyboardMode() const { return keyboardMode_; }
    void setKeyboardMode(bool on);

signals:
    void keyboardModeChanged(bool keyboardMode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusHighlight();
    // Desktops start in keyboard mode.
    bool keyboardMode_ = true;
};

}  // namespace vornak
