#include "ui/shell/FocusHighlight.h"

#include <QCoreApplication>
#include <QEvent>

namespace vornak {

FocusHighlight& FocusHighlight::instance() {
    static FocusHighlight* highlight = new FocusHighlight();
    return *highlight;
}

FocusHighlight::FocusHighlight() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

void FocusHighlight::setKeyboardMode(bool on) {
    if (on == keyboardMode_) return;
    keyboardMode_ = on;
    emit keyboardModeChanged(on);
}

bool FocusHighlight::eventFilter(QObject* watched, QEvent* event) {
    // The application filter sees each event once per receiver along its delivery path; only the
    // kind matters here, so repeats are harmless.
    switch (event->type()) {
    case QEvent::KeyPress: setKeyboardMode(true); break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin: setKeyboardMode(false); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vornak
