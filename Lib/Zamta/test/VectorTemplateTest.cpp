/*
 * Checks how VectorTemplate manages its storage: one element lives inside the object, larger
 * contents move to a separate block that grows by a fixed formula and shrinks again when mostly
 * empty. The int tests compare exact capacities and contents, so a change to the growth or shrink
 * rule shows up here as different numbers. The Tracked tests count live objects and assignments,
 * and a long random run is compared step by step with a std::vector.
 */
#include "ZamtaCore/VectorTemplate.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Compares addresses, so the result does not depend on what usesInlineStorage() reports about the
// same vector.
template <class V>
bool StorageIsInside(const V& v)
{
    const char* d = reinterpret_cast<const char*>(v.data());
    const char* self = reinterpret_cast<const char*>(&v);
    return d >= self && d < self + sizeof v;
}

TEST(VectorTemplate, FirstElementUsesTheInlineStorage)
{
    VectorTemplate<int> v;
    EXPECT_EQ(0u, v.count());
    EXPECT_EQ(1u, v.capacity());
    v.setSize(1);
    EXPECT_EQ(1u, v.count());
    EXPECT_EQ(1u, v.capacity());
    EXPECT_TRUE(v.usesInlineStorage());
    EXPECT_TRUE(StorageIsInside(v));
    v[0] = 41;
    const int second = 42;
    v.insert(1, 1, &second);
    // 1 new + 1.5 x 1 (truncated) + 1
    EXPECT_EQ(3u, v.capacity());
    EXPECT_FALSE(v.usesInlineStorage());
    EXPECT_FALSE(StorageIsInside(v));
    EXPECT_EQ(41, v[0]);
    EXPECT_EQ(42, v[1]);
}

struct GrowthCase
{
    const char* name;
    std::vector<unsigned> capacities;  // capacity after each append, from 1 element on
};

TEST(VectorTemplate, GrowthOfAppends)
{
    VectorTemplate<int> small;
    std::vector<unsigned> seen;
    for (int i = 0; i < 12; ++i) {
        small.append(i);
        seen.push_back(small.capacity());
    }
    // n + 1.5 x count (truncated) + 1: 1+1+1, 1+4+1, 1+9+1, 1+16+1
    EXPECT_EQ((std::vector<unsigned>{1, 3, 3, 6, 6, 6, 11, 11, 11, 11, 11, 18}), seen);

    struct Big
    {
        // Exactly 64 bytes, the smallest size that gets the slower growth. From 5 elements: 1 + 6
        // (6.5 truncated) + 1 = 8.
        char bytes[64];
    };
    VectorTemplate<Big> big;
    seen.clear();
    for (int i = 0; i < 9; ++i) {
        big.append(Big{});
        seen.push_back(big.capacity());
    }
    // Elements of 64 bytes and more grow by 1.3: 1+1+1, 1+3+1, 1+6+1, 1+10+1
    EXPECT_EQ((std::vector<unsigned>{1, 3, 3, 5, 5, 8, 8, 8, 12}), seen);

    // The elements must have survived each of the moves to a larger block.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(i, small[static_cast<unsigned>(i)]);
}

TEST(VectorTemplate, InsertOfSeveralElementsGrowsByAllOfThem)
{
    VectorTemplate<int> v;
    const int src[] = {1, 2, 3, 4, 5, 6, 7};
    v.insert(0, 2, src);  // 2 + 0 + 1
    EXPECT_EQ(3u, v.capacity());
    // Index 1 lies between the old 1 and 2, so the old 2 ends up behind all seven new elements.
    v.insert(1, 7, src);  // 7 + 3 + 1
    EXPECT_EQ(11u, v.capacity());
    EXPECT_EQ((std::vector<int>{1, 1, 2, 3, 4, 5, 6, 7, 2}), std::vector<int>(v.begin(), v.end()));
}

TEST(VectorTemplate, SetSizeShrinksStorageBelowHalfTheCapacity)
{
    VectorTemplate<int> v;
    for (int i = 0; i < 10; ++i)
        v.append(i);
    ASSERT_EQ(11u, v.capacity());
    v.setSize(6);  // 12 is not below 11: the storage stays
    EXPECT_EQ(11u, v.capacity());
    EXPECT_EQ(6u, v.count());
    // Storage shrinks when twice the new size is below the capacity, and the new capacity is the
    // size plus one.
    v.setSize(5);  // 10 < 11: down to 5 + 1
    EXPECT_EQ(6u, v.capacity());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4}), std::vector<int>(v.begin(), v.end()));
    // By the same rule 0 + 1 = 1, which the inline element covers, so the separate block is given
    // up.
    v.setSize(0);
    EXPECT_EQ(1u, v.capacity());
    EXPECT_TRUE(v.usesInlineStorage());
    v.setSize(4);  // grows again: 4 + 0 + 1
    EXPECT_EQ(4u, v.count());
    EXPECT_EQ(5u, v.capacity());
}

TEST(VectorTemplate, RemoveRange)
{
    VectorTemplate<int> v;
    for (int i = 0; i < 8; ++i)
        v.append(i);
    v.remove(2, 3);
    EXPECT_EQ((std::vector<int>{0, 1, 5, 6, 7}), std::vector<int>(v.begin(), v.end()));
    // This range reaches the end, so no elements behind it have to move down.
    v.remove(3, 2);
    EXPECT_EQ((std::vector<int>{0, 1, 5}), std::vector<int>(v.begin(), v.end()));
    // Without a count, one element is removed; a count of 0 further down changes nothing.
    v.remove(0);
    EXPECT_EQ((std::vector<int>{1, 5}), std::vector<int>(v.begin(), v.end()));
    v.remove(0, 0);
    EXPECT_EQ(2u, v.count());
}

TEST(VectorTemplate, InsertFromItsOwnElements)
{
    VectorTemplate<int> v;
    for (int i = 0; i < 4; ++i)
        v.append(i);
    v.insert(0, 2, &v[2]);  // room is there: the copy is taken before the move
    EXPECT_EQ((std::vector<int>{2, 3, 0, 1, 2, 3}), std::vector<int>(v.begin(), v.end()));
    // Six elements now fill the capacity of 6, so this append has to grow while its argument still
    // refers to the old block. The value must be taken before that block goes.
    v.append(v[0]);
    EXPECT_EQ(2, v[6]);
}

TEST(VectorTemplate, CopyKeepsItsOwnStorage)
{
    VectorTemplate<int> a;
    a.append(7);
    VectorTemplate<int> b(a);
    // The copy must use the element inside b, not point at the one inside a.
    EXPECT_TRUE(b.usesInlineStorage());
    EXPECT_EQ(7, b[0]);
    a.append(8);
    b = a;
    EXPECT_EQ(2u, b.count());
    EXPECT_NE(a.data(), b.data());
    // Emptying a must leave b's elements alone, which the last check confirms.
    a.cleanup();
    EXPECT_EQ(0u, a.count());
    EXPECT_TRUE(a.usesInlineStorage());
    EXPECT_EQ(8, b[1]);
}

// Managed elements: counts constructions, assignments and live objects.
struct Tracked
{
    static int live;
    static int assignments;
    Tracked() { ++live; }
    explicit Tracked(std::string t) : text(std::move(t)) { ++live; }
    // Declaring the copy operations leaves the class without implicit moves, so moving a Tracked
    // also ends up here or in the counted assignment.
    Tracked(const Tracked& o) : text(o.text) { ++live; }
    Tracked& operator=(const Tracked& o)
    {
        text = o.text;
        // An assignment replaces the text of an object that already exists, so live does not
        // change.
        ++assignments;
        return *this;
    }
    ~Tracked() { --live; }
    std::string text;
};
int Tracked::live = 0;
int Tracked::assignments = 0;

// Tracked must not be classed as plain, because the tests below count its constructor and
// assignment calls.
static_assert(!VectorTemplate<Tracked>::plain);
static_assert(VectorTemplate<int>::plain);

TEST(VectorTemplate, ManagedElementsAgainstStdVector)
{
    Tracked::live = 0;
    {
        VectorTemplate<Tracked> v;
        std::vector<std::string> model;
        // The fixed seed repeats the same sequence on each run, so a failing step can be
        // reproduced.
        std::mt19937 rng(777);
        for (int step = 0; step < 4000; ++step) {
            const unsigned count = v.count();
            switch (rng() % 5) {
                case 0:
                case 1: {
                    // The range includes count itself, which inserts at the end.
                    const unsigned index = count ? static_cast<unsigned>(rng() % (count + 1)) : 0;
                    // May be 0; src is then empty and the insert must change nothing.
                    const unsigned n = static_cast<unsigned>(rng() % 4);
                    std::vector<Tracked> src;
                    for (unsigned i = 0; i < n; ++i)
                        src.emplace_back(
                            std::string("s").append(std::to_string(step)).append(".").append(std::to_string(i)));
                    v.insert(index, n, src.data());
                    for (unsigned i = 0; i < n; ++i)
                        model.insert(model.begin() + index + i, src[i].text);
                    break;
                }
                case 2: {
                    // New elements without a source start empty.
                    const unsigned index = count ? static_cast<unsigned>(rng() % (count + 1)) : 0;
                    const unsigned n = 1 + static_cast<unsigned>(rng() % 3);
                    v.insert(index, n, nullptr);
                    model.insert(model.begin() + index, n, std::string());
                    break;
                }
                case 3:
                    if (count) {
                        const unsigned index = static_cast<unsigned>(rng() % count);
                        // At least 1 and at most count - index, so the range never passes the end.
                        const unsigned n = 1 + static_cast<unsigned>(rng() % (count - index));
                        v.remove(index, n);
                        model.erase(model.begin() + index, model.begin() + index + n);
                    }
                    break;
                case 4: {
                    // From 0 to count + 3, so this both shrinks and grows; added elements must be
                    // empty strings, as in the model.
                    const unsigned m = static_cast<unsigned>(rng() % (count + 4));
                    v.setSize(m);
                    model.resize(m);
                    break;
                }
            }
            ASSERT_EQ(model.size(), v.count());
            // The src vector is already gone here, so live counts only the elements of v. Spare
            // capacity must therefore hold no constructed objects.
            ASSERT_EQ(static_cast<int>(v.count()), Tracked::live);
            for (unsigned i = 0; i < v.count(); ++i)
                ASSERT_EQ(model[i], v[i].text) << "step " << step << " index " << i;
        }
    }
    // The inner block has destroyed v by now, and each construction must have been matched by a
    // destruction.
    EXPECT_EQ(0, Tracked::live);
}

TEST(VectorTemplate, ManagedElementsAreAssignedWhenMovedInPlace)
{
    VectorTemplate<Tracked> v;
    for (int i = 0; i < 6; ++i)
        v.append(Tracked(std::to_string(i)));
    ASSERT_EQ(6u, v.capacity());
    // Leaves five elements in room for six, so the insert below does not need a new block.
    v.remove(5);
    // Reset here so that assignments made by the appends and the removal are not counted.
    Tracked::assignments = 0;
    Tracked x("x");
    // "4" is constructed in the free slot 5, then "3", "2" and "1" are assigned one place up, and
    // x is assigned over slot 1.
    v.insert(1, 1, &x);  // in place: 4 elements move up by one, 3 of them by assignment
    EXPECT_EQ(3 + 1, Tracked::assignments);  // plus the new element over a live one
    std::vector<std::string> texts;
    for (const Tracked& t : v)
        texts.push_back(t.text);
    EXPECT_EQ((std::vector<std::string>{"0", "x", "1", "2", "3", "4"}), texts);
}

}  // namespace
