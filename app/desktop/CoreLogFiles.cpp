#include "desktop/CoreLogFiles.h"

#include "common/Async.h"
#include "desktop/RunFolder.h"
#include "log/AppLog.h"

namespace vornak {

bool isCoreErrorLine(const QString& line) {
    if (!line.contains(QLatin1String("[Error]"))) return false;
    // The core's own TUN dials that the network refused or let time out are routine noise.
    return !(line.contains(QLatin1String("proxy/tun:")) && (line.contains(QLatin1String("connection was refused")) ||
                                                            line.contains(QLatin1String("operation timed out"))));
}

QString shortenCoreErrorLine(const QString& line) { return line.left(200); }

QCoro::Task<> trimCoreLogs() {
    for (const char* name : {"error.log", "access.log"}) {
        try {
            if (const auto path = RunFolder::filePath(QString::fromLatin1(name)))
                trimFileTailInPlace(*path, kCoreLogLimitBytes);
        } catch (...) {
        }
    }
    co_return;
}

CoreLogTrimmer& CoreLogTrimmer::instance() {
    static CoreLogTrimmer trimmer;
    return trimmer;
}

CoreLogTrimmer::CoreLogTrimmer(std::function<QCoro::Task<>()> trim) : trim_(std::move(trim)) {}

void CoreLogTrimmer::trimNow() { detach(trim_ ? trim_() : trimCoreLogs()); }

void CoreLogTrimmer::start() {
    timer_.stop();
    trimNow();
    timer_.start(kCoreLogTrimIntervalMs, [this] { trimNow(); });
}

void CoreLogTrimmer::stop() { timer_.stop(); }

}  // namespace vornak
