/*
 * Runs one view session: it keeps the newest record of each code for the objects its dup sink
 * receives, decides which objects the client may see, and sends them in numbered, signed vdus from
 * three priority queues. A timer event calls onTick about 30 times a second; it ages the
 * connection, recomputes visibility, fills vdus through sendDups and schedules itself again.
 * Acknowledgements arrive through doUdpDatagram, which retires or repeats what the sent list
 * holds. The event queue must be set before the run state reaches 3. No lock is taken, so calls
 * have to come from one thread.
 */
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Daspc/Daspc.h"
#include "Dob/DobDasp.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "Tns/TnsHostId.h"
#include "SysStat/PixSysStat.h"
#include "Sec/PiSectorMap.h"
#include "Math/Triple.h"
#include "Tvp/TvpDasp.h"
#include "Tvp/TvpDoidTable.h"
#include "Vis/PoxVis.h"
#include "Vis/DummyDiraDasp.h"
#include "Vis/PixVisZoneMan.h"
#include "Vis/PoxVisDb.h"
#include "Vis/PoxVisClient.h"
#include "Vis/TvpVdu.h"
#include "Vis/VisAudible.h"
#include "Vis/VisBlockPool.h"
#include "Vis/VisDirectory1.h"
#include "Vis/VisDoidTable.h"
#include "Vis/VisRecordText.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/SecretMemory.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <numbers>
#include <string>
#include <unordered_map>
#include <vector>

static LogFacilityHandle sLog(u"Vis");

namespace {

using ULL = unsigned long long;
using LL = long long;

// Seconds between two ticks, and also the shortest step in which the bucket of unacknowledged
// bytes is drained.
constexpr double EventInterval = 1.0 / 30.0;
// Seconds between the decision to hide an object and hiding it. A new decision to show it within
// this time cancels the change, so an object at the edge of a limit does not flicker.
constexpr double InvisibleDelay = 5.0;
// After this many seconds without a send an empty vdu goes out, so the client still has a number
// to acknowledge while nothing is queued.
constexpr double KeepAliveInterval = 1.0;
constexpr double DeadAfter = 60.0;
// A little under two ticks (0.0657 against 0.0667 s), so the second tick after a send qualifies
// even when the clock reads slightly early. Without the millisecond off, rounding could push a
// send to the third tick.
constexpr double ClientSizeInterval = 1.0 / 15.0 - 0.001;
// Less the 23 bytes of overhead this leaves 255, the longest item there is, so the first item of a
// vdu is not refused for its size.
constexpr u32 FirstCapacity = 278;
constexpr int AnnouncementRoom = 19;
// A marker and not a priority: enqueue replaces it by the result of priority(). Real priorities
// start at -5, so the two cannot be mixed up.
constexpr float ComputedPriority = -100000.0f;
constexpr double SavedDanimLife = 2.6666;
constexpr int SavedDanimSlots = 10;
// A vdu counts as lost when this many acknowledgement datagrams have named a later number without
// naming it. One alone may just be the network changing the order.
constexpr int LostAfterOvertakings = 2;
constexpr u32 DistTypeCc = 1;
constexpr u32 DistTypeSs = 2;
constexpr u32 DistTypeUu = 4;
constexpr u32 DistTypeNull = 7;
constexpr u32 DanimCodeMigrationAdvisory = 10;
constexpr u32 MaxItemBytes = 255;
constexpr double VoiceCheckInterval = 0.25;
// A digest waiting longer than this would be ignored by the client.
constexpr double DigestAgeLimit = 0.5333;
constexpr double SettingsInterval = 60.0;
constexpr int VoiceFactListeners = 20;

// The session's data-warehouse facts.
RegisteredFactData* const SessionStatsFact =
    RegisterFactType(268, u"VisSessionStats", u"host=0&pktsSent=0&pktsReceived=0&dupsAcked=0&duration=0",
                     DataWarehouseFactOriginNone);
RegisteredFactData* const VoiceSendFact =
    RegisterFactType(274, u"VisVoiceSend", u"duration=0&type=0&listener0=0", DataWarehouseFactOriginNone);
RegisteredFactData* const ConnFact =
    RegisterFactType(341, u"VisConn", u"host=0&sampDur=0&connDur=0&weight=0&bwLimit=0&bytes=0&pkts=0&lost=0&rtt=0",
                     DataWarehouseFactOriginNone);

// A number as printf's format writes it, as a query value.
void SetFormattedValue(PoxHttpQuery* query, const WChar* key, const char* format, double value)
{
    char text[64];
    // snprintf returns the length it wanted to write, which can exceed the buffer, or a negative
    // number on failure. The clamp keeps the copy between 0 and 63 characters.
    const int n = std::snprintf(text, sizeof text, format, value);
    const std::u16string wide(text, text + std::clamp(n, 0, static_cast<int>(sizeof text) - 1));
    query->setValue(key, wide.c_str(), false);
}
// Privilege bit 13 allows voice; an unknown pilot has it alone.
constexpr u64 VoicePrivilege = 8192;
// The virtual object that carries the dummy thobs, its slots and the byte budget of one poll.
constexpr u64 DummyServerDoid = 11;
// The session's slot array has the same length and both of its cursors start at the last index, so
// these numbers have to change together.
constexpr int DummySlots = 112;
// Bytes for looks and positions together. Polls are at least half a second apart, so dummies take
// at most about 180 bytes per second.
constexpr int DummyBudget = 90;
constexpr u32 DummyLookCode = 144;
// Slot 0 uses code 16 and slot 111 uses code 127.
constexpr u32 DummySlotCodeBase = 16;
constexpr u32 DummyPositionsCode = 16;
// A position batch holds at most 15 chunks of at most 15 updates.
constexpr u32 DummyChunksPerBatch = 15;
constexpr u32 DummyChunkCapacity = 15;
// Danims older than this are not sent.
constexpr double DanimAgeLimit = (212.0 + 20.0) / 3000.0 + 1.0 / 15.0;

}  // namespace

// Picks the datagram size for a bandwidth limit in bytes per second. A limit of 2000 meets the
// 1500 row, which scales: 122 * 2000 / 1500 = 162, plus 10 gives 172. A limit of 1200 gives the
// fixed 132 + 10 = 142, and 20000 gives 1423, cut to 1400.
u32 VisDatagramSizeFor(u32 x)
{
    struct Row
    {
        u32 minimum, size;
        bool scaled;
    };
    static const Row rows[] = {{3000, 212, true}, {2250, 152, true}, {1500, 122, true}, {1000, 132, false}, {750, 172, false}};
    // Limits below 750 match no row and keep this size. The rows are tried from the highest
    // minimum down, so their order matters.
    u32 size = rows[4].size;
    for (const Row& r : rows)
        if (x >= r.minimum) {
            size = r.scaled ? static_cast<u32>(static_cast<u64>(r.size) * x / r.minimum) : r.size;
            break;
        }
    return std::min<u32>(size + 10, 1400);
}

namespace {

// The codes of the standard records every object has.
bool IsStandardCode(u32 code)
{
    return code <= 13 && code != 3 && code != 4;
}

// True when sequence number a was sent after b.
bool SeqLater(u32 a, u32 b)
{
    // TvpSeqCompare is negative when its first argument comes later, the reverse of the usual
    // comparison, so the sign test is kept in this one place.
    return TvpSeqCompare(a, b) < 0;
}

// Takes the pointer by reference and clears it, so releasing the same variable twice does nothing
// the second time.
void Release(PiTbufBlock*& b)
{
    if (b != nullptr)
        b->release(TBUF_HERE);
    b = nullptr;
}

// The prepared static record of a deleted object: invisible, with an empty clide or "corpse".
PiTbufBlock* DeletionDasp(const char16_t* clide)
{
    DobStandardDasp r{};
    r.code = 0;
    r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(clide));
    r.dStatic.visible = 0;
    u8 buffer[256];
    const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
    return VisCopyBlock(buffer, n);
}

struct VisDiraInfo;

// What the session knows of one record code of one object: the newest record, how far the client
// has acknowledged it, and whether it waits in the dasp queue. Queue entries name the object and
// code and do not carry the record, so this state must agree with them.
struct VisDaspState
{
    u32 code = 0;
    // Counts the records received for this code, starting at 1 with the first. It is local to the
    // session.
    u32 version = 0;
    // The highest version a client acknowledgement has covered. When it differs from version as
    // the object becomes visible, the record is queued again.
    u32 ackedVersion = 0;
    u32 distType = 0;
    PiTbufBlock* record = nullptr;
    bool wasDropped = false;
    // True while a queue entry for this state is valid. Clearing it is how an entry is cancelled:
    // the entry stays in the heap and is skipped when it reaches the top.
    bool inUnsentQueue = false;
    bool wasExplicitlyRequested = false;
    // Used for cc records: 0 when none is withheld. nextDasp sets 1 when it withholds the record,
    // and resendRequest then counts the client's requests up to 3. A record never acknowledged
    // goes out at the second request (1, 2, 3); one acknowledged before can go at the first.
    // Sending it sets 0 again.
    int sendNextCcCount = 0;
    // Set while this state is one of those counted in the object's daspsRemainingFromGoVisible, so
    // each state is counted and uncounted once.
    bool notSentSinceGoVisible = false;
    // The version the valid queue entry was made with. An entry with another version is left over
    // from an earlier queueing.
    u32 unsentVersion = 0;
    bool everAcked = false;
};

// The sessions' per-code states come from one process-wide pool.
struct VisDaspStatePoolName
{
    static constexpr const WChar* Pool = u"VisDaspStatePool";
    static constexpr const WChar* Block = u"VisDaspState";
};

// Ends the state by hand, as its block belongs to the pool. It does not release the record: the
// owner of the state has to do that first, as the destructor of VisDiraInfo does.
struct VisDaspStateDelete
{
    void operator()(VisDaspState* s) const
    {
        s->~VisDaspState();
        VisBlockPool<VisDaspStatePoolName>::instance().give(s);
    }
};
using VisDaspStatePtr = std::unique_ptr<VisDaspState, VisDaspStateDelete>;

VisDaspStatePtr NewVisDaspState()
{
    VisBlockPool<VisDaspStatePoolName>& pool = VisBlockPool<VisDaspStatePoolName>::instance();
    if (!pool.fits(sizeof(VisDaspState)))
        throw std::bad_alloc();
    return VisDaspStatePtr(new (pool.take()) VisDaspState());
}

// A danim that came while its object was invisible or its records were still going out. The slot
// owns one hold on it until it is queued, replaced or too old.
struct SavedDanim
{
    double time = 0;
    PiTbufBlock* danim = nullptr;
    u32 code = 0;
    u32 distType = 0;
};

// A client-computed code a record has had queued, and whether it went out since the record last
// became visible.
struct VCCDaspInfo
{
    u32 code = 0;
    bool sentSinceGoVisible = false;
};

// All the session keeps about one object. It is an event handler because its delayed invisibility
// is an event of its own, and the visible lists and the last_ cache point at it. So its address
// must stay fixed, and eraseDiraInfo has to undo those links before it goes.
struct VisDiraInfo final : PiEventHandler
{
    class Vis* vis = nullptr;
    u64 doid = 0;
    double physicsRadius = 1.0;
    // How many records queued by goVisible have not been sent yet. While it is above 0, danims are
    // saved and not queued, so the client does not get movements for an object whose records it
    // still lacks.
    int daspsRemainingFromGoVisible = 0;
    int visClass = 0;
    // The record's place in its class's visible list, -1 when not in it.
    int visibleSlot = -1;
    // Equal to the session's held stamp while the record is held in the current class's pass.
    u32 heldStamp = 0;
    // Set at the first goVisible, or from the start in a session without a pilot. Until then
    // records are stored but not queued.
    bool pushed = false;
    // What the static record says: visible, not a dead clide, and a host path the viewer may get.
    bool daspVisibility = false;
    // What the directory, the sector decision or another caller of setCalculatedVisibility says.
    // It turns false only after the delay.
    bool calculatedVisibility = true;
    // True when both flags above hold, as last applied by updateVisibility. It can lag behind them
    // until that is called.
    bool visible = false;
    // The last static record took the object away. From then on only the static record may be
    // queued, and acknowledging it removes the object from the session.
    bool zombie = false;
    bool corpse = false;
    bool userUploaded = false;
    bool globalInitialized = false;
    // Cartesian, converted from the spherical coordinates of the global record. It means nothing
    // until globalInitialized is set, and is not used while the object is carried.
    double position[3] = {0, 0, 0};
    // The local position: its kind (posMode; 2 and 3 are carried, out or hidden) and carrier.
    bool localInitialized = false;
    int localKind = 0;
    // The doid that carries the object, or 0. The carrier may be unknown to the session, so it is
    // looked up each time and not kept as a pointer.
    u64 carrier = 0;
    // The doids this record links to (its doid-links record).
    std::vector<u64> links;
    // Why a host viewer sees it or not (-99 until decided; 0: by the distance term).
    int sectorReason = -99;
    double sectorDistance = 0;
    // The host holding the source of truth: the first host of the static record's path (0: none).
    u32 owningHost = 0;
    u64 privilegebits = 0;
    // The pending invisibility event, or all bits set when there is none.
    unsigned visibilityTimeoutEventId = ~0u;
    SavedDanim saved[SavedDanimSlots];
    // The next slot to write. As the slots are a ring, it is also the oldest one, where
    // sendSavedDanims begins.
    int savedWrite = 0;
    // Static records of this object now in flight. A removed object is kept until this is back at
    // 0, so that losses can still be repeated.
    int unackedStaticDasps = 0;
    bool staticSentVisible = false;
    // The look (netLod record) for dummy thobs.
    bool hasVisual = false;
    // 63 stands for no look; sendLook sends nothing for it.
    u32 typeIndex = 63;
    u32 objectState = 0;
    u32 numColors = 0;
    u32 colors[7] = {};
    double heading = 0;
    // The slot this object occupies among the dummies, or -1. The slot names the object by doid,
    // and both sides are cleared in freeSlot.
    int dummySlot = -1;
    float approximateMaxEnqueuedPriority = -100000.0f;
    std::unordered_map<u32, VisDaspStatePtr> states;
    // Sorted by code.
    std::vector<VCCDaspInfo> ccDasps;

    // The states' deleter leaves the records alone, so they are released here while the map still
    // exists.
    ~VisDiraInfo()
    {
        for (auto& kv : states)
            Release(kv.second->record);
        for (SavedDanim& s : saved)
            Release(s.danim);
    }
    void onEvent(unsigned id) override;
    Name name() override { return Name(u"VisDiraInfo"); }
    VisDaspState* state(u32 code)
    {
        auto it = states.find(code);
        return it == states.end() ? nullptr : it->second.get();
    }
};

// One item waiting in an unsent queue.
struct VisUnsentDup
{
    // Lower goes first. Distances give values from 0 up, while the negative ones are for control
    // records, repairs and the pilot.
    float priority = 0;
    // A running number that keeps items of equal priority in the order in which they were queued.
    u64 order = 0;
    u64 doid = 0;
    u32 code = 0;
    u32 version = 0;
    int kind = TvpItemDasp;
    // Control items: the tvpDoid they go to; object items: -1.
    int controlDoid = -1;
    double enqueueTime = 0;
    // Control dasps and danims carry their record (one hold).
    PiTbufBlock* data = nullptr;
};

// The standard heap keeps the largest element on top, so the comparison is turned round: the item
// with the lowest priority number, then the lowest order, comes out first. An item at -4 leaves
// before one at 3, and of two at 3 the earlier.
struct Later
{
    bool operator()(const VisUnsentDup& a, const VisUnsentDup& b) const
    {
        return a.priority != b.priority ? a.priority > b.priority : a.order > b.order;
    }
};

// A heap of waiting items that owns the data holds inside it. push takes the hold over, pop hands
// it to the caller, and clear and the destructor release what is left.
class UnsentQueue
{
public:
    ~UnsentQueue() { clear(); }
    void push(VisUnsentDup d)
    {
        // Counts only data the items carry themselves. Object dasps carry none, since their record
        // is read from the state when they are sent.
        bytes_ += d.data != nullptr ? d.data->length() : 0;
        heap_.push_back(d);
        std::push_heap(heap_.begin(), heap_.end(), Later());
    }
    bool empty() const { return heap_.empty(); }
    int count() const { return static_cast<int>(heap_.size()); }
    const VisUnsentDup& top() const { return heap_.front(); }
    // The head, with its data hold handed to the caller.
    VisUnsentDup pop()
    {
        // Moves the first item to the back, where it can be taken off without shifting the rest.
        // The reference that top() gave no longer stands for the popped item afterwards.
        std::pop_heap(heap_.begin(), heap_.end(), Later());
        VisUnsentDup d = heap_.back();
        heap_.pop_back();
        bytes_ -= d.data != nullptr ? d.data->length() : 0;
        return d;
    }
    void clear()
    {
        for (VisUnsentDup& d : heap_)
            Release(d.data);
        heap_.clear();
        bytes_ = 0;
    }

private:
    std::vector<VisUnsentDup> heap_;
    u64 bytes_ = 0;

public:
    u64 bytes() const { return bytes_; }
    // In heap order.
    const std::vector<VisUnsentDup>& items() const { return heap_; }
};

// What an acknowledgement or a loss needs to know about one item of a sent vdu. Object records are
// named by doid, code and version and are looked up again later, because the object may be gone by
// then.
struct SentItem
{
    u64 doid = 0;
    u32 code = 0;
    u32 version = 0;
    int kind = TvpItemDasp;
    int controlDoid = -1;
    // Control dasps keep their record to go again when lost.
    PiTbufBlock* control = nullptr;
    bool isStatic = false;
};

// One datagram awaiting acknowledgement. It has no destructor that releases holds, so whoever
// takes it off the list has to call releaseAll.
struct SentVdu
{
    u16 seq = 0;
    double sendTime = 0;
    u32 bytes = 0;
    // How many acknowledgement datagrams with a later number have come since it was sent.
    int overtakings = 0;
    std::vector<SentItem> items;
    void releaseAll()
    {
        for (SentItem& i : items)
            Release(i.control);
    }
};

// One session for either a pilot's client or a viewing host. The two differ in how visibility is
// decided: by presence directory for a pilot and by sector for a host.
class Vis final : public PoxVis, public PixDobDupSink, public PixGroupManagerRequester, public PixGroupUser
{
public:
    Vis()
    {
        std::memset(key_, 0, sizeof key_);
        deletionDasp_ = DeletionDasp(u"");
        corpseDasp_ = DeletionDasp(u"corpse");
        setName(u"vis");
        if (PixSysStatValues* values = GetSysStatValues())
            values->addToLastValue("VisCount", 1);
    }

    ~Vis()
    {
        // Both ways of ending work: after deleteMe the event, the records and the sent list are
        // already empty, and these steps then find nothing.
        if (queue_ != nullptr && eventId_ != ~0u)
            queue_->removeEvent(eventId_);
        // A pending event points at the record it will call, so it is removed before the table
        // destroys that record.
        for (auto& kv : dira_)
            cancelTimeout(*kv.second);
        for (SentVdu& v : sent_)
            v.releaseAll();
        // The distributor and the group below hold a pointer to this session, so they are told
        // before it is gone.
        if (voice_ != nullptr && voiceRegistered_)
            voice_->unregisterSpeaker(this);
        if (ignoreRequest_ != nullptr)
            ignoreRequest_->cancelRequest();
        if (ignoreGroup_ != nullptr)
            ignoreGroup_->removeGroupUser(this);
        Release(deletionDasp_);
        Release(corpseDasp_);
        if (directory_ != nullptr && dirState_ != nullptr)
            directory_->deleteState(dirState_);
        SecretWipe(key_, sizeof key_);
    }

    // ---- PoxVis

    // Ends the session in stages, logging what it released and how long each stage took.
    void deleteMe() override
    {
        using Clock = std::chrono::steady_clock;
        const auto ms = [](Clock::time_point a, Clock::time_point b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        Clock::time_point t[8];
        t[0] = Clock::now();
        // This goes first, while the counters, the pilot's position and the clock are still in
        // place.
        if (pilot_ != 0)
            sendSessionStatsFact();
        if (PixSysStatValues* values = GetSysStatValues())
            values->addToLastValue("VisCount", -1);
        t[1] = Clock::now();
        if (directory_ != nullptr && dirState_ != nullptr)
            directory_->deleteState(dirState_);
        // Cleared so that the destructor does not give the same state back again.
        dirState_ = nullptr;
        t[2] = Clock::now();
        if (queue_ != nullptr && eventId_ != ~0u)
            queue_->removeEvent(eventId_);
        eventId_ = ~0u;
        t[3] = Clock::now();
        for (SentVdu& v : sent_)
            v.releaseAll();
        sent_.clear();
        t[4] = Clock::now();
        dasps_.clear();
        danims_.clear();
        high_.clear();
        t[5] = Clock::now();
        for (auto& list : visibleByClass_)
            list.clear();
        knownClasses_.clear();
        t[6] = Clock::now();
        const int records = static_cast<int>(dira_.size());
        int states = 0;
        for (auto& kv : dira_) {
            cancelTimeout(*kv.second);
            states += static_cast<int>(kv.second->states.size());
        }
        // The cache points into the table that is cleared next.
        last_ = nullptr;
        dira_.clear();
        t[7] = Clock::now();
        ZLOG(sLog, 4, u"Vis::deleteMe(): (%d,%d), took %.1lf ms (%.1lf, %.1lf, %.1lf, %.1lf, %.1lf, %.1lf, %.1lf)\n",
             records, states, ms(t[0], t[7]), ms(t[0], t[1]), ms(t[1], t[2]), ms(t[2], t[3]), ms(t[3], t[4]),
             ms(t[4], t[5]), ms(t[5], t[6]), ms(t[6], t[7]));
        delete this;
    }
    void setFactSender(PixDataWarehouseFactSender* facts) override { facts_ = facts; }
    // The level depends on both the host id and the sector map. Both setters refresh it, so they
    // can be called in either order.
    void setHostId(u32 hostId) override
    {
        hostId_ = hostId;
        refreshLevel();
    }
    void setSettings(PixEnvironment* settings) override { settings_ = settings; }
    void setGroupManager(PixGroupManager* groups) override { groups_ = groups; }
    void setSectorMap(PiSectorMap* map) override
    {
        sectorMap_ = map;
        refreshLevel();
    }

    // The layer at which this host serves its sector (-1 without a map or outside it).
    void refreshLevel()
    {
        PiSector* mine = sectorMap_ != nullptr && hostId_ != 0 ? sectorMap_->sectorForHost(hostId_) : nullptr;
        level_ = mine != nullptr ? mine->layerOfHost(hostId_) : -1;
    }
    // The layer a host viewer's decisions look at: the first while the level is unknown.
    int decisionLayer() const { return level_ >= 0 ? level_ : 0; }
    void setAddressLookup(PixVisMgmtAddrCache* lookup) override { addressLookup_ = lookup; }

    // Decides again for each known object, since a new map can move the borders under objects that
    // stand still. A pilot's session needs only its level refreshed, because its visibility comes
    // from the directory.
    void onSectorMapUpdate() override
    {
        refreshLevel();
        if (viewHost_ == 0)
            return;
        PiSector* mine = sectorMap_ != nullptr ? sectorMap_->sectorForHost(viewHost_) : nullptr;
        for (auto& kv : dira_) {
            VisDiraInfo& d = *kv.second;
            double at[3];
            if (!positionOf(d, at)) {
                ZLOG(sLog, 4, u"%s: Unable to determine pos for doid %llu\n", name_.c_str(), static_cast<ULL>(d.doid));
                continue;
            }
            // The viewing host has no sector in this map, so nothing can be near it. The objects
            // go invisible after the usual delay.
            if (sectorMap_ != nullptr && mine == nullptr) {
                ZLOG(sLog, 4, u"onSectorMapUpdate: viewClient sector not in map for %s\n", name_.c_str());
                d.sectorReason = -2;
                setCalculatedVisibility(d.doid, false);
                continue;
            }
            PiSector* best = mine != nullptr ? mine->sectorForPos(Triple(at[0], at[1], at[2])) : nullptr;
            ZLOG(sLog, 5, u"%s: onSectorMapUpdate: doid %llu, the best host is 0x%08lx (viewClient is host 0x%08lx)\n",
                 name_.c_str(), static_cast<ULL>(d.doid), static_cast<ULL>(best != nullptr ? best->hostAt(decisionLayer()) : 0),
                 static_cast<ULL>(viewHost_));
            decideForHostViewer(d);
        }
    }

    // The host path of a static record and a host viewer: the viewer sees objects whose path starts
    // with it or does not name it, and not those with a full path (90) that does not end here.
    bool pathAllows(const DobPath& path) const
    {
        if (viewHost_ == 0)
            return true;
        const u32 n = std::min<u32>(path.count, 127);
        if (n == 0)
            return true;
        // Paths hold host indexes and viewHost_ is a host id, so it is converted before the
        // comparison.
        const u32 viewer = HostIdHostIndex(viewHost_);
        if (path.host[0] == viewer)
            return true;
        // A viewer named further along has already passed the record on, and sending it back would
        // move it in a circle. With viewer 7, the path 7, 3 is allowed, 3, 5 is allowed and 3, 7
        // is refused.
        for (u32 i = 1; i < n; ++i)
            if (path.host[i] == viewer)
                return false;
        const u32 self = hostId_ != 0 ? HostIdHostIndex(hostId_) : 0;
        return n < 90 || path.host[n - 1] == self;
    }

    // The static record this session sends: without a path for a user client or without a sector
    // map; for a host viewer with one, with this host added to the path (when absent, below 90).
    PiTbufBlock* staticRecordToSend(DobStandardDasp& r, PiTbufBlock* record)
    {
        // Takes over the caller's hold on record and returns one hold, either on the same block or
        // on a newly written one. r is changed on the way, so whatever needs the received path
        // must read it before.
        DobPath& path = r.dStatic.path;
        path.count = std::min<u32>(path.count, 127);
        if (viewHost_ == 0 || sectorMap_ == nullptr) {
            if (path.count == 0)
                return record;
            // Which hosts a record came through is of no use to this receiver, and leaving it out
            // makes the item shorter.
            path.count = 0;
        } else {
            const u32 self = hostId_ != 0 ? HostIdHostIndex(hostId_) : 0;
            bool present = false;
            for (u32 i = 0; i < path.count; ++i)
                present = present || path.host[i] == self;
            if (present || path.count >= 90 || self == 0)
                return record;
            path.host[path.count++] = self;
        }
        u8 buffer[4096];
        const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
        // When the changed record cannot be written, the received one goes out as it is, and its
        // hold is still good because it has not been released yet.
        if (n == 0)
            return record;
        Release(record);
        return VisCopyBlock(buffer, n);
    }

    // A host viewer's decision for one record, then for the records it carries (10 deep at most).
    void maybeChangeCalculatedVisibility(VisDiraInfo& d, int depth = 0)
    {
        if (viewHost_ == 0)
            return;
        // Two objects that carry each other would otherwise call this method without end.
        if (depth >= 10) {
            ZLOG(sLog, 3, u"%s::maybeChangeCalculatedVisibility: Doid %llu seems to have infinite delegation depth (stopped at %d)\n",
                 name_.c_str(), static_cast<ULL>(d.doid), depth);
            return;
        }
        // The carrier is decided before its riders, whose position and radius are taken from it.
        decideForHostViewer(d);
        for (const u64 rider : ridersOf(d.doid))
            if (VisDiraInfo* r = findDiraInfo(rider, false))
                maybeChangeCalculatedVisibility(*r, depth + 1);
    }

    // The records carried by a doid, in doid order.
    std::vector<u64> ridersOf(u64 doid) const
    {
        std::vector<u64> out;
        // Scans the whole table, since carriers keep no list of what they carry. An object that
        // names itself is left out.
        for (const auto& kv : dira_)
            if (kv.second->localInitialized && kv.second->carrier == doid && kv.first != doid)
                out.push_back(kv.first);
        std::sort(out.begin(), out.end());
        return out;
    }

    // Tries its rules in order and stops at the first that applies: class 13, no position, no map,
    // no sector for the viewer, the viewer serves the position, the viewer holds the object, and
    // last the distance. The reason is kept for the status pages. A hidden result takes effect
    // only after the delay in setCalculatedVisibility.
    void decideForHostViewer(VisDiraInfo& d)
    {
        // This class is shown whatever its place, so the test comes before the position is asked
        // for.
        if (d.visClass == 13) {
            d.sectorReason = -5;
            setCalculatedVisibility(d.doid, true);
            return;
        }
        double at[3];
        if (!positionOf(d, at)) {
            ZLOG(sLog, 4, u"%s: maybeChangeCalculatedVisibility: doid %llu, position changed, but we can't figure out what it is\n",
                 name_.c_str(), static_cast<ULL>(d.doid));
            setCalculatedVisibility(d.doid, false);
            return;
        }
        if (sectorMap_ == nullptr) {
            d.sectorReason = -3;
            setCalculatedVisibility(d.doid, true);
            return;
        }
        PiSector* mine = sectorMap_->sectorForHost(viewHost_);
        if (mine == nullptr) {
            d.sectorReason = -2;
            setCalculatedVisibility(d.doid, false);
            return;
        }
        const Triple p(at[0], at[1], at[2]);
        // The search starts from the viewer's own sector and returns the sector that contains the
        // point, or null.
        PiSector* best = mine->sectorForPos(p);
        if (best != nullptr && best->hostAt(decisionLayer()) == viewHost_) {
            d.sectorReason = -6;
            setCalculatedVisibility(d.doid, true);
            return;
        }
        // The host with the source of truth keeps seeing its object after it has moved out of that
        // host's sector.
        if (d.owningHost != 0 && mine->hostAt(decisionLayer()) == d.owningHost) {
            d.sectorReason = -7;
            setCalculatedVisibility(d.doid, true);
            return;
        }
        // The carrier's radius for a carried record.
        const VisDiraInfo* outer = &d;
        // A carried object stands at its outermost carrier's position, so that carrier's radius is
        // used too: something inside a large carrier is near as soon as the carrier is. The walk
        // ends after ten steps or at a carrier not known.
        for (int step = 0; step < 10 && outer->localInitialized && outer->carrier != 0; ++step) {
            const VisDiraInfo* next = findDiraInfo(outer->carrier, false);
            if (next == nullptr)
                break;
            outer = next;
        }
        d.sectorReason = 0;
        // Kept for the status pages; the decision is made by isNear in the next step.
        d.sectorDistance = std::sqrt(std::max(0.0, mine->squaredDistance(p, outer->physicsRadius)));
        setCalculatedVisibility(d.doid, mine->isNear(p, outer->physicsRadius));
    }

    // The hosts around the pilot for the connection danim: this host, the host serving the
    // pilot's position and the hosts of that sector's neighbours (at the level), each with its sector's distance
    // from the pilot (at most 1,000).
    void addNeighbourHosts(TvpConnectionStats& c)
    {
        // Distances are measured from the pilot, so without its position there is nothing to list.
        if (sectorMap_ == nullptr || !pilotKnown_)
            return;
        const Triple p(pilotPos_[0], pilotPos_[1], pilotPos_[2]);
        // Hosts go by their index.
        auto add = [&](u32 hostId, PiSector* sector) {
            const u32 host = hostId != 0 ? HostIdHostIndex(hostId) : 0;
            if (host == 0 || c.adjacentSectorCount >= 21)
                return;
            // The same host can serve several sectors. The first entry stays, so this host and the
            // serving host keep the distance of their own sector.
            for (u32 i = 0; i < c.adjacentSectorCount; ++i)
                if (c.adjacentSectorArray[i].host == host)
                    return;
            // A host without a known sector is listed at the largest distance, 1000.
            const double distance =
                sector != nullptr ? std::min(1000.0, std::sqrt(std::max(0.0, sector->squaredDistance(p, 0)))) : 1000.0;
            c.adjacentSectorArray[c.adjacentSectorCount++] = {host, distance};
            ZLOG(sLog, 5, u"vis: added host 0x%08lx distance to sector %.1lf\n", static_cast<ULL>(hostId), distance);
        };
        PiSector* mine = hostId_ != 0 ? sectorMap_->sectorForHost(hostId_) : nullptr;
        add(hostId_, mine);
        // A point search needs some sector to begin at: this host's own if it has one, else the
        // map's first.
        PiSector* serving = (mine != nullptr ? mine : sectorMap_->firstSector());
        serving = serving != nullptr ? serving->sectorForPos(p) : nullptr;
        if (serving == nullptr)
            return;
        add(serving->hostAt(decisionLayer()), serving);
        SectorAdjacencyOut around;
        serving->adjacentSectors(&around);
        for (int i = 0; i < around.count; ++i)
            if (around.sectors[i] != nullptr)
                add(around.sectors[i]->hostAt(decisionLayer()), around.sectors[i]);
        // At most every 20 s: the listed hosts' view-server addresses the look-up knows.
        if (addressLookup_ == nullptr || (addressesListed_ && now() - lastAddressListing_ < 20.0))
            return;
        // The time is taken before the look-ups, so when none succeeds the next attempt still
        // waits 20 seconds.
        addressesListed_ = true;
        lastAddressListing_ = now();
        for (u32 i = 0; i < c.adjacentSectorCount && c.adjacentSectorAddrCount < 21; ++i) {
            u64 address = 0;
            if (addressLookup_->lookupVisMgmtAddr(ViewServerHostId(c.adjacentSectorArray[i].host), &address) != 0 ||
                address == 0)
                continue;
            // The first field is the host's place in the list above, counted from 1. The port is
            // turned from network order into a plain number.
            c.adjacentSectorAddrArray[c.adjacentSectorAddrCount++] = {
                i + 1, HostAddrInetAddr(address), static_cast<u32>(InetPortFromNet(HostAddrNetPort(address)))};
        }
    }
    void setName(const WChar* name) override
    {
        // The table gets the same shortened name.
        name_ = std::u16string(name).substr(0, 128);
        table_.setName(name_.c_str());
    }
    const WChar* name() override { return name_.c_str(); }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setSender(PiInetUdpSocket* sender) override { sender_ = sender; }
    void setDupSource(PixDobDupSource* source) override { source_ = source; }
    void setOwner(PixVisOwner* owner) override { owner_ = owner; }
    void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* keys) override { keys_ = keys; }
    void setClientAddr(u64 address) override { clientAddr_ = address; }
    u64 clientAddr() override { return clientAddr_; }
    u64 pilot() override { return pilot_; }

    void setPilot(u64 doid, bool clientSize) override
    {
        pilot_ = doid;
        // Client-size sending needs a pilot, so without one the flag stays off whatever the caller
        // asks.
        clientSize_ = doid != 0 && clientSize;
        if (doid != 0 && !serverSize_)
            ZLOG(sLog, 4, u"%s: will send client-size packets to viewclient\n", name_.c_str());
        else
            ZLOG(sLog, 4, u"%s: will send server-size packets to viewclient\n", name_.c_str());
        // Without a pilot no object waits for its first goVisible, so those already known are
        // marked as pushed and their later records are queued at once.
        for (auto& kv : dira_)
            kv.second->pushed = kv.second->pushed || doid == 0;
        // Size, rate and ceiling depend on the flag just changed, so they are worked out again
        // from the unchanged limit.
        setBandwidthLimit(bandwidthLimit_);
    }

    void setViewHost(u32 host) override
    {
        viewHost_ = host;
        ZLOG(sLog, 4, u"%s: will send server-size packets to viewclient\n", name_.c_str());
        // Two datagrams of 1420 bytes may be unacknowledged. A later setBandwidthLimit replaces
        // these three values.
        unackedCeiling_ = 2840;
        bitRate_ = 200000;
        datagramSize_ = 1400;
    }

    void setOption(int n, bool on) override
    {
        if (n == 1)
            ccAsOrdinary_ = on;
        else if (n == 2)
            sendSs_ = on;
        else if (n == 4)
            sendUuFirst_ = on;
    }
    bool option(int n) override
    {
        switch (n) {
        case 0:
            // Option 0 is always on and setOption has no effect on it.
            return true;
        case 1:
            return ccAsOrdinary_;
        case 2:
            return sendSs_;
        case 4:
            return sendUuFirst_;
        default:
            return false;
        }
    }

    Result setRunState(int state) override
    {
        // Goes up one state at a time, so that the step from 2 to 3 runs startOperating even on a
        // jump from 1. When that fails the state stays at 2 and a later call can try again.
        while (runState_ < state) {
            if (runState_ == 2 && startOperating() != Ok)
                return Error;
            ++runState_;
        }
        // Goes down to 1 at the lowest. Leaving state 3 removes the timer event; the records and
        // queues are kept.
        while (runState_ > state && runState_ > 1) {
            if (runState_ == 3 && queue_ != nullptr && eventId_ != ~0u) {
                queue_->removeEvent(eventId_);
                eventId_ = ~0u;
            }
            --runState_;
        }
        return Ok;
    }
    int runState() override { return runState_; }
    PixDobDupSink* dupSink() override { return this; }

    void setDobVisible(u64 doid, u32 host, bool visible) override
    {
        // A host decides only for a session that views for it. The second test keeps host 0 from
        // matching a session without a viewing host.
        if (host != viewHost_ || viewHost_ == 0)
            return;
        ZLOG(sLog, 5, u"%s: setDobVisible( doid %llu, host 0x%08llx, flag %d )\n", name_.c_str(), static_cast<ULL>(doid),
             static_cast<ULL>(host), visible ? 1 : 0);
        setCalculatedVisibility(doid, visible);
    }

    // Shows at once but hides with a delay. If false comes at second 10 and again at 12, the
    // object goes invisible at 15, because the second call leaves the running event alone. A true
    // at 14 removes the event and nothing changes for the client. An unknown doid gets a record
    // here.
    void setCalculatedVisibility(u64 doid, bool visible) override
    {
        VisDiraInfo* d = findDiraInfo(doid, true);
        if (visible) {
            cancelTimeout(*d);
            if (!d->calculatedVisibility) {
                d->calculatedVisibility = true;
                updateVisibility(*d);
            }
        } else if (d->calculatedVisibility && d->visibilityTimeoutEventId == ~0u && queue_ != nullptr) {
            d->visibilityTimeoutEventId = queue_->addEventWithDelay(d, InvisibleDelay);
        }
    }

    bool isVisible(u64 doid) override
    {
        VisDiraInfo* d = findDiraInfo(doid, false);
        return d != nullptr && d->visible;
    }

    VisSessionStats stats() override
    {
        stats_.sentAwaitingAck = static_cast<u32>(sent_.size());
        stats_.unackedBytes = static_cast<u32>(bucket_);
        stats_.lossRate = lossRate_;
        stats_.rttEstimate = meanRtt_;
        // The variance is the mean square less the square of the mean. Both are running estimates,
        // so the difference can come out slightly negative, hence the absolute value. The cap is
        // the same as in the connection danim.
        stats_.rttVariance = std::clamp(std::fabs(meanSquareRtt_ - meanRtt_ * meanRtt_), 0.0, 0.255);
        stats_.minimumRtt = std::min(minRtt_, previousMinRtt_);
        stats_.bandwidthLimit = bandwidthLimit_;
        stats_.datagramSize = datagramSize_;
        stats_.ceiling = unackedCeiling_;
        stats_.bitRate = bitRate_;
        stats_.viewWeight = viewWeight_;
        stats_.danimsPerDasp = danimsPerDasp_;
        return stats_;
    }

    void unsentCounts(int* dasps, int* danims, int* highPriority) override
    {
        *dasps = dasps_.count();
        *danims = danims_.count();
        *highPriority = high_.count();
    }

    int tvpDoidOf(u64 doid) override
    {
        const TvpDoidTableEntry* e = table_.findDoid(doid);
        return e != nullptr && !e->removed ? e->tvpDoid : -1;
    }

    void setBandwidthLimit(u32 bytesPerSecond) override
    {
        bandwidthLimit_ = bytesPerSecond;
        if (clientSize_) {
            // A limit of 3000 gives a datagram of 222 bytes and a ceiling of 2 * (222 + 20) = 484:
            // about two datagrams can be on their way before sending pauses.
            bitRate_ = bytesPerSecond;
            datagramSize_ = VisDatagramSizeFor(bytesPerSecond);
            unackedCeiling_ = 2 * (datagramSize_ + 20);
        } else {
            // Here the limit is only remembered: size, rate and ceiling are fixed.
            datagramSize_ = 1400;
            bitRate_ = 200000;
            unackedCeiling_ = 20000;
        }
        ZLOG(sLog, 5, u"%s::setBandwidthLimit: new limit is %u, bps %.0f, max payload %u\n", name_.c_str(), bandwidthLimit_,
             bitRate_, datagramSize_);
    }

    void setViewWeight(double weight) override
    {
        viewWeight_ = std::min(128.0, weight);
        ZLOG(sLog, 5, u"%s::setViewWeight: new viewWeight is %.3f\n", name_.c_str(), viewWeight_);
    }

    double bandwidthWish() override
    {
        if (!clientSize_)
            return 20000;
        // Dasps are given a second to go out. Danims are useless after DanimAgeLimit, which is
        // 0.144 s, so 288 waiting bytes of them ask for 2000 bytes per second. The larger need is
        // wished for, up to 20000.
        const double forDasps = static_cast<double>(dasps_.bytes());
        const double forDanims = static_cast<double>(danims_.bytes() + high_.bytes()) / DanimAgeLimit;
        const double wish = std::min(20000.0, std::max(forDasps, forDanims));
        ZLOG(sLog, 6, u"%s: current bandwidth limit = %.0f, bpsForDasps = %u, bpsForDanims = %u, requesting %u\n",
             name_.c_str(), static_cast<double>(bandwidthLimit_), static_cast<u32>(forDasps), static_cast<u32>(forDanims),
             static_cast<u32>(wish));
        return wish;
    }

    // ---- PixDobDupSink

    void receiveDup(DobDup dup) override
    {
        // The payload's hold comes with the dup. Each path below either releases it or passes it
        // on to addDasp or addDanim, which then own it.
        if (dup.payload == nullptr)
            return;
        if (dup.payload->length() > MaxItemBytes) {
            // An item's length is one byte: such a record cannot go to a client.
            ZLOG(sLog, 3, u"%s: receiveDup: dropping a record of %u bytes for doid %llu code %u\n", name_.c_str(),
                 dup.payload->length(), static_cast<ULL>(dup.doid), dup.recordCode);
            dup.payload->release(TBUF_HERE);
            return;
        }
        if (dup.dupType == 1)
            addDasp(dup.doid, dup.recordCode, dup.payload, dup.distType);
        else if (dup.dupType == 3)
            addDanim(dup.doid, dup.recordCode, dup.payload, dup.distType);
        else
            dup.payload->release(TBUF_HERE);
    }
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void resendDasps(u64 doid, bool flag) override
    {
        // The records come back through receiveDup of this same object, as any other dup does.
        if (flag && source_ != nullptr)
            source_->sendDoidDaspsToSink(doid, this, false);
    }

    // ---- The periodic event

    struct Tick final : PiEventHandler
    {
        Vis* vis;
        explicit Tick(Vis* v) : vis(v) {}
        void onEvent(unsigned) override { vis->onTick(); }
        Name name() override { return Name(u"Vis"); }
    };

    void onTick()
    {
        // The event has been spent, so its id is forgotten first. Otherwise setRunState or the
        // destructor could remove an event that no longer exists.
        eventId_ = ~0u;
        if (runState_ != 3)
            return;
        const double t = now();
        if (!silenceWarned_ && t - lastReceive_ > 1.0) {
            silenceWarned_ = true;
            ZLOG(sLog, 4, u"%s: an ack has not been received in %.1lf seconds\n", name_.c_str(), t - lastReceive_);
        }
        // Measured from the last valid acknowledgement, while the warning above counts any
        // datagram. A client that sends only unreadable ones is therefore still given up.
        if (t - lastValidAck_ > DeadAfter) {
            ZLOG(sLog, 3, u"%s: Killing the VIS since we aren't getting acks any more\n", name_.c_str());
            if (owner_ != nullptr)
                owner_->onVisDead(this);
            // Returns without touching a member or scheduling a tick, in case the owner deleted
            // the session during the call.
            return;
        }
        // This drains the bucket and can make the connection danim due, so it comes before
        // sendDups.
        connectionTick(t);
        // Audibility comes after visibility in the same pass and uses its results.
        if (t - lastVisibilityPass_ >= 1.0) {
            lastVisibilityPass_ = t;
            calculateVisibility();
            maybeRequestIgnoreGroup();
            updateAudibility();
        }
        // The dummies only queue records and danims, so polling them before sendDups lets them
        // leave in this tick.
        if (dummiesEnabled_ && clientAddr_ != 0 && t - lastDummyPoll_ >= 0.5) {
            lastDummyPoll_ = t;
            pollDummies();
        }
        if (clientAddr_ != 0)
            sendDups();
        // The small tolerance keeps a sum of ticks that falls just short of the interval from
        // costing one more tick.
        if (t - lastSettingsRead_ >= SettingsInterval - 1e-9)
            readSettings(t);
        if (t - lastVoiceCheck_ >= VoiceCheckInterval - 1e-9)
            checkVoiceActivity(t);
        maybeSampleConnection(t);
        // The next tick is counted from the end of this one, so slow work stretches the interval
        // and ticks do not pile up.
        eventId_ = queue_->addEventWithDelay(&tick_, EventInterval);
    }

    // ---- The pilot's ignore group

    // Once per visibility pass while the group is neither joined nor asked for: the countdown runs
    // down and then asks the group manager.
    void maybeRequestIgnoreGroup()
    {
        if (groups_ == nullptr || pilot_ == 0 || ignoreGroup_ != nullptr || ignoreRequest_ != nullptr)
            return;
        // Starts at 0, so the first pass asks at once. After a failure it is set to 600, which is
        // about ten minutes at one pass a second.
        if (--ignoreCountdown_ > 0)
            return;
        WChar name[GroupNameMaxLength];
        GenerateIgnoreGroupName(pilot_, name);
        // The request is stored before it is started, because a completion during startRequest
        // clears the member, and storing it afterwards would bring back a finished request.
        ignoreRequest_ = groups_->getGroupByName(name, pilot_, this);
        if (ignoreRequest_ != nullptr)
            ignoreRequest_->startRequest();
    }

    void onCreateGroupComplete(PixRequest*, PixGroup*) override {}
    void onRemoveGroupComplete(PixRequest*) override {}
    void onGetGroupComplete(PixRequest*, PixGroup* group) override
    {
        ignoreRequest_ = nullptr;
        ignoreGroup_ = group;
        // This registration is what brings the removed and stopped callbacks, which clear the
        // pointer when the group goes away.
        if (group != nullptr)
            group->addGroupUser(this);
        else
            ignoreCountdown_ = 600;
    }
    StringId requesterName() override { return StringId(u"Vis"); }
    void onGroupManagerRequestError(PixRequest*, const WChar* text) override
    {
        ZLOG(sLog, 3, u"tag=7bd64ff2 Vis::onGroupManagerRequestError: %s\n", text != nullptr ? text : u"");
        ignoreRequest_ = nullptr;
        ignoreCountdown_ = 600;
    }
    // Members are asked for as they are; a group that went away is asked for again, soon when it
    // only stopped, much later when it was removed.
    void onMemberAdded(PixGroup*, u64) override {}
    void onMemberRemoved(PixGroup*, u64) override {}
    void onGroupRemoved(PixGroup* group, u64) override { leaveIgnoreGroup(group, 600); }
    void onGroupStopped(PixGroup* group, u64) override { leaveIgnoreGroup(group, 10); }
    void leaveIgnoreGroup(PixGroup* group, int countdown)
    {
        // A callback for a group the session no longer uses is ignored.
        if (group != ignoreGroup_ || group == nullptr)
            return;
        group->removeGroupUser(this);
        ignoreGroup_ = nullptr;
        ignoreCountdown_ = countdown;
    }
    bool ignores(u64 speaker) { return ignoreGroup_ != nullptr && ignoreGroup_->isMember(speaker); }

    // ---- Settings and the repair bracket

    void readSettings(double t)
    {
        lastSettingsRead_ = t;
        if (settings_ == nullptr)
            return;
        bracketPeriod_ = settings_->doubleVariable(StringId(u"rovivRepairBracketPeriod"), 60.0);
        bracketMax_ = static_cast<int>(settings_->integerVariable(StringId(u"rovivRepairBracketMax"), 10));
        ZLOG(sLog, 5, u"%s: Vis rovivRepairBracket period = %lf seconds ; max = %d\n", name_.c_str(), bracketPeriod_,
             bracketMax_);
        // Three units are added before squaring, so the default of 20 gives 23 * 23 = 529. canHear
        // can then compare squared distances and needs no root.
        const double audible = settings_->doubleVariable(StringId(u"voiceAudibleDistance"), 20.0);
        audibleRadiusSquared_ = (audible + 3) * (audible + 3);
    }

    // A client-computed record of the pilot's own (code below 16) was asked for again.
    void countPilotRepair(double t)
    {
        // A bracket begins with the first request after the last one ran out, and that request
        // counts as 1. With a period of 60 and a maximum of 10, the eleventh request within 60
        // seconds warns, once. The total is logged when the next bracket begins.
        if (t - bracketStart_ > bracketPeriod_) {
            if (bracketWarned_)
                ZLOG(sLog, 3, u"%s: we resent a total of %lu cc dasps in this last period\n", name_.c_str(),
                     static_cast<ULL>(bracketCount_));
            bracketStart_ = t;
            bracketCount_ = 1;
            bracketWarned_ = false;
            return;
        }
        ++bracketCount_;
        if (bracketCount_ > static_cast<u64>(std::max(bracketMax_, 0)) && !bracketWarned_) {
            ZLOG(sLog, 3, u"%s: we have resent %lu cc dasps recently, client might be having problems\n", name_.c_str(),
                 static_cast<ULL>(bracketCount_));
            bracketWarned_ = true;
        }
    }

    // ---- Facts

    void sendFact(const RegisteredFactData* type, const double* position, PoxHttpQuery* query)
    {
        // The fact interface takes single precision, which is fine enough for a place in a report.
        const float at[3] = {static_cast<float>(position[0]), static_cast<float>(position[1]),
                             static_cast<float>(position[2])};
        // The query stays the caller's, and each caller deletes it after this returns.
        facts_->sendRegisteredFact(type, pilot_, at, now(), query);
    }

    u32 hostIndex() const { return hostId_ != 0 ? HostIdHostIndex(hostId_) : 0; }

    void sendSessionStatsFact()
    {
        if (facts_ == nullptr)
            return;
        PoxHttpQuery* query = NewHttpQuery();
        query->setNumericValue(u"host", hostIndex(), false);
        query->setNumericValue(u"pktsSent", stats_.pktsSent, false);
        query->setNumericValue(u"pktsReceived", stats_.pktsReceived, false);
        query->setNumericValue(u"dupsAcked", stats_.dupsAcked, false);
        // A session that never started has no start time, and its duration is given as 0.
        query->setNumericValue(u"duration", startTime_ > 0 ? static_cast<u64>(now() - startTime_) : 0, false);
        const double zero[3] = {0, 0, 0};
        sendFact(SessionStatsFact, pilotKnown_ ? pilotPos_ : zero, query);
        query->deleteMe();
    }

    // Every quarter second: a quarter with voice lengthens the run; the first without ends it and
    // reports it with the listeners of the moment.
    void checkVoiceActivity(double t)
    {
        // Voice since the previous check makes the quarter active. The comparison has to come
        // before lastVoiceCheck_ moves on.
        const bool active = lastVoice_ > lastVoiceCheck_;
        lastVoiceCheck_ = t;
        if (active) {
            ++voiceQuarters_;
            return;
        }
        if (voiceQuarters_ == 0)
            return;
        // The count is taken and cleared before the early return, so a run also ends when there is
        // nobody to report it to. Eight active quarters are reported as 2.00 seconds.
        const u32 quarters = voiceQuarters_;
        voiceQuarters_ = 0;
        if (facts_ == nullptr || pilot_ == 0)
            return;
        PoxHttpQuery* query = NewHttpQuery();
        SetFormattedValue(query, u"duration", "%.2f", quarters * VoiceCheckInterval);
        query->setSignedNumericValue(u"type", voiceKind_, false);
        const int listeners = std::min(audible_.size(), VoiceFactListeners);
        for (int i = 0; i < listeners; ++i) {
            const std::string key = "listener" + std::to_string(i);
            query->setNumericValue(std::u16string(key.begin(), key.end()).c_str(), audible_.doidAt(i), false);
        }
        sendFact(VoiceSendFact, voicePos_, query);
        query->deleteMe();
    }

    // With a pilot and outside a call: a connection sample 30 s after the previous one for the
    // first two, 60 s for the third, 180 s afterwards.
    void maybeSampleConnection(double t)
    {
        // The sample's start does not move during a call, so the first sample after it covers the
        // whole call.
        if (pilot_ == 0 || callId_ != 0)
            return;
        // From the start of the session the samples fall at about 30, 60, 120 and 300 seconds, and
        // then every 180.
        const double interval = samplesSent_ < 2 ? 30.0 : samplesSent_ == 2 ? 60.0 : 180.0;
        if (t - sampleStart_ < interval - 1e-9)
            return;
        const u32 duration = static_cast<u32>(t - sampleStart_);
        const u32 age = static_cast<u32>(t - startTime_);
        ZLOG(sLog, 4, u"%s - sample duration=%u s, age=%u s, weight=%0.2f, limit=%u B/s, bytes=%u, pkts=%u, lost=%u, rtt=%0.3f\n",
             name_.c_str(), duration, age, viewWeight_, bandwidthLimit_, static_cast<u32>(sampleBytes_),
             static_cast<u32>(samplePkts_), static_cast<u32>(sampleLost_), meanRtt_);
        if (facts_ != nullptr) {
            PoxHttpQuery* query = NewHttpQuery();
            query->setNumericValue(u"host", hostIndex(), false);
            query->setNumericValue(u"sampDur", duration, false);
            query->setNumericValue(u"connDur", age, false);
            SetFormattedValue(query, u"weight", "%0.2f", viewWeight_);
            query->setNumericValue(u"bwLimit", bandwidthLimit_, false);
            query->setNumericValue(u"bytes", sampleBytes_, false);
            query->setNumericValue(u"pkts", samplePkts_, false);
            query->setNumericValue(u"lost", sampleLost_, false);
            SetFormattedValue(query, u"rtt", "%0.3f", meanRtt_);
            const double zero[3] = {0, 0, 0};
            sendFact(ConnFact, pilotKnown_ ? pilotPos_ : zero, query);
            query->deleteMe();
        }
        ++samplesSent_;
        sampleStart_ = t;
        sampleBytes_ = samplePkts_ = sampleLost_ = 0;
    }

    // ---- Records

    VisDiraInfo* findDiraInfo(u64 doid, bool create)
    {
        // Calls for the same object tend to follow one another, as one dup leads to several
        // look-ups, so the last result is tried before the table.
        if (last_ != nullptr && last_->doid == doid)
            return last_;
        // Records are also reached by pointer from last_, the visible lists and the pending
        // events, so the table has to leave them at their address when it grows.
        if (VisDiraInfo* found = dira_.find(doid))
            return last_ = found;
        if (!create)
            return nullptr;
        auto d = std::make_unique<VisDiraInfo>();
        d->vis = this;
        d->doid = doid;
        // In a session with a pilot the records are fetched when the object first becomes visible.
        // Without one nothing is fetched and whatever arrives is queued.
        d->pushed = pilot_ == 0;
        // Nothing decides visibility without a directory or a viewing host: the static record does.
        d->calculatedVisibility = directory_ == nullptr && viewHost_ == 0;
        ZLOG(sLog, 6, u"%s: findDiraInfo: created VisDiraInfo for doid %llu\n", name_.c_str(), static_cast<ULL>(doid));
        const int growths = dira_.collisionGrowths();
        last_ = dira_.insert(doid, std::move(d));
        if (dira_.collisionGrowths() != growths)
            ZLOG(sLog, 1, u"New table has more collision than old table! (width_ %d depth_ %d nuWidth %d nuDepth %d)\n",
                 static_cast<int>(dira_.width() / 2), static_cast<int>(VisDoidTable<VisDiraInfo>::Depth),
                 static_cast<int>(dira_.width()), static_cast<int>(VisDoidTable<VisDiraInfo>::Depth));
        // Called after the insert, since the new object has to be found by those waiting for it.
        adoptOrphansOf(doid);
        return last_;
    }

    void eraseDiraInfo(VisDiraInfo& d)
    {
        // The visible list, the linker list and the event refer to this record, so each is cleaned
        // before the record is destroyed.
        leaveVisibleList(d);
        d.links.clear();
        // With its links emptied, this call takes the object off the pilot's linker list.
        notePilotLink(d);
        cancelTimeout(d);
        if (d.dummySlot >= 0)
            freeSlot(d.dummySlot);
        // This comes after freeSlot, which looks the object up and so puts it back into the cache.
        if (last_ == &d)
            last_ = nullptr;
        dira_.erase(d.doid);
    }

    void cancelTimeout(VisDiraInfo& d)
    {
        if (d.visibilityTimeoutEventId != ~0u && queue_ != nullptr)
            queue_->removeEvent(d.visibilityTimeoutEventId);
        d.visibilityTimeoutEventId = ~0u;
    }

    void onVisibilityTimeout(VisDiraInfo& d)
    {
        // The event has fired, so the id is dropped and must not be removed from the queue later.
        d.visibilityTimeoutEventId = ~0u;
        ZLOG(sLog, 5, u"%s: VisDiraInfo::onEvent: doid %llu, making invisible, oldVisible = %d\n", name_.c_str(),
             static_cast<ULL>(d.doid), d.visible ? 1 : 0);
        d.calculatedVisibility = false;
        updateVisibility(d);
    }

    void updateVisibility(VisDiraInfo& d)
    {
        const bool v = d.daspVisibility && d.calculatedVisibility;
        // Only a change does anything, so callers may call this after any step that might have
        // altered one of the two flags.
        if (v == d.visible)
            return;
        if (v)
            goVisible(d);
        else
            goInvisible(d);
    }

    // ---- Positions through carriers

    // Records carried by a doid the session did not know yet wait here until it comes.
    void adoptOrphansOf(u64 carrier)
    {
        // An entry is taken off by moving the last one into its place, so the index does not
        // advance in that case; otherwise the moved entry would be skipped.
        for (size_t i = 0; i < orphans_.size();) {
            // Uses the table directly and not findDiraInfo, because that would change last_, which
            // the caller returns right after this.
            VisDiraInfo* orphan = dira_.find(orphans_[i]);
            if (orphan == nullptr || orphan->carrier != carrier) {
                // Gone, or carried by something else now.
                if (orphan == nullptr || orphan->carrier == 0) {
                    orphans_[i] = orphans_.back();
                    orphans_.pop_back();
                } else {
                    ++i;
                }
                continue;
            }
            ZLOG(sLog, 5, u"%s: Vis Orphan %lld is adopted by %lld\n", name_.c_str(), static_cast<LL>(orphans_[i]),
                 static_cast<LL>(carrier));
            orphans_[i] = orphans_.back();
            orphans_.pop_back();
        }
    }

    // Where a record is: its global position, or for a carried record its carrier's, through at
    // most 10 carriers. False when unknown.
    bool positionOf(const VisDiraInfo& d, double* out)
    {
        // Walks from the object up to the first one that is not carried and takes that one's
        // global position. The fixed number of steps also ends a circle of carriers, which then
        // counts as unknown.
        const VisDiraInfo* at = &d;
        for (int step = 0; step <= 10; ++step) {
            if (at->localInitialized && at->carrier != 0) {
                at = findDiraInfo(at->carrier, false);
                if (at == nullptr)
                    return false;
                continue;
            }
            // A local record without a carrier does not help here: the object's own global record
            // is needed.
            if (!at->globalInitialized)
                return false;
            std::memcpy(out, at->position, 3 * sizeof(double));
            return true;
        }
        return false;
    }

    // Whether carrier carries d, directly or through other carriers (at most 10).
    // Whether a record stands in this host's sector; without a sector map every placed record does.
    bool diraInSector(u64 doid)
    {
        VisDiraInfo* d = findDiraInfo(doid, false);
        double at[3];
        if (d == nullptr || !positionOf(*d, at)) {
            ZLOG(sLog, 5, u"%s::diraInSector: unable to find pos of %llu, so not in sector\n", name_.c_str(),
                 static_cast<ULL>(doid));
            return false;
        }
        if (sectorMap_ == nullptr)
            return true;
        PiSector* mine = hostId_ != 0 ? sectorMap_->sectorForHost(hostId_) : nullptr;
        // The search starts at this host's sector, and the object is inside only when the answer
        // is that same sector.
        if (mine == nullptr || mine->sectorForPos(Triple(at[0], at[1], at[2])) != mine) {
            ZLOG(sLog, 5, u"%s::diraInSector: %llu isn't in primary sector, so not in sector\n", name_.c_str(),
                 static_cast<ULL>(doid));
            return false;
        }
        return true;
    }

    bool carriedBy(const VisDiraInfo& d, u64 carrier)
    {
        const VisDiraInfo* at = &d;
        // A direct carrier is found in the first step. With a pilot that carries a bag that
        // carries a key, the key is found in the second.
        for (int step = 0; step < 10 && at->localInitialized && at->carrier != 0; ++step) {
            if (at->carrier == carrier)
                return true;
            at = findDiraInfo(at->carrier, false);
            if (at == nullptr)
                return false;
        }
        return false;
    }

    void refreshPilotPosition()
    {
        VisDiraInfo* p = pilot_ != 0 ? findDiraInfo(pilot_, false) : nullptr;
        double at[3];
        // When the position cannot be found, the last one stays in use. pilotKnown_ turns false
        // only when the pilot goes invisible.
        if (p != nullptr && positionOf(*p, at)) {
            std::memcpy(pilotPos_, at, sizeof pilotPos_);
            pilotKnown_ = true;
        }
    }

    // The records whose links name the pilot.
    void notePilotLink(const VisDiraInfo& d)
    {
        // Brings the list in line with the object's present links, in either direction, so it can
        // be called after any change and adds no duplicates.
        const bool links = std::find(d.links.begin(), d.links.end(), pilot_) != d.links.end();
        auto it = std::find(pilotLinkers_.begin(), pilotLinkers_.end(), d.doid);
        if (links && it == pilotLinkers_.end())
            pilotLinkers_.push_back(d.doid);
        else if (!links && it != pilotLinkers_.end())
            pilotLinkers_.erase(it);
    }

    // Visible records the pilot carries hidden (its inventory, in the connection danim).
    u32 carriedAndHiddenByPilot()
    {
        u32 n = 0;
        for (const auto& list : visibleByClass_)
            for (const VisDiraInfo* d : list)
                n += d->localInitialized && d->localKind == 3 && d->carrier == pilot_ && pilot_ != 0;
        return std::min<u32>(n, 65535);
    }

    // The visible records of each class, kept as records go visible, invisible or change class.
    void joinVisibleList(VisDiraInfo& d)
    {
        if (d.visibleSlot >= 0)
            return;
        std::vector<VisDiraInfo*>& list = visibleByClass_[d.visClass & 15];
        // The slot is remembered so that leaving the list needs no search.
        d.visibleSlot = static_cast<int>(list.size());
        list.push_back(&d);
    }
    void leaveVisibleList(VisDiraInfo& d)
    {
        if (d.visibleSlot < 0)
            return;
        // The list is found through visClass, so an object has to leave before its class changes
        // and join again afterwards, as addDasp does.
        std::vector<VisDiraInfo*>& list = visibleByClass_[d.visClass & 15];
        VisDiraInfo* last = list.back();
        // The last entry takes the freed place, which keeps removal constant in time but not the
        // order. When the object is itself the last, it is moved onto itself, and the final step
        // still marks it as outside.
        list[static_cast<size_t>(d.visibleSlot)] = last;
        last->visibleSlot = d.visibleSlot;
        list.pop_back();
        d.visibleSlot = -1;
    }

    void goVisible(VisDiraInfo& d)
    {
        ZLOG(sLog, 5, u"%s: goVisible: doid %llu\n", name_.c_str(), static_cast<ULL>(d.doid));
        d.visible = true;
        joinVisibleList(d);
        const bool first = !d.pushed;
        d.pushed = true;
        // The static record is queued first. The others get the same computed priority, so the
        // order number lets the client hear of the object before its details. visible has to be
        // true by now, or the record would go out as a notice that the object left.
        resendStatic(d);
        // What went out during an earlier visible time no longer counts.
        for (VCCDaspInfo& c : d.ccDasps)
            c.sentSinceGoVisible = false;
        for (auto& kv : d.states) {
            VisDaspState& s = *kv.second;
            if (s.code == 0)
                continue;
            // Records the client already acknowledged in their newest version are not sent again.
            if (s.wasDropped || s.ackedVersion != s.version) {
                s.wasDropped = false;
                // enqueue leaves an entry that already waits as it is, and may also refuse. So a
                // record is counted only when this call really put it into the queue.
                const bool was = s.inUnsentQueue;
                enqueue(d, s, false, false, ComputedPriority);
                if (!was && s.inUnsentQueue && !s.notSentSinceGoVisible) {
                    s.notSentSinceGoVisible = true;
                    ++d.daspsRemainingFromGoVisible;
                }
            }
        }
        // The first time, the source is asked for the object's full set, which comes in through
        // receiveDup.
        if (first && source_ != nullptr)
            source_->sendDoidDaspsToSink(d.doid, this, false);
        // With nothing to wait for, the danims saved so far can go now; otherwise the last counted
        // record triggers them.
        if (d.daspsRemainingFromGoVisible == 0)
            sendSavedDanims(d);
    }

    void goInvisible(VisDiraInfo& d)
    {
        ZLOG(sLog, 5, u"%s: goInvisible: doid %llu\n", name_.c_str(), static_cast<ULL>(d.doid));
        d.visible = false;
        leaveVisibleList(d);
        if (d.doid == pilot_)
            pilotKnown_ = false;
        // visible is already false here, which is how nextDasp knows to send the short notice in
        // place of the record.
        resendStatic(d);
    }

    void resendStatic(VisDiraInfo& d)
    {
        VisDaspState* s = d.state(0);
        // Explicit and forced, so the static record passes the rules that hold back other records.
        // An entry already waiting is still not doubled.
        if (s != nullptr && s->record != nullptr)
            enqueue(d, *s, true, true, ComputedPriority);
    }

    void addDasp(u64 doid, u32 code, PiTbufBlock* record, u32 distType)
    {
        if (distType == DistTypeNull) {
            record->release(TBUF_HERE);
            return;
        }
        DobStandardDasp r{};
        bool standard = false;
        // Codes 0 to 13 have a known layout and are decoded. Codes 3 and 4 may fail to decode and
        // are stored all the same; the others of this range are dropped then.
        if (code <= 13) {
            unsigned consumed = 0;
            standard = DobStandardDaspDemarshal(record->roData(), record->length(), &r, &consumed) == Ok;
            if (!standard && code != 0 && IsStandardCode(code)) {
                ZLOG(sLog, 3, u"%s: addDasp: unable to demarshal standard dasp, dropping\n", name_.c_str());
                record->release(TBUF_HERE);
                return;
            }
            if (code == 0 && !standard) {
                ZLOG(sLog, 3, u"%s: addDasp: unable to pre-demarshal static dasp for %lld; dropping\n", name_.c_str(),
                     static_cast<LL>(doid));
                record->release(TBUF_HERE);
                return;
            }
            // An object the session never had needs no deletion, and creating a record just to
            // remove it would leave something waiting for an acknowledgement.
            if (code == 0 && VisIsDeadClide(r.dStatic.clide) && findDiraInfo(doid, false) == nullptr) {
                ZLOG(sLog, 4, u"%s: received deletion static dasp for unknown doid %lld; dropping\n", name_.c_str(),
                     static_cast<LL>(doid));
                record->release(TBUF_HERE);
                return;
            }
        }
        VisDiraInfo& d = *findDiraInfo(doid, true);
        // The old value is kept to notice below whether the static record removed the object or
        // brought it back.
        const bool wasZombie = d.zombie;
        if (standard) {
            switch (code) {
            case 0:
                // leaveVisibleList finds the list by the class, so the object leaves under the old
                // one and joins under the new one.
                if (d.visible)
                    leaveVisibleList(d);
                d.visClass = static_cast<int>(r.dStatic.visClass & 15);
                if (d.visible)
                    joinVisibleList(d);
                maybeUpdateKnownVisClasses(d.visClass);
                // These two classes do not wait for a decision. Only the flag is set here;
                // updateVisibility runs further down, after the record is stored.
                if ((d.visClass == 9 || d.visClass == 13) && !d.calculatedVisibility) {
                    cancelTimeout(d);
                    d.calculatedVisibility = true;
                }
                d.userUploaded = r.dStatic.isUuDob != 0;
                d.owningHost = r.dStatic.path.count > 0 ? ZivozHostId(r.dStatic.path.host[0]) : 0;
                d.daspVisibility = r.dStatic.visible != 0 && !VisIsDeadClide(r.dStatic.clide) && pathAllows(r.dStatic.path);
                if (!d.daspVisibility) {
                    d.zombie = true;
                    d.corpse = VisIsCorpseClide(r.dStatic.clide);
                } else {
                    d.zombie = false;
                }
                break;
            case 1: {
                // Spherical to Cartesian, with theta as the angle round the axis and phi as the
                // height above the equator, both in degrees. A radius of 100 with theta 90 and phi
                // 0 gives about 0, 100, 0.
                const double rr = r.global.globalPos.r;
                const double th = r.global.globalPos.theta * std::numbers::pi / 180.0;
                const double ph = r.global.globalPos.phi * std::numbers::pi / 180.0;
                d.position[0] = rr * std::cos(ph) * std::cos(th);
                d.position[1] = rr * std::cos(ph) * std::sin(th);
                d.position[2] = rr * std::sin(ph);
                d.globalInitialized = true;
                break;
            }
            case 2: {
                d.localInitialized = true;
                d.localKind = static_cast<int>(r.local.posMode);
                // Only kinds 2 and 3 name a carrier, each in its own field. Any other kind clears
                // it, which is how an object is put down.
                d.carrier = d.localKind == 2 ? r.local.carriedAndOut : d.localKind == 3 ? r.local.carriedAndHidden : 0;
                // A carrier may arrive after what it carries, so the object is noted and taken off
                // the list when the carrier comes.
                if (d.carrier != 0 && findDiraInfo(d.carrier, false) == nullptr)
                    orphans_.push_back(d.doid);
                break;
            }
            case 10:
                if (pilot_ == 0)
                    break;
                d.links.clear();
                // The count is received data, so the loop also stops at 31 entries.
                for (u32 i = 0; i < r.doidLinks.numDoids && i < 31; ++i)
                    d.links.push_back(r.doidLinks.doids[i].doid);
                notePilotLink(d);
                break;
            case 6:
                d.privilegebits = r.privileges.privilegebits;
                break;
            case 8: {
                const DobStandardDaspNetLod& n = r.netLod;
                // Only the state and the colours make a slot's look out of date. The heading
                // travels with the position updates and needs no new look.
                bool changed = n.objectState != d.objectState || n.numColors != d.numColors;
                for (u32 i = 0; i < n.numColors && i < 7; ++i)
                    changed = changed || n.colors[i] != d.colors[i];
                d.heading = n.heading;
                d.objectState = n.objectState;
                d.numColors = std::min<u32>(n.numColors, 7);
                std::copy(n.colors, n.colors + d.numColors, d.colors);
                // The old type index stays, so a look that takes the object away can still be
                // written.
                if (n.typeIndex == 63) {
                    d.hasVisual = false;
                } else {
                    d.typeIndex = n.typeIndex;
                    d.hasVisual = true;
                }
                if (changed && d.dummySlot >= 0)
                    slots_[d.dummySlot].dirty = true;
                break;
            }
            case 12:
                d.physicsRadius = r.boundingSphere.physicsRadius;
                break;
            default:
                break;
            }
            // These are the codes that can change a position, a radius or the static flags. The
            // pilot's position is refreshed first, since the object may be the pilot or something
            // that carries it.
            if (code == 0 || code == 1 || code == 2 || code == 12) {
                refreshPilotPosition();
                maybeChangeCalculatedVisibility(d);
            }
            // This comes after the path has been used for the owner and the visibility, because
            // the call can empty or extend it.
            if (code == 0)
                record = staticRecordToSend(r, record);
}
        // Whether the object was removed or came back, the records counted for its earlier
        // appearance no longer matter, and a count left standing would hold back its danims.
        if (wasZombie != d.zombie) {
            for (auto& kv : d.states)
                kv.second->notSentSinceGoVisible = false;
            d.daspsRemainingFromGoVisible = 0;
        }
        auto& slot = d.states[code];
        if (!slot)
            slot = NewVisDaspState();
        VisDaspState& s = *slot;
        s.code = code;
        // An entry that already waits in the queue stays valid, because it names the state, and
        // nextDasp reads the record only when it sends it.
        Release(s.record);
        s.record = record;
        ++s.version;
        if (s.inUnsentQueue && s.distType != distType && distType == DistTypeSs && !sendSs_) {
            ZLOG(sLog, 5, u"%s: addDasp: removing doid %llu daspCode %d from unsent queue due to change in DaspDistType\n",
                 name_.c_str(), static_cast<ULL>(doid), static_cast<int>(code));
            // Clearing the flag cancels the entry; it is skipped when it comes to the top of the
            // heap.
            s.inUnsentQueue = false;
        }
        s.distType = distType;
        // Runs after the new record is stored, because going visible or invisible queues the
        // stored static record.
        if (code == 0)
            updateVisibility(d);
        if (!d.pushed)
            return;
        // The visibility did not change, so updateVisibility queued nothing, yet the client has to
        // learn of the removal or return.
        if (code == 0 && wasZombie != d.zombie && !d.visible)
            resendStatic(d);
        enqueue(d, s, false, false, ComputedPriority);
    }

    void addDanim(u64 doid, u32 code, PiTbufBlock* danim, u32 distType)
    {
        // This danim concerns only the client whose pilot it names.
        if (code == DanimCodeMigrationAdvisory && doid != pilot_) {
            danim->release(TBUF_HERE);
            return;
        }
        VisDiraInfo* d = findDiraInfo(doid, false);
        if (d == nullptr) {
            danim->release(TBUF_HERE);
            return;
        }
        // While invisible, or while its first records are still waiting, the object's danims are
        // kept and sent once those are out.
        if (!d->visible || d->daspsRemainingFromGoVisible != 0) {
            saveDanim(*d, code, danim, distType);
            return;
        }
        queueDanim(*d, code, danim, distType, now());
    }

    void queueDanim(VisDiraInfo& d, u32 code, PiTbufBlock* danim, u32 distType, double time)
    {
        // An item of this distribution type is sent only when option 2 is on, as enqueue does for
        // dasps.
        if (distType == DistTypeSs && !sendSs_) {
            danim->release(TBUF_HERE);
            return;
        }
        VisUnsentDup u;
        u.kind = TvpItemDanim;
        u.doid = d.doid;
        u.code = code;
        u.data = danim;
        u.enqueueTime = time;
        u.order = order_++;
        // The pilot's own danims have a queue to themselves, which is served before the two
        // others.
        if (d.doid == pilot_) {
            u.priority = -2.5f;
            high_.push(u);
        } else {
            u.priority = priority(d, true);
            danims_.push(u);
        }
    }

    void saveDanim(VisDiraInfo& d, u32 code, PiTbufBlock* danim, u32 distType)
    {
        const double t = now();
        // Danims that are too old are released first, so that the ring holds only what could still
        // be sent.
        for (SavedDanim& s : d.saved)
            if (s.danim != nullptr && t - s.time > SavedDanimLife)
                Release(s.danim);
        SavedDanim& slot = d.saved[d.savedWrite];
        if (slot.danim != nullptr && slot.code == DanimCodeMigrationAdvisory)
            ZLOG(sLog, 4, u"%s: saveDanim: discarding old MigrationAdvisory danim for doid %llu since we have no more room\n",
                 name_.c_str(), static_cast<ULL>(d.doid));
        // The slot at the write position is the oldest, so with ten danims saved the eleventh
        // replaces the first.
        Release(slot.danim);
        slot = SavedDanim{t, danim, code, distType};
        d.savedWrite = (d.savedWrite + 1) % SavedDanimSlots;
    }

    void sendSavedDanims(VisDiraInfo& d)
    {
        bool any = false;
        const double t = now();
        for (int i = 0; i < SavedDanimSlots; ++i) {
            // Starting at the write position goes through the ring from the oldest to the newest,
            // which keeps the danims in the order they came.
            SavedDanim& s = d.saved[(d.savedWrite + i) % SavedDanimSlots];
            if (s.danim == nullptr)
                continue;
            if (t - s.time > SavedDanimLife) {
                Release(s.danim);
                continue;
            }
            if (!any)
                ZLOG(sLog, 5, u"%s: sendSavedDanims: doid %llu\n", name_.c_str(), static_cast<ULL>(d.doid));
            any = true;
            PiTbufBlock* b = s.danim;
            // The hold moves on to the queue, so the slot is cleared and the same danim cannot be
            // released twice.
            s.danim = nullptr;
            queueDanim(d, s.code, b, s.distType, s.time);
        }
    }

    float priority(const VisDiraInfo& d, bool danim)
    {
        // The pilot's own records go before those of other objects. At -4 they come just behind
        // their own binding, which announce queues at -4.1.
        if (pilot_ != 0 && d.doid == pilot_)
            return danim ? -2.5f : -4.0f;
        double dist;
        double extra = 0;
        double at[3];
        // Without the pilot's position there is no distance, and a middle value stands in:
        // priority 2 for class 13 and 3 for the rest.
        if (!pilotKnown_)
            dist = d.visClass == 13 ? 20 : 30;
        else if (!positionOf(d, at))
            dist = 30;
        else {
            const double dx = at[0] - pilotPos_[0];
            const double dy = at[1] - pilotPos_[1];
            const double dz = at[2] - pilotPos_[2];
            // Measured from the object's surface, so a large object counts as near early. An
            // object 50 away with radius 1 gives 49 and priority 4.9, and inside the radius the
            // distance is 0.
            dist = std::max(0.0, std::sqrt(dx * dx + dy * dy + dz * dz) - d.physicsRadius);
        }
        // These go last: a distance of 300 gives 30, and the extra 10 makes it about 40, behind
        // each object ranked by distance alone.
        if (pilot_ != 0 && !serverSize_ && d.userUploaded) {
            extra = 10;
            dist = 300;
        }
        if (dist >= 300) {
            const u64 x = d.doid;
            // Beyond 300 the distance no longer matters. The folded doid adds less than 0.1 to it,
            // so such objects get different but steady priorities between 30 and 30.01.
            const u32 words = static_cast<u32>((x ^ (x >> 16) ^ (x >> 32) ^ (x >> 48)) & 0xFFFF);
            dist = 300 + words / 655360.0;
        }
        return static_cast<float>(dist / 10 + extra);
    }

    // The maybe-send rule for one state.
    void enqueue(VisDiraInfo& d, VisDaspState& s, bool explicitFlag, bool force, float prio)
    {
        // One valid entry per state is enough, since it will send whatever record is newest by
        // then.
        if (s.inUnsentQueue)
            return;
        // The static record is excepted, because it is what tells the client that the object has
        // left.
        if (!d.visible && s.code != 0)
            return;
        if (s.distType == DistTypeSs && !sendSs_)
            return;
        const bool cc = s.distType == DistTypeCc && !ccAsOrdinary_;
        // Remembers the code for sendDigests, which offers the client digests of such records in
        // place of the records themselves.
        if (cc && !explicitFlag && s.sendNextCcCount == 0)
            noteCcDasp(d, s.code);
        // With option 4 off, the first version of such a record is left out until the client asks
        // for it.
        if (s.distType == DistTypeUu && !sendUuFirst_ && !explicitFlag && s.version == 1)
            return;
        if (d.zombie && s.code != 0)
            return;
        if (cc) {
            // The record was withheld before, so this is a repair. Unless forced, a record the
            // client never acknowledged needs the count to have reached 3. The priority of -2 puts
            // the repair before ordinary objects.
            if (s.sendNextCcCount != 0) {
                if (!force && !s.everAcked && s.sendNextCcCount != 3)
                    return;
                prio = -2.0f;
                ZLOG(sLog, 5, u"%s: sending CC repair: now=%lld, daspTime=%lld\n", name_.c_str(),
                     static_cast<LL>(now() * 30), static_cast<LL>(now() * 30));
            }
        } else {
            s.wasExplicitlyRequested = explicitFlag;
        }
        VisUnsentDup u;
        u.kind = TvpItemDasp;
        u.doid = d.doid;
        u.code = s.code;
        u.version = s.version;
        u.priority = prio == ComputedPriority ? priority(d, false) : prio;
        u.order = order_++;
        u.enqueueTime = now();
        s.inUnsentQueue = true;
        // Remembers which entry is the valid one; older entries for this state may still be in the
        // heap.
        s.unsentVersion = s.version;
        // Shown on the status pages. It only rises, hence approximate.
        d.approximateMaxEnqueuedPriority = std::max(d.approximateMaxEnqueuedPriority, u.priority);
        dasps_.push(u);
    }

    static void noteCcDasp(VisDiraInfo& d, u32 code)
    {
        // Finds the place in the sorted list, so each code is entered once and the order holds
        // without sorting again.
        auto at = std::lower_bound(d.ccDasps.begin(), d.ccDasps.end(), code,
                                   [](const VCCDaspInfo& c, u32 k) { return c.code < k; });
        if (at == d.ccDasps.end() || at->code != code)
            at = d.ccDasps.insert(at, VCCDaspInfo{code, false});
        at->sentSinceGoVisible = true;
    }

    void pushControl(int tvpDoid, PiTbufBlock* data, float prio)
    {
        VisUnsentDup u;
        u.kind = TvpItemDasp;
        // Control records go to a fixed tvpDoid and belong to no object, so doid and code keep
        // their zero defaults. The caller's hold on data passes to the queue.
        u.controlDoid = tvpDoid;
        u.data = data;
        u.priority = prio;
        u.order = order_++;
        u.enqueueTime = now();
        dasps_.push(u);
    }

    // ---- Sending

    enum class Next
    {
        // Item: slot and sent are filled. Skip: the head was dropped or moved, or a binding was
        // queued for it, so the choice starts again. Stop: nothing more goes into this vdu now.
        Item,
        Skip,
        Stop
    };

    // The next item into slot (holdsData set with one hold for the vdu); false when nothing (more)
    // fits.
    bool getNextUnsentDup(TvpVduItem* slot, SentItem* sent, int room)
    {
        // The connection danim comes before the queues. It is made new for each attempt, so its
        // clock and figures are those of the moment of sending.
        if (connectionDanimDue_) {
            PiTbufBlock* b = makeConnectionStatsDanim();
            if (static_cast<int>(b->length()) > room) {
                b->release(TBUF_HERE);
                return false;
            }
            // Cleared only once the record fits; otherwise it stays due for the next vdu.
            connectionDanimDue_ = false;
            lastConnectionDanim_ = now();
            VisUnsentDup d;
            d.kind = TvpItemDanim;
            d.controlDoid = TvpDoidConnection;
            d.priority = -5;
            d.enqueueTime = now();
            fill(slot, sent, d, TvpDoidConnection, b);
            return true;
        }
        for (;;) {
            UnsentQueue* q = nullptr;
            // High-priority danims always go first. The other two queues share the rest by credit,
            // and either gets all of it when the other is empty.
            if (!high_.empty())
                q = &high_;
            else if (!danims_.empty() && (dasps_.empty() || danimCredit_ < danimsPerDasp_))
                q = &danims_;
            else if (!dasps_.empty())
                q = &dasps_;
            else
                return false;
            const Next n = q == &dasps_ ? nextDasp(slot, sent, room) : nextDanim(*q, slot, sent, room);
            if (n == Next::Stop)
                return false;
            if (n == Next::Item) {
                // A danim adds 1 to the credit and a dasp takes danimsPerDasp_ away. With a share
                // of 5, five danims go and then a dasp. With a share of 0.1, one danim is followed
                // by about ten dasps.
                if (q == &danims_)
                    danimCredit_ = std::min(danimCredit_ + 1, danimsPerDasp_ + 1);
                else if (q == &dasps_)
                    danimCredit_ = std::max(0.0, danimCredit_ - danimsPerDasp_);
                return true;
            }
        }
    }

    Next nextDanim(UnsentQueue& q, TvpVduItem* slot, SentItem* sent, int room)
    {
        const VisUnsentDup& head = q.top();
        // When the head does not fit, the vdu is closed and the danim stays first for the next
        // one; smaller ones behind it are not tried.
        if (static_cast<int>(head.data->length()) > room)
            return Next::Stop;
        // A digest describes one step of the clock, so it has an age limit of its own, longer than
        // that of other danims.
        if (head.controlDoid == TvpDoidDigest && now() - head.enqueueTime > DigestAgeLimit) {
            VisUnsentDup old = q.pop();
            ZLOG(sLog, 4, u"%s::getNextUnsentDup: not sending old digest dup because it would be ignored by client.\n",
                 name_.c_str());
            Release(old.data);
            return Next::Skip;
        }
        // The limit is 0.144 s. A late movement is worth less than the room it takes, so it is
        // dropped and counted.
        if (head.controlDoid != TvpDoidDigest && now() - head.enqueueTime > DanimAgeLimit) {
            VisUnsentDup old = q.pop();
            if (old.code == DanimCodeMigrationAdvisory)
                ZLOG(sLog, 4, u"%s: getNextUnsentDup: not sending old MigrationAdvisory danim for doid %llu\n",
                     name_.c_str(), static_cast<ULL>(old.doid));
            ++stats_.droppedDanims;
            Release(old.data);
            return Next::Skip;
        }
        int word = head.controlDoid;
        if (word < 0) {
            // An object's item names it by its tvpDoid and parity, so it needs an entry in the
            // table that is not marked as removed.
            const TvpDoidTableEntry* e = table_.findDoid(head.doid);
            if (e == nullptr || e->removed) {
                // The object has no number yet: its binding goes first.
                return announce(head.doid, room);
            }
            word = e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0);
        }
        VisUnsentDup d = q.pop();
        fill(slot, sent, d, static_cast<u16>(word), d.data);
        return Next::Item;
    }

    Next announce(u64 doid, int room)
    {
        // Checked before addDoid, which changes the table, so that no binding is made when the vdu
        // is nearly full.
        if (room < AnnouncementRoom)
            return Next::Stop;
        PiTbufBlock* a = nullptr;
        const TvpDoidTableEntry* e = table_.addDoid(doid, &a);
        // No number could be given. Stop leaves the object's item in its queue for a later vdu.
        if (e == nullptr || a == nullptr) {
            Release(a);
            return Next::Stop;
        }
        // The binding goes through the dasp queue ahead of the records that need it: -4.1 is just
        // before the pilot's own at -4, and -1 is before other objects, whose priorities start at
        // 0.
        pushControl(TvpDoidTableAssign, a, doid == pilot_ ? -4.1f : -1.0f);
        return Next::Skip;
    }

    void fill(TvpVduItem* slot, SentItem* sent, const VisUnsentDup& d, u16 word, PiTbufBlock* data)
    {
        slot->kind = d.kind;
        slot->doid = d.doid;
        slot->daspCode = static_cast<s32>(d.code);
        slot->priority = d.priority;
        slot->enqueueTime = d.enqueueTime;
        slot->itemWord = word;
        // The hold on data becomes the vdu's, or the caller's again when addItem refuses the slot.
        slot->data = data;
        slot->length = data->length();
        slot->holdsData = true;
        sent->doid = d.doid;
        sent->code = d.code;
        sent->version = d.version;
        sent->kind = d.kind;
        sent->controlDoid = d.controlDoid;
        // Marks the items counted in unackedStaticDasps; the acknowledgement and loss paths count
        // them down by this flag.
        sent->isStatic = d.kind == TvpItemDasp && d.controlDoid < 0 && d.code == 0;
    }

    Next nextDasp(TvpVduItem* slot, SentItem* sent, int room)
    {
        const VisUnsentDup& head = dasps_.top();
        if (head.controlDoid >= 0) {
            if (static_cast<int>(head.data->length()) > room)
                return Next::Stop;
            VisUnsentDup d = dasps_.pop();
            // The control record stays held by the sent list until acknowledged.
            d.data->hold();
            fill(slot, sent, d, static_cast<u16>(d.controlDoid), d.data);
            sent->control = d.data;
            return Next::Item;
        }
        VisDiraInfo* d = findDiraInfo(head.doid, false);
        VisDaspState* s = d != nullptr ? d->state(head.code) : nullptr;
        // The state behind the entry is gone. If the object itself is gone but the client still
        // has a number for it, the prepared deletion record is sent in its place.
        if (d == nullptr || s == nullptr || s->record == nullptr) {
            const VisUnsentDup gone = dasps_.pop();
            if (d == nullptr && gone.code == 0) {
                const TvpDoidTableEntry* e = table_.findDoid(gone.doid);
                if (e != nullptr && !e->removed) {
                    // The prepared record is shared by the whole session, so the vdu gets a hold
                    // of its own.
                    deletionDasp_->hold();
                    VisUnsentDup del = gone;
                    fill(slot, sent, del, static_cast<u16>(e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0)),
                         deletionDasp_);
                    return Next::Item;
                }
            }
            return Next::Skip;
        }
        if ((!d->visible && head.code != 0) || head.version != s->unsentVersion || !s->inUnsentQueue) {
            dasps_.pop();
            if (!d->visible && head.code != 0 && head.version == s->unsentVersion) {
                s->inUnsentQueue = false;
                if (s->notSentSinceGoVisible) {
                    s->notSentSinceGoVisible = false;
                    --d->daspsRemainingFromGoVisible;
                }
                s->wasDropped = true;
            }
            return Next::Skip;
        }
        const float current = priority(*d, false);
        // The object has moved away since it was queued, so it goes back with its present
        // priority. An entry queued at 4 is moved once the value passes 9, one queued at 10 once
        // it passes 20. The margins keep small movements from shuffling the heap.
        if (head.priority >= 0 && current > head.priority * 2 && current > head.priority + 5) {
            VisUnsentDup again = dasps_.pop();
            again.priority = current;
            again.order = order_++;
            dasps_.push(again);
            return Next::Skip;
        }
        const bool cc = s->distType == DistTypeCc && !ccAsOrdinary_;
        if (cc && s->sendNextCcCount == 0) {
            dasps_.pop();
            s->inUnsentQueue = false;
            s->sendNextCcCount = 1;
            return Next::Skip;
        }
        // The record, or for the static record of an invisible object the notice that it left.
        PiTbufBlock* data = s->record;
        const TvpDoidTableEntry* e = table_.findDoid(d->doid);
        const bool bound = e != nullptr && !e->removed;
        int word = -1;
        // An invisible object's static record is replaced by a short notice addressed to the
        // control tvpDoid, with the object's number inside.
        if (head.code == 0 && !d->visible) {
            // The client never got a number for this object, so there is nothing to take away.
            if (!bound) {
                dasps_.pop();
                s->inUnsentQueue = false;
                return Next::Skip;
            }
            TvpInvisibleDasp inv{};
            inv.tvpDoid = static_cast<u16>(e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0));
            u8 buffer[8];
            const unsigned n = TvpInvisibleDaspMarshal(inv, buffer, sizeof buffer);
            data = VisCopyBlock(buffer, n);
            word = TvpDoidInvisible;
        } else {
            if (!bound)
                return announce(d->doid, room);
            word = e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0);
            // The state keeps its record for repeats, so the vdu needs its own hold.
            data->hold();
        }
        if (static_cast<int>(data->length()) > room) {
            // Gives back the hold just taken, or the notice just made. The entry stays at the top
            // and is tried in the next vdu.
            data->release(TBUF_HERE);
            return Next::Stop;
        }
        VisUnsentDup u = dasps_.pop();
        s->inUnsentQueue = false;
        s->sendNextCcCount = 0;
        s->wasExplicitlyRequested = false;
        fill(slot, sent, u, static_cast<u16>(word), data);
        if (head.code == 0)
            d->staticSentVisible = d->visible;
        if (s->notSentSinceGoVisible) {
            s->notSentSinceGoVisible = false;
            // The last of the records queued by goVisible is on its way, so the object's saved
            // danims may follow.
            if (--d->daspsRemainingFromGoVisible == 0)
                sendSavedDanims(*d);
        }
        return Next::Item;
    }

    void sendDups() override
    {
        if (sender_ == nullptr || clientAddr_ == 0 || runState_ != 3)
            return;
        for (;;) {
            const double t = now();
            // Taken before the vdu is filled, to tell a vdu with content from an empty one that
            // only keeps the connection alive.
            const bool queued = !high_.empty() || !danims_.empty() || !dasps_.empty();
            if (!queued && t - lastSend_ < KeepAliveInterval)
                break;
            // Spreads small datagrams over time instead of sending a burst in one tick.
            if (clientSize_ && t - lastSend_ < ClientSizeInterval)
                break;
            // Tested before a vdu is made, so the bucket can pass the ceiling by one datagram.
            // connectionTick drains it at the bit rate, and sending goes on from there.
            if (bucket_ > unackedCeiling_)
                break;
            SentVdu record;
            record.seq = static_cast<u16>(seq_);
            record.sendTime = t;
            // The first item must fit a small vdu; after it the vdu may grow to the datagram size,
            // or to the first item when that is larger.
            TvpVduPtr vdu = NewTvpVdu(FirstCapacity);
            TvpVduItem slot;
            SentItem sent;
            if (getNextUnsentDup(&slot, &sent, vdu->room())) {
                // Large enough for the first item in any case: its length, three bytes of item
                // header and 20 of vdu overhead. The loop then adds items until one does not fit
                // or nothing is left.
                vdu = NewTvpVdu(std::max<u32>(datagramSize_, slot.length + 3 + TvpVduOverhead));
                for (;;) {
                    if (!vdu->addItem(slot)) {
                        // The refused item was already taken off its queue, so its holds are
                        // released here.
                        Release(slot.data);
                        Release(sent.control);
                        break;
                    }
                    if (sent.isStatic)
                        if (VisDiraInfo* d = findDiraInfo(sent.doid, false))
                            ++d->unackedStaticDasps;
                    record.items.push_back(sent);
                    slot = TvpVduItem();
                    sent = SentItem();
                    const int room = vdu->room();
                    if (room <= 0 || !getNextUnsentDup(&slot, &sent, room))
                        break;
                }
            }
            // Items wait, but none could go into a fresh vdu now. The sequence number has not been
            // used and stays for the next call.
            if (queued && record.items.empty())
                break;
            PoTbuf* out = vdu->write(record.seq, t, keyLength_ > 0 ? key_ : nullptr, keyLength_);
            lastSend_ = t;
            // The number is used up even when signing fails, so it is not given to two vdus.
            seq_ = TvpSeqAdvance(seq_, 1);
            if (out == nullptr) {
                // Not signed: the items count as lost through the normal loss handling.
                sent_.push_back(std::move(record));
                continue;
            }
            record.bytes = out->length();
            // The bucket counts 33 bytes more than the datagram itself for each one sent.
            bucket_ += record.bytes + 33;
            ++sentThisSecond_;
            stats_.bytesSent += record.bytes;
            ++stats_.pktsSent;
            sampleBytes_ += record.bytes;
            ++samplePkts_;
            sent_.push_back(std::move(record));
            // The vdus of one call go out together, in order, once the loop ends.
            outgoing_.push_back(out);
            // One empty vdu is enough to keep the connection alive.
            if (!queued)
                break;
        }
        if (!outgoing_.empty()) {
            sender_->sendDatagrams(outgoing_.data(), static_cast<int>(outgoing_.size()), HostAddrInetAddr(clientAddr_),
                                   HostAddrNetPort(clientAddr_));
            outgoing_.clear();
        }
        if (!high_.empty() || !danims_.empty() || !dasps_.empty())
            ZLOG(sLog, 6, u"%s: sendDups: unsent: numDasps %d, numDanims %d, numHighPriorityDanims %d\n", name_.c_str(),
                 dasps_.count(), danims_.count(), high_.count());
    }

    // ---- Acknowledgements

    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        // The tbuf is copied into one flat buffer and deleted at once, so the early returns below
        // have nothing to release.
        const u32 length = tbuf->length();
        std::vector<u8> bytes(length);
        tbuf->copyData(0, bytes.data(), length);
        tbuf->deleteMe(TBUF_HERE);
        const double t = now();
        ++stats_.pktsReceived;
        if (silenceWarned_) {
            ZLOG(sLog, 4, u"%s: received an ack after %.1lf seconds of inactivity\n", name_.c_str(), t - lastReceive_);
            silenceWarned_ = false;
        }
        // Set before the datagram is checked: this time only serves the silence warning, and
        // lastValidAck_ below decides over the session's life.
        lastReceive_ = t;
        const u64 from = MakeHostAddr(address, port);
        // Once a client address is known, datagrams from elsewhere are counted and dropped before
        // they are decoded.
        if (clientAddr_ != 0 && from != clientAddr_) {
            std::u16string source = HostAddrString(from, true);
            ZLOG(sLog, 3, u"%s: doUdpDatagram: dropping a datagram from %s, not the client %s\n", name_.c_str(),
                 source.c_str(), HostAddrString(clientAddr_, true));
            ++stats_.badAcks;
            return;
        }
        TvpVduAck ack{};
        if (runState_ != 3 || TvpReadAckDatagram(bytes.data(), length, keyLength_ > 0 ? key_ : nullptr, keyLength_, &ack) != Ok ||
            ack.opcode != 1) {
            ZLOG(sLog, 3, u"%s: bad vdu ack from %s\n", name_.c_str(), HostAddrString(from, true));
            ++stats_.badAcks;
            return;
        }
        if (clientAddr_ == 0) {
            // With no address set, the first acknowledgement that passes its signature check names
            // the client, and sendDups starts to send there.
            clientAddr_ = from;
            ZLOG(sLog, 4, u"%s: established connection to client %s\n", name_.c_str(), HostAddrString(from, true));
        }
        lastValidAck_ = t;
        const double weight = std::min(128.0, static_cast<double>(ack.viewWeight));
        if (std::fabs(weight - viewWeight_) > 0.005)
            setViewWeight(weight);
        if (ack.cameraPos.x >= 1 || ack.cameraPos.y >= 1 || ack.cameraPos.z >= 1) {
            camera_[0] = ack.cameraPos.x;
            camera_[1] = ack.cameraPos.y;
            camera_[2] = ack.cameraPos.z;
            cameraKnown_ = true;
        }
        // The client asks for its own limit. It is capped at 20000 and applied only when it
        // differs, as setting it works out the datagram size again.
        const u32 request = std::min<u32>(20000, ack.bandwidthLimit);
        if (request != bandwidthLimit_)
            setBandwidthLimit(request);
        u32 newest = 0;
        bool any = false;
        for (u32 r = 0; r < ack.ackCount; ++r) {
            u32 seq = ack.ackArray[r].seqNo;
            const u32 n = ack.ackArray[r].count;
            for (u32 k = 0; k < n; ++k) {
                // Numbers below 256 are not in use, so the rest of such a range is skipped.
                if (seq < TvpVduSeqLowest)
                    break;
                // The client tells how long it held back only two numbers: the first of the first
                // range and the last of the last. The others get -1 and give no round-trip sample.
                double hold = -1;
                if (r == 0 && k == 0)
                    hold = ack.firstHoldTime;
                else if (r + 1 == ack.ackCount && k + 1 == n)
                    hold = ack.lastHoldTime;
                ackOne(seq, hold, t);
                if (!any || SeqLater(seq, newest))
                    newest = seq;
                any = true;
                seq = TvpSeqAdvance(seq, 1);
            }
        }
        // Losses are looked for after all ranges have been handled, so a number acknowledged
        // further on in this datagram is not counted as overtaken.
        if (any)
            checkForLostPackets(newest);
        // Requests come after the acknowledgements, because enqueue treats a record differently
        // once it has been acknowledged.
        for (u32 r = 0; r < ack.resendCount; ++r)
            resendRequest(ack.resend[r].doid, ack.resend[r].code);
    }

    void ackOne(u32 seq, double hold, double t)
    {
        auto it = std::find_if(sent_.begin(), sent_.end(), [&](const SentVdu& v) { return TvpSeqCompare(v.seq, seq) == 0; });
        // Not on the list: acknowledged before, given up as lost, or never sent. Repeated
        // acknowledgements therefore do no harm.
        if (it == sent_.end())
            return;
        // Taken off the list first, so the steps below work on their own copy.
        SentVdu v = std::move(*it);
        sent_.erase(it);
        stats_.dupsAcked += v.items.size();
        // The client's holding time is taken out, which leaves the time spent on the way.
        if (hold >= 0)
            rttSample(t - v.sendTime - hold);
        for (SentItem& i : v.items) {
            if (i.kind != TvpItemDasp || i.controlDoid >= 0)
                continue;
            VisDiraInfo* d = findDiraInfo(i.doid, false);
            if (d == nullptr)
                continue;
            if (VisDaspState* s = d->state(i.code)) {
                // Acknowledgements can come out of order, and an older version must not lower the
                // mark.
                s->ackedVersion = std::max(s->ackedVersion, i.version);
                s->everAcked = true;
            }
            if (i.isStatic) {
                --d->unackedStaticDasps;
                VisDaspState* s = d->state(0);
                // A removed object is forgotten once no static record of it is waiting or in
                // flight, as the client has then been told. Its number is given back before the
                // record is erased, since the doid is read from the record.
                if (d->zombie && (s == nullptr || !s->inUnsentQueue) && d->unackedStaticDasps <= 0) {
                    table_.removeDoid(d->doid);
                    eraseDiraInfo(*d);
                }
            }
        }
        v.releaseAll();
    }

    void rttSample(double sample)
    {
        // A holding time longer than the whole trip cannot be right, so the sample is ignored.
        if (sample < 0)
            return;
        // Each sample moves the mean by a tenth of the difference: from 0.3, a sample of 0.1 gives
        // 0.28.
        meanRtt_ += 0.1 * (sample - meanRtt_);
        meanSquareRtt_ += 0.1 * (sample * sample - meanSquareRtt_);
        minRtt_ = std::min(minRtt_, sample);
        // New samples also lower the previous window's minimum, so it covers the last 10 to 20
        // seconds and never rises abruptly when a window has just begun.
        previousMinRtt_ = std::min(previousMinRtt_, sample);
        ++stats_.rttSamples;
    }

    // The bucket drains at the bit rate; once a second the loss rate, the danim share and the
    // connection danim; every 10 s the minimum round trip window.
    void connectionTick(double t)
    {
        if (t - lastDrain_ >= EventInterval - 1e-9) {
            // Whole bytes are drained for the time since the last drain, down to 0. At 3000 bytes
            // per second one tick takes off about 100.
            bucket_ = std::max(0.0, bucket_ - std::floor((t - lastDrain_) * bitRate_));
            lastDrain_ = t;
        }
        if (t - lastWindow_ >= 10.0) {
            previousMinRtt_ = minRtt_;
            minRtt_ = 4.0;
            lastWindow_ = t;
        }
        if (t - lastSecond_ >= 1.0) {
            double r = 0;
            // Losses are often noticed a second or more after sending, so a second can have losses
            // without sends; that counts as full loss. Two lost of twenty sent give 0.1 and raise
            // a rate of 0 to 0.01.
            if (lostThisSecond_ > 0)
                r = sentThisSecond_ > 0 ? static_cast<double>(lostThisSecond_) / sentThisSecond_ : 1.0;
            lossRate_ = 0.1 * r + 0.9 * lossRate_;
            sentThisSecond_ = 0;
            lostThisSecond_ = 0;
            // Goes from 5 danims for each dasp with an empty dasp queue down to 0.1 with 500 or
            // more waiting, so a long queue gets more of the room.
            danimsPerDasp_ = 5 - 0.0098 * std::min(dasps_.count(), 500);
            lastSecond_ = t;
        }
        if (t - lastConnectionDanim_ >= 1.0)
            connectionDanimDue_ = true;
    }

    // The connection danim: the host's clock, round trip, loss and the bandwidth the session wishes.
    PiTbufBlock* makeConnectionStatsDanim()
    {
        TvpConnectionDanim r{};
        r.code = 17;
        TvpConnectionStats& c = r.stats;
        c.time = now();
        c.timeMultiplier = TimeMultiplier();
        // The caps here and below keep the values within what is written into the record.
        c.minimumRtt = std::min(previousMinRtt_, 4.095);
        c.rttEstimate = std::min(meanRtt_, 4.095);
        c.rttVariance = std::clamp(std::fabs(meanSquareRtt_ - meanRtt_ * meanRtt_), 0.0, 0.255);
        c.lossRate = std::clamp(lossRate_, 0.0, 1.0);
        // 255 stands for a host whose level is unknown.
        c.layer = level_ >= 0 ? static_cast<u32>(level_) : 255;
        c.numCarriedAndHiddenByPilot = carriedAndHiddenByPilot();
        addNeighbourHosts(c);
        c.desiredBandwidth = static_cast<u32>(bandwidthWish());
        u8 buffer[512];
        const unsigned n = TvpConnectionDanimMarshal(r, buffer, sizeof buffer);
        return VisCopyBlock(buffer, n);
    }

    void checkForLostPackets(u32 newest)
    {
        for (auto it = sent_.begin(); it != sent_.end();) {
            // Called once per acknowledgement datagram, so each adds at most 1, however many
            // numbers it held. With 300 outstanding, datagrams whose newest are 301 and then 302
            // make it lost at the second.
            if (!SeqLater(newest, it->seq) || ++it->overtakings < LostAfterOvertakings) {
                ++it;
                continue;
            }
            // Moved out and erased before its items are handled, and the iterator goes on from the
            // erased place.
            SentVdu v = std::move(*it);
            it = sent_.erase(it);
            ++stats_.lostTotal;
            ++sampleLost_;
            ++lostThisSecond_;
            ++stats_.lostRecently;
            for (SentItem& i : v.items)
                onLostItem(i, v.seq);
            v.releaseAll();
        }
    }

    void onLostItem(SentItem& i, u16 seq)
    {
        // A danim is a moment of movement, so by the time its loss is known it is out of date, and
        // it is not repeated.
        if (i.kind == TvpItemDanim) {
            if (i.code == DanimCodeMigrationAdvisory)
                ZLOG(sLog, 4, u"%s: checkForLostPackets: dropping timed MigrationAdvisory danim for doid %llu\n",
                     name_.c_str(), static_cast<ULL>(i.doid));
            ++stats_.droppedDanims;
            return;
        }
        if (i.control != nullptr) {
            // The hold passes from the sent item to the queue. Clearing the pointer keeps
            // releaseAll from releasing it as well. Later records may depend on a lost binding,
            // hence the early priority.
            pushControl(i.controlDoid, i.control, -4.0f);
            i.control = nullptr;
            return;
        }
        VisDiraInfo* d = findDiraInfo(i.doid, false);
        if (d == nullptr)
            return;
        if (i.isStatic)
            --d->unackedStaticDasps;
        VisDaspState* s = d->state(i.code);
        if (d->zombie) {
            // For a removed object only its static record still matters. It must arrive, because
            // the object is kept until it is acknowledged.
            if (i.code != 0)
                return;
            if (s != nullptr && !s->inUnsentQueue) {
                ZLOG(sLog, 5, u"  doid %llu deletion staticDasp timed out, seqNo %d, retransmitting\n",
                     static_cast<ULL>(d->doid), static_cast<int>(seq));
                enqueue(*d, *s, true, true, ComputedPriority);
            } else {
                ZLOG(sLog, 5, u"  doid %llu deletion staticDasp timed out, seqNo %d, but not retransmitting, daspState %x\n",
                     static_cast<ULL>(d->doid), static_cast<int>(seq), s != nullptr ? 1u : 0u);
            }
            return;
        }
        if (s == nullptr)
            return;
        const bool cc = s->distType == DistTypeCc && !ccAsOrdinary_;
        if (s->version == i.version || (cc && !s->inUnsentQueue && !s->everAcked))
            enqueue(*d, *s, true, false, ComputedPriority);
    }

    void resendRequest(u32 tvpDoid, u32 code)
    {
        // The mask takes off the parity and kind bits, which leaves the place in the table.
        const TvpDoidTableEntry* e = table_.inUseEntry(static_cast<int>(tvpDoid & TvpItemWordDoidMask));
        if (e == nullptr) {
            ZLOG(sLog, 4, u"%s: Request for Dasp of invalid TvpDoid %d", name_.c_str(), static_cast<int>(tvpDoid));
            return;
        }
        VisDiraInfo* d = findDiraInfo(e->doid, false);
        VisDaspState* s = d != nullptr ? d->state(code) : nullptr;
        if (s == nullptr) {
            ZLOG(sLog, 4, u"%s: Resend request for doid %llu code %d ignored because %s.\n", name_.c_str(),
                 static_cast<ULL>(e->doid), static_cast<int>(code), d == nullptr ? u"diraInfo not found" : u"daspState not found");
            return;
        }
        // Other types are repeated by the session itself when they are lost, so the client has no
        // need to ask for them.
        if (s->distType != DistTypeCc && s->distType != DistTypeUu) {
            ZLOG(sLog, 3, u"%s: Request for doid %lld code %d is illegal: not cc or uu\n", name_.c_str(),
                 static_cast<LL>(e->doid), static_cast<int>(code));
            return;
        }
        if (s->distType == DistTypeCc) {
            ++ccResendRequests_;
            if (e->doid == pilot_ && code < 16)
                countPilotRepair(now());
        }
        // Counts only for a record that is being withheld, and stops at 3, the value at which
        // enqueue lets an unacknowledged one through.
        if (s->sendNextCcCount == 1 || s->sendNextCcCount == 2)
            ++s->sendNextCcCount;
        // Explicit but not forced, so the count just raised still decides.
        enqueue(*d, *s, true, false, ComputedPriority);
    }

    // ---- Visibility of objects to a user client

    void maybeUpdateKnownVisClasses(int visClass)
    {
        // Classes are noted in order of arrival and are not taken off again while the session
        // runs. The visibility pass goes through just these.
        if (std::find(knownClasses_.begin(), knownClasses_.end(), visClass) != knownClasses_.end() || knownClasses_.size() >= 16)
            return;
        knownClasses_.push_back(visClass);
        ZLOG(sLog, 5, u"%s: maybeUpdateKnownVisClasses: added %d'th new visClass %d\n", name_.c_str(),
             static_cast<int>(knownClasses_.size()), visClass);
    }

    // Cells of 16 units. Rounding down keeps the cells equal on both sides of zero: 15.9 lies in
    // cell 0 and -1 in cell -1.
    static s32 Cell(double v) { return static_cast<s32>(std::floor(v / 16.0)); }

    // True when the record must not be visible.
    bool diraCannotBeVisible(const VisDiraInfo& d, const double* poi)
    {
        double at[3];
        // An object without a position cannot be compared with anything and is kept hidden.
        if (!positionOf(d, at)) {
            ZLOG(sLog, 6, u"%s::diraCannotBeVisible: cannot determine position of doid %llu\n", name_.c_str(),
                 static_cast<ULL>(d.doid));
            return true;
        }
        // The pilot is not tested against zones, so it always stays visible to its own client.
        if (zones_ != nullptr && d.doid != pilot_ &&
            !zones_->zoneVisible(Triple(poi[0], poi[1], poi[2]), Triple(at[0], at[1], at[2]), d.doid)) {
            ZLOG(sLog, 6, u"%s::diraCannotBeVisible: zone says %llu should not be visible\n", name_.c_str(),
                 static_cast<ULL>(d.doid));
            return true;
        }
        return false;
    }

    void runVisibilityPass() override { calculateVisibility(); }

    void sendDigests(PixVisDigestWriter* writer) override
    {
        if (writer == nullptr)
            return;
        std::vector<VisDigestEntry> all;
        for (const auto& list : visibleByClass_)
            for (const VisDiraInfo* d : list)
                if (!d->ccDasps.empty())
                    all.push_back({d->doid, static_cast<int>(d->ccDasps.size())});
        const u64 step = static_cast<u64>(now() * 30);
        // Goes in steps of 31 objects, which with the closing entry makes 32 for each list.
        for (size_t at = 0; at < all.size(); at += 31) {
            std::vector<VisDigestEntry> chunk(all.begin() + static_cast<long>(at),
                                              all.begin() + static_cast<long>(std::min(all.size(), at + 31)));
            // The writer stops at doid 0, so each part needs its own closing entry.
            chunk.push_back({0, 0});
            const VisDigestEntry* cursor = chunk.data();
            // The writer may use only part of the list for one record. It moves the cursor past
            // what it used, and the loop asks again for the rest.
            while (cursor->doid != 0) {
                const VisDigestEntry* before = cursor;
                PiTbufBlock* block = writer->buildDigests(step, &cursor, &table_);
                if (block == nullptr)
                    break;
                VisUnsentDup u;
                u.kind = TvpItemDanim;
                u.controlDoid = TvpDoidDigest;
                u.data = block;
                u.priority = -3.0f;
                u.order = order_++;
                u.enqueueTime = now();
                high_.push(u);
                // The cursor did not move, so another round would give the same again without end.
                if (cursor == before)
                    break;
            }
        }
    }

    // Fits the visible objects of each class to the directory's limits. The visible ones are
    // listed, those tied to the pilot as confirmed, and the directory marks which to keep and
    // appends others nearby. Zones and positions can still veto. What finds no room becomes a
    // candidate for a dummy.
    void calculateVisibility()
    {
        if (viewHost_ != 0 || directory_ == nullptr || pilot_ == 0)
            return;
        // With a map but no level (this host outside it) there is nothing to compute.
        if (sectorMap_ != nullptr && level_ < 0)
            return;
        // Distances are measured from the pilot, or from the camera while the pilot's position is
        // unknown.
        const double* poi = pilotKnown_ ? pilotPos_ : cameraKnown_ ? camera_ : nullptr;
        if (poi == nullptr) {
            for (auto& kv : dira_)
                if (kv.first != pilot_)
                    setCalculatedVisibility(kv.first, false);
            return;
        }
        // Cleared only once a pass really runs; the early returns above leave the candidates of
        // the last one.
        dummyCandidates_.clear();
        if (findDiraInfo(pilot_, false) != nullptr)
            setCalculatedVisibility(pilot_, true);
        const bool pilotInSector = diraInSector(pilot_);
        const bool administrator = DoidIsAdministrator(pilot_);
        ZLOG(sLog, 6, u"%s: calculateVisibility: calling nearbyPresences, viewWeight %.3f\n", name_.c_str(), viewWeight_);
        const s32 px = Cell(poi[0]);
        const s32 py = Cell(poi[1]);
        const s32 cx = cameraKnown_ ? Cell(camera_[0]) : px;
        const s32 cy = cameraKnown_ ? Cell(camera_[1]) : py;
        constexpr int Room = 1535;
        std::vector<VisNearbyEntry>& array = nearby_;
        array.resize(Room + 1);
        for (const int c : knownClasses_) {
            std::vector<VisDiraInfo*>& visible = visibleScratch_;
            // A copy is used because making an object visible changes the session's own lists
            // while the pass is going through them.
            visible.clear();
            for (VisDiraInfo* d : visibleByClass_[c & 15])
                if (d->doid != pilot_)
                    visible.push_back(d);
            // The class is shown without limit and without asking the directory. The call also
            // cancels any pending change to invisible.
            if (c == 13) {
                for (VisDiraInfo* d : visible)
                    setCalculatedVisibility(d->doid, true);
                continue;
            }
            int a = directory_->capacity(c, nullptr);
            if (a <= 0)
                continue;
            a = std::min(a, 256);
            int dummyRoom = std::max(0, directory_->dummyCapacity(c, nullptr));
            // The class limit grows or shrinks with the client's weight: a limit of 40 at a weight
            // of 0.5 gives 20.
            const int scaled = static_cast<int>(std::ceil(a * viewWeight_));
            int count = 0;
            VisDiraInfo* pilotRecord = findDiraInfo(pilot_, false);
            if (pilotRecord != nullptr && pilotRecord->visClass == c)
                array[count++] = {pilot_, true};
            // Confirmed whatever the directory says: what the pilot carries, what links to the
            // pilot and what those link to (unless vetoed; these count as forced).
            std::vector<VisDiraInfo*>& held = heldScratch_;
            held.clear();
            // Raising the stamp releases all marks of the previous class without touching the
            // records. When it wraps to 0, which is the value of an unmarked record, the marks are
            // cleared for real.
            if (++heldStamp_ == 0) {
                for (auto& kv : dira_)
                    kv.second->heldStamp = 0;
                heldStamp_ = 1;
            }
            auto isHeld = [&](const VisDiraInfo* d) { return d->heldStamp == heldStamp_; };
            auto hold = [&](VisDiraInfo* d) {
                d->heldStamp = heldStamp_;
                held.push_back(d);
            };
            // What the pilot carries stays visible with it, as long as this host's sector is the
            // one the pilot stands in.
            if (pilotInSector) {
                for (VisDiraInfo* d : visible) {
                    if (!carriedBy(*d, pilot_))
                        continue;
                    if (held.size() >= 512) {
                        ZLOG(sLog, 3, u"tag=69649dcd Vis Directory Warning: more than %d thobs in the '%d' class being delegated!\n",
                             512, c);
                        break;
                    }
                    hold(d);
                }
            }
            // For an administrator the objects of class 9 now visible stay so, up to 512.
            if (c == 9 && administrator) {
                int kept = 0;
                for (VisDiraInfo* d : visible) {
                    if (isHeld(d))
                        continue;
                    if (kept >= 512) {
                        ZLOG(sLog, 3, u"tag=29e3c238 Vis Directory Warning: more than %d thobs in the Invisible class!\n", 512);
                        break;
                    }
                    hold(d);
                    ++kept;
                }
            }
            int forced = 0;
            for (u64 linkerDoid : pilotLinkers_) {
                VisDiraInfo* found = findDiraInfo(linkerDoid, false);
                if (found == nullptr)
                    continue;
                VisDiraInfo& linker = *found;
                auto consider = [&](VisDiraInfo* d) {
                    // An object counts once even when several linkers name it. The class is
                    // checked because linked objects can be of any class, and each class has its
                    // own turn.
                    if (d == nullptr || d->doid == pilot_ || d->visClass != c || diraCannotBeVisible(*d, poi) ||
                        isHeld(d))
                        return;
                    if (forced >= 256) {
                        ZLOG(sLog, 3, u"tag=f13bf62b Vis Directory Warning: tried to link in equal to or more than %u doids!\n",
                             256u);
                        return;
                    }
                    hold(d);
                    ++forced;
                };
                consider(&linker);
                for (u64 linked : linker.links)
                    consider(findDiraInfo(linked, false));
            }
            // Held objects go into the list before the rest, so when it is full it is the others
            // that are left out.
            for (VisDiraInfo* d : held)
                if (count < 511)
                    array[count++] = {d->doid, true};
            for (VisDiraInfo* d : visible) {
                if (isHeld(d))
                    continue;
                if (count >= 511) {
                    ZLOG(sLog, 3, u"tag=7289efa5 Vis Directory Warning: more than %d objects cannot be made visible to doid %lld!\n",
                         511, static_cast<LL>(pilot_));
                    break;
                }
                // Listed as not confirmed; the directory has to set the flag if the object is to
                // stay.
                array[count++] = {d->doid, false};
            }
            // Entries before this mark are visible now, and those after it are appended by the
            // directory. The two parts are handled differently below.
            const int existing = count;
            int appended = 0;
            directory_->nearbyPresences(nullptr, dirState_, c, px, py, cx, cy, viewWeight_, array.data(), count,
                                                      forced, Room, &appended);
            auto dummy = [&](u64 doid) {
                if (dummyRoom <= 0)
                    return false;
                --dummyRoom;
                dummyCandidates_.push_back(doid);
                return true;
            };
            for (int i = 0; i < existing; ++i) {
                VisDiraInfo* d = findDiraInfo(array[i].doid, false);
                if (d == nullptr || d->doid == pilot_)
                    continue;
                if (!array[i].confirmed) {
                    ZLOG(sLog, 6, u"%s::calculateVisibility: VisDir told me to make dira %llu invisible\n", name_.c_str(),
                         static_cast<ULL>(d->doid));
                    // The object goes invisible only after the delay, and meanwhile it is already
                    // a candidate for a dummy.
                    setCalculatedVisibility(d->doid, false);
                    dummy(d->doid);
                } else if (diraCannotBeVisible(*d, poi)) {
                    ZLOG(sLog, 6, u"%s::calculateVisibility: diraCannotBeVisible thinks dira %llu should go invisible\n",
                         name_.c_str(), static_cast<ULL>(d->doid));
                    setCalculatedVisibility(d->doid, false);
                } else {
                    setCalculatedVisibility(d->doid, true);
                }
            }
            int pending = 0;
            for (VisDiraInfo* d : visible)
                if (d->visibilityTimeoutEventId != ~0u)
                    ++pending;
            // Objects on their way out are still visible and take up room. Up to a fifth of the
            // limit may be added for them, so that replacements need not wait. With a limit of 40
            // and 12 on their way out, h is 8; with 45 listed and none forced, three more are made
            // visible.
            const double h = std::min<double>(pending, 0.2 * scaled);
            int made = 0;
            // Once the dummy room is used up, an entry the directory did not confirm changes
            // nothing: it is only logged.
            const bool quiet = !sLog.enabled(6);
            for (int i = existing; i < existing + appended && i <= Room; ++i) {
                if (quiet && dummyRoom <= 0 && !array[i].confirmed)
                    continue;
                VisDiraInfo* d = findDiraInfo(array[i].doid, false);
                if (d == nullptr || diraCannotBeVisible(*d, poi))
                    continue;
                if (array[i].confirmed) {
                    if (made + existing < h + scaled + forced) {
                        ZLOG(sLog, 6, u"%s::calculateVisibility: VisDir told me to make dira %llu visible, and I agree\n",
                             name_.c_str(), static_cast<ULL>(d->doid));
                        setCalculatedVisibility(d->doid, true);
                        ++made;
                    } else {
                        ZLOG(sLog, 6, u"%s::calculateVisibility: VisDir told me to make dira %llu visible, but we already have %d visible\n",
                             name_.c_str(), static_cast<ULL>(d->doid), made + existing);
                        // An object still visible needs no dummy beside it.
                        if (!d->visible)
                            dummy(d->doid);
                    }
                } else if (!dummy(d->doid)) {
                    ZLOG(sLog, 6, u"%s::calculateVisibility: Ran out of room for new dummythobs.\n", name_.c_str());
                }
            }
        }
    }

    void setVisDirectory(PoxVisDirectory1* directory) override
    {
        // The state belongs to the directory that made it, so it is given back before the pointer
        // changes.
        if (directory_ != nullptr && dirState_ != nullptr)
            directory_->deleteState(dirState_);
        directory_ = directory;
        dirState_ = directory != nullptr ? directory->newState() : nullptr;
    }
    void setZoneMan(PixVisZoneMan* zones) override { zones_ = zones; }
    std::vector<u64> dummyCandidates() override { return dummyCandidates_; }

    // ---- Dummy thobs: objects beyond the class limits, shown in slots of the virtual object 11

    struct DummySlot
    {
        // 0 marks a free slot.
        u64 doid = 0;
        // Set anew in each poll; a slot whose object is no longer a candidate keeps false and is
        // given up.
        bool wanted = false;
        bool sent = false;
        bool dirty = false;
        // Turned over each time the slot gets a new object and kept when it is freed, so that a
        // late position for the old object can be told from one for the new.
        bool parity = false;
    };

    void enableDummies(bool on) override { dummiesEnabled_ = on; }

    void startDummyServer()
    {
        ZLOG(sLog, 4, u"Vis: %s DummyDiraServer is sending it's static dasp.\n", name_.c_str());
        DobStandardDasp r{};
        r.code = 0;
        r.dStatic.clide = StringIdToStringIdLeaky(GetStringId(u"DummyDiraServer"));
        r.dStatic.visible = 1;
        // Class 13 is shown without regard to place or limits, and this virtual object has no
        // position.
        r.dStatic.visClass = 13;
        u8 buffer[256];
        const unsigned n = DobStandardDaspMarshal(r, buffer, sizeof buffer);
        // It goes in as any received record would, so binding, sending and repeating need no code
        // of their own.
        addDasp(DummyServerDoid, 0, VisCopyBlock(buffer, n), 0);
    }

    void freeSlot(int s)
    {
        if (VisDiraInfo* d = findDiraInfo(slots_[s].doid, false))
            d->dummySlot = -1;
        // Taken off the candidates as well, so the next poll does not give the object a new slot
        // at once.
        dummyCandidates_.erase(std::remove(dummyCandidates_.begin(), dummyCandidates_.end(), slots_[s].doid),
                               dummyCandidates_.end());
        const bool parity = slots_[s].parity;
        slots_[s] = DummySlot();
        slots_[s].parity = parity;
    }

    void pollDummies()
    {
        // Positions are sent relative to the pilot, so nothing can be sent without its position.
        if (runState_ != 3 || !pilotKnown_)
            return;
        int budget = DummyBudget;
        // The wanted marks are cleared and set again from the candidates; what is left unmarked
        // has dropped out.
        for (DummySlot& sl : slots_)
            sl.wanted = false;
        for (const u64 doid : dummyCandidates_) {
            VisDiraInfo* d = findDiraInfo(doid, false);
            if (d == nullptr || !d->daspVisibility || !d->hasVisual)
                continue;
            if (d->dummySlot >= 0) {
                slots_[d->dummySlot].wanted = true;
                continue;
            }
            int found = -1;
            // The search begins after the slot given out last, so a slot just freed is used again
            // as late as possible.
            for (int k = 1; k <= DummySlots; ++k) {
                const int s = (slotCursor_ + k) % DummySlots;
                if (slots_[s].doid == 0) {
                    found = s;
                    break;
                }
            }
            if (found < 0) {
                ZLOG(sLog, 4, u"Unable to allocate slot for dummythob %lld.\n", static_cast<LL>(doid));
                continue;
            }
            DummySlot& sl = slots_[found];
            sl.doid = doid;
            sl.wanted = true;
            sl.sent = false;
            sl.dirty = false;
            sl.parity = !sl.parity;
            d->dummySlot = found;
            slotCursor_ = found;
        }
        // Looks.
        for (int s = 0; s < DummySlots; ++s) {
            DummySlot& sl = slots_[s];
            if (sl.doid == 0)
                continue;
            if (sl.wanted) {
                // A slot whose look did not go out keeps sent false, and so comes up again in the
                // next poll.
                if (sl.dirty || !sl.sent) {
                    const int r = sendLook(s, true, &budget);
                    if (r < 0)
                        break;
                    if (r > 0)
                        sl.sent = true;
                }
                sl.dirty = false;
            } else if (sl.sent) {
                // The client has shown this dummy, so it is told to hide it before the slot is
                // given to another object. Without budget the slot stays as it is until the next
                // poll.
                if (sendLook(s, false, &budget) < 0)
                    break;
                freeSlot(s);
            } else {
                // The client never heard of this dummy, so the slot can simply be freed.
                freeSlot(s);
            }
        }
        if (budget >= 22)
            sendDummyPositions(budget);
    }

    // 1 sent, 0 waiting (binding queued, or nothing to show), -1 out of budget.
    int sendLook(int s, bool visible, int* budget)
    {
        DummySlot& sl = slots_[s];
        VisDiraInfo* d = findDiraInfo(sl.doid, false);
        if (d == nullptr)
            return 0;
        ZLOG(sLog, 5, u"Vis: %s DummyDiraServer sending visual dasp for doid %llu (slot %u) making it %s.\n", name_.c_str(),
             static_cast<ULL>(d->doid), static_cast<unsigned>(s), visible ? u"visible" : u"not visible");
        const TvpDoidTableEntry* e = table_.findDoid(d->doid);
        // The look names the object by its tvpDoid, so the binding is queued now and the look
        // follows in a later poll.
        if (e == nullptr || e->removed) {
            PiTbufBlock* a = nullptr;
            if (table_.addDoid(d->doid, &a) != nullptr && a != nullptr)
                pushControl(TvpDoidTableAssign, a, -1.0f);
            else
                Release(a);
            return 0;
        }
        if (d->typeIndex == 63)
            return 0;
        DummyDiraDasp r{};
        r.code = DummyLookCode;
        r.dummies.code = static_cast<u32>(s + DummySlotCodeBase);
        DummyDiraVisual& v = r.dummies.visual;
        // The object's number with its parity bit, and in the top bit the slot's own parity.
        v.tvpDoid = e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0) | (sl.parity ? 0x8000u : 0u);
        v.visible = visible ? 1 : 0;
        v.typeIndex = d->typeIndex;
        v.objectState = d->objectState;
        v.numColors = std::min<u32>(d->numColors, 7);
        std::copy(d->colors, d->colors + v.numColors, v.colors);
        u8 buffer[64];
        const long n = DummyDiraDaspMarshal(r, buffer, sizeof buffer);
        // The item header's three bytes count too, since the budget stands for bytes in the vdu.
        if (n + 3 > *budget) {
            ZLOG(sLog, 5, u"Vis: %s out of space for %llu with %lld bytes left (need %lld).\n", name_.c_str(),
                 static_cast<ULL>(d->doid), static_cast<LL>(*budget), static_cast<LL>(n + 3));
            return -1;
        }
        *budget -= static_cast<int>(n + 3);
        // Each slot has a record code of its own, 36880 for slot 0 and so on, so a newer look
        // replaces the older one of the same slot.
        addDasp(DummyServerDoid, (DummyLookCode << 8) + static_cast<u32>(s) + DummySlotCodeBase, VisCopyBlock(buffer, static_cast<u32>(n)), 0);
        ZLOG(sLog, 6, u"Vis: %s sent visual for %llu with %lld bytes left.\n", name_.c_str(), static_cast<ULL>(d->doid),
             static_cast<LL>(*budget));
        return 1;
    }

    void sendDummyPositions(int budget)
    {
        DummyDiraDanim r{};
        r.code = DummyPositionsCode;
        DummyDiraPosUpdateArm& p = r.posUpdate;
        // The base is rounded before the offsets are taken, so they are measured from exactly the
        // value that is sent.
        const double base[3] = {RoundDummyDiraCoordinate(pilotPos_[0]), RoundDummyDiraCoordinate(pilotPos_[1]),
                                RoundDummyDiraCoordinate(pilotPos_[2])};
        p.basePos = DummyDiraBasePosition{base[0], base[1], base[2]};
        int size = 20;
        u32 entries = 0;
        bool open = false;
        int last = posCursor_;
        for (int k = 1; k <= DummySlots; ++k) {
            // Goes on after the last slot sent, so when the budget is short the slots take turns
            // over several polls.
            const int s = (posCursor_ + k) % DummySlots;
            VisDiraInfo* d = slots_[s].doid != 0 && slots_[s].wanted ? findDiraInfo(slots_[s].doid, false) : nullptr;
            double at[3];
            // An object that is really visible needs no dummy position. Any slot left out also
            // ends the chunk.
            if (d == nullptr || d->calculatedVisibility || !positionOf(*d, at)) {
                open = false;
                continue;
            }
            // Within a chunk the slots are consecutive and only the first is named, so a gap, a
            // full chunk or the step from slot 111 to slot 0 starts a new one.
            const bool newChunk = !open || p.chunkArray[p.numChunks - 1].numUpdates >= DummyChunkCapacity || s == 0;
            // Six bytes for a position and two more for a new chunk. Starting at 20 bytes, a
            // budget of 90 holds eleven consecutive slots: 20 + 8 + 10 * 6 = 88.
            const int add = 6 + (newChunk ? 2 : 0);
            if (size + add > budget || (newChunk && p.numChunks >= DummyChunksPerBatch))
                break;
            if (newChunk) {
                p.chunkArray[p.numChunks] = DummyDiraChunk{};
                p.chunkArray[p.numChunks].baseIndex = static_cast<u32>(s);
                ++p.numChunks;
                open = true;
            }
            DummyDiraChunk& c = p.chunkArray[p.numChunks - 1];
            DummyDiraPosUpdate& en = c.updateArray[c.numUpdates++];
            // Offsets in eighths of a unit; one beyond the record's range reads as too far.
            en.pos.x = RoundDummyDiraOffset(at[0] - base[0]);
            en.pos.y = RoundDummyDiraOffset(at[1] - base[1]);
            en.pos.z = RoundDummyDiraOffset(at[2] - base[2]);
            en.parity = slots_[s].parity ? 1 : 0;
            en.heading = d->heading;
            ZLOG(sLog, 6, u"Vis: %s DummyDiraServer adding pos update for %llu.\n", name_.c_str(), static_cast<ULL>(d->doid));
            size += add;
            ++entries;
            last = s;
        }
        // Only slots really sent move the cursor, so the one that did not fit comes first next
        // time.
        posCursor_ = last;
        if (p.numChunks == 0)
            return;
        u8 buffer[1400];
        const unsigned n = DummyDiraDanimMarshal(r, buffer, sizeof buffer);
        if (n == 0 || static_cast<int>(n) > budget) {
            ZLOG(sLog, 3, u"Vis: %s DummyDiraServer exceeded expected danim size with %u updates.\n", name_.c_str(), entries);
            return;
        }
        ZLOG(sLog, 5, u"Vis: %s DummyDiraServer sending %u position updates in %u chunks.\n", name_.c_str(), entries,
             p.numChunks);
        // Sent as a danim of the virtual object, so it follows the same ageing and queueing as the
        // others.
        if (VisDiraInfo* server = findDiraInfo(DummyServerDoid, false))
            queueDanim(*server, DummyPositionsCode, VisCopyBlock(buffer, n), 0, now());
    }

    // ---- Voice

    struct VoiceOut final : PixVisVoiceSender
    {
        // This face only passes on to the session it is part of, so it lives exactly as long and
        // has nothing to release.
        Vis* vis;
        explicit VoiceOut(Vis* v) : vis(v) {}
        bool sendVoice(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 channelDoid) override
        {
            return vis->relayVoice(header, tbuf, channelDoid);
        }
        void releaseVoiceSender(void*) override {}
        u64 doid() override { return vis->pilot_; }
    };

    void setVoiceDistributor(PixVisVoiceDistributor* distributor) override { voice_ = distributor; }
    PixVisVoiceSender* voiceSender() override { return &voiceOut_; }
    VisAudible* listeners() override { return &audible_; }

    u64 pilotPrivileges()
    {
        VisDiraInfo* p = findDiraInfo(pilot_, false);
        // A pilot without a record, or with no bits in it, is treated as allowed to use voice and
        // nothing else.
        return p != nullptr && p->privilegebits != 0 ? p->privilegebits : VoicePrivilege;
    }

    // Asks from the listener's side: may this client hear the speaker. Permission and the ignore
    // group are always tested. The distance, and whether the client sees the speaker, are tested
    // only when asked for.
    bool canHear(u64 speaker, const double* at, bool distanceTest) override
    {
        if ((pilotPrivileges() & VoicePrivilege) == 0 || pilot_ == 0 || clientAddr_ == 0)
            return false;
        if (speaker == pilot_ && !voiceEcho_)
            return false;
        if (ignores(speaker))
            return false;
        if (!distanceTest)
            return true;
        VisDiraInfo* d = findDiraInfo(speaker, false);
        if (d == nullptr || !d->visible)
            return false;
        // The pilot hears itself without regard to distance, which is reached only when echo is
        // on. For anyone else a missing position means no.
        if (speaker == pilot_ || at == nullptr || !pilotKnown_)
            return speaker == pilot_;
        const double dx = at[0] - pilotPos_[0], dy = at[1] - pilotPos_[1], dz = at[2] - pilotPos_[2];
        return dx * dx + dy * dy + dz * dz <= audibleRadiusSquared_;
    }

    // The voice datagram to this client: the header naming the speaker by its tvpDoid, then the payload.
    bool relayVoice(TvpVoiceHeader& header, const PoTbuf* tbuf, u64 speaker)
    {
        const TvpDoidTableEntry* e = table_.findDoid(speaker);
        if (sender_ == nullptr || clientAddr_ == 0 || e == nullptr || e->removed)
            return false;
        // A copy is changed, so the caller can pass the same header on to further listeners.
        TvpVoiceHeader h = header;
        h.sessionId.sessionId = e->tvpDoid | (e->parity ? TvpItemWordParityBit : 0);
        h.opcode = 2;
        u8 head[32];
        const unsigned n = TvpVoiceHeaderMarshal(h, head, sizeof head);
        if (n == 0)
            return false;
        const u32 payload = tbuf != nullptr ? tbuf->length() : 0;
        std::vector<u8> bytes(n + payload);
        std::memcpy(bytes.data(), head, n);
        if (payload > 0)
            tbuf->copyData(0, bytes.data() + n, payload);
        PoTbuf* out = NewTbuf();
        out->addTail(VisCopyBlock(bytes.data(), static_cast<u32>(bytes.size())));
        // Voice goes straight to the socket. It has no sequence number, waits in no queue and is
        // not counted in the bucket, as a late repeat would be of no use.
        sender_->sendDatagram(out, HostAddrInetAddr(clientAddr_), HostAddrNetPort(clientAddr_));
        return true;
    }

    void receiveVoicePacket(TvpVoiceHeader& header, const PoTbuf* tbuf, int kind, const double* position) override
    {
        if ((pilotPrivileges() & VoicePrivilege) == 0) {
            ZLOG(sLog, 4, u"Vis::receiveVoicePacket - dropping voice packet received by %llu because of permission failure.\n",
                 static_cast<ULL>(pilot_));
            return;
        }
        if (kind != 0 && position != nullptr) {
            std::memcpy(voicePos_, position, sizeof voicePos_);
            voicePosKnown_ = true;
        }
        // Registration is done by updateAudibility, so voice that comes before its first pass is
        // noted but not passed on.
        if (kind == 1 && voice_ != nullptr && voiceRegistered_)
            voice_->distribute(header, tbuf, pilot_, &audible_);
        lastVoice_ = now();
        voiceKind_ = kind;
    }

    // Once a second after visibility: the pilot's listener set follows who can hear it.
    void updateAudibility()
    {
        if (pilot_ == 0 || voice_ == nullptr)
            return;
        const u64 bits = pilotPrivileges();
        if ((bits & VoicePrivilege) != 0) {
            if (!voiceRegistered_) {
                ZLOG(sLog, 4, u"Privilege for Doid %llu make it audible with bits %llu.\n", static_cast<ULL>(pilot_),
                     static_cast<ULL>(bits));
                voice_->registerSpeaker(this);
                voiceRegistered_ = true;
            }
            // The marks are cleared, those who can hear the pilot now are marked again, and sweep
            // drops the rest. With the pilot's position unknown nobody is marked and the set
            // becomes empty.
            audible_.clearSeenFlags();
            if (pilotKnown_)
                voice_->addListeners(pilot_, pilotPos_, &audible_);
            audible_.sweep();
        } else {
            // Leaves the distributor once when the right is lost, and then empties the listener
            // set by the same sweep.
            if (voiceRegistered_) {
                ZLOG(sLog, 4, u"Privilege for Doid %llu make it inaudible with bits %llu.\n", static_cast<ULL>(pilot_),
                     static_cast<ULL>(bits));
                voice_->unregisterSpeaker(this);
                voiceRegistered_ = false;
            }
            audible_.clearSeenFlags();
            audible_.sweep();
        }
    }

    // ---- Status pages

    static const WChar* YesNo(bool v) { return v ? u"yes" : u"<font COLOR=\"#FF0000\">no</font>"; }

    static const WChar* DistTypeLabel(u32 t)
    {
        switch (t) {
        case 0:
            return u"AD";
        case 1:
            return u"CC";
        case 2:
            return u"SS";
        case 4:
            return u"UU";
        case 7:
            return u"Null";
        default:
            return u"unknown";
        }
    }

    int visibleCount() const
    {
        // Counted from the records and not from the class lists, by adding truth values.
        int n = 0;
        for (const auto& kv : dira_)
            n += kv.second->visible;
        return n;
    }

    bool isDummyCandidate(u64 doid) const
    {
        // A linear search, used by the status pages only.
        return std::find(dummyCandidates_.begin(), dummyCandidates_.end(), doid) != dummyCandidates_.end();
    }

    void printSessionTableHeader(PoPrintableTbufChain* out) override
    {
        static const WChar* const heads[] = {u"visible/total", u"view weight", u"bandwidth limit (bytes/sec)",
                                             u"danims per dasp", u"rtt (ms)", u"rtt variance (ms)", u"sent",
                                             u"lost (recent)", u"lost (total)", u"loss rate (recent)", u"unacked packets",
                                             u"unsent dasps (bytes)", u"unsent danims (bytes)",
                                             u"unsent high priority danims (bytes)", u"CC repairs", u"danims dropped",
                                             u"max TVP payload"};
        for (const WChar* h : heads)
            out->print(u"<th>%s\n", h);
    }

    void printSessionTableRow(PoPrintableTbufChain* out) override
    {
        out->print(u"<td>%d/%d\n", visibleCount(), static_cast<int>(dira_.size()));
        out->print(u"<td>%.1lf%%\n", viewWeight_ * 100);
        out->print(u"<td>%u\n", bandwidthLimit_);
        out->print(u"<td>%.2lf\n", danimsPerDasp_);
        out->print(u"<td>%.1lf\n", meanRtt_ * 1000);
        out->print(u"<td>%.1lf\n", std::fabs(meanSquareRtt_ - meanRtt_ * meanRtt_) * 1000);
        out->print(u"<td>%llu\n", static_cast<ULL>(stats_.pktsSent));
        out->print(u"<td>%llu\n", static_cast<ULL>(stats_.lostRecently));
        out->print(u"<td>%llu\n", static_cast<ULL>(stats_.lostTotal));
        out->print(u"<td>%.1lf\n", lossRate_ * 100);
        out->print(u"<td>%d\n", static_cast<int>(sent_.size()));
        // The three queues give the same kind of cell, a link with the count and the bytes.
        for (const UnsentQueue* q : {&dasps_, &danims_, &high_})
            out->print(u"<td><a href=\"/visMan/visUnsentDupDetails?doid=%llu\">%d (%d)</a>\n", static_cast<ULL>(pilot_),
                       q->count(), static_cast<int>(q->bytes()));
        out->print(u"<td>%llu\n", static_cast<ULL>(ccResendRequests_));
        out->print(u"<td>%llu\n", static_cast<ULL>(stats_.droppedDanims));
        out->print(u"<td>%u\n", datagramSize_);
    }

    void printVisibilityPage(PoPrintableTbufChain* out) override
    {
        out->print(u"<h1>%s</h1>\n", HtmlEscape(name_.c_str()).c_str());
        if (pilot_ != 0) {
            out->print(u"<p>thobs per visClass (viewScale %.2lf)\n", viewWeight_);
            out->appendString(u"<table border=\"1\"><tr><th>VisClass<th>visLimit<th>visLimit*viewScale<th>visible<th>total<th>dummythobs\n");
            // Gathered in one pass over the objects. The fifth column counts those whose static
            // record allows them to be seen, so visible against total shows what the limits hold
            // back.
            int visible[16] = {}, total[16] = {}, dummies[16] = {};
            for (const auto& kv : dira_) {
                const VisDiraInfo& d = *kv.second;
                if (d.visClass < 0 || d.visClass >= 16) {
                    ZLOG(sLog, 3, u"doid %llu had a bad visClass, %d\n", static_cast<ULL>(d.doid), d.visClass);
                    continue;
                }
                visible[d.visClass] += d.visible;
                total[d.visClass] += d.daspVisibility;
                dummies[d.visClass] += isDummyCandidate(d.doid);
            }
            for (int c = 0; c < 16; ++c) {
                const WChar* className = u"";
                // className stays as set above when there is no directory, and the limit then
                // reads 0.
                const int a = directory_ != nullptr ? directory_->capacity(c, &className) : 0;
                out->print(u"<tr><td>%s (%d)</td><td>%d</td><td>%d</td><td>%d</td><td>%d</td><td>%d</td>\n",
                           HtmlEscape(className != nullptr ? className : u"").c_str(), c, a,
                           static_cast<int>(std::ceil(a * viewWeight_)), visible[c], total[c], dummies[c]);
            }
            out->appendString(u"</table>\n");
        }
        for (const bool daspVisible : {true, false}) {
            out->appendString(daspVisible ? u"<br>Dasp Visible" : u"<br>Not Dasp Visible");
            out->print(u"<table border=\"1\"><tr><th>Doid<th>R/dist<th>DistanceToCam<th>BestSector<th>VisClass<th>Dasp/Calc/Dummy "
                       u"Visible%s<th>Zombie<th>Global/Local Init<th>Carrier<th>ParityValid<th>VisibilityEvent\n",
                       pilot_ != 0 ? u"<th>ZoneVisible" : u"");
            std::vector<const VisDiraInfo*> rows;
            for (const auto& kv : dira_)
                if (kv.second->daspVisibility == daspVisible)
                    rows.push_back(kv.second.get());
            // The table has no useful order, so the rows are sorted by doid to keep the page
            // steady between two views.
            std::sort(rows.begin(), rows.end(), [](const VisDiraInfo* a, const VisDiraInfo* b) { return a->doid < b->doid; });
            for (const VisDiraInfo* d : rows)
                printRecordRow(out, *d);
            out->appendString(u"</table>\n");
        }
    }

    void printRecordRow(PoPrintableTbufChain* out, const VisDiraInfo& d)
    {
        out->appendString(u"<tr>");
        if (viewHost_ != 0)
            out->print(u"<td><a href=\"/visMan/diraDetails?host=%d&diraDoid=%llu\">%llu</a>", static_cast<int>(viewHost_),
                       static_cast<ULL>(d.doid), static_cast<ULL>(d.doid));
        else
            out->print(u"<td><a href=\"/visMan/diraDetails?doid=%llu&diraDoid=%llu\">%llu</a>", static_cast<ULL>(pilot_),
                       static_cast<ULL>(d.doid), static_cast<ULL>(d.doid));
        out->print(u"<td>%.1f/", d.physicsRadius);
        printSectorReason(out, d);
        double at[3];
        const bool placed = positionOf(d, at);
        if (pilotKnown_ && placed) {
            const double dx = at[0] - pilotPos_[0], dy = at[1] - pilotPos_[1], dz = at[2] - pilotPos_[2];
            out->print(u"<td>%.1f<td>0x%08x", std::sqrt(dx * dx + dy * dy + dz * dz), 0u);
        } else {
            // The backslashes keep the question marks from being read as a trigraph.
            out->appendString(u"<td>?\?\?<td>?\?\?");
        }
        const WChar* className = nullptr;
        if (directory_ != nullptr && d.visClass >= 0 && d.visClass < 16)
            directory_->capacity(d.visClass, &className);
        if (d.visClass == 0)
            out->print(u"<td><font COLOR=\"#FF0000\">%d</font>", d.visClass);
        else
            out->print(u"<td>%d %s", d.visClass, HtmlEscape(className != nullptr ? className : u"").c_str());
        out->print(u"<td>%s/%s/%s", YesNo(d.daspVisibility), YesNo(d.calculatedVisibility),
                   isDummyCandidate(d.doid) ? u"<font COLOR=\"#1111FF\">yes</font>" : YesNo(false));
        if (pilot_ != 0) {
            if (!pilotKnown_)
                out->appendString(u"<td>no (pilot pos unknown)");
            else
                out->print(u"<td>%s", YesNo(zones_ == nullptr || !placed ||
                                           zones_->zoneVisible(Triple(pilotPos_[0], pilotPos_[1], pilotPos_[2]),
                                                               Triple(at[0], at[1], at[2]), d.doid)));
        }
        out->print(u"<td>%s<td>%s/%s<td>%llu<td>%s<td>%s\n", YesNo(d.zombie), YesNo(d.globalInitialized),
                   YesNo(d.localInitialized), static_cast<ULL>(d.carrier), YesNo(placed),
                   YesNo(d.visibilityTimeoutEventId != ~0u));
    }

    // The best-sector reason as the status pages show it.
    static void printSectorReason(PoPrintableTbufChain* out, const VisDiraInfo& d)
    {
        // The words for the codes set by decideForHostViewer, and for those of records it has not
        // decided yet.
        switch (d.sectorReason) {
        case -99:
            out->appendString(u"Initialized");
            break;
        case -7:
            out->appendString(u"SobSector");
            break;
        case -6:
            out->appendString(u"BestSector");
            break;
        case -5:
            out->appendString(u"Error");
            break;
        case -4:
            out->appendString(u"Unknown");
            break;
        case -3:
            out->appendString(u"ClientSector");
            break;
        case -2:
            out->appendString(u"NoSector");
            break;
        case -1:
            out->appendString(u"NonLocal");
            break;
        case 0:
            out->print(u"%.1f", d.sectorDistance);
            break;
        default:
            out->print(u"%d", d.sectorReason);
            break;
        }
    }

    void printDiraDetails(PoPrintableTbufChain* out, u64 diraDoid) override
    {
        out->print(u"<h1>%s</h1>\n", HtmlEscape(name_.c_str()).c_str());
        VisDiraInfo* d = findDiraInfo(diraDoid, false);
        if (d == nullptr) {
            out->print(u"<h1>error, doid %llu does not exist in this Vis</h1>", static_cast<ULL>(diraDoid));
            return;
        }
        out->print(u"<h2>info for dira %llu</h2>", static_cast<ULL>(diraDoid));
        out->appendString(u"<table border=\"1\">\n");
        out->print(u"<tr><td>physicsRadius</td><td>%.1f</td>", d->physicsRadius);
        if (viewHost_ != 0) {
            out->appendString(u"<tr><td>distance</td><td>");
            printSectorReason(out, *d);
            out->appendString(u"</td>");
        }
        out->print(u"<tr><td>visClass</td><td>%d</td>", d->visClass);
        out->print(u"<tr><td>daspVisibility</td><td>%s</td>", YesNo(d->daspVisibility));
        out->print(u"<tr><td>calculatedVisibility</td><td>%s</td>", YesNo(d->calculatedVisibility));
        out->print(u"<tr><td>dummyDiraVisibility</td><td>%s</td>", YesNo(isDummyCandidate(d->doid)));
        out->print(u"<tr><td>zombie</td><td>%s</td>", YesNo(d->zombie));
        out->print(u"<tr><td>globalInitialized</td><td>%s</td>", YesNo(d->globalInitialized));
        out->print(u"<tr><td>localInitialized</td><td>%s</td>", YesNo(d->localInitialized));
        out->print(u"<tr><td>in visibleDaspsPerClass list</td><td>%s</td>", YesNo(d->visibleSlot >= 0));
        out->print(u"<tr><td>visible</td><td>%s</td>", YesNo(d->visible));
        if (pilot_ != 0) {
            double at[3];
            if (!pilotKnown_)
                out->appendString(u"<tr><td>zoneVisible</td><td>no (pilot pos unknown)</td>");
            else
                out->print(u"<tr><td>zoneVisible</td><td>%s</td>",
                           YesNo(zones_ == nullptr || !positionOf(*d, at) ||
                                 zones_->zoneVisible(Triple(pilotPos_[0], pilotPos_[1], pilotPos_[2]),
                                                     Triple(at[0], at[1], at[2]), d->doid)));
        }
        out->print(u"<tr><td>carrierDoid</td><td>%llu</td>", static_cast<ULL>(d->carrier));
        out->print(u"<tr><td>visibilityTimeoutEventId</td><td>0x%x</td>", d->visibilityTimeoutEventId);
        out->print(u"<tr><td>approximateMaxEnqueuedPriority</td><td>%.2lf</td>",
                   static_cast<double>(d->approximateMaxEnqueuedPriority));
        out->appendString(u"<tr><td>codes of ccDasps:</td><td>");
        for (size_t i = 0; i < d->ccDasps.size(); ++i)
            out->print(i == 0 ? u"%u" : u",%u", d->ccDasps[i].code);
        if (d->ccDasps.empty())
            out->appendString(u"none");
        out->appendString(u"</td></tr>");
        out->print(u"<tr><td>daspsRemainingFromGoVisible</td><td>%d</td></tr>", d->daspsRemainingFromGoVisible);
        out->appendString(u"<tr><td>thobs delegated to me</td><td>");
        bool firstRider = true;
        // Found by a scan of the whole table, the same one that the visibility decisions use.
        for (const u64 rider : ridersOf(d->doid)) {
            out->print(firstRider ? u"%llu" : u",%llu", static_cast<ULL>(rider));
            firstRider = false;
        }
        out->appendString(u"</td></tr>");
        out->print(u"<tr><td>unacked static dasps</td><td>%d</td></tr>", d->unackedStaticDasps);
        out->appendString(u"</table>\n<h2>Dasps</h2>\n<table border=\"1\"><tr>");
        static const WChar* const heads[] = {u"DaspCode", u"current version", u"acked version", u"dasp size", u"distType",
                                             u"sendNextCcCount", u"wasDropped", u"wasExplicitlyRequested",
                                             u"inUnsentQueue", u"unsentDaspVersion", u"notSentSinceGoVisible"};
        for (const WChar* h : heads)
            out->print(u"<th>%s\n", h);
        std::vector<const VisDaspState*> states;
        for (const auto& kv : d->states)
            states.push_back(kv.second.get());
        // Sorted by code, because the map of states has no fixed order.
        std::sort(states.begin(), states.end(), [](const VisDaspState* a, const VisDaspState* b) { return a->code < b->code; });
        for (const VisDaspState* st : states) {
            out->print(u"<tr><td>%u</td>\n<td>%d</td>\n<td>%d</td>\n", st->code, static_cast<int>(st->version),
                       static_cast<int>(st->ackedVersion));
            if (st->record != nullptr)
                out->print(u"<td>%d</td>\n", static_cast<int>(st->record->length()));
            else
                out->appendString(u"<td>none</td>\n");
            out->print(u"<td>%s</td>\n", DistTypeLabel(st->distType));
            if (st->distType == DistTypeCc)
                out->print(u"<td>%d</td>\n", st->sendNextCcCount);
            else
                out->appendString(u"<td>-</td>\n");
            out->print(u"<td>%s</td>\n<td>%s</td>\n<td>%s</td>\n", YesNo(st->wasDropped), YesNo(st->wasExplicitlyRequested),
                       YesNo(st->inUnsentQueue));
            // The waiting version means something only while an entry waits, so a dash is shown
            // otherwise.
            if (st->inUnsentQueue)
                out->print(u"<td>%d</td>\n", static_cast<int>(st->unsentVersion));
            else
                out->appendString(u"<td>-</td>\n");
            out->print(u"<td>%s</td>\n", YesNo(st->notSentSinceGoVisible));
        }
        out->appendString(u"</table>\n");
    }

    void printUnsentDupDetails(PoPrintableTbufChain* out) override
    {
        const std::u16string name = HtmlEscape(name_.c_str());
        out->print(u"<head><title>%s: Unsent Dup Details</title></head>\n", name.c_str());
        out->print(u"<body>\n<h1>%s: Unsent Dup Details</h1>\n", name.c_str());
        out->appendString(u"<table border=\"1\"><tr>");
        for (const WChar* h : {u"Doid", u"DaspCode", u"TvpPriority", u"DobDupType", u"DaspVersion", u"Bytes", u"Time In Queue"})
            out->print(u"<th>%s\n", h);
        const double t = now();
        const std::pair<const WChar*, const UnsentQueue*> sections[] = {
            {u"Unsent High Priority Danims", &high_}, {u"Unsent Danims", &danims_}, {u"Unsent Dasps", &dasps_}};
        for (const auto& [title, q] : sections) {
            out->print(u"<tr><th colspan=\"7\" align=\"center\">%s details (%d dups)</th></tr>\n", title, q->count());
            if (q->count() == 0)
                out->appendString(u"<tr><td colspan=\"7\" align=\"center\">empty</td></tr>\n");
            // In heap order: the first row is the next to go, but the rows after it are not fully
            // sorted.
            for (const VisUnsentDup& u : q->items()) {
                u32 bytes = u.data != nullptr ? u.data->length() : 0;
                // Dasps of objects carry no data in the queue, so their size is taken from the
                // record that would be sent now.
                if (u.data == nullptr)
                    if (VisDiraInfo* d = findDiraInfo(u.doid, false))
                        if (VisDaspState* st = d->state(u.code); st != nullptr && st->record != nullptr)
                            bytes = st->record->length();
                out->print(u"<tr><td>%llu</td><td>%u (0x%x)\n<td>%.2lf\n<td>%d\n<td>%u\n<td>%u\n<td>%.5lf\n",
                           static_cast<ULL>(u.doid), u.code, u.code, static_cast<double>(u.priority), u.kind, u.version, bytes,
                           t - u.enqueueTime);
            }
        }
        out->appendString(u"</table>\n");
    }

    void setCallId(u64 id) override { callId_ = id; }

    void printCallTableHeader(PoPrintableTbufChain* out) override { out->appendString(u"<tr><th>Doid\n<th>Call Id\n"); }
    void printCallTableRow(PoPrintableTbufChain* out) override
    {
        out->print(u"<tr><td>%llu\n<td>%llu\n", static_cast<ULL>(pilot_), static_cast<ULL>(callId_));
    }

    // ---- Start

    Result startOperating()
    {
        // The clock and the timer both come from the queue, so nothing can start without it.
        if (queue_ == nullptr)
            return Error;
        startTime_ = now();
        // The time limits count from the start, so a client that has not answered yet gets the
        // full 60 seconds.
        lastValidAck_ = startTime_;
        lastReceive_ = startTime_;
        seq_ = TvpVduSeqLowest;
        keyLength_ = 0;
        // The first vdu carries the connection danim, so the client gets the host's clock at once.
        connectionDanimDue_ = true;
        lastDrain_ = lastWindow_ = lastSecond_ = lastConnectionDanim_ = startTime_;
        lastVoiceCheck_ = sampleStart_ = startTime_;
        bracketStart_ = startTime_;
        bracketCount_ = 0;
        bracketWarned_ = false;
        readSettings(startTime_);
        samplesSent_ = 0;
        sampleBytes_ = samplePkts_ = sampleLost_ = 0;
        bucket_ = 0;
        // The estimates start at 0.3 s with a mean square of 0.09, which makes the variance 0, and
        // the minimum starts above any usual sample so that the first one replaces it.
        meanRtt_ = 0.3;
        meanSquareRtt_ = 0.09;
        minRtt_ = previousMinRtt_ = 4.0;
        lossRate_ = 0;
        if (pilot_ != 0) {
            u32 number = 0;
            // A pilot's session is signed with its session key, so without one the start fails and
            // setRunState stays at 2. Nothing has been scheduled at this point.
            if (keys_ == nullptr || keys_->sessionKeyAndNumber(pilot_, key_, sizeof key_, &number) != 0) {
                ZLOG(sLog, 2, u"%s: unable to find the session key of pilot %llu; the session is not opened\n",
                     name_.c_str(), static_cast<ULL>(pilot_));
                SecretWipe(key_, sizeof key_);
                return Error;
            }
            keyLength_ = 16;
        }
        eventId_ = queue_->addEventWithDelay(&tick_, EventInterval);
        if (dummiesEnabled_ && pilot_ != 0)
            startDummyServer();
        // Objects can arrive before the start, so a host viewer's decisions are made for them now.
        onSectorMapUpdate();
        return Ok;
    }

    // Without a queue there is no clock, and the time reads 0.
    double now() const { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }

    Tick tick_{this};
    std::u16string name_;
    PiEventQueue* queue_ = nullptr;
    PiInetUdpSocket* sender_ = nullptr;
    // The vdus sendDups has written and not yet handed to the sender.
    std::vector<PoTbuf*> outgoing_;
    PixDobDupSource* source_ = nullptr;
    PixVisOwner* owner_ = nullptr;
    PixLoginServiceSessionKeyDirectory* keys_ = nullptr;
    // 0 for a session without a pilot. Many rules depend on it, among them the directory pass, the
    // links and the pushed flag.
    u64 pilot_ = 0;
    // The host this session views for, or 0 for a user client.
    u32 viewHost_ = 0;
    u64 clientAddr_ = 0;
    bool clientSize_ = false;
    bool serverSize_ = false;
    bool ccAsOrdinary_ = false;
    bool sendSs_ = false;
    bool sendUuFirst_ = true;
    int runState_ = 1;
    unsigned eventId_ = ~0u;
    u32 seq_ = TvpVduSeqLowest;
    // Far in the past, so that no interval delays the first send.
    double lastSend_ = -1e9;
    double lastReceive_ = 0;
    double lastValidAck_ = 0;
    double startTime_ = 0;
    bool silenceWarned_ = false;
    u8 key_[16];
    int keyLength_ = 0;
    bool pilotKnown_ = false;
    double pilotPos_[3] = {0, 0, 0};
    double viewWeight_ = 1.0;
    u32 bandwidthLimit_ = 3000;
    double bitRate_ = 200000;
    u32 datagramSize_ = 1400;
    u32 unackedCeiling_ = 1420;
    // Bytes sent less bytes drained: an estimate of what is still under way. It falls with time
    // and not with acknowledgements.
    double bucket_ = 0;
    double meanRtt_ = 0.3;
    double meanSquareRtt_ = 0.09;
    double minRtt_ = 4.0;
    double previousMinRtt_ = 4.0;
    double lossRate_ = 0;
    u32 sentThisSecond_ = 0;
    u32 lostThisSecond_ = 0;
    double lastDrain_ = 0;
    double lastWindow_ = 0;
    double lastSecond_ = 0;
    double lastConnectionDanim_ = 0;
    bool connectionDanimDue_ = false;
    // How many danims have gone ahead of the dasps, as getNextUnsentDup keeps it.
    double danimCredit_ = 0;
    double danimsPerDasp_ = 1.0;
    u64 order_ = 0;
    UnsentQueue high_;
    UnsentQueue danims_;
    UnsentQueue dasps_;
    // Vdus in the order they were sent. An entry leaves when it is acknowledged or given up.
    std::deque<SentVdu> sent_;
    VisDoidTable<VisDiraInfo> dira_;
    // The object looked up last, or null. It has to be cleared before that object is erased.
    VisDiraInfo* last_ = nullptr;
    TvpDoidTable table_;
    PiTbufBlock* deletionDasp_ = nullptr;
    PiTbufBlock* corpseDasp_ = nullptr;
    VisSessionStats stats_;
    PoxVisDirectory1* directory_ = nullptr;
    VDirState* dirState_ = nullptr;
    PixVisZoneMan* zones_ = nullptr;
    std::vector<int> knownClasses_;
    std::vector<u64> dummyCandidates_;
    double camera_[3] = {0, 0, 0};
    bool cameraKnown_ = false;
    double lastVisibilityPass_ = -1e9;
    u64 ccResendRequests_ = 0;
    PixVisVoiceDistributor* voice_ = nullptr;
    VoiceOut voiceOut_{this};
    VisAudible audible_;
    bool voiceRegistered_ = false;
    bool voiceEcho_ = false;
    double audibleRadiusSquared_ = (20.0 + 3) * (20.0 + 3);
    double voicePos_[3] = {0, 0, 0};
    bool voicePosKnown_ = false;
    double lastVoice_ = 0;
    int voiceKind_ = 0;
    double lastVoiceCheck_ = 0;
    u32 voiceQuarters_ = 0;
    PixDataWarehouseFactSender* facts_ = nullptr;
    // Records carried by a doid not known yet, and the records that link to the pilot.
    std::vector<u64> orphans_;
    std::vector<u64> pilotLinkers_;
    // The visible records by class, and the visibility pass's buffers.
    std::vector<VisDiraInfo*> visibleByClass_[16];
    std::vector<VisDiraInfo*> visibleScratch_;
    std::vector<VisDiraInfo*> heldScratch_;
    // The mark of the current class in the visibility pass; see heldStamp in the record.
    u32 heldStamp_ = 0;
    std::vector<VisNearbyEntry> nearby_;
    PixEnvironment* settings_ = nullptr;
    PixGroupManager* groups_ = nullptr;
    PiSectorMap* sectorMap_ = nullptr;
    int level_ = -1;
    PixVisMgmtAddrCache* addressLookup_ = nullptr;
    bool addressesListed_ = false;
    double lastAddressListing_ = 0;
    PixRequest* ignoreRequest_ = nullptr;
    PixGroup* ignoreGroup_ = nullptr;
    int ignoreCountdown_ = 0;
    double lastSettingsRead_ = 0;
    double bracketPeriod_ = 60.0;
    int bracketMax_ = 10;
    double bracketStart_ = 0;
    u64 bracketCount_ = 0;
    bool bracketWarned_ = false;
    u32 hostId_ = 0;
    double sampleStart_ = 0;
    u32 samplesSent_ = 0;
    u64 sampleBytes_ = 0;
    u64 samplePkts_ = 0;
    u64 sampleLost_ = 0;
    bool dummiesEnabled_ = false;
    double lastDummyPoll_ = -1e9;
    DummySlot slots_[112];
    // Both cursors start at the last slot, so the first search begins with slot 0.
    int slotCursor_ = 111;
    int posCursor_ = 111;
    u64 callId_ = 0;

    friend struct VisDiraInfo;
};

// A record has one kind of event, so the id needs no check.
void VisDiraInfo::onEvent(unsigned)
{
    vis->onVisibilityTimeout(*this);
}

}  // namespace

PoxVis* NewVis()
{
    return new Vis();
}

size_t VisSessionDaspStatesInUse()
{
    // Counts the pool's blocks in use over all sessions of the process.
    return VisBlockPool<VisDaspStatePoolName>::instance().inUse();
}
