// The request packages and the XML user trampoline on the real engine: a script's request to a
// fake service with its answer in the script's own table, the error path, file tags that outlive
// the script's string, required texts and numbers as the request reads them.
#include "Script/test/ScriptEngineTestSupport.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManFakes.h"
#include "Inet/InetAddr.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"

#include <string>

namespace {

// The real factory, with the file tag of every request it makes recorded.
class TagRecordingFactory final : public PoxAvManClientFactory
{
public:
    explicit TagRecordingFactory(PoxAvManClientFactory* real) : real_(real) {}
    void setHttpClientFactory(PixHttpClientFactory* f) override { real_->setHttpClientFactory(f); }
    void setDefaultAuthDoid(u64 doid) override { real_->setDefaultAuthDoid(doid); }
    u64 defaultAuthDoid() override { return real_->defaultAuthDoid(); }
    void setEventQueue(PiEventQueue* q) override { real_->setEventQueue(q); }
    void setCausalityFactory(PixCausalityFactory* f) override { real_->setCausalityFactory(f); }
    void setCounters(PixCounters* c) override { real_->setCounters(c); }
    void setDobHomeService(PixDobHomeService* s) override { real_->setDobHomeService(s); }
    void setAvMan(PoxAvMan* a) override { real_->setAvMan(a); }
    void setNullHostAddrIsLocal(bool local) override { real_->setNullHostAddrIsLocal(local); }
    PixAvManClient* newAvManClient(const char* file, int line) override
    {
        files.push_back(file);
        lines.push_back(line);
        return real_->newAvManClient(file, line);
    }
    void setProfEventListener(PixProfEventListener* l) override { real_->setProfEventListener(l); }
    void setAvManClientRequestInfoSink(PixAvManClientRequestInfoSink* s) override
    {
        real_->setAvManClientRequestInfoSink(s);
    }
    void deleteMe() override { real_->deleteMe(); }

    std::vector<const char*> files;
    std::vector<int> lines;

private:
    PoxAvManClientFactory* real_;
};

class AvManClientBindings : public SharedStatesFixture
{
protected:
    void SetUp() override
    {
        SharedStatesFixture::SetUp();
        const u64 local = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
        avMan.addresses.push_back(local);
        avMan.setAvManSessionFactory(u"Lookup", &service);
        home.homes[21] = local;
        real = NewAvManClientFactory();
        real->setEventQueue(vq.queue());
        real->setAvMan(&avMan);
        real->setDobHomeService(&home);
        factory = TagRecordingFactory(real);
        env->setVariable(StringId(u"avManClientFactory"), &factory);
    }
    void TearDown() override
    {
        real->deleteMe();
        SharedStatesFixture::TearDown();
    }
    // The request chunk: the factory from the environment, a receiver table, a request under a
    // file name built at run time that the script drops and collects before the answer.
    void startRequest()
    {
        RunOk(system,
              "local p = environment:variable('avManClientFactory')\n"
              "local f = castToPoxAvManClientFactory(p)\n"
              "U = DeriveFromPixAvManClientXmlUser({\n"
              "  onAvManClientXmlUserResult = function(self, request, element)\n"
              "    SELF = self; REQUEST = tolua.type(request); KIND = tolua.type(element); TAG = element:tag() end,\n"
              "  onAvManClientXmlUserError = function(self, request, text) SELF = self; ERR = tostring(text) end })\n"
              "local name = 'scripts/' .. 'lookup' .. 6 * 7 .. '.lua'\n"
              "R = f:newAvManClient(name, 4242.9)\n"
              "name = nil; collectgarbage()\n"
              "R:setAvManDoid(21); R:setService('Lookup'); R:setCommand('find')\n"
              "R:httpQuery():setValue('who', 'me')\n"
              "R:setXmlUser(U.PixAvManClientXmlUser)\n"
              "R:avManClientRequest():startRequest()\n"
              "R = nil; collectgarbage()");
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }

    VirtualQueue vq;
    FakeAvMan avMan;
    FakeDobHome home;
    FakeAvManService service{u"Lookup"};
    PoxAvManClientFactory* real = nullptr;
    TagRecordingFactory factory{nullptr};
};

TEST(AvManClientPackages, AreFiledAtTheirLevels)
{
    for (const char* package : {"PiAvManClient", "PiAvManClientXmlUser", "PoAvManClientFactory"})
        ExpectPackageFiled(package, 1);
    ExpectPackageFiled("LuaTrampForPixAvManClientXmlUser", 2);
}

TEST_F(AvManClientBindings, AScriptsRequestAnswersInItsOwnTable)
{
    service.answer = u"<Found><Name>x</Name></Found>";
    service.hold = true;
    startRequest();
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"find");
    EXPECT_EQ(service.calls[0].query, u"who=me");
    // The request keeps a copy of the tag that outlives the script's string.
    ASSERT_EQ(factory.files.size(), 1u);
    EXPECT_STREQ(factory.files[0], "scripts/lookup42.lua");
    EXPECT_EQ(factory.lines[0], 4242);
    EXPECT_EQ(factory.files[0], tolua_filetag("scripts/lookup42.lua"));
    service.answerHeld();
    for (int i = 0; i < 5; ++i)
        vq.advance(0);
    EXPECT_EQ(Eval(system, "SELF == U"), "1");
    EXPECT_EQ(Eval(system, "REQUEST"), "PixRequest");
    EXPECT_EQ(Eval(system, "KIND"), "const PoXmlElement");
    EXPECT_EQ(Eval(system, "TAG"), "Found");
    EXPECT_EQ(Eval(system, "ERR"), "nil");
}

TEST_F(AvManClientBindings, TheErrorPathPassesTheTextAndNilAsNil)
{
    service.errorText = u"no such avatar";
    startRequest();
    EXPECT_EQ(Eval(system, "SELF == U"), "1");
    // The request adds where it went to the service's text.
    EXPECT_EQ(Eval(system, "strsub(ERR, 1, 15)"), "no such avatar ");
    // Through the receiver's own package, as a request would deliver it.
    RunOk(system, "U.PixAvManClientXmlUser:onAvManClientXmlUserError(nil, nil)");
    EXPECT_EQ(Eval(system, "ERR"), "nil");
    RunOk(system, "U.PixAvManClientXmlUser:onAvManClientXmlUserError(nil, 'late')");
    EXPECT_EQ(Eval(system, "ERR"), "late");
}

TEST_F(AvManClientBindings, AReceiverWithoutAFunctionFallsToGlobals)
{
    RunOk(system, "V = DeriveFromPixAvManClientXmlUser({})\n"
                  "function onAvManClientXmlUserError(request, text) GLOBAL = tolua.type(request) .. ',' .. text end");
    auto* user = static_cast<PixAvManClientXmlUser*>(static_cast<void*>(system->getGlobal("V").get("PixAvManClientXmlUser")));
    ASSERT_NE(user, nullptr);
    RecordingOutcome standIn;  // any address stands for the request: the trampoline only hands it on
    auto* request = reinterpret_cast<PixRequest*>(&standIn);
    user->onAvManClientXmlUserError(request, u"gone");
    EXPECT_EQ(Eval(system, "GLOBAL"), "PixRequest,gone");
    TestLogCapture log;
    user->onAvManClientXmlUserResult(request, nullptr);
    EXPECT_EQ(log.count(u"onAvManClientXmlUserResult"), 1);
    EXPECT_EQ(Eval(system, "tolua.type(V.OrigLuaTrampForPixAvManClientXmlUser)"), "LuaTrampForPixAvManClientXmlUser");
}

// Records what the bindings pass, without a service.
class RecordingRequest final : public PixAvManClient
{
public:
    void setAvManDoid(u64 doid) override { avManDoid = doid; }
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64) override {}
    void setUrl(const WChar* u) override { url = u ? std::u16string(u) : u"<null>"; }
    void setXmlUserOwnsXmlResult(bool owns) override { ownsResult = owns; }
    void setZivozDoid(u64 doid) override { zivozDoid = doid; }
    void setAuthDoid(u64 doid) override { authDoid = doid; }
    void setMethod(int m) override { method = m; }
    void setUseSsl(bool on) override { useSsl = on; }
    void setTimeout(double s) override { timeout = s; }
    void setService(const WChar* s) override { service = s; }
    void setCommand(const WChar* c) override { command = c; }
    void setTbufChain(PoTbufChain*) override {}
    void setContinuousMode(bool on) override { continuous = on; }
    void setXmlUser(PixAvManClientXmlUser*) override {}
    void setTbufChainUser(PixAvManClientTbufChainUser*) override {}
    PoxHttpQuery* httpQuery() override { return &query; }
    PixRequest* avManClientRequest() override { return nullptr; }
    PixTaskRequest* avManClientTaskRequest() override { return nullptr; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}

    u64 avManDoid = 0, zivozDoid = 0, authDoid = 0;
    std::u16string url, service, command;
    bool ownsResult = false, useSsl = false, continuous = false;
    int method = 0;
    double timeout = 0;
    PoxHttpQuery query;
};

TEST_F(AvManClientBindings, NumbersFlagsAndRequiredTexts)
{
    RecordingRequest request;
    system->setGlobalUserType("Q", &request, "PixAvManClient");
    RunOk(system, "Q:setTimeout(1.5); Q:setMethod(2.9); Q:setAuthDoid(9007199254740993); Q:setZivozDoid(-1)\n"
                  "Q:setAvManDoid(7.8); Q:setUseSsl(1); Q:setXmlUserOwnsXmlResult(nil); Q:setContinuousMode(0)\n"
                  "Q:setUrl('http://h/x'); Q:setService('svc'); Q:setCommand('cmd')");
    EXPECT_EQ(request.timeout, 1.5);
    EXPECT_EQ(request.method, 2);
    EXPECT_EQ(request.authDoid, u64{1} << 53);
    EXPECT_EQ(request.zivozDoid, ~u64{0});
    EXPECT_EQ(request.avManDoid, 7u);
    EXPECT_TRUE(request.useSsl);
    EXPECT_FALSE(request.ownsResult);
    EXPECT_FALSE(request.continuous);
    EXPECT_EQ(request.url, u"http://h/x");
    EXPECT_EQ(request.service, u"svc");
    EXPECT_EQ(request.command, u"cmd");
    EXPECT_EQ(Eval(system, "tolua.type(Q:httpQuery())"), "PoxHttpQuery");
    const struct
    {
        const char* call;
        const char* error;
    } refused[] = {
        {"Q:setService(nil)", "invalid 'service' in function 'setService' in func toluaI_PiAvManClient_PixAvManClient_setService00"},
        {"Q:setCommand(nil)", "invalid 'command' in function 'setCommand' in func toluaI_PiAvManClient_PixAvManClient_setCommand00"},
        {"Q:setUrl({})", "error in function 'setUrl'. in func toluaI_PiAvManClient_PixAvManClient_setUrl00\n"
                         "     argument #2 is 'table'; 'string' expected.\n"},
        {"Q.setTimeout(nil, 1)", "invalid 'self' in function 'setTimeout' in func toluaI_PiAvManClient_PixAvManClient_setTimeout00"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(ErrorOf(system, r.call), r.error) << r.call;
    EXPECT_EQ(request.service, u"svc");
    EXPECT_EQ(request.command, u"cmd");
    RunOk(system, "Q:setUrl(nil)");
    EXPECT_EQ(request.url, u"<null>");
}

TEST_F(AvManClientBindings, TheFactorysSettingsAndItsMaker)
{
    RunOk(system, "F = NewAvManClientFactory(); F:setDefaultAuthDoid(9007199254740993); D = F:defaultAuthDoid()\n"
                  "F:setNullHostAddrIsLocal(1); F:setEventQueue(nil)");
    EXPECT_EQ(Eval(system, "D == 9007199254740992"), "1");
    EXPECT_EQ(Eval(system, "tolua.type(F)"), "PoxAvManClientFactory");
    auto* made = static_cast<PoxAvManClientFactory*>(static_cast<void*>(system->getGlobal("F")));
    EXPECT_EQ(made->defaultAuthDoid(), u64{1} << 53);
    made->deleteMe();
    EXPECT_EQ(ErrorOf(system, "NewAvManClientFactory(1)"),
              "error in function 'NewAvManClientFactory'. in func toluaI_PoAvManClientFactory_NewAvManClientFactory00\n"
              "     argument #1 is 'number'; '[no object]' expected.\n");
}

TEST(AvManClientPackages, CloseRemovesTheGlobals)
{
    ExpectClosesRemove({"PiAvManClient", "PiAvManClientXmlUser", "PoAvManClientFactory", "LuaTrampForPixAvManClientXmlUser"},
                       {"PixAvManClient", "castToPixAvManClient", "PixAvManClientXmlUser", "castToPixAvManClientXmlUser",
                        "PoxAvManClientFactory", "castToPoxAvManClientFactory", "NewAvManClientFactory",
                        "DeriveFromPixAvManClientXmlUser", "DeleteTrampPixAvManClientXmlUser"});
}

}  // namespace
