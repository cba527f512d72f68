/*
 * Works out what a listing costs its seller and writes the amounts as XML. computeFees asks the
 * schedule for entries by hierarchy id, price and duration and turns them into amounts through
 * ItemFeePercentagePart; fromXml fills the fields from an existing document instead. The totals
 * and the XML builders then read the stored fields, while the rental percent fee is worked out on
 * each call from the item kept in item_. The builders share one document, so a returned root lives
 * until the next builder call or until release.
 */
#include "AuctionsShared/PoItemFees.h"

#include "AuctionsShared/PiItem.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>

namespace {

// Limits the duration used to look up featured fees; the other lookups take the full duration. A
// 30-day listing of 2592000 seconds is looked up as 1209600.
constexpr u64 kFeaturedDurationCap = 1209600;  // 14 days

// Both interfaces sit on one object, so release() called through fees() ends the PoItemFees as
// well. The schedule and the item are borrowed: the destructor deletes just the XML document, and
// the item must stay alive while rentalPercentFee can be called.
class ItemFees final : public PoItemFees, public PiItemFees
{
public:
    ~ItemFees() { dropXml(); }

    void setSchedule(PixItemFeeSchedule* schedule) override { schedule_ = schedule; }
    void setItem(PiItem* item) override { item_ = item; }
    void computeFees(PiItem* item) override;
    void fromXml(const PoXmlElement* e) override
    {
        if (e == nullptr)
            return;
        read(e, u"StartingPriceFee", &startingPriceFee_);
        read(e, u"ReservePriceFee", &reservePriceFee_);
        read(e, u"FeaturedItemFee", &featuredItemFee_);
        read(e, u"CategoryFeaturedItemFee", &categoryFeaturedItemFee_);
        read(e, u"DesignerFeaturedItemFee", &designerFeaturedItemFee_);
        read(e, u"RentalFees", &rentalFees_);
        read(e, u"RentalPercentFees", &rentalPercent_);
    }
    PiItemFees* fees() override { return this; }

    u64 listingFeesTotal() override
    {
        // The flat part of a rental is already in startingPriceFee_, where computeFees adds it;
        // rentalFees_ and the percent fee stay out of this sum.
        return startingPriceFee_ + reservePriceFee_ + featuredItemFee_ + categoryFeaturedItemFee_ +
               designerFeaturedItemFee_;
    }
    u64 startingPriceFee() override { return startingPriceFee_; }
    u64 reservePriceFee() override { return reservePriceFee_; }
    u64 featuredItemFee() override { return featuredItemFee_; }
    u64 categoryFeaturedItemFee() override { return categoryFeaturedItemFee_; }
    u64 designerFeaturedItemFee() override { return designerFeaturedItemFee_; }
    u64 rentalFees() override { return rentalFees_; }
    u64 rentalPercentFee(int count) override
    {
        // The count is tested while still signed, because the cast below would turn a negative one
        // into a huge factor.
        if (rentalPercent_ == 0 || count <= 0 || item_ == nullptr)
            return 0;
        // Divides last, so the fraction is dropped once: rate 20, price 500, count 3 and percent 5
        // give 150000 / 10000 = 15. Rate 10, price 10 and count 1 give 500 / 10000 = 0, which is
        // raised to 1.
        const u64 fee = static_cast<u64>(item_->rentRate()) * item_->startingPrice() * static_cast<u64>(count) *
                        rentalPercent_ / 10000;
        return fee == 0 ? 1 : fee;
    }
    PoXmlElement* rentalPercentFeesXml(int count) override
    {
        PoXmlElement* root = newRoot();
        PoXmlElement* e = AddComplexSubElement(root, u"RentalPercentFees");
        AddUint64SubElement(e, u"Amount", rentalPercentFee(count));
        return root;
    }
    PoXmlElement* listingFeesXml() override
    {
        PoXmlElement* root = newRoot();
        addListing(root);
        return root;
    }
    u64 finalValueFee() override { return finalValueFee_; }
    PoXmlElement* sellerClosingFeesXml() override
    {
        PoXmlElement* root = newRoot();
        addSellerClosing(root);
        return root;
    }
    u64 buyerClosingFee() override { return 0; }
    PoXmlElement* buyerClosingFeesXml() override
    {
        PoXmlElement* root = newRoot();
        AddComplexSubElement(root, u"BuyerClosingFees");
        return root;
    }
    u64 sellerTotal() override { return listingFeesTotal() + finalValueFee_; }
    PoXmlElement* sellerFeesXml() override
    {
        PoXmlElement* root = newRoot();
        // Uses the private helpers because listingFeesXml and sellerClosingFeesXml would each
        // start a new document and delete this root.
        addListing(root);
        addSellerClosing(root);
        addFee(root, u"TotalFees", sellerTotal());
        return root;
    }
    u64 buyerTotal() override { return 0; }
    PoXmlElement* buyerFeesXml() override
    {
        PoXmlElement* root = newRoot();
        AddComplexSubElement(root, u"BuyerClosingFees");
        addFee(root, u"TotalFees", buyerTotal());
        return root;
    }
    u64 rentalPercent() override { return rentalPercent_; }
    void release() override { delete this; }

private:
    void dropXml()
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
        xml_ = nullptr;
    }
    PoXmlElement* newRoot()
    {
        // Deletes the previous document first, so a caller must finish with one root before asking
        // for another.
        dropXml();
        xml_ = NewXmlElement_(__FILE__, __LINE__);
        xml_->setTag(u"Fees");
        return xml_;
    }
    static void addFee(PoXmlElement* parent, const WChar* name, u64 amount)
    {
        PoXmlElement* fee = AddComplexSubElement(parent, name);
        AddWcharSubElement_(__FILE__, __LINE__, fee, u"Explanation", u"");
        AddUint64SubElement(fee, u"Amount", amount);
    }
    void addListing(PoXmlElement* root)
    {
        PoXmlElement* listing = AddComplexSubElement(root, u"ListingFees");
        addFee(listing, u"StartingPriceFee", startingPriceFee_);
        addFee(listing, u"ReservePriceFee", reservePriceFee_);
        addFee(listing, u"FeaturedItemFee", featuredItemFee_);
        addFee(listing, u"CategoryFeaturedItemFee", categoryFeaturedItemFee_);
        addFee(listing, u"DesignerFeaturedItemFee", designerFeaturedItemFee_);
    }
    void addSellerClosing(PoXmlElement* root)
    {
        PoXmlElement* closing = AddComplexSubElement(root, u"SellerClosingFees");
        addFee(closing, u"FinalValueFee", finalValueFee_);
    }
    static void read(const PoXmlElement* e, const WChar* name, u64* out)
    {
        // An absent element leaves the field as it was; once the element is found, the field is
        // overwritten whatever the search for the amount answers.
        const PoXmlElement* fee = e->searchTreeForXmlElement(name, -1);
        if (fee == nullptr)
            return;
        u64 v = 0;
        fee->searchTreeForNumericValue(u"Amount", &v, -1);
        *out = v;
    }

    PixItemFeeSchedule* schedule_ = nullptr;
    PiItem* item_ = nullptr;
    u64 startingPriceFee_ = 0;
    u64 reservePriceFee_ = 0;
    u64 featuredItemFee_ = 0;
    u64 categoryFeaturedItemFee_ = 0;
    u64 designerFeaturedItemFee_ = 0;
    u64 finalValueFee_ = 0;
    // Filled by fromXml alone; computeFees leaves it untouched.
    u64 rentalFees_ = 0;
    // The schedule's fraction times 100, truncated: 0.05 is held as 5.
    u64 rentalPercent_ = 0;
    PoXmlElement* xml_ = nullptr;
};

void ItemFees::computeFees(PiItem* item)
{
    // Kept even when there is no schedule, since rentalPercentFee needs the item and may work with
    // a percent read by fromXml.
    item_ = item;
    if (schedule_ == nullptr || item == nullptr)
        return;
    const u32 phid = static_cast<u32>(item->productHierarchyId());
    const u64 starting = item->startingPrice();
    const u64 reserve = item->reservePrice();
    const u64 duration = item->duration();
    ItemFeeEntry entry;
    // The type is a set of bits, so an item that is both for sale and for rent gets both flat
    // amounts in startingPriceFee_. The entry is read only after the schedule has answered true.
    if ((item->type() & (ItemTypeAuction | ItemTypeFixedPrice)) != 0 &&
        schedule_->feeEntry(ItemFeeStartingPrice, phid, starting, duration, &entry))
        startingPriceFee_ += entry.flat + ItemFeePercentagePart(starting, entry, 100);
    if (reserve != 0 && schedule_->feeEntry(ItemFeeReservePrice, phid, reserve, duration, &entry))
        reservePriceFee_ += entry.flat + ItemFeePercentagePart(reserve, entry, 100);
    if ((item->type() & ItemTypeRent) != 0 && schedule_->rentEntry(phid, item->productId(), starting, &entry)) {
        startingPriceFee_ += entry.flat;
        rentalPercent_ = static_cast<u64>(entry.percentage * 100);
    }
    const u64 featuredDuration = std::min(duration, kFeaturedDurationCap);
    // Has its own entry and answers 0 when the schedule has none. The result is assigned below,
    // not added, so a repeated computeFees replaces a featured fee while the starting, reserve and
    // final value fees grow.
    auto featured = [&](int kind) -> u64 {
        ItemFeeEntry e;
        if (!schedule_->feeEntry(kind, phid, starting, featuredDuration, &e))
            return 0;
        return e.flat + ItemFeePercentagePart(starting, e, 100);
    };
    // Compares whole values, not bits, so one call sets at most one of the three featured fields;
    // ItemFeatured1 costs nothing here.
    switch (item->featured()) {
    case ItemFeatured2:
        featuredItemFee_ = featured(ItemFeeFeatured2);
        break;
    case ItemFeatured4:
        categoryFeaturedItemFee_ = featured(ItemFeeFeatured4);
        break;
    case ItemFeatured8:
        designerFeaturedItemFee_ = featured(ItemFeeFeatured8);
        break;
    default:
        break;
    }
    const u64 current = item->currentPrice();
    // Charged on the current price, and only once the item is sold. The scale of 10000 keeps finer
    // fractions than 100 does: 0.0625 becomes 625 / 10000 here but would be cut to 6 / 100.
    if (item->isSold() && schedule_->feeEntry(ItemFeeFinalValue, phid, current, duration, &entry))
        finalValueFee_ += entry.flat + ItemFeePercentagePart(current, entry, 10000);
}

}  // namespace

u64 ItemFeePercentagePart(u64 price, const ItemFeeEntry& entry, u64 scale)
{
    // Leaves before the minimum of 1 applies, so an entry with just a flat amount gets nothing
    // added.
    if (entry.percentage == 0.0)
        return 0;
    const u64 factor = static_cast<u64>(entry.percentage * static_cast<double>(scale));
    // Both steps round down: price 250 at 0.25 and scale 100 gives 250 * 25 / 100 = 62. Price 3
    // gives 75 / 100 = 0 and is raised to 1, as is a price of 0.
    const u64 part = price * factor / scale;
    return part == 0 ? 1 : part;
}

// The caller must set a schedule before computeFees, which otherwise just remembers the item, and
// ends the object through fees()->release().
PoItemFees* NewItemFees()
{
    return ZAMTA_NEW_TAG("ItemFees", SystemNew, false) ItemFees;
}
