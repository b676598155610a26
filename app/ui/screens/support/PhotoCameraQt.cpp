// The camera through Qt Multimedia.
#include "ui/screens/support/PhotoCamera.h"

#include "ui/screens/support/SupportImageView.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace vornak {
namespace {

// The captured photos live until the program ends; the chat makes its own copy for the upload.
QTemporaryDir& captureDir() {
    static QTemporaryDir dir;
    return dir;
}

QCameraDevice preferredCamera() {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice& d : inputs)
        if (d.position() == QCameraDevice::BackFace) return d;
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    return fallback.isNull() && !inputs.isEmpty() ? inputs.first() : fallback;
}

}  // namespace

struct CameraCaptureView::Camera {
    QMediaCaptureSession session;
    std::unique_ptr<QCamera> camera;
    QImageCapture capture;
    QVideoSink sink;
    QImage frame;
    int shots = 0;
};

PhotoCamera* PhotoCamera::create(QQmlEngine*, QJSEngine*) { return new PhotoCamera; }
bool PhotoCamera::available() { return !QMediaDevices::videoInputs().isEmpty(); }

CameraCaptureView::CameraCaptureView(QQuickItem* parent)
    : QQuickPaintedItem(parent), camera_(std::make_unique<Camera>()) {}

CameraCaptureView::~CameraCaptureView() {
    if (camera_->camera) camera_->camera->stop();
}

bool CameraCaptureView::ready() const { return camera_->camera && camera_->capture.isReadyForCapture(); }

void CameraCaptureView::componentComplete() {
    QQuickPaintedItem::componentComplete();
    const QCameraDevice device = preferredCamera();
    if (device.isNull()) {
        QTimer::singleShot(0, this, &CameraCaptureView::failed);
        return;
    }
    Camera& c = *camera_;
    c.camera = std::make_unique<QCamera>(device);
    c.session.setCamera(c.camera.get());
    c.session.setImageCapture(&c.capture);
    c.session.setVideoSink(&c.sink);
    connect(&c.sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        camera_->frame = frame.toImage();
        update();
    });
    connect(&c.capture, &QImageCapture::readyForCaptureChanged, this, &CameraCaptureView::readyChanged);
    connect(&c.capture, &QImageCapture::imageCaptured, this, [this](int, const QImage& image) {
        const QString path =
            QDir(captureDir().path()).filePath(QStringLiteral("camera-%1.jpg").arg(++camera_->shots));
        if (!captureDir().isValid() || image.isNull() || !image.save(path, "jpeg", 95)) {
            emit failed();
            return;
        }
        emit captured(path);
    });
    connect(&c.capture, &QImageCapture::errorOccurred, this, [this](int, QImageCapture::Error, const QString&) {
        emit failed();
    });
    connect(c.camera.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
        if (error != QCamera::NoError) emit failed();
    });
    c.camera->start();
}

void CameraCaptureView::capture() {
    if (!ready()) return;
    camera_->capture.capture();
}

void CameraCaptureView::paint(QPainter* painter) {
    const QImage& frame = camera_->frame;
    if (frame.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(imageRectIn(size(), frame.size(), false), frame);
}

}  // namespace vornak
