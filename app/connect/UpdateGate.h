#pragma once
// The update gate: the facts of the newest release decide whether the app runs freely (ok), runs
// with days left to update (soft), or is blocked until it is updated (blocked). While blocked the
// marker file "update.block" lies in the run folder, the tunnel is stopped and the VPN service
// refuses to start it (updateBlockActive). The gate starts at ok with no facts every time; it moves
// only through refreshOnce (the mandatory-update page's install action when it has no release).
#include "backend/AppUpdateInfo.h"
#include "common/Async.h"
#include "common/EnumTraits.h"
#include "common/Json.h"
#include "common/Observable.h"
#include "connect/UpdateService.h"
#include "desktop/VpnActionState.h"
#include "storage/Preferences.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace vornak {

enum class ApkGateLevel { ok, soft, blocked };
VORNAK_ENUM_TRAITS(ApkGateLevel, {E::ok, "ok", "ok"}, {E::soft, "soft", "soft"}, {E::blocked, "blocked", "blocked"})

struct ApkGateVerdict {
    ApkGateLevel level = ApkGateLevel::ok;
    int daysLeft = 0;  // 0 unless soft
    QString reason;    // "", "mandatory" or "grace"

    static ApkGateVerdict ok() { return {}; }
    static ApkGateVerdict blockedMandatory() { return {ApkGateLevel::blocked, 0, QStringLiteral("mandatory")}; }
    static ApkGateVerdict blockedGrace() { return {ApkGateLevel::blocked, 0, QStringLiteral("grace")}; }
    QString text() const;
    bool operator==(const ApkGateVerdict&) const = default;
};

struct UpdateFacts {
    QString version;
    qint64 build = 0;
    bool updateAvailable = false;
    std::optional<QDateTime> publishedAt;
    QDateTime firstSeenAt;
    bool mandatory = false;
    qint64 minBuild = 0;
    qint64 graceDays = 20;  // at least 1
    bool operator==(const UpdateFacts&) const = default;
};

// The stored form's JSON object (keys in their fixed order, times as UTC ISO-8601 text).
Json updateFactsJson(const UpdateFacts& facts);

ApkGateVerdict updateGateRule(const std::optional<UpdateFacts>& facts, const QDateTime& now);

class UpdateGate {
public:
    struct Parts {
        // The release check with the banner switch ignored.
        std::function<QCoro::Task<UpdateCheckResult>()> check;
        Preferences* prefs = nullptr;
        std::function<VpnActionState()> connectionState;
        // Asks the VPN service to stop, with the reason for its log line.
        std::function<void(const QString& reason)> stopVpn;
        std::function<void(const std::optional<AppUpdateInfo>& update)> setAvailableUpdate;
        // The marker file in the run folder: written with the reason (true when written), removed.
        std::function<bool(const QString& reason)> writeMarker;
        std::function<void()> removeMarker;
        std::function<void(const QString& line)> log;
    };

    UpdateGate();
    explicit UpdateGate(Parts parts);
    // The process-wide gate; the composition root gives it its parts before the first use.
    static UpdateGate& instance();
    static void install(Parts parts);

    ObservableValue<ApkGateVerdict> status{ApkGateVerdict::ok()};
    ObservableValue<std::optional<AppUpdateInfo>> release{std::nullopt};

    // One refresh at a time; every caller meanwhile shares it.
    QCoro::Task<> refreshOnce();
    QCoro::Task<> refresh();
    void apply();

    bool blockActive() const { return blockActive_; }
    const std::optional<UpdateFacts>& facts() const { return facts_; }

private:
    void log(const QString& line);
    Parts parts_;
    std::optional<UpdateFacts> facts_;
    bool blockActive_ = false;
    SingleFlight<bool> refreshing_;
};

// The process-wide gate has blocked the tunnel: the VPN service reads it before every start.
bool updateBlockActive();

}  // namespace vornak
