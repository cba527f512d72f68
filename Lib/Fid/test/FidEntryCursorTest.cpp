// Inline domain entry by id: the same stack entries, store switches and fault handling as a push
// and pop through the kernel's calls.
#include "FidTestSupport.h"

#include "Fid/FidEntryCursor.h"
#include "Fid/FidFiberState.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <thread>

namespace {

// Enters domains by id through a FidEntryCursor and compares the outcome with what FidPushEntry
// and FidPopEntry give: stack depth, active domain, allocation store and fault handling.
// FidCursorScope enters in its constructor and leaves at the end of its block, so nested entries
// come off in reverse order. Where entering and leaving must be apart, a test keeps the token from
// enter() and hands it to leave(). One cursor is reused while the stack grows, shrinks or is
// replaced beneath it, since it must work from the present top and not from where it last stood.
struct Thing
{
    int values[8];
};

class FidEntryCursorTest : public FidStoreFixture
{
};

TEST_F(FidEntryCursorTest, EnteringByIdNestsWithThePushesAndPops)
{
    TestDomain a(u"a");
    TestDomain b(u"b");
    FidEntryCursor cursor;
    const unsigned depth = FidStackDepth();
    const unsigned outer = FidActiveFidId();
    {
        FidCursorScope inA(cursor, a.id);
        EXPECT_EQ(FidActiveFidId(), a.id);
        EXPECT_EQ(FidStackDepth(), depth + 1);
        // A push inside the cursor's entry, and the cursor again inside that push.
        void* token = FidPushEntry(b.object);
        EXPECT_EQ(FidActiveFidId(), b.id);
        // The token names the pushed entry, and the call gives the domain of the entry beneath it,
        // here the one the cursor made.
        EXPECT_EQ(FidCallingEntryFidId(token), a.id);
        {
            FidCursorScope inB(cursor, a.id);
            EXPECT_EQ(FidActiveFidId(), a.id);
            EXPECT_EQ(FidCallingEntryFidId(token), b.id);
            // Three entries are open: a by the cursor, b by the push and a again by the cursor.
            EXPECT_EQ(FidStackDepth(), depth + 3);
        }
        EXPECT_EQ(FidActiveFidId(), b.id);
        FidPopEntry(token);
        EXPECT_EQ(FidActiveFidId(), a.id);
        // The system domain entered by its id.
        FidCursorScope system(cursor, FidIdSystem);
        EXPECT_TRUE(manager->isSystemFidActive());
    }
    // The system scope is declared after inA and so is left first; both entries are gone here.
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_EQ(FidActiveFidId(), outer);
}

TEST_F(FidEntryCursorTest, EntersOnTheTopEvenWhenItMovedSinceTheLastLeave)
{
    TestDomain a(u"moved a");
    TestDomain b(u"moved b");
    FidEntryCursor cursor;
    const unsigned depth = FidStackDepth();
    // Reusing the cursor must not pile up entries: the depth inside is the same in every round.
    for (int round = 0; round < 3; ++round) {
        FidCursorScope in(cursor, a.id);
        EXPECT_EQ(FidStackDepth(), depth + 1);
    }
    // An entry pushed since the last leave: the next entry goes above it, and leaving keeps it.
    void* token = FidPushEntry(b.id);
    {
        FidCursorScope in(cursor, a.id);
        EXPECT_EQ(FidStackDepth(), depth + 2);
        EXPECT_EQ(FidActiveFidId(), a.id);
    }
    EXPECT_EQ(FidActiveFidId(), b.id);
    FidPopEntry(token);
    // And below where it was: the top went down since the last leave.
    void* outer = FidPushEntry(b.id);
    {
        FidCursorScope in(cursor, a.id);
    }
    FidPopEntry(outer);
    const unsigned below = FidActiveFidId();
    FidEntryCursor::Token again = cursor.enter(a.id);
    // The cursor last stood at depth + 2. Entering at depth + 1 shows that it took the lowered top
    // and not its old place.
    EXPECT_EQ(FidStackDepth(), depth + 1);
    EXPECT_EQ(FidCallingEntryFidId(again.block), below);
    cursor.leave(again);
    EXPECT_EQ(FidStackDepth(), depth);
}

TEST_F(FidEntryCursorTest, AllocationFollowsEachEntryAndLeave)
{
    TestDomain a(u"store a");
    TestDomain b(u"store b");
    FidSystemScope system;
    delete ZAMTA_NEW(Thing);  // the system domain's store is looked up and kept
    FidEntryCursor cursor;
    Thing* inA = nullptr;
    Thing* inB = nullptr;
    Thing* afterB = nullptr;
    {
        FidCursorScope enterA(cursor, a.id);
        inA = ZAMTA_NEW(Thing);
        {
            FidCursorScope enterB(cursor, b.id);
            inB = ZAMTA_NEW(Thing);
        }
        // Leaving b must switch the store back to a's; otherwise this object would land in b or in
        // the system store.
        afterB = ZAMTA_NEW(Thing);
    }
    Thing* inSystem = ZAMTA_NEW(Thing);
    EXPECT_EQ(manager->fidIdFromAddress(inA), a.id);
    EXPECT_EQ(manager->fidIdFromAddress(inB), b.id);
    EXPECT_EQ(manager->fidIdFromAddress(afterB), a.id);
    EXPECT_EQ(HeapHeaderOf(inSystem)->owner, PlatformDefaultStore());
    // Freed while both domains are still alive, since their ranges go away with them.
    delete inSystem;
    delete afterB;
    delete inB;
    delete inA;
}

TEST_F(FidEntryCursorTest, EntersOnTheStackAFiberSwitchLoaded)
{
    TestDomain d(u"fiber");
    FidEntryCursor cursor;  // made before the switch
    FidThreadState own;
    // Keeps the thread's own stack, so it can be loaded again after the switch.
    FidSaveThreadState(&own);
    FidThreadState other;
    other.stack = FidNewFiberStack();
    FidLoadThreadState(other);
    // A new fiber stack isn't empty: it starts with one system entry, which is still there at the
    // end.
    EXPECT_EQ(FidStackDepth(), 1u);
    FidEntryCursor::Token token = cursor.enter(d.id);
    EXPECT_EQ(FidStackDepth(), 2u);
    Thing* inDomain = ZAMTA_NEW(Thing);
    // Switches away with the entry still open. The entry belongs to the fiber's stack and has to
    // be there when that stack is loaded again.
    FidLoadThreadState(own);
    EXPECT_NE(FidActiveFidId(), d.id);  // the thread's own stack never saw the entry
    FidLoadThreadState(other);
    EXPECT_EQ(FidActiveFidId(), d.id);
    // The token refers to an entry of the other stack, so that stack must be the loaded one when
    // the entry is left.
    cursor.leave(token);
    EXPECT_EQ(FidStackDepth(), 1u);
    EXPECT_EQ(FidActiveFidId(), FidIdSystem);
    // Back on the thread's own stack before the fiber's is deleted, or the thread would run on
    // freed entries.
    FidLoadThreadState(own);
    EXPECT_EQ(manager->fidIdFromAddress(inDomain), d.id);
    delete inDomain;
    FidDeleteFiberStack(other.stack);
}

TEST_F(FidEntryCursorTest, ThreadWithoutFidsGetsItsStackOnTheFirstEntry)
{
    TestDomain d(u"first entry");
    bool had = true;
    unsigned active = 0, depthInside = 0, depthAfter = 0;
    std::thread t([&] {
        // Asked before the first entry, as that entry is what gives the thread its stack.
        had = FidThreadHasFids();
        FidEntryCursor cursor;
        {
            FidCursorScope in(cursor, d.id);
            active = FidActiveFidId();
            depthInside = FidStackDepth();
        }
        depthAfter = FidStackDepth();
    });
    t.join();
    EXPECT_FALSE(had);
    EXPECT_EQ(active, d.id);
    // The base entry made along with the stack, plus the one for d. After leaving, the base entry
    // stays.
    EXPECT_EQ(depthInside, 2u);
    EXPECT_EQ(depthAfter, 1u);
}

TEST_F(FidEntryCursorTest, FaultEndsTheEnteredDomainAndTellsItsWatch)
{
    TestDomain d(u"cursor faulter");
    TestLogCapture log;
    ScriptedDialogs dialogs;
    struct Told final : FidTerminationWatch::Context
    {
        void onWatchedFidTerminated() override { ++count; }
        int count = 0;
    } told;
    FidTerminationWatch watch;
    watch.setContext(&told);
    watch.watch(d.object);
    const unsigned depth = FidStackDepth();
    FidEntryCursor cursor;
    EXPECT_FALSE(FidGuardedCall(nullptr, [&] {
        // The guard itself is for the system domain, so the domain that ends is the one the cursor
        // put on top.
        FidCursorScope in(cursor, d.id);
        RaiseAccessFault();
    }));
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_FALSE(manager->isValidFid(d.id));
    EXPECT_EQ(told.count, 1);
    // The watch has let go of the object, whose memory ended with its domain.
    EXPECT_EQ(watch.handle(), nullptr);
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_TRUE(log.has(u"  suppressing the exception dialog box (user fid, final mode)\n", 4));
}

}  // namespace
