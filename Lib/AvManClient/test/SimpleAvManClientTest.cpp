// The simple service client and the service-backed XML source, over the in-process path.
#include "AvManClient/SimpleAvManClient.h"
#include "AvManClient/XmlSourceAvMan.h"

#include "AvManFakes.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Inet/InetAddr.h"
#include "LambdaFiberTask.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Narrows text for comparisons and failure messages: a character of 128 or above becomes '?', and
// a null pointer gives an empty string.
std::string N(const WChar* text)
{
    std::string out;
    for (const WChar* p = text; p != nullptr && *p; ++p)
        out += *p < 128 ? static_cast<char>(*p) : '?';
    return out;
}

class SimpleClientTest : public ::testing::Test
{
protected:
    // The fiber scheduler runs on the clock of the virtual queue, so fibers and service requests
    // share one time.
    void SetUp() override
    {
        avMan.setAvManSessionFactory(u"svc", &service);
        factory = NewAvManClientFactory();
        factory->setEventQueue(vq.queue());
        factory->setAvMan(&avMan);
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
    }
    // The fibers go first, since a body on a fiber may still hold a client made from the factory.
    void TearDown() override
    {
        fibers->deleteMe();
        factory->deleteMe();
    }
    // Starts the client's request and lets it finish.
    void run(SimpleAvManClient& client, const WChar* service, const WChar* command, const WChar* query, u64 host,
             RecordingOutcome* outcome)
    {
        PixTaskRequest* r = client.execute(service, command, query, host);
        // The requester has to be in place before the start, or an early outcome would have
        // nowhere to go.
        r->setRequester(outcome);
        r->startRequest();
        settle();
    }
    // One event may queue another for the same moment. Five rounds let such chains run out while
    // the virtual time stands still.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }
    // Runs body on a fiber until it ends; the fiber's outcome goes to outcome.
    void onFiber(std::function<void(PixFiber*)> body, RecordingOutcome* outcome)
    {
        PixTaskRequest* fiber = fibers->newFiber(new LambdaFiberTask(std::move(body)));
        fiber->setRequester(outcome);
        fiber->startRequest();
        settle();
    }

    // The queue and the fakes are members, so they outlive the factory and the scheduler, which
    // TearDown() deletes.
    VirtualQueue vq;
    FakeAvMan avMan;
    FakeAvManService service{u"svc"};
    PoxAvManClientFactory* factory = nullptr;
    PixScheduler* fibers = nullptr;
};

// The answer also holds a Result element that no binding asks for, and it must not disturb the
// three that are bound.
TEST_F(SimpleClientTest, FillsBindingsInOrder)
{
    service.answer = u"<A><Result>1</Result><n>42</n><s>text</s><h>10.1.2.3:80</h></A>";
    SimpleAvManClient client(factory);
    u64 n = 0;
    std::u16string s;
    u64 h = 0;
    client.bindNumeric(u"n", &n);
    client.bindString(u"s", &s);
    client.bindHostAddr(u"h", &h);
    RecordingOutcome outcome;
    run(client, u"svc", u"get", u"a=1", 0, &outcome);
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(s, u"text");
    EXPECT_EQ(h, ParseHostAddr(u"10.1.2.3:80"));
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"get");
    EXPECT_EQ(service.calls[0].query, u"a=1");
    // The client was given no identity, yet the service sees doid 1.
    EXPECT_EQ(service.calls[0].authDoid, 1u);
}

// Bindings are filled in the order they were made, so the ones before the failure keep their new
// value. In the second case n is already 5 when the empty s fails, and s keeps "old".
TEST_F(SimpleClientTest, StopsAtTheFirstMissingValue)
{
    struct Case
    {
        const char16_t* answer;
        const char* missing;
        u64 n;
        const char16_t* s;
    };
    const Case cases[] = {
        {u"<A><n>x1</n><s>t</s><h>10.1.2.3:80</h></A>", "n", 0, u"old"},  // not a number
        {u"<A><n>5</n><s></s><h>10.1.2.3:80</h></A>", "s", 5, u"old"},    // empty text
        {u"<A><n>5</n><s>t</s><h>nowhere</h></A>", "h", 5, u"t"},         // host that does not parse
        {u"<A><s>t</s></A>", "n", 0, u"old"},                             // absent: later values untouched
    };
    for (const Case& c : cases) {
        service.answer = c.answer;
        SimpleAvManClient client(factory);
        u64 n = 0;
        std::u16string s = u"old";
        u64 h = 99;
        client.bindNumeric(u"n", &n);
        client.bindString(u"s", &s);
        client.bindHostAddr(u"h", &h);
        RecordingOutcome outcome;
        // Has to exist before the run, since it counts the lines logged while it is alive.
        TestLogCapture log(u"AvManClient");
        run(client, u"svc", u"get", u"", 0, &outcome);
        EXPECT_EQ(outcome.errors, 1);
        EXPECT_EQ(outcome.code, -1);
        // The error text is just the name of the field that could not be filled.
        EXPECT_EQ(outcome.error, c.missing);
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(s, c.s);
        // One line even in the last case, where n and h are both absent: the work ends at the
        // first failure.
        EXPECT_EQ(log.count(u"Could not find field '"), 1);
    }
}

// With the flag off a missing field is no error. The request completes, and the variables keep the
// values they had before, 7 and "keep".
TEST_F(SimpleClientTest, WithoutTheFlagMissingValuesAreSkipped)
{
    service.answer = u"<A><Result>1</Result></A>";
    SimpleAvManClient client(factory);
    client.setFailIfAllBindVariablesNotReceived(false);
    u64 n = 7;
    std::u16string s = u"keep";
    client.bindNumeric(u"n", &n);
    client.bindString(u"s", &s);
    RecordingOutcome outcome;
    run(client, u"svc", u"get", u"", 0, &outcome);
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(s, u"keep");
}

TEST_F(SimpleClientTest, HostAddrWinsOverAvManDoid)
{
    FakeDobHome home;
    factory->setDobHomeService(&home);
    home.homes[5] = MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000);
    // Both addresses are listed as the fake's own, so either choice stays on the in-process path.
    avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000));
    avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"10.0.0.6"), 0x5000));
    SimpleAvManClient client(factory);
    client.setAvManDoid(5);
    RecordingOutcome outcome;
    run(client, u"svc", u"get", u"", MakeHostAddr(ParseInetAddr(u"10.0.0.6"), 0x5000), &outcome);
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_TRUE(home.lookups.empty());

    SimpleAvManClient second(factory);
    second.setAvManDoid(5);
    // Host 0 means no explicit address, so this time the doid has to be looked up.
    run(second, u"svc", u"get", u"", 0, &outcome);
    EXPECT_EQ(home.lookups.size(), 1u);
}

// The held service leaves the request open after run(). The cancel has to reach the service, and
// the requester must hear neither a completion nor an error.
TEST_F(SimpleClientTest, CancelReportsNothingAndResets)
{
    service.hold = true;
    SimpleAvManClient client(factory);
    u64 n = 0;
    client.bindNumeric(u"n", &n);
    RecordingOutcome outcome;
    run(client, u"svc", u"get", u"", 0, &outcome);
    client.cancelRequest();
    EXPECT_EQ(service.cancels, 1);
    EXPECT_EQ(outcome.completes + outcome.errors, 0);
    Name name;
    EXPECT_EQ(N(client.name(name)), "SimpleAvManClient");
}

// Seven operations run one after the other on a single client, so the service must have seen seven
// calls at the end. The lambda captures locals by reference, which works because onFiber() settles
// the queue before it returns.
TEST_F(SimpleClientTest, GetAndAssertOperationsOnAFiber)
{
    service.answer = u"<A><n>42</n><s>hi</s><h>10.1.2.3:80</h></A>";
    u64 n = 0;
    std::u16string s;
    u64 h = 0;
    RecordingOutcome outcome;
    onFiber(
        [&](PixFiber* fiber) {
            SimpleAvManClient client(factory);
            n = client.getNumberOrAssert(fiber, u"svc", u"get", u"", u"n", 0);
            s = client.getStringOrAssert(fiber, u"svc", u"get", u"", u"s", 0);
            h = client.getHostAddrOrAssert(fiber, u"svc", u"get", u"", u"h", 0);
            client.assertNumberEqual(fiber, u"svc", u"get", u"", u"n", 42, 0);
            client.assertStringEqual(fiber, u"svc", u"get", u"", u"s", u"hi", 0);
            client.assertHostAddrEqual(fiber, u"svc", u"get", u"", u"h", ParseHostAddr(u"10.1.2.3:80"), 0);
            client.assertCommandComplete(fiber, u"svc", u"get", u"", 0);
        },
        &outcome);
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(n, 42u);
    EXPECT_EQ(s, u"hi");
    EXPECT_EQ(h, ParseHostAddr(u"10.1.2.3:80"));
    EXPECT_EQ(service.calls.size(), 7u);
}

// A failed assertion becomes the error of the fiber, with the field name, the expected value and
// the received one in its text.
TEST_F(SimpleClientTest, AssertsPostMismatchesAndFailuresStayVisible)
{
    service.answer = u"<A><n>42</n></A>";
    RecordingOutcome mismatch;
    onFiber(
        [&](PixFiber* fiber) {
            SimpleAvManClient client(factory);
            client.assertNumberEqual(fiber, u"svc", u"get", u"", u"n", 41, 0);
        },
        &mismatch);
    EXPECT_EQ(mismatch.errors, 1);
    EXPECT_EQ(mismatch.error, "n: expected 41, got 42");

    // Starts at 99 so that the 0 checked below shows that the call returned a value after posting
    // the failure.
    u64 value = 99;
    RecordingOutcome missing;
    onFiber(
        [&](PixFiber* fiber) {
            SimpleAvManClient client(factory);
            value = client.getNumberOrAssert(fiber, u"svc", u"get", u"", u"absent", 0);
        },
        &missing);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(missing.errors, 1);
    EXPECT_EQ(missing.error, "absent");
}

// --- XML source ---------------------------------------------------------------------------------

std::string Printed(const PoXmlElement* element)
{
    // The chain belongs to this function, so it is deleted once its text has been copied.
    PoTbufChain* chain = element->tbufChain(__FILE__, __LINE__, true, false, false);
    const std::string text = Utf16ChainText(chain);
    chain->deleteMe(__FILE__, __LINE__);
    return text;
}

// An apostrophe takes the next character literally: x') gives "x)" and a doubled one gives a
// single apostrophe, which the printer writes as an entity. An open parenthesis may stay unclosed
// at the end, but a value may not.
TEST(XmlSourceDescriptionTest, Grammar)
{
    struct Case
    {
        const char16_t* text;
        bool ok;
        const char* xml;
    };
    const Case cases[] = {
        {u"avatar(42)", true, "<avatar>42</avatar>"},
        {u"a(b(1)c(2))", true, "<a><b>1</b><c>2</c></a>"},
        {u"note(x'))", true, "<note>x)</note>"},
        {u"note(it''s)", true, "<note>it&apos;s</note>"},
        {u"note('(x'))", true, "<note>(x)</note>"},
        {u"a(b(1", false, ""},  // a value must end with ")"
        {u"a(b(1)", true, "<a><b>1</b></a>"},  // closing parentheses missing at the end
        {u"", false, ""},
        {u"plain", false, ""},
        {u"a(b", false, ""},
    };
    for (const Case& c : cases) {
        // A new parent for each case, so the count of 0 children after a failure says something
        // about that case alone.
        PoXmlElement* parent = NewXmlElement_(__FILE__, __LINE__);
        parent->setTag(u"Request");
        const std::u16string text = c.text;
        EXPECT_EQ(XmlSourceAvManParseDescription(text.c_str(), text.size(), parent), c.ok) << N(c.text);
        if (c.ok)
            EXPECT_EQ(Printed(parent), c.xml) << N(c.text);
        else
            EXPECT_EQ(parent->numChildren(), 0u);
        parent->deleteMe();
    }
}

// A name of 40 characters keeps its first 31, and the value after it is still parsed.
TEST(XmlSourceDescriptionTest, LongNamesAreCutTo31)
{
    PoXmlElement* parent = NewXmlElement_(__FILE__, __LINE__);
    const std::u16string text = std::u16string(40, u'n') + u"(1)";
    ASSERT_TRUE(XmlSourceAvManParseDescription(text.c_str(), text.size(), parent));
    EXPECT_EQ(std::u16string(parent->nthChild(0)->tag()), std::u16string(31, u'n'));
    parent->deleteMe();
}

class XmlSourceTest : public SimpleClientTest
{
protected:
    void SetUp() override
    {
        SimpleClientTest::SetUp();
        avMan.addresses.push_back(MakeHostAddr(ParseInetAddr(u"10.0.0.5"), 0x5000));
        source = NewXmlSourceAvMan();
        source->setUp(u"fetch", u"svc", factory);
    }
    void TearDown() override
    {
        // The source was set up with the factory, so it is released before the base class deletes
        // that.
        source->releaseXmlSource();
        SimpleClientTest::TearDown();
    }
    PoXmlSourceAvMan* source = nullptr;
};

// The text before the '@' becomes the request element, and the text after it names the host.
TEST_F(XmlSourceTest, SendsTheElementAndTakesTheFirstChildOfTheAnswer)
{
    service.answer = u"<Answer><profile><name>Ann</name></profile></Answer>";
    PoXmlElement* target = NewXmlElement_(__FILE__, __LINE__);
    RecordingOutcome outcome;
    PixTaskRequest* command = source->configure(StringId(u"avatar(42)@10.0.0.5:80"), target);
    command->setRequester(&outcome);
    command->startRequest();
    settle();
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    ASSERT_EQ(service.calls.size(), 1u);
    EXPECT_EQ(service.calls[0].command, u"fetch");
    EXPECT_EQ(service.calls[0].authDoid, 1u);
    // The percent-encoded form of a Request element around avatar with the value 42.
    EXPECT_EQ(service.calls[0].query, u"xml=%3cRequest%3e%3cavatar%3e42%3c%2favatar%3e%3c%2fRequest%3e");
    // The target takes over the first child of the answer, not the Answer element itself.
    EXPECT_EQ(N(target->tag()), "profile");
    EXPECT_EQ(N(target->searchTreeForStringValue(u"name", -1)), "Ann");
    target->deleteMe();
}

// configure() returns a command even for text it cannot parse. The error is held in that command
// and reported once it is started, and no service call is made.
TEST_F(XmlSourceTest, BadDescriptionFailsAtStart)
{
    PoXmlElement* target = NewXmlElement_(__FILE__, __LINE__);
    RecordingOutcome outcome;
    PixTaskRequest* command = source->configure(StringId(u"plain@10.0.0.5:80"), target);
    Name name;
    EXPECT_EQ(N(command->name(name)),
              "XmlSourceAvMan::Request(parent=TODO:Implement Params):SyncError(startElement - unterminated token)");
    command->setRequester(&outcome);
    command->startRequest();
    settle();
    EXPECT_EQ(outcome.errors, 1);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.error, "startElement - unterminated token");
    EXPECT_TRUE(service.calls.empty());
    target->deleteMe();
}

// "nohost" gives no address. This is only logged at configure time, so the caller still gets a
// command.
TEST_F(XmlSourceTest, NullHostIsLoggedAndFailsLater)
{
    TestLogCapture log(u"AvManClient");
    PoXmlElement* target = NewXmlElement_(__FILE__, __LINE__);
    PixTaskRequest* command = source->configure(StringId(u"a(1)@nohost"), target);
    EXPECT_TRUE(log.has(
        u"XmlSourceAvMan::configure HostAddr (nohost) for request is HostAddrNull, and will fail later.\n", 2));
    EXPECT_TRUE(log.has(
        u"XmlSourceAvMan::configure (This is probably caused by a transient network or Avman failure)\n", 2));
    // The command was not started, so it is ended by a cancel before its target is deleted.
    command->cancelRequest();
    target->deleteMe();
}

TEST_F(XmlSourceTest, CancellingTheOnlyCommandCancelsTheRequest)
{
    service.hold = true;
    PoXmlElement* target = NewXmlElement_(__FILE__, __LINE__);
    RecordingOutcome outcome;
    PixTaskRequest* command = source->configure(StringId(u"a(1)@10.0.0.5:80"), target);
    command->setRequester(&outcome);
    command->startRequest();
    settle();
    // The service must be holding the request by now, or the cancel below would not test the path
    // to it.
    ASSERT_EQ(service.held.size(), 1u);
    command->cancelRequest();
    EXPECT_EQ(service.cancels, 1);
    EXPECT_EQ(outcome.completes + outcome.errors, 0);
    target->deleteMe();
}

TEST_F(XmlSourceTest, ServiceFailureFailsTheCommand)
{
    service.errorText = u"down";
    PoXmlElement* target = NewXmlElement_(__FILE__, __LINE__);
    RecordingOutcome outcome;
    PixTaskRequest* command = source->configure(StringId(u"a(1)@10.0.0.5:80"), target);
    command->setRequester(&outcome);
    command->startRequest();
    settle();
    EXPECT_EQ(outcome.code, 1);
    // Searches for a part of the text, since the client puts words of its own around the service's
    // "down".
    EXPECT_NE(outcome.error.find("down for authDoid 1"), std::string::npos) << outcome.error;
    target->deleteMe();
}

}  // namespace
