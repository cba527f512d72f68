// Versioned XML documents: long polls, the cache, mismatches, time-outs and providers that go away;
// one long poll through a local service host with curl.
#include "VersionedXmlService/VersionedXmlService.h"

#include "AvManAnswerRecorder.h"
#include "AvManHost/AvMan1.h"
#include "Fid/StdFidImpl.h"
#include "HttpTestSupport.h"
#include "Os/OsEnvironment.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// Parses text into a new XML document. The caller owns the returned reference and must release it,
// as Provider does. A text that does not parse fails the running test through EXPECT_TRUE, yet the
// document is still returned.
PoXmlDocument* Document(const char16_t* text)
{
    PoPrintableTbufChain chain(TBUF_HERE);
    chain.appendString(text);
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    EXPECT_TRUE(doc->readFromTbufChain(chain.getTbufChain()));
    return doc;
}

// Answers at once with <d>n</d> (n counts the calls), or holds, or says unavailable.
class Provider final : public PixVersionedXmlUser
{
public:
    enum class Mode
    {
        Answer,
        Hold,
        Unavailable,
    };
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                        u64 doid, PoxHttpQuery*) override
    {
        // Counted before the mode is looked at, so a request that ends as unavailable counts as a
        // call too. The tests use this count to tell an answer made by the provider from one taken
        // from the cache.
        ++calls;
        doids.push_back(doid);
        if (mode == Mode::Hold) {
            held.push_back(request);
            return;
        }
        if (mode == Mode::Unavailable) {
            manager->onRequestedXmlDataUnavailable(request);
            return;
        }
        // The count becomes one character, '0' + calls, so the third call gives <d>3</d>. This
        // yields a digit only up to nine calls per provider.
        const std::u16string text = u"<d>" + std::u16string(1, static_cast<char16_t>(u'0' + calls)) + u"</d>";
        PoXmlDocument* doc = Document(text.c_str());
        // The answer goes out while the provider still holds its reference; the release that
        // follows gives up only the provider's own.
        manager->onRequestedXmlDataReady(request, doc);
        doc->release();
    }
    Mode mode = Mode::Answer;
    int calls = 0;
    std::vector<u64> doids;
    std::vector<VersionedXmlOpenRequest*> held;
};

// What one request received. The recorder is shared, so copies of an Outcome see the same answer,
// including one that arrives long after ask returned. The session gets only a raw pointer to it,
// so a test must keep the Outcome for as long as its request may still wait.
struct Outcome
{
    std::shared_ptr<AvManAnswerRecorder> recorder = std::make_shared<AvManAnswerRecorder>();
    bool answered() const { return recorder->answers > 0; }
    const std::string& text() const { return recorder->text; }
};

class VersionedXmlTest : public ::testing::Test
{
protected:
    // The factory takes its queue from vq, so vq has to be declared before it: it is then built
    // earlier and destroyed later than the factory that uses its queue.
    VersionedXmlTest() { factory.setEventQueue(vq.queue()); }
    // Runs one request through a fresh session, the way a host would, but without any network. The
    // answer may arrive during startRequest or at a later announcement, time-out or unregistering.
    Outcome ask(const char16_t* command, const char16_t* query)
    {
        Outcome o;
        auto q = std::make_unique<PoxHttpQuery>();
        q->setQueryString(query);
        PixAvManSession* s = factory.newAvManSession();
        s->setCommand(command);
        s->setQuery(q.get());
        // Set before startRequest, because a request that need not wait is answered inside that
        // call.
        s->setRequester(o.recorder.get());
        // The session holds a raw pointer to the query and the request may outlive this function,
        // so the fixture keeps the query until the test ends. Moving the unique_ptr leaves the
        // query at the same address.
        queries.push_back(std::move(q));
        s->request()->startRequest();
        return o;
    }
    VirtualQueue vq;
    VersionedXmlServiceFactory factory;
    Provider provider;
    std::vector<std::unique_ptr<PoxHttpQuery>> queries;
};

TEST_F(VersionedXmlTest, LongPollWaitsForTheNextVersion)
{
    VersionedXmlCommand* c = factory.registerCommand(&provider, true, GetStringId(u"c"), 0);
    Outcome before = ask(u"c", u"");
    EXPECT_FALSE(before.answered()) << "no data yet: every request waits";
    // The first announcement takes the version from 0 to 1 and answers the waiting request before
    // it returns, so the result can be checked on the next line.
    factory.onNewXmlDataAvailable(c);
    ASSERT_TRUE(before.answered());
    EXPECT_EQ(before.text(), "<Answer>\n<Result>1</Result>\n<version>1</version>\n<d>1</d></Answer>\n");
    // LastVer equals the current version 1, so the caller has nothing new to fetch and waits. The
    // next request, with LastVer=0, differs from 1 and is answered at once with the document made
    // for the first one.
    Outcome current = ask(u"c", u"LastVer=1");
    EXPECT_FALSE(current.answered());
    Outcome older = ask(u"c", u"LastVer=0");
    EXPECT_TRUE(older.answered());
    EXPECT_EQ(provider.calls, 1) << "answered from the cache";
    factory.onNewXmlDataAvailable(c);
    ASSERT_TRUE(current.answered());
    EXPECT_NE(current.text().find("<version>2</version>\n<d>2</d>"), std::string::npos) << current.text();
}

TEST_F(VersionedXmlTest, CacheIsSharedAcrossLastVerButNotWithAnotherKey)
{
    VersionedXmlCommand* c = factory.registerCommand(&provider, true, GetStringId(u"c"), 0);
    factory.onNewXmlDataAvailable(c);
    ask(u"c", u"a=1&LastVer=0");
    EXPECT_EQ(provider.calls, 1);
    // Parameter names match in any case and LastVer is no part of the cache key, so this finds the
    // answer stored for a=1. It does not wait either: 7 differs from the current version 1, and
    // being larger makes no difference.
    EXPECT_TRUE(ask(u"c", u"A=1&lastver=7").answered());
    EXPECT_EQ(provider.calls, 1);
    // The extra parameter b makes another key, so the provider is asked a second time although the
    // version has not changed.
    ask(u"c", u"a=1&b=2");
    EXPECT_EQ(provider.calls, 2);
    ask(u"c", u"a=1&b=2&nocache=1");
    EXPECT_EQ(provider.calls, 3) << "nocache never reads the cache";
}

TEST_F(VersionedXmlTest, MismatchTexts)
{
    factory.registerCommand(&provider, false, GetStringId(u"five"), 5);
    factory.registerCommand(&provider, false, GetStringId(u"other"), 6);
    // The expected error keeps 78 of these 120 letters. The words before them, with the opening
    // quote as one character, take 22, so the text ends at 22 + 78 = 100 characters counted before
    // escaping, and the closing quote and full stop are lost.
    const std::u16string longName(120, u'x');
    // One request and the text expected between the Error tags, written as it appears after XML
    // escaping.
    struct Case
    {
        std::u16string command;
        const char16_t* query;
        std::string error;
    };
    // With doids 5 and 6 registered, the cases cover a known name with a wrong or absent doid, a
    // known doid with an unknown name, and neither known. The last two give no doid and an unknown
    // name, one of which needs escaping.
    const Case cases[] = {
        {u"five", u"Oid=7", "Command &quot;five&quot; found, but not for Doid 7."},
        {u"five", u"", "Command &quot;five&quot; found, but no Doid was specified."},
        {u"nosuch", u"Oid=6", "Doid 6 found, but not command &quot;nosuch&quot;."},
        {u"nosuch", u"Oid=9", "No match for either Doid 9 or command &quot;nosuch&quot;."},
        {u"<b>", u"", "Unrecognized command &quot;&lt;b&gt;&quot;."},
        {longName, u"", "Unrecognized command &quot;" + std::string(78, 'x')},
    };
    for (const Case& c : cases) {
        Outcome o = ask(c.command.c_str(), c.query);
        EXPECT_EQ(o.text(), "<Answer>\n<Result>0</Result>\n<Error>" + c.error + "</Error>\n</Answer>\n");
    }
    // A request that matches no command is refused by the factory itself, without asking a
    // provider.
    EXPECT_EQ(provider.calls, 0);
}

TEST_F(VersionedXmlTest, VersionWraps)
{
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int. From
    // -1 the next version is 1, not 0, since 0 is what a command has before its first
    // announcement.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 2}, {2147483647, -2147483647 - 1}, {-2, -1}, {-1, 1}};
    for (const auto& [from, to] : cases)
        EXPECT_EQ(VersionedXmlServiceFactory::NextVersion(from), to) << from;
}

TEST_F(VersionedXmlTest, NoblockAndUnavailable)
{
    provider.mode = Provider::Mode::Unavailable;
    factory.registerCommand(&provider, false, GetStringId(u"plain"), 0);
    // An unversioned command has no next version to wait for, so unavailable data ends its request
    // with an error.
    Outcome plain = ask(u"plain", u"");
    EXPECT_NE(plain.text().find("<Error>Sorry, data for command unavailable. Try again later.</Error>"),
              std::string::npos);
    VersionedXmlCommand* c = factory.registerCommand(&provider, true, GetStringId(u"v"), 0);
    factory.onNewXmlDataAvailable(c);
    Outcome waits = ask(u"v", u"");
    EXPECT_FALSE(waits.answered()) << "a versioned command keeps waiting";
    // With a cached query that says noblock, unavailable data ends the request.
    provider.mode = Provider::Mode::Answer;
    // The new version makes the factory ask the provider again for the request it had left
    // waiting, and this time the provider answers.
    factory.onNewXmlDataAvailable(c);
    ASSERT_TRUE(waits.answered());
    ask(u"v", u"noblock=1");
    provider.mode = Provider::Mode::Unavailable;
    // nocache sends the request past the stored answer to the provider, and noblock turns the
    // provider's refusal into an error where a plain versioned request would go on waiting.
    Outcome blocked = ask(u"v", u"noblock=1&nocache=1");
    EXPECT_NE(blocked.text().find("Sorry, data for command unavailable"), std::string::npos) << blocked.text();
}

TEST_F(VersionedXmlTest, UnregisteringAnswersWaitingRequests)
{
    VersionedXmlCommand* c = factory.registerCommand(&provider, true, GetStringId(u"c"), 0);
    Outcome a = ask(u"c", u"");
    // The command was registered with doid 0, which accepts a request for any doid, so this one
    // waits beside the request that names none.
    Outcome b = ask(u"c", u"Oid=4");
    factory.unregisterCommand(c);
    for (const Outcome* o : {&a, &b})
        EXPECT_EQ(o->text(), "<Answer>\n<Result>0</Result>\n<Error>Command Handler unregistered.</Error>\n</Answer>\n");
}

TEST_F(VersionedXmlTest, TimeOutOnTheVirtualClock)
{
    factory.registerCommand(&provider, true, GetStringId(u"c"), 0);
    // No announcement has been made, so the version is still 0 and LastVer=0 counts as current:
    // the request waits until its time runs out.
    Outcome o = ask(u"c", u"Oid=3&LastVer=0");
    vq.advance(2999999.0);
    EXPECT_FALSE(o.answered());
    // 2999999 + 1 reaches the limit of 3000000 seconds exactly, and the request ends at that
    // moment, not after it. The start time of 1000 in the text is where the virtual clock stood
    // when the request was made.
    vq.advance(1.0);
    ASSERT_TRUE(o.answered());
    EXPECT_NE(o.text().find("<Error>Command timed out after 3000000.000000 seconds  please retry. [command=c, "
                            "doid=3, lastVer=0, availableVersion=0, requestStartTime=1000.000000]</Error>"),
              std::string::npos)
        << o.text();
}

TEST_F(VersionedXmlTest, CommandListNewestFirst)
{
    factory.registerCommand(&provider, false, GetStringId(u"first"), 0);
    factory.registerCommand(&provider, false, GetStringId(u"second"), 42);
    // An empty command name asks for the list of commands, which comes as HTML without the Answer
    // envelope. The doid of a command fills its input field; one registered for doid 0 shows 69101
    // there.
    Outcome o = ask(u"", u"");
    EXPECT_EQ(o.text(),
              "<HTML><ul>\n"
              "<li> <FORM action=/VersionedXmlSvc/second><A HREF=/VersionedXmlSvc/second>second</A> Oid: <INPUT "
              "name=Oid value=42 size=5><INPUT type=submit value=Go></FORM>\n"
              "<li> <FORM action=/VersionedXmlSvc/first><A HREF=/VersionedXmlSvc/first>first</A> Oid: <INPUT "
              "name=Oid value=69101 size=5><INPUT type=submit value=Go></FORM>\n"
              "</ul></HTML>\n");
}

TEST_F(VersionedXmlTest, AProviderWhoseDomainEndsLeavesRequestsWaitingUntilANewOne)
{
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    unsigned fid = 0;
    Provider* doomed = nullptr;
    {
        FidSystemScope system;
        fid = manager->newFid(0x100);
        // The provider is built in memory that belongs to the domain, so it goes with terminateFid
        // and must not be deleted or used after that.
        doomed = new (manager->allocateIn(fid, sizeof(Provider))) Provider();
    }
    VersionedXmlCommand* c = factory.registerCommand(doomed, true, GetStringId(u"c"), 0);
    manager->terminateFid(fid);
    // The version rises to 1 although the provider is gone. The request below therefore finds a
    // version it does not have, but nobody to supply the data, and stays waiting.
    factory.onNewXmlDataAvailable(c);
    Outcome o = ask(u"c", u"");
    EXPECT_FALSE(o.answered());
    // Registering the same name and doid returns the same command with its version and waiting
    // requests intact; only the provider changes. The announcement that follows makes version 2
    // and answers the old request.
    EXPECT_EQ(factory.registerCommand(&provider, true, GetStringId(u"c"), 0), c);
    factory.onNewXmlDataAvailable(c);
    ASSERT_TRUE(o.answered());
    EXPECT_NE(o.text().find("<version>2</version>"), std::string::npos) << o.text();
    EXPECT_EQ(provider.calls, 1);
}

// A provider registers its command and answers from inside its domain, as a world object does:
// the command and its cached answer are the factory's, so the domain can end and the factory goes
// on, taking a new provider and ending, without touching the domain's heap.
TEST_F(VersionedXmlTest, WhatAProviderMakesFromInsideItsDomainOutlivesTheDomain)
{
    FidEnableFidsInThread();
    StdFidImpl* manager = FidProcessManager();
    unsigned fid = 0;
    Provider* doomed = nullptr;
    {
        FidSystemScope system;
        fid = manager->newFid(0x1000);
        doomed = new (manager->allocateIn(fid, sizeof(Provider))) Provider();
    }
    PixStore* previous = DefaultStore();
    SetDefaultStore(PlatformDefaultStore());
    VersionedXmlCommand* c = nullptr;
    {
        // Registration and announcement run between the push and the pop, that is, inside the
        // domain. The pop needs the value the push returned.
        void* entry = FidPushEntry(fid);
        c = factory.registerCommand(doomed, true, GetStringId(u"looks"), 7);
        factory.onNewXmlDataAvailable(c);
        FidPopEntry(entry);
    }
    Outcome first = ask(u"looks", u"Oid=7");
    // Put back before the first ASSERT, because a failing ASSERT leaves the function and would
    // otherwise leave the replaced store in place for later tests.
    SetDefaultStore(previous);
    ASSERT_TRUE(first.answered());
    EXPECT_NE(first.text().find("<d>1</d>"), std::string::npos) << first.text();
    manager->terminateFid(fid);

    EXPECT_EQ(factory.registerCommand(&provider, true, GetStringId(u"looks"), 7), c);
    factory.onNewXmlDataAvailable(c);
    Outcome second = ask(u"looks", u"Oid=7");
    ASSERT_TRUE(second.answered());
    EXPECT_NE(second.text().find("<d>1</d>"), std::string::npos) << second.text();
    // Both answers read <d>1</d>, as each provider counts its own calls from 1. This count shows
    // that the second came from the new provider and not from the cached first answer.
    EXPECT_EQ(provider.calls, 1);
    // The fixture's factory unregisters every command as it goes.
}

// One long poll through a host on loopback.
class VersionedXmlHostTest : public HttpStackFixture
{
protected:
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        // The process id keeps the directories of test runs going on at the same time apart.
        runtime_ = std::filesystem::temp_directory_path() / ("vxml-" + std::to_string(::getpid()));
        std::filesystem::create_directories(runtime_);
        std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all);
        // Set before the host is made, so that what it looks up under this variable falls in the
        // test's own directory.
        OsSetenv("XDG_RUNTIME_DIR", runtime_.c_str());
        factory.setEventQueue(vq.queue());
        host = NewAvMan();
        host->setName(u"XmlHost");
        host->addInetStack(stack, false, 0, 4, false);
        factory.registerWithAvMan(host);
        host->setRunMode(3);
        // The port is taken from bits 32 to 47 of the address, and only once the host runs. The
        // path of the key file depends on it, so the key is read last.
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        std::ifstream in(AvManLocalKeyPath(u"XmlHost", port));
        std::getline(in, key);
    }
    void TearDown() override
    {
        // The host goes first, while the factory and the network stack it uses still exist; the
        // short poll lets pending work finish before the directory and then the stack are taken
        // down.
        host->deleteMe();
        pollFor(0.02);
        std::error_code ignored;
        std::filesystem::remove_all(runtime_, ignored);
        HttpStackFixture::TearDown();
    }
    VersionedXmlServiceFactory factory;
    Provider provider;
    PoxAvMan* host = nullptr;
    u16 port = 0;
    std::string key;

private:
    std::filesystem::path runtime_;
};

TEST_F(VersionedXmlHostTest, CurlWaitsForTheNextVersion)
{
    VersionedXmlCommand* c = factory.registerCommand(&provider, true, GetStringId(u"c"), 0);
    factory.onNewXmlDataAvailable(c);
    // Without this user's key the host answers its refusal and asks the service nothing.
    ChildPeer keyless;
    ASSERT_TRUE(keyless.start({"curl", "-s", "-i", "--max-time", "10",
                               "http://127.0.0.1:" + std::to_string(port) + "/VersionedXmlSvc/c?LastVer=1"}));
    // The limit of 20 seconds is above curl's own 10, so a request that hangs ends with curl
    // giving up and its output can still be shown.
    ASSERT_TRUE(pollUntil([&] { return keyless.pump(); }, 20.0));
    EXPECT_NE(keyless.out.find(" 403 "), std::string::npos) << keyless.out;
    EXPECT_NE(keyless.out.find("the local key is required"), std::string::npos) << keyless.out;
    // The refused request is not counted as issued, which shows that it was stopped before it
    // reached the service.
    EXPECT_EQ(host->numRequestsIssued(), 0);
    ChildPeer curl;
    ASSERT_TRUE(curl.start({"curl", "-s", "-i", "--max-time", "10", "-H", "zamta-local-key: " + key,
                            "http://127.0.0.1:" + std::to_string(port) + "/VersionedXmlSvc/c?LastVer=1"}));
    // Waits until the request is really pending in the host. Checking for silence earlier would
    // also pass if curl had not connected yet.
    ASSERT_TRUE(pollUntil([&] { return host->numOutstandingRequests() == 1; }));
    pollFor(0.05);
    curl.pump();
    // curl runs with -i and would print the headers too, so empty output means that not even a
    // status line has been sent.
    EXPECT_TRUE(curl.out.empty());
    factory.onNewXmlDataAvailable(c);
    ASSERT_TRUE(pollUntil([&] { return curl.pump(); }, 20.0));
    EXPECT_NE(curl.out.find("HTTP/1.0 200 OK"), std::string::npos) << curl.out;
    EXPECT_NE(curl.out.find("<Result>1</Result>\n<version>2</version>"), std::string::npos) << curl.out;
    // Escaped command text in an error answer.
    ChildPeer bad;
    ASSERT_TRUE(bad.start({"curl", "-s", "--max-time", "10", "-H", "zamta-local-key: " + key,
                           "http://127.0.0.1:" + std::to_string(port) + "/VersionedXmlSvc/%3Cb%3E"}));
    // %3Cb%3E is the URL form of <b>; the host decodes it and the service escapes it again for
    // XML.
    ASSERT_TRUE(pollUntil([&] { return bad.pump(); }, 20.0));
    EXPECT_NE(bad.out.find("Unrecognized command &quot;&lt;b&gt;&quot;."), std::string::npos) << bad.out;
}

}  // namespace
