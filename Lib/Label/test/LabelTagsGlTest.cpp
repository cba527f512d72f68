// Name tags drawn on Mesa's llvmpipe through the render system's 2-D renderer: two avatars whose
// tags overlap are stacked in rows, the farther one with glow and both flags, the other above the
// screen with its arrow (and a third, nearest, in the lowest row); compared with golden pictures
// cropped to the tags. An object highlight
// with its menu open is drawn in the same frame and compared with its own cropped golden.
#include "Label/LabelManager1.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobInteractable.h"
#include "Label/LabelObjectHighlights1.h"
#include "Label/LabelTagPicture.h"
#include "Layout/LayoutManager.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/TwodRenderer.h"
#include "Tex/TexAssetManager.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/RunMode.h"

#include "AvatarTrackerRecords.h"
#include "DdsTestImage.h"
#include "FakeClientPreferences.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "Gui/SolidPng.h"
#include "MapAvCustStore.h"
#include "MemFileSystem.h"
#include "PeerSkip.h"
#include "ProjectFonts.h"
#include "RecordingAvatarDirectory.h"
#include "RenReferenceRig.h"
#include "ViewWindow.h"
#include "VirtualQueue.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const ::testing::Environment* const sFonts = ::testing::AddGlobalTestEnvironment(new ProjectFontsEnvironment);

constexpr int W = 480;
constexpr int H = 360;
constexpr u32 Clear = 0x203040;
constexpr u64 Ann = 7;
constexpr u64 Bob = 8;
constexpr u64 Cy = 9;

std::vector<u8> Cut(const std::vector<u8>& window, const GoldenCrop& c)
{
    return CropRgba(window, W, c);
}

// A block of one colour with a transparent one-pixel border, as RGBA PNG bytes.
std::string FramedPng(int width, int height, u8 r, u8 g, u8 b)
{
    std::vector<u8> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            texels.insert(texels.end(), {r, g, b, static_cast<u8>(border ? 0 : 255)});
        }
    return PixelsPng(width, height, PNG_FORMAT_RGBA, texels);
}

// An arrow pointing down (drawn flipped toward an avatar above the screen): a triangle,
// transparent around it.
std::string ArrowPng()
{
    std::vector<u8> texels;
    for (int y = 0; y < LabelArrowHeight; ++y)
        for (int x = 0; x < LabelArrowWidth; ++x) {
            const bool inside = 2 * std::abs(2 * x + 1 - LabelArrowWidth) <= 2 * (LabelArrowHeight - y) + 2;
            texels.insert(texels.end(), {255, 230, 0, static_cast<u8>(inside ? 255 : 0)});
        }
    return PixelsPng(LabelArrowWidth, LabelArrowHeight, PNG_FORMAT_RGBA, texels);
}

// The view the viewer hands the labels: a camera at the origin.
class OriginView final : public PixViewerViewSource
{
public:
    void updateView(CameraView& view) override { currentView(&view); }
    void currentView(CameraView* out) override
    {
        *out = CameraView{};
        out->orientation = FastOri::identity();
        out->fieldOfView = 45.0;
    }
};

// A crate at a screen point offering two interactions.
struct Crate final : PiWobInteractable
{
    Crate(int px, int py, std::u16string action) : x(px), y(py), action(std::move(action)) {}
    int numInteractions(PiWobAvatar*) override { return 2; }
    StringId interaction(int index, PiWobAvatar*, bool* shown) override
    {
        *shown = true;
        return GetStringId(index == 0 ? action.c_str() : u"Lift");
    }
    StringId highlightTitle(int index, PiWobAvatar*) override
    {
        return index == 0 ? GetStringId(u"Crate") : StringId();
    }
    int firstEnabledInteraction(PiWobAvatar*) override { return 0; }
    bool highlightScreenAnchor(int anchor, int* px, int* py) override
    {
        *px = x;
        *py = y;
        return anchor == 0;
    }
    int x, y;
    std::u16string action;
};

struct Pilot final : PiWobAvatar
{
    u64 doid() override { return 42; }
};

// A ring of the given outer diameter, 3 pixels thick, white on transparent.
std::string RingPng(int size)
{
    std::vector<u8> texels;
    const double r = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            texels.insert(texels.end(), {255, 255, 255, static_cast<u8>(d <= r - 0.5 && d >= r - 3.5 ? 255 : 0)});
        }
    return PixelsPng(size, size, PNG_FORMAT_RGBA, texels);
}

// A white triangle pointing up, transparent around it.
std::string TrianglePng(int width, int height)
{
    std::vector<u8> texels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool inside = 2 * std::abs(2 * x + 1 - width) <= 2 * y + 2;
            texels.insert(texels.end(), {255, 255, 255, static_cast<u8>(inside ? 255 : 0)});
        }
    return PixelsPng(width, height, PNG_FORMAT_RGBA, texels);
}

struct Scene
{
    std::u16string annName = u"Ann";
    std::u16string bobName = u"Bob";
    // A third avatar, Cy, 6 m ahead on the screen, nearest of the three: its tag takes the lowest row.
    bool cy = false;
    int mode = 0;
    bool voiceImage = true;
    // An object highlight with its menu open at (120, 230), its first interaction named so.
    const char16_t* highlightAction = nullptr;
    // Instead, menus closed: the crate shows the "Hold Ctrl to ..." hint, half transparent.
    bool hint = false;
    // A help tip up with its question icon, menus expanded.
    const char16_t* tip = nullptr;
};

class LabelTagsGl : public ::testing::Test
{
protected:
    LabelTagsGl() { UseProjectFonts(); }

    void putImages(MemFileSystem& fs, const Scene& scene)
    {
        // Each avatar's tag colours: the frame, then the middle.
        struct Colours { u64 doid; u8 frame[3]; u8 middle[3]; };
        const Colours colours[] = {{Ann, {120, 120, 250}, {30, 30, 160}},
                                   {Bob, {250, 200, 200}, {170, 30, 40}},
                                   {Cy, {200, 250, 200}, {30, 120, 40}}};
        for (const Colours& c : colours) {
            const u64 doid = c.doid;
            fs.putFile(u"/resources/" + LabelTagImageName(LabelTagLeft, doid),
                       FramedPng(6, 26, c.frame[0], c.frame[1], c.frame[2]));
            fs.putFile(u"/resources/" + LabelTagImageName(LabelTagCentre, doid),
                       SolidPng(4, 26, c.middle[0], c.middle[1], c.middle[2]));
            fs.putFile(u"/resources/" + LabelTagImageName(LabelTagRight, doid),
                       FramedPng(7, 26, c.frame[0], c.frame[1], c.frame[2]));
            fs.putFile(u"/resources/" + LabelTagImageName(LabelArrow, doid), ArrowPng());
        }
        fs.putFile(u"/resources/" + LabelTagImageName(LabelGlowLeft, 0), SolidPng(8, 29, 255, 153, 0));
        fs.putFile(u"/resources/" + LabelTagImageName(LabelGlowCentre, 0), SolidPng(4, 29, 255, 120, 0));
        fs.putFile(u"/resources/" + LabelTagImageName(LabelGlowRight, 0), SolidPng(8, 29, 255, 153, 0));
        if (scene.voiceImage)
            fs.putFile(u"/resources/" + LabelTagImageName(LabelVoiceFlag, 0), FramedPng(14, 14, 0, 200, 0));
        const std::pair<const char16_t*, std::string> sprites[] = {
            {u"ObjectHighlightWideBorder", SolidPng(133, 4, 255, 255, 255)},
            {u"ObjectHighlightWideMiddle", SolidPng(133, 1, 255, 255, 255)},
            {u"ObjectHighlightWideBWJoint", SolidPng(133, 14, 255, 255, 255)},
            {u"ObjectHighlightIconBWJoint", SolidPng(133, 10, 255, 255, 255)},
            {u"ObjectHighlightNarrowBorder", SolidPng(93, 4, 255, 255, 255)},
            {u"ObjectHighlightNarrowMiddle", SolidPng(93, 1, 255, 255, 255)},
            {u"ObjectHighlightNarrowBWJoint", TrianglePng(93, 14)},
            {u"ObjectHighlightIconRing", RingPng(36)},
            {u"ObjectHighlightRing", RingPng(25)},
            {u"ObjectHighlightArrow", TrianglePng(13, 12)},
        };
        for (const auto& [name, png] : sprites)
            fs.putFile(u"/resources/GuiElement/" + std::u16string(name) + u".png", png);
        fs.putFile(u"/resources/" + LabelTagImageName(LabelAnnotationFlag, 0), FramedPng(14, 14, 0, 200, 200));
        // The question icon: 28 x 28 of solid orange (one DXT1 block of colour 0xFD20 repeated).
        fs.putFile(u"/resources/GuiElement/ObjectHighlightQuestionIcon.png.dds",
                   DdsTestImage(28, 28, "DXT1", 1, std::string("\x20\xFD\x20\xFD\0\0\0\0", 8)));
    }

    // Lets the tags settle for 30 steps, then draws one frame; the whole window, rows top first.
    std::vector<u8> draw(const Scene& scene)
    {
        RenReferenceRig gl;
        why = gl.open(W, H);
        if (!why.empty())
            return {};
        RenderSystem* system = gl.system();
        PixRenSceneContext* context = system->newImmediateRenderer();
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        PixEnvironment* env = henv->environment();
        VirtualQueue vq;
        MemFileSystem fs;
        putImages(fs, scene);
        PoGraAssetManager* images = NewGraAssetManager();
        images->setEventQueue(vq.queue());
        images->setFileSystem(&fs);
        images->setName(u"LabelTest");
        images->setRunMode(RunModeOperating);
        PoxTexAssetManager* tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(gl.control()->renderCore()->textureFactory());
        tex->setEnvironment(env);
        tex->setRunMode(RunModeOperating);
        PoxLayoutManager* screen = NewLayoutManager();
        screen->setRunMode(RunModeOperating);
        screen->setScreenSize(W, H);
        SetGraAssetManager(env, images->manager());
        env->setVariable(StringId(u"interfaceTexAssetManager"), tex->manager(), true);
        env->setVariable(StringId(u"layoutManager"), screen->layoutManager(), true);
        env->setVariable(StringId(u"renderSystem"), static_cast<PixRenderSystem*>(system), true);

        std::vector<u8> picture;
        {
            AvatarTrackerRecords tracker;
            RecordingAvatarDirectory directory;
            ZoneManDouble zones;
            // Outlive the label manager, which holds them while it lives.
            MapAvCustStore store;
            FakeClientPreferences preferences;
            ViewWindow viewport(W, H);
            LabelManager1 labels(&tracker, &directory, &zones);
            if (scene.tip != nullptr) {
                env->setVariable(StringId(EventQueueEnvName), vq.queue(), true);
                env->setVariable(StringId(u"avCustManager"), static_cast<PixAvCustManager*>(&store), true);
                preferences.values["ShowTips"] = "1";
                SetClientPreferencesManager(env, &preferences);
                SetViewportWindow(env, &viewport);
            }
            labels.setEnvironment(env);
            labels.start();
            labels.setNameTagMode(scene.mode);
            // Ann 10 m ahead, on the screen; Bob 8 m ahead, above the screen; their tags overlap,
            // so the nearer Bob is pushed a row up.
            tracker.place(Ann, 10.0, 0.30f, 0.30f);
            tracker.place(Bob, 8.0, 0.40f, -0.10f);
            tracker.comes(Ann);
            directory.answer(scene.annName.c_str(), Ann);
            tracker.comes(Bob);
            directory.answer(scene.bobName.c_str(), Bob);
            if (scene.cy) {
                tracker.place(Cy, 6.0, 0.34f, 0.30f);
                tracker.comes(Cy);
                directory.answer(u"Cy", Cy);
            }
            labels.setGlow(Ann, true, 0xFF9900);
            labels.setVoiceFlag(Ann, true);
            labels.setAnnotationFlag(Ann, true);
            std::optional<Crate> crate;
            Pilot pilot;
            if (scene.highlightAction != nullptr) {
                LabelObjectHighlights1* highlights = labels.ownHighlights();
                highlights->setPilot(&pilot, 42);
                if (scene.hint) {
                    highlights->setHelperHighlight(1);
                } else {
                    highlights->onMenuNotify(true);
                    highlights->setOneMenu(false);
                }
                crate.emplace(120, 230, scene.highlightAction);
                highlights->addHighlight(&*crate, false, false);
            }
            if (scene.tip != nullptr) {
                LabelObjectHighlights1* highlights = labels.ownHighlights();
                highlights->setPilot(&pilot, 42);
                highlights->onMenuNotify(true);
                labels.helperTagManager().setPilotDoid(42);
                store.ready();
                labels.helperTagManager().showHelperTag(GetStringId(scene.tip), -1.0);
            }
            for (int i = 0; i < 30; ++i) {
                vq.advance(0.05);
                labels.step();
            }
            OriginView view;
            if (BeginRenReferenceFrame(system, context, Clear) != nullptr) {
                labels.renderLabels(system->twodRenderer(), &view);
                context->endScene();
                system->endFrame();
                picture = gl.readWindow();
            }
            if (crate) {
                labels.ownHighlights()->removeHighlight(&*crate);
            }
            if (scene.tip != nullptr)
                labels.helperTagManager().stop();
            composedAnn = labels.drawing().composed(Ann);
            composedBob = labels.drawing().composed(Bob);
        }
        screen->deleteMe();
        tex->deleteMe();
        images->deleteMe();
        henv->deleteMe();
        context->deleteMe();
        RenFlushReleasedBuffers();
        return picture;
    }

    // The scene drawn and cut to the crop (the whole window saved to screenshot when
    // ZAMTA_SAVE_SCREENSHOTS is set); empty when the window could not be drawn (why tells).
    std::vector<u8> drawCut(const Scene& scene, const GoldenCrop& crop, const char* screenshot = nullptr)
    {
        const std::vector<u8> window = draw(scene);
        if (window.size() != static_cast<size_t>(W * H * 4))
            return {};
        if (screenshot != nullptr && std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(window, W, H, screenshot);
        return Cut(window, crop);
    }
    static bool RewritingGoldens()
    {
        const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
        return update != nullptr && std::string(update) == "1";
    }
    // Another scene's picture does not pass the crop's golden (not asked while goldens are being
    // rewritten).
    void expectFailsGolden(const Scene& scene, const GoldenCrop& crop)
    {
        if (RewritingGoldens())
            GTEST_SKIP() << "rewriting goldens";
        const std::vector<u8> cut = drawCut(scene, crop);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        ASSERT_FALSE(cut.empty());
        EXPECT_FALSE(CompareWithGolden(cut, crop.width, crop.height, crop.name).empty());
    }

    std::string why;
    bool composedAnn = false;
    bool composedBob = false;
};

const GoldenCrop Tags{"label-tags-two-avatars", 80, 0, 200, 60};

bool AllClear(const std::vector<u8>& pixels)
{
    for (size_t i = 0; i < pixels.size(); i += 4)
        if (pixels[i] != 0x20 || pixels[i + 1] != 0x30 || pixels[i + 2] != 0x40)
            return false;
    return true;
}

TEST_F(LabelTagsGl, TwoStackedTagsWithGlowFlagsAndArrowLookAsDrawn)
{
    const std::vector<u8> window = draw(Scene());
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/label-tags.png");
    EXPECT_TRUE(composedAnn);
    EXPECT_TRUE(composedBob);
    const std::string golden = CompareWithGolden(Cut(window, Tags), Tags.width, Tags.height, Tags.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

const GoldenCrop ThreeTags{"label-tags-three-avatars", 80, 0, 200, 60};

// Cy, nearest, in the lowest row over Bob's, Ann's at the top with her glow and both flags.
TEST_F(LabelTagsGl, ThreeStackedTagsLookAsDrawn)
{
    Scene scene;
    scene.cy = true;
    const std::vector<u8> cut = drawCut(scene, ThreeTags, "/tmp/label-tags-three.png");
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_FALSE(cut.empty());
    const std::string golden = CompareWithGolden(cut, ThreeTags.width, ThreeTags.height, ThreeTags.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(LabelTagsGl, TwoTagsFailTheThreeTagsGolden) { expectFailsGolden(Scene(), ThreeTags); }

TEST_F(LabelTagsGl, AnotherNameFailsTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    Scene scene;
    scene.bobName = u"Rob";
    const std::vector<u8> window = draw(scene);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(Cut(window, Tags), Tags.width, Tags.height, Tags.name).empty());
}

// "Show none" places the tags but draws nothing; a tag whose images are not all there is not
// drawn while the other is.
TEST_F(LabelTagsGl, ShowNoneAndMissingImagesDrawNoTag)
{
    Scene none;
    none.mode = 3;
    const std::vector<u8> window = draw(none);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    EXPECT_TRUE(composedAnn);
    EXPECT_TRUE(AllClear(Cut(window, Tags)));

    Scene noVoice;
    noVoice.voiceImage = false;
    const std::vector<u8> partial = draw(noVoice);
    EXPECT_FALSE(composedAnn);
    EXPECT_FALSE(composedBob);
    EXPECT_TRUE(AllClear(Cut(partial, Tags)));
}

// A crate's highlight with its menu open: the ring and arrow at the crate, the panel's joint
// toward it, the title and the two interactions over the panel, in one batch from the atlas.
const GoldenCrop Highlight{"label-highlight-open-menu", 64, 212, 112, 88};

TEST_F(LabelTagsGl, AnOpenMenuHighlightLooksAsDrawn)
{
    Scene scene;
    scene.highlightAction = u"Open";
    const std::vector<u8> window = draw(scene);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/label-highlight.png");
    EXPECT_FALSE(AllClear(Cut(window, Highlight)));
    const std::string golden = CompareWithGolden(Cut(window, Highlight), Highlight.width, Highlight.height,
                                                 Highlight.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(LabelTagsGl, AnotherInteractionNameFailsTheHighlightGolden)
{
    Scene scene;
    scene.highlightAction = u"Shut";
    expectFailsGolden(scene, Highlight);
}

// Menus closed, the crate's hint at the panel alpha 136 with the texts at 117 (136 x 0xDD / 255).
const GoldenCrop Hint{"label-highlight-hint", 48, 212, 144, 88};

TEST_F(LabelTagsGl, AHintLooksAsDrawnHalfTransparent)
{
    Scene scene;
    scene.highlightAction = u"Open";
    scene.hint = true;
    const std::vector<u8> window = draw(scene);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/label-hint.png");
    const std::string golden = CompareWithGolden(Cut(window, Hint), Hint.width, Hint.height, Hint.name);
    EXPECT_TRUE(golden.empty()) << golden;
    // The open menu's picture is not the hint's (not asked while goldens are being rewritten).
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        EXPECT_FALSE(CompareWithGolden(Cut(window, Hint), Hint.width, Hint.height, Highlight.name).empty());
    }
}

// A help tip up while menus are expanded: the question icon in its ring at (115, 60), the tip's
// text as the heading and its two enabled choices over the wide panel below it.
const GoldenCrop Tip{"label-help-tip", 44, 41, 144, 170};

TEST_F(LabelTagsGl, AHelpTipLooksAsDrawn)
{
    Scene scene;
    scene.tip = u"Walk with the arrow keys.";
    const std::vector<u8> cut = drawCut(scene, Tip, "/tmp/label-tip.png");
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_FALSE(cut.empty());
    EXPECT_FALSE(AllClear(cut));
    const std::string golden = CompareWithGolden(cut, Tip.width, Tip.height, Tip.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(LabelTagsGl, AnotherTipTextFailsTheTipGolden)
{
    Scene scene;
    scene.tip = u"Run with the arrow keys.";
    expectFailsGolden(scene, Tip);
}

} // namespace
