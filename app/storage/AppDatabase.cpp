#include "storage/AppDatabase.h"

#include "common/AppPaths.h"
#include "log/AppLog.h"
#include "storage/DbDaos.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace vornak {

// The thread that owns the connection. Jobs run in the order they were posted.
class DbWorker {
public:
    using Logger = std::function<void(const QString&)>;

    DbWorker(QString tempDir, Logger log)
        : tempDir_(std::move(tempDir)), log_(std::move(log)), thread_([this, queue = queue_] { loop(*queue); }) {}

    ~DbWorker() {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->stopping = true;
        }
        queue_->wake.notify_one();
        thread_.join();
        forgetStatements();
        if (db_) sqlite3_close(db_);
    }

    void post(std::function<void()> job) {
        {
            std::lock_guard lock(queue_->mutex);
            queue_->jobs.push_back(std::move(job));
            queue_->posted.fetch_add(1, std::memory_order_release);
        }
        queue_->wake.notify_one();
    }

    // Worker thread only. Opens, creates or migrates the file on first use; a failed open is tried
    // again by the next statement.
    Expected<sqlite3*> connection(const QString& path) {
        if (db_) return db_;
        auto opened = open(path);
        if (!opened) return unexpected(opened.error());
        return db_;
    }

    // Worker thread only. The compiled form of `sql` on the open connection, kept for the next
    // statement of the same text (the app sends the same few dozen texts over and over); null when
    // it does not compile. The statement comes back reset, without bound values.
    sqlite3_stmt* prepared(const QByteArray& sql) {
        if (sqlite3_stmt* kept = statements_.value(sql)) return kept;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, sql.constData(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return nullptr;
        }
        if (statements_.size() >= kKeptStatements) forgetStatements();
        statements_.insert(sql, stmt);
        return stmt;
    }

private:
    static constexpr qsizetype kKeptStatements = 64;
    static constexpr int kSpinMicroseconds = 300;

    void forgetStatements() {
        for (sqlite3_stmt* stmt : std::as_const(statements_)) sqlite3_finalize(stmt);
        statements_.clear();
    }

    // The queue is shared with the thread: where the system ends the thread without letting it
    // return (Windows ends every other thread of a process that exits before the libraries'
    // static objects are destroyed), the thread's share is never given back and the queue is left
    // alone instead of destroyed. Destroying a condition variable that a vanished thread was
    // woken on waits for that thread for ever.
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> jobs;
        bool stopping = false;
        std::atomic<unsigned long> posted{0};
    };

    // After a statement the next one often follows within a fraction of a millisecond (a read, then
    // the next read of the same task): the worker looks for it a little while before it sleeps,
    // because waking a sleeping thread takes about as long as the statement itself.
    static void awaitNextBriefly(Queue& queue) {
        const unsigned long seen = queue.posted.load(std::memory_order_acquire);
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kSpinMicroseconds);
        while (queue.posted.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }

    void loop(Queue& queue) {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(queue.mutex);
                if (queue.jobs.empty() && !queue.stopping) {
                    lock.unlock();
                    awaitNextBriefly(queue);
                    lock.lock();
                }
                queue.wake.wait(lock, [&queue] { return queue.stopping || !queue.jobs.empty(); });
                if (queue.jobs.empty()) return;  // stopping, nothing left
                job = std::move(queue.jobs.front());
                queue.jobs.pop_front();
            }
            job();
        }
    }

    static QString sqliteError(sqlite3* db, const QString& what) {
        return QStringLiteral("%1: SQLite error %2: %3")
            .arg(what)
            .arg(db ? sqlite3_extended_errcode(db) : SQLITE_ERROR)
            .arg(db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
    }

    Status exec(const QString& sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
            const QString text = sqliteError(db_, sql);
            sqlite3_free(message);
            return failure(text);
        }
        return {};
    }

    Expected<qint64> userVersion() {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA user_version;", -1, &stmt, nullptr) != SQLITE_OK) {
            return failure(sqliteError(db_, QStringLiteral("PRAGMA user_version;")));
        }
        qint64 version = 0;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) version = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW) return failure(sqliteError(db_, QStringLiteral("PRAGMA user_version;")));
        return version;
    }

    Status open(const QString& path) {
        static std::once_flag tempDirOnce;
        std::call_once(tempDirOnce, [this] {
            if (!tempDir_.isEmpty()) sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(tempDir_).toUtf8().constData());
        });
        if (path.isEmpty()) return failure(QStringLiteral("db.sqlite: no application folder"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        Status status = rc == SQLITE_OK ? Status{} : Status(failure(sqliteError(db_, QStringLiteral("open ") + path)));
        if (status) status = exec(QStringLiteral("PRAGMA busy_timeout = 5000;"));
        if (status) status = prepareSchema();
        if (!status) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
        return status;
    }

    // Creation or migration and the new version mark commit together: a run cut short (a crash,
    // power loss) leaves the file as it was, so the next open migrates again instead of failing
    // on a column the first run already added.
    Status prepareSchema() {
        if (auto s = exec(QStringLiteral("BEGIN IMMEDIATE;")); !s) return s;
        Status status = migrateSchema();
        if (status) status = exec(QStringLiteral("COMMIT;"));
        if (!status) (void)exec(QStringLiteral("ROLLBACK;"));
        return status;
    }

    Status migrateSchema() {
        auto version = userVersion();
        if (!version) return unexpected(version.error());
        const qint64 stored = *version;
        if (stored == 0) {
            for (const TableDef* table : schema::allTables()) {
                if (auto s = exec(table->createStatement()); !s) return s;
            }
        } else if (stored != schema::kVersion) {
            if (auto s = upgrade(stored); !s) return s;
        }
        if (stored > schema::kVersion) {
            // A newer build wrote this file; lowering the mark would make that build skip its own
            // migrations later.
            log_(QStringLiteral("БД: версия схемы %1 новее %2 — открываю как есть, версию не понижаю")
                     .arg(stored)
                     .arg(schema::kVersion));
            return {};
        }
        if (stored != schema::kVersion) return exec(QStringLiteral("PRAGMA user_version = %1;").arg(schema::kVersion));
        return {};
    }

    Status upgrade(qint64 from) {
        if (from < 2) {
            for (const char* column : {"age_secret_key", "age_public_key"}) {
                if (auto s = exec(schema::subscription().addColumnStatement(QString::fromLatin1(column))); !s) return s;
            }
        }
        return {};
    }

    QString tempDir_;
    Logger log_;
    sqlite3* db_ = nullptr;
    QHash<QByteArray, sqlite3_stmt*> statements_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::thread thread_;  // last: starts once everything above exists
};

namespace {

DbValue columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return static_cast<qint64>(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)), sqlite3_column_bytes(stmt, i));
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
    default:
        return dbNull();
    }
}

int bind(sqlite3_stmt* stmt, int index, const DbValue& value) {
    return std::visit(
        [&](const auto& v) -> int {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return sqlite3_bind_null(stmt, index);
            } else if constexpr (std::is_same_v<T, qint64>) {
                return sqlite3_bind_int64(stmt, index, v);
            } else if constexpr (std::is_same_v<T, double>) {
                return sqlite3_bind_double(stmt, index, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                const QByteArray utf8 = v.toUtf8();
                return sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                           SQLITE_TRANSIENT, SQLITE_UTF8);
            } else {
                return sqlite3_bind_blob64(stmt, index, v.constData(), static_cast<sqlite3_uint64>(v.size()), SQLITE_TRANSIENT);
            }
        },
        value);
}

Expected<AppDatabase::Outcome> runStatement(DbWorker& worker, sqlite3* db, const AppDatabase::Statement& st) {
    auto error = [&](const char* what) {
        return failure(QStringLiteral("%1: SQLite error %2: %3")
                           .arg(QString::fromLatin1(what))
                           .arg(sqlite3_extended_errcode(db))
                           .arg(QString::fromUtf8(sqlite3_errmsg(db))));
    };
    sqlite3_stmt* stmt = worker.prepared(st.sql.toUtf8());
    if (!stmt) return error("prepare");
    // Back to its first row, without values, for the next use of the same text.
    const auto rewind = [](sqlite3_stmt* s) {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    };
    std::unique_ptr<sqlite3_stmt, decltype(rewind)> guard(stmt, rewind);
    if (sqlite3_bind_parameter_count(stmt) != st.binds.size()) {
        return failure(QStringLiteral("statement expects %1 values, %2 given").arg(sqlite3_bind_parameter_count(stmt)).arg(st.binds.size()));
    }
    for (int i = 0; i < st.binds.size(); ++i) {
        if (bind(stmt, i + 1, st.binds[i]) != SQLITE_OK) return error("bind");
    }
    AppDatabase::Outcome out;
    std::shared_ptr<QStringList> names;
    while (true) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return error("step");
        const int n = sqlite3_column_count(stmt);
        if (!names) {
            names = std::make_shared<QStringList>();
            for (int i = 0; i < n; ++i) *names << QString::fromUtf8(sqlite3_column_name(stmt, i));
        }
        DbRow row{names, {}};
        row.values.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row.values.push_back(columnValue(stmt, i));
        out.rows.push_back(std::move(row));
    }
    out.changes = sqlite3_changes64(db);
    out.insertId = sqlite3_last_insert_rowid(db);
    return out;
}

}  // namespace

struct AppDatabase::Pending {
    AsyncEvent done;
    std::optional<Expected<Outcome>> result;
};

AppDatabase& AppDatabase::instance() {
    static AppDatabase db{QString()};
    return db;
}

QString AppDatabase::filePath() const {
    if (!path_.isEmpty()) return path_;
    return AppPaths::supportFile(QStringLiteral("db.sqlite")).value_or(QString());
}

AppDatabase::AppDatabase(QString filePath)
    : path_(std::move(filePath)), log_([](const QString& line) { appLog(line); }), uiContext_(std::make_unique<QObject>()) {
    QObject* ctx = uiContext_.get();
    worker_ = std::make_unique<DbWorker>(QDir::tempPath(), [this, ctx](const QString& line) {
        QMetaObject::invokeMethod(ctx, [this, line]() { log_(line); }, Qt::QueuedConnection);
    });
}

AppDatabase::~AppDatabase() {
    worker_.reset();  // finishes queued statements and closes the connection
    uiContext_.reset();
}

CoreConfigDao& AppDatabase::coreConfigDao() {
    if (!coreConfigDao_) coreConfigDao_ = std::make_unique<CoreConfigDao>(*this);
    return *coreConfigDao_;
}
SubscriptionDao& AppDatabase::subscriptionDao() {
    if (!subscriptionDao_) subscriptionDao_ = std::make_unique<SubscriptionDao>(*this);
    return *subscriptionDao_;
}
GeoDataDao& AppDatabase::geoDataDao() {
    if (!geoDataDao_) geoDataDao_ = std::make_unique<GeoDataDao>(*this);
    return *geoDataDao_;
}

std::shared_ptr<AppDatabase::Pending> AppDatabase::post(Statement statement) {
    auto pending = std::make_shared<Pending>();
    DbWorker* worker = worker_.get();
    QObject* ctx = uiContext_.get();
    ++*inFlight_;
    worker_->post([worker, ctx, pending, inFlight = inFlight_, st = std::move(statement), path = filePath()]() {
        auto db = worker->connection(path);
        Expected<Outcome> result = db ? runStatement(*worker, *db, st) : Expected<Outcome>(unexpected(db.error()));
        QMetaObject::invokeMethod(
            ctx,
            [pending, inFlight, result]() {
                --*inFlight;
                pending->result.emplace(result);
                pending->done.set();
            },
            Qt::QueuedConnection);
    });
    return pending;
}

QCoro::Task<Expected<AppDatabase::Outcome>> AppDatabase::await(std::shared_ptr<Pending> pending) {
    co_await pending->done.wait();
    co_return std::move(*pending->result);
}

QCoro::Task<Expected<AppDatabase::Outcome>> AppDatabase::run(Statement statement) {
    if (!statement.precheckError.isEmpty()) co_return failure(statement.precheckError);
    const QStringList touched = statement.touched;
    co_await gate_.lock();
    auto pending = post(std::move(statement));
    gate_.unlock();
    auto result = co_await await(pending);
    if (result && !touched.isEmpty()) notifyTablesChanged(touched);
    co_return result;
}

QCoro::Task<Expected<AppDatabase::Outcome>> AppDatabase::runInTransaction(Statement statement) {
    if (!statement.precheckError.isEmpty()) co_return failure(statement.precheckError);
    const QStringList touched = statement.touched;
    auto result = co_await await(post(std::move(statement)));
    if (result) {
        for (const QString& t : touched) {
            if (!txTouched_.contains(t)) txTouched_ << t;
        }
    }
    co_return result;
}

QCoro::Task<> AppDatabase::Gate::lock() {
    if (!locked_ && waiters_.empty()) {
        locked_ = true;
        co_return;
    }
    auto turn = std::make_shared<AsyncEvent>();
    waiters_.push_back(turn);
    co_await turn->wait();  // ownership was handed over by unlock()
}

void AppDatabase::Gate::unlock() {
    if (waiters_.empty()) {
        locked_ = false;
        return;
    }
    auto next = waiters_.front();
    waiters_.pop_front();
    next->set();
}

namespace {
template <typename T>
QCoro::Task<Expected<T>> mapOutcome(QCoro::Task<Expected<AppDatabase::Outcome>> task,
                                    std::function<T(AppDatabase::Outcome&)> pick) {
    auto r = co_await std::move(task);
    if (!r) co_return unexpected(r.error());
    co_return pick(*r);
}
AppDatabase::Statement queryStatement(QString sql, QList<DbValue> binds) {
    AppDatabase::Statement st;
    st.sql = std::move(sql);
    st.binds = std::move(binds);
    st.wantsRows = true;
    return st;
}
AppDatabase::Statement changeStatement(QString sql, QList<DbValue> binds, QStringList touched) {
    AppDatabase::Statement st;
    st.sql = std::move(sql);
    st.binds = std::move(binds);
    st.touched = std::move(touched);
    return st;
}
qint64 changesOf(AppDatabase::Outcome& o) { return o.changes; }
qint64 insertIdOf(AppDatabase::Outcome& o) { return o.insertId; }
DbRows rowsOf(AppDatabase::Outcome& o) { return std::move(o.rows); }
}  // namespace

AppDatabase::Statement AppDatabase::insertStatement(const TableDef& table, const ColumnValues& values) {
    Statement st;
    st.touched = {table.name};
    st.wantsInsertId = true;
    for (const auto& column : table.columns) {
        if (!column.requiredOnInsert) continue;
        const bool given = std::any_of(values.begin(), values.end(), [&](const auto& v) { return v.first == column.name; });
        if (!given) {
            st.precheckError = QStringLiteral("insert into %1: required column %2 is missing").arg(table.name, column.name);
            return st;
        }
    }
    QStringList names, marks;
    for (const auto& [name, value] : values) {
        if (!table.column(name)) {
            st.precheckError = QStringLiteral("insert into %1: no column %2").arg(table.name, name);
            return st;
        }
        names << quoteIdentifier(name);
        marks << QStringLiteral("?");
        st.binds << value;
    }
    st.sql = QStringLiteral("INSERT INTO ") + quoteIdentifier(table.name) + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
             QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QStringLiteral(");");
    return st;
}

AppDatabase::Statement AppDatabase::updateStatement(const TableDef& table, const ColumnValues& values, const DbWhere& where) {
    Statement st;
    st.touched = {table.name};
    if (values.empty()) {
        st.precheckError = QStringLiteral("update of %1: no columns").arg(table.name);
        return st;
    }
    QStringList sets;
    for (const auto& [name, value] : values) {
        if (!table.column(name)) {
            st.precheckError = QStringLiteral("update of %1: no column %2").arg(table.name, name);
            return st;
        }
        sets << quoteIdentifier(name) + QStringLiteral(" = ?");
        st.binds << value;
    }
    st.sql = QStringLiteral("UPDATE ") + quoteIdentifier(table.name) + QStringLiteral(" SET ") + sets.join(QStringLiteral(", ")) +
             QStringLiteral(" WHERE ") + where.sql + QLatin1Char(';');
    st.binds += where.binds;
    return st;
}

AppDatabase::Statement AppDatabase::removeStatement(const TableDef& table, const DbWhere& where) {
    Statement st;
    st.touched = {table.name};
    st.sql = QStringLiteral("DELETE FROM ") + quoteIdentifier(table.name) + QStringLiteral(" WHERE ") + where.sql + QLatin1Char(';');
    st.binds = where.binds;
    return st;
}

QCoro::Task<Expected<DbRows>> AppDatabase::select(QString sql, QList<DbValue> binds) {
    return mapOutcome<DbRows>(run(queryStatement(std::move(sql), std::move(binds))), rowsOf);
}
QCoro::Task<Expected<qint64>> AppDatabase::execute(QString sql, QList<DbValue> binds, QStringList touchedTables) {
    return mapOutcome<qint64>(run(changeStatement(std::move(sql), std::move(binds), std::move(touchedTables))), changesOf);
}
QCoro::Task<Expected<qint64>> AppDatabase::insert(const TableDef& table, ColumnValues values) {
    return mapOutcome<qint64>(run(insertStatement(table, values)), insertIdOf);
}
QCoro::Task<Expected<qint64>> AppDatabase::update(const TableDef& table, ColumnValues values, DbWhere where) {
    return mapOutcome<qint64>(run(updateStatement(table, values, where)), changesOf);
}
QCoro::Task<Expected<qint64>> AppDatabase::remove(const TableDef& table, DbWhere where) {
    return mapOutcome<qint64>(run(removeStatement(table, where)), changesOf);
}

QCoro::Task<Expected<DbRows>> DbTransaction::select(QString sql, QList<DbValue> binds) {
    return mapOutcome<DbRows>(db_.runInTransaction(queryStatement(std::move(sql), std::move(binds))), rowsOf);
}
QCoro::Task<Expected<qint64>> DbTransaction::execute(QString sql, QList<DbValue> binds, QStringList touchedTables) {
    return mapOutcome<qint64>(db_.runInTransaction(changeStatement(std::move(sql), std::move(binds), std::move(touchedTables))),
                              changesOf);
}
QCoro::Task<Expected<qint64>> DbTransaction::insert(const TableDef& table, ColumnValues values) {
    return mapOutcome<qint64>(db_.runInTransaction(AppDatabase::insertStatement(table, values)), insertIdOf);
}
QCoro::Task<Expected<qint64>> DbTransaction::update(const TableDef& table, ColumnValues values, DbWhere where) {
    return mapOutcome<qint64>(db_.runInTransaction(AppDatabase::updateStatement(table, values, where)), changesOf);
}
QCoro::Task<Expected<qint64>> DbTransaction::remove(const TableDef& table, DbWhere where) {
    return mapOutcome<qint64>(db_.runInTransaction(AppDatabase::removeStatement(table, where)), changesOf);
}

QCoro::Task<Status> AppDatabase::transaction(std::function<QCoro::Task<Status>(DbTransaction& tx)> body) {
    co_await gate_.lock();
    txTouched_.clear();
    auto begin = co_await await(post(changeStatement(QStringLiteral("BEGIN;"), {}, {})));
    if (!begin) {
        gate_.unlock();
        co_return failure(begin.error());
    }
    DbTransaction tx(*this);
    Status result;
    try {
        result = co_await body(tx);
    } catch (const std::exception& e) {
        result = failure(QStringLiteral("transaction failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        result = failure(QStringLiteral("transaction failed"));
    }
    if (result) {
        auto commit = co_await await(post(changeStatement(QStringLiteral("COMMIT;"), {}, {})));
        if (!commit) result = failure(commit.error());
    }
    if (!result) (void)co_await await(post(changeStatement(QStringLiteral("ROLLBACK;"), {}, {})));
    const QStringList touched = txTouched_;
    txTouched_.clear();
    gate_.unlock();
    if (result && !touched.isEmpty()) notifyTablesChanged(touched);
    co_return result;
}

Subscription AppDatabase::watch(QString sql, QList<DbValue> binds, QStringList tables, WatchListener listener) {
    const int id = ++nextWatch_;
    watches_->emplace(id, WatchEntry{std::move(sql), std::move(binds), std::move(tables), std::move(listener)});
    detach(runWatch(id));
    std::weak_ptr<std::map<int, WatchEntry>> weak = watches_;
    return Subscription([weak, id]() {
        if (auto w = weak.lock()) w->erase(id);
    });
}

void AppDatabase::notifyTablesChanged(const QStringList& tables) {
    std::vector<int> due;
    for (const auto& [id, entry] : *watches_) {
        if (std::any_of(tables.begin(), tables.end(), [&](const QString& t) { return entry.tables.contains(t); })) due.push_back(id);
    }
    for (int id : due) detach(runWatch(id));
}

QCoro::Task<> AppDatabase::runWatch(int id) {
    auto watches = watches_;
    auto it = watches->find(id);
    if (it == watches->end()) co_return;
    auto result = co_await select(it->second.sql, it->second.binds);
    it = watches->find(id);
    if (it == watches->end()) co_return;
    auto listener = it->second.listener;
    listener(result);
}

}  // namespace vornak
