// The 3-D painter's platform choice on fake platforms: the compatibility flags and the user's
// setting decide which platform is configured first, with what flags, and what follows a failure;
// no platform ends the process with the graphics message; frames go through the scene painter.
#include "UiQt/UiQtRenUiWindowPainter.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Os/OsDialog.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "Os/OsTcpPeer.h"
#include "LogApi/SysLog.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/RenderSystem.h"
#include "UiWin32/Win32EventLoop.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "OffscreenApp.h"
#include "RecordingRenderCore.h"
#include "RecordingScreenGrabber.h"
#include "TestLogCapture.h"
#include "XvfbServer.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One ordered record shared by all fake slots: configure and release both append to it. Tests
// clear it between phases so that a comparison covers just the calls of the phase under test.
std::vector<std::string> gCalls;
// Read by the maker functions when a slot is created and then kept in that slot, so a test has to
// set these before start(); changing them later does not affect an existing slot.
bool gOpenGlWorks = true;
bool gDirectXWorks = true;
// Every FakeSlot builds its RecordingPlatform from this pointer, so SetUp points it at the
// fixture's core before any painter can ask for a slot.
RecordingRenderCore* gCore = nullptr;

// Stands in for a real graphics platform: whether it works is fixed at construction, and its
// drawing calls end up in the fixture's recording core.
class FakeSlot final : public PixRenUiPlatformSlot
{
public:
    explicit FakeSlot(std::string name, bool works) : name_(std::move(name)), works_(works), platform_(gCore) {}
    // Returns 0 for success; a failure returns 1 and puts a text such as "OpenGL is broken" into
    // the caller's buffer, cut to its size. The death tests look for that text in the final
    // message.
    int configure(QWindow*, int width, int height, bool chosenExplicitly, char* problem, int size, u32 flags) override
    {
        char line[96];
        // Gives a line such as "OpenGL explicit=1 flags=0x802 320x240". The field order matters:
        // one test cuts at " flags" and another at the last space to drop the size, so a new field
        // has to keep both cuts valid.
        std::snprintf(line, sizeof line, "%s explicit=%d flags=0x%x %dx%d", name_.c_str(), chosenExplicitly ? 1 : 0,
                      flags, width, height);
        gCalls.push_back(line);
        if (works_)
            return 0;
        std::snprintf(problem, static_cast<size_t>(size), "%s is broken", name_.c_str());
        return 1;
    }
    PixRenPlatform* platform() override { return &platform_; }
    // Ends the slot's life: the makers allocate it with new and this deletes it, so neither the
    // slot nor the platform it handed out may be used afterwards. The call is recorded first
    // because the name goes with the object.
    void release(RunModeMixIn*) override
    {
        gCalls.push_back("release " + name_);
        delete this;
    }

private:
    std::string name_;
    bool works_;
    RecordingPlatform platform_;
};

PixRenUiPlatformSlot* FakeOpenGl(PixEnvironment*) { return new FakeSlot("OpenGL", gOpenGlWorks); }
PixRenUiPlatformSlot* FakeDirectX() { return new FakeSlot("DirectX", gDirectXWorks); }
// Both platforms are fakes but the render system maker is NewRenderSystem, so frames run through
// that render system down to the recording core. The painter code is given this table's address,
// which stays valid for the whole run.
const RenUiPainterMakers kFakes{FakeOpenGl, FakeDirectX, NewRenderSystem};

// Widens each char by itself, which is right for ASCII text; a multi-byte UTF-8 character would
// come out as several separate units.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// An installation root whose compatibility script reports the given flags (null: no script).
void MakeRoot(const std::vector<int>* flags)
{
    // Gives every call in this process its own directory, with endings -0, -1 and so on after the
    // process id, so one case never sees the script of the case before it.
    static int serial = 0;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("zamta-painter-" + std::to_string(OsProcessId()) + "-" +
                                                  std::to_string(serial++));
    // A process id comes round again: a root left by an earlier process must not lend its script.
    std::filesystem::remove_all(root);
    // The directories are made even when flags is null, so in that case the script file alone is
    // absent.
    std::filesystem::create_directories(root / "resources" / "compat");
    // Null and empty differ: null writes no script, while an empty list writes one that reports no
    // problems, "gProblemsFound = {}".
    if (flags) {
        std::string list;
        // Joins the numbers as a script list: {6001, 6010} becomes "6001, 6010".
        for (int flag : *flags)
            list += (list.empty() ? "" : ", ") + std::to_string(flag);
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before the root path is set. The script reads gProblemId without
        // setting it: the caller supplies the id, and 6002 gives the description "about 6002".
        std::ofstream(root / "resources" / "compat" / "clientcompatibility3.zs")
            << "gScriptVersion = \"3.0.0.0\"\n"
            << "function DoCompatibilityCheck() gProblemsFound = {" << list << "} end\n"
            << "function GetProblemInfo() gProblemArea = 1 gProblemDesc = \"about \" .. gProblemId end\n";
    }
    SetZamtaRootPath(Wide(root.string()).c_str());
}

// Turns a message box into a line on stderr, because EXPECT_EXIT matches its pattern against the
// stderr of the dying child. It answers Ok at once, so the child never waits for a user.
class ScriptedProvider final : public PixOsDialogProvider
{
public:
    OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) override
    {
        // The button kind is part of the line, so a pattern with "caption=Error Ok text=" also
        // checks that the box offers just Ok.
        const std::string line = std::string("box caption=") + caption +
                                 (buttons == OsDialogButtons::Ok ? " Ok" : " other") + " text=" + text + "\n";
        OsWriteStderr(line.c_str());
        return OsDialogAnswer::Ok;
    }
    bool controlKeyDown() override { return false; }
};

class RenUiWindowPainterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        gCalls.clear();
        // These are globals, so a value left false by one test would otherwise carry over into the
        // next.
        gOpenGlWorks = gDirectXWorks = true;
        gCore = &core;
        henv = NewHashingEnvironment();
        // The makers are a process-wide setting, installed before a test creates its painter and
        // taken back in TearDown.
        UiQtSetRenUiPainterMakers(&kFakes);
    }
    void TearDown() override
    {
        // Tests delete their painter before this runs, since the painter was given this
        // environment and its slot draws through core.
        UiQtSetRenUiPainterMakers(nullptr);
        henv->deleteMe();
        gCore = nullptr;
    }

    // Makes a painter and takes it to operating mode. The caller ends it with deleteMe(). Where no
    // platform can be used the process exits in here, so those tests call it inside EXPECT_EXIT.
    UiQtRenUiWindowPainter* start(u32 setting, u32 flags = 0)
    {
        UiQtRenUiWindowPainter* painter = NewRenUiWindowPainter();
        painter->setEnvironment(henv->environment());
        painter->setGraphicsPlatform(setting);
        painter->setPlatformFlags(flags);
        // Comes last so that the environment, the setting and the flags are all in place when the
        // painter goes operating and needs a platform.
        painter->setRunMode(RunModeOperating);
        return painter;
    }

    // Picks the captured messages that begin with prefix, in order. Whole messages are returned,
    // including any trailing newline, so the expected strings have to carry it too.
    std::vector<std::string> logged(const TestLogCapture& log, const char* prefix)
    {
        std::vector<std::string> out;
        for (const auto& line : log.lines) {
            const std::string text(line.message.begin(), line.message.end());
            // rfind with position 0 can match only at the start, so a message that has the prefix
            // further in is not taken.
            if (text.rfind(prefix, 0) == 0)
                out.push_back(text);
        }
        return out;
    }

    // Belongs to the fixture, so each test starts with a fresh recording.
    RecordingRenderCore core;
    PoxHashingEnvironment* henv = nullptr;
};

// One row of the choice table: what the user set, what the script reports and which fakes work,
// then the outcome expected from them.
struct ChoiceCase
{
    u32 setting;
    std::vector<int> flags;
    bool openGlWorks;
    bool directXWorks;
    // Names the choice made before anything is configured, not the platform finally in use: with
    // "Auto" and a broken OpenGL the line still says Auto while DirectX ends up running.
    const char* selected;                  // the "Selected graphics platform" line's name
    // Each entry is a recorded configure line cut before its flags and size, such as "OpenGL
    // explicit=0".
    std::vector<std::string> configured;   // configure calls in order
};

TEST_F(RenUiWindowPainterTest, TheSettingAndTheFlagsChooseThePlatform)
{
    // Setting 0 chooses automatically, 1 asks for OpenGL and 2 for DirectX. With no flags,
    // automatic tries OpenGL first and then DirectX. Flag 6001 rules out OpenGL and 6010 DirectX,
    // but only for the automatic choice. A failed explicit choice still falls back to the other
    // platform, and explicit=1 appears only where OpenGL was chosen outright.
    const ChoiceCase cases[] = {
        {0, {}, true, true, "Auto", {"OpenGL explicit=0"}},
        {0, {}, false, true, "Auto", {"OpenGL explicit=0", "DirectX explicit=0"}},
        {0, {6010}, true, true, "OpenGL", {"OpenGL explicit=1"}},
        {0, {6001}, true, true, "DirectX", {"DirectX explicit=0"}},
        {1, {}, true, true, "OpenGL", {"OpenGL explicit=1"}},
        {1, {6001}, false, true, "OpenGL", {"OpenGL explicit=1", "DirectX explicit=0"}},
        {2, {}, true, true, "DirectX", {"DirectX explicit=0"}},
        {2, {}, true, false, "DirectX", {"DirectX explicit=0", "OpenGL explicit=0"}},
        {2, {6010}, true, true, "DirectX", {"DirectX explicit=0"}},  // an explicit choice is tried
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(std::string(c.selected) + " setting " + std::to_string(c.setting));
        MakeRoot(&c.flags);
        gCalls.clear();
        gOpenGlWorks = c.openGlWorks;
        gDirectXWorks = c.directXWorks;
        TestLogCapture log(u"UiWin32");
        UiQtRenUiWindowPainter* painter = start(c.setting);
        ASSERT_EQ(painter->runMode(), RunModeOperating);
        // Comparing the whole list also checks that the line is logged exactly once.
        EXPECT_EQ(logged(log, "Selected graphics platform: "),
                  std::vector<std::string>{std::string("Selected graphics platform: ") + c.selected + "\n"});
        std::vector<std::string> configured;
        // Release calls have no "explicit=" and are skipped, so a fallback row yields its two
        // configure entries and not the release between them.
        for (const std::string& call : gCalls)
            if (call.find("explicit=") != std::string::npos)
                configured.push_back(call.substr(0, call.find(" flags")));
        EXPECT_EQ(configured, c.configured);
        ASSERT_NE(painter->renPlatform(), nullptr);
        ASSERT_NE(painter->renderer(), nullptr);
        // The last one configured is the one in use; a failed one was released at once.
        const bool lastIsOpenGl = c.configured.back().rfind("OpenGL", 0) == 0;
        // A fallback row configures twice, so the last matching line is the one that tells which
        // platform succeeded.
        EXPECT_EQ(logged(log, "Win32RenUiWindowPainter::configure").back(),
                  std::string("Win32RenUiWindowPainter::configure") + (lastIsOpenGl ? "OpenGL" : "DirectX") +
                      "Platform() succeeded\n");
        // Drops the configure calls and the release of a failed slot, so what follows is exactly
        // the one release caused by deleteMe().
        gCalls.clear();
        painter->deleteMe();
        EXPECT_EQ(gCalls, std::vector<std::string>{std::string("release ") + (lastIsOpenGl ? "OpenGL" : "DirectX")});
    }
}

// Runs the compatibility script from the source tree instead of a generated one, which ties the
// painter's expectations to the script's real flag number and wording.
TEST_F(RenUiWindowPainterTest, TheShippedScriptRulesOutDirect3D8)
{
    // The root lies four levels above the test data directory. canonical() resolves the ".." parts
    // and throws if the path does not exist, so a moved directory shows up here.
    const std::filesystem::path root = std::filesystem::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
    SetZamtaRootPath(Wide(std::filesystem::canonical(root).string()).c_str());
    TestLogCapture log(u"UiWin32");
    UiQtRenUiWindowPainter* painter = start(0);
    EXPECT_EQ(logged(log, "Compatibility Flags: "),
              std::vector<std::string>{
                  "Compatibility Flags: DIRECTX_UNUSABLE(6010) - 'Direct3D 8 is not available on this system'.\n"});
    EXPECT_EQ(logged(log, "Selected graphics platform: "), std::vector<std::string>{"Selected graphics platform: OpenGL\n"});
    ASSERT_FALSE(gCalls.empty());
    // The setting is automatic, yet explicit=1 is passed: with DirectX ruled out, OpenGL counts as
    // chosen outright.
    EXPECT_EQ(gCalls[0].rfind("OpenGL explicit=1", 0), 0u);
    painter->deleteMe();
}

TEST_F(RenUiWindowPainterTest, EachFlagIsLoggedAndOrsItsPlatformFlag)
{
    // 6001 and 6010 choose the platform, 6007 asks for a 16-bit display, 6011 does nothing.
    const std::pair<int, u32> cases[] = {{6002, 0x2}, {6003, 0x4},  {6004, 0x8},   {6005, 0x20},
                                         {6006, 0x40}, {6008, 0x100}, {6009, 0x200}, {6011, 0},
                                         {6012, 0x400}};
    for (const auto& [flag, platformFlag] : cases) {
        SCOPED_TRACE(flag);
        const std::vector<int> flags{flag};
        MakeRoot(&flags);
        gCalls.clear();
        TestLogCapture log(u"UiWin32");
        // The caller's own bit 0x800 shows that script flags are added and do not replace it: 6002
        // gives 0x800 | 0x2 = 0x802, and 6011 leaves 0x800. Setting 1 keeps OpenGL as the platform
        // for every flag.
        UiQtRenUiWindowPainter* painter = start(1, 0x800);
        const std::vector<std::string> lines = logged(log, "Compatibility Flags: ");
        ASSERT_EQ(lines.size(), 1u);
        // For 6002 this looks for "(6002) - 'about 6002'." and a newline, so both the number and
        // the description fetched from the script have to be right.
        EXPECT_NE(lines[0].find("(" + std::to_string(flag) + ") - 'about " + std::to_string(flag) + "'.\n"),
                  std::string::npos)
            << lines[0];
        char expected[64];
        std::snprintf(expected, sizeof expected, "OpenGL explicit=1 flags=0x%x", 0x800 | platformFlag);
        ASSERT_FALSE(gCalls.empty());
        // Cuts the recorded line at its last space, which removes the size and leaves the flags as
        // the final field.
        EXPECT_EQ(gCalls[0].substr(0, gCalls[0].rfind(' ')), expected);
        EXPECT_EQ(painter->platformFlags(), 0x800 | platformFlag);
        painter->deleteMe();
    }
}

// Setting 3 is outside the known 0 to 2. No fallback is tried, so both problem texts in the final
// message stay empty although both fakes would work.
TEST_F(RenUiWindowPainterTest, AnUndefinedSettingIsNamedAndConfiguresNothing)
{
    const std::vector<int> none;
    MakeRoot(&none);
    // The block runs in a child process, so the dialog provider set there does not reach the other
    // tests. The echo puts the log lines on stderr, where the pattern can find the "UNDEFINED"
    // line ahead of the box.
    EXPECT_EXIT(
        {
            OsSetDialogProvider(new ScriptedProvider);
            TestLogCapture log(u"UiWin32");
            log.echo = true;
            start(3);
        },
        ::testing::ExitedWithCode(1),
        "Selected graphics platform: ERROR -- UNDEFINED\n(.|\n)*box caption=Error Ok text=Zamta cannot find working "
        "OpenGL or DirectX graphics support.\rA possible cause might be missing or outdated graphics drivers.\rAn "
        "update may be available from your computer manufacturer.\r\rThe specific problems were:\rOpenGL: "
        "\rDirectX: \r\n$");
}

TEST_F(RenUiWindowPainterTest, NoWorkingPlatformWritesTheStartUpLogAndEndsWithTheMessage)
{
    struct DeathCase
    {
        u32 setting;
        std::vector<int> flags;
        bool openGlWorks;
        // The end of the message after "The specific problems were:", one part per platform. An
        // empty part means that platform was never configured.
        const char* problems;
    };
    // The unused platform's state makes each row telling: in the 6001 row OpenGL would work, so
    // trying it would keep the process alive and fail the test.
    const DeathCase cases[] = {
        // OpenGL chosen because Direct3D 8 is flagged: nothing else is tried, DirectX's text empty.
        {0, {6010}, false, "OpenGL: OpenGL is broken\rDirectX: \r"},
        {0, {}, false, "OpenGL: OpenGL is broken\rDirectX: DirectX is broken\r"},
        // Direct3D 8 chosen because OpenGL is flagged: OpenGL is not tried after its failure.
        {0, {6001}, true, "OpenGL: \rDirectX: DirectX is broken\r"},
        // Both flagged: nothing is tried and both texts are empty.
        {0, {6001, 6010}, true, "OpenGL: \rDirectX: \r"},
    };
    for (const DeathCase& c : cases) {
        MakeRoot(&c.flags);
        gOpenGlWorks = c.openGlWorks;
        // DirectX is broken in every row, so an empty DirectX text proves it was not tried; a try
        // would have left "DirectX is broken".
        gDirectXWorks = false;
        // The change of working directory happens in the child, so the test process keeps its own.
        EXPECT_EXIT(
            {
                OsSetDialogProvider(new ScriptedProvider);
                std::filesystem::current_path(std::filesystem::temp_directory_path());
                start(c.setting);
            },
            ::testing::ExitedWithCode(1),
            std::string("box caption=Error Ok text=Zamta cannot find working OpenGL or DirectX graphics "
                        "support.(.|\r)*The specific problems were:\r") +
                c.problems + "\n$");
    }
    // The start-up log has the driver line then the message.
    const std::filesystem::path syslog = std::filesystem::temp_directory_path() / "zamta-painter-syslog.txt";
    // Removes the log of an earlier run, so that text found below was written by this child.
    std::filesystem::remove(syslog);
    const std::vector<int> both{6001, 6010};
    MakeRoot(&both);
    EXPECT_EXIT(
        {
            SysLogSetPath(syslog.c_str());
            OsSetDialogProvider(new ScriptedProvider);
            start(0);
        },
        ::testing::ExitedWithCode(1), "box caption=Error");
    // EXPECT_EXIT returns after the child has ended, so its log can be read here. If the file is
    // missing the text is empty and both searches fail.
    std::ifstream in(syslog);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(";AGP\nDRIVER=failed\n"), std::string::npos) << text;
    EXPECT_NE(text.find(";AGP\nZamta cannot find working OpenGL or DirectX graphics support.\r"), std::string::npos);
}

TEST_F(RenUiWindowPainterTest, AMissingCompatibilityScriptEndsWithoutABox)
{
    // Null leaves the directory without a script, unlike an empty list, which would let the
    // painter go on to choose a platform.
    MakeRoot(nullptr);
    // The pattern ends with the missing-file message and "$", so a box line printed after it would
    // fail the match.
    EXPECT_EXIT(
        {
            OsSetDialogProvider(new ScriptedProvider);
            TestLogCapture log(u"UiWin32");
            log.echo = true;
            start(0);
        },
        ::testing::ExitedWithCode(1),
        "^(.|\n)*Could not open required resource file resources/compat/clientcompatibility3.zs\n$");
}

// Flag 6007 ends start-up in two ways, depending on whether the display mode can be read. The
// OpenGL fake works in both halves, so the exit comes from the display and not from the platform.
TEST_F(RenUiWindowPainterTest, ASixteenBitDisplayCannotBeForcedHere)
{
    const std::vector<int> flags{6007};
    MakeRoot(&flags);
    // Both failures open with the same box text; only the sentence after it tells them apart.
    const char* box = "box caption=Error starting Zamta Ok text=There was an error starting the graphics system.\n";
    {
        // A 24-bit X display keeps its depth.
        XvfbDisplay xvfb("1024x768x24");
        EXPECT_EXIT(
            {
                OsSetDialogProvider(new ScriptedProvider);
                start(1);
            },
            ::testing::ExitedWithCode(1),
            std::string(box) + "Please set your display to 16 bit depth and try again.\n$");
    }
    // Without a display the mode cannot be read.
    const std::string display = OsGetenv("DISPLAY");
    // The environment belongs to the whole process, so the old value is kept and put back below;
    // tests that need a display would otherwise lose it.
    OsSetenv("DISPLAY", "");
    EXPECT_EXIT(
        {
            OsSetDialogProvider(new ScriptedProvider);
            start(1);
        },
        ::testing::ExitedWithCode(1),
        std::string(box) + "Could not retrieve the current display settings from Windows.\n$");
    OsSetenv("DISPLAY", display.c_str());
}

// A scene painter steered by the test: drawn is the result it reports, fault makes it crash in
// mid-frame, and the other two fields record what it was asked.
class ScenePainter final : public PixRenScenePainter
{
public:
    bool paintScene(PixRenderSystem* renderer, double timeOffset) override
    {
        // Counted before a fault can happen, so a frame that crashes is counted as well.
        ++frames;
        offset = timeOffset;
        renderer->view()->clearColorAndDepth(0x102030);
        if (fault)
            RaiseAccessFault();
        return drawn;
    }
    int frames = 0;
    // Starts at a value no test expects, so reading 0.0 later proves that the painter passed it.
    double offset = -1.0;
    bool drawn = true;
    bool fault = false;
};

// Places a scene painter in a newly made domain with its own id, so that a fault in it can end
// that domain and not the test. The memory belongs to the domain: do not delete the object, and do
// not touch it after the faulting frame.
ScenePainter* NewScenePainterInDomain(unsigned* fidOut)
{
    StdFidImpl* manager = FidProcessManager();
    FidSystemScope system;
    *fidOut = manager->newFid(0x100);
    manager->setFidName(*fidOut, u"ScenePainter");
    return new (manager->allocateIn(*fidOut, sizeof(ScenePainter))) ScenePainter;
}

// Only clientIdle matters to these tests; the client state is fixed and requests to change it are
// ignored.
struct IdleManager final : PixOutZamtaTransitionManager
{
    explicit IdleManager(bool idle) : idle(idle) {}
    u32 outZamtaClientState() override { return OutZamtaClientStateInZamta; }
    void requestSetOutZamtaClientState(u32) override {}
    bool clientIdle() override { return idle; }
    bool idle = false;
};

TEST_F(RenUiWindowPainterTest, FramesGoThroughTheScenePainter)
{
    const std::vector<int> none;
    MakeRoot(&none);
    UiQtRenUiWindowPainter* painter = start(1);
    painter->repaintAll();  // no scene painter: nothing
    // Configuring may already have left calls in the recording, so the check is for the absence of
    // "beginFrame" and not for an empty list.
    EXPECT_TRUE(core.calls.empty() || std::find(core.calls.begin(), core.calls.end(), "beginFrame") == core.calls.end());

    unsigned fid = 0;
    ScenePainter* scene = NewScenePainterInDomain(&fid);
    painter->setScenePainter(scene);
    core.calls.clear();
    painter->repaintAll();
    EXPECT_EQ(scene->frames, 1);
    EXPECT_EQ(scene->offset, 0.0);
    EXPECT_NE(std::find(core.calls.begin(), core.calls.end(), "endFrame"), core.calls.end());
    EXPECT_NE(std::find(core.calls.begin(), core.calls.end(), "swapBuffers"), core.calls.end());

    // A frame not drawn completely is aborted, not presented.
    TestLogCapture log(u"UiWin32");
    scene->drawn = false;
    core.calls.clear();
    painter->repaintAll();
    EXPECT_EQ(std::find(core.calls.begin(), core.calls.end(), "swapBuffers"), core.calls.end());
    EXPECT_EQ(logged(log, "Aborting scene"),
              std::vector<std::string>{"Aborting scene because of error in rendering (probably object death)\n"});

    // The interactive flag follows clientIdle once the transition manager is known: the first frame
    // only looks it up.
    IdleManager manager{true};
    henv->environment()->setVariable(OutZamtaTransitionManagerEnvName,
                                     static_cast<PixOutZamtaTransitionManager*>(&manager), true);
    scene->drawn = true;
    // Starts from true so each step shows: the first frame leaves it true although the manager is
    // idle, the second turns it false, and with idle false the third turns it true again. The flag
    // is the opposite of clientIdle.
    PlatformProcessEventLoop().setInteractive(true);
    painter->repaintAll();
    EXPECT_TRUE(PlatformProcessEventLoop().interactive());
    painter->repaintAll();
    EXPECT_FALSE(PlatformProcessEventLoop().interactive());
    manager.idle = false;
    painter->repaintAll();
    EXPECT_TRUE(PlatformProcessEventLoop().interactive());

    // A faulting scene painter aborts its frame with the line; its domain ends and it is cleared.
    log.lines.clear();
    scene->fault = true;
    core.calls.clear();
    painter->repaintAll();
    // This message has no trailing newline, unlike the other lines checked here.
    EXPECT_EQ(logged(log, "Win32RenUiWindowPainter::repaintWholeScene"),
              std::vector<std::string>{"Win32RenUiWindowPainter::repaintWholeScene - I hit an exception while rendering"});
    // The captured lines were cleared before the fault; otherwise the abort of the undrawn frame
    // above would make this count 2.
    EXPECT_EQ(logged(log, "Aborting scene").size(), 1u);
    EXPECT_EQ(std::find(core.calls.begin(), core.calls.end(), "swapBuffers"), core.calls.end());
    // The pointer has to be dropped because the scene painter's memory went with its domain; the
    // next repaint would otherwise call into it.
    EXPECT_EQ(painter->scenePainter(), nullptr);
    painter->repaintAll();  // nothing left to ask
    painter->deleteMe();
}

TEST_F(RenUiWindowPainterTest, EveryPaintedFrameGoesToTheScreenGrabber)
{
    const std::vector<int> none;
    MakeRoot(&none);
    // Qt needs an application object before any QWidget is created.
    EnsureOffscreenApp();
    QWidget window;
    window.resize(320, 240);
    // start() is not used because the window has to be set before the painter goes operating.
    UiQtRenUiWindowPainter* painter = NewRenUiWindowPainter();
    painter->setEnvironment(henv->environment());
    painter->setWindowHandle(&window);
    painter->setGraphicsPlatform(1);
    painter->setRunMode(RunModeOperating);
    ScenePainter scene;
    painter->setScenePainter(&scene);
    painter->repaintAll();  // no grabber published: the frame is drawn only
    EXPECT_EQ(scene.frames, 1);

    RecordingScreenGrabber grabber;
    SetClientScreenGrabber(henv->environment(), &grabber);
    painter->repaintAll();
    // Repaints a 10 by 10 rectangle, yet the grabber is still handed the full 320 by 240 area.
    painter->repaintRect(5, 5, 10, 10);
    // The whole client area of the painted window, each time; a platform without a readable
    // picture says so (the recording fakes have none).
    EXPECT_EQ(grabber.sizes, (std::vector<std::string>{"320x240", "320x240"}));
    EXPECT_EQ(grabber.read, (std::vector<bool>{false, false}));
    // One frame before the grabber was published, then the full repaint and the rectangle.
    EXPECT_EQ(scene.frames, 3);

    // A grabber that withdraws gets no more frames.
    henv->environment()->setVariable(StringId(u"ClientScreenGrabber"), nullptr, true);
    painter->repaintAll();
    EXPECT_EQ(grabber.sizes.size(), 2u);

    // Not operating: nothing is drawn or handed over.
    SetClientScreenGrabber(henv->environment(), &grabber);
    // The grabber is published again first, so the unchanged count of 2 is due to the frozen mode.
    // The fourth frame is the one drawn after the grabber withdrew.
    painter->setRunMode(RunModeFrozen);
    painter->repaintAll();
    EXPECT_EQ(grabber.sizes.size(), 2u);
    EXPECT_EQ(scene.frames, 4);
    // The scene is a local here, so the painter lets go of it before either is destroyed.
    painter->setScenePainter(nullptr);
    painter->deleteMe();
}

}  // namespace
