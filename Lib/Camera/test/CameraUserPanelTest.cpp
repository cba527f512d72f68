// The user camera panel: its window laid out from the size the window reports, grey buttons while
// they are unusable, clicks by element id, the veil kept up while it is open, the flipCamera
// toggle, and its end with the manager; then the real external window of a GUI window manager
// drawn on Qt's offscreen platform, compared with its golden picture.
#include "Camera/CameraUserAdvisableManager.h"
#include "Camera/PixCameraPanelWindow.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "DomainRun.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps the low byte of each character, which is enough for the ASCII titles, labels and ids
// compared here; a null text gives an empty string, so callers need no check of their own.
std::string Narrow(const WChar* text)
{
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out += static_cast<char>(*text);
    return out;
}

// A panel window that records what the manager asks of it; it reports the size it was given
// plus a frame of 10 by 10 once laid out.
class RecordingPanel final : public PixCameraPanelWindow
{
public:
    struct Element
    {
        std::string id, text;
        int x, y, width, height, pointSize;
        bool antiAlias;
        u32 colour = 0xFFFFFFFF;
    };
    void setTitleBar(bool on) override { calls.push_back(on ? "titleBar on" : "titleBar off"); }
    void setTitleBarText(const WChar* text) override { calls.push_back("title " + Narrow(text)); }
    void setWidth(int w) override { width_ = w; }
    void setHeight(int h) override { height_ = h; }
    // The frame is added only after recalculateLayout, so the order of the manager's calls shows
    // in its buttons: a set width of 240 reads as 250 once laid out, and button sizes taken from
    // an earlier reading would come out different.
    int width() override { return width_ + (laidOut_ ? 10 : 0); }
    int height() override { return height_ + (laidOut_ ? 10 : 0); }
    void setGuiWindowStyle(int style) override { calls.push_back("style " + std::to_string(style)); }
    void setGuiWindowBackgroundColor(u32 rgb) override { background = rgb; }
    void recalculateLayout() override { laidOut_ = true; }
    // Returns the element's index, which is the handle setElementFontColor gets back; at() there
    // throws for a handle that was never given out.
    int addTextElement(const WChar* id, int x, int y, int w, int h, int pointSize, bool antiAlias,
                       const WChar* text) override
    {
        elements.push_back({Narrow(id), Narrow(text), x, y, w, h, pointSize, antiAlias});
        return static_cast<int>(elements.size()) - 1;
    }
    void setElementFontColor(int element, u32 rgb) override { elements.at(static_cast<size_t>(element)).colour = rgb; }
    void setPanelUser(PixCameraPanelUser* u) override { user = u; }
    void redrawGuiWindow() override { ++redraws; }
    // Only counts, since the panel lives inside PanelMaker::panels and must not free itself. The
    // counter is reached through a pointer that Make sets before it hands the panel out.
    void deleteWindow() override { ++*deletions; }

    std::vector<std::string> calls;
    std::vector<Element> elements;
    u32 background = 0;
    PixCameraPanelUser* user = nullptr;
    int redraws = 0;
    int* deletions = nullptr;

private:
    int width_ = 0, height_ = 0;
    bool laidOut_ = false;
};

struct PanelMaker
{
    // Static, with static records, because the maker is installed as a plain function pointer that
    // carries no object. The returned address points into the vector, so it holds only while the
    // vector does not grow past its capacity; SetUp reserves room for 8 panels before a test makes
    // one.
    static PixCameraPanelWindow* Make(PiGuiWindowManager* manager)
    {
        lastManager = manager;
        panels.emplace_back();
        panels.back().deletions = &deletions;
        return &panels.back();
    }
    static std::vector<RecordingPanel> panels;
    static int deletions;
    static PiGuiWindowManager* lastManager;
};
std::vector<RecordingPanel> PanelMaker::panels;
int PanelMaker::deletions = 0;
PiGuiWindowManager* PanelMaker::lastManager = nullptr;

// A panel window on the heap, made wherever the maker is called.
struct HeapPanelMaker
{
    // Unlike RecordingPanel this one owns its storage and frees itself in deleteWindow. Its size
    // is fixed at 240 by 140 and its title and colours sit in containers that allocate, so they
    // too depend on the domain that is current when they are filled.
    struct Panel final : PixCameraPanelWindow
    {
        void setTitleBar(bool) override {}
        void setTitleBarText(const WChar* text) override { title = Narrow(text); }
        void setWidth(int) override {}
        void setHeight(int) override {}
        int width() override { return 240; }
        int height() override { return 140; }
        void setGuiWindowStyle(int) override {}
        void setGuiWindowBackgroundColor(u32) override {}
        void recalculateLayout() override {}
        int addTextElement(const WChar*, int, int, int, int, int, bool, const WChar*) override
        {
            colours.push_back(0);
            return static_cast<int>(colours.size()) - 1;
        }
        void setElementFontColor(int element, u32 rgb) override { colours.at(static_cast<size_t>(element)) = rgb; }
        void setPanelUser(PixCameraPanelUser*) override {}
        void redrawGuiWindow() override {}
        void deleteWindow() override
        {
            ++deleted;
            delete this;
        }
        std::string title;
        std::vector<u32> colours;
    };
    static PixCameraPanelWindow* Make(PiGuiWindowManager*)
    {
        last = new Panel;
        return last;
    }
    // Dangles once the panel's deleteWindow has run, so a test reads through it only before it
    // hides the panel; the static count below can be read afterwards.
    static Panel* last;
    static int deleted;
};
HeapPanelMaker::Panel* HeapPanelMaker::last = nullptr;
int HeapPanelMaker::deleted = 0;

// Keeps the balance of suppress requests: 1 while a panel is open, 0 once each request has been
// taken back, and a negative number if one were removed twice.
struct VeilCounter final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return OutZamtaClientStateInZamta; }
    void requestSetOutZamtaClientState(u32) override {}
    bool clientIdle() override { return false; }
    void addVeilSuppressRequest() override { ++requests; }
    void removeVeilSuppressRequest() override { --requests; }
    int requests = 0;
};

class CameraUserPanelTest : public ::testing::Test
{
protected:
    // The panels are emptied and their room reserved before the maker is installed, and the veil
    // is published in the environment before the manager is given that environment. The maker that
    // was in place is kept for TearDown.
    void SetUp() override
    {
        FidEnableFidsInThread();
        PanelMaker::panels.clear();
        PanelMaker::panels.reserve(8);
        PanelMaker::deletions = 0;
        previous_ = CameraSetPanelWindowMaker(&PanelMaker::Make);
        env->setVariable(OutZamtaTransitionManagerEnvName, static_cast<PixOutZamtaTransitionManager*>(&veil), true);
        manager->setEnvironment(env);
        manager->setRunMode(RunModeOperating);
        // Only the address counts: PanelMaker records the pointer and reads nothing through it, so
        // a plain int is enough to tell one window manager from another.
        manager->setGuiWindowManager(reinterpret_cast<PiGuiWindowManager*>(&windowManagerStandIn));
    }
    // The manager ends before the environment it was given. The earlier maker is put back last,
    // which also undoes a maker that a test installed for itself.
    void TearDown() override
    {
        manager->deleteMe();
        henv->deleteMe();
        CameraSetPanelWindowMaker(previous_);
    }
    // The panel made last. A panel must have been made already, as back() on an empty vector is
    // undefined.
    RecordingPanel& panel() { return PanelMaker::panels.back(); }
    std::vector<u32> colours()
    {
        std::vector<u32> out;
        for (const RecordingPanel::Element& e : panel().elements)
            out.push_back(e.colour);
        return out;
    }

    // Members are initialised in the order declared, so the clock and henv must stay above the
    // manager and env, which are made from them.
    VirtualClock clock{1000.0};
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    PixCameraUserAdvisableManager* manager = NewCameraUserAdvisableManager(&clock);
    VeilCounter veil;
    int windowManagerStandIn = 0;
    CameraPanelWindowMaker previous_ = nullptr;
};

constexpr u32 Black = 0x000000;
constexpr u32 Grey = 0x808080;

TEST_F(CameraUserPanelTest, ThePanelLaysOutSixteenButtonsFromTheSizeItsWindowReports)
{
    manager->showUserControls();
    ASSERT_EQ(PanelMaker::panels.size(), 1u);
    EXPECT_TRUE(manager->userControlsShown());
    EXPECT_EQ(veil.requests, 1);
    EXPECT_EQ(panel().calls, (std::vector<std::string>{"titleBar on", "title UserCam+", "style 0"}));
    // The window reports 250 x 150 after its layout: buttons of 50 x 30 from (25, 6).
    const char* labels[] = {"Default", "1stP",  "3rdPfnt", "3rdPtop", "Zoom+", "Zoom-", "FOV+",  "FOV-",
                            "Raise",   "Lower", "RotX+",   "RotX-",   "Lock",  "View",  "Tight", "Loose"};
    ASSERT_EQ(panel().elements.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const RecordingPanel::Element& e = panel().elements[static_cast<size_t>(i)];
        // The id is the button's index in decimal, the same text that a click passes to
        // onPanelLeftClick.
        EXPECT_EQ(e.id, std::to_string(i));
        EXPECT_EQ(e.text, labels[i]);
        // Buttons run row by row, four to a row: button 6 is column 2 of row 1, so x is 25 + 100 =
        // 125 and y is 6 + 30 = 36. Four columns of 50 leave 25 free on either side of the 250.
        EXPECT_EQ(e.x, 25 + 50 * (i % 4)) << i;
        EXPECT_EQ(e.y, 6 + 30 * (i / 4)) << i;
        EXPECT_EQ(e.width, 50);
        EXPECT_EQ(e.height, 30);
        EXPECT_EQ(e.pointSize, 13);
        EXPECT_FALSE(e.antiAlias);
    }
    EXPECT_NE(panel().user, nullptr);
    EXPECT_GE(panel().redraws, 1);
    EXPECT_EQ(colours(), std::vector<u32>(16, Grey)) << "user controls are not allowed after reset";

    // A second call while the panel is open must add neither a window nor a veil request, or the
    // single hide that follows would leave one of them behind.
    manager->showUserControls();
    EXPECT_EQ(PanelMaker::panels.size(), 1u) << "open already";
    EXPECT_EQ(veil.requests, 1);
}

// The panel stays open throughout, so each change of permission or group has to recolour the
// buttons that exist already; nothing here opens it again.
TEST_F(CameraUserPanelTest, ButtonsAreBlackWhileUsableAndGreyOtherwise)
{
    manager->showUserControls();
    manager->setUserCameraControlsAllowed(true);
    std::vector<u32> want(16, Black);
    want[CameraButtonFovUp] = want[CameraButtonFovDown] = Grey;  // group 4 is off by default
    EXPECT_EQ(colours(), want);
    manager->enableUserControlGroup(4);
    EXPECT_EQ(colours(), std::vector<u32>(16, Black));
    // Group 1 holds the two rotation buttons. Group 4 is still on from the step before, so the
    // expected list starts again from all black.
    manager->disableUserControlGroup(1);
    want.assign(16, Black);
    want[CameraButtonRotateLeft] = want[CameraButtonRotateRight] = Grey;
    EXPECT_EQ(colours(), want);
    manager->setUserCameraControlsAllowed(false);
    EXPECT_EQ(colours(), std::vector<u32>(16, Grey));
}

TEST_F(CameraUserPanelTest, ClicksActByElementIdOnlyOnUsableButtons)
{
    manager->setUserCameraControlsAllowed(true);
    manager->showUserControls();
    PixCameraPanelUser* user = panel().user;
    ASSERT_NE(user, nullptr);
    const double fov = manager->animoCam()->desiredFov();
    // A click on a grey button still reaches the manager, so the refusal has to come from there
    // and not from the window.
    user->onPanelLeftClick(u"6");
    EXPECT_EQ(manager->animoCam()->desiredFov(), fov) << "FOV+ is unusable until group 4";
    manager->enableUserControlGroup(4);
    // Group 4 is on by now, so these are refused for the id alone. 16 is one past the last button,
    // while 06x and 106 would act as button 6 if the reader stopped at the first letter or looked
    // only at the last digit.
    for (const WChar* id : {u"16", u"06x", u"x", u"", u"-1", u"106"})
        user->onPanelLeftClick(id);
    EXPECT_EQ(manager->animoCam()->desiredFov(), fov) << "unknown ids are ignored";
    user->onPanelLeftClick(u"6");
    EXPECT_DOUBLE_EQ(manager->animoCam()->desiredFov(), fov * 1.25);
    user->onPanelLeftClick(u"7");
    // The two factors cancel, 1.25 * 0.8 = 1, so FOV- brings back the starting value up to
    // rounding, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(manager->animoCam()->desiredFov(), fov * 1.25 * 0.8);

    // The window asks to be closed: the panel closes as hideUserControls does.
    user->onPanelRequestDestroy();
    EXPECT_FALSE(manager->userControlsShown());
    EXPECT_EQ(PanelMaker::deletions, 1);
    EXPECT_EQ(veil.requests, 0);
    // Hiding a closed panel has to do nothing: a second removal would take the veil balance to -1
    // and a second deletion would reach a window that is already gone.
    manager->hideUserControls();
    EXPECT_EQ(PanelMaker::deletions, 1);
    EXPECT_EQ(veil.requests, 0);
}

TEST_F(CameraUserPanelTest, FlipCameraTwoOpensThePanelAndClosingItRestoresTheRequestedCamera)
{
    manager->setUserCameraControlsAllowed(true);
    manager->enableUserControls();
    const double requested = manager->requestedDesiredFov();
    env->setIntegerVariable(StringId(u"flipCamera"), 2, true);
    manager->step();
    // The step sets the variable back to 0, so one request acts once and the test sets it afresh
    // before the next step.
    EXPECT_EQ(env->integerVariable(StringId(u"flipCamera"), 7), 0u);
    ASSERT_TRUE(manager->userControlsShown());
    panel().user->onPanelLeftClick(u"6");
    EXPECT_DOUBLE_EQ(manager->animoCam()->desiredFov(), requested * 1.25);
    // The value is held back from the camera while the lock lasts, but it is remembered: closing
    // the panel below brings the camera to 10.
    manager->setDesiredFov(10.0);
    EXPECT_DOUBLE_EQ(manager->animoCam()->desiredFov(), requested * 1.25) << "the field of view is locked";
    env->setIntegerVariable(StringId(u"flipCamera"), 1, true);
    manager->step();
    EXPECT_FALSE(manager->userControlsShown());
    EXPECT_DOUBLE_EQ(manager->animoCam()->desiredFov(), 10.0) << "Default: the advisor's requested field of view";
    EXPECT_EQ(PanelMaker::deletions, 1);
    EXPECT_EQ(veil.requests, 0);
}

// The panel counts as shown although it has no window. Allowing the controls in between runs the
// recolouring with no element to colour, and hiding must still give the veil request back.
TEST_F(CameraUserPanelTest, WithoutAWindowManagerOnlyTheVeilIsKeptUp)
{
    manager->setGuiWindowManager(nullptr);
    manager->showUserControls();
    EXPECT_TRUE(manager->userControlsShown());
    EXPECT_TRUE(PanelMaker::panels.empty());
    EXPECT_EQ(veil.requests, 1);
    manager->setUserCameraControlsAllowed(true);
    manager->hideUserControls();
    EXPECT_EQ(veil.requests, 0);
}

// The client publishes its GUI window manager after the viewer has set the camera going: the
// panel opens over the published one while none was given, and over the given one otherwise.
TEST_F(CameraUserPanelTest, WithNoWindowManagerGivenThePanelOpensOverTheOneTheEnvironmentPublishes)
{
    manager->setGuiWindowManager(nullptr);
    int published = 0;
    SetGuiWindowManager(env, reinterpret_cast<PiGuiWindowManager*>(&published));
    manager->showUserControls();
    ASSERT_EQ(PanelMaker::panels.size(), 1u);
    EXPECT_EQ(PanelMaker::lastManager, reinterpret_cast<PiGuiWindowManager*>(&published));
    EXPECT_EQ(panel().elements.size(), 16u);
    manager->hideUserControls();
    EXPECT_EQ(PanelMaker::deletions, 1);

    // A window manager given directly wins over the published one, which is still in the
    // environment at this point; lastManager tells the two addresses apart.
    manager->setGuiWindowManager(reinterpret_cast<PiGuiWindowManager*>(&windowManagerStandIn));
    manager->showUserControls();
    ASSERT_EQ(PanelMaker::panels.size(), 2u);
    EXPECT_EQ(PanelMaker::lastManager, reinterpret_cast<PiGuiWindowManager*>(&windowManagerStandIn));
    manager->hideUserControls();
    // The published address is that of a local variable, so it is withdrawn before the test
    // returns; TearDown runs after that and still ends the manager.
    SetGuiWindowManager(env, nullptr);
}

TEST_F(CameraUserPanelTest, TheManagersRebootAndEndCloseThePanel)
{
    manager->showUserControls();
    manager->setRunMode(RunModeReboot);
    EXPECT_FALSE(manager->userControlsShown());
    EXPECT_EQ(PanelMaker::deletions, 1);
    EXPECT_EQ(veil.requests, 0);
    // The panel can be opened again after a reboot, which makes a second window, and this one is
    // left open so that deleteMe has something to close.
    manager->showUserControls();
    EXPECT_EQ(PanelMaker::panels.size(), 2u);
    manager->deleteMe();
    EXPECT_EQ(PanelMaker::deletions, 2);
    EXPECT_EQ(veil.requests, 0);
    // TearDown calls deleteMe on whatever manager the fixture holds, so the ended one is replaced.
    manager = NewCameraUserAdvisableManager(&clock);
}

// An advisor's code opens the panel: its window is the manager's, and outlives the advisor's
// domain.
TEST_F(CameraUserPanelTest, AnAdvisorOpeningThePanelLeavesItsWindowOutsideTheAdvisorsDomain)
{
    // Replaces the maker from SetUp, because a panel inside the static vector could not show which
    // domain its memory came from. This one is made with new wherever the manager calls the maker.
    CameraSetPanelWindowMaker(&HeapPanelMaker::Make);
    HeapPanelMaker::deleted = 0;
    DomainRun advisor;
    advisor([&] { manager->cameraAdvisable()->setUserControlsDisplayed(nullptr, true); });
    // The advisor's domain ends here with the panel still open. The title is read and the colours
    // are rewritten after this point, which works only if the window and its containers were
    // allocated outside that domain.
    advisor.end();
    ASSERT_NE(HeapPanelMaker::last, nullptr);
    EXPECT_EQ(HeapPanelMaker::last->title, "UserCam+");
    manager->setUserCameraControlsAllowed(true);
    EXPECT_EQ(HeapPanelMaker::last->colours.at(CameraButtonZoomIn), Black);
    EXPECT_EQ(HeapPanelMaker::last->colours.at(CameraButtonFovUp), Grey);
    manager->hideUserControls();
    EXPECT_EQ(HeapPanelMaker::deleted, 1);
}

}  // namespace
