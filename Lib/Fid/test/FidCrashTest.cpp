// The fatal path: crash dumps and reports, the crash dialog, nested guards and assertions.
#include "FidTestSupport.h"
#include "MiniDumpReader.h"

#include "Fid/FidMiniDump.h"
#include "Os/OsMemory.h"
#include "ZamtaCore/Fatal.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh directory for the crash files of one test (the death-test child writes there).
class CrashDirectory
{
public:
    // Runs in the parent and, when the child repeats the test body, in the child too. The child
    // clears the directory before it crashes and the parent lists it after the child has ended, so
    // neither removes files the other still needs.
    explicit CrashDirectory(const char* name)
    {
        // The same name in the death-test child, which runs the test body again.
        path = fs::temp_directory_path() / ("zamta-fid-" + std::to_string(getuid()) + "-" + name);
        // Drops what an interrupted earlier run may have left behind, which would otherwise upset
        // the exact file counts.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // The child ends by exit or by a signal while the object is still in scope, so its copy is not
    // destroyed and the crash files stay for the parent to read.
    ~CrashDirectory() { fs::remove_all(path); }

    // Compares the extension with its dot, as in ".dmp". Directory order is unspecified, so
    // callers check the count before they use index 0.
    std::vector<fs::path> files(const std::string& extension) const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(path))
            if (e.path().extension() == extension)
                out.push_back(e.path());
        return out;
    }

    fs::path path;
};

// Binary mode keeps the bytes as written, which the checks on the report's start and end rely on.
// A file that can't be opened gives an empty string.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps the nine permission bits and drops the file type. A failed stat gives 0, so a missing file
// also fails a comparison with 0600.
unsigned Mode(const fs::path& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Runs in the death-test child: a fault in a guarded call of the system domain, answered OK.
void CrashInSystemDomain(const fs::path& dir, bool withLog, bool rich)
{
    Manager();
    // The crash files are looked for in this directory. If the change fails, the abort ends the
    // child by signal, which doesn't match the exit code the tests expect.
    if (chdir(dir.c_str()) != 0)
        std::abort();
    if (withLog) {
        // "w+" allows reading as well as writing, so the tail can be read back through this same
        // stream.
        FILE* log = std::fopen("zamta.log", "w+");
        std::fputs("first line of the log\n", log);
        // One filler line is 33 bytes, so 2000 of them make 66,000. That is more than the 38,400
        // bytes of tail, which pushes the first line out of the report and keeps the last one in.
        for (int i = 0; i < 2000; ++i)
            std::fprintf(log, "filler line %04d of the log file\n", i);
        std::fputs("LAST-LOG-LINE\n", log);
        // The stream is neither flushed nor closed here, so part of the text may still sit in its
        // buffer when the fault comes. The report must contain the last line even so.
        Win32FidSetLogFILE(log);
    } else {
        Win32FidSetLogFILE(nullptr);  // detach the log service's own file
    }
    // Ends up in the flags of the dump header: 0 without it, 0x40 with it.
    Win32FidSetRichDump(rich);
    static ScriptedDialogs dialogs;
    // The answer decides how the child ends: Ok gives exit code 255, while the tests that answer
    // Cancel to a real fault see death by SIGSEGV.
    dialogs.answers = {OsDialogAnswer::Ok};
    dialogs.echo = true;
    // A null object makes the system domain the active one. A fault there is put to the user,
    // whereas FidGuardTest shows user domains ending without a dialog.
    FidGuardedCall(nullptr, [] { RaiseAccessFault(); });
}

TEST(FidCrashDeathTest, SystemDomainFaultWritesOneDumpAndOneReport)
{
    CrashDirectory dir("system");
    // The pattern also fixes an order: the stack frame message, which mentions the log, comes out
    // before the first dialog.
    EXPECT_EXIT(CrashInSystemDomain(dir.path, true, false), ::testing::ExitedWithCode(255),
                "possible stack frames with log\\.(.|\n)*dialog#1 Zamta Exception Handler(.|\n)*Segmentation "
                "Violation(.|\n)*Current object: System(.|\n)*Press OK to exit Zamta");
    const auto dumps = dir.files(".dmp");
    const auto reports = dir.files(".txt");
    // These stop the test on a wrong count, because the checks below index element 0.
    ASSERT_EQ(dumps.size(), 1u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(Mode(dumps[0]), 0600u);
    EXPECT_EQ(Mode(reports[0]), 0600u);
    // An equal stem is what pairs a dump with its report.
    EXPECT_EQ(dumps[0].stem(), reports[0].stem());
    // rfind with position 0 can match at the start and nowhere else, which makes it a prefix test.
    EXPECT_EQ(dumps[0].filename().string().rfind("crashdump_", 0), 0u);

    const std::string report = ReadAll(reports[0]);
    EXPECT_EQ(report.rfind("File name: " + reports[0].filename().string() + "\nCRASHDUMP built ", 0), 0u);
    EXPECT_NE(report.find("\nException address: 0x"), std::string::npos);
    EXPECT_NE(report.find("\nRegisters:\neip: 0x"), std::string::npos);
    for (const char* reg : {"esp", "ebp", "eax", "ebx", "ecx", "edx", "esi", "edi"})
        EXPECT_NE(report.find(std::string("\n") + reg + ": 0x"), std::string::npos) << reg;
    EXPECT_NE(report.find("\n\nImages:\n"), std::string::npos);
    EXPECT_NE(report.find("libZamtaKernel.so"), std::string::npos);
    EXPECT_NE(report.find("\n\nStack Frames:\n"), std::string::npos);
    // The log tail: the last 38,400 bytes, between two blank-line pairs.
    const size_t tail = report.find("LAST-LOG-LINE\n\n\n");
    EXPECT_NE(tail, std::string::npos);
    EXPECT_EQ(report.find("first line of the log"), std::string::npos);
    EXPECT_EQ(report.substr(report.size() - 2), "\n\n");

    MiniDumpReader dump;
    ASSERT_TRUE(dump.load(dumps[0].string()));
    EXPECT_EQ(dump.version(), 0xa793u);
    EXPECT_EQ(dump.flags(), 0u);
    // The streams are asserted before they are indexed below: indexing a missing key would yield a
    // zero offset, and the reads would then decode the start of the file.
    ASSERT_TRUE(dump.streams.count(FidMiniDumpSystemInfoStream));
    ASSERT_TRUE(dump.streams.count(FidMiniDumpExceptionStream));
    ASSERT_TRUE(dump.streams.count(FidMiniDumpThreadListStream));
    ASSERT_TRUE(dump.streams.count(FidMiniDumpModuleListStream));
    EXPECT_EQ(dump.u16At(dump.streams[FidMiniDumpSystemInfoStream].first), 9u);

    const u32 exception = dump.streams[FidMiniDumpExceptionStream].first;
    EXPECT_EQ(dump.u32At(exception + 8), 0xC0000005u);
    // The exception record begins at byte 8 of the stream, after the thread id and padding, which
    // puts its parameter count at 8 + 24 = 32.
    EXPECT_EQ(dump.u32At(exception + 32), 2u);  // two parameters: access kind and data address
    // Parameters are 8 bytes wide and start at 40, so 48 holds the second one, the data address.
    // It must not be zero, since the fault is raised on a real page.
    EXPECT_NE(dump.u64At(exception + 48), 0u);
    // Fifteen parameter slots fill bytes 40 to 159. The context's size follows at 160 and its file
    // offset at 164.
    const u32 context = dump.u32At(exception + 164);
    EXPECT_EQ(dump.u32At(exception + 160), FidMiniDumpContextSize);
    // Offsets 248 and 152 are the places of the two registers in the x86-64 context record.
    const u64 rip = dump.u64At(context + 248);
    const u64 rsp = dump.u64At(context + 152);
    // The same address has to appear in three places: the saved context, the exception record and,
    // below, the text report.
    EXPECT_EQ(rip, dump.u64At(exception + 24));
    char address[64];
    // %08llx pads to eight digits but doesn't cut, so a longer 64-bit address is compared in full.
    std::snprintf(address, sizeof address, "\nException address: 0x%08llx\n", static_cast<unsigned long long>(rip));
    EXPECT_NE(report.find(address), std::string::npos);

    const u32 threads = dump.streams[FidMiniDumpThreadListStream].first;
    // The list starts with a 4-byte count, so the first thread entry is at +4. Inside the entry
    // the stack's address is at 24, its size at 32, its file offset at 36 and the context's file
    // offset at 44.
    ASSERT_EQ(dump.u32At(threads), 1u);
    const u64 stackStart = dump.u64At(threads + 4 + 24);
    const u32 stackSize = dump.u32At(threads + 4 + 32);
    const u32 stackRva = dump.u32At(threads + 4 + 36);
    // The saved range must contain the stack pointer, start included and end excluded; without
    // that memory a debugger could not walk the frames.
    EXPECT_LE(stackStart, rsp);
    EXPECT_GT(stackStart + stackSize, rsp);
    EXPECT_TRUE(dump.fits(stackRva, stackSize));
    // The thread entry points at the very context bytes the exception stream uses, so both
    // describe the moment of the fault.
    EXPECT_EQ(dump.u32At(threads + 4 + 44), context);

    bool kernelFound = false;
    bool ripInModule = false;
    for (const auto& m : dump.modules()) {
        if (m.name.find("libZamtaKernel.so") != std::string::npos)
            kernelFound = true;
        // The faulting code may lie in the test program or in a library; some listed module has to
        // cover it, or the address could not be resolved.
        if (rip >= m.base && rip < m.base + m.size)
            ripInModule = true;
    }
    EXPECT_TRUE(kernelFound);
    EXPECT_TRUE(ripInModule);
}

TEST(FidCrashDeathTest, RichDumpKind)
{
    CrashDirectory dir("rich");
    // Without a log the message ends right after "frames". The escaped full stop therefore rejects
    // the "with log" form.
    EXPECT_EXIT(CrashInSystemDomain(dir.path, false, true), ::testing::ExitedWithCode(255),
                "possible stack frames\\.");
    const auto dumps = dir.files(".dmp");
    ASSERT_EQ(dumps.size(), 1u);
    MiniDumpReader dump;
    ASSERT_TRUE(dump.load(dumps[0].string()));
    EXPECT_EQ(dump.flags(), 0x40u);
}

// Calls the query directly in place of raising a fault. The query returns here, so two crashes can
// be played in one process and their results printed.
void CrashTwice(const fs::path& dir)
{
    Manager();
    if (chdir(dir.c_str()) != 0)
        std::abort();
    static ScriptedDialogs dialogs;
    dialogs.answers = {OsDialogAnswer::Cancel};
    FidExceptionInfo info{};
    info.code = FidCodeAccessViolation;
    // Any address in loaded code will do; the function's own is at hand.
    info.exceptionAddress = reinterpret_cast<const void*>(&CrashTwice);
    // There is no signal context to take registers from, so the current ones are captured and then
    // marked as present.
    OsCaptureRegisters(&info.registers);
    info.hasRegisters = true;
    SetExceptionPtrs(&info);
    const long first = ExceptionQueryUser(false, nullptr);
    const long second = ExceptionQueryUser(false, nullptr);
    std::fprintf(stderr, "answers %ld %ld dialogs %d\n", first, second, dialogs.shown);
    // A code of its own tells this planned end from the 255 that follows an Ok answer.
    std::exit(7);
}

TEST(FidCrashDeathTest, SecondCrashWritesNoSecondDump)
{
    CrashDirectory dir("twice");
    // The files are written once per process, but the user is still asked each time: two dialogs,
    // both with result 0.
    EXPECT_EXIT(CrashTwice(dir.path), ::testing::ExitedWithCode(7),
                "Not generating a second crashdump(.|\n)*answers 0 0 dialogs 2");
    EXPECT_EQ(dir.files(".dmp").size(), 1u);
    EXPECT_EQ(dir.files(".txt").size(), 1u);
}

// In the death-test child: the crash files go to dir, and every dialog is shown on standard error
// and answered Cancel.
void CancelAndEchoDialogsIn(const fs::path& dir)
{
    Manager();
    if (chdir(dir.c_str()) != 0)
        std::abort();
    static ScriptedDialogs dialogs;
    dialogs.answers = {OsDialogAnswer::Cancel};
    dialogs.echo = true;
}

// Puts the fault under three guards, so that it could be met again at each level on its way out.
void NestedCancel(const fs::path& dir)
{
    CancelAndEchoDialogsIn(dir);
    FidGuardedCall(nullptr, [] {
        FidGuardedCall(nullptr, [] { FidGuardedCall(nullptr, [] { RaiseAccessFault(); }); });
    });
}

TEST(FidCrashDeathTest, ThreeGuardsAnsweredDebugAskOnceThenDieBySignal)
{
    CrashDirectory dir("nested");
    // The pattern allows a single # in the whole output. A second dialog would print dialog#2 and
    // make the match fail, so this proves that the outer guards don't ask again.
    EXPECT_EXIT(NestedCancel(dir.path), ::testing::KilledBySignal(SIGSEGV), "^[^#]*dialog#1 Zamta Exception [^#]*$");
}

void ExitInSystemDomain(const fs::path& dir)
{
    Manager();
    if (chdir(dir.c_str()) != 0)
        std::abort();
    static ScriptedDialogs dialogs;
    dialogs.answers = {OsDialogAnswer::Ok};
    dialogs.echo = true;
    static TestLogCapture log;
    // Sends the log to standard error too, where the test's pattern can see the warning and the
    // answer.
    log.echo = true;
    FidGuardedCall(nullptr, [] { FidExit(); });
}

TEST(FidCrashDeathTest, FidExitInTheSystemDomainWarnsAndAsks)
{
    CrashDirectory dir("exit");
    // The dots around FidExit match the parentheses of the log line, which would form a group if
    // written bare. The dialog has the same caption and answer text as for a real fault.
    EXPECT_EXIT(ExitInSystemDomain(dir.path), ::testing::ExitedWithCode(255),
                "Win32FidExceptFilter.FidExit.: fid System\n  WARNING: FidExit exception from the system fid!\n"
                "(.|\n)*dialog#1 Zamta Exception Handler(.|\n)*User pushed Ok from Segmentation Violation Dialog");
}

// Enters keeper through the guard and worker on top of it, then faults inside worker's own range.
// In FidGuardTest such a fault is suppressed; here the resilient domain lower on the stack makes
// it fatal.
void ResilientOnTheStack(const fs::path& dir)
{
    StdFidImpl* m = Manager();
    if (chdir(dir.c_str()) != 0)
        std::abort();
    static ScriptedDialogs dialogs;
    dialogs.answers = {OsDialogAnswer::Cancel};
    dialogs.echo = true;
    static TestLogCapture log;
    log.echo = true;
    static TestDomain keeper(u"keeper");
    static TestDomain worker(u"worker");
    m->setResilientFid(keeper.id);
    FidGuardedCall(keeper.object, [m] {
        // The inner scope adds no guard of its own, so keeper's guard is the nearest one when
        // worker faults.
        FidInnerScope inner(worker.object);
        *reinterpret_cast<volatile char*>(m->rangeBase(worker.id) + 0x1F000) = 1;
    });
}

TEST(FidCrashDeathTest, ResilientDomainOnTheStackMakesTheFaultFatal)
{
    CrashDirectory dir("resilient");
    // Two domains appear in the output: worker is the one charged with the fault, keeper the one
    // that makes it fatal.
    EXPECT_EXIT(ResilientOnTheStack(dir.path), ::testing::KilledBySignal(SIGSEGV),
                "fid worker, address 0x[0-9a-f]+, not suppressing, resilient fid keeper on stack!\n(.|\n)*"
                "Exception is fatal because resilient Fid keeper failed to protect itself\\.(.|\n)*"
                "User pushed Cancel from Segmentation Violation Dialog");
}

void ExitWithoutGuard()
{
    Manager();
    FidExit();
}

TEST(FidCrashDeathTest, UnguardedFidExitEndsTheProcess)
{
    // Id 1 is the system domain. With no guard to land in, FidExit can't unwind to a caller, so
    // the process aborts instead of going on.
    EXPECT_EXIT(ExitWithoutGuard(), ::testing::KilledBySignal(SIGABRT),
                "Unhandled FidExit \\(0xe0000002\\) in fid id 1; ending the process");
}

// --- Assertions -------------------------------------------------------------------------------

struct RecordingListener final : PixFidSystemSuspendListener
{
    void onSystemSuspend() override { events += "S"; }
    void onSystemResume() override { events += "R"; }
    // Holds the calls in order, so "SR" stands for one suspension that was resumed.
    std::string events;
};

TEST(FidAssert, IgnoreRetryAndDisableAnswers)
{
    StdFidImpl* m = Manager();
    RecordingListener listener;
    m->setSystemSuspendListener(&listener);
    ScriptedDialogs dialogs;
    TestLogCapture log;

    const struct
    {
        OsDialogAnswer answer;
        // Turns the same Ignore answer from result 0 into result 1, which is logged as Disable.
        bool control;
        int result;
        const char16_t* line;
    } cases[] = {
        {OsDialogAnswer::Ignore, true, 1, u"User pushed Disable from Assert Dialog\n"},
        {OsDialogAnswer::Ignore, false, 0, u"User pushed Ignore from Assert Dialog\n"},
        {OsDialogAnswer::Retry, false, 0, u"User pushed Retry from Assert Dialog"},
    };
    for (const auto& c : cases) {
        // Replaces the script for each round, so the one box that the round opens gets that
        // round's answer.
        dialogs.answers = {c.answer};
        dialogs.control = c.control;
        EXPECT_EQ(_fidassert("x > 0", "some/file.cpp", 42), c.result);
        EXPECT_TRUE(log.has(c.line, 4));
    }
    EXPECT_EQ(dialogs.shown, 3);
    EXPECT_EQ(dialogs.lastCaption, "Assertion Failed!");
    EXPECT_EQ(dialogs.lastButtons, OsDialogButtons::AbortRetryIgnore);
    EXPECT_NE(dialogs.lastText.find("\nAssertion failed!\n\nCurrent object: System\n\nFile: some/file.cpp\nLine: 42\n"
                                    "Expression: x > 0\n\nPress Abort to kill the current object and continue\n"),
              std::string::npos);
    EXPECT_TRUE(log.has(u"Assert: File: some/file.cpp:Line: 42: Assertion `x > 0' failed\n", 4));
    // Three assertions, each with a suspend before its resume. A missing resume or a nested
    // suspend would change the string.
    EXPECT_EQ(listener.events, "SRSRSR");
    EXPECT_FALSE(IsInSignalHandler());
    // The listener is a local variable; left registered, it would be called after its lifetime
    // ended.
    m->setSystemSuspendListener(nullptr);
}

TEST(FidAssert, AbortEndsTheActiveDomain)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"asserter");
    ScriptedDialogs dialogs;
    dialogs.answers = {OsDialogAnswer::Abort};
    TestLogCapture log;
    int after = 0;
    EXPECT_FALSE(FidGuardedCall(d.object, [&] {
        // Does not return once Abort is chosen: the domain is ended through FidExit, so the next
        // line is skipped and the guard reports false.
        _fidassert("ready", "a.cpp", 1);
        after = 1;
    }));
    EXPECT_EQ(after, 0);
    EXPECT_TRUE(log.has(u"User pushed Abort from Assert Dialog\n", 4));
    EXPECT_TRUE(log.has(u"Win32FidExceptFilter(FidExit): fid asserter\n", 4));
    EXPECT_NE(dialogs.lastText.find("Current object: asserter\n"), std::string::npos);
    EXPECT_FALSE(m->isValidFid(d.id));
    EXPECT_EQ(dialogs.shown, 1);  // no crash dialog
}

TEST(FidAssert, ReplacedHandlerIsCalled)
{
    // Static, because a lambda with a capture could not be passed as the handler. The reset below
    // keeps the count right when the test is repeated in one process.
    static int calls;
    calls = 0;
    const FidAssertHandler previous = SetFidAssertHandler([](const char* e, const char*, unsigned line) {
        ++calls;
        // Returns 1 just for the expected text and line, so the result proves that the arguments
        // arrived as well as the call.
        return std::string(e) == "y" && line == 9 ? 1 : 0;
    });
    EXPECT_EQ(_fidassert("y", "b.cpp", 9), 1);
    EXPECT_EQ(calls, 1);
    // The handler is process-wide state, and later tests need the standard one back.
    SetFidAssertHandler(previous);
}

void AssertWithoutDialog()
{
    Manager();
    static ScriptedDialogs dialogs;  // answers Failed: the box could not be shown
    _fidassert("z", "c.cpp", 3);
}

TEST(FidAssertDeathTest, BoxThatCannotBeShownAbortsTheProcess)
{
    // The empty pattern accepts whatever was printed; the signal is what counts.
    EXPECT_EXIT(AssertWithoutDialog(), ::testing::KilledBySignal(SIGABRT), "");
}

TEST(FidFilter, SwitchesAndForcing)
{
    EXPECT_TRUE(IsSignalHandlerSet());
    // The setters return the previous value. The first call shows that the switch was off, the
    // second that it had been turned on, and it ends up off again.
    EXPECT_FALSE(SetNeverRethrowSignals(true));
    EXPECT_TRUE(SetNeverRethrowSignals(false));
    EXPECT_TRUE(Win32FidSetRichDump(true));
    EXPECT_FALSE(Win32FidSetRichDump(false));
    EXPECT_EQ(Win32FidSetLogFILE(nullptr), nullptr);
    // A forced exception in the system domain is handled without asking.
    Manager();
    ScriptedDialogs dialogs;
    ForcingException();
    // The same call asks the user in FidExitInTheSystemDomainWarnsAndAsks; after the forcing it
    // ends without a dialog.
    EXPECT_FALSE(FidGuardedCall(nullptr, [] { FidExit(); }));
    EXPECT_EQ(dialogs.shown, 0);
    // Stack overflow: answered at once, without logging.
    TestLogCapture log;
    FidExceptionInfo info{};
    info.code = FidCodeStackOverflow;
    // The filter is called directly, without a guard. The result 1 means handled, as
    // StackOverflowInGuardedRecursionIsHandled sees from outside.
    EXPECT_EQ(Win32FidExceptFilter(&info), 1);
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace

namespace {

// Nine counters: eight for the restorers that fit and one for the restorer that is refused.
int gRestored[9] = {};
// Each N makes a separate function with its own address, so registrations can be told apart
// although a restorer takes no argument.
template <int N>
void CountRestore()
{
    ++gRestored[N];
    std::fprintf(stderr, "restored %d\n", N);
}

void CrashWithRestorers(const fs::path& dir)
{
    CancelAndEchoDialogsIn(dir);
    bool added = FidAddCrashRestorer(&CountRestore<0>);
    added = FidAddCrashRestorer(&CountRestore<0>) && added;  // already there: runs once
    // Fills the remaining places, so eight different restorers are registered. The trailing added
    // carries the first two results along, and one refusal turns the whole value false.
    added = FidAddCrashRestorer(&CountRestore<1>) && FidAddCrashRestorer(&CountRestore<2>) &&
            FidAddCrashRestorer(&CountRestore<3>) && FidAddCrashRestorer(&CountRestore<4>) &&
            FidAddCrashRestorer(&CountRestore<5>) && FidAddCrashRestorer(&CountRestore<6>) &&
            FidAddCrashRestorer(&CountRestore<7>) && added;
    const bool ninth = FidAddCrashRestorer(&CountRestore<8>);
    FidExceptionInfo info{};
    info.code = FidCodeAccessViolation;
    SetExceptionPtrs(&info);
    // Called without a real fault, so control comes back and the counts can be printed.
    ExceptionQueryUser(false, nullptr);
    std::fprintf(stderr, "added %d ninth %d counts %d %d %d\n", added, ninth, gRestored[0], gRestored[7],
                 gRestored[8]);
    std::exit(7);
}

}  // namespace

// The display and the like are put back before the crash files are written and the user asked.
TEST(FidCrashDeathTest, RestorersRunOnceEachBeforeTheDialog)
{
    CrashDirectory dir("restorers");
    // Checks the order of registration at the start and that restorer 7 comes before the dialog.
    // The last line shows that the doubled restorer 0 ran once and the refused one did not run.
    EXPECT_EXIT(CrashWithRestorers(dir.path), ::testing::ExitedWithCode(7),
                "restored 0\nrestored 1\n(.|\n)*restored 7\n(.|\n)*dialog#1 Zamta Exception(.|\n)*"
                "added 1 ninth 0 counts 1 1 0");
}
