#pragma once
// The title bar's knowledge of whether the window is maximised, which picks the icon of its
// maximise button. It asks once when it is given the window and again on every maximise or
// restore event, and tells its readers only when the answer really changed, so a stream of
// events with the same answer redraws nothing.
#include "common/LibraryExport.h"
#include "ui/shell/WindowOps.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace vornak {

class VORNAK_UI_EXPORT WindowMaximizedWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(vornak::WindowOps* ops READ ops WRITE setOps NOTIFY opsChanged)
    Q_PROPERTY(bool maximized READ maximized NOTIFY maximizedChanged)

public:
    using QObject::QObject;

    WindowOps* ops() const { return ops_; }
    void setOps(WindowOps* ops);
    bool maximized() const { return maximized_; }

signals:
    void opsChanged();
    void maximizedChanged();

private:
    void ask();

    QPointer<WindowOps> ops_;
    QMetaObject::Connection events_;
    bool maximized_ = false;
};

}  // namespace vornak
