// One pilot avatar's travel data: the ticket phids read from its "/p_traveltickets" object
// properties, the ancestor phids and the configuration that the "Travel" service answers, the
// nozone allowance, and the emergency safe place; and the decisions made from them (may the pilot
// enter a travel zone, may he be outside every travel zone, is a check due).
//
//     TravelZoneHelper* helper = NewTravelZoneHelper(avatarDoid);
//     helper->setPilotId(pid);
//     helper->getAvatarPhids(adapter, oidpropManager);   // tickets, then watched
//     helper->requestXmlConfig(clientFactory);
//     ...
//     if (helper->checkDue() && !helper->mayEnter(zone)) eject();
//     helper->stop(); delete helper;
//
// Main thread only: the requests report through the event queue.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "Math/Triple.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

#include <unordered_set>
#include <vector>

class PiZoneTravelZone;
class PoxAvManClientFactory;

// What a pending service request asks.
enum TravelZonePending : int
{
    TravelZonePendingNone = 0,
    TravelZonePendingAncestors = 1,
    TravelZonePendingConfig = 2,
};

class TravelZoneHelper final : public PixAvManClientXmlUser, private PixRequester, private PixOidpropSubtreeUser
{
public:
    explicit TravelZoneHelper(u64 avatarDoid);
    ~TravelZoneHelper();
    TravelZoneHelper(const TravelZoneHelper&) = delete;
    TravelZoneHelper& operator=(const TravelZoneHelper&) = delete;

    // --- Phids ---
    u32 phidCount() const { return static_cast<u32>(phids_.size()); }
    // The i-th phid in the order they were added; 0 past the end.
    u64 nthPhid(u32 i) const { return i < phids_.size() ? phids_[i] : 0; }
    bool hasPhid(u64 phid) const { return phidSet_.count(phid) != 0; }
    void clearPhids();
    // Also marks the configuration received.
    void addPhid(u64 phid);

    // Kept for the owner; unused here.
    void setHeldValue(u64 value) { held_ = value; }
    u64 heldValue() const { return held_; }

    // --- Requests ---
    // Loads the avatar's ticket subtree through the manager (each request wrapped by the adapter
    // when there is one) and watches it once loaded.
    void getAvatarPhids(PixTaskRequestAdapter* adapter, PixOidpropManager* oidprops);
    void requestXmlConfig(PoxAvManClientFactory* factory);
    // 1, sending nothing, while an ancestors request is unanswered; else 0.
    int requestTicketPhidAncestors(PoxAvManClientFactory* factory);
    // Cancels the request held in out, then makes a "Travel" request for command (none without a
    // factory or with doid 0).
    void newTravelRequest(PixAvManClient** out, PoxAvManClientFactory* factory, PixAvManClientXmlUser* user,
                          const WChar* command, u64 doid, u64 pid);
    TravelZonePending pending() const { return pending_; }

    void setDoid(u64 doid) { avatarDoid_ = doid; }
    void setPilotId(u64 pid) { pilotId_ = pid; }

    // --- Decisions ---
    bool outsideZonesAllowed() const;
    // True on every NumStepsBeforeChecking-th call.
    bool checkDue();
    bool mayEnter(PiZoneTravelZone* zone);
    bool configReceived() const { return configReceived_; }
    void emergencySafePlace(Triple* out) const { *out = safePlace_; }
    u64 stepsBeforeChecking() const { return period_; }

    // Stops watching the tickets, gives the subtree back and forgets every phid.
    void stop();

    // --- PixAvManClientXmlUser: the service's answers ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

private:
    // The ticket request's report.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    // PixOidpropSubtreeUser
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree* subtree, PixOidpropNode* node) override;
    void onSubtreeReleased(PixOidpropSubtree* subtree) override;

    void readTickets();
    void startTravelRequest(const WChar* command, PoxAvManClientFactory* factory);

    u64 avatarDoid_;
    u64 pilotId_ = 0;
    u64 held_ = 0;
    std::vector<u64> phids_;
    std::unordered_set<u64> phidSet_;
    std::vector<u64> allowance_;
    bool allZonePass_ = false;
    bool nozoneOpen_ = true;
    bool configReceived_ = false;
    u64 period_ = 1;
    u64 counter_ = 0;
    TravelZonePending pending_ = TravelZonePendingNone;
    Triple safePlace_{0.0, 0.0, 6000450.0};
    PixAvManClient* request_ = nullptr;
    PixTaskRequest* ticketRequest_ = nullptr;
    PixOidpropSubtree* tickets_ = nullptr;
    // Where the ticket request stores the subtree it loads.
    PixOidpropSubtree* loaded_ = nullptr;
    OidpropUserId watch_{};
    bool watching_ = false;
};

TravelZoneHelper* NewTravelZoneHelper(u64 avatarDoid);
