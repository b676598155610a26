#include "ui/screens/home/ConnectionClockTicker.h"

#include "common/Clock.h"
#include "connect/ConnectionClock.h"

namespace vornak {

ConnectionClockTicker::ConnectionClockTicker(ConnectionClock* clock, QObject* parent)
    : ProtectedTodayTicker(parent), clock_(clock) {}

ConnectionClockTicker& ConnectionClockTicker::instance() {
    static ConnectionClockTicker ticker;
    return ticker;
}

ConnectionClock& ConnectionClockTicker::clock() const { return clock_ ? *clock_ : ConnectionClock::instance(); }

qint64 ConnectionClockTicker::milliseconds() const { return clock().protectedTodayMs(vornak::clock().epochMicros()); }

void ConnectionClockTicker::addListener() {
    if (listeners_++ == 0) subscription_ = clock().todayTicker().addListener([this] { emit ticked(); });
}

void ConnectionClockTicker::removeListener() {
    if (listeners_ == 0) return;
    if (--listeners_ == 0) subscription_.reset();
}

}  // namespace vornak
