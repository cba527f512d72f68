// A listing of the auction service: a timed auction with proxy bidding, a fixed-price sale or a
// rental, of a catalogue product or of a user's owned item (pob). The rules answer the codes of
// AuctionCodes.h; requests place bids and end listings through the bid and item services.
//
// Times are seconds since 1970 (UTC); amounts are whole Zamtabucks; host addresses are HostAddr.
#pragma once

#include "AuctionsShared/AuctionCodes.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PiBid;
class PiItem;
class PiItemFees;
class PiPob;
class PiProduct;
class PiRent;
class PixItemFeeSchedule;
class PoItemFees;
class PoProduct;
class PoXmlElement;

using ItemBidList = std::vector<PiBid*>;

// One operation of the bid or item service: started once, released by its caller when done
// with it (also from inside its own report).
class PixItemOperation
{
public:
    virtual void start() = 0;
    virtual void release() = 0;

protected:
    ~PixItemOperation() = default;
};

// What the services report to a request.
class PixItemOperationUser
{
public:
    virtual void onAddBidComplete() = 0;
    virtual void onAddBidError(u32 code, const WChar* text) = 0;
    virtual void onGetBidsComplete() = 0;
    virtual void onGetBidsError(u32 code, const WChar* text) = 0;
    virtual void onCancelOrRetractBidsComplete() = 0;
    virtual void onCancelOrRetractBidsError(u32 code, const WChar* text) = 0;
    virtual void onIncrementBidCountComplete(u32 bidCount) = 0;
    virtual void onIncrementBidCountError(u32 code, const WChar* text) = 0;
    virtual void onRecomputeBidCountComplete(u32 bidCount) = 0;
    virtual void onRecomputeBidCountError(u32 code, const WChar* text) = 0;
    virtual void onSaveItemComplete() = 0;
    virtual void onSaveItemError(u32 code, const WChar* text) = 0;
    virtual void onSetItemEndTimeComplete() = 0;
    virtual void onSetItemEndTimeError(u32 code, const WChar* text) = 0;
    // A failure of the bid service outside one operation.
    virtual void onBidServiceError(u32 code, const WChar* text) = 0;

protected:
    ~PixItemOperationUser() = default;
};

class PixBidService
{
public:
    virtual PixItemOperation* newAddBid(PiBid* bid, PiItem* item, PixItemOperationUser* user) = 0;
    // Fills the list (highest bid first); the request owns and releases the bids.
    virtual PixItemOperation* newGetBids(u64 itemId, u32 flags, ItemBidList* bids, PixItemOperationUser* user) = 0;
    virtual PixItemOperation* newCancelOrRetractBids(PiBid* bid, PiItem* item, double time1, double time2, u32 value1,
                                                     u32 value2, PixItemOperationUser* user) = 0;

protected:
    ~PixBidService() = default;
};

class PixItemService
{
public:
    virtual PixItemOperation* newIncrementBidCount(u64 itemId, PixItemOperationUser* user) = 0;
    virtual PixItemOperation* newRecomputeBidCount(u64 itemId, PixItemOperationUser* user) = 0;
    virtual PixItemOperation* newSaveItem(PiItem* item, PixItemOperationUser* user) = 0;
    virtual PixItemOperation* newSetItemEndTime(PiItem* item, PixItemOperationUser* user) = 0;

protected:
    ~PixItemService() = default;
};

// Receives the one report of an item request.
class PixItemRequester
{
public:
    virtual void onItemRequestComplete(PixTaskRequest* request, PiItem* item, PiBid* bid) = 0;
    virtual void onItemRequestError(PixTaskRequest* request, u32 code, const WChar* text) = 0;
    virtual void onItemRequestEndComplete(PixTaskRequest* request, PiItem* item) = 0;
    virtual void onItemRequestEndError(PixTaskRequest* request, u32 code, const WChar* text) = 0;
    virtual void onItemRequestUnexpected(PixTaskRequest* request, u32 code, const WChar* text) = 0;

protected:
    ~PixItemRequester() = default;
};

enum ItemFeaturedType : u32
{
    ItemFeatured1 = 1,
    ItemFeatured2 = 2,
    ItemFeatured4 = 4,
    ItemFeatured8 = 8,
};

class PiItem
{
public:
    virtual u64 productHierarchyId() = 0;
    virtual u64 itemId() = 0;
    virtual u32 type() = 0;
    virtual u32 quantity() = 0;
    virtual u32 status() = 0;
    virtual ItemFeaturedType featured() = 0;
    virtual double startTime() = 0;
    virtual double endTime() = 0;
    virtual double origionalEndTime() = 0;
    virtual u64 durationDays() = 0;
    virtual u64 durationHours() = 0;
    virtual u64 duration() = 0;
    // Whole seconds until the end; negative once ended.
    virtual s64 remainingTime() = 0;
    virtual u64 seller() = 0;
    virtual u64 highBidder() = 0;
    virtual u64 startingPrice() = 0;
    virtual u64 reservePrice() = 0;
    virtual u64 currentPrice() = 0;
    virtual u32 bidCount() = 0;
    // Texts are null until set.
    virtual const WChar* extraDescription() = 0;
    virtual const WChar* logoUrl() = 0;
    virtual const WChar* sellerSmallImageUrl() = 0;
    virtual const WChar* sellerMediumImageUrl() = 0;
    virtual const WChar* sellerLargeImageUrl() = 0;
    virtual u64 productId() = 0;
    virtual u64 oId() = 0;
    virtual u32 objectType() = 0;
    virtual u64 objectHome() = 0;
    virtual double objectOrigionalPurchaseTime() = 0;
    virtual u64 objectOrigionalPrice() = 0;
    virtual u64 origionatingHost() = 0;
    virtual double creation() = 0;
    virtual double lastUpdate() = 0;
    virtual u32 rentRate() = 0;
    virtual u32 rentTime() = 0;
    // The product, else the alternative product, else null.
    virtual PiProduct* product() = 0;
    virtual PiPob* pob() = 0;
    // Made on first use when the item's fee context is 1; null otherwise.
    virtual PiItemFees* fees() = 0;
    virtual u64 bidIncrement() = 0;
    virtual u64 minimumBid() = 0;
    // A new "Item" element replacing the previous one; the item keeps it.
    virtual PoXmlElement* toXml(bool includeReservePrice, bool scriptTimes) = 0;
    virtual PoXmlElement* toCompactXml() = 0;
    virtual const std::vector<u32>& validationErrors() = 0;

    // Setters of once-fields answer AlreadyInUse on a second set; text setters keep their own
    // copy, replace an earlier text and ignore null.
    virtual Result setProductHierarchyId(u64 v) = 0;
    virtual Result setItemId(u64 v) = 0;
    virtual Result setQuantity(u32 v) = 0;
    virtual Result setType(u32 v) = 0;
    virtual Result setStatus(u32 v) = 0;
    virtual Result setFeatured(ItemFeaturedType v) = 0;
    virtual Result setStartTime(double v) = 0;
    virtual Result setDurationDays(u64 days) = 0;
    virtual Result setDurationHours(u64 hours) = 0;
    virtual Result setDuration(u64 seconds) = 0;
    virtual Result setOrigionalEndTime(double v) = 0;
    virtual Result setEndTime(double v) = 0;
    virtual Result setSeller(u64 v) = 0;
    virtual Result setHighBidder(u64 v) = 0;
    virtual Result setStartingPrice(u64 v) = 0;
    virtual Result setReservePrice(u64 v) = 0;
    virtual Result setCurrentPrice(u64 v) = 0;
    virtual Result setBidCount(u32 v) = 0;
    virtual Result setExtraDescription(const WChar* text) = 0;
    virtual Result setLogoUrl(const WChar* text) = 0;
    virtual Result setSellerSmallImageUrl(const WChar* text) = 0;
    virtual Result setSellerMediumImageUrl(const WChar* text) = 0;
    virtual Result setSellerLargeImageUrl(const WChar* text) = 0;
    virtual Result fromXml(const PoXmlElement* element) = 0;
    virtual Result setProductId(u64 v) = 0;
    virtual Result setOId(u64 v) = 0;
    virtual Result setObjectType(u32 v) = 0;
    virtual Result setObjectHome(u64 v) = 0;
    virtual Result setObjectOrigionalPurchaseTime(double v) = 0;
    virtual Result setObjectOrigionalPrice(u64 v) = 0;
    virtual Result setOrigionatingHost(u64 v) = 0;
    virtual Result setCreation(double v) = 0;
    virtual Result setLastUpdate(double v) = 0;
    virtual Result setRentRate(u32 v) = 0;
    virtual Result setRentTime(u32 v) = 0;
    // The item takes the product, pob and fees it is given and releases them with itself.
    virtual Result setAlternativeProduct(PoProduct* product) = 0;
    virtual Result setProduct(PoProduct* product) = 0;
    virtual Result setPob(PiPob* pob) = 0;
    virtual Result setFees(PoItemFees* fees) = 0;

    // True when every listing rule holds; the failing rules' codes go to validationErrors().
    virtual bool validate() = 0;
    virtual bool isEnded() = 0;
    virtual bool isSold() = 0;
    virtual bool isStatus2() = 0;
    virtual u32 checkBid(PiBid* bid) = 0;
    // Sets the current price and high bidder from the bids (sorted highest first).
    virtual u32 calculatePrice(const ItemBidList& bids) = 0;
    virtual PixTaskRequest* newBidRequest(PiBid* bid, PixItemRequester* requester) = 0;
    virtual PixTaskRequest* newBidWindowRequest(PiBid* bid, u32 value1, u32 value2, double time1, double time2,
                                                u32 unused, PixItemRequester* requester) = 0;
    virtual PixTaskRequest* newEndNowRequest(PixItemRequester* requester) = 0;
    virtual u32 checkRent(PiRent* rent) = 0;
    virtual void release() = 0;

protected:
    ~PiItem() = default;
};

class ZAMTA_NETCLIENT_API PoItem
{
public:
    // Fees are made only when this is 1.
    virtual void setFeeContext(u32 value) = 0;
    virtual void setBidService(PixBidService* service) = 0;
    virtual void setItemService(PixItemService* service) = 0;
    virtual void setFeeSchedule(PixItemFeeSchedule* schedule) = 0;
    virtual PiItem* item() = 0;

protected:
    ~PoItem() = default;
};

ZAMTA_NETCLIENT_API PoItem* NewItem();

// The increment of the bid table's row that holds the price.
ZAMTA_NETCLIENT_API u64 ItemBidIncrement(u64 currentPrice);

// Reads the compact text "itemId;phid;currentPrice;featured;type;seller;designer;start;end;
// activation;productId;bidCount;highBidder" (the last field runs to the end). False when a
// separator is missing or an integer field has no digits; the times are then left as they were.
ZAMTA_NETCLIENT_API bool unpackXmlCompactData(const WChar* text, u64* itemId, u64* productHierarchyId,
                                              u64* currentPrice, u32* featured, u32* type, u64* seller, u64* designer,
                                              double* startTime, double* endTime, u64* productId, u32* bidCount,
                                              u64* highBidder, double* activationTime);
