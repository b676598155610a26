#pragma once
// The one worker thread ("shared") that every core-library call runs on. Calls are served one at a
// time in the order they arrive, so a long latency batch delays later calls. The request text is
// copied to the worker and the answer text copied back; no native pointer leaves the worker.
#include "common/Expected.h"
#include "core/bridge/LibXrayError.h"

#include <qcoro/qcorotask.h>
#include <QString>

#include <memory>
#include <string>

namespace vornak {

class LibXrayWorker {
public:
    // `libraryPath` is the absolute path of the library file; `logicalName` names it in errors.
    LibXrayWorker(QString libraryPath, QString logicalName);
    // Stops the thread after the call in progress; queued calls are dropped.
    ~LibXrayWorker();
    LibXrayWorker(const LibXrayWorker&) = delete;
    LibXrayWorker& operator=(const LibXrayWorker&) = delete;

    // Queues one call and resumes the caller on its own (UI) thread with the answer text or the error.
    QCoro::Task<Expected<QString, LibXrayError>> run(std::string requestUtf8);

    QString libraryPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace vornak
