#include "ui/screens/home/HomeViewModelRules.h"
#include "ui/screens/home/SidebarPlan.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {
using A = HomeAppStateInput::VpnAction;
using P = HomeViewStateInput::PendingCommand;
using C = HomeViewStateInput::TunnelCheck;
using T = HomeConnectionTone;

const auto ru = stringsForLocale(VnLang::ru);
const auto en = stringsForLocale(VnLang::en);

HomeAppStateInput app(A action, bool busy = false, bool approval = false) {
    HomeAppStateInput a;
    a.vpnActionState = action;
    a.busy = busy;
    if (approval) {
        a.permissionKind = PlatformPermissionKind::macosSystemExtension;
        a.permissionState = PlatformPermissionState::awaitingUserApproval;
    }
    return a;
}

HomeViewStateInput view(P pending = P::none, C check = C::idle, bool inFlight = false) {
    HomeViewStateInput v;
    v.pendingCommand = pending;
    v.tunnelCheck = check;
    v.commandInFlight = inFlight;
    return v;
}

QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::LocalTime);
}
}  // namespace

TEST(HomeTone, RulesInOrder) {
    const struct {
        const char* name;
        HomeAppStateInput app;
        HomeViewStateInput view;
        T tone;
    } table[] = {
        {"idle", app(A::idle), view(), T::disconnected},
        {"connected, check idle", app(A::connected), view(P::none, C::idle), T::verifying},
        {"connected, checking", app(A::connected), view(P::none, C::verifying), T::verifying},
        {"connected, verified", app(A::connected), view(P::none, C::verified), T::connected},
        {"connected, check failed", app(A::connected), view(P::none, C::failed), T::unverified},
        {"start while idle", app(A::idle), view(P::start), T::connecting},
        {"start while already connected", app(A::connected), view(P::start, C::verified), T::connected},
        {"busy whatever the command", app(A::connected, true), view(P::none, C::verified), T::connecting},
        {"stop while still connected", app(A::connected), view(P::stop, C::verified), T::disconnected},
        {"stop wins over busy", app(A::preparing, true), view(P::stop), T::disconnected},
        {"disconnecting", app(A::disconnecting, true), view(P::start), T::disconnected},
        {"failed wins over a pending start", app(A::failed), view(P::start), T::failed},
        {"approval wins over failed", app(A::failed, false, true), view(), T::waitingForApproval},
        {"approval kind without the waiting state",
         [] {
             auto a = app(A::idle);
             a.permissionKind = PlatformPermissionKind::macosSystemExtension;
             a.permissionState = PlatformPermissionState::granted;
             return a;
         }(),
         view(), T::disconnected},
    };
    for (const auto& row : table) EXPECT_EQ(homeConnectionTone(row.app, row.view), row.tone) << row.name;
}

TEST(HomeViewModel, BusyConnectedAndApproval) {
    const AppLocalizations loc(AppLocale::en);
    auto vm = buildHomeViewModel(view(P::none, C::idle, true), app(A::idle), loc);
    EXPECT_TRUE(vm.busy) << "the in-flight flag alone makes it busy";
    EXPECT_FALSE(vm.connected);
    EXPECT_EQ(vm.approvalDetail, std::nullopt);
    EXPECT_EQ(vm.entryName, QStringLiteral("--"));

    vm = buildHomeViewModel(view(), app(A::connected), loc);
    EXPECT_FALSE(vm.busy);
    EXPECT_TRUE(vm.connected);

    vm = buildHomeViewModel(view(), app(A::idle, false, true), loc);
    ASSERT_TRUE(vm.approvalDetail);
    EXPECT_TRUE(vm.approvalDetail->startsWith(QStringLiteral("Please approve the VORNAK Network Extension manually:")));
    EXPECT_EQ(vm.approvalDetail->count(QStringLiteral("VORNAK")), 3);
    const auto vmRu = buildHomeViewModel(view(), app(A::idle, false, true), AppLocalizations(AppLocale::ru));
    EXPECT_TRUE(vmRu.approvalDetail->startsWith(u"Подтвердите сетевое расширение VORNAK вручную:"));
}

TEST(HomeWidth, Classes) {
    const struct {
        qreal width;
        HomeV5Width cls;
    } table[] = {{0, HomeV5Width::phone},        {799, HomeV5Width::phone},      {799.9, HomeV5Width::phone},
                 {800, HomeV5Width::wide},       {1079, HomeV5Width::wide},      {1079.5, HomeV5Width::wide},
                 {1080, HomeV5Width::wideLarge}, {1400, HomeV5Width::wideLarge}, {qQNaN(), HomeV5Width::phone}};
    for (const auto& row : table) EXPECT_EQ(homeWidthClass(row.width), row.cls) << row.width;
}

TEST(HomeKnob, StateAndCaptionPerTone) {
    const struct {
        T tone;
        VnOrbState orb;
        const char16_t* ru;
        const char* en;
    } table[] = {
        {T::disconnected, VnOrbState::disconnected, u"Защита выключена. Включить", "Protection is off. Turn on"},
        {T::connecting, VnOrbState::connecting, u"Подключаюсь…", "Connecting…"},
        {T::verifying, VnOrbState::verifying, u"Подключаюсь…", "Connecting…"},
        {T::connected, VnOrbState::connected, u"Защита включена. Выключить", "Protection is on. Turn off"},
        {T::unverified, VnOrbState::unverified, u"Защита включена. Выключить", "Protection is on. Turn off"},
        {T::waitingForApproval, VnOrbState::connecting, u"Подключаюсь…", "Connecting…"},
        {T::failed, VnOrbState::failed, u"Не подключилось. Ещё раз", "Couldn't connect. Try again"},
    };
    for (const auto& row : table) {
        EXPECT_EQ(knobOrbState(row.tone), row.orb) << memberName(row.tone).toStdString();
        EXPECT_EQ(knobCaption(row.tone, *ru), QString::fromUtf16(row.ru)) << memberName(row.tone).toStdString();
        EXPECT_EQ(knobCaption(row.tone, *en), QString::fromUtf8(row.en)) << memberName(row.tone).toStdString();
    }
}

TEST(HomeKnob, PressableWhileOnlyThePickRuns) {
    const AppLocalizations loc(AppLocale::en);
    const struct {
        const char* name;
        HomeAppStateInput app;
        HomeViewStateInput view;
        bool pressable;
    } table[] = {
        {"idle", app(A::idle), view(), true},
        {"in flight during the entry pick", app(A::idle), view(P::start, C::idle, true), true},
        {"in flight while preparing", app(A::preparing, true), view(P::start, C::idle, true), false},
        {"in flight while connecting", app(A::connecting, true), view(P::start, C::idle, true), false},
        {"disconnecting", app(A::disconnecting, true), view(P::stop, C::idle, true), false},
        {"busy flag alone", app(A::idle, true), view(), false},
    };
    for (const auto& row : table) {
        const auto vm = buildHomeViewModel(row.view, row.app, loc);
        EXPECT_EQ(knobPressable(vm, row.app, row.view), row.pressable) << row.name;
    }
}

TEST(HomeKnob, HalloweenEndsWithItsLastLocalDay) {
    const AppSeason halloween{QStringLiteral("halloween"), QDate(2026, 10, 20), QDate(2026, 11, 2)};
    const struct {
        const char* name;
        std::optional<AppSeason> season;
        QDateTime now;
        bool pumpkin;
    } table[] = {
        {"last millisecond of the end day", halloween, local(2026, 11, 2, 23, 59, 59, 999), true},
        {"midnight after the end day", halloween, local(2026, 11, 3), false},
        {"first moment of the start day", halloween, local(2026, 10, 20), true},
        {"before the start", halloween, local(2026, 10, 19, 23, 59, 59, 999), false},
        {"another id", AppSeason{QStringLiteral("winter"), QDate(2026, 10, 20), QDate(2026, 11, 2)},
         local(2026, 10, 25), false},
        {"no season", std::nullopt, local(2026, 10, 25), false},
    };
    for (const auto& row : table) EXPECT_EQ(isHalloweenSeason(row.season, row.now), row.pumpkin) << row.name;
}

namespace {
SessionData session(bool meteredTab, const QString& status = QStringLiteral("active")) {
    SessionData s;
    s.showMeteredTab = meteredTab;
    s.subscription.status = status;
    s.subscription.planCode = QStringLiteral("pro");
    return s;
}
HomeStoredEntry entry(const char* code, bool limit = false) {
    return {QString::fromLatin1(code), limit ? QStringLiteral("x\x1f· Лимит") : QStringLiteral("x")};
}
}  // namespace

TEST(HomeSideData, AccountNoteAndCounts) {
    const QDateTime now = local(2026, 5, 1, 12);
    const auto countOf = [](std::initializer_list<HomeCountryItem> items) {
        return std::vector<HomeCountryItem>(items);
    };
    const struct {
        const char* name;
        HomeSideInputs in;
        bool meteredMode;
        bool note;
        int open;
        int locked;
    } table[] = {
        {"nothing stored", {{}, {}, session(false)}, false, true, 1, 0},
        {"nothing stored, mode on", {{}, {}, session(false)}, true, false, 1, 0},
        {"only limit entries, tab shown", {{}, {entry("DE", true)}, session(true)}, false, false, 1, 0},
        {"only limit entries, tab hidden", {{}, {entry("DE", true)}, session(false)}, false, true, 1, 0},
        {"automatic item only", {countOf({{true, {}, 0, 0}}), {}, session(false)}, false, false, 1, 0},
        {"two open, one locked-only",
         {countOf({{false, "DE", 2, 0}, {false, "NL", 1, 1}, {false, "US", 0, 3}}), {}, session(false)},
         false,
         false,
         2,
         1},
        {"all locked: open stays 1", {countOf({{false, "US", 0, 3}}), {}, session(false)}, false, false, 1, 1},
    };
    for (const auto& row : table) {
        HomeViewStateInput v;
        v.meteredMode = row.meteredMode;
        const HomeSideData d = homeSideData(row.in, v, now, *en);
        EXPECT_EQ(d.showAccountNote, row.note) << row.name;
        EXPECT_EQ(d.openCountries, row.open) << row.name;
        EXPECT_EQ(d.lockedCountries, row.locked) << row.name;
    }
}

TEST(HomeSideData, QuotaOutSubscriptionAndStandInItems) {
    const QDateTime now = local(2026, 5, 1, 12);
    HomeSideInputs in{{}, {}, session(true)};
    in.quotaMetered = true;
    in.quotaExhausted = true;
    HomeViewStateInput v;
    EXPECT_TRUE(homeSideData(in, v, now, *en).meteredQuotaOut);
    v.meteredMode = true;
    EXPECT_FALSE(homeSideData(in, v, now, *en).meteredQuotaOut) << "not while the mode is on";
    v.meteredMode = false;
    in.session = session(false);
    EXPECT_FALSE(homeSideData(in, v, now, *en).meteredQuotaOut) << "not without the tab";

    in.session = std::nullopt;
    const auto none = homeSideData(in, v, now, *en);
    EXPECT_TRUE(none.subscriptionActive) << "no session counts as active";
    EXPECT_EQ(none.plan.kind, PlanKind::none);
    in.session = session(false, QStringLiteral("expired"));
    EXPECT_FALSE(homeSideData(in, v, now, *en).subscriptionActive);
}

namespace {
SessionServer server(const char* code, bool locked = false, const char* pool = "", bool metered = false) {
    SessionServer s;
    s.countryCode = QString::fromLatin1(code);
    s.locked = locked;
    s.pool = QString::fromLatin1(pool);
    s.metered = metered;
    return s;
}
}  // namespace

TEST(SidebarPlan, UsableCountryCount) {
    const struct {
        const char* name;
        QList<SessionServer> servers;
        int count;
    } table[] = {
        {"none", {}, 1},
        {"distinct codes", {server("DE"), server("DE"), server("NL")}, 2},
        {"locked skipped", {server("DE"), server("NL", true)}, 1},
        {"metered pool skipped", {server("DE"), server("NL", false, "metered")}, 1},
        {"a pool other than metered counts whatever the flag", {server("DE"), server("NL", false, "main", true)}, 2},
        {"flag counts without a pool", {server("DE"), server("NL", false, "", true)}, 1},
        {"all locked or metered", {server("DE", true), server("NL", false, "metered")}, 1},
        {"empty codes skipped", {server(""), server("FI")}, 1},
    };
    for (const auto& row : table) {
        SessionData s;
        s.servers = row.servers;
        EXPECT_EQ(usableCountryCount(s), row.count) << row.name;
    }
    EXPECT_EQ(usableCountryCount(std::nullopt), 1);
}

TEST(SidebarPlan, Summary) {
    const QDateTime now = local(2026, 5, 1, 12);
    EXPECT_EQ(sidebarPlanSummary(std::nullopt, now, *en), std::nullopt) << "no session (or an earlier generation's)";

    SessionData inactive = session(false, QStringLiteral("expired"));
    const auto off = sidebarPlanSummary(inactive, now, *en);
    ASSERT_TRUE(off);
    EXPECT_TRUE(off->warning);
    EXPECT_EQ(off->longText, QStringLiteral("Plan: ") + off->shortText);

    SessionData free = session(false);
    free.subscription.planCode = QStringLiteral("free");
    free.servers = {server("DE"), server("NL"), server("US", true)};
    const auto f = sidebarPlanSummary(free, now, *en);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->longText, QStringLiteral("Plan: free, 2 countries. Open plans"));
    EXPECT_FALSE(f->warning);

    SessionData ending = session(false);
    ending.subscription.planCode = QStringLiteral("trial");
    ending.subscription.planTitle = QStringLiteral("Trial");
    ending.subscription.expiresAt = now.addDays(2);
    const auto e = sidebarPlanSummary(ending, now, *en);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->warning);
    EXPECT_EQ(e->shortText, QStringLiteral("2 days left"));
}
