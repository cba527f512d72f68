// Service sessions: the executor, synchronous commands on fibers, and home lookups from fibers.
#include "AvManClient/AvManSessionExecutor.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManSession/AvManSynchronous.h"

#include "AvManFakes.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Platform/Platform.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string N(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Records what a session answered.
struct Answers final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* answer, int final) override
    {
        onAvManResult(answer, final ? AvManResultText : 0);
    }
    void onAvManRequestError(const WChar* text, int c, int) override
    {
        ++errors;
        error = N(text);
        code = c;
        causalityAtReport = GetCurrentCausality();
    }
    void onAvManResult(PoTbufChain* answer, int t) override
    {
        ++results;
        type = t;
        text = Utf16ChainText(answer);
        bytes = HttpChainBytes(answer);
        TbufChainDelete(answer, TBUF_HERE);
        if (onResult)
            onResult();
    }
    void onAvManPartialResult(PoTbufChain* answer, int t) override
    {
        partials.push_back(Utf16ChainText(answer));
        type = t;
        TbufChainDelete(answer, TBUF_HERE);
    }
    int results = 0;
    int errors = 0;
    int type = 0;
    int code = 0;
    std::string text;
    std::string bytes;
    std::string error;
    std::vector<std::string> partials;
    PixCausalityRef* causalityAtReport = nullptr;
    std::function<void()> onResult;
};

// --- The executor ---------------------------------------------------------------------------------

const StringId& HookName()
{
    static const StringId* name = new StringId(u"svc");
    return *name;
}

// A hook whose completion waits for the test, and which sends a value back through the answer.
class HoldingHook final : public PixCausalityHook
{
public:
    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState*, int, PoxHttpQuery*) override { return false; }
    PixTaskRequest* completionTask(PixCausalityState*) override { return task; }
    void onComplete(PixCausalityState* state, PoxHttpQuery* out) override
    {
        if (const WChar* v = state->query()->value(u"back"))
            out->setValue(u"back", v, true);
    }
    void onUnmarshal(PixCausalityState*, const PoxHttpQuery*) override {}
    PixTaskRequest* task = nullptr;
};

class ManualTask final : public PixTaskRequest
{
public:
    void startRequest() override { ++starts; }
    void cancelRequest() override {}
    void setRequester(PixRequester* r) override { requester = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"manual");
        return buffer.text();
    }
    PixRequester* requester = nullptr;
    int starts = 0;
};

// A session that writes into its causality's hook state and answers at once.
class HookSession final : public PixAvManSession
{
public:
    explicit HookSession(PixCausalityFactory* f) : factory_(f) {}
    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setCommand(const WChar*) override {}
    void setQuery(PixStringMap*) override {}
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* r) override { requester_ = r; }
    void startRequest() override
    {
        factory_->hookState(HookName(), true)->query()->setValue(u"back", u"7", true);
        PoPrintableTbufChain out(TBUF_HERE);
        out.appendString(u"<a>1</a>");
        PixAvManRequester* r = requester_;
        delete this;
        r->onAvManResult(out.getTbufChain(), AvManResultXml);
    }
    void releaseSession() override { delete this; }

private:
    PixCausalityFactory* factory_;
    PixAvManRequester* requester_ = nullptr;
};

class ExecutorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetMainThread();
        previous_ = GetGlobalCausalityScheduler();
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
        factory->addHook(HookName(), &hook);
    }
    void TearDown() override
    {
        SetGlobalCausalityScheduler(previous_);
        factory->deleteMe();
    }
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    HoldingHook hook;

private:
    PixCausalityScheduler* previous_ = nullptr;
};

TEST_F(ExecutorTest, CompletesTheCausalityBeforeDelivering)
{
    ManualTask completion;
    hook.task = &completion;
    Answers answers;
    LocalCausalityChannel answerChannel;
    answers.onResult = [&] {
        // The causality's results are in the answer channel when the answer arrives.
        PoxHttpQuery q;
        ASSERT_TRUE(answerChannel.getValue(HookName(), &q));
        EXPECT_EQ(N(q.value(u"back")), "7");
    };
    PixRequest* executor = NewAvManSessionExecutor(factory, u"run", nullptr, u"svc", nullptr, nullptr, &answers,
                                                   new HookSession(factory), nullptr, &answerChannel);
    executor->startRequest();
    EXPECT_EQ(completion.starts, 1);
    EXPECT_EQ(answers.results, 0);  // held until the causality has completed
    ASSERT_NE(completion.requester, nullptr);
    completion.requester->onRequestComplete();
    EXPECT_EQ(answers.results, 1);
    EXPECT_EQ(answers.text, "<a>1</a>");
    EXPECT_EQ(answers.type, AvManResultXml);
}

TEST_F(ExecutorTest, CancelledExecutorDeliversNothing)
{
    ManualTask completion;
    hook.task = &completion;
    Answers answers;
    PixRequest* executor = NewAvManSessionExecutor(factory, u"run", nullptr, u"svc", nullptr, nullptr, &answers,
                                                   new HookSession(factory), nullptr, nullptr);
    executor->startRequest();
    executor->cancelRequest();
    completion.requester->onRequestComplete();
    EXPECT_EQ(answers.results + answers.errors, 0);
}

TEST_F(ExecutorTest, PassesTheSessionErrorOn)
{
    FakeAvManService service(u"x");
    service.errorText = u"bad";
    service.errorCode = 5;
    Answers answers;
    PixRequest* executor = NewAvManSessionExecutor(factory, u"run", nullptr, u"x", nullptr, nullptr, &answers,
                                                   service.newAvManSession(), nullptr, nullptr);
    executor->startRequest();
    EXPECT_EQ(answers.errors, 1);
    EXPECT_EQ(answers.code, 5);
    EXPECT_EQ(answers.error, "bad");
}

TEST_F(ExecutorTest, CancelsAHeldSession)
{
    FakeAvManService service(u"x");
    service.hold = true;
    Answers answers;
    PixRequest* executor = NewAvManSessionExecutor(factory, u"run", nullptr, u"x", nullptr, nullptr, &answers,
                                                   service.newAvManSession(), nullptr, nullptr);
    executor->startRequest();
    executor->cancelRequest();
    EXPECT_EQ(service.cancels, 1);
    EXPECT_TRUE(service.held.empty());
    EXPECT_EQ(answers.results + answers.errors, 0);
}

// --- Synchronous services --------------------------------------------------------------------------

class Greeter final : public AvManSynchronousMixInBase
{
public:
    Greeter() : AvManSynchronousMixInBase(u"greeter", u"Greets", true)
    {
        addSyncCommand(u"Says hello", u"hello", &Greeter::hello);
        addSyncCommand(u"Tools", u"", &Greeter::hello);
        addSyncCommand(u"Answers in a given type", u"typed", &Greeter::typed);
        addSyncCommand(u"", u"", &Greeter::hello);
        addSyncCommand(u"Needs a count", u"need", &Greeter::need);
        addSyncCommand(u"Asks another service", u"relay", &Greeter::relay);
        addSyncCommand(u"Reads XML", u"xml", &Greeter::xml);
        addSyncCommand(u"Finds a home", u"home", &Greeter::home);
    }

    void hello(PixFiber* fiber, PixAvManSyncSession* session)
    {
        const WChar* name = nullptr;
        if (!session->inputValue(u"name", &name, fiber))
            return;
        PoXmlElement* out = session->outputXml(AvManResultXml);
        out->setTag(u"Hello");
        PoXmlElement* child = NewXmlElement_(__FILE__, __LINE__);
        child->setTag(u"to");
        child->createValue()->setStringValue(name);
        out->appendChild(child);
    }
    void typed(PixFiber* fiber, PixAvManSyncSession* session)
    {
        u64 type = 0;
        if (!session->inputValue(u"type", &type, fiber))
            return;
        const int t = static_cast<int>(type);
        if (t == 1)
            session->outputText(t)->print(u"plain %d", 1);
        else if (t == 2 || t == 6 || t == 5)
            session->outputXml(t)->setTag(u"x");
        else if (t == 3 || t == 7)
            session->outputBinary(3, t);
    }
    void need(PixFiber* fiber, PixAvManSyncSession* session)
    {
        u64 count = 0;
        double ratio = 0;
        session->inputValue(u"count", &count, fiber);
        session->inputValue(u"ratio", &ratio, fiber);
    }
    void relay(PixFiber* fiber, PixAvManSyncSession*)
    {
        PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
        c->setService(u"echo");
        c->setCommand(u"ping");
        PoXmlElement* bound = NewXmlElement_(__FILE__, __LINE__);
        c->bindXmlElement(bound);
        relayResult = fiber->wait(c->avManClientTaskRequest());
        bound->deleteMe();
    }
    void xml(PixFiber* fiber, PixAvManSyncSession* session)
    {
        PoXmlElement* in = nullptr;
        if (!session->inputValue(nullptr, &in, fiber))
            return;
        session->outputXml(AvManResultXml)->copyElement(__FILE__, __LINE__, in);
    }
    void home(PixFiber* fiber, PixAvManSyncSession* session)
    {
        u64 toid = 0;
        session->inputValue(u"toid", &toid, fiber);
        u64 found = 0;
        homeResult = AvManSyncIsObHomeForToidLocal(toid, fiber, clients, avMan, &homeLocal, &found);
        homeFound = found;
    }

    PoxAvManClientFactory* clients = nullptr;
    PoxAvMan* avMan = nullptr;
    WaitResult relayResult = WaitResultRunning;
    WaitResult homeResult = WaitResultRunning;
    bool homeLocal = false;
    u64 homeFound = 0;
};

class SyncServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        greeter.configure(fibers);
        greeter.registerWithAvMan(&avMan);
        avMan.setAvManSessionFactory(u"echo", &echo);
        avMan.setAvManSessionFactory(u"dobhome", &dobhome);
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000));
        clients = NewAvManClientFactory();
        clients->setEventQueue(vq.queue());
        clients->setAvMan(&avMan);
        greeter.clients = clients;
        greeter.avMan = &avMan;
    }
    void TearDown() override
    {
        clients->deleteMe();
        fibers->deleteMe();
    }

    // Runs the command locally; the answer's raw UTF-16 text lands in text.
    RecordingOutcome call(const WChar* command, const WChar* query, std::string* text = nullptr)
    {
        RecordingOutcome requester;
        PoTbufChain* bound = MakeTbufChain(0, TBUF_HERE);
        PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
        c->setService(u"greeter");
        c->setCommand(command);
        c->httpQuery()->setQueryString(query);
        c->bindTbufChain(bound);
        c->avManClientTaskRequest()->setRequester(&requester);
        c->avManClientRequest()->startRequest();
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
        if (text != nullptr)
            *text = Utf16ChainText(bound);
        TbufChainDelete(bound, TBUF_HERE);
        return requester;
    }

    VirtualQueue vq;
    PixScheduler* fibers = nullptr;
    Greeter greeter;
    FakeAvMan avMan;
    FakeAvManService echo{u"echo"};
    FakeAvManService dobhome{u"dobhome"};
    PoxAvManClientFactory* clients = nullptr;
};

TEST_F(SyncServiceTest, RegistersWithTheHostAndItsFlag)
{
    EXPECT_EQ(avMan.factories[u"greeter"], greeter.sessionFactory());
    EXPECT_TRUE(avMan.flags[u"greeter"]);
    EXPECT_EQ(N(greeter.sessionFactory()->description()), "Greets");
    EXPECT_EQ(N(greeter.serviceName()), "greeter");
}

TEST_F(SyncServiceTest, CommandRunsOnAFiberAndAnswersXml)
{
    std::string text;
    RecordingOutcome r = call(u"hello", u"name=bob", &text);
    EXPECT_EQ(r.completes, 1);
    EXPECT_EQ(text, "<Hello><to>bob</to></Hello>");
}

TEST_F(SyncServiceTest, OutputTypes)
{
    struct Case
    {
        const WChar* query;
        bool ok;
        const char* text;
    };
    const Case cases[] = {
        {u"type=1", true, "plain 1"},
        {u"type=2", true, "<x></x>"},
        {u"type=6", true, "<x></x>"},
        {u"type=4", true, "<Answer><Result>1</Result></Answer>"},
        {u"type=5", false, "typed (type=5): Unknown return data type."},
    };
    for (const Case& c : cases) {
        std::string text;
        RecordingOutcome r = call(u"typed", c.query, &text);
        EXPECT_EQ(r.completes, c.ok ? 1 : 0) << N(c.query);
        if (c.ok)
            EXPECT_EQ(text, c.text) << N(c.query);
        else
            EXPECT_EQ(r.error, c.text);
    }
    // Binary answers keep their bytes as they are.
    for (const WChar* q : {u"type=3", u"type=7"}) {
        RecordingOutcome requester;
        PoTbufChain* bound = MakeTbufChain(0, TBUF_HERE);
        PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
        c->setService(u"greeter");
        c->setCommand(u"typed");
        c->httpQuery()->setQueryString(q);
        c->bindTbufChain(bound);
        c->avManClientTaskRequest()->setRequester(&requester);
        c->avManClientRequest()->startRequest();
        vq.advance(0);
        EXPECT_EQ(requester.completes, 1);
        EXPECT_EQ(bound->chainLength(), 3u);
        TbufChainDelete(bound, TBUF_HERE);
    }
}

TEST_F(SyncServiceTest, MissingFieldsFailTheCommand)
{
    RecordingOutcome r = call(u"need", u"other=1");
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.error,
              "need (other=1): ratio: required numeric field not found / count: required numeric field not found");
    RecordingOutcome s = call(u"hello", u"name=");
    EXPECT_EQ(s.error, "hello (name): name: required string field not found");
}

TEST_F(SyncServiceTest, UnknownCommandFails)
{
    RecordingOutcome r = call(u"nope", u"a=1");
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.error, "nope (a=1): Unknown command.");
}

TEST_F(SyncServiceTest, EmptyCommandAnswersTheIndexPage)
{
    std::string text;
    RecordingOutcome r = call(u"", u"", &text);
    EXPECT_EQ(r.completes, 1);
    EXPECT_EQ(text, "<HTML><BODY><ul>\n"
                    "<li><a href=\"/greeter/hello\">hello - Says hello</a><br/>"
                    "</ul>Tools<ul>"
                    "<li><a href=\"/greeter/typed\">typed - Answers in a given type</a><br/>"
                    "</ul>---<ul>"
                    "<li><a href=\"/greeter/need\">need - Needs a count</a><br/>"
                    "<li><a href=\"/greeter/relay\">relay - Asks another service</a><br/>"
                    "<li><a href=\"/greeter/xml\">xml - Reads XML</a><br/>"
                    "<li><a href=\"/greeter/home\">home - Finds a home</a><br/>"
                    "</ul>\n</BODY></HTML>");
}

TEST_F(SyncServiceTest, CommandWaitsForAnotherRequest)
{
    echo.hold = true;
    RecordingOutcome r = call(u"relay", u"");
    EXPECT_EQ(r.completes, 0);
    ASSERT_EQ(echo.held.size(), 1u);
    echo.answerHeld();
    for (int i = 0; i < 5; ++i)
        vq.advance(0);
    EXPECT_EQ(greeter.relayResult, WaitResultCompleted);
}

TEST_F(SyncServiceTest, XmlInputFromTheBody)
{
    RecordingOutcome requester;
    PoTbufChain* bound = MakeTbufChain(0, TBUF_HERE);
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setService(u"greeter");
    c->setCommand(u"xml");
    const std::string body = "<in><v>\xc3\xa9</v></in>";
    c->setTbufChain(HttpChainFromBytes(body.data(), body.size()));
    c->bindTbufChain(bound);
    c->avManClientTaskRequest()->setRequester(&requester);
    c->avManClientRequest()->startRequest();
    vq.advance(0);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(Utf16ChainText(bound), "<in><v>?</v></in>");
    TbufChainDelete(bound, TBUF_HERE);

    RecordingOutcome missing = call(u"xml", u"");
    EXPECT_EQ(missing.error, "xml (): post data: required XML not found.");
}

TEST_F(SyncServiceTest, HomeLookupFromAFiber)
{
    dobhome.answer = u"<Answer><Result>1</Result><home>10.0.0.5:80</home></Answer>";
    RecordingOutcome r = call(u"home", u"toid=77");
    EXPECT_EQ(r.completes, 1);
    ASSERT_EQ(dobhome.calls.size(), 1u);
    EXPECT_EQ(dobhome.calls[0].command, u"lookup");
    EXPECT_EQ(dobhome.calls[0].query, u"doid=77");
    EXPECT_EQ(greeter.homeResult, WaitResultCompleted);
    EXPECT_EQ(greeter.homeFound, ParseHostAddr(u"10.0.0.5:80"));
    EXPECT_TRUE(greeter.homeLocal);

    dobhome.answer = u"<Answer><Result>1</Result><home>10.0.0.9:80</home></Answer>";
    call(u"home", u"toid=78");
    EXPECT_FALSE(greeter.homeLocal);
}

TEST(CheckBoxOptionTest, PrintsTheInput)
{
    PoPrintableTbufChain out(TBUF_HERE);
    CheckBoxOption(&out, u"Verbose", u"v", true);
    CheckBoxOption(&out, u"Quiet", u"q", false);
    PoTbufChain* chain = out.getTbufChain();
    EXPECT_EQ(Utf16ChainText(chain), "Verbose <INPUT TYPE=checkbox NAME=v value=\"1\" checked><BR>\n"
                                "Quiet <INPUT TYPE=checkbox NAME=q value=\"1\" ><BR>\n");
    TbufChainDelete(chain, TBUF_HERE);
}

}  // namespace
