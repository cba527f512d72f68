// The replication session a host keeps per view client (a user's client, named by its pilot doid,
// or another host viewing this host's objects): it takes every state record and broadcast of the
// host's objects, decides what the client sees, queues what it may see by priority, packs it into
// signed vdus, resends what the client's acknowledgements show lost and measures the connection.
// It lives on the host's main thread.
#pragma once

#include "HostApi/PixDobDupSink.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PiEventQueue;
class PiInetUdpSocket;
class PixDataWarehouseFactSender;
class PixEnvironment;
class PixGroupManager;
class PiSectorMap;
class PixVisMgmtAddrCache;
class PixVisDigestWriter;
class PixLoginServiceSessionKeyDirectory;
class PixVisZoneMan;
class PoPrintableTbufChain;
class PoTbuf;
class PoxVis;
class PoxVisDirectory1;
class PixVisVoiceSender;
class VisAudible;
struct TvpVoiceHeader;

// The voice distributor behind the sessions: it knows the sessions whose pilots may speak and fans
// voice out to listener sets.
class PixVisVoiceDistributor
{
public:
    virtual void registerSpeaker(PoxVis* vis) = 0;
    virtual void unregisterSpeaker(PoxVis* vis) = 0;
    // Adds to listeners the voice sender of every session that can hear the speaker at position.
    virtual void addListeners(u64 speaker, const double* position, VisAudible* listeners) = 0;
    // One voice datagram of the speaker for its listeners; the distributor does not keep the buffer.
    virtual void distribute(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 speaker, VisAudible* listeners) = 0;

protected:
    ~PixVisVoiceDistributor() = default;
};

// What the session asks of its owner (the host manager).
class PixVisOwner
{
public:
    // The session heard no acknowledgement for 60 s: the owner ends it (deleteMe) outside the call.
    virtual void onVisDead(PoxVis* vis) = 0;

protected:
    ~PixVisOwner() = default;
};

// Connection statistics of a session.
struct VisSessionStats
{
    u64 pktsSent = 0;
    u64 pktsReceived = 0;
    u64 bytesSent = 0;
    u64 dupsAcked = 0;
    u64 lostTotal = 0;
    u64 lostRecently = 0;
    u64 droppedDanims = 0;
    u64 badAcks = 0;
    // Seconds; 0 until the first sample.
    u64 rttSamples = 0;
    // Mean round trip (seconds), its variance, and the least of the last two 10 s windows.
    double rttEstimate = 0;
    double rttVariance = 0;
    double minimumRtt = 0;
    double lossRate = 0;
    // The leaky bucket's level (bytes in flight), its ceiling and drain rate.
    u32 unackedBytes = 0;
    u32 ceiling = 0;
    double bitRate = 0;
    u32 datagramSize = 0;
    u32 bandwidthLimit = 0;
    double viewWeight = 1.0;
    double danimsPerDasp = 1.0;
    u32 sentAwaitingAck = 0;
};

class PoxVis
{
public:
    virtual void deleteMe() = 0;
    // At most 128 characters.
    virtual void setName(const WChar* name) = 0;
    virtual const WChar* name() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Where vdus go out (the host's UDP socket).
    virtual void setSender(PiInetUdpSocket* sender) = 0;
    // The host's records: asked to push an object's records when it first becomes visible.
    virtual void setDupSource(PixDobDupSource* source) = 0;
    virtual void setOwner(PixVisOwner* owner) = 0;
    // The data-warehouse facts of the session ("VisSessionStats" when it ends, "VisConn" samples,
    // "VisVoiceSend" after each run of voice); none while unset.
    virtual void setFactSender(PixDataWarehouseFactSender* facts) = 0;
    // The id of the host that keeps the session; its host index goes into the facts.
    virtual void setHostId(u32 hostId) = 0;
    // The settings read when operation starts and every 60 s: "rovivRepairBracketPeriod" (seconds,
    // default 60) and "rovivRepairBracketMax" (default 10) bound the client-computed repairs of the
    // pilot's own records; "voiceAudibleDistance" (default 20) sets how far the pilot is heard.
    virtual void setSettings(PixEnvironment* settings) = 0;
    // The cluster's sector map: a host viewer sees an object while the host serving its position
    // is the viewer or the viewer's sector is near it; a user client's connection danim lists
    // the hosts around the pilot. The owner calls onSectorMapUpdate when the map changes.
    virtual void setSectorMap(PiSectorMap* map) = 0;
    virtual void onSectorMapUpdate() = 0;
    // Where the session looks up the view-server addresses of the hosts around the pilot, which
    // the connection danim lists at most every 20 s.
    virtual void setAddressLookup(PixVisMgmtAddrCache* lookup) = 0;
    // The group manager that gives the pilot's ignore group ("Ignore<pilot doid>"): the pilot does
    // not hear its members.
    virtual void setGroupManager(PixGroupManager* groups) = 0;
    virtual void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* keys) = 0;
    // IPv4 address in the low 32 bits, port (network order) in bits 32 to 47.
    virtual void setClientAddr(u64 address) = 0;
    virtual u64 clientAddr() = 0;
    virtual void setPilot(u64 doid, bool clientSize) = 0;
    virtual u64 pilot() = 0;
    virtual void setViewHost(u32 host) = 0;
    // 1 = client-computed records as ordinary records, 2 = records of distribution type 2,
    // 4 = type 4 records at their first version; 0 always reads on; other numbers are ignored.
    virtual void setOption(int option, bool on) = 0;
    virtual bool option(int option) = 0;
    // Steps one run state towards mode (1 to 3). Going to 3 fails, the session staying at 2, when
    // the pilot's session key cannot be found.
    virtual Result setRunState(int state) = 0;
    virtual int runState() = 0;
    // The face the host hands dups to.
    virtual PixDobDupSink* dupSink() = 0;
    // An acknowledgement datagram ("/v?") from address:port (network order); takes the buffer.
    virtual void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) = 0;
    // Visibility the host computed for a viewing host's session.
    virtual void setDobVisible(u64 doid, u32 host, bool visible) = 0;
    // The view decision for one object (made by the visibility pass): invisibility takes effect 5 s
    // later, visibility at once.
    virtual void setCalculatedVisibility(u64 doid, bool visible) = 0;
    virtual bool isVisible(u64 doid) = 0;
    // The presence directory a user client's visibility pass asks once a second for the nearest
    // objects per class (none: every object stays as its static record makes it).
    virtual void setVisDirectory(PoxVisDirectory1* directory) = 0;
    // The zone check of the visibility pass (none: no zone limits).
    virtual void setZoneMan(PixVisZoneMan* zones) = 0;
    // Status fragments for the host's admin pages under "/visMan/"; outside text is HTML-escaped.
    virtual void printSessionTableHeader(PoPrintableTbufChain* out) = 0;
    virtual void printSessionTableRow(PoPrintableTbufChain* out) = 0;
    virtual void printVisibilityPage(PoPrintableTbufChain* out) = 0;
    virtual void printDiraDetails(PoPrintableTbufChain* out, u64 diraDoid) = 0;
    virtual void printUnsentDupDetails(PoPrintableTbufChain* out) = 0;
    // The call the session's pilot is in (0 when none).
    virtual void setCallId(u64 id) = 0;
    virtual void printCallTableHeader(PoPrintableTbufChain* out) = 0;
    virtual void printCallTableRow(PoPrintableTbufChain* out) = 0;
    // Shows the dummy candidates as dummy thobs of the virtual object 11 (set before operating).
    virtual void enableDummies(bool on) = 0;
    // Voice: the distributor, a voice packet of the pilot (kind 0 takes the stored position, others
    // carry theirs), whether this session's pilot hears a speaker, the sender that relays voice to
    // this client, and the pilot's listener set.
    virtual void setVoiceDistributor(PixVisVoiceDistributor* distributor) = 0;
    virtual void receiveVoicePacket(TvpVoiceHeader& header, const PoTbuf* tbuf, int kind, const double* position) = 0;
    virtual bool canHear(u64 speaker, const double* at, bool distanceTest) = 0;
    virtual PixVisVoiceSender* voiceSender() = 0;
    virtual VisAudible* listeners() = 0;
    // The objects the last pass found beyond the class limits, within the dummy capacities.
    virtual std::vector<u64> dummyCandidates() = 0;
    // Fills and sends vdus while the limits allow.
    virtual void sendDups() = 0;
    // The host asks for digests: of every visible record with client-computed records (31 records
    // at a time), the writer's digest records go to the client ahead of other broadcasts; one
    // that waits longer than 0.5333 s is dropped (the client would ignore it).
    virtual void sendDigests(PixVisDigestWriter* writer) = 0;
    // Runs the visibility pass now (the periodic event runs it once a second); for benchmarks.
    virtual void runVisibilityPass() = 0;
    virtual VisSessionStats stats() = 0;
    // Items waiting: dasps, danims, high-priority danims.
    virtual void unsentCounts(int* dasps, int* danims, int* highPriority) = 0;
    // The tvpDoid the session's table gives doid, or -1.
    virtual int tvpDoidOf(u64 doid) = 0;
    // Bytes per second: sets the datagram size, drain rate and ceiling (client-size sessions follow
    // the limit; others send 1,400-byte datagrams at 200,000 with a ceiling of 20,000).
    virtual void setBandwidthLimit(u32 bytesPerSecond) = 0;
    // Scales the per-class limits of the visibility pass; capped at 128.
    virtual void setViewWeight(double weight) = 0;
    // The bandwidth the session asks of the client: up to 20,000.
    virtual double bandwidthWish() = 0;

protected:
    ~PoxVis() = default;
};

PoxVis* NewVis();
// The per-code states ("VisDaspState" blocks of the pool "VisDaspStatePool") all sessions hold.
size_t VisSessionDaspStatesInUse();

// The datagram size for a bandwidth (bytes per second).
u32 VisDatagramSizeFor(u32 bytesPerSecond);
