#include "servers/MeteredTab.h"

#include "log/AppLog.h"
#include "servers/LockedServers.h"
#include "storage/Preferences.h"

namespace vornak {

namespace {
QString yesNo(bool value) { return value ? QStringLiteral("да") : QStringLiteral("нет"); }
}  // namespace

int usableLimitServerCount(const QList<SessionServer>& servers) {
    int count = 0;
    for (const SessionServer& server : servers)
        if (isLimitServer(server) && !server.locked) ++count;
    return count;
}

MeteredModeLog::MeteredModeLog(LogSink log) : log_(std::move(log)) {
    if (!log_) log_ = [](const QString& line) { appLog(line); };
}

void MeteredModeLog::logMeteredMode(const SessionData& session) {
    const int count = usableLimitServerCount(session.servers);
    if (lastFlag_ == session.showMeteredTab && lastCount_ == count) return;
    const QString previous = lastFlag_ ? yesNo(*lastFlag_) + QStringLiteral(", ") + QString::number(lastCount_) : QStringLiteral("не было");
    lastFlag_ = session.showMeteredTab;
    lastCount_ = count;
    log_(QStringLiteral("лимит: панель даёт режим для мобильной сети: ") + yesNo(session.showMeteredTab) +
         QStringLiteral(", лимитных входов ") + QString::number(count) + QStringLiteral(" (было ") + previous + QLatin1Char(')'));
}

void storeShowMeteredTab(const SessionData& session, Preferences* prefs) {
    Preferences& p = prefs ? *prefs : Preferences::instance();
    (void)p.write(prefkeys::vnShowMeteredTab, session.showMeteredTab);
}

}  // namespace vornak
