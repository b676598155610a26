#pragma once
// The connection clock's today ticker as the protected-time chip reads it: it listens to the
// clock only while the chip does, so a hidden page costs no timer.
#include "common/LibraryExport.h"
#include "common/Observable.h"
#include "ui/screens/home/ProtectedToday.h"

namespace vornak {

class ConnectionClock;

class VORNAK_SCREENS_EXPORT ConnectionClockTicker final : public ProtectedTodayTicker {
    Q_OBJECT

public:
    // None: the process-wide clock.
    explicit ConnectionClockTicker(ConnectionClock* clock = nullptr, QObject* parent = nullptr);
    static ConnectionClockTicker& instance();

    qint64 milliseconds() const override;
    void addListener() override;
    void removeListener() override;
    int listeners() const { return listeners_; }

private:
    ConnectionClock& clock() const;

    ConnectionClock* clock_;
    int listeners_ = 0;
    Subscription subscription_;
};

}  // namespace vornak
