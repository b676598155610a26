#include "common/FakeClock.h"
#include "ui/shell/OpenPageCounters.h"
#include "ui/shell/PushBannerState.h"
#include "ui/shell/ShellRules.h"

#include <gtest/gtest.h>

using namespace vornak;

TEST(ShellRules, LayoutTabsAndBack) {
    EXPECT_FALSE(shellUsesSidebar(699));
    EXPECT_FALSE(shellUsesSidebar(699.5));
    EXPECT_TRUE(shellUsesSidebar(700));

    EXPECT_EQ(shellTabIndex(QStringLiteral("countries")), 1);
    EXPECT_EQ(shellTabIndex(QStringLiteral("settings")), 3) << "an unknown tab counts as More";
    EXPECT_EQ(selectTab(1, 1), TabSwitch::resetBranch);
    EXPECT_EQ(selectTab(1, 2), TabSwitch::showBranch);

    const struct {
        int tab;
        bool tip;
        ShellBack back;
    } table[] = {
        {0, false, ShellBack::hideWindow}, {0, true, ShellBack::closeTip}, {1, false, ShellBack::goHome},
        {3, false, ShellBack::goHome},     {2, true, ShellBack::closeTip},
    };
    for (const auto& row : table) EXPECT_EQ(shellBackAtRoot(row.tab, row.tip), row.back) << row.tab << row.tip;
}

TEST(ShellRules, SecondaryPagesOpenUnderTheCurrentTab) {
    const struct {
        const char* location;
        const char* tab;
    } table[] = {
        {"/more/advanced", "/more"}, {"/plan", "/plan"},   {"/plan/x", "/plan"},         {"/planx", "/home"},
        {"/", "/home"},              {"", "/home"},        {"/countries/a/b", "/countries"}, {"/login", "/home"},
    };
    for (const auto& row : table)
        EXPECT_EQ(currentTabPath(QString::fromLatin1(row.location)), QString::fromLatin1(row.tab)) << row.location;
    EXPECT_EQ(underCurrentTab(QStringLiteral("/more/advanced"), QStringLiteral("routing")), QStringLiteral("/more/routing"));
    EXPECT_EQ(underCurrentTab(QStringLiteral("/planx"), QStringLiteral("desktop-settings")),
              QStringLiteral("/home/desktop-settings"));
}

TEST(ShellRules, MoreEntryLabelAndDot) {
    const auto en = stringsForLocale(VnLang::en);
    const auto ru = stringsForLocale(VnLang::ru);
    EXPECT_EQ(shellTabAccessibleLabel(shellTabLabel(3, *en), 3 + 2, *en), QStringLiteral("More, 5 unread"));
    EXPECT_EQ(shellTabAccessibleLabel(shellTabLabel(3, *ru), 5, *ru), QString::fromUtf16(u"Ещё, 5 непрочитанных"));
    EXPECT_EQ(shellTabAccessibleLabel(shellTabLabel(3, *en), 0, *en), QStringLiteral("More"));
    EXPECT_EQ(shellTabLabel(0, *en), QStringLiteral("Home"));
    EXPECT_EQ(shellTabLabel(1, *en), QStringLiteral("Countries"));
    EXPECT_EQ(shellTabLabel(2, *en), QStringLiteral("Plan"));

    EXPECT_TRUE(shellShowsUpdateDot(0, true));
    EXPECT_FALSE(shellShowsUpdateDot(1, true)) << "a count hides the dot";
    EXPECT_FALSE(shellShowsUpdateDot(0, false));
}

TEST(ShellRules, SidebarHeroCentre) {
    const struct {
        const char* name;
        qreal width, sideInset, leftInset;
        bool rtl;
        std::optional<qreal> centre;
    } table[] = {
        {"content 799", 248 + 799, 0, 0, false, std::nullopt},
        {"content 800, left to right", 248 + 800, 0, 0, false, 248 + 210.0},
        {"content 800, right to left", 248 + 800, 0, 0, true, 380 + 210.0},
        {"inset on the sidebar side narrows the content", 248 + 800, 10, 10, false, std::nullopt},
        {"left inset moves the start", 1200, 10, 10, false, 248 + 10 + (1200 - 258 - 380) / 2.0},
        {"not a number", qQNaN(), 0, 0, false, std::nullopt},
    };
    for (const auto& row : table)
        EXPECT_EQ(sidebarHeroCentreX(row.width, row.sideInset, row.leftInset, row.rtl), row.centre) << row.name;
}

TEST(OpenPageCounters, RefuseASecondPageUntilTheFirstCloses) {
    for (OpenPageKind kind : {OpenPageKind::trafficTopUp, OpenPageKind::meteredInfoSheet}) {
        EXPECT_TRUE(mayOpenPage(kind));
        {
            OpenPageGuard first(kind);
            EXPECT_FALSE(mayOpenPage(kind));
            const OpenPageKind other =
                kind == OpenPageKind::trafficTopUp ? OpenPageKind::meteredInfoSheet : OpenPageKind::trafficTopUp;
            EXPECT_TRUE(mayOpenPage(other)) << "the counters are separate";
        }
        EXPECT_TRUE(mayOpenPage(kind));
    }
}

TEST(PushBanner, EventsRestartTheHideTime) {
    FakeClock clock;
    FakeClock::Scope scope(clock);
    EventStream<int> stream;
    int changes = 0;
    PushBannerState<int> banner([&] { ++changes; });
    banner.setStream(&stream);

    stream.publish(1);
    clock.advance(3000);
    stream.publish(2);
    clock.advance(4999);
    EXPECT_TRUE(banner.visible()) << "5 s after the second event, not after the first";
    EXPECT_EQ(banner.event(), 2);
    clock.advance(1);
    EXPECT_FALSE(banner.visible());
    EXPECT_EQ(banner.shownCount(), 2);

    stream.publish(3);
    banner.dismiss();
    EXPECT_FALSE(banner.visible());
    EXPECT_EQ(clock.pendingTimers(), 0) << "a dismissal cancels the timer";
}

TEST(PushBanner, StreamSwapAndTearDown) {
    FakeClock clock;
    FakeClock::Scope scope(clock);
    EventStream<int> a;
    EventStream<int> b;
    {
        PushBannerState<int> banner;
        banner.setStream(&a);
        banner.setStream(&a);
        a.publish(1);
        EXPECT_EQ(banner.shownCount(), 1) << "the same stream is not subscribed twice";
        banner.setStream(&b);
        a.publish(2);
        EXPECT_EQ(banner.shownCount(), 1) << "the old stream is dropped";
        b.publish(3);
        EXPECT_EQ(banner.event(), 3);
    }
    EXPECT_EQ(clock.pendingTimers(), 0) << "tear-down cancels the timer";
    b.publish(4);  // nothing is listening any more
}
