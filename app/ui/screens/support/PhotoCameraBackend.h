#pragma once
// The camera behind the capture page, in a library of its own that is loaded when a camera is
// first asked for: Qt Multimedia and the audio and codec libraries it brings would otherwise be
// loaded, relocated and kept in memory at every start, for a page few people open.
#include "common/LibraryExport.h"
#include <QImage>
#include <QObject>
#include <QString>

namespace vornak {

class VORNAK_SCREENS_EXPORT PhotoCameraBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Opens the machine's preferred camera; false when there is none (nothing follows then).
    virtual bool start() = 0;
    virtual bool ready() const = 0;
    virtual void capture() = 0;
    virtual QImage frame() const = 0;

signals:
    void frameChanged();
    void readyChanged();
    void captured(const QString& file);
    void failed();
};

// The camera library's two entry points, looked up by these names.
using PhotoCameraAvailableFn = bool (*)();
using PhotoCameraCreateFn = PhotoCameraBackend* (*)(QObject* parent);
inline constexpr char kPhotoCameraLibrary[] = "vornak_camera";
inline constexpr char kPhotoCameraAvailable[] = "vornak_camera_available";
inline constexpr char kPhotoCameraCreate[] = "vornak_camera_create";

}  // namespace vornak
