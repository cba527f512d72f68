// The channels to the layer buddies: for each other host of this host's sector, the look-up of its
// address in the name service, an endpoint with control id 122 on the channel connection to it,
// the load reports sent and received on it, and the retries when any of that fails.
#pragma once

#include "EventApi/PiEventQueue.h"
#include "ZamtaBase/ZamtaBase.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class HostLoadLayering;
class PixDobClusterHostAddrUser;
class PixEtpConnectionManager;
class PixRequest;

// The name service look-up of a host's address (the cluster's "<host id>:srv"): a request the
// caller starts, or null.
using HostAddrLookup = std::function<PixRequest*(u32 hostId, PixDobClusterHostAddrUser* user)>;

class ZAMTA_NETCLIENT_API HostBuddyLinks
{
public:
    HostBuddyLinks(HostLoadLayering* layering, const WChar* hostName);
    ~HostBuddyLinks();
    HostBuddyLinks(const HostBuddyLinks&) = delete;
    HostBuddyLinks& operator=(const HostBuddyLinks&) = delete;

    void setEventQueue(PiEventQueue* queue) { queue_ = queue; }
    void setHostName(const WChar* name) { hostName_ = name != nullptr ? name : u""; }
    void setAddrLookup(HostAddrLookup lookup) { lookup_ = std::move(lookup); }
    void setConnectionManager(PixEtpConnectionManager* manager) { connections_ = manager; }
    PixEtpConnectionManager* connectionManager() const { return connections_; }
    // A uniform number in [0, 1) for the spread of the long retry delays.
    void setRandom(std::function<double()> random) { random_ = std::move(random); }

    // The buddies now: new ones start their look-up, missing ones drop their endpoint.
    void setHosts(const std::vector<u32>& hostIds);
    void removeAll();
    // Sends the report to each buddy with an endpoint; the number of buddies it went to.
    u32 sendReport(const std::vector<u8>& report);
    bool hasEndpoint(u32 hostId) const;
    // Attempts to find a channel connection since the address was found.
    u32 attempts(u32 hostId) const;
    u32 count() const { return static_cast<u32>(links_.size()); }

    class Link;

private:
    friend class Link;
    HostLoadLayering* layering_;
    std::u16string hostName_;
    PiEventQueue* queue_ = nullptr;
    HostAddrLookup lookup_;
    PixEtpConnectionManager* connections_ = nullptr;
    std::function<double()> random_;
    std::map<u32, std::unique_ptr<Link>> links_;
};
