// The texts of the account pages worked out from the session, the device list and the referral
// record, in Russian and English, and the TV sign-in rules that need no window.
#include "i18n/UiStrings.h"
#include "ui/screens/account/AccountTexts.h"
#include "ui/screens/account/TvConfirmModel.h"
#include "ui/screens/account/TvLinkHandler.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

const UiStrings& ru() { static const auto s = stringsForLocale(VnLang::ru); return *s; }
const UiStrings& en() { static const auto s = stringsForLocale(VnLang::en); return *s; }

QDateTime at(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate); }

PlanStatus plan(PlanKind kind, const QString& title = {}, std::optional<QDateTime> expires = std::nullopt) {
    PlanStatus p;
    p.kind = kind;
    p.title = title;
    p.expiresAt = expires;
    return p;
}

}  // namespace

TEST(AccountTexts, PlanStatusTextByKindAndLanguage) {
    const QDateTime june = at("2026-06-15T12:00:00Z");
    const struct {
        PlanStatus plan;
        QString ru, en;
    } cases[] = {
        {plan(PlanKind::none), "Нет тарифа", "No plan"},
        {plan(PlanKind::inactive, "Неактивна"), "Подписка не активна", "Subscription is not active"},
        {plan(PlanKind::free, "Free"), "Бесплатный", "Free"},
        {plan(PlanKind::paid, "PRO", june), "PRO · до 15.06.2026", "PRO · until 15.06.2026"},
        {plan(PlanKind::trial, "COMFORT", june), "COMFORT · до 15.06.2026", "COMFORT · until 15.06.2026"},
        {plan(PlanKind::paid, "PRO"), "PRO", "PRO"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(memberName(c.plan.kind).toStdString() + " " + c.plan.title.toStdString());
        EXPECT_EQ(planStatusText(c.plan, ru()), c.ru);
        EXPECT_EQ(planStatusText(c.plan, en()), c.en);
    }
}

// Another account's session reaches the pages as none: no plan, no devices line.
TEST(AccountTexts, DevicesLineFollowsTheSessionLimit) {
    SessionData session;
    session.deviceUsed = 2;
    session.deviceLimit = 5;
    EXPECT_EQ(accountDevicesSubtitle(session, ru()), QStringLiteral("2 из 5 устройств"));
    EXPECT_EQ(accountDevicesSubtitle(session, en()), QStringLiteral("2 of 5 devices"));
    session.deviceLimit = 0;
    EXPECT_EQ(accountDevicesSubtitle(session, en()), QString());
    EXPECT_EQ(accountDevicesSubtitle(std::nullopt, en()), QString());
    EXPECT_EQ(planStatusText(accountPlan(std::nullopt, at("2026-01-01T00:00:00Z"), en()), en()),
              QStringLiteral("No plan"));
}

// The counter reads the answer's "used", or counts the listed devices when it is absent; a limit
// below 1 is left out rather than shown as "of 0".
TEST(AccountTexts, DevicesCounterFromTheAnswer) {
    const struct {
        const char* answer;
        QString en;
    } cases[] = {
        {R"({"devices":[{"id":1},{"id":2}],"limit":5,"used":2})", "2 of 5 devices"},
        {R"({"devices":[{"id":1},{"id":2},{"id":3}],"limit":5})", "3 of 5 devices"},
        {R"({"devices":[{"id":1}],"used":1})", "1 devices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const DevicesInfo info = DevicesInfo::fromJson(Json::parse(c.answer));
        EXPECT_EQ(devicesCounterText(info.used, info.limit, en()), c.en);
    }
    EXPECT_EQ(devicesCounterText(2, 5, ru()), QStringLiteral("2 из 5 устройств"));
}

TEST(AccountTexts, LastSeenBucketsRoundDown) {
    const QDateTime now = at("2026-03-10T12:00:00Z");
    const struct {
        qint64 secondsAgo;
        QString ru, en;
    } cases[] = {
        {90, "только что", "just now"},
        {-30, "только что", "just now"},
        {59 * 60, "59 мин назад", "59 min ago"},
        {23 * 3600, "23 ч назад", "23 h ago"},
        {25 * 3600, "1 дн назад", "1 d ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        EXPECT_EQ(lastSeenText(now.addSecs(-c.secondsAgo), now, ru()), c.ru);
        EXPECT_EQ(lastSeenText(now.addSecs(-c.secondsAgo), now, en()), c.en);
    }
}

TEST(AccountTexts, DeviceRowParts) {
    const QDateTime now = at("2026-03-10T12:00:00Z");
    DeviceEntry d;
    d.platform = QStringLiteral("Android");
    d.os = QStringLiteral("Android 14");
    d.lastSeenAt = now.addSecs(-300);
    d.active = false;
    EXPECT_EQ(deviceTitle(d), QStringLiteral("Android")) << "no name: the platform";
    EXPECT_EQ(deviceInfoLine(d, now, en()), QStringLiteral("Android 14 · Last seen: 5 min ago · Inactive"));
    d.name = QStringLiteral("Pixel");
    d.os.clear();
    d.lastSeenAt.reset();
    d.active = true;
    EXPECT_EQ(deviceTitle(d), QStringLiteral("Pixel"));
    EXPECT_EQ(deviceInfoLine(d, now, en()), QString());

    const struct {
        const char* platform;
        const char* icon;
    } icons[] = {{"android", "phone"}, {"iOS", "phone"}, {"macos", "laptop"}, {"Windows", "laptop"},
                 {"linux", "devices"}, {"", "devices"}};
    for (const auto& c : icons) EXPECT_EQ(deviceIconName(QString::fromLatin1(c.platform)), QLatin1String(c.icon)) << c.platform;
}

TEST(AccountTexts, ReferralDescriptionAndTerms) {
    ReferralInfo info;
    info.code = QStringLiteral("ANNA7");
    info.invitedCount = 3;
    info.bonusPercent = 15;
    EXPECT_EQ(referralDescription(info, en()), en().referralHowItWorks());
    EXPECT_EQ(referralTerms(info, ru()), QStringLiteral("Приглашено: 3 · Бонус за друга: 15 %"));
    EXPECT_EQ(referralTerms(info, en()), QStringLiteral("Invited: 3 · Bonus per friend: 15%"));

    info.bonusDays = 0;
    EXPECT_EQ(referralDescription(info, en()), en().referralHowItWorks()) << "0 bonus days count as none";
    EXPECT_EQ(referralTerms(info, en()), QStringLiteral("Invited: 3 · Bonus per friend: 15%"));

    info.bonusDays = 3;
    EXPECT_EQ(referralDescription(info, en()), en().referralBonusNote());
    EXPECT_EQ(referralTerms(info, en()), QStringLiteral("Invited: 3")) << "the days replace the percent";

    info.bonusDays.reset();
    info.headline = QStringLiteral("  Two weeks free for both  ");
    EXPECT_EQ(referralDescription(info, en()), QStringLiteral("Two weeks free for both"));
    EXPECT_EQ(referralTerms(info, en()), QStringLiteral("Invited: 3"));
    info.invitedCount.reset();
    EXPECT_EQ(referralTerms(info, en()), QString());
}

TEST(AccountTexts, InvitationTextWithAndWithoutLink) {
    ReferralInfo info;
    info.code = QStringLiteral("ANNA7");
    EXPECT_EQ(invitationText(info, en()), QStringLiteral("My VORNAK code: ANNA7"));
    EXPECT_EQ(invitationText(info, ru()), QStringLiteral("Мой код в VORNAK: ANNA7"));
    info.shareLink = QStringLiteral("https://vornak.example/r?ref=ANNA7");
    EXPECT_EQ(invitationText(info, en()), QStringLiteral("My VORNAK code: ANNA7\nhttps://vornak.example/r?ref=ANNA7"));
}

TEST(AccountTexts, EveryApplyOutcomeWithAndWithoutServerMessage) {
    using O = ReferralApplyOutcome;
    const QString applied = en().referralCodeApplied();
    const QString notApplied = en().referralCodeApplyFailed();
    const QString unreachable = en().serviceUnavailable();
    const struct {
        O status;
        bool close, result;
        QString fallback;  // the toast when closing, else the error
    } cases[] = {
        {O::ok, true, true, applied},          {O::alreadyReferred, true, false, notApplied},
        {O::failed, false, false, unreachable}, {O::network, false, false, unreachable},
        {O::unavailable, false, false, unreachable}, {O::invalidCode, false, false, notApplied},
        {O::selfReferral, false, false, notApplied},
    };
    for (const auto& c : cases) {
        for (const QString& message : {QString(), QStringLiteral(" Code from the server ")}) {
            SCOPED_TRACE(memberName(c.status).toStdString() + (message.isEmpty() ? "" : " with a message"));
            const ReferralApplyView view = referralApplyView({c.status, message}, en());
            const QString shown = message.isEmpty() ? c.fallback : message.trimmed();
            EXPECT_EQ(view.close, c.close);
            EXPECT_EQ(view.result, c.result);
            EXPECT_EQ(view.toast, c.close ? shown : QString());
            EXPECT_EQ(view.error, c.close ? QString() : shown);
        }
    }
}

TEST(TvLinkRules, CodeOfALink) {
    const QString site = QStringLiteral("vornak.example");
    const struct {
        const char* link;
        std::optional<QString> code;
    } cases[] = {
        {"vornak://tv/ABC123", QStringLiteral("ABC123")},
        {"https://vornak.example/tv/abc-def", QStringLiteral("ABCDEF")},
        {"https://vornak.example/tv/ab%20c%20def", QStringLiteral("ABCDEF")},
        {"https://vornak.example/tv/ABCDE", QString()},
        {"https://vornak.example/tv/ABCDEFG", QString()},
        {"https://vornak.example/tv/ABC/DEF", QString()},
        {"https://vornak.example/tv", QString()},
        {"https://elsewhere.example/tv/ABCDEF", std::nullopt},
        {"https://vornak.example/lk/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(tvCodeFromLink(QString::fromLatin1(c.link), site), c.code);
    }
}

TEST(TvLinkRules, ActionOverTheRoutes) {
    const struct {
        const char* location;
        TvLinkStep signedIn, signedOut;
    } cases[] = {
        {"/home", TvLinkStep::show, TvLinkStep::wait},
        {"/countries", TvLinkStep::show, TvLinkStep::wait},
        {"/plan", TvLinkStep::show, TvLinkStep::wait},
        {"/more", TvLinkStep::show, TvLinkStep::wait},
        {"/more/account", TvLinkStep::show, TvLinkStep::wait},
        {"/devices", TvLinkStep::show, TvLinkStep::wait},
        {"/subscription", TvLinkStep::show, TvLinkStep::wait},
        {"/homework", TvLinkStep::wait, TvLinkStep::wait},
        {"/login", TvLinkStep::wait, TvLinkStep::hintSignIn},
        {"/welcome", TvLinkStep::wait, TvLinkStep::wait},
        {"/residence", TvLinkStep::wait, TvLinkStep::wait},
        {"/tv-confirm", TvLinkStep::wait, TvLinkStep::wait},
        {"/app-update", TvLinkStep::wait, TvLinkStep::wait},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(tvLinkAction(QString::fromLatin1(c.location), true), c.signedIn);
        EXPECT_EQ(tvLinkAction(QString::fromLatin1(c.location), false), c.signedOut);
    }
}

TEST(TvConfirmRules, TooManyText) {
    EXPECT_EQ(tooManyText(61, ru()), QStringLiteral("Слишком много попыток — повторите через 2 минуты"));
    EXPECT_EQ(tooManyText(61, en()), QStringLiteral("Too many attempts — try again in 2 min"));
    EXPECT_EQ(tooManyText(60, ru()), QStringLiteral("Слишком много попыток — повторите через 1 минуту"));
    for (qint64 minutes : {11, 12, 13, 14, 5, 20})
        EXPECT_EQ(tooManyText(minutes * 60, ru()),
                  QStringLiteral("Слишком много попыток — повторите через %1 минут").arg(minutes));
    EXPECT_EQ(tooManyText(22 * 60, ru()), QStringLiteral("Слишком много попыток — повторите через 22 минуты"));
    EXPECT_EQ(tooManyText(0, en()), QStringLiteral("Too many attempts — try again in 1 min"));
    EXPECT_EQ(tooManyText(std::nullopt, en()), en().tooManyAttemptsTryLater());
}

TEST(TvConfirmRules, CodeAndTitleForms) {
    EXPECT_EQ(formatTvCode(QStringLiteral("abc def")), QStringLiteral("ABC-DEF"));
    EXPECT_EQ(formatTvCode(QStringLiteral("ABC-DEF")), QStringLiteral("ABC-DEF"));
    EXPECT_EQ(formatTvCode(QStringLiteral(" ab1 ")), QStringLiteral("AB1"));
    EXPECT_EQ(formatTvCode(QString()), QString());

    EXPECT_EQ(tvDeviceTitle(QStringLiteral("My android tv"), QStringLiteral("Android TV")), QStringLiteral("My android tv"));
    EXPECT_EQ(tvDeviceTitle(QStringLiteral("Living room"), QStringLiteral("Android TV")),
              QStringLiteral("Living room · Android TV"));
    EXPECT_EQ(tvDeviceTitle(QStringLiteral("Living room"), QString()), QStringLiteral("Living room"));
}
