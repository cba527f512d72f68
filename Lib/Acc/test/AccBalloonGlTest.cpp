// The balloons drawn on Mesa's llvmpipe through the render system: the user's balloon in its
// overlay column with its name strip, and another avatar's balloon hanging in the world, each
// compared with a golden picture cropped to it.
#include "Acc/AccChatBalloons1.h"
#include "AccBalloonTables.h"

#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Ren/TwodRenderer.h"
#include "Tex/TexAssetManager.h"
#include "TimeApi/PoVirtTimeClock.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"

#include "FixedCameraView.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "ProjectFonts.h"
#include "RenReferenceRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Renders one frame of a fixed two-avatar scene into a window of W by H pixels and compares three
// rectangles of it with stored pictures. The draw method builds the renderer, textures, camera and
// balloons anew on each call, so scenes share nothing but the fixture's why string. One test
// expects the default scene to match. The other changes one string per case and expects a
// mismatch, which shows that the comparison notices a small change of text.
constexpr int W = 480;
constexpr int H = 360;
constexpr u32 Clear = 0x203040;
constexpr u64 Pilot = 42;
constexpr u64 Other = 7;

struct Scene
{
    std::u16string pilotName = u"Ann";
    std::u16string pilotWords = u"hello world.";
    std::u16string otherWords = u"hi there.";
};

struct Crop
{
    const char* name;
    int x, y, width, height;
};

// Points accName into the record's own buffer, so the record must stay where it is; the tracker's
// map keeps its nodes in place. No terminator is copied, so the rest of the buffer must already be
// zero.
void Name(AccAvatarInfo& record, const std::u16string& name)
{
    std::copy(name.begin(), name.end(), record.accNameOrUnknown);
    record.accName = record.accNameOrUnknown;
}

// Copies the crop row by row, four bytes a pixel. WorldBalloon starts at byte (198 * 480 + 270) *
// 4 = 381240 and yields 48 rows of 320 bytes. Nothing is clipped, so the crop must lie inside the
// window.
std::vector<u8> Cut(const std::vector<u8>& window, const Crop& c)
{
    std::vector<u8> out;
    for (int y = c.y; y < c.y + c.height; ++y)
        out.insert(out.end(), window.begin() + (static_cast<long>(y) * W + c.x) * 4,
                   window.begin() + (static_cast<long>(y) * W + c.x + c.width) * 4);
    return out;
}

class AccBalloonGl : public ::testing::Test
{
protected:
    AccBalloonGl() { UseProjectFonts(); }

    // Lets the balloons settle for two seconds of steps, then draws one frame; the whole window,
    // rows top first.
    std::vector<u8> draw(const Scene& scene)
    {
        RenReferenceRig gl;
        why = gl.open(W, H);
        // An empty result with a reason in why tells the caller to skip rather than fail.
        if (!why.empty())
            return {};
        RenderSystem* system = gl.system();
        PixRenSceneContext* context = system->newImmediateRenderer();
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        VirtualQueue vq;
        PoxTexAssetManager* tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
        tex->setEnvironment(henv->environment());
        tex->setRunMode(RunModeOperating);
        FixedCameraView camera;
        RenderSettingsBlock block;
        block.rendererHandle = context->renderer();
        block.twodRenderer = system->twodRenderer();
        block.vertexBufferFactory = system->vbufFactory();
        block.currentViewProvider = &camera;
        block.textureService = tex->manager();

        // Time moves only when the loop below sleeps, so the balloons' motion does not depend on
        // the machine's speed.
        PoVirtTimeClock clock;
        TableTracker tracker;
        TextUser user;
        PoxAccChatBalloons1* balloons = NewAccChatBalloons1();
        PixAccChatBalloonsDriver* d = balloons->driver();
        d->setBalloonUser(&user);
        d->setAvatarTracker(&tracker);
        d->setMaxAvatars(200);
        d->setEventTimeClock(&clock);
        d->setRenderSettings(block);
        d->setRunMode(RunModeOperating);
        balloons->setScreenSize(W, H);

        // The user in a column left of the middle; another avatar 6 m ahead, right and below.
        AccAvatarInfo& me = tracker.add(Pilot, true);
        Name(me, scene.pilotName);
        me.screenX = me.headScreenX = 0.3f;
        me.headScreenY = 0.6f;
        AccAvatarInfo& other = tracker.add(Other);
        Name(other, u"Bob");
        other.headPos = Triple(1.0, -1.2, -6.0);
        other.screenX = other.headScreenX = 0.65f;
        other.headScreenY = 0.55f;
        d->step();
        d->receiveText(Pilot, scene.pilotWords.c_str(), AccMessageTriggerTyped);
        d->receiveText(Other, scene.otherWords.c_str(), AccMessageTriggerTyped);
        for (int i = 0; i < 120; ++i) {
            clock.sleep(1.0 / 60.0);
            d->step();
        }
        std::vector<u8> picture;
        // If no frame can begin, the picture stays empty and the size assertion in the test fails.
        if (BeginRenReferenceFrame(system, context, Clear) != nullptr) {
            d->draw();
            context->endScene();
            system->endFrame();
            picture = gl.readWindow();
        }
        // The balloons go first, while the tracker, clock, textures and environment they were
        // given still exist. The rig is a local, so it outlives all these calls.
        d->deleteMe();
        tex->deleteMe();
        henv->deleteMe();
        context->deleteMe();
        RenFlushReleasedBuffers();
        return picture;
    }

    // Why the last draw could not open its window; empty when it did.
    std::string why;
};

// The user's balloon with its frame and tail, its name strip above it, and the world balloon.
const Crop OverlayColumn{"acc-balloon-overlay-column", 85, 97, 120, 42};
// Covers rows 80 to 97, so it shares its last row with OverlayColumn, which starts at 97.
const Crop NameStrip{"acc-balloon-name-strip", 85, 80, 120, 18};
const Crop WorldBalloon{"acc-balloon-world", 270, 198, 80, 48};

TEST_F(AccBalloonGl, TheUsersColumnItsNameAndAWorldBalloonLookAsDrawn)
{
    const std::vector<u8> window = draw(Scene());
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    // 480 * 360 * 4 = 691200 bytes; Cut relies on this size because it checks no bounds.
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/acc-balloons.png");
    for (const Crop& c : {OverlayColumn, NameStrip, WorldBalloon}) {
        const std::string golden = CompareWithGolden(Cut(window, c), c.width, c.height, c.name);
        EXPECT_TRUE(golden.empty()) << c.name << ": " << golden;
    }
}

TEST_F(AccBalloonGl, OtherWordsOrNamesFailTheGoldens)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    // These pictures are wrong on purpose and must not be stored as goldens.
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    struct Case
    {
        Scene scene;
        Crop crop;
    };
    Case cases[3];
    // Each case alters a single string and looks only at the crop where that string is drawn.
    cases[0].scene.pilotWords = u"hello world!";
    cases[0].crop = OverlayColumn;
    cases[1].scene.pilotName = u"Anna";
    cases[1].crop = NameStrip;
    cases[2].scene.otherWords = u"hi there!";
    cases[2].crop = WorldBalloon;
    for (const Case& c : cases) {
        const std::vector<u8> window = draw(c.scene);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
        EXPECT_FALSE(CompareWithGolden(Cut(window, c.crop), c.crop.width, c.crop.height, c.crop.name).empty())
            << c.crop.name;
    }
}

} // namespace
