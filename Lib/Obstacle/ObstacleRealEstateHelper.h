// The exchange with the world's RealEstate service about a real-estate obstacle: whether an
// avatar may drop it here (yes, no with a reason sent to the avatar, or a yes/no question put to
// the avatar first), and the reports of completed pick-ups and drops.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixSysMesgSender;

// The obstacle's side: the values of the service's commands and the outcome of a drop decision.
class ObstacleRealEstateHelperUser
{
public:
    virtual void onRealEstateDropAnswer(bool allowed) = 0;
    virtual u64 realEstateDoid() = 0;
    virtual Triple realEstatePosition() = 0;
    // Where the deciding avatar drops from.
    virtual Triple realEstateDropFrom() = 0;
    virtual u64 realEstateNeighborhoodDoidAt(const Triple& p) = 0;
    virtual u64 realEstateNeighborhoodOwnerAt(const Triple& p) = 0;
    // The zone's club doid (0 without a zone) and name (empty without one).
    virtual u64 realEstateClubDoid() = 0;
    virtual void realEstateZoneName(WChar* buffer, u32 size) = 0;
    virtual u32 realEstateZoneType() = 0;
    virtual u64 realEstateProductId() = 0;
    virtual PoxAvManClientFactory* realEstateRequestFactory() = 0;
    virtual PixSysMesgSender* realEstateSysMesgSender() = 0;

protected:
    ~ObstacleRealEstateHelperUser() = default;
};

class ObstacleRealEstateHelper final : public PixAvManClientXmlUser
{
public:
    enum State
    {
        Idle = 0,
        AskingService = 1,
        AskingPilot = 2,
    };

    explicit ObstacleRealEstateHelper(ObstacleRealEstateHelperUser* user) : user_(user) {}
    // Cancels the requests in flight.
    ~ObstacleRealEstateHelper();
    ObstacleRealEstateHelper(const ObstacleRealEstateHelper&) = delete;
    ObstacleRealEstateHelper& operator=(const ObstacleRealEstateHelper&) = delete;

    void checkDrop(u64 avatar);
    // One of "pickupneighborhood", "pickuplot", "dropneighborhood", "droplot": sent and started
    // without an answer receiver.
    void reportRealEstateAction(u64 avatar, const WChar* command);

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    State state() const { return state_; }
    u64 pilot() const { return pilot_; }
    bool done() const { return done_; }

private:
    void askService(u64 avatar);
    void onServiceOpinion(bool ok, PoXmlElement* root);
    void onPilotAnswer(bool ok, PoXmlElement* root);
    void askPilot(const WChar* text);
    void sendErrorToPilot(const WChar* text);
    void notifyObstacle(bool allowed);
    PixRequest* request(PixRequest** slot, PixAvManClientXmlUser* receiver, const WChar* command, u64 avatar,
                        const Triple& at);

    ObstacleRealEstateHelperUser* user_;
    State state_ = Idle;
    u64 pilot_ = 0;
    PixRequest* serviceRequest_ = nullptr;
    PixRequest* questionRequest_ = nullptr;
    bool done_ = false;
};
