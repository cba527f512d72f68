// The context switch on its own, side by side with a ucontext driver that serves as reference.
#include "FiberTestSupport.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstdint>
#include <sys/mman.h>
#include <ucontext.h>

namespace {

// Reference driver over getcontext/makecontext/swapcontext.
class UcontextDriver final : public PixFiberDriver
{
public:
    struct Ctx
    {
        ucontext_t uc;
        void* stack = nullptr;
        Entry entry = nullptr;
        void* argument = nullptr;
    };

    // makecontext passes int arguments, so the pointer arrives in two halves: 0x00007f1234567890
    // comes as hi 0x7f12 and lo 0x34567890.
    static void Start(unsigned lo, unsigned hi)
    {
        Ctx* c = reinterpret_cast<Ctx*>((static_cast<uintptr_t>(hi) << 32) | lo);
        c->entry(c->argument);
    }

    bool newFiber(Entry entry, void* argument, void* current, void** created) override
    {
        Ctx* c = new Ctx;
        c->stack = mmap(nullptr, FiberStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // makecontext only modifies a context that getcontext has filled in.
        getcontext(&c->uc);
        c->uc.uc_stack.ss_sp = c->stack;
        c->uc.uc_stack.ss_size = FiberStackSize;
        // With no successor context, returning from the entry would end the thread; the entries
        // here switch away instead.
        c->uc.uc_link = nullptr;
        c->entry = entry;
        c->argument = argument;
        const uintptr_t p = reinterpret_cast<uintptr_t>(c);
        makecontext(&c->uc, reinterpret_cast<void (*)()>(Start), 2, static_cast<unsigned>(p),
                    static_cast<unsigned>(p >> 32));
        *created = c;
        // Keeps the same contract as the driver under test: the handle is stored first, then the
        // fiber runs before newFiber returns.
        switchToFiber(c, current);
        return true;
    }
    void switchToFiber(void* target, void* current) override
    {
        swapcontext(&static_cast<Ctx*>(current)->uc, &static_cast<Ctx*>(target)->uc);
    }
    void deleteFiber(void* fiber) override
    {
        Ctx* c = static_cast<Ctx*>(fiber);
        munmap(c->stack, FiberStackSize);
        delete c;
    }
    void* mainFiber() override { return &main_; }

private:
    Ctx main_;
};

// A fiber that trades control with the main context and records what both sides see.
struct PingPong
{
    PixFiberDriver* driver = nullptr;
    void* main = nullptr;
    void* fiber = nullptr;
    std::vector<std::string> trace;
    // Starts nonzero, so the check for 0 fails if the fiber never records its frame.
    uintptr_t frameMisalignment = 1;
    bool fiberKeptRounding = false;
    double fiberSum = 0;

    static void Entry(void* argument)
    {
        PingPong* p = static_cast<PingPong*>(argument);
        // The x86-64 ABI wants the stack 16-byte aligned at a call; the return address and saved
        // frame pointer then take 16 bytes, so the frame address is a multiple of 16 too.
        p->frameMisalignment = reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) % 16;
        // Differs from the main context's mode, so a switch that failed to save and restore the
        // rounding mode would show on both sides.
        std::fesetround(FE_UPWARD);
        // volatile keeps the compiler from folding the division, which must happen at run time
        // under the fiber's rounding mode.
        volatile double a = 1.0, b = 3.0;
        for (int i = 0; i < 3; ++i) {
            p->trace.push_back("fiber " + std::to_string(i));
            p->fiberSum += a / b;
            p->driver->switchToFiber(p->main, p->fiber);
        }
        p->fiberKeptRounding = std::fegetround() == FE_UPWARD;
        p->trace.push_back("fiber done");
        p->driver->switchToFiber(p->main, p->fiber);
        // Reached only if the finished fiber is resumed; run() deletes it instead.
        std::abort();
    }

    void run(PixFiberDriver* d)
    {
        driver = d;
        main = d->mainFiber();
        std::fesetround(FE_TONEAREST);
        // Values live across the switches in callee-saved registers or on the stack.
        volatile long long keep1 = 0x1122334455667788LL;
        long long keep2 = 42;
        // Already runs the fiber up to its first switch, so "fiber 0" comes before "main 0".
        ASSERT_TRUE(d->newFiber(Entry, this, main, &fiber));
        for (int i = 0; i < 3; ++i) {
            trace.push_back("main " + std::to_string(i) + (std::fegetround() == FE_TONEAREST ? " nearest" : " other"));
            // Goes 42, 126, 379, 1139 over the three passes; a register lost in a switch would
            // change the result.
            keep2 = keep2 * 3 + i;
            d->switchToFiber(fiber, main);
        }
        trace.push_back("main end " + std::to_string(keep1) + " " + std::to_string(keep2));
        d->deleteFiber(fiber);
        // The rounding mode belongs to the thread, so the next run must not inherit a changed one.
        std::fesetround(FE_TONEAREST);
    }
};

TEST(FiberDriver, SwitchesLikeTheUcontextReference)
{
    PingPong ours;
    ours.run(NewPlatformFiberDriver());
    UcontextDriver reference;
    PingPong theirs;
    theirs.run(&reference);

    EXPECT_EQ(ours.trace, theirs.trace);
    // Four entries from the fiber (0, 1, 2, done) alternate with four from the main context (0, 1,
    // 2, end).
    ASSERT_EQ(ours.trace.size(), 8u);
    EXPECT_EQ(ours.trace[0], "fiber 0");
    EXPECT_EQ(ours.trace[1], "main 0 nearest");
    EXPECT_EQ(ours.trace[6], "fiber done");
    EXPECT_EQ(ours.trace[7], "main end " + std::to_string(0x1122334455667788LL) + " " +
                                 std::to_string(((42 * 3 + 0) * 3 + 1) * 3 + 2));
    EXPECT_EQ(ours.frameMisalignment, 0u);
    EXPECT_TRUE(ours.fiberKeptRounding);
    EXPECT_TRUE(theirs.fiberKeptRounding);
    // Rounded upwards three times on the fiber, whichever driver.
    EXPECT_EQ(ours.fiberSum, theirs.fiberSum);
    // Rounding to nearest would give exactly 1.0 for three thirds; upward rounding makes each
    // third slightly too large, so the sum exceeds 1.0.
    EXPECT_GT(ours.fiberSum, 1.0);
}

TEST(FiberDriver, AllFactoriesGiveTheOneDriver)
{
    EXPECT_EQ(NewPlatformFiberDriver(), NewLongJmpFiberDriver());
    EXPECT_EQ(NewPlatformFiberDriver(), NewPlatformDebugFiberDriver());
    EXPECT_EQ(NewPlatformFiberDriver(), NewWin32FiberDriver());
}

// Each fiber has 448 KiB of stack: a frame that large fits, with a guard zone below.
TEST(FiberDriver, StackHoldsItsUsableSize)
{
    struct Probe
    {
        PixFiberDriver* d;
        void* main;
        void* fiber;
        bool done = false;
        static void Entry(void* a)
        {
            Probe* p = static_cast<Probe*>(a);
            // Leaves 16 KiB for the other frames on the stack: 448 - 16 = 432 KiB.
            volatile char big[FiberStackSize - 16 * 1024];
            // One write per 4096 bytes touches the whole array page by page, and volatile keeps
            // the writes from being dropped.
            for (size_t i = 0; i < sizeof big; i += 4096)
                big[i] = 1;
            p->done = big[0] == 1;
            p->d->switchToFiber(p->main, p->fiber);
        }
    } p{NewPlatformFiberDriver(), nullptr, nullptr};
    p.main = p.d->mainFiber();
    ASSERT_TRUE(p.d->newFiber(Probe::Entry, &p, p.main, &p.fiber));
    // No further switch is needed: newFiber returned only after the entry had set done and
    // switched back.
    EXPECT_TRUE(p.done);
    p.d->deleteFiber(p.fiber);
}

}  // namespace
