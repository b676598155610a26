#include "entry/HostFrame.h"

#include <QCoreApplication>

namespace vornak {

void HostFrame::closeRequested() {
    if (closeHandler_) {
        closeHandler_();
        return;
    }
    // QCoreApplication::exit before the loop runs is lost: queued.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace vornak
