#include "storage/AppDatabase.h"
#include "storage/DbDaos.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace vornak;

namespace {

// QCoro::waitFor needs a default-constructible result; Expected has none.
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::optional<T> out;
    auto wrapper = [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<> { o.emplace(co_await std::move(t)); };
    QCoro::waitFor(wrapper(std::move(task), out));
    return std::move(*out);
}

// Runs the event loop until `done` holds (results come back from the database thread), at most 5 s.
bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return done();
}

// Gives queued work a fair chance to (wrongly) happen.
void settle() {
    QDeadlineTimer deadline(100);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

// Runs statements on a file with a separate raw connection (files of earlier versions, checks).
void rawExec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

ServerEntry entry(const QString& name, qint64 delay = 100, const QString& type = QStringLiteral("outbound")) {
    ServerEntry e;
    e.name = name;
    e.type = type;
    e.tags = QStringLiteral("tag");
    e.data = std::optional<QString>{QStringLiteral("e30=")};
    e.delay = delay;
    e.subId = 0;
    return e;
}

class AppDatabaseTest : public ::testing::Test {
protected:
    void open() {
        db = std::make_unique<AppDatabase>(path);
        db->setLogSink([this](const QString& line) { log << line; });
    }
    qint64 userVersion() {
        auto rows = await(db->select(QStringLiteral("PRAGMA user_version;")));
        EXPECT_TRUE(rows);
        return rows ? std::get<qint64>(rows->at(0).values[0]) : -1;
    }
    QStringList names(const QString& sql) {
        QStringList out;
        auto rows = await(db->select(sql));
        EXPECT_TRUE(rows) << (rows ? "" : rows.error().toStdString());
        if (rows) {
            for (const auto& r : *rows) out << std::get<QString>(r.values[0]);
        }
        return out;
    }

    test::TempAppDir dir;
    QString path = dir.file(QStringLiteral("db.sqlite"));
    std::unique_ptr<AppDatabase> db;
    QStringList log;
};

}  // namespace

TEST_F(AppDatabaseTest, FreshFileHasTheThreeTablesAtVersionTwo) {
    open();
    EXPECT_EQ(names(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid;")),
              (QStringList{
                  QStringLiteral(R"(CREATE TABLE "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL))"),
                  QStringLiteral(R"(CREATE TABLE "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "age_secret_key" TEXT NULL, "age_public_key" TEXT NULL, "timestamp" INTEGER NOT NULL, "count" INTEGER NOT NULL, "expanded" INTEGER NOT NULL CHECK ("expanded" IN (0, 1))))"),
                  QStringLiteral(R"(CREATE TABLE "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL))"),
              }));
    EXPECT_EQ(schema::coreConfig().createStatement(),
              QStringLiteral(R"(CREATE TABLE IF NOT EXISTS "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL);)"));
    EXPECT_EQ(userVersion(), 2);
    EXPECT_TRUE(await(db->coreConfigDao().selectAll())->isEmpty());
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(AppDatabaseTest, VersionOneFileGainsTheKeyColumnsAndKeepsItsRows) {
    rawExec(path, R"(
        CREATE TABLE "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL);
        CREATE TABLE "subscription" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "count" INTEGER NOT NULL, "expanded" INTEGER NOT NULL CHECK ("expanded" IN (0, 1)));
        CREATE TABLE "geo_data" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "url" TEXT NOT NULL, "timestamp" INTEGER NOT NULL, "category_count" INTEGER NOT NULL, "rule_count" INTEGER NOT NULL);
        INSERT INTO "subscription" ("name", "url", "timestamp", "count", "expanded") VALUES ('Main', 'https://sub', 1768478400, 3, 0);
        INSERT INTO "core_config" ("name", "type", "tags", "data", "delay", "sub_id") VALUES ('de', 'outbound', '', NULL, 42, 1);
        PRAGMA user_version = 1;)");
    open();
    auto subs = await(db->subscriptionDao().select());
    ASSERT_TRUE(subs) << subs.error().toStdString();
    ASSERT_EQ(subs->size(), 1);
    const SubscriptionRow& s = subs->first();
    EXPECT_EQ(s.name, QStringLiteral("Main"));
    EXPECT_EQ(s.ageSecretKey, std::nullopt);
    EXPECT_EQ(s.agePublicKey, std::nullopt);
    EXPECT_EQ(s.count, 3);
    EXPECT_FALSE(s.expanded);
    EXPECT_EQ(await(db->coreConfigDao().selectAll())->size(), 1);
    EXPECT_EQ(userVersion(), 2);
    EXPECT_EQ(names(QStringLiteral("SELECT name FROM pragma_table_info('subscription') WHERE \"notnull\" = 0 AND type = 'TEXT';")),
              (QStringList{QStringLiteral("age_secret_key"), QStringLiteral("age_public_key")}));
}

TEST_F(AppDatabaseTest, NewerVersionIsOpenedAsItIsAndNotLowered) {
    rawExec(path, R"(CREATE TABLE "core_config" ("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "name" TEXT NOT NULL, "type" TEXT NOT NULL, "tags" TEXT NOT NULL, "data" TEXT NULL, "delay" INTEGER NOT NULL, "sub_id" INTEGER NOT NULL, "extra" TEXT NULL);
        PRAGMA user_version = 5;)");
    open();
    EXPECT_TRUE(await(db->coreConfigDao().insert(entry(QStringLiteral("x")))));
    EXPECT_EQ(userVersion(), 5);
    spinUntil([&] { return !log.isEmpty(); });
    EXPECT_EQ(log, QStringList{QStringLiteral("БД: версия схемы 5 новее 2 — открываю как есть, версию не понижаю")});
}

TEST_F(AppDatabaseTest, FailedOpenFailsTheStatementAndIsTriedAgain) {
    path = dir.file(QStringLiteral("blocker/db.sqlite"));
    rawExec(dir.file(QStringLiteral("blocker-file")), "SELECT 1;");
    QFile::rename(dir.file(QStringLiteral("blocker-file")), dir.file(QStringLiteral("blocker")));  // a file where the folder goes
    open();
    EXPECT_FALSE(await(db->select(QStringLiteral("SELECT 1;"))));
    QFile::remove(dir.file(QStringLiteral("blocker")));
    EXPECT_TRUE(await(db->select(QStringLiteral("SELECT 1;"))));
}

TEST_F(AppDatabaseTest, WritesBindValuesAndEnforceTheSchema) {
    open();
    // A subscription inserted through the insert form: keys NULL, expanded 1, whole seconds.
    const QDateTime at = QDateTime(QDate(2026, 1, 15), QTime(12, 0, 0, 900), Qt::LocalTime);
    auto id = await(db->subscriptionDao().insert(
        SubscriptionValues::forInsert(QStringLiteral("Robert'); DROP TABLE subscription;--"), QStringLiteral("https://s"), at, 2)));
    ASSERT_TRUE(id) << id.error().toStdString();
    auto raw = await(db->select(QStringLiteral(R"(SELECT "age_secret_key", "age_public_key", "expanded", "timestamp" FROM "subscription";)")));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(isDbNull(raw->at(0).values[0]));
    EXPECT_TRUE(isDbNull(raw->at(0).values[1]));
    EXPECT_EQ(std::get<qint64>(raw->at(0).values[2]), 1);
    auto subs = await(db->subscriptionDao().select(SubscriptionDao::byId(*id)));
    ASSERT_EQ(subs->size(), 1);
    EXPECT_EQ(subs->first().name, QStringLiteral("Robert'); DROP TABLE subscription;--"));
    EXPECT_EQ(subs->first().timestamp, QDateTime(QDate(2026, 1, 15), QTime(12, 0, 0), Qt::LocalTime));

    // A missing required column fails before any SQL; a constraint fails its statement only.
    ServerEntry incomplete;
    incomplete.name = QStringLiteral("no type");
    auto missing = await(db->coreConfigDao().insert(incomplete));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().contains(QStringLiteral("type")));
    SubscriptionValues bad = SubscriptionValues::forInsert(QStringLiteral("b"), QStringLiteral("u"), at, 0);
    bad.expanded = std::nullopt;
    EXPECT_FALSE(await(db->insert(schema::subscription(), [&] {
        auto cols = bad.columns();
        cols.emplace_back(QStringLiteral("expanded"), qint64(2));
        return cols;
    }())));
    SubscriptionValues dupe = SubscriptionValues::forInsert(QStringLiteral("d"), QStringLiteral("u"), at, 0);
    dupe.id = *id;
    EXPECT_FALSE(await(db->subscriptionDao().insert(dupe)));
    EXPECT_TRUE(await(db->subscriptionDao().insert(SubscriptionValues::forInsert(QStringLiteral("ok"), QStringLiteral("u"), at, 0))));
}

TEST_F(AppDatabaseTest, StoredConfigsComeSmallestDelayFirstWithSetFilters) {
    open();
    for (auto [name, delay] : std::vector<std::pair<const char*, qint64>>{{"slow", 900}, {"fast", 10}, {"mid", 300}}) {
        ASSERT_TRUE(await(db->coreConfigDao().insert(entry(QString::fromLatin1(name), delay))));
    }
    ASSERT_TRUE(await(db->coreConfigDao().insert(entry(QStringLiteral("raw"), 1, QStringLiteral("raw")))));
    auto rows = await(db->coreConfigDao().selectAll(DbWhere::equals(QStringLiteral("type"), QStringLiteral("outbound"))));
    ASSERT_TRUE(rows);
    QStringList order;
    for (const auto& r : *rows) order << r.name;
    EXPECT_EQ(order, (QStringList{QStringLiteral("fast"), QStringLiteral("mid"), QStringLiteral("slow")}));

    EXPECT_TRUE(await(db->coreConfigDao().selectAll(DbWhere::in(QStringLiteral("core_config.id"), {})))->isEmpty());
    EXPECT_EQ(await(db->remove(schema::coreConfig(), CoreConfigDao::idNotIn({1, 2}))).valueOr(-1), 2);
    EXPECT_EQ(await(db->remove(schema::coreConfig(), CoreConfigDao::idNotIn({}))).valueOr(-1), 2);
}

TEST_F(AppDatabaseTest, StatementsRunInTheOrderTheyWereSent) {
    open();
    std::vector<QCoro::Task<Expected<qint64>>> inserts;
    for (int i = 0; i < 30; ++i) inserts.push_back(db->coreConfigDao().insert(entry(QString::number(i))));
    auto count = db->select(QStringLiteral("SELECT COUNT(*) FROM core_config;"));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(await(std::move(inserts[static_cast<size_t>(i)])).valueOr(-1), i + 1);
    EXPECT_EQ(std::get<qint64>(await(std::move(count))->at(0).values[0]), 30);
}

TEST_F(AppDatabaseTest, TransactionHoldsTheConnectionWhileItsBodyAwaits) {
    open();
    AsyncEvent release;
    bool firstInsertDone = false;
    qint64 rowsSeenInside = -1;
    auto tx = db->transaction([&](DbTransaction& t) -> QCoro::Task<Status> {
        auto a = co_await t.insert(schema::coreConfig(), entry(QStringLiteral("A")).columns());
        if (!a) co_return failure(a.error());
        firstInsertDone = true;
        co_await release.wait();
        auto rows = co_await t.select(QStringLiteral("SELECT name FROM core_config;"));
        rowsSeenInside = rows ? static_cast<qint64>(rows->size()) : -1;
        co_return Status{};
    });
    ASSERT_TRUE(spinUntil([&] { return firstInsertDone; }));
    auto outside = db->coreConfigDao().insert(entry(QStringLiteral("B")));
    settle();
    EXPECT_FALSE(outside.isReady());
    release.set();
    EXPECT_TRUE(await(std::move(tx)));
    EXPECT_EQ(rowsSeenInside, 1);
    EXPECT_EQ(await(std::move(outside)).valueOr(-1), 2);

    // A failing body rolls back; statements that waited still run.
    AsyncEvent release2;
    bool inserted = false;
    auto failing = db->transaction([&](DbTransaction& t) -> QCoro::Task<Status> {
        (void)co_await t.insert(schema::coreConfig(), entry(QStringLiteral("C")).columns());
        inserted = true;
        co_await release2.wait();
        co_return failure(QStringLiteral("changed my mind"));
    });
    ASSERT_TRUE(spinUntil([&] { return inserted; }));
    auto waiting = db->select(QStringLiteral("SELECT name FROM core_config ORDER BY id;"));
    release2.set();
    EXPECT_FALSE(await(std::move(failing)));
    auto after = await(std::move(waiting));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->size(), 2u);
}

TEST_F(AppDatabaseTest, WatchesRunAgainAfterWritesToTheirTables) {
    open();
    std::vector<int> sizes;
    Subscription sub = db->coreConfigDao().watchAll(DbWhere::equals(QStringLiteral("type"), QStringLiteral("outbound")),
                                                    [&](const Expected<QList<CoreConfigRow>>& rows) {
                                                        sizes.push_back(rows ? static_cast<int>(rows->size()) : -1);
                                                    });
    ASSERT_TRUE(spinUntil([&] { return sizes.size() == 1; }));
    EXPECT_TRUE(await(db->coreConfigDao().insert(entry(QStringLiteral("A")))));
    ASSERT_TRUE(spinUntil([&] { return sizes.size() == 2; }));
    EXPECT_EQ(await(db->geoDataDao().deleteAll()).valueOr(-1), 0);  // another table: no new run
    Status tx = await(db->transaction([&](DbTransaction& t) -> QCoro::Task<Status> {
        (void)co_await t.insert(schema::coreConfig(), entry(QStringLiteral("B")).columns());
        (void)co_await t.insert(schema::coreConfig(), entry(QStringLiteral("C")).columns());
        co_return Status{};
    }));
    EXPECT_TRUE(tx) << (tx ? "" : tx.error().toStdString());
    ASSERT_TRUE(spinUntil([&] { return sizes.size() == 3; }));
    db->notifyTablesChanged({QStringLiteral("subscription")});
    db->notifyTablesChanged({QStringLiteral("core_config"), QStringLiteral("subscription")});
    ASSERT_TRUE(spinUntil([&] { return sizes.size() == 4; }));
    settle();
    EXPECT_EQ(sizes, (std::vector<int>{0, 1, 3, 3}));
    sub.reset();
    EXPECT_TRUE(await(db->coreConfigDao().insert(entry(QStringLiteral("D")))));
    settle();
    EXPECT_EQ(sizes.size(), 4u);
}

TEST(DbRecordsTest, RowReadsTakeDefaultsOrFailStrictly) {
    std::shared_ptr<QStringList> cols = std::make_shared<QStringList>(
        QStringList{"id", "name", "type", "tags", "delay", "sub_id", "data"});
    DbRow nulls{cols, std::vector<DbValue>(7, dbNull())};
    EXPECT_EQ(CoreConfigRow::fromRow(nulls),
              (CoreConfigRow{0, QString(), QStringLiteral("outbound"), QString(), std::nullopt, 9000, 0}));
    auto strict = CoreConfigRow::read(nulls);
    ASSERT_FALSE(strict);
    EXPECT_TRUE(strict.error().contains(QStringLiteral("id")));

    auto aliased = std::make_shared<QStringList>(QStringList{"c.id", "c.name", "c.type", "c.tags", "c.data", "c.delay", "c.sub_id"});
    DbRow row{aliased, {qint64(7), QStringLiteral("n"), QStringLiteral("outbound"), QStringLiteral("t"), dbNull(), qint64(5), qint64(1)}};
    auto read = CoreConfigRow::read(row, QStringLiteral("c"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, (CoreConfigRow{7, "n", "outbound", "t", std::nullopt, 5, 1}));
}

TEST(DbRecordsTest, EqualityHashTextAndJsonForms) {
    const QDateTime local = QDateTime::fromSecsSinceEpoch(1768478400, Qt::LocalTime);
    SubscriptionRow a{1, "Main", "https://s", std::nullopt, QStringLiteral("pub"), local, 3, true};
    SubscriptionRow utc = a;
    utc.timestamp = local.toUTC();
    EXPECT_NE(a, utc) << "same instant, different local-or-UTC flag";
    EXPECT_EQ(a, a.withCount(3));
    EXPECT_EQ(qHash(a), qHash(a.withCount(3)));
    EXPECT_NE(qHash(a), qHash(a.withCount(4)));
    const SubscriptionRow renamed = a.withCount(9, QStringLiteral("New"));
    EXPECT_EQ(renamed.count, 9);
    EXPECT_EQ(renamed.name, QStringLiteral("New"));
    EXPECT_EQ(renamed.timestamp, a.timestamp);

    EXPECT_EQ(dumpJson(a.toJson(), -1),
              R"({"id":1,"name":"Main","url":"https://s","ageSecretKey":null,"agePublicKey":"pub","timestamp":1768478400000,"count":3,"expanded":true})");
    const CoreConfigRow c{2, "de", "outbound", "", std::nullopt, 40, 0};
    EXPECT_EQ(c.toString(), QStringLiteral("CoreConfigRow(id: 2, name: de, type: outbound, tags: , data: null, delay: 40, subId: 0)"));
    EXPECT_EQ(dumpJson(c.toJson(), -1), R"({"id":2,"name":"de","type":"outbound","tags":"","data":null,"delay":40,"subId":0})");

    auto names = [](const ColumnValues& cols) {
        QStringList out;
        for (const auto& [n, v] : cols) out << n;
        return out;
    };
    EXPECT_TRUE(names(c.toColumns()).contains(QStringLiteral("data")));
    EXPECT_FALSE(names(c.toColumns(true)).contains(QStringLiteral("data")));
    EXPECT_EQ(names(a.toColumns(true)),
              (QStringList{"id", "name", "url", "age_public_key", "timestamp", "count", "expanded"}));
}

TEST(AppDatabaseFolderTest, WithoutAPathTheFileLivesInTheSupportFolderKnownAtTheFirstStatement) {
    AppPaths::reset();
    AppDatabase db{QString()};
    test::TempAppDir dir;  // set after the object was made
    EXPECT_TRUE(await(db.select(QStringLiteral("SELECT 1;"))));
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("db.sqlite"))));
}
