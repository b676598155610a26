#pragma once
// The helper core's own logs, "error.log" and "access.log" in the run folder: which error lines
// are worth reporting, and keeping both small while a tunnel runs. The core holds both files open
// for appending and lets nobody replace them, so they are cut in place (see log/FileInPlace.h).
#include "common/Clock.h"

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace vornak {

inline constexpr qint64 kCoreLogLimitBytes = 524'288;
inline constexpr qint64 kCoreLogTrimIntervalMs = 3'600'000;

// "[Error]" and not the core's own TUN dial that the network refused or let time out.
bool isCoreErrorLine(const QString& line);
// At most the line's first 200 characters.
QString shortenCoreErrorLine(const QString& line);

// Cuts "error.log" and "access.log" back to their last 262,144 characters when either passed
// 524,288 bytes; a missing file (or run folder) is left alone. Never fails.
QCoro::Task<> trimCoreLogs();

// Cuts the core's logs when a tunnel comes up and then every hour until it goes down.
class CoreLogTrimmer {
public:
    static CoreLogTrimmer& instance();
    // `trim` none: trimCoreLogs.
    explicit CoreLogTrimmer(std::function<QCoro::Task<>()> trim = {});

    // Cancels a running timer, trims at once (not awaited), then again every hour.
    void start();
    void stop();
    bool running() const { return timer_.isActive(); }

private:
    void trimNow();

    std::function<QCoro::Task<>()> trim_;
    PeriodicTimer timer_;
};

}  // namespace vornak
