// The OpenGL core on Mesa's llvmpipe through the headless platform: attach on real driver strings,
// the buffer-object policy, clears and bundles drawn and read back from the window and from
// off-screen targets in every read-back format, the overlay's orientation and the index check.
#include "Fid/Fid.h"
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "Gra/RenDecompressDxt.h"
#include "Ren/GlRenTexture.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/VbufAllocationPolicyVBO.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaCore/StringId.h"

#include "GlHeadlessFixture.h"
#include "PeerSkip.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 64;
constexpr int H = 48;

struct ColorVertex
{
    float x, y, z;
    u32 color;  // R, G, B, A bytes
};
static_assert(sizeof(ColorVertex) == 16);

GlRenderCore* gCore = nullptr;

class GlHeadlessTest : public GlHeadlessFixture
{
protected:
    void SetUp() override
    {
        if (!openHeadlessPlatform(W, H))
            return;
        core = static_cast<GlRenderCore*>(platform->makeRenderCore(nullptr));
        core->setRunMode(RunModeOperating);
        gCore = core;
        RenSetRenderCoreLookup([](PixRenderSystem*) -> PixRenderCore* { return gCore; });
        owner = NewRenVbufFactory();
        owner->setRenderSystem(reinterpret_cast<PixRenderSystem*>(uintptr_t{0x1000}));
        factory = owner->asFactory();
        core->setVbufFactory(factory);
        core->setViewport(0, 0, W, H);
    }

    void TearDown() override
    {
        if (!platform) return;
        RenFlushReleasedBuffers();
        core->setRunMode(RunModeFrozen);
        delete owner;
        RenSetRenderCoreLookup(nullptr);
        delete core;
        platform->closePlatform();
        delete platform;
        RenClearEntryPoints();
    }

    // The window's pixels, row 0 at the top.
    std::vector<u8> readWindow()
    {
        platform->makeCurrent();
        std::vector<u8> bottomUp(W * H * 4);
        RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        RenGl.glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        std::vector<u8> out(W * H * 4);
        for (int y = 0; y < H; ++y) std::memcpy(&out[y * W * 4], &bottomUp[(H - 1 - y) * W * 4], W * 4);
        return out;
    }

    // The two triangles of a quad over vertices 0 to 3; last replaces the final index.
    PixRenUpdatableIbuf* quadIndexes(RenVertexIndex last = 3)
    {
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(6, __FILE__, __LINE__);
        const RenVertexIndex indexes[] = {0, 1, 2, 0, 2, last};
        std::memcpy(ibuf->beginUpdate(), indexes, sizeof indexes);
        ibuf->setNumIndexes(6);
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->endUpdate();
        return ibuf;
    }

    // A quad of two triangles over [x0, x1] x [y0, y1] at depth 0, in one colour.
    PixRenBbuf* quad(float x0, float y0, float x1, float y1, u32 color, RenVertexIndex extraIndex = 0)
    {
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(4, RenVertexPosition | RenVertexColor, __FILE__, __LINE__);
        ColorVertex* v = static_cast<ColorVertex*>(vbuf->beginUpdate());
        v[0] = {x0, y0, 0, color};
        v[1] = {x1, y0, 0, color};
        v[2] = {x1, y1, 0, color};
        v[3] = {x0, y1, 0, color};
        vbuf->setNumVertices(4);
        vbuf->endUpdate();
        PixRenUpdatableIbuf* ibuf = quadIndexes(extraIndex ? extraIndex : RenVertexIndex{3});
        PixRenBbuf* bbuf = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
        vbuf->release();
        ibuf->release();
        return bbuf;
    }

    // Red, green and blue of one pixel from readWindow.
    static std::vector<u8> rgbAt(const std::vector<u8>& pixels, int x, int y)
    {
        const u8* p = &pixels[(y * W + x) * 4];
        return std::vector<u8>{p[0], p[1], p[2]};
    }

    // Pixels 8 in from the top-left, top-right, bottom-left and bottom-right corners.
    static void expectCorners(const std::vector<u8>& pixels, const std::vector<std::vector<u8>>& expected)
    {
        const int at[4][2] = {{8, 8}, {W - 8, 8}, {8, H - 8}, {W - 8, H - 8}};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(rgbAt(pixels, at[i][0], at[i][1]), expected[static_cast<size_t>(i)]) << "corner " << i;
    }

    void overlayProjection(int height)
    {
        core->setOrthographicRect(0.0f, 1.0f, static_cast<float>(height), 0.0f, -1.0f, 1.0f);
        core->setCullBackFaces(false);
        core->setDepthMode(0);
        core->setLightingMode(0);
    }

    // The window's pixels from readWindow.
    static void saveWindowPng(const std::vector<u8>& pixels, const char16_t* name)
    {
        GrasterDesc view;
        view.width = W;
        view.height = H;
        view.setFormat(GraFormatRgba);
        view.stride = W * 4;
        view.data = const_cast<u8*>(pixels.data());
        savePng(view, name);
    }

    static void savePng(const GrasterDesc& desc, const char16_t* name)
    {
        if (!std::getenv("ZAMTA_SAVE_SCREENSHOTS")) return;
        PoGraster* copy = NewGrasterCopy(desc, GetStringId(u"screenshot"));
        GraSaveGraster(copy, name, true, 0);
        copy->deleteMe();
    }

    GlRenderCore* core = nullptr;
    PixRenVbufFactoryOwner* owner = nullptr;
    PixRenVbufFactory* factory = nullptr;
};

TEST_F(GlHeadlessTest, AttachOnLlvmpipeFindsHardwareModeAndBufferObjects)
{
    TestLogCapture log(u"Graphics");
    GlRenderCore second(platform);
    second.attach();
    const std::string renderer = reinterpret_cast<const char*>(RenGl.glGetString(GL_RENDERER));
    EXPECT_NE(renderer.find("llvmpipe"), std::string::npos) << renderer;
    EXPECT_TRUE(log.has(u"Zamta(TM) OpenGL Renderer:\n"));
    bool hardware = false;
    for (const auto& line : log.lines)
        if (line.message.rfind(u"  Hardware rendering mode: ", 0) == 0) hardware = true;
    EXPECT_TRUE(hardware);
    EXPECT_FALSE(second.software());
    EXPECT_GT(second.glVersion(), 0x0101FFFFu);
    EXPECT_TRUE(second.capabilities() & GlCapMultitexture);
    EXPECT_TRUE(second.capabilities() & GlCapBufferObjects);
    EXPECT_TRUE(second.capabilities() & GlCapPbuffer);
    EXPECT_TRUE(log.has(u"  Extension WGL_EXT_swap_control is available -- applying\n"));
    EXPECT_TRUE(log.has(u"WGL extensions string: WGL_ARB_pbuffer WGL_EXT_swap_control\n"));
    // The operating core chose buffer objects.
    EXPECT_NE(dynamic_cast<VbufAllocationPolicyVBO*>(core->vbufAllocationPolicy()), nullptr);
}

TEST_F(GlHeadlessTest, ClearAndBundleDrawnIntoTheWindow)
{
    ASSERT_TRUE(core->beginFrame());
    overlayProjection(H);
    core->clearColorAndDepth(0x000000);
    PixRenBbuf* green = quad(0.25f, 12.0f, 0.75f, 36.0f, 0xFF00FF00);
    EXPECT_EQ(core->drawBbuf(green, nullptr), 6);
    core->endFrame();
    core->swapBuffers();
    const std::vector<u8> pixels = readWindow();
    auto at = [&](int x, int y) { return &pixels[(y * W + x) * 4]; };
    EXPECT_EQ(at(W / 2, H / 2)[0], 0);
    EXPECT_EQ(at(W / 2, H / 2)[1], 255);
    EXPECT_EQ(at(W / 2, H / 2)[2], 0);
    EXPECT_EQ(at(2, 2)[1], 0);
    EXPECT_EQ(at(W - 2, H - 2)[1], 0);
    saveWindowPng(pixels, u"/tmp/r65-window-quad.png");
    green->release();
}

// y in [0, 0.1) of the overlay's rectangle lands in the top rows, in the window and in a target.
TEST_F(GlHeadlessTest, OverlayRectangleAtTheTopInWindowAndTarget)
{
    for (bool toTarget : {false, true}) {
        SCOPED_TRACE(toTarget ? "target" : "window");
        std::vector<u8> data(W * H * 4, 0x55);
        GrasterDesc target;
        target.width = W;
        target.height = H;
        target.setFormat(GraFormatRgba);
        target.stride = W * 4;
        target.data = data.data();
        if (toTarget)
            ASSERT_EQ(core->beginFrameToTarget(&target, RenReadbackColor, false), 0);
        else
            ASSERT_TRUE(core->beginFrame());
        overlayProjection(H);
        core->clearColorAndDepth(0x000000);
        core->setColor(0xFFFFFFFF);
        const Triple a(0, 0, 0), b(1, 0, 0), c(1, 0.1 * H, 0), d(0, 0.1 * H, 0);
        core->drawQuad(&a, &b, &c, &d);
        core->endFrame();
        const std::vector<u8> pixels = toTarget ? data : readWindow();
        for (int y = 0; y < H; ++y) {
            const u8 expected = y + 0.5 < 0.1 * H ? 255 : 0;  // rows 0 to 4
            EXPECT_EQ(pixels[(y * W + W / 2) * 4], expected) << "row " << y;
        }
        if (toTarget) savePng(target, u"/tmp/r65-target-overlay.png");
    }
}

TEST_F(GlHeadlessTest, TargetReadBackInEveryFormatAndDepth)
{
    // 0x33, 0x66, 0x99 are 6.2, 12.4 and 18.6 in five bits.
    struct Case
    {
        int format;
        std::vector<u8> pixel;
    };
    const Case cases[] = {
        {GraFormatRgba, {0x33, 0x66, 0x99, 0xFF}},
        {GraFormatBgrx, {0x99, 0x66, 0x33, 0xFF}},
        {GraFormat5551, {0x27, 0x33}},  // 6 << 11 | 12 << 6 | 19 << 1 | 1
        {GraFormat1555, {0x93, 0x99}},  // 1 << 15 | 6 << 10 | 12 << 5 | 19
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        GrasterDesc target;
        target.width = 10;
        target.height = 6;
        target.setFormat(c.format);
        target.stride = 16 * target.bytesPerPixel;  // wider rows than the target
        std::vector<u8> data(target.stride * target.height, 0xAB);
        target.data = data.data();
        ASSERT_EQ(core->beginFrameToTarget(&target, RenReadbackColor, false), 0);
        core->clearColorAndDepth(0x336699);
        core->endFrame();
        for (int y = 0; y < target.height; ++y) {
            for (int x = 0; x < target.width; ++x)
                ASSERT_EQ(std::vector<u8>(target.pixel(x, y), target.pixel(x, y) + target.bytesPerPixel), c.pixel)
                    << x << "," << y;
            EXPECT_EQ(*target.pixel(target.width, y), 0xAB);  // past the width: untouched
        }
    }
    GrasterDesc depth;
    depth.width = 8;
    depth.height = 4;
    depth.setFormat(GraFormat5551);
    depth.stride = 16;
    std::vector<u8> data(depth.stride * depth.height, 0);
    depth.data = data.data();
    ASSERT_EQ(core->beginFrameToTarget(&depth, RenReadbackDepth, false), 0);
    core->clearColorAndDepth(0);
    core->endFrame();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(data[i], 0xFF);
}

TEST_F(GlHeadlessTest, IndexPastTheVerticesSkipsTheBundleOnce)
{
    TestLogCapture log(u"Graphics");
    ASSERT_TRUE(core->beginFrame());
    overlayProjection(H);
    core->clearColorAndDepth(0x000000);
    PixRenBbuf* bad = quad(0.0f, 0.0f, 1.0f, H, 0xFFFFFFFF, 4);  // index 4 of 4 vertices
    EXPECT_EQ(core->drawBbuf(bad, nullptr), 0);
    EXPECT_EQ(core->drawBbuf(bad, nullptr), 0);
    core->endFrame();
    EXPECT_EQ(readWindow()[(H / 2 * W + W / 2) * 4], 0);
    int lines = 0;
    for (const auto& line : log.lines)
        if (line.message == u"drawBbuf: index 4 reaches past the 4 vertices; bundle skipped\n") ++lines;
    EXPECT_EQ(lines, 1);
    bad->release();
}

TEST_F(GlHeadlessTest, PbuffersFollowTheFlags)
{
    PixRenPbuffer* pbuffer = platform->makePbuffer(32, 16);
    ASSERT_NE(pbuffer, nullptr);
    EXPECT_TRUE(pbuffer->isValid());
    EXPECT_EQ(pbuffer->width(), 32);
    pbuffer->release();

    PoWglPlatform* noPbuffers = NewWglPlatform();
    RenHeadlessWindow window{8, 8};
    ASSERT_EQ(noPbuffers->openPlatform(&window, false, nullptr, 0, RenPlatformNoPbuffers), 0);
    EXPECT_FALSE(noPbuffers->allowPbuffers());
    EXPECT_EQ(noPbuffers->makePbuffer(8, 8), nullptr);
    EXPECT_EQ(noPbuffers->closePlatform(), 0);
    EXPECT_EQ(noPbuffers->closePlatform(), 1);
    delete noPbuffers;
    platform->clearCurrentContext();
}

// Transient buffers on buffer objects: the storage is orphaned at each reserve (n x s + 63 bytes)
// and mapped; the data pointer is 64-byte aligned and the draw offset is its distance from the map.
TEST_F(GlHeadlessTest, TransientBufferObjectsDrawWhatWasWritten)
{
    ASSERT_NE(dynamic_cast<VbufAllocationPolicyVBO*>(core->vbufAllocationPolicy()), nullptr);
    PixRenTransientVbuf* transient = factory->newTransientVbuf(RenVertexPosition | RenVertexColor, __FILE__, __LINE__);
    PixRenUpdatableIbuf* ibuf = quadIndexes();
    PixRenMutableBbuf* bbuf = factory->newBbuf();
    bbuf->addVbuf(transient->asVbuf());
    bbuf->addIbuf(ibuf->asIbuf());
    const u32 colors[2] = {0xFF0000FF, 0xFFFF0000};  // red, then blue
    for (u32 color : colors) {
        ASSERT_TRUE(core->beginFrame());
        overlayProjection(H);
        core->clearColorAndDepth(0x000000);
        ColorVertex* v = static_cast<ColorVertex*>(transient->reserve(4, 0, 0, 0));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 64, 0u);
        EXPECT_LT(reinterpret_cast<uintptr_t>(Vbuf::from(transient->asVbuf())->record()->draw), 64u);
        v[0] = {0, 0, 0, color};
        v[1] = {1, 0, 0, color};
        v[2] = {1, H, 0, color};
        v[3] = {0, H, 0, color};
        transient->submit(0, 0);
        EXPECT_EQ(core->drawBbuf(bbuf->asBbuf(), nullptr), 6);
        core->endFrame();
        const std::vector<u8> pixels = readWindow();
        const u8* centre = &pixels[(H / 2 * W + W / 2) * 4];
        EXPECT_EQ(centre[0], color & 0xFF);
        EXPECT_EQ(centre[2], (color >> 16) & 0xFF);
    }
    bbuf->release();
    transient->release();
    ibuf->release();
}

TEST_F(GlHeadlessTest, SphereAndDiskCoverTheirRadius)
{
    for (bool sphere : {true, false}) {
        SCOPED_TRACE(sphere ? "sphere" : "disk");
        ASSERT_TRUE(core->beginFrame());
        // A square view of 48 x 48 units on the 64 x 48 window: x 0..64, y 0..48, origin at the centre.
        core->setOrthographicRect(-32.0f, 32.0f, -24.0f, 24.0f, -100.0f, 100.0f);
        core->setLightingMode(0);
        core->setDepthMode(0);
        core->clearColorAndDepth(0x000000);
        core->setColor(0xFF00FFFF);  // yellow
        if (sphere) {
            const Triple unused(0, 0, 0);
            core->drawSphere(&unused, 16.0, 0, 0);
        } else {
            core->setCullBackFaces(true);
            core->drawDisk(16.0, 0);
        }
        core->endFrame();
        const std::vector<u8> pixels = readWindow();
        auto red = [&](int x, int y) { return pixels[(y * W + x) * 4]; };
        EXPECT_EQ(red(W / 2, H / 2), 255);
        EXPECT_EQ(red(W / 2 + 12, H / 2), 255);  // inside the radius (the icosahedron's rim is >= 0.79)
        EXPECT_EQ(red(W / 2 + 20, H / 2), 0);    // outside it
        EXPECT_EQ(red(2, 2), 0);
        if (!sphere) saveWindowPng(pixels, u"/tmp/r65-window-disk.png");
        else saveWindowPng(pixels, u"/tmp/r65-window-sphere.png");
    }
}

// A model matrix places lines, triangles and quads, and stays the matrix of a mesh drawn after
// them with no new one; an identity model-view replaces it. Under a mirroring matrix a lit face
// keeps its lit side, as GL carries a normal through a matrix.
TEST_F(GlHeadlessTest, ModelMatrixPlacesPrimitivesAndTheMeshesAfterThem)
{
    auto translation = [](float x, float y, float sx) {
        Mat4Float m;
        m.setIdentity();
        m.setElement(0, sx);
        m.setElement(12, x);
        m.setElement(13, y);
        return m;
    };
    const Triple a(-4, -4, 0), b(4, -4, 0), c(4, 4, 0), d(-4, 4, 0);
    const Triple origin(0, 0, 0);
    LightDesc light;
    light.enabled = true;
    light.diffuse = 0xFFFFFF;
    light.direction = Triple(0, 0, -1);  // shining down the view, onto faces towards the eye
    core->setLight(0, &light, 0);
    core->setCamera(&origin, &FastOri::identity());
    ASSERT_TRUE(core->beginFrame());
    // A view of 64 x 48 units on the 64 x 48 window, origin at the centre.
    core->setOrthographicRect(-32.0f, 32.0f, -24.0f, 24.0f, -100.0f, 100.0f);
    core->setLightingMode(0);
    core->setDepthMode(0);
    core->setCullBackFaces(false);
    core->clearColorAndDepth(0x000000);

    const Mat4Float right = translation(20, 12, 1);
    core->loadModelMatrix(&right);
    core->setColor(0xFF0000FF);  // red quad, top right
    core->drawQuad(&a, &b, &c, &d);
    const Mat4Float left = translation(-20, 12, 1);
    core->loadModelMatrix(&left);
    core->setColor(0xFF00FF00);  // green triangle, top left
    core->drawTriangle(&a, &b, &c);
    PixRenBbuf* mesh = quad(-4, -14, 4, -6, 0xFFFF0000);  // blue mesh below it, same matrix
    core->drawBbuf(mesh, nullptr);
    core->loadIdentityModelView();
    core->setColor(0xFF00FFFF);  // yellow quad in the centre
    core->drawQuad(&a, &b, &c, &d);
    const Triple e(-4, -20.5, 0), f(4, -20.5, 0);
    core->drawLine(&e, &f);  // yellow line under it

    // Lit white quads at the bottom right, one plain and one mirrored in x.
    core->setLightingMode(1);
    core->setColor(0xFFFFFFFF);
    const Mat4Float plain = translation(14, -14, 1);
    core->loadModelMatrix(&plain);
    core->drawQuad(&a, &b, &c, &d);
    const Mat4Float mirrored = translation(26, -14, -1);
    core->loadModelMatrix(&mirrored);
    core->drawQuad(&a, &b, &c, &d);
    core->endFrame();
    mesh->release();

    const std::vector<u8> pixels = readWindow();
    saveWindowPng(pixels, u"/tmp/r65-window-model-matrix.png");
    // Window x = 32 + x, row = 24 - y (y up).
    const struct
    {
        int x, y;
        std::vector<u8> rgb;
        const char* what;
    } cases[] = {
        {32 + 22, 24 - 12, {255, 0, 0}, "quad moved right"},
        {32 + 17, 24 - 15, {255, 0, 0}, "quad moved right, near its corner"},
        {32 + 2, 24 - 0, {255, 255, 0}, "quad with the identity in the centre, not moved"},
        {32 + 6, 24 - 0, {0, 0, 0}, "nothing beside the centre quad"},
        {32 - 18, 24 - 10, {0, 255, 0}, "triangle moved left"},
        {32 - 22, 24 - 14, {0, 0, 0}, "the triangle's empty half"},
        {32 - 20, 24 - (12 - 10), {0, 0, 255}, "mesh under the triangle's matrix"},
        {32 + 0, 24 + 10, {0, 0, 0}, "no mesh where no matrix would put it"},
        {32 - 2, 24 + 20, {255, 255, 0}, "line with the identity"},
        {32 + 14, 24 + 14, {255, 255, 255}, "lit quad"},
        {32 + 26, 24 + 14, {255, 255, 255}, "lit mirrored quad"},
    };
    for (const auto& t : cases)
        EXPECT_EQ(rgbAt(pixels, t.x, t.y), t.rgb) << t.what;
}

// A lit line's vertices carry a position only: it looks the same whatever normal the drawing before
// it left current (one after a face turned to the light, one after a face turned away).
TEST_F(GlHeadlessTest, ALitLineTakesNoNormalFromTheDrawingBeforeIt)
{
    const Triple a(-4, -4, 0), b(4, -4, 0), c(4, 4, 0);
    const Triple origin(0, 0, 0);
    LightDesc light;
    light.enabled = true;
    light.diffuse = 0xFFFFFF;
    light.direction = Triple(0, 0, -1);  // shining down the view, onto faces towards the eye
    core->setLight(0, &light, 0);
    core->setCamera(&origin, &FastOri::identity());
    ASSERT_TRUE(core->beginFrame());
    core->setOrthographicRect(-32.0f, 32.0f, -24.0f, 24.0f, -100.0f, 100.0f);
    core->setDepthMode(0);
    core->setCullBackFaces(false);
    core->clearColorAndDepth(0x000000);
    core->setLightingMode(1);
    core->setColor(0xFFFFFFFF);
    core->loadIdentityModelView();
    core->drawTriangle(&a, &b, &c);  // towards the light: lit white
    const Triple l1(-30, -20.5, 0), m1(-10, -20.5, 0);
    core->drawLine(&l1, &m1);
    const Triple ra(-4, -14, 0), rb(4, -14, 0), rc(4, -6, 0);
    core->drawTriangle(&ra, &rc, &rb);  // wound the other way: turned away from the light
    const Triple l2(10, -20.5, 0), m2(30, -20.5, 0);
    core->drawLine(&l2, &m2);
    core->endFrame();

    const std::vector<u8> pixels = readWindow();
    ASSERT_EQ(rgbAt(pixels, 32 + 2, 24 - 0), (std::vector<u8>{255, 255, 255})) << "the face towards the light";
    const std::vector<u8> afterLit = rgbAt(pixels, 32 - 20, 24 + 20);
    const std::vector<u8> afterUnlit = rgbAt(pixels, 32 + 20, 24 + 20);
    EXPECT_EQ(afterLit, afterUnlit);
    EXPECT_NE(afterLit, (std::vector<u8>{255, 255, 255})) << "a line gets no diffuse light";
}

// llvmpipe's rendering threads allocate through the tracked heap with no current store: frames
// run the same with one thread and with the default number. The driver reads the count when it
// starts, so the one-thread case runs in a child process.
// Three frames in a fresh process with one rendering thread: 0 when the last one reads back blue.
int OneThreadFrames()
{
    setenv("LP_NUM_THREADS", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("EGL_LOG_LEVEL", "fatal", 1);
    FidEnableFidsInThread();
    PoWglPlatform* platform = NewWglPlatform();
    RenHeadlessWindow window{W, H};
    if (platform->openPlatform(&window, false, nullptr, 0, 0) != 0) return 3;
    auto* core = static_cast<GlRenderCore*>(platform->makeRenderCore(nullptr));
    core->setRunMode(RunModeOperating);
    core->setViewport(0, 0, W, H);
    for (int frame = 0; frame < 3; ++frame) {
        core->beginFrame();
        core->clearColorAndDepth(0x0000FF);
        core->endFrame();
        core->swapBuffers();
    }
    u8 pixel[4] = {};
    RenGl.glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[2] == 255 && pixel[0] == 0 ? 0 : 4;
}

TEST(GlHeadlessThreads, FramesWithOneRenderingThread)
{
    {
        FidEnableFidsInThread();
        PoWglPlatform probe;
        RenHeadlessWindow window{W, H};
        if (probe.openPlatform(&window, false, nullptr, 0, 0) != 0) ZAMTA_SKIP_WITHOUT_PEER("no EGL OpenGL context");
    }
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::_Exit(OneThreadFrames()), ::testing::ExitedWithCode(0), "");
}

TEST(GlRenTextureLevels, HalvingsOfTheSmallerSide)
{
    struct Case
    {
        int width, height, levels;
    };
    const Case cases[] = {{300, 200, 7}, {256, 256, 7}, {256, 512, 7}, {4, 4, 1}, {1024, 8, 2}, {2, 2, 1}};
    for (const Case& c : cases) EXPECT_EQ(GlRenTexture::LevelsFor(c.width, c.height), c.levels) << c.width << "x" << c.height;
}

// The texels of level 0, RGBA bytes, row 0 first.
std::vector<u8> TexImage(PixRenTexture* texture, int width, int height)
{
    std::vector<u8> out(static_cast<size_t>(width) * height * 4);
    RenGl.glBindTexture(GL_TEXTURE_2D, static_cast<GlRenTexture*>(texture)->name());
    RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    RenGl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

GLint InternalFormat(PixRenTexture* texture)
{
    GLint format = 0;
    RenGl.glBindTexture(GL_TEXTURE_2D, static_cast<GlRenTexture*>(texture)->name());
    RenGl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    return format;
}

TEST_F(GlHeadlessTest, TexturedQuadShowsTheTexels)
{
    PixRenTexture* texture = core->createTexture(2, 2, GraFormatRgba, 0, false);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->levelCount(), 1);
    EXPECT_EQ(texture->byteSize(), 16);
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    GrasterDesc source;
    source.width = 2;
    source.height = 2;
    source.setFormat(GraFormatRgba);
    source.stride = 8;
    source.data = const_cast<u8*>(texels);
    texture->upload(&source, 0, 0, 2, 2, 0, 0);
    EXPECT_EQ(TexImage(texture, 2, 2), std::vector<u8>(texels, texels + 16));

    ASSERT_TRUE(core->beginFrame());
    overlayProjection(H);
    core->clearColorAndDepth(0x000000);
    core->setColor(0xFFFFFFFF);
    core->setTexture(0, texture);
    const Triple a(0, 0, 0), b(1, 0, 0), c(1, H, 0), d(0, H, 0);
    core->drawQuad(&a, &b, &c, &d);
    core->endFrame();
    const std::vector<u8> pixels = readWindow();
    // s runs down the quad (a to d), t across it (a to b).
    expectCorners(pixels, {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}});
    saveWindowPng(pixels, u"/tmp/r65-window-texture.png");
    texture->releaseRenTexture();
}

// A bundle whose vertices carry a colour and two texture sets: the second unit samples with the
// second set, then a bundle of another layout draws its own colour.
TEST_F(GlHeadlessTest, EachVertexLayoutFeedsItsOwnComponents)
{
    struct Vertex
    {
        float x, y, z;
        u32 color;
        float u0, v0, u1, v1;
    };
    auto texture = [&](int size, const u8* texels) {
        PixRenTexture* t = core->createTexture(size, size, GraFormatRgba, 0, false);
        GrasterDesc source;
        source.width = size;
        source.height = size;
        source.setFormat(GraFormatRgba);
        source.stride = size * 4;
        source.data = const_cast<u8*>(texels);
        t->upload(&source, 0, 0, size, size, 0, 0);
        return t;
    };
    const u8 white[4] = {255, 255, 255, 255};
    const u8 four[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    PixRenTexture* first = texture(1, white);
    PixRenTexture* second = texture(2, four);
    ASSERT_TRUE(first != nullptr && second != nullptr);

    PixRenUpdatableVbuf* vbuf = factory->newVbuf(4, 0x71, __FILE__, __LINE__);
    ASSERT_EQ(vbuf->format(), 0x71u);
    Vertex* v = static_cast<Vertex*>(vbuf->beginUpdate());
    // The first set stays at the white texel; the second spans the 2 x 2 texture.
    v[0] = {0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0};
    v[1] = {1, 0, 0, 0xFFFFFFFF, 0, 0, 1, 0};
    v[2] = {1, H, 0, 0xFFFFFFFF, 0, 0, 1, 1};
    v[3] = {0, H, 0, 0xFFFFFFFF, 0, 0, 0, 1};
    vbuf->setNumVertices(4);
    vbuf->endUpdate();
    PixRenUpdatableIbuf* ibuf = quadIndexes();
    PixRenBbuf* twoSets = factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__);
    vbuf->release();
    ibuf->release();
    PixRenBbuf* plain = quad(0.375f, 20.0f, 0.625f, 28.0f, 0xFF00FFFF);

    ASSERT_TRUE(core->beginFrame());
    overlayProjection(H);
    core->clearColorAndDepth(0x000000);
    core->setColor(0xFFFFFFFF);
    core->setTexture(0, first);
    core->setTexture(1, second);
    EXPECT_EQ(core->drawBbuf(twoSets, nullptr), 6);
    core->setTexture(1, nullptr);
    core->setTexture(0, nullptr);
    EXPECT_EQ(core->drawBbuf(plain, nullptr), 6);
    core->endFrame();
    const std::vector<u8> pixels = readWindow();
    // Texel (s, t): s across the quad, t down it.
    expectCorners(pixels, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}});
    // 0xFF00FFFF: red 0xFF, green 0xFF, blue 0 in memory order.
    EXPECT_EQ(rgbAt(pixels, W / 2, H / 2), (std::vector<u8>{255, 255, 0}));
    saveWindowPng(pixels, u"/tmp/r65-window-two-sets.png");
    twoSets->release();
    plain->release();
    second->releaseRenTexture();
    first->releaseRenTexture();
}

TEST_F(GlHeadlessTest, SubRectanglesUploadInPlaceAndSixteenBitFormats)
{
    // A 4 x 3 RGBA raster in rows of 5 pixels; its 2 x 2 rectangle at (1, 1) goes to texel (0, 0).
    std::vector<u8> raster(5 * 3 * 4);
    for (size_t i = 0; i < raster.size(); ++i) raster[i] = static_cast<u8>(i);
    GrasterDesc source;
    source.width = 4;
    source.height = 3;
    source.setFormat(GraFormatRgba);
    source.stride = 5 * 4;
    source.data = raster.data();
    PixRenTexture* texture = core->createTexture(2, 2, GraFormatRgba, 0, false);
    texture->upload(&source, 1, 1, 2, 2, 0, 0);
    const std::vector<u8> texels = TexImage(texture, 2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(texels[(y * 2 + x) * 4 + k], raster[((1 + y) * 5 + 1 + x) * 4 + k]);
    texture->releaseRenTexture();

    // Format 8 from 1-5-5-5 reversed data: the top bit (the GUI writes 0) is ignored.
    const u16 withTop[2] = {0x8000 | (31 << 10), 0x8000 | 31};
    const u16 without[2] = {31 << 10, 31};
    std::vector<u8> results[2];
    for (int i = 0; i < 2; ++i) {
        GrasterDesc sixteen;
        sixteen.width = 2;
        sixteen.height = 1;
        sixteen.setFormat(GraFormat1555);
        sixteen.stride = 4;
        sixteen.data = reinterpret_cast<u8*>(const_cast<u16*>(i == 0 ? withTop : without));
        PixRenTexture* rgb5 = core->createTexture(2, 1, GraFormat1555, 0, false);
        EXPECT_EQ(InternalFormat(rgb5), GL_RGB5);
        rgb5->upload(&sixteen, 0, 0, 2, 1, 0, 0);
        results[i] = TexImage(rgb5, 2, 1);
        rgb5->releaseRenTexture();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], (std::vector<u8>{255, 0, 0, 255, 0, 0, 255, 255}));
}

// One DXT1 block in three-colour mode: black, red, their mean, and index 3 (texel 0) transparent.
const u8 kPunchThroughBlock[8] = {0x00, 0x00, 0x00, 0xF8, 0x57, 0x55, 0x55, 0x55};

TEST_F(GlHeadlessTest, CompressedAgainstDecodedUploads)
{
    ASSERT_TRUE(core->capabilities() & GlCapS3tc);
    PixRenTexture* compressed = core->createCompressedTexture(4, 4, RenDxt1, 0, false);
    ASSERT_TRUE(compressed->isCompressed());
    EXPECT_EQ(InternalFormat(compressed), 0x83F1);
    compressed->uploadCompressed(kPunchThroughBlock, 8, RenDxt1, 0, 4, 4);
    const std::vector<u8> fromCard = TexImage(compressed, 4, 4);
    EXPECT_EQ(fromCard[3], 0);  // texel 0: transparent
    EXPECT_EQ(fromCard[4], 255);
    EXPECT_EQ(fromCard[7], 255);

    // A core refused S3TC for its vendor decodes instead.
    const std::string vendor = reinterpret_cast<const char*>(RenGl.glGetString(GL_VENDOR));
    setenv("NOCOMPRESSION", vendor.c_str(), 1);
    GlRenderCore decoding(platform);
    decoding.attach();
    unsetenv("NOCOMPRESSION");
    ASSERT_FALSE(decoding.capabilities() & GlCapS3tc);
    TestLogCapture log(u"Graphics");
    PixRenTexture* decoded = decoding.createCompressedTexture(4, 4, RenDxt1, 0, false);
    ASSERT_FALSE(decoded->isCompressed());
    EXPECT_EQ(InternalFormat(decoded), GL_RGB8);
    decoded->uploadCompressed(kPunchThroughBlock, 8, RenDxt1, 0, 4, 4);
    EXPECT_TRUE(log.has(u"Decompressing s3tc for incapable card (4,4;8 bytes of 0x1)\n"));
    const std::vector<u8> fromDecoder = TexImage(decoded, 4, 4);
    EXPECT_EQ(fromDecoder[3], 255);  // opaque: the texture has no alpha
    for (size_t i = 4; i < fromCard.size(); ++i)
        EXPECT_LE(std::abs(fromCard[i] - fromDecoder[i]), 6) << i;

    // Levels of 6 x 6 and 3 x 3 decode whole blocks into a buffer that holds them.
    PixRenTexture* small = decoding.createCompressedTexture(6, 6, RenDxt1, 0, false);
    std::vector<u8> blocks(4 * 8);
    for (int i = 0; i < 4; ++i) std::memcpy(&blocks[i * 8], kPunchThroughBlock, 8);
    small->uploadCompressed(blocks.data(), 32, RenDxt1, 0, 6, 6);
    const std::vector<u8> sixBySix = TexImage(small, 6, 6);
    EXPECT_GE(sixBySix[4], 249);            // texel (1, 0): red, within 6/255
    EXPECT_GE(sixBySix[(6 + 5) * 4], 249);  // texel (5, 1), in the second block: red
    small->releaseRenTexture();
    PixRenTexture* tiny = decoding.createCompressedTexture(3, 3, RenDxt1, 0, false);
    tiny->uploadCompressed(kPunchThroughBlock, 8, RenDxt1, 0, 3, 3);
    // Too few bytes for the blocks: refused.
    tiny->uploadCompressed(kPunchThroughBlock, 7, RenDxt1, 0, 3, 3);
    EXPECT_TRUE(log.has(u"GlRenTexture::uploadCompressed(): 7 bytes for 1 blocks of 3x3 refused\n"));
    tiny->releaseRenTexture();
    decoded->releaseRenTexture();
    compressed->releaseRenTexture();

    // DXT3 has a texture format of its own: 32-bit with alpha, compressed as DXT3.
    PixRenTexture* dxt3 = core->createCompressedTexture(4, 4, RenDxt3, 0, true);
    ASSERT_NE(dxt3, nullptr);
    EXPECT_EQ(InternalFormat(dxt3), 0x83F2);
    dxt3->releaseRenTexture();
}

}  // namespace
