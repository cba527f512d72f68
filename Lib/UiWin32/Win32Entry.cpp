#include "UiWin32/Win32Entry.h"

#include "Fid/FidExceptFilter.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "LogApi/Log.h"
#include "LogApi/LogSink.h"
#include "LogApi/SysLog.h"
#include "Os/OsDialog.h"
#include "Os/OsProcess.h"
#include "Os/OsQuitSignals.h"
#include "UiWin32/Win32Display.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/PiUiNativeWindow.h"
#include "UiWin32/Win32SingleInstance.h"
#include "UiWin32/Win32UiFunctions.h"
#include "UiWin32/Win32UiWindow.h"
#include "UiWin32/Win32WindowClasses.h"
#include "Zamta/PlatformStore.h"
#include "ZamtaText/ZamtaSnprintf.h"

#include <cstring>
#include <string>

static LogFacilityHandle sLog(u"UiWin32");

namespace {
constinit const char* gDdeServiceName = "Zamta";
constinit Win32Instance gInstance = nullptr;
}

Win32Instance Win32AppInstance()
{
    return gInstance;
}

PiUiNativeWindow* Win32TopLevelAncestor(PiUiNativeWindow* window)
{
    if (window == nullptr)
        return nullptr;
    while (PiUiNativeWindow* parent = window->parent())
        window = parent;
    return window;
}

PiUiWindow* Win32TopLevelUiWindow(PiUiNativeWindow* window)
{
    if (window == nullptr)
        return nullptr;
    PiUiNativeWindow* parent = window->parent();
    return Win32WindowObjectForHandle(Win32TopLevelAncestor(parent != nullptr ? parent : window));
}

void SetWin32DdeServiceName(const char* name)
{
    gDdeServiceName = name;
}

const char* Win32DdeServiceName()
{
    return gDdeServiceName;
}

int Win32Main(int argc, char** argv, Win32MainEntry mainEntry)
{
    gInstance = OsProgramImageStart();
    // A second instance opened on a login-data file hands it to the running one and ends.
    if (Win32ForwardLoginDataFile(argc, argv)) {
        AllowExit();
        OsExitProcess(0);
    }
    if (Win32RegisterSingleInstanceService())
        Win32AddQuitStep(Win32QuitStage::BeforeHeapOff, Win32UnregisterSingleInstanceService);

    Win32DisplayMode mode;
    if (Win32CurrentDisplayMode(&mode)) {
        SysLogWrite(SysLogSubsysClient, "screen=%dx%d %d %d\n", mode.width, mode.height, mode.bitsPerPixel,
                    mode.refreshRate);
        char message[256];
        if (Win32DisplayCheckMessage(mode, message, sizeof message)) {
            SysLogWrite(SysLogSubsysClient, "QUIT=error\n");
            SysLogClose();
            ZLOG(sLog, 1, u"Error: Display Settings: %a\n", message);
            if (OsDialogProvider()->show("Error: Display Settings", message, OsDialogButtons::Ok) ==
                OsDialogAnswer::Failed) {
                // Without a box the message goes to standard error.
                std::string text = "Error: Display Settings\n";
                text += message;
                text += "\n";
                OsWriteStderr(text.c_str());
            }
            Win32UnregisterSingleInstanceService();
            AllowExit();
            OsExitProcess(0);
        }
    } else {
        ZLOG(sLog, 2, u"No display server (DISPLAY): ZamtaStation runs without windows.\n");
    }

    int first = 1;
    const bool console = argc > 1 && std::strcmp(argv[1], "-console") == 0;
    if (console) {
        LogOnWindowsConsoleReady();
        first = 2;
    }

    // The command-line copy for the start-up log: the remaining words joined by blanks, cut to
    // 255 bytes.
    char copy[Win32CommandLineCopyBytes] = {};
    size_t used = 0;
    for (int i = first; i < argc; ++i) {
        const char* word = argv[i];
        if (i > first && used + 1 < sizeof copy)
            copy[used++] = ' ';
        for (size_t k = 0; word[k] != 0 && used + 1 < sizeof copy; ++k)
            copy[used++] = word[k];
    }
    copy[used] = 0;

    OsInstallQuitSignals();

    // The window classes and their icons; the accelerator table "MAINRES" is empty.
    Win32RegisterWindowClasses();

    // Force feedback: the process's driver with the program's instance; its device is looked for
    // when the first effect is asked for.
    if (PixWin32ForceFeedbackDriver* forceFeedback = GetWin32ImmersionFFDriver()) {
        forceFeedback->setInstance(const_cast<void*>(gInstance));
        forceFeedback->forceFeedbackDriver()->setRunMode(RunModeOperating);
    }

    SysLogWrite(SysLogSubsysClient, "cmdLine=%s\n", copy);
    if (console) {
        char line[Win32CommandLineCopyBytes + 32];
        ZamtaSnprintf(line, sizeof line, "Command Line: '%s'\n", copy);
        OsWriteStderr(line);
    }

    mainEntry(argc - first, argv + first);

    SysLogWrite(SysLogSubsysClient, "QUIT=endOfLoop\n");
    SysLogClose();
    SetDebuggingNewEnabled(false);
    return 0;
}
