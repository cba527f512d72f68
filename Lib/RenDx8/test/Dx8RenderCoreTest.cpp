// The Direct3D 8 render core on a recording platform and device: the state cache and its groups,
// lights and projection constants, the sorter's layout grouping, immediate-mode buffers, read-back
// and screenshots, and lost devices.
#include "RenDx8/Dx8RenderCore.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "RecordingDx8Device.h"
#include "RecordingDx8ShaderAssembler.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Every unlit shader and every lit one for all light counts.
std::string ShaderFile()
{
    std::string text;
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 2; ++c) {
            const std::string tc = std::to_string(t) + std::to_string(c);
            text += "## BEGIN_VS(0" + tc + "000)\nunlit\n## END_VS\n";
            for (int p = 0; p <= 3; ++p)
                for (int s = 0; s + p <= 3; ++s)
                    text += "## BEGIN_VS(0" + tc + "1" + std::to_string(p) + std::to_string(s) + ")\nlit\n## END_VS\n";
        }
    return text;
}

PixRenderCore* gLookupCore = nullptr;

class Dx8CoreTest : public ::testing::Test
{
protected:
    Dx8CoreTest()
    {
        FidEnableFidsInThread();
        namespace fs = std::filesystem;
        root = fs::path(testing::TempDir()) / "dx8-core-root";
        fs::create_directories(root / "resources" / "ren");
        std::ofstream(root / "resources" / "ren" / "vshaders.cga") << ShaderFile();
        std::ofstream(root / "resources" / "ren" / "vtoons.cga") << "## BEGIN_VS(000000)\ntoon\n## END_VS\n";
        previousRoot = ZamtaRootPath();
        const std::string narrow = root.string();
        SetZamtaRootPath(std::u16string(narrow.begin(), narrow.end()).c_str());
        Dx8SetShaderAssembler(&assembler);
        open(RenPlatformDx8DevicePresent);
    }
    ~Dx8CoreTest() override
    {
        close();
        Dx8SetShaderAssembler(nullptr);
        Dx8SetScreenshotSaver(nullptr);
        SetZamtaRootPath(previousRoot.c_str());
    }
    void open(u32 flags)
    {
        char error[64];
        ASSERT_EQ(platform->openPlatform(&window, error, sizeof error, flags), 0) << error;
        core = static_cast<Dx8RenderCore*>(platform->makeRenderCore(nullptr));
        ASSERT_NE(core, nullptr);
        core->startOperating();
        core->setViewport(0, 0, 640, 480);
    }
    void close()
    {
        if (!core) return;
        core->stopOperating();
        delete core;
        core = nullptr;
        delete platform;
        platform = nullptr;
    }
    // The recorded name of the immediate buffer of a stride.
    std::string immediateBuffer(int stride)
    {
        const std::string prefix = "CreateVertexBuffer(" + std::to_string(stride * 128) + ", ";
        const int i = dx.find(prefix);
        return i < 0 ? "" : dx.calls[static_cast<size_t>(i)].substr(dx.calls[static_cast<size_t>(i)].rfind(' ') + 1);
    }

    RecordingDx8 dx;
    RecordingDx8Source source{&dx, &Dx8MakeRenderCore};
    RecordingDx8ShaderAssembler assembler;
    TestLogCapture log{u"Graphics"};
    std::filesystem::path root;
    std::u16string previousRoot;
    int window = 0;
    PoDx8Platform* platform = NewDx8Platform();
    Dx8RenderCore* core = nullptr;
};

TEST_F(Dx8CoreTest, AnUnchangedStateIsNeverSentTwiceAndGroupsFollowTheirBits)
{
    ASSERT_TRUE(core->beginFrame());
    RenRenderState state;
    state.flags = RenStateDepthCompare | RenStateDepthWrite | RenStateCullBackFaces;
    ASSERT_TRUE(core->applyState(state));
    // The first application sends every group once.
    EXPECT_TRUE(dx.has("SetRenderState(7, 1)"));
    EXPECT_TRUE(dx.has("SetRenderState(14, 1)"));
    EXPECT_TRUE(dx.has("SetRenderState(23, 4)"));
    EXPECT_TRUE(dx.has("SetRenderState(22, 2)"));
    EXPECT_TRUE(dx.has("SetRenderState(137, 0)"));  // fixed-function lighting off
    EXPECT_TRUE(dx.has("SetRenderState(26, 0)"));   // 32-bit display: no dithering
    dx.calls.clear();
    ASSERT_TRUE(core->applyState(state));
    EXPECT_TRUE(dx.calls.empty());

    struct Step
    {
        u32 add;
        u32 remove;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {RenStateWireframe, 0, {"SetRenderState(8, 2)"}},
        {RenStateCullOtherWinding, 0, {"SetRenderState(22, 3)"}},
        {0, RenStateCullOtherWinding | RenStateCullBackFaces, {"SetRenderState(22, 1)"}},
        {RenStateAlphaBlend, 0,
         {"SetRenderState(15, 1)", "SetRenderState(25, 5)", "SetRenderState(24, 0)", "SetRenderState(27, 1)",
          "SetRenderState(19, 5)", "SetRenderState(20, 6)"}},
        // Additive: only the destination factor differs from alpha blending.
        {RenStateAdditiveBlend, RenStateAlphaBlend, {"SetRenderState(20, 2)"}},
        {RenStateMultiplyBlend, RenStateAdditiveBlend, {"SetRenderState(19, 9)", "SetRenderState(20, 1)"}},
        {RenStateAlphaTest, RenStateMultiplyBlend,
         {"SetRenderState(27, 0)", "SetRenderState(25, 7)", "SetRenderState(24, 128)"}},
        {RenStateStencil, 0, {"SetRenderState(52, 1)"}},
        {0, RenStateDepthCompare, {"SetRenderState(23, 8)"}},
        {0, RenStateDepthWrite, {"SetRenderState(7, 0)"}},
        // Colour and lighting belong to no device state group.
        {RenStateLighting, 0, {}},
    };
    for (const Step& s : steps) {
        state.flags = (state.flags | s.add) & ~s.remove;
        dx.calls.clear();
        ASSERT_TRUE(core->applyState(state));
        EXPECT_EQ(dx.calls, s.calls) << std::hex << s.add << " " << s.remove;
    }
    // A changed colour goes to its constant only.
    dx.calls.clear();
    state.color = 0xFF0000FF;
    ASSERT_TRUE(core->applyState(state));
    EXPECT_TRUE(dx.calls.empty());
    EXPECT_FLOAT_EQ(core->shaders().constant(11)[0], 1.0f);
    EXPECT_FLOAT_EQ(core->shaders().constant(11)[2], 0.0f);
}

TEST_F(Dx8CoreTest, FogSendsItsColourAndConstants)
{
    ASSERT_TRUE(core->beginFrame());
    core->setFogColorRgb(0x102030);
    core->setFogStart(10.0);
    core->setFogEnd(110.0);
    struct Case
    {
        u32 blend;
        u32 fogColor;
    };
    const Case cases[] = {{0, 0xFF102030}, {RenStateMultiplyBlend, 0xFFFFFFFF}, {RenStateAdditiveBlend, 0xFF000000},
                          {RenStatePremultipliedBlend, 0xFF000000}};
    for (const Case& c : cases) {
        RenRenderState state;
        state.flags = RenStateDepthCompare | RenStateDepthWrite | RenStateLinearFog | c.blend;
        ASSERT_TRUE(core->applyState(state));
        EXPECT_EQ(core->cachedRenderState(Dx8RsFogColor), c.fogColor);
        EXPECT_EQ(core->cachedRenderState(Dx8RsFogEnable), 1u);
        EXPECT_EQ(core->cachedRenderState(Dx8RsFogVertexMode), 3u);
    }
    EXPECT_FLOAT_EQ(core->shaders().constant(29)[0], 1.1f);
    EXPECT_FLOAT_EQ(core->shaders().constant(29)[1], -0.01f);
    RenRenderState plain;
    plain.flags = RenStateDepthCompare | RenStateDepthWrite;
    ASSERT_TRUE(core->applyState(plain));
    EXPECT_EQ(core->cachedRenderState(Dx8RsFogEnable), 0u);
    EXPECT_FLOAT_EQ(core->shaders().constant(29)[0], 0.00001f);
}

TEST_F(Dx8CoreTest, FogThatStartsWhereItEndsIsAStepAtTheEnd)
{
    ASSERT_TRUE(core->beginFrame());
    core->setFogStart(50.0);
    core->setFogEnd(50.0);
    RenRenderState state;
    state.flags = RenStateDepthCompare | RenStateDepthWrite | RenStateLinearFog;
    ASSERT_TRUE(core->applyState(state));
    const float* c = core->shaders().constant(29);
    ASSERT_TRUE(std::isfinite(c[0]) && std::isfinite(c[1]));
    // The factor is c.x + c.y * depth, clamped to [0, 1]: clear before the end, fogged after it.
    EXPECT_GE(c[0] + c[1] * 49.99f, 1.0f);
    EXPECT_LE(c[0] + c[1] * 50.01f, 0.0f);
}

TEST_F(Dx8CoreTest, PointLightsComeBeforeSpotLightsWithTheirConstants)
{
    LightDesc sun;
    sun.enabled = true;
    sun.direction = Triple(0, 0, -1);
    sun.diffuse = 0xFF0000FF;
    sun.ambient = 0xFF00FF00;
    core->setLight(0, &sun, 0);
    LightDesc spot;
    spot.enabled = true;
    spot.spotCutoff = 60.0;
    spot.position = Triple(1, 2, 3);
    spot.direction = Triple(0, -1, 0);
    spot.constantAttenuation = 1.0;  // 0.1 c: 0.1, constant 10
    spot.diffuse = 0xFFFFFFFF;
    core->setLight(1, &spot, 0);
    LightDesc dark;
    dark.enabled = true;
    dark.spotCutoff = 180.0;
    dark.constantAttenuation = 0.0;  // attenuation 0: 1000
    dark.position = Triple(4, 5, 6);
    core->setLight(2, &dark, 0);
    LightDesc near;
    near.enabled = true;
    near.spotCutoff = 90.5;  // above 90: a point light
    near.constantAttenuation = 0.0;
    near.linearAttenuation = 0.5;
    near.quadraticAttenuation = 0.05;  // 0.5 + 0.5 = 1
    core->setLight(3, &near, 0);
    core->setPerspective(90.0, 2.0f, 1.0f, 3.0f);
    ASSERT_TRUE(core->beginFrame());

    const Dx8VertexShaders& s = core->shaders();
    auto expect = [&](int reg, float x, float y, float z, float w) {
        EXPECT_NEAR(s.constant(reg)[0], x, 1e-6) << "c" << reg;
        EXPECT_NEAR(s.constant(reg)[1], y, 1e-6) << "c" << reg;
        EXPECT_NEAR(s.constant(reg)[2], z, 1e-6) << "c" << reg;
        EXPECT_NEAR(s.constant(reg)[3], w, 1e-6) << "c" << reg;
    };
    expect(8, 0, 0, 1, 0);   // minus the sun's direction
    expect(9, 1, 0, 0, 1);   // its diffuse colour
    expect(10, 0, 1, 0, 1);  // its ambient colour
    // Slots: light 2 and light 3 (points, in light order), then light 1 (spot).
    expect(17, 4, 5, 6, 1);
    expect(18, 0, 0, 0, 1);
    expect(19, 1, 2, 3, 1);
    expect(20, -1, 1000, 0, 0);
    expect(21, -1, 1, 0, 0);
    expect(22, 0.5f, 10, 0, 0);
    expect(25, 0, -1, 0, 0);
    expect(16, 1, 1, 1, 1);
    // Projection rows for the 640 x 480 viewport.
    expect(4, 0.5f, 0, 0, -1.0f / 640);
    expect(5, 0, 1, 0, 1.0f / 480);
    expect(6, 0, 0, -1.5f, -1.5f);
    expect(7, 0, 0, -1, 0);
    // The lit shaders of the frame: two point lights and one spot light.
    EXPECT_EQ(s.frameEntry(true, 0, 1, 0), Dx8VertexShaders::entryIndex(0, 1, 0, 1, 2, 1));
    EXPECT_EQ(s.frameEntry(false, 0, 1, 0), Dx8VertexShaders::entryIndex(0, 1, 0, 0, 0, 0));
}

struct TestOp final : public RenOp
{
    void draw(PixRenderCore*) override {}
};

TEST_F(Dx8CoreTest, TheSorterGroupsByVertexLayoutWithChainsReversed)
{
    gLookupCore = core;
    RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gLookupCore; });
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
    PixRenVbufFactory* factory = owner->asFactory();
    const u32 normals = RenVertexPosition | RenVertexNormal;  // 0x9
    PixRenUpdatableVbuf* vbufs[3] = {factory->newVbuf(3, normals, __FILE__, __LINE__),
                                     factory->newVbuf(3, RenVertexPosition | RenVertexTexCoord0, __FILE__, __LINE__),
                                     factory->newVbuf(3, RenVertexTexCoord1, __FILE__, __LINE__)};
    PixRenMutableBbuf* a = factory->newBbuf();
    a->addVbuf(vbufs[0]->asVbuf());
    PixRenMutableBbuf* b = factory->newBbuf();
    b->addVbuf(vbufs[1]->asVbuf());
    b->addVbuf(vbufs[2]->asVbuf());

    TestOp ops[6];
    auto setUp = [&](int i, PixRenMutableBbuf* bbuf, uintptr_t texture, u8 flags) {
        ops[i].bbuf = bbuf ? bbuf->asBbuf() : nullptr;
        ops[i].texture = reinterpret_cast<void*>(texture);
        ops[i].flags = flags;
    };
    setUp(0, a, 0x300, 0);
    setUp(1, a, 0x100, 0);
    setUp(2, b, 0x100, 0);
    setUp(3, nullptr, 0x100, 0);
    setUp(4, a, 0x200, 0);
    setUp(5, a, 0x100, RenOpLighting);

    struct Key
    {
        int op;
        u32 key;
        int bucket;
    };
    const Key keys[] = {
        {0, 0x9, 9},
        {2, 0x21 | 0x40 << 15, 1},  // 0x200021 ^ 0x2000 ^ 0x20: bucket 1
        {3, 0x29, 41},              // no bundle
        {5, 0x80000009, 9},
    };
    for (const Key& k : keys) {
        EXPECT_EQ(Dx8RenderSorter::keyOf(&ops[k.op]), k.key) << k.op;
        EXPECT_EQ(Dx8RenderSorter::bucketOf(k.key), k.bucket) << k.op;
    }

    PixRenderSorter* sorter = core->renderSorter();
    sorter->reset();
    for (TestOp& op : ops) sorter->addGrouped(&op);
    u32 replaced = 0;
    std::memcpy(&replaced, &ops[5].sortKey, sizeof replaced);
    EXPECT_EQ(replaced, 0x80000009u);
    // Bucket 1 (b), bucket 9 (unlit a by texture: 1, 4, 0; then lit a), bucket 41; each chain is
    // put in front of the ones before it.
    std::vector<RenOp*> order;
    for (RenOp* op = sorter->groupedOps(); op && order.size() < 10; op = op->next) order.push_back(op);
    EXPECT_EQ(order, (std::vector<RenOp*>{&ops[3], &ops[5], &ops[1], &ops[4], &ops[0], &ops[2]}));
    sorter->reset();
    EXPECT_EQ(sorter->groupedOps(), nullptr);

    a->release();
    b->release();
    for (PixRenUpdatableVbuf* vbuf : vbufs) vbuf->release();
    RenFlushReleasedBuffers();
    delete owner;
    RenSetRenderCoreLookup(nullptr);
}

TEST_F(Dx8CoreTest, The129thImmediateVertexWrapsWithADiscardingLock)
{
    ASSERT_TRUE(core->beginFrame());
    const std::string buffer = immediateBuffer(20);
    const std::string litBuffer = immediateBuffer(32);
    ASSERT_FALSE(buffer.empty());
    ASSERT_FALSE(litBuffer.empty());
    const Triple a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    for (int i = 0; i < 42; ++i) core->drawTriangle(&a, &b, &c);
    EXPECT_EQ(core->immediateCursor(1), 126);
    EXPECT_TRUE(dx.has("Lock(" + buffer + ", 2460, 60, 0x1000)"));  // the 42nd: no-overwrite
    dx.calls.clear();
    core->drawTriangle(&a, &b, &c);  // 126 + 3 reaches 129
    EXPECT_EQ(dx.starting("Lock("), std::vector<std::string>{"Lock(" + buffer + ", 0, 60, 0x2000)"});
    EXPECT_TRUE(dx.has("DrawPrimitive(4, 0, 1)"));
    EXPECT_EQ(core->immediateCursor(1), 3);
    // Texture coordinates (0,0), (0,1), (1,1) after the positions.
    const float* v = reinterpret_cast<const float*>(dx.vertexBuffer(buffer)->contents());
    EXPECT_EQ(std::vector<float>(v, v + 15), (std::vector<float>{0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 1}));

    // A lit degenerate triangle gets the normal (1, 0, 0) in the 32-byte format.
    core->setLightingMode(1);
    core->drawTriangle(&a, &a, &a);
    const float* lit = reinterpret_cast<const float*>(dx.vertexBuffer(litBuffer)->contents());
    EXPECT_EQ(std::vector<float>(lit + 3, lit + 6), (std::vector<float>{1, 0, 0}));
    // A lit triangle's face normal.
    const Triple far(0, 0, 2);
    core->drawTriangle(&a, &b, &far);  // (1,0,0) x (0,0,2) = (0,-2,0)
    EXPECT_EQ(std::vector<float>(lit + 24 + 3, lit + 24 + 6), (std::vector<float>{0, -1, 0}));

    // A failed lock draws nothing.
    dx.calls.clear();
    dx.script["Lock"] = {Dx8InvalidCall};
    core->drawLine(&a, &b);
    EXPECT_EQ(dx.count("DrawPrimitive"), 0);
    EXPECT_TRUE(log.contains(u"Temporary vertex buffer lock failed (0x"));

    // A quad is a fan of two triangles with texture coordinates (0,0), (0,1), (1,1), (1,0).
    core->setLightingMode(0);
    dx.calls.clear();
    core->drawQuad(&a, &b, &c, &far);
    EXPECT_EQ(dx.starting("DrawPrimitive"), std::vector<std::string>{"DrawPrimitive(6, 3, 2)"});
    EXPECT_EQ(std::vector<float>(v + 6 * 5, v + 7 * 5), (std::vector<float>{0, 0, 2, 1, 0}));
    core->endFrame();
}

TEST_F(Dx8CoreTest, ReadBackConvertsTheTargetsPixels)
{
    struct Case
    {
        int format;
        std::vector<u8> expected;  // the first pixel
    };
    // The target surface's first pixel: B, G, R, A = 0x10, 0x20, 0xF8, 0x80.
    const Case cases[] = {
        {GraFormatRgba, {0xF8, 0x20, 0x10, 0x80}},
        // 5-5-5-1: red 31, green 4, blue 2, alpha 1 = 0xF905.
        {GraFormat5551, {0x05, 0xF9}},
    };
    std::string name;
    for (const Case& c : cases) {
        GrasterDesc target;
        target.width = 2;
        target.height = 2;
        target.setFormat(c.format);
        target.stride = 2 * target.bytesPerPixel;
        std::vector<u8> pixels(static_cast<size_t>(target.stride) * 2, 0);
        target.data = pixels.data();
        dx.calls.clear();
        ASSERT_EQ(core->beginFrameToTarget(&target, RenReadbackColor, false), 0);
        const int made = dx.find("CreateRenderTarget(2, 2, 22, lockable)");
        if (made >= 0) name = dx.calls[static_cast<size_t>(made)].substr(dx.calls[static_cast<size_t>(made)].rfind(' ') + 1);
        RecordingDx8::Surface* surface = dx.surfaceNamed(name);
        ASSERT_NE(surface, nullptr);
        const u8 first[4] = {0x10, 0x20, 0xF8, 0x80};
        std::memcpy(surface->pixels.data(), first, 4);
        core->endFrame();
        EXPECT_EQ(std::vector<u8>(pixels.begin(), pixels.begin() + static_cast<long>(c.expected.size())), c.expected);
    }
}

struct SavedShot
{
    int calls = 0;
    int quality = 0;
    bool withAlpha = true;
    int width = 0, height = 0, format = 0;
    std::u16string name;
    u8 firstPixel[4] = {};
    bool answer = true;
} gShot;

bool SaveShot(const PoGraster* raster, const WChar* fileName, bool withAlpha, int quality)
{
    ++gShot.calls;
    gShot.quality = quality;
    gShot.withAlpha = withAlpha;
    gShot.name = fileName;
    gShot.width = raster->desc().width;
    gShot.height = raster->desc().height;
    gShot.format = raster->desc().format;
    std::memcpy(gShot.firstPixel, raster->desc().data, 4);
    return gShot.answer;
}

TEST_F(Dx8CoreTest, AScreenshotIsSavedAtTheFramesEndWithQuality70)
{
    gShot = SavedShot();
    Dx8SetScreenshotSaver(&SaveShot);
    const u8 first[4] = {0x01, 0x02, 0x03, 0x04};  // B, G, R, A
    std::memcpy(dx.device->back->pixels.data(), first, 4);
    core->requestScreenshot(u"shots/one.jpg");
    ASSERT_TRUE(core->beginFrame());
    core->endFrame();
    EXPECT_EQ(gShot.calls, 1);
    EXPECT_EQ(gShot.quality, 70);
    EXPECT_EQ(gShot.name, u"shots/one.jpg");
    EXPECT_EQ(gShot.width, 640);
    EXPECT_EQ(gShot.height, 480);
    EXPECT_EQ(gShot.format, GraFormatRgba);
    EXPECT_EQ(std::vector<u8>(gShot.firstPixel, gShot.firstPixel + 4), (std::vector<u8>{0x03, 0x02, 0x01, 0x04}));
    EXPECT_TRUE(log.has(u"Saving requested screenshot: shots/one.jpg\n", 4));
    EXPECT_TRUE(log.has(u"Screenshot saved: shots/one.jpg\n"));

    // The request is used once; a failed save is reported.
    ASSERT_TRUE(core->beginFrame());
    core->endFrame();
    EXPECT_EQ(gShot.calls, 1);
    gShot.answer = false;
    core->requestScreenshot(u"two.jpg");
    ASSERT_TRUE(core->beginFrame());
    core->endFrame();
    EXPECT_TRUE(log.has(u"Could not save screen shot to file 'two.jpg'\n", 2));
}

TEST_F(Dx8CoreTest, ALostDeviceSkipsFramesUntilItCanBeReset)
{
    dx.script["TestCooperativeLevel"] = {Dx8DeviceLost};
    dx.calls.clear();
    EXPECT_FALSE(core->beginFrame());
    EXPECT_EQ(dx.count("Reset("), 0);
    EXPECT_EQ(dx.count("BeginScene"), 0);
    EXPECT_TRUE(log.has(u"Dx8RenderCore::purgeAllResourcesInPreparationForReset()\n"));

    dx.script["TestCooperativeLevel"] = {Dx8DeviceNotReset};
    dx.calls.clear();
    EXPECT_TRUE(core->beginFrame());
    EXPECT_EQ(dx.count("Reset("), 1);
    EXPECT_GE(dx.find("BeginScene"), dx.find("Reset("));
    // The immediate buffers and the stencil states are made again.
    EXPECT_EQ(dx.count("CreateVertexBuffer(2560"), 1);
    EXPECT_TRUE(dx.has("SetRenderState(55, 3)"));
    core->endFrame();
}

TEST_F(Dx8CoreTest, ANewViewportSizeOnADevicePresentingPlatformResetsAtTheNextFrame)
{
    core->setViewport(0, 0, 800, 600);
    dx.calls.clear();
    ASSERT_TRUE(core->beginFrame());
    EXPECT_EQ(dx.count("Reset("), 1);
    core->endFrame();
    dx.calls.clear();
    ASSERT_TRUE(core->beginFrame());
    EXPECT_EQ(dx.count("Reset("), 0);
    core->endFrame();
}

TEST_F(Dx8CoreTest, DepthReadBackSkipsDrawsThatDoNotWriteDepthAndClearsWhite)
{
    GrasterDesc target;
    target.width = 4;
    target.height = 4;
    target.setFormat(GraFormatRgba);
    target.stride = 16;
    std::vector<u8> pixels(64, 0);
    target.data = pixels.data();
    ASSERT_EQ(core->beginFrameToTarget(&target, RenReadbackDepth, false), 0);
    dx.calls.clear();
    core->clearColorAndDepth(0x123456);
    EXPECT_EQ(dx.calls, std::vector<std::string>{"Clear(7, 0xffffffff, 1, 0)"});
    RenRenderState noWrite;
    noWrite.flags = RenStateDepthCompare;
    EXPECT_FALSE(core->applyState(noWrite));
    RenRenderState writes;
    writes.flags = RenStateDepthWrite | RenStateAlphaBlend;
    EXPECT_TRUE(core->applyState(writes));
    EXPECT_EQ(core->cachedRenderState(Dx8RsAlphaBlendEnable), 0u);  // the fixed depth pass state
    core->endFrame();
    dx.calls.clear();
    core->clearColorAndDepth(0x123456);
    EXPECT_EQ(dx.calls, std::vector<std::string>{"Clear(7, 0xff123456, 1, 0)"});
}

}  // namespace

namespace {

TEST_F(Dx8CoreTest, BundlesDrawTheirIndexBuffersAsTheirPrimitives)
{
    gLookupCore = core;
    RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gLookupCore; });
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
    PixRenVbufFactory* factory = owner->asFactory();
    PixRenUpdatableVbuf* vbuf = factory->newVbuf(8, RenVertexPosition, __FILE__, __LINE__);
    std::memset(vbuf->beginUpdate(), 0, 8 * 12);
    vbuf->setNumVertices(8);
    vbuf->endUpdate();
    PixRenUpdatableIbuf* ibuf = factory->newIbuf(8, __FILE__, __LINE__);
    PixRenMutableBbuf* bbuf = factory->newBbuf();
    bbuf->addVbuf(vbuf->asVbuf());
    bbuf->addIbuf(ibuf->asIbuf());
    ASSERT_TRUE(core->beginFrame());

    struct Case
    {
        RenPrimitiveType type;
        int indexes;
        std::string draw;  // empty: nothing drawn
    };
    // Indexes 2 up: lowest 2, vertex count n.
    const Case cases[] = {
        {RenPrimitiveLines, 6, "DrawIndexedPrimitive(2, 2, 6, 0, 3)"},
        {RenPrimitiveLineStrip, 4, "DrawIndexedPrimitive(3, 2, 4, 0, 3)"},
        {RenPrimitiveTriangleStrip, 5, "DrawIndexedPrimitive(5, 2, 5, 0, 3)"},
        {RenPrimitiveTriangleFan, 5, "DrawIndexedPrimitive(6, 2, 5, 0, 3)"},
        {RenPrimitiveTriangleList, 6, "DrawIndexedPrimitive(4, 2, 6, 0, 2)"},
        {RenPrimitivePoints, 3, ""},
    };
    for (const Case& c : cases) {
        RenVertexIndex* indexes = ibuf->beginUpdate();
        for (int i = 0; i < c.indexes; ++i) indexes[i] = static_cast<RenVertexIndex>(2 + i);
        ibuf->setNumIndexes(c.indexes);
        ibuf->setPrimitiveType(c.type);
        ibuf->endUpdate();
        dx.calls.clear();
        const int drawn = core->drawBbuf(bbuf->asBbuf(), nullptr);
        EXPECT_EQ(dx.starting("DrawIndexedPrimitive"),
                  c.draw.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.draw});
        EXPECT_EQ(drawn, c.draw.empty() ? 0 : c.indexes);
    }
    EXPECT_TRUE(log.has(u"no points in DirectX", 1));

    // The streams and indices are set once while they stay the same.
    ibuf->setPrimitiveType(RenPrimitiveTriangleList);
    core->drawBbuf(bbuf->asBbuf(), nullptr);
    dx.calls.clear();
    core->drawBbuf(bbuf->asBbuf(), nullptr);
    EXPECT_EQ(dx.count("SetStreamSource"), 0);
    EXPECT_EQ(dx.count("SetIndices"), 0);
    EXPECT_EQ(dx.count("CreateVertexShader"), 0);
    EXPECT_EQ(dx.count("DrawIndexedPrimitive"), 1);
    core->endFrame();

    bbuf->release();
    vbuf->release();
    ibuf->release();
    RenFlushReleasedBuffers();
    delete owner;
    RenSetRenderCoreLookup(nullptr);
}

}  // namespace

namespace {

TEST_F(Dx8CoreTest, TheBuiltInMeshesAreDrawnScaledByTheirRadius)
{
    gLookupCore = core;
    RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gLookupCore; });
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
    owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
    core->setVbufFactory(owner->asFactory());
    core->loadIdentityModelView();
    ASSERT_TRUE(core->beginFrame());
    struct Case
    {
        bool sphere;
        std::string draw;
    };
    // The sphere: 22 vertices and 20 triangles; the disk: 26 vertices and 24 triangles.
    for (const Case& c : {Case{true, "DrawIndexedPrimitive(4, 0, 22, 0, 20)"}, Case{false, "DrawIndexedPrimitive(4, 0, 26, 0, 24)"}}) {
        dx.calls.clear();
        if (c.sphere)
            core->drawSphere(nullptr, 2.0, 0, 0);
        else
            core->drawDisk(2.0, 0);
        EXPECT_EQ(dx.starting("DrawIndexedPrimitive"), std::vector<std::string>{c.draw});
        EXPECT_FLOAT_EQ(dx.vertexConstants[26 * 4], 2.0f);  // drawn with the scaled model-view
        EXPECT_FLOAT_EQ(core->shaders().constant(26)[0], 1.0f);  // and put back
    }
    // Made once.
    dx.calls.clear();
    core->drawDisk(1.0, 0);
    EXPECT_EQ(dx.count("CreateVertexBuffer"), 0);
    core->endFrame();
    core->stopOperating();
    RenFlushReleasedBuffers();
    core->startOperating();
    delete owner;
    RenSetRenderCoreLookup(nullptr);
}

}  // namespace

namespace {

TEST_F(Dx8CoreTest, TheExitHookDeletesTheTexturesOfOperatingCores)
{
    PixRenTexture* texture = core->textureFactory()->createTexture(8, 8, 5, 0, false);
    ASSERT_NE(texture, nullptr);
    const std::string device = dx.nameOf(static_cast<Dx8RenTexture*>(texture)->deviceTexture());
    Dx8RunCoreExitHook();
    EXPECT_TRUE(dx.has("Release(" + device + ")"));
    EXPECT_TRUE(static_cast<Dx8TextureFactory*>(core->textureFactory())->textures().empty());
    EXPECT_TRUE(log.has(u"Dx8RenderCore::clearConfiguredState()\n"));
    // A stopped core is no longer listed.
    log.lines.clear();
    Dx8RunCoreExitHook();
    EXPECT_FALSE(log.has(u"Dx8RenderCore::clearConfiguredState()\n"));
}

}  // namespace

namespace {

TEST_F(Dx8CoreTest, SettersWriteThePendingState)
{
    constexpr u32 Blend = RenStateAlphaTest | RenStateAlphaBlend | RenStateMultiplyBlend | RenStateAdditiveBlend |
                          RenStatePremultipliedBlend;
    struct Preset
    {
        int preset;
        u32 flags;
    };
    // Preset 6 is premultiplied blending here (the core leaves no preset without meaning).
    const Preset presets[] = {{1, 0},
                              {2, RenStateAlphaBlend},
                              {3, RenStateMultiplyBlend},
                              {4, RenStateAlphaTest},
                              {5, RenStateAdditiveBlend},
                              {6, RenStatePremultipliedBlend}};
    for (const Preset& p : presets) {
        core->setBlendPreset(p.preset);
        EXPECT_EQ(core->pendingState().flags & Blend, p.flags) << p.preset;
    }
    core->setBlendPreset(2);
    core->setBlendPreset(7);  // unknown: unchanged
    EXPECT_EQ(core->pendingState().flags & Blend, RenStateAlphaBlend);

    const u32 depthModes[4] = {0, RenStateDepthWrite, RenStateDepthCompare, RenStateDepthCompare | RenStateDepthWrite};
    for (int mode = 0; mode < 4; ++mode) {
        core->setDepthMode(mode);
        EXPECT_EQ(core->pendingState().flags & (RenStateDepthCompare | RenStateDepthWrite), depthModes[mode]);
    }
    core->setTextureEnvMode(1, 2);
    EXPECT_TRUE(core->pendingState().flags & RenStateUseCombine);
    core->setTextureEnvMode(0, 0);
    EXPECT_TRUE(core->pendingState().flags & RenStateUseCombine);  // stage 1 still combines
    core->setTextureEnvMode(1, 0);
    EXPECT_FALSE(core->pendingState().flags & RenStateUseCombine);
    core->setCullBackFaces(true);
    EXPECT_EQ(core->pendingState().flags & (RenStateCullBackFaces | RenStateCullOtherWinding), RenStateCullBackFaces);
    core->setFillMode(1);
    EXPECT_TRUE(core->pendingState().flags & RenStateWireframe);
    core->setFillMode(2);
    EXPECT_FALSE(core->pendingState().flags & RenStateWireframe);
    core->setFogColor(0x12, 0x34, 0x56);
    core->enableFog(true);
    EXPECT_TRUE(core->fogEnabled());
    // The viewport stack is not offered by this core.
    core->pushViewport(100);
    EXPECT_EQ(core->viewportHeight(), 480);
    EXPECT_EQ(core->maxLights(), 4);
}

}  // namespace

namespace {

TEST_F(Dx8CoreTest, StageZeroWithoutTextureSetsTheTwoTextureStagesUpAgainAfterwards)
{
    PixRenTexture* base = core->textureFactory()->createTexture(8, 8, 5, 0, false);
    PixRenTexture* detail = core->textureFactory()->createTexture(8, 8, 5, 0, false);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(detail, nullptr);
    ASSERT_TRUE(core->beginFrame());
    RenRenderState twoTextures;
    twoTextures.flags = RenStateDepthCompare | RenStateDepthWrite;
    twoTextures.texture[0] = base;
    twoTextures.texture[1] = detail;
    twoTextures.combine[0][0] = 1;  // stage 0 selects its texture, stage 1 modulates
    ASSERT_TRUE(core->applyState(twoTextures));
    EXPECT_TRUE(dx.has("SetTextureStageState(0, 1, 3)"));

    RenRenderState untextured = twoTextures;
    untextured.texture[0] = untextured.texture[1] = nullptr;
    dx.calls.clear();
    ASSERT_TRUE(core->applyState(untextured));
    EXPECT_TRUE(dx.has("SetTextureStageState(0, 1, 1)"));  // colour operation disabled
    EXPECT_TRUE(dx.has("SetTexture(0, 0)"));

    // The same two-texture settings again: stage 0 must not stay disabled.
    dx.calls.clear();
    ASSERT_TRUE(core->applyState(twoTextures));
    EXPECT_TRUE(dx.has("SetTextureStageState(0, 1, 3)"));
    EXPECT_TRUE(dx.has("SetTextureStageState(1, 1, 4)"));
    base->releaseRenTexture();
    detail->releaseRenTexture();
}

}  // namespace

namespace {

TEST_F(Dx8CoreTest, ARestartedCoreTakesItsFirstViewportAgainWithoutAReset)
{
    core->stopOperating();
    dx.calls.clear();
    core->startOperating();
    // The first node is current again and goes back to the device at its size, from the origin.
    EXPECT_TRUE(dx.has("SetViewport(0, 0, 640, 480, 0, 1)"));
    EXPECT_EQ(core->viewportWidth(), 640);
    EXPECT_EQ(core->viewportHeight(), 480);
    // The same size again is no new size: no reset at the next frame.
    core->setViewport(10, 20, 640, 480);
    EXPECT_TRUE(dx.has("SetViewport(0, 0, 640, 480, 0, 1)"));
    dx.calls.clear();
    ASSERT_TRUE(core->beginFrame());
    EXPECT_EQ(dx.count("Reset("), 0);
    core->endFrame();
}

}  // namespace
