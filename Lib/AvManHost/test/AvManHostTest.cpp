// The local service host over loopback, driven by curl, Python's http.client and raw sockets.
#include "AvManHost/AvMan1.h"
#include "AvManHost/FileServ.h"
#include "AvManHost/FileServFileSystem.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Rnd/LxRandom.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Http/test/HttpPeers.h"
#include "RemoteTfs/PoxHttpTfsFileSystem.h"
#include "Tfs/PoxWin32AsyncLocalTfs.h"
#include "TfsApi/PiTfsFileSystem.h"

#include "AvMan/PixAvManSession.h"
#include "HttpTestSupport.h"
#include "PrivateRuntimeDir.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsTcpPeer.h"
#include "Tbuf/PoTbufChain.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "AvManClientsOverHttp.h"
#include "AvManFakes.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HeldTnsResolver.h"
#include "Http/PoxHttpClientFactory.h"
#include "TestLogCapture.h"
#include "ThrowawayUser.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace {

// Widens one char to one unit, which is right for ASCII alone: a byte above 0x7F would not become
// the character it encodes in UTF-8. The tests pass it error texts, digits and paths of the
// temporary folder.
std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

// Answers of the Xml type go to the host as UTF-16, two bytes a unit, so a five-character answer
// is a chain of 10 bytes. The tests read 8-bit text back from the connection. Bytes sent after an
// announced length are not converted and so do not come through here.
PoTbufChain* WideText(const std::u16string& text)
{
    return HttpChainFromBytes(text.data(), text.size() * 2);
}

// A service that records what it was given and answers with a fixed XML text, an error, or holds
// its answer until told.
class TestService final : public PixAvManSessionFactory
{
public:
    // Filled while the host sets a session up and copied into the service's list when the session
    // starts, so it outlives the session. A request refused before its start leaves no entry,
    // which is what the checks for an empty list rely on.
    struct Seen
    {
        u64 authDoid;
        int method;
        std::string command;
        std::string query;
        std::string body;
    };
    // A session frees itself: cancelRequest(), releaseSession() and the ordinary path of answer()
    // each delete it, so just one of them may run for a session. An answer with an announced
    // length is the exception, since the session then has to stay until the host ends it.
    class Session final : public PixAvManSession, public PixRequest
    {
    public:
        explicit Session(TestService* owner) : owner_(owner) {}
        void setAuthDoid(u64 doid) override { seen_.authDoid = doid; }
        void setMethod(int method) override { seen_.method = method; }
        void setCommand(const WChar* command) override { seen_.command = Narrow(command); }
        // Keeps the query as one text, so a test can compare what is left once the host has taken
        // out its own parameters such as homeaddr. The cast relies on the host passing a
        // PoxHttpQuery; another kind of map here would be undefined behaviour. A null query is
        // recorded as an empty text.
        void setQuery(PixStringMap* query) override
        {
            query_ = static_cast<PoxHttpQuery*>(query);
            seen_.query = query_ ? Narrow(query_->queryString()) : "";
        }
        // The chain belongs to the session from here on: its bytes are copied first, and then it
        // has to be deleted or it would leak.
        void setTbufChain(PoTbufChain* body) override
        {
            seen_.body = HttpChainBytes(body);
            TbufChainDelete(body, TBUF_HERE);
        }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        PixRequest* request() override { return this; }
        // Compares with the command recorded by setCommand(), so the answer is meaningful only
        // after that call. While rootOnlyCommand is left empty, a request with an empty command
        // matches as well and is reported as needing the root identity.
        bool requiresRootIdentity() override { return owner_->rootOnlyCommand == seen_.command; }
        // The request is recorded before anything else, because answer() can delete the session.
        // Nothing may touch a member after that call. With hold set, the session waits in the
        // service's list until a test answers it or the host cancels it.
        void startRequest() override
        {
            owner_->seen.push_back(seen_);
            if (owner_->hold) {
                owner_->held.push_back(this);
                return;
            }
            answer();
        }
        // The session leaves the held list before it is deleted; otherwise a later answerHeld()
        // would call into freed memory. For a session that was not held, forget() finds nothing
        // and changes nothing.
        void cancelRequest() override
        {
            ++owner_->cancelled;
            owner_->forget(this);
            delete this;
        }
        void releaseSession() override { delete this; }
        void answer()
        {
            // Both pointers are copied out because the session is deleted below before its
            // requester hears the result; reading a member at that point would touch freed memory.
            // A lengthAnswer goes before an error, and an error before the plain answer.
            PixAvManRequester* r = requester_;
            TestService* owner = owner_;
            owner->forget(this);
            if (!owner->lengthAnswer.empty()) {
                // The bytes go straight to the transport; the host releases the session after them.
                r->onAvManResultLength(owner->announced, AvManResultBinary);
                // The length has to be announced before the bytes are fed. The session does not
                // delete itself on this path: the host's later cancelRequest() frees it, which is
                // why a test finds cancelled at 1 after a successful answer.
                HttpFeedSink(r->myTransmitSink(),
                             HttpChainFromBytes(owner->lengthAnswer.data(), owner->lengthAnswer.size()));
                return;
            }
            delete this;
            if (!owner->error.empty())
                r->onAvManRequestError(Wide(owner->error).c_str(), -1, 0);
            else
                r->onAvManResult(WideText(Wide(owner->answer)), AvManResultXml);
        }

    private:
        TestService* owner_;
        PixAvManRequester* requester_ = nullptr;
        PoxHttpQuery* query_ = nullptr;
        Seen seen_{};
    };

    void registerWithHost(PixAvManServiceHost* host) override { host->registerAvManService(u"test", this); }
    PixAvManSession* newAvManSession() override { return new Session(this); }
    const WChar* description() override { return u"test service"; }
    void forget(Session* s) { held.erase(std::remove(held.begin(), held.end(), s), held.end()); }
    // answer() takes its own session off the list, so the front changes with each turn and the
    // loop ends. Walking the list with an iterator instead would break, since that same removal
    // invalidates it.
    void answerHeld()
    {
        while (!held.empty())
            held.front()->answer();
    }

    // One entry for each session that was started, in the order of the starts.
    std::vector<Seen> seen;
    // A command that changes state: only the root identity may run it.
    std::string rootOnlyCommand;
    // Sessions waiting for their answer, oldest first. The pointers do not own anything; a session
    // removes itself here before it is deleted.
    std::vector<Session*> held;
    bool hold = false;
    int cancelled = 0;
    std::string answer = "<ok/>";
    std::string error;
    std::string lengthAnswer;
    // The length told to the host for lengthAnswer. It is set apart from the real size so that a
    // test can announce fewer bytes than it sends.
    u32 announced = 0;
};

struct Answer
{
    // Stays 0 when the peer sent no HTTP status line, for instance when the connection was closed
    // without an answer.
    int status = 0;
    std::string head;
    std::string lowerHead;
    std::string body;
};

// Splits what curl -i printed at the first empty line. Without such a line the whole text counts
// as the head and the body stays empty.
Answer SplitAnswer(const std::string& raw)
{
    Answer a;
    // The head's lines end in CR LF; an empty line ends the head.
    const size_t end = raw.find("\r\n\r\n");
    const size_t skip = 4;
    // Keeps the CR LF of the last header line, so a search for a header together with its line end
    // also finds the last one. With the empty line found at 21, the head is the first 23 bytes and
    // the body starts at 25.
    a.head = end == std::string::npos ? raw : raw.substr(0, end + 2);
    // Field names compare without regard to case.
    a.lowerHead = a.head;
    for (char& c : a.lowerHead)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    a.body = end == std::string::npos ? "" : raw.substr(end + skip);
    // The status starts at the tenth character, right behind the nine of "HTTP/1.1 ", and atoi
    // stops at the blank after it.
    if (raw.compare(0, 9, "HTTP/1.1 ") == 0 || raw.compare(0, 9, "HTTP/1.0 ") == 0)
        a.status = std::atoi(raw.c_str() + 9);
    return a;
}

// Starts a host on a loopback port chosen by the system and gives the tests three ways in: curl,
// Python's http.client and in-process calls. Host and clients share one thread, so a test has to
// keep polling while it waits for a child. The port, the base URL and the key belong to one start
// of the host and change with the next.
class AvManHostTest : public HttpStackFixture
{
protected:
    // The private runtime folder is made before the host, because starting the host writes its key
    // file and that file must not land among those of a real host. Run mode 3 starts the host, and
    // only then are the port and the key known.
    void SetUp() override
    {
        HttpStackFixture::SetUp();
        runtime_ = std::make_unique<PrivateRuntimeDir>("avmanhost");
        host = NewAvMan();
        host->setName(u"TestHost");
        host->setTnsServiceName(u"zuvuva:srv");
        host->setEventQueue(vq.queue());
        // Port 0 lets the system choose a free port. The 4 is the number of requests the host can
        // take at once, which the high-water and slot tests count on. The last argument is false
        // for the primary entry and true for an auxiliary one.
        host->addInetStack(stack, false, 0, 4, false);
        host->setAvManSessionFactory(u"test", &service);
        host->setRunMode(3);
        // A host address carries the port above its low 32 bits, in network byte order, so the
        // shift and the cast pick it out and HostPort turns it around for use in a URL.
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        base = "http://127.0.0.1:" + std::to_string(port);
        std::ifstream in(AvManLocalKeyPath(u"TestHost", port));
        std::getline(in, key);
    }
    // Some derived fixtures delete the host themselves and set the pointer to null, hence the
    // test. The short poll lets closing connections finish while the stack still exists, and the
    // stack goes last because the host runs on it.
    void TearDown() override
    {
        if (host)
            host->deleteMe();
        pollFor(0.02);
        runtime_.reset();
        HttpStackFixture::TearDown();
    }

    // Runs a child to its end while the host serves.
    ChildPeer run(const std::vector<std::string>& args)
    {
        // The host runs on this thread, so a blocking wait for the child would leave its request
        // unserved. pollUntil() turns the event loop between two pumps. Its 20 seconds are longer
        // than the 10 given to curl and http.client, so the child's own timeout comes first and
        // its output can still be looked at.
        ChildPeer child;
        EXPECT_TRUE(child.start(args));
        EXPECT_TRUE(pollUntil([&] { return child.pump(); }, 20.0)) << args[0];
        return child;
    }
    Answer curl(const std::string& path, const std::vector<std::string>& extra = {})
    {
        // The extra arguments come after the defaults, and curl takes the last value of an option
        // given twice, so a test can shorten the time limit with its own --max-time. The head is
        // printed with the body because SplitAnswer() needs both.
        std::vector<std::string> args = {"curl", "-s", "-i", "--max-time", "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(base + path);
        ChildPeer c = run(args);
        return SplitAnswer(c.out);
    }
    // Built from the key at the time of the call. A list kept across a restart of the host holds
    // the old key and is refused.
    std::vector<std::string> keyHeader() const { return {"-H", "zamta-local-key: " + key}; }
    // Starts the host again as an external one, still listening on loopback only: external is
    // about who counts as local.
    void restartExternal()
    {
        // The host is stopped first and then started with the new settings. That gives it another
        // port and another key, so port, base and key are read again here. Services registered
        // earlier stay registered.
        host->setRunMode(1);
        host->setExternal(true);
        host->setBindAddr(InetAddrLoopback);
        host->setRunMode(3);
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        base = "http://127.0.0.1:" + std::to_string(port);
        std::ifstream in(AvManLocalKeyPath(u"TestHost", port));
        std::getline(in, key);
    }
    // One GET from Python's http.client with the given headers; prints status, then the body.
    ChildPeer python(const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
                     const std::vector<std::string>& prefix = {})
    {
        // Names and values are pasted between single quotes without escaping, so none of them may
        // hold a quote or a backslash. http.client adds a Host header by itself but no Fetch
        // Metadata; a test that wants to look like a browser has to pass those headers.
        std::string dict = "{";
        for (const auto& [k, v] : headers)
            dict += "'" + k + "': '" + v + "',";
        dict += "}";
        const std::string script = "import http.client,sys\n"
                                   "c=http.client.HTTPConnection('127.0.0.1'," +
                                   std::to_string(port) +
                                   ",timeout=10)\n"
                                   "c.request('GET','" +
                                   path + "',headers=" + dict +
                                   ")\n"
                                   "r=c.getresponse()\n"
                                   "sys.stdout.write(str(r.status)+'\\n'+''.join(k+': '+v+'\\n' for k,v in "
                                   "r.getheaders())+'\\n'+r.read().decode())\n";
        // The prefix is a command that runs Python for us, such as setpriv for another user. The
        // script prints the status on the first line, so the tests compare the first four
        // characters with "403" and a line feed.
        std::vector<std::string> args = prefix;
        args.insert(args.end(), {"/usr/bin/python3", "-c", script});
        return run(args);
    }

    // Owned by the fixture until TearDown; whoever deletes it earlier has to set it to null.
    PoxAvMan* host = nullptr;
    TestService service;
    u16 port = 0;
    std::string base;
    std::string key;

private:
    std::unique_ptr<PrivateRuntimeDir> runtime_;
};

TEST_F(AvManHostTest, PrimaryAddrAnswersWithTheLoopbackAddressAndSafetyHeaders)
{
    const Answer a = curl("/mgmt/primaryAddr", keyHeader());
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.head.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_NE(a.lowerHead.find("content-type: text/xml\r\n"), std::string::npos) << a.head;
    EXPECT_NE(a.lowerHead.find("x-content-type-options: nosniff\r\n"), std::string::npos) << a.head;
    EXPECT_NE(a.lowerHead.find("x-frame-options: sameorigin\r\n"), std::string::npos) << a.head;
    // HTTP ends every line of the head in CR LF, never in a bare LF.
    for (size_t at = a.head.find('\n'); at != std::string::npos; at = a.head.find('\n', at + 1))
        EXPECT_TRUE(at > 0 && a.head[at - 1] == '\r') << "bare LF at " << at << " in " << a.head;
    // The body is an exact match, line feed included, and the port in it is the one bound at the
    // start, not the 0 that was asked for.
    EXPECT_EQ(a.body, "<Addr>127.0.0.1:" + std::to_string(port) + "</Addr>\n");
}

TEST_F(AvManHostTest, MgmtIndexPage)
{
    // The host's own pages answer only this user's key.
    EXPECT_EQ(curl("/mgmt").status, 403);
    const Answer a = curl("/mgmt", keyHeader());
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body,
              "<HTML>\nThe AvMan Management Interface\n<ul>\n<li><A HREF=/mgmt/status>status</A>\n"
              "<li><A HREF=/mgmt/primaryAddr>primaryAddr</A> - returns primary HostAddr of this server\n</ul></HTML>\n");
    EXPECT_NE(a.lowerHead.find("x-frame-options: sameorigin\r\n"), std::string::npos);
}

TEST_F(AvManHostTest, MgmtErrors)
{
    struct Case
    {
        std::string path;
        std::vector<std::string> extra;
        const char* text;
    };
    // Both requests carry the key and so get past the key check. What they meet is the 456 of the
    // management pages, not the 403 of a request without a key.
    const Case cases[] = {
        {"/mgmt/primaryAddr", {"-X", "PUT", "-d", "x=1"}, "bad method"},
        {"/mgmt/nosuch", {}, "bad command"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> extra = keyHeader();
        extra.insert(extra.end(), c.extra.begin(), c.extra.end());
        const Answer a = curl(c.path, extra);
        EXPECT_EQ(a.status, 456) << c.path;
        EXPECT_NE(a.body.find(std::string("<ErrorDetails>") + c.text + "</ErrorDetails>"), std::string::npos)
            << a.body;
    }
}

TEST_F(AvManHostTest, UnknownPathGoesToTheDefaultServiceOrIsRefused)
{
    {
        const Answer a = curl("/nosuch/x", keyHeader());
        // Without a default service an unknown name ends with 402. The error code is -1 shown as
        // an unsigned 32-bit number, which is 4294967295.
        EXPECT_EQ(a.status, 402);
        EXPECT_NE(a.body.find("<ErrorDetails>could not find matching service</ErrorDetails>"), std::string::npos);
        EXPECT_NE(a.body.find("<ErrorCode>4294967295</ErrorCode>"), std::string::npos) << a.body;
    }
    TestService fallback;
    host->setAvManSessionFactory(u"", &fallback);
    host->setAllowDoidNull(u"", true);
    const Answer a = curl("/nosuch/x", keyHeader());
    EXPECT_EQ(a.status, 200);
    ASSERT_EQ(fallback.seen.size(), 1u);
    // The default service gets the whole path with its leading slash, because no part of it was
    // used up as a service name. A named service would get "x" alone. The key makes the caller
    // DoidRoot even where DoidNull is allowed.
    EXPECT_EQ(fallback.seen[0].command, "/nosuch/x");
    EXPECT_EQ(fallback.seen[0].authDoid, DoidRoot);
}

TEST_F(AvManHostTest, ServiceErrorTextHasBlanksForLineFeedsAndIsEscaped)
{
    host->setAllowDoidNull(u"test", true);
    // The line feed and the angle brackets would both disturb the XML answer: the first comes back
    // as a blank, the others as entities. The error is sent with the code -1, which the answer
    // shows as 4294967295.
    service.error = "line one\nline <two>";
    TestLogCapture log(u"AvMan");
    const Answer a = curl("/test/x", keyHeader());
    EXPECT_EQ(a.status, 456);
    EXPECT_NE(a.body.find("<ErrorDetails>line one line &lt;two&gt;</ErrorDetails>"), std::string::npos) << a.body;
    EXPECT_NE(a.body.find("<ErrorCode>4294967295</ErrorCode>"), std::string::npos);
}

TEST_F(AvManHostTest, ConnectionModeTwoServiceRefusesAReusedConnection)
{
    host->setAllowDoidNull(u"test", true);
    TestService once;
    host->setAvManSessionFactory(u"once", &once);
    host->setAllowDoidNull(u"once", true);
    host->setConnectionMode(u"once", 2);
    // One curl run with two URLs uses the same connection for both. The first request spends it on
    // another service, so the second one finds a connection already in use, which mode 2 refuses
    // with 503. The -w format prints a status after each transfer, so both can be looked for in
    // the output.
    ChildPeer c = run({"curl", "-s", "--max-time", "10", "-H", "zamta-local-key: " + key, "-w", "|%{http_code}|",
                       base + "/test/a", base + "/once/b"});
    EXPECT_NE(c.out.find("|200|"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("|503|"), std::string::npos) << c.out;
    EXPECT_NE(c.out.find("cannot reuse connection for service once"), std::string::npos) << c.out;
    EXPECT_TRUE(once.seen.empty());
}

TEST_F(AvManHostTest, LengthAnnouncedAnswerIsCutAtItsLength)
{
    host->setAllowDoidNull(u"test", true);
    // The text has 17 bytes and 10 are announced. The host passes on the first 10 and logs the 7
    // it drops, since more bytes than announced would be read by the client as the start of the
    // next answer.
    service.lengthAnswer = "0123456789SURPLUS";
    service.announced = 10;
    TestLogCapture log(u"AvMan");
    const Answer a = curl("/test/bytes", keyHeader());
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "0123456789");
    EXPECT_EQ(service.cancelled, 1) << "released once its bytes were passed on";
    EXPECT_EQ(host->numOutstandingRequests(), 0);
    bool logged = false;
    for (const auto& l : log.lines)
        logged |= Narrow(l.message).find("error, truncating 7 bytes of data since it is too big") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(AvManHostTest, ClosedConnectionCancelsTheRunningHandler)
{
    host->setAllowDoidNull(u"test", true);
    service.hold = true;
    TestLogCapture log(u"AvMan");
    {
        // A raw client is used because the test has to close the connection itself while the
        // service still holds the request. The wait for the held session makes sure the handler is
        // really running before the socket is closed.
        RawClient raw(stack, NetPort(port));
        ASSERT_TRUE(pollUntil([&] { return raw.open(); }));
        raw.send("GET /test/wait HTTP/1.1\r\nHost: 127.0.0.1\r\nzamta-local-key: " + key + "\r\n\r\n");
        ASSERT_TRUE(pollUntil([&] { return service.held.size() == 1; }));
        EXPECT_EQ(host->numOutstandingRequests(), 1);
        // The service gets cancelRequest() and not an answer, so the session is freed and leaves
        // the held list, and the host's count of outstanding requests returns to 0.
        raw.socket->inetSocket()->setOpen(false);
        ASSERT_TRUE(pollUntil([&] { return service.cancelled == 1; }));
    }
    EXPECT_EQ(host->numOutstandingRequests(), 0);
    bool logged = false;
    for (const auto& l : log.lines)
        logged |= Narrow(l.message).find("dropped HTTP connection for test/wait; cancelling local service handler") !=
                  std::string::npos;
    EXPECT_TRUE(logged);
}

TEST_F(AvManHostTest, PermissionFlagsClearEachOther)
{
    TestService root;
    host->setAvManSessionFactory(u"root", &root);
    host->setAllowDoidNull(u"root", true);
    // Set after allowDoidNull, so the root-only rule is the one in force. The caller with the key
    // is DoidRoot and passes it.
    host->setDoidRootOnly(u"root", true);
    EXPECT_EQ(curl("/root/x", keyHeader()).status, 200);
    // Callers without an identity exist only on an external host.
    restartExternal();
    // From here the calls carry no key and count as DoidNull. Setting one flag undoes the other
    // each time: first the service answers 200, then the same request gets 407.
    host->setAllowDoidNull(u"root", true);
    Answer a = curl("/root/x");
    EXPECT_EQ(a.status, 200) << "allowDoidNull clears doidRootOnly";
    host->setDoidRootOnly(u"root", true);
    a = curl("/root/x");
    EXPECT_EQ(a.status, 407);
    EXPECT_NE(a.body.find("DoidNull does not have permission to do this"), std::string::npos);
    // Unknown names change nothing.
    host->setAllowDoidNull(u"nosuch", true);
    host->setConnectionMode(u"nosuch", 2);
}

TEST_F(AvManHostTest, StateChangingCommandOfAnOpenServiceNeedsTheRootIdentity)
{
    TestService admin;
    // The service itself is open to DoidNull, and the session alone says that this one command
    // needs DoidRoot. The host therefore has to ask the session after giving it the command and
    // before starting it.
    admin.rootOnlyCommand = "change";
    host->setAvManSessionFactory(u"admin", &admin);
    host->setDoidRootOnly(u"admin", false);
    host->setAllowDoidNull(u"admin", true);
    EXPECT_EQ(curl("/admin/change?x=1", keyHeader()).status, 200);
    ASSERT_EQ(admin.seen.size(), 1u);
    EXPECT_EQ(admin.seen[0].authDoid, DoidRoot);
    // Nobody, on an external host: reads, but changes nothing.
    restartExternal();
    EXPECT_EQ(curl("/admin/read").status, 200);
    const Answer refused = curl("/admin/change?x=1");
    EXPECT_EQ(refused.status, 407);
    EXPECT_NE(refused.body.find("<ErrorDetails>Only DoidRoot has permission to do this</ErrorDetails>"),
              std::string::npos)
        << refused.body;
    // The two entries are the root caller's change and the anonymous read. The refused change is
    // missing, and the outstanding count shows that its session was given back.
    ASSERT_EQ(admin.seen.size(), 2u) << "the refused session never starts";
    EXPECT_EQ(admin.seen[1].authDoid, DoidNull);
    EXPECT_EQ(host->numOutstandingRequests(), 0);
}

TEST_F(AvManHostTest, RegisteringANameTwiceReplacesTheFirst)
{
    TestService second;
    host->setAvManSessionFactory(u"test", &second);
    host->setAllowDoidNull(u"test", true);
    EXPECT_EQ(curl("/test/x", keyHeader()).status, 200);
    EXPECT_TRUE(service.seen.empty());
    EXPECT_EQ(second.seen.size(), 1u);
}

TEST_F(AvManHostTest, InProcessSessionsFallBackToTheDefaultService)
{
    TestLogCapture log(u"AvMan");
    // Without a default service the caller gets null. Once a default is registered, an unknown
    // name is logged and still gives a session.
    EXPECT_EQ(host->newAvManSession(u"nosuch"), nullptr);
    EXPECT_TRUE(log.has(u"  can't find default session factory\n"));
    TestService fallback;
    host->setAvManSessionFactory(u"", &fallback);
    PixAvManSession* s = host->newAvManSession(u"nosuch");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(log.has(u"  can't find matching session factory: nosuch\n"));
    // A session that is not started stays with the caller, who has to release it.
    s->releaseSession();
    PixAvManSession* t = host->newAvManSession(u"test");
    ASSERT_NE(t, nullptr);
    t->releaseSession();
}

TEST_F(AvManHostTest, HasServiceNamesOnlyRegisteredServicesNotTheDefaultFallback)
{
    TestService fallback;
    host->setAvManSessionFactory(u"", &fallback);
    EXPECT_TRUE(host->hasAvManService(u"test"));
    // The empty name counts as registered because the default service was set under it. The last
    // name would be answered by that default and is still reported as absent, so this call can
    // tell a real service from the fallback.
    EXPECT_TRUE(host->hasAvManService(u""));
    EXPECT_FALSE(host->hasAvManService(u"dobRepository"));
}

TEST_F(AvManHostTest, LocalKeyFileIsPrivateAndRenewedAtEachStart)
{
    const std::string path = AvManLocalKeyPath(u"TestHost", port);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type. The key file is readable by its
    // owner alone, and so is the folder that holds it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct stat folder;
    ASSERT_EQ(stat(std::filesystem::path(path).parent_path().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(key.size(), 64u);
    host->setRunMode(1);
    EXPECT_NE(stat(path.c_str(), &st), 0) << "removed at stop";
    host->setRunMode(3);
    // The port is read again because a restart with port 0 may bind another one, and the file name
    // contains the port.
    const u16 again = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
    std::ifstream in(AvManLocalKeyPath(u"TestHost", again));
    std::string second;
    std::getline(in, second);
    EXPECT_EQ(second.size(), 64u);
    EXPECT_NE(second, key);
}

TEST_F(AvManHostTest, SecretsNeverReachTheLog)
{
    host->setAllowDoidNull(u"test", true);
    TestLogCapture log;
    EXPECT_EQ(curl("/test/x?password=hunter2&a=1", keyHeader()).status, 200);
    EXPECT_EQ(curl("/?localkey=" + key).status, 200);
    // An empty log would let the loop below pass without checking a single line, so this has to
    // stop the test.
    ASSERT_FALSE(log.lines.empty());
    for (const auto& l : log.lines) {
        const std::string text = Narrow(l.message);
        EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
        EXPECT_EQ(text.find(key), std::string::npos) << text;
    }
}


// Services standing for the root-only, state-changing, local-only ones the program registers.
class PolicyTest : public AvManHostTest
{
protected:
    // The base starts the host first, so these services are added to a running one. The XML
    // service is taken out of the state-changing group and opened to DoidNull, while "strings" and
    // the other two keep what the host gave them.
    void SetUp() override
    {
        AvManHostTest::SetUp();
        // The host makes these local-only itself.
        host->setAvManSessionFactory(u"ScriptHook", &hook);
        host->setAvManSessionFactory(u"AutoPilot", &pilot);
        host->setAvManSessionFactory(u"VersionedXmlSvc", &xml);
        host->setAvManSessionFactory(u"strings", &strings);
        host->setStateChanging(u"VersionedXmlSvc", false);
        host->setAllowDoidNull(u"VersionedXmlSvc", true);
    }
    TestService hook;
    TestService pilot;
    TestService xml;
    TestService strings;
};

TEST_F(PolicyTest, CurlOfOurOwnUser)
{
    struct Case
    {
        const char* what;
        std::string path;
        std::vector<std::string> extra;
        int status;
        const char* text;
    };
    // The two rows with a foreign Host carry no key and still get the Host refusal, so that check
    // comes before the key check. The "-u" row shows that a name and password claimed in the
    // request do not replace the key.
    const std::vector<Case> cases = {
        {"no key", "/", {}, 403, "the local key is required"},
        {"no key for mgmt", "/mgmt/status", {}, 403, "the local key is required"},
        {"wrong key for mgmt", "/mgmt/primaryAddr", {"-H", "zamta-local-key: 00"}, 403, "the local key is required"},
        {"wrong key", "/ScriptHook/Get?Path=/", {"-H", "zamta-local-key: 00"}, 403, "the local key is required"},
        {"a claimed identity", "/ScriptHook/Get?Path=/", {"-u", "1:x"}, 403, "the local key is required"},
        {"the key", "/ScriptHook/Get?Path=/", keyHeader(), 200, nullptr},
        {"another Host", "/mgmt/primaryAddr", {"-H", "Host: attacker.example:" + std::to_string(port)}, 403,
         "bad Host header"},
        {"another port in Host", "/mgmt/primaryAddr", {"-H", "Host: 127.0.0.1:1"}, 403, "bad Host header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Answer a = curl(c.path, c.extra);
        EXPECT_EQ(a.status, c.status) << a.head;
        if (c.text) {
            EXPECT_NE(a.body.find(std::string("<ErrorDetails>") + c.text + "</ErrorDetails>"), std::string::npos)
                << a.body;
        }
    }
    // Three rows of the table go to this service, and just the one with the right key got through.
    ASSERT_EQ(hook.seen.size(), 1u);
    EXPECT_EQ(hook.seen[0].authDoid, DoidRoot);

    std::vector<std::string> extra = keyHeader();
    extra.insert(extra.end(), {"-H", "Host: localhost:" + std::to_string(port)});
    const Answer status = curl("/mgmt/status", extra);
    EXPECT_EQ(status.status, 200);
    EXPECT_NE(status.body.find("<h2>TestHost</h2>"), std::string::npos);

    const Answer root = curl("/", keyHeader());
    EXPECT_EQ(root.status, 200);
    EXPECT_NE(root.body.find("zuvuva"), std::string::npos);
    // The page shows the service name up to the colon, so "zuvuva" appears and the full name does
    // not.
    EXPECT_EQ(root.body.find("zuvuva:srv"), std::string::npos);
}

// Services that take callers without an identity, as the program registers them: the file service
// (the default service), the versioned XML service, the inventory and login pages, the host pages.
TEST_F(PolicyTest, ServicesOpenToAnonymousCallersStillNeedTheKey)
{
    TestService files;
    TestService inventory;
    TestService login;
    TestService hostPages;
    host->setAvManSessionFactory(u"", &files);
    host->setDoidRootOnly(u"", false);
    host->setAllowDoidNull(u"", true);
    host->setHideTopLevelPage(u"", false);
    host->setStateChanging(u"", true);
    host->setAvManSessionFactory(u"inventoryManager", &inventory);
    host->setAllowDoidNull(u"inventoryManager", true);
    host->setLocalOnly(u"inventoryManager", true);
    host->setAvManSessionFactory(u"loginMan", &login);
    host->setAllowDoidNull(u"loginMan", true);
    host->setAvManSessionFactory(u"zivoz", &hostPages);
    host->setDoidRootOnly(u"zivoz", false);
    host->setAllowDoidNull(u"zivoz", true);
    struct Case
    {
        const char* what;
        std::string path;
        TestService* service;
    };
    const std::vector<Case> cases = {
        {"file service", "/resources/a.txt", &files},
        {"file service, user folder", "/usr/5/public/a.txt", &files},
        {"versioned XML", "/VersionedXmlSvc/get?name=x", &xml},
        {"inventory pages", "/inventoryManager/displayInventoryTable", &inventory},
        {"login pages", "/loginMan/status", &login},
        {"host pages", "/zivoz/hosts", &hostPages},
    };
    const std::string cookieName = "zamtalocal" + std::to_string(port);
    struct Refusal
    {
        const char* what;
        std::vector<std::string> extra;
    };
    // The wrong key has the right length, so it has to fail by its content. The cookie holds the
    // right key under the name of another port, and the port is part of the cookie's name, so it
    // does not count.
    const std::vector<Refusal> refusals = {
        {"no key", {}},
        {"a wrong key", {"-H", "zamta-local-key: " + std::string(key.size(), '0')}},
        {"the key in a cookie of another port", {"-H", "Cookie: zamtalocal1=" + key}},
        {"a claimed identity", {"-u", "1:x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.what);
            const Answer a = curl(c.path, r.extra);
            EXPECT_EQ(a.status, 403) << a.head << a.body;
            EXPECT_NE(a.body.find("<ErrorDetails>the local key is required</ErrorDetails>"), std::string::npos)
                << a.body;
        }
        EXPECT_TRUE(c.service->seen.empty()) << "a refused request reaches no service";
        EXPECT_EQ(curl(c.path, keyHeader()).status, 200);
        EXPECT_EQ(curl(c.path, {"-H", "Cookie: " + cookieName + "=" + key}).status, 200);
        // One request came with the key in the header and one with the key in the cookie. Both run
        // as DoidRoot, although the service would take DoidNull.
        ASSERT_EQ(c.service->seen.size(), 2u);
        for (const TestService::Seen& s : c.service->seen)
            EXPECT_EQ(s.authDoid, DoidRoot);
        // Two rows share the file service; without this the second row would find the entries of
        // the first and fail its check for an empty list.
        c.service->seen.clear();
    }
}

TEST_F(PolicyTest, BrowserLikeCrossSiteRequestsAreRefused)
{
    const std::string cookie = "zamtalocal" + std::to_string(port) + "=" + key;
    const std::string own = "http://127.0.0.1:" + std::to_string(port);
    // The cookie is the right one, so the refusal comes from the request's origin and not from a
    // missing key.
    ChildPeer a = python("/ScriptHook/Set?Path=/x&Value=1", {{"Origin", "http://example.com"},
                                                             {"Sec-Fetch-Site", "cross-site"},
                                                             {"Sec-Fetch-Mode", "no-cors"},
                                                             {"Cookie", cookie}});
    EXPECT_EQ(a.out.substr(0, 4), "403\n") << a.out << a.err;
    EXPECT_NE(a.out.find("cross-site request refused"), std::string::npos);
    EXPECT_TRUE(hook.seen.empty());

    // Another port on loopback is the same site to a browser but a different origin, and it is
    // refused as well.
    ChildPeer b = python("/AutoPilot/exec?cmd=run",
                         {{"Origin", "http://127.0.0.1:1"}, {"Sec-Fetch-Site", "same-site"}, {"Cookie", cookie}});
    EXPECT_EQ(b.out.substr(0, 4), "403\n") << b.out;

    // With neither an Origin nor Fetch Metadata, the Referer alone is enough to refuse a request
    // to a service that changes state.
    ChildPeer r = python("/AutoPilot/exec?cmd=run", {{"Referer", "http://evil.example/page"}, {"Cookie", cookie}});
    EXPECT_EQ(r.out.substr(0, 4), "403\n") << r.out;
    EXPECT_TRUE(pilot.seen.empty());

    ChildPeer c = python("/AutoPilot/exec?cmd=run",
                         {{"Origin", own}, {"Sec-Fetch-Site", "same-origin"}, {"zamta-local-key", key}});
    EXPECT_EQ(c.out.substr(0, 4), "200\n") << c.out;
    ASSERT_EQ(pilot.seen.size(), 1u);
    EXPECT_EQ(pilot.seen[0].command, "exec");

    // Whatever the service: a page of another site gets nothing.
    ChildPeer d = python("/VersionedXmlSvc/c", {{"Sec-Fetch-Site", "cross-site"}});
    EXPECT_EQ(d.out.substr(0, 4), "403\n") << d.out;
    EXPECT_TRUE(xml.seen.empty());
}

TEST_F(PolicyTest, NavigationWithTheKeySetsAStrictCookie)
{
    // Python sends no Fetch Metadata, and a request without it is taken like one the user typed.
    // The key in the address then gives a cookie named after the port, which later requests can
    // use in place of the header.
    ChildPeer a = python("/?localkey=" + key, {});
    EXPECT_EQ(a.out.substr(0, 4), "200\n") << a.out;
    const std::string cookie = "zamtalocal" + std::to_string(port) + "=" + key;
    EXPECT_NE(a.out.find("set-cookie: " + cookie + "; HttpOnly; SameSite=Strict; Path=/"), std::string::npos)
        << a.out;
    ChildPeer b = python("/ScriptHook/Get?Path=/", {{"Cookie", "other=1; " + cookie}});
    EXPECT_EQ(b.out.substr(0, 4), "200\n") << b.out;
    ASSERT_EQ(hook.seen.size(), 1u);
    EXPECT_EQ(hook.seen[0].authDoid, DoidRoot);
    // A key in a request a page made (not a navigation) gives nothing.
    ChildPeer c = python("/ScriptHook/Get?Path=/&localkey=" + key, {{"Sec-Fetch-Site", "same-origin"}});
    EXPECT_EQ(c.out.substr(0, 4), "403\n") << c.out;
    EXPECT_NE(c.out.find("the local key is required"), std::string::npos) << c.out;
}

TEST_F(PolicyTest, PeersOfAnotherUserAreRefused)
{
    ASSERT_EQ(OsEffectiveUid(), 0u) << "the suite runs as root";
    // Runs the child under uid 65534 with no extra groups. Changing the uid needs root, which the
    // assertion above makes sure of.
    const std::vector<std::string> nobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    TestLogCapture log(u"AvMan");
    std::vector<std::string> args = nobody;
    args.insert(args.end(), {"curl", "-s", "-i", "--max-time", "10", base + "/mgmt/primaryAddr"});
    ChildPeer c = run(args);
    // Closed as it is accepted: no answer at all.
    EXPECT_TRUE(c.out.empty()) << c.out << c.err;
    bool logged = false;
    for (const auto& l : log.lines)
        logged |= Narrow(l.message).find("of uid 65534: peer is not the local user") != std::string::npos;
    EXPECT_TRUE(logged);

    // The right key does not help here: the peer's uid is looked at when the connection is
    // accepted, before a byte of the request is read. The count of issued requests therefore stays
    // at 0.
    ChildPeer p = python("/ScriptHook/Get?Path=/", {{"zamta-local-key", key}}, nobody);
    EXPECT_TRUE(p.out.empty()) << p.out << p.err;
    EXPECT_TRUE(hook.seen.empty());
    EXPECT_EQ(host->numRequestsIssued(), 0);
}

// The table has the form of the kernel's /proc/net/tcp, with ports in hexadecimal: 1F90 is 8080
// and 1388 is 5000. The peer's row has the ends swapped, its own port as local and ours as remote,
// so the lookup has to match it the other way round.
TEST(OsTcpPeerTable, FindsThePeerSocketByItsFourTuple)
{
    // 127.0.0.1:5000 (the peer) connected to 127.0.0.1:8080 (us), owned by uid 1000.
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1\n"
        "   1: 0100007F:1388 0100007F:1F90 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n";
    // Starts at a value found nowhere in the table, so a result of true without a stored uid would
    // be noticed. Row 0 is our own listener with uid 0 and must not be taken for the peer.
    u32 uid = 99;
    EXPECT_TRUE(OsTcpPeerUidFromTable(table, 0x0100007Fu, NetPort(8080), 0x0100007Fu, NetPort(5000), &uid));
    EXPECT_EQ(uid, 1000u);
    EXPECT_FALSE(OsTcpPeerUidFromTable(table, 0x0100007Fu, NetPort(8080), 0x0100007Fu, NetPort(5001), &uid));
}


// Looks for a part of a line, for messages that hold a port, an address or a uid which differs
// from run to run.
bool Logged(const TestLogCapture& log, const std::string& part)
{
    for (const auto& l : log.lines)
        if (Narrow(l.message).find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(AvManHostTest, PeriodicCheckOnTheVirtualClock)
{
    HeldTnsResolver tns;
    host->setTnsResolver(&tns);
    struct Case
    {
        const char* what;
        u64 answer;
        int error;
        const char* line;
    };
    const u64 own = host->primaryHostAddr();
    const std::vector<Case> cases = {
        {"local", own, 0, "serviceName \"zuvuva:srv\", hostAddr 127.0.0.1:"},
        {"foreign", MakeHostAddr(0x0302000Au, NetPort(80)), 0,
         "error, serviceName \"zuvuva:srv\" doesn't correspond to the host addr returned by TNS, \"10.0.2.3:80\""},
        {"missing", 0, 3, "error, serviceName \"zuvuva:srv\" doesn't have an entry in TNS"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        TestLogCapture log(u"AvMan");
        // At 59 seconds no new lookup has been made, and the one more second brings it. The check
        // thus comes every 60 seconds of virtual time, and row i finds i earlier lookups in the
        // list.
        vq.advance(59.0);
        EXPECT_EQ(tns.held.size(), i);
        vq.advance(1.0);
        ASSERT_EQ(tns.held.size(), i + 1);
        // The answer is held back by the test, so the line about requests is already there before
        // TNS has replied. The line about the address follows once the lookup ends.
        EXPECT_TRUE(tns.held[i].started);
        EXPECT_EQ(tns.held[i].type, u"zuvuva:srv");
        EXPECT_TRUE(log.has(u"TestHost: 4/4 (100.0%) requests available\n"));
        if (c.error)
            tns.fail(i, c.error, u"no such name");
        else
            tns.answer(i, c.answer);
        EXPECT_TRUE(Logged(log, c.line));
    }
}

TEST_F(AvManHostTest, BindAddressStaysOnLoopbackUnlessExternal)
{
    TestLogCapture log(u"AvMan");
    // The refusal leaves the earlier address in place. The restart proves it, because the host
    // binds again there and still comes up on loopback.
    host->setBindAddr(0);
    EXPECT_TRUE(Logged(log, "refusing 0.0.0.0 while external connections are not allowed"));
    host->setRunMode(1);
    host->setRunMode(3);
    EXPECT_EQ(HostAddrInetAddr(host->primaryHostAddr()), InetAddrLoopback);
    host->setExternal(true);
    EXPECT_TRUE(Logged(log, "warning, external connections allowed"));
}

TEST_F(AvManHostTest, StoppingCancelsRunningHandlersAndClosesConnections)
{
    host->setAllowDoidNull(u"test", true);
    service.hold = true;
    RawClient raw(stack, NetPort(port));
    ASSERT_TRUE(pollUntil([&] { return raw.open(); }));
    // The request has no Host line. An absent Host is admitted, unlike a wrong one, so the service
    // is reached.
    raw.send("GET /test/wait HTTP/1.1\r\nzamta-local-key: " + key + "\r\n\r\n");
    ASSERT_TRUE(pollUntil([&] { return service.held.size() == 1; }));
    // Stopping cancels the held session, closes the client's connection and takes the primary
    // address away, so that it reads 0 until the next start.
    host->setRunMode(1);
    EXPECT_EQ(service.cancelled, 1);
    EXPECT_EQ(host->numOutstandingRequests(), 0);
    EXPECT_TRUE(pollUntil([&] { return raw.closed(); }));
    EXPECT_EQ(host->primaryHostAddr(), 0u);
}

TEST_F(AvManHostTest, HighWaterLinesOnTheFirstEleventhAndTwentyFirstStartAndOneAllClear)
{
    // Capacity 4: above 90 % is 4 outstanding. Requests are started in process through
    // connections one at a time; a held answer keeps each outstanding.
    host->setAllowDoidNull(u"test", true);
    service.hold = true;
    TestLogCapture log(u"AvMan");
    const std::string request = "GET /test/w HTTP/1.1\r\nzamta-local-key: " + key + "\r\n\r\n";
    std::vector<std::unique_ptr<RawClient>> clients;
    // The clients open and send one after the other, each waiting until its request is held. That
    // makes the order of the clients the same as the order of the held sessions, which the loop
    // below depends on.
    for (int i = 0; i < 4; ++i) {
        clients.push_back(std::make_unique<RawClient>(stack, NetPort(port)));
        ASSERT_TRUE(pollUntil([&] { return clients.back()->open(); }));
        clients.back()->send(request);
        ASSERT_TRUE(pollUntil([&] { return service.held.size() == static_cast<size_t>(i + 1); }));
    }
    auto count = [&](const std::string& part) {
        int n = 0;
        for (const auto& l : log.lines)
            n += Narrow(l.message).find(part) != std::string::npos;
        return n;
    };
    EXPECT_EQ(count("now has only 0 requests remaining!"), 1);
    // Twenty more starts while above: one answered, one started again on that connection.
    for (int i = 0; i < 20; ++i) {
        // Answering the oldest session frees the connection of the first client, which then sends
        // again. The new session goes to the end of the held list, and the rotation moves its
        // client to the end as well, so the two fronts keep belonging together.
        service.held.front()->answer();
        clients.front()->send(request);
        ASSERT_TRUE(pollUntil([&] { return service.held.size() == 4; }));
        std::rotate(clients.begin(), clients.begin() + 1, clients.end());
    }
    // Starts 1, 11 and 21 above the mark.
    EXPECT_EQ(count("now has only 0 requests remaining!"), 3);
    // Answering does not bring the all-clear by itself. It comes with the next start that finds
    // the host below the mark and gives the number of starts above it: the fourth client's first
    // one and the 20 from the loop.
    service.answerHeld();
    EXPECT_EQ(count("had exceeded the high water mark"), 0);
    clients.front()->send(request);
    ASSERT_TRUE(pollUntil([&] { return service.held.size() == 1; }));
    EXPECT_EQ(count("had exceeded the high water mark for 21 requests but is OK now."), 1);
    service.answerHeld();
    // One more start below the mark, to show that the all-clear is logged once and not at each
    // start.
    clients.front()->send(request);
    ASSERT_TRUE(pollUntil([&] { return service.held.size() == 1; }));
    EXPECT_EQ(count("had exceeded the high water mark"), 1);
    service.answerHeld();
}

// A port held by a listener of another socket stack.
struct TakenPort
{
    // The stack is separate from the fixture's, so the port is taken in the system itself and not
    // merely in the tables of the stack under test. The low 16 bits of the listen result are the
    // port in network order; the tests stop if it is 0.
    TakenPort()
    {
        owner = NewBsdlikeInetStack();
        netPort = static_cast<u16>(owner->inetStack()->listen(InetAddrLoopback, 0, 1) & 0xFFFF);
    }
    ~TakenPort() { owner->deleteMe(); }
    PoBsdlikeInetStack* owner;
    u16 netPort;
};

TEST_F(AvManHostTest, TakenAuxiliaryPortIsLoggedAndGetsNoSessions)
{
    TakenPort taken;
    ASSERT_NE(taken.netPort, 0);
    TestLogCapture log(u"AvMan");
    // The host is already running, so the entry is bound at once. An auxiliary entry that cannot
    // bind still gets an index; it is just not counted among the host's own addresses, and the
    // primary address stays as it was.
    const int index = host->addInetStack(stack, false, taken.netPort, 2, true);
    EXPECT_GE(index, 0);
    EXPECT_TRUE(Logged(log, "AvMan::activateInetStack - failed to bind to auxiliary port " +
                                std::to_string(HostPort(taken.netPort))));
    EXPECT_FALSE(host->isLocalHostAddr(MakeHostAddr(InetAddrLoopback, taken.netPort)));
    EXPECT_EQ(host->primaryHostAddr(), MakeHostAddr(InetAddrLoopback, NetPort(port)));
}

TEST_F(AvManHostTest, TakenFixedPortEndsTheProgram)
{
    TakenPort taken;
    ASSERT_NE(taken.netPort, 0);
    // The body runs in a child process, so the exit ends that child and not the test run. Unlike
    // the auxiliary entry above, a primary entry on a taken port ends the program with code 1.
    EXPECT_EXIT(
        {
            PoxAvMan* other = NewAvMan();
            other->addInetStack(stack, false, taken.netPort, 1, false);
            other->setRunMode(3);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(AvManHostTest, HomeAddrNotParsedOrFromNobodyIsRefused)
{
    host->setAllowDoidNull(u"test", true);
    // Unparsable: no blind forward.
    Answer a = curl("/test/x?homeaddr=nonsense", keyHeader());
    EXPECT_EQ(a.status, 406);
    EXPECT_NE(a.body.find("Invalid homeaddr parameter specified"), std::string::npos);
    // This host's own address: runs here.
    a = curl("/test/x?homeaddr=127.0.0.1:" + std::to_string(port) + "&a=1", keyHeader());
    EXPECT_EQ(a.status, 200);
    ASSERT_EQ(service.seen.size(), 1u);
    // The host takes homeaddr out of the query before the service sees it, so that only "a=1" is
    // left.
    EXPECT_EQ(service.seen[0].query, "a=1");
    // Another address outside the cluster.
    a = curl("/test/x?homeaddr=10.1.2.3:80", keyHeader());
    EXPECT_EQ(a.status, 407);
    EXPECT_NE(a.body.find("operation not supported"), std::string::npos);
}

TEST_F(AvManHostTest, RootPageTitleOfAShortServiceName)
{
    // This name has no colon, while the fixture's name does, so the title has to be made without a
    // separator to cut at. The page still has to list the services by their descriptions.
    host->setTnsServiceName(u"ab");
    const Answer a = curl("/", keyHeader());
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find("test service"), std::string::npos);
}

// A service that is its own session, with nothing to keep.
class BareService : public PixAvManSessionFactory, public PixAvManSession
{
public:
    void registerWithHost(PixAvManServiceHost*) override {}
    // Returns the object itself, so there is one session for the whole service and it can serve
    // one request at a time. releaseSession() does nothing for the same reason: the tests keep
    // these objects on the stack, where a delete would be an error.
    PixAvManSession* newAvManSession() override { return this; }
    const WChar* description() override { return u"bare"; }
    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setCommand(const WChar*) override {}
    void setQuery(PixStringMap*) override {}
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* r) override { requester = r; }
    void releaseSession() override {}
    // Set by the host before the start. A test calls it directly to send the answer piece by
    // piece.
    PixAvManRequester* requester = nullptr;
};

TEST_F(AvManHostTest, ContinuousAnswerArrivesPieceByPiece)
{
    class Pieces final : public BareService
    {
    public:
        void startRequest() override { started = true; }
        bool started = false;
    } pieces;
    host->setAvManSessionFactory(u"pieces", &pieces);
    host->setAllowDoidNull(u"pieces", true);
    ChildPeer c;
    // contread=1 asks for an answer in pieces, and -N stops curl from holding its output back.
    // Without -N the waits below could run out although the host had sent the bytes.
    ASSERT_TRUE(c.start({"curl", "-s", "-N", "--max-time", "10", "-H", "zamta-local-key: " + key,
                         base + "/pieces/go?contread=1"}));
    ASSERT_TRUE(pollUntil([&] { return pieces.started; }));
    // Each piece is awaited before the next one is sent. That proves the host passes it on at once
    // instead of collecting the answer until its end.
    pieces.requester->onAvManPartialResult(WideText(u"one,"), AvManResultXml);
    ASSERT_TRUE(pollUntil([&] {
        c.pump();
        return c.out == "one,";
    }));
    pieces.requester->onAvManPartialResult(WideText(u"two,"), AvManResultXml);
    ASSERT_TRUE(pollUntil([&] {
        c.pump();
        return c.out == "one,two,";
    }));
    // The last piece goes through the ordinary result call, which also ends the answer, so curl
    // finishes by itself.
    pieces.requester->onAvManResult(WideText(u"three"), AvManResultXml);
    ASSERT_TRUE(pollUntil([&] { return c.pump(); }));
    EXPECT_EQ(c.out, "one,two,three");
}

TEST_F(AvManHostTest, HijackingServiceGetsTheBytesBehindTheRequestHead)
{
    class Hijacker final : public BareService
    {
    public:
        void startRequest() override
        {
            void* endpoint = nullptr;
            void* rest = nullptr;
            // The socket and the bytes read past the head now belong to the service. It therefore
            // deletes the chain here, and the test deletes the socket at its end.
            result = requester->hijackConnection(&endpoint, &rest);
            socket = static_cast<InetTcpSocket*>(endpoint);
            leftover = HttpChainBytes(static_cast<PoTbufChain*>(rest));
            TbufChainDelete(static_cast<PoTbufChain*>(rest), TBUF_HERE);
        }
        // Holds -1 until the call has returned, since the test waits for this value to change and
        // 0 stands for success.
        int result = -1;
        InetTcpSocket* socket = nullptr;
        std::string leftover;
    } hijacker;
    host->setAvManSessionFactory(u"hijack", &hijacker);
    host->setAllowDoidNull(u"hijack", true);
    RawClient raw(stack, NetPort(port));
    ASSERT_TRUE(pollUntil([&] { return raw.open(); }));
    raw.send("GET /hijack/x?contread=1 HTTP/1.1\r\nzamta-local-key: " + key + "\r\n\r\nRAW BYTES");
    ASSERT_TRUE(pollUntil([&] { return hijacker.result != -1; }));
    EXPECT_EQ(hijacker.result, 0);
    EXPECT_EQ(hijacker.leftover, "RAW BYTES");
    ASSERT_NE(hijacker.socket, nullptr);
    // A hijacked connection no longer counts as a request of the host, although its socket is
    // still open.
    EXPECT_EQ(host->numOutstandingRequests(), 0);
    hijacker.socket->deleteMe();
}

TEST_F(PolicyTest, AnExternalHostTreatsEveryPeerAsRemote)
{
    restartExternal();
    // The key is the right one for this start, but an external host counts nobody as local, so a
    // service for local callers refuses it.
    Answer a = curl("/strings/stats", keyHeader());
    EXPECT_EQ(a.status, 403);
    EXPECT_NE(a.body.find("service only answers local requests"), std::string::npos);
    EXPECT_EQ(curl("/", keyHeader()).status, 403);
    EXPECT_TRUE(strings.seen.empty());
    // The management pages keep their own rules for remote peers, without the key.
    a = curl("/mgmt/status");
    EXPECT_EQ(a.status, 403);
    EXPECT_NE(a.body.find("service only answers local requests"), std::string::npos) << a.body;
    EXPECT_EQ(curl("/mgmt/primaryAddr").status, 200);
    // A remote peer without a verified identity forwards nothing.
    host->setAllowDoidNull(u"test", true);
    a = curl("/test/x?homeaddr=127.0.0.1:1");
    EXPECT_EQ(a.status, 407);
    EXPECT_NE(a.body.find("operation not supported"), std::string::npos);
    // A service open to remote peers still answers, and the key makes nobody root.
    host->setAllowDoidNull(u"test", true);
    a = curl("/test/x", keyHeader());
    EXPECT_EQ(a.status, 200);
    ASSERT_EQ(service.seen.size(), 1u);
    // The request carried the key and the service still sees DoidNull.
    EXPECT_EQ(service.seen[0].authDoid, DoidNull);
}

// Two hosts on loopback: A forwards to B what names B's address.
class ForwardTest : public AvManHostTest
{
protected:
    // The base has already started the host, so it is stopped, given its environment and home
    // service, and started again. The port and the key are new after that and have to be read once
    // more.
    void SetUp() override
    {
        AvManHostTest::SetUp();
        clients = NewAvManClientsOverHttp(stack, vq.queue(), &http);
        store = NewHashingEnvironment();
        store->environment()->setVariable(GetStringId(u"avManClientFactory"), clients);
        host->setRunMode(1);
        host->setEnvironment(store->environment());
        host->setDobHomeService(&homes);
        host->setRunMode(3);
        port = HostPort(static_cast<u16>(host->primaryHostAddr() >> 32));
        base = "http://127.0.0.1:" + std::to_string(port);
        std::ifstream in(AvManLocalKeyPath(u"TestHost", port));
        std::getline(in, key);
        // B stands for another machine's host: it takes callers without this user's key.
        hostB = NewAvMan();
        hostB->setName(u"HostB");
        hostB->setExternal(true);
        hostB->setBindAddr(InetAddrLoopback);
        hostB->addInetStack(stack, false, 0, 2, false);
        hostB->setAvManSessionFactory(u"test", &serviceB);
        hostB->setAllowDoidNull(u"test", true);
        hostB->setRunMode(3);
        portB = HostPort(static_cast<u16>(hostB->primaryHostAddr() >> 32));
        host->setAllowDoidNull(u"test", true);
        // Differs from the default text of the first host's service, so the body alone tells which
        // of the two answered.
        serviceB.answer = "<fromB/>";
    }
    void TearDown() override
    {
        // Both hosts go before the clients and the environment they use, and the poll in between
        // lets open forwards end. Setting the pointer to null keeps the base from deleting the
        // host a second time.
        hostB->deleteMe();
        host->deleteMe();
        host = nullptr;
        pollFor(0.02);
        clients->deleteMe();
        http->deleteMe();
        store->deleteMe();
        AvManHostTest::TearDown();
    }
    PoxHttpClientFactory* http = nullptr;
    PoxAvManClientFactory* clients = nullptr;
    PoxHashingEnvironment* store = nullptr;
    FakeDobHome homes;
    PoxAvMan* hostB = nullptr;
    TestService serviceB;
    u16 portB = 0;
};

TEST_F(ForwardTest, HomeAddrOfAnotherHostRunsThereAndStreamsBack)
{
    const Answer a = curl("/test/cmd?homeaddr=127.0.0.1:" + std::to_string(portB) + "&x=1", keyHeader());
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, "<fromB/>");
    EXPECT_TRUE(service.seen.empty());
    ASSERT_EQ(serviceB.seen.size(), 1u);
    EXPECT_EQ(serviceB.seen[0].command, "cmd");
    // The parameter that chose the host is not passed on; the command and the remaining query
    // arrive unchanged.
    EXPECT_EQ(serviceB.seen[0].query, "x=1");
    EXPECT_EQ(host->numOutstandingRequests(), 0);
}

TEST_F(ForwardTest, HomeLookups)
{
    // Doid 5 lives on the second host and doid 6 on the first. Doid 7 has no entry, so its lookup
    // fails with 407, while a value that is no number is refused with 406 without a lookup.
    homes.homes[5] = MakeHostAddr(InetAddrLoopback, NetPort(portB));
    homes.homes[6] = host->primaryHostAddr();
    Answer a = curl("/test/cmd?homedoid=5", keyHeader());
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, "<fromB/>");
    a = curl("/test/cmd?homedoid=6", keyHeader());
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(service.seen.size(), 1u) << "this host's own home runs here";
    a = curl("/test/cmd?homedoid=7", keyHeader());
    EXPECT_EQ(a.status, 407);
    EXPECT_NE(a.body.find("AvManSession dob home lookup failed: no home for doid"), std::string::npos) << a.body;
    a = curl("/test/cmd?homedoid=x", keyHeader());
    EXPECT_EQ(a.status, 406);
    EXPECT_NE(a.body.find("Invalid homedoid or ihostdoid parameter specified"), std::string::npos);
}

TEST_F(ForwardTest, InProcessRequestsThroughTheClientFallBackToTheDefault)
{
    clients->setAvMan(host);
    // The client is given no host address. With this setting that means the host in this process,
    // so the request runs without a connection.
    clients->setNullHostAddrIsLocal(true);
    TestService fallback;
    host->setAvManSessionFactory(u"", &fallback);
    RecordingOutcome outcome;
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setService(u"nosuch");
    c->setCommand(u"go");
    c->avManClientTaskRequest()->setRequester(&outcome);
    c->avManClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return outcome.completes + outcome.errors > 0; }));
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    ASSERT_EQ(fallback.seen.size(), 1u);
    // The command arrives as it was set. Over HTTP the default service gets the full path instead,
    // with the unknown service name in it.
    EXPECT_EQ(fallback.seen[0].command, "go");
}


TEST_F(ForwardTest, AVerifiedSignatureKeepsItsIdentity)
{
    HttpdClearReplayCache();
    FakeKeyDirectory clientKeys;
    FakeKeyDirectory serverKeys;
    VirtualClock clientClock{7000.0};
    VirtualClock serverClock{7000.0};
    // Both sides get the same 16 key bytes, 11 to 26, under doid 5, and the same session number.
    // Their clocks start at the same time too, so the server sees a signature that is neither old
    // nor from the future.
    for (int i = 0; i < 16; ++i)
        clientKeys.entries[5].key[i] = serverKeys.entries[5].key[i] = static_cast<u8>(i + 11);
    clientKeys.entries[5].session = serverKeys.entries[5].session = 3;
    store->environment()->setVariable(GetStringId(u"loginServiceSessionKeyDirectory"), &serverKeys);
    store->environment()->setVariable(GetStringId(u"authTimeClock"), &serverClock);
    // Sessions pick the directory up when they are armed. Signed requests come from other
    // machines: to an external host, which takes no local key.
    host->setRunMode(1);
    host->setExternal(true);
    host->setBindAddr(InetAddrLoopback);
    host->setRunMode(3);
    http->setSessionKeyDirectory(&clientKeys);
    http->setAuthClock(&clientClock);
    TestService open;
    host->setAvManSessionFactory(u"open", &open);
    host->setDoidRootOnly(u"open", false);
    RecordingOutcome outcome;
    PixAvManClient* c = clients->newAvManClient(__FILE__, __LINE__);
    c->setHostAddr(host->primaryHostAddr());
    c->setAuthDoid(5);
    c->setService(u"open");
    c->setCommand(u"who");
    c->avManClientTaskRequest()->setRequester(&outcome);
    c->avManClientRequest()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return outcome.completes + outcome.errors > 0; }));
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    ASSERT_EQ(open.seen.size(), 1u);
    // Not DoidRoot and not DoidNull: the service sees the doid the request was signed with.
    EXPECT_EQ(open.seen[0].authDoid, 5u);
}


TEST_F(PolicyTest, AHeadlessBrowserCannotReachStateChangingServicesFromAnotherSite)
{
    // A page on another loopback origin that calls the host from script and as an image.
    const std::filesystem::path site = std::filesystem::temp_directory_path() /
                                       ("avman-site-" + std::to_string(OsProcessId()));
    std::filesystem::create_directories(site / "profile");
    // The target is given by number, while the page is loaded under the name localhost. To a
    // browser these are two sites, so its requests are marked cross-site although both ends are on
    // this machine.
    const std::string target = base + "/ScriptHook/Set?Path=/x&Value=evil";
    {
        std::ofstream page(site / "page.html");
        page << "<html><body><script>\n"
             << "fetch('" << target << "&via=fetch', {mode: 'no-cors', credentials: 'include'})"
             << ".finally(() => { document.title = 'fetched'; });\n"
             << "const i = new Image(); i.src = '" << target << "&via=img';\n"
             << "</script></body></html>\n";
    }
    ChildPeer server;
    // Port 0 lets the system choose, and -u keeps Python from buffering the line that names the
    // port.
    ASSERT_TRUE(server.start({"/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
                              "--directory", site.string()}));
    std::string other;
    ASSERT_TRUE(pollUntil(
        [&] {
            server.pump();
            const size_t at = server.out.find(" port ");
            if (at == std::string::npos)
                return false;
            // The number starts six characters after the match, behind " port ", and atoi stops at
            // the first character that is no digit.
            other = std::to_string(std::atoi(server.out.c_str() + at + 6));
            return true;
        },
        20.0));
    TestLogCapture log(u"AvMan");
    ChildPeer browser;
    ASSERT_TRUE(browser.start({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update", "--disable-sync",
                               "--user-data-dir=" + (site / "profile").string(), "--virtual-time-budget=5000",
                               "--dump-dom", "http://localhost:" + other + "/page.html"}));
    ASSERT_TRUE(pollUntil([&] { return browser.pump(); }, 90.0)) << browser.err;
    server.stop();
    int refused = 0;
    for (const auto& l : log.lines)
        refused += Narrow(l.message).find("result 403, cross-site request refused") != std::string::npos;
    // The page makes two requests, one from script and one for an image, and each has to be
    // refused. The comparison is "at least" because the browser may ask for more by itself.
    EXPECT_GE(refused, 2) << browser.err;
    EXPECT_TRUE(hook.seen.empty());
    std::error_code ignored;
    std::filesystem::remove_all(site, ignored);
}

TEST_F(AvManHostTest, MalformedOrOversizedRequestsAreRefusedAndTheConnectionEnds)
{
    host->setAllowDoidNull(u"test", true);
    const std::string own = "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    const std::string keyLine = "zamta-local-key: " + key + "\r\n";
    struct Case
    {
        const char* what;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"two Host lines", "GET /test/x HTTP/1.1\r\n" + own + "Host: evil.example\r\n" + keyLine + "\r\n",
         "HTTP/1.0 400 "},
        {"a second Host value",
         "GET /test/x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + ", evil.example\r\n" + keyLine + "\r\n",
         "HTTP/1.0 400 "},
        {"1 MB request line", "GET /test/" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n" + own + keyLine + "\r\n",
         "HTTP/1.0 414 "},
        {"1 MB header line",
         "GET /test/x HTTP/1.1\r\n" + own + "X-Big: " + std::string(1 << 20, 'b') + "\r\n" + keyLine + "\r\n",
         "HTTP/1.0 431 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient raw(stack, NetPort(port));
        ASSERT_TRUE(pollUntil([&] { return raw.open(); }));
        // The request is written byte for byte, as an ordinary client would not send two Host
        // lines.
        raw.send(c.request);
        ASSERT_TRUE(pollUntil([&] { return raw.closed(); }));
        // rfind from position 0 asks whether the answer starts with this status. The blank at the
        // end of the expected text closes the number.
        EXPECT_EQ(raw.data.rfind(c.status, 0), 0u) << raw.data.substr(0, 80);
        EXPECT_NE(raw.data.find("\r\nConnection: close\r\n"), std::string::npos);
    }
    EXPECT_TRUE(service.seen.empty());
    // The requests are turned away while their heads are read, so they never count as issued.
    EXPECT_EQ(host->numRequestsIssued(), 0);
    // One Host line of this host: served.
    RawClient raw(stack, NetPort(port));
    ASSERT_TRUE(pollUntil([&] { return raw.open(); }));
    raw.send("GET /test/x HTTP/1.1\r\n" + own + keyLine + "\r\n");
    ASSERT_TRUE(pollUntil([&] { return raw.data.find("<ok/>") != std::string::npos; }));
    EXPECT_EQ(raw.data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
}

TEST_F(AvManHostTest, KeyFilesAreNamedAfterEachBoundPortAndRemovedAtStop)
{
    // Only auxiliary entries, as the applications make them: no primary address.
    PoxAvMan* aux = NewAvMan();
    aux->setName(u"AuxHost");
    aux->addInetStack(stack, false, 0, 2, true);
    aux->setRunMode(3);
    u16 first = 0;
    // The port comes back in network order, which is why keyOf() converts it before it builds the
    // file name.
    ASSERT_TRUE(aux->inetStack(0, nullptr, nullptr, &first, nullptr));
    ASSERT_NE(first, 0);
    auto keyOf = [](u16 netPort) {
        std::ifstream in(AvManLocalKeyPath(u"AuxHost", HostPort(netPort)));
        std::string text;
        std::getline(in, text);
        return text;
    };
    const std::string auxKey = keyOf(first);
    EXPECT_EQ(auxKey.size(), 64u);
    // The entry asked for port 0, and a file under that name would mean it was written before the
    // real port was known.
    EXPECT_FALSE(std::filesystem::exists(AvManLocalKeyPath(u"AuxHost", 0)));
    const std::string url = "http://127.0.0.1:" + std::to_string(HostPort(first)) + "/mgmt/primaryAddr";
    ChildPeer c = run({"curl", "-s", "-i", "--max-time", "10", "-H", "zamta-local-key: " + auxKey, url});
    EXPECT_EQ(SplitAnswer(c.out).status, 200) << c.out;
    // An entry added while operating gets its file as it binds, with the same key.
    const int index = aux->addInetStack(stack, false, 0, 2, true);
    u16 second = 0;
    ASSERT_TRUE(aux->inetStack(index, nullptr, nullptr, &second, nullptr));
    // Clients on either port use the same key; just the file is made a second time, named after
    // the second port.
    EXPECT_EQ(keyOf(second), auxKey);
    aux->setRunMode(1);
    EXPECT_FALSE(std::filesystem::exists(AvManLocalKeyPath(u"AuxHost", HostPort(first))));
    EXPECT_FALSE(std::filesystem::exists(AvManLocalKeyPath(u"AuxHost", HostPort(second))));
    aux->deleteMe();
}

// A page of another loopback port in a real browser that holds the key cookie: the browser's
// cookie jar does not tell ports apart, so the cookie the page's server sets is the one the host
// would have set, and it goes along with every request the page makes.
TEST_F(AvManHostTest, AChromiumPageOnAnotherLoopbackPortIsRefusedEverywhere)
{
    TestService open;
    host->setAvManSessionFactory(u"open", &open);
    host->setAllowDoidNull(u"open", true);
    host->setStateChanging(u"open", false);
    const std::filesystem::path site = std::filesystem::temp_directory_path() /
                                       ("avman-same-site-" + std::to_string(OsProcessId()));
    // A folder left by an earlier process with the same number could hold a browser profile with
    // other cookies.
    std::filesystem::remove_all(site);
    std::filesystem::create_directories(site / "profile");
    // The page is loaded under the same numeric address, on another port, so the browser treats
    // the requests as same-site and sends the strict cookie along. The refusals are therefore not
    // owed to a missing key.
    const std::string own = "http://127.0.0.1:" + std::to_string(port);
    const std::vector<std::string> paths = {"/", "/mgmt/status", "/test/x", "/open/x"};
    const std::vector<std::string> kinds = {"fetch", "nocors", "form", "img"};
    {
        std::ofstream page(site / "page.html");
        // For each of the four paths the page makes four kinds of request, 16 in all. Every form
        // is sent into a frame of its own, because a form sent from the page itself would replace
        // it and stop the rest.
        page << "<html><body><script>\n"
             << "const paths = [";
        for (const std::string& p : paths)
            page << "'" << p << "',";
        page << "];\n"
             << "paths.forEach((path, i) => {\n"
             << "  const url = '" << own << "' + path;\n"
             << "  fetch(url + '?via=fetch', {credentials: 'include'}).catch(() => {});\n"
             << "  fetch(url + '?via=nocors', {mode: 'no-cors', credentials: 'include'}).catch(() => {});\n"
             << "  const frame = document.createElement('iframe');\n"
             << "  frame.name = 'f' + i;\n"
             << "  document.body.appendChild(frame);\n"
             << "  const form = document.createElement('form');\n"
             << "  form.method = 'POST'; form.action = url; form.target = 'f' + i;\n"
             << "  const field = document.createElement('input');\n"
             << "  field.name = 'via'; field.value = 'form';\n"
             << "  form.appendChild(field);\n"
             << "  document.body.appendChild(form);\n"
             << "  form.submit();\n"
             << "  new Image().src = url + '?via=img';\n"
             << "});\n"
             << "</script></body></html>\n";
    }
    const std::string cookie = "zamtalocal" + std::to_string(port) + "=" + key + "; Path=/; HttpOnly; SameSite=Strict";
    const std::string serve = "import http.server,sys\n"
                              "page=open(sys.argv[1],'rb').read()\n"
                              "class H(http.server.BaseHTTPRequestHandler):\n"
                              "  def do_GET(self):\n"
                              "    self.send_response(200)\n"
                              "    self.send_header('Content-Type','text/html')\n"
                              "    self.send_header('Set-Cookie',sys.argv[2])\n"
                              "    self.end_headers()\n"
                              "    self.wfile.write(page)\n"
                              "  def log_message(self,*a): pass\n"
                              "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
                              "print(s.server_address[1],flush=True)\n"
                              "s.serve_forever()\n";
    ChildPeer server;
    ASSERT_TRUE(server.start({"/usr/bin/python3", "-c", serve, (site / "page.html").string(), cookie}));
    ASSERT_TRUE(pollUntil(
        [&] {
            server.pump();
            return server.out.find('\n') != std::string::npos;
        },
        20.0));
    // The script prints its port as the first line, after it has bound the socket, so the page can
    // be loaded as soon as the line is there.
    const std::string other = server.out.substr(0, server.out.find('\n'));
    ASSERT_NE(other, std::to_string(port));
    TestLogCapture log(u"AvMan");
    auto refused = [&](const std::string& path, const std::string& kind) {
        return Logged(log, "refusing " + path + "?via=" + kind + " from 127.0.0.1:");
    };
    auto allRefused = [&] {
        for (const std::string& p : paths)
            for (const std::string& k : kinds)
                if (!refused(p, k))
                    return false;
        return true;
    };
    ChildPeer browser;
    ASSERT_TRUE(browser.start({"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                               "--disable-background-networking", "--user-data-dir=" + (site / "profile").string(),
                               "http://127.0.0.1:" + other + "/page.html"}));
    // The browser does not end by itself in this mode. The wait ends when each of the 16 refusals
    // is in the log, or after 60 seconds.
    const bool all = pollUntil(
        [&] {
            browser.pump();
            return allRefused();
        },
        60.0);
    browser.stop();
    server.stop();
    // Checks the pairs one by one, so a failure names the path and the kind that were not refused.
    for (const std::string& p : paths)
        for (const std::string& k : kinds)
            EXPECT_TRUE(refused(p, k)) << p << " " << k;
    EXPECT_TRUE(all) << browser.err.substr(0, 2000);
    EXPECT_EQ(host->numRequestsIssued(), 0) << "no page was served";
    EXPECT_TRUE(service.seen.empty());
    EXPECT_TRUE(open.seen.empty());
    std::error_code ignored;
    std::filesystem::remove_all(site, ignored);
}

TEST_F(AvManHostTest, SlowConnectionsOfAnotherUserNeverTakeTheSlotsOfThisUser)
{
    ZAMTA_NEED_ROOT_FOR_A_THROWAWAY_USER();
    ThrowawayUser other;
    ASSERT_TRUE(other.make());
    const std::string uid = std::to_string(other.uid);
    // Eight connections that send part of a request head and wait.
    const std::string slow = "import socket,sys,time\n"
                             "conns=[]\n"
                             "for i in range(8):\n"
                             "  s=socket.create_connection(('127.0.0.1',int(sys.argv[1])),timeout=10)\n"
                             "  try: s.send(b'GET /mgmt/primaryAddr HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\n')\n"
                             "  except OSError: pass\n"
                             "  conns.append(s)\n"
                             "print('open',flush=True)\n"
                             "time.sleep(30)\n";
    auto slowPeer = [&](ChildPeer& peer) { return other.runPython(peer, slow, std::to_string(port)); };
    TestLogCapture log(u"AvMan");
    auto count = [&](const std::string& part) {
        int n = 0;
        for (const auto& l : log.lines)
            n += Narrow(l.message).find(part) != std::string::npos;
        return n;
    };
    {
        ChildPeer peer;
        ASSERT_TRUE(slowPeer(peer));
        const std::string refusal = "of uid " + uid + ": peer is not the local user";
        // The eight connections are twice the host's capacity of 4. On a local host they are
        // closed as they are accepted and take no slot.
        ASSERT_TRUE(pollUntil([&] {
            peer.pump();
            return peer.out.find("open") != std::string::npos && count(refusal) == 8;
        }, 20.0)) << peer.out << peer.err << count(refusal);
        // This user is served at once, within curl's second.
        const Answer a = curl("/mgmt/primaryAddr", {"-H", "zamta-local-key: " + key, "--max-time", "1"});
        EXPECT_EQ(a.status, 200);
        // Every slot waits for a client while the other user's sockets are still open.
        EXPECT_TRUE(pollUntil([&] {
            vq.advance(60.0);
            return log.has(u"TestHost: 4/4 (100.0%) requests available\n");
        }));
        EXPECT_EQ(host->numRequestsIssued(), 1);
    }
    // An external host takes other users, but never this user's last slot.
    restartExternal();
    {
        ChildPeer peer;
        ASSERT_TRUE(slowPeer(peer));
        // Of the eight connections three get a slot and five are turned away, since one of the 4
        // slots is kept for the host's own user. The request below is served through that one.
        ASSERT_TRUE(pollUntil([&] {
            peer.pump();
            return peer.out.find("open") != std::string::npos && count("no slot left for its user") == 5;
        }, 20.0)) << peer.out << peer.err;
        const Answer a = curl("/mgmt/primaryAddr", {"--max-time", "1"});
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(count("no slot left for its user"), 5) << "three slots for the other user, one for this one";
    }
}

}  // namespace

// The file service as the host's default service, over the asynchronous local file system in a
// temporary folder: resources below "/res", users' folders below "/home".
class FileServTest : public AvManHostTest
{
protected:
    // The file service answers through two hosts: the fixture's own, where the key makes the
    // caller DoidRoot, and an external one, where callers are DoidNull. The process number and the
    // test's name go into the folder name, so tests running side by side do not share files.
    void SetUp() override
    {
        AvManHostTest::SetUp();
        top = std::filesystem::temp_directory_path() /
              ("fileserv-" + std::to_string(OsProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(top);
        std::filesystem::create_directories(top / "res/resources/system");
        std::filesystem::create_directories(top / "home/usr/5/public");
        std::filesystem::create_directories(top / "home/usr/5/private");
        std::filesystem::create_directories(top / "home/system");
        write("res/resources/a.txt", "alpha");
        write("res/resources/system/x", "secret");
        write("home/usr/5/public/a.txt", "five public");
        write("home/usr/5/private/p.txt", "five private");
        write("home/system/s.txt", "system file");
        // The link leads out of the folder that is the file system's root, and the file behind it
        // exists on an ordinary Linux system. A test can thus tell a refused link from a missing
        // file.
        std::filesystem::create_symlink("/etc/hostname", top / "res/resources/out");
        async = NewWin32AsyncLocalTfs();
        local = async->tfsFileSystem();
        local->setEventQueue(vq.queue());
        // Names are looked up below this folder. With the two roots set further down,
        // "/resources/a.txt" is read from "res/resources/a.txt" and a path under "/usr/" from
        // "home/usr/".
        local->setRoot(Wide(top.string()).c_str());
        files = NewFileServ();
        files->setName(u"TestHost.fileServ");
        files->setResourcesRoot(u"/res");
        files->setUsrRoot(u"/home");
        files->setLocalTfs(local);
        files->setUserTfs(local);
        files->setCacheTimeout(-1.0);
        files->setAvMan(host);
        homes.homes[5] = host->primaryHostAddr();
        files->setDobHomeService(&homes);
        files->setRunMode(3);
        // Callers without an identity reach the file service only through a host that takes
        // other machines, as a server's would: one serving this same file service.
        server = NewAvMan();
        server->setName(u"ServerHost");
        server->setExternal(true);
        server->setBindAddr(InetAddrLoopback);
        server->setEventQueue(vq.queue());
        server->addInetStack(stack, false, 0, 4, false);
        server->setAvManSessionFactory(u"", static_cast<PixAvManRequestHandler*>(files));
        server->setDoidRootOnly(u"", false);
        server->setAllowDoidNull(u"", true);
        server->setHideTopLevelPage(u"", false);
        server->setRunMode(3);
        serverBase = "http://127.0.0.1:" + std::to_string(HostPort(static_cast<u16>(server->primaryHostAddr() >> 32)));
    }
    // The hosts and the file service go before the local file system they read from, and the poll
    // lets requests under way come to an end first. The folder is removed after the last user of
    // it.
    void TearDown() override
    {
        server->deleteMe();
        files->deleteMe();
        host->deleteMe();
        host = nullptr;
        pollFor(0.02);
        async->deleteMe();
        std::error_code ignored;
        std::filesystem::remove_all(top, ignored);
        AvManHostTest::TearDown();
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(top / name, std::ios::binary) << text;
    }
    // A missing file reads as an empty text, so a test that expects nothing to be written also has
    // to ask whether the file exists.
    std::string read(const std::string& name)
    {
        std::ifstream in(top / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // As DoidRoot when root (this user's key, on the local host), else as DoidNull (on the server's).
    Answer get(const std::string& path, bool root = false, std::vector<std::string> extra = {})
    {
        // The two identities go to two different hosts, and the key header is added for the
        // fixture's own host alone.
        if (root) {
            extra.insert(extra.end(), {"-H", "zamta-local-key: " + key});
            return curl(path, extra);
        }
        std::vector<std::string> args = {"curl", "-s", "-i", "--max-time", "10"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(serverBase + path);
        return SplitAnswer(run(args).out);
    }

    std::filesystem::path top;
    PoxWin32AsyncLocalTfs* async = nullptr;
    PiTfsFileSystem* local = nullptr;
    PoxFileServ* files = nullptr;
    FakeDobHome homes;
    PoxAvMan* server = nullptr;
    std::string serverBase;
};

TEST_F(FileServTest, ReadsAndRefusalsOverHttp)
{
    struct Case
    {
        std::string path;
        bool root;
        int status;
        std::string body;  // the answer's body, or a text its error answer holds
    };
    // Upper-case paths find the lower-case files because the path is lower-cased before it is
    // checked and opened. The encoded ".." is decoded once by the server and then refused, for
    // root too. The last row starts two bytes into "alpha" and so gets "pha".
    const Case cases[] = {
        {"/resources/a.txt", false, 200, "alpha"},
        {"/resources/system/x", false, 456, "You are not allowed to read the system resource files!"},
        {"/resources/system/x", true, 200, "secret"},
        {"/USR/5/Public/A.TXT", false, 200, "five public"},
        {"/usr/5/private/p.txt", false, 456, "You do not have permission for this access!"},
        {"/usr/5/private/p.txt", true, 200, "five private"},
        {"/usr/abc/public/x", false, 456, "You do not have permission for this access!"},
        {"/usr/5/public/", false, 456, "You do not have permission for this access!"},
        {"/system/s.txt", false, 200, "system file"},
        {"/etc/passwd", false, 456, "You tried to access system files!"},
        {"/resources/%2e%2e/%2e%2e/etc/passwd", true, 456, "this is an invalid path"},
        // The server refuses a NUL in the path before any service sees it.
        {"/resources/a%00b", true, 400, ""},
        // A link that leads out of the file system's root is refused before any open.
        {"/resources/out", true, 456, "Bad filename"},
        {"/resources/missing", true, 456, ""},
        {"/resources/a.txt?tfsoffset=2", false, 200, "pha"},
    };
    for (const Case& c : cases) {
        const Answer a = get(c.path, c.root);
        EXPECT_EQ(a.status, c.status) << c.path << "\n" << a.head << a.body;
        if (c.status == 200)
            EXPECT_EQ(a.body, c.body) << c.path;
        else
            EXPECT_NE(a.body.find(c.body), std::string::npos) << c.path << ": " << a.body;
    }
    // Refused requests have to give their sessions back just like answered ones.
    EXPECT_EQ(files->numSessions(), 0);
    // The local host gives the file service nobody without this user's key.
    const Answer keyless = curl("/resources/a.txt");
    EXPECT_EQ(keyless.status, 403);
    EXPECT_NE(keyless.body.find("<ErrorDetails>the local key is required</ErrorDetails>"), std::string::npos)
        << keyless.body;
}

// Paths sent as written (curl --path-as-is): every spelling of a protected file meets its rule.
TEST_F(FileServTest, ProtectedFilesStayProtectedWhateverTheSpelling)
{
    struct Case
    {
        std::string path;
        bool root;
        int status;
        std::string body;
    };
    const std::string noSystem = "You are not allowed to read the system resource files!";
    const std::string noPerm = "You do not have permission for this access!";
    // A rule that compared the path as sent would miss these spellings. Doubled slashes, "."
    // components, backslashes, an encoded slash and capitals all come down to
    // "/resources/system/x" before the rule is applied. Root gets the file through such a path, so
    // the spelling itself is not an error.
    const Case cases[] = {
        {"/resources//system/x", false, 456, noSystem},
        {"/resources/./system/x", false, 456, noSystem},
        {"//resources/system/x", false, 456, noSystem},
        {"/resources/%2e/system/x", false, 456, noSystem},
        {"/resources%2fsystem/x", false, 456, noSystem},
        {"/resources\\system\\x", false, 456, noSystem},
        {"/resources/SYSTEM/x", false, 456, noSystem},
        {"/resources/system?tfslist=1", false, 456, noSystem},
        {"/resources//system/x", true, 200, "secret"},
        {"/usr/5//private/p.txt", false, 456, noPerm},
        {"/usr/5/./private/p.txt", false, 456, noPerm},
        {"/usr//5/private/p.txt", false, 456, noPerm},
        {"/usr/5//private/p.txt", true, 200, "five private"},
        {"/usr/0/private/z.txt", false, 456, noPerm},
    };
    // An anonymous caller has the doid 0, the same number as this folder. The home and the file
    // are real, so the refusal can come only from the folder rule and not from something missing.
    homes.homes[0] = host->primaryHostAddr();
    std::filesystem::create_directories(top / "home/usr/0/private");
    write("home/usr/0/private/z.txt", "zero private");
    for (const Case& c : cases) {
        // Without --path-as-is curl would resolve the "." components itself, and those rows would
        // test nothing.
        const Answer a = get(c.path, c.root, {"--path-as-is"});
        EXPECT_EQ(a.status, c.status) << c.path << "\n" << a.head << a.body;
        if (c.status == 200)
            EXPECT_EQ(a.body, c.body) << c.path;
        else
            EXPECT_NE(a.body.find(c.body), std::string::npos) << c.path << ": " << a.body;
    }
    EXPECT_EQ(files->numSessions(), 0);
}

TEST_F(FileServTest, TmpfileAndOffsetsPastTheEnd)
{
    const Answer a = get("/resources/t?tfstmpfile=1", true);
    EXPECT_EQ(a.status, 200) << a.body;
    const std::string start = "<result>\n<p></p>File: <file>/resources/t";
    ASSERT_EQ(a.body.substr(0, start.size()), start) << a.body;
    const size_t end = a.body.find("</file>");
    ASSERT_NE(end, std::string::npos);
    // Steps over the six characters of the opening element. The service adds its own ending to the
    // name asked for, so the test has to read the name from the answer before it can look for the
    // file on disk.
    const size_t open = a.body.find("<file>") + 6;
    const std::string made = a.body.substr(open, end - open);
    EXPECT_TRUE(std::filesystem::exists(top / ("res" + made))) << made;
    EXPECT_EQ(a.body.substr(end), "</file><p></p>tmpfile succeeded <success></success></result>\n");
    // A read from past the end answers no bytes.
    const Answer past = get("/resources/a.txt?tfsoffset=99");
    EXPECT_EQ(past.status, 200);
    EXPECT_EQ(past.body, "");
}

TEST_F(FileServTest, UserFoldersNeedTheOwnersHome)
{
    // No home known for doid 6, and none at all without a home service.
    Answer a = get("/usr/6/public/a.txt");
    EXPECT_EQ(a.status, 456);
    EXPECT_NE(a.body.find("unable to find the home for this doid"), std::string::npos) << a.body;
    // Users' folders cannot be served without a home service, while the resources need no owner
    // and still are.
    files->setDobHomeService(nullptr);
    a = get("/usr/5/public/a.txt");
    EXPECT_NE(a.body.find("unable to find the home for this doid"), std::string::npos) << a.body;
    EXPECT_EQ(get("/resources/a.txt").body, "alpha");
}

// A folder of a doid whose home is another host goes there through the HTTP file system.
TEST_F(FileServTest, ForeignUserFoldersAreForwardedToTheirHome)
{
    // The second file service has a tree of its own, and the folder of doid 7 exists there alone.
    // An answer with this text cannot have come from the first tree.
    const std::filesystem::path otherTop = top / "other";
    std::filesystem::create_directories(otherTop / "home/usr/7/public");
    std::ofstream(otherTop / "home/usr/7/public/f.txt", std::ios::binary) << "seven's file";
    PoxAvMan* other = NewAvMan();
    other->setName(u"OtherHost");
    other->setExternal(true);
    other->setBindAddr(InetAddrLoopback);
    other->setEventQueue(vq.queue());
    other->addInetStack(stack, false, 0, 4, false);
    other->setRunMode(3);
    PoxWin32AsyncLocalTfs* otherAsync = NewWin32AsyncLocalTfs();
    otherAsync->tfsFileSystem()->setEventQueue(vq.queue());
    otherAsync->tfsFileSystem()->setRoot(Wide(otherTop.string()).c_str());
    PoxFileServ* otherFiles = NewFileServ();
    otherFiles->setUsrRoot(u"/home");
    otherFiles->setLocalTfs(otherAsync->tfsFileSystem());
    otherFiles->setUserTfs(otherAsync->tfsFileSystem());
    otherFiles->setAvMan(other);
    FakeDobHome otherHomes;
    // The second host knows itself as the home of doid 7, so the request stops there and is not
    // sent on again.
    otherHomes.homes[7] = other->primaryHostAddr();
    otherFiles->setDobHomeService(&otherHomes);
    otherFiles->setRunMode(3);

    // Forwarding uses an HTTP client on the same stack and queue as the hosts, so all of it moves
    // forward while the test polls.
    LoopbackResolver resolver;
    PoxHttpClientFactory* clients = NewLoopbackHttpClientFactory(stack, vq.queue(), &resolver);
    PoxHttpTfsFileSystem* http = NewHttpTfsFileSystem();
    http->setHttpClientFactory(clients->httpClientFactory());
    http->tfsFileSystem()->setEventQueue(vq.queue());
    files->setForwardTfs(http->tfsFileSystem());
    homes.homes[7] = other->primaryHostAddr();

    const Answer a = get("/usr/7/public/f.txt");
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, "seven's file");
    EXPECT_NE(a.lowerHead.find("content-security-policy: sandbox"), std::string::npos);
    // Nothing of it came from this host's own folders.
    EXPECT_FALSE(std::filesystem::exists(top / "home/usr/7"));
    // The home host decodes the forwarded path once, into the name this host checked.
    std::ofstream(otherTop / "home/usr/7/public/a%41+b.txt", std::ios::binary) << "as named";
    std::ofstream(otherTop / "home/usr/7/public/aa b.txt", std::ios::binary) << "decoded twice";
    // The request is decoded once to "a%41+b.txt". For the way to the home host the "%" and the
    // "+" have to be encoded again. If they were sent as they are, a decoder could read "%41" as a
    // letter and "+" as a blank, which after lower-casing is the name of the second file.
    const Answer named = get("/usr/7/public/a%2541%2Bb.txt");
    EXPECT_EQ(named.status, 200) << named.body;
    EXPECT_EQ(named.body, "as named");

    otherFiles->deleteMe();
    other->deleteMe();
    pollFor(0.02);
    otherAsync->deleteMe();
    delete http;
    clients->deleteMe();
}

TEST_F(FileServTest, UsersFilesAreSandboxed)
{
    struct Case
    {
        std::string path;
        bool sandboxed;
    };
    const Case cases[] = {
        {"/usr/5/public/a.txt", true},
        {"/USR/5/public/a.txt", true},
        {"/system/s.txt", true},
        {"/usr/5/private/p.txt", true},  // the error answer too
        {"/resources/a.txt", false},
    };
    // The sandbox header depends on the path alone: it is there for an error answer and for a path
    // in capitals, and missing just for the one below "/resources/". The nosniff header is
    // expected in each case.
    for (const Case& c : cases) {
        const Answer a = get(c.path);
        EXPECT_NE(a.lowerHead.find("x-content-type-options: nosniff"), std::string::npos) << c.path;
        EXPECT_EQ(a.lowerHead.find("content-security-policy: sandbox") != std::string::npos, c.sandboxed)
            << c.path << "\n" << a.head;
    }
}

TEST_F(FileServTest, WritesFollowTheFolderRules)
{
    const std::string dataFile = (top / "body").string();
    std::ofstream(dataFile, std::ios::binary) << "new text";
    struct Case
    {
        std::string method;
        std::string path;
        bool root;
        int status;
        std::string file;      // the file it writes, below the temporary folder
        std::string contents;  // what that file holds afterwards
    };
    // PUT replaces the file and POST adds to its end, so "five public" becomes "five publicnew
    // text". Being root allows writing in each of the three trees, while the anonymous caller may
    // write in none of them, not even in the public folder it can read.
    const Case cases[] = {
        {"PUT", "/resources/x", false, 456, "res/resources/x", ""},
        {"PUT", "/resources/x", true, 200, "res/resources/x", "new text"},
        {"PUT", "/system/w", false, 456, "home/system/w", ""},
        {"PUT", "/system/w", true, 200, "home/system/w", "new text"},
        {"PUT", "/usr/5/public/w", false, 456, "home/usr/5/public/w", ""},
        {"POST", "/usr/5/public/a.txt", true, 200, "home/usr/5/public/a.txt", "five publicnew text"},
    };
    for (const Case& c : cases) {
        // The content type is given because curl would otherwise label the bytes as a form.
        const Answer a = get(c.path, c.root,
                             {"-X", c.method, "-H", "Content-Type: application/octet-stream", "--data-binary",
                              "@" + dataFile});
        EXPECT_EQ(a.status, c.status) << c.method << " " << c.path << "\n" << a.body;
        EXPECT_EQ(read(c.file), c.contents) << c.path;
        // read() gives an empty text for a missing file as well as for an empty one, so the
        // refused rows are also checked for leaving no file behind.
        if (c.status != 200) {
            EXPECT_FALSE(std::filesystem::exists(top / c.file)) << c.path;
        }
    }
    // Writes under /system/ need root: the error says why.
    EXPECT_NE(get("/system/w2", false, {"-X", "PUT", "--data-binary", "@" + dataFile}).body.find(
                  "You are not allowed to write the system files!"),
              std::string::npos);
    // An empty PUT answers success without writing.
    const Answer empty = get("/resources/empty", true, {"-X", "PUT", "--data-binary", ""});
    EXPECT_EQ(empty.status, 200);
    EXPECT_FALSE(std::filesystem::exists(top / "res/resources/empty"));
}

TEST_F(FileServTest, FolderCommandsAnswerTheirTexts)
{
    Answer a = get("/resources/a.txt?tfsstat=1");
    EXPECT_EQ(a.status, 200);
    // The comparison stops before the modification time, which differs from run to run.
    EXPECT_EQ(a.body.substr(0, a.body.find("<modificationTime>")),
              "<result>\n<p></p>File: <file>/resources/a.txt</file><p></p>Size: <size>5</size><p></p>IsDir: "
              "<isdir>0</isdir><p></p>IsReg: <isregfile>1</isregfile><p></p>ModificationTime: ");
    EXPECT_NE(a.body.find("</modificationTime></result>\n"), std::string::npos);

    a = get("/resources?tfsmkdir=1", true);
    EXPECT_EQ(a.status, 456) << "a path needs something after /resources/";
    a = get("/resources/d?tfsmkdir=1", true);
    EXPECT_EQ(a.body, "<result>\n<p></p>File: <file>/resources/d</file><p></p>mkdir succeeded "
                      "<success></success></result>\n");
    EXPECT_TRUE(std::filesystem::is_directory(top / "res/resources/d"));
    EXPECT_EQ(get("/resources/d2?tfsmkdir=1").status, 456);

    write("res/resources/d/f", "12");
    // With the value 1 an entry carries its size, kind and time, and with 0 just its name. Both
    // are listings: it is the presence of the key that chooses the operation.
    a = get("/resources/d?tfslist=1");
    // Entries carry the names the file system gives, in its order.
    EXPECT_EQ(a.body.rfind("<result>\n<p>file: <file>", 0), 0u) << a.body;
    EXPECT_NE(a.body.find("<p>file: <file>/res/resources/d/f</file>, size: <size>2</size>, isDir: <isdir>0</isdir>, "
                          "isRegFile: <isregfile>1</isregfile>, modificationTime: <modificationTime>"),
              std::string::npos)
        << a.body;
    a = get("/resources/d?tfslist=0");
    EXPECT_NE(a.body.find("<p>file: <file>/res/resources/d/f</file>, stat info unavailable</p>\n"), std::string::npos);
    EXPECT_EQ(a.body.substr(a.body.size() - 10), "</result>\n");

    // The file goes first, because rmdir takes only an empty folder.
    a = get("/resources/d/f?tfsunlink=1", true);
    EXPECT_EQ(a.body, "<result>\n<p></p>File: <file>/resources/d/f</file><p></p>unlink succeeded "
                      "<success></success></result>\n");
    EXPECT_FALSE(std::filesystem::exists(top / "res/resources/d/f"));
    a = get("/resources/d?tfsrmdir=1", true);
    EXPECT_EQ(a.body, "<result>\n<p></p>File: <file>/resources/d</file><p></p>rmdir succeeded "
                      "<success></success></result>\n");
    EXPECT_FALSE(std::filesystem::exists(top / "res/resources/d"));
}

// Takes a dribble read's bytes and records when each piece came, on the virtual clock.
class DribbleRecorder final : public PixAvManRequester, public PiTbufSink
{
public:
    explicit DribbleRecorder(VirtualQueue* vq) : vq_(vq) {}
    void onAvManRequestResult(PoTbufChain* answer, int) override { TbufChainDelete(answer, TBUF_HERE); }
    void onAvManRequestError(const WChar* text, int, int) override { error = text; }
    // Turns the length from -1 to a real value, and the tests wait for that. A length of 0 is a
    // valid announcement, so -1 has to stand for "nothing yet".
    void onAvManResultLength(u32 n, int t) override
    {
        length = static_cast<int>(n);
        type = t;
    }
    PiTbufSink* myTransmitSink() override { return this; }
    // Records one piece for each buffer it is handed, with the virtual time of its arrival. The
    // buffer belongs to the sink now, so it is deleted after its bytes are copied, and true tells
    // the sender it was taken.
    bool doTbuf(PoTbuf* tbuf) override
    {
        pieces.push_back({vq_->clock.time(), tbuf->length()});
        std::string bytes(tbuf->length(), '\0');
        tbuf->copyData(0, bytes.data(), tbuf->length());
        data += bytes;
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"DribbleRecorder"); }

    struct Piece
    {
        double time;
        u32 bytes;
    };
    std::vector<Piece> pieces;
    std::string data;
    std::u16string error;
    int length = -1;
    int type = 0;

private:
    VirtualQueue* vq_;
};

// Counts loopback as the whole cluster. The port of a host address plays no part, so a rate fact
// is judged by the machine it comes from.
class ClusterOfLoopback final : public PixDobClusterAddrValidator
{
public:
    bool isInternalToCluster(u32 inetAddr) override { return inetAddr == InetAddrLoopback; }
    const char* sectorMapType() override { return ""; }
    void setClusterDomain(const WChar*) override {}
    void setBannerColor(const WChar*) override {}
    bool isClusterHostAddr(u64 hostAddr) override { return isInternalToCluster(HostAddrInetAddr(hostAddr)); }
};

// What the file system face of the file service reports, as text.
struct FsRecorder final : PiTfsFileUser, PixTfsDirUser
{
    // Each event becomes one line of text, so a test can compare content and order at once. The
    // callbacks with empty bodies leave no trace, and a test that waited for one of them would
    // time out.
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        heard.push_back("read " + HttpChainBytes(data));
        TbufChainDelete(data, TBUF_HERE);
    }
    void onReadError(PiTfsFile*, u32, TfsResult r, const WChar* t) override
    {
        heard.push_back("read error " + std::to_string(r) + " " + NarrowText(t));
    }
    void onEndOfFile(PiTfsFile*) override { heard.push_back("eof"); }
    void onWriteComplete(PiTfsFile*) override { heard.push_back("written"); }
    void onWriteError(PiTfsFile*, u32, TfsResult r, const WChar* t) override
    {
        heard.push_back("write error " + std::to_string(r) + " " + NarrowText(t));
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar* name) override { heard.push_back("dirop " + NarrowText(name)); }
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar* t) override { heard.push_back("dirop error " + NarrowText(t)); }
    std::vector<std::string> heard;
};

TEST_F(FileServTest, InProcessCallersUseItAsAFileSystem)
{
    PoxFileServFileSystem* fs = NewFileServFileSystem(files);
    PiTfsFileSystem* tfs = fs->fileSystem();
    // The file service offers only part of the file system interface: status requests give null,
    // removal gives false, and the direct mkdir fails. Making a folder works through a request
    // object, as done further down.
    EXPECT_EQ(tfs->newTfsStatRequest(__FILE__, __LINE__), nullptr);
    EXPECT_FALSE(tfs->removeFile(u"/resources/a.txt"));
    EXPECT_EQ(tfs->mkdir(u"/usr/5/public/d"), TfsResultHardError);
    FsRecorder r;
    auto wait = [&](size_t n) { return pollUntil([&] { return r.heard.size() >= n; }); };

    PiTfsFile* f = tfs->newFile(__FILE__, __LINE__);
    f->setFileUser(&r);
    f->setName(u"/resources/a.txt");
    f->newReadRequest(TfsReadModeAtomic)->startRequest();
    ASSERT_TRUE(wait(1));
    // The second read starts at offset 2 and is continuous, so it reports its data and then the
    // end of the file. That makes three lines in all with the one from the first read.
    f->newReadRequest(TfsReadModeContinuous, 2)->startRequest();
    ASSERT_TRUE(wait(3));
    EXPECT_EQ(r.heard, (std::vector<std::string>{"read alpha", "read pha", "eof"}));
    f->releaseTfsFile();

    // Writes follow the folder rules of the caller's doid.
    r.heard.clear();
    PiTfsFile* w = tfs->newFile(__FILE__, __LINE__);
    w->setFileUser(&r);
    w->setName(u"/usr/5/public/new.txt");
    // Doid 5 owns the folder and may write there. Replacing with "fresh" and then appending "er"
    // gives "fresher".
    w->setAuthDoid(5);
    w->newWriteRequest(TfsWriteModeTruncateAndReplace, HttpChainFromBytes("fresh", 5))->startRequest();
    ASSERT_TRUE(wait(1));
    w->newWriteRequest(TfsWriteModeAppend, HttpChainFromBytes("er", 2))->startRequest();
    ASSERT_TRUE(wait(2));
    EXPECT_EQ(r.heard, (std::vector<std::string>{"written", "written"}));
    EXPECT_EQ(read("home/usr/5/public/new.txt"), "fresher");
    // The same file object is used with another doid, so the rule is applied to each request and
    // not once when the name is set.
    w->setAuthDoid(0);
    w->newWriteRequest(TfsWriteModeTruncateAndReplace, HttpChainFromBytes("x", 1))->startRequest();
    ASSERT_TRUE(wait(3));
    EXPECT_EQ(r.heard[2], "write error 2 You do not have permission for this access!");
    w->releaseTfsFile();

    r.heard.clear();
    PixTfsDirOpRequest* d = tfs->newTfsDirOpRequest(__FILE__, __LINE__);
    d->setName(u"/usr/5/public/made");
    d->setOpType(TfsDirOpTypeMkdir);
    d->setAuthDoid(5);
    d->setUser(&r);
    d->request()->startRequest();
    ASSERT_TRUE(wait(1));
    EXPECT_EQ(r.heard, std::vector<std::string>{"dirop /usr/5/public/made"});
    EXPECT_TRUE(std::filesystem::is_directory(top / "home/usr/5/public/made"));
    fs->deleteMe();
}

class FileServDribbleTest : public FileServTest
{
protected:
    // The 2000 bytes run through the alphabet, so the first bytes of a read tell its offset.
    // Resetting the generator makes the pauses between pieces the same in each run.
    void SetUp() override
    {
        FileServTest::SetUp();
        files->setEventQueue(vq.queue());
        files->setClusterValidator(&cluster);
        std::string text;
        for (int i = 0; i < 2000; ++i)
            text.push_back(static_cast<char>('a' + i % 26));
        write("res/resources/big", text);
        LxRandom::resetRandom12();
    }
    // Starts a dribble read of "/resources/big" and waits for its file data.
    void start(DribbleRecorder& r, const std::u16string& queryText)
    {
        // Suited to reads that have something to send: for an offset past the end the session is
        // over at once, and the wait for one session below would fail. Such a test starts its
        // request by itself.
        PoxHttpQuery q;
        q.setQueryString(queryText.c_str());
        files->startAvManRequest(DoidNull, 1, u"/resources/big", &q, nullptr, &r);
        // The size and the bytes come from the worker threads.
        ASSERT_TRUE(pollUntil([&] { return r.length >= 0 && files->numSessions() == 1; }));
        // The first block is read before the virtual clock runs (a file with nothing left to
        // send reads none).
        ASSERT_TRUE(pollUntil([&] { return r.length == 0 || files->mostDribbleBuffersHeld() >= 1; }));
    }
    void fact(u64 from, const std::u16string& queryText)
    {
        // The facts are given straight to the file service, with the sender's address as an
        // argument, so a test can speak for a machine that does not exist.
        PoxHttpQuery q;
        q.setQueryString(queryText.c_str());
        files->onRateFact(from, &q);
    }
    // Runs the virtual clock until the session ends (at most the given seconds).
    void runClock(double seconds)
    {
        // The steps are 1 ms because a piece is stamped with the time the clock shows, and larger
        // steps would blur the gaps that are measured. The loop ends early once the session is
        // gone.
        for (double t = 0; t < seconds && files->numSessions() > 0; t += 0.001)
            vq.advance(0.001);
    }
    ClusterOfLoopback cluster;
    const u64 insider = MakeHostAddr(InetAddrLoopback, NetPort(4000));
    const u64 outsider = MakeHostAddr(MakeInetAddr(10, 9, 8, 7), NetPort(4000));
};

TEST_F(FileServDribbleTest, EightThousandBytesASecondGoesInQuarterKilobytePiecesWithJitter)
{
    DribbleRecorder r(&vq);
    const double begin = vq.clock.time();
    // At 8000 bytes a second an interval of 0.03125 s holds 250 bytes. From offset 100 there are
    // 1900 bytes left, which makes seven pieces of 250 and a last one of 150. Byte 100 is the
    // letter at position 22 of the cycle, "w".
    start(r, u"downloadrate=8000&requestid=3&tfsoffset=100");
    EXPECT_EQ(r.length, 1900);
    EXPECT_EQ(r.type, 5);
    runClock(30.0);
    EXPECT_EQ(files->numSessions(), 0);
    EXPECT_EQ(r.data.size(), 1900u);
    EXPECT_EQ(r.data.substr(0, 3), "wxy");  // byte 100 of the alphabet cycle
    ASSERT_EQ(r.pieces.size(), 8u);
    for (size_t i = 0; i + 1 < r.pieces.size(); ++i)
        EXPECT_EQ(r.pieces[i].bytes, 250u);
    EXPECT_EQ(r.pieces.back().bytes, 150u);
    // The first piece comes about 5 ms after the start and without a random share. The tolerance
    // is one step of the clock.
    EXPECT_NEAR(r.pieces[0].time - begin, 0.005, 0.0011);
    // Each gap is one interval of 0.03125 s plus a share of one more from the seeded generator.
    // The clock moves in 1 ms steps and the queue runs events due within 2 ms.
    LxRandom::resetRandom12();
    for (size_t i = 1; i < r.pieces.size(); ++i) {
        const double expected = 0.03125 + LxRandom::getRandomDouble() * 0.03125;
        EXPECT_NEAR(r.pieces[i].time - r.pieces[i - 1].time, expected, 0.0031) << i;
    }
}

TEST_F(FileServDribbleTest, FastRatesTickEveryTenthOfASecond)
{
    DribbleRecorder r(&vq);
    // At 12,000 bytes a second a tick of a tenth of a second carries 1200 bytes, so the 2000 go
    // out as 1200 and 800. The gap is one tick plus a random share of another, hence the bounds of
    // 0.1 and 0.2 s.
    start(r, u"downloadrate=12000");
    runClock(5.0);
    EXPECT_EQ(r.data.size(), 2000u);
    ASSERT_EQ(r.pieces.size(), 2u);
    EXPECT_EQ(r.pieces[0].bytes, 1200u);
    EXPECT_GE(r.pieces[1].time - r.pieces[0].time, 0.1 - 0.0011);
    EXPECT_LE(r.pieces[1].time - r.pieces[0].time, 0.2 + 0.0011);
}

TEST_F(FileServDribbleTest, ALargeFileGoesOutInOrderThroughAtMostTwoBuffers)
{
    std::string text(300000, '\0');
    // Adding i / 1000 shifts the pattern every 1000 bytes. A plain cycle of 26 letters would look
    // the same after a shift by a multiple of 26, and a lost or repeated block could go unnoticed.
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    write("res/resources/large", text);
    DribbleRecorder r(&vq);
    PoxHttpQuery q;
    q.setQueryString(u"downloadrate=1000000&tfsoffset=5");
    files->startAvManRequest(DoidNull, 1, u"/resources/large", &q, nullptr, &r);
    ASSERT_TRUE(pollUntil([&] { return r.length >= 0; }));
    EXPECT_EQ(r.length, 299995);
    // 100,000 bytes a tick: the reads of the worker threads keep up between ticks.
    ASSERT_TRUE(pollUntil([&] {
        vq.advance(0.01);
        return files->numSessions() == 0;
    }, 20.0));
    EXPECT_EQ(r.data.size(), text.size() - 5);
    EXPECT_TRUE(r.data == text.substr(5)) << "bytes out of order or lost";
    // At least one buffer shows that the count is kept at all; the upper bound is the rule,
    // whatever the size of the file.
    EXPECT_GE(files->mostDribbleBuffersHeld(), 1u);
    EXPECT_LE(files->mostDribbleBuffersHeld(), 2u);
}

TEST_F(FileServDribbleTest, ADribbleOverHttpArrivesWhole)
{
    std::string text(80000, '\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 1000) % 26);
    write("res/resources/large", text);
    ChildPeer c;
    // Curl's limit of 10 seconds is real time, while the pace of the answer is virtual. 80,000
    // bytes at 10,000 a tick need eight ticks, which the loop below runs through quickly.
    ASSERT_TRUE(c.start({"curl", "-s", "-i", "--max-time", "10", "-H", "zamta-local-key: " + key,
                         base + "/resources/large?downloadrate=100000"}));
    // The ticks run on the virtual clock, 10 ms at a time.
    ASSERT_TRUE(pollUntil([&] {
        vq.advance(0.01);
        return c.pump();
    }, 20.0));
    const Answer a = SplitAnswer(c.out);
    EXPECT_EQ(a.status, 200) << c.out.substr(0, 300);
    ASSERT_EQ(a.body.size(), text.size());
    EXPECT_TRUE(a.body == text);
    EXPECT_EQ(files->numSessions(), 0);
}

TEST_F(FileServDribbleTest, OffsetPastTheEndAnnouncesNothing)
{
    DribbleRecorder r(&vq);
    PoxHttpQuery q;
    q.setQueryString(u"downloadrate=8000&tfsoffset=5000");
    // The file has 2000 bytes and the offset is 5000. The length is announced as 0 and the session
    // ends at once, without a piece being sent.
    files->startAvManRequest(DoidNull, 1, u"/resources/big", &q, nullptr, &r);
    ASSERT_TRUE(pollUntil([&] { return r.length >= 0; }));
    EXPECT_EQ(r.length, 0);
    EXPECT_EQ(files->numSessions(), 0);
    EXPECT_TRUE(r.pieces.empty());
}

TEST_F(FileServDribbleTest, RateFactsFromTheClusterChangeTheRate)
{
    // An orphan fact from inside the cluster waits for its session; one from outside, and a rate
    // of 0, are ignored.
    fact(outsider, u"requestid=9&authdoid=0&downloadrate=50000");
    EXPECT_EQ(files->numOrphanRateFacts(), 0);
    fact(insider, u"requestid=9&authdoid=0&downloadrate=0");
    EXPECT_EQ(files->numOrphanRateFacts(), 0);
    fact(insider, u"requestid=9&authdoid=0&downloadrate=20000");
    EXPECT_EQ(files->numOrphanRateFacts(), 1);
    // Nine seconds are still within the time a waiting fact is kept; the next test shows that
    // eleven are not.
    vq.advance(9.0);
    DribbleRecorder r(&vq);
    // The request asks for 1000 bytes a second, but the waiting fact for the same request id and
    // doid sets 20,000. The fact is used up by this, so the count goes back to 0.
    start(r, u"downloadrate=1000&requestid=9");
    EXPECT_EQ(files->numOrphanRateFacts(), 0);
    runClock(5.0);
    // 20,000 B/s: 2,000 bytes per tick, so the whole file goes in one piece.
    ASSERT_EQ(r.pieces.size(), 1u);
    EXPECT_EQ(r.pieces[0].bytes, 2000u);
}

TEST_F(FileServDribbleTest, StaleOrphansAndOutsidersLeaveTheRateAlone)
{
    fact(insider, u"requestid=4&authdoid=0&downloadrate=20000");
    vq.advance(11.0);
    DribbleRecorder r(&vq);
    start(r, u"downloadrate=8000&requestid=4");
    EXPECT_EQ(files->numOrphanRateFacts(), 0) << "the stale fact is dropped";
    // The session is running now, so these two would take effect at once if they were accepted.
    // The first comes from outside the cluster and the second carries a rate of 0.
    fact(outsider, u"requestid=4&authdoid=0&downloadrate=50000");
    fact(insider, u"requestid=4&authdoid=0&downloadrate=0");
    runClock(30.0);
    // 2000 bytes in pieces of 250 make eight, the same pace as asked for at the start.
    ASSERT_EQ(r.pieces.size(), 8u);
    EXPECT_EQ(r.pieces[0].bytes, 250u);
}

TEST_F(FileServDribbleTest, OrphanFactsAreBounded)
{
    // Each fact names a different request id, so none replaces another and the limit of 256 is
    // reached. Without it, facts for sessions that do not come would pile up.
    for (int i = 0; i < 300; ++i)
        fact(insider, u"authdoid=0&downloadrate=20000&requestid=" + Wide(std::to_string(1000 + i)));
    EXPECT_EQ(files->numOrphanRateFacts(), 256);
}
