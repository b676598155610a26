/*
 * Decides from the newest release check whether the app may run and puts the decision into effect.
 * refreshOnce() shares one running refresh(), which turns the check's result into facts_ and
 * release and then calls apply(). apply() runs updateGateRule() over the facts and the current
 * time, publishes the verdict, and sets or lifts the block: the flag, the marker file and the
 * tunnel stop. Its outside effects go through Parts, so each can be replaced.
 */
#include "connect/UpdateGate.h"

#include "common/Clock.h"
#include "desktop/RunFolder.h"
#include "log/AppLog.h"

#include <QFile>

namespace vornak {
namespace {

constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
const QString kMarkerName = QStringLiteral("update.block");
const QString kStopReason = QStringLiteral("обновление: блок");

// Zero or a negative number of days counts as not given and becomes 20, so the grace period is at
// least one day.
qint64 effectiveGrace(qint64 days) { return days <= 0 ? 20 : days; }

QString utcText(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

bool writeMarkerFile(const QString& reason) {
    if (!RunFolder::prepare()) return false;
    const auto path = RunFolder::filePath(kMarkerName);
    if (!path) return false;
    QFile file(*path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = reason.toUtf8();
    // A short write or a failed flush also counts as not written.
    return file.write(bytes) == bytes.size() && file.flush();
}

void removeMarkerFile() {
    if (const auto path = RunFolder::filePath(kMarkerName); path && QFile::exists(*path)) QFile::remove(*path);
}

UpdateGate::Parts& installedParts() {
    static UpdateGate::Parts parts;
    return parts;
}

}  // namespace

QString ApkGateVerdict::text() const {
    return QStringLiteral("ApkGateVerdict(") + enumText(level) + QStringLiteral(", daysLeft=") +
           QString::number(daysLeft) + QStringLiteral(", ") + reason + QLatin1Char(')');
}

Json updateFactsJson(const UpdateFacts& facts) {
    Json o = Json::object();
    o["version"] = facts.version.toStdString();
    o["build"] = facts.build;
    o["updateAvailable"] = facts.updateAvailable;
    o["firstSeenAt"] = utcText(facts.firstSeenAt).toStdString();
    if (facts.publishedAt) o["publishedAt"] = utcText(*facts.publishedAt).toStdString();
    o["mandatory"] = facts.mandatory;
    o["minBuild"] = facts.minBuild;
    o["graceDays"] = facts.graceDays;
    return o;
}

// The order of tests matters: no update gives ok, a mandatory one blocks without looking at dates,
// and only then do the days count. They run from publication, or from the first sighting when no
// publication time is known.
ApkGateVerdict updateGateRule(const std::optional<UpdateFacts>& facts, const QDateTime& now) {
    if (!facts || !facts->updateAvailable) return ApkGateVerdict::ok();
    if (facts->mandatory) return ApkGateVerdict::blockedMandatory();
    const qint64 grace = effectiveGrace(facts->graceDays);
    const QDateTime reference = facts->publishedAt.value_or(facts->firstSeenAt);
    const qint64 sinceReference = reference.msecsTo(now);
    // Whole days, rounded down; a reference time in the future, as with a clock set back, counts
    // as 0 days.
    const qint64 elapsedDays = sinceReference < 0 ? 0 : sinceReference / kDayMs;
    // The second condition gives a person at least 24 hours after the app first saw the release.
    // With 20 days of grace, a release published 25 days ago but first seen 2 hours ago stays
    // soft.
    if (elapsedDays >= grace && facts->firstSeenAt.msecsTo(now) >= kDayMs) return ApkGateVerdict::blockedGrace();
    // After 5.9 days of 20, elapsedDays is 5 and 15 are left. The lower bound of 1 covers grace
    // that has run out within the first 24 hours, where 20 - 25 would give -5.
    return {ApkGateLevel::soft, static_cast<int>(std::max<qint64>(1, grace - elapsedDays)), QString()};
}

UpdateGate::UpdateGate() : UpdateGate(Parts{}) {}

UpdateGate::UpdateGate(Parts parts) : parts_(std::move(parts)) {
    if (!parts_.check) parts_.check = [] { return UpdateService::instance().check(true); };
    if (!parts_.connectionState) parts_.connectionState = [] { return VpnActionState::idle; };
    if (!parts_.stopVpn) parts_.stopVpn = [](const QString&) {};
    if (!parts_.setAvailableUpdate) parts_.setAvailableUpdate = [](const std::optional<AppUpdateInfo>&) {};
    if (!parts_.writeMarker) parts_.writeMarker = writeMarkerFile;
    if (!parts_.removeMarker) parts_.removeMarker = removeMarkerFile;
    if (!parts_.log) parts_.log = [](const QString& line) { appLog(line); };
}

void UpdateGate::install(Parts parts) { installedParts() = std::move(parts); }

UpdateGate& UpdateGate::instance() {
    // The parts are copied once, when the gate is first used; a later install() does not reach the
    // gate already built.
    static UpdateGate gate(installedParts());
    return gate;
}

bool updateBlockActive() { return UpdateGate::instance().blockActive(); }

void UpdateGate::log(const QString& line) { parts_.log(line); }

QCoro::Task<> UpdateGate::refreshOnce() {
    // The shared flight needs a value type, so the wrapper returns true; it says nothing about the
    // check's outcome.
    auto running = refreshing_.run([this]() -> QCoro::Task<bool> {
        auto refreshing = refresh();
        co_await refreshing;
        co_return true;
    });
    co_await running;
}

QCoro::Task<> UpdateGate::refresh() {
    UpdateCheckResult result;
    try {
        auto checking = parts_.check();
        result = co_await checking;
    } catch (...) {
        result = {};
    }
    Preferences& prefs = parts_.prefs ? *parts_.prefs : Preferences::instance();
    // A result that fits neither branch leaves facts_ and release as they were. apply() still
    // runs, so days go on counting from the known facts and can lead to a block without a new
    // answer.
    if (result.status == AppUpdateCheckStatus::available && result.info) {
        const AppUpdateInfo& info = *result.info;
        release.set(info);
        UpdateFacts next;
        next.version = info.version;
        next.build = info.build;
        next.updateAvailable = true;
        next.publishedAt = info.publishedAt;
        // The first sighting is kept as long as the version text is the same; otherwise each
        // refresh would restart the 24 hours. A different version starts them anew.
        next.firstSeenAt = facts_ && facts_->version == info.version ? facts_->firstSeenAt : clock().nowUtc();
        next.mandatory = info.mandatory;
        next.minBuild = info.minBuild;
        next.graceDays = effectiveGrace(info.graceDays);
        facts_ = next;
        (void)prefs.write(prefkeys::apkReleaseFacts, updateFactsJson(next));
    } else if (result.status == AppUpdateCheckStatus::upToDate) {
        release.set(std::nullopt);
        facts_.reset();
        (void)prefs.remove(prefkeys::apkReleaseFacts);
    }
    apply();
}

void UpdateGate::apply() {
    const ApkGateVerdict previous = status.value();
    const ApkGateVerdict next = updateGateRule(facts_, clock().nowUtc());
    status.set(next);
    if (next.level == ApkGateLevel::blocked) {
        // Logged only on the change into blocked, while the steps below repeat on each pass.
        if (previous.level != ApkGateLevel::blocked)
            log(QStringLiteral("обновление: приложение заблокировано (") + next.reason +
                QStringLiteral(") — VPN не включится, пока не обновят"));
        // Set before the stop is requested, so updateBlockActive() already refuses a new start
        // while the tunnel goes down. A marker that cannot be written does not undo it.
        blockActive_ = true;
        try {
            (void)parts_.writeMarker(next.reason);
        } catch (...) {
        }
        const VpnActionState state = parts_.connectionState();
        // Idle and failed have nothing to stop; in other states the request is repeated on each
        // blocked pass.
        if (state != VpnActionState::idle && state != VpnActionState::failed) {
            try {
                parts_.stopVpn(kStopReason);
            } catch (...) {
            }
        }
        return;
    }
    if (previous.level == ApkGateLevel::blocked || blockActive_)
        log(QStringLiteral("обновление: блок снят (") + memberName(next.level) + QLatin1Char(')'));
    blockActive_ = false;
    try {
        // Runs on each unblocked pass, not just after a block, so a marker left by an earlier run
        // of the app is removed as well.
        parts_.removeMarker();
    } catch (...) {
    }
    if (next.level == ApkGateLevel::soft && release.value()) parts_.setAvailableUpdate(release.value());
}

}  // namespace vornak
