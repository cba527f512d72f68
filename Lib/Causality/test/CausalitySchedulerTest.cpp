/*
 * Follows causalities through their life: the factory makes them, references hold them, switchTo
 * makes them current, a task from complete() completes them and reapCompleted() destroys them. The
 * report's HTML is the window on counts and links that have no accessor here, so many checks
 * search its text. complete(), and the last release of an uncompleted causality, fault unless that
 * causality is current, which explains the switching around them. ScriptedHook counts the
 * callbacks, and time moves when a test adds to clock.now.
 */
#include "CausalityTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "TestLogCapture.h"

#include <thread>

namespace {

const StringId& HookName()
{
    static const StringId* name = new StringId(u"res");
    return *name;
}

class SchedulerTest : public CausalityFixture
{
protected:
    // Makes a state for the hook in causality c (switching to it for the moment).
    PixCausalityState* MakeState(PixCausalityRef* ref, const WChar* value = nullptr)
    {
        // hookState works on the current causality, so the switch picks the owner of the state.
        // The returned pointer is still used by tests after the switch back.
        PixCausalityRef* previous = ref->switchTo();
        PixCausalityState* state = factory->hookState(HookName(), true);
        if (value != nullptr)
            state->query()->setValue(u"v", value, true);
        previous->switchTo();
        return state;
    }
    // Releases the last reference of an uncompleted causality while it is current.
    void Drop(PixCausalityRef* ref)
    {
        // Without this switch the release would fault, as
        // DroppingTheLastReferenceOfAnUncompletedCausalityFaults shows.
        PixCausalityRef* previous = ref->switchTo();
        ref->release();
        previous->switchTo();
    }
    bool Contains(const std::string& text) { return ReportText(report).find(text) != std::string::npos; }

    ScriptedHook hook;
};

TEST_F(SchedulerTest, CompletedCausalityIsDestroyedByReapOnceItsReferencesAreGone)
{
    factory->addHook(HookName(), &hook);
    PixCausality* c = factory->newCausality(u"work", CausalityCompleteModeDefault);
    PixCausalityRef* a = c->ref(u"a");
    PixCausalityRef* previous = a->switchTo();
    EXPECT_FALSE(factory->isAnonymous());
    PixCausalityRef* b = c->ref(u"b");
    ASSERT_NE(factory->hookState(HookName(), true), nullptr);

    RecordingRequester requester;
    PixTaskRequest* task = c->complete(NewNullCausalityChannel());
    task->setRequester(&requester);
    // The requester is told before this call returns; the test runs no event loop in between.
    task->startRequest();
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(hook.completes, 1);
    previous->switchTo();
    // A completed causality that is still held counts under both headings, Running and Pending
    // Complete.
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>1</TD><TD>Pending Complete:</TD><TD>1</TD>"));

    // After completion the references may go while another causality is current. The hook still
    // hears of no end, since that is left to the reap.
    a->release();
    b->release();
    EXPECT_EQ(hook.ends, 0);
    scheduler->reapCompleted();
    EXPECT_EQ(hook.ends, 1);
    ASSERT_EQ(hook.endNames.size(), 1u);
    EXPECT_EQ(hook.endNames[0], "work");
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>0</TD><TD>Pending Complete:</TD><TD>0</TD>"));
    EXPECT_TRUE(Contains("<TD>Leaks:</TD><TD>0</TD>"));
    EXPECT_TRUE(factory->isAnonymous());
}

TEST_F(SchedulerTest, ARemovedHookIsNotCalledByStatesMadeBeforeItsRemoval)
{
    ScriptedHook other;
    factory->addHook(HookName(), &hook);
    factory->addHook(StringId(u"other"), &other);
    PixCausality* c = factory->newCausality(u"work", CausalityCompleteModeDefault);
    PixCausalityRef* a = c->ref(u"a");
    PixCausalityRef* previous = a->switchTo();
    ASSERT_NE(factory->hookState(HookName(), true), nullptr);
    // This second hook is the control. Its counts of 1 show that the causality did complete and
    // end, so the zeros of the removed hook do not come from nothing having run.
    ASSERT_NE(factory->hookState(StringId(u"other"), true), nullptr);
    // Removed after its state was made, so the state has to lose its hook too, not just the
    // factory's list.
    factory->removeHook(&hook);

    RecordingRequester requester;
    PixTaskRequest* task = c->complete(NewNullCausalityChannel());
    task->setRequester(&requester);
    task->startRequest();
    EXPECT_EQ(requester.completed, 1);
    previous->switchTo();
    a->release();
    scheduler->reapCompleted();
    EXPECT_EQ(hook.completes + hook.ends, 0);
    EXPECT_EQ(other.completes, 1);
    EXPECT_EQ(other.ends, 1);

    // Later states of the name have no hook either.
    PixCausality* d = factory->newCausality(u"later", CausalityCompleteModeDefault);
    PixCausalityRef* b = d->ref(u"b");
    previous = b->switchTo();
    // A state can be made for a name that has no hook; it just has nobody to call.
    ASSERT_NE(factory->hookState(HookName(), true), nullptr);
    task = d->complete(nullptr);
    task->setRequester(&requester);
    task->startRequest();
    previous->switchTo();
    b->release();
    scheduler->reapCompleted();
    EXPECT_EQ(hook.completes + hook.ends, 0);
}

TEST_F(SchedulerTest, CompletedWhileHeldIsLeakedThenCompletesWhenReleased)
{
    factory->addHook(HookName(), &hook);
    PixCausality* c = factory->newCausality(u"held", CausalityCompleteModeDefault);
    PixCausalityRef* keep = c->ref(u"keep");
    {
        PixCausalityRef* mine = c->ref(u"mine");
        // The scope makes the causality current and uses up mine at the end of the block:
        // afterwards the report lists keep as the one reference.
        CompleteCausality scope(mine);
        ASSERT_NE(factory->hookState(HookName(), true), nullptr);
        RecordingRequester requester;
        PixTaskRequest* task = c->complete(nullptr);
        task->setRequester(&requester);
        task->startRequest();
        EXPECT_EQ(requester.completed, 1);
    }
    // The reap finds a completed causality that is still referenced. It counts it as leaked and
    // keeps it, so the hook hears of no end and keep stays usable.
    scheduler->reapCompleted();
    EXPECT_EQ(hook.ends, 0);
    const std::string text = ReportText(report);
    EXPECT_NE(text.find("<TD>Leaks:</TD><TD>1</TD>"), std::string::npos);
    EXPECT_NE(text.find("<TD>Is leaked:</TD><TD>Yes</TD>"), std::string::npos);
    EXPECT_NE(text.find("<TD>Refs:</TD><TD COLSPAN=3>'keep' (0.00 secs)</TD>"), std::string::npos);

    // No complete() and no switch are needed here: once leaked, the causality completes on its
    // last release. The hook therefore counts 2, one from the task above and one from this
    // release.
    keep->release();  // the leaked causality completes by itself now
    EXPECT_EQ(hook.completes, 2);
    scheduler->reapCompleted();
    EXPECT_EQ(hook.ends, 1);
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>0</TD>"));
}

TEST_F(SchedulerTest, AutoCausalityCompletesWhenItsLastReferenceIsReleased)
{
    factory->addHook(HookName(), &hook);
    PixCausalityRef* ref = factory->newAutoCausalityRef(u"auto", u"first");
    MakeState(ref);
    PixCausalityRef* second = factory->newAutoCausalityRef(u"other", u"x");
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>2</TD><TD>Pending Complete:</TD><TD>0</TD>"));
    // The last release completes an automatic causality without a call to complete(). Running
    // stays at 2 since a completed one is counted until it is reaped, while Pending Complete goes
    // from 0 to 1.
    ref->release();
    EXPECT_EQ(hook.completes, 1);
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>2</TD><TD>Pending Complete:</TD><TD>1</TD>"));
    scheduler->reapCompleted();
    EXPECT_EQ(hook.ends, 1);
    second->release();
    scheduler->reapCompleted();
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>0</TD>"));
}

TEST_F(SchedulerTest, AutoCausalityScopeRunsTheBlockInItAndCompletesIt)
{
    EXPECT_TRUE(IsGlobalCausalityAnonymous());
    {
        AutoCausality scope(factory, u"scoped");
        EXPECT_FALSE(IsGlobalCausalityAnonymous());
        // The causality is made current by the scope, not merely created by it, and the end of the
        // block restores the state of having none.
        EXPECT_TRUE(Contains("<TD>Current:</TD><TD>scoped</TD>"));
    }
    EXPECT_TRUE(IsGlobalCausalityAnonymous());
    EXPECT_TRUE(Contains("<TD>Pending Complete:</TD><TD>1</TD>"));
    scheduler->reapCompleted();
    EXPECT_TRUE(Contains("<TD>Running:</TD><TD>0</TD>"));
}

TEST_F(SchedulerTest, ForkWithoutCurrentCausalityIsTheNullFork)
{
    LocalCausalityChannel channel;
    PixCausalityFork* a = factory->fork(&channel, 1, u"a");
    PixCausalityFork* b = factory->fork(&channel, 1, u"b");
    // Both calls return one shared object that belongs to no causality, so completing it changes
    // nothing and the channel stays empty.
    EXPECT_EQ(a, b);
    a->complete(&channel);
    EXPECT_EQ(channel.entryCount(), 0u);
}

TEST_F(SchedulerTest, ForkWithoutHooksWritesNothingAndIsNotMarshalled)
{
    PixCausality* c = factory->newCausality(u"plain", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    PixCausalityRef* previous = r->switchTo();
    LocalCausalityChannel channel;
    PixCausalityFork* fork = factory->fork(&channel, 1, u"ctx");
    // Not even the chain entry CC is written when no hook asks for it, so the other side receives
    // an empty channel.
    EXPECT_EQ(channel.entryCount(), 0u);
    EXPECT_TRUE(Contains("<TD>Forks:</TD><TD COLSPAN=3>'ctx' (0.00 secs)</TD>"));
    // The star stands where the node id would be, as an id is given out when a node is first
    // needed.
    EXPECT_TRUE(Contains("<H4>h.* (plain)"));  // no chain node was made
    fork->abandon();
    EXPECT_FALSE(Contains("<TD>Forks:"));
    previous->switchTo();
    Drop(r);
}

TEST_F(SchedulerTest, MarshalledForksCountOnTheNodeUntilBothComplete)
{
    factory->addHook(HookName(), &hook);
    hook.marshalAnswer = true;
    PixCausality* c = factory->newCausality(u"sender", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    MakeState(r, u"7");
    PixCausalityRef* previous = r->switchTo();
    LocalCausalityChannel first, second;
    PixCausalityFork* f1 = factory->fork(&first, 1, u"one");
    PixCausalityFork* f2 = factory->fork(&second, 1, u"two");
    // The forks stay open after the switch away; being current matters for making a fork, not for
    // keeping it.
    previous->switchTo();

    PoxHttpQuery q;
    q.setCaseSensitive(true);
    ASSERT_TRUE(first.getValue(HookName(), &q));
    // The hook's values travel as a query string under the hook's own name, next to the chain
    // under CC. There h=1 names node 1 of host h.
    EXPECT_EQ(std::u16string(q.queryString()), u"v=7");
    ASSERT_TRUE(first.getValue(StringId(u"CC"), &q));
    EXPECT_EQ(std::u16string(q.queryString()), u"h=1");
    EXPECT_TRUE(Contains("<TD>Marshal Count:</TD><TD>2</TD>"));

    // A causality made from the channel while node 1 is marshalled is its marshalled child.
    PixCausality* child = factory->newCausalityFromChannel(&first, u"child", CausalityCompleteModeDefault);
    (void)child;
    EXPECT_TRUE(Contains("</A>(1)M "));
    f1->complete(nullptr);
    // The count goes 2, 1, 0 with the two completions. The child's link keeps its M mark at 1 and
    // loses it at 0, even though the child was made from the first fork's channel and that fork
    // ends first.
    EXPECT_TRUE(Contains("<TD>Marshal Count:</TD><TD>1</TD>"));
    EXPECT_TRUE(Contains("(1)M "));
    f2->complete(nullptr);
    EXPECT_TRUE(Contains("<TD>Marshal Count:</TD><TD>0</TD>"));
    EXPECT_FALSE(Contains("(1)M "));
    Drop(r);
}

TEST_F(SchedulerTest, ForkCompletionHandsReplyValuesToTheHooks)
{
    factory->addHook(HookName(), &hook);
    PixCausality* c = factory->newCausality(u"asker", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    PixCausalityState* state = MakeState(r);
    PixCausalityRef* previous = r->switchTo();
    LocalCausalityChannel out;
    PixCausalityFork* fork = factory->fork(&out, 1, u"ask");
    previous->switchTo();

    LocalCausalityChannel reply;
    PoxHttpQuery back;
    back.setValue(u"back", u"42", true);
    reply.setValue(HookName(), &back);
    // The causality has no state for this name, so its entry is passed over and the count of
    // unmarshals below stays at 1.
    reply.setValue(StringId(u"other"), &back);
    // asker is not current here, so the fork has to find its causality by itself.
    fork->complete(&reply);
    EXPECT_EQ(hook.unmarshals, 1);
    ASSERT_NE(state->query()->value(u"got"), nullptr);
    // ScriptedHook copies the reply's back value into got, so 42 under the new name shows that the
    // hook handled the reply.
    EXPECT_EQ(std::u16string(state->query()->value(u"got")), u"42");
    Drop(r);
}

TEST_F(SchedulerTest, HookStateWithoutCausalityIsAMockInPermissiveMode)
{
    int warnings = 0;
    PixCausalityState* a = nullptr;
    PixCausalityState* b = nullptr;
    {
        TestLogCapture capture(u"Causality");
        // With false the answer is null, and no warning is logged for it.
        EXPECT_EQ(factory->hookState(HookName(), false), nullptr);
        a = factory->hookState(HookName(), true);
        b = factory->hookState(HookName(), true);
        // Three lookups were made and two warnings are expected, one for each call with true. The
        // count has to be taken while capture still exists.
        warnings = capture.count(u"Causality access for hook 'res' while no causality selected.", 3);
    }
    ASSERT_NE(a, nullptr);
    // The mock is one shared object, so values set on it would be seen by later callers without a
    // causality.
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::u16string(a->causalityName()), u"CausalityStateMock");
    EXPECT_FALSE(a->hasDependents());
    EXPECT_EQ(a->ancestorStates()->next(), nullptr);
    EXPECT_EQ(warnings, 2);
}

TEST_F(SchedulerTest, CompletingACausalityThatIsNotCurrentFaults)
{
    // The statement runs in a child process, so the causality it makes does not remain in this
    // one. The empty pattern matches any output.
    EXPECT_DEATH(
        {
            PixCausality* c = factory->newCausality(u"x", CausalityCompleteModeDefault);
            c->complete(nullptr);
        },
        "");
}

TEST_F(SchedulerTest, DroppingTheLastReferenceOfAnUncompletedCausalityFaults)
{
    // The same release is allowed when the causality is current, which is what Drop relies on.
    EXPECT_DEATH(
        {
            PixCausality* c = factory->newCausality(u"x", CausalityCompleteModeDefault);
            c->ref(u"only")->release();
        },
        "");
}

TEST_F(SchedulerTest, CurrentCausalityAccessorsSaveAndRestore)
{
    PixCausality* c = factory->newCausality(u"fiber", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    PixCausalityRef* none = GetCurrentCausality();
    // Having no causality is a value of its own while a scheduler is installed. Null is the answer
    // when there is no global scheduler, as the end of the test shows.
    ASSERT_NE(none, nullptr);
    r->switchTo();
    PixCausalityRef* saved = GetCurrentCausality();
    EXPECT_EQ(saved, r->causality());
    // Null is accepted here as a way to select none, although the getter does not return null in
    // that case.
    SetCurrentCausality(nullptr);
    EXPECT_TRUE(factory->isAnonymous());
    SetCurrentCausality(saved);
    EXPECT_FALSE(factory->isAnonymous());
    EXPECT_EQ(GetCurrentCausality(), r->causality());
    SetCurrentCausality(none);
    EXPECT_TRUE(factory->isAnonymous());
    Drop(r);
    // Without a global scheduler there is nothing to save.
    SetGlobalCausalityScheduler(nullptr);
    EXPECT_EQ(GetCurrentCausality(), nullptr);
    // Put back so that the fixture's teardown finds the scheduler it installed.
    SetGlobalCausalityScheduler(scheduler);
}

TEST_F(SchedulerTest, AnonymousRefIsTheGlobalReferenceWhileItNamesNone)
{
    // None current: whatever the name, the global reference is the anonymous one.
    PixCausalityRef* anonymous = GetGlobalCausalityAnonymousRef();
    ASSERT_NE(anonymous, nullptr);
    EXPECT_EQ(anonymous, scheduler->anonymousRef());
    EXPECT_EQ(GetGlobalCausalityRef(u"a.event"), anonymous);
    EXPECT_EQ(GetGlobalCausalityRef(u"b.event"), anonymous);
    // The name given was not recorded, so asking for a global reference without a causality leaves
    // nothing behind to release.
    EXPECT_FALSE(Contains("a.event"));

    // One current: the name matters, and there is no anonymous answer.
    PixCausality* c = factory->newCausality(u"named", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    PixCausalityRef* previous = r->switchTo();
    EXPECT_EQ(GetGlobalCausalityAnonymousRef(), nullptr);
    // A real reference on the current causality this time. It appears in the report and has to be
    // released below.
    PixCausalityRef* named = GetGlobalCausalityRef(u"c.event");
    EXPECT_NE(named, anonymous);
    EXPECT_TRUE(Contains("c.event"));

    // Another thread names none even while this one has a causality current; without a global
    // scheduler of its own it gets the process-wide null reference.
    PixCausalityRef* otherAnonymous = nullptr;
    PixCausalityRef* otherGlobal = nullptr;
    PixCausalityRef* ownAnonymous = nullptr;
    PixCausalityRef* ownGlobal = nullptr;
    // Both the current causality and the global scheduler belong to a thread. Asked directly, this
    // scheduler answers with its anonymous reference here, while the global functions find no
    // scheduler. join() comes before the results are read, so the plain pointers need no lock.
    std::thread([&] {
        otherAnonymous = scheduler->anonymousRef();
        otherGlobal = scheduler->globalRef(u"d.event");
        ownAnonymous = GetGlobalCausalityAnonymousRef();
        ownGlobal = GetGlobalCausalityRef(u"e.event");
    }).join();
    EXPECT_EQ(otherAnonymous, anonymous);
    EXPECT_EQ(otherGlobal, anonymous);
    ASSERT_NE(ownAnonymous, nullptr);
    EXPECT_EQ(ownAnonymous, ownGlobal);
    EXPECT_NE(ownAnonymous, anonymous);
    EXPECT_FALSE(Contains("d.event"));

    // Released while the causality is still current; r keeps it alive until Drop.
    named->release();
    previous->switchTo();
    EXPECT_EQ(GetGlobalCausalityAnonymousRef(), anonymous);
    Drop(r);

    // Without a global scheduler: the process-wide null reference, as GetGlobalCausalityRef gives.
    SetGlobalCausalityScheduler(nullptr);
    EXPECT_EQ(GetGlobalCausalityAnonymousRef(), GetGlobalCausalityRef(u"f.event"));
    // The pointer was obtained on the other thread, which has ended, and still compares equal: the
    // null reference is shared by the process.
    EXPECT_EQ(GetGlobalCausalityAnonymousRef(), ownAnonymous);
    SetGlobalCausalityScheduler(scheduler);
}

TEST_F(SchedulerTest, EmptyReportPrintsTheSummaryTables)
{
    const std::string expected =
        "<TABLE><TR><TD COLSPAN=4><H3>Scheduler Summary</H3></TD></TR><TR><TD>Current:</TD><TD>(anonymous)</TD></TR>"
        "<TR><TD COLSPAN=4><H3>Factory Summary</H3></TD></TR><TR><TD>Host:</TD><TD>h</TD><TD>Next "
        "ID:</TD><TD>1</TD></TR><TR><TD>Complete Mode:</TD><TD COLSPAN=3>Permissive</TD></TR>"
        "<TR><TD>Running:</TD><TD>0</TD><TD>Pending Complete:</TD><TD>0</TD></TR><TR><TD>Hooks:</TD><TD></TD>"
        "<TD>Leaks:</TD><TD>0</TD></TR><TR><TD COLSPAN=4><H3>Causality Summary</H3></TD></TR></TABLE>";
    // Has to be the first printing in the test, because each printing uses up one id: this one
    // shows 1 and the next shows 2.
    EXPECT_EQ(ReportText(report), expected);
    // Each printing draws one id.
    EXPECT_NE(ReportText(report).find("<TD>Next ID:</TD><TD>2</TD>"), std::string::npos);
}

TEST_F(SchedulerTest, ReportOfLinkedCausalitiesMatchesTheGoldenText)
{
    factory->addHook(HookName(), &hook);
    hook.marshalAnswer = true;
    // The awkward characters are there for escaping: a<b prints as a&lt;b, o&r as o&amp;r, and the
    // hook value x y as x+y in its query string.
    PixCausality* owner = factory->newCausality(u"a<b", CausalityCompleteModeDefault);
    PixCausalityRef* ownerRef = owner->ref(u"o&r");
    MakeState(ownerRef, u"x y");
    // With 0.25 added later, the owner and its first reference are 1.75 seconds old, while what is
    // made after this line is 0.25 old.
    clock.now += 1.5;
    PixCausality* member = factory->newCausality(u"member", CausalityCompleteModeDefault);
    PixCausalityRef* memberRef = member->ref(u"m");
    PixCausalityRef* previous = memberRef->switchTo();
    PixCausalityRef* blockRef = owner->ref(u"block");
    // Entering the block makes the owner a parent of member and gives both nodes their ids, 1 and
    // 2, so the report prints 3 as the next one.
    PixCausalityRef::Block* block = blockRef->block(u"blk");  // member enters owner's block
    // Switches straight from member to owner, so that the fork belongs to the owner. previous
    // still holds what was current before either of them and ends the sequence below.
    ownerRef->switchTo();
    LocalCausalityChannel channel;
    PixCausalityFork* fork = factory->fork(&channel, 1, u"remote");
    previous->switchTo();
    clock.now += 0.25;

    const std::string expected =
        "<TABLE><TR><TD COLSPAN=4><H3>Scheduler Summary</H3></TD></TR><TR><TD>Current:</TD><TD>(anonymous)</TD></TR>"
        "<TR><TD COLSPAN=4><H3>Factory Summary</H3></TD></TR><TR><TD>Host:</TD><TD>h</TD><TD>Next "
        "ID:</TD><TD>3</TD></TR><TR><TD>Complete Mode:</TD><TD COLSPAN=3>Permissive</TD></TR>"
        "<TR><TD>Running:</TD><TD>2</TD><TD>Pending Complete:</TD><TD>0</TD></TR><TR><TD>Hooks:</TD><TD>res </TD>"
        "<TD>Leaks:</TD><TD>0</TD></TR><TR><TD COLSPAN=4><H3>Causality Summary</H3></TD></TR>"
        "<TR><TD COLSPAN=4><A NAME=\"h_1\"></A><H4>h.1 (a&lt;b) - 1.75 secs</H4></TD></TR>"
        "<TR><TD>Children:</TD><TD><A HREF=\"#h_2\">h.2</A>(1) </TD><TD>Parents:</TD><TD></TD></TR>"
        "<TR><TD>Marshal Count:</TD><TD>1</TD><TD>Is leaked:</TD><TD>No</TD></TR>"
        "<TR><TD>res</TD><TD COLSPAN=3>v=x+y</TD></TR>"
        "<TR><TD>Refs:</TD><TD COLSPAN=3>'o&amp;r' (1.75 secs)'block' (0.25 secs)</TD></TR>"
        "<TR><TD>Forks:</TD><TD COLSPAN=3>'remote' (0.25 secs)</TD></TR>"
        "<TR><TD COLSPAN=4><A NAME=\"h_2\"></A><H4>h.2 (member) - 0.25 secs</H4></TD></TR>"
        "<TR><TD>Children:</TD><TD></TD><TD>Parents:</TD><TD><A HREF=\"#h_1\">h.1</A> </TD></TR>"
        "<TR><TD>Marshal Count:</TD><TD>0</TD><TD>Is leaked:</TD><TD>No</TD></TR>"
        "<TR><TD>Refs:</TD><TD COLSPAN=3>'m' (0.25 secs)</TD></TR>"
        "</TABLE>";
    // The link prints as (1) without M although the owner's marshal count is 1: the mark belongs
    // to links made through a channel, and this one comes from the block.
    EXPECT_EQ(ReportText(report), expected);

    // The one who leaves is the current causality, so member has to be current again for leave().
    memberRef->switchTo();
    EXPECT_TRUE(block->leave());
    previous->switchTo();
    EXPECT_NE(ReportText(report).find("<TD>Children:</TD><TD></TD><TD>Parents:</TD><TD></TD>"), std::string::npos);
    fork->abandon();
    // Released before Drop(ownerRef), so that ownerRef is the owner's last reference when it goes.
    blockRef->release();
    Drop(memberRef);
    Drop(ownerRef);
}

TEST_F(SchedulerTest, BlockMovesToTheCurrentCausality)
{
    PixCausality* a = factory->newCausality(u"a", CausalityCompleteModeDefault);
    PixCausality* b = factory->newCausality(u"b", CausalityCompleteModeDefault);
    PixCausality* c = factory->newCausality(u"c", CausalityCompleteModeDefault);
    PixCausalityRef* ra = a->ref(u"ra");
    PixCausalityRef* rb = b->ref(u"rb");
    PixCausalityRef* rc = c->ref(u"rc");
    PixCausalityRef::Block* block = nullptr;
    {
        ResumeCausality in(rb);
        block = ra->block(u"blk");  // b enters a's block
    }
    {
        ResumeCausality in(rc);
        // enter() adds the current causality to a block that exists already, so a now has both b
        // and c as children.
        block->enter();
    }
    // Nodes: a = 1, b = 2, c = 3.
    EXPECT_TRUE(Contains("<TD>Children:</TD><TD><A HREF=\"#h_2\">h.2</A>(1) <A HREF=\"#h_3\">h.3</A>(1) </TD>"));
    {
        ResumeCausality in(rc);
        // c changes from a member into the owner, and a, the former owner, becomes a member in its
        // place. The parent links turn round with it: c has the children b and a, and a has the
        // parent c.
        EXPECT_FALSE(block->moveTo(false));  // c owns the block now; a and b are in it
    }
    std::string text = ReportText(report);
    EXPECT_NE(text.find("(a) - 0.00 secs</H4></TD></TR><TR><TD>Children:</TD><TD></TD><TD>Parents:</TD><TD><A "
                        "HREF=\"#h_3\">h.3</A> </TD>"),
              std::string::npos);
    EXPECT_NE(text.find("<TD>Children:</TD><TD><A HREF=\"#h_2\">h.2</A>(1) <A HREF=\"#h_1\">h.1</A>(1) </TD>"),
              std::string::npos);
    {
        ResumeCausality in(rb);
        // False because a is still inside. The owner c does not count as someone who has to leave.
        EXPECT_FALSE(block->leave());
    }
    {
        ResumeCausality in(ra);
        EXPECT_TRUE(block->leave());  // the last one out frees the block
    }
    EXPECT_EQ(ReportText(report).find("</A>(1)"), std::string::npos);
    Drop(ra);
    Drop(rb);
    Drop(rc);
}

TEST(NullCausalityFactory, DoesNothingAndSaysSo)
{
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* factory = NewNullCausalityFactory(&scheduler, &report);
    // One shared factory is returned each time, and both out pointers may be null.
    EXPECT_EQ(factory, NewNullCausalityFactory(nullptr, nullptr));
    EXPECT_EQ(ReportText(report), "<H1>Causality is disabled on this host.</H1>");
    PixCausalityRef* ref = factory->newAutoCausalityRef(u"a", u"r");
    // The reference returns itself as the previous one, so code that switches and later switches
    // back works unchanged when causality is disabled.
    EXPECT_EQ(ref->switchTo(), ref);
    EXPECT_EQ(ref->causality(), ref);
    // Null is the answer here and from complete() below, so callers have to check both before
    // using them.
    EXPECT_EQ(ref->block(u"b"), nullptr);
    EXPECT_EQ(scheduler->globalRef(u"g"), ref);
    EXPECT_EQ(factory->currentRef(u"g"), ref);
    EXPECT_EQ(scheduler->anonymousRef(), ref);
    EXPECT_EQ(factory->newCausality(u"c", CausalityCompleteModeDefault)->complete(nullptr), nullptr);
    EXPECT_EQ(factory->hookState(HookName(), false), nullptr);
    PixCausalityState* state = factory->hookState(HookName(), true);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state, factory->hookState(HookName(), true));
    state->query()->setValue(u"k", u"v", true);
    state->remove();
    // The state is shared by whoever asks, so remove() empties its query; otherwise one caller's
    // values would show up for the next.
    EXPECT_EQ(state->query()->numKeys(), 0u);
    // Unlike a real factory with nothing current, the null one does not call itself anonymous.
    EXPECT_FALSE(factory->isAnonymous());
}

}  // namespace
