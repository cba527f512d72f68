// The HTTP client's answer parser: any answer bytes, cut into any pieces, end in exactly one
// outcome (a result or an error) or none while more is expected, and never read outside them.
#include "EventApi/PiInetStack.h"
#include "Http/HttpText.h"
#include "Http/PoxHttpClientFactory.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdlib>

namespace {

// Plays both ends of the connection: the client gets it as its socket and as the sink it sends
// into, while the target reads back the user and receive sink that the client installed and calls
// them directly, so no network is involved.
class Socket final : public InetTcpSocket, public PiInetSocket, public PiTbufSink
{
public:
    // InetTcpSocket.
    u16 localPort() override { return 0; }
    void acceptOnPort(u16) override {}
    void setNoDelay(bool) override {}
    int inputPending() override { return 0; }
    u32 remoteAddr() override { return InetAddrLoopback; }
    u32 localAddr() override { return InetAddrLoopback; }
    u16 remotePort() override { return 0x5000; }
    void setRemoteAddr(u32) override {}
    void setRemotePort(u16) override {}
    PiInetSocket* inetSocket() override { return this; }
    // The socket is a member of Stack, so deletion is only recorded; freeing it here would release
    // memory the stack still owns.
    void deleteMe() override { deleted = true; }
    // PiInetSocket.
    void setOpen(bool open) override { wanted = open; }
    int state() override { return state_; }
    const WChar* errorText() override { return nullptr; }
    void setUser(PiInetTcpSocketUser* u) override { user = u; }
    InetTcpSocket* tcpSocket() override { return this; }
    void setReceiveSink(PiTbufSink* s) override { sink = s; }
    void setHoldSends(bool) override {}
    Name name() override { return Name(u"FuzzSocket"); }
    PiTbufSink* tbufSink() override { return this; }
    bool doTbuf(PoTbuf* tbuf) override
    {
        // Returning true takes the buffer over, so it has to be freed here; what the client sends
        // is dropped unread.
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    PiInetTcpSocketUser* user = nullptr;
    PiTbufSink* sink = nullptr;
    bool wanted = false;
    bool deleted = false;
    int state_ = InetTcpStateClosed;
};

class Stack final : public PiInetStack
{
public:
    Name hostName() override { return Name(u"fuzz"); }
    u32 hostInetAddr() override { return InetAddrLoopback; }
    // Every call hands out the same socket, which is how the target knows where to find the
    // client's callbacks.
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
    // The receiver owns the body and frees it for partial results too. Only a result with nothing
    // remaining counts as final: remaining 40, then 0, is one final.
    void onHttpClientUserResult(PixRequest*, PoTbufChain* body, u32 remaining) override
    {
        if (remaining == 0)
            ++finals;
        TbufChainDelete(body, TBUF_HERE);
    }
    void onHttpClientUserError(PixRequest*, int type, const WChar* text) override
    {
        if ((type != 1 && type != 2) || !text)
            std::abort();
        ++errors;
    }
    int finals = 0;
    int errors = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Stack stack;
    PoxHttpClientFactory* factory = NewHttpClientFactory();
    factory->setInetStack(&stack);
    User user;
    PixHttpClient* client = factory->httpClientFactory()->newHttpClient();
    client->setUrl(u"http://127.0.0.1:80/fuzz", true);
    client->setHttpClientUser(&user);
    const bool dribble = size > 0 && (data[0] & 0x80) != 0;
    client->setDribbleMode(dribble);
    client->httpClientRequest()->startRequest();
    // The state changes before the callback, so a state() call made inside it agrees with the
    // argument. startRequest must already have installed the socket's user.
    stack.socket.state_ = InetTcpStateOpen;
    stack.socket.user->onTcpSocketState(&stack.socket, InetTcpStateOpen);
    // The first byte is control, not answer text: its top bit selects dribble mode and the rest
    // the piece size. 0x82 gives dribble with pieces of 1 + 2 * 5 = 11 bytes; the range is 1 to
    // 636.
    const size_t piece = size > 0 ? 1 + (data[0] & 0x7F) * 5 : 1;
    size_t at = size > 0 ? 1 : 0;
    // In dribble mode finals may repeat, so only an error or the end of the input stops the feed;
    // otherwise the first final does.
    while (at < size && user.errors == 0 && (dribble || user.finals == 0)) {
        const size_t n = std::min(piece, size - at);
        PoTbufChain* chain = HttpChainFromBytes(data + at, n);
        PoTbuf* head = chain->head();
        // A sink that returns false has not taken the buffer, which then still belongs to this
        // loop.
        if (!stack.socket.sink->doTbuf(head))
            head->deleteMe(TBUF_HERE);
        at += n;
    }
    if (user.errors > 1 || (!dribble && user.finals > 1))
        std::abort();
    // Closing can itself bring the outcome, since an HTTP body without a declared length ends with
    // the connection.
    if (user.errors == 0 && (dribble || user.finals == 0)) {
        stack.socket.state_ = InetTcpStateClosed;
        stack.socket.user->onTcpSocketState(&stack.socket, InetTcpStateClosed);
    }
    // A request with no outcome yet, or a dribbling one without an error, is cancelled before the
    // factory goes.
    if (user.errors == 0 && user.finals == 0)
        client->httpClientRequest()->cancelRequest();
    else if (dribble && user.errors == 0)
        client->httpClientRequest()->cancelRequest();
    // Done while the stack and user, both locals, still exist.
    factory->deleteMe();
    return 0;
}
