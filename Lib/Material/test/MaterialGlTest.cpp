// End to end on Mesa's llvmpipe (headless EGL): a material of a DXT1 colour map and a DXA5 opacity
// map read from an in-memory file system is combined, uploaded compressed, and drawn blended over
// the background with its own render state.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gra/GraImageFile.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "Tex/TexAssetManager.h"

#include "../../Ren/test/GlHeadlessFixture.h"
#include "DdsTestImage.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 64;
constexpr int H = 48;

class MaterialGlTest : public GlHeadlessFixture
{
protected:
    void SetUp() override
    {
        if (!openHeadlessPlatform(W, H))
            return;
        core = static_cast<GlRenderCore*>(platform->makeRenderCore(nullptr));
        core->setRunMode(RunModeOperating);
        core->setViewport(0, 0, W, H);
        gCore = core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCore; });
        vbufOwner = NewRenVbufFactory();
        vbufOwner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
        core->setVbufFactory(vbufOwner->asFactory());
        henv = NewHashingEnvironment();
        tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(core);
        tex->setEnvironment(henv->environment());
        tex->setRunMode(RunModeOperating);
        pox = NewImpMaterialFactory1();
        pox->setRootPath(u"Resources/");
        pox->setEventQueue(vq.queue());
        pox->setTexAssetManager(tex->manager());
        pox->setRenTextureFactory(core);
        pox->setFileSystem(&fs);
        pox->start();
    }
    void TearDown() override
    {
        if (!platform)
            return;
        pox->factory()->destroy();
        tex->deleteMe();
        henv->deleteMe();
        RenFlushReleasedBuffers();
        core->setRunMode(RunModeFrozen);
        delete vbufOwner;
        RenSetRenderCoreLookup(nullptr);
        delete core;
        platform->closePlatform();
        delete platform;
        RenClearEntryPoints();
    }
    std::vector<u8> readWindow()
    {
        platform->makeCurrent();
        std::vector<u8> pixels(W * H * 4);
        RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        RenGl.glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    // With ZAMTA_SAVE_SCREENSHOTS set, the window's pixels (bottom row first) as a PNG file.
    static void saveScreenshot(const std::vector<u8>& pixels, const char16_t* name)
    {
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS") == nullptr)
            return;
        GrasterDesc view;
        view.width = W;
        view.height = H;
        view.setFormat(GraFormatRgba);
        view.stride = W * 4;
        view.data = const_cast<u8*>(pixels.data());
        PoGraster* copy = NewGrasterCopy(view, GetStringId(u"screenshot"));
        GraSaveGraster(copy, name, true, 0);
        copy->deleteMe();
    }

    // A quad of the left half of the window, of the vertex colour `color` (bytes R, G, B, A in
    // memory), with texture coordinates.
    PixRenBbuf* leftHalf(u32 color = 0xFFFFFFFF)
    {
        struct Vertex
        {
            float x, y, z;
            u32 color;
            float u, v;
        };
        PixRenVbufFactory* factory = vbufOwner->asFactory();
        PixRenUpdatableVbuf* vbuf =
            factory->newVbuf(4, RenVertexPosition | RenVertexColor | RenVertexTexCoord0, __FILE__, __LINE__);
        const Vertex v[4] = {{0, 0, 0, color, 0, 0},
                             {0.5f, 0, 0, color, 1, 0},
                             {0.5f, static_cast<float>(H), 0, color, 1, 1},
                             {0, static_cast<float>(H), 0, color, 0, 1}};
        std::memcpy(vbuf->beginUpdate(), v, sizeof v);
        vbuf->setNumVertices(4);
        vbuf->endUpdate();
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
        const RenVertexIndex indexes[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(ibuf->beginUpdate(), indexes, sizeof indexes);
        ibuf->setNumIndexes(6);
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->endUpdate();
        PixRenBbuf* bbuf = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
        vbuf->release();
        ibuf->release();
        return bbuf;
    }

    static inline GlRenderCore* gCore = nullptr;
    PixRenVbufFactoryOwner* vbufOwner = nullptr;
    GlRenderCore* core = nullptr;
    PoxHashingEnvironment* henv = nullptr;
    VirtualQueue vq;
    MemFileSystem fs;
    PoxTexAssetManager* tex = nullptr;
    PoxMaterialFactory* pox = nullptr;
};

TEST_F(MaterialGlTest, Dxt1WithDxa5DrawsBlended)
{
    if (!platform)
        return;
    // Pure red colour blocks; alpha blocks of a constant 0x80.
    const std::string red = {'\x00', '\xF8', '\x00', '\xF8', 0, 0, 0, 0};
    const std::string half = {'\x80', '\x80', 0, 0, 0, 0, 0, 0};
    fs.putFile(u"/Resources/wall.dds", DdsTestImage(16, 16, "DXT1", 1, red));
    fs.putFile(u"/Resources/wall_a.dds", DdsTestImage(16, 16, "DXA5", 1, half));
    PixMaterial* m = pox->factory()->newMaterial(u"wall", StringId());
    m->setMapProp(MaterialColorMap, u"wall");
    m->setMapProp(MaterialOpacityMap, u"wall_a");
    m->setBoolProp(MaterialLit, false);
    m->setBoolProp(MaterialTwoSided, true);
    m->setBoolProp(MaterialZTest, false);
    m->setBoolProp(MaterialFog, false);
    m->updateMaterial();
    pox->step();
    ASSERT_TRUE(m->isLoaded());
    ASSERT_EQ(m->drawMode(), RenDrawModeBlended);
    int w = 0, h = 0;
    ASSERT_EQ(m->getMapSize(MaterialColorMap, &w, &h), 0);
    EXPECT_EQ(w, 16);

    RenRenderState state;
    m->fillRenderState(&state, 0);
    ASSERT_NE(state.texture[0], nullptr);
    EXPECT_TRUE(state.texture[0]->isCompressed());
    EXPECT_EQ(state.flags & RenStateAlphaBlend, RenStateAlphaBlend);

    ASSERT_TRUE(core->beginFrame());
    core->setOrthographicRect(0.0f, 1.0f, static_cast<float>(H), 0.0f, -1.0f, 1.0f);
    core->clearColorAndDepth(0x0000FF);
    core->applyPassState(state);
    const Triple a(0, 0, 0), b(1, 0, 0), c(1, H, 0), d(0, H, 0);
    core->drawQuad(&a, &b, &c, &d);
    core->endFrame();
    const std::vector<u8> pixels = readWindow();
    const u8* p = &pixels[((H / 2) * W + W / 2) * 4];
    // Half red over blue.
    EXPECT_NEAR(p[0], 128, 6);
    EXPECT_NEAR(p[1], 0, 6);
    EXPECT_NEAR(p[2], 127, 6);
    saveScreenshot(pixels, u"/tmp/zamta-material-blended.png");
    // The same material as the pass source of a bundle over the left half of the window.
    PixRenBbuf* quad = leftHalf();
    ASSERT_TRUE(core->beginFrame());
    core->setOrthographicRect(0.0f, 1.0f, static_cast<float>(H), 0.0f, -1.0f, 1.0f);
    core->clearColorAndDepth(0x0000FF);
    EXPECT_EQ(core->drawBbuf(quad, m), 6);
    core->endFrame();
    const std::vector<u8> drawn = readWindow();
    const u8* left = &drawn[((H / 2) * W + W / 4) * 4];
    const u8* right = &drawn[((H / 2) * W + 3 * W / 4) * 4];
    EXPECT_NEAR(left[0], 128, 6);
    EXPECT_NEAR(left[2], 127, 6);
    EXPECT_EQ(right[0], 0);
    EXPECT_EQ(right[2], 255);
    saveScreenshot(drawn, u"/tmp/zamta-material-bundle.png");
    quad->release();
    m->releaseMaterial();
}

// A material described by a script table, as the decals and the weather describe theirs: unlit, its
// colour map read from the file system, drawn over a quad of coloured vertices. The script language
// has no booleans (0 is false, 1 true).
class MaterialTableGlTest : public MaterialGlTest
{
protected:
    void SetUp() override
    {
        MaterialGlTest::SetUp();
        if (!platform)
            return;
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(henv->environment());
        engine->setName(StringId(u"MaterialTableGlTest"));
        engine->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        if (engine != nullptr)
            engine->deleteMe();
        MaterialGlTest::TearDown();
    }
    // The pixel in the middle of the left half after drawing the table's material over it.
    std::vector<u8> drawTable(const std::string& code, u32 vertexColor)
    {
        ScriptValue table;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&table, ("return " + code).c_str(), 0, "t"), 0);
        WChar error[200] = {};
        PixMaterial* m = MakeMaterialFromScriptValue(table, pox->factory(), error, 200, StringId(u"MaterialTableGlTest"));
        EXPECT_NE(m, nullptr);
        if (m == nullptr)
            return {};
        pox->step();
        EXPECT_TRUE(m->isLoaded());
        PixRenBbuf* quad = leftHalf(vertexColor);
        EXPECT_TRUE(core->beginFrame());
        core->setOrthographicRect(0.0f, 1.0f, static_cast<float>(H), 0.0f, -1.0f, 1.0f);
        core->clearColorAndDepth(0x0000FF);
        EXPECT_EQ(core->drawBbuf(quad, m), 6);
        core->endFrame();
        const std::vector<u8> pixels = readWindow();
        quad->release();
        m->releaseMaterial();
        const u8* p = &pixels[((H / 2) * W + W / 4) * 4];
        return {p[0], p[1], p[2]};
    }

    PoxScriptLuaEngine1* engine = nullptr;
};

TEST_F(MaterialTableGlTest, UnlitTableMaterialDrawsTheTextureTimesTheVertexColour)
{
    if (!platform)
        return;
    // Colour blocks of 565 0xC67F: S3TC widens by repeating the top bits, (198, 207, 255).
    const std::string pale = {'\x7F', '\xC6', '\x7F', '\xC6', 0, 0, 0, 0};
    fs.putFile(u"/Resources/tile.dds", DdsTestImage(4, 4, "DXT1", 3, pale));
    // Vertices of (128, 255, 128): the fixed-function modulate gives each channel's product / 255.
    const u32 green = 0xFF80FF80;
    struct Case
    {
        const char* what;
        const char* table;
        int red, greenChannel, blue;
    };
    const Case cases[] = {
        {"found", "{ colormap = 'tile', lit = 0, twosided = 1, fog = 0, ztest = 0 }", 99, 207, 128},
        // A map that is not there draws with the factory's default texture, all of whose texels are 0.
        {"missing", "{ colormap = 'nothere', lit = 0, twosided = 1, fog = 0, ztest = 0 }", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::vector<u8> p = drawTable(c.table, green);
        ASSERT_EQ(p.size(), 3u) << c.what;
        EXPECT_NEAR(p[0], c.red, 3) << c.what;
        EXPECT_NEAR(p[1], c.greenChannel, 3) << c.what;
        EXPECT_NEAR(p[2], c.blue, 3) << c.what;
    }
}

} // namespace
