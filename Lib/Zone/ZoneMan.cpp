/*
 * Answers which zones hold a position, and makes zones from record parts seen in the object host's
 * traffic. A position query takes candidates from the directory, keeps those whose shape holds the
 * point and orders them by priority, so a query for one zone takes the first that fits. Incoming
 * items are inspected before they pass to the next sink, and their record parts create, feed or
 * delete the zones kept in table_ under their doid. Changes to zones fan out to the listeners
 * through zoneChanged, and a repeating event drives the display poll. The script view sits on top
 * of the attribute query.
 */
#include "Zone/ZoneMan.h"

#include "Daspc/Daspc.h"
#include "Dob/DobDasp.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PoxWorldPresenceDatabase.h"
#include "ContentVp/ZoneCvpFactory.h"
#include "Zone/Zone.h"
#include "ZoneApi/PixZoneViewer.h"
#include "Zone/ZoneLinkWatch.h"
#include "Zone/ZoneDisplay.h"
#include "ZoneApi/PixZone.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"
#include "ZamtaCore/HashFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

static LogFacilityHandle sLog(u"Zone");

namespace {

// Zones from the highest priority down; equal priorities in the order they were added. Each
// priority is read once, when its zone comes; the first few zones need no heap block.
class ZoneOrder
{
public:
    ZoneOrder() = default;
    // entries_ may point into the object's own inline_, so a member-wise copy would read the other
    // object's storage.
    ZoneOrder(const ZoneOrder&) = delete;
    ZoneOrder& operator=(const ZoneOrder&) = delete;

    void insert(PixZone* zone) { insert(zone, zone->priority()); }
    // Takes a priority already read, so that a caller can read it inside a fault guard and insert
    // outside it.
    void insert(PixZone* zone, int p)
    {
        // Room must exist before the shift below, which writes to entries_[count_].
        if (count_ == capacity_)
            grow();
        size_t at = 0;
        // The >= steps past equal priorities, which keeps them in order of arrival. With 5, 3, 3
        // stored, a new 3 lands at index 3 and a new 4 at index 1.
        while (at < count_ && entries_[at].priority >= p)
            ++at;
        for (size_t i = count_; i > at; --i)
            entries_[i] = entries_[i - 1];
        entries_[at] = {zone, p};
        ++count_;
    }
    size_t size() const { return count_; }
    PixZone* operator[](size_t i) const { return entries_[i].zone; }

private:
    struct Entry
    {
        PixZone* zone;
        int priority;
    };
    // Doubles the room, 8 to 16 on the first call. The entries are copied before the swap because
    // entries_ may still point into the old heap block, which larger then frees on return.
    void grow()
    {
        std::vector<Entry> larger(capacity_ * 2);
        std::copy(entries_, entries_ + count_, larger.begin());
        heap_.swap(larger);
        entries_ = heap_.data();
        capacity_ = heap_.size();
    }

    static constexpr size_t kInline = 8;
    // Only the first count_ slots hold values; the rest are uninitialised while the inline storage
    // is in use.
    Entry inline_[kInline];
    std::vector<Entry> heap_;
    Entry* entries_ = inline_;
    size_t count_ = 0;
    size_t capacity_ = kInline;
};

// A snapshot of the order, so later directory changes don't disturb the walk. It doesn't own the
// zones, which must outlive their use, and it must be made with new because release deletes it.
class ZoneIterator final : public PixZoneIterator
{
public:
    explicit ZoneIterator(const ZoneOrder& order)
    {
        zones_.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            zones_.push_back(order[i]);
    }
    PixZone* next() override { return next_ < zones_.size() ? zones_[next_++] : nullptr; }
    void release() override { delete this; }

private:
    std::vector<PixZone*> zones_;
    size_t next_ = 0;
};

// Gives null for a presence that doesn't answer the PixZone interface, so callers must test the
// result. The StringId is made once and kept for the life of the process.
PixZone* ZoneOf(PiWobPresence* presence)
{
    static const StringId* pixZone = new StringId(GetStringId(u"PixZone"));
    return static_cast<PixZone*>(presence->presenceQueryInterface(*pixZone, -1));
}

}  // namespace

// directory_ is read from database_, so database_ must stay declared ahead of it in the class.
ZoneMan1::ZoneMan1() : database_(NewWorldPresenceDatabase()), directory_(database_->wobPresenceDirectory()) {}

// Cancels the pending poll first, so that no event reaches a dead object. The traffic zones are
// deleted while the database and its directory still exist. Zones from newZone aren't in table_
// and aren't deleted here.
ZoneMan1::~ZoneMan1()
{
    setEventQueue(nullptr);
    for (auto& [doid, entry] : table_)
        for (Zone* z : entry.zones)
            delete z;
    table_.clear();
    database_->deleteMe();
}

// --- Queries -------------------------------------------------------------------------------

// The zones whose shape holds the position, found through the directory at the surface point
// under it.
// Guarded: each zone is asked inside its own fault guard, and one that faults is passed over.
static void CollectZonesAt(PixWobPresenceDirectory* directory, const Triple& position, ZoneOrder& order,
                           bool guarded = false)
{
    // The centre has no direction to project along and would divide by zero below, so it yields no
    // zones.
    const double r = position.length();
    if (r <= 0.0)
        return;
    Triple surface = position;
    // Moves the point along its radius to length 6000000: a position at length 3000000 is scaled
    // by 2. Only the directory search uses this point; contains gets the original position, so
    // height still counts.
    surface.scale(6000000.0 / r);
    PixWobPresenceIterator* found = directory->presencesInSphere(surface, 0.0);
    while (PiWobPresence* p = found->nextPresence()) {
        PixZone* z = ZoneOf(p);
        if (z == nullptr)
            continue;
        if (!guarded) {
            if (z->contains(position))
                order.insert(z);
            continue;
        }
        bool inside = false;
        int priority = 0;
        // Both tests are needed: if contains succeeds and priority then faults, inside is already
        // true but the call reports failure.
        if (FidGuardedCall(z, [&] {
                inside = z->contains(position);
                if (inside)
                    priority = z->priority();
            }) &&
            inside)
            order.insert(z, priority);
    }
    found->releaseIterator();
}

PixZoneIterator* ZoneMan1::zonesAt(const Triple& position)
{
    ZoneOrder order;
    CollectZonesAt(directory_, position, order);
    return new ZoneIterator(order);
}

PixZoneIterator* ZoneMan1::allZones()
{
    ZoneOrder order;
    // The search sphere is centred on the origin and reaches 500000 beyond the surface length used
    // for position queries.
    PixWobPresenceIterator* found = directory_->presencesInSphere(Triple(0, 0, 0), 6500000.0);
    while (PiWobPresence* p = found->nextPresence())
        if (PixZone* z = ZoneOf(p))
            order.insert(z);
    found->releaseIterator();
    return new ZoneIterator(order);
}

// A zone that lacks the attribute doesn't hide one of lower priority that has it: the search goes
// on down the order until a zone answers.
PixZone* ZoneMan1::zoneWithAttributeAt(const StringId& name, EdpropValue* out, const Triple& position)
{
    ZoneOrder order;
    CollectZonesAt(directory_, position, order);
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i]->attribute(name, out))
            return order[i];
    return nullptr;
}

void* ZoneMan1::interfaceAt(const Triple& position, const char* interfaceName)
{
    ZoneOrder order;
    CollectZonesAt(directory_, position, order, true);
    // Each zone answers inside its own fault guard: one that faults is passed over.
    for (size_t i = 0; i < order.size(); ++i) {
        PixZone* zone = order[i];
        void* answer = nullptr;
        if (FidGuardedCall(zone, [&] { answer = zone->getInterface(interfaceName, 0); }) && answer != nullptr)
            return answer;
    }
    return nullptr;
}

// The first zone at the position, by priority, with the flag.
template <class Flag>
static PixZone* FirstZoneAt(PixWobPresenceDirectory* directory, const Triple& position, Flag flag)
{
    ZoneOrder order;
    CollectZonesAt(directory, position, order);
    for (size_t i = 0; i < order.size(); ++i)
        if (flag(order[i]))
            return order[i];
    return nullptr;
}

// The out pointer may be null; otherwise it is written in either case, with null when no zone
// fits.
bool ZoneMan1::interiorZoneAt(const Triple& position, PixZone** zone)
{
    PixZone* found = FirstZoneAt(directory_, position, [](PixZone* z) { return z->interior(); });
    if (zone != nullptr)
        *zone = found;
    return found != nullptr;
}

bool ZoneMan1::onewayZoneAt(const Triple& position, PixZone** zone)
{
    PixZone* found = FirstZoneAt(directory_, position, [](PixZone* z) { return z->oneway(); });
    if (zone != nullptr)
        *zone = found;
    return found != nullptr;
}

bool ZoneMan1::sameInteriorOrOwner(const Triple& a, const Triple& b, u64 doid)
{
    PixZone* za = nullptr;
    PixZone* zb = nullptr;
    interiorZoneAt(a, &za);
    interiorZoneAt(b, &zb);
    // Also true when neither position is in an interior zone, as both are then null. Past this
    // test at least one is set, so the choice below can't give null.
    if (za == zb)
        return true;
    // If both positions have a zone, a's is the one compared with the doid.
    return (za != nullptr ? za : zb)->doid() == doid;
}

// The match ignores case, and among zones of the same name the one of highest priority wins. A
// null name matches nothing.
PixZone* ZoneMan1::zoneNamed(const WChar* name)
{
    PixZoneIterator* it = allZones();
    PixZone* found = nullptr;
    while (PixZone* z = it->next()) {
        const StringId n = z->name();
        if (name != nullptr && !n.isNull() && CaseInsensitiveStringMatch(n.chars(), name)) {
            found = z;
            break;
        }
    }
    it->release();
    return found;
}

// The factories are consulted at this moment, so setting one later doesn't affect zones already
// made.
Zone* ZoneMan1::newZone()
{
    Zone* zone = new Zone(this, false);
    if (cvpFactory_ != nullptr)
        zone->adoptContentVp(cvpFactory_->newContentVp());
    if (viewerFactory_ != nullptr)
        zone->adoptViewer(viewerFactory_->newZoneViewer());
    return zone;
}

void ZoneMan1::deleteZone(Zone* zone)
{
    delete zone;
}

PixZsZone* ZoneMan1::zoneInfoAt(const Triple& position)
{
    return new ZoneInfo(this, position);
}

void ZoneMan1::addZoneManListener(PixZoneManListener* listener)
{
    if (listener == nullptr || std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
        return;
    listeners_.push_back(listener);
    // Frees watches that fired earlier, which are no longer running their callbacks by now.
    endedWatches_.clear();
    // The watch that fires is kept until the next change of the listeners.
    auto watch = std::make_unique<ZoneLinkWatch>([this, listener] {
        listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
        auto found = listenerWatches_.find(listener);
        if (found != listenerWatches_.end()) {
            // Moved, not destroyed: this lambda lives inside the watch, so erasing the watch here
            // would destroy the function while it runs.
            endedWatches_.push_back(std::move(found->second));
            listenerWatches_.erase(found);
        }
    });
    watch->watch(listener);
    listenerWatches_[listener] = std::move(watch);
}

void ZoneMan1::removeZoneManListener(PixZoneManListener* listener)
{
    endedWatches_.clear();
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
    listenerWatches_.erase(listener);
}

void ZoneMan1::zoneChanged()
{
    // Iterates over a copy because a callback may add or remove listeners, which would invalidate
    // iterators into listeners_.
    const std::vector<PixZoneManListener*> copy = listeners_;
    for (PixZoneManListener* l : copy)
        FidGuardedCall(l, [&] { l->onZoneManChanged(this); });
}

// --- Directory zones -----------------------------------------------------------------------

void ZoneMan1::onRecordPart(u64 doid, u32 code, const u8* data, unsigned length)
{
    auto found = table_.find(doid);
    // Code 0 for a known doid can end its zones: an empty clide or "corpse" drops the entry. A
    // part that doesn't demarshal leaves them as they are.
    if (code == 0 && found != table_.end()) {
        // The code was stripped from data, but the demarshaller expects it in front, so it is put
        // back as the first byte.
        std::vector<u8> whole(length + 1);
        whole[0] = 0;
        std::copy(data, data + length, whole.begin() + 1);
        DobStandardDasp standard{};
        unsigned used = 0;
        if (DobStandardDaspDemarshal(whole.data(), static_cast<unsigned>(whole.size()), &standard, &used) == Ok) {
            const WChar* clide = standard.dStatic.clide.chars();
            if (clide == nullptr || clide[0] == 0 || std::u16string(clide) == u"corpse") {
                dropEntry(doid);
                zoneChanged();
            }
        }
        return;
    }
    // Only a doid without an entry is examined, so a repeated code 11 part doesn't make its zones
    // twice.
    if (code == 11 && found == table_.end()) {
        std::vector<u8> whole(length + 1);
        whole[0] = 11;
        std::copy(data, data + length, whole.begin() + 1);
        DobStandardDasp standard{};
        unsigned used = 0;
        if (DobStandardDaspDemarshal(whole.data(), static_cast<unsigned>(whole.size()), &standard, &used) != Ok)
            return;
        const DobInterestingSubthobs& subthobs = standard.daspDistTypes.interestingSubthobs;
        // The count comes from the record, so it is capped before it serves as an index bound.
        const u32 count = std::min<u32>(subthobs.count, 15);
        for (u32 i = 0; i < count; ++i) {
            const DobSubthobInfo& info = subthobs.subthobInfo[i];
            if (info.subthobType != 1)
                continue;
            // The helper's offset, or its whole base code (offset x 256): a one-byte code of 128 or
            // more cannot travel alone, as its reader takes the next byte too.
            const u32 offset = info.baseDupCode >= 256u ? info.baseDupCode >> 8 : info.baseDupCode;
            ZLOG(sLog, 5, u"ZoneMan: found a zoneHelper offset %d for diod %d\n", static_cast<int>(offset),
                 static_cast<int>(doid));
            // The entry appears with the first matching helper. A doid without one stays out of
            // table_, and its next code 11 part is examined again.
            Entry& entry = table_[doid];
            auto* zone = new Zone(this, true);
            zone->setDoid(doid);
            zone->setDaspCodeBase(offset);
            // codeBases and zones run in parallel: index i in one belongs to index i in the other,
            // so both must grow together.
            entry.codeBases.push_back(offset);
            entry.zones.push_back(zone);
            zone->setRunMode(RunModeOperating);
            ZLOG(sLog, 5, u"ZoneMan: created zone %lld, requesting all dasps\n", static_cast<long long>(doid));
        }
        return;
    }
    if (found == table_.end())
        return;
    for (size_t i = 0; i < found->second.zones.size(); ++i) {
        // Everything above the low byte must equal the zone's base. Base 0x82 takes code 0x8205
        // but not 0x8305.
        if ((found->second.codeBases[i] << 8) != (code & ~0xFFu))
            continue;
        std::vector<u8> whole;
        // Writes the code back high byte first without leading zeros: 0x8205 becomes 82 05, and
        // 0x8200 keeps its final 00. The break at shift 0 comes before the unsigned shift would
        // wrap.
        for (u32 c = code, shift = 24; shift <= 24; shift -= 8) {
            const u8 byte = static_cast<u8>(c >> shift);
            if (!whole.empty() || byte != 0 || shift == 0)
                whole.push_back(byte);
            if (shift == 0)
                break;
        }
        whole.insert(whole.end(), data, data + length);
        found->second.zones[i]->receiveBytes(whole.data(), static_cast<unsigned>(whole.size()));
    }
}

void ZoneMan1::setEventQueue(PiEventQueue* queue)
{
    // The pending event belongs to the old queue, so it must be removed before queue_ is replaced.
    if (queue_ != nullptr && pollEvent_ != EventIdNull)
        queue_->removeEvent(pollEvent_);
    pollEvent_ = EventIdNull;
    queue_ = queue;
    if (queue_ != nullptr)
        pollEvent_ = queue_->addEventWithDelay(this, 1.0);
}

void ZoneMan1::onEvent(unsigned)
{
    // The event has fired, so its id is forgotten before the poll; otherwise setEventQueue could
    // try to remove a spent event.
    pollEvent_ = EventIdNull;
    ZoneDisplayPoll(environment_);
    if (queue_ != nullptr)
        pollEvent_ = queue_->addEventWithDelay(this, 1.0);
}

// Together with setDupSource this lets the sink and the source arrive in either order: whichever
// comes second completes the link.
void ZoneMan1::setNextVisItemSink(PixDobDupSink* next)
{
    nextSink_ = next;
    if (nextSink_ != nullptr)
        nextSink_->setDupSource(dupSource_);
}

void ZoneMan1::receiveDup(DobDup dup)
{
    // The payload is read before forwarding, since the next sink then takes it over. With no next
    // sink it is released here.
    if (dup.dupType == 1 && dup.payload != nullptr) {
        const u8* data = static_cast<const u8*>(dup.payload->roData());
        const u32 length = dup.payload->length();
        u32 code = 0, size = 0;
        // The size test keeps length - size from wrapping. With 10 bytes and a 2-byte code, 8
        // bytes are passed on.
        if (DaspCodeDemarshal(data, length, &code, &size) == Ok && size <= length)
            onRecordPart(dup.doid, code, data + size, length - size);
    }
    if (nextSink_ != nullptr)
        nextSink_->receiveDup(dup);
    else if (dup.payload != nullptr)
        dup.payload->release(TBUF_HERE);
}

void ZoneMan1::noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step)
{
    if (nextSink_ != nullptr)
        nextSink_->noteDaspDigest(doid, code, digest, step);
}

void ZoneMan1::setDupSource(PixDobDupSource* source)
{
    dupSource_ = source;
    if (nextSink_ != nullptr)
        nextSink_->setDupSource(source);
}

void ZoneMan1::resendDasps(u64 doid, bool flag)
{
    if (nextSink_ != nullptr)
        nextSink_->resendDasps(doid, flag);
}

// The vector is a copy, but the zones still belong to table_ and die when their entry is dropped.
std::vector<Zone*> ZoneMan1::directoryZonesOf(u64 doid) const
{
    auto found = table_.find(doid);
    return found == table_.end() ? std::vector<Zone*>{} : found->second.zones;
}

void ZoneMan1::dropEntry(u64 doid)
{
    auto found = table_.find(doid);
    if (found == table_.end())
        return;
    for (Zone* z : found->second.zones)
        delete z;
    table_.erase(found);
}

// --- Script view ---------------------------------------------------------------------------

ScriptValue ZoneInfo::attr(const WChar* name)
{
    EdpropValue v;
    PixZone* zone = man_->zoneWithAttributeAt(GetStringId(name), &v, position_);
    // A missing attribute gives a default ScriptValue, whereas one present with null text gives an
    // empty string or, for type 1, the number 0.
    if (zone == nullptr) {
        if (man_->logAttributeLookups())
            ZLOG(sLog, 4, u"ZoneInfo::attr() - Attr[%s] not found\n", name);
        return ScriptValue();
    }
    if (man_->logAttributeLookups())
        ZLOG(sLog, 4, u"ZoneInfo::attr() - Attr[%s] found in Zone[%llu]\n", name,
             static_cast<unsigned long long>(zone->doid()));
    const WChar* text = v.namedAttribute.value.chars();
    // Type 1 is returned as a number: the text is narrowed to 7-bit characters for strtod, so
    // "12.5" gives 12.5 and text that doesn't start with a number gives 0.
    if (v.namedAttribute.type == 1) {
        std::string s;
        for (const WChar* p = text; p != nullptr && *p; ++p)
            s.push_back(static_cast<char>(*p & 0x7F));
        return ScriptValue(std::strtod(s.c_str(), nullptr));
    }
    return ScriptValue(text != nullptr ? text : u"");
}

PixZsAvInfo* ZoneInfo::owner()
{
    const ScriptValue v = attr(u"owner");
    // The doid stays 0 when the attribute is missing or isn't a number, and the lookup is still
    // made with 0. The result is null without an environment or an info manager.
    u64 doid = 0;
    if (v.isNumber())
        doid = static_cast<u64>(static_cast<double>(v));
    PixEnvironment* env = man_->environment();
    auto* avInfo = env != nullptr ? static_cast<PixZsAvInfoManager*>(env->variable(ZsAvInfoManEnvName)) : nullptr;
    return avInfo != nullptr ? avInfo->getZsAvInfo(doid) : nullptr;
}
