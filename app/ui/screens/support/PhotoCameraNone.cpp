// The camera where the build has no camera support: there is none.
#include "ui/screens/support/PhotoCamera.h"

#include <QTimer>

namespace vornak {

struct CameraCaptureView::Camera {};

PhotoCamera* PhotoCamera::create(QQmlEngine*, QJSEngine*) { return new PhotoCamera; }
bool PhotoCamera::available() { return false; }

CameraCaptureView::CameraCaptureView(QQuickItem* parent) : QQuickPaintedItem(parent) {}
CameraCaptureView::~CameraCaptureView() = default;
bool CameraCaptureView::ready() const { return false; }
void CameraCaptureView::capture() { QTimer::singleShot(0, this, &CameraCaptureView::failed); }
void CameraCaptureView::paint(QPainter*) {}
void CameraCaptureView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    QTimer::singleShot(0, this, &CameraCaptureView::failed);
}

}  // namespace vornak
