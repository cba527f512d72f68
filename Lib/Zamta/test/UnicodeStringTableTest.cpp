// The table's structure, on instances of its own (the process-wide table is shared by every test).
#include "Zamta/UnicodeStringTable.h"

#include "Fid/test/FidTestSupport.h"
#include "UnicodeApi/StdlibU.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string Numbered(const char16_t* prefix, int n)
{
    std::u16string s = prefix;
    for (char c : std::to_string(n))
        s += static_cast<char16_t>(c);
    return s;
}

// Tables are never destroyed, as in use: each stays reachable from this list to the end.
UnicodeStringTable* NewTable()
{
    static auto* tables = new std::vector<UnicodeStringTable*>;
    tables->push_back(new UnicodeStringTable);
    return tables->back();
}

TEST(UnicodeStringTable, Hash)
{
    EXPECT_EQ(0u, UnicodeStringTable::hash(u"", 0));
    EXPECT_EQ(97u, UnicodeStringTable::hash(u"a", 1));
    // h = 97, then 97 ^ ((97 << 10) + (97 >> 3) + 98).
    EXPECT_EQ(99343u, UnicodeStringTable::hash(u"ab", 2));
    EXPECT_EQ(UnicodeStringTable::hash(u"ab", 2), UnicodeStringTable::hash(u"abc", 2));
}

TEST(UnicodeStringTable, GrowsAtFourPerBucketWithStablePointers)
{
    UnicodeStringTable* table = NewTable();
    std::vector<std::u16string> texts;
    std::vector<const WChar*> chars;
    for (int i = 0; i < 63; ++i) {
        texts.push_back(Numbered(u"grow-", i));
        chars.push_back(table->intern(texts.back().c_str(), -1, true));
    }
    EXPECT_EQ(16, table->numBuckets());
    texts.push_back(Numbered(u"grow-", 63));
    chars.push_back(table->intern(texts.back().c_str(), -1, true));
    EXPECT_EQ(32, table->numBuckets());
    EXPECT_EQ(64, table->count());
    int total = 0;
    for (int b = 0; b < table->numBuckets(); ++b)
        total += table->bucketLength(b);
    EXPECT_EQ(64, total);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(chars[i], table->intern(texts[i].c_str(), -1, false));
        EXPECT_EQ(0, std::memcmp(texts[i].c_str(), chars[i], (texts[i].size() + 1) * sizeof(WChar)));
        EXPECT_EQ(2, UnicodeStringTableCountWord(chars[i]));
    }
    // The 128th doubles again.
    for (int i = 64; i < 128; ++i)
        table->intern(Numbered(u"grow-", i).c_str(), -1, true);
    EXPECT_EQ(64, table->numBuckets());
    EXPECT_EQ(chars[0], table->intern(texts[0].c_str(), -1, false));
}

// Finds texts that fall into one bucket of a 16-bucket table.
std::vector<std::u16string> SameBucket(int count)
{
    std::vector<std::u16string> out;
    const std::u16string first = Numbered(u"chain-", 0);
    const u32 bucket = UnicodeStringTable::hash(first.c_str(), first.size()) & 15;
    for (int i = 0; static_cast<int>(out.size()) < count; ++i) {
        std::u16string s = Numbered(u"chain-", i);
        if ((UnicodeStringTable::hash(s.c_str(), s.size()) & 15) == bucket)
            out.push_back(s);
    }
    return out;
}

TEST(UnicodeStringTable, RemovingFromAChainOfEightFreesTheOverflowBlock)
{
    UnicodeStringTable* table = NewTable();
    const auto texts = SameBucket(8);
    std::vector<const WChar*> chars;
    for (const auto& t : texts)
        chars.push_back(table->intern(t.c_str(), -1, true));
    const int bucket = static_cast<int>(UnicodeStringTable::hash(chars[0], texts[0].size()) & 15);
    ASSERT_EQ(8, table->bucketLength(bucket));
    EXPECT_EQ(8, table->longestChain());
    EXPECT_EQ(1u, table->overflowBlocksInUse());
    EXPECT_EQ(chars[7], table->nthBucketChars(bucket, 7));

    table->changeReference(chars[0], -1);
    EXPECT_EQ(7, table->bucketLength(bucket));
    EXPECT_EQ(chars[7], table->nthBucketChars(bucket, 0));
    EXPECT_EQ(nullptr, table->nthBucketChars(bucket, 7));
    EXPECT_EQ(0u, table->overflowBlocksInUse());
    EXPECT_EQ(nullptr, table->intern(texts[0].c_str(), -1, false));
    for (size_t i = 1; i < texts.size(); ++i)
        EXPECT_EQ(chars[i], table->intern(texts[i].c_str(), -1, false));
}

TEST(UnicodeStringTable, RemovalKeepsChainsPacked)
{
    UnicodeStringTable* table = NewTable();
    const auto texts = SameBucket(16);
    std::vector<const WChar*> chars;
    for (const auto& t : texts)
        chars.push_back(table->intern(t.c_str(), -1, true));
    const int bucket = static_cast<int>(UnicodeStringTable::hash(chars[0], texts[0].size()) & 15);
    EXPECT_EQ(2u, table->overflowBlocksInUse());
    // Drop from the middle, the end and the head block until one entry is left.
    const int order[] = {9, 15, 3, 0, 14, 7, 8, 1, 2, 13, 4, 5, 12, 6, 10};
    int left = 16;
    for (int k : order) {
        table->changeReference(chars[k], -1);
        --left;
        ASSERT_EQ(left, table->bucketLength(bucket));
        EXPECT_EQ(static_cast<size_t>((left - 1) / 7), table->overflowBlocksInUse());
        for (int n = 0; n < left; ++n)
            EXPECT_NE(nullptr, table->nthBucketChars(bucket, n));
    }
    EXPECT_EQ(chars[11], table->nthBucketChars(bucket, 0));
    EXPECT_EQ(1, table->count());
}

TEST(UnicodeStringTable, LongTextsComeFromTheHeap)
{
    UnicodeStringTable* table = NewTable();
    std::u16string longText(300, u'L');
    const WChar* chars = table->intern(longText.c_str(), -1, true);
    int s[3];
    table->poolStats(UnicodeStringTable::RawPoolCount, s);
    EXPECT_EQ(1, s[0]);
    EXPECT_EQ(UnicodeStringTable::OwnerHeap, UnicodeStringTableOwnerWord(chars));
    table->changeReference(chars, -1);
    table->poolStats(UnicodeStringTable::RawPoolCount, s);
    EXPECT_EQ(0, s[0]);
    EXPECT_EQ(0, table->count());
}

// Four threads intern, reference and drop held and passing names while the table grows: every
// equal text gets the same entry, and the counts and the entry total come out exact.
TEST(UnicodeStringTable, ConcurrentReferencesKeepIdentityAndCounts)
{
    UnicodeStringTable* table = NewTable();
    constexpr int kHeld = 62;  // the passing names make it grow
    constexpr int kPassing = 160;
    std::vector<std::u16string> held;
    std::vector<const WChar*> heldChars;
    for (int i = 0; i < kHeld; ++i) {
        held.push_back(Numbered(u"held-", i));
        heldChars.push_back(table->intern(held.back().c_str(), -1, true));
    }
    std::vector<std::u16string> passing;
    for (int i = 0; i < kPassing; ++i)
        passing.push_back(Numbered(i % 2 ? u"a-much-longer-passing-name-" : u"pass-", i));
    passing.push_back(std::u16string(120, u'L'));  // from the heap
    const int baseline = table->count();

    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 3000; ++round) {
                const int h = (round * 7 + t) % kHeld;
                const WChar* a = table->intern(held[h].c_str(), -1, false);
                if (a != heldChars[h])
                    ++failures[t];
                table->changeReference(a, +1);
                table->changeReference(a, -1);
                table->changeReference(a, -1);

                const std::u16string& text = passing[(round * 13 + t * 5) % passing.size()];
                const WChar* p = table->intern(text.c_str(), -1, true);
                const WChar* q = table->intern(text.c_str(), -1, false);
                if (p != q || text != p)
                    ++failures[t];
                table->changeReference(q, -1);
                table->changeReference(p, -1);
            }
        });
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    EXPECT_EQ(baseline, table->count());
    for (int i = 0; i < kHeld; ++i)
        EXPECT_EQ(1, UnicodeStringTableCountWord(heldChars[i])) << i;
    for (const std::u16string& text : passing)
        EXPECT_EQ(nullptr, table->intern(text.c_str(), -1, false));
}

TEST(UnicodeStringTableDeathTest, BadReferenceChangesAreFatal)
{
    UnicodeStringTable* table = NewTable();
    const WChar* chars = table->intern(u"fatal-delta", -1, true);
    EXPECT_EXIT(table->changeReference(chars, 2), testing::KilledBySignal(SIGABRT), "other than");
    EXPECT_EXIT(table->changeReference(nullptr, 1), testing::KilledBySignal(SIGABRT), "null");
}

// Texts first interned by code inside a domain outlive it: their entries, the pools' blocks, the
// overflow blocks and a grown bucket array are none of the domain's heap, which goes with it.
TEST(UnicodeStringTable, TextsFirstInternedInsideADomainOutliveIt)
{
    UnicodeStringTable* table = NewTable();
    StdFidImpl* m = Manager();
    TestDomain dies(u"interns", 16);
    // Short and long texts, enough of them to chain buckets and grow the array; the test's own
    // vectors are made outside the domain.
    std::vector<std::u16string> texts;
    for (int i = 0; i < 400; ++i)
        texts.push_back(Numbered(i % 2 ? u"inside " : u"a text longer than the longest pooled entry, so its block is a heap block of its own: ", i));
    std::vector<const WChar*> kept(texts.size());
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    void* token = FidPushEntry(dies.id);
    for (size_t i = 0; i < texts.size(); ++i)
        kept[i] = table->intern(texts[i].c_str(), -1, true);
    FidPopEntry(token);
    SetDefaultStore(previous);
    m->terminateFid(dies.id);
    // Read after the domain's heap went, and looked up again from outside it.
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_EQ(texts[i], std::u16string(kept[i])) << i;
        EXPECT_EQ(kept[i], table->intern(texts[i].c_str(), -1, true)) << i;
        table->changeReference(kept[i], -1);
        table->changeReference(kept[i], -1);
    }
    EXPECT_EQ(0, table->count());
}

}  // namespace
