// Data-driven messages, the senders and the synchronous question against a fake "message"
// service; the static-data service's commands.
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "SysMesgMessage/SysMesgServerSender.h"
#include "SysMesgMessage/SysMesgSyncHelpers.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeXmlSource.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "LocalServices.h"
#include "SysMesgTestRows.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

std::string N(const WChar* text) { return text == nullptr ? "<null>" : NarrowText(text); }
std::string N(const std::u16string& text) { return NarrowText(text.c_str()); }
std::string UrlQueryEncodeText(const WChar* text) { return NarrowText(UrlQueryEncode(text, 0)); }

_dataDrivenSysMesgHandle* Gift()
{
    // Registered once per process and shared by the tests. Loaded row values live in the handle
    // and outlast a test, so a test that depends on them must load its own row first.
    static _dataDrivenSysMesgHandle* h =
        RegisterDataDrivenSysMesg(u"TestGift", u"A gift arrived", u"item=%s&from=%s");
    return h;
}

class SysMesgSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local.serve(&message);
        local.serve(&sound);
        // The recipients used by the tests, 42 and 43, are homed in this process, where the fake
        // services are.
        local.homeHere({42, 43});
        sender = NewSysMesgServerSender();
        sender->setAvManClientFactory(factory);
    }
    void TearDown() override { sender->deleteMe(); }
    void settle() { local.settle(); }
    int onFiber(std::function<WaitResult(PixFiber*)> body) { return local.onFiber(std::move(body)); }
    void loadGiftRow(const std::u16string& extra)
    {
        // The name has to be registered before the load, so that the row finds a handle to fill.
        Gift();
        LoadSysMesgRows(u"<Row><SHORTNAME>TestGift</SHORTNAME><TIMEOUT>45.7</TIMEOUT><ENABLED>1</ENABLED>" + extra +
                        u"</Row>");
    }

    // Must stay the first member: factory, fibers and outcome below are initialised from it, and
    // members are built in declaration order.
    LocalServices local;
    FakeAvManService message{u"message"};
    FakeAvManService sound{u"soundMessage"};
    PoxAvManClientFactory* const factory = local.factory;
    PixScheduler* const fibers = local.fibers;
    const RecordingOutcome& outcome = local.outcome;
    PoxSysMesgServerSender* sender = nullptr;
};

TEST_F(SysMesgSenderTest, PlainMessagesAndDelays)
{
    PixSysMesgSender* s = sender->sysMesgSender();
    s->sendSysMesg(42, 0, u"Hello there");
    s->sendSysMesgWithDelay(43, 9, u"later", 2.5);
    settle();
    // A fatal check, because the lines below index the list. The same guard precedes the indexed
    // reads in the other tests.
    ASSERT_EQ(message.calls.size(), 2u);
    EXPECT_EQ(N(message.calls[0].command), "add");
    EXPECT_EQ(message.calls[0].authDoid, 1u);
    EXPECT_EQ(N(message.calls[0].query), "doid=42&initiatordoid=1&messagetype=0&text=Hello+there");
    // The delay field is present only for the delayed send, with six decimals. The initiator is 1
    // though neither call names one.
    EXPECT_EQ(N(message.calls[1].query), "doid=43&initiatordoid=1&messagetype=9&text=later&delaysending=2.500000");
}

TEST_F(SysMesgSenderTest, GuiCommandQuestionsOfferCancelAsTheDefaultSecondAnswer)
{
    PixSysMesgSender* s = sender->sysMesgSender();
    s->sendGuiCommand(42, u"Go?", u"teleport", u"Yes", true, 20, 0.0, nullptr, nullptr);
    PoxHttpQuery command;
    command.setValue(u"cmd", u"open", true);
    // The command is itself a query, cmd=open, so its equals sign must be encoded to %3d to stay
    // inside answercmd0. It travels as command type 4, the plain text command above as type 3. The
    // delay of 1.0 is sent, while the 0.0 above leaves the field out.
    s->sendGuiCommandFullQuery(42, u"Open?", &command, u"Open", true, 10, 1.0, 12);
    settle();
    ASSERT_EQ(message.calls.size(), 2u);
    const std::string cancel = UrlQueryEncodeText(GuiConstantsCommonWordCancel.text());
    EXPECT_EQ(N(message.calls[0].query),
              "doid=42&initiatordoid=1&messagetype=0&text=Go%3f&timeout=20&answer0=Yes&answercmdtype0=3&"
              "answercmd0=teleport&answer1=" + cancel);
    EXPECT_EQ(N(message.calls[1].query),
              "doid=42&initiatordoid=1&messagetype=12&text=Open%3f&timeout=10&delaysending=1.000000&answer0=Open&"
              "answercmdtype0=4&answercmd0=cmd%3dopen&answer1=" + cancel);
}

TEST_F(SysMesgSenderTest, DataDrivenMessageBeforeItsRowIsLoggedAndNotSent)
{
    // No row here uses this name, so the handle stays uninitialised whatever order the tests run
    // in.
    _dataDrivenSysMesgHandle* h = RegisterDataDrivenSysMesg(u"TestNeverLoaded", u"never", u"");
    TestLogCapture log(u"SysMesgMessage");
    PixSysMesgSender* s = sender->sysMesgSender();
    s->sendDataDrivenSysMesg(h, s->messageBodyFormatter(h), 42, 7, 0);
    settle();
    EXPECT_TRUE(message.calls.empty());
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_EQ(N(log.lines[0].message), "tag=bc11d49a GenerateDataDrivenSysMesgMessage asked to send uninitialized message.\n");
    EXPECT_NE(N(log.lines[1].message).find("data_driven_sysmesg.en.xml for message named 'TestNeverLoaded'"),
              std::string::npos);
}

TEST_F(SysMesgSenderTest, DataDrivenMessageSendsItsAnswersWithEncodedCommands)
{
    loadGiftRow(u"<Response><RESPONSETEXT>Accept</RESPONSETEXT><RESPONSETYPE>2</RESPONSETYPE>"
                u"<RESPONSECOMMAND>give?item=$item</RESPONSECOMMAND></Response>"
                u"<Response><RESPONSETEXT>Look</RESPONSETEXT><RESPONSETYPE>3</RESPONSETYPE>"
                u"<RESPONSECOMMAND>show $item</RESPONSECOMMAND></Response>");
    _dataDrivenSysMesgHandle* h = Gift();
    EXPECT_TRUE(h->initialised);
    EXPECT_EQ(h->timeout, 45.7);
    PixSysMesgSender* s = sender->sysMesgSender();
    DataDrivenFormatter* f = s->messageBodyFormatter(h);
    // The ampersand and equals sign would split a query if they were inserted raw, so this value
    // exercises the escaping of both command types.
    f->setArg(u"item", u"Hat&key=1");
    f->setArg(u"from", u"Bo");
    s->sendDataDrivenSysMesg(h, f, 42, 7, 0);
    settle();
    ASSERT_EQ(message.calls.size(), 1u);
    // The type 2 command encodes the argument as Hat%26key%3d1, and encoding the whole field again
    // turns each % into %25. The type 3 command puts a backslash before & and = instead, which the
    // field encoding turns into %5c%26 and %5c%3d. The timeout of 45.7 is cut to 45, not rounded.
    // The body shows a placeholder because no text was loaded for it.
    EXPECT_EQ(N(message.calls[0].query),
              "doid=42&initiatordoid=7&messagetype=0&"
              "text=*NO+DATA*%3a+System+Message+Body%3a+TestGift&timeout=45&"
              "answer0=Accept&answercmdtype0=2&answercmd0=give%3fitem%3dHat%2526key%253d1&"
              "answer1=Look&answercmdtype1=3&answercmd1=show+Hat%5c%26key%5c%3d1");

    // A record made directly: slot 2 stays empty.
    DataDrivenFormatter* g = s->messageBodyFormatter(h);
    SysMesgMessage* m = GenerateDataDrivenSysMesgMessage(h, g, 0);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->timeoutSeconds, 45u);
    EXPECT_EQ(m->possibleResponses[2], nullptr);
    // This formatter was given no arguments, so $item becomes (null) and does not stop the record
    // from being made.
    EXPECT_EQ(N(m->possibleResponseCommands[0]), "give?item=(null)");
    delete m;
}

TEST_F(SysMesgSenderTest, DisabledMessagesAreNotSent)
{
    loadGiftRow(u"");
    // The first load enables the message, so the null below comes from this second row. The handle
    // then stays disabled until another row enables it.
    LoadSysMesgRows(u"<Row><SHORTNAME>TestGift</SHORTNAME><ENABLED>0</ENABLED></Row>");
    EXPECT_EQ(GenerateDataDrivenSysMesgMessage(Gift(), new DataDrivenFormatter, 0), nullptr);
}

TEST_F(SysMesgSenderTest, EnvironmentHelpersUseTheEnvironmentsSender)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    // The environment has no sender yet, so this post is dropped. The null text below is dropped
    // too, which leaves one call in all.
    SysMesgPostLocalSystemMessage(env, u"nobody hears");
    SetSysMesgSender(env, sender->sysMesgSender());
    SysMesgPostLocalSystemMessage(env, u"local");
    SysMesgPostLocalSystemMessage(env, nullptr);
    settle();
    store->deleteMe();
    // A doid of 0 goes to the process's own service host.
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(N(message.calls[0].query), "doid=0&initiatordoid=1&messagetype=0&text=local");
}

TEST_F(SysMesgSenderTest, SoundMessages)
{
    PoxSysMesgSoundServerSender* soundSender = NewSysMesgSoundServerSender();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    soundSender->setEnvironment(env);
    soundSender->sysMesgSoundSender()->sendSoundMessage(42, StringId(u"ding.wav"), 0.5);
    // Set after the sound sender received its environment, yet the last send works: the factory is
    // looked up when sending, not when the environment is set.
    SetAvManClientFactory(env, factory);
    // Unlike a text message, a sound for doid 0 is dropped, as is one with an empty file name.
    // Only the last of the four sends reaches the service.
    soundSender->sysMesgSoundSender()->sendSoundMessage(0, StringId(u"ding.wav"), 0.5);
    soundSender->sysMesgSoundSender()->sendSoundMessage(42, StringId(), 0.5);
    soundSender->sysMesgSoundSender()->sendSoundMessage(42, StringId(u"ding.wav"), 0.5);
    settle();
    // The sender reads from the environment, so it is released before the store that owns it.
    soundSender->deleteMe();
    store->deleteMe();
    ASSERT_EQ(sound.calls.size(), 1u);
    EXPECT_EQ(N(sound.calls[0].command), "play");
    EXPECT_EQ(N(sound.calls[0].query), "doid=42&filename=ding.wav&volume=0.500000");
}

TEST_F(SysMesgSenderTest, SynchronousQuestionReturnsTheAnswer)
{
    message.answer = u"<Answer><Result>2</Result></Answer>";
    u64 result = 0;
    // The question waits for its reply, so it has to run on a fiber.
    EXPECT_EQ(onFiber([&](PixFiber* f) {
                  return SysMesgSyncSendSysMessageAndReturnResponse(f, factory, 42, u"Trade?", u"Yes", u"No", &result);
              }),
              WaitResultCompleted);
    EXPECT_EQ(result, 2u);
    ASSERT_EQ(message.calls.size(), 1u);
    // The caller passes neither type 5 nor the timeout of 30; the helper supplies both.
    EXPECT_EQ(N(message.calls[0].query),
              "doid=42&initiatordoid=1&messagetype=5&timeout=30&text=Trade%3f&answer0=Yes&answercmdtype0=0&"
              "answer1=No&answercmdtype1=0");

    message.answer = u"<Answer><Other>2</Other></Answer>";
    EXPECT_EQ(onFiber([&](PixFiber* f) {
                  return SysMesgSyncSendSysMessageAndReturnResponse(f, factory, 42, u"Trade?", u"Yes", u"No", &result);
              }),
              WaitResultCompleted);
    // A reply without a Result element still completes the wait. The earlier 2 is overwritten with
    // 1 and the problem shows only in the recorded error, so the wait result alone does not prove
    // that an answer arrived.
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(outcome.error, "No result element returned from SysMesgService");
}

// The static-data service's commands, run in process.
class StaticDataServiceTest : public SysMesgSenderTest
{
protected:
    // Registers the service's sessions under the given name, sends it one command and settles.
    // Each call uses a new requester, so the counts in the returned outcome belong to that command
    // alone.
    RecordingOutcome call(PixStaticDataServiceFactory* service, const WChar* name, const WChar* command,
                          std::string* text)
    {
        service->configureStaticData(fibers);
        local.avMan.setAvManSessionFactory(name, service->staticDataSessionFactory());
        RecordingOutcome requester;
        PoTbufChain* bound = MakeTbufChain(0, TBUF_HERE);
        PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
        c->setService(name);
        c->setCommand(command);
        c->bindTbufChain(bound);
        // The requester is a local object, so the request must finish in settle() before this
        // method returns.
        c->avManClientTaskRequest()->setRequester(&requester);
        c->avManClientRequest()->startRequest();
        settle();
        *text = Utf16ChainText(bound);
        // The chain still belongs to this method after the request, and its text has been copied
        // out by now.
        TbufChainDelete(bound, TBUF_HERE);
        return requester;
    }
};

TEST_F(StaticDataServiceTest, ListAndReload)
{
    Gift();
    PixStaticDataServiceFactory* service = NewSysMesgMessageServiceFactory();
    std::string text;
    RecordingOutcome r = call(service, u"SysMesgMessage", u"listStaticData", &text);
    EXPECT_EQ(r.completes, 1) << r.error;
    // rfind with position 0 matches only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("<RegisteredData>", 0), 0u) << text;
    EXPECT_NE(text.find("<DataDrivenSysMesg><SHORTNAME>TestGift</SHORTNAME><Description>A gift arrived</Description>"
                        "<MessageBodyHandle>"),
              std::string::npos)
        << text;

    // Without an XML source a reload ends in an error, while the listing above worked.
    r = call(service, u"SysMesgMessage", u"reloadStaticData", &text);
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.error.find("This service does not support the reload command."), std::string::npos) << r.error;

    FakeXmlSource source;
    source.document = u"<Rows><Row><SHORTNAME>TestGift</SHORTNAME><TIMEOUT>9</TIMEOUT></Row></Rows>";
    // The service is given a pointer to the local source, so it is deleted at the end of the test
    // while the source still exists.
    service->setXmlSource(&source);
    service->setXmlSourceName(u"/Resources/Messages/data_driven_sysmesg.en.xml");
    r = call(service, u"SysMesgMessage", u"reloadStaticData", &text);
    EXPECT_EQ(r.completes, 1) << r.error;
    EXPECT_EQ(N(source.key_), "/Resources/Messages/data_driven_sysmesg.en.xml");
    EXPECT_EQ(text, "<StaticData><LoadedStaticData><Row><SHORTNAME>TestGift</SHORTNAME><TIMEOUT>9</TIMEOUT></Row>"
                    "</LoadedStaticData></StaticData>");
    // The reload updates the handle that was already registered, so holders of the pointer see the
    // new timeout.
    EXPECT_EQ(Gift()->timeout, 9.0);
    service->deleteMe();
}

TEST_F(StaticDataServiceTest, ReloadWithoutSourceIsRefused)
{
    PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
    std::string text;
    RecordingOutcome r = call(service, u"DataDrivenSprintf", u"reloadStaticData", &text);
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.error.find("This service does not support the reload command."), std::string::npos) << r.error;
    // The refused reload leaves the service usable: a listing still completes.
    r = call(service, u"DataDrivenSprintf", u"listStaticData", &text);
    EXPECT_EQ(r.completes, 1);
    EXPECT_NE(text.find("<SprintfHandle><DDSHASH>"), std::string::npos);
    service->deleteMe();
}

}  // namespace
