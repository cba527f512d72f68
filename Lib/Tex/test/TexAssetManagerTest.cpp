// The texture asset manager over a recording texture factory and an in-memory file system: presets,
// the placeholder, file textures (DDS levels, DXA5, image files, short data, names outside the
// resources), provided textures, the purge of released textures and cached files, movie textures.
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "Tex/PixTexTextureFactory.h"
#include "Tex/TexAssetManager.h"

#include "MemFileSystem.h"
#include "RecordingMovieManager.h"
#include "RecordingTextureFactory.h"
#include "TestLogCapture.h"
#include "TexTestSupport.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

// Returns the bytes of one file from the test data folder. A file that can't be opened gives an
// empty string and no error here, so the mistake shows only when the test that uses the bytes
// fails.
std::string ReadData(const char* name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Gives each test its own environment, file system, recording factory and manager. The helper
// objects are members and the manager is deleted in the destructor's body, so the queue, files,
// factory and log capture outlive the manager that points to them.
class TexAssetManagerTest : public ::testing::Test
{
protected:
    TexAssetManagerTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The file system goes into the environment before the manager is given that environment,
        // so the manager can find it there from the start.
        SetLocalFileSystem(env, &fs);
        m = NewTexAssetManager();
        m->setEventQueue(vq.queue());
        m->setTextureFactory(&factory);
        m->setEnvironment(env);
        // The run mode comes last, when queue, factory and environment are in place. Sizes for the
        // presets have to be set before this call, as PresetSizesSetBeforeStart does.
        m->setRunMode(RunModeOperating);
        // The interface is taken from m and is not released by itself; it must not be used once m
        // is deleted.
        face = m->manager();
    }
    // Deletes the manager before the environment it is registered in, and only then checks for
    // leaks. Some tests make the placeholder and never release it, so the two counts agree only if
    // deleteMe releases it. A test that keeps an asset or a texture of its own can fail here
    // instead of in its body.
    ~TexAssetManagerTest() override
    {
        m->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
        EXPECT_EQ(factory.made, factory.released);
    }
    // Stores a file where the manager looks for relative names: put(u"shared.dds") writes
    // /Resources/shared.dds, and the test then asks for "shared.dds". A file meant to lie outside
    // the resources must go to fs.putFile directly.
    void put(const std::u16string& name, const std::string& bytes) { fs.putFile(u"/Resources/" + name, bytes); }
    // Fills the two words that reach the factory's create call: mipmapped arrives as the wrap mode
    // and flags as the mipmap switch. For example settings(3, 0x101) is recorded as "wrap 3 mip
    // 1". The other fields keep their defaults.
    TexSettings settings(int mipmapped, int flags)
    {
        TexSettings s;
        s.mipmapped = mipmapped;
        s.flags = flags;
        return s;
    }

    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingTextureFactory factory;
    // Built with the members, so it exists before the constructor's body makes the manager.
    TestLogCapture log{u"AssetManager"};
    PoxTexAssetManager* m;
    PixTexAssetManager* face;
};

TEST_F(TexAssetManagerTest, RegistersInTheEnvironment)
{
    // The environment stores an untyped pointer, so the address must be that of the
    // PixTexAssetManager interface. That is why face is compared and not m, whose address may
    // differ.
    EXPECT_EQ(env->variable(GetStringId(u"texAssetManager")), static_cast<void*>(face));
    EXPECT_EQ(std::u16string(m->name()), u"TexAssetManagerGeneric");
    EXPECT_EQ(std::u16string(m->reportName()), u"TexAssetManager");
    EXPECT_TRUE(m->reporting());
}

TEST_F(TexAssetManagerTest, PresetsZeroToSeven)
{
    // Even presets take the preset size and odd ones the placeholder size. The formats go in
    // pairs, 8 for 0 and 1, then 7 for 2 and 3, and presets 4 to 7 repeat the values of 0 to 3.
    const TexSettings* presets[] = {face->presetSettings0(), face->presetSettings1(), face->presetSettings2(),
                                    face->presetSettings3(), face->presetSettings4(), face->presetSettings5(),
                                    face->presetSettings6(), face->presetSettings7()};
    const int sides[] = {64, 32, 64, 32, 64, 32, 64, 32};
    const int formats[] = {8, 8, 7, 7, 8, 8, 7, 7};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(presets[i]->width, sides[i]) << i;
        EXPECT_EQ(presets[i]->height, sides[i]) << i;
        EXPECT_EQ(presets[i]->format, formats[i]) << i;
        EXPECT_EQ(presets[i]->mipmapped, 1) << i;
        EXPECT_EQ(presets[i]->flags, 1) << i;
        EXPECT_EQ(presets[i]->reserved, 0) << i;
    }
    EXPECT_EQ(face->presetSize(), 64);
    EXPECT_EQ(face->placeholderSize(), 32);
}

// Both sizes are given before the run mode is set, and each reaches its own presets: 128 the even
// preset 0 and 16 the odd preset 7. This manager gets no factory and no environment, so presets
// don't depend on either.
TEST_F(TexAssetManagerTest, PresetSizesSetBeforeStart)
{
    PoxTexAssetManager* other = NewTexAssetManager();
    other->setPresetSize(128);
    other->setPlaceholderSize(16);
    other->setEventQueue(vq.queue());
    other->setRunMode(RunModeOperating);
    EXPECT_EQ(other->manager()->presetSettings0()->width, 128);
    EXPECT_EQ(other->manager()->presetSettings7()->height, 16);
    other->deleteMe();
}

TEST_F(TexAssetManagerTest, PlaceholderIsAGreySquareOfFormat6MadeOnce)
{
    PixRenTexture* p = m->placeholder();
    ASSERT_NE(p, nullptr);
    // The second call must return the same texture. The recorded calls are compared as a whole, so
    // a second create or upload would also fail the test. The first pixel 00808080 is 80 in each
    // colour byte with the top byte zero.
    EXPECT_EQ(m->placeholder(), p);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createTexture 32x32 format 6 wrap 1 mip 0 -> #1",
                                                       "#1 upload 0,0 32x32 to 0,0 format 6 first 00808080",
                                                       "#1 setUserFlag 0"}));
}

// The placeholder is the factory's texture: another factory (or none, when the render system
// goes) releases it at once, and the next placeholder comes from the new factory.
TEST_F(TexAssetManagerTest, AnotherFactoryReleasesThePlaceholderOfTheOld)
{
    ASSERT_NE(m->placeholder(), nullptr);
    EXPECT_EQ(factory.released, 0);
    m->setTextureFactory(nullptr);
    EXPECT_EQ(factory.released, factory.made);
    EXPECT_EQ(m->placeholder(), nullptr);
    // This factory lives only as long as the test body, so the manager must have left it before
    // the fixture deletes the manager.
    RecordingTextureFactory next;
    m->setTextureFactory(&next);
    ASSERT_NE(m->placeholder(), nullptr);
    EXPECT_EQ(next.made, 1);
    EXPECT_EQ(factory.made, 1);
    // The same factory again keeps it.
    m->setTextureFactory(&next);
    EXPECT_EQ(next.released, 0);
    // Going back releases the placeholder of next while next still exists. No placeholder is asked
    // for afterwards, so the first factory stays at one made and one released for the fixture's
    // check.
    m->setTextureFactory(&factory);
    EXPECT_EQ(next.released, 1);
}

// A missing file still gives an asset that has to be released. It is neither loaded nor pending,
// because the failed load is already over when getOrMakeTexAsset returns, and its sizes read as 0.
TEST_F(TexAssetManagerTest, MissingFileShowsThePlaceholder)
{
    TexSettings s = settings(1, 0);
    PixTexAsset* t = face->getOrMakeTexAsset(u"textures/none.dds", &s);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->renTexture(), m->placeholder());
    EXPECT_FALSE(t->isLoaded());
    EXPECT_FALSE(t->isPending());
    EXPECT_EQ(t->width(), 0);
    EXPECT_EQ(t->bitsPerPixel(), 0);
    // An asset made from a file name refuses a raster, while a provided one accepts setGraster.
    EXPECT_FALSE(t->setGraster(u"x", nullptr));
    t->release();
}

// A level is uploaded only while its width and height are both above 2. For 16x8 with five levels
// that gives 16x8 and 8x4; the next, 4x2, has a side of 2 and ends the run. With 16x16 the file's
// two levels run out first. A level count of 0 still uploads the first level.
TEST_F(TexAssetManagerTest, DdsLevelsUploadWhileBothSidesAreAboveTwo)
{
    // levels is the count written into the DDS header, uploads the expected calls in order, and
    // maxLevel the index of the last uploaded level, not a count. The byte numbers follow from 4x4
    // blocks of 8 bytes: 16x8 is 4 by 2 blocks, so 64 bytes, and 12x12 is 3 by 3, so 72.
    struct Case
    {
        int width, height, levels;
        std::vector<std::string> uploads;
        int maxLevel;
    };
    const Case cases[] = {
        {4, 4, 3, {"uploadCompressed level 0 4x4 kind 1 bytes 8"}, 0},
        {16, 8, 5,
         {"uploadCompressed level 0 16x8 kind 1 bytes 64", "uploadCompressed level 1 8x4 kind 1 bytes 16"},
         1},
        {16, 16, 2,
         {"uploadCompressed level 0 16x16 kind 1 bytes 128", "uploadCompressed level 1 8x8 kind 1 bytes 32"},
         1},
        {12, 12, 0, {"uploadCompressed level 0 12x12 kind 1 bytes 72"}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a new name, ta.dds, tb.dds and so on, so that it can't be served the
        // cached texture of an earlier case.
        const std::u16string name = u"t" + std::u16string(1, char16_t(u'a' + n++)) + u".dds";
        put(name, MakeDds(c.width, c.height, "DXT1", c.levels));
        // Only the recorded calls are cleared. The count of textures made runs on through the
        // cases, which is why the id is read from it below.
        factory.calls.clear();
        TexSettings s = settings(3, 0x101);
        PixTexAsset* t = face->getOrMakeTexAsset(name.c_str(), &s);
        ASSERT_TRUE(t->isLoaded()) << c.width;
        EXPECT_EQ(t->width(), c.width);
        EXPECT_EQ(t->height(), c.height);
        // The asset reports 32 bits per pixel although DXT1 stores 4.
        EXPECT_EQ(t->bitsPerPixel(), 32);
        const int id = factory.made;
        char create[96];
        // Word 4 goes to wrap, the flag byte to the mipmap switch.
        std::snprintf(create, sizeof create, "createCompressedTexture %dx%d kind 1 wrap 3 mip 1 -> #%d", c.width,
                      c.height, id);
        EXPECT_TRUE(factory.has(create)) << create;
        std::vector<std::string> expected = c.uploads;
        expected.push_back("setMaxLevel " + std::to_string(c.maxLevel));
        expected.push_back("setUserFlag 0");
        EXPECT_EQ(factory.of(id), expected) << c.width;
        t->release();
    }
}

// The size in bytes is asked for with the sides read from the file, 256x128, but with the format
// from the settings, 7.
TEST_F(TexAssetManagerTest, CacheSizeComesFromTheFilesSides)
{
    put(u"wide.dds", MakeDds(256, 128, "DXT5", 1, 16));
    TexSettings s = settings(1, 0);
    s.format = 7;
    PixTexAsset* t = face->getOrMakeTexAsset(u"wide.dds", &s);
    EXPECT_TRUE(t->isLoaded());
    EXPECT_TRUE(factory.has("textureBytes 256x128 format 7 mip 0"));
    t->release();
}

// The texture is made once, from the settings of the first request: wrap 0 and mip 1. The second
// asset shares that texture even though its own settings ask for wrap 2 and no mipmaps.
TEST_F(TexAssetManagerTest, FirstSettingsForANameWin)
{
    put(u"shared.dds", MakeDds(8, 8, "DXT1", 1));
    TexSettings first = settings(0, 1);
    TexSettings second = settings(2, 0);
    PixTexAsset* a = face->getOrMakeTexAsset(u"shared.dds", &first);
    PixTexAsset* b = face->getOrMakeTexAsset(u"shared.dds", &second);
    EXPECT_EQ(factory.count("createCompressedTexture"), 1);
    EXPECT_TRUE(factory.has("createCompressedTexture 8x8 kind 1 wrap 0 mip 1 -> #1"));
    EXPECT_EQ(a->renTexture(), b->renTexture());
    EXPECT_EQ(b->settings()->mipmapped, 2);  // each asset keeps its own copy
    a->release();
    b->release();
}

// The file must be loaded as kind 1, the kind that DXT1 files get, and not be refused. MakeDds
// writes blocks of 8 bytes unless told otherwise, which is the DXT1 block size, so the data is
// long enough for that reading.
TEST_F(TexAssetManagerTest, Dxa5LoadsAsDxt1WithOneErrorLine)
{
    put(u"alpha.dds", MakeDds(8, 8, "DXA5", 1));
    TexSettings s = settings(1, 0);
    PixTexAsset* t = face->getOrMakeTexAsset(u"alpha.dds", &s);
    EXPECT_TRUE(t->isLoaded());
    EXPECT_TRUE(factory.has("createCompressedTexture 8x8 kind 1 wrap 1 mip 0 -> #1"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].priority, 2);
    EXPECT_EQ(log.lines[0].message,
              u"tag=ba73ac9b Texture format error: alpha.dds is Dxa5, but is used as a normal texture.\n");
    t->release();
}

TEST_F(TexAssetManagerTest, ShortOrBadDataGivesThePlaceholderAndOneLine)
{
    std::string truncated = MakeDds(64, 64, "DXT1", 1);
    // Keeps the 128 bytes of magic and header and 100 bytes of blocks, where 64x64 in DXT1 needs
    // 16 * 16 * 8 = 2048.
    truncated.resize(128 + 100);
    std::string huge = MakeDds(4, 4, "DXT1", 1);
    // Byte 16 is the low byte of the width in a DDS file. The width was 4, so clearing this one
    // byte makes it 0.
    huge[16] = 0;  // width 0
    const std::pair<std::u16string, std::string> cases[] = {
        {u"short.dds", std::string("DDS ", 4) + std::string(60, 'x')},
        {u"truncated.dds", truncated},
        {u"zero.dds", huge},
        {u"unknown.dds", MakeDds(8, 8, "RGBA", 1)},
        {u"empty.dds", std::string()},
    };
    for (const auto& c : cases) {
        put(c.first, c.second);
        // Cleared for each case, so that the count below belongs to one file only.
        log.lines.clear();
        TexSettings s = settings(1, 0);
        PixTexAsset* t = face->getOrMakeTexAsset(c.first.c_str(), &s);
        EXPECT_FALSE(t->isLoaded());
        EXPECT_EQ(t->renTexture(), m->placeholder());
        // Counts lines of priority 3 or lower; lines with a higher number may appear and don't
        // matter here.
        int errors = 0;
        for (const auto& l : log.lines)
            errors += l.priority <= 3 ? 1 : 0;
        EXPECT_EQ(errors, 1) << std::string(c.first.begin(), c.first.end());
        t->release();
    }
    // Only unknown.dds is 8x8, so this shows that no texture was created for a block format that
    // isn't known.
    EXPECT_EQ(factory.count("createCompressedTexture 8x8 kind 0"), 0);
}

// The two pictures end in different formats: 6 for the opaque one, whose first pixel has 00 in the
// top byte, and 5 for the one with alpha, whose first pixel 800000FF is half transparent blue. The
// wrap mode and mipmap switch come from the settings, as for DDS files.
TEST_F(TexAssetManagerTest, ImageFilesBecomeUncompressedTextures)
{
    put(u"opaque.png", ReadData("opaque2x2.png"));
    put(u"alpha.png", ReadData("alpha2x1.png"));
    TexSettings s = settings(1, 0);
    PixTexAsset* opaque = face->getOrMakeTexAsset(u"opaque.png", &s);
    ASSERT_TRUE(opaque->isLoaded());
    EXPECT_EQ(opaque->width(), 2);
    // Red as B, G, R, X bytes.
    EXPECT_TRUE(factory.has("createTexture 2x2 format 6 wrap 1 mip 0 -> #1"));
    EXPECT_TRUE(factory.has("#1 upload 0,0 2x2 to 0,0 format 6 first 00FF0000"));
    PixTexAsset* alpha = face->getOrMakeTexAsset(u"alpha.png", &s);
    ASSERT_TRUE(alpha->isLoaded());
    EXPECT_TRUE(factory.has("createTexture 2x1 format 5 wrap 1 mip 0 -> #2"));
    EXPECT_TRUE(factory.has("#2 upload 0,0 2x1 to 0,0 format 5 first 800000FF"));
    EXPECT_EQ(factory.count("createCompressedTexture"), 0);
    // PNG bytes under a DDS name are not taken as blocks.
    put(u"fake.dds", ReadData("opaque2x2.png"));
    PixTexAsset* fake = face->getOrMakeTexAsset(u"fake.dds", &s);
    EXPECT_FALSE(fake->isLoaded());
    opaque->release();
    alpha->release();
    fake->release();
}

TEST_F(TexAssetManagerTest, NamesLeavingTheResourcesAreRefusedWithoutARead)
{
    // The file exists and is a valid DDS, so a failed load can only come from the name being
    // refused, not from the file being absent or bad.
    fs.putFile(u"/secret.dds", MakeDds(4, 4, "DXT1", 1));
    // A step to the parent, an absolute name, and a name that goes down one folder and up two,
    // which also ends one above the resources.
    for (const char16_t* bad : {u"../secret.dds", u"/secret.dds", u"a/../../secret.dds"}) {
        TexSettings s = settings(1, 0);
        PixTexAsset* t = face->getOrMakeTexAsset(bad, &s);
        ASSERT_NE(t, nullptr);
        EXPECT_FALSE(t->isLoaded());
        EXPECT_EQ(t->renTexture(), m->placeholder());
        t->release();
    }
    // No read at all was recorded, so the names are refused before the file system is asked for
    // data.
    EXPECT_TRUE(fs.reads().empty());
    EXPECT_EQ(factory.count("createCompressedTexture"), 0);
}

TEST_F(TexAssetManagerTest, ABlankInANameIsWarnedAndAccepted)
{
    put(u"my tex.dds", MakeDds(4, 4, "DXT1", 1));
    TexSettings s = settings(1, 0);
    PixTexAsset* t = face->getOrMakeTexAsset(u"my tex.dds", &s);
    EXPECT_TRUE(log.has(u"TexAssetManager::getOrMakeTexAsset - my tex.dds has a space.\n"));
    EXPECT_TRUE(t->isLoaded());
    t->release();
}

// Setting the variable asks for a purge, which checkPurge carries out once three seconds have
// passed. The variable goes back to 0 when that is done.
TEST_F(TexAssetManagerTest, PurgeAllVariableActsAfterThreeSeconds)
{
    put(u"p.dds", MakeDds(4, 4, "DXT1", 1));
    TexSettings s = settings(1, 0);
    // Releasing the asset doesn't release its texture. The texture stays cached, which the second
    // request below shows by causing no read.
    face->getOrMakeTexAsset(u"p.dds", &s)->release();
    const size_t reads = fs.reads().size();
    const StringId variable = GetStringId(u"TexAssetManagerGenericPurgeAll");
    env->setIntegerVariable(variable, 1);
    vq.advance(2.0);
    m->checkPurge();
    EXPECT_EQ(env->integerVariable(variable, 7), 1u);
    // Still cached: no new read.
    face->getOrMakeTexAsset(u"p.dds", &s)->release();
    EXPECT_EQ(fs.reads().size(), reads);
    // This brings the time to 3.5 seconds since the variable was set. Only 1.5 seconds lie between
    // the two checks, so the delay counts from the setting and not from the first check that sees
    // it.
    vq.advance(1.5);
    m->checkPurge();
    EXPECT_EQ(env->integerVariable(variable, 7), 0u);
    EXPECT_EQ(factory.released, 1);
    PixTexAsset* again = face->getOrMakeTexAsset(u"p.dds", &s);
    // The file is read again, so the purge dropped the cached file data as well as the texture.
    EXPECT_GT(fs.reads().size(), reads);
    EXPECT_TRUE(again->isLoaded());
    again->release();
}

// The texture is created with the 128x64 of the settings, while width and height report only the
// part filled so far. It starts at 8x8 and grows as updates reach further, without a second
// texture being made.
TEST_F(TexAssetManagerTest, ProvidedTexturesGrowAndAreDeletedAtTheNextCheck)
{
    PoGraster* raster = NewGraster(128, 64, GraFormatRgba, GetStringId(u"test"));
    GrasterDesc& d = raster->desc();
    for (int y = 0; y < d.height; ++y)
        for (int x = 0; x < d.width; ++x) {
            // Each pixel carries its own position, so the first pixel of an upload tells where it
            // was read from. The bytes are x, y, 7, 255, recorded as one number with the last byte
            // on top: pixel 100,50 gives FF073264, as 100 is 64 and 50 is 32 in hexadecimal.
            u8* p = d.pixel(x, y);
            p[0] = static_cast<u8>(x);
            p[1] = static_cast<u8>(y);
            p[2] = 7;
            p[3] = 255;
        }
    GrasterDesc small;
    GraSubDesc(d, small, 0, 0, 8, 8);
    TexSettings s = settings(0, 1);
    s.width = 128;
    s.height = 64;
    s.format = GraFormatRgba;
    PixTexAsset* t = face->provideTexAsset(&small, &s);
    EXPECT_EQ(std::u16string(t->name()), u"No name texture");
    EXPECT_EQ(t->width(), 8);
    EXPECT_FALSE(t->isPending());
    EXPECT_TRUE(t->isLoaded());
    EXPECT_NE(t->renTexture(), m->placeholder());
    EXPECT_EQ(factory.of(1), (std::vector<std::string>{"upload 0,0 8x8 to 0,0 format 5 first FF070000",
                                                       "setUserFlag 0"}));
    EXPECT_TRUE(factory.has("createTexture 128x64 format 5 wrap 0 mip 1 -> #1"));
    // The region starts at 100,50 and is 20x10, so the filled part now reaches 120x60, still
    // inside the 128x64 texture.
    EXPECT_TRUE(t->updateFromGraster(u"grown", &d, 100, 50, 20, 10));
    EXPECT_EQ(t->width(), 120);
    EXPECT_EQ(t->height(), 60);
    EXPECT_EQ(std::u16string(t->name()), u"grown");
    EXPECT_EQ(factory.of(1).back(), "upload 100,50 20x10 to 100,50 format 5 first FF073264");
    // A region outside the raster is refused.
    EXPECT_FALSE(t->updateFromGraster(nullptr, &d, 120, 0, 20, 10));
    EXPECT_EQ(m->providedCount(), 1);

    // Release only moves the asset from the provided list to the waiting list. Its texture lives
    // until the next checkPurge, so the factory has released nothing yet at this point.
    t->release();
    EXPECT_EQ(m->providedCount(), 0);
    EXPECT_EQ(m->waitingCount(), 1);
    EXPECT_EQ(factory.released, 0);
    m->checkPurge();
    EXPECT_EQ(m->waitingCount(), 0);
    EXPECT_EQ(factory.released, 1);
    raster->deleteMe();
}

// Dropping the raster with two nulls succeeds on a provided asset. It shows the placeholder from
// then on and reports 0 bits per pixel, but it must still be released.
TEST_F(TexAssetManagerTest, ANamedProvidedTextureAndTheRasterDropped)
{
    PoGraster* raster = NewGraster(4, 4, GraFormatRgba, GetStringId(u"test"));
    TexProvideRequest request;
    request.source = &raster->desc();
    request.settings = face->presetSettings0();
    request.name = u"drawn";
    PixTexAsset* t = face->provideTexAsset(request);
    EXPECT_EQ(std::u16string(t->name()), u"drawn");
    EXPECT_TRUE(t->setGraster(nullptr, nullptr));
    EXPECT_EQ(t->renTexture(), m->placeholder());
    EXPECT_EQ(t->bitsPerPixel(), 0);
    t->release();
    raster->deleteMe();
}

TEST_F(TexAssetManagerTest, SetFromDdsLimitsLevelsToTheTexture)
{
    // Makes the recording textures report two levels, fewer than the four in the DDS below.
    factory.levels = 2;
    PoGraster* raster = NewGraster(4, 4, GraFormatRgba, GetStringId(u"test"));
    TexSettings s = settings(1, 1);
    s.width = 32;
    s.height = 32;
    TexProvideRequest request;
    request.settings = &s;
    request.name = u"dds";
    // No source is given, so nothing is created yet; the texture made in setFromDds is the
    // factory's first.
    PixTexAsset* t = face->provideTexAsset(request);
    const std::string dds = MakeDds(32, 16, "DXT5", 4, 16);
    factory.calls.clear();
    EXPECT_TRUE(t->setFromDds(nullptr, reinterpret_cast<const u8*>(dds.data()), static_cast<u32>(dds.size())));
    EXPECT_TRUE(log.has(u"Limiting mip map levels for dds to 2 from 4\n"));
    EXPECT_EQ(t->width(), 32);
    EXPECT_EQ(t->height(), 16);
    // The texture takes its 32x32 from the settings, while the uploads and the reported size take
    // the file's 32x16. Blocks are 16 bytes here: 32x16 is 8 by 4 blocks, so 512 bytes, and 16x8
    // is 4 by 2, so 128. Two levels give a last level index of 1.
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createCompressedTexture 32x32 kind 3 wrap 1 mip 1 -> #1",
                                                       "#1 uploadCompressed level 0 32x16 kind 3 bytes 512",
                                                       "#1 uploadCompressed level 1 16x8 kind 3 bytes 128",
                                                       "#1 setMaxLevel 1", "#1 setUserFlag 0"}));
    // 100 bytes are fewer than the 128 of magic and header, so the data is refused.
    EXPECT_FALSE(t->setFromDds(nullptr, reinterpret_cast<const u8*>(dds.data()), 100));
    t->release();
    raster->deleteMe();
}

using TestMovies = RecordingMovieManager;

// Without a movie manager in the environment there is no movie texture, and a null texture counts
// as ready. Once one is registered, both questions get its answers, and a null texture is no
// longer ready.
TEST_F(TexAssetManagerTest, MovieTexturesComeFromTheMovieManager)
{
    EXPECT_EQ(face->movieTexture(GetStringId(u"screen")), nullptr);
    EXPECT_TRUE(face->movieReady(nullptr));
    TestMovies movies;
    // The placeholder serves only as a texture pointer that isn't null.
    movies.texture = m->placeholder();
    // The cast picks the interface's address, because the environment keeps the pointer without
    // its type.
    env->setVariable(GetStringId(u"MovieManager"), static_cast<PixTexMovieManager*>(&movies));
    EXPECT_EQ(face->movieTexture(GetStringId(u"screen")), m->placeholder());
    EXPECT_EQ(movies.asked, GetStringId(u"screen"));
    EXPECT_FALSE(face->movieReady(nullptr));
    EXPECT_TRUE(face->movieReady(m->placeholder()));
}

TEST_F(TexAssetManagerTest, TheTextureFactoryMakesFilledTexturesAtOnce)
{
    PixTexTextureFactory* textures = m->texTextureFactory();
    ASSERT_NE(textures, nullptr);
    EXPECT_EQ(textures->defaultTextureParameters(), face->presetSettings0());
    PoGraster* image = NewGraster(6, 4, GraFormat1555, GetStringId(u"image"));
    // Red becomes 7C00 in the uploads below, five red bits above ten zero bits.
    GraFillRect(image->desc(), 0, 0, 6, 4, 0xFF0000);

    // From an image: its size and format, the argument's low byte as the wrap mode, no mipmaps.
    PixRenTexture* fromImage = textures->makeTextureFromImage(&image->desc(), 0x111);
    ASSERT_NE(fromImage, nullptr);
    // From a raster: the parameters' mipmapped word as the wrap mode and their flags as the switch.
    TexSettings parameters = *textures->defaultTextureParameters();
    // These sides differ from the raster's on purpose of the check: the texture must still come
    // out as 6x4.
    parameters.width = 128;
    parameters.height = 32;
    PixRenTexture* fromRaster = textures->makeTextureFromRaster(&image->desc(), &parameters);
    ASSERT_NE(fromRaster, nullptr);
    EXPECT_EQ(factory.calls, (std::vector<std::string>{"createTexture 6x4 format 8 wrap 17 mip 0 -> #1",
                                                       "#1 upload 0,0 6x4 to 0,0 format 8 first 00007C00",
                                                       "createTexture 6x4 format 8 wrap 1 mip 1 -> #2",
                                                       "#2 upload 0,0 6x4 to 0,0 format 8 first 00007C00"}));
    // Nothing to make from, or nothing to make with.
    EXPECT_EQ(textures->makeTextureFromImage(nullptr, 0), nullptr);
    EXPECT_EQ(textures->makeTextureFromRaster(&image->desc(), nullptr), nullptr);
    EXPECT_EQ(factory.calls.size(), 4u);
    // A manager that was never given a texture factory still hands out its texTextureFactory,
    // which then returns null.
    PoxTexAssetManager* bare = NewTexAssetManager();
    EXPECT_EQ(bare->texTextureFactory()->makeTextureFromImage(&image->desc(), 0), nullptr);
    bare->deleteMe();

    // Textures made this way belong to the caller. Without these releases the fixture's count of
    // made and released textures would not agree.
    fromImage->releaseRenTexture();
    fromRaster->releaseRenTexture();
    image->deleteMe();
}

} // namespace
