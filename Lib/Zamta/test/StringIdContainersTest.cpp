/*
 * Checks that StringId works as a hashed value, a vector element and a hash table key without
 * gaining or losing references. The tests keep their own StringIds for the names, put copies into
 * a container, and read the counts back from the global string table. A count above the test's own
 * reference must match what the container holds, and it must return to 1 once the container is
 * gone.
 */
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/SimpleHashTableStringIdPolicyType.h"
#include "ZamtaCore/StringId.h"
#include "Zamta/UnicodeStringTable.h"
#include "ZamtaCore/VectorTemplate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

int References(const StringId& id)
{
    // Starts at -1, which no real count equals, so a lookup that writes nothing fails the
    // comparison.
    int count = -1;
    GlobalUnicodeStringTable()->referenceCount(id, count);
    return count;
}

TEST(StringIdHash, IsCrc32OfTheText)
{
    const StringId name(u"ab");
    // The two UTF-16 units of "ab", low byte first and without the terminator.
    const unsigned char bytes[] = {0x61, 0x00, 0x62, 0x00};
    EXPECT_EQ(static_cast<u32>(crc32(0L, bytes, 4)), StringIdHash(name));
    EXPECT_EQ(StringHash(u"ab"), StringIdHash(name));
    // Null and empty both hash to 0, the CRC of no bytes, so the hash alone cannot tell them
    // apart.
    EXPECT_EQ(0u, StringIdHash(StringIdNull));
    EXPECT_EQ(0u, StringIdHash(StringIdEmpty));
}

TEST(VectorTemplate, StringIdElementsKeepTheirReferences)
{
    const StringId names[] = {StringId(u"vectorNameA"), StringId(u"vectorNameB"), StringId(u"vectorNameC")};
    static_assert(!VectorTemplate<StringId>::plain);
    {
        VectorTemplate<StringId> v;
        std::vector<int> model;  // index into names, -1 for null
        // A fixed seed repeats the same steps on each run, so a reported step number can be
        // reproduced.
        std::mt19937 rng(5);
        for (int step = 0; step < 1500; ++step) {
            const unsigned count = v.count();
            switch (rng() % 4) {
                case 0: {
                    // The range includes count itself, so insertion at the end is covered too.
                    const unsigned index = static_cast<unsigned>(rng() % (count + 1));
                    const int which = static_cast<int>(rng() % 3);
                    v.insert(index, 1, &names[which]);
                    model.insert(model.begin() + index, which);
                    break;
                }
                case 1: {
                    const unsigned index = static_cast<unsigned>(rng() % (count + 1));
                    v.insert(index, 2, nullptr);  // new elements start as StringIdNull
                    model.insert(model.begin() + index, 2, -1);
                    break;
                }
                case 2:
                    // An empty vector has nothing to remove, and the modulo below would divide by
                    // zero.
                    if (count) {
                        const unsigned index = static_cast<unsigned>(rng() % count);
                        v.remove(index);
                        model.erase(model.begin() + index);
                    }
                    break;
                case 3: {
                    // Gives 0 to count + 2: the vector may be emptied, cut, left alone or grown by
                    // up to two null elements.
                    const unsigned m = static_cast<unsigned>(rng() % (count + 3));
                    v.setSize(m);
                    model.resize(m, -1);
                    break;
                }
            }
            ASSERT_EQ(model.size(), v.count());
            // Each name starts at 1 for the names array's own reference. With names[0] stored
            // twice in the vector, its expected count is 3.
            int held[3] = {1, 1, 1};
            for (unsigned i = 0; i < v.count(); ++i) {
                if (model[i] < 0) {
                    ASSERT_TRUE(v[i].isNull());
                } else {
                    ASSERT_EQ(names[model[i]], v[i]);
                    ++held[model[i]];
                }
            }
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(held[k], References(names[k])) << "step " << step;
        }
    }
    // The vector has been destroyed, so only the array's references remain.
    for (const StringId& n : names)
        EXPECT_EQ(1, References(n));
}

TEST(SimpleHashTable, StringIdKeys)
{
    const StringId door(u"tableKeyDoor");
    const StringId wall(u"tableKeyWall");
    {
        SimpleHashTable<StringId, int, SimpleHashTableStringIdPolicyType> table(16);
        table.add(door, 1);
        table.add(wall, 2);
        // One reference for the local variable and one for the key stored in the table.
        EXPECT_EQ(2, References(door));
        // Looks the key up through a newly made StringId, so the match rests on the text and not
        // on the variable.
        ASSERT_NE(nullptr, table.lookup(GetStringId(u"tableKeyDoor")));
        EXPECT_EQ(1, *table.lookup(door));
        EXPECT_EQ(2, *table.lookup(wall));
        EXPECT_EQ(nullptr, table.lookup(StringIdEmpty));
        EXPECT_TRUE(table.remove(door));
        // Removing the entry must drop the key's reference at once, without waiting for the table
        // to end.
        EXPECT_EQ(1, References(door));
        EXPECT_EQ(2, References(wall));
    }
    // The table's destructor destroys the remaining keys.
    EXPECT_EQ(1, References(wall));
}

}  // namespace
