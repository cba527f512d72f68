/*
 * Tests the chained hash table from the untyped helper up to the typed tables, the iterator and
 * the set of ids. A hash selects its bucket by its low bits, and a new member goes to the head of
 * that bucket's chain; the expected orders below follow from these two rules. Helper tests set the
 * data size and the bucket count before adding members. The cleanup callback and the Counted type
 * report through file-level variables, which a test resets before it reads them.
 */
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/HashTableTemplateHelper.h"
#include "ZamtaCore/ToidHashTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct ChunkCase
{
    size_t dataSize;
    // Header plus data, rounded up to a multiple of 8: 16 + 60 = 76 becomes 80.
    size_t nodeSize;
    unsigned nodesPerChunk;
};

// Nodes carry a 16-byte header here (two pointers), so a 32-byte node holds 16 data bytes; the
// clamping rules (4032 / node size, at least 2, at most 64) are those of the smaller header.
const ChunkCase kChunkCases[] = {
    {16, 32, 64},     // 4032 / 32 = 126, clamped to 64
    {24, 40, 64},     // 4032 / 40 = 100, clamped to 64
    {48, 64, 63},     // 4032 / 64 = 63
    {60, 80, 50},     // 4032 / 76 would not keep nodes pointer-aligned: 76 rounds up to 80
    {1, 24, 64},      // 17 rounds up to 24
    {1000, 1016, 3},  // 4032 / 1016 = 3
    {2000, 2016, 2},  // 4032 / 2016 = 2
    {4000, 4016, 2},  // 4032 / 4016 = 1, clamped to 2
};

class HashTableChunks : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(HashTableChunks, NodeSizeAndNodesPerChunk)
{
    const ChunkCase c = GetParam();
    HashTableTemplateHelper table("ChunkTest");
    table.setDataSize(c.dataSize);
    // Both start at 0 so that the checks below show chunkSize wrote them.
    size_t nodeSize = 0;
    unsigned perChunk = 0;
    // The returned size covers the nodes alone, for 48 data bytes 64 x 63 = 4032; the chunk's own
    // header is not in it. No buckets are set, as the result depends on the data size.
    EXPECT_EQ(c.nodeSize * c.nodesPerChunk, table.chunkSize(&nodeSize, &perChunk));
    EXPECT_EQ(c.nodeSize, nodeSize);
    EXPECT_EQ(c.nodesPerChunk, perChunk);
}

void PrintTo(const ChunkCase& c, std::ostream* os)
{
    *os << "data" << c.dataSize << "_node" << c.nodeSize << "_per" << c.nodesPerChunk;
}

INSTANTIATE_TEST_SUITE_P(Cases, HashTableChunks, ::testing::ValuesIn(kChunkCases));

TEST(HashTableTemplateHelper, ChunksAreTakenOnlyWhenTheFreeListIsEmpty)
{
    HashTableTemplateHelper table("ChunkUse");
    table.setDataSize(16);
    table.setBuckets(8);
    const size_t empty = table.memUsage();
    // Eight buckets count as seven pointers, 56 bytes, on top of the object's own size.
    EXPECT_EQ(sizeof(void*) * 7 + sizeof(HashTableTemplateHelper), empty);

    // 16 data bytes make a 32-byte node, and 64 of those fill a chunk, so a chunk costs 2048 bytes
    // plus its header.
    const size_t perChunk = 32 * 64 + sizeof(HashTableTemplateHelper::MemoryChunk);
    std::vector<void*> members;
    for (int i = 0; i < 64; ++i)
        members.push_back(table.addMember(static_cast<u32>(i)));
    EXPECT_EQ(empty + perChunk, table.memUsage());
    // The 65th member finds the free list empty and takes a second chunk.
    members.push_back(table.addMember(64));
    EXPECT_EQ(empty + 2 * perChunk, table.memUsage());

    // Removed nodes are reused before any new chunk.
    for (void* m : members)
        table.removeMember(m, nullptr);
    EXPECT_EQ(0u, table.members());
    // 128 members fill both chunks exactly, so the unchanged usage proves that the removed nodes
    // and the unused rest of the second chunk were all taken.
    for (int i = 0; i < 128; ++i)
        table.addMember(static_cast<u32>(i));
    EXPECT_EQ(empty + 2 * perChunk, table.memUsage());
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelper, NodeHeaderLiesBeforeTheData)
{
    HashTableTemplateHelper table("Header");
    table.setDataSize(8);
    table.setBuckets(4);
    void* data = table.addMember(3);
    HashTableTemplateHelper::Node* node = HashTableTemplateHelper::dataToNode(data);
    EXPECT_EQ(static_cast<char*>(data) - sizeof(HashTableTemplateHelper::Node), reinterpret_cast<char*>(node));
    EXPECT_EQ(data, HashTableTemplateHelper::nodeToData(node));
    // Null maps to null in both directions, so the end of a chain can be converted without a
    // separate check.
    EXPECT_EQ(nullptr, HashTableTemplateHelper::dataToNode(nullptr));
    EXPECT_EQ(nullptr, HashTableTemplateHelper::nodeToData(nullptr));
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelper, NewestMemberOfABucketComesFirst)
{
    HashTableTemplateHelper table("Order");
    table.setDataSize(sizeof(int));
    table.setBuckets(4);
    *static_cast<int*>(table.addMember(1)) = 'A';
    *static_cast<int*>(table.addMember(5)) = 'B';  // 5 & 3 == 1: same bucket
    ASSERT_EQ(2u, table.members());
    EXPECT_EQ('B', *static_cast<int*>(table.nthMember(0)));
    EXPECT_EQ('A', *static_cast<int*>(table.nthMember(1)));
    // firstMember takes a hash and nthBucketFirstMember a bucket index; for hash 1 with four
    // buckets both mean bucket 1.
    void* first = table.firstMember(1);
    EXPECT_EQ('B', *static_cast<int*>(first));
    EXPECT_EQ('A', *static_cast<int*>(table.nextMember(first)));
    EXPECT_EQ(nullptr, table.nextMember(table.nextMember(first)));
    EXPECT_EQ(first, table.nthBucketFirstMember(1));
    EXPECT_EQ(nullptr, table.nthBucketFirstMember(0));
    // Index 4 is one past the last of the four buckets.
    EXPECT_EQ(nullptr, table.nthBucketFirstMember(4));
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelper, IterationIsBucketOrderThenNewestFirst)
{
    HashTableTemplateHelper table("Order");
    table.setDataSize(sizeof(int));
    table.setBuckets(8);
    // value = hash * 10 + sequence
    const u32 hashes[] = {6, 1, 9, 3, 14, 1, 0, 17};
    int seq = 0;
    for (u32 h : hashes)
        *static_cast<int*>(table.addMember(h)) = static_cast<int>(h) * 10 + seq++;
    // With 8 buckets the hashes 1, 9, 1 and 17 share bucket 1 and come out newest first as 17, 1,
    // 9, 1. Hashes 6 and 14 share bucket 6, where 14 precedes 6. The last digit tells the two
    // members of hash 1 apart.
    const std::vector<int> expected = {0 * 10 + 6, 17 * 10 + 7, 1 * 10 + 5, 9 * 10 + 2, 1 * 10 + 1,
                                       3 * 10 + 3, 14 * 10 + 4, 6 * 10 + 0};
    std::vector<int> forward;
    for (unsigned i = 0; i < table.members(); ++i)
        forward.push_back(*static_cast<int*>(table.nthMember(i)));
    EXPECT_EQ(expected, forward);
    // Random access, backwards and skipping, gives the same members.
    for (unsigned i : {7u, 3u, 5u, 0u, 6u, 6u, 2u})
        EXPECT_EQ(expected[i], *static_cast<int*>(table.nthMember(i))) << i;
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelper, RemoveUnlinksHeadMiddleAndTail)
{
    HashTableTemplateHelper table("Remove");
    table.setDataSize(sizeof(int));
    table.setBuckets(2);
    // Data pointers in order of adding; they stay valid while other members are removed, because
    // nodes do not move.
    std::vector<int*> m;
    for (int i = 0; i < 5; ++i) {
        m.push_back(static_cast<int*>(table.addMember(0)));
        *m.back() = i;
    }
    // Chain: 4 3 2 1 0
    table.removeMember(m[2], nullptr);  // middle
    table.removeMember(m[4], nullptr);  // head
    table.removeMember(m[0], nullptr);  // tail
    std::vector<int> left;
    for (void* p = table.firstMember(0); p; p = table.nextMember(p))
        left.push_back(*static_cast<int*>(p));
    // Taking 2, 4 and 0 out of 4 3 2 1 0 leaves 3 linked directly to 1.
    EXPECT_EQ((std::vector<int>{3, 1}), left);
    EXPECT_EQ(2u, table.members());
    table.removeAllMembers(nullptr);
}

// Room for 16 values between two resets of gCleanupCount; RecordCleanup appends without checking
// the index.
int gCleanupOrder[16];
int gCleanupCount;
void RecordCleanup(void* data)
{
    // Reads the member's data, so the table has to call this before it clears or reuses the node.
    gCleanupOrder[gCleanupCount++] = *static_cast<int*>(data);
}

TEST(HashTableTemplateHelper, CleanupRunsOnEveryMemberInIterationOrder)
{
    HashTableTemplateHelper table("Cleanup");
    table.setDataSize(sizeof(int));
    table.setBuckets(4);
    const int values[] = {2, 5, 1, 6, 0};  // hash = value
    for (int v : values)
        *static_cast<int*>(table.addMember(static_cast<u32>(v))) = v;
    gCleanupCount = 0;
    // Bucket 1 holds 1 and 5, and 1 was added later, so it is the first member.
    void* one = table.firstMember(1);
    table.removeMember(one, RecordCleanup);  // 1, the head of bucket 1
    ASSERT_EQ(1, gCleanupCount);
    EXPECT_EQ(1, gCleanupOrder[0]);
    // Recording starts again at index 0, without the single removal above.
    gCleanupCount = 0;
    table.removeAllMembers(RecordCleanup);
    EXPECT_EQ(0u, table.members());
    // Bucket 0 holds 0, bucket 1 the remaining 5, and bucket 2 holds 6 before the older 2.
    const int expected[] = {0, 5, 6, 2};
    ASSERT_EQ(4, gCleanupCount);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], gCleanupOrder[i]);
    // Empty again and usable.
    EXPECT_EQ(nullptr, table.firstMember(2));
    table.addMember(2);
    EXPECT_EQ(1u, table.members());
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelper, RemoveAllWithoutBucketsDoesNothing)
{
    HashTableTemplateHelper table("NoBuckets");
    table.setDataSize(4);
    // setBuckets has not been called, so neither this nor the lookup below may rely on a bucket
    // array; both must cope with there being none.
    table.removeAllMembers(RecordCleanup);
    EXPECT_EQ(0u, table.members());
    EXPECT_EQ(nullptr, table.firstMember(0));
}

TEST(HashTableTemplateHelper, RedistributeMovesToTheHeadOfTheNewBucket)
{
    HashTableTemplateHelper table("Redistribute");
    table.setDataSize(sizeof(int));
    table.setBuckets(4);
    int* a = static_cast<int*>(table.addMember(1));
    *a = 1;
    *static_cast<int*>(table.addMember(2)) = 2;
    *static_cast<int*>(table.addMember(2)) = 3;
    // Bucket 1 comes before bucket 2, so the member is at index 0 before the move as well as after
    // it.
    ASSERT_EQ(1, *static_cast<int*>(table.nthMember(0)));
    // 6 & 3 = 2, so the member leaves bucket 1 and goes in front of 3 and 2.
    table.redistributeData(6, a);
    EXPECT_EQ(nullptr, table.firstMember(1));
    // The same address shows that the node is relinked and its data not copied, so pointers held
    // by callers survive.
    EXPECT_EQ(a, table.firstMember(2));
    std::vector<int> order;
    for (unsigned i = 0; i < table.members(); ++i)
        order.push_back(*static_cast<int*>(table.nthMember(i)));
    EXPECT_EQ((std::vector<int>{1, 3, 2}), order);
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelper, AddedMembersStartZeroed)
{
    HashTableTemplateHelper table("Zeroed");
    table.setDataSize(32);
    table.setBuckets(4);
    unsigned char* d = static_cast<unsigned char*>(table.addMember(0));
    // Leaves a pattern that would still show if the node were handed out again without clearing.
    std::memset(d, 0xAB, 32);
    table.removeMember(d, nullptr);
    unsigned char* again = static_cast<unsigned char*>(table.addMember(0));
    // The chunk has many other free nodes, so getting this one back shows that the last node
    // removed is the first reused. Without that the zero check would not look at dirtied memory.
    EXPECT_EQ(d, again);  // the node is reused
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(0, again[i]);
    table.removeAllMembers(nullptr);
}

TEST(HashTableTemplateHelperDeath, RemovingFromAnEmptyTableIsFatal)
{
    // The statement runs in a child process, so the abort ends the child while the test goes on to
    // check its signal and message.
    EXPECT_EXIT(
        {
            HashTableTemplateHelper table("Empty");
            table.setDataSize(4);
            table.setBuckets(2);
            void* m = table.addMember(0);
            table.removeMember(m, nullptr);
            table.removeMember(m, nullptr);
        },
        ::testing::KilledBySignal(SIGABRT), "empty table");
}

TEST(HashTableTemplateHelperDeath, BucketCountMustBeAPowerOfTwo)
{
    // A bucket is picked by masking with count - 1. For 12 the mask is 11, binary 1011, which
    // could never select buckets 4 to 7.
    EXPECT_EXIT(
        {
            HashTableTemplateHelper table("Buckets");
            table.setBuckets(12);
        },
        ::testing::KilledBySignal(SIGABRT), "power of two");
}

// Typed layer.

struct CaseInsensitivePolicy
{
    // Must give equal hashes for any two keys that keyMatch accepts, since a lookup searches just
    // the bucket of the hash.
    static u32 hash(const std::u16string& s) { return CaseInsensitiveStringHash(s.c_str()); }
    static bool keyMatch(const std::u16string& a, const std::u16string& b)
    {
        return CaseInsensitiveStringMatch(a.c_str(), b.c_str());
    }
};

struct IntPolicy
{
    // Hashes the bytes of the local copy of the key.
    static u32 hash(int k) { return PhongHash(sizeof k, &k); }
    static bool keyMatch(int a, int b) { return a == b; }
};

TEST(SimpleHashTable, FindAddRemoveAgainstUnorderedMap)
{
    // Up to 500 keys share 64 buckets, so chains of several members are searched and unlinked too.
    SimpleHashTable<int, int, IntPolicy> table(64);
    std::unordered_map<int, int> model;
    // The fixed seed repeats the same sequence of operations on each run, so a failure can be
    // reproduced.
    std::mt19937 rng(12345);
    for (int step = 0; step < 20000; ++step) {
        const int key = static_cast<int>(rng() % 500);
        const int op = static_cast<int>(rng() % 3);
        if (op == 0) {
            // The table's add does not replace an equal key, so the test looks first; a second
            // entry for the key would make the member count drift from the model.
            if (auto* e = table.find(key))
                e->value = step;
            else
                table.add(key, step);
            model[key] = step;
        } else if (op == 1) {
            // The model's erase returns 1 if the key was present, and remove must report the same.
            EXPECT_EQ(model.erase(key) == 1, table.remove(key));
        } else {
            const int* v = table.lookup(key);
            auto it = model.find(key);
            // Stops the test on a disagreement, so that neither the end iterator nor a null
            // pointer is dereferenced below.
            ASSERT_EQ(it != model.end(), v != nullptr);
            if (v) {
                EXPECT_EQ(it->second, *v);
            }
        }
        ASSERT_EQ(model.size(), table.members());
    }
    std::map<int, int> seen;
    for (unsigned i = 0; i < table.members(); ++i) {
        auto* e = table.nthMember(i);
        // emplace reports false for a key already seen, which would mean a duplicate entry or an
        // index visited twice.
        EXPECT_TRUE(seen.emplace(e->key, e->value).second);
    }
    const std::map<int, int> expected(model.begin(), model.end());
    EXPECT_EQ(expected, seen);
}

TEST(SimpleHashTable, AddDoesNotLookForAnEqualKey)
{
    SimpleHashTable<int, int, IntPolicy> table(16);
    table.add(7, 1);
    table.add(7, 2);
    EXPECT_EQ(2u, table.members());
    EXPECT_EQ(2, *table.lookup(7));  // the newer one is met first
}

// Number of Counted objects alive: both constructors raise it and the destructor lowers it, so a
// missed or doubled destruction shows.
int gLive = 0;
struct Counted
{
    explicit Counted(int v) : value(v) { ++gLive; }
    Counted(const Counted& o) : value(o.value) { ++gLive; }
    ~Counted() { --gLive; }
    int value;
};

TEST(HashTableTemplate, EntriesAreConstructedAndDestroyed)
{
    gLive = 0;
    {
        HashTableTemplate<Counted> table(8);
        Counted* a = table.emplaceMember(1, 10);
        // The temporary is gone by the end of the statement, so this adds one live object, the
        // table's copy.
        table.addMember(2, Counted(20));
        table.emplaceMember(3, 30);
        EXPECT_EQ(3, gLive);
        table.removeMember(a);
        EXPECT_EQ(2, gLive);
        EXPECT_EQ(20, table.findMember(2, [](const Counted& c) { return c.value == 20; })->value);
        // The value 30 is in the table, but under hash 3; a search under hash 2 does not reach it.
        EXPECT_EQ(nullptr, table.findMember(2, [](const Counted& c) { return c.value == 30; }));
    }
    EXPECT_EQ(0, gLive);  // the destructor removes the rest
}

TEST(HashTableTemplate, KeysOfTheCaseInsensitivePolicyMatchAcrossCaseAndSlashes)
{
    SimpleHashTable<std::u16string, int, CaseInsensitivePolicy> table(32);
    table.add(u"Resources\\Dlls\\Zed.DLL", 5);
    const int* v = table.lookup(u"resources/dlls/zed.dll");
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(5, *v);
    EXPECT_EQ(nullptr, table.lookup(u"resources/dlls/zed.dl"));
}

TEST(HashTableTemplate, IteratorStopsAtTheCurrentMemberCount)
{
    // With four buckets, hash 4 shares bucket 0 with hash 0 and precedes it, so the order is 4, 0,
    // 1, 2, 3.
    HashTableTemplate<int> table(4);
    for (int i = 0; i < 5; ++i)
        table.addMember(static_cast<u32>(i), i);
    auto* it = table.newIterator();
    EXPECT_EQ(5u, it->membersAtCreation());
    std::set<int> seen;
    int* e = it->next();
    seen.insert(*e);
    EXPECT_EQ(4, *e);
    // Removing the member just returned shifts the indexes down by one: 0 is passed over.
    table.removeMember(table.firstMember(4));
    // The order is now 0, 1, 2, 3 and the iterator goes on at index 1, giving 1, 2 and 3. It then
    // stops at the current count of 4, not at the 5 noted at creation.
    while ((e = it->next()))
        seen.insert(*e);
    // The iterator came from newIterator and is given up through its own method; it must not be
    // used afterwards.
    it->deleteMe();
    EXPECT_EQ((std::set<int>{1, 2, 3, 4}), seen);
    EXPECT_EQ(4u, table.members());
}

TEST(ToidHashTable, SetOfIds)
{
    ToidHashTable ids(256);
    EXPECT_TRUE(ids.add(0x1122334455667788ull));
    EXPECT_FALSE(ids.add(0x1122334455667788ull));
    // A hash that combined the two halves symmetrically would give both ids the same value; they
    // must still count as two members.
    EXPECT_TRUE(ids.add(0x5566778811223344ull));  // same halves, swapped
    EXPECT_TRUE(ids.contains(0x1122334455667788ull));
    EXPECT_TRUE(ids.contains(0x5566778811223344ull));
    // Differs from a stored id in the lowest bit, so the whole id has to be compared.
    EXPECT_FALSE(ids.contains(0x1122334455667789ull));
    EXPECT_EQ(2u, ids.members());
    EXPECT_TRUE(ids.remove(0x1122334455667788ull));
    EXPECT_FALSE(ids.remove(0x1122334455667788ull));
    EXPECT_EQ(0x5566778811223344ull, *ids.nthMember(0));
    ids.clear();
    EXPECT_EQ(0u, ids.members());
}

}  // namespace
