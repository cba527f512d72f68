// The embedded server's request parser: any bytes, cut into any pieces, parse without reading
// outside them; every request reaches the handler with a bounded header table, and signature
// checks never verify a token the fuzzer could not have made.
#include "Http/HttpText.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Http/PoxHttpHeader.h"
#include "Http/PoxHttpdConn.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetTcpSocket.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbufChain.h"

#include <cstdlib>
#include <cstring>

namespace {

// Knows a single account, 777, with a fixed key and session 1; a nonzero return means there is no
// key. The handler's check on authenticated requests relies on 777 being the only one.
class Keys final : public PixLoginServiceSessionKeyDirectory
{
public:
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* session) override
    {
        if (doid != 777)
            return 1;
        if (keyLength > 0)
            std::memset(key, 0x5A, 16);
        *session = 1;
        return 0;
    }
    void onSessionKeyFailure(u64, u32) override {}
};

// Stands in for an accepted connection: it keeps the user and sink that the server connection
// installs, so the target can feed them, and swallows the responses.
class Socket final : public PiInetSocket, public PiTbufSink
{
public:
    void setOpen(bool open) override { wanted = open; }
    int state() override { return InetTcpStateOpen; }
    const WChar* errorText() override { return nullptr; }
    void setUser(PiInetTcpSocketUser* u) override { user = u; }
    InetTcpSocket* tcpSocket() override { return nullptr; }
    void setReceiveSink(PiTbufSink* s) override { sink = s; }
    void setHoldSends(bool) override {}
    Name name() override { return Name(u"FuzzSocket"); }
    PiTbufSink* tbufSink() override { return this; }
    bool doTbuf(PoTbuf* tbuf) override
    {
        // The length is read first because the buffer is gone after deleteMe.
        sent += tbuf->length();
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    PiInetTcpSocketUser* user = nullptr;
    PiTbufSink* sink = nullptr;
    bool wanted = true;
    u64 sent = 0;
};

class Server final : public PixHttpdServer
{
public:
    int checkHttpdHostAddr(u64) override { return 0; }
    void onHttpdRequest(PoxHttpdConn* conn, int method, bool, const WChar* path, PoxHttpQuery* query,
                        PoxHttpHeader* header, PoTbufChain* body, u64 doid, bool authenticated, int result) override
    {
        // An authenticated request must carry result 1, so authenticated with result 0 aborts;
        // result 1 without authentication is let through.
        if (method < 1 || method > 4 || !path || result < 0 || result > 6 || (authenticated && result != 1))
            std::abort();
        // The account must match the outcome: 777 when authenticated, otherwise DoidNull, so a
        // claimed but unproven account never reaches a handler.
        if (authenticated ? doid != 777 : doid != DoidNull)
            std::abort();
        // A token cannot verify without the key the fuzzer lacks... unless it found the code.
        if (header->numKeys() > PoxHttpHeader::MaxLines)
            std::abort();
        for (u32 i = 0; i < header->numKeys(); ++i)
            if (std::u16string(header->nthValue(i)).size() > PoxHttpHeader::MaxValueLength)
                std::abort();
        (void)query->numKeys();
        // The handler owns the body and must free it.
        TbufChainDelete(body, TBUF_HERE);
        // Answers from inside the connection's own callback, so the parser has to cope with a
        // response being sent while it is still delivering the request.
        conn->sendResponse(200, u"OK", 0, nullptr, nullptr, 0, nullptr, 0, false);
    }
    Name httpdPeerName(PoxHttpdConn*) override { return Name(u"fuzz"); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Keys keys;
    Server server;
    Socket socket;
    PoxHttpdConn* conn = NewHttpdConn(1);
    conn->setAuthentication(&keys, nullptr);
    conn->setServer(&server);
    // Must come before the state callback below, which goes through the user that this call
    // installs in the socket.
    conn->setConnection(&socket);
    socket.user->onTcpSocketState(nullptr, InetTcpStateOpen);
    // The first byte sets the piece size.
    const size_t piece = size > 0 ? 1 + data[0] * 7 : 1;
    // Request bytes start after the control byte. A first byte of 2 gives pieces of 1 + 2 * 7 = 15
    // bytes; the largest piece is 1786.
    size_t at = size > 0 ? 1 : 0;
    // Checked before each piece, so feeding stops once the connection has withdrawn its sink.
    while (at < size && socket.sink) {
        const size_t n = std::min(piece, size - at);
        PoTbufChain* chain = HttpChainFromBytes(data + at, n);
        while (chain) {
            PoTbuf* head = chain->head();
            // The rest is fetched before the head is unlinked, or the remaining buffers would be
            // lost. The sink then gets one buffer at a time, and a refused one is freed here.
            chain = chain->rest();
            head->setNext(nullptr);
            if (!socket.sink->doTbuf(head))
                head->deleteMe(TBUF_HERE);
        }
        at += n;
    }
    // The close is reported even after a partial request, so input ending in the middle of a
    // header or body is covered too. The connection is deleted while the socket and server it
    // points to still exist.
    socket.user->onTcpSocketState(nullptr, InetTcpStateClosed);
    conn->deleteMe();
    return 0;
}
