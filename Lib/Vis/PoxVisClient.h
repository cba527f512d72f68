// The vis client: the client end of one replication session with one view server. It finds the
// server through the sector's vis management service ("visMan"/"newSession"), takes the server's
// signed datagrams through its router, widens and acknowledges their sequence numbers, turns each
// item into a dup for its dup sink (the vis database), asks for lost records again, follows the
// server's clock, and restarts the session when the server falls silent or refuses it.
#pragma once

#include "HostApi/PixDobDupSink.h"
#include "HostApi/PixHostManDira.h"
#include "HostApi/PixVisClient.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

class PiTbufBlock;
class PixDobClusterAddrValidator;
class PixEnvironment;
class PixLoginServiceSessionKeyDirectory;
class PixVisClientRouter;
class PixVisClientRouterUser;
class PoTbuf;
class PoxVisClient;
struct TvpSessionId;
struct TvpVoiceHeader;

// The sector-to-vis-management-address cache that the vis clients of a host share.
class PixVisMgmtAddrCache
{
public:
    // 0 with the address when a fresh one is known, else 1.
    virtual int lookupVisMgmtAddr(u32 host, u64* address) = 0;
    virtual void putVisMgmtAddr(u32 host, u64 address) = 0;
    virtual void invalidateVisMgmtAddr(u32 host) = 0;

protected:
    ~PixVisMgmtAddrCache() = default;
};

class PixVisMgmtAddrQueryUser
{
public:
    virtual void hostAddrQuerySuccess(u64 address) = 0;
    virtual void hostAddrQueryFailure(const WChar* text) = 0;

protected:
    ~PixVisMgmtAddrQueryUser() = default;
};

// The lookup of a sector's vis management address (the cluster's "<host>:srv" query).
class PixVisMgmtAddrQuery
{
public:
    // A ticket (never 0) for a lookup whose answer comes to user later, unless cancelled; 0 when
    // none could be started.
    virtual u32 startVisMgmtAddrQuery(u32 host, PixVisMgmtAddrQueryUser* user) = 0;
    virtual void cancelVisMgmtAddrQuery(u32 ticket) = 0;

protected:
    ~PixVisMgmtAddrQuery() = default;
};

struct VisAdjacentSector
{
    u32 host;
    double distance;
};

// The sector connection that hears of the sectors near the client.
class PixVisAdjacentSectorsUser
{
public:
    virtual void onAdjacentSectors(int count, const VisAdjacentSector* entries, int layer) = 0;
    // Fills up to capacity host ids of the connected sectors: their number.
    virtual int connectedSectors(u32* out, int capacity) = 0;

protected:
    ~PixVisAdjacentSectorsUser() = default;
};

// Takes incoming voice datagrams.
class PixVisVoiceReceiver
{
public:
    // True when it keeps the buffer.
    virtual bool receiveVoice(const TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) = 0;
    virtual void releaseVoiceReceiver(void* argument) = 0;

protected:
    ~PixVisVoiceReceiver() = default;
};

// Told which vis client carries the pilot's voice to its view server (null: none), on the main
// thread, before the client it named goes.
class PixVisVoiceClientUser
{
public:
    virtual void setVoiceClient(PoxVisClient* client) = 0;

protected:
    ~PixVisVoiceClientUser() = default;
};

// The camera reported in the acknowledgements: the pilot's own position and front, or the
// viewer's camera. Optional; without it the fields are zero.
class PixVisCamera
{
public:
    // False when none is known.
    virtual bool visCamera(Triple* position, Triple* front) = 0;

protected:
    ~PixVisCamera() = default;
};

// The connection figures one face hands out.
struct VisConnectionStats
{
    u32 sector = 0;
    u64 worldStepNumber = 0;
    double latency = 0;
    double minimumRtt = 0;
    double rttEstimate = 0;
    double rttVariance = 0;
    float lossRate = 0;
    u32 lostPackets = 0;
    u32 packets = 0;
    u32 bytes = 0;
    u32 dups = 0;
    u32 dasps = 0;
    u32 danims = 0;
    u32 accepted = 0;
};

class PoxVisClient
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setName(const WChar* name) = 0;
    virtual const WChar* name() = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Takes the router (it is asked to delete itself with the client).
    virtual void setVisClientRouter(PixVisClientRouter* router) = 0;
    virtual void setVisMgmtAddrCache(PixVisMgmtAddrCache* cache) = 0;
    virtual void setVisMgmtAddrQuery(PixVisMgmtAddrQuery* query) = 0;
    // A client without a login doid (a server host taking an adjacent host's objects) has no
    // session key: it asks for a session only with the cluster's address check set, and takes
    // only a view server inside the cluster. Unset: no session without a key.
    virtual void setClusterAddrValidator(PixDobClusterAddrValidator* validator) = 0;
    // Hands the sink this client's dup-source face.
    virtual void setDupSink(PixDobDupSink* sink) = 0;
    virtual PixDobDupSource* dupSource() = 0;
    virtual void setVoiceReceiver(PixVisVoiceReceiver* receiver) = 0;
    virtual void setCamera(PixVisCamera* camera) = 0;
    virtual void setLoginDoid(u64 doid) = 0;
    virtual u64 loginDoid() = 0;
    virtual void setViewSector(u32 host) = 0;
    virtual u32 viewSector() = 0;
    virtual void setZivozSector(u32 host) = 0;
    virtual u32 zivozSector() = 0;
    virtual void setVisMgmtAddr(u64 address, u64 groupId) = 0;
    virtual void setViewWeight(double weight) = 0;
    virtual double viewWeight() = 0;
    // Clamped to 20,000 (logged).
    virtual void setBandwidthLimit(u32 bytesPerSecond) = 0;
    virtual u32 bandwidthLimit() = 0;
    // The estimate of the server's clock (time and latency).
    virtual PixRemoteClock* serverClock() = 0;
    virtual void setEstimatedServerTime(double t) = 0;
    virtual void setEstimatedServerLatency(double latency) = 0;
    virtual bool isConnected() = 0;
    virtual u64 visAddr() = 0;
    virtual u32 sessionNumber() = 0;
    virtual u64 zivozHostAddr() = 0;
    virtual void setSendClientComputable(bool on) = 0;
    virtual VisConnectionStats connectionStats() = 0;
    virtual u32 numCarriedAndHiddenByPilot() = 0;
    virtual void setAdjacentSectorsUser(PixVisAdjacentSectorsUser* user) = 0;
    virtual void clearAdjacentSectorsUser() = 0;
    virtual void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) = 0;
    virtual void setBandwidthManager(PixVisClientListener* manager) = 0;
    // The face the bandwidth manager limits.
    virtual PixVisClient* visClientFace() = 0;
    // Sends a voice datagram ("!", the session id record, the payload) to the view server: true
    // when sent (the router takes the buffer), false when the caller keeps it.
    virtual bool sendVoice(const TvpSessionId& header, PoTbuf* tbuf, u64 doid) = 0;
    // Lets the voice receiver go; the client ends at its next poll.
    virtual void releaseVoice(void* argument) = 0;
    // The doid of tvpDoid (bits 0 to 13) when its parity (bit 14) matches, else 0.
    virtual u64 doidForTvpDoid(u16 value) = 0;
    // The last widened sequence number.
    virtual u64 lastWidenedSequence() = 0;
    // The face the router hands datagrams to.
    virtual PixVisClientRouterUser* routerUser() = 0;
    // Takes a session agreed elsewhere (view server address, session number, 16-byte key), as the
    // newSession answer would give it; for fuzzing and benchmarks of the datagram intake.
    virtual void adoptSession(u64 visAddr, u32 sessionNumber, const u8* key) = 0;
};

// The per-record states ("VCDaspState" blocks of the pool "VCDaspStatePool") all vis clients hold.
size_t VisClientDaspStatesInUse();
// Clears the process-wide note that a vis client accepted a vdu (which stops firewall warnings);
// for tests that start from a fresh process state.
void VisClientForgetAcceptedDatagrams();
PoxVisClient* NewVisClient();
