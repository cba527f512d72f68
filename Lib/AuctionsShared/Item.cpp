/*
 * Holds one listing and its rules: which bids and rents it accepts, what price a set of bids
 * gives, whether its fields are valid, and how it reads and writes XML. Work that needs the bid
 * and item services runs in an ItemRequest, one operation at a time; a completion callback checks
 * the state number, then starts the next operation or ends the request. A request borrows the
 * item, the bid and the services, so they must outlive it, and it deletes itself when it ends.
 */
#include "AuctionsShared/PiItem.h"

#include "AuctionsShared/PoBid.h"
#include "AuctionsShared/PoItemFees.h"
#include "AuctionsShared/PoRent.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "PobMessage/Pob.h"
#include "ProductCommon/CommerceFields.h"
#include "ProductCommon/PoProduct.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

LogFacilityHandle sLog(u"AuctionsShared");

using ull = unsigned long long;

// One price band with both ends included, and the bid increment that applies inside it.
struct IncrementRow
{
    u64 from;
    u64 to;
    u64 increment;
};
// The bands follow each other without a gap from 0 to the largest u64, so each price falls into
// exactly one. A changed bound has to be matched in the neighbouring row.
constexpr IncrementRow kIncrements[] = {
    {0, 100, 5}, {101, 500, 25}, {501, 1000, 100}, {1001, 2500, 250}, {2501, ~0ull, 500},
};

// A string that knows whether it was given. An empty string that was put is different from none:
// get() returns null only for the latter, and the XML then has no element for it.
struct Text
{
    std::u16string text;
    bool set = false;
    const WChar* get() const { return set ? text.c_str() : nullptr; }
    Result put(const WChar* t)
    {
        // Null is accepted and keeps the earlier text, so fromXml can pass on a lookup that found
        // nothing.
        if (t != nullptr) {
            text = t;
            set = true;
        }
        return Ok;
    }
};

// Leaves the element out for a null text, so optional fields need no test at the call.
void AddText(PoXmlElement* parent, const WChar* tag, const WChar* text)
{
    if (text != nullptr)
        AddWcharSubElement_(__FILE__, __LINE__, parent, tag, text);
}

// Only exact lengths count: 7,200 seconds is allowed, 7,201 is not. Catalogue items, which
// validate() recognises by an object id of 0, may also run 21, 30 or 60 days.
bool IsAllowedDuration(u64 seconds, bool catalogue)
{
    constexpr u64 hour = 3600, day = 86400;
    for (u64 allowed : {1 * hour, 2 * hour, 1 * day, 3 * day, 5 * day, 7 * day, 14 * day})
        if (seconds == allowed)
            return true;
    if (catalogue)
        for (u64 allowed : {21 * day, 30 * day, 60 * day})
            if (seconds == allowed)
                return true;
    return false;
}

// Counts char16_t units up to the terminator and gives 0 for null, so an absent text passes a
// length limit. A character outside the basic plane counts as two.
size_t Length(const WChar* text)
{
    size_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

class Item;

// Runs one of three jobs through numbered states. PlaceBid goes 1 add the bid, 2 count it, 3 fetch
// the bids, 4 price and save, 5 done. BidWindow goes 6 cancel or retract, 7 add, 8 fetch, 9 price
// and recount, 10 save, 12 done. EndNow goes 13 store the end time, 14 done.
class ItemRequest final : public PixTaskRequest, public PixItemOperationUser
{
public:
    enum Type
    {
        PlaceBid = 1,
        BidWindow = 2,
        EndNow = 3,
    };
    ItemRequest(Type type, Item* item, PiBid* bid, PixItemRequester* requester, PixBidService* bids,
                PixItemService* items)
        : type_(type), item_(item), bid_(bid), requester_(requester), bids_(bids), items_(items)
    {
    }
    // Needed for BidWindow before startRequest, which passes the four values on to
    // newCancelOrRetractBids; the other two types do not read them.
    void setWindow(u32 value1, u32 value2, double time1, double time2)
    {
        value1_ = value1;
        value2_ = value2;
        time1_ = time1;
        time2_ = time2;
    }

    // PixTaskRequest
    void startRequest() override;
    // Ends without telling the requester. The request is deleted on return, so the caller must
    // drop its pointer.
    void cancelRequest() override { end(); }
    // The requester of item results is fixed in the constructor; the one passed here is ignored.
    void setRequester(PixRequester*) override {}
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"ItemRequest");
        return buffer.text();
    }

    // PixItemOperationUser
    void onAddBidComplete() override;
    // The error callbacks share a pattern: report if the operation belongs to this request type,
    // else log, and then end(). Since end() deletes the request, it has to stay the last
    // statement.
    void onAddBidError(u32 code, const WChar* text) override
    {
        if (type_ == PlaceBid || type_ == BidWindow)
            error(code, text);
        else
            ZLOG(sLog, 4, u"Invalid state in onAddBidRequestError!");
        end();
    }
    void onGetBidsComplete() override;
    void onGetBidsError(u32 code, const WChar* text) override
    {
        if (type_ == PlaceBid || type_ == BidWindow)
            error(code, text);
        else
            ZLOG(sLog, 4, u"Invalid state in onGetBidsRequestError!");
        end();
    }
    void onCancelOrRetractBidsComplete() override
    {
        // A completion in another state is ignored, so a repeated call cannot add the bid twice.
        if (state_ != 6)
            return;
        state_ = 7;
        run(bids_->newAddBid(bid_, itemFace(), this));
    }
    void onCancelOrRetractBidsError(u32 code, const WChar* text) override
    {
        if (type_ == BidWindow)
            error(code, text);
        else
            ZLOG(sLog, 4, u"Invalid state in onCancelOrRetractBidsRequestError!");
        end();
    }
    void onIncrementBidCountComplete(u32 bidCount) override;
    // Counting up by one belongs to PlaceBid; BidWindow can remove bids as well, so it has the
    // whole count recomputed.
    void onIncrementBidCountError(u32 code, const WChar* text) override
    {
        ZLOG(sLog, 3, u"ItemRequest::onIncrementBidCountRequestError state %d, error %d.\n", state_,
             static_cast<int>(code));
        if (type_ == PlaceBid)
            error(code, text);
        else
            ZLOG(sLog, 3, u"ItemRequest::onIncrementBidCountRequestError Unrecognized request type %d\n",
                 static_cast<int>(type_));
        end();
    }
    void onRecomputeBidCountComplete(u32 bidCount) override;
    void onRecomputeBidCountError(u32 code, const WChar* text) override
    {
        if (type_ == BidWindow)
            error(code, text);
        else
            ZLOG(sLog, 4, u"Invalid state in onRecomputeBidCountRequestError!");
        end();
    }
    void onSaveItemComplete() override;
    void onSaveItemError(u32 code, const WChar* text) override
    {
        if (type_ == PlaceBid || type_ == BidWindow)
            error(code, text);
        end();
    }
    void onSetItemEndTimeComplete() override;
    void onSetItemEndTimeError(u32 code, const WChar* text) override
    {
        // The end-time job has its own error callback on the requester, apart from the one for
        // bids.
        if (type_ == EndNow) {
            if (requester_ != nullptr)
                requester_->onItemRequestEndError(this, code, text);
        } else {
            ZLOG(sLog, 3, u"ItemRequest::onSetItemEndTimeRequestError Invalid request type %d!\n",
                 static_cast<int>(type_));
            unexpected(AuctionUnexpectedError, nullptr);
        }
        end();
    }
    // Handles a failure of the bid service itself and not of one operation. For EndNow, which uses
    // no bid operation, it is reported as unexpected.
    void onBidServiceError(u32 code, const WChar* text) override
    {
        ZLOG(sLog, 3, u"ItemRequest::onBidFactoryError RequestType_ %d State_ %d ErrorCode %d Extra %s\n",
             static_cast<int>(type_), state_, static_cast<int>(code), text != nullptr ? text : u"Null Pointer");
        if (type_ == PlaceBid || type_ == BidWindow) {
            error(code, text);
        } else {
            ZLOG(sLog, 3, u"ItemRequest::onError Invalid requestType_ %d\n", static_cast<int>(type_));
            unexpected(AuctionUnexpectedError, u"ItemRequest::onBidFactoryError");
        }
        end();
    }

    int state() const { return state_; }

private:
    // Private, so that a request cannot be put on the stack or deleted from outside. The fetched
    // bids belong to the request and are released here; bid_ belongs to the caller and is left
    // alone.
    ~ItemRequest()
    {
        for (PiBid* b : bidList_)
            b->release();
    }
    PiItem* itemFace();
    // Replaces the finished operation with the next. Usually called from a callback of the
    // operation that is released here.
    void run(PixItemOperation* operation)
    {
        releasePending();
        // Stored before start(), so that a callback arriving during start() finds the operation in
        // pending_ and can release it. Such a callback may also end the request, so nothing here
        // touches a member after start().
        pending_ = operation;
        if (operation != nullptr)
            operation->start();
    }
    void releasePending()
    {
        PixItemOperation* p = pending_;
        // Cleared before the release, so that a nested call finds null and does not release the
        // operation a second time.
        pending_ = nullptr;
        if (p != nullptr)
            p->release();
    }
    void error(u32 code, const WChar* text)
    {
        if (requester_ != nullptr)
            requester_->onItemRequestError(this, code, text);
    }
    void unexpected(u32 code, const WChar* text)
    {
        if (requester_ != nullptr)
            requester_->onItemRequestUnexpected(this, code, text);
    }
    // The one place where a request is deleted. The caller must return at once and touch no member
    // afterwards.
    void end()
    {
        releasePending();
        delete this;
    }
    // After a failed price calculation the request has ended.
    bool priceFromBids();

    Type type_;
    int state_ = 0;
    Item* item_;
    PiBid* bid_;
    PixItemRequester* requester_;
    PixBidService* bids_;
    PixItemService* items_;
    PixItemOperation* pending_ = nullptr;
    // Filled by the newGetBids operation and read by priceFromBids(); its bids stay alive until
    // the request ends.
    ItemBidList bidList_;
    u32 value1_ = 0, value2_ = 0;
    double time1_ = 0, time2_ = 0;
};

// Is both the owning PoItem and the PiItem face returned by item(). It owns the product, pob and
// fees it accepted and the last XML tree; the services and the fee schedule are borrowed.
class Item final : public PoItem, public PiItem
{
public:
    // Whatever a setter stored is released here, so a caller must not release an object again once
    // the item has taken it.
    ~Item()
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
        if (product_.value != nullptr)
            product_.value->product()->release();
        if (alternative_.value != nullptr)
            alternative_.value->product()->release();
        if (pob_.value != nullptr)
            pob_.value->releasePob();
        if (fees_.value != nullptr)
            fees_.value->fees()->release();
    }

    // PoItem
    void setFeeContext(u32 value) override { feeContext_ = value; }
    void setBidService(PixBidService* service) override { bidService_ = service; }
    void setItemService(PixItemService* service) override { itemService_ = service; }
    void setFeeSchedule(PixItemFeeSchedule* schedule) override { schedule_ = schedule; }
    PiItem* item() override { return this; }

    // Getters.
    u64 productHierarchyId() override { return phid_.value; }
    u64 itemId() override { return itemId_.value; }
    u32 type() override { return type_.value; }
    u32 quantity() override { return quantity_.value; }
    u32 status() override { return status_; }
    ItemFeaturedType featured() override { return featured_.value; }
    double startTime() override { return startTime_.value; }
    double endTime() override { return endTime_; }
    double origionalEndTime() override { return origionalEndTime_.value; }
    // Whole units, rounded down: a duration of 7,200 seconds gives 0 days and 2 hours.
    u64 durationDays() override { return duration_.value / 86400; }
    u64 durationHours() override { return duration_.value / 3600; }
    u64 duration() override { return duration_.value; }
    // Both times are cut to whole seconds before subtracting, and the result is signed: 30 seconds
    // after the end it is -30.
    s64 remainingTime() override
    {
        return static_cast<s64>(endTime_) - static_cast<s64>(TGetCurrentGreenwichTimeInSeconds());
    }
    u64 seller() override { return seller_.value; }
    u64 highBidder() override { return highBidder_; }
    u64 startingPrice() override { return startingPrice_.value; }
    u64 reservePrice() override { return reservePrice_.value; }
    u64 currentPrice() override { return currentPrice_; }
    u32 bidCount() override { return bidCount_; }
    const WChar* extraDescription() override { return extraDescription_.get(); }
    const WChar* logoUrl() override { return logoUrl_.get(); }
    const WChar* sellerSmallImageUrl() override { return sellerSmall_.get(); }
    const WChar* sellerMediumImageUrl() override { return sellerMedium_.get(); }
    const WChar* sellerLargeImageUrl() override { return sellerLarge_.get(); }
    u64 productId() override { return productId_.value; }
    u64 oId() override { return oId_.value; }
    u32 objectType() override { return objectType_.value; }
    u64 objectHome() override { return objectHome_.value; }
    double objectOrigionalPurchaseTime() override { return objectPurchaseTime_.value; }
    u64 objectOrigionalPrice() override { return objectPrice_.value; }
    u64 origionatingHost() override { return origionatingHost_.value; }
    double creation() override { return creation_.value; }
    double lastUpdate() override { return lastUpdate_; }
    u32 rentRate() override { return rentRate_; }
    u32 rentTime() override { return rentTime_; }
    // The main product comes first and the alternative is the fallback. The setters accept one or
    // the other, so at most one is there; null means neither was set.
    PiProduct* product() override
    {
        if (product_.value != nullptr)
            return product_.value->product();
        return alternative_.value != nullptr ? alternative_.value->product() : nullptr;
    }
    PiPob* pob() override { return pob_.value; }
    // Makes the fees object on first use, and only for fee context 1; otherwise the answer is what
    // setFees stored, or null. The schedule is read at that moment, so it has to be set before the
    // first call.
    PiItemFees* fees() override
    {
        if (fees_.value == nullptr && feeContext_ == 1) {
            PoItemFees* fees = NewItemFees();
            fees->setSchedule(schedule_);
            fees->setItem(this);
            fees_.put(fees);
        }
        return fees_.value != nullptr ? fees_.value->fees() : nullptr;
    }
    u64 bidIncrement() override { return ItemBidIncrement(currentPrice_); }
    // Lowest amount checkBid accepts. An auction priced at 500 needs 525, one priced at 501 needs
    // 601, as the increment changes between them. Without a current price, or with the fixed-price
    // bit set, the starting price is the minimum.
    u64 minimumBid() override
    {
        if ((type_.value & ItemTypeFixedPrice) == 0 && currentPrice_ != 0) {
            if (currentPrice_ < startingPrice_.value)
                ZLOG(sLog, 3,
                     u"Item::minimumBid Error! currentPrice != 0 and currentPrice (%llu) < startPrice (%llu)\n",
                     static_cast<ull>(currentPrice_), static_cast<ull>(startingPrice_.value));
            return currentPrice_ + bidIncrement();
        }
        return startingPrice_.value;
    }
    PoXmlElement* toXml(bool includeReservePrice, bool scriptTimes) override;
    PoXmlElement* toCompactXml() override;
    const std::vector<u32>& validationErrors() override { return errors_; }

    // Setters.
    Result setProductHierarchyId(u64 v) override { return phid_.put(v & 0xFFFFFFFFu); }
    Result setItemId(u64 v) override { return itemId_.put(v); }
    Result setQuantity(u32 v) override { return quantity_.put(v); }
    Result setType(u32 v) override { return type_.put(v); }
    Result setStatus(u32 v) override
    {
        status_ = v;
        return Ok;
    }
    Result setFeatured(ItemFeaturedType v) override { return featured_.put(v); }
    Result setStartTime(double v) override { return startTime_.put(v); }
    // Days, hours and seconds all end up in the one duration field, in seconds: 3 days become
    // 259,200.
    Result setDurationDays(u64 days) override { return duration_.put(days * 86400); }
    Result setDurationHours(u64 hours) override { return duration_.put(hours * 3600); }
    Result setDuration(u64 seconds) override { return duration_.put(seconds); }
    Result setOrigionalEndTime(double v) override { return origionalEndTime_.put(v); }
    // The end time can be changed again later, as EndNow does; the end time first planned has a
    // field of its own.
    Result setEndTime(double v) override
    {
        endTime_ = v;
        return Ok;
    }
    Result setSeller(u64 v) override { return seller_.put(v); }
    Result setHighBidder(u64 v) override
    {
        highBidder_ = v;
        return Ok;
    }
    Result setStartingPrice(u64 v) override { return startingPrice_.put(v); }
    Result setReservePrice(u64 v) override { return reservePrice_.put(v); }
    Result setCurrentPrice(u64 v) override
    {
        currentPrice_ = v;
        return Ok;
    }
    Result setBidCount(u32 v) override
    {
        bidCount_ = v;
        return Ok;
    }
    Result setExtraDescription(const WChar* text) override { return extraDescription_.put(text); }
    Result setLogoUrl(const WChar* text) override { return logoUrl_.put(text); }
    Result setSellerSmallImageUrl(const WChar* text) override { return sellerSmall_.put(text); }
    Result setSellerMediumImageUrl(const WChar* text) override { return sellerMedium_.put(text); }
    Result setSellerLargeImageUrl(const WChar* text) override { return sellerLarge_.put(text); }
    Result fromXml(const PoXmlElement* element) override;
    Result setProductId(u64 v) override { return productId_.put(v); }
    Result setOId(u64 v) override { return oId_.put(v); }
    Result setObjectType(u32 v) override { return objectType_.put(v); }
    Result setObjectHome(u64 v) override { return objectHome_.put(v); }
    Result setObjectOrigionalPurchaseTime(double v) override { return objectPurchaseTime_.put(v); }
    Result setObjectOrigionalPrice(u64 v) override { return objectPrice_.put(v); }
    Result setOrigionatingHost(u64 v) override { return origionatingHost_.put(v); }
    Result setCreation(double v) override { return creation_.put(v); }
    Result setLastUpdate(double v) override
    {
        lastUpdate_ = v;
        return Ok;
    }
    Result setRentRate(u32 v) override
    {
        rentRate_ = v;
        return Ok;
    }
    Result setRentTime(u32 v) override
    {
        rentTime_ = v;
        return Ok;
    }
    // A product and an alternative exclude each other. On AlreadyInUse the item has not taken the
    // object, so the caller still has to release it.
    Result setAlternativeProduct(PoProduct* product) override
    {
        if (product_.set || alternative_.set)
            return AlreadyInUse;
        return alternative_.put(product);
    }
    Result setProduct(PoProduct* product) override
    {
        if (product_.set || alternative_.set)
            return AlreadyInUse;
        return product_.put(product);
    }
    Result setPob(PiPob* pob) override { return pob_.put(pob); }
    Result setFees(PoItemFees* fees) override { return fees_.put(fees); }

    bool validate() override;
    // The comparison is strict, so a bid in the very moment of the end time is still accepted.
    bool isEnded() override { return TGetCurrentGreenwichTimeInSeconds() > endTime_; }
    // Sold once ended at a price that reached the reserve (a reserve met exactly counts).
    bool isSold() override { return isEnded() && currentPrice_ != 0 && currentPrice_ >= reservePrice_.value; }
    bool isStatus2() override { return status_ == 2; }
    // The order decides which code a bid gets when several apply: ended, then no quantity, then
    // too low, then the seller's own bid. A bid of 90 against a starting price of 100 is reported
    // as below the starting price, not as below the minimum.
    u32 checkBid(PiBid* bid) override
    {
        if (isEnded())
            return AuctionBidOnEndedItem;
        if (quantity_.value < 1)
            return AuctionBidOnNoQuantity;
        if (startingPrice_.value != 0 && startingPrice_.value > bid->amount())
            return AuctionBidBelowStartingPrice;
        if (bid->amount() < minimumBid())
            return AuctionBidBelowMinimum;
        // The seller is turned down for bids of type 1 only.
        if (bid->type() == 1 && bid->bidder() == seller_.value)
            return AuctionSellerBidsOnOwnItem;
        return AuctionOk;
    }
    u32 calculatePrice(const ItemBidList& bids) override;
    // The request copies the service pointers now, so setBidService and setItemService must be
    // called before. The bid and the requester are borrowed; nothing runs until startRequest.
    PixTaskRequest* newBidRequest(PiBid* bid, PixItemRequester* requester) override
    {
        return ZAMTA_NEW_TAG("ItemRequest", SystemNew, false)
            ItemRequest(ItemRequest::PlaceBid, this, bid, requester, bidService_, itemService_);
    }
    // The unnamed u32 parameter is not used; the other values are kept for the cancel or retract
    // step.
    PixTaskRequest* newBidWindowRequest(PiBid* bid, u32 value1, u32 value2, double time1, double time2, u32,
                                        PixItemRequester* requester) override
    {
        ItemRequest* r = ZAMTA_NEW_TAG("ItemRequest", SystemNew, false)
            ItemRequest(ItemRequest::BidWindow, this, bid, requester, bidService_, itemService_);
        r->setWindow(value1, value2, time1, time2);
        return r;
    }
    PixTaskRequest* newEndNowRequest(PixItemRequester* requester) override
    {
        return ZAMTA_NEW_TAG("ItemRequest", SystemNew, false)
            ItemRequest(ItemRequest::EndNow, this, nullptr, requester, bidService_, itemService_);
    }
    // Checks in a fixed order and returns the first code that applies. A seller gets the own-item
    // code only if the item can be rented at all; otherwise the answer is that it is not for rent.
    u32 checkRent(PiRent* rent) override
    {
        if (isEnded())
            return AuctionRentOnEndedItem;
        if (quantity_.value < 1)
            return AuctionRentOnNoQuantity;
        const bool rentable = (type_.value & ItemTypeRent) != 0;
        if (rentable && rent->renter() == seller_.value)
            return AuctionSellerRentsOwnItem;
        if (!rentable)
            return AuctionNotForRent;
        const u32 n = rent->duration();
        // rentTime_ is a bit set with bit n-1 for duration n: the value 5 offers durations 1 and 3
        // but not 2. The range test has to come first, because n = 0 would give a shift far beyond
        // the width of the type.
        if (n >= 1 && n <= 9 && ((rentTime_ >> (n - 1)) & 1u) != 0)
            return AuctionOk;
        return AuctionRentDurationNotOffered;
    }
    void release() override { delete this; }

private:
    u32 feeContext_ = 0;
    PixBidService* bidService_ = nullptr;
    PixItemService* itemService_ = nullptr;
    PixItemFeeSchedule* schedule_ = nullptr;

    // The wrapped fields are set through put(), and the setter hands its result back. The plain
    // fields between them, such as status, end time, current price and bid count, are simply
    // overwritten as the listing goes on.
    CommerceOnce<u64> phid_, itemId_;
    CommerceOnce<u32> quantity_, type_;
    u32 status_ = 0;
    CommerceOnce<ItemFeaturedType> featured_;
    CommerceOnce<double> startTime_;
    CommerceOnce<u64> duration_;
    CommerceOnce<double> origionalEndTime_;
    double endTime_ = 0;
    CommerceOnce<u64> seller_;
    u64 highBidder_ = 0;
    // A reserve of 0 means that there is none; the pricing and validation code test for that
    // first.
    CommerceOnce<u64> startingPrice_, reservePrice_;
    u64 currentPrice_ = 0;
    u32 bidCount_ = 0;
    Text extraDescription_, logoUrl_, sellerSmall_, sellerMedium_, sellerLarge_;
    CommerceOnce<u64> productId_, oId_;
    CommerceOnce<u32> objectType_;
    CommerceOnce<u64> objectHome_;
    CommerceOnce<double> objectPurchaseTime_;
    CommerceOnce<u64> objectPrice_, origionatingHost_;
    CommerceOnce<double> creation_;
    double lastUpdate_ = 0;
    u32 rentRate_ = 0;
    u32 rentTime_ = 0;
    CommerceOnce<PoProduct*> product_, alternative_;
    CommerceOnce<PiPob*> pob_;
    CommerceOnce<PoItemFees*> fees_;
    // Shared by toXml, toCompactXml and fromXml: each deletes the tree left by the one before, so
    // a returned tree is valid until the next of these calls.
    PoXmlElement* xml_ = nullptr;
    // Holds the outcome of the last validate() and is empty before the first.
    std::vector<u32> errors_;
};

// Sets the current price, and where it applies the high bidder, from the bids. It works on the
// highest bid and the highest bid of another bidder. A type with neither the auction nor the
// fixed-price bit, such as rent alone, gets AuctionNoPriceForType.
u32 Item::calculatePrice(const ItemBidList& list)
{
    // Sorts a copy, so the caller's list keeps its order.
    ItemBidList sorted(list);
    // Stable on purpose of the tie rule: of two equal amounts the one earlier in the list stays
    // first and wins.
    std::stable_sort(sorted.begin(), sorted.end(), [](PiBid* a, PiBid* b) { return a->amount() > b->amount(); });
    PiBid* top[2] = {nullptr, nullptr};
    int taken = 0;
    for (PiBid* b : sorted) {
        if (taken == 2)
            break;
        // Skips further bids of the leader, so nobody bids up their own price: with A 1000, A 900,
        // B 600 the second place goes to B.
        if (taken == 1 && b->bidder() == top[0]->bidder())
            continue;
        top[taken++] = b;
    }
    const u32 type = type_.value;
    // A fixed-price catalogue item costs its starting price whatever the bids are, and its high
    // bidder is left as it was. This comes before the auction branch, so it wins when both bits
    // are set.
    if ((type & ItemTypeFixedPrice) != 0 && oId_.value == 0) {
        currentPrice_ = startingPrice_.value;
        return AuctionOk;
    }
    if ((type & ItemTypeAuction) != 0) {
        const u64 reserve = reservePrice_.value;
        if (taken == 0) {
            currentPrice_ = 0;
            highBidder_ = 0;
        } else if (taken == 1) {
            // A single bidder pays the starting price, unless the bid reaches a higher reserve:
            // start 100, reserve 300 and a bid of 400 give 300, while a bid of 200 leaves 100,
            // which isSold() does not count as sold.
            currentPrice_ = startingPrice_.value;
            highBidder_ = top[0]->bidder();
            if (reserve != 0 && reserve > startingPrice_.value && top[0]->amount() >= reserve)
                currentPrice_ = reserve;
        } else {
            // The increment comes from the price held before this call. With a held price of 500
            // and bids of 1000 and 600 the price is 625.
            u64 price = top[1]->amount() + bidIncrement();
            // The winner does not pay more than the own bid: with bids of 610 and 600 the 625 is
            // cut to 610.
            price = std::min(price, top[0]->amount());
            // The reserve lifts the price only if the top bid reaches it: a reserve of 800 turns
            // 625 into 800 for a top bid of 1000, but a reserve of 1200 leaves it at 625.
            if (reserve != 0 && reserve > price && top[0]->amount() >= reserve)
                price = reserve;
            currentPrice_ = price;
            highBidder_ = top[0]->bidder();
        }
        return AuctionOk;
    }
    // Reached by fixed-price items that have an object id. A bid of 700 on a starting price of 600
    // wins at 600.
    if ((type & ItemTypeFixedPrice) != 0) {
        if (taken == 0) {
            currentPrice_ = 0;
            highBidder_ = 0;
        } else if (top[0]->amount() >= startingPrice_.value) {
            ZLOG(sLog, 3, u"Item::calculatePrice (Fixed Price) We've got a winner %llu for Z$ %llu\n",
                 static_cast<ull>(top[0]->bidder()), static_cast<ull>(top[0]->amount()));
            currentPrice_ = startingPrice_.value;
            highBidder_ = top[0]->bidder();
        } else {
            ZLOG(sLog, 3, u"Item::calculatePrice (Fixed Price) Logic Error! High Bid too low!\n");
            ZLOG(sLog, 3, u"... Item %llu Start Price %llu Bid Amount %llu Bidder %llu\n", static_cast<ull>(itemId_.value),
                 static_cast<ull>(startingPrice_.value), static_cast<ull>(top[0]->amount()),
                 static_cast<ull>(top[0]->bidder()));
        }
        return AuctionOk;
    }
    return AuctionNoPriceForType;
}

// Runs all checks and collects each failure instead of stopping at the first, so a seller can be
// shown the whole list through validationErrors(). Returns true when the list is empty.
bool Item::validate()
{
    // Without this a second call would still show errors that have since been corrected.
    errors_.clear();
    const u32 type = type_.value;
    const bool rentable = (type & ItemTypeRent) != 0;
    if ((type & (ItemTypeAuction | ItemTypeFixedPrice | ItemTypeRent)) == 0)
        errors_.push_back(AuctionBadListingType);
    if (rentable) {
        if (rentRate_ < 1 || rentRate_ > 99)
            errors_.push_back(AuctionBadRentRate);
        // Nine bits, one for each duration checkRent knows, make 511 the highest value; 0 would
        // offer no duration.
        if (rentTime_ < 1 || rentTime_ > 511)
            errors_.push_back(AuctionBadRentTime);
    }
    if (startingPrice_.value == 0)
        errors_.push_back(AuctionStartingPriceZero);
    if (startingPrice_.value > 5000000)
        errors_.push_back(AuctionStartingPriceTooHigh);
    const u32 f = featured_.value;
    // Exactly one of the four values must be chosen; 0 and combinations such as 3 are refused.
    if (f != 1 && f != 2 && f != 4 && f != 8)
        errors_.push_back(AuctionBadFeatured);
    if (reservePrice_.value > 5000000)
        errors_.push_back(AuctionReserveTooHigh);
    // A reserve equal to the starting price is accepted, and no reserve at all skips the check.
    if (reservePrice_.value != 0 && reservePrice_.value < startingPrice_.value)
        errors_.push_back(AuctionReserveBelowStartingPrice);
    if (!IsAllowedDuration(duration_.value, oId_.value == 0))
        errors_.push_back(AuctionBadDuration);
    // The limits are inclusive: 200 units pass and 201 fail. A text that was not set has length 0.
    if (Length(extraDescription_.get()) > 200)
        errors_.push_back(AuctionExtraDescriptionTooLong);
    if (Length(sellerMedium_.get()) > 30)
        errors_.push_back(AuctionSellerImageUrlTooLong);
    if (Length(logoUrl_.get()) > 255)
        errors_.push_back(AuctionLogoUrlTooLong);
    // These checks need the object itself, so they are left out while only its id is known.
    if (oId_.value != 0 && pob_.value != nullptr) {
        PiPob* pob = pob_.value;
        if (pob->owner() != seller_.value)
            errors_.push_back(AuctionPobOwnerNotSeller);
        const u64 t = pob->type();
        if (t != 2 && t != 5 && t != 9 && t != 1001 && t != 1002)
            errors_.push_back(AuctionPobTypeNotListable);
        const u64 flags = pob->flags();
        if (flags & PobFlagsIsInvolvedInTransfer)
            errors_.push_back(AuctionPobInTransfer);
        if (flags & PobFlagsNoAuction)
            errors_.push_back(AuctionPobNoAuction);
        if (rentable && (flags & PobFlagsForbidRent) != 0)
            errors_.push_back(AuctionMayNotRent);
    }
    // For a catalogue item the product sets the lowest starting price and decides about renting;
    // the quantity, from 1 to 10,000, is checked here too, so only when a product is present.
    if (oId_.value == 0 && product() != nullptr) {
        PiProduct* p = product();
        if (startingPrice_.value < p->price())
            errors_.push_back(AuctionStartingPriceBelowProductPrice);
        if (quantity_.value < 1)
            errors_.push_back(AuctionQuantityTooLow);
        if (quantity_.value > 10000)
            errors_.push_back(AuctionQuantityTooHigh);
        if (rentable && !p->canRent())
            errors_.push_back(AuctionMayNotRent);
    }
    return errors_.empty();
}

// Writes the full form of the item. The item keeps the returned tree, so the caller must not
// delete it.
PoXmlElement* Item::toXml(bool includeReservePrice, bool scriptTimes)
{
    if (xml_ != nullptr)
        xml_->deleteMe();
    PoXmlElement* root = xml_ = NewXmlElement_(__FILE__, __LINE__);
    root->setTag(u"Item");
    // Read once, so that ServerTime and RemainingTime in the same tree agree.
    const double now = TGetCurrentGreenwichTimeInSeconds();
    AddUint64SubElement(root, u"ProductHierarchyId", phid_.value);
    AddUint64SubElement(root, u"ItemId", itemId_.value);
    AddUint64SubElement(root, u"Type", type_.value);
    AddUint64SubElement(root, u"Quantity", quantity_.value);
    AddUint64SubElement(root, u"Status", status_);
    AddUint64SubElement(root, u"Featured", featured_.value);
    CommerceAddTime(root, u"StartTime", startTime_.value, scriptTimes);
    // Both units are written, each rounded down: two hours give DurationHours 2 and DurationDays
    // 0.
    AddUint64SubElement(root, u"DurationHours", durationHours());
    AddUint64SubElement(root, u"DurationDays", durationDays());
    CommerceAddTime(root, u"OrigionalEndTime", origionalEndTime_.value, scriptTimes);
    CommerceAddTime(root, u"EndTime", endTime_, scriptTimes);
    CommerceAddTime(root, u"ServerTime", now, scriptTimes);
    // Signed: an ended item shows how long ago it ended.
    NewXmlElement(root, u"RemainingTime", u"%lld",
                  static_cast<long long>(static_cast<s64>(endTime_) - static_cast<s64>(now)));
    AddUint64SubElement(root, u"Seller", seller_.value);
    AddUint64SubElement(root, u"HighBidder", highBidder_);
    AddUint64SubElement(root, u"StartingPrice", startingPrice_.value);
    AddUint64SubElement(root, u"ReserveAuction", reservePrice_.value != 0 ? 1 : 0);
    // Without the flag the reserve stays hidden: the reader learns from ReserveAuction that there
    // is one and from ReserveMet whether the price has reached it, but not its amount. With no
    // reserve, ReserveMet is 1.
    if (includeReservePrice)
        AddUint64SubElement(root, u"ReservePrice", reservePrice_.value);
    else
        AddUint64SubElement(root, u"ReserveMet", currentPrice_ >= reservePrice_.value ? 1 : 0);
    AddUint64SubElement(root, u"CurrentPrice", currentPrice_);
    AddUint64SubElement(root, u"BidIncrement", bidIncrement());
    AddUint64SubElement(root, u"MinimumBid", minimumBid());
    AddUint64SubElement(root, u"BidCount", bidCount_);
    AddText(root, u"ExtraDescription", extraDescription_.get());
    AddText(root, u"SellerSmallImageUrl", sellerSmall_.get());
    AddText(root, u"SellerMediumImageUrl", sellerMedium_.get());
    AddText(root, u"SellerLargeImageUrl", sellerLarge_.get());
    AddText(root, u"LogoUrl", logoUrl_.get());
    AddUint64SubElement(root, u"ProductId", productId_.value);
    AddUint64SubElement(root, u"OId", oId_.value);
    AddUint64SubElement(root, u"ObjectType", objectType_.value);
    AddText(root, u"ObjectHome", HostAddrString(objectHome_.value, true));
    CommerceAddTime(root, u"ObjectOrigionalPurchaseTime", objectPurchaseTime_.value, scriptTimes);
    AddUint64SubElement(root, u"ObjectOrigionalPrice", objectPrice_.value);
    AddText(root, u"OrigionatingHost", HostAddrString(origionatingHost_.value, true));
    CommerceAddTime(root, u"Creation", creation_.value, scriptTimes);
    CommerceAddTime(root, u"LastUpdate", lastUpdate_, scriptTimes);
    AddUint64SubElement(root, u"RentRate", rentRate_);
    AddUint64SubElement(root, u"RentTime", rentTime_);
    if (PiProduct* p = product()) {
        // A copy is attached, so the item's tree does not take over the element that the product
        // returned.
        PoXmlElement* copy = NewXmlElement_(__FILE__, __LINE__);
        copy->copyElement(__FILE__, __LINE__, p->toXml());
        root->appendChild(copy);
    }
    return root;
}

// Reads the item from an element, calling the setters whether or not a tag is there, unlike Bid,
// which skips missing tags. A null element changes nothing.
Result Item::fromXml(const PoXmlElement* e)
{
    if (e == nullptr)
        return Ok;
    auto text = [e](const WChar* key) { return e->searchTreeForStringValue(key, -1); };
    auto number = [&](const WChar* key) { return CommerceLeadingNumber(text(key)); };
    // Start and end times lose their fraction: 1000.75 becomes 1000. Creation, last update and
    // purchase time are read without this step.
    auto whole = [&](const WChar* key) { return std::trunc(CommerceDateSeconds(text(key))); };
    setProductHierarchyId(number(u"ProductHierarchyId"));
    setItemId(number(u"ItemId"));
    setType(static_cast<u32>(number(u"Type")));
    setQuantity(static_cast<u32>(number(u"Quantity")));
    setStatus(static_cast<u32>(number(u"Status")));
    setFeatured(static_cast<ItemFeaturedType>(number(u"Featured")));
    setStartTime(whole(u"StartTime"));
    setDurationDays(number(u"DurationDays"));
    setOrigionalEndTime(whole(u"OrigionalEndTime"));
    setEndTime(whole(u"EndTime"));
    setSeller(number(u"Seller"));
    setHighBidder(number(u"HighBidder"));
    setStartingPrice(number(u"StartingPrice"));
    setReservePrice(number(u"ReservePrice"));
    setCurrentPrice(number(u"CurrentPrice"));
    setBidCount(static_cast<u32>(number(u"BidCount")));
    setExtraDescription(text(u"ExtraDescription"));
    setSellerSmallImageUrl(text(u"SellerSmallImageUrl"));
    setSellerMediumImageUrl(text(u"SellerMediumImageUrl"));
    setSellerLargeImageUrl(text(u"SellerLargeImageUrl"));
    setLogoUrl(text(u"LogoUrl"));
    setProductId(number(u"ProductId"));
    setOId(number(u"OId"));
    setObjectType(static_cast<u32>(number(u"ObjectType")));
    const WChar* home = text(u"ObjectHome");
    // A missing host becomes 0, so ParseHostAddr is not called with null.
    setObjectHome(home != nullptr ? ParseHostAddr(home) : 0);
    setObjectOrigionalPurchaseTime(CommerceDateSeconds(text(u"ObjectOrigionalPurchaseTime")));
    setObjectOrigionalPrice(number(u"ObjectOrigionalPrice"));
    setCreation(CommerceDateSeconds(text(u"Creation")));
    setLastUpdate(CommerceDateSeconds(text(u"LastUpdate")));
    setRentRate(static_cast<u32>(number(u"RentRate")));
    setRentTime(static_cast<u32>(number(u"RentTime")));
    if (xml_ != nullptr)
        xml_->deleteMe();
    xml_ = NewXmlElement_(__FILE__, __LINE__);
    // The item keeps its own copy, so the caller's element may go away after the call.
    xml_->copyElement(__FILE__, __LINE__, e);
    return Ok;
}

// Packs the main fields into one text of thirteen values, each followed by a semicolon. Readers
// find a value by its position, so a new one must not be put in between.
PoXmlElement* Item::toCompactXml()
{
    if (xml_ != nullptr)
        xml_->deleteMe();
    PoXmlElement* root = xml_ = NewXmlElement_(__FILE__, __LINE__);
    root->setTag(u"X");
    PiProduct* p = product();
    // Without a product the designer and the activation time are written as 0, which keeps the
    // later values in their places. %.0f rounds the times to whole seconds.
    NewXmlElement(root, u"D", u"%llu;%llu;%llu;%d;%d;%llu;%llu;%.0f;%.0f;%.0f;%llu;%d;%llu;",
                  static_cast<ull>(itemId_.value), static_cast<ull>(phid_.value), static_cast<ull>(currentPrice_),
                  static_cast<int>(featured_.value), static_cast<int>(type_.value), static_cast<ull>(seller_.value),
                  static_cast<ull>(p != nullptr ? p->designer() : 0), startTime_.value, endTime_,
                  p != nullptr ? p->activationTime() : 0.0, static_cast<ull>(productId_.value),
                  static_cast<int>(bidCount_), static_cast<ull>(highBidder_));
    AddText(root, u"U", sellerMedium_.get());
    if (p != nullptr) {
        AddText(root, u"N", p->longName());
        AddText(root, u"S", p->smallImageUrl());
    }
    return root;
}

// --- ItemRequest ---------------------------------------------------------------------------------

PiItem* ItemRequest::itemFace()
{
    return item_->item();
}

// Starts the first operation of the chosen job. The request may already be gone when this returns,
// since a refused bid or a failure ends it.
void ItemRequest::startRequest()
{
    switch (type_) {
    case PlaceBid: {
        state_ = 1;
        // Checked before anything is stored, so a refused bid leaves no trace; the requester gets
        // the code without a text.
        const u32 code = itemFace()->checkBid(bid_);
        if (code != AuctionOk) {
            error(code, nullptr);
            end();
            return;
        }
        run(bids_->newAddBid(bid_, itemFace(), this));
        return;
    }
    case BidWindow:
        state_ = 6;
        run(bids_->newCancelOrRetractBids(bid_, itemFace(), time1_, time2_, value1_, value2_, this));
        return;
    case EndNow:
        state_ = 13;
        // Set before the operation is made, which receives the item and takes the new end time
        // from there.
        itemFace()->setEndTime(TGetCurrentGreenwichTimeInSeconds());
        run(items_->newSetItemEndTime(itemFace(), this));
        return;
    }
}

// Both bid jobs pass here; the state tells them apart. PlaceBid goes on to the count, BidWindow
// straight to fetching the bids.
void ItemRequest::onAddBidComplete()
{
    if (state_ == 1) {
        state_ = 2;
        // The state is moved on before run(), because the operation may complete within start()
        // and its callback checks the state.
        run(items_->newIncrementBidCount(itemFace()->itemId(), this));
    } else if (state_ == 7) {
        state_ = 8;
        run(bids_->newGetBids(itemFace()->itemId(), 0, &bidList_, this));
    }
}

void ItemRequest::onIncrementBidCountComplete(u32 bidCount)
{
    if (state_ != 2) {
        ZLOG(sLog, 3, u"Invalid state in onIncrementBidCountRequestComplete!");
        return;
    }
    state_ = 3;
    itemFace()->setBidCount(bidCount);
    run(bids_->newGetBids(itemFace()->itemId(), 0, &bidList_, this));
}

// False means that the error was reported and the request deleted, so the caller must return
// without touching a member.
bool ItemRequest::priceFromBids()
{
    const u32 code = itemFace()->calculatePrice(bidList_);
    if (code == AuctionOk)
        return true;
    error(code, nullptr);
    end();
    return false;
}

// Prices the item from the fetched bids. PlaceBid already has its count and saves; BidWindow has
// the count recomputed first, so that the save covers both.
void ItemRequest::onGetBidsComplete()
{
    if (state_ == 3) {
        state_ = 4;
        if (priceFromBids())
            run(items_->newSaveItem(itemFace(), this));
    } else if (state_ == 8) {
        state_ = 9;
        if (priceFromBids())
            run(items_->newRecomputeBidCount(itemFace()->itemId(), this));
    }
}

// A completion in the wrong state ends the request here with an unexpected-completion report, so
// the requester is not left waiting.
void ItemRequest::onRecomputeBidCountComplete(u32 bidCount)
{
    if (state_ != 9) {
        ZLOG(sLog, 3, u"ItemRequest::onRecomputeBidCountRequestComplete Invalid State %d\n", state_);
        unexpected(AuctionUnexpectedCompletion, u"onRecomputeBidCountRequestComplete");
        end();
        return;
    }
    state_ = 10;
    itemFace()->setBidCount(bidCount);
    run(items_->newSaveItem(itemFace(), this));
}

// The last step of both bid jobs. Price, high bidder and count are on the item by now, so the
// requester sees the new values.
void ItemRequest::onSaveItemComplete()
{
    if (state_ != 4 && state_ != 10)
        return;
    state_ = state_ == 4 ? 5 : 12;
    if (requester_ != nullptr)
        requester_->onItemRequestComplete(this, itemFace(), bid_);
    // Comes after the callback, since the requester is handed this request and may still read it
    // there.
    end();
}

void ItemRequest::onSetItemEndTimeComplete()
{
    if (state_ != 13) {
        ZLOG(sLog, 3, u"ItemRequest::onSetItemEndTimeRequestComplete Invalid State %d\n", state_);
        unexpected(AuctionUnexpectedCompletion, u"onSetItemEndTimeRequestComplete");
        end();
        return;
    }
    state_ = 14;
    if (requester_ != nullptr)
        requester_->onItemRequestEndComplete(this, itemFace());
    end();
}

}  // namespace

// The new item has no services, schedule or product; those are set before requests or fees are
// asked for. It is freed by release().
PoItem* NewItem()
{
    return ZAMTA_NEW_TAG("Item", SystemNew, false) Item;
}

// Looks the price up in the table: 100 gives 5, 101 gives 25, 2,500 gives 250 and 2,501 gives 500.
// The rows cover the whole range, so the final return is there for the compiler's sake and is not
// reached.
u64 ItemBidIncrement(u64 currentPrice)
{
    for (const IncrementRow& row : kIncrements)
        if (currentPrice >= row.from && currentPrice <= row.to)
            return row.increment;
    return 0;
}
