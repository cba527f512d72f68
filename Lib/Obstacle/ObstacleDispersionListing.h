// A dispersion point: the source of truth lists the obstacle with the "Listings" service by its
// position (type 18), retrying every 10 seconds or more until the service answers, and removes
// the listing when the obstacle is deleted.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "HostApi/PixWobHostFaces.h"

class Obstacle;
class PixRequest;

constexpr u32 ObstacleDispersionListingType = 18;
// Seconds of the event queue's clock between attempts.
constexpr double ObstacleDispersionRetrySeconds = 10.0;

class ObstacleDispersionListing final : public PixAvManClientXmlUser, public PixWobDeleteNotifiable
{
public:
    explicit ObstacleDispersionListing(Obstacle* o) : o_(o) {}
    // Cancels a pending request.
    ~ObstacleDispersionListing();
    ObstacleDispersionListing(const ObstacleDispersionListing&) = delete;
    ObstacleDispersionListing& operator=(const ObstacleDispersionListing&) = delete;

    // Switched on, with no request pending: a registration is due 10 seconds from now. Switched
    // off: only the mode changes.
    void setDispersionMode(bool on);
    bool dispersionMode() const { return mode_; }
    bool registrationWanted() const { return wanted_; }
    PixRequest* pendingRequest() const { return request_; }
    // Once per step on the source of truth: sends "addListing" when due.
    void maybeSendRegistration();
    // The end of the listing request: an error with a code arms another attempt; anything else
    // ends the registration.
    void handleRegistration(PoXmlElement* answer, int errorCode);

    // --- PixAvManClientXmlUser ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;
    // --- PixWobDeleteNotifiable: a dispersion point removes its listing ---
    void onBeingDeleted() override;

private:
    double now();
    PoxAvManClientFactory* factory();
    PixAvManClient* newRequest(const WChar* command);

    Obstacle* o_;
    bool mode_ = false;
    double lastAttempt_ = 0.0;
    bool wanted_ = false;
    PixRequest* request_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
};
