/*
 * Checks a local factory, which passes work on to a parent factory under names qualified with its
 * own. For the local name ui, a causality click becomes ui.click in the parent, while a hook res
 * becomes res.ui; channels still carry the plain res. The tests act through the local factory and
 * read the result in the parent's report. The fixture lets the local factory own the parent; the
 * last test keeps the parent apart and has it outlive two local factories.
 */
#include "CausalityTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/LocalCausalityFactory.h"
#include "Causality/TbufChainCausalityChannel.h"

namespace {

class LocalFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetMainThread();
        previousClock_ = CausalitySetTimeClock(&clock);
        previousScheduler_ = GetGlobalCausalityScheduler();
        // Kept in a local variable only, because the local factory takes the parent over and
        // deletes it in TearDown.
        PixCausalityFactory* parent = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
        local = NewLocalCausalityFactory(StringId(u"ui"), parent);
    }
    void TearDown() override
    {
        SetGlobalCausalityScheduler(previousScheduler_);
        local->deleteMe();  // deletes the parent too
        CausalitySetTimeClock(previousClock_);
    }
    bool Contains(const std::string& text) { return ReportText(report).find(text) != std::string::npos; }

    CausalityFrozenClock clock;
    ScriptedHook hook;
    PixCausalityFactory* local = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;

private:
    PiTimeClock* previousClock_ = nullptr;
    PixCausalityScheduler* previousScheduler_ = nullptr;
};

TEST_F(LocalFactoryTest, NamesAreQualifiedForTheParent)
{
    local->addHook(StringId(u"res"), &hook);
    EXPECT_TRUE(Contains("<TD>Hooks:</TD><TD>res.ui </TD>"));

    PixCausality* c = local->newCausality(u"click", CausalityCompleteModeDefault);
    EXPECT_TRUE(Contains("(ui.click)"));
    PixCausalityRef* auto_ = local->newAutoCausalityRef(u"hover", u"r");
    EXPECT_TRUE(Contains("(ui.hover)"));
    auto_->release();

    // StartCausality fills this in by reference; the channel holds no values, so the causality
    // starts under the given name alone.
    PixCausality* fromChannel = nullptr;
    {
        LocalCausalityChannel channel;
        StartCausality start(local, u"served", &channel, fromChannel);
        EXPECT_TRUE(Contains("<TD>Current:</TD><TD>ui.served</TD>"));
        EXPECT_FALSE(local->isAnonymous());
        RecordingRequester requester;
        PixTaskRequest* task = fromChannel->complete(nullptr);
        Name name;
        EXPECT_EQ(std::u16string(task->name(name)), u"LocalCausalityFactory::Causality");
        task->setRequester(&requester);
        task->startRequest();
        EXPECT_EQ(requester.completed, 1);
    }
    EXPECT_TRUE(local->isAnonymous());

    PixCausalityRef* r = c->ref(u"r");
    {
        ResumeCausality in(r);
        LocalCausalityChannel channel;
        PixCausalityFork* fork = local->fork(&channel, 1, u"ctx");
        EXPECT_TRUE(Contains("'ui.ctx'"));
        // Abandoning the fork drops its reference ui.ctx without a reply having arrived.
        fork->abandon();
        EXPECT_FALSE(Contains("'ui.ctx'"));
        r->release();
    }
}

TEST_F(LocalFactoryTest, HookValuesTravelUnderThePlainHookName)
{
    local->addHook(StringId(u"res"), &hook);
    hook.marshalAnswer = true;
    PixCausality* c = local->newCausality(u"click", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    ResumeCausality in(r);
    // Asked for by the plain name, although the parent's report lists the hook as res.ui.
    PixCausalityState* state = local->hookState(StringId(u"res"), true);
    ASSERT_NE(state, nullptr);
    state->query()->setValue(u"v", u"3", true);
    EXPECT_TRUE(Contains("<TR><TD>res.ui</TD><TD COLSPAN=3>v=3</TD></TR>"));

    LocalCausalityChannel out;
    // The channel is filled before fork returns: the hook copies v=3 from its state, and the
    // channel keeps it under res. The parent's name res.ui must not appear there, while CC is
    // found under just that name.
    PixCausalityFork* fork = local->fork(&out, 1, u"send");
    PoxHttpQuery q;
    q.setCaseSensitive(true);
    ASSERT_TRUE(out.getValue(StringId(u"res"), &q));
    EXPECT_EQ(std::u16string(q.queryString()), u"v=3");
    EXPECT_FALSE(out.getValue(StringId(u"res.ui"), &q));
    EXPECT_TRUE(out.getValue(StringId(u"CC"), &q));

    // A reply under the plain name reaches the hook.
    LocalCausalityChannel reply;
    PoxHttpQuery back;
    back.setCaseSensitive(true);
    back.setValue(u"back", u"5", true);
    reply.setValue(StringId(u"res"), &back);
    // The reply goes back through the fork to onUnmarshal, which stores back=5 as got=5 in the
    // same state.
    fork->complete(&reply);
    EXPECT_EQ(hook.unmarshals, 1);
    EXPECT_EQ(std::u16string(state->query()->value(u"got")), u"5");

    // The hook's completion values go out under the plain name too.
    state->query()->setValue(u"back", u"8", true);
    LocalCausalityChannel done;
    RecordingRequester requester;
    PixTaskRequest* task = c->complete(&done);
    task->setRequester(&requester);
    task->startRequest();
    EXPECT_EQ(requester.completed, 1);
    // The hook's onComplete copied back=8 from the state into the values that reached this
    // channel.
    ASSERT_TRUE(done.getValue(StringId(u"res"), &q));
    EXPECT_EQ(std::u16string(q.value(u"back")), u"8");
    r->release();
}

TEST_F(LocalFactoryTest, CurrentRefRefersToTheParentsCurrentCausality)
{
    PixCausalityRef* none = local->currentRef(u"idle");
    // With nothing current, currentRef still gives a reference, and it refers to the global
    // causality.
    EXPECT_EQ(none->causality(), scheduler->globalRef(u"g")->causality());
    none->release();

    PixCausality* c = local->newCausality(u"click", CausalityCompleteModeDefault);
    PixCausalityRef* r = c->ref(u"r");
    {
        ResumeCausality in(r);
        // This is a separately named reference to the same causality, so it needs its own release;
        // r stays held meanwhile.
        PixCausalityRef* held = local->currentRef(u"viaLocalFactory");
        EXPECT_EQ(held->causality(), r->causality());
        EXPECT_NE(held->causality(), none->causality());
        EXPECT_TRUE(Contains("viaLocalFactory"));
        held->release();
        EXPECT_FALSE(Contains("viaLocalFactory"));
        r->release();
    }
}

// Local factories that do not own their parent end one by one; the parent stays usable until its
// owner deletes it, and drops then the causalities they left uncompleted.
TEST(LocalFactoryOverASharedParent, EndsWithoutTheParentWhichItsOwnerDeletesOnce)
{
    // Set up by hand, since the fixture's local factory would own the parent.
    CausalityFrozenClock clock;
    PiTimeClock* previousClock = CausalitySetTimeClock(&clock);
    PixCausalityScheduler* previousScheduler = GetGlobalCausalityScheduler();
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* parent = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
    SetGlobalCausalityScheduler(scheduler);
    // Passing false leaves ownership of the parent with this test; two owning local factories
    // would each delete it.
    PixCausalityFactory* first = NewLocalCausalityFactory(StringId(u"a"), parent, false);
    PixCausalityFactory* second = NewLocalCausalityFactory(StringId(u"b"), parent, false);
    ASSERT_NE(first->newCausality(u"left", CausalityCompleteModeDefault), nullptr);
    EXPECT_NE(ReportText(report).find("(a.left)"), std::string::npos);
    first->deleteMe();
    // The parent still holds the causality the first factory left, and the second still works.
    EXPECT_NE(ReportText(report).find("(a.left)"), std::string::npos);
    ASSERT_NE(second->newCausality(u"more", CausalityCompleteModeDefault), nullptr);
    EXPECT_NE(ReportText(report).find("(b.more)"), std::string::npos);
    second->deleteMe();
    // Same order as in TearDown: the global scheduler is put back before the parent that made it
    // is deleted, and the clock, a local variable here, is replaced last.
    SetGlobalCausalityScheduler(previousScheduler);
    parent->deleteMe();
    CausalitySetTimeClock(previousClock);
}

}  // namespace
