/*
 * Keeps the latest records of each object, keyed by doid, and relays changes from a dup source to
 * a user sink. Incoming dups enter at receiveDup; store drops repeats, decodes the standard
 * records into DoidState, and refreshes the avatar set, cached zone and directory presence before
 * the dup goes on to the user. Requests travel the other way, to source_. positionOf underlies the
 * zone, directory and avatar position answers, while checkDigest serves both store and
 * buildDigests. Collaborators arrive through setters, and the zone manager and tracking flag must
 * be set before the run mode becomes operating.
 */
#include "Daspc/Daspc.h"
#include "Dob/DobConstants.h"
#include "Dob/DobDasp.h"
#include "Dob/DobFunctions.h"
#include "Dob/DobPosition.h"
#include "HostApi/PixHostManDira.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "UnicodeApi/StdlibU.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tns/TnsHostId.h"
#include "Tvp/TvpDasp.h"
#include "Tvp/TvpDoidTable.h"
#include "Vis/PixVisZoneMan.h"
#include "Vis/PoxVisDb.h"
#include "Vis/VisBlockPool.h"
#include "Vis/VisDirectory1.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Vis");

namespace {

using ULL = unsigned long long;

constexpr int RingSize = 15;
// Measured against the clock that currentStep multiplies by 30, so 8/3 corresponds to 80 steps.
constexpr double RingMaxAge = 8.0 / 3.0;
// Bounds the walk in positionOf, which would otherwise never end if two objects named each other
// as holder.
constexpr int MaxCarryChain = 10;
// Lies outside 0 to 7, the range buildDigests can send, so it marks a digest that still has to be
// computed.
constexpr int DigestUnset = 9;

template <PrintfArgument... A>
std::u16string Format(const WChar* format, const A&... args)
{
    // One call can produce at most what fits in this buffer, so longer output such as adminPage
    // has to be appended in several pieces.
    WChar text[1024];
    SnprintfU(text, 1024, format, args...);
    return text;
}

// A null, empty or "corpse" clide all count as dead. receiveDup uses this to decide on deletion
// and alive uses it to hide an object.
bool IsDeadClide(const WChar* text)
{
    return text == nullptr || text[0] == 0 || std::u16string_view(text) == u"corpse";
}

// A record may exist without a block, because setting a distribution type or indexing the map
// creates an empty one. Readers therefore test block for null. When set, block stands for one
// reference that the record must release.
struct DaspRecord
{
    u64 step = 0;
    PiTbufBlock* block = nullptr;
    int distType = DaspDistTypeNull;
    int digest = DigestUnset;
};

struct Broadcast
{
    PiTbufBlock* block = nullptr;
    u32 code = 0;
};

// The vis databases' per-record states come from one process-wide pool.
struct VisDbDaspStatePoolName
{
    static constexpr const WChar* Pool = u"VisDbDaspStatePool";
    static constexpr const WChar* Block = u"VisDbDaspState";
};

// The known flags tell which standard records have been decoded; the fields that belong to a flag
// mean nothing before it is set. References to a state and its records stay valid while others are
// inserted, since std::map does not move its nodes, and store relies on that.
struct DoidState
{
    u64 doid = 0;
    VDirPres* presence = nullptr;
    // The class under which presence was filed. It can differ from visClass once a new static
    // record is decoded, and the directory must be given this one to find the old entry.
    int presenceClass = 0;
    bool zoneValid = false;
    bool localKnown = false;
    bool staticKnown = false;
    bool globalKnown = false;
    bool typesKnown = false;
    int globalParity = 0;
    bool visible = false;
    int visClass = 0;
    std::u16string clide;
    DobRefFrame frame;
    // -1 until a local record arrives. Kinds 0 and 1 carry their own localPos; kinds 2 and 3 are
    // carried and take their position from the object named by reference.
    int localKind = -1;
    u64 reference = 0;
    Triple localPos{0, 0, 0};
    int localParity = 0;
    PixVisZone* zone = nullptr;
    u64 place = 0;
    // Starts at 0, a value zoneGeneration_ never takes, so a new state cannot match the current
    // generation.
    u32 zoneGeneration = 0;
    std::map<u32, DaspRecord, std::less<u32>, VisPoolAllocator<std::pair<const u32, DaspRecord>, VisDbDaspStatePoolName>>
        records;
    // Codes of the client-computed records, kept sorted and without duplicates, so buildDigests
    // emits them in a fixed order.
    std::vector<u32> ccCodes;
    Broadcast ring[RingSize];
    int write = 0;
    double lastBroadcast = 0;
};

class VisDb final : public PoxVisDb, public PixDobDupSink, public PixDobDupSource, public PixVisZoneListener
{
public:
    // The listener is added or removed only on a change into or out of operating mode. Setting the
    // zone manager or the tracking flag afterwards does not register anything.
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (mode == RunModeOperating && zoneTracking_ && zoneMan_ != nullptr)
            zoneMan_->addZoneListener(this);
        if (runMode_ == RunModeOperating && zoneTracking_ && zoneMan_ != nullptr)
            zoneMan_->removeZoneListener(this);
        runMode_ = mode;
    }

    // Leaving operating mode first takes this object off the zone manager's listener list, so no
    // callback can reach it after the delete. Each state then goes through deleteState, which
    // gives back its blocks and its directory presence.
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        while (!states_.empty())
            deleteState(states_.begin()->second);
        delete this;
    }

    void setName(const WChar* name) override
    {
        name_ = name != nullptr ? name : u"";
        if (name_.size() > 127)
            name_.resize(127);
    }
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    // Stores an id rebuilt from the host index, not the argument itself. adminPage compares it
    // with sectorOfPosition to pick the avatars to list.
    void setHost(u32 hostId) override { host_ = ZivozHostId(HostIdHostIndex(hostId)); }
    u32 host() override { return host_; }
    PixDobDupSink* dupSink() override { return this; }
    // Without a lookup source the result is 1 and the output arguments are left untouched.
    int keyOf(u64 doid, u8* bytes, int capacity, int* number) override
    {
        return lookup_ != nullptr ? lookup_->keyOfDoid(doid, bytes, capacity, number) : 1;
    }
    // Links both directions: dups flow to the user, and the user gets this object as the source
    // for its requests. Passing null only stops the forward flow.
    void setUser(PixDobDupSink* user) override
    {
        user_ = user;
        if (user != nullptr)
            user->setDupSource(this);
    }
    PixDobDupSource* dupSource() override { return this; }
    void setVisDirectory(PoxVisDirectory1* directory) override { directory_ = directory; }
    void setDigestsOn(bool on) override { digests_ = on; }

    // Packs up to 32 digests into one block, walking the entries from *cursor to the one with doid
    // 0. The cursor is moved to where the walk stopped, even if null is returned because nothing
    // was collected or marshalling gave 0 bytes. The caller owns the returned block.
    PiTbufBlock* buildDigests(u64 step, const VisDigestEntry** cursor, TvpDoidTable* table) override
    {
        if (!digests_ || cursor == nullptr || *cursor == nullptr)
            return nullptr;
        TvpDigestDanim r{};
        r.startDoid = 255;
        // Only the low 12 bits of the step are sent. Step 20 gives 6, and step 5 wraps to 4087.
        r.step12 = static_cast<u32>((step - 14) & 0xFFF);
        bool started = false;
        const VisDigestEntry* e = *cursor;
        for (; e->doid != 0 && r.numDigests < 32; ++e) {
            DoidState* s = find(e->doid);
            if (s == nullptr || s->ccCodes.empty()) {
                // Digests carry no ids of their own, so once the run has started, an object with
                // nothing to report still fills its count of places with zeros. Before the start
                // it can simply be skipped.
                for (int i = 0; started && i < e->count && r.numDigests < 32; ++i)
                    r.digests[r.numDigests++] = 0;
                continue;
            }
            if (!started) {
                const TvpDoidTableEntry* t = table != nullptr ? table->findDoid(e->doid) : nullptr;
                // The run needs a table id to start from. Without one the walk stops here and the
                // cursor stays on this entry, so the next call tries it again.
                if (t == nullptr)
                    break;
                r.startDoid = t->tvpDoid;
                started = true;
            }
            for (u32 code : s->ccCodes) {
                if (r.numDigests >= 32)
                    break;
                DaspRecord& rec = s->records[code];
                // Must come before the step comparisons below, because it may give the record a
                // new step as well as a digest.
                checkDigest(*s, code, rec, step);
                // A record without a block keeps the unset digest and is reported as 0, to which
                // the bit for an old step may still be added.
                u32 digest = rec.digest == DigestUnset ? 0 : static_cast<u32>(rec.digest);
                // Adding 4 flags a step out of range. With step 100, a record at 102 or later is
                // too early and one at 85 or earlier is too old; 86 to 101 go out unflagged.
                if (rec.step >= step + 2) {
                    ZLOG(sLog, 4, u"%s: received absurdly early ccDasp doid %llu code %d step %llu (now=%llu)\n",
                         name_.c_str(), static_cast<ULL>(s->doid), static_cast<int>(code), static_cast<ULL>(rec.step),
                         static_cast<ULL>(step));
                    digest += 4;
                } else if (rec.step + 14 < step) {
                    digest += 4;
                }
                r.digests[r.numDigests++] = digest & 7;
            }
        }
        *cursor = e;
        if (r.numDigests == 0)
            return nullptr;
        u8 buffer[64];
        const unsigned n = TvpDigestDanimMarshal(r, buffer, sizeof buffer);
        if (n == 0)
            return nullptr;
        PiTbufBlock* b = NewTbufBlockAnySize(n, TBUF_HERE);
        std::memcpy(b->rwData(), buffer, n);
        b->setLength(n);
        return b;
    }
    void setZoneTrackingOn(bool on) override { zoneTracking_ = on; }
    void setClock(PixRemoteClock* clock) override { clock_ = clock; }
    void setLookupSource(PixVisDbLookupSource* source) override { lookup_ = source; }
    void setZoneMan(PixVisZoneMan* zoneMan) override { zoneMan_ = zoneMan; }
    void setGridCoordinates(PixVisGridCoordinates* coordinates) override { grid_ = coordinates; }
    void setSectorLookup(PixVisSectorLookup* lookup) override { sectors_ = lookup; }

    // Builds the text for one admin page. A null or unknown page name yields the index of links,
    // and doid matters only for "details".
    std::u16string adminPage(const WChar* page, u64 doid) override
    {
        const std::u16string_view p = page != nullptr ? page : u"";
        std::u16string out;
        if (p == u"getAvPositions") {
            if (sectors_ == nullptr)
                return u"unable to fulfill request since visdb is misconfigured";
            out += u"<answer>\n";
            for (u64 a : avatars_) {
                DoidState* s = find(a);
                Triple pos;
                // Avatars without a resolvable position, or whose position belongs to another
                // host's sector, are left out.
                if (s == nullptr || !positionOf(*s, &pos) || sectors_->sectorOfPosition(pos) != host_)
                    continue;
                out += Format(u"<dira><%s>(%.0f,%.0f,%.0f)</%s></dira>\n", u"pos", pos.x(), pos.y(), pos.z(), u"pos");
            }
            out += u"</answer>\n";
            return out;
        }
        if (p == u"showThobs") {
            out += HtmlEscape(name_.c_str());
            out += u"<table border=\"1\"><tr><th>Doid<th>numDasps<th>holderMemUsage<th>daspMemUsage<th>daspMemUsageMax"
                   u"<th>daspMemUsageMax w/ Overhead<th>daspEfficiency<th>visible\n";
            for (auto& [d, s] : states_) {
                int records = 0, used = 0, capacity = 0;
                for (auto& [code, r] : s.records)
                    if (r.block != nullptr) {
                        ++records;
                        used += static_cast<int>(r.block->length());
                        capacity += static_cast<int>(r.block->maxLength());
                    }
                // Counts 20 bytes of overhead per stored block. One block with 60 bytes used of 80
                // gives 100, shown as 60.00% efficiency.
                const int overhead = capacity + 20 * records;
                out += u"<tr>";
                out += Format(u"<td><A HREF=/visDb/details?doid=%llu>%llu</A>", static_cast<ULL>(d), static_cast<ULL>(d));
                out += Format(u"<td>%d", records);
                out += Format(u"<td>%d", static_cast<int>(s.records.size() * sizeof(DaspRecord)));
                out += Format(u"<td>%d", used);
                out += Format(u"<td>%d", capacity);
                out += Format(u"<td>%d", overhead);
                out += Format(u"<td>%.2f%%", overhead > 0 ? 100.0 * used / overhead : 0.0);
                out += Format(u"<td>%d", alive(s) ? 1 : 0);
                out += u"\n";
            }
            out += u"</table>\n";
            return out;
        }
        if (p == u"details") {
            DoidState* s = find(doid);
            if (s == nullptr)
                return Format(u"<HTML>unable to find info for doid %llu</HTML>\n", static_cast<ULL>(doid));
            out += Format(u"%s-%llu", HtmlEscape(name_.c_str()).c_str(), static_cast<ULL>(doid));
            out += u"<ul>\n";
            out += Format(u"<li>Static initialized: %d  ", s->staticKnown ? 1 : 0);
            if (s->staticKnown) {
                out += u"<ul>\n";
                out += Format(u"<li>clide: %s", HtmlEscape(s->clide.c_str()).c_str());
                out += Format(u"<li>visClass: %d", s->visClass);
                out += Format(u"<li>visible: %d", s->visible ? 1 : 0);
                out += u"</ul>\n";
            }
            out += Format(u"<li>Global initialized: %d  ", s->globalKnown ? 1 : 0);
            if (s->globalKnown) {
                out += u"<ul>\n";
                out += Format(u"<li>parity: %d", s->globalParity);
                out += u"</ul>\n";
            }
            out += Format(u"<li>Local initialized: %d  ", s->localKnown ? 1 : 0);
            if (s->localKnown) {
                out += u"<ul>\n";
                out += Format(u"<li>parity: %d", s->localParity);
                out += u"</ul>\n";
            }
            out += u"<li>Position: ";
            Triple pos;
            if (positionOf(*s, &pos))
                out += Format(u"(%lf,%lf,%lf)\n", pos.x(), pos.y(), pos.z());
            else
                out += u"<font COLOR=\"#FF0000\">unable to determine</font>\n";
            // Both records must be known and agree on parity before positionOf can use them, so
            // this line helps explain an undetermined position.
            if (!(s->globalKnown && s->localKnown && s->globalParity == s->localParity))
                out += u"<li><font COLOR=\"#FF0000\">Parity Mismatch!</font>";
            out += u"</ul>\n";
            return out;
        }
        return u"<HTML><ul>\n<li><A HREF=/visDb/getAvPositions>getAvPositions</A>\n"
               u"<li><A HREF=/visDb/showThobs>showThobs</A>\n</ul></HTML>\n";
    }

    void dumpThobs() override
    {
        ZLOG(sLog, 4, u"VisDb: %d Thobs\n", static_cast<int>(states_.size()));
        for (auto& [d, s] : states_) {
            ZLOG(sLog, 4, u" %llx:\n", static_cast<ULL>(d));
            for (auto& [code, r] : s.records) {
                if (r.block == nullptr)
                    continue;
                u32 read = 0, size = 0;
                // Despite its name, read receives the record code here, not a byte count.
                if (DaspCodeDemarshal(r.block->roData(), r.block->length(), &read, &size) != Ok) {
                    ZLOG(sLog, 4, u"%s: Dira sent dasp with bad daspcode\n", name_.c_str());
                    continue;
                }
                // Codes above 3 are listed by number only; 0 to 3 are decoded and printed in full.
                if (read > 3) {
                    ZLOG(sLog, 4, u"  {code=%x}\n", read);
                    continue;
                }
                DobStandardDasp rec{};
                unsigned used = 0;
                char text[2048];
                if (DobStandardDaspDemarshal(r.block->roData(), r.block->length(), &rec, &used) != Ok ||
                    DobStandardDaspPrettyPrintToBuffer(text, sizeof text, &rec) <= 0) {
                    ZLOG(sLog, 4, u"  {code=%x}oops\n", read);
                    continue;
                }
                std::u16string wide;
                // Going through unsigned char keeps bytes of 0x80 and above from being
                // sign-extended where char is signed.
                for (const char* c = text; *c != 0; ++c)
                    wide += static_cast<char16_t>(static_cast<unsigned char>(*c));
                ZLOG(sLog, 4, u"  %s", wide.c_str());
            }
        }
    }

    int avatarCount() override { return static_cast<int>(avatars_.size()); }
    int doidCount() override { return static_cast<int>(states_.size()); }

    // Makes every cached zone stale at once without touching the states; zoneOf notices the
    // difference on its next call. Zero is skipped on wrap because new states start with it.
    void onZonesChanged() override
    {
        if (++zoneGeneration_ == 0)
            zoneGeneration_ = 1;
    }

    bool isAlive(u64 doid) override
    {
        DoidState* s = find(doid);
        return s != nullptr && alive(*s);
    }

    // Returns 0 on success and 1 when the object is unknown or a requested position cannot be
    // resolved. In the latter case kind has already been written. reference is written only for
    // the carried kinds 2 and 3, and position may be null.
    int objectInfo(u64 doid, Triple* position, int* kind, u64* reference) override
    {
        DoidState* s = find(doid);
        if (s == nullptr)
            return 1;
        *kind = s->localKind;
        if (s->localKind == 2 || s->localKind == 3)
            *reference = s->reference;
        if (position != nullptr && !positionOf(*s, position))
            return 1;
        return 0;
    }

    // Tells whether a counts as being in b's zone. The zone of b must be known here, while that of
    // a may come from the lookup source if value is nonzero. Differing zones still match when b is
    // itself the object that a's zone names.
    bool sameZone(u64 a, u64 value, u64 b) override
    {
        DoidState* sb = find(b);
        PixVisZone* zoneB = nullptr;
        u64 placeB = 0;
        if (sb == nullptr || !zoneOf(*sb, &zoneB, &placeB))
            return false;
        PixVisZone* zoneA = nullptr;
        u64 placeA = 0;
        DoidState* sa = find(a);
        bool known = sa != nullptr && zoneOf(*sa, &zoneA, &placeA);
        if (!known && lookup_ != nullptr && value != 0)
            known = lookup_->zoneOfDoid(a, value, 0, &zoneA, &placeA);
        // With nothing known about a, the answer is yes only if b is in no zone or is its zone's
        // own object.
        if (!known)
            return zoneB == nullptr || zoneB->zoneDoid() == b;
        // A place of 0 matches any place; a nonzero one must be equal.
        if (placeA != 0 && placeA != placeB)
            return false;
        // A null zone for a is treated as b's zone, so the next test succeeds.
        if (zoneA == nullptr)
            zoneA = zoneB;
        if (zoneA == zoneB)
            return true;
        return zoneA->zoneDoid() == b;
    }

    // ---- dup sink (from the vis client)
    void receiveDup(DobDup dup) override
    {
        DoidState* dead = nullptr;
        bool pass = true;
        if (dup.dupType == DobDupTypeDasp) {
            u32 code = DaspCodeNull, size = 0;
            if (DaspCodeDemarshal(dup.payload->roData(), dup.payload->length(), &code, &size) != Ok)
                code = DaspCodeNull;
            if (code == DobStandardDaspCodeStatic) {
                DobStandardDasp r{};
                unsigned used = 0;
                if (DobStandardDaspDemarshal(dup.payload->roData(), dup.payload->length(), &r, &used) != Ok) {
                    ZLOG(sLog, 3, u"%s: receiveDup: unable to demarshal standard dasp %d, ignoring\n", name_.c_str(),
                         static_cast<int>(code));
                    dup.payload->release(TBUF_HERE);
                    return;
                }
                // A dead static record for an object not held here has nothing to remove and is
                // dropped. For a held object the pointer is kept, so the record can first be
                // stored and forwarded and the state deleted last.
                if (IsDeadClide(r.dStatic.clide.chars())) {
                    dead = find(dup.doid);
                    if (dead == nullptr) {
                        dup.payload->release(TBUF_HERE);
                        return;
                    }
                }
            }
            if (code != DaspCodeNull) {
                // store takes over this copy whatever it returns, while the original payload
                // reference is still needed for the forwarding below.
                pass = store(dup.doid, code, dup.payload->newCopy(TBUF_HERE));
                // Read after store, which may have just settled the type from the distribution
                // record or the code's default.
                if (dup.distType == DaspDistTypeNull)
                    dup.distType = static_cast<u32>(make(dup.doid).records[code].distType);
            }
        } else if (dup.dupType == DobDupTypeDanim) {
            // Creates the state if needed, so a broadcast that arrives before the static record is
            // kept and can be replayed once the object is alive.
            DoidState& s = make(dup.doid);
            if (dup.distType == DaspDistTypeNull)
                dup.distType = static_cast<u32>(DaspCodeDefaultDistType(dup.recordCode));
            storeBroadcast(s, dup.payload, dup.recordCode);
        }
        if (user_ == nullptr || !pass)
            dup.payload->release(TBUF_HERE);
        else
            user_->receiveDup(dup);
        // Runs even when the dead record was a repeat and was not forwarded. The log line reads
        // the doid before deleteState destroys the state.
        if (dead != nullptr) {
            ZLOG(sLog, 5, u"%s: VisDbDoidDaspState::deleteMe: deleting VisDbDoidDaspState %llu\n", name_.c_str(),
                 static_cast<ULL>(dead->doid));
            deleteState(*dead);
        }
    }

    void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) override
    {
        if (user_ != nullptr)
            user_->noteDaspDigest(doid, code, digest, step);
    }
    void setDupSource(PixDobDupSource* source) override { source_ = source; }
    // A true flag also creates the state when it is missing; the request is passed on to the user
    // either way.
    void resendDasps(u64 doid, bool flag) override
    {
        if (flag)
            make(doid);
        if (user_ != nullptr)
            user_->resendDasps(doid, flag);
    }

    // ---- dup source (to the sector connection)
    void setDaspDistType(u64 doid, u32 code, u32 type) override
    {
        DoidState* s = find(doid);
        // An unknown object ends the request here, so the source is told only about objects held
        // in states_.
        if (s == nullptr)
            return;
        s->records[code].distType = type;
        if (source_ != nullptr)
            source_->setDaspDistType(doid, code, type);
    }
    void onCcDaspDigestError(u64 doid, u32 code) override
    {
        if (source_ != nullptr)
            source_->onCcDaspDigestError(doid, code);
    }
    void onUuVersionError(u64 doid, u32 code) override
    {
        if (source_ != nullptr)
            source_->onUuVersionError(doid, code);
    }
    // Replays an alive object's stored records in ascending code order, followed by its recent
    // broadcasts. standardOnly limits the records, not the broadcasts.
    void sendDoidDaspsToSink(u64 doid, PixDobDupSink* sink, bool standardOnly) override
    {
        DoidState* s = find(doid);
        if (s == nullptr || sink == nullptr || !alive(*s))
            return;
        for (auto& [code, r] : s->records) {
            if (r.block == nullptr || (standardOnly && code >= DaspCodeNumStandardDasps))
                continue;
            // The sink gives up one reference per dup, as receiveDup does here, so the record must
            // keep its own.
            r.block->hold();
            sink->receiveDup(makeDup(doid, DobDupTypeDasp, code, static_cast<u32>(r.distType), r.block));
        }
        sendBroadcasts(*s, sink);
    }
    void sendDoidDanimsToSink(u64 doid, PixDobDupSink* sink) override
    {
        DoidState* s = find(doid);
        if (s != nullptr && sink != nullptr)
            sendBroadcasts(*s, sink);
    }
    void sendAllDaspsToSink(PixDobDupSink* sink, bool standardOnly) override
    {
        // The ids are copied first because a sink may call back and add or remove states, and
        // erasing the current one would break a direct loop. Each id is looked up again when its
        // turn comes.
        std::vector<u64> doids;
        for (auto& [doid, s] : states_)
            doids.push_back(doid);
        for (u64 doid : doids)
            sendDoidDaspsToSink(doid, sink, standardOnly);
    }
    // Takes over the caller's reference, releasing it if the object is unknown. A null block
    // empties the record. Nothing is decoded or forwarded, so position, clide and directory
    // presence stay as store last left them.
    void replaceDasp(u64 doid, u32 code, PiTbufBlock* block) override
    {
        DoidState* s = find(doid);
        if (s == nullptr) {
            if (block != nullptr)
                block->release(TBUF_HERE);
            return;
        }
        DaspRecord& r = s->records[code];
        if (r.block != nullptr)
            r.block->release(TBUF_HERE);
        r.block = block;
        r.step = r.distType == DaspDistTypeClientComputable && block != nullptr ? DobGetStepNumberFromBlock(block, currentStep())
                                                                                 : currentStep();
        r.digest = DigestUnset;
    }
    // Returns an extra reference that the caller must release, or null if there is no such block.
    PiTbufBlock* getDasp(u64 doid, u32 code) override
    {
        DoidState* s = find(doid);
        if (s == nullptr)
            return nullptr;
        auto it = s->records.find(code);
        if (it == s->records.end() || it->second.block == nullptr)
            return nullptr;
        it->second.block->hold();
        return it->second.block;
    }

private:
    static DobDup makeDup(u64 doid, int type, u32 code, u32 distType, PiTbufBlock* block)
    {
        DobDup d;
        d.doid = doid;
        d.dupType = type;
        d.recordCode = code;
        d.distType = distType;
        d.payload = block;
        return d;
    }

    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }
    // Thirty steps per clock unit, rounded down: a time of 2.5 is step 75. Without a clock the
    // step is always 0.
    u64 currentStep() { return static_cast<u64>(now() * 30.0); }

    DoidState* find(u64 doid)
    {
        auto it = states_.find(doid);
        return it == states_.end() ? nullptr : &it->second;
    }
    DoidState& make(u64 doid)
    {
        auto it = states_.find(doid);
        if (it != states_.end())
            return it->second;
        ZLOG(sLog, 5, u"%s: findDoidDaspState: creating VisDbDoidDaspState %llu\n", name_.c_str(), static_cast<ULL>(doid));
        DoidState& s = states_[doid];
        s.doid = doid;
        return s;
    }

    static bool alive(const DoidState& s) { return s.staticKnown && !IsDeadClide(s.clide.c_str()); }

    // Gives back everything the state holds before erasing it. The erase from states_ comes last
    // because s lives in that map; the reference is dangling on return.
    void deleteState(DoidState& s)
    {
        if (s.presence != nullptr && directory_ != nullptr)
            directory_->removePresence(s.presenceClass, s.presence);
        for (auto& [code, r] : s.records)
            if (r.block != nullptr)
                r.block->release(TBUF_HERE);
        for (Broadcast& b : s.ring)
            if (b.block != nullptr)
                b.block->release(TBUF_HERE);
        avatars_.erase(s.doid);
        states_.erase(s.doid);
    }

    // The ring ages as a whole by its newest broadcast: after 8/3 of silence all slots are
    // released, and before that none are. A lastBroadcast of 1 or less, as with no clock, empties
    // it on each call.
    void ageRing(DoidState& s)
    {
        if (s.lastBroadcast > 1 && now() - s.lastBroadcast <= RingMaxAge)
            return;
        for (Broadcast& b : s.ring) {
            if (b.block != nullptr)
                b.block->release(TBUF_HERE);
            b = Broadcast();
        }
    }

    // Ages before writing, so a broadcast after a long pause starts with an empty ring. Otherwise
    // the sixteenth one overwrites the first. The added hold leaves the caller's reference intact.
    void storeBroadcast(DoidState& s, PiTbufBlock* block, u32 code)
    {
        ageRing(s);
        Broadcast& slot = s.ring[s.write];
        if (slot.block != nullptr)
            slot.block->release(TBUF_HERE);
        block->hold();
        slot.block = block;
        slot.code = code;
        s.write = (s.write + 1) % RingSize;
        s.lastBroadcast = now();
    }

    void sendBroadcasts(DoidState& s, PixDobDupSink* sink)
    {
        ageRing(s);
        if (!alive(s))
            return;
        for (Broadcast& b : s.ring) {
            if (b.block == nullptr)
                continue;
            b.block->hold();
            sink->receiveDup(makeDup(s.doid, DobDupTypeDanim, b.code, static_cast<u32>(DaspCodeDefaultDistType(b.code)), b.block));
        }
    }

    // Stores the record; false when it repeats the stored one (the dup then stops here).
    bool store(u64 doid, u32 code, PiTbufBlock* block)
    {
        DoidState& s = make(doid);
        DaspRecord& rec = s.records[code];
        if (rec.block != nullptr && rec.block->equals(block)) {
            block->release(TBUF_HERE);
            return false;
        }
        const bool wasAlive = alive(s);
        bool sendAll = false;
        // Only these codes change the decoded fields. If one cannot be decoded, the fields keep
        // their old values but the block is still stored below.
        if (code == 0 || code == 1 || code == 2 || code == 11) {
            DobStandardDasp r{};
            unsigned used = 0;
            if (DobStandardDaspDemarshal(block->roData(), block->length(), &r, &used) != Ok) {
                ZLOG(sLog, 4, u"%s: updateVisDirectory: unable to demarshal standard dasp %d, ignoring\n", name_.c_str(),
                     static_cast<int>(code));
            } else if (code == 0) {
                s.visible = r.dStatic.visible != 0;
                s.visClass = static_cast<int>(r.dStatic.visClass);
                s.clide = r.dStatic.clide.chars() != nullptr ? r.dStatic.clide.chars() : u"";
                s.staticKnown = true;
            } else if (code == 1) {
                s.frame.setDobGlobalPos(r.global.globalPos);
                s.globalParity = static_cast<int>(r.global.globalParity);
                s.globalKnown = true;
            } else if (code == 2) {
                s.localKind = static_cast<int>(r.local.posMode);
                s.localParity = static_cast<int>(r.local.globalParity);
                if (s.localKind == 0 || s.localKind == 1) {
                    const DobLocalPos& p = s.localKind == 0 ? r.local.outAndAbout.localPos : r.local.hidden.localPos;
                    s.localPos = Triple(p.localX, p.localY, p.localZ);
                    s.reference = 0;
                } else {
                    s.reference = s.localKind == 2 ? r.local.carriedAndOut : r.local.carriedAndHidden;
                }
                s.localKnown = true;
            } else if (code == 11) {
                // At most the first listed code is marked, whatever numCc says. Indexing may
                // create an empty record for a code that has not arrived yet.
                for (u32 i = 0; i < r.daspDistTypes.numCc && i < 1; ++i)
                    s.records[r.daspDistTypes.ccDaspCode[i]].distType = DaspDistTypeClientComputable;
                for (auto& [c, other] : s.records) {
                    if (other.distType == DaspDistTypeNull)
                        other.distType = DaspCodeDefaultDistType(c);
                    if (other.distType == DaspDistTypeClientComputable) {
                        if (std::find(s.ccCodes.begin(), s.ccCodes.end(), c) == s.ccCodes.end()) {
                            s.ccCodes.insert(std::lower_bound(s.ccCodes.begin(), s.ccCodes.end(), c), c);
                        }
                        // Until now the record's type may have been unknown and its step taken
                        // from the arrival time; a client-computed record carries its own step in
                        // the block.
                        if (other.block != nullptr)
                            other.step = DobGetStepNumberFromBlock(other.block, currentStep());
                    }
                }
                s.typesKnown = true;
                sendAll = true;
            }
        }
        // With zone tracking on, records 0 to 2 can change whether or where the object is placed,
        // so the cached zone must be looked up again.
        if (zoneTracking_ && code <= 2)
            s.zoneValid = false;
        if (code == 0) {
            if (alive(s) && s.clide == u"Avatar3")
                avatars_.insert(doid);
            else
                avatars_.erase(doid);
        }
        DaspRecord& r = s.records[code];
        if (s.typesKnown && r.distType == DaspDistTypeNull)
            r.distType = DaspCodeDefaultDistType(code);
        if (r.block != nullptr)
            r.block->release(TBUF_HERE);
        r.block = block;
        r.step = r.distType == DaspDistTypeClientComputable ? DobGetStepNumberFromBlock(block, currentStep()) : currentStep();
        r.digest = DigestUnset;
        if (digests_ && r.distType == DaspDistTypeClientComputable)
            checkDigest(s, code, r, currentStep());
        // A static record always gets through, because a dead clide or a new class has to remove
        // the old presence. Position records matter only while the object is alive.
        if (directory_ != nullptr && (code == 0 || ((code == 1 || code == 2) && alive(s))))
            updateDirectory(s, code == 0);
        // Comes after the new block is in place, so the replay includes it. It covers records that
        // arrived before the object was alive or before their types were settled.
        if ((code == 0 && !wasAlive && alive(s)) || sendAll)
            sendDoidDaspsToSink(doid, user_, false);
        return true;
    }

    // The digest of a client-computed record against the reference step S: computed when unset;
    // a record more than 16 steps older than S (and S not far ahead of the server's step) is
    // re-stamped onto the object's digest step and sent to the user again.
    void checkDigest(DoidState& s, u32 code, DaspRecord& rec, u64 S)
    {
        if (rec.block == nullptr)
            return;
        if (rec.digest == DigestUnset)
            rec.digest = static_cast<int>(DobCcDaspBlockCrc2(rec.block, rec.step));
        const u64 U = rec.step;
        // With S at 100, steps 84 to 115 need nothing more and 116 to 131 are only logged.
        // Anything older, or 132 and later, goes on to be re-stamped.
        if (U + 16 >= S && U < S + 16)
            return;
        if (U >= S + 16 && U < S + 32) {
            ZLOG(sLog, 4,
                 u"Got a request for older dasp than what we had.  Some vis may be out of sync (code=%d, step=%llu, "
                 u"updateStep=%llu)\n",
                 static_cast<int>(code), static_cast<ULL>(U), static_cast<ULL>(S));
            return;
        }
        if (S >= currentStep() + 100)
            return;
        // Picks the latest step before S whose low four bits equal those of the doid, which
        // spreads objects over 16 steps. For S 100 and doid 5 this is 101 - 16 = 85; for doid 3 it
        // is 99 + 16 - 16 = 99. The unsigned difference may wrap, but the sum comes out right.
        u64 stamp = S + ((s.doid & 15) - (S & 15));
        if ((s.doid & 15) < (S & 15))
            stamp += 16;
        stamp -= 16;
        // The stamp is written into the block itself, so a block with other holders is copied
        // first; otherwise their data would change too.
        if (rec.block->holdCount() > 1) {
            PiTbufBlock* own = rec.block->newCopy(TBUF_HERE);
            rec.block->release(TBUF_HERE);
            rec.block = own;
        }
        DobSetStepNumberInBlock(rec.block, stamp);
        rec.step = stamp;
        rec.digest = static_cast<int>(DobCcDaspBlockCrc2(rec.block, stamp));
        // The user's copy is stamped 32 steps later than the stored one, 117 against 85 in the
        // example above, so the two must not share a block.
        PiTbufBlock* sent = rec.block->newCopy(TBUF_HERE);
        DobSetStepNumberInBlock(sent, stamp + 32);
        if (user_ != nullptr)
            user_->receiveDup(makeDup(s.doid, DobDupTypeDasp, code, static_cast<u32>(rec.distType), sent));
        else
            sent->release(TBUF_HERE);
    }

    // Follows reference from carried objects to the first one with its own position, and uses that
    // object's frame and local position. Each object on the way must be alive and have a local
    // record. False leaves out unchanged.
    bool positionOf(DoidState& start, Triple* out)
    {
        DoidState* s = &start;
        for (int steps = 0;; ++steps) {
            if (!alive(*s) || !s->localKnown || s->localKind < 0)
                return false;
            if (s->localKind == 0 || s->localKind == 1)
                break;
            if (s->localKind > 3 || steps >= MaxCarryChain)
                return false;
            s = find(s->reference);
            if (s == nullptr)
                return false;
        }
        // The global and local records arrive separately, and parity shows whether they belong
        // together. With global parity 3 and local parity 2 there is no position until the partner
        // record arrives.
        if (!s->globalKnown || s->globalParity != s->localParity || !s->frame.isValid())
            return false;
        *out = s->frame.toGlobal(s->localPos);
        return true;
    }

    // The position is resolved even when the cached zone is current, so an object that cannot be
    // placed has no zone. Without a zone manager it succeeds with a null zone and place 0.
    bool zoneOf(DoidState& s, PixVisZone** zone, u64* place)
    {
        Triple pos;
        if (!positionOf(s, &pos))
            return false;
        if (!s.zoneValid || s.zoneGeneration != zoneGeneration_) {
            s.zone = nullptr;
            s.place = 0;
            if (zoneMan_ != nullptr)
                zoneMan_->zoneAndPlace(pos, &s.zone, &s.place);
            s.zoneValid = true;
            s.zoneGeneration = zoneGeneration_;
        }
        *zone = s.zone;
        *place = s.place;
        return true;
    }

    // Cells are 16 grid units wide. Flooring before the shift keeps negatives in order: 37.5
    // becomes 37 and then cell 2, while -0.5 becomes -1 and then cell -1.
    void cellOf(const Triple& pos, s32* x, s32* y)
    {
        if (grid_ != nullptr)
            grid_->gridCoordinates(pos, x, y);
        else {
            *x = static_cast<s32>(std::floor(pos.x()));
            *y = static_cast<s32>(std::floor(pos.y()));
        }
        *x >>= 4;
        *y >>= 4;
    }

    // Brings the directory in line with the state: alive objects of local kind 0 or 2 are listed,
    // others removed. A changed class means removing and adding again, since the presence is filed
    // by class.
    void updateDirectory(DoidState& s, bool staticRecord)
    {
        const bool qualifies = alive(s) && s.localKnown && (s.localKind == 0 || s.localKind == 2);
        if (s.presence != nullptr && (!qualifies || (staticRecord && s.presenceClass != s.visClass))) {
            ZLOG(sLog, 4, staticRecord ? u"%s: maybeAddOrRemovePresence: removing doid %llu from visDirectory (cookie=%08p)\n"
                                       : u"%s: updateVisDirectory: removing doid %llu from visDirectory (cookie=%08p)\n",
                 name_.c_str(), static_cast<ULL>(s.doid), static_cast<const void*>(s.presence));
            directory_->removePresence(s.presenceClass, s.presence);
            s.presence = nullptr;
        }
        if (!qualifies)
            return;
        Triple pos;
        // A presence that still qualifies stays in its last cell while the position is unresolved,
        // for example between two records of differing parity.
        if (!positionOf(s, &pos))
            return;
        s32 x, y;
        cellOf(pos, &x, &y);
        if (s.presence != nullptr) {
            directory_->updatePresence(s.presenceClass, s.presence, x, y);
            return;
        }
        s.presence = directory_->addPresence(s.visClass, x, y, s.doid);
        s.presenceClass = s.visClass;
        if (s.presence != nullptr)
            ZLOG(sLog, 4, staticRecord ? u"%s: maybeAddOrRemovePresence: added doid %llu to visDirectory (cookie=%08p)\n"
                                       : u"%s: updateVisDirectory: added doid %llu to visDirectory (cookie=%08p)\n",
                 name_.c_str(), static_cast<ULL>(s.doid), static_cast<const void*>(s.presence));
    }

    std::u16string name_ = u"VisDb";
    int runMode_ = RunModeReboot;
    PixEnvironment* env_ = nullptr;
    u32 host_ = 0;
    PixDobDupSink* user_ = nullptr;
    PixDobDupSource* source_ = nullptr;
    PixRemoteClock* clock_ = nullptr;
    PixVisDbLookupSource* lookup_ = nullptr;
    PixVisZoneMan* zoneMan_ = nullptr;
    PixVisGridCoordinates* grid_ = nullptr;
    PoxVisDirectory1* directory_ = nullptr;
    PixVisSectorLookup* sectors_ = nullptr;
    bool digests_ = false;
    bool zoneTracking_ = false;
    u32 zoneGeneration_ = 1;
    std::map<u64, DoidState> states_;
    std::set<u64> avatars_;
};

}  // namespace

// The caller owns the database and ends it with deleteMe, which frees the states and then the
// object.
PoxVisDb* NewVisDb()
{
    return new VisDb();
}

// Counts over all databases in the process, since their record maps share one pool.
size_t VisDbDaspStatesInUse()
{
    return VisBlockPool<VisDbDaspStatePoolName>::instance().inUse();
}
