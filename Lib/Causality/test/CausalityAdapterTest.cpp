/*
 * Drives the task request adapters with an inner request that ends when the test says so, and
 * records which causality is current at each step. A test adapts a ManualRequest, gives the outer
 * request a requester, starts it inside a starter causality, and then ends the inner request by
 * calling inner.requester itself. The report text is the second witness: names of references and
 * causalities are looked up in it while a request is open and again after it ends. Where a
 * completed causality has to be gone from the report, reapCompleted() runs first.
 */
#include "CausalityTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/CausalityTaskRequestAdapter.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaText/Name.h"

#include <functional>
#include <new>

namespace {

const StringId& HookName()
{
    // Built on the first call and not deleted, so the id stays valid during static destruction.
    static const StringId* name = new StringId(u"res");
    return *name;
}

// An inner request that reports when the test says so.
class ManualRequest final : public PixTaskRequest
{
public:
    void startRequest() override
    {
        ++starts;
        // Sampled before onStart runs, so a callback that switches causality cannot change it. The
        // pointer is kept for comparison with ref->causality() and is not released here.
        startedIn = GetCurrentCausality();
        if (onStart)
            onStart();
    }
    void cancelRequest() override { ++cancels; }
    // No test calls this itself. The adapter does, and the tests then report completion or error
    // to whatever it installed.
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"manual");
        return buffer.text();
    }
    PixRequester* requester = nullptr;
    PixCausalityRef* startedIn = nullptr;
    std::function<void()> onStart;
    int starts = 0;
    int cancels = 0;
};

// Remembers the causality current when it is told.
class CausalityRecorder final : public PixRequester
{
public:
    void onRequestComplete() override
    {
        ++completed;
        // Has to be read inside the callback: once it returns, the adapter puts the causality of
        // the reporting code back.
        seen = GetCurrentCausality();
        if (onComplete)
            onComplete();
    }
    void onRequestError(int code, const WChar*) override
    {
        ++errors;
        lastCode = code;
        seen = GetCurrentCausality();
    }
    int completed = 0;
    int errors = 0;
    int lastCode = 0;
    PixCausalityRef* seen = nullptr;
    std::function<void()> onComplete;
};

// Counts the busy and idle edges of the serialize adapter. Two overlapping requests have to give
// one of each, not two.
class CountingSerializeState final : public PixSerializeState
{
public:
    void onContainerBusy() override { ++busy; }
    void onContainerIdle() override { ++idle; }
    int busy = 0;
    int idle = 0;
};

class AdapterTest : public CausalityFixture
{
protected:
    bool Contains(const std::string& text) { return ReportText(report).find(text) != std::string::npos; }
    // The returned reference is the single one on the new causality; the test gives it back
    // through Drop.
    PixCausalityRef* Start(const WChar* name)
    {
        PixCausality* c = factory->newCausality(name, CausalityCompleteModeDefault);
        return c->ref(u"test");
    }
    // The causality is not completed, so its last release faults unless it is current. Hence the
    // switch before release(), and the return to the previous one after it.
    void Drop(PixCausalityRef* ref)
    {
        PixCausalityRef* previous = ref->switchTo();
        ref->release();
        previous->switchTo();
    }
};

TEST_F(AdapterTest, RequesterIsToldInTheStartersCausality)
{
    PixTaskRequestAdapter* adapter = NewCausalityTaskRequestAdapter(nullptr);
    ManualRequest inner;
    PixTaskRequest* request = adapter->adaptTaskRequest(&inner);
    Name name;
    EXPECT_EQ(std::u16string(request->name(name)), u"manual.CausalityTaskRequestAdapter");
    CausalityRecorder requester;
    request->setRequester(&requester);

    PixCausalityRef* starter = Start(u"starter");
    PixCausalityRef* other = Start(u"other");
    {
        ResumeCausality in(starter);
        request->startRequest();
    }
    // The start took a reference under this name. It shows in the report as long as the request is
    // open and has to be gone after the completion below.
    EXPECT_TRUE(Contains("'CausalityTaskRequestAdapter::Request::startRequest'"));
    {
        // Completion arrives while another causality is current. An adapter that just passed the
        // call on would show other in requester.seen.
        ResumeCausality in(other);
        inner.requester->onRequestComplete();
        // The switch to the starter lasts for the requester's call alone; the code that reported
        // gets its own causality back.
        EXPECT_EQ(GetCurrentCausality(), other->causality());
    }
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(requester.seen, starter->causality());
    EXPECT_FALSE(Contains("CausalityTaskRequestAdapter::Request::startRequest"));

    // An error report takes the same road.
    ManualRequest inner2;
    PixTaskRequest* failing = adapter->adaptTaskRequest(&inner2);
    failing->setRequester(&requester);
    {
        ResumeCausality in(starter);
        failing->startRequest();
    }
    // No causality is selected around this call, so the starter can come only from what the
    // adapter stored at startRequest.
    inner2.requester->onRequestError(7, u"bad");
    EXPECT_EQ(requester.errors, 1);
    EXPECT_EQ(requester.lastCode, 7);
    EXPECT_EQ(requester.seen, starter->causality());
    adapter->deleteMe();
    Drop(starter);
    Drop(other);
}

// Kept outside DomainRequester because it is read after the domain that holds the object has been
// terminated.
int gDomainRequesterCalls = 0;

class DomainRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++gDomainRequesterCalls; }
    void onRequestError(int, const WChar*) override { ++gDomainRequesterCalls; }
};

TEST_F(AdapterTest, RequesterDomainDeathCancelsTheRequest)
{
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    unsigned id;
    DomainRequester* requester;
    {
        FidSystemScope system;
        id = manager->newFid(0x100);
        // Placement new puts the requester in memory taken from domain id, so its life is tied to
        // that domain and no delete follows.
        requester = new (manager->allocateIn(id, sizeof(DomainRequester))) DomainRequester;
    }
    PixTaskRequestAdapter* adapter = NewCausalityTaskRequestAdapter(scheduler);
    ManualRequest inner;
    PixTaskRequest* request = adapter->adaptTaskRequest(&inner);
    request->setRequester(requester);
    PixCausalityRef* starter = Start(u"starter");
    {
        ResumeCausality in(starter);
        request->startRequest();
    }
    EXPECT_TRUE(Contains("'CausalityTaskRequestAdapter::Request::startRequest'"));
    // Cleared just before the termination, so that the final check counts what the termination
    // itself sets off.
    gDomainRequesterCalls = 0;
    {
        FidSystemScope system;
        manager->terminateFid(id);
    }
    // The death of the domain becomes one cancel of the inner request. The requester must not be
    // called any more, as it lived in the dead domain.
    EXPECT_EQ(inner.cancels, 1);
    EXPECT_FALSE(Contains("CausalityTaskRequestAdapter::Request::startRequest"));  // reference released
    EXPECT_EQ(gDomainRequesterCalls, 0);
    adapter->deleteMe();
    Drop(starter);
}

// Follows two values through the hook. v=1 is set in the starter and read inside the request's
// causality; back=9 is set there and arrives in the starter as got=9, the name under which
// ScriptedHook stores a value that came back.
TEST_F(AdapterTest, AutoAdapterRunsTheRequestInAChildCausalityAndBringsHookValuesBack)
{
    ScriptedHook hook;
    // A true answer asks for the causality chain to travel with the fork, which the M mark checked
    // below relies on.
    hook.marshalAnswer = true;
    factory->addHook(HookName(), &hook);
    PixTaskRequestAdapter* adapter = NewAutoCausalityTaskRequestAdapter(factory, u"pre", nullptr);
    ManualRequest inner;
    PixTaskRequest* request = adapter->adaptTaskRequest(&inner);
    CausalityRecorder requester;
    request->setRequester(&requester);

    PixCausalityRef* starter = Start(u"starter");
    PixCausalityState* starterState = nullptr;
    {
        ResumeCausality in(starter);
        starterState = factory->hookState(HookName(), true);
        starterState->query()->setValue(u"v", u"1", true);
        // Installed before startRequest because ManualRequest calls it from within that call, when
        // the request's causality is current.
        inner.onStart = [&] {
            // Inside the request's own causality, which received the starter's hook values.
            PixCausalityState* state = factory->hookState(HookName(), false);
            // The lookup passed false, which does not create a state, so a non-null answer shows
            // that the values arrived through the channel. A failed ASSERT leaves the lambda, not
            // the test.
            ASSERT_NE(state, nullptr);
            // The name joins the given prefix, the inner request's name and a counter from 0: pre,
            // manual and 0. A null prefix leaves its place empty, and the next request gets 1.
            EXPECT_EQ(std::u16string(state->causalityName()), u"AutoCausality.pre.manual.0");
            EXPECT_EQ(std::u16string(state->query()->value(u"v")), u"1");
            state->query()->setValue(u"back", u"9", true);
        };
        request->startRequest();
    }
    EXPECT_NE(inner.startedIn, starter->causality());
    const std::string text = ReportText(report);
    EXPECT_NE(text.find("(AutoCausality.pre.manual.0)"), std::string::npos);
    EXPECT_NE(text.find(")M "), std::string::npos);  // a child of the starter through the channel
    EXPECT_NE(text.find("'AutoCausalityTaskRequestAdapter::Request::startRequest'"), std::string::npos);

    // Checking inside the callback fixes the order: the hook values have to be back before the
    // requester hears of the completion.
    requester.onComplete = [&] {
        // The request's values reached the starter's hook before the requester is told.
        ASSERT_NE(starterState->query()->value(u"got"), nullptr);
        EXPECT_EQ(std::u16string(starterState->query()->value(u"got")), u"9");
    };
    inner.requester->onRequestComplete();
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(requester.seen, starter->causality());
    EXPECT_EQ(hook.unmarshals, 1);
    // Completion alone leaves the causality in the report; the reap removes it, so this has to
    // come before the two absence checks.
    scheduler->reapCompleted();
    EXPECT_FALSE(Contains("AutoCausality.pre"));
    EXPECT_FALSE(Contains(")M "));
    adapter->deleteMe();
    Drop(starter);
}

TEST_F(AdapterTest, AutoAdapterWithTheNullRequesterStartsAnUnrelatedCausality)
{
    PixTaskRequestAdapter* adapter = NewAutoCausalityTaskRequestAdapter(factory, nullptr, scheduler);
    ManualRequest first, second;
    PixTaskRequest* a = adapter->adaptTaskRequest(&first);
    PixTaskRequest* b = adapter->adaptTaskRequest(&second);
    a->setRequester(PixRequester::null());
    b->setRequester(PixRequester::null());
    PixCausalityRef* starter = Start(u"starter");
    {
        ResumeCausality in(starter);
        a->startRequest();
        b->startRequest();
    }
    EXPECT_TRUE(Contains("(AutoCausality..manual.0)"));
    EXPECT_TRUE(Contains("(AutoCausality..manual.1)"));
    EXPECT_FALSE(Contains("'AutoCausalityTaskRequestAdapter::Request::startRequest.ref'"));  // suspended
    // One request ends by an error and the other by a cancel. Nobody waits for either, yet both
    // have to complete their causality, or the reap would leave its name in the report.
    first.requester->onRequestError(3, u"no");
    b->cancelRequest();
    EXPECT_EQ(second.cancels, 1);
    scheduler->reapCompleted();
    EXPECT_FALSE(Contains("AutoCausality."));
    adapter->deleteMe();
    Drop(starter);
}

TEST_F(AdapterTest, SerializeAdapterHoldsOneCausalityWhileRequestsWaitOrRun)
{
    CountingSerializeState state;
    PixCancelState* cancelFace = nullptr;
    PixTaskRequestAdapter* adapter = NewSerializeCausalityTaskRequestAdapter(factory, &state, nullptr, &cancelFace);
    ASSERT_NE(cancelFace, nullptr);
    ManualRequest first, second;
    PixTaskRequest* a = adapter->adaptTaskRequest(&first);
    PixTaskRequest* b = adapter->adaptTaskRequest(&second);
    // Busy is told when requests are adapted, before either of them starts, and the second one
    // adds no further call.
    EXPECT_EQ(state.busy, 1);
    Name name;
    EXPECT_EQ(std::u16string(a->name(name)), u"SerializeCausalityAdapter.manual");
    CausalityRecorder ra, rb;
    a->setRequester(&ra);
    b->setRequester(&rb);

    PixCausalityRef* starter = Start(u"starter");
    {
        ResumeCausality in(starter);
        a->startRequest();
        b->startRequest();
    }
    std::string text = ReportText(report);
    EXPECT_NE(text.find("(SerializeCausalityTaskRequestAdapter.manual)"), std::string::npos);
    // The first and last occurrence agree when the text occurs once. They would also agree if it
    // were absent, which the check above rules out.
    EXPECT_EQ(text.find("(SerializeCausalityTaskRequestAdapter.manual)"),
              text.rfind("(SerializeCausalityTaskRequestAdapter.manual)"));  // only one holding causality
    ASSERT_NE(first.startedIn, nullptr);
    EXPECT_EQ(first.startedIn, second.startedIn);  // both inside the holding causality
    EXPECT_NE(first.startedIn, starter->causality());

    // The requests end one at a time to show the countdown. After the first, idle is still 0
    // because b runs; after the second it is 1 and the holding causality can be reaped.
    first.requester->onRequestComplete();
    EXPECT_EQ(ra.completed, 1);
    EXPECT_EQ(ra.seen, starter->causality());
    EXPECT_EQ(state.idle, 0);
    second.requester->onRequestComplete();
    EXPECT_EQ(rb.completed, 1);
    EXPECT_EQ(state.idle, 1);
    EXPECT_EQ(state.busy, 1);
    scheduler->reapCompleted();
    EXPECT_FALSE(Contains("SerializeCausalityTaskRequestAdapter.manual"));
    adapter->deleteMe();
    Drop(starter);
}

}  // namespace
