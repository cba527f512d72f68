// Maker of TLS endpoints over transport connections: the endpoint's connection offers the
// transport's own socket face, carrying plain data while TLS records go over the transport.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiInetSocket;

// Asked once a server endpoint's transport has accepted its peer, before a byte of the peer is
// read: a peer it refuses is cut off before the handshake.
class PixSslPeerGate
{
public:
    virtual bool admitSslPeer() = 0;

protected:
    ~PixSslPeerGate() = default;
};

class PixSslConnEndpoint
{
public:
    // The plain-data face: state, user, receive sink, open wish and sink, as on a TCP socket.
    virtual PiInetSocket* connection() = 0;
    // Detaches from the transport and releases the endpoint.
    virtual void close() = 0;
    // True once the peer has ended the TLS session with its closing message, so that data up to
    // a close is known to be whole (a bare transport close may be a cut).
    virtual bool peerEndedSession() = 0;
    // The gate a server endpoint asks for each accepted peer (null: every peer goes on).
    virtual void setPeerGate(PixSslPeerGate* gate) = 0;

protected:
    ~PixSslConnEndpoint() = default;
};

class PixSslManager
{
public:
    // Each endpoint takes over the transport's state user and receive sink.
    virtual PixSslConnEndpoint* newSslServerConnEndpoint(PiInetSocket* transport) = 0;
    // hostName is sent as SNI and checked against the peer's certificate (null or empty: an
    // address, checked as such when it is one).
    virtual PixSslConnEndpoint* newSslClientConnEndpoint(PiInetSocket* transport, const WChar* hostName) = 0;

protected:
    ~PixSslManager() = default;
};
