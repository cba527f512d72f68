// Task requests carried between two peers over the persistent channel. A request to a peer (named
// by host address or doid) is sent as a request message on the factory's control id; its outcome
// comes back as a response. Request messages from peers become requests of a local factory whose
// outcome goes back. Causalities travel with both.
//
// Message: type (1 byte: 0 request, 1 cancel, 2 complete, 3 error, 4 another response), sequence
// number (8 bytes, big-endian), body. A request body is a flags byte (0x01: the response body is
// wanted, 0x02: the sender waits for the outcome and a marshalled causality follows), the
// causality when 0x02, then the payload. Sequence numbers count from 1 on each channel opening.
#pragma once

#include "EtpConnection/PixEtpConnection.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixCausalityFactory;
class PoTbufChain;

// Error codes of requests over the channel.
constexpr int EtpTaskErrorDisconnected = 4600001;
constexpr int EtpTaskErrorResponseCausality = 4600002;
constexpr int EtpTaskErrorRequestCausality = 4600003;
constexpr int EtpTaskErrorBadResponse = 4600004;

class PixEtpTaskRequestFactory
{
public:
    // The payload is consumed; responseBody (or null) receives the response's body.
    virtual PixTaskRequest* newRequest(u64 hostAddr, u64 doid, PoTbufChain* payload, PoTbufChain* responseBody) = 0;

protected:
    ~PixEtpTaskRequestFactory() = default;
};

class PixEtpTaskRequestFactoryUser
{
public:
    // The factory no longer keeps anything for that peer.
    virtual void onConnectionReleased(u64 hostAddr, u64 doid) = 0;

protected:
    ~PixEtpTaskRequestFactoryUser() = default;
};

class PoxEtpTaskRequestFactory : public PixEtpTaskRequestFactory
{
public:
    // Leaves the service manager and frees every peer record.
    virtual void deleteMe() = 0;

protected:
    ~PoxEtpTaskRequestFactory() = default;
};

// Registers itself as a channel service. filter: EtpConnectionFilter... bits.
ZAMTA_NETCLIENT_API PoxEtpTaskRequestFactory* NewEtpTaskRequestFactory(
    PixEtpTaskRequestFactory* local, int controlId, PixEtpTaskRequestFactoryUser* user, int filter, u64 ownHostAddr,
    PiEventQueue* queue, PixEtpConnectionManager* connections, PixEtpServiceManager* services,
    PixCausalityFactory* causalities);
