// Hosts of sectors and the locked sector list.
#include "Sec/SecHostIds.h"
#include "Sec/SimpleSectorMapImpl.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <string>

// Keeps two views of host assignment in step: each sector's ordered host list, where the position
// is the layer, and the map's table of host entries, each naming its sector or 0. setHosts has the
// whole request checked by verifyHostAssignment before it changes anything, then takes hosts from
// other sectors through removeHost. Problems are logged and also appended to a message text for
// the caller. The rest maintains the locked sector list, kept ascending so that lookups can use a
// binary search.
static LogFacilityHandle sLog(u"Sec");

namespace {

constexpr int MaxIhostIndex = 2047;

// The format must begin with %s, which receives the text gathered so far; the result then replaces
// it. Old and new text share one buffer of 2048 characters. A null messages means that the caller
// wants no text.
template <PrintfArgument... A>
void AppendMessage(StringId* messages, const WChar* format, const A&... args)
{
    if (!messages)
        return;
    WChar text[2048];
    SnprintfU(text, 2048, format, messages->isNull() ? u"" : messages->chars(), args...);
    *messages = StringId(text);
}

// The pointer returned may come from keep, so keep has to outlive its use.
const WChar* HostText(u32 host, StringId* keep)
{
    *keep = SecHostIds::HostIdentifier(host);
    return keep->isNull() ? u"(bad host)" : keep->chars();
}

// "0", "%.3f" between 0.1 and 1000, otherwise "%.3f x 10^%d".
void FormatArea(double area, WChar* out, size_t size)
{
    if (area == 0) {
        SnprintfU(out, size, u"0");
        return;
    }
    double v = area;
    int exponent = 0;
    // Scales in steps of 1000, so exponents are multiples of 3: 0.05 prints as 50.000 x 10^-3 and
    // 25000 as 25.000 x 10^3. The exponent limits also end the loops for values that never come
    // into range; infinity stops at 300 and prints as really large.
    while (std::fabs(v) < 0.1 && exponent >= -299) {
        v *= 1000;
        exponent -= 3;
    }
    while (std::fabs(v) >= 1000 && exponent < 300) {
        v *= 0.001;
        exponent += 3;
    }
    if (exponent < -299)
        SnprintfU(out, size, u"(really small)");
    else if (exponent >= 300)
        SnprintfU(out, size, u"(really large)");
    else if (exponent == 0)
        SnprintfU(out, size, u"%.3f", v);
    else
        SnprintfU(out, size, u"%.3f x 10^%d", v, exponent);
}

}  // namespace

void SecFormatArea(double area, WChar* out, size_t size)
{
    FormatArea(area, out, size);
}

SecZivozRep* SimpleSectorMap::hostEntry(u32 host, bool create)
{
    int role = 0;
    u32 index = 0;
    // Only ihosts with an index from 1 to 2047 have entries. Others give null even when create is
    // set, so callers test the result.
    if (SecHostIds::HostTypeAndIndex(host, &role, &index) != Ok || role != SecHostIds::RoleIhost || index < 1 ||
        index > MaxIhostIndex)
        return nullptr;
    if (index < hostTable_.size() && hostTable_[index])
        return hostTable_[index].get();
    if (!create)
        return nullptr;
    // The table is indexed directly by host index and grows on demand. Entries are allocated
    // singly, so pointers to them stay valid when the table is resized.
    if (hostTable_.size() < index + 1)
        hostTable_.resize(index + 1);
    hostTable_[index].reset(ZAMTA_NEW_TAG("SecZivozRep", SystemNew, false) SecZivozRep(host));
    return hostTable_[index].get();
}

PiSector* SimpleSectorMap::sectorForHost(u32 host)
{
    int role = 0;
    u32 index = 0;
    // A view server is looked up in the slot of the ihost with the same index. A host beyond the
    // table's present size is reported as bad too, even if its id is well formed.
    if (SecHostIds::HostTypeAndIndex(host, &role, &index) != Ok || index >= hostTable_.size() ||
        (role != SecHostIds::RoleIhost && role != SecHostIds::RoleViewServer)) {
        ZLOG(sLog, 3, u"SimpleSectorMap::sectorForHost() called on bad host 0x%x\n", host);
        return nullptr;
    }
    SecZivozRep* entry = hostTable_[index].get();
    return entry ? sector(entry->sector_) : nullptr;
}

PiSecZivozRep* SimpleSectorMap::hostAt(u32 index)
{
    // The index here is the host's own index, not a layer; a slot never filled gives null.
    return index < hostTable_.size() ? hostTable_[index].get() : nullptr;
}

u32 SimpleSector::hostAt(int layer)
{
    return layer >= 0 && layer < int(hosts_.size()) ? hosts_[layer] : 0;
}

u32 SimpleSector::hostForKey(u32 key, u32, int layer)
{
    if (hosts_.empty())
        return 0;
    // A valid layer wins over the key. Any other layer, such as -1, spreads by key: key 10 with 4
    // hosts picks layer 2. A change in the number of hosts therefore moves keys to other hosts.
    if (layer >= 0 && layer < int(hosts_.size()))
        return hosts_[layer];
    return hosts_[key % hosts_.size()];
}

int SimpleSector::layerOfHost(u32 host)
{
    // The layer is the position in the list, so erasing a host moves those behind it down by one
    // layer.
    const auto it = std::find(hosts_.begin(), hosts_.end(), host);
    return it == hosts_.end() ? -1 : int(it - hosts_.begin());
}

int SimpleSector::getHosts(u32* out, int capacity)
{
    if (out)
        for (int i = 0; i < capacity && i < int(hosts_.size()); ++i)
            out[i] = hosts_[i];
    // The total is returned even when fewer were copied; a null out just asks for the number.
    return int(hosts_.size());
}

// Returns 0 when the host was added and 1 when the sector already had it. The new host takes the
// next layer.
int SimpleSector::addHost(u32 host)
{
    if (layerOfHost(host) >= 0)
        return 1;
    hosts_.push_back(host);
    if (SecZivozRep* entry = map_->hostEntry(host, true))
        entry->sector_ = id_;
    return 0;
}

int SimpleSector::removeHost(u32 host, StringId* messages)
{
    StringId keep;
    if (layerOfHost(host) < 0) {
        AppendMessage(messages, u"%sThe host %s was not found in sector %d.<br/>\n", HostText(host, &keep), int(id_));
        return 1;
    }
    // A sector that has hosts never loses its last one by this route; only setHosts can empty the
    // list.
    if (hosts_.size() == 1) {
        AppendMessage(messages, u"%sThe last host (%s) cannot be removed from sector %d.<br/>\n",
                      HostText(host, &keep), int(id_));
        return 1;
    }
    AppendMessage(messages, u"%sStealing host %s from sector %d.<br/>\n", HostText(host, &keep), int(id_));
    hosts_.erase(std::find(hosts_.begin(), hosts_.end(), host));
    // The entry is cleared after the list, leaving the host unassigned. A caller that moves the
    // host must set the new sector after this call, as setHosts does.
    if (SecZivozRep* entry = map_->hostEntry(host, false))
        entry->sector_ = 0;
    return 0;
}

bool SimpleSectorMap::verifyHostAssignment(const u32* hosts, int count, u16 s, StringId* messages)
{
    // Counts for each other sector how many of its hosts the request would take; hosts that are
    // free or already in s do not count.
    std::vector<std::pair<u16, int>> counted;
    for (int i = 0; i < count; ++i) {
        const u32 h = hosts[i];
        int role = 0;
        u32 index = 0;
        if (SecHostIds::HostTypeAndIndex(h, &role, &index) != Ok || role != SecHostIds::RoleIhost || index < 1 ||
            index > MaxIhostIndex) {
            AppendMessage(messages, u"%sHost 0x%x (%d) is not a valid ihost id.<br/>\n", h, int(index));
            ZLOG(sLog, 2,
                 u"SimpleSectorMap::verifyHostAssignment(): host 0x%x is not a valid ihost; sector map request is "
                 u"bad.\n",
                 h);
            return false;
        }
        // Searches only the hosts before position i, so the second occurrence is the one that
        // fails.
        if (std::find(hosts, hosts + i, h) != hosts + i) {
            StringId keep;
            AppendMessage(messages, u"%sHost %s is specified twice in host list.<br/>\n", HostText(h, &keep));
            ZLOG(sLog, 2,
                 u"SimpleSectorMap::verifyHostAssignment(): host 0x%x is assigned to two different layers; sector "
                 u"map request is bad.\n",
                 h);
            return false;
        }
        SecZivozRep* entry = hostEntry(h, false);
        // The final lookup skips entries whose sector no longer exists, so the sector found again
        // in the loop below is not null.
        if (entry && entry->sector_ != 0 && entry->sector_ != s && sector(entry->sector_)) {
            auto it = std::find_if(counted.begin(), counted.end(), [&](auto& c) { return c.first == entry->sector_; });
            if (it == counted.end())
                counted.push_back({entry->sector_, 1});
            else
                ++it->second;
        }
    }
    for (const auto& [id, taken] : counted) {
        SimpleSector* other = static_cast<SimpleSector*>(sector(id));
        // Judged on the whole request, not host by host: if sector 7 has an area and two hosts,
        // naming one of them passes and naming both is refused. A sector without area may be
        // stripped.
        if (taken >= int(other->hosts_.size()) && other->area() > 0) {
            WChar area[40];
            FormatArea(other->area(), area, 40);
            AppendMessage(messages,
                          u"%sYou can't steal all hosts from sector %d because it is not empty (%s square "
                          u"meters).<br/>\n",
                          int(id), static_cast<const WChar*>(area));
            ZLOG(sLog, 2, u"SimpleSectorMap::verifyHostAssignment(): sector %d would be without hosts.\n", int(id));
            return false;
        }
    }
    return true;
}

int SimpleSector::setHosts(const u32* hosts, int count, StringId* messages)
{
    // Nothing has changed yet at this point, so a refused request leaves both lists and table as
    // they were. A negative count is caught before the hosts are read.
    if (count < 0 || !map_->verifyHostAssignment(hosts, count, id_, messages)) {
        AppendMessage(messages, u"%ssetHosts() called with inconsistent host list.<br/>\n");
        ZLOG(sLog, 2, u"SimpleSector::setHosts() called with inconsistent host list\n");
        return 1;
    }
    // Frees all old hosts first, so that those absent from the new list end up unassigned; those
    // that stay are claimed again below.
    if (!hosts_.empty()) {
        ZLOG(sLog, 4, u"SimpleSectorMap::removeHostAssignments(%d hosts, sector %d)\n", int(hosts_.size()), int(id_));
        for (u32 h : hosts_)
            if (SecZivozRep* entry = map_->hostEntry(h, false))
                entry->sector_ = 0;
    }
    hosts_.assign(hosts, hosts + count);
    // An empty request is valid and leaves the sector without hosts.
    if (count == 0)
        return 0;
    ZLOG(sLog, 4, u"SimpleSectorMap::addHostAssignments(%d hosts, sector %d)\n", count, int(id_));
    // Collected apart because hosts_ is being walked; the requested order, and with it the layers,
    // is preserved.
    std::vector<u32> kept;
    for (u32 h : hosts_) {
        SecZivozRep* entry = map_->hostEntry(h, true);
        if (entry && entry->sector_ != 0 && entry->sector_ != id_) {
            PiSector* other = map_->sector(entry->sector_);
            if (!other) {
                kept.push_back(h);
                continue;
            }
            // The other sector may refuse, as it does for its last host; the host then stays there
            // and is left out of this list.
            if (other->removeHost(h, messages) != 0)
                continue;
        }
        // Has to follow removeHost, which resets the entry to 0.
        if (entry)
            entry->sector_ = id_;
        kept.push_back(h);
    }
    hosts_ = kept;
    return 0;
}

void SimpleSectorMap::buildHostLayering()
{
    for (u32 i = lowest_; i <= highest_; ++i) {
        SimpleSector* s = sectorInUse(static_cast<u16>(i));
        if (s && i <= SectorIdHighest) {
            // By default a sector is served by the host whose index equals the sector id.
            const u32 host = SecHostIds::ZivozHostId(i);
            s->addHost(host);
            // Needed when addHost returns early because the host was already listed: the entry is
            // then still set to this sector.
            if (SecZivozRep* entry = hostEntry(host, true))
                entry->sector_ = static_cast<u16>(i);
        } else {
            ZLOG(sLog, 4, u"SimpleSectorMap::buildHostLayering skipping host %d which has no sector", int(i));
        }
    }
}

bool SimpleSectorMap::verifyAllSectorsHaveHosts()
{
    bool all = true;
    // Goes on after a failure so that the log names each sector without hosts. Ids without a
    // sector do not count against the result.
    for (u32 i = lowest_; i <= highest_; ++i) {
        SimpleSector* s = sectorInUse(static_cast<u16>(i));
        if (!s) {
            ZLOG(sLog, 4,
                 u"SimpleSectorMap::verifyAllSectorsHaveHosts skipping sector %d which does not exist (this is "
                 u"probably OK)",
                 int(i));
        } else if (s->hosts_.empty()) {
            ZLOG(sLog, 2,
                 u"tag=79ab23f5 SimpleSectorMap::verifyAllSectorsHaveHosts found sector %d which has NO IHOSTs (BAD "
                 u"BAD BAD - Use GetLayers() command to set it up.",
                 int(i));
            all = false;
        }
    }
    return all;
}

// --- Locked list ------------------------------------------------------------------------------

bool SimpleSectorMap::lockedListSorted()
{
    // Equal neighbours fail as well, since the list must be strictly ascending. Lists of no or one
    // element pass.
    for (size_t i = 1; i < locked_.size(); ++i)
        if (locked_[i - 1] >= locked_[i]) {
            ZLOG(sLog, 2,
                 u"The locked sector list is not sorted! (index=%d, elements=%d,%d) How did that happen? Install "
                 u"correct map and try again!\n",
                 int(i), int(locked_[i - 1]), int(locked_[i]));
            return false;
        }
    return true;
}

bool SimpleSectorMap::isSectorLocked(u16 id)
{
    // Called for its log message only; the result does not alter the search, which relies on the
    // ascending order.
    lockedListSorted();
    return std::binary_search(locked_.begin(), locked_.end(), id);
}

int SimpleSectorMap::setLockedSectorListInternal(const u16* ids, int count)
{
    // The limit applies to the count as passed, before repeated ids are dropped. A refusal leaves
    // the present list untouched.
    if (count > SectorMapMaxLocked) {
        ZLOG(sLog, 2, u"ERROR! Attempt to lock more than %d sectors (that's all we're allowed)\n", SectorMapMaxLocked);
        return 1;
    }
    // A negative count is treated as 0 and clears the list.
    std::vector<u16> list(ids, ids + std::max(count, 0));
    std::sort(list.begin(), list.end());
    // Repeated ids are dropped: the list stays strictly ascending.
    list.erase(std::unique(list.begin(), list.end()), list.end());
    locked_ = list;
    dropSerialized();
    ZLOG(sLog, 4, u"SimpleSectorMap::setLockedSectorListInternal(): list size is now %d\n", int(locked_.size()));
    return 0;
}

int SimpleSectorMap::addToLockedSectorList(const u16* ids, int count)
{
    // A linear search, because ids appended in this loop leave the list unsorted until the sort
    // below. It also catches an id repeated within the request.
    for (int i = 0; i < count; ++i)
        if (std::find(locked_.begin(), locked_.end(), ids[i]) == locked_.end())
            locked_.push_back(ids[i]);
    std::sort(locked_.begin(), locked_.end());
    dropSerialized();
    ZLOG(sLog, 4, u"SimpleSectorMap::addToLockedSectorList(): list size is now %d\n", int(locked_.size()));
    return 0;
}

int SimpleSectorMap::removeFromLockedSectorList(const u16* ids, int count)
{
    if (count <= 0)
        return 0;
    // Ids that are not locked are ignored. Removal keeps the order of the rest, so no new sort is
    // needed.
    locked_.erase(std::remove_if(locked_.begin(), locked_.end(),
                                 [&](u16 v) { return std::find(ids, ids + count, v) != ids + count; }),
                  locked_.end());
    dropSerialized();
    ZLOG(sLog, 4, u"SimpleSectorMap::removeFromLockedSectorList(): list size is now %d\n", int(locked_.size()));
    return 0;
}

int SimpleSectorMap::getLockedSectors(u16* out, int capacity)
{
    for (int i = 0; i < capacity && i < int(locked_.size()); ++i)
        out[i] = locked_[i];
    // Returns the full size, so a result above capacity tells the caller that the copy is partial.
    return int(locked_.size());
}

int SimpleSectorMap::setLockedSectors(const u16* ids, int count)
{
    const int result = setLockedSectorListInternal(ids, count);
    // Saves and then notifies only once the list was accepted. The add and remove methods above do
    // neither, so their callers see to it.
    if (result == 0) {
        saveSectorMap();
        notify();
    }
    return result;
}
