#include "AccountFixture.h"

#include "common/Async.h"

#include <QDateTime>
#include <QJsonArray>

namespace vornak {
namespace {

// 2026-03-05T12:00:00Z: the moment every fixture is rendered at.
constexpr qint64 kFixtureNowUs = 1772712000000000LL;

QDateTime fixtureNow() { return QDateTime::fromMSecsSinceEpoch(kFixtureNowUs / 1000, Qt::UTC); }

std::optional<QDateTime> timeOf(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODate);
    return t.isValid() ? std::optional(t) : std::nullopt;
}

std::optional<qint64> numberOf(const QJsonValue& v) {
    return v.isDouble() ? std::optional(qint64(v.toDouble())) : std::nullopt;
}

std::optional<SessionData> sessionOf(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    SessionData s;
    s.subscription.status = o.value(QLatin1String("status")).toString(QStringLiteral("active"));
    s.subscription.planCode = o.value(QLatin1String("planCode")).toString();
    s.subscription.planTitle = o.value(QLatin1String("planTitle")).toString();
    s.subscription.expiresAt = timeOf(o.value(QLatin1String("expiresAt")));
    s.deviceLimit = numberOf(o.value(QLatin1String("deviceLimit"))).value_or(0);
    s.deviceUsed = numberOf(o.value(QLatin1String("deviceUsed"))).value_or(0);
    if (const QJsonObject r = o.value(QLatin1String("referral")).toObject(); !r.isEmpty()) {
        ReferralInfo info;
        info.code = r.value(QLatin1String("code")).toString();
        info.shareLink = r.value(QLatin1String("shareLink")).toString();
        info.canApply = r.value(QLatin1String("canApply")).toBool();
        info.invitedCount = numberOf(r.value(QLatin1String("invitedCount")));
        info.bonusPercent = numberOf(r.value(QLatin1String("bonusPercent")));
        info.bonusDays = numberOf(r.value(QLatin1String("bonusDays")));
        info.headline = r.value(QLatin1String("headline")).toString();
        s.referral = info;
    }
    return s;
}

std::optional<DevicesInfo> devicesOf(const QJsonObject& fixture) {
    const QJsonValue list = fixture.value(QLatin1String("devices"));
    if (!list.isArray()) return std::nullopt;
    DevicesInfo info;
    for (const QJsonValue& v : list.toArray()) {
        const QJsonObject o = v.toObject();
        DeviceEntry d;
        d.id = numberOf(o.value(QLatin1String("id"))).value_or(0);
        d.name = o.value(QLatin1String("name")).toString();
        d.platform = o.value(QLatin1String("platform")).toString();
        d.os = o.value(QLatin1String("os")).toString();
        if (const auto minutes = numberOf(o.value(QLatin1String("lastSeenMinutes"))))
            d.lastSeenAt = fixtureNow().addSecs(-*minutes * 60);
        d.current = o.value(QLatin1String("current")).toBool();
        d.active = o.value(QLatin1String("active")).toBool(true);
        info.devices << d;
    }
    info.limit = numberOf(fixture.value(QLatin1String("limit"))).value_or(0);
    info.used = info.devices.size();
    return info;
}

// A call that never answers: the page stays in its waiting state.
template <typename T>
QCoro::Task<T> never() {
    static AsyncEvent noAnswer;
    co_await noAnswer.wait();
    co_return T{};
}

}  // namespace

AccountFixture::AccountFixture(const QJsonObject& fixture)
    : fixture_(fixture), clock_(kFixtureNowUs), clockScope_(clock_), saved_(AccountServices::instance()) {
    AccountServices s;
    const std::optional<SessionData> session = sessionOf(fixture.value(QLatin1String("session")));
    s.session = [session] { return session; };
    s.watchSession = [](std::function<void()>) { return Subscription(); };
    const QString email = fixture.value(QLatin1String("email")).toString();
    s.email = [email] { return email; };
    s.isSignedIn = [] { return true; };

    const QJsonValue devices = fixture.value(QLatin1String("devices"));
    const std::optional<DevicesInfo> list = devicesOf(fixture);
    const bool loading = devices.toString() == QLatin1String("loading");
    s.fetchDevices = [list, loading]() -> QCoro::Task<std::optional<DevicesInfo>> {
        if (loading) co_return co_await never<std::optional<DevicesInfo>>();
        co_return list;
    };
    s.renameDevice = [](qint64, QString) -> QCoro::Task<bool> { co_return true; };
    s.deleteDevice = [](qint64) -> QCoro::Task<bool> { co_return true; };
    s.syncSession = []() -> QCoro::Task<> { co_return; };

    const QJsonObject referral = fixture.value(QLatin1String("referral")).toObject();
    s.applyReferral = [referral](QString) -> QCoro::Task<ReferralOutcome> {
        ReferralOutcome outcome;
        outcome.status = enumFromWireValue<ReferralApplyOutcome>(referral.value(QLatin1String("outcome")).toString())
                             .value_or(ReferralApplyOutcome::invalidCode);
        outcome.message = referral.value(QLatin1String("message")).toString();
        co_return outcome;
    };

    const QJsonObject tv = fixture.value(QLatin1String("tv")).toObject();
    s.lookupTvCode = [tv](QString) -> QCoro::Task<TvCodeInfo> {
        const QString lookup = tv.value(QLatin1String("lookup")).toString(QStringLiteral("ok"));
        if (lookup == QLatin1String("pending")) co_return co_await never<TvCodeInfo>();
        TvCodeInfo info;
        info.status = enumFromWireValue<TvInfoStatus>(lookup).value_or(TvInfoStatus::ok);
        info.deviceName = tv.value(QLatin1String("device")).toString();
        const QString platform = tv.value(QLatin1String("platform")).toString();
        info.platform = platform == QLatin1String("androidTv") ? TvDevicePlatform::androidTv
                        : platform == QLatin1String("appleTv") ? TvDevicePlatform::appleTv
                                                               : TvDevicePlatform::other;
        info.createdAt = timeOf(tv.value(QLatin1String("createdAt")));
        info.retryAfterSeconds = numberOf(tv.value(QLatin1String("retryAfter")));
        co_return info;
    };
    s.decideTv = [tv](QString, bool) -> QCoro::Task<TvDecision> {
        const QString decision = tv.value(QLatin1String("decision")).toString(QStringLiteral("ok"));
        if (decision == QLatin1String("pending")) co_return co_await never<TvDecision>();
        TvDecision d;
        d.status = enumFromWireValue<TvDecisionStatus>(decision).value_or(TvDecisionStatus::ok);
        d.message = tv.value(QLatin1String("message")).toString();
        co_return d;
    };
    s.confirm = [](QQuickItem*, QString, QString, QString) -> QCoro::Task<bool> { co_return false; };
    s.askDeviceName = AccountServices::process().askDeviceName;
    s.clipboard = &clipboard_;
    s.appToast = [](const QString&) {};
    AccountServices::instance() = s;
}

AccountFixture::~AccountFixture() { AccountServices::instance() = saved_; }

}  // namespace vornak
