#pragma once
// The whole road of one core-library call: the request envelope written as text, the size check,
// the hand-over to the worker thread and the size check of the answer.
#include "core/bridge/LibXrayRequest.h"
#include "core/bridge/LibXrayWorker.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>

namespace vornak {

class LibXrayBridge {
public:
    // The library's name in logs and errors; the file itself is always opened by absolute path.
    static QString logicalLibraryName();
    // The library's file name on this platform ("libXray.dll" on Windows).
    static QString libraryFileName();
    // The library file beside the running program.
    static QString defaultLibraryPath();

    // `libraryPath` must be absolute.
    explicit LibXrayBridge(const QString& libraryPath = defaultLibraryPath());

    // One call. Gives the answer text as received; an answer with success false is not a failure
    // here. Fails when a size check fails or the worker's call fails.
    QCoro::Task<Expected<QString, LibXrayError>> invoke(LibXrayRequest request);
    QCoro::Task<Expected<QString, LibXrayError>> invokeText(std::string requestText);

    QString libraryPath() const { return worker_.libraryPath(); }

private:
    LibXrayWorker worker_;
};

// The process-wide bridge (created on first use, lives until the process ends).
LibXrayBridge& libXrayBridge();
// Replaces the process-wide bridge (tests); nullptr restores the default one. Not owning.
void setLibXrayBridge(LibXrayBridge* bridge);

// One call through the process-wide bridge.
QCoro::Task<Expected<QString, LibXrayError>> invokeLibXray(LibXrayRequest request);

}  // namespace vornak
