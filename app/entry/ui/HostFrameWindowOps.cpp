#include "entry/ui/HostFrameWindowOps.h"

namespace vornak {

HostFrameWindowOps::HostFrameWindowOps(HostFrame& frame, QObject* parent) : WindowOps(parent), frame_(&frame) {
    connect(&frame, &HostFrame::statesChanged, this, &WindowOps::maximizeEvent);
}

void HostFrameWindowOps::minimize() {
    if (frame_) frame_->minimize();
}

void HostFrameWindowOps::maximize() {
    if (frame_) frame_->maximize();
}

void HostFrameWindowOps::restore() {
    if (frame_) frame_->restore();
}

bool HostFrameWindowOps::isMaximized() const { return frame_ && (frame_->states() & Qt::WindowMaximized); }

void HostFrameWindowOps::requestClose() {
    if (frame_) frame_->requestClose();
}

void HostFrameWindowOps::startMove() {
    if (frame_) frame_->startMove();
}

void HostFrameWindowOps::startResize(int edges) {
    if (frame_ && edges != 0) frame_->startResize(Qt::Edges(edges));
}

}  // namespace vornak
