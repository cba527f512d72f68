#include "Fid/FidExceptFilter.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "Math/MathFpu.h"
#include "Os/OsDialog.h"
#include "Os/OsProcess.h"

#include <cstdio>
#include <cstdlib>

unsigned FidFindResilientAboveTry(StdFidImpl* manager);
const WChar* FidActiveName(unsigned id);

namespace {

LogFacilityHandle sLog(u"Fid");

}  // namespace

// Process-wide state of the crash path; the crash report's part is defined with it.
extern FidExceptionInfo* gFidExceptionPtrs;
extern bool gFidRichDump;
extern FILE* gFidLogFile;
extern bool gFidDumpWritten;
extern int gFidHandlerDepth;
bool gFidAsked = false;
long gFidSavedAnswer = 0;
bool gFidForcing = false;
bool gFidNeverRethrow = false;

namespace {

int DefaultAssertHandler(const char* expression, const char* file, unsigned line)
{
    char fileText[128];
    char lineText[128];
    std::snprintf(fileText, sizeof fileText, "File: %s", file != nullptr ? file : "");
    std::snprintf(lineText, sizeof lineText, "Line: %d", static_cast<int>(line));
    return HandleAssertFailure(expression, fileText, lineText);
}

FidAssertHandler gAssertHandler = DefaultAssertHandler;

// Installed by a static initialiser, before any thread asserts.
constinit FidActivitySuspender gActivitySuspender{nullptr, nullptr};

class ActivitySuspendScope
{
public:
    ActivitySuspendScope()
    {
        if (gActivitySuspender.suspend != nullptr)
            previous_ = gActivitySuspender.suspend();
    }
    ~ActivitySuspendScope()
    {
        if (previous_ != nullptr && gActivitySuspender.resume != nullptr)
            gActivitySuspender.resume(previous_);
    }
    ActivitySuspendScope(const ActivitySuspendScope&) = delete;
    ActivitySuspendScope& operator=(const ActivitySuspendScope&) = delete;

private:
    void* previous_ = nullptr;
};

}  // namespace

long Win32FidExceptFilter(FidExceptionInfo* info)
{
    gFidExceptionPtrs = info;
    if (info->code == FidCodeStackOverflow)
        return FidFilterExecuteHandler;
    ++gFidHandlerDepth;
    StdFidImpl* manager = FidProcessManager();
    const void* dataAddress = info->dataAddress;
    const unsigned active = FidActiveFidId();
    const WChar* name = FidActiveName(active);
    const unsigned resilient = FidFindResilientAboveTry(manager);
    const WChar* resilientName = resilient != 0 ? manager->fidName(resilient) : nullptr;
    const bool inPush = FidIsInPushFid();
    const bool fidAddress = manager != nullptr && manager->isFidAddress(dataAddress);
    const unsigned long long address = reinterpret_cast<uintptr_t>(dataAddress);

    bool suppress = false;
    const WChar* kind = nullptr;
    if (info->code == FidCodeRestart)
        kind = u"FidAbort";
    else if (info->code == FidCodeExit)
        kind = u"FidExit";
    {
        FidSystemScope system;  // logging allocates; never in the failing domain
        if (!gFidAsked) {
            if (info->code == FidCodeAccessViolation) {
                if (active == FidIdSystem || !fidAddress) {
                    ZLOG(sLog, 4, u"Win32FidExceptFilter(segfault): fid %s, address 0x%8.8llx\n", name, address);
                } else if (resilient != 0) {
                    ZLOG(sLog, 4,
                         u"Win32FidExceptFilter(segfault): fid %s, address 0x%8.8llx, not suppressing, resilient fid "
                         u"%s on stack!\n",
                         name, address, resilientName);
                } else {
                    ZLOG(sLog, 4, u"Win32FidExceptFilter(segfault): fid %s, address 0x%8.8llx, intentionally suppressing\n",
                         name, address);
                    suppress = true;
                }
            } else if (kind != nullptr) {
                ZLOG(sLog, 4, u"Win32FidExceptFilter(%s): fid %s\n", kind, name);
            } else {
                ZLOG(sLog, 4, u"Win32FidExceptFilter(0x%x): fid %s\n", info->code, name);
            }
        }
        if (active != FidIdSystem && resilient == 0) {
            ZLOG(sLog, 4, u"  suppressing the exception dialog box (user fid, final mode)\n");
            suppress = true;
        }
        if (inPush) {
            ZLOG(sLog, 4, u"  suppressing the exception dialog box (FidIsInPushFid())\n");
            suppress = true;
        }
        if (kind != nullptr) {
            if (active == FidIdSystem) {
                ZLOG(sLog, 4, u"  WARNING: %s exception from the system fid!\n", kind);
            } else {
                ZLOG(sLog, 4, u"  suppressing the exception dialog box (deliberate FidExit or FidAbort)\n");
                suppress = true;
            }
        }
    }
    if (gFidNeverRethrow)
        suppress = true;

    long answer;
    if (gFidForcing || suppress) {
        answer = FidFilterExecuteHandler;
    } else if (gFidAsked) {
        answer = gFidSavedAnswer;
    } else {
        gFidAsked = true;
        gFidSavedAnswer = ExceptionQueryUser(false, resilientName);
        answer = gFidSavedAnswer;
    }
    gFidForcing = false;
    // The handler goes on in double precision with nearest rounding. The modes it starts with are the
    // system's, so the interrupted code's, where the fault carries them, tell whether they changed.
    const bool changed = MathCheckAndSetFpuPrecisionAndRounding() == Error;
    const bool fpuKnown = info->hasRegisters && info->registers.hasFpu;
    if (fpuKnown ? MathCheckFpuModes(info->registers.x87Control, info->registers.mxcsr) == Error : changed) {
        FidSystemScope system;
        ZLOG(sLog, 2, u"tag=440814a0 Math FPU precision or rounding mode was changed in exception handler. Resetting...\n");
    }
    if (answer == FidFilterExecuteHandler)
        gFidAsked = false;  // the guard's landing pad cuts the stack
    --gFidHandlerDepth;
    return answer;
}

void SetExceptionPtrs(FidExceptionInfo* info)
{
    gFidExceptionPtrs = info;
}

int HandleAssertFailure(const char* expression, const char* fileText, const char* lineText)
{
    if (expression == nullptr)
        expression = "";
    if (fileText == nullptr)
        fileText = "";
    if (lineText == nullptr)
        lineText = "";
    ++gFidHandlerDepth;
    const WChar* name = FidActiveName(FidActiveFidId());
    char nameText[128];
    {
        // The domain name as UTF-8 (names are short; other units become '?').
        size_t n = 0;
        for (size_t i = 0; name[i] != 0 && n + 1 < sizeof nameText; ++i)
            nameText[n++] = name[i] < 0x80 ? static_cast<char>(name[i]) : '?';
        nameText[n] = 0;
    }
    char lines[10][128];
    std::snprintf(lines[0], 128, "%72s", "");
    std::snprintf(lines[1], 128, "Assertion failed!\n");
    if (std::snprintf(lines[2], 128, "Current object: %s\n", nameText) >= 128)
        lines[2][126] = '\n';
    std::snprintf(lines[3], 128, "%s", fileText);
    std::snprintf(lines[4], 128, "%s", lineText);
    std::snprintf(lines[5], 128, "Expression: %s\n", expression);
    std::snprintf(lines[6], 128, "Press Abort to kill the current object and continue");
    std::snprintf(lines[7], 128, "Press Retry to enter the debugger");
    std::snprintf(lines[8], 128, "Press Ignore to ignore the Assert");
    std::snprintf(lines[9], 128, "Hold down CTRL with ignore to Disable the Assert");
    char message[1024];
    if (std::snprintf(message, sizeof message, "%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n%s\n", lines[0], lines[1],
                      lines[2], lines[3], lines[4], lines[5], lines[6], lines[7], lines[8],
                      lines[9]) >= static_cast<int>(sizeof message))
        message[sizeof message - 2] = '\n';

    OsDialogAnswer answer;
    bool control = false;
    {
        FidSystemSuspendNotifier suspend;
        {
            FidSystemScope system;
            ActivitySuspendScope noActivity;
            ZLOG(sLog, 4, u"Assert: %a:%a: Assertion `%a' failed\n", fileText, lineText, expression);
            PixOsDialogProvider* provider = OsDialogProvider();
            answer = provider->show("Assertion Failed!", message, OsDialogButtons::AbortRetryIgnore);
            if (answer == OsDialogAnswer::Ignore)
                control = provider->controlKeyDown();
        }
        FidSystemScope system;
        switch (answer) {
        case OsDialogAnswer::Retry:
            ZLOG(sLog, 4, u"User pushed Retry from Assert Dialog");
            OsBreakIntoDebugger();
            --gFidHandlerDepth;
            return 0;
        case OsDialogAnswer::Ignore:
            if (control) {
                ZLOG(sLog, 4, u"User pushed Disable from Assert Dialog\n");
            } else {
                ZLOG(sLog, 4, u"User pushed Ignore from Assert Dialog\n");
            }
            --gFidHandlerDepth;
            return control ? 1 : 0;
        default:
            break;
        }
    }
    --gFidHandlerDepth;
    if (answer == OsDialogAnswer::Abort) {
        {
            FidSystemScope system;
            ZLOG(sLog, 4, u"User pushed Abort from Assert Dialog\n");
        }
        FidRaiseException(FidCodeExit);
    }
    std::abort();
}

int _fidassert(const char* expression, const char* file, unsigned line)
{
    return gAssertHandler(expression, file, line);
}

FidAssertHandler SetFidAssertHandler(FidAssertHandler handler)
{
    FidAssertHandler previous = gAssertHandler;
    gAssertHandler = handler != nullptr ? handler : DefaultAssertHandler;
    return previous;
}

void SetFidActivitySuspender(FidActivitySuspender suspender)
{
    gActivitySuspender = suspender;
}

bool Win32FidSetRichDump(bool rich)
{
    gFidRichDump = rich;
    return rich;
}

FILE* Win32FidSetLogFILE(FILE* file)
{
    gFidLogFile = file;
    return file;
}

bool SetNeverRethrowSignals(bool never)
{
    const bool old = gFidNeverRethrow;
    gFidNeverRethrow = never;
    return old;
}

void ForcingException()
{
    gFidForcing = true;
}

bool IsInSignalHandler()
{
    return gFidHandlerDepth > 0;
}

void SetSignalHandler() {}

bool IsSignalHandlerSet()
{
    return true;
}

void AllowExit() {}

void FidResetCrashState()
{
    gFidDumpWritten = false;
    gFidAsked = false;
    gFidSavedAnswer = 0;
    gFidForcing = false;
}

// --- Suspend notifier -----------------------------------------------------------------------

FidSystemSuspendNotifier::FidSystemSuspendNotifier()
{
    if (StdFidImpl* m = FidProcessManager())
        if (PixFidSystemSuspendListener* l = m->systemSuspendListener())
            l->onSystemSuspend();
}

FidSystemSuspendNotifier::~FidSystemSuspendNotifier()
{
    if (StdFidImpl* m = FidProcessManager())
        if (PixFidSystemSuspendListener* l = m->systemSuspendListener())
            l->onSystemResume();
}

namespace {

struct Installer
{
    Installer() { SetFidExceptFilter(Win32FidExceptFilter); }
} sInstaller;

}  // namespace
