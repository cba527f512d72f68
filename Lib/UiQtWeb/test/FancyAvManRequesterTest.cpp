// The request monikers' requester over service requests: what each kind of local URL asks of the
// service client, and how the answer or the failure reaches the stream.
#include "UiQtWeb/FancyAvManRequester.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "RecordingAvManClientFactory.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the requester through FancyStream::start and checks both of its ends: what the service
// client is asked for, and what the stream then reports and delivers. Client only records what it
// is given, so no answer comes until a test sends one by hand through the user the requester
// registered. Status keeps the stream's reports in order, and the virtual queue moves time on when
// a test says so. A test that gets a stream must release it, through finish() once the request has
// ended.
class Client final : public PixAvManClient, public PixRequest
{
public:
    void setAvManDoid(u64) override {}
    void setHostAddrString(const WChar* text) override { host = text; }
    void setHostAddr(u64) override {}
    void setUrl(const WChar*) override {}
    void setXmlUserOwnsXmlResult(bool) override {}
    void setZivozDoid(u64) override {}
    void setAuthDoid(u64) override {}
    void setMethod(int) override {}
    void setUseSsl(bool) override {}
    void setTimeout(double) override {}
    void setService(const WChar* s) override { service = s; }
    void setCommand(const WChar* c) override { command = c; }
    void setTbufChain(PoTbufChain*) override {}
    void setContinuousMode(bool) override {}
    void setXmlUser(PixAvManClientXmlUser*) override {}
    void setTbufChainUser(PixAvManClientTbufChainUser* u) override { user = u; }
    PoxHttpQuery* httpQuery() override { return &query; }
    // The client is its own request, so starting or cancelling the request sets flags on the same
    // object that a test gets from factory.last().
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return nullptr; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return nullptr; }
    void setReceiveSink(PiTbufSink*) override {}
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }

    std::u16string host, service, command;
    PoxHttpQuery query;
    // Set by the requester; the tests deliver results and errors through it.
    PixAvManClientTbufChainUser* user = nullptr;
    bool started = false;
    bool cancelled = false;
};

// Turns each report into a line of text, so that one comparison covers kind, order and numbers. A
// data report leaves the stream unread, and the test reads it afterwards with readAll().
class Status final : public PiFancyBindStatus
{
public:
    std::vector<std::string> calls;
    void onProgress(u32, u32, u32 code, const WChar*) override { calls.push_back("progress " + std::to_string(code)); }
    void onDataAvailable(u32, u32 size, u32 format, FancyStream*) override
    {
        calls.push_back("data " + std::to_string(size) + " " + std::to_string(format));
    }
    void onStopBinding(u32 result, const WChar*) override { calls.push_back("stop " + std::to_string(result)); }
};

// Takes the length from the caller instead of looking for a terminator, as UTF-16 text and movie
// bytes both hold zero bytes.
PoTbufChain* Chain(const void* bytes, u32 n)
{
    PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
    std::memcpy(chain->extend(n, TBUF_HERE), bytes, n);
    return chain;
}

class FancyAvManRequesterTest : public ::testing::Test
{
protected:
    // Declared before the requester, which keeps its address, and so destroyed after it.
    RecordingAvManClientFactory<Client> factory;
    FancyAvManRequester requester{&factory};
    Status status;
    VirtualQueue queue;

    FancyStream* start(const std::u16string& url)
    {
        // 4000 is the local port, which is why the URLs in these tests carry it. The result is
        // null when no request could be started.
        return FancyStream::start(FancyMonikerUrl::classify(url, 4000, true), &requester, &status, queue.queue());
    }
    static std::string readAll(FancyStream* s)
    {
        std::string out;
        u8 buffer[64];
        u32 done = 0;
        // Anything but SOk ends the loop, and bytes that came with that last read are not added.
        while (s->read(buffer, sizeof buffer, &done) == FancyStream::SOk)
            out.append(reinterpret_cast<char*>(buffer), done);
        return out;
    }
    // The player's reference goes; the stream's own goes 0.1 s after the end.
    void finish(FancyStream* s)
    {
        s->release();
        // 0.2 s is past the 0.1 s mark, so the stream has dropped its own reference before the
        // fixture's members are destroyed.
        queue.advance(0.2);
    }
};

// 39 bytes that the stream puts in front of a service's answer; a zero byte follows the text.
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

TEST_F(FancyAvManRequesterTest, AServiceUrlAsksTheLocalHostAndItsTextArrivesAsXml)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/chat/send?to=7&m=hi");
    ASSERT_NE(s, nullptr);
    Client* c = factory.last();
    ASSERT_NE(c, nullptr);
    // The path splits into service and command, "/chat/send" giving "chat" and "send", and the
    // pairs after the question mark go into the query.
    EXPECT_EQ(c->host, u"uhost:srv");
    EXPECT_EQ(c->service, u"chat");
    EXPECT_EQ(c->command, u"send");
    EXPECT_EQ(std::u16string(c->query.value(u"to")), u"7");
    EXPECT_EQ(std::u16string(c->query.value(u"m")), u"hi");
    EXPECT_TRUE(c->started);
    EXPECT_EQ(c->user, &requester);
    EXPECT_TRUE(status.calls.empty());

    // The local host answers in UTF-16; the movie gets UTF-8 ("é" is two bytes).
    const char16_t answer[] = u"<a>\u00e9</a>";
    // 16 bytes are the eight UTF-16 units of the text, without the literal's terminator.
    c->user->onAvManClientTbufChainUserResult(c, Chain(answer, 16));
    EXPECT_EQ(requester.pendingRequests(), 0);
    EXPECT_EQ(readAll(s), kHeader + "<a>\xc3\xa9</a>" + std::string(1, '\0'));
    ASSERT_EQ(status.calls.size(), 5u);
    // 39 bytes of header, 9 of UTF-8 text and the closing zero make "data 49 1".
    EXPECT_EQ(status.calls[3], "data " + std::to_string(kHeader.size() + 9 + 1) + " 1");
    finish(s);
}

TEST_F(FancyAvManRequesterTest, AHomedoidQueryIsNotHostNamedAndItsAnswerIsCopiedByteForByte)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/svc/cmd?homedoid=9");
    ASSERT_NE(s, nullptr);
    Client* c = factory.last();
    // The homedoid in the query leaves the host unset, and it still goes out as a query value.
    EXPECT_EQ(c->host, u"");
    EXPECT_EQ(std::u16string(c->query.value(u"homedoid")), u"9");
    // Taken as UTF-16, these four bytes would be two other characters, so getting the same text
    // back shows that no conversion ran.
    c->user->onAvManClientTbufChainUserResult(c, Chain("<r/>", 4));
    EXPECT_EQ(readAll(s), kHeader + "<r/>" + std::string(1, '\0'));
    finish(s);
}

TEST_F(FancyAvManRequesterTest, AResourceUrlAsksForItsPathAndTheBytesPassUnchanged)
{
    FancyStream* s = start(u"http://localhost:4000/Resources/ui/hud.swf?v=2");
    ASSERT_NE(s, nullptr);
    Client* c = factory.last();
    EXPECT_EQ(c->host, u"uhost:srv");
    EXPECT_EQ(c->service, u"");
    // For a resource the service stays empty and the whole path is the command; only the query is
    // split off.
    EXPECT_EQ(c->command, u"/Resources/ui/hud.swf");
    EXPECT_EQ(std::u16string(c->query.value(u"v")), u"2");
    // Handling these bytes as text would cut them at the zero or change the 0xff. They must arrive
    // without header or closing zero, hence a size of 5.
    const char bytes[] = {'F', 'W', 'S', 0, '\xff'};
    c->user->onAvManClientTbufChainUserResult(c, Chain(bytes, 5));
    EXPECT_EQ(readAll(s), std::string(bytes, 5));
    EXPECT_EQ(status.calls[3], "data 5 49408");
    finish(s);
}

TEST_F(FancyAvManRequesterTest, AFailedRequestStopsTheBindingWithAFailureCode)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/svc/cmd");
    ASSERT_NE(s, nullptr);
    Client* c = factory.last();
    c->user->onAvManClientTbufChainUserError(c, u"refused");
    // The stop is the only report: a failed request gives neither progress nor data.
    EXPECT_EQ(status.calls, (std::vector<std::string>{"stop " + std::to_string(FancyStream::DownloadFailure)}));
    EXPECT_EQ(requester.pendingRequests(), 0);
    finish(s);
}

TEST_F(FancyAvManRequesterTest, AStreamReleasedWhileItsRequestRunsCancelsTheRequest)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/svc/cmd");
    ASSERT_NE(s, nullptr);
    Client* c = factory.last();
    // No finish() here: the player's release itself ends the running request.
    s->release();
    EXPECT_TRUE(c->cancelled);
    EXPECT_EQ(requester.pendingRequests(), 0);
    // A late answer for the cancelled request is dropped.
    c->user->onAvManClientTbufChainUserResult(c, Chain("x", 1));
    EXPECT_TRUE(status.calls.empty());
}

TEST_F(FancyAvManRequesterTest, WithoutAFactoryNoRequestStarts)
{
    TestLogCapture log(u"UiWin32");
    requester.setFactory(nullptr);
    // The caller learns of the failure from the null stream alone, since the status gets no call.
    EXPECT_EQ(start(u"http://127.0.0.1:4000/svc/cmd"), nullptr);
    EXPECT_TRUE(log.has(u"FancyMoniker: There was no AvManClientFactory to make the request!", 3));
    EXPECT_TRUE(status.calls.empty());
}

}  // namespace
