// The activity-flag client manager as the client's start-up makes it: the activity service's
// "create" check goes out over the service-request clients, the flag's configuration page opens
// in a browser window with the browser in front, failures show on the message bar, and the pilot's
// listed flag comes from the pilot's object properties.
//
//     auto flags = MakeClientActivityFlags(env, avManClients);   // published; null without a bar
//     flags->setPilotDoid(doid);                                 // at each login
//     flags.reset();                                             // withdrawn
#pragma once

#include "ActivityFlag/ActivityFlagClientManager.h"
#include "ActivityFlag/ActivityFlagListing.h"
#include "AvManClient/PoxAvManClientFactory.h"

#include <memory>

class PixEnvironment;
class PixOutZamtaTransitionManager;
class PixOutZamtaWindowSpawner;

class ClientActivityFlags final : private PixActivityFlagService,
                                  private PixActivityFlagPageOpener,
                                  private PixAvManClientXmlUser
{
public:
    ClientActivityFlags(PixEnvironment* env, PixGuiManMessageManager* bar, PoxAvManClientFactory* clients);
    ClientActivityFlags(const ClientActivityFlags&) = delete;
    ClientActivityFlags& operator=(const ClientActivityFlags&) = delete;
    // Withdraws the manager when it is still the published one and drops a pending check.
    ~ClientActivityFlags();

    // Tells the manager and loads the pilot's listing.
    void setPilotDoid(u64 doid) { listing_.setPilot(doid); }
    ActivityFlagClientManager& manager() { return manager_; }

private:
    void requestCreateCheck(u64 pilotDoid) override;
    void cancelCreateCheck() override;
    void openPage(const WChar* windowName, const std::u16string& url) override;
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    PixEnvironment* env_;
    PoxAvManClientFactory* clients_;
    PixOutZamtaWindowSpawner* spawner_ = nullptr;
    PixOutZamtaTransitionManager* transitions_ = nullptr;
    PixRequest* check_ = nullptr;
    ActivityFlagClientManager manager_;
    ActivityFlagListing listing_;
};

// Made and published with the environment's message bar, browser windows and transition manager;
// null without a message bar or service-request clients.
std::unique_ptr<ClientActivityFlags> MakeClientActivityFlags(PixEnvironment* env, PoxAvManClientFactory* clients);
