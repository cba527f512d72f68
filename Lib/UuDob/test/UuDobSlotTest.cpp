/*
 * Checks the slot encoder and decoder from several sides. Expected bytes come from a text file
 * that another packer produced, and the named entries here are encoded and compared with them byte
 * by byte. Other tests encode and decode again to see rounding, feed entries that must be refused,
 * and separate what can be written from what counts as valid when read. The helpers at the top
 * build entries whose type field decides which identity member is filled. The last test looks at
 * the printed form.
 */
#include "UuDob/UuDobSlot.h"

#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Widens char by char with no decoding. The byte 0xE9 becomes 0x00E9 or 0xFFE9 depending on
// whether char is signed; both are above 127, which is what the refusal case needs.
std::u16string Text(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

// Runs through 26 consecutive characters and starts again, so a shifted or truncated name shows up
// in a comparison. LongText('a', 28) is a to z followed by "ab".
std::string LongText(char first, int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char>(first + i % 26);
    return s;
}

// The identity stays zeroed apart from its type; SceneEntry and DoidEntry fill it in afterwards.
// Type is a plain u32 so that a test can pass a value such as 3.
UuDobDirEntry Entry(u32 type, const std::string& clide, double x, double y, double z, double r, u32 version,
                    u32 vis)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = type;
    e.clide = StringIdToStringIdLeaky(StringId(Text(clide).c_str()));
    e.x = x;
    e.y = y;
    e.z = z;
    e.r = r;
    e.uuVersion = version;
    e.visClass = vis;
    return e;
}

UuDobDirEntry SceneEntry(const std::string& name, u32 index, const std::string& clide, double x, double y, double z,
                         double r, u32 version, u32 vis)
{
    UuDobDirEntry e = Entry(UuDobEntrySceneDob, clide, x, y, z, r, version, vis);
    e.doidOrSceneDobId.sceneDobId.sceneAssetName = StringIdToStringIdLeaky(StringId(Text(name).c_str()));
    e.doidOrSceneDobId.sceneDobId.sceneDobIndex = index;
    return e;
}

UuDobDirEntry DoidEntry(u64 doid, const std::string& clide, double x, double y, double z, double r, u32 version,
                        u32 vis)
{
    UuDobDirEntry e = Entry(UuDobEntryDoid, clide, x, y, z, r, version, vis);
    e.doidOrSceneDobId.doid = doid;
    return e;
}

// The cases of the Python packer (test/data/uudob_slot_model.py), by name.
std::map<std::string, UuDobDirEntry> Cases()
{
    // The coordinates sit on rounding and range edges: halves of both signs, -0.5, and the two
    // ends -33554432 and 33554431.
    return {
        {"scene-long", SceneEntry(LongText('a', 94), 513, LongText('A', 40), 12.5, -12.5, -33554432, 33554431, 7, 100)},
        {"doid", DoidEntry(0x0123456789ABCDEFull, "Chair", 0.0, 1.49, -0.5, 10.0, 255, 127)},
        {"inactive", Entry(UuDobEntryInactive, "Gone", 100.0, -100.0, 2.5, 0.0, 0, 0)},
        {"scene-short", SceneEntry("city.zip/lamp", 1, "Lamp", 1.0, 2.0, 3.0, 4.0, 1, 3)},
    };
}

// Reads pairs of name and hex text. A file that cannot be opened gives an empty map, which the
// size check in the caller reports.
std::map<std::string, std::vector<u8>> ModelSlots()
{
    std::map<std::string, std::vector<u8>> slots;
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/uudob_slots.txt");
    std::string name;
    std::string hex;
    while (in >> name >> hex) {
        std::vector<u8> bytes;
        // Two digits make one byte, so "0aff" gives 10 and 255. An odd last digit is dropped.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<u8>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        slots[name] = bytes;
    }
    return slots;
}

TEST(UuDobSlot, EncodingsMatchThePackerWrittenFromTheTable)
{
    const auto model = ModelSlots();
    // With each case name also looked up below, a count of four means the file holds no entry that
    // goes untested.
    ASSERT_EQ(model.size(), 4u);
    for (const auto& [name, entry] : Cases()) {
        u8 slot[UuDobSlotSize];
        // A nonzero fill makes any byte the encoder leaves untouched visible in the zero check
        // below.
        std::memset(slot, 0xAA, sizeof slot);
        const unsigned length = UuDobEncodeSlot(entry, slot);
        ASSERT_EQ(model.count(name), 1u) << name;
        const std::vector<u8>& expected = model.at(name);
        EXPECT_EQ(std::vector<u8>(slot, slot + length), expected) << name;
        // The rest of the slot is zero.
        for (unsigned i = length; i < UuDobSlotSize; ++i)
            ASSERT_EQ(slot[i], 0) << name << " byte " << i;
    }
    // 94-character asset name and 40-character clide: 84 + 2 + 36 + 15 bytes.
    EXPECT_EQ(model.at("scene-long").size(), 137u);
}

TEST(UuDobSlot, ValuesRoundTripAndRoundHalfUp)
{
    u8 slot[UuDobSlotSize];
    ASSERT_NE(UuDobEncodeSlot(Cases().at("scene-long"), slot), 0u);
    UuDobDirEntry back{};
    ASSERT_TRUE(UuDobDecodeSlot(slot, UuDobSlotSize, &back));
    // Halves go toward positive infinity: 12.5 becomes 13, while -12.5 becomes -12 and not -13.
    EXPECT_EQ(back.x, 13.0);
    EXPECT_EQ(back.y, -12.0);
    EXPECT_EQ(back.z, -33554432.0);
    EXPECT_EQ(back.r, 33554431.0);
    EXPECT_EQ(back.uuVersion, 7u);
    EXPECT_EQ(back.visClass, 100u);
    EXPECT_EQ(back.doidOrSceneDobId.sceneDobId.sceneDobIndex, 513u);
    EXPECT_EQ(std::u16string(back.doidOrSceneDobId.sceneDobId.sceneAssetName.chars()), Text(LongText('a', 94)));
    EXPECT_EQ(std::u16string(back.clide.chars()), Text(LongText('A', 40)));

    ASSERT_NE(UuDobEncodeSlot(Cases().at("doid"), slot), 0u);
    // The same slot and entry are used again, so leftovers of the long scene entry must not show
    // through.
    ASSERT_TRUE(UuDobDecodeSlot(slot, UuDobSlotSize, &back));
    EXPECT_EQ(back.doidOrSceneDobId.type, u32(UuDobEntryDoid));
    EXPECT_EQ(back.doidOrSceneDobId.doid, 0x0123456789ABCDEFull);
    // 1.49 is below the half and goes down to 1; -0.5 goes up to 0.
    EXPECT_EQ(back.y, 1.0);
    EXPECT_EQ(back.z, 0.0);
}

TEST(UuDobSlot, EntriesThatDoNotFitAreRefusedWithoutWriting)
{
    struct Case
    {
        const char* what;
        UuDobDirEntry entry;
    };
    // Range is judged after rounding: 33554431.5 would become 33554432, one past the top, and
    // -33554432.6 would become -33554433. The two long names are each one character under the
    // lengths refused just above, yet do not fit together.
    const Case cases[] = {
        {"x beyond the top", DoidEntry(5, "C", 33554431.5, 0, 0, 1, 0, 0)},
        {"z below the bottom", DoidEntry(5, "C", 0, 0, -33554432.6, 1, 0, 0)},
        {"radius not a number", DoidEntry(5, "C", 0, 0, 0, std::nan(""), 0, 0)},
        {"infinite y", DoidEntry(5, "C", 0, 1.0 / 0.0, 0, 1, 0, 0)},
        {"clide of 64 characters", DoidEntry(5, LongText('a', 64), 0, 0, 0, 1, 0, 0)},
        {"asset name of 128 characters", SceneEntry(LongText('a', 128), 1, "C", 0, 0, 0, 1, 0, 0)},
        {"names too long for a slot", SceneEntry(LongText('a', 127), 1, LongText('b', 63), 0, 0, 0, 1, 0, 0)},
        {"a type of 3", Entry(3, "C", 0, 0, 0, 1, 0, 0)},
        {"a character above 127", DoidEntry(5, "caf\xe9", 0, 0, 0, 1, 0, 0)},
        {"vis class of 8 bits", DoidEntry(5, "C", 0, 0, 0, 1, 0, 128)},
    };
    for (const Case& c : cases) {
        u8 slot[UuDobSlotSize];
        std::memset(slot, 0x5C, sizeof slot);
        EXPECT_EQ(UuDobEncodeSlot(c.entry, slot), 0u) << c.what;
        for (u8 b : slot)
            ASSERT_EQ(b, 0x5C) << c.what;
    }
    // The largest that fit still pass.
    u8 slot[UuDobSlotSize];
    // -33554432.5 rounds up to the lowest value and 33554431.4 down to the highest, so both stay
    // in range.
    EXPECT_NE(UuDobEncodeSlot(DoidEntry(5, LongText('a', 63), -33554432.5, 33554431.4, 0, 0, 255, 127), slot), 0u);
}

TEST(UuDobSlot, SlotValidity)
{
    struct Case
    {
        const char* what;
        UuDobDirEntry entry;
        bool valid;
    };
    // A null clide is written as an empty one and reads back empty: valid as a slot (a reload
    // skips it).
    UuDobDirEntry nullClide = DoidEntry(5, "C", 0, 0, 0, 1, 0, 0);
    nullClide.clide = StringIdLeaky();
    const Case cases[] = {
        {"doid 0", DoidEntry(0, "C", 0, 0, 0, 1, 0, 0), false},
        {"doid 5", DoidEntry(5, "C", 0, 0, 0, 1, 0, 0), true},
        {"scene dob index 0", SceneEntry("a", 0, "C", 0, 0, 0, 1, 0, 0), false},
        {"scene dob without a name", SceneEntry("", 3, "C", 0, 0, 0, 1, 0, 0), false},
        {"scene dob", SceneEntry("a", 3, "C", 0, 0, 0, 1, 0, 0), true},
        {"inactive", Entry(UuDobEntryInactive, "C", 0, 0, 0, 1, 0, 0), true},
        {"null clide", nullClide, true},
    };
    for (const Case& c : cases) {
        u8 slot[UuDobSlotSize];
        // Encoding must succeed even for entries expected to be invalid, such as doid 0; only
        // decoding rejects them.
        ASSERT_NE(UuDobEncodeSlot(c.entry, slot), 0u) << c.what;
        UuDobDirEntry back{};
        EXPECT_EQ(UuDobDecodeSlot(slot, UuDobSlotSize, &back), c.valid) << c.what;
    }
    // Bytes that name type 3, and a slot cut short, are not valid; a read never passes one slot.
    u8 bad[UuDobSlotSize] = {0xC0};
    UuDobDirEntry back{};
    EXPECT_FALSE(UuDobDecodeSlot(bad, UuDobSlotSize, &back));
    // The second half is never initialised here; the oversized length passed at the end must not
    // draw it into the result.
    u8 slot[UuDobSlotSize * 2];
    const unsigned length = UuDobEncodeSlot(Cases().at("scene-long"), slot);
    EXPECT_FALSE(UuDobDecodeSlot(slot, length - 1, &back));
    EXPECT_TRUE(UuDobDecodeSlot(slot, sizeof slot, &back));
}

TEST(UuDobSlot, TheTextFormOfAnInactiveEntryHasNoUnionMember)
{
    char text[512];
    UuDobDirEntry inactive = Entry(UuDobEntryInactive, "Gone", 1.0, 0, 0, 2.0, 3, 4);
    ASSERT_GT(UuDobDirEntryPrettyPrintToBuffer(text, sizeof text, &inactive), 0);
    const std::string printed(text);
    EXPECT_NE(printed.find("doidOrSceneDobId={type=2}"), std::string::npos) << printed;
    EXPECT_NE(printed.find("clide=\"Gone\""), std::string::npos) << printed;
    EXPECT_NE(printed.find("x=1.0000000000000000e+00"), std::string::npos) << printed;
    // The field name "doidOrSceneDobId=" does not contain "doid=", so this finds only a printed
    // doid member.
    EXPECT_EQ(printed.find("doid="), std::string::npos) << printed;

    UuDobDirEntry scene = SceneEntry("a.zip", 9, "Lamp", 0, 0, 0, 1, 0, 0);
    ASSERT_GT(UuDobDirEntryPrettyPrintToBuffer(text, sizeof text, &scene), 0);
    EXPECT_NE(std::string(text).find("sceneDobId={sceneAssetName=\"a.zip\" sceneDobIndex=9}"), std::string::npos)
        << text;
}

}  // namespace
