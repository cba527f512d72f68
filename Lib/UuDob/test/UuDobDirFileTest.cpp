/*
 * Writes directory entries into numbered fixed-size slots of a file and reads them back through a
 * scan that hands valid entries to a callback. The tests work in a scratch folder, so they can
 * also look at the file from outside: its size, its mode, and bytes changed behind the class's
 * back. Between those steps the file is closed and opened again, so what the scan reports comes
 * from disk.
 */
#include "UuDob/UuDobDirFile.h"

#include "Os/OsFile.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Starts from a zeroed entry, so y and z stay 0 and an entry differs from the next only in what
// the test passes in.
UuDobDirEntry Doid(u64 doid, const char16_t* clide, double x)
{
    UuDobDirEntry e{};
    e.doidOrSceneDobId.type = UuDobEntryDoid;
    e.doidOrSceneDobId.doid = doid;
    e.clide = StringIdToStringIdLeaky(StringId(clide));
    e.x = x;
    e.r = 10.0;
    e.uuVersion = 2;
    e.visClass = 4;
    return e;
}

// Takes radius, version and class from a doid entry and then turns it into a scene dob by changing
// the type.
UuDobDirEntry Scene(const char16_t* asset, u32 index)
{
    UuDobDirEntry e = Doid(0, u"Obstacle", 1.0);
    e.doidOrSceneDobId.type = UuDobEntrySceneDob;
    e.doidOrSceneDobId.sceneDobId.sceneAssetName = StringIdToStringIdLeaky(StringId(asset));
    e.doidOrSceneDobId.sceneDobId.sceneDobIndex = index;
    return e;
}

// Copies of what the scan callback was given, so they can be checked after the scan has returned.
struct Taken
{
    u32 slot;
    u64 doid;
    std::u16string asset;
};

class UuDobDirFileTest : public ::testing::Test
{
protected:
    std::string root() const { return scratch.path.string(); }
    UuDobDirScan scan(UuDobDirFile& file, std::vector<Taken>* taken)
    {
        return file.scan([&](u32 slot, const UuDobDirEntry& e) {
            const WChar* asset = e.doidOrSceneDobId.sceneDobId.sceneAssetName.chars();
            // chars() can give null here, and a u16string must not be built from null, so such a
            // name is kept as empty.
            taken->push_back({slot, e.doidOrSceneDobId.doid, asset != nullptr ? asset : u""});
        });
    }
    ScratchFolder scratch;
};

TEST_F(UuDobDirFileTest, SlotsAreWrittenInPlaceAndReadBackInOrder)
{
    UuDobDirFile file;
    // The leading slash is dropped: the same file is found below without it.
    ASSERT_TRUE(file.create(root(), "/stash/cluster/uudobdir.dat"));
    unsigned mode = 0;
    ASSERT_EQ(OsFilePermissionsBelow(root().c_str(), "stash/cluster/uudobdir.dat", &mode), 0);
    EXPECT_EQ(mode & 0777, 0600u);
    UuDobDirEntry inactive = Doid(0, u"Gone", 0);
    inactive.doidOrSceneDobId.type = UuDobEntryInactive;
    ASSERT_TRUE(file.writeSlot(0, Doid(11, u"Chair", 5.0)));
    ASSERT_TRUE(file.writeSlot(1, Scene(u"town.zip", 3)));
    ASSERT_TRUE(file.writeSlot(2, inactive));
    // An entry without a clide is accepted for writing; it is the scan that leaves it out.
    ASSERT_TRUE(file.writeSlot(3, Doid(12, u"", 0)));
    ASSERT_TRUE(file.writeSlot(4, Doid(13, u"Lamp", 0)));
    // Rewriting a slot in place.
    ASSERT_TRUE(file.writeSlot(0, Doid(21, u"Chair", 6.0)));
    // A refused entry writes nothing.
    EXPECT_FALSE(file.writeSlot(5, Doid(14, u"Lamp", 1e12)));
    // Slots 0 to 4 make five. Rewriting slot 0 added nothing, and the refused slot 5 did not
    // lengthen the file.
    EXPECT_EQ(std::filesystem::file_size(scratch.path / "stash/cluster/uudobdir.dat"), 5u * UuDobSlotSize);
    file.close();

    UuDobDirFile again;
    ASSERT_TRUE(again.open(root(), "stash/cluster/uudobdir.dat"));
    std::vector<Taken> taken;
    const UuDobDirScan result = scan(again, &taken);
    EXPECT_FALSE(result.corrupt);
    EXPECT_EQ(result.slotsRead, 5u);
    // Slots 0, 1 and 4 are valid; slots 2 and 3 count only as read.
    EXPECT_EQ(result.valid, 3u);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].slot, 0u);
    EXPECT_EQ(taken[0].doid, 21u);
    EXPECT_EQ(taken[1].slot, 1u);
    EXPECT_EQ(taken[1].asset, u"town.zip");
    // The inactive slot and the one without a clide are counted, not handed on.
    EXPECT_EQ(taken[2].slot, 4u);
    EXPECT_EQ(taken[2].doid, 13u);
}

TEST_F(UuDobDirFileTest, ACorruptSlotStopsTheScanAndAShortTailEndsIt)
{
    UuDobDirFile file;
    ASSERT_TRUE(file.create(root(), "dir.dat"));
    ASSERT_TRUE(file.writeSlot(0, Doid(1, u"A", 0)));
    ASSERT_TRUE(file.writeSlot(1, Doid(2, u"B", 0)));
    ASSERT_TRUE(file.writeSlot(2, Doid(3, u"C", 0)));
    file.close();
    {
        // Slot 1 names doid 0: not valid.
        std::fstream raw(scratch.path / "dir.dat", std::ios::in | std::ios::out | std::ios::binary);
        // Only the first nine bytes of slot 1 change; the slots on both sides stay whole.
        raw.seekp(UuDobSlotSize * 1);
        const char zeros[9] = {0x40, 0, 0, 0, 0, 0, 0, 0, 0};
        raw.write(zeros, sizeof zeros);
    }
    ASSERT_TRUE(file.open(root(), "dir.dat"));
    std::vector<Taken> taken;
    UuDobDirScan result = scan(file, &taken);
    EXPECT_TRUE(result.corrupt);
    EXPECT_EQ(result.corruptSlot, 1u);
    // Slot 0 was handed on before the bad slot was met. Slot 2 is intact but is not reached.
    EXPECT_EQ(taken.size(), 1u);
    // The corrupt file is deleted.
    EXPECT_TRUE(file.removeFile());
    EXPECT_FALSE(std::filesystem::exists(scratch.path / "dir.dat"));
    // The file is gone, so a second removal reports failure.
    EXPECT_FALSE(file.removeFile());

    // Fewer than 142 bytes at the end: reading ends there, nothing is corrupt.
    ASSERT_TRUE(file.create(root(), "dir.dat"));
    ASSERT_TRUE(file.writeSlot(0, Doid(1, u"A", 0)));
    file.close();
    // One whole slot plus 141 bytes: the tail is one byte short of a slot, so its filler is not
    // judged as an entry.
    std::ofstream(scratch.path / "dir.dat", std::ios::app | std::ios::binary) << std::string(141, '\x7f');
    ASSERT_TRUE(file.open(root(), "dir.dat"));
    // The scan helper appends, so the entries of the first scan have to go.
    taken.clear();
    result = scan(file, &taken);
    EXPECT_FALSE(result.corrupt);
    EXPECT_EQ(result.slotsRead, 1u);
    EXPECT_EQ(taken.size(), 1u);
}

TEST_F(UuDobDirFileTest, NamesOutsideTheRootAreRefused)
{
    // Exactly one slot long, so its size alone would not keep it from being read as a directory.
    scratch.write("secret", std::string(UuDobSlotSize, '\0'));
    std::filesystem::create_directories(scratch.path / "root");
    const std::string inner = (scratch.path / "root").string();
    UuDobDirFile file;
    // Three names climb above the root, one of them after first going down into a folder; the last
    // two name no file at all.
    for (const char* name : {"../secret", "/../secret", "a/../../secret", "", "/"}) {
        EXPECT_FALSE(file.open(inner, name)) << name;
        EXPECT_FALSE(file.create(inner, name)) << name;
    }
    // An unchanged size shows that create did not truncate the file outside.
    EXPECT_EQ(std::filesystem::file_size(scratch.path / "secret"), UuDobSlotSize);
    EXPECT_FALSE(file.open(inner, "missing.dat"));
    EXPECT_FALSE(file.isOpen());
    u8 slot[UuDobSlotSize];
    // With no file open, a read gives 0 bytes and a write is refused.
    EXPECT_EQ(file.readSlot(0, slot), 0u);
    EXPECT_FALSE(file.writeSlot(0, Doid(1, u"A", 0)));
}

}  // namespace
