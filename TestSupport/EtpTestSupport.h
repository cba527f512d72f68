// Pieces of the channel tests: byte helpers, a recording session, a wire end that captures what a
// connection writes, and the independent framing peer run as a child process (from the test data
// of the channel's own tests).
#pragma once

#include "EtpConnection/PoxEtpConnection1.h"
#include "HttpTestSupport.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "RecordingAvManClientFactory.h"
#include "Tbuf/PoTbufChain.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Carries test bytes between strings, hex text and Tbuf chains, and gives channel tests both ends
// to watch. Bytes go in through ChainOf or FeedSink and come out as payloads in RecordingSession
// or as a raw stream in WireEnd. FakeClient takes the place of the service request: the test reads
// what was sent from its transmit end and pushes answers into the receive sink it was given.
// RunFramingPeer checks framing against a separate Python process.
inline std::string ToHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // The loop variable is unsigned so that 0xA5 gives the indexes 10 and 5; a negative char would
    // index before the table.
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
inline std::string FromHex(const std::string& hex)
{
    std::string out;
    // Digits are taken in pairs, so an odd last digit is dropped: "abc" gives the single byte
    // 0xab. A pair such as "zz" makes std::stoi throw.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}
inline PoTbufChain* ChainOf(const std::string& bytes)
{
    return HttpChainFromBytes(bytes.data(), bytes.size());
}
// The chain's bytes; the chain is released.
inline std::string TakeChain(PoTbufChain* chain)
{
    std::string bytes(TbufChainLength(chain), '\0');
    if (chain) {
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
        chain->deleteMe(TBUF_HERE);
    }
    return bytes;
}
// Hands the bytes to the sink one buffer at a time.
inline void FeedSink(PiTbufSink* sink, const std::string& bytes)
{
    PoTbufChain* chain = ChainOf(bytes);
    while (chain) {
        PoTbuf* first = chain->head();
        // The remainder is fetched before the head's link is cut, since afterwards the head no
        // longer leads to it. The sink's answer is not looked at, so feeding goes on to the end of
        // the chain.
        chain = chain->rest();
        first->setNext(nullptr);
        sink->doTbuf(first);
    }
}
// n bytes counting 0, 1, ..., 255, 0, ...
inline std::string Counting(size_t n)
{
    std::string out(n, '\0');
    // The pattern repeats after 256 bytes, so a lost or shifted byte shows up in a comparison; n =
    // 258 ends with 0, 1.
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>(i & 0xFF);
    return out;
}

// Records what a session receives.
struct RecordingSession final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        // The payload is stored before the hook runs, so onReceive can already read it from
        // payloads.
        payloads.push_back(TakeChain(chain));
        if (onReceive)
            onReceive();
    }
    void onEtpConnectionClosed() override
    {
        ++closed;
        if (onClose)
            onClose();
    }
    std::vector<std::string> payloads;
    int closed = 0;
    std::function<void()> onReceive;
    std::function<void()> onClose;
};

// The far end of a memory transport: keeps what the connection writes.
struct WireEnd final : PiTbufSink
{
    bool doTbuf(PoTbuf* tbuf) override
    {
        // Buffers are joined into one stream, so the boundaries between writes are not kept.
        bytes += TakeTbufBytes(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"WireEnd"); }
    std::string take()
    {
        std::string out;
        // The swap leaves bytes empty, so each call returns what was written since the one before.
        out.swap(bytes);
        return out;
    }
    std::string bytes;
};

// Notes state changes as words in one list, so that a test can compare their order as well as
// their number.
struct StateRecorder final : PixEtpConnectionStateObserver
{
    void onEtpConnectionOpenConfirmed(PixEtpConnection*) override { events.push_back("open"); }
    void onEtpConnectionClosing(PixEtpConnection*) override { events.push_back("closing"); }
    void onEtpConnectionClosed(PixEtpConnection*) override { events.push_back("closed"); }
    std::vector<std::string> events;
};

// The framing peer of test/data; its output lines, or a failure.
inline ::testing::AssertionResult RunFramingPeer(const std::vector<std::string>& args, std::vector<std::string>* lines)
{
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZAMTA_TEST_DATA_DIR) + "/etp_peer.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildPeer peer;
    if (!peer.start(argv))
        return ::testing::AssertionFailure() << "python3 did not start";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The peer is polled every 2 ms for up to 20 seconds; without the deadline a hung child would
    // block the whole test run.
    while (!peer.pump()) {
        if (std::chrono::steady_clock::now() > deadline)
            return ::testing::AssertionFailure() << "the peer did not finish";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (peer.status != 0)
        return ::testing::AssertionFailure() << "peer failed: " << peer.err;
    // The caller's list is touched from here on, so after a failure it still holds its earlier
    // contents.
    lines->clear();
    size_t at = 0;
    while (at < peer.out.size()) {
        size_t end = peer.out.find('\n', at);
        // A last line without a newline still counts, while a final newline adds no empty entry:
        // "a\n\nb\n" gives "a", "" and "b".
        if (end == std::string::npos)
            end = peer.out.size();
        lines->push_back(peer.out.substr(at, end - at));
        at = end + 1;
    }
    return ::testing::AssertionSuccess();
}

// A continuous service request that the test answers by hand.
class FakeClient final : public PixAvManClient, public PixRequest
{
public:
    void setAvManDoid(u64 doid) override { avManDoid = doid; }
    void setHostAddrString(const WChar*) override {}
    void setHostAddr(u64 hostAddr) override { this->hostAddr = hostAddr; }
    void setUrl(const WChar*) override {}
    void setXmlUserOwnsXmlResult(bool) override {}
    void setZivozDoid(u64) override {}
    void setAuthDoid(u64 doid) override { authDoid = doid; }
    void setMethod(int) override {}
    void setUseSsl(bool) override {}
    void setTimeout(double) override {}
    void setService(const WChar* s) override { service = s; }
    void setCommand(const WChar* c) override { command = c; }
    // The body is deleted at once and not recorded; the caller must not use it after this call.
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setContinuousMode(bool on) override { continuous = on; }
    void setXmlUser(PixAvManClientXmlUser*) override {}
    void setTbufChainUser(PixAvManClientTbufChainUser* u) override { user = u; }
    PoxHttpQuery* httpQuery() override { return &query; }
    PixRequest* avManClientRequest() override { return this; }
    PixTaskRequest* avManClientTaskRequest() override { return nullptr; }
    void bindTbufChain(PoTbufChain*) override {}
    void bindXmlElement(PoXmlElement*) override {}
    PiTbufSink* myTransmitSink() override { return &transmit; }
    void setReceiveSink(PiTbufSink* sink) override { receive = sink; }
    // Starting sets a flag and nothing more. No answer arrives until the test calls user or feeds
    // receive itself.
    void startRequest() override { started = true; }
    void cancelRequest() override { cancelled = true; }

    std::u16string service, command;
    u64 avManDoid = 0, hostAddr = 0, authDoid = 0;
    bool continuous = false, started = false, cancelled = false;
    PixAvManClientTbufChainUser* user = nullptr;
    PiTbufSink* receive = nullptr;
    WireEnd transmit;
    PoxHttpQuery query;
};

// Clients made, in order: clients (last() the newest).
using FakeClientFactory = RecordingAvManClientFactory<FakeClient>;

