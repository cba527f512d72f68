// The doid-label overlay on real pixels (Mesa's llvmpipe): three labels (two objects drawn by the
// viewer and one from the dummy-object hook) in white seven-segment digits from a generated
// "Viewer/doids.dds", drawn after the overlay list over a cleared sky, and gone with the overlay off.
#include "Viewer/Viewer1.h"

#include "ViewerGlScene.h"

#include "Env/EnvAccessors.h"
#include "HostApi/PiWobPresence.h"
#include "Ren/RenVbuf.h"
#include "Tex/TexAssetManager.h"
#include "UiWin32/PiRenUiWindowPainter.h"
#include "Dira/PoxSubthobMan.h"
#include "Ui/UiDistributor.h"
#include "Ui/UiEvent.h"

#include "DdsTestImage.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "MemFileSystem.h"
#include "RecordingEventQueue.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Checks the overlay by comparing a crop of the window with a stored image, and proves the
// comparison can fail by also feeding it a frame without labels and one with a changed doid. SetUp
// puts the generated digit texture in an in-memory file system, then connects texture manager,
// viewer and key distributor to the rig's render system. A test gets its pixels from frame(), or
// from labelled(), which presses the hot key, lets the texture load and draws until the rotation
// leaves nothing out. Both tests rely on the overlay starting switched off.
constexpr int W = 320, H = 240;
constexpr u32 kSky = 0x204060;
constexpr GoldenCrop kLabels{"viewer_doid_labels", 50, 72, 175, 110};

// Only the exact value "1" counts; unset or anything else gives false. The tests ask this before
// comparisons that must mismatch, which make no sense while goldens are being rewritten.
bool Updating()
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    return update != nullptr && std::string(update) == "1";
}

// Drops alpha and packs the rest as 0xRRGGBB, so the result compares directly with kSky. There is
// no bounds check: x must be below W and y below H. Pixel (50, 72) starts at byte (72 * 320 + 50)
// * 4 = 92360.
u32 RgbAt(const std::vector<u8>& p, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * W + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

// The ten digits as seven segments, 40 x 32 texels each, across a 512 x 32 DXT3 image: white
// everywhere, opaque on the segments and clear elsewhere.
std::string DigitsDds()
{
    struct Rect
    {
        int x0, y0, x1, y1;
    };
    // In the order a to g, in texels within one digit's cell. The x1 and y1 edges are exclusive,
    // as the tests in opaque() use "<".
    static const Rect segment[7] = {
        {6, 1, 34, 6}, {27, 1, 34, 16}, {27, 16, 34, 31}, {6, 26, 34, 31}, {6, 16, 13, 31}, {6, 1, 13, 16}, {6, 13, 34, 19},
    };
    // Segments a to g of each digit, bit 0 = a.
    static const int lit[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    auto opaque = [](int x, int y) {
        // Ten cells of 40 texels end at x = 400, so columns 400 to 511 give digit 10 or more and
        // must return before lit[] is indexed.
        const int digit = x / 40, cx = x % 40;
        if (digit > 9)
            return false;
        // For digit 4, 0x66 has bits 1, 2, 5 and 6 set: the two right-hand segments, the upper
        // left one and the middle bar.
        for (int s = 0; s < 7; ++s)
            if ((lit[digit] >> s & 1) != 0 && cx >= segment[s].x0 && cx < segment[s].x1 && y >= segment[s].y0 &&
                y < segment[s].y1)
                return true;
        return false;
    };
    // Only the 128-byte DDS header is kept. The loops below append the real body: 128 x 8 blocks
    // of 16 bytes, left to right and top to bottom.
    std::string out = DdsTestImage(512, 32, "DXT3", 1, std::string(16, '\0')).substr(0, 128);
    for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 128; ++bx) {
            std::string block(16, '\0');
            // A DXT3 block opens with 4 bits of alpha per texel, two texels to a byte, the even
            // one in the low half. Texel t = 5 is column 1, row 1 of the block and sets the high
            // half of byte 2.
            for (int t = 0; t < 16; ++t)
                if (opaque(bx * 4 + t % 4, by * 4 + t / 4))
                    block[t / 2] = static_cast<char>(block[t / 2] | (t % 2 == 0 ? 0x0F : 0xF0));
            block[8] = block[9] = block[10] = block[11] = '\xFF';  // both colours white, indexes 0
            out += block;
        }
    }
    return out;
}

class Presence final : public PiWobPresence
{
public:
    u64 presenceDoid() override { return doid; }
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = centre;
        *radius = 0.1;
        return 0;
    }
    Triple presencePosition() override { return centre; }
    u64 doid = 0;
    Triple centre = Triple(0, 0, 0);
};

// Draws nothing itself; labelled at its one subviewable, where its presence stands.
class Labelled final : public PixViewable
{
public:
    // Builds a one-node list by hand: the head points at sub, and sub.back at the head. The
    // descriptor and the node hold addresses inside this object, so it must not be copied or moved
    // once built.
    Labelled(u64 doid, const Triple& at)
    {
        presence.doid = doid;
        presence.centre = at;
        sub.centre = at;
        sub.radius = 0.1;
        sub.back = &active;
        active = &sub;
        desc.activeSubviewables = &active;
        desc.shown = 1;
    }
    void* getInterface(const StringId& name, int index) override
    {
        // The cast comes before the conversion to void*, so a caller turning the pointer back into
        // PiWobPresence gets the right address.
        return name == InterfaceStringId<PiWobPresence>() && index == -1 ? static_cast<PiWobPresence*>(&presence)
                                                                           : nullptr;
    }
    void prerender(const Triple&) override {}
    void render(u8*) override {}
    void onShownNotified() override {}

    Presence presence;
    ViewerSubviewableDescNode sub;
    ViewerSubviewableDescNode* active = nullptr;
    ViewableDesc desc;
    ViewableDescNode* node = nullptr;
    PixRenSceneContext* context = nullptr;
};

class OneLabelHook final : public PixViewerDummyDiraHook
{
public:
    void setView(const Triple&, const RenViewVolume&) override {}
    int fillDoidLabels(const RenViewVolume&, double, ViewerDoidLabelEntry* out, int capacity) override
    {
        if (capacity < 1)
            return 0;
        // With 4071 and 2589 from the two viewables, 36 makes the labels use each of the ten
        // digits exactly once, so the golden covers the whole digit texture.
        out[0] = ViewerDoidLabelEntry{36, 0.15, 1.38, -1.0};
        return 1;
    }
};

class ViewerDoidLabelsGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An empty string means the rig opened; otherwise it holds the reason. With CI set that is
        // a failure, so a missing renderer cannot pass there as a mere skip.
        const std::string why = rig.open(W, H);
        if (!why.empty()) {
            if (std::getenv("CI") != nullptr)
                FAIL() << why;
            GTEST_SKIP() << why;
        }
        env = rig.system()->environment();
        SetEventTimeClock(env, &clock);
        // The asset cache asks for names in lower case.
        fs.putFile(u"/Resources/viewer/doids.dds", DigitsDds());
        SetLocalFileSystem(env, &fs);
        tex = NewTexAssetManager();
        // Texture loading runs on the virtual queue, which moves when labelled() advances it; the
        // viewer gets the separate recording queue.
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(rig.control()->renderCore()->textureFactory());
        tex->setEnvironment(env);
        tex->setRunMode(RunModeOperating);
        setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(&queue);
        setup->setRenderSystem(rig.system());
        terrain.sky = kSky;
        // The terrain then returns right after clearing, so it needs no ground texture and the
        // background is one flat colour.
        terrain.skyOnly = true;
        setup->setTerrainRenderer(&terrain);
        setup->setDummyDiraManager(&hook);
        setup->setTexAssetManager(tex->manager());
        setup->setRunMode(3);
        setup->viewer()->setViewOverride(true);
        setup->viewer()->setOverridePosition(Triple(0, 1.5, 0));
        for (Labelled* v : {&a, &b})
            setup->viewer()->registrar()->addViewable(v, &v->desc, &v->node, &v->context);
        distributor.setRunMode(RunModeOperating);
        setup->setUiDistributor(&distributor);
    }
    void TearDown() override
    {
        // TearDown also runs after SetUp has skipped or failed, when setup and tex are still null.
        // The viewables leave the registrar while the viewer exists, and the texture manager goes
        // after the viewer that was given it. The distributor is created with the fixture, so it
        // is released in either case.
        if (setup != nullptr) {
            for (Labelled* v : {&a, &b})
                setup->viewer()->registrar()->removeViewable(v->node);
            setup->deleteMe();
            RenFlushReleasedBuffers();
        }
        if (tex != nullptr) {
            tex->setRunMode(RunModeFrozen);
            tex->deleteMe();
        }
        distributor.setRunMode(RunModeFrozen);
        distributor.deleteMe();
    }
    // A press steps the overlay mode by one, so the first goes from off to labelling every object;
    // a second would select obstaclette managers only, and neither viewable here is one.
    void pressD()
    {
        UiEvent e;
        e.type = UiEventTypeKeyDown;
        e.value0 = 'D';
        e.modifierFlags = UiModifierFlagsControl | UiModifierFlagsShift;
        distributor.uiEventSink()->onUiEvent(e);
    }
    std::vector<u8> frame()
    {
        PixRenderSystem* system = rig.system();
        EXPECT_TRUE(system->beginFrame());
        EXPECT_TRUE(setup->scenePainter()->paintScene(system, 0.0));
        system->endFrame();
        // Read after endFrame, which is where the labels are drawn, and before present, since a
        // swapped back buffer need not keep its image.
        std::vector<u8> pixels = rig.readWindow();
        system->present();
        return pixels;
    }
    // Turns the overlay on, lets the digits load, and draws until no label is left out.
    std::vector<u8> labelled()
    {
        pressD();
        for (int i = 0; i < 5; ++i)
            vq.advance(0.1);
        // Frames 0 to 7 leave out one label of each table in turn; frame 8 shows all three.
        for (int i = 0; i < 8; ++i)
            frame();
        // The index left out moves on every four frames, so here it is 8 / 4 = 2, past the end of
        // both the two-object table and the one-label table. Another object or hook label would
        // need a different frame count.
        return frame();
    }

    RenReferenceRig rig;
    PixEnvironment* env = nullptr;
    VirtualClock clock{1000.0};
    VirtualQueue vq;
    RecordingEventQueue queue;
    MemFileSystem fs;
    PoxTexAssetManager* tex = nullptr;
    ViewerGlFlatTerrain terrain;
    OneLabelHook hook;
    PoUiDistributor& distributor = *new PoUiDistributor;
    PixViewerSetup* setup = nullptr;
    Labelled a{4071, Triple(-0.45, 1.25, -1.0)};
    Labelled b{2589, Triple(-0.3, 1.62, -1.1)};
};

TEST_F(ViewerDoidLabelsGl, ThreeLabelsInWhiteDigitsOverTheScene)
{
    // Must come before labelled(), which leaves the overlay on. A frame drawn with it off does not
    // advance the rotation.
    const std::vector<u8> off = frame();
    const std::vector<u8> on = labelled();
    if (const char* dir = std::getenv("ZAMTA_SCREENSHOT_DIR"))
        SavePng(on, W, H, std::string(dir) + "/viewer-doid-labels-gl.png");
    EXPECT_EQ(CompareWithGolden(CropRgba(on, W, kLabels), kLabels.width, kLabels.height, kLabels.name), "");
    // Without the overlay the crop is sky only, which the golden refuses.
    for (int y = kLabels.y; y < kLabels.y + kLabels.height; y += 3)
        for (int x = kLabels.x; x < kLabels.x + kLabels.width; x += 3)
            ASSERT_EQ(RgbAt(off, x, y), kSky) << x << "," << y;
    if (!Updating())
        EXPECT_NE(CompareWithGolden(CropRgba(off, W, kLabels), kLabels.width, kLabels.height, kLabels.name), "");
}

// The doid changes after SetUp has registered the viewable, so the new number shows only because
// the presence is asked for it later.
TEST_F(ViewerDoidLabelsGl, AnotherDoidFailsTheGolden)
{
    // One digit changed (4071 to 4171: three segments fewer, well above the golden's 19 pixels).
    a.presence.doid = 4171;
    const std::vector<u8> on = labelled();
    if (!Updating())
        EXPECT_NE(CompareWithGolden(CropRgba(on, W, kLabels), kLabels.width, kLabels.height, kLabels.name), "");
}

} // namespace
