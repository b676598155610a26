#pragma once
// The metered (mobile network) tab: whether the screens show it, and the log line about the
// metered offer that an answer logs when the flag or the number of usable limit servers changed.
#include "backend/SessionData.h"

#include <QString>
#include <functional>
#include <optional>

namespace vornak {

class Preferences;

// Limit servers of the answer that are not locked.
int usableLimitServerCount(const QList<SessionServer>& servers);

class MeteredModeLog {
public:
    using LogSink = std::function<void(const QString&)>;
    explicit MeteredModeLog(LogSink log = {});

    // Logs "лимит: панель даёт режим …" when the flag or the count differs from the last line.
    void logMeteredMode(const SessionData& session);

private:
    LogSink log_;
    std::optional<bool> lastFlag_;
    int lastCount_ = 0;
};

// Keeps the answer's show_metered_tab for the screens; a failed write is swallowed.
void storeShowMeteredTab(const SessionData& session, Preferences* prefs = nullptr);

}  // namespace vornak
