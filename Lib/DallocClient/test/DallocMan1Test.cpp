// The allocation client against an in-process fake "dalloc" service.
#include "DallocClient/PoxDallocMan1.h"

#include "AvManFakes.h"
#include "Env/PoxHashingEnvironment.h"
#include "Inet/InetAddr.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome final : PixDallocManRequestUser
{
    void onDallocManRequestResult(PixRequest*, u64 d) override
    {
        ++results;
        doid = d;
    }
    void onDallocManRequestError(PixRequest*, const WChar* text) override
    {
        ++errors;
        error = NarrowText(text);
    }
    int results = 0;
    int errors = 0;
    u64 doid = 0;
    std::string error;
};

class DallocTest : public ::testing::Test
{
protected:
    DallocTest()
    {
        avMan.setAvManSessionFactory(u"dalloc", &dalloc);
        avMan.addresses.push_back(kHome);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setDobHomeService(&home);
        factory->setAvMan(&avMan);
        henv = NewHashingEnvironment();
        env = henv->environment();
        man = NewDallocMan1();
        env->setVariable(GetStringId(u"dallocMan"), man->castToPixDallocMan(), true);
        man->setAvManClientFactory(factory);
        man->setEnvironment(env);
        man->setTrusted(false);
        man->setRunMode(RunModeOperating);
        face = static_cast<PixDallocMan*>(env->variable(GetStringId(u"dallocMan")));
    }
    ~DallocTest() override
    {
        man->deleteMe();
        henv->deleteMe();
        factory->deleteMe();
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }
    std::string query(size_t i = 0) { return NarrowText(dalloc.calls.at(i).query.c_str()); }

    static inline const u64 kHome = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
    VirtualQueue vq;
    FakeDobHome home;
    FakeAvMan avMan;
    FakeAvManService dalloc{u"dalloc"};
    PoxAvManClientFactory* factory;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    PoxDallocMan1* man;
    PixDallocMan* face;
    Outcome outcome;
};

TEST_F(DallocTest, CreateDobSendsItsValuesAndAnswersTheDoid)
{
    dalloc.answer = u"<Answer><Result>1</Result><Success>1</Success><Doid>98765</Doid></Answer>";
    env->setIntegerVariable(GetStringId(u"pilotDoid"), 4242);
    DallocPosition at;
    at.mode = 1;
    at.layer = 3;
    at.x = 1.5;
    at.y = -2;
    at.z = 0.25;
    PixRequest* r = face->newCreateDobRequest(GetStringId(u"avatar.chair"), &at, 77, 88, &outcome);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(man->outstandingRequests(), 1);
    r->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 1u);
    EXPECT_EQ(dalloc.calls[0].command, u"createdob");
    EXPECT_EQ(dalloc.calls[0].authDoid, 4242u);
    const std::string q = query();
    EXPECT_EQ(q.rfind("transactionid=0&clide=avatar.chair&posm=1&layer=3&posx=", 0), 0u) << q;
    EXPECT_NE(q.find("&ownerdoid=77&suggesteddobhome=88"), std::string::npos) << q;
    EXPECT_EQ(q.find("posd"), std::string::npos);
    EXPECT_EQ(outcome.results, 1);
    EXPECT_EQ(outcome.doid, 98765u);
    EXPECT_EQ(man->outstandingRequests(), 0);
}

TEST_F(DallocTest, APositionByDoidSendsPosD)
{
    man->setRunMode(RunModeReboot);
    man->setAvManClientFactory(factory);
    man->setEnvironment(env);
    man->setTrusted(true);
    man->setRunMode(RunModeOperating);
    DallocPosition at;
    at.mode = 2;
    at.layer = 1;
    at.doid = 555;
    face->newCreateDobRequest(GetStringId(u"x"), &at, 0, 0, &outcome)->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 1u);
    EXPECT_EQ(dalloc.calls[0].authDoid, 1u);
    const std::string q = query();
    EXPECT_NE(q.find("posm=2&layer=1&posd=555"), std::string::npos) << q;
    EXPECT_EQ(q.find("posx"), std::string::npos);
}

TEST_F(DallocTest, ErrorTextPrecedence)
{
    struct Case
    {
        const char16_t* answer;
        const char* error;
    };
    const Case cases[] = {
        {u"<A><Success>1</Success></A>", "No doid sent in result"},
        {u"<A><Success>0</Success><Doid>5</Doid></A>", "Server unspecified error"},
        {u"<A><Success>0</Success><Doid>5</Doid><Error>class unknown</Error></A>", "class unknown"},
        {u"<A><Success>0</Success><Error>quota</Error></A>", "quota"},
    };
    for (const Case& c : cases) {
        Outcome o;
        dalloc.answer = c.answer;
        face->newCreateDobRequest(GetStringId(u"x"), nullptr, 0, 0, &o)->startRequest();
        settle();
        EXPECT_EQ(o.results, 0);
        EXPECT_EQ(o.errors, 1);
        EXPECT_EQ(o.error, c.error);
    }
}

TEST_F(DallocTest, AFailedRequestIsLoggedAndReported)
{
    dalloc.errorText = u"dalloc is down";
    TestLogCapture log(u"DallocClient");
    face->newCreateDobRequest(GetStringId(u"x"), nullptr, 0, 0, &outcome)->startRequest();
    settle();
    EXPECT_EQ(outcome.errors, 1);
    // The request's own failure text, as the request reports it.
    EXPECT_EQ(outcome.error.rfind("dalloc is down", 0), 0u);
    EXPECT_EQ(log.count(u"DallocManRequest::onAvManClientXmlUserError - error: 'dalloc is down", 3), 1);
}

TEST_F(DallocTest, FilesGoAsTheXmlQueryValue)
{
    dalloc.answer = u"<A><Success>1</Success><Doid>9</Doid></A>";
    PixDallocManRequest* r = face->newCreateDobRequest();
    r->setUser(&outcome);
    PoXmlElement* replaced = NewXmlElement_(__FILE__, __LINE__);
    replaced->setTag(u"ignored");
    r->setXml(replaced);
    replaced->deleteMe();
    for (const char* text : {"one", "two"}) {
        PoTbufChain* chain = MakeTbufChain(NewTbuf());
        std::copy(text, text + 3, chain->extend(3, TBUF_HERE));
        r->addFile(text[0] == 'o' ? u"a.txt" : u"b.txt", chain);
    }
    r->request()->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 1u);
    PoxHttpQuery q;
    q.setQueryString(dalloc.calls[0].query.c_str());
    EXPECT_EQ(NarrowText(q.value(u"xml")),
              "<files><file><fname>a.txt</><fdata>b25l</></><file><fname>b.txt</><fdata>dHdv</></></>");
    EXPECT_EQ(outcome.doid, 9u);
}

TEST_F(DallocTest, BodiesFromXmlAndEditorProperties)
{
    PixDallocManRequest* r = face->newCreateDobRequest();
    r->setUser(&outcome);
    PoXmlElement* body = NewXmlElement_(__FILE__, __LINE__);
    body->setTag(u"b\u00e9");
    r->setBodyXml(body);
    body->deleteMe();
    r->request()->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 1u);
    EXPECT_EQ(dalloc.calls[0].body, "<b\xC3\xA9></>");

    PixDallocManRequest* e = face->newCreateDobRequest();
    e->setUser(&outcome);
    EdpropValue v;
    v.type = EdpropTypeUint64;
    v.uint64 = 7;
    e->edpropSink()->writeEdprop(u"/size", v, 0);
    e->request()->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 2u);
    EXPECT_EQ(dalloc.calls[1].body.rfind("<edprops><WAVP>", 0), 0u) << dalloc.calls[1].body;
    EXPECT_NE(dalloc.calls[1].body.find("/size"), std::string::npos);
}

TEST_F(DallocTest, NotOperatingMakesNoFiveValueRequest)
{
    man->setRunMode(RunModeReboot);
    EXPECT_EQ(face->newCreateDobRequest(GetStringId(u"x"), nullptr, 0, 0, &outcome), nullptr);
    // The manager forgot its factory: requests made meanwhile fail when started.
    PixDallocManRequest* r = face->newCreateDobRequest();
    ASSERT_NE(r, nullptr);
    r->setUser(&outcome);
    r->setOwnerDoid(5);
    r->request()->startRequest();
    EXPECT_EQ(outcome.error, "No request factory");
    RecordingOutcome o;
    PixTaskRequest* oid = face->newAllocateOidRequest(nullptr);
    oid->setRequester(&o);
    oid->startRequest();
    EXPECT_EQ(o.error, "No request factory");
    EXPECT_TRUE(dalloc.calls.empty());
}

TEST_F(DallocTest, WithoutPilotDoidTheAuthDoidIsZero)
{
    face->newCreateDobRequest(GetStringId(u"x"), nullptr, 0, 0, &outcome)->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 1u);
    EXPECT_EQ(dalloc.calls[0].authDoid, 0u);
}

TEST_F(DallocTest, CancelTellsNothingAndReleasesTheClient)
{
    dalloc.hold = true;
    PixRequest* started = face->newCreateDobRequest(GetStringId(u"x"), nullptr, 0, 0, &outcome);
    started->startRequest();
    settle();
    ASSERT_EQ(dalloc.held.size(), 1u);
    started->cancelRequest();
    settle();
    EXPECT_EQ(dalloc.cancels, 1);
    face->newCreateDobRequest(GetStringId(u"y"), nullptr, 0, 0, &outcome)->cancelRequest();
    EXPECT_EQ(man->outstandingRequests(), 0);
    EXPECT_EQ(outcome.results + outcome.errors, 0);
}

TEST_F(DallocTest, RequestsOutliveAForgettingManager)
{
    dalloc.hold = true;
    dalloc.answer = u"<A><Success>1</Success><Doid>3</Doid></A>";
    face->newCreateDobRequest(GetStringId(u"x"), nullptr, 0, 0, &outcome)->startRequest();
    settle();
    man->setRunMode(RunModeReboot);
    EXPECT_EQ(man->outstandingRequests(), 0);
    man->deleteMe();
    man = NewDallocMan1();
    dalloc.answerHeld();
    settle();
    EXPECT_EQ(outcome.doid, 3u);
}

TEST_F(DallocTest, AllocateOid)
{
    struct Case
    {
        const char16_t* answer;
        int completes;
        int code;
        const char* error;
        u64 oid;
    };
    const Case cases[] = {
        {u"<Answer><Result>1</Result><Oid>123456</Oid></Answer>", 1, 0, "", 123456},
        {u"<Answer><Result>1</Result><Oid>0</Oid></Answer>", 0, 0, "Could not allocate an oid for the GroupId", 0},
        {u"<Answer><Result>1</Result></Answer>", 0, 0, "Could not allocate an oid for the GroupId", 0},
        {u"<Answer><Result>0</Result><ErrorCode>17</ErrorCode><ErrorDetails>no ids</ErrorDetails></Answer>", 0, 17,
         "no ids", 0},
    };
    for (const Case& c : cases) {
        dalloc.answer = c.answer;
        u64 oid = 99;
        RecordingOutcome o;
        PixTaskRequest* r = face->newAllocateOidRequest(&oid);
        r->setRequester(&o);
        r->startRequest();
        settle();
        EXPECT_EQ(o.completes, c.completes) << NarrowText(c.answer);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.error, c.error);
        if (c.completes == 1) {
            EXPECT_EQ(oid, c.oid);
        }
    }
    ASSERT_FALSE(dalloc.calls.empty());
    EXPECT_EQ(dalloc.calls[0].command, u"allocateOid");
    EXPECT_EQ(dalloc.calls[0].authDoid, 1u);
}

TEST_F(DallocTest, AllocateOidCancelledBeforeOrAfterItsStart)
{
    u64 oid = 0;
    RecordingOutcome o;
    PixTaskRequest* unstarted = face->newAllocateOidRequest(&oid);
    unstarted->setRequester(&o);
    unstarted->cancelRequest();
    dalloc.hold = true;
    PixTaskRequest* started = face->newAllocateOidRequest(&oid);
    started->setRequester(&o);
    started->startRequest();
    settle();
    started->cancelRequest();
    settle();
    EXPECT_EQ(o.completes + o.errors, 0);
}

TEST_F(DallocTest, DeleteOidGoesToTheObjectsHomeAndReadsSuccess)
{
    struct Case
    {
        const char16_t* answer;
        int completes;
        const char* error;
    };
    const Case cases[] = {
        {u"<Answer><Result>1</Result><Success>1</Success></Answer>", 1, ""},
        {u"<Answer><Result>1</Result><Success>0</Success><Error>not yours</Error></Answer>", 0, "not yours"},
        {u"<Answer><Result>1</Result></Answer>", 0, "Unknown error occurred."},
    };
    home.homes[4711] = kHome;
    for (const Case& c : cases) {
        dalloc.answer = c.answer;
        RecordingOutcome o;
        PixTaskRequest* r = face->newDeleteOidRequest(4711, true);
        r->setRequester(&o);
        r->startRequest();
        settle();
        EXPECT_EQ(o.completes, c.completes) << NarrowText(c.answer);
        EXPECT_EQ(o.errors, 1 - c.completes);
        EXPECT_EQ(o.error, c.error);
    }
    ASSERT_EQ(dalloc.calls.size(), 3u);
    EXPECT_EQ(dalloc.calls[0].command, u"deleteOid");
    EXPECT_EQ(dalloc.calls[0].authDoid, 1u);
    EXPECT_EQ(dalloc.calls[0].query, u"oid=4711&isdob=1");
    ASSERT_FALSE(home.lookups.empty());
    EXPECT_EQ(home.lookups[0].first, 4711u);

    // A plain oid; an oid without a home fails without reaching the service.
    home.homes[99] = kHome;
    RecordingOutcome plain;
    PixTaskRequest* r = face->newDeleteOidRequest(99, false);
    r->setRequester(&plain);
    r->startRequest();
    settle();
    ASSERT_EQ(dalloc.calls.size(), 4u);
    EXPECT_EQ(dalloc.calls[3].query, u"oid=99&isdob=0");
    RecordingOutcome homeless;
    r = face->newDeleteOidRequest(12345, true);
    r->setRequester(&homeless);
    r->startRequest();
    settle();
    EXPECT_EQ(dalloc.calls.size(), 4u);
    EXPECT_EQ(homeless.errors, 1);
}

TEST_F(DallocTest, DeleteOidCancelledWhileOut)
{
    home.homes[4711] = kHome;
    dalloc.hold = true;
    RecordingOutcome o;
    PixTaskRequest* r = face->newDeleteOidRequest(4711, true);
    r->setRequester(&o);
    r->startRequest();
    settle();
    ASSERT_EQ(dalloc.held.size(), 1u);
    r->cancelRequest();
    settle();
    EXPECT_EQ(dalloc.cancels, 1);
    EXPECT_EQ(o.completes + o.errors, 0);
}

}  // namespace
