// The dummy palette read from its TGA file (the accepted shapes and the refused ones) and the
// average-colour assets over an in-memory file system: their colours, nearest palette indices and
// malformed files.
#include "DummyDira/AveAssetManager.h"

#include "AssetManagerRig.h"
#include "ScratchFolder.h"
#include "TestLogCapture.h"

#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Palette entry i: red level i & 7, green level (i >> 3) & 7 (steps of 36), blue level i >> 6 (steps
// of 85), alpha 255 - i; stored blue, green, red, alpha.
u32 Entry(int i)
{
    // Entry 200 as an example: red level 200 & 7 = 0, green level 25 & 7 = 1, blue level 3, alpha
    // 55, so the word is 0x370024FF. The falling alpha makes each of the 256 entries a different
    // word, so a shifted or reordered read shows up.
    const u32 r = (i & 7) * 36, g = ((i >> 3) & 7) * 36, b = (i >> 6) * 85;
    return (static_cast<u32>(255 - i) << 24) | (r << 16) | (g << 8) | b;
}

// Builds the 18-byte header and then the pixels. The pixel count is separate from width x height
// so that a file can hold less data than its header promises. Width and height are stored low byte
// first: 256 becomes the bytes 0 and 1.
std::string Tga(int width, int height, int type, int depth, int pixels)
{
    std::string t(18, '\0');
    t[2] = static_cast<char>(type);
    t[12] = static_cast<char>(width & 0xFF);
    t[13] = static_cast<char>(width >> 8);
    t[14] = static_cast<char>(height & 0xFF);
    t[15] = static_cast<char>(height >> 8);
    t[16] = static_cast<char>(depth);
    // Four bytes go out for each pixel whatever depth the header names, so the 24-bit case carries
    // more data than it needs (1024 bytes against 768) and is refused for its declared depth, not
    // for being short.
    for (int i = 0; i < pixels; ++i) {
        const u32 e = Entry(i);
        t += static_cast<char>(e & 0xFF);
        t += static_cast<char>((e >> 8) & 0xFF);
        t += static_cast<char>((e >> 16) & 0xFF);
        t += static_cast<char>(e >> 24);
    }
    return t;
}

// The installation root is a scratch folder holding the palette file (or none) while it lives.
class PaletteRoot
{
public:
    // The old root is copied in the initializer list, before the body sets the new one; a copy
    // taken later would restore the scratch folder itself.
    explicit PaletteRoot(const std::string* palette) : previous_(ZamtaRootPath())
    {
        if (palette != nullptr)
            folder_.write("Resources/DummyDira/palette.tga", *palette);
        const std::string root = folder_.path.string();
        SetZamtaRootPath(std::u16string(root.begin(), root.end()).c_str());
    }
    // Members are destroyed after this body has run, so the root already points back at the old
    // place when the scratch folder goes.
    ~PaletteRoot() { SetZamtaRootPath(previous_.c_str()); }

private:
    std::u16string previous_;
    ScratchFolder folder_;
};

// A missing file logs this text and the wrong-format text as well, which is why the shape test
// expects the second one for every refused case.
const char16_t* const Missing = u"tag=5aef4509 DummyPalette: DummyDira/palette.tga is missing!\n";
const char16_t* const WrongFormat =
    u"tag=a5aa41cb DummyPalette: DummyDira/palette.tga has the wrong format (must be 32-bit 256-pixel (e g 16x16) "
    u"TGA)\n";

TEST(AvePaletteTest, PaletteFilesAreAcceptedOrRefusedByTheirShape)
{
    struct Case
    {
        const char* name;
        bool present;
        std::string file;
        bool accepted;
    };
    // The accepted file is 18 + 1024 + 26 = 1068 bytes long: data behind the 256 pixels does not
    // count against it.
    std::string footer = Tga(16, 16, 2, 32, 256) + std::string(26, 'x');
    // Each refused file differs from the good 16x16 one in a single respect. The one of 255 x 1
    // still carries 256 pixels, and the short one has a correct header but 800 bytes of pixels
    // instead of 1024.
    const Case cases[] = {
        {"16x16", true, Tga(16, 16, 2, 32, 256), true},
        {"256x1", true, Tga(256, 1, 2, 32, 256), true},
        {"with a trailing footer", true, footer, true},
        {"24-bit", true, Tga(16, 16, 2, 24, 256), false},
        {"compressed", true, Tga(16, 16, 10, 32, 256), false},
        {"255 pixels", true, Tga(255, 1, 2, 32, 256), false},
        {"short", true, Tga(16, 16, 2, 32, 200), false},
        {"missing", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root and the log capture must both stand before the manager is made, because the
        // palette is read while it is being made and the messages are checked right after.
        PaletteRoot root(c.present ? &c.file : nullptr);
        TestLogCapture log(u"DummyDira");
        AveAssetManager* m = NewAveAssetManager();
        EXPECT_EQ(log.has(Missing), !c.present);
        EXPECT_EQ(log.has(WrongFormat), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(m->paletteItems(), 256);
            EXPECT_EQ(m->paletteColor(0), Entry(0));
            EXPECT_EQ(m->paletteColor(200), Entry(200));
            EXPECT_EQ(m->paletteColor(255), Entry(255));
        } else {
            // One black entry: every colour maps to 0, every other index reads 0.
            EXPECT_EQ(m->paletteItems(), 1);
            // The fallback entry is 0 with its alpha, unlike Entry(0), which is 0xFF000000, so the
            // two outcomes cannot be mistaken for each other.
            EXPECT_EQ(m->paletteColor(0), 0u);
            EXPECT_EQ(m->paletteColor(1), 0u);
            EXPECT_EQ(m->nearestPaletteIndex(0xFFFFFF), 0);
        }
        // One past the end and one before the start read as 0 for both palettes; a caller gets no
        // fault for a bad index.
        EXPECT_EQ(m->paletteColor(256), 0u);
        EXPECT_EQ(m->paletteColor(-1), 0u);
        m->deleteMe();
    }
}

TEST(AvePaletteTest, NearestIndexTakesTheSmallestDistanceAndTheFirstOfEqualOnes)
{
    const std::string file = Tga(16, 16, 2, 32, 256);
    PaletteRoot root(&file);
    AveAssetManager* m = NewAveAssetManager();
    // Red 255 -> level 7 (252), green 128 -> level 4 (144), blue 0 -> level 0.
    EXPECT_EQ(m->nearestPaletteIndex(0xFF8000), 7 + 4 * 8);
    // Each channel (1, 2 and 3) is nearer to level 0 than to the next level at 36 or 85, so the
    // sum of the three is index 0.
    EXPECT_EQ(m->nearestPaletteIndex(0x010203), 0);
    EXPECT_EQ(m->nearestPaletteIndex(0xFFFFFF), 7 + 7 * 8 + 3 * 64);
    // Green 18 lies halfway between levels 0 and 36: the lower index wins.
    EXPECT_EQ(m->nearestPaletteIndex(0x001200), 0);
    // Green 19 is 17 away from level 36 and 19 away from level 0, so it moves on to index 1 x 8.
    EXPECT_EQ(m->nearestPaletteIndex(0x001300), 8);
    // Alpha plays no part.
    EXPECT_EQ(m->nearestPaletteIndex(0xFF000000u | 0x00FF00), 7 * 8);
    m->deleteMe();
}

TEST(AveColorTextTest, ThreeNumbersMakeAColour)
{
    struct Case
    {
        const char* text;
        bool ok;
        u32 color;
    };
    // Fractions are cut towards zero and just the low byte of each number is kept: 300 is 0x12C
    // and gives 2C, -1 gives FF. Numbers must be parted by white space, and those an int cannot
    // hold (nan, 1e40, 3e9) refuse the whole text.
    const Case cases[] = {
        {"255 128 0", true, 0xFF8000},
        {"1.9 2.9 3.9", true, 0x010203},
        {"  12\n34\t56 trailing", true, 0x0C2238},
        {"300 -1 2", true, 0x2CFF02},
        {"1 2", false, 0},
        {"1,2,3", false, 0},
        {"", false, 0},
        {"nan 1 2", false, 0},
        {"1e40 1 2", false, 0},
        {"3e9 1 2", false, 0},
    };
    for (const Case& c : cases) {
        u32 color = 0xDEADBEEF;
        // The colour is compared for accepted texts alone; what a refused text leaves in the
        // output is not fixed by this test.
        EXPECT_EQ(AveParseColor(c.text, std::char_traits<char>::length(c.text), &color), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(color, c.color) << c.text;
    }
    // The text ends at its length, not at a later terminator.
    const char cut[] = "1 2 3";
    u32 color = 0;
    EXPECT_FALSE(AveParseColor(cut, 3, &color));
}

class AveAssetManagerTest : public AssetManagerRig<AveAssetManager>
{
protected:
    AveAssetManagerTest() : root(&palette)
    {
        fs.putFile(u"/Resources/av/orange.ave", "255 128 0");
        fs.putFile(u"/Resources/av/dark.ave", "1.9 2.9 3.9\n");
        fs.putFile(u"/Resources/av/two.ave", "1 2");
        manager = NewAveAssetManager();
        manager->setEnvironment(env);
        manager->setRunMode(RunModeOperating);
    }

    // The palette must stay declared above the root: members are initialized in the order of
    // declaration, and the root writes the palette's bytes to disk in its constructor.
    std::string palette = Tga(16, 16, 2, 32, 256);
    PaletteRoot root;
};

TEST_F(AveAssetManagerTest, AssetsLoadToTheirNearestPaletteIndex)
{
    TestLogCapture log(u"DummyDira");
    AveAsset* orange = manager->requestAveAsset(u"av/orange");
    AveAsset* dark = manager->requestAveAsset(u"av/dark");
    settle();
    ASSERT_TRUE(orange->isLoaded());
    EXPECT_FALSE(orange->hasFailed());
    // The colour 255 128 0 gives red level 7 and green level 4, hence 7 + 4 x 8 = 39.
    EXPECT_EQ(orange->paletteIndex(), 39);
    ASSERT_TRUE(dark->isLoaded());
    EXPECT_EQ(dark->paletteIndex(), 0);
    EXPECT_TRUE(log.has(u"netlod texture av/orange.ave color 0xff8000 is index 39\n"));
    EXPECT_TRUE(log.has(u"netlod texture av/dark.ave color 0x010203 is index 0\n"));
    EXPECT_EQ(readsOf(u"/Resources/av/orange.ave"), 1u);
    orange->release();
    dark->release();
}

// Malformed data counts as loaded, not as failed. The first asset is still held when the second is
// requested, and the second request causes neither another read nor another log line.
TEST_F(AveAssetManagerTest, AMalformedFileAnswersTheDefaultIndexWithOneLogLine)
{
    TestLogCapture log(u"DummyDira");
    AveAsset* first = manager->requestAveAsset(u"av/two");
    settle();
    AveAsset* second = manager->requestAveAsset(u"av/two");
    settle();
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(first->paletteIndex(), 0);
    EXPECT_EQ(second->paletteIndex(), 0);
    EXPECT_EQ(log.count(u"tag=d0eddbee Malformed data in av/two.ave\n"), 1);
    EXPECT_EQ(readsOf(u"/Resources/av/two.ave"), 1u);
    first->release();
    second->release();
}

TEST_F(AveAssetManagerTest, MissingFilesAndNamesBeyondTheBufferFail)
{
    AveAsset* missing = manager->requestAveAsset(u"av/none");
    // "<name>.ave" must fit 63 characters.
    const std::u16string fits = u"av/" + std::u16string(56, u'o');
    // With "av/" (3), 56 letters and ".ave" (4) the first name has exactly 63 characters; this one
    // has 64. Its file is put in place too, so its failure comes from the name's length.
    const std::u16string tooLong = fits + u"o";
    fs.putFile(u"/Resources/" + fits + u".ave", "0 0 0");
    fs.putFile(u"/Resources/" + tooLong + u".ave", "0 0 0");
    AveAsset* fitting = manager->requestAveAsset(fits.c_str());
    AveAsset* cut = manager->requestAveAsset(tooLong.c_str());
    AveAsset* outside = manager->requestAveAsset(u"../secret");
    settle();
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_TRUE(missing->hasFailed());
    EXPECT_EQ(missing->paletteIndex(), 0);
    EXPECT_TRUE(fitting->isLoaded());
    EXPECT_FALSE(cut->isLoaded());
    EXPECT_TRUE(cut->hasFailed());
    EXPECT_TRUE(outside->hasFailed());
    // The overlong name is refused before the file system is asked; a name cut to fit could have
    // opened some other file.
    EXPECT_EQ(readsOf(u"/Resources/" + tooLong + u".ave"), 0u);
    for (AveAsset* a : {missing, fitting, cut, outside})
        a->release();
}

}  // namespace
