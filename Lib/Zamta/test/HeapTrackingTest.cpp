// Statistics of the process store. Tracking is decided once per process from the environment,
// when the kernel loads, so each case runs in a fresh child process started with the variables.
#include "HeapTestSupport.h"

#include "TimeApi/TimeClock.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/PlatformStore.h"
#include "ZamtaCore/TimedToidList.h"
#include "ZamtaCore/TypeName.h"
#include "ZamtaCore/VectorTemplate.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <sstream>
#include <thread>
#include <string>
#include <vector>

using namespace heaptest;

// Entries of a table whose storage the statistics should show under this type's name.
class HeapTrackedTableEntry
{
public:
    // The entry is built as an aggregate, so the order matters: {7, 70} sets id to 7 and value to
    // 70, and the table test adds it under the same key, 7.
    u64 id;
    u64 value;
};

namespace {

// The cast is unchecked: it holds only as long as the process's default store really is a
// PlatformStore. Tests that need just alloc, free and retag call PlatformDefaultStore() directly.
PlatformStore* ProcessStore()
{
    return static_cast<PlatformStore*>(PlatformDefaultStore());
}

// Splits a report line into its blank-separated words.
std::vector<std::string> Words(const std::string& line)
{
    // Runs of blanks collapse, so a column the report leaves blank yields no word and the later
    // ones move down one index. An item name with a blank in it, such as "class Shared", takes up
    // two words. An empty line gives an empty vector, which is why callers check the size before
    // indexing.
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The report line whose text begins with prefix, or "".
std::string LineStartingWith(const LogLines& log, const std::string& prefix)
{
    // The first match in log order wins. Callers end the prefix with a blank so that "anonymous
    // sz=5 " cannot match a line for sz=50. A message shorter than the prefix simply compares
    // unequal.
    for (const auto& e : log.entries)
        if (e.message.compare(0, prefix.size(), prefix) == 0)
            return e.message;
    return "";
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines)
        out += l;
    return out;
}

// Fixed figures for the report's TBUF lines. They differ from one another so that a swapped column
// would show up in the text: "5 (max is 7) which is 3%".
void BufferFigures(unsigned* inUse, unsigned* highest, unsigned* percent)
{
    *inUse = 5;
    *highest = 7;
    *percent = 3;
}

// The same for the block lines, which must read "11 (max is 20)".
void BlockFigures(int* inUse, int* maximum)
{
    *inUse = 11;
    *maximum = 20;
}

// 2148 bytes is deliberately no whole number of kilobytes: the report has to cut it down to 2 in
// the FID heap line.
u64 DomainHeapBytes()
{
    return 2 * 1024 + 100;
}

// One setting of the environment and whether tracking must be on under it. The parent gives the
// same value to both the tracking and the periodic-dump variable.
struct TrackingCase
{
    const char* value;  // null: variable absent
    bool tracking;
};

// An absent variable and the exact text "0" leave tracking off. The "00" case shows that the text
// is compared and not its numeric value, since it switches tracking on.
const TrackingCase kTrackingCases[] = {
    {nullptr, false},
    {"0", false},
    {"", true},
    {"1", true},
    {"00", true},
};

// Allocates in three ways, directly from the store, through operator new and through the malloc
// macro, and checks that each block belongs to the store in either mode, while a record hangs on
// its header only when tracking is on.
void ChildTrackingFollowsEnvironment(const TrackingCase& c)
{
    ChildChecks checks;
    PlatformStore* store = ProcessStore();
    CHILD_CHECK(checks, store->trackDebuggingInfo() == c.tracking);
    CHILD_CHECK(checks, store->periodicallyDumpDebuggingInfo() == c.tracking);

    void* direct = store->alloc(40, "class Tracked", "/src/Tracked.cpp", 3, false);
    // operator new and ZAMTA_MALLOC go to the thread's default store, so it is set just around
    // these two calls. It is cleared again at once so that strings and vectors made by the checks
    // do not enter the statistics.
    SetDefaultStore(store);
    int* viaNew = new int(5);
    void* raw = ZAMTA_MALLOC(12);
    SetDefaultStore(nullptr);
    for (void* data : {direct, static_cast<void*>(viaNew), raw}) {
        CHILD_CHECK(checks, HeapHeaderOf(data)->owner == store);
        CHILD_CHECK(checks, (HeapHeaderOf(data)->record != nullptr) == c.tracking);
    }
    DebuggingNewAllocate("PoolItem", "/src/Pool.cpp", 8, 16, false);

    // The capture starts after the allocations and right before the report, so the log holds
    // report lines only, which the facility and priority loop below relies on.
    LogLines log;
    DebuggingNewDump(false);
    CHILD_CHECK(checks, log.contains("ALL SYSTEM MEMORY ALLOCATIONS") == c.tracking);
    CHILD_CHECK(checks, log.contains("class Tracked") == c.tracking);
    CHILD_CHECK(checks, log.contains("OTHER ALLOCATIONS") == c.tracking);
    CHILD_CHECK(checks, log.contains("TOTAL HEAP (KB):"));  // the totals always close a full report
    for (const auto& e : log.entries) {
        CHILD_EQ(checks, e.facility, std::string("OS"));
        CHILD_CHECK(checks, e.priority == 4);
    }
    // finish() ends the process with _Exit, so destructors of locals do not run and blocks still
    // held are simply left. Each child function has to end this way: a death-test statement that
    // returns counts as a failure in the parent.
    checks.finish();
}

void ChildAnonymousRecords()
{
    ChildChecks checks;
    PixStore* store = PlatformDefaultStore();
    SetDefaultStore(store);
    void* a = opnew(77);
    void* b = opnew(77);
    void* c = opnew(5);
    void* m = zamta_malloc(33, "/x/Raw.cpp", 21, nullptr, 0);
    void* n = zamta_malloc(34, "/x/Raw.cpp", 21, nullptr, 0);
    SetDefaultStore(nullptr);

    LogLines log;
    DebuggingNewDump(false);
    const auto w77 = Words(LineStartingWith(log, "anonymous sz=77 "));
    const auto w5 = Words(LineStartingWith(log, "anonymous sz=5 "));
    const auto w33 = Words(LineStartingWith(log, "anonymous sz=33 "));
    const auto w34 = Words(LineStartingWith(log, "anonymous sz=34 "));
    // anonymous, sz=N, file, line, bytes, count, peak bytes, peak count
    CHILD_CHECK(checks, w77.size() == 8 && w5.size() == 8 && w33.size() == 8 && w34.size() == 8);
    // The check above only notes a failure and goes on, so the sizes are tested again before
    // indexing into the words.
    if (w77.size() == 8 && w5.size() == 8 && w33.size() == 8 && w34.size() == 8) {
        CHILD_EQ(checks, w77[2], std::string("OperatorNew.cpp"));
        CHILD_EQ(checks, w5[2], std::string("OperatorNew.cpp"));
        CHILD_EQ(checks, w77[3], w5[3]);  // all untagged allocations share one file and line
        // Two live blocks of 77 bytes give 154 bytes and a count of 2.
        CHILD_EQ(checks, w77[4] + " " + w77[5], std::string("154 2"));
        CHILD_EQ(checks, w5[4] + " " + w5[5], std::string("5 1"));
        CHILD_EQ(checks, w33[2] + " " + w33[3] + " " + w33[4], std::string("Raw.cpp 21 33"));
        CHILD_EQ(checks, w34[2] + " " + w34[3] + " " + w34[4], std::string("Raw.cpp 21 34"));
    }
    // The default store is null by now, yet the releases must still reach the records, as the
    // second report verifies.
    for (void* data : {a, b, c, m, n})
        opdelete(data);
    log.entries.clear();
    DebuggingNewDump(false);
    const auto after = Words(LineStartingWith(log, "anonymous sz=77 "));
    CHILD_CHECK(checks, after.size() == 8);
    // A record keeps its line after its last block is gone: live bytes and count fall to 0 0,
    // while the peaks stay at 154 and 2.
    if (after.size() == 8)
        CHILD_EQ(checks, after[4] + " " + after[5] + " " + after[6] + " " + after[7], std::string("0 0 154 2"));
    checks.finish();
}

// A fixed set of records; the report of this set is compared with its expected text.
void MakeGoldenRecords()
{
    // The releases and the fifth argument matter here. Freeing b leaves Alpha with 100 live bytes
    // but a peak of 160 in 2 blocks, and one of three XmlElements is released, so live and peak
    // figures differ in both sections. Changing any size here changes the totals in the expected
    // texts.
    PixStore* store = PlatformDefaultStore();
    store->alloc(100, "class Alpha", "C:\\src\\alpha\\Alpha.cpp", 12, false);
    void* b = store->alloc(60, "class Alpha", "C:\\src\\alpha\\Alpha.cpp", 12, false);
    store->alloc(3000, "class Beta", "/home/b/Beta.cpp", 40, false);
    store->alloc(50, "AVeryLongTypeNameThatIsCutAtThirtyFourChars", "Gamma.cpp", 7, true);
    store->free(b);
    for (int i = 0; i < 3; ++i)
        DebuggingNewAllocate("XmlElement", "/p/Xml.cpp", 5, 24, false);
    DebuggingNewFree("XmlElement", "/p/Xml.cpp", 5, 24);
    DebuggingNewAllocate("Pool(bytes)", "/p/Pool.cpp", 9, 4096, false);
    SetDebuggingNewBufferReports(BufferFigures, BlockFigures);
    SetDebuggingNewDomainHeapReport(DomainHeapBytes);
}

// TOTAL INCREASE is the growth of the peaks, not of the live bytes: 3000 + 160 + 50 + 3 * 24 +
// 4096 = 7378. The system store size comes from the live bytes, 3000 + 100 + 50 = 3150, shown as 3
// KB. File names lose their directories for both kinds of slash, item names are cut at 34
// characters, and the XmlElement row leaves its byte columns blank although its bytes do count in
// the total.
const std::vector<std::string> kGoldenFullReport = {
    "--------------ALL SYSTEM MEMORY ALLOCATIONS---------------------------------------------------------------------------\n",
    "Item                               File                                  Line     Bytes       Cnt    PeakBytes PeakCnt\n",
    "class Beta                         Beta.cpp                                40      3000         1         3000       1\n",
    "class Alpha                        Alpha.cpp                               12       100         1          160       2\n",
    "AVeryLongTypeNameThatIsCutAtThirty Gamma.cpp                                7        50         1           50       1\n",
    "--------------OTHER ALLOCATIONS---------------------------------------------------------------------------------------\n",
    "Item                               File                                  Line                 Cnt              PeakCnt\n",
    "XmlElement                         Xml.cpp                                  5                   2                    3\n",
    "Pool(bytes)                        Pool.cpp                                 9      4096         1         4096       1\n",
    "--------------TBUF ALLOCATIONS----------------------------------------------------------------------------------------\n",
    "The maximum allocated tbufs increased by 5\n",
    "--------------TBUFBLOCK ALLOCATIONS-----------------------------------------------------------------------------------\n",
    "The maximum allocated tbufBlocks increased by 11\n",
    "     TOTAL INCREASE:               7378\n",
    "   TOTAL ALLOCATED TBUFS:             5 (max is 7) which is 3% of the total available\n",
    "   TOTAL ALLOCATED TBUFBLOCKS:       11 (max is 20)\n",
    "   SYSTEM STORE SIZE (KB):            3\n",
    "   TOTAL MALLOC HEAP (KB):            0\n",
    "   TOTAL FID HEAP (KB):               2\n",
    "   TOTAL HEAP (KB):                   2\n",
    "----------------------------------------------------------------------------------------------------------------------\n",
};

// Reports once, so that what the kernel counted while loading (the intern table's pool) is no
// longer new, and returns the report lines without the records of the kernel's own files.
void SettleLoadTimeRecords()
{
    // The capture is removed again when the function returns, so the settling report does not mix
    // with the lines the caller captures afterwards.
    LogLines settle;
    DebuggingNewDump(false);
}

// Settling makes the kernel's records old but a full report lists old records too, so their lines
// have to be dropped before the comparison. The blanks around the file name make it match the file
// column as a whole word.
std::vector<std::string> WithoutKernelRecords(const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.find(" UnicodeStringTable.cpp ") == std::string::npos)
            out.push_back(l);
    return out;
}

// Compares the whole report as one string, so a missing, extra or reordered line fails it just as
// a wrong figure does. Settling must come before the golden records, or the load-time growth would
// be added to TOTAL INCREASE.
void ChildGoldenFullReport()
{
    ChildChecks checks;
    SettleLoadTimeRecords();
    MakeGoldenRecords();
    LogLines log;
    DebuggingNewDump(false);
    CHILD_EQ(checks, Joined(WithoutKernelRecords(log.messages())), Joined(kGoldenFullReport));
    for (const auto& e : log.entries)
        CHILD_CHECK(checks, e.facility == "OS" && e.priority == 4);

    // A second full report lists everything again; nothing increased since the first.
    log.entries.clear();
    DebuggingNewDump(false);
    CHILD_CHECK(checks, log.contains("class Beta") && log.contains("XmlElement"));
    CHILD_CHECK(checks, !log.contains("TBUF ALLOCATIONS"));
    // The peaks have not risen since the first report, so the increase is 0. The TBUF sections
    // vanish for the same reason, although the totals still name the TBUF figures.
    CHILD_EQ(checks, LineStartingWith(log, "     TOTAL INCREASE:"), std::string("     TOTAL INCREASE:                  0\n"));
    checks.finish();
}

// Takes three changed-only reports in a row: everything new, nothing new, and one record grown.
// Each report becomes the baseline of the next, so their order is part of the test.
void ChildChangedOnly()
{
    ChildChecks checks;
    SettleLoadTimeRecords();
    MakeGoldenRecords();
    LogLines log;
    DebuggingNewDump(true);
    CHILD_CHECK(checks, log.contains("--------------CHANGED SYSTEM MEMORY ALLOCATIONS---"));
    // The set's total adds live bytes, unlike TOTAL INCREASE: 3000 + 100 + 50 + 2 * 24 + 4096 =
    // 7294.
    CHILD_EQ(checks, LineStartingWith(log, " TOTAL THIS SET:"), std::string(" TOTAL THIS SET:                   7294\n"));

    log.entries.clear();
    DebuggingNewDump(true);
    // With nothing changed, a changed-only report writes no line at all, not even the closing
    // totals.
    CHILD_CHECK(checks, log.entries.empty());
    if (!log.entries.empty())
        CHILD_EQ(checks, Joined(log.messages()), std::string());

    // One more Alpha: only Alpha is listed, and the set's total is its bytes.
    PlatformDefaultStore()->alloc(500, "class Alpha", "C:\\src\\alpha\\Alpha.cpp", 12, false);
    log.entries.clear();
    DebuggingNewDump(true);
    // Alpha now has 100 + 500 = 600 live bytes in 2 blocks. Its peak rises from 160 to 600, which
    // makes the increase 440 and not 500.
    const std::vector<std::string> expected = {
        "--------------CHANGED SYSTEM MEMORY ALLOCATIONS-----------------------------------------------------------------------\n",
        "Item                               File                                  Line     Bytes       Cnt    PeakBytes PeakCnt\n",
        "class Alpha                        Alpha.cpp                               12       600         2          600       2\n",
        " TOTAL THIS SET:                    600\n",
        "     TOTAL INCREASE:                440\n",
    };
    const auto got = log.messages();
    // The seven further lines are the two TBUF totals, the four heap sizes in KB and the closing
    // rule. They are counted but not compared.
    CHILD_CHECK(checks, got.size() == expected.size() + 7);
    for (size_t i = 0; i < expected.size() && i < got.size(); ++i)
        CHILD_EQ(checks, got[i], expected[i]);
    checks.finish();
}

// Moves a live block from one record to another and then frees it. The free must be charged to the
// new record, so the count has to follow the block and not the tag it was allocated with.
void ChildRetag()
{
    ChildChecks checks;
    PixStore* store = PlatformDefaultStore();
    void* data = store->alloc(64, "XmlElement", "/src/Xml.cpp", 1, false);
    store->retag(data, "FreeXmlElement", "/src/Xml.cpp", 2);
    LogLines log;
    DebuggingNewDump(false);
    // These names hold no blank, so the words are item, file, line and bytes, with the bytes at
    // index 3. at() throws if the record has no line, which fails the child instead of reading
    // outside the vector.
    CHILD_EQ(checks, Words(LineStartingWith(log, "XmlElement ")).at(3), std::string("0"));
    CHILD_EQ(checks, Words(LineStartingWith(log, "FreeXmlElement ")).at(3), std::string("64"));
    store->free(data);
    log.entries.clear();
    DebuggingNewDump(false);
    CHILD_EQ(checks, Words(LineStartingWith(log, "FreeXmlElement ")).at(3), std::string("0"));
    checks.finish();
}

// Three records change after the snapshot, but only one may count. Grows goes from 10 to 35 bytes,
// a growth of 25. Leaks gains 99 bytes but was allocated with the last argument true, so it is
// left out. Shrinks drops from 30 to 0, and that loss is not subtracted from the sum.
void ChildSnapshotGrowth()
{
    ChildChecks checks;
    PixStore* store = PlatformDefaultStore();
    store->alloc(10, "class Grows", "/src/Grow.cpp", 4, false);
    store->alloc(10, "class Leaks", "/src/Leak.cpp", 5, true);
    void* shrinks = store->alloc(30, "class Shrinks", "/src/Shrink.cpp", 6, false);
    PlatformStoreResetSnapshot();
    store->alloc(25, "class Grows", "/src/Grow.cpp", 4, false);
    store->alloc(99, "class Leaks", "/src/Leak.cpp", 5, true);
    store->free(shrinks);
    // The capture must exist before the growth call, because that call writes the line compared
    // below as well as returning the sum. Unlike the reports, this line gives the full path.
    LogLines log;
    CHILD_CHECK(checks, PlatformStoreGrowthSinceSnapshot() == 25);
    CHILD_EQ(checks, Joined(log.messages()),
             std::string("For file/line /src/Grow.cpp:4 [sizeMin=10], type class Grows, growth from 10 to 35\n"));
    checks.finish();
}

// Drives the store's timed events by hand: the fake queue only records what is added, so each
// onEvent call here plays the part of the queue. Its clock stays at 1000 throughout, which makes
// the due times exact.
void ChildEvents(bool periodically)
{
    ChildChecks checks;
    PlatformStore* store = ProcessStore();
    CHILD_EQ(checks, Narrow(store->name().text()), std::string("PlatformStore"));
    store->alloc(8, "class Early", "/src/Early.cpp", 3, false);

    FakeEventQueue queue;
    SetDebuggingNewEventQueue(&queue);
    CHILD_CHECK(checks, queue.added.size() == 2);
    // The entries are indexed next, so a wrong count ends the child here. The failed check above
    // is already noted, so it exits with 1.
    if (queue.added.size() != 2)
        checks.finish();
    // Copies, not references: each handled event adds another entry to the vector, which may move
    // its elements.
    const auto dump = queue.added[0];
    const auto memory = queue.added[1];
    CHILD_CHECK(checks, dump.handler == store && dump.due == 1010.0);
    CHILD_CHECK(checks, memory.handler == store && memory.due == 1000.0);

    LogLines log;
    store->onEvent(dump.id);
    CHILD_CHECK(checks, log.contains("CHANGED SYSTEM MEMORY ALLOCATIONS") == periodically);
    // The event is set again 10 seconds after the clock's 1000, whether or not a periodic dump was
    // written. The new entry has a new id, so dump.id is stale from here on.
    CHILD_CHECK(checks, queue.added.size() == 3 && queue.added.back().due == 1010.0);

    // The probe is a lambda without captures, so its answers are kept in statics, which the later
    // steps change without installing it again.
    static u64 sAvailable = 0;
    static Result sAnswer = Ok;
    SetPlatformStoreMemoryProbe([](u64* bytes) {
        *bytes = sAvailable;
        return sAnswer;
    });
    log.entries.clear();
    // 200 MB is 204800 kbytes, above the minimum of 102400, so the check logs the figure and lets
    // the process live. The next check is due 30 seconds later, at 1030.
    sAvailable = 200ull << 20;
    store->onEvent(memory.id);
    CHILD_CHECK(checks, log.entries.size() == 1);
    CHILD_EQ(checks, LineStartingWith(log, "available"), std::string("availableVirtualMemory = 204800 kbytes"));
    CHILD_CHECK(checks, !log.entries.empty() && log.entries[0].priority == 5);
    CHILD_CHECK(checks, queue.added.size() == 4 && queue.added.back().due == 1030.0);

    // The probe failing skips the check; the event comes again all the same.
    log.entries.clear();
    // One byte would be far below the minimum and end the process, so surviving this call shows
    // that the figure is ignored when the probe fails.
    sAnswer = Error;
    sAvailable = 1;
    store->onEvent(queue.added.back().id);
    CHILD_CHECK(checks, log.entries.empty());
    CHILD_CHECK(checks, queue.added.size() == 5);

    // Ids of no event of the store do nothing.
    store->onEvent(dump.id);
    store->onEvent(EventIdNull);
    CHILD_CHECK(checks, queue.added.size() == 5);
    checks.finish();
}

// Moves the clock forward instead of waiting. The calls come at 0, 5 and 11 seconds after the
// first, and only the last of these is past the 10-second interval and reports.
void ChildMaybeDoDump()
{
    ChildChecks checks;
    PlatformDefaultStore()->alloc(8, "class Sample", "/src/Sample.cpp", 3, false);
    PiTimeClock* clock = PlatformDefaultTimeClock();
    LogLines log;
    DebuggingMaybeDoDump();  // notes the time only
    CHILD_CHECK(checks, log.entries.empty());
    clock->setTime(clock->time() + 5.0);
    DebuggingMaybeDoDump();
    CHILD_CHECK(checks, log.entries.empty());
    clock->setTime(clock->time() + 6.0);
    DebuggingMaybeDoDump();
    CHILD_CHECK(checks, log.contains("CHANGED SYSTEM MEMORY ALLOCATIONS") && log.contains("class Sample"));
    log.entries.clear();
    // There must be a change to report, otherwise the silence below would prove nothing about the
    // waiting time.
    PlatformDefaultStore()->alloc(8, "class Sample", "/src/Sample.cpp", 3, false);
    DebuggingMaybeDoDump();  // less than 10 seconds since the last report
    CHILD_CHECK(checks, log.entries.empty());
    checks.finish();
}

// Threads count into the same records at once; the live figures come out exact.
void ChildConcurrentCounting()
{
    ChildChecks checks;
    PixStore* store = PlatformDefaultStore();
    constexpr int kThreads = 4;
    constexpr int kBlocks = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([store] {
            std::vector<void*> blocks(kBlocks);
            for (int i = 0; i < kBlocks; ++i)
                blocks[i] = store->alloc(16, "class Shared", "/src/Shared.cpp", 77, false);
            // Each thread frees every second block, so 4 * 2000 / 2 = 4000 blocks of 16 bytes,
            // 64000 bytes, stay live.
            for (int i = 0; i < kBlocks; i += 2)
                store->free(blocks[i]);
            // A record per thread-specific line as well, created concurrently.
            for (int i = 0; i < 10; ++i)
                store->alloc(8, "class Own", "/src/Own.cpp", 100 + i, false);
        });
    }
    for (auto& t : threads)
        t.join();
    LogLines log;
    DebuggingNewDump(false);
    // "class Shared" splits into two words, which puts the bytes at index 4 and the count at 5.
    // The peaks are not checked, since they depend on how the threads interleave.
    const auto shared = Words(LineStartingWith(log, "class Shared "));
    CHILD_CHECK(checks, shared.size() == 8);
    if (shared.size() == 8)
        CHILD_EQ(checks, shared[4] + " " + shared[5], std::to_string(kThreads * kBlocks / 2 * 16) + " " +
                                                          std::to_string(kThreads * kBlocks / 2));
    int ownLines = 0;
    for (const auto& e : log.entries)
        if (e.message.compare(0, 10, "class Own ") == 0) {
            ++ownLines;
            const auto w = Words(e.message);
            CHILD_CHECK(checks, w.size() == 8 && w[4] == "32" && w[5] == "4");
        }
    CHILD_CHECK(checks, ownLines == 10);
    checks.finish();
}


// The fields after the item name of the record named name (at most 34 characters), or none.
std::vector<std::string> RecordFields(const LogLines& log, const std::string& name)
{
    // A name longer than 34 characters would never match, because the report cuts it. Cutting the
    // name off before splitting keeps the field indexes the same for names that contain blanks,
    // such as "sizeof(Elem)*n malloc".
    const std::string line = LineStartingWith(log, name + " ");
    if (line.empty())
        return {};
    return Words(line.substr(name.size()));
}

// The bytes and count of a record's live figures, or "" when it has no line.
std::string LiveFigures(const LogLines& log, const std::string& name)
{
    const auto f = RecordFields(log, name);  // file, line, bytes, count, peak bytes, peak count
    // A row with blank byte columns has fewer than six fields and also gives "", so this suits
    // only records whose bytes are printed.
    return f.size() == 6 ? f[2] + " " + f[3] : "";
}

std::string FileOf(const LogLines& log, const std::string& name)
{
    const auto f = RecordFields(log, name);
    return f.empty() ? "" : f[0];
}

// Table and vector storage is tagged with the names the containers give it.
void ChildContainerRecords()
{
    ChildChecks checks;
    CHILD_CHECK(checks, ProcessStore()->trackDebuggingInfo());
    // The store is the default only while the containers allocate; the strings and the log made
    // afterwards stay out of the records.
    SetDefaultStore(PlatformDefaultStore());
    auto* table = new HashTableTemplate<HeapTrackedTableEntry>(16);
    table->addMember(7, HeapTrackedTableEntry{7, 70});
    auto* iterator = table->newIterator();
    auto* timed = new TimedToidList;
    VectorTemplate<u32> vector;
    for (u32 i = 0; i < 5; ++i)
        vector.append(i);
    SetDefaultStore(nullptr);

    size_t nodeSize = 0;
    unsigned perChunk = 0;
    // The expected sizes are computed from the table's own chunk layout and from sizeof, so the
    // test does not depend on the node size of a platform.
    const size_t chunkBytes = table->helper().chunkSize(&nodeSize, &perChunk);
    const std::string entryName = TypeNameOf<HeapTrackedTableEntry>();
    LogLines log;
    DebuggingNewDump(false);
    // The bucket array and one chunk of nodes carry the entry type's name.
    CHILD_EQ(checks, LiveFigures(log, entryName), std::to_string(16 * sizeof(void*) + chunkBytes) + " 2");
    CHILD_EQ(checks, FileOf(log, entryName), std::string("HashTableTemplateHelper.cpp"));
    CHILD_EQ(checks, LiveFigures(log, "HashTableMemoryChunk"),
             std::to_string(sizeof(HashTableTemplateHelper::MemoryChunk)) + " 1");
    CHILD_EQ(checks, FileOf(log, "HashTableMemoryChunk"), std::string("HashTableTemplateHelper.cpp"));
    CHILD_EQ(checks, LiveFigures(log, "IterType"), std::to_string(sizeof(*iterator)) + " 1");
    CHILD_EQ(checks, LiveFigures(log, "TimedToidHashTableInternal"),
             std::to_string(sizeof(TimedToidHashTableInternal)) + " 1");
    CHILD_EQ(checks, FileOf(log, "TimedToidHashTableInternal"), std::string("TimedToidList.cpp"));
    // One live block is expected although the vector may have grown on the way: storage it outgrew
    // must have been released and counted as such.
    CHILD_EQ(checks, LiveFigures(log, "sizeof(Elem)*n malloc"), std::to_string(vector.capacity() * sizeof(u32)) + " 1");
    CHILD_EQ(checks, FileOf(log, "sizeof(Elem)*n malloc"), std::string("VectorTemplate.h"));

    // Releasing the containers brings every record back to zero.
    iterator->deleteMe();
    delete table;
    delete timed;
    vector.cleanup();
    log.entries.clear();
    DebuggingNewDump(false);
    for (const std::string& name :
         {entryName, std::string("HashTableMemoryChunk"), std::string("IterType"),
          std::string("TimedToidHashTableInternal"), std::string("sizeof(Elem)*n malloc")})
        CHILD_EQ(checks, LiveFigures(log, name), std::string("0 0"));
    checks.finish();
}

// Plain blocks of the same size cycled through the thread's cache (made and released without a
// store), so that the store allocations around them may land on memory the cache handed around.
void ChurnPlainBlocks(size_t size)
{
    // The caller's store is put back at the end. All 48 blocks are held at once before any is
    // released, so they are distinct pieces of memory.
    PixStore* store = DefaultStore();
    SetDefaultStore(nullptr);
    void* blocks[48];
    for (void*& b : blocks)
        b = opnew(size);
    for (void* b : blocks)
        opdelete(b);
    SetDefaultStore(store);
}

// Blocks of one tag made on one thread and released on another, with plain blocks of the same
// size going through both threads' caches meanwhile: the record's live and peak figures count
// exactly the store blocks.
void ChildCrossThreadCounts()
{
    ChildChecks checks;
    CHILD_CHECK(checks, ProcessStore()->trackDebuggingInfo());
    constexpr size_t kSize = 40;
    constexpr int kMade = 64;
    auto make = [] { return zamta_malloc(kSize, "/src/Crossed.cpp", 501, "class Crossed", 0); };
    std::vector<void*> made;
    // Reserved beforehand so that push_back does not allocate while the maker thread has the store
    // as its default.
    made.reserve(kMade);
    std::thread maker([&] {
        SetDefaultStore(PlatformDefaultStore());
        ChurnPlainBlocks(kSize);
        for (int i = 0; i < kMade; ++i)
            made.push_back(make());
        ChurnPlainBlocks(kSize);
        SetDefaultStore(nullptr);
    });
    // Joining before the second thread starts fixes the order of the events, which the exact peak
    // depends on, and lets both threads use the vector without a lock.
    maker.join();
    std::thread releaser([&] {
        SetDefaultStore(PlatformDefaultStore());
        for (int i = 0; i < kMade; i += 2)
            zamta_free(made[i]);
        ChurnPlainBlocks(kSize);
        void* more[16];
        for (void*& b : more)
            b = make();
        for (int i = 0; i < 8; ++i)
            zamta_free(more[i]);
        ChurnPlainBlocks(kSize);
        SetDefaultStore(nullptr);
    });
    releaser.join();
    LogLines log;
    DebuggingNewDump(false);
    // file, line, bytes, count, peak bytes, peak count: 64 made, 32 released, 16 more, 8 released.
    const auto f = RecordFields(log, "class Crossed");
    CHILD_CHECK(checks, f.size() == 6);
    if (f.size() == 6) {
        // 64 - 32 + 16 - 8 leaves 40 live blocks, 1600 bytes. At most 48 were live in the second
        // thread, so the peak remains the maker's 64 blocks, 2560 bytes.
        const int live = kMade - kMade / 2 + 16 - 8;
        CHILD_EQ(checks, f[2] + " " + f[3], std::to_string(live * kSize) + " " + std::to_string(live));
        CHILD_EQ(checks, f[4] + " " + f[5], std::to_string(kMade * kSize) + " " + std::to_string(kMade));
    }
    checks.finish();
}
}  // namespace

// The tracking variable on, the periodic-dump variable off.
#define TRACKED_CHILD ChildEnvironment tracked({{"ZAMTATRACKDEBUGGINGINFO", "1"}, {"ZAMTAPERIODICALLYDUMPDEBUGGINGINFO", nullptr}})

TEST(HeapTracking, ConcurrentCountingIsExact)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildConcurrentCounting(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, CountsStayExactAcrossThreadsAndCachedMemory)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildCrossThreadCounts(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, TrackingFollowsTheEnvironment)
{
    for (const TrackingCase& c : kTrackingCases) {
        SCOPED_TRACE(c.value ? std::string("value \"") + c.value + "\"" : std::string("absent"));
        // Built anew for each case, so the child is started with that case's variables and the old
        // ones are back before the next case.
        ChildEnvironment environment(
            {{"ZAMTATRACKDEBUGGINGINFO", c.value}, {"ZAMTAPERIODICALLYDUMPDEBUGGINGINFO", c.value}});
        EXPECT_EXIT(ChildTrackingFollowsEnvironment(c), ::testing::ExitedWithCode(0), "");
    }
}

TEST(HeapTracking, UntaggedAllocationsAreCountedBySize)
{
    ChildEnvironment tracked({{"ZAMTATRACKDEBUGGINGINFO", ""}, {"ZAMTAPERIODICALLYDUMPDEBUGGINGINFO", nullptr}});
    EXPECT_EXIT(ChildAnonymousRecords(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, FullReportText)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildGoldenFullReport(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, ChangedOnlyReports)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildChangedOnly(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, RetagMovesABlockToAnotherRecord)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildRetag(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, GrowthSinceSnapshotCountsNonLeakyRecords)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildSnapshotGrowth(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, PeriodicEvents)
{
    {
        // Each environment has a block of its own, so the first is undone before the second is set
        // up.
        ChildEnvironment environment({{"ZAMTATRACKDEBUGGINGINFO", "1"}, {"ZAMTAPERIODICALLYDUMPDEBUGGINGINFO", "1"}});
        EXPECT_EXIT(ChildEvents(true), ::testing::ExitedWithCode(0), "");
    }
    {
        TRACKED_CHILD;
        EXPECT_EXIT(ChildEvents(false), ::testing::ExitedWithCode(0), "");
    }
}

TEST(HeapTracking, MaybeDoDumpWaitsTenSeconds)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildMaybeDoDump(), ::testing::ExitedWithCode(0), "");
}

TEST(HeapTracking, ContainerStorageCarriesItsTypeNames)
{
    TRACKED_CHILD;
    EXPECT_EXIT(ChildContainerRecords(), ::testing::ExitedWithCode(0), "");
}

namespace {

// Being volatile, it makes each stored pointer count as used, so the compiler cannot drop an
// allocation whose result is otherwise ignored.
void* volatile gSink = nullptr;
// The largest size_t, so in effect nothing fails until a test lowers it inside its child.
size_t gFailFrom = ~size_t(0);

void* FailingAllocate(size_t size)
{
    // Smaller requests go on working after the threshold is lowered, so what is needed to report
    // the failure can still be allocated.
    if (size >= gFailFrom)
        return nullptr;
    return std::malloc(size);
}

// The store, made while the kernel loads, took its reserve from the C library before the test
// could install this runtime: it is known by its size.
void NotingRelease(void* memory)
{
    // The usable size may exceed the size asked for, hence the comparison with "at least". The
    // note goes to standard error, where the death test looks for it.
    if (memory != nullptr && malloc_usable_size(memory) >= PlatformStore::ReserveSize)
        std::fputs("reserve released\n", stderr);
    std::free(memory);
}

const HeapRuntime kFailingRuntime{FailingAllocate, NotingRelease};

}  // namespace

TEST(HeapExitDeathTest, ExhaustedHeapEndsWithExitCode3)
{
    // The pattern fixes the order: the reserve is given back first, then the message is written.
    // Its size is the 12345678 bytes requested, without the header. The runtime is replaced in the
    // child only, so the parent's heap is untouched.
    EXPECT_EXIT(
        {
            SetHeapRuntime(&kFailingRuntime);
            SetDefaultStore(PlatformDefaultStore());
            gFailFrom = 10000000;
            gSink = ::operator new[](12345678);
        },
        ::testing::ExitedWithCode(3),
        "reserve released.*out of memory detected during alloc of 12345678 bytes, anonymous, .*OperatorNew.cpp");
    // Placed after the first death test so that just the second runs in a fresh process with
    // tracking on.
    TRACKED_CHILD;
    EXPECT_EXIT(
        {
            SetHeapRuntime(&kFailingRuntime);
            SetDefaultStore(PlatformDefaultStore());
            gFailFrom = 10000000;
            gSink = zamta_malloc(20000000, "/src/Big.cpp", 9, "class Big", 0);
        },
        ::testing::ExitedWithCode(3),
        "out of memory detected during alloc of 20000000 bytes, class Big, /src/Big.cpp, 9");
}

// Requests whose size with the header would overflow never reach the runtime heap.
TEST(HeapExitDeathTest, OversizedRequestsEndTheProcess)
{
    // Eight below the largest size_t: adding a header of more than 8 bytes wraps around to a tiny
    // size, which the runtime heap would gladly grant.
    const size_t huge = ~size_t(0) - 8;
    EXPECT_EXIT(
        {
            SetDefaultStore(PlatformDefaultStore());
            gSink = opnew(huge);
        },
        ::testing::ExitedWithCode(3), "out of memory detected during alloc of");
    EXPECT_EXIT(
        {
            SetDefaultStore(PlatformDefaultStore());
            gSink = operator_new_aligned(huge, 64, "/src/Wide.cpp", 3, "class Wide", SystemNew, false);
        },
        ::testing::ExitedWithCode(3), "out of memory detected during alloc of .*, class Wide, /src/Wide.cpp, 3");
    // Without a default store the message is a different one, and any unsuccessful end of the
    // process is accepted, not just exit code 3.
    EXPECT_DEATH(gSink = opnew(huge), "out of memory allocating .* bytes without a store");
}

TEST(HeapExitDeathTest, LowVirtualMemoryEndsWithExitCode1)
{
    // 50 MB is 51200 kbytes, under the minimum of 102400. Exit code 1 is also what failed child
    // checks give, so the message is what tells this end apart.
    EXPECT_EXIT(
        {
            SetPlatformStoreMemoryProbe([](u64* bytes) {
                *bytes = 50ull << 20;
                return Ok;
            });
            ProcessStore()->checkFreeMemory();
        },
        ::testing::ExitedWithCode(1),
        "available virtual memory 51200 kbytes is lower than the minimum, 102400, exitting.");
}
