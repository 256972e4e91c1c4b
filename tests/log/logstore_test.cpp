/*
 * Exercises LogStore, which keeps records up to a capacity (maxLog) and numbers each one, wrapping
 * from 9998 back to 0. It tells a RecordingView which list rows were added or removed and when the
 * detail window must be cleared. The fixture's CommSet logShow flags decide which records get a
 * row. A test changes those flags, then calls RebuildLog to see rows recomputed from the kept
 * records. The view's rows are compared with storeRows, the store's own row list, to keep the two
 * in step.
 */
#include "log/logrows.h"
#include "log/logstore.h"
#include "log/statuscodes.h"
#include "logtestutil.h"
#include "settings/commset.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace quellmar;
using namespace quellmar::test;

namespace {

// Consecutive ints starting at first, used as expected numbers or rows; range(1, 10) is 1..10.
std::vector<int> range(int first, int count)
{
    std::vector<int> v(static_cast<std::size_t>(count));
    std::iota(v.begin(), v.end(), first);
    return v;
}

// display and view are declared before store, so member initialisation builds them first and both
// exist when the store is constructed from them.
struct StoreFixture : ::testing::Test
{
    CommSet display;
    RecordingView view;
    LogStore store{display, &view};

    // Passes true as the live flag; the hook test shows only such records reach the auto-save
    // hook.
    void add(int count, int port = 0, int kind = KindSend)
    {
        for (int i = 0; i < count; ++i)
            store.AddLog(dataRecord(port, kind, "AB"), true);
    }
};

} // namespace

TEST_F(StoreFixture, AtMaxLogTheOldestRecordGivesWayWithItsRowIfItHadOne)
{
    const struct
    {
        const char* name;
        int firstKind; // the kind of the record that is pushed out
        int removedRows;
        std::vector<int> rows;
    } cases[] = {
        {"shown", KindSend, 1, range(1, 10)},
        {"hidden", KindMessage, 0, range(1, 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Hiding the message kind on port 0 makes the first record rowless in the "hidden" case,
        // so evicting it removes no row.
        display.ports[0].logShow[KindMessage] = 0;
        store.ClearLog();
        // ClearLog and a fresh view reset the state between cases, so removedFirst counts only
        // this case's evictions.
        view = {};
        store.setMaxLog(10);
        store.AddLog(dataRecord(0, c.firstKind, "x"), false);
        add(9, 0, KindSend);
        EXPECT_EQ(store.RecordCount(), 10);
        add(1, 0, KindSend);
        EXPECT_EQ(store.RecordCount(), 10);
        EXPECT_EQ(storeNumbers(store), range(1, 10));
        EXPECT_EQ(view.removedFirst, c.removedRows);
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_EQ(storeRows(store), c.rows);
        EXPECT_EQ(store.FindByNumber(0), nullptr);
        ASSERT_NE(store.FindByNumber(10), nullptr);
        EXPECT_EQ(store.FindByNumber(10)->number, 10);
    }
}

TEST_F(StoreFixture, NumbersWrapAfter9999AndRowLabelsFollow)
{
    store.setMaxLog(9999);
    // 10001 records numbered 0..9998 then 0, 1; the first two are evicted, leaving 2..9998, 0, 1,
    // and row labels are number + 1.
    add(9999 + 2);
    EXPECT_EQ(store.RecordCount(), 9999);
    EXPECT_EQ(store.RecordAt(0).number, 2);
    EXPECT_EQ(store.RecordAt(9996).number, 9998);
    EXPECT_EQ(store.RecordAt(9997).number, 0);
    EXPECT_EQ(store.RecordAt(9998).number, 1);
    EXPECT_EQ(logRowNumberText(store.RecordAt(9996)), "9999");
    EXPECT_EQ(logRowNumberText(store.RecordAt(9997)), "0001");
    for (const int n : {2, 5000, 9998, 0, 1}) {
        ASSERT_NE(store.FindByNumber(n), nullptr) << n;
        EXPECT_EQ(store.FindByNumber(n)->number, n);
    }
    for (const int n : {-1, 9999, 100000})
        EXPECT_EQ(store.FindByNumber(n), nullptr) << n;
    EXPECT_EQ(store.recordOfRow(9998)->number, 1);
    EXPECT_EQ(store.recordOfRow(9999), nullptr);
    EXPECT_EQ(store.nextNumber(), 2);
}

TEST_F(StoreFixture, FindByNumberFindsOnlyRecordsThatAreStored)
{
    store.setMaxLog(10);
    EXPECT_EQ(store.FindByNumber(0), nullptr);
    // Numbers 0..24 are added; only 15..24 remain, at index n - 15.
    add(25);
    for (int n = 0; n < 15; ++n)
        EXPECT_EQ(store.FindByNumber(n), nullptr) << n;
    for (int n = 15; n < 25; ++n)
        EXPECT_EQ(store.FindByNumber(n), &store.RecordAt(n - 15)) << n;
}

TEST_F(StoreFixture, HiddenRecordsTakeANumberButNoRow)
{
    // Per the expected rows, value 1 is the kind's own show bit, so 14 hides the send record
    // despite its digest bits.
    display.ports[0].logShow[KindSend] = 14; // digests on, the kind itself off
    store.AddLog(dataRecord(0, KindReceive, "a"), false);
    store.AddLog(dataRecord(0, KindSend, "b"), false);
    store.AddLog(dataRecord(1, KindSend, "c"), false);
    EXPECT_EQ(storeNumbers(store), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(view.rows, (std::vector<int>{0, 2}));
    EXPECT_EQ(storeRows(store), view.rows);
}

TEST_F(StoreFixture, DroppingTheRecordShownInTheDetailWindowClearsIt)
{
    store.setMaxLog(10);
    add(10);
    store.setDetailNumber(3);
    add(3); // drops 0, 1, 2
    EXPECT_EQ(view.clearedDetail, 0);
    EXPECT_EQ(store.detailNumber(), 3);
    // The detail is cleared only when the very record it shows is evicted; afterwards it is -1, so
    // later evictions clear nothing.
    add(1); // drops 3
    EXPECT_EQ(view.clearedDetail, 1);
    EXPECT_EQ(store.detailNumber(), -1);
    add(10);
    EXPECT_EQ(view.clearedDetail, 1);
}

TEST_F(StoreFixture, RebuildAfterHidingSendRecordsKeepsRecordsAndNumbers)
{
    store.setMaxLog(10);
    // With capacity 10, numbers 0 and 1 are dropped; RecordAt(5) below is number 7, a port 0 send
    // record the rebuild hides, so its detail is cleared.
    add(12, 0, KindSend); // numbers 2..11 stay
    store.AddLog(dataRecord(1, KindSend, "p2"), false);
    store.AddLog(messageRecord(0, StatusStarted), false);
    store.setDetailNumber(store.RecordAt(5).number);
    const std::vector<int> numbersBefore = storeNumbers(store);
    std::vector<LogRecord> recordsBefore;
    for (int i = 0; i < store.RecordCount(); ++i)
        recordsBefore.push_back(store.RecordAt(i));

    display.ports[0].logShow[KindSend] = 0;
    store.RebuildLog();

    EXPECT_EQ(storeNumbers(store), numbersBefore);
    for (int i = 0; i < store.RecordCount(); ++i)
        EXPECT_EQ(store.RecordAt(i), recordsBefore[std::size_t(i)]) << i;
    EXPECT_EQ(view.rows, (std::vector<int>{12, 13}));
    EXPECT_EQ(storeRows(store), view.rows);
    EXPECT_EQ(view.clearedDetail, 1);
    EXPECT_EQ(store.detailNumber(), -1);
    // A rebuild keeps the next number, so numbering carries on from 14.
    EXPECT_EQ(store.nextNumber(), 14);
}

TEST_F(StoreFixture, RebuildAfterLoweringMaxLogKeepsTheNewestRecords)
{
    store.setMaxLog(1000);
    add(9990);
    add(30); // numbers wrap: 9990..9998, 0..20
    store.setMaxLog(10);
    store.RebuildLog();
    EXPECT_EQ(storeNumbers(store), range(11, 10));
    EXPECT_EQ(view.rows, range(11, 10));
    // 9990 adds at capacity 1000 evict 8990, and 30 more evict 30; the rebuild down to 10 is not
    // counted here.
    EXPECT_EQ(view.removedFirst, 8990 + 30); // only the evictions before the rebuild
    add(1);
    // Numbering goes on from 21 after the rebuild, and the oldest kept record is dropped to make
    // room.
    EXPECT_EQ(store.RecordAt(9).number, 21);
}

TEST_F(StoreFixture, RebuildOfAnEmptyStoreStartsNumberingAtZero)
{
    store.RebuildLog();
    EXPECT_EQ(store.RecordCount(), 0);
    add(1);
    EXPECT_EQ(store.RecordAt(0).number, 0);
}

TEST_F(StoreFixture, RaisingMaxLogLetsTheStoreGrowWithoutARebuild)
{
    store.setMaxLog(10);
    add(15);
    store.setMaxLog(100);
    add(50);
    EXPECT_EQ(store.RecordCount(), 60);
    // Raising the capacity keeps numbers 5..14, and 50 more records give 5..64 with no eviction.
    EXPECT_EQ(storeNumbers(store), range(5, 60));
    EXPECT_EQ(view.rows, range(5, 60));
}

TEST_F(StoreFixture, ClearLogEmptiesEverythingAndRestartsNumbering)
{
    add(5);
    store.setDetailNumber(2);
    store.ClearLog();
    EXPECT_EQ(store.RecordCount(), 0);
    EXPECT_EQ(store.rowCount(), 0);
    EXPECT_TRUE(view.rows.empty());
    EXPECT_EQ(view.clearedDetail, 1);
    EXPECT_EQ(store.detailNumber(), -1);
    add(1);
    EXPECT_EQ(store.RecordAt(0).number, 0);
}

TEST_F(StoreFixture, MaxLogIsKeptWithin10And9999)
{
    // Values are clamped: below 10 gives 10, above 9999 gives 9999.
    for (const auto& [given, kept] : {std::pair{3, 10}, {10, 10}, {1000, 1000}, {20000, 9999}}) {
        store.setMaxLog(given);
        EXPECT_EQ(store.maxLog(), kept) << given;
    }
}

TEST_F(StoreFixture, RecordsOfUnknownPortsAndKindsAreStoredWithoutARow)
{
    store.setMaxLog(10);
    // Each of these five pairs is outside the known ports or kinds, so each is stored with no row;
    // the following valid record becomes row 5.
    for (const auto& [port, kind] : {std::pair{5, 1}, {0, 7}, {-1, 0}, {2, 2}, {1, -3}})
        store.AddLog(dataRecord(port, kind, "zz"), false);
    store.AddLog(dataRecord(1, KindReceive, "ok"), false);
    EXPECT_EQ(store.RecordCount(), 6);
    EXPECT_EQ(view.rows, (std::vector<int>{5}));
    EXPECT_EQ(store.FindByNumber(0)->port, 5);
    add(10); // pushes all of them out again
    EXPECT_EQ(store.RecordCount(), 10);
    // Only the one record that had a row counts as a removed row, though all six are pushed out.
    EXPECT_EQ(view.removedFirst, 1);
}

TEST_F(StoreFixture, OnlyLiveRecordsReachTheAutoSaveHook)
{
    std::vector<int> saved;
    store.setLiveRecordHook([&](const LogRecord& r) { saved.push_back(r.number); });
    display.ports[0].logShow[KindSend] = 0; // hidden records are saved too
    store.AddLog(dataRecord(0, KindSend, "a"), true);
    store.AddLog(dataRecord(0, KindSend, "b"), false);
    store.AddLog(dataRecord(0, KindReceive, "c"), true);
    store.RebuildLog();
    // Numbers 0 and 2 were added live; number 1 was not, and RebuildLog does not call the hook
    // again.
    EXPECT_EQ(saved, (std::vector<int>{0, 2}));
}

TEST_F(StoreFixture, ACopiedRecordKeepsItsOwnData)
{
    LogRecord record = dataRecord(0, KindSend, "abc");
    store.AddLog(record, false);
    // The store holds its own copy, so changing the caller's record afterwards leaves the stored
    // data as "abc".
    record.data[0] = 'X';
    EXPECT_EQ(store.RecordAt(0).data, QByteArray("abc"));
}
