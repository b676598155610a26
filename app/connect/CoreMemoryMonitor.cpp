#include "connect/CoreMemoryMonitor.h"

#include "log/AppLog.h"

#include <algorithm>

namespace vornak {

namespace {
constexpr double kMiB = 1'048'576.0;
}  // namespace

QString megabytesText(qint64 bytes) { return QString::number(static_cast<double>(bytes) / kMiB, 'f', 1); }

CoreMemoryMonitor& CoreMemoryMonitor::instance() {
    static CoreMemoryMonitor monitor;
    return monitor;
}

CoreMemoryMonitor::CoreMemoryMonitor(LogSink log) : log_(std::move(log)) {}

void CoreMemoryMonitor::record(const CoreMemoryFigures& sample) {
    last_ = sample;
    peak_ = std::max(peak_, sample.runtimeBytes);
    if (nextMark_ == 0) nextMark_ = kStep;
    if (sample.runtimeBytes < nextMark_) return;
    const QString line = QStringLiteral("ядро: память Go %1 МБ (куча %2 МБ, GC %3)")
                             .arg(megabytesText(sample.runtimeBytes), megabytesText(sample.heapInUse))
                             .arg(sample.collections);
    if (log_)
        log_(line);
    else
        appLog(line);
    constexpr qint64 quarter = kStep / 4;
    nextMark_ = (sample.runtimeBytes / quarter + 1) * quarter;
}

void CoreMemoryMonitor::reset() {
    last_.reset();
    peak_ = 0;
    nextMark_ = kStep;
}

std::optional<CoreMemorySample> CoreMemoryMonitor::sample() const {
    if (!last_) return std::nullopt;
    return CoreMemorySample{static_cast<double>(last_->runtimeBytes) / kMiB, static_cast<double>(peak_) / kMiB};
}

}  // namespace vornak
