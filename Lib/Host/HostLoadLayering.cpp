/*
 * Tracks how busy this host is and which layer buddy should take new work while it is overloaded.
 * checkLoad works out a load and stores nothing; noteLoad keeps it and moves the overloaded flag,
 * which derivePrimaryLoadHost reads before it looks at the buddy table. setBuddies decides who is
 * in that table, and onLoadReport and buddyDown keep its loads current.
 */
#include "Host/HostLoadLayering.h"

#include "Host/HostDasp.h"
#include "Load/PoxFakeLoadReporter.h"
#include "LogApi/Log.h"

#include <algorithm>
#include <cmath>

namespace {

LogFacilityHandle sLog(u"HostMan");

constexpr double OverloadAbove = 0.95;
constexpr double StillLoadedAbove = 0.89;
constexpr int ChecksToChange = 5;
// Compared as the float the load is kept in, so that a report of 0.6 is not above it.
constexpr float BuddyTooLoaded = 0.6f;

}  // namespace

// The override is applied before the limit, so a reached limit wins: with override 0.3, limit 10
// and limited 10 the result is 1.0. An override of 0 or above 1 is ignored, and without a source
// the load starts at 0.
double HostLoadLayering::checkLoad(PixLoadReporter* source, double override, u32 limit, u32 limited, u32 hostId)
{
    double load = source != nullptr ? source->load() : 0.0;
    if (override > 0 && override <= 1 && override != load) {
        ZLOG(sLog, 4, u"SCUT: loadOverride for host 0x%x is set to %0.4f\n", hostId, override);
        load = override;
    }
    if (limit != 0 && limited >= limit)
        load = 1.0;
    return load;
}

// The counter must run without a break, since one check on the other side of the threshold sets it
// back to 0. Five checks at 0.96 and then one at 0.94 leave the host not overloaded, and six more
// above 0.95 are needed. Loads between the two thresholds keep whichever state holds.
bool HostLoadLayering::noteLoad(double load)
{
    load_ = load;
    if (overloaded_) {
        if (load > StillLoadedAbove) {
            counter_ = 0;
        } else if (++counter_ > ChecksToChange) {
            ZLOG(sLog, 2, u"SCUT: %s: I am now no longer loaded for purposes of layering (load %.2f)\n",
                 hostName_.c_str(), load);
            overloaded_ = false;
            counter_ = 0;
            return true;
        }
    } else if (load > OverloadAbove) {
        if (++counter_ > ChecksToChange) {
            ZLOG(sLog, 2, u"SCUT: %s: I am now overloaded for purposes of layering (load %.2f)\n", hostName_.c_str(),
                 load);
            overloaded_ = true;
            counter_ = 0;
            return true;
        }
    } else {
        counter_ = 0;
    }
    return false;
}

HostBuddyInfo* HostLoadLayering::find(u32 hostId)
{
    for (HostBuddyInfo& b : buddies_)
        if (b.hostId == hostId)
            return &b;
    return nullptr;
}

void HostLoadLayering::setBuddies(const std::vector<u32>& hostIds)
{
    // Buddies that stay keep their last reported load, so repeating the same list loses nothing.
    buddies_.erase(std::remove_if(buddies_.begin(), buddies_.end(),
                                  [&](const HostBuddyInfo& b) {
                                      return std::find(hostIds.begin(), hostIds.end(), b.hostId) == hostIds.end();
                                  }),
                   buddies_.end());
    // offloadBuddy and report read offload_ directly, so a buddy that left is cleared here and not
    // at the next derivePrimaryLoadHost.
    if (offload_ != 0 && find(offload_) == nullptr)
        offload_ = 0;
    for (u32 id : hostIds)
        if (find(id) == nullptr) {
            HostBuddyInfo b;
            b.hostId = id;
            // Marked overloaded so that it is no candidate before its first report. An id listed
            // twice is added once, since find sees the entry just pushed.
            b.load = 1.0f;
            b.overloaded = true;
            buddies_.push_back(b);
        }
}

void HostLoadLayering::removeAllBuddies()
{
    buddies_.clear();
    offload_ = 0;
}

bool HostLoadLayering::onLoadReport(u32 hostId, const u8* data, u32 length)
{
    HostBuddyInfo* b = find(hostId);
    HostManLoadReport r{};
    unsigned used = 0;
    if (b == nullptr || HostManLoadReportDemarshal(data, length, &r, &used) != Ok)
        return false;
    b->load = static_cast<float>(r.load);
    b->overloaded = r.overloaded != 0;
    return true;
}

void HostLoadLayering::buddyDown(u32 hostId)
{
    if (HostBuddyInfo* b = find(hostId)) {
        // 2.0 lies above the range encodeLoadReport writes. Together with the flag it makes
        // derivePrimaryLoadHost drop this buddy until a later report replaces both values.
        b->load = 2.0f;
        b->overloaded = true;
        b->connected = false;
    }
}

void HostLoadLayering::setBuddyAddress(u32 hostId, bool hasAddress, bool connected)
{
    if (HostBuddyInfo* b = find(hostId)) {
        b->hasAddress = hasAddress;
        b->connected = connected;
    }
}

u32 HostLoadLayering::derivePrimaryLoadHost()
{
    if (!overloaded_) {
        offload_ = 0;
        return 0;
    }
    if (offload_ != 0) {
        const HostBuddyInfo* current = find(offload_);
        if (current == nullptr || current->overloaded || current->load > BuddyTooLoaded)
            offload_ = 0;
    }
    if (offload_ != 0)
        return offload_;
    std::vector<const HostBuddyInfo*> candidates;
    int index = 0;
    for (const HostBuddyInfo& b : buddies_) {
        ZLOG(sLog, 5, u"SCUT: derivePrimaryLoadHost(for %s) considering %d: 0x%x (%s)\n", hostName_.c_str(), index++,
             b.hostId, b.overloaded ? u"overloaded" : u"not overloaded");
        if (!b.overloaded)
            candidates.push_back(&b);
    }
    // The 0.6 bound is for keeping a buddy, not for picking one: of two candidates at 0.7 and 0.8
    // the first is picked, and the next call drops it and chooses afresh. Equal loads keep their
    // table order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const HostBuddyInfo* a, const HostBuddyInfo* b) { return a->load < b->load; });
    if (candidates.empty()) {
        ZLOG(sLog, 3, u"SCUT: %s: I am overloaded (load %.2f), but have no layer buddy (out of %d) to offload to.\n",
             hostName_.c_str(), load_, static_cast<int>(buddies_.size()));
        return 0;
    }
    offload_ = candidates.front()->hostId;
    ZLOG(sLog, 4, u"SCUT: %s: I am overloaded (load %.2f), but have a new offload buddy (%s) 0x%x\n",
         hostName_.c_str(), load_, hostName_.c_str(), offload_);
    return offload_;
}

HostLoadReportInfo HostLoadLayering::report() const
{
    HostLoadReportInfo r;
    r.load = load_;
    r.offloadBuddy = offload_;
    r.buddyCount = static_cast<u32>(buddies_.size());
    r.overloaded = overloaded_;
    return r;
}

bool HostLoadLayering::buddyInfo(u32 index, HostBuddyInfo* out) const
{
    if (index >= buddies_.size())
        return false;
    *out = buddies_[index];
    return true;
}

std::vector<u8> HostLoadLayering::encodeLoadReport(double load, bool overloaded)
{
    HostManLoadReport r{};
    r.load = std::clamp(load, 0.0, 1.0);
    r.overloaded = overloaded ? 1 : 0;
    std::vector<u8> out(16);
    // The 16 bytes are room to write in; the marshal returns the length used.
    out.resize(HostManLoadReportMarshal(r, out.data(), static_cast<unsigned>(out.size())));
    return out;
}
