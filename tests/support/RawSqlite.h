#pragma once
// Statements on a database file through a separate raw connection: files of earlier versions, and
// checks of what the application wrote.
#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace vornak::test {

inline void rawExec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

}  // namespace vornak::test
