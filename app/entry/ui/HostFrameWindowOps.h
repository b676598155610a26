#pragma once
// The app's own title bar on a window hosted in the runner's frame (Windows): minimising,
// maximising, closing, dragging and resizing act on the frame, the top-level window the user sees.
#include "entry/HostFrame.h"
#include "ui/shell/WindowOps.h"

#include <QPointer>

namespace vornak {

class HostFrameWindowOps final : public WindowOps {
    Q_OBJECT

public:
    explicit HostFrameWindowOps(HostFrame& frame, QObject* parent = nullptr);

    void minimize() override;
    void maximize() override;
    void restore() override;
    bool isMaximized() const override;
    // The frame has no full-screen state.
    bool isFullScreen() const override { return false; }
    void requestClose() override;
    void startMove() override;
    void startResize(int edges) override;

private:
    QPointer<HostFrame> frame_;
};

}  // namespace vornak
