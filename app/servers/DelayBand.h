#pragma once
// What a stored delay (core_config.delay, milliseconds) means. Every reader of the column asks
// here, so the bands cannot drift apart between the list, the ranking and the probes.
#include <QtGlobal>

namespace vornak {

// Every new entry starts with this value: nothing measured yet.
inline constexpr qint64 kDelayNotMeasured = 9000;
// From here on the entry is not available.
inline constexpr qint64 kDelayUnavailable = 10000;

enum class DelayBand {
    measured,     // 1..9999 except 9000
    notMeasured,  // 9000, or 0 and below
    unavailable,  // 10000 and above
};

constexpr DelayBand delayBandOf(qint64 delay) {
    if (delay >= kDelayUnavailable) return DelayBand::unavailable;
    if (delay <= 0 || delay == kDelayNotMeasured) return DelayBand::notMeasured;
    return DelayBand::measured;
}

constexpr bool isMeasuredDelay(qint64 delay) { return delayBandOf(delay) == DelayBand::measured; }

// The value to store for a latency that was really measured: 9000 ms would read back as "not
// measured", so it is kept one millisecond lower.
constexpr qint64 storedMeasuredDelay(qint64 measuredMs) {
    return measuredMs == kDelayNotMeasured ? kDelayNotMeasured - 1 : measuredMs;
}

}  // namespace vornak
