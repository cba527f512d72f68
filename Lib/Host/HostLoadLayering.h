// The load bookkeeping between the hosts that serve one sector in different layers (layer
// buddies): this host's load with its hysteresis (overloaded after six checks above 0.95, no
// longer after six at 0.89 or less), the loads its buddies report, and the buddy to offload new
// sources of truth to.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixLoadReporter;

struct HostLoadReportInfo
{
    double load = 0;
    u32 offloadBuddy = 0;
    u32 buddyCount = 0;
    bool overloaded = false;
};

struct HostBuddyInfo
{
    u32 hostId = 0;
    float load = 0;
    bool overloaded = false;
    bool hasAddress = false;
    bool connected = false;
};

class ZAMTA_NETCLIENT_API HostLoadLayering
{
public:
    explicit HostLoadLayering(const WChar* hostName) : hostName_(hostName != nullptr ? hostName : u"") {}

    // The load of a check: 1 - the source's idle share, replaced by an override in (0, 1] and
    // raised to 1 when the limited sources of truth reach the limit (0: none).
    double checkLoad(PixLoadReporter* source, double override, u32 limit, u32 limited, u32 hostId);
    // One check's hysteresis; true when the overloaded state changed.
    bool noteLoad(double load);
    bool overloaded() const { return overloaded_; }
    double load() const { return load_; }

    // The other hosts of the sector: new ones start at load 1.0 overloaded, missing ones go.
    void setBuddies(const std::vector<u32>& hostIds);
    void removeAllBuddies();
    // A report that does not decode changes nothing.
    bool onLoadReport(u32 hostId, const u8* data, u32 length);
    // The connection to the buddy closed.
    void buddyDown(u32 hostId);
    void setBuddyAddress(u32 hostId, bool hasAddress, bool connected);
    // Keeps, drops or picks the offload buddy; 0 when none.
    u32 derivePrimaryLoadHost();
    u32 offloadBuddy() const { return offload_; }

    HostLoadReportInfo report() const;
    bool buddyInfo(u32 index, HostBuddyInfo* out) const;
    // The report sent to each buddy: the load clamped to 0..1 and the overloaded flag.
    static std::vector<u8> encodeLoadReport(double load, bool overloaded);

private:
    HostBuddyInfo* find(u32 hostId);

    std::u16string hostName_;
    double load_ = 0;
    bool overloaded_ = false;
    int counter_ = 0;
    u32 offload_ = 0;
    std::vector<HostBuddyInfo> buddies_;
};
