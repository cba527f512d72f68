// The entry's display check shows its message in an OK-only box with its caption through the
// dialog provider, then ends the process with code 0.
#include "Fid/FidExceptFilter.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "Os/OsDialog.h"
#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"
#include "UiWin32/Win32Entry.h"

#include "ScratchRoot.h"
#include "XvfbServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Each call is turned into one line on standard error because EXPECT_EXIT runs the statement in a
// child process and matches that child's standard error. A call kept in a member would vanish with
// the child.
class RecordingProvider final : public PixOsDialogProvider
{
public:
    OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) override
    {
        std::string line = std::string("caption=") + caption + " buttons=" +
                           (buttons == OsDialogButtons::Ok ? "Ok" : "other") + " text=" + text + "\n";
        OsWriteStderr(line.c_str());
        return OsDialogAnswer::Ok;
    }
    bool controlKeyDown() override { return false; }
};

int NeverCalled(int, const char* const*)
{
    OsWriteStderr("main entry called\n");
    return 0;
}

// Meant for the body of EXPECT_EXIT, as it changes the environment and the dialog provider of the
// whole process and restores neither. The order matters: XDG_RUNTIME_DIR takes the current path as
// it stands after EnterScratchRoot, and the provider must be set before Win32Main can ask for a
// box. With the default argument, a main entry that is reached by mistake shows up in the output.
void RunEntry(Win32MainEntry mainEntry = NeverCalled)
{
    EnterScratchRoot();
    OsSetenv("XDG_RUNTIME_DIR", std::filesystem::current_path().c_str());
    static RecordingProvider provider;
    OsSetDialogProvider(&provider);
    // A writable array, since argv holds plain char pointers and a string literal could not be
    // used there.
    char program[] = "ZamtaStation";
    char* argv[] = {program, nullptr};
    Win32Main(1, argv, mainEntry);
}

TEST(Win32EntryDeathTest, ASmallDisplayShowsAnOkBoxAndEndsWithZero)
{
    // 640 x 480 is under the 800 x 600 minimum, so the check must refuse. The trailing $ in the
    // pattern requires the box to be the last output, which rules out a following "main entry
    // called".
    XvfbDisplay xvfb("640x480x24");
    EXPECT_EXIT(RunEntry(),
        ::testing::ExitedWithCode(0),
        "caption=Error: Display Settings buttons=Ok text=The screen resolution must be at least 800 x 600 \n"
        "to run Zamta.  Please increase the resolution \nin the Display control panel and try again.\n$");
}

}  // namespace

// A symbol supplied by the linker at the start of the loaded image. Its address is what counts;
// the char behind it is not read.
extern "C" const char __executable_start;

namespace {

// Ends the process with code 0 from inside the main entry, so the reported line is the last output
// that the pattern's $ can meet.
int ReportInstance(int, const char* const*)
{
    OsWriteStderr(Win32AppInstance() == &__executable_start ? "instance=image start\n" : "instance=other\n");
    AllowExit();
    OsExitProcess(0);
    return 0;
}

int ReportForceFeedback(int, const char* const*)
{
    PixWin32ForceFeedbackDriver* driver = GetWin32ImmersionFFDriver();
    OsWriteStderr(driver->forceFeedbackDriver()->runMode() == RunModeOperating ? "force feedback operating\n"
                                                                                : "force feedback stopped\n");
    AllowExit();
    OsExitProcess(0);
    return 0;
}

TEST(Win32EntryDeathTest, TheEntryStartsForceFeedbackBeforeTheMainEntry)
{
    EXPECT_EXIT(
        {
            OsSetenv("DISPLAY", "");
            RunEntry(ReportForceFeedback);
        },
        ::testing::ExitedWithCode(0), "force feedback operating\n$");
}

TEST(Win32EntryDeathTest, TheEntrySavesTheProgramImageAsTheInstance)
{
    // Checked in the parent process, where Win32Main has not run. The entry runs in the child, so
    // the instance it saves there does not reach this process.
    EXPECT_EQ(Win32AppInstance(), nullptr);
    EXPECT_EXIT(
        {
            OsSetenv("DISPLAY", "");
            RunEntry(ReportInstance);
        },
        ::testing::ExitedWithCode(0), "instance=image start\n$");
}

}  // namespace
