#include "servers/ConfigListController.h"
#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "storage/KeyValueStore.h"
#include "storage/Preferences.h"
#include "support/RawSqlite.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vornak;

namespace {

ServerEntry entry(const QString& name, qint64 delay, qint64 subId, const QString& type = QStringLiteral("outbound")) {
    ServerEntry e;
    e.name = name;
    e.type = type;
    e.tags = name + QStringLiteral("-tags");
    e.data = std::optional<QString>{QStringLiteral("e30=")};
    e.delay = delay;
    e.subId = subId;
    return e;
}

QStringList names(const QList<CoreConfigRow>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.name;
    return out;
}

// "H<id>:<count>" for a header, the entry's name for an item.
QStringList shape(const ConfigList& list) {
    QStringList out;
    for (const auto& element : list) {
        if (const auto* h = std::get_if<ConfigListHeader>(&element))
            out << QStringLiteral("H%1:%2").arg(h->subscription.id).arg(h->subscription.count);
        else
            out << std::get<ConfigListItem>(element).row.name;
    }
    return out;
}

class EntryDaoTest : public ::testing::Test {
protected:
    EntryDaoTest() {
        KeyValueStore::instance().reload();
        db = std::make_unique<AppDatabase>(dir.file(QStringLiteral("db.sqlite")));
        changes = db->watch(QStringLiteral("SELECT 1;"), {}, {QStringLiteral("core_config")}, [this](const Expected<DbRows>&) { ++changeCount; });
        EXPECT_TRUE(test::spinUntil([this] { return changeCount == 1; }));
    }
    ~EntryDaoTest() override { KeyValueStore::instance().reload(); }

    qint64 add(const ServerEntry& e) {
        auto id = test::awaitValue(db->coreConfigDao().insert(e));
        EXPECT_TRUE(id) << (id ? "" : id.error().toStdString());
        return id ? *id : 0;
    }
    qint64 addSubscription(const QString& name, qint64 count, bool expanded) {
        auto values = SubscriptionValues::forInsert(name, QStringLiteral("https://") + name, QDateTime::fromSecsSinceEpoch(1768478400), count);
        values.expanded = expanded;
        auto id = test::awaitValue(db->subscriptionDao().insert(values));
        EXPECT_TRUE(id);
        return id ? *id : 0;
    }
    // Signals seen after the queued work settled.
    int settledSignals() {
        test::settle();
        return changeCount;
    }

    test::TempAppDir dir;
    std::unique_ptr<AppDatabase> db;
    int changeCount = 0;
    Subscription changes;
};

}  // namespace

TEST_F(EntryDaoTest, OutboundQueriesOrderByDelayThenId) {
    add(entry(QStringLiteral("slow"), 10000, 0));
    add(entry(QStringLiteral("fresh"), 9000, 0));
    add(entry(QStringLiteral("fast-b"), 120, 0));
    add(entry(QStringLiteral("profile"), 1, 0, QStringLiteral("setting")));
    add(entry(QStringLiteral("zero"), 0, 0));
    add(entry(QStringLiteral("fast-a"), 120, 0));
    add(entry(QStringLiteral("sub"), 50, 5));

    auto local = test::awaitValue(db->coreConfigDao().outboundsOf(0));
    ASSERT_TRUE(local);
    EXPECT_EQ(names(*local), (QStringList{QStringLiteral("zero"), QStringLiteral("fast-b"), QStringLiteral("fast-a"),
                                          QStringLiteral("fresh"), QStringLiteral("slow")}));
    EXPECT_EQ(names(*test::awaitValue(db->coreConfigDao().outboundsOf(5))), QStringList{QStringLiteral("sub")});
    EXPECT_EQ(names(*test::awaitValue(db->coreConfigDao().outboundsOfSubscription(5))), QStringList{QStringLiteral("sub")});
    EXPECT_TRUE(test::awaitValue(db->coreConfigDao().outboundsOfSubscription(6))->isEmpty());

    const qint64 id = local->first().id;
    auto found = test::awaitValue(db->coreConfigDao().byId(id));
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, local->first());
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().byId(0)), std::nullopt);
    EXPECT_EQ(db->coreConfigDao().coreConfigTable(), db->coreConfig());
}

TEST_F(EntryDaoTest, ChangeSignals) {
    const qint64 keep = add(entry(QStringLiteral("a"), 100, 5));
    const qint64 b = add(entry(QStringLiteral("b"), 100, 5));
    add(entry(QStringLiteral("c"), 100, 5));
    const qint64 other = add(entry(QStringLiteral("other"), 100, 6));
    int seen = settledSignals();

    // An empty delete list never reaches the database.
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().deleteByIds({})), 0);
    EXPECT_EQ(settledSignals(), seen);
    // A delete list that matches nothing still changeCount.
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().deleteByIds({999})), 0);
    EXPECT_TRUE(test::spinUntil([&] { return changeCount == seen + 1; }));
    seen = settledSignals();

    // upsert never inserts.
    CoreConfigRow ghost{4242, QStringLiteral("ghost"), QStringLiteral("outbound"), QString(), std::nullopt, 1, 0};
    EXPECT_FALSE(*test::awaitValue(db->coreConfigDao().upsert(ghost)));
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().byId(4242)), std::nullopt);
    EXPECT_EQ(settledSignals(), seen);

    auto row = **test::awaitValue(db->coreConfigDao().byId(b));
    row.delay = 8999;
    row.name = QStringLiteral("renamed");
    row.data.reset();
    EXPECT_TRUE(*test::awaitValue(db->coreConfigDao().upsert(row)));
    EXPECT_EQ(**test::awaitValue(db->coreConfigDao().byId(b)), row);
    EXPECT_TRUE(test::spinUntil([&] { return changeCount == seen + 1; }));
    seen = settledSignals();

    // Everything of subscription 5 but the running entry goes; other subscriptions stay.
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().deleteSubscriptionRowsExcept(5, keep)), 2);
    EXPECT_EQ(names(*test::awaitValue(db->coreConfigDao().outboundsOf(5))), QStringList{QStringLiteral("a")});
    EXPECT_EQ(names(*test::awaitValue(db->coreConfigDao().outboundsOf(6))), QStringList{QStringLiteral("other")});
    EXPECT_TRUE(test::spinUntil([&] { return changeCount == seen + 1; }));
    seen = settledSignals();
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().deleteSubscriptionRowsExcept(5, keep)), 0);
    EXPECT_EQ(settledSignals(), seen);

    // The running entry comes from the preference when not given; `keep` spares more rows.
    const qint64 d = add(entry(QStringLiteral("d"), 100, 6));
    const qint64 e = add(entry(QStringLiteral("e"), 100, 6));
    ASSERT_TRUE(Preferences::instance().write(prefkeys::runningConfigId, other));
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().deleteSubscriptionRowsExcept(6, std::nullopt, {e})), 1);
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().byId(d)), std::nullopt);
    EXPECT_EQ(test::awaitValue(db->coreConfigDao().outboundsOf(6))->size(), 2);
    seen = settledSignals();

    // A new subscription rebuilds the grouped lists.
    addSubscription(QStringLiteral("new"), 0, true);
    EXPECT_TRUE(test::spinUntil([&] { return changeCount > seen; }));
}

TEST_F(EntryDaoTest, ChangeSignalsInsideATransaction) {
    const qint64 a = add(entry(QStringLiteral("a"), 100, 5));
    add(entry(QStringLiteral("b"), 100, 5));
    const int seen = settledSignals();
    auto& dao = db->coreConfigDao();
    Status result = test::awaitValue(db->transaction([&dao, a](DbTransaction& tx) -> QCoro::Task<Status> {
        if (auto n = co_await dao.deleteByIds(tx, {}); !n || *n != 0) co_return failure(QStringLiteral("empty delete"));
        if (auto n = co_await dao.deleteSubscriptionRowsExcept(tx, 5, a); !n || *n != 1) co_return failure(QStringLiteral("delete"));
        CoreConfigRow ghost{999, QStringLiteral("g"), QStringLiteral("outbound"), QString(), std::nullopt, 1, 0};
        if (auto u = co_await dao.upsert(tx, ghost); !u || *u) co_return failure(QStringLiteral("upsert"));
        co_return Status{};
    }));
    EXPECT_TRUE(result) << (result ? "" : result.error().toStdString());
    EXPECT_EQ(names(*test::awaitValue(dao.outboundsOf(5))), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(test::spinUntil([&] { return changeCount > seen; }));
}

TEST_F(EntryDaoTest, GroupedListEmissions) {
    const qint64 main = addSubscription(QStringLiteral("main"), 7, true);
    const qint64 folded = addSubscription(QStringLiteral("folded"), 3, false);
    add(entry(QStringLiteral("m-slow"), 400, main));
    const qint64 mFast = add(entry(QStringLiteral("m-fast"), 100, main));
    add(entry(QStringLiteral("f-1"), 100, folded));
    add(entry(QStringLiteral("local-1"), 9000, 0));
    add(entry(QStringLiteral("local-2"), 50, 0));
    add(entry(QStringLiteral("local-profile"), 10, 0, QStringLiteral("setting")));
    add(entry(QStringLiteral("orphan"), 10, 42));

    QList<QStringList> lists;
    QList<QStringList> filteredLists;
    Subscription watch = db->coreConfigDao().watchGroupedOutbounds([&](const Expected<ConfigList>& list) {
        ASSERT_TRUE(list) << list.error().toStdString();
        lists << shape(*list);
    });
    ConfigListController controller(db->coreConfigDao(), ConfigListController::QueryKind::outboundsOnly);
    controller.watch([&](const Expected<ConfigList>& list) {
        ASSERT_TRUE(list);
        filteredLists << shape(*list);
    });
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() == 1 && filteredLists.size() == 1; }));
    // The local header counts its rows; other headers keep their stored count; a collapsed group
    // shows its header only; a row of a missing subscription is nowhere.
    const QStringList first{QStringLiteral("H0:2"),   QStringLiteral("local-2"), QStringLiteral("local-1"),
                            QStringLiteral("H%1:7").arg(main), QStringLiteral("m-fast"), QStringLiteral("m-slow"),
                            QStringLiteral("H%1:3").arg(folded)};
    EXPECT_EQ(lists[0], first);
    EXPECT_EQ(filteredLists[0], first);

    // A new delay reorders the group in the next emission; earlier lists stay as they were.
    auto row = **test::awaitValue(db->coreConfigDao().byId(mFast));
    row.delay = 10000;
    ASSERT_TRUE(*test::awaitValue(db->coreConfigDao().upsert(row)));
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() == 2; }));
    EXPECT_EQ(lists[1][4], QStringLiteral("m-slow"));
    EXPECT_EQ(lists[1][5], QStringLiteral("m-fast"));
    EXPECT_EQ(lists[0], first);

    // The local group follows its preference.
    ASSERT_TRUE(Preferences::instance().write(prefkeys::localSubscriptionExpanded, false));
    EXPECT_EQ(*test::awaitValue(db->coreConfigDao().deleteByIds({row.id})), 1);
    ASSERT_TRUE(test::spinUntil([&] { return lists.size() == 3; }));
    EXPECT_EQ(lists[2], (QStringList{QStringLiteral("H0:2"), QStringLiteral("H%1:7").arg(main), QStringLiteral("m-slow"),
                                     QStringLiteral("H%1:3").arg(folded)}));

    // A cancelled stream emits nothing more.
    watch.reset();
    add(entry(QStringLiteral("late"), 1, 0));
    ASSERT_TRUE(test::spinUntil([&] { return filteredLists.size() == 4; }));
    test::settle();
    EXPECT_EQ(lists.size(), 3);
    controller.cancel();
    EXPECT_FALSE(controller.watching());
    add(entry(QStringLiteral("later"), 1, 0));
    test::settle();
    EXPECT_EQ(filteredLists.size(), 4);
}

TEST(EntryDaoGroupingTest, LocalGroupAndGrouping) {
    test::TempAppDir dir;
    test::FakeClockFixture time;
    KeyValueStore store(dir.file(QStringLiteral("prefs.json")));
    Preferences prefs(store);
    SubscriptionRow local = localSubscriptionGroup(&prefs);
    EXPECT_EQ(local.id, 0);
    EXPECT_EQ(local.name, QStringLiteral("Local"));
    EXPECT_EQ(local.url, QString());
    EXPECT_EQ(local.ageSecretKey, std::nullopt);
    EXPECT_EQ(local.count, 0);
    EXPECT_TRUE(local.expanded);
    EXPECT_EQ(local.timestamp.toMSecsSinceEpoch(), time.clock.epochMicros() / 1000);

    // groupOf decides the group; no id or an unknown id leaves the row out.
    std::map<qint64, ConfigGroup> groups;
    groups[0] = ConfigGroup{0, ConfigListHeader{local}, {}, 0};
    QList<CoreConfigRow> rows;
    for (qint64 id : {1, 2, 3}) rows << CoreConfigRow{id, QStringLiteral("r%1").arg(id), QStringLiteral("outbound"), {}, {}, 1, id == 3 ? 9 : 0};
    const auto list = CoreConfigDao::groupRows(
        rows, groups,
        [](const CoreConfigRow& r, std::optional<CoreConfigType>) { return r.id == 2 ? std::nullopt : std::optional<qint64>(r.subId); },
        [](const CoreConfigRow& r, std::optional<CoreConfigType>) { return ConfigListItem{r}; });
    EXPECT_EQ(shape(list), (QStringList{QStringLiteral("H0:1"), QStringLiteral("r1")}));
}

TEST(EntryDaoMigrationTest, VersionOneFileTakesAgeKeys) {
    test::TempAppDir dir;
    const QString path = dir.file(QStringLiteral("db.sqlite"));
    test::rawExec(path, R"(
        CREATE TABLE "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL);
        CREATE TABLE "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "count" INTEGER NOT NULL, "expanded" INTEGER NOT NULL CHECK ("expanded" IN (0, 1)));
        CREATE TABLE "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL);
        INSERT INTO "subscription" ("name", "url", "timestamp", "count", "expanded") VALUES ('Old', 'https://old', 1768478400, 1, 1);
        INSERT INTO "core_config" ("name", "type", "tags", "data", "delay", "sub_id") VALUES ('old-entry', 'outbound', '', NULL, 42, 1);
        PRAGMA user_version = 1;)");
    const QString schemaSql = QStringLiteral("SELECT group_concat(sql, ';') FROM sqlite_master;");
    QString migratedSchema;
    {
        AppDatabase db(path);
        auto old = test::awaitValue(db.subscriptionDao().byId(1));
        ASSERT_TRUE(old && *old) << (old ? "" : old.error().toStdString());
        EXPECT_EQ((*old)->ageSecretKey, std::nullopt);
        EXPECT_EQ(names(*test::awaitValue(db.coreConfigDao().outboundsOf(1))), QStringList{QStringLiteral("old-entry")});

        auto values = SubscriptionValues::forInsert(QStringLiteral("New"), QStringLiteral("u"), QDateTime::fromSecsSinceEpoch(1), 0);
        values.ageSecretKey = std::optional<QString>(QStringLiteral("AGE-SECRET"));
        values.agePublicKey = std::optional<QString>(QStringLiteral("age1pub"));
        const qint64 id = *test::awaitValue(db.subscriptionDao().insert(values));
        auto stored = test::awaitValue(db.subscriptionDao().byId(id));
        ASSERT_TRUE(stored && *stored);
        EXPECT_EQ((*stored)->ageSecretKey, QStringLiteral("AGE-SECRET"));
        EXPECT_EQ((*stored)->agePublicKey, QStringLiteral("age1pub"));
        EXPECT_EQ(*test::awaitValue(db.subscriptionDao().byId(id + 1)), std::nullopt);
        migratedSchema = std::get<QString>(test::awaitValue(db.select(schemaSql))->front().values[0]);
    }
    // Opening the version-2 file again changes nothing.
    AppDatabase again(path);
    EXPECT_EQ(std::get<QString>(test::awaitValue(again.select(schemaSql))->front().values[0]), migratedSchema);
    EXPECT_EQ(test::awaitValue(again.subscriptionDao().select())->size(), 2);
}

// A migration that fails half-way leaves the file as it was, so a later open can run it again.
TEST(EntryDaoMigrationTest, FailedUpgradeLeavesTheFileUnchanged) {
    test::TempAppDir dir;
    const QString path = dir.file(QStringLiteral("db.sqlite"));
    // The second column already exists: its ALTER fails after the first one succeeded.
    test::rawExec(path, R"(
        CREATE TABLE "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL);
        CREATE TABLE "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "age_public_key" TEXT NULL, "timestamp" INTEGER NOT NULL, "count" INTEGER NOT NULL, "expanded" INTEGER NOT NULL CHECK ("expanded" IN (0, 1)));
        PRAGMA user_version = 1;)");
    {
        AppDatabase db(path);
        EXPECT_FALSE(test::awaitValue(db.subscriptionDao().select()));
    }
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM pragma_table_info('subscription') WHERE name = 'age_secret_key';", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 0);
    sqlite3_finalize(stmt);
    ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA user_version;", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(stmt, 0), 1);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}
