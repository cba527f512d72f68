// The fees of a listing: computed from a fee schedule when the item is listed and when it sells,
// and written as the service's XML answers. Amounts are whole Zamtabucks; percentages are
// fractions whose product with the scale (100, or 10,000 for the final value fee) is truncated.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiItem;
class PoXmlElement;

// A fee: a flat amount and a percentage held as a fraction (0 means none).
struct ItemFeeEntry
{
    u64 flat = 0;
    double percentage = 0.0;
};

enum ItemFeeKind
{
    ItemFeeStartingPrice = 1,
    ItemFeeReservePrice = 2,
    ItemFeeFeatured2 = 3,
    ItemFeeFinalValue = 4,
    ItemFeeFeatured4 = 5,
    ItemFeeFeatured8 = 6,
};

class PixItemFeeSchedule
{
public:
    // False when the schedule has no such entry.
    virtual bool feeEntry(int kind, u32 productHierarchyId, u64 price, u64 durationSeconds, ItemFeeEntry* out) = 0;
    virtual bool rentEntry(u32 productHierarchyId, u64 productId, u64 startingPrice, ItemFeeEntry* out) = 0;

protected:
    ~PixItemFeeSchedule() = default;
};

// price × ⌊percentage × scale⌋ / scale, at least 1 when there is a percentage; 0 without one.
ZAMTA_NETCLIENT_API u64 ItemFeePercentagePart(u64 price, const ItemFeeEntry& entry, u64 scale);

class PiItemFees
{
public:
    virtual u64 listingFeesTotal() = 0;
    virtual u64 startingPriceFee() = 0;
    virtual u64 reservePriceFee() = 0;
    virtual u64 featuredItemFee() = 0;
    virtual u64 categoryFeaturedItemFee() = 0;
    virtual u64 designerFeaturedItemFee() = 0;
    virtual u64 rentalFees() = 0;
    // rentRate × starting price × count × rental percent / 10,000, at least 1; 0 without a
    // rental percent or a positive count.
    virtual u64 rentalPercentFee(int count) = 0;
    // The builders below replace the fees' previous document and return its "Fees" root.
    virtual PoXmlElement* rentalPercentFeesXml(int count) = 0;
    virtual PoXmlElement* listingFeesXml() = 0;
    virtual u64 finalValueFee() = 0;
    virtual PoXmlElement* sellerClosingFeesXml() = 0;
    virtual u64 buyerClosingFee() = 0;
    virtual PoXmlElement* buyerClosingFeesXml() = 0;
    virtual u64 sellerTotal() = 0;
    virtual PoXmlElement* sellerFeesXml() = 0;
    virtual u64 buyerTotal() = 0;
    virtual PoXmlElement* buyerFeesXml() = 0;
    virtual u64 rentalPercent() = 0;
    virtual void release() = 0;

protected:
    ~PiItemFees() = default;
};

class ZAMTA_NETCLIENT_API PoItemFees
{
public:
    virtual void setSchedule(PixItemFeeSchedule* schedule) = 0;
    // The item whose rent terms the rental percent fee reads.
    virtual void setItem(PiItem* item) = 0;
    // Adds the fees of the item's listing (and of its sale, when sold) to what the fields hold.
    virtual void computeFees(PiItem* item) = 0;
    // Reads every fee but the final value fee from the "Amount" of its element.
    virtual void fromXml(const PoXmlElement* element) = 0;
    virtual PiItemFees* fees() = 0;

protected:
    ~PoItemFees() = default;
};

ZAMTA_NETCLIENT_API PoItemFees* NewItemFees();
