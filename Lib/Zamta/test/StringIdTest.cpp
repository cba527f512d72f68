/*
 * Tests interning of UTF-16 texts: equal texts share one table entry, and each StringId holds a
 * counted reference to it. The tests work on the one global table of the process, so they use
 * texts of their own and read the exact count after copies, moves and drops. Lookups that do not
 * create entries show whether a text is still interned. Checks that abort, or that change the
 * table for the rest of the run, are run as death tests in a child process.
 */
#include "ZamtaCore/StringId.h"
#include "Zamta/UnicodeStringTable.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// Names made by static initialisers, as every module does.
const StringId sStaticName(u"static-initialiser-name");
// Copied during static initialisation, so StringIdEmpty must already be usable then; a test below
// compares the two.
const StringId sStaticEmptyCopy = StringIdEmpty;
// The temporary StringId ends with this statement, so the entry survives only through the leaky
// reference.
const StringIdLeaky sStaticLeaky = StringIdToStringIdLeaky(StringId(u"static-leaky-name"));

PixUnicodeStringTable& Table()
{
    PixUnicodeStringTable* t = GlobalUnicodeStringTable();
    EXPECT_NE(nullptr, t);
    return *t;
}

// Takes the id by reference and so adds nothing to the count. A temporary passed in does count
// itself, and a null id fails because the table has no entry for it.
int RefCount(const StringId& id)
{
    int n = -1;
    EXPECT_EQ(0, Table().referenceCount(id, n));
    return n;
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST(StringId, EqualTextsShareOneEntry)
{
    StringId a = GetStringId(u"same-pointer-text");
    StringId b(u"same-pointer-text");
    EXPECT_EQ(a.chars(), b.chars());
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, RefCount(a));
    // The size covers the terminator, so the stored text must also end where the literal does.
    EXPECT_EQ(0, std::memcmp(u"same-pointer-text", a.chars(), sizeof(u"same-pointer-text")));
    // Differs only in one added unit at the end, so a prefix match must not be taken for equality.
    StringId other(u"same-pointer-text2");
    EXPECT_FALSE(a == other);
}

TEST(StringId, ExplicitLengthInternsTheTerminatedPrefix)
{
    StringId ab = GetStringId(u"abc", 2);
    // The source has 'c' at index 2; the interned copy must have the terminator there.
    EXPECT_EQ(0, ab.chars()[2]);
    EXPECT_EQ(GetStringId(u"ab"), ab);
    EXPECT_EQ(GetStringId(u"abc", 3), GetStringId(u"abc"));
    // A 0 unit inside the length ends the text.
    EXPECT_EQ(GetStringId(u"ends"), GetStringId(u"ends\0here", 9));
}

TEST(StringId, NullAndEmpty)
{
    EXPECT_TRUE(StringIdNull.isNull());
    EXPECT_TRUE(GetStringId(nullptr).isNull());
    // A null text stays null whatever length is given, whereas a length of 0 on a real text gives
    // the empty name.
    EXPECT_TRUE(GetStringId(nullptr, 5).isNull());
    EXPECT_TRUE(StringId().isNull());
    EXPECT_FALSE(StringIdEmpty.isNull());
    EXPECT_EQ(0, StringIdEmpty.chars()[0]);
    EXPECT_EQ(StringIdEmpty, GetStringId(u""));
    EXPECT_EQ(StringIdEmpty, GetStringId(u"xyz", 0));
    EXPECT_EQ(StringIdEmpty, LookupStringId(u""));
    EXPECT_TRUE(LookupStringId(nullptr).isNull());
}

TEST(StringId, StaticInitialisersMakeNames)
{
    // The lookup only finds and never adds, so a match proves that the initialiser interned the
    // text.
    EXPECT_EQ(sStaticName, LookupStringId(u"static-initialiser-name"));
    EXPECT_EQ(StringIdEmpty, sStaticEmptyCopy);
    EXPECT_EQ(sStaticLeaky, LookupStringId(u"static-leaky-name"));
    EXPECT_EQ(2, RefCount(StringId(sStaticLeaky)));  // the leaky reference and the temporary's
}

TEST(StringId, SharedNamesAreInternedAtLoad)
{
    for (const WChar* name : {u"avatars", u"substring(data,1)", u"allowMemberAdd", u":subtreenameref"}) {
        StringId found = LookupStringId(name);
        ASSERT_FALSE(found.isNull());
        // Compares in bytes and includes the terminator.
        EXPECT_EQ(0, std::memcmp(name, found.chars(), (WcslenU(name) + 1) * sizeof(WChar)));
        // One reference is found itself; at least one more must be held elsewhere from load time.
        EXPECT_GE(RefCount(found), 2);
    }
}

// Which pool a text of n units goes to: raw pools hold up to 8, 16, 32, 64 and 96 units with
// the terminator; longer texts are allocated individually (last index).
TEST(StringId, PoolBoundaries)
{
    struct Case
    {
        // Length without the terminator: 7 units need 8 places and fit pool 0, while 8 units need
        // 9 and go to pool 1.
        size_t units;
        int pool;
    };
    const Case cases[] = {{1, 0}, {7, 0}, {8, 1}, {15, 1}, {16, 2}, {31, 2}, {32, 3},
                          {63, 3}, {64, 4}, {95, 4}, {96, 5}, {500, 5}};
    PixUnicodeStringTable& table = Table();
    ASSERT_EQ(6, table.numPools());
    int largest[5];
    // Only the five raw pools have a largest size to read; index 5 stands for individually
    // allocated texts.
    for (int i = 0; i < 5; ++i) {
        int s[3];
        table.poolStats(i, s);
        largest[i] = s[2];
    }
    EXPECT_EQ(8, largest[0]);
    EXPECT_EQ(96, largest[4]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        // Other names already occupy the pools, so the test compares changes and not absolute
        // numbers.
        int before[6];
        for (int i = 0; i < 6; ++i) {
            int s[3];
            table.poolStats(i, s);
            before[i] = s[0];
        }
        std::u16string text = Repeat(u'P', c.units);
        StringId id = GetStringId(text.c_str());
        // Checks all six, so a text counted in a second pool would show as well.
        for (int i = 0; i < 6; ++i) {
            int s[3];
            table.poolStats(i, s);
            EXPECT_EQ(before[i] + (i == c.pool ? 1 : 0), s[0]) << "pool " << i;
        }
        id = StringIdNull;  // last reference: the block goes back
        int s[3];
        table.poolStats(c.pool, s);
        EXPECT_EQ(before[c.pool], s[0]);
    }
}

TEST(StringId, LastReferenceRemovesTheEntry)
{
    const WChar* text = u"dropped-when-last-reference-goes";
    {
        StringId a(text);
        // A successful lookup returns a StringId with a reference of its own, hence the count of
        // 2.
        StringId b = LookupStringId(text);
        EXPECT_EQ(a, b);
        EXPECT_EQ(2, RefCount(a));
    }
    // Both holders are gone. The lookup must not create the entry anew, or the count of 1 below
    // would prove nothing.
    EXPECT_TRUE(LookupStringId(text).isNull());
    // Interned again: a new entry with a count of 1.
    StringId again(text);
    EXPECT_EQ(1, RefCount(again));
}

TEST(StringId, CopyAssignAndMoveKeepCountsExact)
{
    StringId a(u"copy-count-text");
    {
        // The count goes 2 with b, 3 with c, stays 3 when c is moved into d, falls to 2 when d
        // takes the empty name, and to 1 when the block ends.
        StringId b = a;
        EXPECT_EQ(2, RefCount(a));
        StringId c;
        c = b;
        EXPECT_EQ(3, RefCount(a));
        StringId d = std::move(c);
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(3, RefCount(a));
        d.copy(StringIdEmpty);
        EXPECT_EQ(2, RefCount(a));
    }
    EXPECT_EQ(1, RefCount(a));
}

TEST(StringId, SelfAssignmentOfTheLastReferenceKeepsTheEntry)
{
    StringId a(u"self-assigned-text");
    StringId& alias = a;
    // The count is 1 here. Dropping the old reference before taking the new one would remove the
    // entry and leave the text pointer dangling.
    a = alias;
    a.copy(alias);
    EXPECT_EQ(1, RefCount(a));
    EXPECT_EQ(a, LookupStringId(u"self-assigned-text"));
    EXPECT_EQ(0, std::memcmp(u"self-assigned-text", a.chars(), sizeof(u"self-assigned-text")));
}

TEST(StringId, LeakyOwnsAReferenceNothingDrops)
{
    // A leaky id starts null and does not give its reference back when it goes out of scope.
    StringIdLeaky leaky;
    EXPECT_TRUE(leaky.isNull());
    {
        StringId a(u"leaky-kept-text");
        // The conversion takes an extra reference, so the entry outlives a at the end of the
        // block.
        leaky = StringIdToStringIdLeaky(a);
        EXPECT_EQ(2, RefCount(a));
    }
    // Making a StringId from a leaky one adds a reference and leaves the leaky one in place: 1
    // becomes 2, then 3 with assigned.
    StringId back = leaky;
    EXPECT_EQ(leaky, back);
    EXPECT_EQ(2, RefCount(back));
    StringId assigned;
    assigned = leaky;
    EXPECT_EQ(3, RefCount(back));
    EXPECT_TRUE(StringIdToStringIdLeaky(StringIdNull).isNull());
}

TEST(StringId, ReferenceFunctions)
{
    StringId a(u"reference-function-text");
    // Raw references have no owner object, so each must be matched by an explicit dereference.
    // This one is given back near the end of the counting part.
    const WChar* chars = UnicodeStringTableReferenceStringId(a);
    EXPECT_EQ(a.chars(), chars);
    EXPECT_EQ(2, RefCount(a));
    // The plain and the Safe forms count alike for a real text: 2 to 4 here, and back to 2 with
    // the two drops below.
    UnicodeStringTableReferenceStringId(chars);
    SafeUnicodeStringTableReferenceStringId(chars);
    EXPECT_EQ(4, RefCount(a));
    UnicodeStringTableDereferenceStringId(chars);
    SafeUnicodeStringTableDereferenceStringId(chars);
    EXPECT_EQ(2, RefCount(a));
    {
        // The returned StringId owns its reference, so the block's end undoes this one without an
        // explicit call.
        StringId copy = UnicodeStringTableCopyStringId(chars);
        EXPECT_EQ(a, copy);
        EXPECT_EQ(3, RefCount(a));
        StringId safeCopy = SafeUnicodeStringTableCopyStringId(chars);
        EXPECT_EQ(4, RefCount(a));
    }
    UnicodeStringTableDereferenceStringId(chars);
    EXPECT_EQ(1, RefCount(a));

    // The Safe forms accept null and do nothing; the count of a is unchanged at the end.
    EXPECT_EQ(nullptr, SafeUnicodeStringTableReferenceStringId(StringIdNull));
    // Adds a reference that the next line takes back.
    EXPECT_EQ(a.chars(), SafeUnicodeStringTableReferenceStringId(a));
    SafeUnicodeStringTableDereferenceStringId(a.chars());
    SafeUnicodeStringTableReferenceStringId(static_cast<const WChar*>(nullptr));
    SafeUnicodeStringTableDereferenceStringId(nullptr);
    EXPECT_TRUE(SafeUnicodeStringTableCopyStringId(nullptr).isNull());
    EXPECT_EQ(1, RefCount(a));
}

TEST(StringId, FormatsAsItsText)
{
    WChar buf[64];
    StringId a(u"formatted");
    // The StringId itself is passed for %s, without a call to chars().
    SnprintfU(buf, 64, u"[%s]", a);
    EXPECT_EQ(std::u16string(u"[formatted]"), std::u16string(buf));
}

// Holds copies of the texts, so a line can be examined after the logging call has returned.
struct Captured
{
    std::u16string facility;
    int priority;
    std::u16string message;
};

// Unlike the shared capture, it runs a callback on each line (work done while a line is written).
class Capture : public PixLogCapture
{
public:
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        // Only lines of this facility are kept, but the callback below runs for lines of any
        // facility.
        if (std::u16string(facility) == u"Unicode")
            lines.push_back({facility, priority, message});
        if (onLine)
            onLine();
    }
    std::vector<Captured> lines;
    std::function<void()> onLine;
};

TEST(StringId, FirstReferenceIsLoggedOnceWithoutTheLock)
{
    Capture capture;
    bool otherThreadInterned = false;
    // Interned before the capture is installed, so its own first-reference line is not among those
    // checked.
    StringId existing(u"interned-while-logging");
    capture.onLine = [&] {
        // The table's lock is free while the line is written: another thread can intern (an
        // existing text, so that it does not log itself).
        auto done = std::async(std::launch::async, [] { return GetStringId(u"interned-while-logging").chars(); });
        // Gives the other thread up to ten seconds; if the table were locked during logging, the
        // wait would end without a result.
        otherThreadInterned = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };
    PixLogCapture* previous = LogSetCapture(&capture);
    // The length of 22 cuts off "-x", so the interned and logged text is "first-reference-logged".
    StringId first(u"first-reference-logged-x", 22);
    // The callback is needed for the first line only and is removed before the next name is made.
    capture.onLine = nullptr;
    // The text now has an entry, so this adds a reference and must not write a second line.
    StringId second(u"first-reference-logged");
    // Put back before the checks, because the capture is a local object.
    LogSetCapture(previous);

    ASSERT_GE(capture.lines.size(), 1u);
    EXPECT_EQ(5, capture.lines[0].priority);
    EXPECT_EQ(std::u16string(u"UnicodeStringTable::stringId: first reference to first-reference-logged\n"),
              capture.lines[0].message);
    EXPECT_TRUE(otherThreadInterned);
    for (size_t i = 1; i < capture.lines.size(); ++i)
        EXPECT_EQ(std::u16string::npos, capture.lines[i].message.find(u"first-reference-logged\n"));
}

TEST(StringId, BucketWalkSeesEveryEntry)
{
    StringId mine(u"bucket-walk-text");
    PixUnicodeStringTable& table = Table();
    const int buckets = table.numBuckets();
    ASSERT_GT(buckets, 0);
    // Holds only for powers of two, for example 8 & 7 = 0. The mask used for the bucket index
    // below depends on it.
    EXPECT_EQ(0, buckets & (buckets - 1));
    // Repeats the table's own choice of bucket: the low bits of the hash of the text without its
    // terminator.
    const int bucket = static_cast<int>(UnicodeStringTable::hash(mine.chars(), WcslenU(mine.chars())) &
                                        static_cast<u32>(buckets - 1));
    bool found = false;
    for (int n = 0; n < table.bucketLength(bucket); ++n) {
        StringId entry;
        int count = 0;
        ASSERT_EQ(0, table.nthBucketEntry(bucket, n, entry, count));
        if (entry == mine) {
            found = true;
            EXPECT_EQ(1, count);         // before the out StringId took its reference
            // One reference is mine and one is held by entry, which is still in scope.
            EXPECT_EQ(2, RefCount(mine));
        }
    }
    EXPECT_TRUE(found);
    StringId entry;
    int count = 0;
    // Valid positions end at the length minus one, so the length itself must be refused with 1.
    EXPECT_EQ(1, table.nthBucketEntry(bucket, table.bucketLength(bucket), entry, count));
    EXPECT_EQ(1, table.nthBucketEntry(buckets, 0, entry, count));
    EXPECT_EQ(1, table.nthBucketEntry(-1, 0, entry, count));
    // A bucket out of range has length 0, so a walk over it simply makes no steps.
    EXPECT_EQ(0, table.bucketLength(buckets));
    EXPECT_EQ(0, table.bucketLength(-1));
    int n = 0;
    // Null has no entry in the table, so there is no count to report and the call returns 1.
    EXPECT_EQ(1, table.referenceCount(StringIdNull, n));
}

TEST(StringId, DumpWritesOneUtf8LinePerEntry)
{
    // Contains a line feed and two characters outside ASCII, of two and three UTF-8 bytes.
    StringId a(u"dump line\nwith feed \u00e9\u4e2d");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    Table().dumpStrings(f);
    // The dump leaves the position at the end of the file, so reading has to start over.
    std::rewind(f);
    std::string all;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        all.append(buf, got);
    std::fclose(f);
    // The line feed inside the text comes out as a space, which keeps one entry on one line. The
    // surrounding line feeds in the pattern make sure that the whole line matches.
    EXPECT_NE(std::string::npos, all.find("\ndump line with feed \xc3\xa9\xe4\xb8\xad\n"));
    EXPECT_NE(std::string::npos, all.find("\navatars\n"));
}

TEST(StringId, StatisticsReadZero)
{
    // Starts at -1 so that a zero can only come from the call.
    int s[4] = {-1, -1, -1, -1};
    EXPECT_EQ(0, Table().resetStatistics());
    Table().statistics(s);
    for (int v : s)
        EXPECT_EQ(0, v);
}

TEST(StringIdDeathTest, PoolStatsOutOfRangeIsFatal)
{
    int s[3];
    // Valid indexes end at numPools() - 1. The child must abort and have "pool index" in its
    // stderr output.
    EXPECT_EXIT(Table().poolStats(Table().numPools(), s), testing::KilledBySignal(SIGABRT), "pool index");
}

// Switching reference counting off is for the rest of the run: checked in a child process.
TEST(StringIdDeathTest, DisabledReferenceCounting)
{
    // Runs in the child, where the parent cannot see failed expectations, so the result is
    // gathered in ok and returned as the exit code.
    auto body = [] {
        StringId a(u"disabled-counting-text");
        PixUnicodeStringTable& table = *GlobalUnicodeStringTable();
        Capture capture;
        LogSetCapture(&capture);
        table.disableRefCounting();
        LogSetCapture(nullptr);
        bool ok = capture.lines.size() == 1 && capture.lines[0].priority == 3 &&
                  capture.lines[0].message ==
                      u"Important, but not an error: disabling StringId RefCounting from this point on.";
        int count = 0;
        {
            // With counting off, neither a copy nor a repeated intern changes the count, which
            // stays at the 1 that a had before.
            StringId b = a;
            StringId c(u"disabled-counting-text");
            table.referenceCount(a, count);
            ok = ok && count == 1;
        }
        // The drop is not counted either, so the entry remains and can still be looked up.
        a = StringIdNull;  // would have been the last reference
        StringId kept = LookupStringId(u"disabled-counting-text");
        ok = ok && !kept.isNull();
        table.referenceCount(kept, count);
        ok = ok && count == 1;
        // Ends the child directly, without running the destructors of the local objects.
        std::exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(body(), testing::ExitedWithCode(0), "");
}

// Eight threads intern, copy and drop shared and private names at once.
TEST(StringId, ConcurrentUse)
{
    constexpr int kThreads = 8;
    constexpr int kShared = 24;
    constexpr int kRounds = 400;
    std::vector<StringId> shared;
    // The vector keeps one reference to each shared name, so these entries cannot disappear while
    // the threads run.
    for (int i = 0; i < kShared; ++i)
        shared.push_back(GetStringId((u"stress-shared-" + std::u16string(1, u'a' + i)).c_str()));
    int before[kShared];
    // Taken after the temporaries are gone, so it is the level to which the counts must return.
    for (int i = 0; i < kShared; ++i)
        before[i] = RefCount(shared[i]);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::vector<StringId> held;
            for (int r = 0; r < kRounds; ++r) {
                // With r = 5 and t = 3 this is 38 % 24 = 14, the name ending in 'o'. Since 7 and
                // 24 share no factor, each thread goes through all the shared names.
                const int k = (r * 7 + t) % kShared;
                StringId s = GetStringId((u"stress-shared-" + std::u16string(1, u'a' + k)).c_str());
                // Thread letter and two digits, units first: thread 0 in round 123 makes
                // "stress-private-A-32". The names repeat after 100 rounds, so entries are dropped
                // and interned again.
                std::u16string mine = u"stress-private-" + std::u16string(1, u'A' + t) + u"-" +
                                      std::u16string(1, u'0' + r % 10) + std::u16string(1, u'0' + r / 10 % 10);
                StringId p(mine.c_str());
                StringId copy = s;
                // Replaces the shared reference by the private one, so both counts change while
                // other threads are at work.
                copy = p;
                held.push_back(copy);
                held.push_back(s);
                // Two names are added per round; at 42 the oldest 20 go, which leaves 22. This
                // drops references in the middle of the run.
                if (held.size() > 40)
                    held.erase(held.begin(), held.begin() + 20);
                // p still holds the name, so the lookup must find it whatever the other threads
                // do.
                StringId found = LookupStringId(mine.c_str());
                if (found != p)
                    ADD_FAILURE() << "lookup of a held name failed";
            }
        });
    }
    // Each thread's held names are destroyed before it ends, so after the joins no reference of
    // theirs is left.
    for (auto& th : threads)
        th.join();

    for (int i = 0; i < kShared; ++i)
        EXPECT_EQ(before[i], RefCount(shared[i])) << i;
    // The digits depend only on r % 100, so 100 rounds per thread cover every private name. None
    // may still be interned.
    for (int t = 0; t < kThreads; ++t)
        for (int r = 0; r < 100; ++r) {
            std::u16string mine = u"stress-private-" + std::u16string(1, u'A' + t) + u"-" +
                                  std::u16string(1, u'0' + r % 10) + std::u16string(1, u'0' + r / 10 % 10);
            EXPECT_TRUE(LookupStringId(mine.c_str()).isNull());
        }
}

}  // namespace
