// The HTTP client on answers that arrive as buffers of many small blocks: header and body
// boundaries inside blocks, chunk framing across blocks, and the body's bytes as sent.
#include "EventApi/PiInetStack.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// One object is the TCP socket, the inet socket and the transmit sink at once. It does no transfer
// itself: it records the user and the receive sink the client sets, and the test calls those
// directly to play the peer.
class Socket final : public InetTcpSocket, public PiInetSocket, public PiTbufSink
{
public:
    u16 localPort() override { return 0; }
    u32 localAddr() override { return 0; }
    void acceptOnPort(u16) override {}
    void setNoDelay(bool) override {}
    int inputPending() override { return 0; }
    u32 remoteAddr() override { return InetAddrLoopback; }
    u16 remotePort() override { return 0x5000; }
    void setRemoteAddr(u32) override {}
    void setRemotePort(u16) override {}
    PiInetSocket* inetSocket() override { return this; }
    // Does nothing because the socket is a member of Stack and goes with it.
    void deleteMe() override {}
    void setOpen(bool) override {}
    int state() override { return state_; }
    const WChar* errorText() override { return nullptr; }
    void setUser(PiInetTcpSocketUser* u) override { user = u; }
    InetTcpSocket* tcpSocket() override { return this; }
    void setReceiveSink(PiTbufSink* s) override { sink = s; }
    void setHoldSends(bool) override {}
    Name name() override { return Name(u"BlocksTestSocket"); }
    PiTbufSink* tbufSink() override { return this; }
    // Returning true means the buffer was taken, so it is freed here. The request's own bytes do
    // not matter to these tests.
    bool doTbuf(PoTbuf* tbuf) override
    {
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    PiInetTcpSocketUser* user = nullptr;
    PiTbufSink* sink = nullptr;
    int state_ = InetTcpStateClosed;
};

// Hands out the same socket on every call, so one Stack serves one connection; the test makes a
// new one for each combination.
class Stack final : public PiInetStack
{
public:
    Name hostName() override { return Name(u"blocks"); }
    u32 hostInetAddr() override { return InetAddrLoopback; }
    InetTcpSocket* newTcpSocket() override { return &socket; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32, u16, int) override { return 0; }
    void poll() override {}
    void poll(double) override {}
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return nullptr; }
    Socket socket;
};

class User final : public PixHttpClientUser
{
public:
    // The chain belongs to the user, so its bytes are copied out before it is deleted. A remaining
    // count of 0 marks the last piece, and counting those shows an answer that ends twice or not
    // at all.
    void onHttpClientUserResult(PixRequest*, PoTbufChain* data, u32 remaining) override
    {
        body += HttpChainBytes(data);
        TbufChainDelete(data, TBUF_HERE);
        if (remaining == 0)
            ++finals;
    }
    void onHttpClientUserError(PixRequest*, int, const WChar*) override { ++errors; }
    std::string body;
    int finals = 0;
    int errors = 0;
};

// The bytes as buffers of up to 12 blocks of blockSize bytes each, until the answer has ended (the
// client may be gone then).
void Feed(PiTbufSink* sink, const std::string& bytes, u32 blockSize, const User& user)
{
    size_t at = 0;
    // The outcome can come in the middle of the bytes. The sink may then be gone with its client,
    // so the user is checked before each further buffer.
    while (at < bytes.size() && user.finals == 0 && user.errors == 0) {
        PoTbuf* tbuf = NewTbuf();
        while (at < bytes.size() && tbuf->tailRoom() > 0) {
            // The last block takes what is left. The 50 bytes of the "length" answer in blocks of
            // 7 make seven full blocks and one of 1 byte; the header ends after 39 bytes, so the
            // sixth block holds 4 header bytes and 3 body bytes.
            const u32 n = static_cast<u32>(std::min<size_t>(blockSize, bytes.size() - at));
            PiTbufBlock* block = NewTbufBlock(n, TBUF_HERE);
            std::memcpy(block->rwData(), bytes.data() + at, n);
            block->setLength(n);
            tbuf->addTail(block);
            at += n;
        }
        // A sink that returns false has not taken the buffer, so it is still the caller's to free.
        if (!sink->doTbuf(tbuf))
            tbuf->deleteMe(TBUF_HERE);
    }
}

struct Case
{
    const char* name;
    std::string answer;
    std::string body;
};

TEST(HttpClientBlocks, BodiesAcrossBlocksArriveAsSent)
{
    // The running alphabet makes a lost, repeated or swapped block visible in the comparison.
    std::string big;
    for (int i = 0; i < 3000; ++i)
        big += static_cast<char>('a' + i % 26);
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world"},
        {"long", "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + big, big},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world"},
        {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        // Bytes after the answer's length are not part of it.
        {"extra", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbodyEXTRA", "body"},
    };
    for (const Case& c : cases) {
        // Size 1 puts every line end and chunk size across block borders, while 1024 holds each of
        // the short answers in a single block.
        for (u32 blockSize : {1u, 3u, 7u, 64u, 1024u}) {
            SCOPED_TRACE(std::string(c.name) + " blocks of " + std::to_string(blockSize));
            Stack stack;
            PoxHttpClientFactory* factory = NewHttpClientFactory();
            factory->setInetStack(&stack);
            User user;
            PixHttpClient* client = factory->httpClientFactory()->newHttpClient();
            client->setUrl(u"http://127.0.0.1:80/blocks", true);
            client->setHttpClientUser(&user);
            client->httpClientRequest()->startRequest();
            // Set before the notification, so that a client asking state() inside the callback
            // gets the same answer.
            stack.socket.state_ = InetTcpStateOpen;
            stack.socket.user->onTcpSocketState(&stack.socket, InetTcpStateOpen);
            Feed(stack.socket.sink, c.answer, blockSize, user);
            EXPECT_EQ(user.errors, 0);
            EXPECT_EQ(user.finals, 1);
            EXPECT_EQ(user.body, c.body);
            // Freed inside the loop, before the stack and user it refers to go out of scope.
            factory->deleteMe();
        }
    }
}

}  // namespace
