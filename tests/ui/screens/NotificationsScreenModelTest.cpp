// The notifications page's load: the feed's items newest first with the unread count handed to the
// app state, a failure that keeps the items and asks for a retry, and a load that ends after the
// page went.
#include "i18n/UiStrings.h"
#include "support/TestSupport.h"
#include "ui/screens/notifications/NotificationsScreenModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vornak;

namespace {

struct FeedEnv {
    std::optional<Json> answer;
    qint64 lastRead = 0;
    std::optional<bool> permission;
    QList<qint64> unread;
    AsyncEvent release;  // the answer comes once this is set
    bool hold = false;

    NotificationsScreenEnv env() {
        NotificationsScreenEnv e;
        e.fetchFeed = [this]() -> QCoro::Task<std::optional<Json>> {
            if (hold) co_await release.wait();
            co_return answer;
        };
        e.readLastRead = [this] { return Expected<qint64>(lastRead); };
        e.permissionGranted = [this] { return permission; };
        e.setUnreadNotifications = [this](qint64 n) { unread << n; };
        e.strings = [] { return stringsForLocale(VnLang::en); };
        return e;
    }
};

Json feed(std::initializer_list<int> ids) {
    Json events = Json::array();
    for (int id : ids) events.push_back(Json{{"id", id}, {"type", "tip"}, {"title", "T" + std::to_string(id)}});
    return Json{{"events", events}};
}

}  // namespace

TEST(NotificationsScreenModelTest, LoadsTheFeedAndCountsWhatIsUnread) {
    FeedEnv f;
    f.answer = feed({3, 7, 0, 5});
    f.lastRead = 4;
    NotificationsScreenModel page(f.env());
    EXPECT_TRUE(page.loading());
    test::runTask(page.load());
    EXPECT_FALSE(page.loading());
    EXPECT_FALSE(page.failed());
    EXPECT_FALSE(page.permissionDenied()) << "an unknown permission is no notifications-off state";
    QList<qint64> ids;
    for (const auto& item : page.items()) ids << item.id;
    EXPECT_EQ(ids, (QList<qint64>{7, 5, 3}));
    EXPECT_EQ(page.unreadCount(), 2);
    EXPECT_EQ(f.unread, QList<qint64>{2});
    EXPECT_EQ(page.itemsList().first().toMap().value(QStringLiteral("kind")).toString(), QStringLiteral("tip"));

    f.permission = false;
    page.readPermission();
    EXPECT_TRUE(page.permissionDenied());
}

TEST(NotificationsScreenModelTest, AFailedLoadKeepsTheItemsAndOffersARetry) {
    FeedEnv f;
    f.answer = feed({1, 2});
    NotificationsScreenModel page(f.env());
    test::runTask(page.load());
    int failures = 0;
    for (const std::optional<Json>& answer :
         {std::optional<Json>(), std::optional<Json>(Json{{"ok", true}}), std::optional<Json>(feed({})["events"]),
          std::optional<Json>(Json{{"events", Json::array({Json{{"id", "x"}}})}})}) {
        f.answer = answer;
        test::runTask(page.load());
        EXPECT_TRUE(page.failed());
        EXPECT_EQ(page.items().size(), 2);
        if (page.messageBar()->shown()) ++failures;
        page.messageBar()->dismiss();
    }
    ASSERT_EQ(failures, 4);
    page.messageBar()->dismiss();
    f.answer = std::nullopt;
    test::runTask(page.load());
    EXPECT_EQ(page.messageBar()->text(), stringsForLocale(VnLang::en)->serverUnreachableRetry());
    EXPECT_EQ(page.messageBar()->actionLabel(), stringsForLocale(VnLang::en)->retryButton());
    EXPECT_EQ(f.unread, QList<qint64>{2}) << "only a load that read the feed sets the badge";
}

TEST(NotificationsScreenModelTest, ALoadThatEndsAfterThePageWentChangesNothing) {
    FeedEnv f;
    f.answer = feed({9});
    f.hold = true;
    auto page = std::make_unique<NotificationsScreenModel>(f.env());
    auto loading = page->load();
    page.reset();
    f.release.set();
    EXPECT_TRUE(test::spinUntil([&loading] { return loading.isReady(); }));
    EXPECT_TRUE(f.unread.isEmpty());
}
