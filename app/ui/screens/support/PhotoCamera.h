#pragma once
// The camera of the photo picker: whether the machine has one, and the capture page's live
// picture with its shutter. The rear camera is taken where the machine tells which one that is.
// A build without camera support has no camera, so picking from the camera always fails there.
#include "common/LibraryExport.h"
#include <QObject>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QJSEngine;
class QQmlEngine;

namespace vornak {

class VORNAK_SCREENS_EXPORT PhotoCamera : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A video input exists (read when the camera is asked for; bindings do not follow it).
    Q_PROPERTY(bool available READ available CONSTANT)

public:
    static PhotoCamera* create(QQmlEngine*, QJSEngine*);
    static bool available();
};

class VORNAK_SCREENS_EXPORT CameraCaptureView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The picture is coming in and the shutter can be pressed.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    explicit CameraCaptureView(QQuickItem* parent = nullptr);
    ~CameraCaptureView() override;

    bool ready() const;
    // Takes the photo; `captured` follows with its file, or `failed`.
    Q_INVOKABLE void capture();
    void paint(QPainter* painter) override;

signals:
    void readyChanged();
    void captured(const QString& file);
    void failed();

protected:
    void componentComplete() override;

private:
    struct Camera;
    std::unique_ptr<Camera> camera_;
};

}  // namespace vornak
