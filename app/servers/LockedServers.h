#pragma once
// Servers the account sees but may not use ("PRO" servers), and the moments at which servers left
// that list. A freshly unlocked server's access key needs a few seconds to reach its node, so for
// a while after the unlock its failures are not held against it.
#include "backend/SessionData.h"
#include "common/Json.h"
#include "common/Observable.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace vornak {

class Preferences;

struct LockedServer {
    QString tag;
    QString name;
    QString country;
    QString flag;  // the code, trimmed and lower case
    QString cc;
    bool metered = false;
    QString protocol;
    QString reason;
    QString message;
    QString plan;

    Json toJson() const;
    // Missing or mistyped members read as empty; none for a non-object or an empty tag.
    static std::optional<LockedServer> fromJson(const Json& value);
    bool operator==(const LockedServer&) const = default;
};

// A limit (metered) server: its pool names "metered" when it has a pool, else its metered flag.
bool isLimitServer(const SessionServer& server);

LockedServer lockedServerFromSession(const SessionServer& server);
// One per locked server, in server order.
QList<LockedServer> lockedServersFromSession(const QList<SessionServer>& servers);
// Position by position over a's length: equal tags (callers pass lists of equal length).
bool sameTagsInOrder(const QList<LockedServer>& a, const QList<LockedServer>& b);

class LockedServers {
public:
    using LogSink = std::function<void(const QString&)>;
    static constexpr qint64 kUnlockGraceMicros = 45'000'000;

    static LockedServers& instance();
    explicit LockedServers(Preferences* prefs = nullptr, LogSink log = {});

    const QList<LockedServer>& current() const { return list_.value(); }
    ObservableValue<QList<LockedServer>>& list() { return list_; }

    // Applies the locked list of a new answer: marks the servers that left it, logs, saves.
    void markRecentlyUnlocked(const QList<LockedServer>& next);
    // The local time (microseconds since the epoch) the tag left the list, when marked.
    std::optional<qint64> unlockedAtMicros(const QString& tag) const;
    // Milliseconds of the 45 s grace left for the tag (0 when none).
    qint64 graceLeftMs(const QString& tag) const;
    bool inUnlockGrace(const QString& tag) const { return graceLeftMs(tag) > 0; }

    // Start-up: the stored list; an unreadable value leaves the list empty.
    void restore();
    // Sign-out: the list and the marks are forgotten.
    void clear();

private:
    Preferences& prefs();
    Preferences* prefs_;
    LogSink log_;
    ObservableValue<QList<LockedServer>> list_;
    QHash<QString, qint64> unlockMarks_;
};

}  // namespace vornak
