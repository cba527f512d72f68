// The guide arrow's window made by a real GUI window manager over pictures loaded through the
// graphics assets: its place, size and look, the picture chosen from the target and the viewer
// (the tracked avatar's body), hiding at a login change and when its owner lets go or dies, and
// the eight pictures as drawn.
#include "ControlPanel/ControlPanelGuideArrow.h"
#include "ControlPanel/ControlPanelGameKitPanel.h"

#include "../../AdaPages/test/DialogScene.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "DomainRun.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "TxmlSources/PoXmlElement.h"
#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int Side = 49;

// Picture i: a dark shaft from the centre turned i x 45 degrees clockwise from straight up, with a
// square head at its tip, on white.
std::string ArrowPng(int index)
{
    std::vector<u8> rgb(Side * Side * 3, 0xFF);
    const double angle = index * M_PI / 4.0;
    const double dx = std::sin(angle), dy = -std::cos(angle);
    auto dark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= Side || y >= Side)
            return;
        u8* p = &rgb[(y * Side + x) * 3];
        p[0] = 0x20, p[1] = 0x30, p[2] = 0x90;
    };
    for (int t = 0; t <= 18; ++t)
        for (int w = -1; w <= 1; ++w)
            dark(static_cast<int>(std::lround(24 + t * dx - w * dy)), static_cast<int>(std::lround(24 + t * dy + w * dx)));
    const int tx = static_cast<int>(std::lround(24 + 18 * dx)), ty = static_cast<int>(std::lround(24 + 18 * dy));
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            dark(tx + x, ty + y);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = Side;
    image.height = Side;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, rgb.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, rgb.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// One avatar at a place, facing the default way.
struct OneAvatar final : PixAccAvatarTracker
{
    void addAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser*) override {}
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none; }
    const AccAvatarInfo& avatarInfo(u64 doid) override { return doid == known.doid ? known : none; }
    int numAvatars() override { return 1; }
    const AccAvatarInfo& nthAvatarInfo(int) override { return known; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }
    AccAvatarInfo known;
    AccAvatarInfo none;
};

struct ArrowScene
{
    ArrowScene()
    {
        SetGraAssetManager(scene.env(), scene.assets.assets());
        scene.env()->setVariable(StringId(u"avatarTracker"), static_cast<PixAccAvatarTracker*>(&tracker));
        tracker.known.valid = 1;
        tracker.known.doid = 5;
        tracker.known.ori = FastOri(0, 0, 0, 1);
        for (int i = 0; i < GuideArrowImageCount; ++i) {
            const std::string name = "/resources/ControlPanel/GuideArrow_" + std::to_string(i) + ".png";
            scene.assets.fs.putFile(std::u16string(name.begin(), name.end()), ArrowPng(i));
        }
        // The client's set-up.
        arrow.setEnvironment(scene.env());
        arrow.setImageBaseAndSize(u"", Side, Side);
        arrow.setWindowName(StringId(u"Zamta_Guide_Arrow"));
        arrow.setWindowTitle(u"Guide Arrow");
        arrow.setRunMode(RunModeOperating);
        scene.assets.vq.advance(0);
    }
    ~ArrowScene() { arrow.setRunMode(RunModeFrozen); }
    std::vector<u8> page()
    {
        // The picture loads on the assets' queue.
        scene.assets.vq.advance(0);
        arrow.window()->guiWindowBasicAttributes()->redrawGuiWindow();
        int width = Side, height = Side;
        std::vector<u8> rgba = DialogScene::page(arrow.window(), width, height);
        EXPECT_EQ(Side, width);
        EXPECT_EQ(Side, height);
        return rgba;
    }

    DialogScene scene;
    OneAvatar tracker;
    ControlPanelGuideArrow arrow;
};

TEST(ControlPanelGuideArrow, TheWindowIsABorderlessHiddenPictureAtItsPlace)
{
    ArrowScene s;
    EXPECT_EQ(u"ControlPanel/GuideArrow", s.arrow.imageBaseName());
    EXPECT_EQ(u"ControlPanel/GuideArrow_7.png", s.arrow.imageFileName(7));
    PiGuiWindow* w = s.arrow.window();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ((std::vector<int>{380, 200}), DialogScene::position(w));
    EXPECT_EQ((std::vector<int>{Side, Side}), DialogScene::size(w));
    EXPECT_FALSE(DialogScene::basic(w)->titleBar());
    EXPECT_EQ(std::u16string(u"Guide Arrow"), std::u16string(DialogScene::basic(w)->titleBarText()));
    EXPECT_EQ(w, s.scene.manager()->guiWindowName(u"Zamta_Guide_Arrow"));
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_EQ((std::vector<int>{0, 0, Side, Side}), DialogScene::rect(w, u"picture"));
    s.arrow.setArrowVisible(true);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    // Any login change hides it.
    s.arrow.onLoginDoidChange(77);
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    // Another base name is taken; an empty or null one keeps it.
    s.arrow.setImageBaseAndSize(u"Race/Arrow", 30, 30);
    EXPECT_EQ(u"Race/Arrow_0.png", s.arrow.imageFileName(0));
    s.arrow.setImageBaseAndSize(nullptr, 30, 30);
    EXPECT_EQ(u"Race/Arrow", s.arrow.imageBaseName());
    // Stopped, the window goes and visibility changes nothing.
    s.arrow.setRunMode(RunModeFrozen);
    EXPECT_EQ(nullptr, s.arrow.window());
    s.arrow.setArrowVisible(true);
}

TEST(ControlPanelGuideArrow, ThePictureFollowsTheTargetSeenFromTheTrackedAvatar)
{
    ArrowScene s;
    // The avatar at (0, 0, 10) facing -z: a target at the origin lies ahead.
    s.tracker.known.pos = Triple(0, 0, 10);
    s.arrow.setTrackedAvatar(5);
    s.arrow.updateFromTrackedAvatar();
    s.arrow.setTargetPosition(Triple(0, 0, 0.5));
    EXPECT_EQ(0, s.arrow.arrowImage());
    // Behind it.
    s.arrow.setTargetPosition(Triple(0, 0, 20));
    EXPECT_EQ(4, s.arrow.arrowImage());
    // Only higher: the same picture.
    s.arrow.setTargetPosition(Triple(0, 30, 20));
    EXPECT_EQ(4, s.arrow.arrowImage());
    // A move below the threshold does not recompute.
    s.arrow.setArrowImage(6);
    s.arrow.setTargetPosition(Triple(0, 30, 20 + 1e-7));
    EXPECT_EQ(6, s.arrow.arrowImage());
    // The avatar walks on past the target: the target lies ahead again.
    s.tracker.known.pos = Triple(0, 30, 40);
    s.arrow.updateFromTrackedAvatar();
    EXPECT_EQ(0, s.arrow.arrowImage());
    // An avatar the tracker does not know leaves the viewer where it was.
    s.arrow.setArrowImage(6);
    s.arrow.setTrackedAvatar(6);
    s.arrow.updateFromTrackedAvatar();
    EXPECT_EQ(6, s.arrow.arrowImage());
}

TEST(ControlPanelGuideArrow, TheOwnerLettingGoOrDyingHidesTheArrow)
{
    ArrowScene s;
    PiGuiWindow* w = s.arrow.window();
    int owner = 0, other = 0;
    s.arrow.watchArrowOwner(&owner);
    s.arrow.setTrackedAvatar(5);
    s.arrow.setArrowVisible(true);
    s.arrow.releaseArrowOwner(&other);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_EQ(5u, s.arrow.trackedAvatar());
    s.arrow.releaseArrowOwner(&owner);
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_EQ(0u, s.arrow.trackedAvatar());
    EXPECT_EQ(nullptr, s.arrow.watchedOwner());

    struct Game
    {
        int score = 0;
    };
    ObjectInOwnDomain<Game> game;
    s.arrow.watchArrowOwner(game.object);
    s.arrow.setTrackedAvatar(5);
    s.arrow.setArrowVisible(true);
    game.end();
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_EQ(0u, s.arrow.trackedAvatar());
    EXPECT_EQ(nullptr, s.arrow.watchedOwner());
}

TEST(ControlPanelGuideArrow, MakesHeadsUpWindowsForItsUsers)
{
    ArrowScene s;
    int holder = 0;
    PixGuiWindowXmlHud* hud = s.arrow.newGuiWindowXmlHud(&holder);
    ASSERT_NE(nullptr, hud);
    hud->deleteMe();
}

TEST(ControlPanelGameKitPanel, AKitPointsTheArrowWhileItHoldsIt)
{
    ArrowScene s;
    ControlPanelGameKitPanel panel(s.scene.env(), &s.arrow);
    PixGameKitControlPanel* kit = panel.gameKitControlPanel();
    PiGuiWindow* w = s.arrow.window();
    int owner = 0, other = 0;
    // The avatar at (0, 0, 10) facing -z; the target behind it.
    s.tracker.known.pos = Triple(0, 0, 10);
    kit->claimGuideArrow(&owner);
    kit->setGuideArrowSubject(5);
    s.arrow.updateFromTrackedAvatar();
    kit->setGuideArrowTarget(Triple(0, 0, 20));
    kit->showGuideArrow(true);
    EXPECT_EQ(&owner, s.arrow.watchedOwner());
    EXPECT_EQ(5u, s.arrow.trackedAvatar());
    EXPECT_EQ(4, s.arrow.arrowImage());
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    // Ahead of it.
    kit->setGuideArrowTarget(Triple(0, 0, 0.5));
    EXPECT_EQ(0, s.arrow.arrowImage());
    // Only the holder lets go.
    kit->releaseGuideArrow(&other);
    EXPECT_TRUE(DialogScene::basic(w)->guiWindowVisible());
    kit->releaseGuideArrow(&owner);
    EXPECT_FALSE(DialogScene::basic(w)->guiWindowVisible());
    EXPECT_EQ(0u, s.arrow.trackedAvatar());
    EXPECT_EQ(nullptr, s.arrow.watchedOwner());
    kit->showGuideArrow(false);
}

TEST(ControlPanelGameKitPanel, AKitsHeadsUpWindowIsAnXmlHudOfTheClient)
{
    ArrowScene s;
    ControlPanelGameKitPanel panel(s.scene.env(), &s.arrow);
    PixGameKitControlPanel* kit = panel.gameKitControlPanel();
    PixGameKitHudWindow* hud = kit->newHudWindow();
    ASSERT_NE(nullptr, hud);
    PixGuiWindowXmlHud* xml = panel.xmlHud(hud);
    ASSERT_NE(nullptr, xml);
    const int heights[] = {20};
    const int widths[] = {40, 60};
    hud->setEnvironment(nullptr);  // the kit's environment is not the client's: ignored
    hud->setGrid(1, heights, 2, widths);
    hud->setPositionAndName(10, 20, u"KitScore");
    const int laps = hud->addTextCell(0, 0, u"Laps");
    const int time = hud->addTextRect(40, 0, 100, 20, u"0:00");
    EXPECT_EQ(1, laps);  // the window's handles count from 1
    EXPECT_EQ(2, time);
    EXPECT_EQ(-1, hud->addTextCell(0, 32, u"beyond"));  // refused
    hud->setElementText(time, u"0:42");
    ASSERT_NE(nullptr, xml->textElement(time));
    EXPECT_EQ(std::u16string(u"0:42"), std::u16string(xml->textElement(time)->textValue()));
    EXPECT_EQ(std::u16string(u"Laps"), std::u16string(xml->textElement(laps)->textValue()));
    hud->setTranslucency(128);
    hud->enableTranslucency(true);
    // Laid out, the window exists in the client's window manager; hidden on request.
    PiGuiWindowStandard* window = xml->window();
    ASSERT_NE(nullptr, window);
    hud->setVisible(false);
    EXPECT_FALSE(window->guiWindowBasicAttributes()->guiWindowVisible());

    // A second window; releasing one closes only it. The panel closes what is left when it goes.
    PixGameKitHudWindow* second = kit->newHudWindow();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2u, panel.openHudWindows());
    hud->release();
    EXPECT_EQ(1u, panel.openHudWindows());
    EXPECT_EQ(nullptr, panel.xmlHud(hud));
}

// A kit lays its windows out from its own code: the windows, their cells and the panel's list of
// them are the client's and outlive the kit's domain.
TEST(ControlPanelGameKitPanel, AKitsWindowsOutliveTheKitsDomain)
{
    ArrowScene s;
    ControlPanelGameKitPanel panel(s.scene.env(), &s.arrow);
    PixGameKitControlPanel* kit = panel.gameKitControlPanel();
    PixGameKitHudWindow* windows[3] = {};
    int laps = 0, lap = 0;
    DomainRun kitCode;
    kitCode([&] {
        for (PixGameKitHudWindow*& w : windows)
            w = kit->newHudWindow();
        const int heights[] = {20};
        const int widths[] = {40, 60};
        PixGameKitHudWindow* hud = windows[1];
        hud->setGrid(1, heights, 2, widths);
        hud->setPositionAndName(10, 20, u"KitScore");
        PoXmlElement* font = NewXmlElement();
        font->setTag(u"Font");
        hud->setNextTextFont(font);
        font->deleteMe();
        laps = hud->addTextCell(0, 0, u"Laps");
        lap = hud->addTextRect(40, 0, 100, 20, u"1");
        hud->addPictureCell(0, 1, u"/resources/ControlPanel/GuideArrow_0.png");
        hud->setElementText(lap, u"Lap 2 of 3");
        hud->setTranslucency(128);
        hud->enableTranslucency(true);
        hud->setVisible(true);
        windows[0]->release();
    });
    kitCode.end();
    ASSERT_EQ(2u, panel.openHudWindows());
    PixGuiWindowXmlHud* xml = panel.xmlHud(windows[1]);
    ASSERT_NE(nullptr, xml);
    ASSERT_NE(nullptr, xml->textElement(lap));
    EXPECT_EQ(std::u16string(u"Lap 2 of 3"), std::u16string(xml->textElement(lap)->textValue()));
    EXPECT_EQ(std::u16string(u"Laps"), std::u16string(xml->textElement(laps)->textValue()));
    ASSERT_NE(nullptr, xml->window());
    xml->window()->guiWindowBasicAttributes()->redrawGuiWindow();
    int width = 100, height = 20;
    const std::vector<u8> rgba = DialogScene::page(xml->window()->myGuiWindow(), width, height);
    EXPECT_EQ(100, width);
    // The restarted kit lets its windows go from its new domain.
    DomainRun restarted;
    restarted([&] {
        windows[1]->setElementText(lap, u"Lap 3 of 3");
        windows[1]->release();
        windows[2]->release();
    });
    EXPECT_EQ(0u, panel.openHudWindows());
    restarted.end();
}

// A window made for a kit closes with the kit's domain; what the kit asks of it afterwards does
// nothing, and its release only lets the shell go. Other windows stay.
TEST(ControlPanelGameKitPanel, AKitsWindowsCloseWhenTheKitsDomainEnds)
{
    ArrowScene s;
    ControlPanelGameKitPanel panel(s.scene.env(), &s.arrow);
    PixGameKitControlPanel* kit = panel.gameKitControlPanel();
    struct Kit
    {
        int huds = 0;
    };
    ObjectInOwnDomain<Kit> doomed;
    Kit survivor;
    const int heights[] = {20};
    const int widths[] = {40};
    PixGameKitHudWindow* windows[2] = {kit->newHudWindowFor(doomed.object), kit->newHudWindowFor(&survivor)};
    PiGuiWindow* shown[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_NE(nullptr, windows[i]);
        windows[i]->setGrid(1, heights, 1, widths);
        windows[i]->setPositionAndName(10, 20 + 30 * i, u"actionHud");
        windows[i]->addTextCell(0, 0, u"Laps");
        windows[i]->setVisible(true);
        ASSERT_NE(nullptr, panel.xmlHud(windows[i])->window());
        shown[i] = panel.xmlHud(windows[i])->window()->myGuiWindow();
        ASSERT_TRUE(s.scene.open(shown[i]));
    }
    ASSERT_EQ(2u, panel.openHudWindows());
    doomed.end();
    EXPECT_FALSE(s.scene.open(shown[0]));
    EXPECT_TRUE(s.scene.open(shown[1]));
    EXPECT_EQ(1u, panel.openHudWindows());
    EXPECT_EQ(nullptr, panel.xmlHud(windows[0]));
    // A restarted kit's calls on its closed window change nothing.
    EXPECT_EQ(-1, windows[0]->addTextCell(0, 0, u"again"));
    windows[0]->setElementText(1, u"Lap 2");
    windows[0]->setVisible(true);
    windows[0]->setTranslucency(10);
    windows[0]->enableTranslucency(true);
    windows[0]->release();
    EXPECT_EQ(1u, panel.openHudWindows());
    EXPECT_TRUE(s.scene.open(shown[1]));
    windows[1]->release();
    EXPECT_EQ(0u, panel.openHudWindows());
    EXPECT_FALSE(s.scene.open(shown[1]));
}

TEST(ControlPanelGuideArrow, TheEightPicturesAsDrawn)
{
    ArrowScene s;
    // A hidden window draws nothing.
    s.arrow.setArrowVisible(true);
    std::vector<u8> strip(static_cast<size_t>(Side * GuideArrowImageCount * Side * 4));
    for (int i = 0; i < GuideArrowImageCount; ++i) {
        s.arrow.setArrowImage(i);
        const std::vector<u8> page = s.page();
        for (int y = 0; y < Side; ++y)
            std::copy(page.begin() + y * Side * 4, page.begin() + (y + 1) * Side * 4,
                      strip.begin() + (y * Side * GuideArrowImageCount + i * Side) * 4);
    }
    EXPECT_EQ("", CompareWithGolden(strip, Side * GuideArrowImageCount, Side, "guide_arrow_pictures"));
    // The pictures one place out of order must not match.
    for (int i = 0; i < GuideArrowImageCount; ++i) {
        s.arrow.setArrowImage((i + 1) % GuideArrowImageCount);
        const std::vector<u8> page = s.page();
        for (int y = 0; y < Side; ++y)
            std::copy(page.begin() + y * Side * 4, page.begin() + (y + 1) * Side * 4,
                      strip.begin() + (y * Side * GuideArrowImageCount + i * Side) * 4);
    }
    EXPECT_NE("", DialogScene::DiffersFromGolden(strip, Side * GuideArrowImageCount, Side, "guide_arrow_pictures"));
}

}  // namespace
