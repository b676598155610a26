// The camera through the camera library (Qt Multimedia), loaded from the program's folder when a
// camera is first asked for.
#include "ui/screens/support/PhotoCamera.h"

#include "ui/screens/support/PhotoCameraBackend.h"
#include "ui/screens/support/SupportImageView.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPainter>
#include <QTimer>

namespace vornak {
namespace {

struct CameraLibrary {
    PhotoCameraAvailableFn available = nullptr;
    PhotoCameraCreateFn create = nullptr;
};

// Only the library beside the program is loaded, never one found on a search path.
const CameraLibrary& cameraLibrary() {
    static const CameraLibrary library = [] {
        CameraLibrary l;
        QLibrary file(QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kPhotoCameraLibrary)));
        if (!file.load()) return l;
        l.available = reinterpret_cast<PhotoCameraAvailableFn>(file.resolve(kPhotoCameraAvailable));
        l.create = reinterpret_cast<PhotoCameraCreateFn>(file.resolve(kPhotoCameraCreate));
        if (!l.available || !l.create) l = CameraLibrary{};
        return l;
    }();
    return library;
}

}  // namespace

struct CameraCaptureView::Camera {
    PhotoCameraBackend* backend = nullptr;  // a child of the view
};

PhotoCamera* PhotoCamera::create(QQmlEngine*, QJSEngine*) { return new PhotoCamera; }
bool PhotoCamera::available() {
    const CameraLibrary& library = cameraLibrary();
    return library.available && library.available();
}

CameraCaptureView::CameraCaptureView(QQuickItem* parent)
    : QQuickPaintedItem(parent), camera_(std::make_unique<Camera>()) {}

CameraCaptureView::~CameraCaptureView() = default;

bool CameraCaptureView::ready() const { return camera_->backend && camera_->backend->ready(); }

void CameraCaptureView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    const CameraLibrary& library = cameraLibrary();
    PhotoCameraBackend* backend = library.create ? library.create(this) : nullptr;
    if (!backend) {
        QTimer::singleShot(0, this, &CameraCaptureView::failed);
        return;
    }
    connect(backend, &PhotoCameraBackend::frameChanged, this, [this] { update(); });
    connect(backend, &PhotoCameraBackend::readyChanged, this, &CameraCaptureView::readyChanged);
    connect(backend, &PhotoCameraBackend::captured, this, &CameraCaptureView::captured);
    connect(backend, &PhotoCameraBackend::failed, this, &CameraCaptureView::failed);
    if (!backend->start()) {
        delete backend;
        QTimer::singleShot(0, this, &CameraCaptureView::failed);
        return;
    }
    camera_->backend = backend;
}

void CameraCaptureView::capture() {
    if (ready()) camera_->backend->capture();
}

void CameraCaptureView::paint(QPainter* painter) {
    if (!camera_->backend) return;
    const QImage frame = camera_->backend->frame();
    if (frame.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(imageRectIn(size(), frame.size(), false), frame);
}

}  // namespace vornak
