// The camera through Qt Multimedia, as the library the capture page loads.
#include "ui/screens/support/PhotoCameraBackend.h"

#include <QCamera>
#include <QCameraDevice>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoSink>
#include <memory>

namespace vornak {
namespace {

// The captured photos live until the program ends; the chat makes its own copy for the upload.
QTemporaryDir& captureDir() {
    // Created on the first call, which comes with the first captured image, so a session without a
    // photo makes no folder. QTemporaryDir removes the folder and its files when the static is
    // destroyed.
    static QTemporaryDir dir;
    return dir;
}

QCameraDevice preferredCamera() {
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (const QCameraDevice& d : inputs)
        if (d.position() == QCameraDevice::BackFace) return d;
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    // The system may name no default although cameras are listed; the first one is taken then.
    // With no camera at all the result is a null device, which start() turns into false.
    return fallback.isNull() && !inputs.isEmpty() ? inputs.first() : fallback;
}

class QtPhotoCamera final : public PhotoCameraBackend {
public:
    using PhotoCameraBackend::PhotoCameraBackend;
    // Stops the camera while the sink and the capture object still exist: members are destroyed
    // only after this body has run, and those two go before camera_.
    ~QtPhotoCamera() override {
        if (camera_) camera_->stop();
    }

    // Everything is wired up before the camera starts, so the first frame and the first change of
    // readiness already find their receivers. False means that no device was found, and camera_
    // then stays null.
    bool start() override {
        const QCameraDevice device = preferredCamera();
        if (device.isNull()) return false;
        camera_ = std::make_unique<QCamera>(device);
        session_.setCamera(camera_.get());
        session_.setImageCapture(&capture_);
        session_.setVideoSink(&sink_);
        connect(&sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
            frame_ = frame.toImage();
            emit frameChanged();
        });
        connect(&capture_, &QImageCapture::readyForCaptureChanged, this, &PhotoCameraBackend::readyChanged);
        connect(&capture_, &QImageCapture::imageCaptured, this, [this](int, const QImage& image) {
            const QString path = QDir(captureDir().path()).filePath(QStringLiteral("camera-%1.jpg").arg(++shots_));
            // A path is announced only after its file has been saved. A folder that could not be
            // made, a null image and a failed save all end in failed() instead.
            if (!captureDir().isValid() || image.isNull() || !image.save(path, "jpeg", 95)) {
                emit failed();
                return;
            }
            emit captured(path);
        });
        connect(&capture_, &QImageCapture::errorOccurred, this,
                [this](int, QImageCapture::Error, const QString&) { emit failed(); });
        connect(camera_.get(), &QCamera::errorOccurred, this, [this](QCamera::Error error, const QString&) {
            if (error != QCamera::NoError) emit failed();
        });
        camera_->start();
        return true;
    }
    // camera_ is null until start() has found a device, so this is false before that. capture()
    // asks the same question and drops a press that comes too early, without a signal.
    bool ready() const override { return camera_ && capture_.isReadyForCapture(); }
    void capture() override {
        if (ready()) capture_.capture();
    }
    QImage frame() const override { return frame_; }

private:
    QMediaCaptureSession session_;
    std::unique_ptr<QCamera> camera_;
    QImageCapture capture_;
    QVideoSink sink_;
    QImage frame_;
    int shots_ = 0;
};

}  // namespace
}  // namespace vornak

// C linkage keeps the two exported names unmangled, so a program that loads this library at run
// time can look them up as plain strings.
extern "C" Q_DECL_EXPORT bool vornak_camera_available() { return !QMediaDevices::videoInputs().isEmpty(); }

// Only builds the object; no device is opened before start() is called on it.
extern "C" Q_DECL_EXPORT vornak::PhotoCameraBackend* vornak_camera_create(QObject* parent) {
    return new vornak::QtPhotoCamera(parent);
}
