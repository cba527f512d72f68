// The host side of a UDP-over-TCP tunnel on 127.0.0.1 for tests: a TCP listener that reads each
// connection's new-connection request and hands it to a tunnel stack in server mode (writing the
// acknowledgement for a new tunnel), or keeps it raw for the test to answer byte by byte; and the
// host's UDP endpoint on the same port number, which records what arrives, echoes it back and
// answers "/ping?" with "pong" when asked to. Polled by the test together with the client stack.
#pragma once

#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "Inet/InetUdpSocket.h"
#include "Inet/PoBsdlikeInetStack.h"
#include "Os/OsRandom.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Tunnel/PoxTunnelInetStack.h"
#include "Tunnel/TunnelWire.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

inline PoTbuf* TunnelPeerTbuf(const std::string& bytes)
{
    PoTbuf* tbuf = NewTbuf();
    PiTbufBlock* block = NewTbufBlock(static_cast<u32>(bytes.size()), TBUF_HERE);
    std::copy(bytes.begin(), bytes.end(), block->rwData());
    tbuf->addTail(block);
    return tbuf;
}

inline std::string TunnelPeerText(const PoTbuf* tbuf)
{
    std::string out(tbuf->length(), '\0');
    if (!out.empty())
        tbuf->copyData(0, out.data(), tbuf->length());
    return out;
}

class TunnelTestPeer final
{
public:
    struct Datagram
    {
        std::string bytes;
        HostAddr from;
    };

    // One accepted connection until its request is read (and, raw, for good).
    class PeerConn final : public PiInetTcpSocketUser, public PiTbufSink
    {
    public:
        explicit PeerConn(TunnelTestPeer* p) : peer(p) {}
        void onTcpSocketState(InetTcpSocket*, int state) override
        {
            if (state == InetTcpStateOpen && !accepted) {
                accepted = true;
                peer->acceptNext();
            }
            if (state == InetTcpStateClosed || state == InetTcpStateFailed)
                closed = true;
        }
        bool doTbuf(PoTbuf* tbuf) override
        {
            const std::string bytes = TunnelPeerText(tbuf);
            tbuf->deleteMe(TBUF_HERE);
            if (handedOver)
                return true;
            const TunnelRequestReader::Result r =
                request.feed(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
            if (r == TunnelRequestReader::Result::Refused)
                refused = true;
            if (r != TunnelRequestReader::Result::Accepted || !requestText.empty())
                return true;
            requestText = TunnelNewConnectionRequest(request.hostPort(), request.password());
            peer->requests.push_back(requestText);
            if (!peer->raw)
                peer->handOver(this);
            return true;
        }
        // Raw: what the client sent after its request.
        std::string received() const { return std::string(request.rest().begin(), request.rest().end()); }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"TunnelTestPeer"); }
        void write(const std::string& bytes) { socket->inetSocket()->tbufSink()->doTbuf(TunnelPeerTbuf(bytes)); }

        TunnelTestPeer* peer;
        InetTcpSocket* socket = nullptr;
        TunnelRequestReader request;
        std::string requestText;
        bool accepted = false;
        bool refused = false;
        bool closed = false;
        bool handedOver = false;
    };

    class HostSink final : public PiUdpDatagramSink
    {
    public:
        explicit HostSink(TunnelTestPeer* p) : peer(p) {}
        Name name() override { return Name(u"TunnelTestPeerHost"); }
        void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
        {
            const std::string bytes = TunnelPeerText(tbuf);
            tbuf->deleteMe(TBUF_HERE);
            peer->datagrams.push_back({bytes, MakeHostAddr(address, port)});
            if (bytes == std::string("/ping?", 7)) {
                if (peer->answerPings)
                    peer->udp->udpSocket()->sendDatagram(TunnelPeerTbuf("pong"), address, port);
                return;
            }
            if (peer->echo)
                peer->udp->udpSocket()->sendDatagram(TunnelPeerTbuf(peer->echoPrefix + bytes), address, port);
        }
        TunnelTestPeer* peer;
    };

    // The host's management page on a second port (standing in for port 80): answers each
    // connection's request with answer, then closes.
    class ScoutServer final : public PiInetTcpSocketUser, public PiTbufSink
    {
    public:
        explicit ScoutServer(TunnelTestPeer* p) : peer(p) {}
        void onTcpSocketState(InetTcpSocket* s, int state) override
        {
            if (state == InetTcpStateOpen && s == current) {
                ++accepted;
                answered.push_back(current);
                acceptNext();
            }
        }
        bool doTbuf(PoTbuf* tbuf) override
        {
            requests += TunnelPeerText(tbuf);
            tbuf->deleteMe(TBUF_HERE);
            if (requests.find("\r\n\r\n") != std::string::npos && !answered.empty()) {
                for (InetTcpSocket* s : answered) {
                    s->inetSocket()->tbufSink()->doTbuf(TunnelPeerTbuf(answer));
                    s->inetSocket()->setOpen(false);
                }
                answered.clear();
            }
            return true;
        }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"TunnelTestPeerScoutServer"); }
        void acceptNext()
        {
            current = peer->innerOwner->inetStack()->newTcpSocket();
            current->inetSocket()->setUser(this);
            current->inetSocket()->setReceiveSink(this);
            current->acceptOnPort(port);
            current->inetSocket()->setOpen(true);
            sockets.push_back(current);
        }

        TunnelTestPeer* peer;
        u16 port = 0;
        std::string answer;
        std::string requests;
        int accepted = 0;
        InetTcpSocket* current = nullptr;
        std::vector<InetTcpSocket*> answered;
        std::vector<InetTcpSocket*> sockets;
    };

    // raw: connections stay with the test after their request is read.
    explicit TunnelTestPeer(bool rawConnections = false) : raw(rawConnections), host(this), scouts(this)
    {
        innerOwner = NewBsdlikeInetStack();
        server = NewTunnelInetStack();
        server->setInnerStack(innerOwner->inetStack());
        server->setServerMode(true);
        server->start();
        port = static_cast<u16>(innerOwner->inetStack()->listen(InetAddrLoopback, 0, 8) & 0xFFFF);
        udp = server->inetStack()->newUdpSocket();
        udp->bind(InetAddrLoopback, port);
        udp->setReceiveSink(&host);
        acceptNext();
        scouts.port = static_cast<u16>(innerOwner->inetStack()->listen(InetAddrLoopback, 0, 8) & 0xFFFF);
        scouts.answer = "HTTP/1.0 200 OK\r\n\r\n<Addr>127.0.0.1:" + std::to_string(InetPortFromNet(port)) + "</Addr>";
        scouts.acceptNext();
    }
    ~TunnelTestPeer()
    {
        for (auto& c : conns)
            if (!c->handedOver && c->socket != nullptr) {
                c->socket->inetSocket()->setUser(nullptr);
                c->socket->inetSocket()->setReceiveSink(nullptr);
                c->socket->deleteMe();
            }
        for (InetTcpSocket* s : scouts.sockets) {
            s->inetSocket()->setUser(nullptr);
            s->inetSocket()->setReceiveSink(nullptr);
            s->deleteMe();
        }
        udp->deleteMe();
        server->deleteMe();
        innerOwner->deleteMe();
    }
    TunnelTestPeer(const TunnelTestPeer&) = delete;
    TunnelTestPeer& operator=(const TunnelTestPeer&) = delete;

    HostAddr address() const { return MakeHostAddr(InetAddrLoopback, port); }
    void poll() { server->inetStack()->poll(0.002); }

    void acceptNext()
    {
        conns.push_back(std::make_unique<PeerConn>(this));
        PeerConn* c = conns.back().get();
        c->socket = innerOwner->inetStack()->newTcpSocket();
        c->socket->inetSocket()->setUser(c);
        c->socket->inetSocket()->setReceiveSink(c);
        c->socket->acceptOnPort(port);
        c->socket->inetSocket()->setOpen(true);
    }

    void handOver(PeerConn* c)
    {
        c->handedOver = true;
        const TunnelPassword* given = c->request.password();
        std::vector<u8> rest = c->request.rest();
        if (given == nullptr) {
            TunnelPassword fresh;
            OsRandomBytes(fresh.bytes, sizeof fresh.bytes);
            passwords.push_back(fresh);
            std::vector<u8> ack;
            AppendTunnelAck(ack, fresh);
            c->write(std::string(ack.begin(), ack.end()));
            server->newTunnel(c->socket, InetPortToNet(c->request.hostPort()), fresh, rest);
        } else {
            server->addTunnelConn(c->socket, *given, rest);
        }
    }

    // Connections whose request was read (accepted ones with a request).
    std::vector<PeerConn*> requested()
    {
        std::vector<PeerConn*> out;
        for (auto& c : conns)
            if (!c->requestText.empty())
                out.push_back(c.get());
        return out;
    }

    bool raw;
    bool echo = true;
    std::string echoPrefix = "echo:";
    bool answerPings = false;
    PoBsdlikeInetStack* innerOwner;
    PoxTunnelInetStack* server;
    u16 port = 0;
    InetUdpSocket* udp = nullptr;
    HostSink host;
    ScoutServer scouts;
    std::vector<std::unique_ptr<PeerConn>> conns;
    std::vector<std::string> requests;
    std::vector<TunnelPassword> passwords;
    std::vector<Datagram> datagrams;
};
