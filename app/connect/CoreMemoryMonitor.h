#pragma once
// The helper core's runtime memory over a connection: the last sample and the peak, for the stop
// line and the diagnostics summary, and one log line each time it passes a new mark (128 MiB first,
// then every further 32 MiB), so a core that keeps growing leaves a trail without flooding the log.
#include "connect/CoreMetrics.h"
#include "desktop/LastStopRecord.h"

#include <QString>
#include <functional>
#include <optional>

namespace vornak {

class CoreMemoryMonitor {
public:
    static constexpr qint64 kStep = 134'217'728;  // 128 MiB
    using LogSink = std::function<void(const QString&)>;

    static CoreMemoryMonitor& instance();
    // `log` empty: the app log.
    explicit CoreMemoryMonitor(LogSink log = {});

    void record(const CoreMemoryFigures& sample);
    // No sample, no peak, the first mark again.
    void reset();

    const std::optional<CoreMemoryFigures>& last() const { return last_; }
    qint64 peak() const { return peak_; }
    // The last runtime figure and the peak in megabytes; none without a sample.
    std::optional<CoreMemorySample> sample() const;

private:
    LogSink log_;
    std::optional<CoreMemoryFigures> last_;
    qint64 peak_ = 0;
    qint64 nextMark_ = kStep;
};

// Bytes as megabytes with one decimal and a decimal point ("130.0").
QString megabytesText(qint64 bytes);

}  // namespace vornak
