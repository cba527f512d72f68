/*
 * Keeps one session with a view server alive and turns its datagrams into dups for a sink. The
 * setters and the poll lead to maybeRestartConnection, which finds a management address, asks it
 * for a session and, once the answer is in, stores the view server's address; from then on
 * datagrams are taken. A datagram is sorted on the router thread, then checked, split into items
 * and delivered on the main thread, while the poll sends acks that carry the resend requests. The
 * two threads share the server address, the receive time, the voice receiver and a doid table
 * through atomics. The collaborators have to be set before the run mode reaches operating, since
 * that step reads the environment and starts the poll.
 */
#include "Auth/KeyedMd5.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Daspc/Daspc.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Dob/DobConstants.h"
#include "Dob/DobDasp.h"
#include "Dob/DobFunctions.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Tns/TnsHostId.h"
#include "Tvp/TvpDasp.h"
#include "TxmlSources/PoXmlElement.h"
#include "Vis/PixClientUIMessage.h"
#include "Vis/PixDummyDiraManager.h"
#include "Vis/PixVisClientRouter.h"
#include "Vis/PoxVisClient.h"
#include "Vis/TvpVdu.h"
#include "Vis/VisBlockPool.h"
#include "Vis/VisFirewallWarning.h"
#include "Vis/VisRecordText.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/SecretMemory.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Vis");

namespace {

using ULL = unsigned long long;
using LL = long long;

// The table has no entry for index 0x3FFF itself, so code that takes an index from the wire tests
// it against TableSize before it touches table_ or tableDoid_.
constexpr int TableSize = 0x3FFF;  // tvpDoids 0 to 16,382
// processVdu sends an ack before it records another run once this many are waiting, and one ack
// can carry all 100 of them, so a burst of gaps is drained early instead of waiting for the poll.
constexpr int MaxRuns = 100;
constexpr u32 MaxRunMembers = 120;
constexpr double PollInterval = 0.2;
// The limit travels in an ack masked with 0x7FFF, that is at most 32,767. 20,000 fits; a maximum
// above 32,767 would lose its high bits there.
constexpr u32 BandwidthMax = 20000;
constexpr double IdleRestartSeconds = 100.0;
constexpr int AckBlockSize = 993;
// A vdu's bytes are walked from a copy in a fixed buffer of this size (at most 1,420 are taken).
constexpr u32 VduBufferSize = 1492;
static_assert(TvpVduMaxDatagram <= VduBufferSize);
// Space in bytes that sendAck shares between runs at 3 bytes and resends at 6. A full ack of 100
// runs leaves 947 - 300 = 647, enough for the 100 resends (600) that the loop allows. Raising
// either count means checking this sum again.
constexpr int AckBudget = 947;
constexpr double ResendDelay = 3.0;
// Tested from the poll, so with polls 0.2 seconds apart a promotion happens at about every third
// poll, not exactly every half second.
constexpr double PromoteInterval = 0.5;
constexpr double CameraLimit = 7000000.0;
// Slightly inside CameraLimit, so that a position scaled back to this length stays under the limit
// even after rounding.
constexpr double CameraPulledIn = 6993000.0;
// Saved dasps waiting for their tvpDoid's assignment: per entry and per client.
constexpr size_t SavedPerEntryMax = 16;
// Equal to 64 entries filled to SavedPerEntryMax. It bounds the memory held by dasps whose
// assignment never comes, whatever number of tvpDoids they are spread over.
constexpr size_t SavedPerClientMax = 1024;

// Shared by all clients in the process. It is set by the first datagram that passes the signature
// check and also by a firewall warning that was shown; either one keeps every client from showing
// the warning.
std::atomic<bool> sAcceptedFlag{false};

// The returned text is reached through *keep, so keep has to outlive the use of the pointer. Two
// hosts in one log line need two StringIds, or the second call would replace the first text.
const WChar* HostText(u32 host, StringId* keep)
{
    if (host == 0)
        return u"none";
    *keep = HostIdentifier(host);
    return keep->chars() != nullptr ? keep->chars() : u"none";
}

class VisClient;

struct DiraInfo;

// State of one record, found by doid and code. requests_ and wanted_ hold plain pointers to these,
// which works because map nodes do not move; a state must leave both queues before its node is
// erased, as deleteDiraInfo does.
struct VCDaspState
{
    // Local time before which sendAck leaves a queued request alone.
    double due = 0;
    DiraInfo* dira = nullptr;
    u32 code = 0;
    // Widened sequence of the newest datagram taken for this record. An item is dropped when
    // latest is equal or higher, so an older datagram that arrives late cannot overwrite newer
    // data, and a second item for the same record in one datagram is dropped too.
    u64 latest = 0;
    // True exactly while the state is in requests_. It keeps a state from being queued there twice
    // and must change together with repairDepth_.
    bool scheduled = false;
    // Marks a record that is asked for again and again. Unlike scheduled it stays set after a
    // request went out or an answer arrived, which is what makes sendAck and handleDup put the
    // state back in a queue.
    bool wanted = false;
};

// The clients' per-record states come from one process-wide pool.
struct VCDaspStatePoolName
{
    static constexpr const WChar* Pool = u"VCDaspStatePool";
    static constexpr const WChar* Block = u"VCDaspState";
};

// What is known of one object. Its address is kept in the dira pointer of its states, so it has to
// stay in the map node it was made in and must not be copied elsewhere.
struct DiraInfo
{
    u64 doid = 0;
    std::map<u32, VCDaspState, std::less<u32>, VisPoolAllocator<std::pair<const u32, VCDaspState>, VCDaspStatePoolName>>
        states;
    // Holds a reference of its own, taken in handleDup and given up when a newer static dasp
    // replaces it or the object is deleted. receiveInvisible builds its dasp from this one.
    PiTbufBlock* staticDasp = nullptr;
    bool visible = false;
    // Kept sorted and free of duplicates. Digests arrive without codes and are matched to this
    // list by position, so a different order would compare each digest with the wrong record.
    std::vector<u32> ccCodes;
};

// Owns one reference to block. Whoever takes it out of the queue either releases it or hands it on
// to handleDup.
struct SavedDasp
{
    u64 source;
    PiTbufBlock* block;
};

// One slot of the tvpDoid table. A doid of 0 means unassigned, and only then do arriving dasps
// collect in saved; the assignment replays them.
struct TvpEntry
{
    u64 doid = 0;
    // Flips when the tvpDoid is given to another object, which tells items of the old and the new
    // assignment apart. While the slot is unassigned it is the parity of the saved dasps.
    u8 parity = 0;
    std::deque<SavedDasp> saved;
};

// A stretch of datagrams with consecutive sequence numbers, acknowledged as one pair of first and
// count. The arrival times let the ack say how long the client held the datagrams before
// answering.
struct AckRun
{
    u16 first;
    u32 count;
    double firstArrival;
    double lastArrival;
};

// Created by NewVisClient and ended by deleteMe, which tears down the session before it deletes
// the object. Apart from the router user methods, the methods work on members that have no lock,
// so they belong on the main thread.
class VisClient final : public PoxVisClient,
                        public PixVisTvpDoidMap,
                        public PixVisClientRouterUser,
                        public PixVisMgmtAddrQueryUser,
                        public PixAvManClientXmlUser,
                        public PixRemoteClock,
                        public PixDobDupSource,
                        public PixVisClient
{
public:
    VisClient() : fid_(FidActiveFidId()), table_(TableSize) { name_ = u"VisClient"; }

    // ---- main face
    void setRunMode(int mode) override
    {
        // Moves one step at a time, so a jump from reboot to operating passes through frozen and
        // goOperating runs only on the step from frozen to operating. Leaving operating does not
        // disconnect by itself; onPoll stops adding its next event and maybeRestartConnection does
        // nothing until the mode is operating again.
        while (runMode_ != mode) {
            if (runMode_ == RunModeReboot)
                runMode_ = RunModeFrozen;
            else if (runMode_ == RunModeFrozen && mode == RunModeOperating) {
                runMode_ = RunModeOperating;
                goOperating();
            } else if (runMode_ == RunModeFrozen)
                runMode_ = RunModeReboot;
            else
                runMode_ = RunModeFrozen;
        }
    }
    int runMode() override { return runMode_; }

    void deleteMe() override
    {
        // The listener is told first, because the test needs the mode that the next statement
        // changes.
        if (bandwidth_ != nullptr && runMode_ == RunModeOperating)
            bandwidth_->visClientRemoved(viewSector_);
        // From here maybeRestartConnection returns at once, so a callback that runs during the
        // teardown cannot open a new session on an object about to be deleted.
        runMode_ = RunModeReboot;
        if (pollEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(pollEvent_);
        pollEvent_ = EventIdNull;
        disconnect();
        resetStatistics();
        // Still delivers an invisible dasp for each visible object, and still uses the dummy
        // registration. The sink therefore has to be alive when deleteMe is called, and the
        // registration may only be released after this.
        resetSession();
        if (dummies_ != nullptr && dummyRegistered_)
            dummies_->releaseRegistration(dummyCookie_);
        dummyRegistered_ = false;
        if (router_ != nullptr)
            router_->deleteMe();
        router_ = nullptr;
        SecretWipe(key_, sizeof key_);
        delete this;
    }

    void setName(const WChar* name) override
    {
        name_ = name != nullptr ? name : u"";
        if (name_.size() > 127)
            name_.resize(127);
    }
    const WChar* name() override { return name_.c_str(); }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    void setVisClientRouter(PixVisClientRouter* router) override { router_ = router; }
    void setVisMgmtAddrCache(PixVisMgmtAddrCache* cache) override { cache_ = cache; }
    void setVisMgmtAddrQuery(PixVisMgmtAddrQuery* query) override { addrQuery_ = query; }
    void setClusterAddrValidator(PixDobClusterAddrValidator* validator) override { validator_ = validator; }
    void setDupSink(PixDobDupSink* sink) override
    {
        sink_ = sink;
        // Gives the sink a way back: through the source face it reports distribution types and
        // mismatches, which end up as resend requests in the acks.
        if (sink != nullptr)
            sink->setDupSource(this);
    }
    PixDobDupSource* dupSource() override { return this; }
    void setVoiceReceiver(PixVisVoiceReceiver* receiver) override { voice_.store(receiver); }
    void setCamera(PixVisCamera* camera) override { camera_ = camera; }

    void setLoginDoid(u64 doid) override
    {
        // Setting the same doid again must not drop a working session. A new doid clears attempts_
        // so that the back-off in onPoll starts short again; a doid of 0 is stored but does not
        // restart the connection.
        if (doid == loginDoid_)
            return;
        if (dummies_ != nullptr)
            dummies_->setLoginDoid(doid);
        loginDoid_ = doid;
        attempts_ = 0;
        if (doid != 0)
            maybeRestartConnection();
    }
    u64 loginDoid() override { return loginDoid_; }

    void setViewSector(u32 host) override
    {
        if (host == viewSector_)
            return;
        viewSector_ = host;
        attempts_ = 0;
        stats_.sector = host;
        maybeRestartConnection();
    }
    u32 viewSector() override { return viewSector_; }
    void setZivozSector(u32 host) override
    {
        // Does not restart anything. The value is read at the next lookup, where it goes before
        // the view sector, so it should be set before setViewSector if that restart is to use it.
        zivozSector_ = host;
        stats_.sector = host;
    }
    u32 zivozSector() override { return zivozSector_; }
    void setVisMgmtAddr(u64 address, u64 groupId) override
    {
        // The group decides how long the address lasts: disconnect keeps it when groupId is not 0
        // and clears it otherwise, after which the address is looked up from the sectors.
        attempts_ = 0;
        visMgmtAddr_ = address;
        groupId_ = groupId;
        maybeRestartConnection();
    }
    void setViewWeight(double weight) override
    {
        viewWeight_ = weight;
        if (bandwidth_ != nullptr && runMode_ == RunModeOperating)
            bandwidth_->visClientViewWeight(viewSector_, weight);
    }
    double viewWeight() override { return viewWeight_; }
    void setBandwidthLimit(u32 bytesPerSecond) override
    {
        if (bytesPerSecond > BandwidthMax) {
            ZLOG(sLog, 3, u"%s: %u exceeds bandwidth limit maximum of %d, clamping to max allowed.\n", name_.c_str(),
                 bytesPerSecond, static_cast<int>(BandwidthMax));
            bytesPerSecond = BandwidthMax;
        }
        bandwidthLimit_ = bytesPerSecond;
    }
    u32 bandwidthLimit() override { return bandwidthLimit_; }
    PixRemoteClock* serverClock() override { return this; }
    void setEstimatedServerTime(double t) override
    {
        // Kept as a distance from the local clock, so time() goes on running by itself. The first
        // sample that reaches adjustOffset replaces this value entirely; later samples only
        // correct it.
        offset_ = t - now();
        ZLOG(sLog, 4, u"Setting the Estimated Server Time to %lf\n", t);
    }
    void setEstimatedServerLatency(double latency) override
    {
        latency_ = latency;
        ZLOG(sLog, 4, u"Setting the Estimated Server Latency to %lf\n", latency);
    }
    bool isConnected() override { return visAddr_.load() != 0; }
    u64 visAddr() override { return visAddr_.load(); }
    u32 sessionNumber() override { return sessionNumber_; }
    u64 zivozHostAddr() override { return zivozHostAddr_; }
    void setSendClientComputable(bool on) override { sendClientComputable_ = on; }
    VisConnectionStats connectionStats() override { return stats_; }
    u32 numCarriedAndHiddenByPilot() override { return numCarried_; }
    void setAdjacentSectorsUser(PixVisAdjacentSectorsUser* user) override { adjacent_ = user; }
    void clearAdjacentSectorsUser() override { adjacent_ = nullptr; }
    void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) override { keys_ = directory; }
    void setBandwidthManager(PixVisClientListener* manager) override { bandwidth_ = manager; }
    PixVisClient* visClientFace() override { return this; }
    const WChar* visClientName() override { return name_.c_str(); }

    bool sendVoice(const TvpSessionId& header, PoTbuf* tbuf, u64 doid) override
    {
        // Sends only for the client's own login doid and only within a session. When false is
        // returned tbuf has not been sent and stays with the caller; after true it has gone to the
        // router.
        const u64 addr = visAddr_.load();
        if (addr == 0 || sessionNumber_ == 0 || doid != loginDoid_ || router_ == nullptr)
            return false;
        TvpSessionId id = header;
        // The wire field takes the low 16 bits of the session number, so session 0x12345 travels
        // as 0x2345. sendAck cuts it in the same way.
        id.sessionId = sessionNumber_ & 0xFFFF;
        u8 head[16];
        head[0] = '!';
        const unsigned n = TvpSessionIdMarshal(id, head + 1, sizeof head - 1);
        if (n == 0 || tbuf->headRoom() < 1)
            return false;
        PiTbufBlock* b = VisCopyBlock(head, n + 1);
        tbuf->addHead(b, TBUF_HERE);
        router_->send(tbuf, addr);
        return true;
    }

    void releaseVoice(void* argument) override
    {
        // The exchange gives the receiver to one call only, so it cannot be released twice, and
        // the router thread finds null from then on. The client is not deleted here; the flag
        // leaves that to the next onPoll.
        if (PixVisVoiceReceiver* r = voice_.exchange(nullptr))
            r->releaseVoiceReceiver(argument);
        deletePending_ = true;
    }

    u64 doidForTvpDoid(u16 value) override
    {
        // Bit 14 of the value is compared with the parity of the slot. If they differ, the value
        // was written under another assignment and the answer is 0: a slot of parity 0, for
        // example, gives 0 for any value with bit 14 set.
        const int t = value & TvpItemWordDoidMask;
        if (t >= TableSize)
            return 0;
        const TvpEntry& e = table_[t];
        return e.parity == ((value >> 14) & 1) ? e.doid : 0;
    }

    u64 lastWidenedSequence() override { return lastWidened_; }
    PixVisClientRouterUser* routerUser() override { return this; }
    void adoptSession(u64 visAddr, u32 sessionNumber, const u8* key) override
    {
        // Installs a session without asking for one; key must point to 16 readable bytes. The
        // address is stored last because the router thread takes datagrams as soon as it is set,
        // and the key, session number and receive time have to be in place by then.
        std::memcpy(key_, key, sizeof key_);
        keyLength_ = 16;
        mac_.setKey(key_, keyLength_);
        sessionNumber_ = sessionNumber;
        lastReceive_.store(now());
        visAddr_.store(visAddr);
    }

    // ---- clock
    double time() override { return now() + offset_; }
    double latency() override { return latency_; }

    // ---- router user (router thread)
    int doUdpDatagram(PoTbuf* tbuf, u64 source) override
    {
        lastReceive_.store(now());
        idleWarnings_.store(0);
        // The test for 0 is needed as well: without a connection visAddr_ is 0, so a source of 0
        // would compare equal and be accepted.
        if (source != visAddr_.load() || source == 0) {
            ZLOG(sLog, 4, u"%s: doUdpDatagram: dropping packet from bad source\n", name_.c_str());
            return Discard;
        }
        const u32 length = tbuf->length();
        if (length < 4) {
            ZLOG(sLog, 4, u"%s: dropping tiny packet, %d bytes\n", name_.c_str(), static_cast<int>(length));
            return Discard;
        }
        u8 head[4];
        tbuf->copyData(0, head, 4);
        // Bytes 2 and 3 equal to 0 and 2 mark a datagram to be handled right on this thread. All
        // others go to the main thread, which owns the tables they change.
        return (head[2] == 0 && head[3] == 2) ? HandleNow : HandOnToMain;
    }

    void onHighPriorityMessage(PoTbuf* tbuf, u64 source) override
    {
        // The tbuf belongs to this method until receiveVoice returns true, so each other way out
        // has to delete it. The receiver is loaded once and the local copy used, since
        // releaseVoice may set the member to null in between.
        PixVisVoiceReceiver* receiver = voice_.load();
        // Voice carries no signature: only the connected view server's datagrams are taken.
        if (receiver == nullptr || source != visAddr_.load() || source == 0) {
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        u8 bytes[16];
        const u32 n = tbuf->copyData(0, bytes, sizeof bytes);
        TvpVoiceHeader header{};
        unsigned consumed = 0;
        if (TvpVoiceHeaderDemarshal(bytes, n, &header, &consumed) != Ok || consumed > 12) {
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        // Adds to whatever is already skipped, so that the receiver finds the voice data at the
        // front and not the header.
        tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + consumed, TBUF_HERE);
        // In this direction the session id field carries the talker's tvpDoid. The doid is read
        // from tableDoid_ and not from table_, because the main thread may be changing table_ at
        // the same moment.
        const int t = header.sessionId.sessionId & TvpItemWordDoidMask;
        const u64 doid = t < TableSize ? tableDoid_[t].load() : 0;
        if (doid != 0 && receiver->receiveVoice(header, tbuf, doid))
            return;
        tbuf->deleteMe(TBUF_HERE);
    }

    // ---- main thread datagram
    void onNormalPriorityMessage(PoTbuf* tbuf, u64 source) override
    {
        const double t = now();
        if (idleWarnings_.load() > 0)
            ZLOG(sLog, 5, u"%s: received a packet after %.1lf seconds of inactivity\n", name_.c_str(),
                 t - lastReceive_.load());
        lastReceive_.store(t);
        idleWarnings_.store(0);
        // Tested a second time because the datagram waited between the threads. The connection may
        // have been dropped or moved to another server since doUdpDatagram accepted it.
        if (source != visAddr_.load() || source == 0) {
            ZLOG(sLog, 4, u"%s: doUdpDatagram: dropping packet from bad source\n", name_.c_str());
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        const u32 length = tbuf->length();
        if (length < 4) {
            ZLOG(sLog, 4, u"%s: dropping tiny packet, %d bytes\n", name_.c_str(), static_cast<int>(length));
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        // Counted before the size and signature checks, while accepted is counted at the end of
        // processVdu. The difference is what logStatistics reports as rejected.
        ++stats_.packets;
        stats_.bytes += length;
        // Has to come before the copy below: the static_assert promises that this maximum fits the
        // buffer, and nothing else limits length.
        if (length > TvpVduMaxDatagram) {
            ZLOG(sLog, 4, u"%s::onNormalPriorityMessage: dropping oversize packet, %d bytes\n", name_.c_str(),
                 static_cast<int>(length));
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        u8 data[VduBufferSize];
        tbuf->copyData(0, data, length);
        tbuf->deleteMe(TBUF_HERE);
        processVdu(data, length, source);
    }

    // The walk of one vdu's bytes (at most 1,420), after the source and size checks.
    void processVdu(const u8* data, u32 length, u64 source)
    {
        // Comes before any other use of the bytes, so a datagram with a bad signature changes
        // neither the sequence state nor the runs nor the tables.
        if (TvpVdu::verifySignature(data, static_cast<int>(length), &mac_) != 0) {
            ZLOG(sLog, 3, u"%s::doUdpDatagram: invalid signature from %s, discarding message\n", name_.c_str(),
                 HostAddrString(source, true));
            return;
        }
        const u16 seq = static_cast<u16>((data[0] << 8) | data[1]);
        // The wire carries 16 bits, which wrap after 65,535. The widened number keeps growing, so
        // a skip test and the latest value of a record can be compared with plain < and >= over a
        // wrap.
        const u64 widened = widener_.widen(seq);
        // Counts one loss for each gap, however wide: going from 10 to 14 adds 1 to lostPackets,
        // not 3. A number that is not higher than the last is no gap.
        if (widened > lastWidened_ && widened != lastWidened_ + 1) {
            ZLOG(sLog, 4, u"%s: probably lost a packet because of skip from seq %d to seq %d\n", name_.c_str(),
                 static_cast<int>(lastWidened_), static_cast<int>(widened));
            ++stats_.lostPackets;
            if (bandwidth_ != nullptr)
                bandwidth_->visClientLostPacket(viewSector_);
        }
        lastWidened_ = widened;
        // Drains the runs before another is added, which keeps the list within what one ack can
        // carry.
        if (runs_.size() >= MaxRuns)
            sendAck();
        recordRun(seq);

        // A datagram shorter than header and signature (the signature check lets 16 bytes
        // through) has no items.
        const u32 end = length >= TvpVduOverhead ? length - KeyedMd5HashLength : 4;
        // Items start after the 4 header bytes. Each is a 2-byte word, a length byte n and n bytes
        // of data. With end at 20, an item with n = 5 moves at from 4 to 12; a next one with n =
        // 10 would need 13 bytes where 8 are left, and the walk stops.
        u32 at = 4;
        int items = 0;
        while (at + 3 <= end) {
            ++items;
            const u16 word = static_cast<u16>((data[at] << 8) | data[at + 1]);
            const u32 n = data[at + 2];
            // The loop condition guarantees at + 3 <= end, so this unsigned subtraction cannot
            // wrap.
            if (end - at < n + 3) {
                ZLOG(sLog, 4, u"%s::doUdpDatagram: dropping short packet\n", name_.c_str());
                // Moving at to the end keeps the check after the loop from logging the same
                // datagram again. That check is for one or two stray bytes, too few for an item
                // header.
                at = end;
                break;
            }
            handleItem(word, data + at + 3, n, source, widened);
            at += n + 3;
        }
        if (at < end)
            ZLOG(sLog, 4, u"%s::doUdpDatagram: oops, bad packet\n", name_.c_str());
        ++stats_.accepted;
        stats_.dups += items;
        sAcceptedFlag.store(true);
    }

    // ---- query user
    void hostAddrQuerySuccess(u64 address) override
    {
        StringId keep;
        ZLOG(sLog, 4, u"maybeDoNameLookup success: %s: host addr is %s\n", name_.c_str(), HostAddrString(address, true));
        ZLOG(sLog, 4, u"maybeDoNameLookup success - viewHost_ %s\n", HostText(viewSector_, &keep));
        // The lookup is over, so its ticket is cleared before connecting; otherwise disconnect
        // would later cancel a finished query and maybeDoNameLookup would believe one is still
        // running.
        queryTicket_ = 0;
        visMgmtAddr_ = address;
        connectToVisMgmtAddr();
        ZLOG(sLog, 4, u"maybeDoNameLookup after connectToVsMgmtAddr - viewHost_ %s\n", HostText(viewSector_, &keep));
    }
    void hostAddrQueryFailure(const WChar* text) override
    {
        ZLOG(sLog, 4, u"maybeDoNameLookup failure: %s::hostAddrQueryFailure( \"%s\" )\n", name_.c_str(),
             text != nullptr ? text : u"");
        // No retry here. With the ticket cleared, onPoll starts the next attempt once its back-off
        // has passed.
        queryTicket_ = 0;
    }

    // ---- session answer
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override
    {
        // An answer to a request that was cancelled or replaced no longer matches
        // sessionRequestFace_ and is ignored, so it cannot install an outdated session. A null
        // request is let through.
        if (request != static_cast<PixRequest*>(nullptr) && request != sessionRequestFace_)
            return;
        // A request without continuous mode ends with its answer.
        sessionRequest_ = nullptr;
        sessionRequestFace_ = nullptr;
        if (root == nullptr)
            return;
        const WChar* zivoz = root->searchTreeForStringValue(u"zivozHostAddr", -1);
        zivozHostAddr_ = zivoz != nullptr ? ParseHostAddr(zivoz) : 0;
        u64 session = 0;
        root->searchTreeForNumericValue(u"sessionId", &session, -1);
        sessionNumber_ = static_cast<u32>(session);
        const WChar* visText = root->searchTreeForStringValue(u"visAddr", -1);
        const u64 addr = visText != nullptr ? ParseHostAddr(visText) : 0;
        // Unsigned traffic is taken only from a view server inside the cluster.
        if (addr != 0 && keyLength_ == 0 && (validator_ == nullptr || !validator_->isClusterHostAddr(addr))) {
            ZLOG(sLog, 2, u"%s: refusing view server %s: a session without a key needs a cluster host\n",
                 name_.c_str(), visText);
            sessionNumber_ = 0;
            return;
        }
        // The receive time is set before the address is stored. onPoll measures idle time as soon
        // as the address is set, and with an old receive time it could give up the new connection
        // at its next run.
        if (addr != 0 && sessionNumber_ != 0) {
            idleWarnings_.store(0);
            lastReceive_.store(now());
            ZLOG(sLog, 4, u"%s: connected to view server %s\n", name_.c_str(), visText);
            visAddr_.store(addr);
            if (bandwidth_ != nullptr) {
                bandwidth_->visClientConnected(viewSector_);
                connectedReported_ = true;
            }
            return;
        }
        u64 error = 0;
        if (!root->searchTreeForNumericValue(u"error", &error, -1)) {
            ZLOG(sLog, 3,
                 u"%s: VisClient::onAvManClientXmlUserResult: error, could not find visAddr in result or the sessionId "
                 u"was 0.\nResponse:\n%X\n",
                 name_.c_str(), static_cast<const PoXmlElement*>(root));
            return;
        }
        // Only this error code restarts at once. After any other one the client stays unconnected
        // and onPoll tries again when the back-off is over.
        if (error == 2)
            maybeRestartConnection();
    }

    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override
    {
        if (request != sessionRequestFace_)
            return;
        ZLOG(sLog, 3, u"%s: VisClient::onAvManClientXmlUserError: %s\n", name_.c_str(), text != nullptr ? text : u"");
        sessionRequest_ = nullptr;
        sessionRequestFace_ = nullptr;
        // The addresses in the cache may be what led to the failure, so they are dropped and the
        // next attempt has to ask for fresh ones.
        if (viewSector_ != 0 && cache_ != nullptr) {
            ZLOG(sLog, 4, u"%s::onAvManClientXmlUserError: invalidating the HostAddrs for this sector\n", name_.c_str());
            cache_->invalidateVisMgmtAddr(viewSector_);
            if (zivozSector_ != 0)
                cache_->invalidateVisMgmtAddr(zivozSector_);
        }
        // Restarts here only if a connection was up. A failed first attempt is left to the
        // back-off in onPoll, which keeps a refusing server from being asked in a tight loop.
        if (visAddr_.load() != 0) {
            ZLOG(sLog, 4, u"%s: View server dropped connection: %s\n", name_.c_str(), text != nullptr ? text : u"");
            maybeRestartConnection();
        }
    }

    // The domain the client was made in, pushed around the calls its dup sink makes into it, so
    // that what they allocate belongs to the client and not to whichever object is running.
    class ClientDomain
    {
    public:
        // A thread without domains gets no push and a null token, and the destructor then pops
        // nothing. Pushes and pops have to nest, so this is used as a local variable.
        explicit ClientDomain(unsigned fid) : token_(FidThreadHasFids() ? FidPushEntry(fid) : nullptr) {}
        ~ClientDomain()
        {
            if (token_ != nullptr)
                FidPopEntry(token_);
        }
        // A copy would pop the same token a second time.
        ClientDomain(const ClientDomain&) = delete;
        ClientDomain& operator=(const ClientDomain&) = delete;

    private:
        void* token_;
    };

    // ---- dup source
    void setDaspDistType(u64 doid, u32 code, u32 type) override
    {
        ClientDomain domain(fid_);
        // Creates the state if the record is new. Client computable codes are inserted at their
        // sorted place for receiveDigest; usually uniform ones are marked wanted and wait for
        // promoteWanted. Other types change nothing further.
        VCDaspState& s = daspState(doid, code);
        if (type == DaspDistTypeClientComputable) {
            auto& cc = s.dira->ccCodes;
            auto it = std::lower_bound(cc.begin(), cc.end(), code);
            if (it == cc.end() || *it != code)
                cc.insert(it, code);
        } else if (type == DaspDistTypeUsuallyUniform) {
            if (!s.wanted) {
                s.wanted = true;
                if (!s.scheduled)
                    wanted_.push_back(&s);
            }
        }
    }
    void onCcDaspDigestError(u64 doid, u32 code) override
    {
        ClientDomain domain(fid_);
        // Asks once: the state is not marked wanted, so after its resend went out in an ack it
        // leaves the queue. A record still missing then needs another digest error to be asked for
        // again.
        scheduleRequest(daspState(doid, code));
    }
    void onUuVersionError(u64 doid, u32 code) override
    {
        ClientDomain domain(fid_);
        VCDaspState& s = daspState(doid, code);
        // Marks the record wanted before scheduling it, so the request is repeated every
        // ResendDelay seconds until the dasp arrives. scheduleRequest takes it out of wanted_
        // again and puts it in requests_ for the next ack.
        if (!s.wanted) {
            s.wanted = true;
            if (!s.scheduled)
                wanted_.push_back(&s);
        }
        scheduleRequest(s);
    }
    void sendDoidDaspsToSink(u64, PixDobDupSink*, bool) override {}
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink*, bool) override {}
    void replaceDasp(u64, u32, PiTbufBlock* block) override
    {
        // The reference to block comes with the call, and the client keeps no dasps for others to
        // replace, so it is only released.
        if (block != nullptr)
            block->release(TBUF_HERE);
    }
    PiTbufBlock* getDasp(u64, u32) override { return nullptr; }

    // ---- the poll
    // With a login doid: the data-driven warning through the client UI message service; once it
    // was shown no vis client shows it again. Without the service a line stands for it, once.
    void showFirewallWarning()
    {
        if (loginDoid_ == 0)
            return;
        auto* ui = env_ != nullptr ? static_cast<PixClientUIMessage*>(env_->variable(ClientUIMessageEnvName)) : nullptr;
        if (ui == nullptr) {
            if (!firewallWarned_)
                ZLOG(sLog, 3, u"%s: no vis datagram has arrived; a firewall may be blocking UDP\n", name_.c_str());
            firewallWarned_ = true;
            return;
        }
        WChar text[512];
        VisFormatFirewallWarning(text, 512);
        // Set only if the message really was shown. A refusal leaves the flag clear and the next
        // failed attempt tries again.
        if (ui->showClientUiMessage(text, false, 400, 300))
            sAcceptedFlag.store(true);
    }

    void onPoll()
    {
        // The event that called this is spent; clearing its id keeps deleteMe from removing it
        // again.
        pollEvent_ = EventIdNull;
        if (deletePending_) {
            // The object no longer exists after this call, so nothing but the return may follow.
            deleteMe();
            return;
        }
        const double t = now();
        if (visAddr_.load() == 0) {
            // The wait before the next attempt is 5 seconds times one more than the attempts made,
            // at most 90: 5 seconds with attempts_ at 0, 20 with 3, and 90 from 17 on. goOperating
            // sets attemptStart_ to 0, so on a clock that already reads more than 5 the first poll
            // connects at once.
            double factor = attempts_ + 1;
            if (factor > 100)
                factor = 100;
            double wait = 5.0 * factor;
            if (wait > 90)
                wait = 90;
            if (t > attemptStart_ + wait) {
                StringId k1, k2;
                if (visMgmtAddr_ == 0)
                    ZLOG(sLog, 4, u"%s: problems resolving vis address for %s\n", name_.c_str(),
                         HostText(zivozSector_ != 0 ? zivozSector_ : viewSector_, &k1));
                else if (zivozSector_ != 0)
                    ZLOG(sLog, 4, u"%s: problems contacting vis %s for doid %lld, ihost sector %s\n", name_.c_str(),
                         HostAddrString(visMgmtAddr_, true), static_cast<LL>(loginDoid_), HostText(zivozSector_, &k1));
                else
                    ZLOG(sLog, 4, u"%s: problems contacting vis %s for view sector %s\n", name_.c_str(),
                         HostAddrString(visMgmtAddr_, true), HostText(viewSector_, &k2));
                // Waits for three attempts, so that a slow start does not blame a firewall, and
                // stays quiet if any client in the process has had a valid datagram.
                if (!sAcceptedFlag.load() && attempts_ >= 3)
                    showFirewallWarning();
                maybeRestartConnection();
            }
        } else {
            const double idle = t - lastReceive_.load();
            // Logs about once for each further second of silence: the count is 0 at first, so the
            // line comes after 1 second, then after 2, and so on. Each arriving datagram sets the
            // count back to 0.
            if (idle > 0 && idle > idleWarnings_.load() + 1) {
                idleWarnings_.fetch_add(1);
                ZLOG(sLog, 5, u"%s: a packet has not been received in over %.1lf seconds\n", name_.c_str(), idle);
            }
            if (idle > IdleRestartSeconds) {
                ZLOG(sLog, 4, u"%s: giving up on my connection since idle for %lf seconds; restarting\n",
                     name_.c_str(), idle);
                maybeRestartConnection();
            } else {
                // Silence leaves no gap in the sequence numbers to notice, so more than 2 seconds
                // of it are reported to the listener as loss, again at each poll while it lasts.
                if (idle > 2 && bandwidth_ != nullptr)
                    bandwidth_->visClientLostPacket(viewSector_);
                // Goes before sendAck, so that a record promoted now is already due and leaves in
                // this very ack.
                promoteWanted(t);
                sendAck();
                logStatistics(t);
            }
        }
        // The next event is added last and only while operating, so there is one poll waiting at a
        // time and the chain ends when the mode changes.
        if (runMode_ == RunModeOperating && queue_ != nullptr)
            pollEvent_ = queue_->addEvent(&pollHandler_, now() + PollInterval);
    }

private:
    // Lives inside the client it points to. An event still in the queue would call into freed
    // memory, which is why deleteMe removes it before the delete.
    struct PollHandler final : PiEventHandler
    {
        VisClient* owner;
        explicit PollHandler(VisClient* o) : owner(o) {}
        void onEvent(unsigned) override { owner->onPoll(); }
        Name name() override { return Name(owner->name_.c_str()); }
    };

    double now()
    {
        // Reads 0 until goOperating has found a clock, so times taken before that are not
        // comparable with later ones.
        PiTimeClock* c = clock_;
        return c != nullptr ? c->time() : 0.0;
    }

    void goOperating()
    {
        ZLOG(sLog, 4, u"VisClient::goOperating: started new VisClient, %s\n", name_.c_str());
        if (env_ != nullptr) {
            // A queue from the environment is preferred; the default queue is only taken further
            // down if there is still none. The clock comes from the chosen queue, so events and
            // time stamps use the same time.
            if (PiEventQueue* q = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)))
                queue_ = q;
            factory_ = GetAvManClientFactory(env_);
            dummies_ = static_cast<PixDummyDiraManager*>(env_->variable(StringId(u"dummyDiraManager")));
        }
        if (dummies_ != nullptr) {
            dummies_->setLoginDoid(loginDoid_);
            // Entering operating a second time would otherwise leave the earlier registration
            // behind, since its cookie is overwritten below.
            if (dummyRegistered_)
                dummies_->releaseRegistration(dummyCookie_);
            dummyCookie_ = dummies_->registerTvpDoidMap(this);
            dummyRegistered_ = true;
        }
        if (queue_ == nullptr)
            queue_ = DefaultEventQueue();
        clock_ = queue_ != nullptr ? queue_->timeClock() : nullptr;
        clearTable();
        zivozHostAddr_ = 0;
        runs_.clear();
        lastReceive_.store(0);
        idleWarnings_.store(0);
        attemptStart_ = 0;
        desiredBandwidth_ = 0;
        // Due immediately. The connection itself is started by that first poll and not here, so
        // all retries and the first attempt take the same path.
        if (queue_ != nullptr)
            pollEvent_ = queue_->addEvent(&pollHandler_, now());
        if (bandwidth_ != nullptr)
            bandwidth_->visClientAdded(viewSector_, this);
    }

    void maybeDoNameLookup()
    {
        // A known address needs no lookup, and a running query will call back by itself; a second
        // one would overwrite the ticket needed to cancel the first.
        if (visMgmtAddr_ != 0 || queryTicket_ != 0) {
            ZLOG(sLog, 4, u"%s: maybeDoNameLookup is doing nothing\n", name_.c_str());
            return;
        }
        if (viewSector_ == 0) {
            ZLOG(sLog, 4, u"%s: waiting to be configured with login doid or view sector\n", name_.c_str());
            ZLOG(sLog, 4, u"%s: maybeDoNameLookup is doing nothing\n", name_.c_str());
            return;
        }
        StringId keep, keep2;
        ZLOG(sLog, 4, u"maybeDoNameLookup - viewHost_ %s\n", HostText(viewSector_, &keep));
        // This sector goes before the view sector and is always asked for by query, never taken
        // from the cache. The answer comes back through hostAddrQuerySuccess.
        if (zivozSector_ != 0) {
            if (addrQuery_ != nullptr)
                queryTicket_ = addrQuery_->startVisMgmtAddrQuery(zivozSector_, this);
            ZLOG(sLog, 5, u"%s: maybeDoNameLookup: looking up addr for %s, attempt %d\n", name_.c_str(),
                 HostText(zivozSector_, &keep2), attempts_);
            return;
        }
        u64 addr = 0;
        // A return of 0 means found. The connection is then made within this call, without waiting
        // for a query.
        if (cache_ != nullptr && cache_->lookupVisMgmtAddr(viewSector_, &addr) == 0) {
            ZLOG(sLog, 4, u"%s: maybeDoNameLookup: found addr %s for %s, attempt %d, in the cache\n", name_.c_str(),
                 HostAddrString(addr, true), HostText(viewSector_, &keep2), attempts_);
            visMgmtAddr_ = addr;
            connectToVisMgmtAddr();
            ZLOG(sLog, 4, u"++Inside maybeDoNameLookup after connectToVsMgmtAddr - viewHost_ %s\n",
                 HostText(viewSector_, &keep));
            return;
        }
        if (addrQuery_ != nullptr)
            queryTicket_ = addrQuery_->startVisMgmtAddrQuery(viewSector_, this);
        ZLOG(sLog, 4, u"%s: maybeDoNameLookup: looking up addr for %s, attempt %d (it was not in the cache)\n",
             name_.c_str(), HostText(viewSector_, &keep2), attempts_);
    }

    void connectToVisMgmtAddr()
    {
        // disconnect stopped the router, so it is started again before the session is asked for;
        // datagrams may follow as soon as the server has answered.
        if (router_ != nullptr)
            router_->start(this);
        if (factory_ == nullptr) {
            ZLOG(sLog, 3, u"%s: no AvMan client factory; cannot ask for a session\n", name_.c_str());
            return;
        }
        PixAvManClient* c = factory_->newAvManClient(__FILE__, __LINE__);
        ZLOG(sLog, 4, u"** maybeDoNameLookup -> connectToVisMgmtAddr( %s ) ", HostAddrString(visMgmtAddr_, true));
        c->setHostAddr(visMgmtAddr_);
        c->setService(u"visMan");
        c->setAuthDoid(loginDoid_ != 0 ? loginDoid_ : 1);
        c->setCommand(u"newSession");
        c->setXmlUser(this);
        PoxHttpQuery* q = c->httpQuery();
        // There are two kinds of session. With a login doid it is asked for by doid and group;
        // without one it is for a host, named by the index of the view sector, with options of its
        // own.
        if (loginDoid_ != 0) {
            q->setNumericValue(u"doid", loginDoid_, true);
            if (groupId_ != 0)
                q->setNumericValue(u"Group", groupId_, true);
        } else {
            q->setNumericValue(u"host", ZivozHostId(HostIdHostIndex(viewSector_)), true);
            q->setNumericValue(u"sendServerSecret", 1, true);
            q->setNumericValue(u"sendUsuallyUniform", 1, true);
            RoleType r1, r2;
            u32 i1 = 0, i2 = 0;
            // True if both sectors have the same index, whatever their role. Then client
            // computable dasps are asked for; if the indexes differ, or one host cannot be split
            // into role and index, filtering by sector distance is.
            const bool same = HostTypeAndIndex(zivozSector_, &r1, &i1) == Ok &&
                              HostTypeAndIndex(viewSector_, &r2, &i2) == Ok && i1 == i2;
            if (same)
                q->setNumericValue(u"sendClientComputable", 1, true);
            else
                q->setNumericValue(u"doSectorDistanceFiltering", 1, true);
        }
        if (sendClientComputable_)
            q->setNumericValue(u"sendClientComputable", 1, true);
        sessionRequest_ = c;
        // Stored before startRequest, because the result handler compares the request with this
        // member and would ignore an answer that arrives during that call.
        sessionRequestFace_ = c->avManClientRequest();
        attemptStart_ = now();
        sessionNumber_ = 0;
        sessionRequestFace_->startRequest();
    }

    void disconnect()
    {
        if (router_ != nullptr)
            router_->stop();
        if (queryTicket_ != 0 && addrQuery_ != nullptr)
            addrQuery_->cancelVisMgmtAddrQuery(queryTicket_);
        queryTicket_ = 0;
        // The members are cleared before the cancel, so a callback made from within it no longer
        // matches the current request and is ignored.
        if (sessionRequestFace_ != nullptr) {
            PixRequest* r = sessionRequestFace_;
            sessionRequest_ = nullptr;
            sessionRequestFace_ = nullptr;
            r->cancelRequest();
        }
        visAddr_.store(0);
        // An address given together with a group stays for the next attempt. Without a group it is
        // dropped, so that each restart resolves it again and can follow a server that has moved.
        if (groupId_ == 0)
            visMgmtAddr_ = 0;
        zivozHostAddr_ = 0;
    }

    void maybeRestartConnection()
    {
        // Setters may be called in any order before the client runs; the values are just kept
        // until the poll makes the first attempt.
        if (runMode_ != RunModeOperating)
            return;
        ZLOG(sLog, 4, u"%s::maybeRestartConnection: visAddr_ was %s\n", name_.c_str(), HostAddrString(visAddr_.load(), true));
        // Reported only if visClientConnected was, and once, so the listener sees the two calls in
        // pairs even when several attempts fail in a row.
        if (bandwidth_ != nullptr && connectedReported_) {
            connectedReported_ = false;
            bandwidth_->visClientDisconnected(viewSector_);
        }
        // The key is looked up anew for each attempt, as the login may have changed it. If there
        // is none, the old bytes are wiped and the length is 0, so nothing is signed or checked
        // with the key of an earlier session.
        bool haveKey = false;
        if (loginDoid_ != 0) {
            u32 number = 0;
            haveKey = keys_ != nullptr && keys_->sessionKeyAndNumber(loginDoid_, key_, sizeof key_, &number) == 0;
            if (!haveKey)
                ZLOG(sLog, 1, u"%s: error, unable to lookup session key for loginDoid %llu\n", name_.c_str(),
                     static_cast<ULL>(loginDoid_));
        }
        keyLength_ = haveKey ? 16 : 0;
        if (!haveKey)
            SecretWipe(key_, sizeof key_);
        mac_.setKey(key_, keyLength_);
        ++attempts_;
        idleWarnings_.store(0);
        disconnect();
        resetStatistics();
        resetSession();
        // Set here even though connectToVisMgmtAddr sets it again: the ways out without a request
        // have to start the back-off too, or the poll would come back at each run.
        attemptStart_ = now();
        // An empty key is one anybody can compute: no session without the pilot's key. The poll
        // tries again, and finds the key once the login has it. A server host viewing another
        // host (no login doid) has no key; it goes on only inside the cluster.
        if (!haveKey && (loginDoid_ != 0 || validator_ == nullptr))
            return;
        if (visMgmtAddr_ != 0)
            connectToVisMgmtAddr();
        else
            maybeDoNameLookup();
    }

    void resetStatistics()
    {
        // The sector describes the client and not the session, so it survives the reset. The
        // snapshot is cleared along with the counters; otherwise the next rates would subtract old
        // totals from new ones.
        const u32 sector = stats_.sector;
        stats_ = VisConnectionStats();
        stats_.sector = sector;
        snapshot_ = VisConnectionStats();
        snapshotTime_ = now();
    }

    void clearTable()
    {
        // Saved blocks are released before their slots are reused, and the copy for the router
        // thread is cleared too, so voice for the old assignments finds no doid.
        for (int i = 0; i < TableSize; ++i) {
            TvpEntry& e = table_[i];
            releaseSaved(e);
            e.doid = 0;
            e.parity = 0;
            tableDoid_[i].store(0);
        }
        doidToTvp_.clear();
    }

    void resetSession()
    {
        sessionNumber_ = 0;
        clearTable();
        if (dummies_ != nullptr && dummyRegistered_)
            dummies_->forgetObjects(dummyCookie_);
        numCarried_ = 0;
        desiredBandwidth_ = 0;
        runs_.clear();
        widener_.reset();
        // Collected first, because the loop below empties dirs_. Each of these objects is then
        // reported to the sink as invisible, since no more updates will come for it.
        std::vector<u64> visible;
        for (auto& [doid, info] : dirs_)
            if (info.visible)
                visible.push_back(doid);
        // deleteDiraInfo erases the entry it is given, so the loop takes the first one each time
        // and holds no iterator.
        while (!dirs_.empty())
            deleteDiraInfo(dirs_.begin()->second);
        for (u64 doid : visible) {
            DobStandardDasp r{};
            r.code = DobStandardDaspCodeStatic;
            r.dStatic.visible = 0;
            u8 buffer[256];
            const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
            if (n == 0)
                continue;
            // Goes to deliver and not to handleDup, which would create an entry in dirs_ again for
            // each object just deleted. The source is 0, as no server sent this dasp.
            deliver(0, doid, DobDupTypeDasp, VisCopyBlock(buffer, n), false);
        }
    }

    void releaseSaved(TvpEntry& e)
    {
        // savedTotal_ counts over all slots, so each release has to lower it; otherwise the
        // client's limit would be reached with nothing saved.
        for (SavedDasp& s : e.saved) {
            s.block->release(TBUF_HERE);
            --savedTotal_;
        }
        e.saved.clear();
    }

    void recordRun(u16 seq)
    {
        const double t = now();
        // Sequences 10, 11, 12, 14 become the runs {10, 3} and {14, 1}. TvpSeqAdvance finds the
        // expected number, and a run that has 120 members is closed even if the next one fits. A
        // repeated or late number starts a run of its own.
        if (!runs_.empty()) {
            AckRun& last = runs_.back();
            if (TvpSeqAdvance(last.first, last.count) == seq && last.count < MaxRunMembers) {
                ++last.count;
                last.lastArrival = t;
                return;
            }
        }
        runs_.push_back({seq, 1, t, t});
    }

    void setEntryDoid(int t, u64 doid)
    {
        // The two copies of the doid have to change together: table_ is for the main thread,
        // tableDoid_ for voice on the router thread.
        table_[t].doid = doid;
        tableDoid_[t].store(doid);
    }

    void handleItem(u16 word, const u8* bytes, u32 n, u64 source, u64 widened)
    {
        const int t = word & TvpItemWordDoidMask;
        const int parity = (word >> 14) & 1;
        const int type = (word & TvpItemWordDanimBit) != 0 ? DobDupTypeDanim : DobDupTypeDasp;
        // The low numbers are not objects but messages to the client itself. They are handled
        // before the table is looked at; receiveDoidTable refuses to assign them.
        switch (t) {
        case TvpDoidConnection:
            receiveConnection(bytes, n);
            return;
        case TvpDoidTableAssign:
            receiveDoidTable(bytes, n);
            return;
        case TvpDoidDigest:
            receiveDigest(bytes, n);
            return;
        case TvpDoidInvisible:
            receiveInvisible(bytes, n);
            return;
        default:
            break;
        }
        if (t >= TableSize) {
            ZLOG(sLog, 4, u"%s::doUdpDatagram: dropping item for tvpDoid %d, outside the table\n", name_.c_str(), t);
            return;
        }
        TvpEntry& e = table_[t];
        // The slot was given to another object and the message saying so has not arrived yet. The
        // old doid is cleared, so this item falls into the branch below and is saved instead of
        // being delivered to the wrong object.
        if (e.doid != 0 && e.parity != parity) {
            ZLOG(sLog, 4, u"%s::doUdpDatagram: wrong parity, tvpDoid %d, parity %d, doid %llu, clearing TvpDoidTable entry\n",
                 name_.c_str(), t, parity, static_cast<ULL>(e.doid));
            doidToTvp_.erase(e.doid);
            setEntryDoid(t, 0);
        }
        if (e.doid == 0) {
            // Danims are dropped while the doid is unknown; only dasps are worth keeping, as they
            // hold state that is not simply replaced a moment later.
            if (type != DobDupTypeDasp)
                return;
            // Dasps saved under the other parity belong to a different assignment and would be
            // replayed to the wrong doid.
            if (e.parity != parity) {
                releaseSaved(e);
                e.parity = static_cast<u8>(parity);
            }
            if (e.saved.size() >= SavedPerEntryMax || savedTotal_ >= SavedPerClientMax) {
                if (!savedDropLogged_) {
                    ZLOG(sLog, 4, u"%s: too many records wait for their tvpDoid; dropping the oldest\n", name_.c_str());
                    savedDropLogged_ = true;
                }
                // A slot that already has saved dasps gives up its own first one. If the client's
                // limit is reached and this slot has none, another slot has to make room.
                TvpEntry* victim = &e;
                if (e.saved.empty())
                    victim = oldestSavedEntry();
                if (victim != nullptr && !victim->saved.empty()) {
                    victim->saved.front().block->release(TBUF_HERE);
                    victim->saved.pop_front();
                    --savedTotal_;
                }
            }
            e.saved.push_back({source, VisCopyBlock(bytes, n)});
            ++savedTotal_;
            return;
        }
        if (type == DobDupTypeDasp) {
            ++stats_.dasps;
            u32 code = 0, size = 0;
            if (DaspCodeDemarshal(bytes, n, &code, &size) != Ok) {
                ZLOG(sLog, 4, u"%s: couldn't extract dasp code!\n", name_.c_str());
                return;
            }
            VCDaspState& s = daspState(e.doid, code);
            if (s.latest >= widened) {
                ZLOG(sLog, 4, u"%s(%lld,0x%x): received old version, %d, latest is %d!\n", name_.c_str(),
                     static_cast<LL>(e.doid), code, static_cast<int>(widened), static_cast<int>(s.latest));
                return;
            }
            // Raised before the delivery, so anything the sink triggers already sees this version
            // as the latest. The state is passed on to spare handleDup a second lookup.
            s.latest = widened;
            handleDup(source, e.doid, type, VisCopyBlock(bytes, n), &s);
            return;
        }
        ++stats_.danims;
        handleDup(source, e.doid, type, VisCopyBlock(bytes, n));
    }

    TvpEntry* oldestSavedEntry()
    {
        // Searches from index 0, so the choice goes by position in the table: the first slot that
        // has anything saved.
        for (TvpEntry& e : table_)
            if (!e.saved.empty())
                return &e;
        return nullptr;
    }

    // known: the record's state when the caller has already looked it up.
    void handleDup(u64 source, u64 doid, int type, PiTbufBlock* block, VCDaspState* known = nullptr)
    {
        u32 code = DaspCodeNull, size = 0;
        if (known != nullptr)
            code = known->code;
        else if (DaspCodeDemarshal(block->roData(), block->length(), &code, &size) != Ok)
            code = DaspCodeNull;
        // Deletion waits until the dup is delivered: the sink still has to receive the last static
        // dasp of a dead object, and s and info refer to memory that the deletion frees.
        DiraInfo* toDelete = nullptr;
        if (type == DobDupTypeDasp && code != DaspCodeNull) {
            VCDaspState& s = known != nullptr ? *known : daspState(doid, code);
            // The dasp has arrived, so a request still waiting for it is withdrawn.
            unschedule(s);
            if (s.wanted)
                wanted_.push_back(&s);
            if (code <= 2) {
                DobStandardDasp r{};
                unsigned consumed = 0;
                if (DobStandardDaspDemarshal(block->roData(), block->length(), &r, &consumed) == Ok && code == 0) {
                    DiraInfo& info = *s.dira;
                    // The caller's reference goes to the sink with the delivery below, so the copy
                    // kept in staticDasp needs one of its own.
                    block->hold();
                    if (info.staticDasp != nullptr)
                        info.staticDasp->release(TBUF_HERE);
                    info.staticDasp = block;
                    info.visible = r.dStatic.visible != 0;
                    ZLOG(sLog, 4, u"%s::handleDup: staticDasp: doid %llu, visible %d, path \"%s\", clide \"%s\"\n",
                         name_.c_str(), static_cast<ULL>(doid), static_cast<int>(info.visible), pathText(r).c_str(),
                         r.dStatic.clide.chars() != nullptr ? r.dStatic.clide.chars() : u"");
                    if (VisIsDeadClide(r.dStatic.clide))
                        toDelete = &info;
                }
            } else if (code == DobStandardDaspCodePrivileges) {
                DobStandardDasp r{};
                unsigned consumed = 0;
                if (DobStandardDaspDemarshal(block->roData(), block->length(), &r, &consumed) == Ok)
                    ZLOG(sLog, 4, u"Privilege update received for doid: %llu, value: %llu\n", static_cast<ULL>(doid),
                         static_cast<ULL>(r.privileges.privilegebits));
            }
        }
        deliverWithCode(source, doid, type, code, block);
        if (toDelete != nullptr)
            deleteDiraInfo(*toDelete);
    }

    static std::u16string pathText(const DobStandardDasp& r)
    {
        // Bounded at 127 hosts and about 1,000 characters, since the path comes from the wire and
        // only ends up in a log line.
        std::u16string s;
        for (u32 i = 0; i < r.dStatic.path.count && i < 127 && s.size() < 1000; ++i) {
            if (i > 0)
                s += u'/';
            for (char c : std::to_string(r.dStatic.path.host[i]))
                s += static_cast<char16_t>(c);
        }
        return s;
    }

    void deliver(u64 source, u64 doid, int type, PiTbufBlock* block, bool)
    {
        u32 code = DaspCodeNull, size = 0;
        if (DaspCodeDemarshal(block->roData(), block->length(), &code, &size) != Ok)
            code = DaspCodeNull;
        deliverWithCode(source, doid, type, code, block);
    }

    void deliverWithCode(u64 source, u64 doid, int type, u32 code, PiTbufBlock* block)
    {
        // The dummy server's dups belong to the dummy-object manager.
        PixDobDupSink* sink = sink_;
        // The registration is tested too, because the cookie means nothing without it.
        if (doid == DoidDummyDiraServer && dummies_ != nullptr && dummyRegistered_)
            sink = dummies_->dupSink(dummyCookie_);
        // The reference to block was handed to this method, so it has to be released if nobody
        // takes it. Otherwise it passes to the sink with the dup.
        if (sink == nullptr) {
            block->release(TBUF_HERE);
            return;
        }
        DobDup dup;
        dup.sourceHostAddress = source;
        dup.doid = doid;
        dup.dupType = type;
        dup.recordCode = code;
        dup.distType = DaspDistTypeNull;
        dup.payload = block;
        sink->receiveDup(dup);
    }

    void receiveDoidTable(const u8* bytes, u32 n)
    {
        TvpDoidTableDasp r{};
        unsigned consumed = 0;
        if (TvpDoidTableDaspDemarshal(bytes, n, &r, &consumed) != Ok)
            return;
        // Puts the index together from two code bytes: the outer code gives the bits from 7 up,
        // the low 7 bits of the inner one the rest. With codes 1 and 5, 261 >> 1 is 130, masked to
        // 128, and with 5 the result is 133. Codes 0x7F and 0x7F give 0x3FFF, which the range
        // check refuses.
        const int t = static_cast<int>((((r.code * 256 + r.arm.code) >> 1) & 0x3F80) | (r.arm.code & 0x7F));
        const u64 doid = r.arm.mapping.doid;
        const int parity = static_cast<int>(r.arm.mapping.parity & 1);
        ZLOG(sLog, 5, u"%s: receiveTvpDoidTableDasp: tvpDoid %d, doid %llu parity %d\n", name_.c_str(), t,
             static_cast<ULL>(doid), parity);
        if (t >= TableSize || t < 4)
            return;
        TvpEntry& e = table_[t];
        // Saved dasps are only replayed if they came under the parity now assigned.
        if (e.parity != parity)
            releaseSaved(e);
        // Removes the way back from the old doid, or sendAck would go on asking for the old object
        // under a tvpDoid that now means another.
        if (e.doid != 0)
            doidToTvp_.erase(e.doid);
        setEntryDoid(t, doid);
        e.parity = static_cast<u8>(parity);
        doidToTvp_[doid] = static_cast<u16>(t);
        if (sink_ != nullptr)
            sink_->resendDasps(doid, true);
        // Swapped into a local queue, so the slot is already empty and consistent while handleDup
        // runs, and calls made by the sink cannot change the queue being walked.
        std::deque<SavedDasp> saved;
        saved.swap(e.saved);
        for (SavedDasp& s : saved) {
            --savedTotal_;
            if (sink_ != nullptr)
                handleDup(s.source, doid, DobDupTypeDasp, s.block);
            else
                s.block->release(TBUF_HERE);
        }
    }

    void receiveInvisible(const u8* bytes, u32 n)
    {
        TvpInvisibleDasp r{};
        unsigned consumed = 0;
        if (TvpInvisibleDaspDemarshal(bytes, n, &r, &consumed) != Ok)
            return;
        const int t = static_cast<int>(r.tvpDoid & TvpItemWordDoidMask);
        if (t >= TableSize || table_[t].doid == 0)
            return;
        const u64 doid = table_[t].doid;
        if (dummies_ != nullptr && dummyRegistered_)
            dummies_->objectInvisible(dummyCookie_, doid);
        // The message only names a tvpDoid. The sink expects a full static dasp, so the last one
        // is decoded, its visible field set to 0, and the result passed through handleDup like one
        // that was received. Without a stored static dasp there is nothing to build from.
        VCDaspState& s = daspState(doid, 0);
        DiraInfo& info = *s.dira;
        if (info.staticDasp == nullptr)
            return;
        // processVdu has already set lastWidened_ to the datagram this item came in. A static dasp
        // from the same or a newer datagram wins, so a late message cannot hide an object that has
        // been shown again.
        if (s.latest < lastWidened_) {
            s.latest = lastWidened_;
            DobStandardDasp d{};
            unsigned used = 0;
            if (DobStandardDaspDemarshal(info.staticDasp->roData(), info.staticDasp->length(), &d, &used) != Ok)
                return;
            d.dStatic.visible = 0;
            u8 buffer[1400];
            const unsigned m = DobStandardDaspMarshal(d, buffer, sizeof buffer);
            if (m == 0)
                return;
            handleDup(visAddr_.load(), doid, DobDupTypeDasp, VisCopyBlock(buffer, m));
        } else {
            ZLOG(sLog, 4, u"%s(%llu): received old static dasp version %d, latest is %d!\n", name_.c_str(),
                 static_cast<ULL>(doid), static_cast<int>(lastWidened_), static_cast<int>(s.latest));
        }
    }

    void receiveDigest(const u8* bytes, u32 n)
    {
        TvpDigestDanim r{};
        unsigned consumed = 0;
        if (TvpDigestDanimDemarshal(bytes, n, &r, &consumed) != Ok || sink_ == nullptr)
            return;
        // World steps run at 30 per second. The message has only the low 12 bits of the step, and
        // the current step supplies the rest.
        const u64 current = static_cast<u64>(time() * 30.0);
        const u64 base = DobExpandStepNumber(r.step12, current);
        const u32 s = r.step12 & 15;
        u32 used = 0;
        // Digests carry no names. They belong, in table order from startDoid, to the visible
        // objects that have client computable codes, one digest for each code. Entries without
        // such codes use up none.
        for (u32 t = r.startDoid; t < static_cast<u32>(TableSize) && used < r.numDigests; ++t) {
            const u64 d = table_[t].doid;
            auto it = d != 0 ? dirs_.find(d) : dirs_.end();
            const bool usable = it != dirs_.end() && it->second.visible && !it->second.ccCodes.empty();
            if (!usable) {
                // If the first object is not known here, there is no telling how many digests were
                // meant for it and all later ones would be matched wrongly, so the message is
                // dropped.
                if (t == r.startDoid)
                    return;
                continue;
            }
            // Each object's digest is for a step of its own within a cycle of 16, chosen by the
            // low 4 bits of its doid. With s = 5, a doid ending in 7 gives base + 2 and one ending
            // in 3 gives base - 2 + 16 = base + 14. The unsigned difference may wrap, but the sum
            // comes out right.
            u64 step = base + ((d & 15) - s);
            if ((d & 15) < s)
                step += 16;
            for (u32 code : it->second.ccCodes) {
                if (used >= r.numDigests)
                    break;
                sink_->noteDaspDigest(d, code, r.digests[used++], step);
            }
        }
    }

    void receiveConnection(const u8* bytes, u32 n)
    {
        TvpConnectionDanim r{};
        unsigned consumed = 0;
        if (TvpConnectionDanimDemarshal(bytes, n, &r, &consumed) != Ok)
            return;
        if (r.code != 17) {
            ZLOG(sLog, 4, u"%s::receiveTvpConnectionDanim: unknown code\n", name_.c_str());
            return;
        }
        const TvpConnectionStats& c = r.stats;
        if (std::fabs(c.timeMultiplier - TimeMultiplier()) > 1e-12) {
            SetTimeMultiplier(c.timeMultiplier, false);
            ZLOG(sLog, 4, u"%s: Using time multiplier of %f from server\n", name_.c_str(), c.timeMultiplier);
        }
        // Half the round trip is taken as the way from server to client: an estimate of 0.2
        // seconds gives 0.1. It has to be set before the offset sample below, which adds it to the
        // server's time.
        latency_ = c.rttEstimate / 2;
        numCarried_ = c.numCarriedAndHiddenByPilot;
        desiredBandwidth_ = c.desiredBandwidth;
        if (bandwidth_ != nullptr)
            bandwidth_->visClientBandwidthDesired(viewSector_, desiredBandwidth_);
        stats_.worldStepNumber = static_cast<u64>(c.time * 30.0);
        stats_.latency = latency_;
        stats_.minimumRtt = c.minimumRtt;
        stats_.rttEstimate = c.rttEstimate;
        stats_.rttVariance = c.rttVariance;
        stats_.lossRate = static_cast<float>(c.lossRate);
        adjustOffset((c.time + latency_) - now());
        if (adjacent_ != nullptr) {
            // Room for 21 sectors, so the count from the wire is clamped before the copy, and the
            // addresses are checked against the clamped count.
            VisAdjacentSector entries[21];
            const u32 count = std::min<u32>(c.adjacentSectorCount, 21);
            for (u32 i = 0; i < count; ++i)
                entries[i] = {ZivozHostId(c.adjacentSectorArray[i].host), c.adjacentSectorArray[i].distance};
            for (u32 i = 0; i < c.adjacentSectorAddrCount && i < 21; ++i) {
                // The host's position in the list plus one, as the view server writes it.
                const TvpAdjacentSectorAddr& a = c.adjacentSectorAddrArray[i];
                // The index is one-based: 1 means the first host, and 0 would reach before the
                // array. Storing the addresses lets a later lookup of a neighbouring sector skip
                // the query.
                if (cache_ != nullptr && a.arrayIndex >= 1 && a.arrayIndex <= count)
                    cache_->putVisMgmtAddr(ViewServerHostId(c.adjacentSectorArray[a.arrayIndex - 1].host),
                                           MakeHostAddr(a.ipAddr, InetPortToNet(static_cast<u16>(a.tcpPort))));
            }
            adjacent_->onAdjacentSectors(static_cast<int>(count), entries, static_cast<int>(c.layer));
        }
    }

public:
    // The clock offset filter over deviation samples (server time minus local time).
    void adjustOffset(double x)
    {
        // The first sample is taken as it is. After that the offset moves only when five samples
        // in a row lie on the same side of it, so jitter around the right value does not shake the
        // clock.
        if (!clockInitialised_) {
            offset_ = x;
            clockInitialised_ = true;
            historyCount_ = 0;
            return;
        }
        for (int i = 4; i > 0; --i)
            history_[i] = history_[i - 1];
        history_[0] = x - offset_;
        if (historyCount_ < 5)
            ++historyCount_;
        // A correction needs a full set of five samples taken against the present offset.
        if (historyCount_ < 5)
            return;
        bool allNeg = true, allPos = true;
        for (double d : history_) {
            if (d == 0)
                return;
            allNeg = allNeg && d < 0;
            allPos = allPos && d > 0;
        }
        double correction = 0;
        // Corrects by the deviation nearest to zero, the part all five samples agree on.
        // Deviations of 0.05, 0.03, 0.08, 0.04 and 0.06 raise the offset by 0.03; with the same
        // values negative it drops by 0.03.
        if (allNeg)
            correction = *std::max_element(history_, history_ + 5);
        else if (allPos)
            correction = *std::min_element(history_, history_ + 5);
        else
            return;
        offset_ += correction;
        ZLOG(sLog, 4, u"%s: Adjusting estimated server time offset by %lf.  Now: %lf\n", name_.c_str(), correction,
             offset_);
        // The kept deviations were measured from the old offset and would count the correction
        // twice, so collecting starts over.
        historyCount_ = 0;
        for (double& d : history_)
            d = 0;
    }

private:
    VCDaspState& daspState(u64 doid, u32 code)
    {
        // Creates the object and the record if they are missing, so code that only wants to look,
        // as in receiveDigest, should use find. The reference stays valid until deleteDiraInfo,
        // since inserting into a map does not move other nodes.
        DiraInfo& info = dirs_[doid];
        info.doid = doid;
        VCDaspState& s = info.states[code];
        s.dira = &info;
        s.code = code;
        return s;
    }

    void scheduleRequest(VCDaspState& s)
    {
        if (s.scheduled)
            return;
        // A state waits in one queue or the other; leaving it in wanted_ would promote it again
        // while its request is pending. The due time is now, so the next ack takes it.
        std::erase(wanted_, &s);
        requests_.push_back(&s);
        s.scheduled = true;
        ++repairDepth_;
        s.due = now();
    }

    void unschedule(VCDaspState& s)
    {
        if (!s.scheduled)
            return;
        // The flag, the queue and the depth change together. The wanted mark is left alone, so a
        // recurring record can be queued again.
        s.scheduled = false;
        std::erase(requests_, &s);
        --repairDepth_;
    }

    void deleteDiraInfo(DiraInfo& info)
    {
        ZLOG(sLog, 4, u"%s::deleteDiraInfo: doid %llu\n", name_.c_str(), static_cast<ULL>(info.doid));
        // The queues hold pointers into these states, so all of them are taken out before the map
        // frees the nodes. After the erase at the end info is a dangling reference, and callers
        // must not use it.
        for (auto& [code, s] : info.states) {
            unschedule(s);
            std::erase(wanted_, &s);
        }
        if (info.staticDasp != nullptr)
            info.staticDasp->release(TBUF_HERE);
        dirs_.erase(info.doid);
    }

    void promoteWanted(double t)
    {
        // Turns one wanted record into a request at each interval, from the front of the queue.
        // handleDup puts an answered one at the back, so the records are refreshed in turn and at
        // a limited rate.
        if (t - lastPromotion_ < PromoteInterval || wanted_.empty())
            return;
        lastPromotion_ = t;
        scheduleRequest(*wanted_.front());
    }

    void sendAck()
    {
        const u64 addr = visAddr_.load();
        if (addr == 0 || router_ == nullptr)
            return;
        const double t = now();
        TvpVduAck ack{};
        ack.sessionId.sessionId = sessionNumber_ & 0xFFFF;
        ack.opcode = 1;
        int budget = AckBudget;
        if (!runs_.empty()) {
            // Hold times are measured from the first arrival of the oldest run and the last
            // arrival of the newest, and cut at 65 seconds for the field they travel in.
            ack.firstHoldTime = std::min(65.0, std::fabs(t - runs_.front().firstArrival));
            ack.lastHoldTime = std::min(65.0, std::fabs(t - runs_.back().lastArrival));
            size_t taken = 0;
            while (taken < runs_.size() && taken < 100 && budget >= 3) {
                ack.ackArray[taken] = {runs_[taken].first, runs_[taken].count};
                ++taken;
                budget -= 3;
            }
            ack.ackCount = static_cast<u32>(taken);
            // Runs are reported once. Those that did not fit stay at the front for the next ack.
            runs_.erase(runs_.begin(), runs_.begin() + static_cast<long>(taken));
        }
        // Resend requests.
        VCDaspState* firstReappended = nullptr;
        u32 resends = 0;
        while (budget > 5 && resends < 100 && !requests_.empty()) {
            VCDaspState* s = requests_.front();
            // Meeting the first request that was put back means the whole queue has been seen.
            // Without this test a queue with nothing due would be turned round forever.
            if (s == firstReappended)
                break;
            requests_.pop_front();
            // Not due yet: moved to the back with its flag and the depth unchanged, as it never
            // left the queue in effect.
            if (s->due > t) {
                requests_.push_back(s);
                if (firstReappended == nullptr)
                    firstReappended = s;
                continue;
            }
            s->scheduled = false;
            --repairDepth_;
            bool reappended = false;
            // A wanted record goes back at once with a new due time, so it is asked for again 3
            // seconds later unless handleDup withdraws it first. One that is not wanted leaves the
            // queue when its resend is written.
            if (s->wanted) {
                requests_.push_back(s);
                s->scheduled = true;
                ++repairDepth_;
                s->due = t + ResendDelay;
                reappended = true;
                if (firstReappended == nullptr)
                    firstReappended = s;
            }
            // A resend names the record by tvpDoid, so an object without one, or one not visible,
            // cannot be asked for. Its request takes none of the budget and is kept for another
            // try 3 seconds later.
            auto tvp = doidToTvp_.find(s->dira->doid);
            if (tvp != doidToTvp_.end() && s->dira->visible) {
                ack.resend[resends++] = {tvp->second, s->code};
                budget -= 6;
            } else if (!reappended) {
                requests_.push_back(s);
                s->scheduled = true;
                ++repairDepth_;
                s->due = t + ResendDelay;
                if (firstReappended == nullptr)
                    firstReappended = s;
            }
        }
        ack.resendCount = resends;
        ack.viewWeight = std::min(128.0, viewWeight_);
        ack.bandwidthLimit = bandwidthLimit_ & 0x7FFF;
        if (loginDoid_ != 0 && adjacent_ != nullptr) {
            u32 hosts[21];
            const int n = std::min(21, adjacent_->connectedSectors(hosts, 21));
            u32 count = 0;
            for (int i = 0; i < n; ++i) {
                RoleType role;
                u32 index = 0;
                // Index 65,535 does not fit the field's range: it is left out.
                if (HostTypeAndIndex(hosts[i], &role, &index) == Ok && index <= 65534)
                    ack.connectionArray[count++] = index;
            }
            // Hosts that were left out are not counted, so count may be lower than the number of
            // connected sectors.
            ack.connectionCount = count;
        }
        Triple pos(0, 0, 0), front(0, 0, 0);
        if (loginDoid_ != 0 && camera_ != nullptr && camera_->visCamera(&pos, &front)) {
            double px = pos.x(), py = pos.y(), pz = pos.z();
            const double len = std::sqrt(px * px + py * py + pz * pz);
            // Pulls a far camera back along its own direction. A position of (14,000,000, 0, 0)
            // gets k = 0.4995 and becomes (6,993,000, 0, 0).
            if (len > CameraLimit) {
                const double k = CameraPulledIn / len;
                px *= k;
                py *= k;
                pz *= k;
            }
            double fx = front.x(), fy = front.y(), fz = front.z();
            const double fl = std::sqrt(fx * fx + fy * fy + fz * fz);
            // A front vector of length 0 has no direction and is sent as zeros; dividing by it
            // would put NaN in the datagram.
            if (fl > 0) {
                fx /= fl;
                fy /= fl;
                fz /= fl;
            }
            ack.cameraPos.x = px;
            ack.cameraPos.y = py;
            ack.cameraPos.z = pz;
            ack.cameraFront.x = fx;
            ack.cameraFront.y = fy;
            ack.cameraFront.z = fz;
        }
        // The datagram is written in place into the one block that goes out.
        PiTbufBlock* block = NewTbufBlock(AckBlockSize, TBUF_HERE);
        const u32 length = TvpWriteAckDatagram(ack, block->rwData(), AckBlockSize, key_, keyLength_);
        if (length == 0) {
            // Nothing was written and the block has not been given to a tbuf yet, so it is
            // released here.
            block->release(TBUF_HERE);
            return;
        }
        block->setLength(length);
        ZLOG(sLog, 5, u"%s: sending a packet on session %d to %s\n", name_.c_str(), static_cast<int>(sessionNumber_),
             HostAddrString(addr, true));
        PoTbuf* datagram = NewTbuf();
        datagram->addTail(block);
        router_->send(datagram, addr);
        if (!runs_.empty() || (!requests_.empty() && requests_.front()->due < t))
            ZLOG(sLog, 5, u"%s: sent only some of the acks, acks = %d, repair depth = %d\n", name_.c_str(),
                 static_cast<int>(runs_.size()), repairDepth_);
    }

    void logStatistics(double t)
    {
        if (t - snapshotTime_ < 5.0)
            return;
        // A snapshot time of 0 means there is no starting point, and the first call only takes the
        // snapshot. Later ones give rates for the time since then, so 150 more packets over 5
        // seconds read as 30.0 per second, while the second line gives totals for the session.
        if (snapshotTime_ != 0) {
            const double dt = t - snapshotTime_;
            const u32 packets = stats_.packets - snapshot_.packets;
            const u32 bytes = stats_.bytes - snapshot_.bytes;
            const u32 dups = stats_.dups - snapshot_.dups;
            ZLOG(sLog, 4, u"%s: receive rate: %.1f packet/sec, %.0f bits/sec, %.1f dups/sec\n", name_.c_str(),
                 packets / dt, bytes * 8.0 / dt, dups / dt);
            const int rejected = static_cast<int>(stats_.packets - stats_.accepted);
            ZLOG(sLog, 4, u"%s: %d packets, %d rejected (%.1lf%%), %d dups (%d dasps, %d danims)\n", name_.c_str(),
                 static_cast<int>(stats_.packets), rejected,
                 stats_.packets > 0 ? 100.0 * rejected / stats_.packets : 0.0, static_cast<int>(stats_.dups),
                 static_cast<int>(stats_.dasps), static_cast<int>(stats_.danims));
        }
        snapshot_ = stats_;
        snapshotTime_ = t;
    }

    std::u16string name_;
    int runMode_ = RunModeReboot;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    PixVisClientRouter* router_ = nullptr;
    PixVisMgmtAddrCache* cache_ = nullptr;
    PixVisMgmtAddrQuery* addrQuery_ = nullptr;
    PixDobClusterAddrValidator* validator_ = nullptr;
    PixDobDupSink* sink_ = nullptr;
    std::atomic<PixVisVoiceReceiver*> voice_{nullptr};
    PixVisCamera* camera_ = nullptr;
    PixVisAdjacentSectorsUser* adjacent_ = nullptr;
    PixLoginServiceSessionKeyDirectory* keys_ = nullptr;
    PixVisClientListener* bandwidth_ = nullptr;
    // The dummy-object manager and this client's registration with it.
    PixDummyDiraManager* dummies_ = nullptr;
    u32 dummyCookie_ = 0;
    bool dummyRegistered_ = false;
    // The fault-isolation domain active when the client was made.
    const unsigned fid_;
    PollHandler pollHandler_{this};

    u64 loginDoid_ = 0;
    u32 viewSector_ = 0;
    u32 zivozSector_ = 0;
    // Where sessions are asked for, not where datagrams come from; that is visAddr_. 0 means it
    // has to be looked up first.
    u64 visMgmtAddr_ = 0;
    u64 groupId_ = 0;
    double viewWeight_ = 1.0;
    u32 bandwidthLimit_ = BandwidthMax;
    bool sendClientComputable_ = false;

    // Not 0 while an address lookup is running; needed to cancel it.
    u32 queryTicket_ = 0;
    PixAvManClient* sessionRequest_ = nullptr;
    // The one request whose answer is accepted; null when none is pending.
    PixRequest* sessionRequestFace_ = nullptr;
    u32 sessionNumber_ = 0;
    // The view server of the running session; 0 means not connected. Atomic because the router
    // thread tests each datagram against it.
    std::atomic<u64> visAddr_{0};
    u64 zivozHostAddr_ = 0;
    u8 key_[16] = {};
    int keyLength_ = 0;
    // The session key's code, its pads hashed once per key.
    KeyedMd5 mac_;
    // Attempts since the target was last set. It drives the back-off and is not cleared by a
    // successful connection.
    int attempts_ = 0;
    double attemptStart_ = 0;
    unsigned pollEvent_ = EventIdNull;
    bool connectedReported_ = false;
    bool deletePending_ = false;
    bool firewallWarned_ = false;

    TvpSeqWidener widener_;
    u64 lastWidened_ = 0xFFFFFFFFull;
    std::vector<AckRun> runs_;
    std::atomic<int> idleWarnings_{0};
    std::atomic<double> lastReceive_{0};

    std::vector<TvpEntry> table_;
    // The doids of the entries, for the router thread's voice look-ups.
    std::atomic<u64> tableDoid_[TableSize] = {};
    // The way back from a doid to its slot, for the resend requests. It has to follow each change
    // of a slot's doid.
    std::map<u64, u16> doidToTvp_;
    size_t savedTotal_ = 0;
    bool savedDropLogged_ = false;
    std::map<u64, DiraInfo> dirs_;
    // Requests for the coming acks; each state in it has scheduled set, and repairDepth_ equals
    // its length.
    std::deque<VCDaspState*> requests_;
    std::deque<VCDaspState*> wanted_;
    int repairDepth_ = 0;
    double lastPromotion_ = 0;

    double offset_ = 0;
    double latency_ = 0;
    bool clockInitialised_ = false;
    double history_[5] = {};
    int historyCount_ = 0;

    VisConnectionStats stats_;
    // The counters as they were at the last log line, subtracted to get rates.
    VisConnectionStats snapshot_;
    double snapshotTime_ = 0;
    u32 numCarried_ = 0;
    u32 desiredBandwidth_ = 0;
};

}  // namespace

size_t VisClientDaspStatesInUse()
{
    // Counts the states of all clients in the process, since they share one pool; 0 before the
    // first state was ever made.
    return VisBlockPool<VCDaspStatePoolName>::instance().inUse();
}

void VisClientForgetAcceptedDatagrams()
{
    // Forgets both reasons for silence, a datagram taken and a warning shown, so clients may show
    // the firewall warning again.
    sAcceptedFlag.store(false);
}

PoxVisClient* NewVisClient()
{
    // The caller ends the client with deleteMe and not with delete, because only that removes the
    // poll event and closes the session.
    return new VisClient();
}
