// Materials through their factory, over a recording texture factory and an in-memory file
// system: properties, draw modes, the renderer configuration and render state, symbolic maps,
// the texture caches, steps and the release stages, and domain ends.
#include "Broadcast/PoxBroadcaster1.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderCore.h"
#include "Tex/TexAssetManager.h"

#include "MaterialFactoryRig.h"
#include "MemFileSystem.h"
#include "RecordingRenderer.h"
#include "RecordingMovieManager.h"
#include "RecordingTextureFactory.h"
#include "DdsTestImage.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Drives materials through their factory and checks the traces they leave in recording doubles:
// textures made and released, renderer calls, files read and log lines. The fixture starts a
// factory over an in-memory file system; tests store images with put, set map names, call
// updateMaterial and then pox->step() to let loads finish, and read the result from the material
// or the recorders. The fixture's destructor adds a check to each of its tests: no file left open
// and as many textures released as made. The last test builds its own factory, around a
// broadcaster.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

std::string Dds(int width, int height, const char* fourCc, int levels, const std::string& block)
{
    return DdsTestImage(width, height, fourCc, levels, block);
}

// Single 8-byte blocks. A DXT1 image needs one per 4 x 4 texels; a DXT5 image needs an alpha block
// followed by a colour block, which is why the tests pass kMixed + kRed for it.
const std::string kRed = Bytes({0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0});
const std::string kHalf = Bytes({0x80, 0x80, 0, 0, 0, 0, 0, 0});
const std::string kMixed = Bytes({0xFF, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55});

// Answers from the answers table and records each question as name#index. A name not in the table
// returns 1, which sends the material on to its next resolver.
class Resolver final : public PixMaterialReferenceResolver
{
public:
    int resolveMaterialMapReference(PixMaterial*, int mapIndex, const WChar* name, WChar* out, int capacity) override
    {
        asked.push_back(std::u16string(name) + u"#" + char16_t(u'0' + mapIndex));
        auto it = answers.find(name);
        if (it == answers.end())
            return 1;
        // Leaves one unit of the capacity for the terminator: with capacity 4, "real" is cut to
        // "rea". The copy below takes size + 1 units to include it.
        std::u16string text = it->second.substr(0, static_cast<size_t>(capacity - 1));
        std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(WChar));
        return 0;
    }
    // Only counts. The object does not delete itself, so a test can still read the count
    // afterwards and has to delete the resolver.
    void release() override { ++released; }
    void forgetMaterial(PixMaterial*) override { ++forgotten; }
    std::map<std::u16string, std::u16string> answers;
    std::vector<std::u16string> asked;
    int released = 0;
    int forgotten = 0;
};

// The recorders and the file system are members, so they outlive the destructor's body, in which
// the factory makes its last calls to them.
class ImpMaterial1Test : public ::testing::Test
{
protected:
    ImpMaterial1Test()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        SetLocalFileSystem(env, &fs);
        pox = StartMaterialFactory(env, vq.queue(), &textures, &fs, &tex);
        f = pox->factory();
    }
    ~ImpMaterial1Test() override
    {
        // The factory goes first, while the texture manager and the environment it was started
        // with still exist. The two checks come last so that they also count what this teardown
        // releases.
        f->destroy();
        tex->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(fs.openFiles(), 0);
        EXPECT_EQ(textures.made, textures.released);
    }
    // Map names without an extension name DDS files.
    void put(const std::u16string& name, const std::string& bytes)
    {
        // A dot anywhere in the name stops the suffix: "c" is stored as /Resources/c.dds,
        // "pic.png" as /Resources/pic.png.
        fs.putFile(u"/Resources/" + name + (name.find(u'.') == std::u16string::npos ? u".dds" : u""), bytes);
    }
    // The material comes back updated and with one reference, which the caller releases. Images
    // that still have to arrive need a pox->step() before isLoaded can be relied on.
    PixMaterial* withMaps(const WChar* color, const WChar* opacity = nullptr, const WChar* cutout = nullptr)
    {
        PixMaterial* m = f->newMaterial(u"m", StringId());
        m->setMapProp(MaterialColorMap, color);
        m->setMapProp(MaterialOpacityMap, opacity);
        m->setMapProp(MaterialCutoutMap, cutout);
        m->updateMaterial();
        return m;
    }

    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingTextureFactory textures;
    TestLogCapture log{u"Material"};
    PoxTexAssetManager* tex;
    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
};

// The get functions return 0 for a property that is set and 1 for an absent one, whose output they
// leave alone. The short forms cannot tell the two apart and give a default: false, 0, white
// without alpha, or the empty string.
TEST_F(ImpMaterial1Test, AbsentAgainstSet)
{
    PixMaterial* m = f->newMaterial(nullptr, StringId());
    EXPECT_EQ(std::u16string(m->name()), u"mat$anon");
    EXPECT_FALSE(m->anyPropSet());
    bool b = true;
    int i = 7;
    float x = 7.0f;
    u32 c = 7;
    const WChar* s = u"x";
    EXPECT_EQ(m->getBoolProp(MaterialLit, &b), 1);
    EXPECT_EQ(m->getIntProp(MaterialNumFrames, &i), 1);
    EXPECT_EQ(m->getFloatProp(MaterialAlpha, &x), 1);
    EXPECT_EQ(m->getColorProp(MaterialDiffuse, &c), 1);
    EXPECT_EQ(m->getMapProp(MaterialDetailMap, &s), 1);
    EXPECT_TRUE(b);  // untouched
    EXPECT_EQ(i, 7);
    EXPECT_FALSE(m->boolProp(MaterialLit));
    EXPECT_EQ(m->intProp(MaterialNumFrames), 0);
    EXPECT_EQ(m->floatProp(MaterialAlpha), 0.0f);
    EXPECT_EQ(m->colorProp(MaterialDiffuse), 0x00FFFFFFu);
    EXPECT_EQ(std::u16string(m->mapProp(MaterialDetailMap)), u"");

    // Presence is kept apart from the value, so setting false makes the property present:
    // getBoolProp then returns 0 and stores false.
    m->setBoolProp(MaterialLit, false);
    m->setIntProp(MaterialNumFrames, -3);
    m->setFloatProp(MaterialAlpha, 0.25f);
    m->setColorProp(MaterialDiffuse, 0x80102030);
    m->setMapProp(MaterialDetailMap, u"d");
    EXPECT_TRUE(m->anyPropSet());
    EXPECT_EQ(m->getBoolProp(MaterialLit, &b), 0);
    EXPECT_FALSE(b);
    // A null output asks for presence alone.
    EXPECT_EQ(m->getBoolProp(MaterialLit, nullptr), 0);
    EXPECT_EQ(m->getIntProp(MaterialNumFrames, &i), 0);
    EXPECT_EQ(i, -3);
    EXPECT_EQ(m->getFloatProp(MaterialAlpha, &x), 0);
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(m->getColorProp(MaterialDiffuse, &c), 0);
    EXPECT_EQ(c, 0x80102030u);
    EXPECT_EQ(m->getMapProp(MaterialDetailMap, &s), 0);
    EXPECT_EQ(std::u16string(s), u"d");
    // Map names are interned: the same text gives the same pointer.
    PixMaterial* other = f->newMaterialCopy(m);
    // Compares the pointers, not the texts.
    EXPECT_EQ(other->mapProp(MaterialDetailMap), m->mapProp(MaterialDetailMap));
    EXPECT_EQ(other->intProp(MaterialNumFrames), -3);
    EXPECT_EQ(std::u16string(other->name()), u"mat$anon");
    // The empty string clears a map.
    m->setMapProp(MaterialDetailMap, u"");
    EXPECT_EQ(m->getMapProp(MaterialDetailMap, &s), 1);
    m->releaseMaterial();
    other->releaseMaterial();
}

TEST_F(ImpMaterial1Test, OutOfRangeIndexesAreIgnoredAndLoggedOnce)
{
    PixMaterial* m = f->newMaterial(u"m", StringId());
    // One index below the table and two above it; the valid bool indexes end at 7.
    for (int index : {-1, 8, 1000}) {
        m->setBoolProp(index, true);
        EXPECT_EQ(m->getBoolProp(index, nullptr), 1);
        EXPECT_FALSE(m->boolProp(index));
    }
    m->setIntProp(6, 1);
    m->setFloatProp(4, 1.0f);
    m->setColorProp(-2, 1);
    m->setMapProp(5, u"x");
    EXPECT_EQ(m->intProp(6), 0);
    EXPECT_EQ(std::u16string(m->mapProp(5)), u"");
    EXPECT_FALSE(m->anyPropSet());
    m->setBoolProp(9, true);
    int lines = 0;
    for (const auto& l : log.lines)
        lines += l.message.find(u"bool property index") != std::u16string::npos ? 1 : 0;
    // The bad bool indexes above come in ten calls and may leave one line at most. Zero lines pass
    // as well, so the result does not depend on whether an earlier test has already used up the
    // single log line.
    EXPECT_LE(lines, 1);
    m->releaseMaterial();
}

// A drawmode property wins over everything. Without one, an opacity map gives blended, a cutout
// map chromakey, a colour map with alpha of its own blended, and anything else opaque.
TEST_F(ImpMaterial1Test, DrawModeTable)
{
    put(u"c", Dds(8, 8, "DXT1", 1, kRed));
    put(u"o", Dds(8, 8, "DXA5", 1, kHalf));
    put(u"x", Dds(8, 8, "DXA5", 1, kHalf));
    put(u"alpha", Dds(8, 8, "DXT5", 1, kMixed + kRed));
    struct Case
    {
        const WChar* color;
        const WChar* opacity;
        const WChar* cutout;
        int drawmode;  // -1 absent
        int expected;
    };
    const Case cases[] = {
        {u"c", nullptr, nullptr, -1, RenDrawModeOpaque},
        {u"c", u"o", nullptr, -1, RenDrawModeBlended},
        {u"c", nullptr, u"x", -1, RenDrawModeChromakey},
        {u"c", u"o", nullptr, RenDrawModeAdditive, RenDrawModeAdditive},
        {u"alpha", nullptr, nullptr, -1, RenDrawModeBlended},
        {u"alpha", nullptr, nullptr, RenDrawModeOpaque, RenDrawModeOpaque},
    };
    for (const Case& c : cases) {
        PixMaterial* m = f->newMaterial(u"m", StringId());
        m->setMapProp(MaterialColorMap, c.color);
        m->setMapProp(MaterialOpacityMap, c.opacity);
        m->setMapProp(MaterialCutoutMap, c.cutout);
        // Setting -1 would make the property present, so the absent cases must not call the setter
        // at all.
        if (c.drawmode >= 0)
            m->setIntProp(MaterialDrawModeProp, c.drawmode);
        m->updateMaterial();
        pox->step();
        EXPECT_TRUE(m->isLoaded());
        EXPECT_EQ(m->drawMode(), c.expected) << std::u16string(c.color).size() << " " << c.drawmode;
        m->releaseMaterial();
    }
    // Without a texture and without drawmode: opaque.
    PixMaterial* bare = f->newMaterial(u"bare", StringId());
    // The cutout map exists as a file, but without a colour map it does not lead to chromakey.
    bare->setMapProp(MaterialCutoutMap, u"x");
    bare->updateMaterial();
    EXPECT_EQ(bare->drawMode(), RenDrawModeOpaque);
    bare->releaseMaterial();
}

TEST_F(ImpMaterial1Test, FillRenderStateFlags)
{
    put(u"c", Dds(8, 8, "DXT1", 1, kRed));
    struct Case
    {
        const char* what;
        std::function<void(PixMaterial*)> set;
        u32 flags;
    };
    // What a material with nothing set gets, apart from lighting: culling, depth and fog count as
    // on while their properties are absent. Lighting is added per case because the unlit case and
    // later passes go without it.
    const u32 base = RenStateCullBackFaces | RenStateDepthWrite | RenStateDepthCompare | RenStateLinearFog;
    const Case cases[] = {
        {"defaults, lit absent = on", [](PixMaterial*) {}, base | RenStateLighting},
        {"unlit", [](PixMaterial* m) { m->setBoolProp(MaterialLit, false); }, base},
        {"blended: no depth write",
         [](PixMaterial* m) { m->setIntProp(MaterialDrawModeProp, RenDrawModeBlended); },
         (base & ~RenStateDepthWrite) | RenStateLighting | RenStateAlphaBlend},
        {"filter", [](PixMaterial* m) { m->setIntProp(MaterialDrawModeProp, RenDrawModeFilter); },
         (base & ~RenStateDepthWrite) | RenStateLighting | RenStateMultiplyBlend},
        {"additive", [](PixMaterial* m) { m->setIntProp(MaterialDrawModeProp, RenDrawModeAdditive); },
         (base & ~RenStateDepthWrite) | RenStateLighting | RenStateAdditiveBlend},
        {"chromakey writes depth", [](PixMaterial* m) { m->setIntProp(MaterialDrawModeProp, RenDrawModeChromakey); },
         base | RenStateLighting | RenStateAlphaTest},
        {"toon", [](PixMaterial* m) { m->setBoolProp(MaterialToon, true); }, base | RenStateLighting | 0x800},
        {"bool 7", [](PixMaterial* m) { m->setBoolProp(MaterialBool7, true); }, base | RenStateLighting | 0x1000},
        {"two-sided, no ztest, no zwrite, no fog",
         [](PixMaterial* m) {
             // Each of these takes away one flag of base (culling, depth compare, depth write and
             // fog), which leaves lighting alone.
             m->setBoolProp(MaterialTwoSided, true);
             m->setBoolProp(MaterialZTest, false);
             m->setBoolProp(MaterialZWrite, false);
             m->setBoolProp(MaterialFog, false);
         },
         RenStateLighting},
    };
    for (const Case& c : cases) {
        PixMaterial* m = f->newMaterial(u"m", StringId());
        m->setMapProp(MaterialColorMap, u"c");
        c.set(m);
        m->updateMaterial();
        pox->step();
        RenRenderState state;
        // Flags start as all ones and the colour as 0, so a field that fillRenderState failed to
        // write would show up in the comparisons.
        state.flags = 0xFFFFFFFF;
        state.color = 0;
        EXPECT_EQ(m->numPasses(), 1);
        EXPECT_EQ(m->fillRenderState(&state, 0), &state);
        EXPECT_EQ(state.flags, c.flags) << c.what;
        EXPECT_EQ(state.color, 0xFFFFFFFFu) << c.what;
        EXPECT_NE(state.texture[0], nullptr) << c.what;
        EXPECT_EQ(state.samplerOverride[0], 0xFF) << c.what;
        m->releaseMaterial();
    }
    // Filter mode and alpha; a later pass carries only the common flags.
    PixMaterial* m = f->newMaterial(u"m", StringId());
    m->setMapProp(MaterialColorMap, u"c");
    m->setIntProp(MaterialFilterMode, 3);
    m->setFloatProp(MaterialAlpha, 0.5f);
    m->updateMaterial();
    RenRenderState state;
    m->fillRenderState(&state, 0);
    // The filter mode lands in the low four bits and the upper four stay set: 3 gives 0xF3. Stage
    // 1 has no mode and keeps 0xFF, the value for an absent property.
    EXPECT_EQ(state.samplerOverride[0], 0xF3);
    EXPECT_EQ(state.samplerOverride[1], 0xFF);
    // Alpha goes to the top byte, rounded down: 0.5 of 255 is 127.5, stored as 0x7F. The other
    // three bytes stay white.
    EXPECT_EQ(state.color, 0x7FFFFFFFu);
    // Uses the same state object again, so this also shows that a later pass clears the texture
    // left by the first one.
    m->fillRenderState(&state, 1);
    EXPECT_EQ(state.flags, base);
    EXPECT_EQ(state.texture[0], nullptr);
    m->releaseMaterial();
}

// Variant 0 has a DXT1 detail map, variant 1 the same map with the light map property, variant 2 a
// DXT5 detail map. The last two are combined in a second texture stage; in variant 0 that stage
// stays empty although the detail map is loaded and has a size.
TEST_F(ImpMaterial1Test, DetailTexturesCombineOrReplace)
{
    put(u"c", Dds(8, 8, "DXT1", 1, kRed));
    put(u"d1", Dds(8, 8, "DXT1", 1, kRed));
    put(u"d5", Dds(8, 8, "DXT5", 1, kMixed + kRed));
    for (int variant = 0; variant < 3; ++variant) {
        PixMaterial* m = f->newMaterial(u"m", StringId());
        m->setMapProp(MaterialColorMap, u"c");
        m->setMapProp(MaterialDetailMap, variant == 2 ? u"d5" : u"d1");
        if (variant == 1)
            m->setBoolProp(MaterialLightMap, true);
        m->updateMaterial();
        pox->step();
        int w = 0, h = 0;
        EXPECT_EQ(m->getMapSize(MaterialDetailMap, &w, &h), 0);
        EXPECT_EQ(w, 8);
        // An absent map and an index outside the table both return 1. With the latter, null
        // outputs are accepted too.
        EXPECT_EQ(m->getMapSize(MaterialReflectivityMap, &w, &h), 1);
        EXPECT_EQ(m->getMapSize(-1, nullptr, nullptr), 1);
        RenRenderState state;
        m->fillRenderState(&state, 0);
        if (variant == 0) {
            EXPECT_EQ(state.texture[1], nullptr);
            EXPECT_EQ(state.flags & RenStateUseCombine, 0u);
        } else {
            EXPECT_NE(state.texture[1], nullptr);
            EXPECT_EQ(state.flags & RenStateUseCombine, RenStateUseCombine);
            // The expected settings of the two stages, four bytes each; the light map and the
            // detail map with alpha use different sets.
            const u8 light0[4] = {1, 2, 0, 0}, light1[4] = {4, 0, 3, 0};
            const u8 alpha0[4] = {3, 2, 3, 3}, alpha1[4] = {4, 0, 1, 0};
            EXPECT_EQ(std::memcmp(state.combine[0], variant == 1 ? light0 : alpha0, 4), 0) << variant;
            EXPECT_EQ(std::memcmp(state.combine[1], variant == 1 ? light1 : alpha1, 4), 0) << variant;
        }
        m->releaseMaterial();
    }
}

TEST_F(ImpMaterial1Test, ConfigureRendererIntoARecordingRenderer)
{
    put(u"c", Dds(8, 8, "DXT1", 1, kRed));
    PixMaterial* m = f->newMaterial(u"m", StringId());
    m->setMapProp(MaterialColorMap, u"c");
    m->setBoolProp(MaterialLit, true);
    m->setBoolProp(MaterialTwoSided, true);
    m->setFloatProp(MaterialAlpha, 0.5f);
    m->updateMaterial();
    RecordingRenderer r;
    m->configureRenderer(&r);
    // The whole list is compared, so the order of the calls counts as well as their values.
    // Two-sided appears as culling 0, and alpha 0.5 as 127.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"setTexture other", "setDrawMode 1", "setLightingMode 1",
                                                 "setAlpha 127", "setCullBackFaces 0", "setTextureTransform null"}));
    m->releaseMaterial();

    // A missing file: the default texture, unlit.
    PixMaterial* missing = withMaps(u"none");
    pox->step();
    EXPECT_TRUE(missing->isLoaded());
    RecordingRenderer r2;
    missing->configureRenderer(&r2);
    // Stops the test here if calls are missing, since the lines below index into the list.
    ASSERT_GE(r2.calls.size(), 3u);
    EXPECT_NE(r2.lastTexture, nullptr);
    EXPECT_EQ(r2.calls[1], "setDrawMode 1");
    EXPECT_EQ(r2.calls[2], "setLightingMode 0");
    // The default texture is 8 x 8 of zeros, nearest filtering.
    EXPECT_TRUE(textures.has("createTexture 8x8 format 5 wrap 1 mip 0 -> #1"));
    EXPECT_TRUE(textures.has("#1 setFilterMode 0"));
    missing->releaseMaterial();
}

// A map name of '#' and eight hex digits is a colour rather than a file: the material makes a 4 x
// 4 texture from it during updateMaterial, so its size is known before the first step.
TEST_F(ImpMaterial1Test, HashColourTextureWithoutFileAccess)
{
    PixMaterial* m = withMaps(u"#ff204080");
    EXPECT_TRUE(fs.reads().empty());
    int w = 0, h = 0;
    EXPECT_EQ(m->getMapSize(MaterialColorMap, &w, &h), 0);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    // The number is 2 because the default texture was made first and is #1.
    EXPECT_TRUE(textures.has("createTexture 4x4 format 6 wrap 1 mip 0 -> #2"));
    EXPECT_TRUE(textures.has("#2 upload 0,0 4x4 to 0,0 format 6 first 00204080"));
    pox->step();
    EXPECT_TRUE(m->isLoaded());
    EXPECT_EQ(m->drawMode(), RenDrawModeOpaque);
    m->releaseMaterial();
}

// A leading ':' marks a name as symbolic. Resolvers get the name without the colon, together with
// the map index, in the order they were added, until one returns 0.
TEST_F(ImpMaterial1Test, SymbolicMapsGoThroughAtMostTwoResolvers)
{
    put(u"real", Dds(8, 8, "DXT1", 1, kRed));
    auto* first = new Resolver;
    auto* second = new Resolver;
    auto* third = new Resolver;
    second->answers[u"other"] = u"real";
    PixMaterial* m = f->newMaterial(u"m", StringId());
    EXPECT_EQ(m->addReferenceResolver(first), 0);
    // Adding the same resolver twice is refused with 1, and so is a third one when two are in
    // place.
    EXPECT_EQ(m->addReferenceResolver(first), 1);
    EXPECT_EQ(m->addReferenceResolver(second), 0);
    EXPECT_EQ(m->addReferenceResolver(third), 1);
    m->setMapProp(MaterialColorMap, u":other");
    m->updateMaterial();
    pox->step();
    EXPECT_EQ(first->asked, (std::vector<std::u16string>{u"other#0"}));
    EXPECT_EQ(second->asked, (std::vector<std::u16string>{u"other#0"}));
    EXPECT_TRUE(third->asked.empty());
    EXPECT_TRUE(log.has(u"Material m uses symbolic reference :other for map 0\n"));
    int w = 0;
    EXPECT_EQ(m->getMapSize(MaterialColorMap, &w, nullptr), 0);
    EXPECT_EQ(w, 8);

    // Unresolved: the material draws with the default texture.
    second->answers.clear();
    // Each updateMaterial resolves the names again, so the emptied table takes effect here. The
    // failure is known at once, and the material counts as loaded without a step.
    m->updateMaterial();
    EXPECT_TRUE(log.has(u"Material m map 0 reference :other could not be resolved.\n"));
    EXPECT_TRUE(m->isLoaded());  // fileNotFound
    EXPECT_EQ(m->removeReferenceResolver(first), 0);
    // Removal releases the resolver immediately; removing it again finds nothing and returns 1.
    EXPECT_EQ(first->released, 1);
    EXPECT_EQ(m->removeReferenceResolver(first), 1);
    m->releaseMaterial();
    // The remaining resolver must have been released by the time the material is destroyed, which
    // is at the second step after its last reference went. The deletes come after that, as the
    // material could call its resolver until then.
    pox->step();
    pox->step();
    EXPECT_EQ(second->released, 1);
    delete first;
    delete second;
    delete third;
}

TEST_F(ImpMaterial1Test, SharedTexturesIdleCacheAndPurge)
{
    put(u"c", Dds(64, 64, "DXT1", 1, kRed));
    put(u"o", Dds(64, 64, "DXA5", 1, kHalf));
    PixMaterial* a = withMaps(u"c", u"o");
    // Differs from the first material only in the case of the name, and still shares its texture:
    // one entry, one texture made.
    PixMaterial* b = withMaps(u"C", u"o");
    EXPECT_EQ(pox->diffuseAlphaCount(), 1);
    EXPECT_EQ(textures.count("createCompressedTexture 64x64 kind 3"), 1);
    a->releaseMaterial();
    // A texture becomes idle when its last user lets go, not its first: b still holds it here.
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 0);
    b->releaseMaterial();
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 1);
    // Taken again from the idle list without a new texture.
    PixMaterial* c = withMaps(u"c", u"o");
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 0);
    EXPECT_EQ(textures.count("createCompressedTexture 64x64 kind 3"), 1);
    c->releaseMaterial();
    // Taken before the purge, so that the check below measures the purge alone and not textures
    // released earlier.
    const int released = textures.released;
    pox->purgeCachedAssets();
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 0);
    EXPECT_EQ(pox->diffuseAlphaCount(), 0);
    EXPECT_EQ(textures.released, released + 1);
}

// The count goes from 1 to 2 with holdMaterial and back to 0 with two releases. The last one moves
// the material from materialCount to releasedCount at once; the first step leaves it there and the
// second destroys it.
TEST_F(ImpMaterial1Test, ReleasedMaterialsAreDestroyedTwoStepsLater)
{
    PixMaterial* m = f->newMaterial(u"gone", StringId());
    m->holdMaterial();
    EXPECT_EQ(m->referenceCount(), 2);
    m->releaseMaterial();
    EXPECT_EQ(pox->materialCount(), 1);
    EXPECT_EQ(pox->releasedCount(), 0);
    m->releaseMaterial();
    char handle[16];
    // Repeats the log's form of a handle, the low 32 bits of the address as eight hex digits. Only
    // the pointer's value is used here, not the object.
    std::snprintf(handle, sizeof handle, "%08x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(m)));
    const std::u16string h(handle, handle + std::strlen(handle));
    EXPECT_TRUE(log.has(u"releasing material " + h + u" (gone)\n"));
    EXPECT_TRUE(log.has(u"material " + h + u" (gone) has no references; freed\n"));
    EXPECT_EQ(pox->materialCount(), 0);
    EXPECT_EQ(pox->releasedCount(), 1);
    pox->step();
    EXPECT_EQ(pox->releasedCount(), 1);
    pox->step();
    EXPECT_EQ(pox->releasedCount(), 0);
}

TEST_F(ImpMaterial1Test, MissingAndRefusedFilesEndAsFileNotFound)
{
    // Stored without put, so the file lies outside /Resources. It exists, which means that only a
    // refusal can keep the two names that point to it from loading.
    fs.putFile(u"/secret.dds", Dds(8, 8, "DXT1", 1, kRed));
    for (const WChar* name : {u"none", u"../secret", u"/secret.dds"}) {
        PixMaterial* m = withMaps(name);
        pox->step();
        EXPECT_TRUE(m->isLoaded());
        EXPECT_EQ(m->drawMode(), RenDrawModeOpaque);
        RenRenderState state;
        m->fillRenderState(&state, 0);
        EXPECT_EQ(state.flags & RenStateLighting, 0u);  // fileNotFound: unlit
        m->releaseMaterial();
    }
    // It is not enough that the load fails: no read may even have been tried with such a path.
    for (const auto& r : fs.reads())
        EXPECT_EQ(r.find(u"secret"), std::u16string::npos);
}

TEST_F(ImpMaterial1Test, ClearingAMapPutsBackItsTexture)
{
    put(u"c", Dds(8, 8, "DXT1", 1, kRed));
    PixMaterial* m = withMaps(u"c");
    EXPECT_EQ(pox->diffuseAlphaCount(), 1);
    m->setMapProp(MaterialColorMap, u"");
    // The change takes effect here, not in setMapProp. The texture is not destroyed but moves to
    // the idle list, from where another material can take it.
    m->updateMaterial();
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 1);
    EXPECT_TRUE(m->isLoaded());  // fileNotFound without a colour map
    m->releaseMaterial();
}

// Sides of 2 and 12 are refused, while other tests load images of 8, 64 and 1024. A refused image
// leaves the material loaded and opaque, and no compressed texture is made for it.
TEST_F(ImpMaterial1Test, CombinedImagesOfWrongSidesAreRejected)
{
    put(u"small", Dds(2, 2, "DXT1", 1, kRed));
    put(u"odd", Dds(12, 8, "DXT1", 1, kRed));
    PixMaterial* m = withMaps(u"small");
    EXPECT_TRUE(log.has(u"The generated DDS data for small:: has dimesions 2,2, which is wrong!\n"));
    PixMaterial* odd = withMaps(u"odd");
    EXPECT_TRUE(log.has(u"The generated DDS data for odd:: has dimesions 12,8, which is wrong!\n"));
    pox->step();
    for (PixMaterial* x : {m, odd}) {
        EXPECT_TRUE(x->isLoaded());
        EXPECT_EQ(x->drawMode(), RenDrawModeOpaque);
        x->releaseMaterial();
    }
    EXPECT_EQ(textures.count("createCompressedTexture"), 0);
}

TEST_F(ImpMaterial1Test, IdleCachesKeepAtMostTheirLimits)
{
    // Combined 1024 x 1024 DXT5 textures take 1 MiB each: four fit the 4 MiB idle limit.
    const std::u16string names[] = {u"t0", u"t1", u"t2", u"t3", u"t4"};
    for (const auto& n : names)
        put(n, Dds(1024, 1024, "DXT5", 1, kMixed + kRed));
    // Each material is released before the next is made, so its texture goes idle right away. The
    // fifth takes the idle total to 5 MiB, and t0 has to go.
    for (const auto& n : names)
        withMaps(n.c_str())->releaseMaterial();
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 4);
    EXPECT_EQ(pox->diffuseAlphaCount(), 4);
    // The oldest went first: t0 is made anew.
    const int made = textures.made;
    // Taking t4 from the idle list and putting it back makes no texture, which proves it was still
    // cached.
    withMaps(u"t4")->releaseMaterial();
    EXPECT_EQ(textures.made, made);
    withMaps(u"t0")->releaseMaterial();
    EXPECT_EQ(textures.made, made + 1);
    // Detail textures: 2 MiB (two 1024 x 1024 DXT5 images).
    for (int i = 0; i < 3; ++i) {
        PixMaterial* m = f->newMaterial(u"d", StringId());
        // A colour name keeps image files out of the combined cache here, so the large images
        // count against the detail limit alone: three make 3 MiB, and two remain.
        m->setMapProp(MaterialColorMap, u"#ff000000");
        m->setMapProp(MaterialDetailMap, names[i].c_str());
        m->updateMaterial();
        m->releaseMaterial();
    }
    EXPECT_EQ(pox->idleDetailCount(), 2);
}

// A PNG works as a colour map on its own and becomes a plain texture, even at 2 x 1. Together with
// an opacity map the load fails, and the material falls back to opaque.
TEST_F(ImpMaterial1Test, ImageFileColourMapsAloneAreRead)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/alpha2x1.png", std::ios::binary);
    std::stringstream png;
    png << in.rdbuf();
    // Ends the test here when the data file cannot be read, instead of letting an empty image fail
    // later in a less obvious way.
    ASSERT_FALSE(png.str().empty());
    put(u"pic.png", png.str());
    put(u"o", Dds(8, 8, "DXA5", 1, kHalf));
    PixMaterial* alone = withMaps(u"pic.png");
    pox->step();
    EXPECT_TRUE(textures.has("createTexture 2x1 format 5 wrap 1 mip 0 -> #2"));
    EXPECT_EQ(alone->drawMode(), RenDrawModeBlended);  // the image has alpha
    PixMaterial* paired = withMaps(u"pic.png", u"o");
    pox->step();
    EXPECT_TRUE(paired->isLoaded());
    EXPECT_EQ(paired->drawMode(), RenDrawModeOpaque);  // failed load
    alone->releaseMaterial();
    paired->releaseMaterial();
}

// Reports every movie as ready, so the first configureRenderer can already use the movie's
// texture.
class Movies final : public RecordingMovieManager
{
public:
    bool movieReady(PixRenTexture*) override { return true; }
};

TEST_F(ImpMaterial1Test, MovieMapsDrawTheMovieTexture)
{
    // The content is no image, so a correct texture below can only have come from the movie
    // manager.
    put(u"screen.mov.jpg", std::string("not a picture"));
    Movies movies;
    // The placeholder serves as the movie's texture because its pointer is known. r.watched is set
    // to the same one, and the recorder then writes "watched" for it where it would write "other".
    movies.texture = tex->placeholder();
    env->setVariable(GetStringId(u"MovieManager"), static_cast<PixTexMovieManager*>(&movies));
    PixMaterial* m = f->newMaterialWithTextureProvider(u"p", nullptr, StringId());
    m->setMapProp(MaterialColorMap, u"Screen.MOV.jpg");
    m->updateMaterial();
    RecordingRenderer r;
    r.watched = tex->placeholder();
    m->configureRenderer(&r);
    // The movie manager is asked with the map name in lower case, whatever case the material was
    // given.
    EXPECT_EQ(movies.asked, GetStringId(u"screen.mov.jpg"));
    EXPECT_EQ(r.calls[0], "setTexture watched");
    m->releaseMaterial();
}

// A name made from a path drops the directory, and the space and the '#' become underscores.
// newMaterialFromTexture adds a suffix as well, L1 for lit and not two-sided.
TEST_F(ImpMaterial1Test, SteppableLinesAndNamesFromTextures)
{
    put(u"dir/Brick Wall#1", Dds(8, 8, "DXT1", 1, kRed));
    PixMaterial* a = f->newMaterialFromTexture(u"dir/Brick Wall#1", true, false, StringId());
    EXPECT_EQ(std::u16string(a->name()), u"Brick_Wall_1L1");
    EXPECT_TRUE(a->boolProp(MaterialFog));
    PixMaterial* b = f->newMaterialFromTextureFile(u"dir/Brick Wall#1", 0, StringId());
    EXPECT_EQ(std::u16string(b->name()), u"Brick_Wall_1");
    // The path does not end in .jpg, so it is used as the opacity map too.
    EXPECT_EQ(std::u16string(b->mapProp(MaterialOpacityMap)), u"dir/Brick Wall#1");
    EXPECT_EQ(pox->steppableCount(), 2);
    bool added = false;
    // Matches only the start of the line, because the address that follows differs from run to
    // run.
    for (const auto& l : log.lines)
        added = added || l.message.rfind(u"addSteppableMaterial( 0x", 0) == 0;
    EXPECT_TRUE(added);
    pox->step();
    // One step completes both loads, and materials with nothing left to wait for leave the list.
    EXPECT_EQ(pox->steppableCount(), 0);
    EXPECT_TRUE(log.has(u"Material::onRenTextureUpdateComplete for Brick_Wall_1L1\n"));
    a->releaseMaterial();
    b->releaseMaterial();
}

TEST_F(ImpMaterial1Test, ADomainsEndReleasesItsMaterials)
{
    StdFidImpl* manager = FidProcessManager();
    unsigned id = 0;
    {
        // Making a domain and ending it are both done inside a system scope; the braces keep the
        // scope away from the code that runs in the new domain.
        FidSystemScope system;
        id = manager->newFid(0x20001);
    }
    {
        // Allocations inside a domain go to its heap through the process store, and that heap is
        // gone before the domain's watchers hear of its end.
        PixStore* previous = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        void* token = FidPushEntry(id);
        PixMaterial* m = f->newMaterial(u"domain", StringId());
        // Leaves two references that nobody releases. The end of the domain must remove the
        // material in spite of them.
        m->holdMaterial();
        // Undone in reverse order: first out of the domain, then back to the store saved above.
        FidPopEntry(token);
        SetDefaultStore(previous);
    }
    EXPECT_EQ(pox->materialCount(), 1);
    {
        FidSystemScope system;
        manager->terminateFid(id);
    }
    EXPECT_EQ(pox->materialCount(), 0);
    // The material does not wait for two steps as a released one does; it is gone from both counts
    // when terminateFid returns.
    EXPECT_EQ(pox->releasedCount(), 0);
}

} // namespace

namespace {

TEST_F(ImpMaterial1Test, ModelRecordsBroadcastPurgeAndTheEnvironment)
{
    put(u"bark", Dds(64, 64, "DXT1", 1, kRed));
    // Zeroed, so the four map names that are not filled in stay empty, and empty names leave their
    // properties absent.
    ModelMaterialRecord record{};
    const std::u16string name(32, u'n');  // fills the field: no terminator
    std::copy(name.begin(), name.end(), record.name);
    record.lit = 1;
    record.lightMap = 1;
    const std::u16string bark = u"bark";
    std::copy(bark.begin(), bark.end(), record.maps[MaterialColorMap]);
    PixMaterial* m = f->newMaterialFromModelRecord(&record, GetStringId(u"tree"));
    EXPECT_EQ(std::u16string(m->name()), name);
    EXPECT_TRUE(m->boolProp(MaterialLit));
    EXPECT_FALSE(m->boolProp(MaterialTwoSided));
    // The record's flags are set even when they are 0: two-sided is present with the value false,
    // not absent.
    EXPECT_EQ(m->getBoolProp(MaterialTwoSided, nullptr), 0);
    EXPECT_TRUE(m->boolProp(MaterialLightMap));
    EXPECT_EQ(std::u16string(m->mapProp(MaterialColorMap)), u"bark");
    EXPECT_EQ(m->getMapProp(MaterialOpacityMap, nullptr), 1);
    m->releaseMaterial();
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 1);

    SetMaterialFactory(pox, env);
    // What comes back is the PixMaterialFactory side of the object that was put in.
    EXPECT_EQ(GetMaterialFactory(env), f);
}

} // namespace

namespace {

TEST(MaterialFactoryBroadcastTest, PurgeCachedAssetsEmptiesTheIdleCaches)
{
    FidEnableFidsInThread();
    PoxBroadcaster1* broadcaster = NewBroadcaster1();
    broadcaster->setRunMode(RunModeOperating);
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    // The broadcaster is in the environment before start() runs, so the factory can find it there.
    henv->environment()->setVariable(BroadcasterEnvName, broadcaster, true);
    RecordingTextureFactory textures;
    PoxMaterialFactory* pox = NewImpMaterialFactory1();
    pox->setEnvironment(henv->environment());
    pox->setRenTextureFactory(&textures);
    pox->start();
    PixMaterial* m = pox->factory()->newMaterial(u"m", StringId());
    // A colour name needs no file, so this factory runs without a file system or a texture asset
    // manager.
    m->setMapProp(MaterialColorMap, u"#ff336699");
    m->updateMaterial();
    m->releaseMaterial();
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 1);
    broadcaster->broadcastMessage(BroadcastTextWord(u"somethingElse"), 0);
    // A broadcast with another word must leave the cache alone.
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 1);
    broadcaster->broadcastMessage(BroadcastTextWord(u"purgeCachedAssets"), 0);
    EXPECT_EQ(pox->idleDiffuseAlphaCount(), 0);
    // Checked before destroy, so it is the broadcast itself that released every texture made.
    EXPECT_EQ(textures.released, textures.made);
    // The factory is destroyed while the broadcaster and the environment it was given still exist.
    pox->factory()->destroy();
    broadcaster->setRunMode(RunModeFrozen);
    henv->deleteMe();
}

} // namespace
