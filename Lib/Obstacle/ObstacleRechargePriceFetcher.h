// The price of more drop time for a fun spot: the obstacle's primary consumable product, its lot
// size in minutes and its price per lot, asked of the "Product" service in three steps and
// fetched again after a while.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"
#include "ZamtaBase/ZamtaBase.h"

class ObstacleRechargePriceUser
{
public:
    virtual u64 priceObstacleDoid() = 0;
    virtual u64 priceOwnerDoid() = 0;
    virtual u64 priceProductId() = 0;
    virtual bool priceOnSourceOfTruth() = 0;
    // A clone of another's obstacle asks only once its pilot is the owner.
    virtual bool priceIsClone() = 0;
    virtual u64 pricePilotDoid() = 0;
    virtual s64 priceNow() = 0;
    virtual PoxAvManClientFactory* priceRequestFactory() = 0;
    virtual void priceFound(u32 lotSize, u64 pricePerLot) = 0;

protected:
    ~ObstacleRechargePriceUser() = default;
};

class ObstacleRechargePriceFetcher final : public PixAvManClientXmlUser
{
public:
    enum State
    {
        Idle = 0,
        AskingConsumable = 1,
        AskingLotSize = 2,
        AskingPrice = 3,
    };

    explicit ObstacleRechargePriceFetcher(ObstacleRechargePriceUser* user) : user_(user) {}
    // Cancels the request in flight.
    ~ObstacleRechargePriceFetcher();
    ObstacleRechargePriceFetcher(const ObstacleRechargePriceFetcher&) = delete;
    ObstacleRechargePriceFetcher& operator=(const ObstacleRechargePriceFetcher&) = delete;

    void refresh();
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    State state() const { return state_; }
    s64 nextFetchStep() const { return nextFetch_; }
    bool known() const { return known_ != 0; }
    u64 consumable() const { return consumable_; }
    u32 lotSize() const { return lotSize_; }
    u64 pricePerLot() const { return pricePerLot_; }

private:
    void ask();
    void fail(const WChar* text);
    void cancelPending();

    ObstacleRechargePriceUser* user_;
    u64 pilot_ = 0;
    State state_ = Idle;
    PixRequest* pending_ = nullptr;
    s64 nextFetch_ = 0;
    u8 known_ = 0;
    u64 consumable_ = 0;
    u32 lotSize_ = 0;
    u64 pricePerLot_ = 0;
};
