// Number allocation, parity, reuse order, announcements and exhaustion of the doid table.
#include "Tbuf/PiTbufBlock.h"
#include "TestLogCapture.h"
#include "Tvp/TvpDoidTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {

// Distinct and not 0, since a doid of 0 marks a slot that has not been used.
constexpr u64 A = 0x1000000000000001ull;
constexpr u64 B = 0x2000000000000002ull;
constexpr u64 C = 0x3000000000000003ull;

// A copy of what a binding got, so that later changes to the slot do not alter it; -1 in both
// fields stands for no number left.
struct Bound
{
    int tvpDoid;
    int parity;
};

// Binds without asking for an announcement and checks that the returned slot really serves the
// doid. A result of -1 lets the caller's own expectation fail instead of following a null pointer.
Bound Add(TvpDoidTable& t, u64 doid)
{
    const TvpDoidTableEntry* e = t.addDoid(doid, nullptr);
    if (e == nullptr)
        return {-1, -1};
    EXPECT_EQ(e->doid, doid);
    EXPECT_FALSE(e->removed);
    return {e->tvpDoid, e->parity};
}

// Copies the content and then gives up the caller's hold, so the block must not be used after this
// call.
std::vector<u8> Bytes(PiTbufBlock* block)
{
    std::vector<u8> out(block->roData(), block->roData() + block->length());
    block->release(TBUF_HERE);
    return out;
}

TEST(TvpDoidTable, FirstBindingIs256WithParity1)
{
    TvpDoidTable t;
    // Slots 256 to 16,382 can be handed out: 16,383 - 256 = 16,127.
    EXPECT_EQ(t.freeCount(), 16127);
    const Bound a = Add(t, A);
    EXPECT_EQ(a.tvpDoid, 256);
    // A slot's parity starts at 0 and is toggled on each binding, the first included.
    EXPECT_EQ(a.parity, 1);
    EXPECT_EQ(t.inUseCount(), 1);
    EXPECT_EQ(t.freeCount(), 16126);
    EXPECT_EQ(t.findDoid(A), t.inUseEntry(256));
    EXPECT_EQ(t.findDoid(B), nullptr);
}

TEST(TvpDoidTable, FreedNumbersGoToTheTailOfTheFreeList)
{
    TvpDoidTable t;
    EXPECT_EQ(Add(t, A).tvpDoid, 256);
    EXPECT_EQ(Add(t, B).tvpDoid, 257);
    // Number 256 now queues behind 16,382, so C gets 258 and not the number just freed.
    t.removeDoid(A);
    const Bound c = Add(t, C);
    EXPECT_EQ(c.tvpDoid, 258);
    EXPECT_EQ(c.parity, 1);
    // 256 comes back only after every number ahead of it, with its parity toggled to 0.
    for (int n = 259; n <= 16382; ++n)
        ASSERT_EQ(Add(t, 1000 + n).tvpDoid, n);
    const Bound d = Add(t, 7);
    EXPECT_EQ(d.tvpDoid, 256);
    EXPECT_EQ(d.parity, 0);
    // A's binding went with the slot.
    t.removeDoid(7);
    // With 257 to 16,382 still bound, 256 is the only free number at this point.
    EXPECT_EQ(Add(t, A).tvpDoid, 256);
}

TEST(TvpDoidTable, ADoidAddedAgainWhileItsSlotIsFreeKeepsItsNumber)
{
    TvpDoidTable t;
    Add(t, A);
    Add(t, B);
    t.removeDoid(A);
    EXPECT_EQ(t.findDoid(A), nullptr);
    EXPECT_EQ(t.inUseEntry(256), nullptr);
    const Bound again = Add(t, A);
    EXPECT_EQ(again.tvpDoid, 256);
    // The parity toggles even though the same doid returns to the same number, since this is a new
    // binding to the peer.
    EXPECT_EQ(again.parity, 0);
    // The next fresh doid still takes the free list's head.
    EXPECT_EQ(Add(t, C).tvpDoid, 258);
    EXPECT_EQ(t.inUseCount(), 3);
    EXPECT_EQ(t.freeCount(), 16124);
}

TEST(TvpDoidTable, UnknownAndRemovedDoidsAreIgnored)
{
    TvpDoidTable t;
    Add(t, A);
    t.removeDoid(B);
    EXPECT_EQ(t.inUseCount(), 1);
    EXPECT_EQ(t.freeCount(), 16126);
    t.removeDoid(A);
    // A second removal must not put the slot on the free list again; the counts below would show
    // it as one free number too many.
    t.removeDoid(A);
    EXPECT_EQ(t.inUseCount(), 0);
    EXPECT_EQ(t.freeCount(), 16127);
}

TEST(TvpDoidTable, InUseEntryByNumber)
{
    TvpDoidTable t;
    Add(t, A);
    EXPECT_EQ(t.inUseEntry(256)->doid, A);
    // Numbers never handed out answer their empty slot; numbers past the table answer null.
    EXPECT_EQ(t.inUseEntry(300)->doid, 0u);
    EXPECT_EQ(t.inUseEntry(0)->tvpDoid, 0);
    EXPECT_EQ(t.inUseEntry(16382)->tvpDoid, 16382);
    // 16,383 equals TvpDoidSlots, one past the last slot.
    EXPECT_EQ(t.inUseEntry(16383), nullptr);
    EXPECT_EQ(t.inUseEntry(-1), nullptr);
}

TEST(TvpDoidTable, InUseListStaysInNumberOrder)
{
    TestLogCapture log(u"Tvp");
    TvpDoidTable t;
    t.setName(u"vis");
    for (u64 d = 1; d <= 5; ++d)
        Add(t, d);  // 256 .. 260
    // Doid 2 comes back to 257 and must be linked between 256 and 258, not at the end. Number 259
    // stays free and is missing from the listing, because doid 9 takes 261 from the head of the
    // free list.
    t.removeDoid(2);
    t.removeDoid(4);
    Add(t, 2);  // back to 257 while free
    Add(t, 9);  // 261
    log.clear();
    t.printInuseEntries();
    const std::vector<std::u16string> expected = {
        u"vis.tvpDoidTable::printInuseEntries:\n",         u" tvpDoid 256, doid 1, parity 1\n",
        u" tvpDoid 257, doid 2, parity 0\n",               u" tvpDoid 258, doid 3, parity 1\n",
        u" tvpDoid 260, doid 5, parity 1\n",               u" tvpDoid 261, doid 9, parity 1\n",
    };
    EXPECT_EQ(log.messages(4), expected);
}

// The numbers of the in-use listing, in the order logged.
std::vector<int> InUseNumbers(const TvpDoidTable& t)
{
    TestLogCapture log(u"Tvp");
    t.printInuseEntries();
    std::vector<int> numbers;
    for (const std::u16string& line : log.messages(4)) {
        const std::string narrow(line.begin(), line.end());
        int n = 0;
        // The heading line does not match the format and is skipped.
        if (std::sscanf(narrow.c_str(), " tvpDoid %d,", &n) == 1)
            numbers.push_back(n);
    }
    return numbers;
}

TEST(TvpDoidTable, NumbersTakenBackOutOfOrderKeepTheListSorted)
{
    TvpDoidTable t;
    for (u64 d = 0; d < 16127; ++d)
        Add(t, 100 + d);  // doid 100 + k has number 256 + k
    // Numbers at the ends of the range and on both sides of a multiple of 64 (319 and 320, 383 and
    // 384, 511 and 512), where the table's in-use bits pass from one 64-bit word to the next. The
    // search for the nearest lower number in use has to cross those edges.
    const int taken[] = {16382, 256, 320, 319, 383, 384, 8000, 16381, 257, 511, 512};
    for (int n : taken)
        t.removeDoid(static_cast<u64>(100 + n - 256));
    EXPECT_EQ(t.inUseCount(), 16127 - 11);
    // Added again in another order, each doid gets its own number back.
    const int order[] = {8000, 384, 16381, 256, 512, 319, 16382, 257, 383, 320, 511};
    for (int n : order)
        EXPECT_EQ(Add(t, static_cast<u64>(100 + n - 256)).tvpDoid, n);
    std::vector<int> expected;
    for (int n = 256; n <= 16382; ++n)
        expected.push_back(n);
    EXPECT_EQ(InUseNumbers(t), expected);

    // Fresh doids cycle through the freed numbers in the order they were freed.
    for (int n : {300, 5000, 270})
        t.removeDoid(static_cast<u64>(100 + n - 256));
    EXPECT_EQ(Add(t, 1).tvpDoid, 300);
    EXPECT_EQ(Add(t, 2).tvpDoid, 5000);
    // Number 16,382 is freed while 270 still waits, so it is handed out after it.
    t.removeDoid(100 + 16382 - 256);
    EXPECT_EQ(Add(t, 3).tvpDoid, 270);
    EXPECT_EQ(Add(t, 4).tvpDoid, 16382);
    EXPECT_EQ(InUseNumbers(t), expected);
}

// The table's rules written plainly: a first-in, first-out free list, an ordered map that keeps a
// doid until its slot serves another, a parity per slot.
class ModelTable
{
public:
    ModelTable() : doid_(TvpDoidSlots, 0), parity_(TvpDoidSlots, 0), removed_(TvpDoidSlots, false)
    {
        for (int n = TvpFirstFreeDoid; n < TvpDoidSlots; ++n)
            free_.push_back(n);
    }
    // The doid must not be bound at the time of the call. A map hit then means that its old slot
    // is free, and the slot is taken out of the middle of the free list; for a bound doid that
    // search would find nothing to erase.
    Bound add(u64 doid)
    {
        if (free_.empty())
            return {-1, -1};
        int n;
        const auto it = map_.find(doid);
        if (it != map_.end()) {
            n = it->second;
            free_.erase(std::find(free_.begin(), free_.end(), n));
        } else {
            n = free_.front();
            free_.pop_front();
            // The slot's previous doid is still in the map. Unless it is dropped here, it would go
            // on pointing to a slot that now serves another doid.
            if (removed_[n])
                map_.erase(doid_[n]);
        }
        removed_[n] = false;
        parity_[n] ^= 1;
        doid_[n] = doid;
        map_[doid] = n;
        return {n, parity_[n]};
    }
    void remove(u64 doid)
    {
        const auto it = map_.find(doid);
        if (it == map_.end() || removed_[it->second])
            return;
        removed_[it->second] = true;
        free_.push_back(it->second);
    }
    // The map alone does not mean bound, as it also keeps removed doids whose slot is still free.
    int find(u64 doid) const
    {
        const auto it = map_.find(doid);
        return it == map_.end() || removed_[it->second] ? -1 : it->second;
    }

private:
    std::vector<u64> doid_;
    std::vector<int> parity_;
    std::vector<bool> removed_;
    std::deque<int> free_;
    std::map<u64, int> map_;
};

TEST(TvpDoidTable, AgreesWithThePlainRulesOverRandomTraffic)
{
    TvpDoidTable t;
    ModelTable model;
    // A fixed seed repeats the same traffic on each run, so a failing step number can be
    // reproduced.
    std::mt19937_64 random(12345);
    // Few distinct doids, so that removed doids often come back while their slot is free; adds
    // twice as often as removes keep about 13,000 bound, so that freed slots soon serve others.
    std::vector<u64> bound;
    for (int step = 0; step < 200000; ++step) {
        // Puts the random number in both halves of the doid, and the 1 added keeps it from being
        // 0: 2 gives 0x200000003.
        const u64 doid = (random() % 20000) * 0x100000001ull + 1;
        const u64 r = random() % 4;
        const int op = r < 2 ? 0 : r == 2 ? 1 : 2;  // add, remove, find
        if (op == 0) {
            // addDoid and the model both expect a doid that is not bound.
            if (model.find(doid) >= 0)
                continue;
            const Bound expected = model.add(doid);
            const Bound got = Add(t, doid);
            ASSERT_EQ(got.tvpDoid, expected.tvpDoid) << step;
            ASSERT_EQ(got.parity, expected.parity) << step;
        } else if (op == 1) {
            model.remove(doid);
            t.removeDoid(doid);
        } else {
            const TvpDoidTableEntry* e = t.findDoid(doid);
            ASSERT_EQ(e == nullptr ? -1 : e->tvpDoid, model.find(doid)) << step;
        }
    }
    // Makes sure the run reached a crowded table, where slots change their doid, and did not agree
    // merely on a sparse one.
    EXPECT_GT(t.inUseCount(), 12000);
}

TEST(TvpDoidTable, AnnouncementBytes)
{
    u8 out[TvpDoidAnnouncementSize];
    TvpDoidTable::announcement(300, 5, 1, out);
    const u8 expected[] = {0x82, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0x05, 0x80};
    EXPECT_EQ(std::vector<u8>(out, out + 11), std::vector<u8>(expected, expected + 11));

    // The highest number: 16,382 is 127 x 128 + 126, giving 0xFF and 0x7E, and parity 0 leaves the
    // last byte 0.
    TvpDoidTable::announcement(16382, 0x0102030405060708ull, 0, out);
    const u8 high[] = {0xFF, 0x7E, 1, 2, 3, 4, 5, 6, 7, 8, 0x00};
    EXPECT_EQ(std::vector<u8>(out, out + 11), std::vector<u8>(high, high + 11));

    // Through addDoid: the first binding of a table.
    TvpDoidTable t;
    PiTbufBlock* block = reinterpret_cast<PiTbufBlock*>(1);
    const TvpDoidTableEntry* e = t.addDoid(0xFEDCBA9876543210ull, &block);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(block, nullptr);
    // The single hold belongs to the caller; Bytes gives it up below, after which the variable can
    // receive the next block.
    EXPECT_EQ(block->holdCount(), 1u);
    const std::vector<u8> first = {0x82, 0x00, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x80};
    EXPECT_EQ(Bytes(block), first);
    // Added again while free: the same number with parity 0.
    t.removeDoid(0xFEDCBA9876543210ull);
    t.addDoid(0xFEDCBA9876543210ull, &block);
    const std::vector<u8> again = {0x82, 0x00, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10, 0x00};
    EXPECT_EQ(Bytes(block), again);
}

TEST(TvpDoidTable, LogLines)
{
    TestLogCapture log(u"Tvp");
    TvpDoidTable t;
    t.setName(u"host");
    Add(t, 42);
    t.removeDoid(42);
    EXPECT_TRUE(log.has(u"host.tvpDoidTable::addDoid( 42 )\n", 5));
    EXPECT_TRUE(log.has(u"host.tvpDoidTable::addDoid( 42 ): tvpDoid 256, parity 1\n", 5));
    EXPECT_TRUE(log.has(u"host.tvpDoidTable::removeDoid( 42 )\n", 5));
    // Long owner names are cut to the name's 127 units.
    t.setName(std::u16string(200, u'x').c_str());
    // The cut applies to owner and suffix together, so with 200 units of owner name nothing of the
    // suffix is left.
    EXPECT_EQ(std::u16string(t.name()), std::u16string(127, u'x'));
}

TEST(TvpDoidTable, RunningOutOfNumbersGivesNull)
{
    auto t = std::make_unique<TvpDoidTable>();
    t->setName(u"c");
    for (u64 d = 1; d <= 16127; ++d)
        ASSERT_NE(t->addDoid(d, nullptr), nullptr) << d;
    EXPECT_EQ(t->freeCount(), 0);
    // Capturing starts after the table is full, so the lines logged while filling it are not
    // collected.
    TestLogCapture log(u"Tvp");
    // A pointer that is not null and is not followed, so that the null found afterwards must have
    // been stored by addDoid.
    PiTbufBlock* block = reinterpret_cast<PiTbufBlock*>(1);
    EXPECT_EQ(t->addDoid(99999, &block), nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(log.count(u"c.tvpDoidTable::addDoid( 99999 ): out of doids\n", 2), 1);
    EXPECT_TRUE(log.has(u"c.tvpDoidTable::printInuseEntries:\n", 4));
    EXPECT_EQ(log.count(u" tvpDoid ", 4), 16127);
    EXPECT_TRUE(log.has(u" tvpDoid 256, doid 1, parity 1\n", 4));
    EXPECT_TRUE(log.has(u" tvpDoid 16382, doid 16127, parity 1\n", 4));
    // The failed call must leave no trace of the doid in the map.
    EXPECT_EQ(t->findDoid(99999), nullptr);
    // A freed number serves the next doid.
    t->removeDoid(300);
    // Doid d received number 255 + d, so removing doid 300 frees 555.
    EXPECT_EQ(t->addDoid(99999, nullptr)->tvpDoid, 256 + 299);
}

TEST(TvpDoidTable, ADoidBoundAlreadyKeepsItsSlot)
{
    TestLogCapture log(u"Tvp");
    TvpDoidTable t;
    Add(t, A);
    Add(t, B);
    PiTbufBlock* block = reinterpret_cast<PiTbufBlock*>(1);
    const TvpDoidTableEntry* e = t.addDoid(A, &block);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->tvpDoid, 256);
    // Parity and counts stay as they were: nothing was bound anew, so there is nothing to
    // announce, and the next fresh doid still gets 258.
    EXPECT_EQ(e->parity, 1);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(log.count(u"already bound to tvpDoid 256", 2), 1);
    EXPECT_EQ(t.inUseCount(), 2);
    EXPECT_EQ(t.freeCount(), 16125);
    EXPECT_EQ(Add(t, C).tvpDoid, 258);
}

TEST(TvpDoidTable, ClearForgetsEverything)
{
    TvpDoidTable t;
    Add(t, A);
    t.clear();
    EXPECT_EQ(t.findDoid(A), nullptr);
    EXPECT_EQ(t.inUseCount(), 0);
    // The free list is emptied along with the bindings and not refilled, so addDoid on a cleared
    // table answers null just as when the numbers have run out.
    EXPECT_EQ(t.freeCount(), 0);
    EXPECT_EQ(t.addDoid(B, nullptr), nullptr);
}

}  // namespace
