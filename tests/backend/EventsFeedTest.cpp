// The events feed as the backend sends it: ids, kinds, progress and pictures of each event, and
// the poll's lighter reading of the same answer.
#include "BackendTestSupport.h"
#include "backend/EventsFeed.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The text is spliced in as it stands and the parse result is dereferenced unchecked, so a case
// may hold odd events but has to be valid JSON.
Json feed(const char* events) { return *parseJson(QByteArray(R"({"events":)") + events + "}"); }

}  // namespace

TEST(EventsFeedTest, IdsOrderAndTexts) {
    const auto items = parseEventsFeed(feed(R"([
        {"id": 5, "title": "Five", "body": "B5", "created_at": "2026-01-15T10:30:00Z"},
        {"id": 9.7, "title": 12, "created_at": "yesterday"},
        {"id": 7, "body": "Seven"},
        {"id": 0, "title": "zero"}, {"id": -3, "title": "negative"}, {"title": "no id"}, {"id": null},
        "not an event"
    ])"));
    ASSERT_TRUE(items.hasValue()) << items.error().toStdString();
    // The ids are compared in order, and the indexes below rest on that order: 0 is the event sent
    // as 9.7, 1 is event 7 and 2 is event 5.
    QList<qint64> ids;
    for (const auto& i : *items) ids << i.id;
    EXPECT_EQ(ids, (QList<qint64>{9, 7, 5})) << "highest first, the fraction dropped, ids below 1 left out";
    // A title sent as the number 12 is kept as its text instead of being dropped.
    EXPECT_EQ((*items)[0].title, QStringLiteral("12"));
    EXPECT_FALSE((*items)[0].createdAt) << "an unreadable time is none";
    EXPECT_EQ((*items)[1].title, QString());
    EXPECT_EQ((*items)[1].body, QStringLiteral("Seven"));
    // Asserted, not expected, because the next line dereferences the time.
    ASSERT_TRUE((*items)[2].createdAt);
    EXPECT_EQ((*items)[2].createdAt->toUTC(), QDateTime(QDate(2026, 1, 15), QTime(10, 30), Qt::UTC));

    // An id that is there but no number makes the events impossible to tell apart.
    EXPECT_FALSE(parseEventsFeed(feed(R"([{"id": 5}, {"id": "6"}])")).hasValue());
    // A boolean is not read as 1. Unlike a null or absent id, which costs just its own event, it
    // fails the whole feed.
    EXPECT_FALSE(parseEventsFeed(feed(R"([{"id": true}])")).hasValue());
    // Anything but an object with an events list holds no events.
    for (const char* answer : {R"([])", R"({"events": {}})", R"({"items": []})", R"("text")"})
        EXPECT_TRUE(parseEventsFeed(*parseJson(QByteArray(answer)))->isEmpty()) << answer;
}

TEST(EventsFeedTest, KindsProgressAndPictures) {
    struct Case {
        const char* type;
        NotificationKind kind;
    };
    // The type is trimmed and compared without regard to case, but as a whole word: " Limit_Over "
    // matches, while "limit_over_now" stays unknown although it starts the same way.
    for (const Case& c : {Case{" Limit_Over ", NotificationKind::limitExhausted}, Case{"new_servers", NotificationKind::servers},
                          Case{"NEW_LOGIN", NotificationKind::security}, Case{"update", NotificationKind::appUpdate},
                          Case{"check", NotificationKind::dailyCheck}, Case{"route_restored", NotificationKind::route},
                          Case{"subscription_expiring", NotificationKind::subscriptionEnding},
                          Case{"limit_over_now", NotificationKind::unknown}, Case{"", NotificationKind::unknown}})
        EXPECT_EQ(notificationKindOf(QString::fromUtf8(c.type)), c.kind) << c.type;
    // An event without a type is kept and gets the same kind as one with an unknown type.
    EXPECT_EQ((*parseEventsFeed(feed(R"([{"id": 1}])")))[0].kind, NotificationKind::unknown);

    struct Progress {
        // Raw JSON, so the inner quotes count: "42.5" in quotes is sent as a string, 42.4 as a
        // number.
        const char* value;
        std::optional<int> expected;
    };
    // Numbers and numeric strings are rounded and held within 0 to 100: 150 gives 100, -3 gives 0,
    // 42.5 gives 43. What can't be read gives no progress, which differs from a progress of 0.
    for (const Progress& p : {Progress{"150", 100}, Progress{"-3", 0}, Progress{R"("42.5")", 43}, Progress{"42.4", 42},
                              Progress{R"(" 7 ")", 7}, Progress{R"("junk")", std::nullopt}, Progress{"null", std::nullopt},
                              Progress{"[50]", std::nullopt}}) {
        const auto items = parseEventsFeed(feed((std::string(R"([{"id": 1, "progress": )") + p.value + "}]").c_str()));
        EXPECT_EQ((*items)[0].progress, p.expected) << p.value;
    }

    struct Photo {
        const char* value;
        const char* asset;
    };
    // The name is the last path segment, trimmed, in lower case and without its extension; the
    // asset ends in .jpg even where a .png was sent. An unlisted name, an extra dot part or a
    // leading dot gives an empty path.
    for (const Photo& p : {Photo{" WEST-HAT-01.JPG ", "assets/west-hat-01.jpg"},
                           Photo{"https://cdn.example/p/west-horse.png", "assets/west-horse.jpg"},
                           Photo{"west-rider-02", "assets/west-rider-02.jpg"}, Photo{"west-revolver-02.v2.jpg", ""},
                           Photo{".west-horse", ""}, Photo{"buffalo-eye.jpg", ""}, Photo{"", ""}})
        EXPECT_EQ(eventPhotoAsset(QString::fromUtf8(p.value)), QString::fromUtf8(p.asset)) << p.value;
}

TEST(EventsFeedTest, PollEvents) {
    // Two layers: the outer result says the answer was readable, the inner optional is empty
    // because it held no events list.
    EXPECT_FALSE(*parsePollEvents(*parseJson(QByteArray(R"({"ok": true})"))));
    // The same id rules as the full feed: the bare 4 and id 0 are skipped, and 2.9 becomes 2.
    const auto events = parsePollEvents(feed(R"([{"id": 3, "title": "T"}, 4, {"id": 0}, {"id": 2.9, "body": "B"}])"));
    ASSERT_TRUE(events.hasValue() && *events);
    EXPECT_EQ(**events, (QList<PollEvent>{{3, QStringLiteral("T"), QString()}, {2, QString(), QStringLiteral("B")}}));
    // An id sent as text fails the poll too, instead of losing one event.
    EXPECT_FALSE(parsePollEvents(feed(R"([{"id": "3"}])")).hasValue());
}
