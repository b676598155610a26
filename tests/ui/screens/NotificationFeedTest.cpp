// The notifications feed's rules and page model (no window): each kind's dress and chips, the
// today and earlier sections with their ages on the app clock in a given time zone, the read mark
// kept in the preferences, and where each card action leads.
#include "i18n/Locales.h"
#include "i18n/UiStrings.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/TestSupport.h"
#include "ui/screens/notifications/NotificationFeedRules.h"
#include "ui/screens/notifications/NotificationsScreenModel.h"

using namespace vornak;

namespace {

using K = NotificationKind;
using A = NotificationAction;

EventsFeedItem event(qint64 id, NotificationKind kind = K::tip, std::optional<QDateTime> at = std::nullopt) {
    EventsFeedItem e;
    e.id = id;
    e.kind = kind;
    e.title = QStringLiteral("T%1").arg(id);
    e.createdAt = at;
    return e;
}

// 12:00 on 10 March in a zone three hours east of UTC.
const QTimeZone kZone(3 * 3600);
QDateTime local(int day, int hour, int minute) { return QDateTime(QDate(2026, 3, day), QTime(hour, minute), kZone); }

}  // namespace

TEST(NotificationFeedRules, EachKindHasItsLabelToneIconChipsAndBar) {
    const auto en = stringsForLocale(VnLang::en);
    struct Case {
        NotificationKind kind;
        const char* label;
        NotificationTone tone;
        NotificationIcon icon;
        QList<NotificationAction> actions;
        QList<NotificationAction> withTopUp;
        std::optional<int> bar;  // for an event with progress 37
    };
    using T = NotificationTone;
    using I = NotificationIcon;
    const Case cases[] = {
        {K::servers, "SERVERS", T::accent, I::servers, {A::ping}, {A::ping}, {}},
        {K::limitWarning, "LIMIT", T::amber, I::signal, {A::unlimited}, {A::unlimited}, 37},
        {K::limitExhausted, "LIMIT", T::red, I::signal, {A::unlimited}, {A::unlimited, A::topUp}, 100},
        {K::route, "ROUTE", T::green, I::shield, {}, {}, {}},
        {K::subscriptionEnding, "SUBSCRIPTION", T::accent, I::card, {A::renew, A::later}, {A::renew, A::later}, {}},
        {K::subscriptionRenewed, "SUBSCRIPTION", T::neutral, I::card, {}, {}, {}},
        {K::security, "SECURITY", T::red, I::lock, {A::notMe}, {A::notMe}, {}},
        {K::tip, "TIP", T::neutral, I::bulb, {}, {}, {}},
        {K::appUpdate, "APP", T::neutral, I::update, {A::update, A::later}, {A::update, A::later}, {}},
        {K::dailyCheck, "CHECK", T::green, I::shield, {}, {}, {}},
        {K::unknown, "VORNAK", T::neutral, I::bell, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(notificationKindName(c.kind).toStdString());
        EventsFeedItem e = event(1, c.kind);
        e.progress = 37;
        EXPECT_EQ(notificationKindLabel(c.kind, *en), QString::fromUtf8(c.label));
        EXPECT_EQ(notificationKindLook(c.kind).tone, c.tone);
        EXPECT_EQ(notificationKindLook(c.kind).icon, c.icon);
        EXPECT_EQ(notificationActionsFor(e, false), c.actions);
        EXPECT_EQ(notificationActionsFor(e, true), c.withTopUp);
        EXPECT_EQ(notificationProgressOf(e), c.bar);
    }
    EXPECT_EQ(notificationProgressOf(event(2, K::limitWarning)), std::nullopt) << "a warning without progress has no bar";
    EXPECT_EQ(notificationActionLabel(A::unlimited, *en), QStringLiteral("Back to unlimited"));
    EXPECT_EQ(notificationActionLabel(A::later, *stringsForLocale(VnLang::ru)), QStringLiteral("Позже"));
    for (A a : {A::ping, A::unlimited, A::renew, A::later, A::notMe, A::update, A::topUp})
        EXPECT_EQ(notificationActionNamed(notificationActionName(a)), a);
    EXPECT_EQ(notificationActionNamed(QStringLiteral("delete")), std::nullopt);
}

TEST(NotificationFeedRules, SectionsAndAgesFollowTheLocalDate) {
    const auto en = stringsForLocale(VnLang::en);
    struct Case {
        std::optional<QDateTime> at;
        QDateTime now;
        bool today;
        const char* age;
    };
    const QDateTime noon = local(10, 12, 0);
    const Case cases[] = {
        {local(10, 0, 30), noon, true, "00:30"},
        {local(9, 23, 50), noon, false, "yesterday"},
        {local(7, 9, 15), noon, false, "07.03"},
        {std::nullopt, noon, true, ""},
        // Just past midnight, "yesterday" is the date of 24 hours ago.
        {local(9, 0, 20), local(10, 0, 10), false, "yesterday"},
        {local(8, 23, 59), local(10, 0, 10), false, "08.03"},
        // The same moment written in UTC is still 00:30 here.
        {local(10, 0, 30).toUTC(), noon.toUTC(), true, "00:30"},
    };
    for (const Case& c : cases) {
        const EventsFeedItem e = event(1, K::tip, c.at);
        SCOPED_TRACE(c.at ? c.at->toString(Qt::ISODate).toStdString() : "no time");
        EXPECT_EQ(inTodaySection(e, c.now, kZone), c.today);
        EXPECT_EQ(notificationAgeText(e, c.now, kZone, *en), QString::fromUtf8(c.age));
    }
}

namespace {

class NotificationFeedTest : public ::testing::Test {
protected:
    NotificationsScreenEnv env() {
        NotificationsScreenEnv e;
        e.fetchFeed = [this]() -> QCoro::Task<std::optional<Json>> { co_return answer; };
        e.readLastRead = [this] { return prefs.pushLastReadEventId(); };
        e.writeLastRead = [this](qint64 id) -> Status {
            writes << id;
            if (failWrites) return failure(QStringLiteral("disk full"));
            return prefs.write(prefkeys::vnPushLastReadEventId, id);
        };
        e.permissionGranted = [this] { return permission; };
        e.setUnreadNotifications = [this](qint64 n) { published << n; };
        e.topUpAvailable = [this] { return topUp; };
        e.openScreen = [this](const QString& name) {
            led << "screen " + name;
            return true;
        };
        e.go = [this](const QString& path) { led << "go " + path; };
        e.pushUntilPopped = [this](QString path) -> QCoro::Task<> {
            led << "push " + path;
            co_await popped.wait();
            led << "popped " + path;
        };
        e.openPaywall = [this] { led << QStringLiteral("paywall"); };
        e.zone = [] { return kZone; };
        e.strings = [] { return stringsForLocale(VnLang::en); };
        return e;
    }
    void feed(std::initializer_list<std::pair<qint64, NotificationKind>> events) {
        Json list = Json::array();
        for (const auto& [id, kind] : events) {
            static const char* types[] = {"servers", "limit_warning", "limit_exhausted", "route", "subscription_ending",
                                          "subscription_renewed", "security", "tip", "app_update", "daily_check", "x"};
            list.push_back(Json{{"id", id}, {"type", types[static_cast<int>(kind)]}, {"title", "T"},
                                {"created_at", "2026-01-15T10:00:00Z"}});
        }
        answer = Json{{"events", list}};
    }
    std::optional<qint64> storedMark() { return prefs.read(prefkeys::vnPushLastReadEventId).valueOr(std::nullopt); }
    QList<qint64> unreadIds(NotificationsScreenModel& page) {
        QList<qint64> ids;
        for (const auto& item : page.items())
            if (item.id > page.lastReadId()) ids << item.id;
        return ids;
    }

    test::FakeClockFixture clock;  // 2026-01-15T12:00:00Z
    test::TempAppDir dir;
    KeyValueStore store{dir.file("prefs.json")};
    Preferences prefs{store};
    std::optional<Json> answer;
    std::optional<bool> permission;
    bool topUp = false;
    bool failWrites = false;
    QList<qint64> writes;
    QList<qint64> published;
    QStringList led;
    AsyncEvent popped;
};

}  // namespace

TEST_F(NotificationFeedTest, AFirstVisitTakesThePollsLastSeenEventAsTheReadMark) {
    ASSERT_TRUE(prefs.write(prefkeys::vnPushLastEventId, 57));
    feed({{59, K::tip}, {58, K::tip}, {57, K::tip}, {12, K::tip}});
    NotificationsScreenModel page(env());
    test::runTask(page.load());
    EXPECT_EQ(storedMark(), 57);
    EXPECT_EQ(unreadIds(page), (QList<qint64>{59, 58}));
    EXPECT_EQ(published, QList<qint64>{2});
    EXPECT_EQ(page.subtitle(), QStringLiteral("2 unread"));
}

TEST_F(NotificationFeedTest, OpeningACardReadsItAndEveryOlderOne) {
    ASSERT_TRUE(prefs.write(prefkeys::vnPushLastReadEventId, 10));
    feed({{15, K::tip}, {14, K::tip}, {13, K::tip}, {12, K::tip}, {9, K::tip}});
    NotificationsScreenModel page(env());
    test::runTask(page.load());
    page.openItem(13);
    test::settle(5);
    EXPECT_EQ(storedMark(), 13);
    EXPECT_EQ(unreadIds(page), (QList<qint64>{15, 14}));
    EXPECT_EQ(page.subtitle(), QStringLiteral("2 unread"));
    EXPECT_EQ(published.last(), 2);
    EXPECT_TRUE(page.openedIds().contains(13));

    // Again, and an event older than the mark: the body opens, the mark stays.
    page.openItem(13);
    page.openItem(9);
    test::settle(5);
    EXPECT_EQ(writes, QList<qint64>{13});
    EXPECT_EQ(page.openedIds(), (QSet<qint64>{13, 9}));
    QList<bool> expanded;
    for (const QVariantMap& row : page.todayRows()->rows()) expanded << row.value("expanded").toBool();
    EXPECT_EQ(expanded, (QList<bool>{false, false, true, false, true}));

    // A mark that cannot be stored changes nothing on the page.
    failWrites = true;
    page.openItem(15);
    test::settle(5);
    EXPECT_EQ(page.lastReadId(), 13);
    EXPECT_EQ(published.last(), 2);
}

TEST_F(NotificationFeedTest, MarkAllReadStoresTheNewestIdAndClearsTheBadgeEvenAfterThePageWent) {
    NotificationsScreenModel empty(env());
    feed({});
    test::runTask(empty.load());
    published.clear();
    test::runTask(empty.markAllReadNow());
    EXPECT_TRUE(writes.isEmpty()) << "nothing to read";
    EXPECT_TRUE(published.isEmpty());

    feed({{120, K::tip}, {119, K::servers}, {4, K::tip}});
    NotificationsScreenModel page(env());
    test::runTask(page.load());
    published.clear();
    page.close();
    test::runTask(page.markAllReadNow());
    EXPECT_EQ(storedMark(), 120);
    EXPECT_EQ(published, QList<qint64>{0});
}

TEST_F(NotificationFeedTest, TheCardsSitInTheirSectionsWithTheirChips) {
    clock.clock.setEpochMicros(QDateTime(QDate(2026, 1, 15), QTime(12, 0), kZone).toMSecsSinceEpoch() * 1000);
    answer = Json{{"events", Json::array({
                                 Json{{"id", 5}, {"type", "limit_exhausted"}, {"created_at", "2026-01-14T21:30:00Z"}},
                                 Json{{"id", 4}, {"type", "limit_warning"}, {"created_at", "2026-01-14T20:50:00Z"}},
                                 Json{{"id", 3}, {"type", "tip"}, {"photo", "/img/west-horse.png"}},
                                 Json{{"id", 2}, {"type", "security"}, {"created_at", "2026-01-12T08:00:00Z"}},
                             })}};
    topUp = true;
    NotificationsScreenModel page(env());
    test::runTask(page.load());
    const auto rowsOf = [](ScreenRows* rows) {
        QStringList out;
        for (const QVariantMap& r : rows->rows()) {
            QStringList chips;
            for (const QVariant& a : r.value("actions").toList())
                chips << a.toMap().value("name").toString() + (a.toMap().value("primary").toBool() ? "*" : "");
            out << QStringLiteral("%1 %2 [%3] %4 %5")
                       .arg(r.value("key").toString(), r.value("ageText").toString(), chips.join(','),
                            r.value("progress").toString(), r.value("photo").toString());
        }
        return out;
    };
    EXPECT_EQ(rowsOf(page.todayRows()),
              (QStringList{"5 00:30 [unlimited*,topUp] 100 ", "3  [] -1 assets/west-horse.jpg"}));
    EXPECT_EQ(rowsOf(page.earlierRows()), (QStringList{"4 yesterday [unlimited*] -1 ", "2 12.01 [notMe*] -1 "}));
}

TEST_F(NotificationFeedTest, EachCardActionLeadsToItsPlace) {
    feed({{30, K::subscriptionEnding}, {20, K::tip}});
    NotificationsScreenModel page(env());
    test::runTask(page.load());
    const struct {
        const char* action;
        QStringList led;
    } cases[] = {
        {"ping", {"screen countries"}}, {"unlimited", {"go /home"}},  {"renew", {"paywall"}},
        {"update", {"go /home"}},       {"topUp", {"screen topup"}}, {"notMe", {"push /devices"}},
    };
    for (const auto& c : cases) {
        led.clear();
        page.runAction(20, QString::fromLatin1(c.action));
        test::settle(5);
        EXPECT_EQ(led, c.led) << c.action;
    }
    popped.set();
    test::settle(5);
    EXPECT_EQ(led.last(), QStringLiteral("popped /devices")) << "the devices page is awaited";
    EXPECT_TRUE(writes.isEmpty()) << "only later reads the card";

    page.runAction(20, QStringLiteral("later"));
    test::settle(5);
    EXPECT_EQ(storedMark(), 20);
    EXPECT_EQ(page.openedIds(), QSet<qint64>{}) << "later reads without opening";

    // After the page went, the tab, paywall and top-up actions do nothing; the routes still go.
    page.close();
    led.clear();
    for (const char* action : {"ping", "renew", "topUp", "unlimited"}) page.runAction(30, QString::fromLatin1(action));
    test::settle(5);
    EXPECT_EQ(led, QStringList{"go /home"});
}

TEST_F(NotificationFeedTest, ThePermissionCardShowsOnlyWhenNotificationsAreKnownToBeOff) {
    feed({{1, K::tip}});
    NotificationsScreenModel page(env());
    test::runTask(page.load());
    EXPECT_FALSE(page.permissionDenied()) << "unknown, as on Windows";
    permission = true;
    page.resumed();
    EXPECT_FALSE(page.permissionDenied());
    permission = false;
    page.resumed();
    EXPECT_TRUE(page.permissionDenied());
}
