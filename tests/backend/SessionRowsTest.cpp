/*
 * Checks how freshly written server rows are merged with older rows that were kept because they
 * are in use. mergeDuplicateRows gets both lists plus the ids of the running row and the row being
 * started, and returns the final id order, the ids to delete and the kept rows to rewrite. Rows
 * are twins when their data is equal. The function works on plain lists, so no database is needed.
 */
#include "backend/SessionSync.h"

#include <gtest/gtest.h>

using namespace vornak;

namespace {

// The default name and tags are the same for all rows, so a row differs in them just where a case
// says so.
MergeInputRow row(qint64 id, const char* data, const char* name = "n", const char* tags = "") {
    return MergeInputRow{id, QString::fromUtf8(data), QString::fromUtf8(name), QString::fromUtf8(tags)};
}

}  // namespace

TEST(SessionRowsTest, DuplicateMergeKeepsLiveRowsAndClaimsEachNewRowOnce) {
    struct Case {
        const char* what;
        QList<MergeInputRow> kept;
        QList<MergeInputRow> fresh;
        // An id of 0 means there is no such row.
        qint64 running;
        qint64 target;
        DuplicateMerge expected;
    };
    const QList<MergeInputRow> abc = {row(20, "A"), row(21, "B"), row(22, "C")};
    // In the first case row 5 holds "B" like new row 21, so 5 takes the middle place and 21 is
    // deleted. A new row can be claimed once, which is why a second kept twin stays out of the
    // order but is not deleted when it is live.
    const Case cases[] = {
        {"running row takes the place of its twin", {row(5, "B")}, abc, 5, 0, {{20, 5, 22}, {21}, {}}},
        {"a renamed twin rewrites the kept row", {row(5, "B", "old", "t1")}, abc, 5, 0,
         {{20, 5, 22}, {21}, {row(5, "B", "n", "")}}},
        {"no twin: nothing changes", {row(5, "X")}, abc, 5, 0, {{20, 21, 22}, {}, {}}},
        {"a kept row without data is left alone", {row(5, "")}, {row(20, "")}, 5, 0, {{20}, {}, {}}},
        {"running and target twins of one new row: the running row wins, the target stays",
         {row(5, "A"), row(9, "A")}, abc, 9, 5, {{9, 21, 22}, {20}, {}}},
        {"running and target twins of two new rows each claim one",
         {row(5, "A"), row(9, "A")}, {row(20, "A"), row(21, "A")}, 9, 5, {{9, 5}, {20, 21}, {}}},
        {"target row alone", {row(7, "C")}, abc, 0, 7, {{20, 21, 7}, {22}, {}}},
        {"without a live row the older kept row goes first", {row(3, "A"), row(4, "A")}, {row(20, "A"), row(21, "A")},
         0, 0, {{3, 4}, {20, 21}, {}}},
    };
    for (const Case& c : cases) {
        const DuplicateMerge got = mergeDuplicateRows(c.kept, c.fresh, c.running, c.target);
        EXPECT_EQ(got.ids, c.expected.ids) << c.what;
        EXPECT_EQ(got.deleteIds, c.expected.deleteIds) << c.what;
        // Also covers the rows to rewrite; the two checks above make a mismatch in the ids easier
        // to read.
        EXPECT_TRUE(got == c.expected) << c.what;
        // Deleting a live row would pull the config from under a tunnel, so this is checked apart
        // from the expected lists.
        for (qint64 live : {c.running, c.target}) EXPECT_FALSE(live > 0 && got.deleteIds.contains(live)) << c.what;
    }
}

