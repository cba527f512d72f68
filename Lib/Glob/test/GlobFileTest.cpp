// Glob files: the writer's bytes (the empty file, dropped materials and their re-indexing, the
// substitution rows, a buffer too small), the reader over files of versions 1 to 5 made by an
// independent packer (custom materials, ranges, blocks without a model, joints, group ids, broken
// files refused whole) and a write-read round trip of a full glob.
#include "GlobEditRig.h"
#include "GlobFilePacker.h"

#include "Glob/GlobWriter.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Tests the glob file format in both directions. Pack turns a FileSpec into bytes with
// GlobFilePacker, so the reader is checked against files that the writer did not make, and Read
// hands those bytes to the reader together with a rig's open layout. The writer tests go from
// begin through blocks to finishGlob, then compare raw bytes or decode them again with the
// Demarshal functions. Writer and reader come from global accessors, so a test calls begin, or
// sets layout, data and length, before it relies on either. The last test joins the two halves by
// reading back what a glob wrote.
struct FileMaterial
{
    std::u16string colours;
    std::u16string opacity;
    u32 flags;
    u32 combiner;
};

// What Pack needs to build one file. The defaults describe a version 5 file with one bubl and one
// default block, so a test sets just the fields it is about.
struct FileSpec
{
    u32 version = 5;
    std::vector<std::u16string> bubls{u"a.bubl"};
    // A zero first range makes the reader keep the glob's own ranges, so files that leave this
    // alone do not disturb them.
    u32 ranges[4] = {0, 0, 0, 0};
    std::vector<FileMaterial> materials;
    std::vector<GlobFilePacker::Block> blocks{GlobFilePacker::Block()};
};

// Lays the file out in reading order: header, pre-blocks, materials, blocks. The block count is
// taken from f.blocks, so count and data agree; a test that wants them to differ patches the bytes
// afterwards. Fields that a version has no place for are left out without complaint, so materials
// given for version 1 vanish.
std::vector<u8> Pack(const FileSpec& f)
{
    GlobFilePacker p;
    p.header(f.version);
    p.preBlocks(f.bubls, u32(f.blocks.size()), f.ranges);
    // Versions 2 and 3 store materials by column. Two materials A and B become: count 2, name A,
    // name B, flags A, flags B. Opacity and combiner are not written.
    if (f.version >= 2 && f.version <= 3) {
        p.byte(u32(f.materials.size()));
        for (const FileMaterial& m : f.materials)
            p.name(m.colours);
        for (const FileMaterial& m : f.materials)
            p.byte(m.flags);
    } else if (f.version >= 4) {
        p.byte(u32(f.materials.size()));
        // From version 4 on, the four values of a material stand together, so one pass is enough.
        for (const FileMaterial& m : f.materials) {
            p.name(m.colours);
            p.name(m.opacity);
            p.byte(m.flags);
            p.byte(m.combiner);
        }
    }
    for (const GlobFilePacker::Block& b : f.blocks)
        p.block(b, f.version);
    return p.bytes;
}

// Answers what the reader answers: 0 when the file was taken, 1 when it was refused. The reader
// gets a bare pointer, so the bytes must live until read returns; a temporary from Pack does, as
// it lasts to the end of the full expression. An empty vector arrives as length 0, possibly with a
// null pointer.
u32 Read(GlobEditRig& rig, const std::vector<u8>& file, bool ignoreLodRanges = false)
{
    PixGlobReader* reader = GetGlobReader();
    reader->setLayout(rig.layout);
    reader->setData(file.data());
    reader->setLength(u32(file.size()));
    return reader->read(ignoreLodRanges, nullptr);
}

// A null id has null characters, which std::u16string must not be built from; it becomes the empty
// string here.
std::u16string Chars(const StringId& id)
{
    return id.chars() ? std::u16string(id.chars()) : std::u16string();
}

// Matrices pass through the file in fixed steps, so elements are compared within a tolerance; a
// failure prints the element's index.
void ExpectMatrixNear(const Mat4Float& a, const Mat4Float& b, double tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.elements()[i], b.elements()[i], tolerance) << i;
}

} // namespace

TEST(GlobWriter, AnEmptyFileIsTheHeaderAndTwentyBytes)
{
    u8 buffer[64];
    // The fill makes stray writes visible: byte 28, the first after the file, must still be 0xEE
    // at the end.
    std::memset(buffer, 0xEE, sizeof buffer);
    u32 size = 0;
    PixGlobWriter* w = GlobMakeInstances();
    EXPECT_EQ(w, GetGlobWriter());
    w->begin(buffer, sizeof buffer, &size);
    EXPECT_EQ(std::u16string(w->errorText()), u"No error.");
    EXPECT_EQ(w->finishGlob(), Ok);
    ASSERT_EQ(size, 28u);
    // The initialiser names the eight header bytes and the language zeroes the other 20. The
    // ranges are therefore expected as 0 here, since nobody set them on the writer.
    const u8 expected[28] = {0x47, 0x4C, 0x4F, 0x42, 0, 0, 0, 5};
    EXPECT_EQ(std::memcmp(buffer, expected, 28), 0);
    EXPECT_EQ(buffer[28], 0xEE);
}

TEST(GlobWriter, AnEmptyGlobWritesItsRangesAndNoMaterials)
{
    GlobEditRig rig;
    u8 buffer[64] = {};
    u32 size = 0;
    EXPECT_EQ(rig.glob->writeGlob(buffer, sizeof buffer, &size, nullptr), 0u);
    ASSERT_EQ(size, 28u);
    // 0 obsolete names, 0 bubls, 0 blocks, the ranges 70 140 280 800, 0 materials.
    const u8 pre[20] = {0, 0, 0, 0, 0, 0, 70, 0, 0, 0, 140, 0, 0, 1, 0x18, 0, 0, 3, 0x20, 0};
    // Three one-byte counts, four 32-bit ranges with the high byte first and a one-byte material
    // count make 3 + 16 + 1 = 20 bytes. 280 is 0x0118 and 800 is 0x0320, hence the pairs 1, 0x18
    // and 3, 0x20.
    EXPECT_EQ(std::memcmp(buffer + 8, pre, 20), 0);
}

TEST(GlobWriter, EmptyMaterialsAreDroppedAndSubstitutionsReindexed)
{
    u8 buffer[512];
    u32 size = 0;
    PixGlobWriter* w = GetGlobWriter();
    w->begin(buffer, sizeof buffer, &size);
    w->setNumCustomMaterials(3);
    w->setCustomMaterial(0, GlobTestMaterial(u"a.dds"));
    // A material without a colour texture is the one to be dropped, which moves material 2 down to
    // index 1.
    w->setCustomMaterial(1, GlobTestMaterial(u""));
    w->setCustomMaterial(2, GlobTestMaterial(u"c.dds", u"o.dds", 3, 1));
    PixGlobBlockWriter* b = w->beginBlock();
    b->setMaterialSubstitution(0, 0, 2);
    b->setMaterialSubstitution(0, 1, 0);
    b->setMaterialSubstitution(3, 2, 2);
    // Storing 255 in slot 3 must not widen the rows: four slots on four levels would give 16
    // entries instead of 12.
    b->setMaterialSubstitution(1, 3, 255);
    EXPECT_EQ(w->endBlock(), Ok);
    ASSERT_EQ(w->finishGlob(), Ok);

    GlobFilePreBlocks3 pre{};
    unsigned used = 0;
    ASSERT_EQ(GlobFilePreBlocks3Demarshal(buffer + 8, size - 8, &pre, &used), Ok);
    EXPECT_EQ(pre.globFilePreBlocks.numBlocks, 1u);
    ASSERT_EQ(pre.numCustomMaterials, 2u);
    EXPECT_EQ(pre.customMaterialAttrArray[1].colorsLibAndFilename, GetStringId(u"c.dds"));
    EXPECT_EQ(pre.customMaterialAttrArray[1].opacityLibAndFilename, GetStringId(u"o.dds"));
    EXPECT_EQ(pre.customMaterialAttrArray[1].combinerMode, 3u);
    GlobFileBlock3 block{};
    // The arguments still see the size of the pre-blocks in used; the call then replaces it with
    // the size of the block.
    ASSERT_EQ(GlobFileBlock3Demarshal(buffer + 8 + used, size - 8 - used, &block, &used), Ok);
    const GlobFileBlock& fb = block.globFileBlock2.globFileBlock;
    // Three slots per level: the third material is index 1 now, 255 where unset.
    ASSERT_EQ(fb.numTexSubs4Lods, 12u);
    // The entry for a level and slot is at level * 3 + slot. Level 0 slot 0 named material 2, now
    // 1; level 0 slot 1 keeps 0; level 3 slot 2 lands at 3 * 3 + 2 = 11.
    const u32 rows[12] = {1, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 1};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(fb.texSubArray[i], rows[i]) << i;
    EXPECT_EQ(fb.flags, 2u);
    EXPECT_EQ(fb.numGroups, 0u);
    EXPECT_EQ(block.globFileBlock2.sku, 0xFFFFu);
}

TEST(GlobWriter, AJointNotSetIsWrittenAsZeroNotAsThePreviousBlocks)
{
    u8 buffer[256];
    u32 size = 0;
    PixGlobWriter* w = GetGlobWriter();
    w->begin(buffer, sizeof buffer, &size);
    Mat4Float moved;
    moved.setIdentity();
    // Row 3 holds the translation, so this value comes back as el12 of the joint.
    moved.setElement(3, 0, 5.0f);
    w->beginBlock()->setJoint(0, moved);
    EXPECT_EQ(w->endBlock(), Ok);
    // The second block sets nothing, so whatever the first one left in the writer would show up in
    // its joint.
    w->beginBlock();
    EXPECT_EQ(w->endBlock(), Ok);
    ASSERT_EQ(w->finishGlob(), Ok);

    GlobFilePreBlocks3 pre{};
    unsigned used = 0;
    ASSERT_EQ(GlobFilePreBlocks3Demarshal(buffer + 8, size - 8, &pre, &used), Ok);
    // Blocks have no fixed size, so the position advances by what each Demarshal call reports as
    // used.
    u32 pos = 8 + used;
    GlobFileBlock3 blocks[2]{};
    for (GlobFileBlock3& block : blocks) {
        ASSERT_EQ(GlobFileBlock3Demarshal(buffer + pos, size - pos, &block, &used), Ok);
        pos += used;
    }
    // Translations come back within one step (2000 / 2^24) of what was written.
    const GlobFileJoint& first = blocks[0].globFileBlock2.globFileBlock.jointArray[0];
    const GlobFileJoint& second = blocks[1].globFileBlock2.globFileBlock.jointArray[0];
    EXPECT_NEAR(first.el12, 5.0, 1.2e-4);
    EXPECT_NEAR(first.el0, 1.0, 1.2e-5);
    EXPECT_NEAR(second.el12, 0.0, 1.2e-4);
    // Zero on the diagonal too: an unset joint is all zeros, not an identity matrix.
    EXPECT_NEAR(second.el0, 0.0, 1.2e-5);
}

TEST(GlobWriter, AGlobTooLargeForItsBufferSetsTheErrorText)
{
    // A one-joint block of version 5 takes 4 + 36 + 1 + 1 + 2 + 1 + 1 = 46 bytes.
    u8 buffer[80];
    // The odd start value shows that a failed finishGlob leaves the caller's size alone.
    u32 size = 99;
    PixGlobWriter* w = GetGlobWriter();
    w->begin(buffer, sizeof buffer, &size);
    w->beginBlock();
    EXPECT_EQ(w->endBlock(), Ok); // 28 + 46 = 74
    EXPECT_EQ(std::u16string(w->errorText()), u"No error.");
    w->beginBlock();
    EXPECT_EQ(w->endBlock(), Error); // 120 > 80
    EXPECT_EQ(std::u16string(w->errorText()), u"The glob file does not fit in its buffer.");
    // The failure of endBlock is remembered, so a caller that checks only finishGlob still learns
    // of it.
    EXPECT_EQ(w->finishGlob(), Error);
    EXPECT_EQ(size, 99u);

    GlobEditRig rig;
    // At 46 bytes for a one-joint block, ten of them and the 28 fixed bytes come to 488, far more
    // than the 200 given below.
    for (int i = 0; i < 10; ++i)
        rig.add(GlobTestPlaceholder());
    u8 small[200];
    EXPECT_EQ(rig.glob->writeGlob(small, sizeof small, nullptr, nullptr), 1u);
    // Out of range values are refused too.
    w->begin(buffer, sizeof buffer, nullptr);
    // The setter reports nothing here; the refusal shows up in finishGlob and in the error text.
    w->setNumBubls(17);
    EXPECT_EQ(w->finishGlob(), Error);
    EXPECT_EQ(std::u16string(w->errorText()), u"A glob file value is out of range.");
}

TEST(GlobReader, AVersionTwoMaterialIsAColourTextureWithCombinerTwo)
{
    GlobEditRig rig;
    FileSpec f;
    f.version = 2;
    // The combiner 0 given here never reaches the file, because Pack leaves it out for version 2.
    // The 2 expected below is supplied by the reader.
    f.materials = {{u"lib/brick.dds", u"", 1, 0}};
    // Four entries mean one slot on four levels, and just the first level names the material.
    f.blocks[0].texSubs = {0, 255, 255, 255};
    ASSERT_EQ(Read(rig, Pack(f)), 0u);
    ASSERT_EQ(rig.glob->numBlocks(), 1u);
    GlobBlock* b = rig.glob->nthBlock(0);
    // The file's index has been turned into an index of the glob's own table. It is asserted to be
    // below the slot count before it is used to look up the material.
    const u8 entry = b->desc.materialSubstitutions[0];
    ASSERT_LT(entry, GlobCustomMaterialSlots);
    EXPECT_EQ(b->desc.materialSubstitutions[4], GlobNoMaterial);
    EXPECT_TRUE(b->flags() & GlobBlockFlagDrawVariant);
    const GlobCustomMaterial& m = rig.glob->customMaterial(entry);
    EXPECT_EQ(Chars(m.desc.colorsLibAndFilename), u"lib/brick.dds");
    EXPECT_EQ(Chars(m.desc.opacityLibAndFilename), u"");
    EXPECT_EQ(m.desc.combinerMode, 2u);
    EXPECT_EQ(m.desc.flags, 1u);
    // The name drops the folder and leaves the opacity part empty between the two underscores. O
    // stands for combiner 2, L for flag bit 1 being set, and the final 1 for flag bit 2 being
    // clear.
    EXPECT_EQ(Chars(m.name), u"brick.dds__OL1");
    EXPECT_EQ(Chars(b->desc.bublName), u"a.bubl");
}

TEST(GlobReader, RangesAreTakenUnlessZeroOrIgnored)
{
    struct Case
    {
        u32 lod0;
        bool ignore;
        double expected0;
        double expected3;
    };
    // The first range decides for all four. In the first case 20, 30 and 40 are in the file, yet
    // the glob keeps 70 to 800 because ranges[0] is 0. The view distance follows the last range.
    for (const Case c : {Case{0, false, 70, 800}, Case{10, false, 10, 40}, Case{10, true, 70, 800}}) {
        GlobEditRig rig;
        FileSpec f;
        f.ranges[0] = c.lod0;
        f.ranges[1] = 20;
        f.ranges[2] = 30;
        f.ranges[3] = 40;
        f.blocks.clear();
        ASSERT_EQ(Read(rig, Pack(f), c.ignore), 0u);
        EXPECT_EQ(rig.glob->lodRanges()[0], c.expected0);
        EXPECT_EQ(rig.glob->lodRanges()[3], c.expected3);
        EXPECT_EQ(rig.glob->viewDistance(), c.expected3);
    }
}

// The same block is packed for all five versions, and what an older version does not carry must
// come back as its default: id and attributes arrive from version 3 on, group attributes in
// version 5.
TEST(GlobReader, BlocksOfEveryVersion)
{
    for (u32 version = 1; version <= 5; ++version) {
        GlobEditRig rig;
        FileSpec f;
        f.version = version;
        f.bubls = {u"a.bubl", u"b.bubl"};
        GlobFilePacker::Block& b = f.blocks[0];
        b.flags = 2 | 4 | 8;
        b.bublIndex = 1;
        b.family = 9;
        // Twelve numbers per joint: three rows of three, then the translation. In the first joint
        // the 1 at position 1 is element (0, 1), the -1 at position 3 is element (1, 0), and 5,
        // -6, 7 form row 3.
        b.joints = {{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, -6, 7}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 2, 0}};
        b.groups = {40, 41};
        b.sku = 12;
        b.attributes = {3, 4};
        b.groupAttributes = {0xDEADBEEF};
        ASSERT_EQ(Read(rig, Pack(f)), 0u) << version;
        ASSERT_EQ(rig.glob->numBlocks(), 1u) << version;
        const GlobBlockDesc& d = rig.glob->nthBlock(0)->desc;
        EXPECT_EQ(Chars(d.bublName), u"b.bubl");
        EXPECT_EQ(d.blockFamilyIndex, 9u);
        // The two-transform flag follows from the two joints. The one-joint block of the next test
        // does not get it, although bit 2 is set there as well.
        EXPECT_EQ(d.flags, GlobBlockFlagTwoTransforms | GlobBlockFlag3 | GlobBlockFlag4) << version;
        EXPECT_NEAR(d.transform1.element(0, 1), 1.0, 2e-5);
        EXPECT_NEAR(d.transform1.element(1, 0), -1.0, 2e-5);
        EXPECT_NEAR(d.transform1.element(3, 0), 5.0, 2e-4);
        EXPECT_NEAR(d.transform1.element(3, 1), -6.0, 2e-4);
        // The last column is not in the file; the reader fills it in, so it can be compared
        // exactly.
        EXPECT_EQ(d.transform1.element(3, 3), 1.0f);
        EXPECT_EQ(d.transform1.element(0, 3), 0.0f);
        EXPECT_NEAR(d.transform2.element(3, 1), 2.0, 2e-4);
        // The two group ids become the first two free ones.
        EXPECT_EQ(d.groups[0], 0);
        EXPECT_EQ(d.groups[1], 1);
        EXPECT_EQ(d.groups[2], GlobNoGroup);
        EXPECT_EQ(d.groupAttributes[0], version == 5 ? 0xDEADBEEFu : 0u);
        EXPECT_EQ(d.groupAttributes[1], 0u);
        EXPECT_EQ(d.id, version >= 3 ? 12 : -1);
        EXPECT_EQ(d.attributes[0], version >= 3 ? 3 : 0xFFFF);
        EXPECT_EQ(d.attributes[1], version >= 3 ? 4 : 0xFFFF);
        EXPECT_EQ(d.attributes[2], 0xFFFF);
    }
}

TEST(GlobReader, FlagOneBlocksHaveNoModelAndTenfoldRotations)
{
    GlobEditRig rig;
    FileSpec f;
    f.blocks[0].flags = 2 | 1;
    f.blocks[0].family = 3;
    // Without a model the nine rotation numbers are stored as tenths: 0.1, 0.2 and -0.1 are read
    // as 1, 2 and -1, while the translation 4 stays 4. The storage error grows tenfold too, hence
    // 2e-4 below where ordinary blocks use 2e-5.
    f.blocks[0].joints = {{0.1, 0, 0, 0, 0.2, 0, 0, 0, -0.1, 4, 0, 0}};
    ASSERT_EQ(Read(rig, Pack(f)), 0u);
    const GlobBlockDesc& d = rig.glob->nthBlock(0)->desc;
    EXPECT_TRUE(d.flags & GlobBlockFlagPlaceholder);
    EXPECT_EQ(d.blockFamilyIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(d.bublName.isNull());
    EXPECT_NEAR(d.transform1.element(0, 0), 1.0, 2e-4);
    EXPECT_NEAR(d.transform1.element(1, 1), 2.0, 2e-4);
    EXPECT_NEAR(d.transform1.element(2, 2), -1.0, 2e-4);
    EXPECT_NEAR(d.transform1.element(3, 0), 4.0, 2e-4);
    // One joint: both transforms equal.
    EXPECT_EQ(std::memcmp(d.transform1.elements(), d.transform2.elements(), sizeof(float) * 16), 0);
    EXPECT_FALSE(d.flags & GlobBlockFlagTwoTransforms);
    EXPECT_TRUE(rig.models.made.empty());
}

TEST(GlobReader, MoreGroupIdsThanFreeAnswersOneAndAddsNothing)
{
    GlobEditRig rig;
    // 63 blocks of four groups and one of one: ids 0 to 252 in use, 253 and 254 free.
    PixGlobLayoutOperation* op = rig.layout->beginOperation();
    for (u32 b = 0; b < 64; ++b) {
        GlobBlockDesc d = GlobTestPlaceholder();
        // The bound cuts the last block short: block 63 gets id 252 and nothing more.
        for (u32 g = 0; g < 4 && b * 4 + g < 253; ++g)
            GlobAddGroup(&d, u8(b * 4 + g), 0);
        ASSERT_EQ(op->addBlock(d, 0, nullptr, nullptr), 0u);
    }
    op->commit();
    FileSpec f;
    f.blocks.resize(2);
    f.blocks[0].groups = {7, 8};
    // Id 8 is shared by the two blocks, so the file needs three ids (7, 8, 9) and two are free.
    f.blocks[1].groups = {8, 9};
    EXPECT_EQ(Read(rig, Pack(f)), 1u);
    // The ids are checked before blocks go in; otherwise the first block, whose two ids fit, would
    // have been added.
    EXPECT_EQ(rig.glob->numBlocks(), 64u);
    EXPECT_TRUE(rig.models.made.empty());
    // Two ids fit.
    f.blocks[1].groups = {8};
    EXPECT_EQ(Read(rig, Pack(f)), 0u);
    EXPECT_EQ(rig.glob->numBlocks(), 66u);
    EXPECT_EQ(rig.glob->nthBlock(64)->desc.groups[0], 253);
    EXPECT_EQ(rig.glob->nthBlock(64)->desc.groups[1], 254);
    // File id 7 became 253 and 8 became 254; the second block gets 254 as well, so the two blocks
    // stay in one group.
    EXPECT_EQ(rig.glob->nthBlock(65)->desc.groups[0], 254);
}

TEST(GlobReader, BrokenFilesAreRefusedWhole)
{
    FileSpec good;
    good.blocks.resize(2);
    const std::vector<u8> base = Pack(good);
    FileSpec manyGroups;
    manyGroups.blocks.resize(64);
    // 64 blocks with four different ids each need 256, one more than the 255 that a glob can hand
    // out.
    for (u32 b = 0; b < 64; ++b)
        for (u32 g = 0; g < 4; ++g)
            manyGroups.blocks[b].groups.push_back(u8(b * 4 + g));
    struct Case
    {
        const char* what;
        std::vector<u8> file;
    };
    std::vector<Case> cases;
    GlobFilePacker wrongType;
    wrongType.header(5, 0x474C4F43);
    cases.push_back({"type", wrongType.bytes});
    for (u32 version : {0u, 6u}) {
        std::vector<u8> f = base;
        // The version's low byte is the last of the header; 0 and 6 lie just outside the accepted
        // 1 to 5.
        f[7] = u8(version);
        cases.push_back({"version", f});
    }
    cases.push_back({"no header", {}});
    // 20 bytes leave 12 after the header, and even empty pre-blocks take 20.
    cases.push_back({"pre-blocks cut", std::vector<u8>(base.begin(), base.begin() + 20)});
    // The first block is still complete, so this catches a reader that adds blocks while it is
    // parsing.
    cases.push_back({"last block cut", std::vector<u8>(base.begin(), base.end() - 1)});
    std::vector<u8> moreBlocks = base;
    moreBlocks[10] = 3; // the block count
    cases.push_back({"block count past the data", moreBlocks});
    cases.push_back({"256 group ids", Pack(manyGroups)});
    TestLogCapture log{u"Glob"};
    for (const Case& c : cases) {
        GlobEditRig rig;
        // A block that was there before must survive the refusal, so a count of 1 rules out both
        // adding and clearing.
        rig.add(GlobTestPlaceholder());
        EXPECT_EQ(Read(rig, c.file), 1u) << c.what;
        EXPECT_EQ(rig.glob->numBlocks(), 1u) << c.what;
    }
    // The untouched base file is accepted, so the refusals above come from the changes made to it.
    GlobEditRig rig;
    EXPECT_EQ(Read(rig, base), 0u);
    EXPECT_EQ(rig.glob->numBlocks(), 2u);
}

TEST(GlobFile, AFullGlobWrittenAndReadBackIsEqualBlockForBlock)
{
    GlobEditRig source;
    const GlobCustomMaterialDesc materials[2] = {GlobTestMaterial(u"one.dds", u"", 1, 1),
                                                 GlobTestMaterial(u"two.dds", u"mask.dds", 3, 2)};
    PixGlobLayoutOperation* op = source.layout->beginOperation();
    // 150 blocks fill the glob. The different divisors below mix placeholders, second transforms,
    // materials, flags and groups in changing combinations.
    for (u32 i = 0; i < 150; ++i) {
        GlobBlockDesc d = i % 7 == 0 ? GlobTestPlaceholder() : GlobTestBlock(i % 2 ? u"a.bubl" : u"b.bubl", i % 5);
        d.transform1.setElement(3, 0, float(i) * 0.5f);
        d.transform1.setElement(0, 1, 0.25f);
        // The reader gives a one-joint block two equal transforms, so the source must have them
        // equal too.
        d.transform2 = d.transform1;
        if (i % 3 == 0) {
            d.flags |= GlobBlockFlagTwoTransforms;
            d.transform2.setElement(3, 1, 3.0f);
        }
        if (i % 4 == 0) {
            // With i a multiple of 4, i % 16 is 0, 4, 8 or 12, so it never meets slot 5 and both
            // materials stay in use.
            d.materialSubstitutions[i % 16] = 0;
            d.materialSubstitutions[5] = 1;
        }
        d.flags |= i % 11 == 0 ? GlobBlockFlag3 : 0;
        d.id = s16(i);
        // Attributes other than 0xFFFF are kept at the front.
        d.attributes[0] = u16(i * 3);
        if (i % 2)
            d.attributes[1] = 7;
        if (i % 2)
            GlobAddGroup(&d, u8(i % 9), i);
        ASSERT_EQ(op->addBlock(d, 2, materials, nullptr), 0u) << i;
    }
    op->commit();
    std::vector<u8> file(GlobWriterBufferSize);
    u32 size = 0;
    ASSERT_EQ(source.glob->writeGlob(file.data(), u32(file.size()), &size, nullptr), 0u);
    // Cut to the written size, so that the reader's length ends where the file does.
    file.resize(size);

    GlobEditRig copy;
    ASSERT_EQ(Read(copy, file), 0u);
    ASSERT_EQ(copy.glob->numBlocks(), 150u);
    for (u32 i = 0; i < 150; ++i) {
        const GlobBlockDesc& a = source.glob->nthBlock(i)->desc;
        const GlobBlockDesc& b = copy.glob->nthBlock(i)->desc;
        EXPECT_EQ(a.bublName, b.bublName) << i;
        EXPECT_EQ(a.blockFamilyIndex, b.blockFamilyIndex) << i;
        // The variant flag is masked on both sides; the substitutions themselves are compared
        // below.
        EXPECT_EQ(a.flags & ~GlobBlockFlagDrawVariant, b.flags & ~GlobBlockFlagDrawVariant) << i;
        EXPECT_EQ(a.id, b.id) << i;
        EXPECT_EQ(std::memcmp(a.attributes, b.attributes, sizeof a.attributes), 0) << i;
        EXPECT_EQ(std::memcmp(a.groupAttributes, b.groupAttributes, sizeof a.groupAttributes), 0) << i;
        ExpectMatrixNear(a.transform1, b.transform1, 2e-4);
        ExpectMatrixNear(a.transform2, b.transform2, 2e-4);
        for (int k = 0; k < GlobSubstitutionCount; ++k) {
            const u8 sa = a.materialSubstitutions[k];
            const u8 sb = b.materialSubstitutions[k];
            // The two globs may number their materials differently, so set slots are compared by
            // material name. The assertion also keeps the unset marker from being used as an
            // index.
            ASSERT_EQ(sa == GlobNoMaterial, sb == GlobNoMaterial) << i << " " << k;
            if (sa != GlobNoMaterial) {
                EXPECT_EQ(source.glob->customMaterial(sa).name, copy.glob->customMaterial(sb).name) << i;
            }
        }
    }
    // Group ids are granted afresh by the reading glob: equal ids stay equal.
    EXPECT_EQ(copy.glob->nthBlock(1)->desc.groups[0], copy.glob->nthBlock(19)->desc.groups[0]);
    // Blocks 1 and 19 were both given group 1, as 19 % 9 is 1, and block 3 was given group 3.
    EXPECT_NE(copy.glob->nthBlock(1)->desc.groups[0], copy.glob->nthBlock(3)->desc.groups[0]);
    EXPECT_EQ(copy.materialsInUse(), 2u);
}
