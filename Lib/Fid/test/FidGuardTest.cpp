// Guarded calls: faults, deliberate ends, exceptions and stack overflows inside user domains.
#include "FidTestSupport.h"

#include "Math/MathFpu.h"
#include "Os/OsFpu.h"
#include "Os/OsMemory.h"
#include "ZamtaCore/Fatal.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Runs code under FidGuardedCall that completes, faults, throws, exits on purpose or runs out of
// stack or space, and checks what is left behind. A failure goes through the exception filter,
// which logs it and decides whether to ask; the guard then cuts the domain stack back to its own
// depth, ends the domain at fault, has its watchers told and returns false. TestDomain supplies a
// domain to sacrifice, TestLogCapture the log lines and ScriptedDialogs the count of dialogs. The
// FPU mode, the default store and the installed filter outlive a call, so tests that change them
// put them back.
struct RecordingWatcher final : PixFidTerminationNotify
{
    void fidTerminated(unsigned fidId, void* handle) override
    {
        told.push_back(fidId);
        handles.push_back(handle);
    }
    std::vector<unsigned> told;
    std::vector<void*> handles;
};

// Kept outside the watcher, because the watcher's memory goes away with the domain it lives in.
int gFaultingWatcherCalls = 0;

// Counts before it faults, so the call is on record even though it doesn't return.
struct FaultingWatcher final : PixFidTerminationNotify
{
    void fidTerminated(unsigned, void*) override
    {
        ++gFaultingWatcherCalls;
        RaiseAccessFault();
    }
};

// At least eight digits, padded with zeros as the filter prints addresses: 0x10 becomes 00000010.
std::string Hex8(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%8.8llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Without padding, as the termination messages print their addresses.
std::string Hex(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

TEST(FidGuard, CompletedCallLeavesTheStackAsItWas)
{
    TestDomain d(u"plain");
    const unsigned depth = FidStackDepth();
    unsigned inside = 0;
    EXPECT_TRUE(FidGuardedCall(d.object, [&] { inside = FidActiveFidId(); }));
    EXPECT_EQ(inside, d.id);
    // The guard takes its own entry off again when the call completes normally, not just after a
    // fault.
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_TRUE(Manager()->isValidFid(d.id));
}

TEST(FidGuard, FaultEndsOnlyTheFaultingDomainAndTellsItsWatchers)
{
    StdFidImpl* m = Manager();
    TestDomain victim(u"victim");
    TestDomain bystander(u"bystander");
    TestDomain home(u"home");
    RecordingWatcher told;
    // A watcher that faults is logged and skipped; it lives in a domain of its own, which ends.
    auto* faulting = new (m->allocateIn(home.id, sizeof(FaultingWatcher))) FaultingWatcher;
    gFaultingWatcherCalls = 0;
    // A watcher living inside the victim that watches the bystander: dropped with the victim.
    auto* inVictim = new (m->allocateIn(victim.id, sizeof(RecordingWatcher))) RecordingWatcher;
    // Registered first but told last. The faulting watcher comes before it, so the single notice
    // checked below proves that the fault didn't break off the round.
    m->addFidNotify(victim.id, &told);
    m->addFidNotify(victim.id, faulting);  // told first (newest registration)
    // This watcher dies with the victim. The bystander ends later in the test, when a call to it
    // would reach memory that is no longer accessible.
    m->addFidNotify(bystander.id, inVictim);

    ScriptedDialogs dialogs;
    TestLogCapture log;
    const unsigned depth = FidStackDepth();
    int after = 0;
    const bool completed = FidGuardedCall(victim.object, [&] {
        RaiseAccessFault();
        after = 1;
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(FidStackDepth(), depth);
    // Back in the system domain, id 1, from which the guarded call was made.
    EXPECT_EQ(FidActiveFidId(), 1u);
    EXPECT_FALSE(m->isValidFid(victim.id));
    EXPECT_TRUE(m->isValidFid(bystander.id));
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_EQ(gFaultingWatcherCalls, 1);
    // The watcher's fault is charged to the domain it lives in, not to the victim or to the
    // system.
    EXPECT_FALSE(m->isValidFid(home.id));
    ASSERT_EQ(told.told.size(), 1u);
    EXPECT_EQ(told.told[0], victim.id);
    EXPECT_NE(told.handles[0], nullptr);

    // This line carries no suffix, since the fault page lies outside the victim's range; compare
    // the test for a fault inside the domain's own range.
    EXPECT_TRUE(log.has(U16("Win32FidExceptFilter(segfault): fid victim, address 0x" + Hex8(OsFaultPage()) + "\n"), 4));
    EXPECT_TRUE(log.has(u"  suppressing the exception dialog box (user fid, final mode)\n", 4));
    EXPECT_TRUE(log.has(U16("FidPopTryForException: terminating fid " + std::to_string(victim.id) + ", addr 0x" +
                            Hex(reinterpret_cast<void*>(m->rangeBase(victim.id))) +
                            ", since\nit is still on the try stack at try pop time\n"),
                        4));
    EXPECT_TRUE(log.has(U16("catch while telling 0x" + Hex(faulting) + " about fidId " + std::to_string(victim.id) +
                            "'s death\n"),
                        5));

    // The dead range is inaccessible: touching it ends the domain that touches it.
    const bool touched = FidGuardedCall(bystander.object, [&] { *static_cast<volatile char*>(victim.object) = 1; });
    EXPECT_FALSE(touched);
    EXPECT_FALSE(m->isValidFid(bystander.id));
    EXPECT_EQ(dialogs.shown, 0);
}

#if defined(__x86_64__)
// Puts junk into the registers a call preserves (all but the frame pointer), then touches the
// fault page: the fault lands while they hold the junk.
__attribute__((noinline)) void ClobberPreservedRegistersAndFault()
{
    // Read before the registers are overwritten. The clobber list below keeps the pointer out of
    // them, so the final load still goes through the right address.
    volatile int* fault = static_cast<volatile int*>(OsFaultPage());
    // The function saves these registers on entry and would restore them on return, but the fault
    // leaves in between. Putting them back is therefore up to the guard.
    asm volatile("movq $0x1111, %%rbx\n\t"
                 "movq $0x2222, %%r12\n\t"
                 "movq $0x3333, %%r13\n\t"
                 "movq $0x4444, %%r14\n\t"
                 "movq $0x5555, %%r15\n\t"
                 "movl (%0), %%eax\n\t"
                 :
                 : "r"(fault)
                 : "rbx", "r12", "r13", "r14", "r15", "rax", "memory");
}

TEST(FidGuard, AFaultLandsWithTheCallersValuesAsTheyWere)
{
    // Values live across the call, kept where the compiler likes: the registers a call preserves.
    static volatile u64 seed = 7;
    // The volatile seed keeps the compiler from folding the products into constants. Six values
    // live across the call and compete for the five registers that get overwritten.
    const u64 a = seed * 3, b = seed * 5, c = seed * 11, e = seed * 13, f = seed * 17, g = seed * 19;
    TestDomain d(u"clobbering");
    ScriptedDialogs dialogs;
    const unsigned depth = FidStackDepth();
    const bool completed = FidGuardedCall(d.object, [] { ClobberPreservedRegistersAndFault(); });
    EXPECT_FALSE(completed);
    // With the seed at 7 the values are 21, 35, 77, 91, 119 and 133. A register not restored would
    // show junk such as 0x1111 here.
    EXPECT_EQ(21u, a);
    EXPECT_EQ(35u, b);
    EXPECT_EQ(77u, c);
    EXPECT_EQ(91u, e);
    EXPECT_EQ(119u, f);
    EXPECT_EQ(133u, g);
    EXPECT_EQ(depth, FidStackDepth());
    EXPECT_FALSE(Manager()->isValidFid(d.id));
    // And again, a completed call after the landing.
    TestDomain next(u"next");
    u64 sum = 0;
    EXPECT_TRUE(FidGuardedCall(next.object, [&] { sum = a + b + c + e + f + g; }));
    // 21 + 35 + 77 + 91 + 119 + 133 = 476: the values also survive a second guard and reach its
    // callable intact.
    EXPECT_EQ(476u, sum);
}
#endif

TEST(FidGuard, FaultAtALowAddressInAUserDomain)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"lowly");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    // Volatile, so the compiler can't see a write to a fixed low address and treat it as
    // undefined; static, so the lambda needs no capture.
    static volatile uintptr_t low = 0x10;
    EXPECT_FALSE(FidGuardedCall(d.object, [] { *reinterpret_cast<volatile int*>(low) = 1; }));
    const int plain = log.find(u"Win32FidExceptFilter(segfault): fid lowly, address 0x00000010\n");
    EXPECT_GE(plain, 0);
    // The suppression line must follow directly, with no other message between the two.
    EXPECT_EQ(log.find(u"  suppressing the exception dialog box (user fid, final mode)\n"), plain + 1);
    EXPECT_FALSE(m->isValidFid(d.id));
    EXPECT_EQ(dialogs.shown, 0);
}

TEST(FidGuard, FaultInsideTheDomainsOwnRangeIsSuppressedOnPurpose)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"ranger");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    // Inside d's range but beyond what has been committed, so the write faults although the
    // address belongs to the domain.
    void* uncommitted = reinterpret_cast<void*>(m->rangeBase(d.id) + 0x1F000);
    EXPECT_FALSE(FidGuardedCall(d.object, [&] { *static_cast<volatile char*>(uncommitted) = 1; }));
    // The suffix is what sets this case apart from a fault at an outside address.
    EXPECT_TRUE(log.has(U16("Win32FidExceptFilter(segfault): fid ranger, address 0x" + Hex8(uncommitted) +
                            ", intentionally suppressing\n"),
                        4));
    EXPECT_FALSE(m->isValidFid(d.id));
    EXPECT_EQ(dialogs.shown, 0);
}

TEST(FidGuard, FidExitAndFidRestartEndTheDomainWithoutDialog)
{
    StdFidImpl* m = Manager();
    ScriptedDialogs dialogs;
    {
        TestDomain d(u"exiter");
        TestLogCapture log;
        EXPECT_FALSE(FidGuardedCall(d.object, [] { FidExit(); }));
        const std::string id = std::to_string(d.id);
        // find gives a line's position, so the comparisons below check the order and not just the
        // presence of the messages.
        const int exitLine = log.find(U16("FidExit: active fid is exiter (fid id " + id + ")\n"));
        const int filterLine = log.find(u"Win32FidExceptFilter(FidExit): fid exiter\n");
        const int userLine = log.find(u"  suppressing the exception dialog box (user fid, final mode)\n");
        const int deliberateLine = log.find(u"  suppressing the exception dialog box (deliberate FidExit or FidAbort)\n");
        // A missing line gives a negative position. Once the first is known to be there, the
        // strict comparisons prove the other three.
        EXPECT_GE(exitLine, 0);
        EXPECT_GT(filterLine, exitLine);
        EXPECT_GT(userLine, filterLine);
        EXPECT_GT(deliberateLine, userLine);
        EXPECT_FALSE(m->isValidFid(d.id));
    }
    {
        TestDomain d(u"restarter");
        TestLogCapture log;
        EXPECT_FALSE(FidGuardedCall(d.object, [] { FidRestart(); }));
        EXPECT_TRUE(log.has(U16("FidRestart: active fid is restarter (fid id " + std::to_string(d.id) + ")\n"), 4));
        // A restart reaches the filter as FidAbort, though its first message says FidRestart.
        EXPECT_TRUE(log.has(u"Win32FidExceptFilter(FidAbort): fid restarter\n", 4));
        EXPECT_TRUE(log.has(u"  suppressing the exception dialog box (deliberate FidExit or FidAbort)\n", 4));
        EXPECT_FALSE(m->isValidFid(d.id));
    }
    EXPECT_EQ(dialogs.shown, 0);
    // A deliberate end leaves through the same path as a fault and must clear the handler state
    // behind it.
    EXPECT_FALSE(IsInSignalHandler());
}

TEST(FidGuard, EscapingCppExceptionEndsTheDomain)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"thrower");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    const unsigned depth = FidStackDepth();
    EXPECT_FALSE(FidGuardedCall(d.object, [&] {
        // Adds an entry that the C++ unwinding takes off. The guard then has to arrive at the same
        // depth as for a fault, where nothing is unwound.
        FidInnerScope inner(d.object);  // unwound by the exception
        throw std::runtime_error("escaped");
    }));
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_FALSE(m->isValidFid(d.id));
    // A C++ exception reaches the filter too, under a numeric code in place of a name.
    EXPECT_TRUE(log.has(u"Win32FidExceptFilter(0xe06d7363): fid thrower\n", 4));
    EXPECT_EQ(dialogs.shown, 0);
}

// An exception whose text the object's code allocated in its domain's heap: the exception is
// gone before the domain and its heap end.
TEST(FidGuard, AnEscapingExceptionMadeInTheDomainsHeapGoesBeforeTheHeap)
{
    StdFidImpl* m = Manager();
    unsigned fid = 0;
    {
        // The new domain is made with the system domain active; the scope closes before the
        // guarded call is set up.
        FidSystemScope system;
        fid = m->newFid(0x10000);
    }
    struct Thrower
    {
        // 300 characters don't fit inside a string object itself, so the text needs an allocation,
        // which a short message might not.
        [[noreturn]] void run() { throw std::runtime_error(std::string(300, 'x')); }
    };
    // The object lives in the new domain, so passing its address to the guard makes that domain
    // the active one.
    Thrower* thrower = new (m->allocateIn(fid, sizeof(Thrower))) Thrower;
    TestLogCapture log;
    ScriptedDialogs dialogs;
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    const bool completed = FidGuardedCall(thrower, [&] { thrower->run(); });
    // Puts the earlier store back, since the setting would otherwise carry over into later tests.
    SetDefaultStore(previous);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(m->isValidFid(fid));
    EXPECT_EQ(dialogs.shown, 0);
}

// The processor's fault is what is tested, not the sanitizer's check.
__attribute__((noinline, no_sanitize("integer-divide-by-zero"))) int Divide(int a, int b)
{
    return a / b;
}

TEST(FidGuard, IntegerDivisionByZeroEndsTheDomain)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"divider");
    TestLogCapture log;
    // Volatile, so the compiler can't see the zero and drop or replace the division; the volatile
    // result keeps the quotient from being discarded.
    volatile int zero = 0;
    volatile int result = 0;
    EXPECT_FALSE(FidGuardedCall(d.object, [&] { result = Divide(10, zero); }));
    EXPECT_TRUE(log.has(u"Win32FidExceptFilter(0xc0000094): fid divider\n", 4));
    EXPECT_FALSE(m->isValidFid(d.id));
}

// The filter puts back double precision and nearest rounding that a faulting call changed.
TEST(FidGuard, FilterResetsAChangedFpuMode)
{
    // The test changes the thread's real FPU state, so both the x87 and the SSE control words are
    // saved here and written back at the end.
    const u16 savedControl = OsFpuX87ControlWord();
    const u32 savedMxcsr = OsFpuMxcsr();
    const std::u16string line =
        u"tag=440814a0 Math FPU precision or rounding mode was changed in exception handler. Resetting...\n";
    // Double precision and nearest rounding are the mode the filter restores, so the test starts
    // from it. The steady case then shows that an unchanged mode logs nothing.
    SetPlatformMathFpuPrecision(MathFpuPrecisionDouble);
    SetPlatformMathFpuRounding(MathFpuRoundingNearest);
    {
        TestDomain d(u"steady");
        TestLogCapture log;
        EXPECT_FALSE(FidGuardedCall(d.object, [] { RaiseAccessFault(); }));
        EXPECT_FALSE(log.contains(u"tag=440814a0"));
    }
    struct Case
    {
        const char16_t* domain;
        void (*change)();
    } cases[] = {
        {u"rounder", [] { SetPlatformMathFpuRounding(MathFpuRoundingChop); }},
        {u"widener", [] { SetPlatformMathFpuPrecision(MathFpuPrecisionExtended); }},
    };
    for (const Case& c : cases) {
        TestDomain d(c.domain);
        TestLogCapture log;
        // The mode is changed inside the guarded call, just before the fault, so nothing but the
        // filter can have put it back.
        EXPECT_FALSE(FidGuardedCall(d.object, [&] {
            c.change();
            RaiseAccessFault();
        }));
        EXPECT_TRUE(log.has(line, 2));
        EXPECT_EQ(PlatformMathFpuPrecision(), MathFpuPrecisionDouble);
        EXPECT_EQ(PlatformMathFpuRounding(), MathFpuRoundingNearest);
        // Bits 13 and 14 of MXCSR hold the SSE rounding mode, and both are zero for nearest. Chop
        // would set both.
        EXPECT_EQ(OsFpuMxcsr() & 0x6000u, 0u);
    }
    OsFpuSetX87ControlWord(savedControl);
    OsFpuSetMxcsr(savedMxcsr);
}

// Volatile, so the compiler can't work out the depth in advance. 2^30 levels with 512 bytes each
// would need 512 GiB, so the stack runs out long before the limit.
volatile int gRecursionLimit = 1 << 30;

int Recurse(int n)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(n);
    if (n >= gRecursionLimit)
        return 0;
    // Adding pad[0] after the call keeps the frame in use and stops the compiler from turning the
    // recursion into a loop, which would not overflow.
    return Recurse(n + 1) + pad[0];
}

TEST(FidGuard, StackOverflowInGuardedRecursionIsHandled)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"recurser");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    const unsigned depth = FidStackDepth();
    EXPECT_FALSE(FidGuardedCall(d.object, [&] {
        // Leaves a second entry open when the stack overflows, so the guard has more than its own
        // entry to cut off.
        FidInnerScope inner(d.object);
        Recurse(0);
    }));
    // The stack is cut back like after any handled fault, and the domain ends.
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_FALSE(m->isValidFid(d.id));
    // The filter answers a stack overflow without writing a line, as FidFilter's direct call also
    // shows.
    EXPECT_FALSE(log.hasPrefix(u"Win32FidExceptFilter"));
    EXPECT_EQ(dialogs.shown, 0);
    // The thread takes further faults normally.
    TestDomain next(u"next");
    // A second fault on the same thread has to be handled too, which it would not be if the
    // overflow left its handler state behind.
    EXPECT_FALSE(FidGuardedCall(next.object, [] { RaiseAccessFault(); }));
}

TEST(FidGuard, BadPointerInAPushIsChargedToTheCaller)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"pusher");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    const unsigned depth = FidStackDepth();
    // The push has to read from the object's address to find its domain, and that read faults. The
    // blame goes to the domain that passed the pointer.
    EXPECT_FALSE(FidGuardedCall(d.object, [] { FidPushEntry(OsFaultPage()); }));
    EXPECT_TRUE(log.has(u"  suppressing the exception dialog box (FidIsInPushFid())\n", 4));
    EXPECT_FALSE(m->isValidFid(d.id));
    // From system code: the guard's own probe faults; nothing ends and nobody is asked.
    TestDomain bystander(u"bystander");
    // The guard fails on the object before the callable runs. There is no user domain to charge,
    // so the call just returns false.
    EXPECT_FALSE(FidGuardedCall(OsFaultPage(), [] {}));
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_TRUE(m->isValidFid(bystander.id));
    EXPECT_EQ(dialogs.shown, 0);
}

TEST(FidGuard, OutOfSpaceEndsTheDomain)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"hungry");
    TestLogCapture log;
    size_t got = 0;
    EXPECT_FALSE(FidGuardedCall(d.object, [&] {
        // Has no end of its own: the allocation that finds the domain full ends it through
        // FidExit.
        for (;;) {
            m->allocateIn(d.id, 4096);
            got += 4096;
        }
    }));
    // At 4096 bytes a time this takes at least 25 allocations, 102,400 bytes, so the domain really
    // was filled and not refused at the start.
    EXPECT_GT(got, 100000u);
    EXPECT_TRUE(log.has(U16("Fid " + std::to_string(d.id) + " is out of space\n"), 3));
    // Checked as a prefix, because the figures that follow depend on the memory in use.
    EXPECT_TRUE(log.hasPrefix(U16("FID usage: hungry, fid " + std::to_string(d.id) + ", phys ")));
    EXPECT_TRUE(log.has(u"Win32FidExceptFilter(FidExit): fid hungry\n", 4));
    EXPECT_FALSE(m->isValidFid(d.id));
}

TEST(FidGuard, NestedGuardsCutOnlyToTheInnermost)
{
    StdFidImpl* m = Manager();
    TestDomain outer(u"outer");
    TestDomain inner(u"inner");
    bool innerCompleted = true;
    bool afterInner = false;
    // The outer call completes: the fault was dealt with at the inner guard, and for the outer
    // domain it is just a call that returned false.
    EXPECT_TRUE(FidGuardedCall(outer.object, [&] {
        innerCompleted = FidGuardedCall(inner.object, [] { RaiseAccessFault(); });
        // The cut must stop at the inner guard's depth, with the outer domain's entry still on
        // top.
        afterInner = FidActiveFidId() == outer.id;
    }));
    EXPECT_FALSE(innerCompleted);
    EXPECT_TRUE(afterInner);
    EXPECT_FALSE(m->isValidFid(inner.id));
    EXPECT_TRUE(m->isValidFid(outer.id));
}

TEST(FidGuard, TerminatingFromInsideAWatcherIsASubsequentEntry)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"reentered");
    struct Reenter final : PixFidTerminationNotify
    {
        // Asks for the end of the very domain whose end it is being told about. The nested request
        // has to be noticed and logged, or the two calls would go on calling each other.
        void fidTerminated(unsigned fidId, void*) override { FidProcessManager()->terminateFid(fidId); }
    } reenter;
    m->addFidNotify(d.id, &reenter);
    TestLogCapture log;
    // Called directly, with no fault and no guard, so watchers are told on this path as well.
    m->terminateFid(d.id);
    EXPECT_TRUE(log.has(U16("  (subsequent entry into terminateFid( " + std::to_string(d.id) + " ))\n"), 4));
    EXPECT_FALSE(m->isValidFid(d.id));
}

TEST(FidGuard, OperationLeftToAnImplementationEndsTheDomain)
{
    StdFidImpl* m = Manager();
    TestDomain d(u"halfbuilt");
    struct HalfBuilt : PixFidTerminationNotify
    {
    };
    auto* half = new (m->allocateIn(d.id, sizeof(HalfBuilt))) HalfBuilt;
    TestLogCapture log;
    // HalfBuilt doesn't override the method, so the base version runs, and that ends the domain
    // through FidExit. The object lives in d, which is why d is the domain that ends.
    EXPECT_FALSE(FidGuardedCall(half, [half] { static_cast<PixFidTerminationNotify*>(half)->fidTerminated(3, nullptr); }));
    EXPECT_TRUE(log.has(u"Win32FidExceptFilter(FidExit): fid halfbuilt\n", 4));
    EXPECT_FALSE(m->isValidFid(d.id));
}

}  // namespace

TEST(FidGuard, GuardsRunTheInstalledFilter)
{
    // The filter's module installed its filter when the library loaded.
    static int calls;
    calls = 0;
    // Counts and then hands on to the standard filter, so the guard behaves as usual. Without a
    // capture the lambda converts to the plain function pointer the setter takes.
    const FidExceptFilterFn counting = [](FidExceptionInfo* info) -> long {
        ++calls;
        return Win32FidExceptFilter(info);
    };
    const FidExceptFilterFn installed = SetFidExceptFilter(counting);
    EXPECT_EQ(installed, &Win32FidExceptFilter);
    {
        TestDomain d(u"filtered");
        EXPECT_FALSE(FidGuardedCall(d.object, [] { FidExit(); }));
        EXPECT_FALSE(Manager()->isValidFid(d.id));
    }
    // Reinstalls the standard filter for later tests. Getting the counting one back shows that
    // nothing replaced it in the meantime.
    EXPECT_EQ(SetFidExceptFilter(installed), counting);
    // One FidExit runs the filter once.
    EXPECT_EQ(calls, 1);
}
