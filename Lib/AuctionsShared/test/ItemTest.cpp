// Listed items: bid increments, prices, rules, XML and compact forms, rents and bids.
#include "AuctionsShared/PiItem.h"
#include "AuctionsShared/PoBid.h"
#include "AuctionsShared/PoRent.h"

#include "Inet/InetAddr.h"
#include "NarrowText.h"
#include "PobMessage/Pob.h"
#include "ProductCommon/PoProduct.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaText/GreenwichTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kDay = 86400;

// Reads the clock anew on each call, so two calls in one test can differ slightly. Compare against
// stored times with care.
double Now()
{
    return TGetCurrentGreenwichTimeInSeconds();
}

// The caller owns the returned bid and must release it, or put it into a Bids, which does so.
PiBid* MakeBid(u64 bidder, u64 amount, u32 type = 1)
{
    PiBid* b = NewBid()->bid();
    b->setBidder(bidder);
    b->setAmount(amount);
    b->setType(type);
    return b;
}

// Releases its bids at the end of the scope. calculatePrice() only reads the list, so the test
// stays the owner and can price several lists against the same item.
struct Bids
{
    ~Bids()
    {
        for (PiBid* b : list)
            b->release();
    }
    ItemBidList list;
};

// An open auction of a catalogue product.
PiItem* OpenItem(u32 type = ItemTypeAuction, u64 startingPrice = 50)
{
    PiItem* item = NewItem()->item();
    item->setItemId(1000);
    item->setType(type);
    item->setQuantity(1);
    item->setSeller(7);
    item->setStartingPrice(startingPrice);
    item->setFeatured(ItemFeatured1);
    item->setDurationDays(7);
    // The item runs from yesterday until tomorrow although its duration is seven days. The
    // duration is a field of its own and is not worked out from the two times.
    item->setStartTime(Now() - kDay);
    item->setEndTime(Now() + kDay);
    return item;
}

TEST(ItemRules, BidIncrementTable)
{
    // The pairs sit on both sides of each step. The upper limit belongs to the lower band: 100
    // still gives 5, 101 gives 25. Above 2500 the increment stays at 500, up to the largest u64.
    const u64 cases[][2] = {{0, 5},     {100, 5},   {101, 25},  {500, 25},  {501, 100},
                            {1000, 100}, {1001, 250}, {2500, 250}, {2501, 500}, {~0ull, 500}};
    for (const auto& c : cases)
        EXPECT_EQ(ItemBidIncrement(c[0]), c[1]) << c[0];
}

TEST(ItemRules, MinimumBid)
{
    PiItem* item = OpenItem();
    // Without a current price the minimum is the starting price. Once there is one it is that
    // price plus its increment, 100 + 5.
    EXPECT_EQ(item->minimumBid(), 50u);
    item->setCurrentPrice(100);
    EXPECT_EQ(item->minimumBid(), 105u);
    item->release();
    PiItem* fixed = OpenItem(ItemTypeFixedPrice);
    fixed->setCurrentPrice(100);
    // For a fixed price item the current price plays no part; the minimum stays the starting
    // price.
    EXPECT_EQ(fixed->minimumBid(), 50u);
    fixed->release();
    TestLogCapture log(u"AuctionsShared");
    PiItem* low = OpenItem(ItemTypeAuction, 500);
    low->setCurrentPrice(100);
    // A current price below the starting price is logged as an error, yet the minimum still
    // follows the current price: 100 + 5, not 500.
    EXPECT_EQ(low->minimumBid(), 105u);
    EXPECT_TRUE(log.has(u"Item::minimumBid Error! currentPrice != 0 and currentPrice (100) < startPrice (500)\n", 3));
    low->release();
}

TEST(ItemRules, SecondPriceAuction)
{
    struct Case
    {
        u64 first, second, reserve, expected;
        bool sameBidder;
    };
    const Case cases[] = {
        {300, 250, 0, 255, false},    // second bid plus the increment at 100
        {300, 299, 0, 300, false},    // capped at the highest bid
        {300, 250, 280, 280, false},  // the reserve, reached by the highest bid
        {300, 250, 400, 255, false},  // a reserve the highest bid does not reach
        {300, 250, 0, 50, true},      // one bidder's two bids are one bid: the starting price
    };
    for (const Case& c : cases) {
        PiItem* item = OpenItem();
        if (c.reserve != 0)
            item->setReservePrice(c.reserve);
        // The increment comes from the price the item has before the calculation. At 100 it is 5,
        // so a second bid of 250 gives 255.
        item->setCurrentPrice(100);
        Bids bids;
        // The highest bid comes first in the list. Bidder 21 leads in each case, even where the
        // reserve is not reached.
        bids.list = {MakeBid(21, c.first), MakeBid(c.sameBidder ? 21 : 22, c.second)};
        EXPECT_EQ(item->calculatePrice(bids.list), AuctionOk);
        EXPECT_EQ(item->currentPrice(), c.expected) << c.first << " " << c.second << " " << c.reserve;
        EXPECT_EQ(item->highBidder(), 21u);
        item->release();
    }
}

TEST(ItemRules, OneBidAndNoBid)
{
    PiItem* item = OpenItem();
    item->setReservePrice(200);
    Bids one;
    one.list = {MakeBid(21, 250)};
    item->calculatePrice(one.list);
    // A single bid would cost the starting price 50, but as it reaches the reserve of 200, the
    // reserve becomes the price.
    EXPECT_EQ(item->currentPrice(), 200u);
    Bids none;
    // An empty list does not leave the old result in place: it resets both the price and the high
    // bidder to 0.
    item->calculatePrice(none.list);
    EXPECT_EQ(item->currentPrice(), 0u);
    EXPECT_EQ(item->highBidder(), 0u);
    item->release();
}

TEST(ItemRules, FixedPriceAndNoPriceType)
{
    PiItem* catalogue = OpenItem(ItemTypeFixedPrice, 80);
    Bids none;
    catalogue->calculatePrice(none.list);
    // Without an object id a fixed price item needs no bid to have a price. With one, as below, it
    // has a price only when a bid reaches it.
    EXPECT_EQ(catalogue->currentPrice(), 80u);
    catalogue->release();

    TestLogCapture log(u"AuctionsShared");
    PiItem* pob = OpenItem(ItemTypeFixedPrice, 80);
    // The object id switches to the rule that needs a winner. A bid of 70 is under the price of 80
    // and leaves the price at 0; a bid of 90 wins but pays 80, not its own amount.
    pob->setOId(5);
    Bids low;
    low.list = {MakeBid(21, 70)};
    pob->calculatePrice(low.list);
    EXPECT_EQ(pob->currentPrice(), 0u);
    EXPECT_TRUE(log.has(u"Item::calculatePrice (Fixed Price) Logic Error! High Bid too low!\n"));
    Bids enough;
    enough.list = {MakeBid(22, 90)};
    pob->calculatePrice(enough.list);
    EXPECT_EQ(pob->currentPrice(), 80u);
    EXPECT_EQ(pob->highBidder(), 22u);
    EXPECT_TRUE(log.has(u"Item::calculatePrice (Fixed Price) We've got a winner 22 for Z$ 90\n"));
    pob->release();

    PiItem* rent = OpenItem(ItemTypeRent);
    // Rents have no price to calculate, which is reported through the return code.
    EXPECT_EQ(rent->calculatePrice(none.list), AuctionNoPriceForType);
    rent->release();
}

TEST(ItemRules, CheckBid)
{
    PiItem* item = OpenItem();
    item->setCurrentPrice(100);
    struct Case
    {
        u64 bidder, amount;
        u32 type, code;
    };
    // 40 is below both the starting price 50 and the minimum 105, and the starting price is
    // reported, so that check comes first. 105 is exactly the minimum and passes. The seller is
    // refused with a bid of type 1 but not with type 2.
    const Case cases[] = {
        {21, 40, 1, AuctionBidBelowStartingPrice}, {21, 104, 1, AuctionBidBelowMinimum},
        {7, 200, 1, AuctionSellerBidsOnOwnItem},   {7, 200, 2, AuctionOk},
        {21, 105, 1, AuctionOk},
    };
    for (const Case& c : cases) {
        PiBid* b = MakeBid(c.bidder, c.amount, c.type);
        EXPECT_EQ(item->checkBid(b), c.code) << c.amount;
        b->release();
    }
    item->release();
    PiItem* ended = OpenItem();
    ended->setEndTime(Now() - 10);
    PiBid* b = MakeBid(21, 500);
    EXPECT_EQ(ended->checkBid(b), AuctionBidOnEndedItem);
    b->release();
    ended->release();
    PiItem* empty = NewItem()->item();
    // The end time lies ahead so that the check for an ended item passes and the missing quantity
    // is what refuses the bid.
    empty->setEndTime(Now() + kDay);
    PiBid* c = MakeBid(21, 500);
    EXPECT_EQ(empty->checkBid(c), AuctionBidOnNoQuantity);
    c->release();
    empty->release();
}

TEST(ItemRules, SoldWhenTheReserveIsMetExactly)
{
    PiItem* item = OpenItem();
    item->setReservePrice(280);
    item->setCurrentPrice(280);
    // The reserve is met, but an open item is never sold. After the end, 280 against a reserve of
    // 280 is enough, and 279 is not.
    EXPECT_FALSE(item->isSold());
    item->setEndTime(Now() - 5);
    EXPECT_TRUE(item->isEnded());
    EXPECT_TRUE(item->isSold());
    item->setCurrentPrice(279);
    EXPECT_FALSE(item->isSold());
    item->release();
}

TEST(ItemRules, ValidationCodesAndDurations)
{
    PiItem* ok = OpenItem();
    EXPECT_TRUE(ok->validate());
    ok->release();

    // Breaks several rules at once, starting with the type, which is never set. validate() does
    // not stop at the first fault, and the codes are compared in the order of its checks. The
    // reserve 5000001 yields two codes: it is too high, and it is still below the starting price
    // 6000000.
    PiItem* bad = NewItem()->item();
    bad->setStartingPrice(6000000);
    bad->setReservePrice(5000001);
    bad->setFeatured(static_cast<ItemFeaturedType>(3));
    bad->setDuration(100);
    bad->setExtraDescription(std::u16string(201, u'x').c_str());
    bad->setSellerMediumImageUrl(std::u16string(31, u'x').c_str());
    bad->setLogoUrl(std::u16string(256, u'x').c_str());
    EXPECT_FALSE(bad->validate());
    const std::vector<u32> expected = {AuctionBadListingType, AuctionStartingPriceTooHigh, AuctionBadFeatured,
                                       AuctionReserveTooHigh, AuctionReserveBelowStartingPrice, AuctionBadDuration,
                                       AuctionExtraDescriptionTooLong, AuctionSellerImageUrlTooLong,
                                       AuctionLogoUrlTooLong};
    EXPECT_EQ(bad->validationErrors(), expected);
    bad->release();

    struct Case
    {
        u64 days;
        u64 oId;
        bool valid;
    };
    // The object id narrows the choice of durations: 60 days is valid without one and refused with
    // one, while 14 days is valid with one. Two days is refused even without an object id.
    const Case durations[] = {{60, 0, true}, {60, 9, false}, {14, 9, true}, {21, 0, true}, {2, 0, false}};
    for (const Case& c : durations) {
        PiItem* item = OpenItem();
        PiItem* fresh = NewItem()->item();
        fresh->setType(ItemTypeAuction);
        fresh->setStartingPrice(10);
        fresh->setFeatured(ItemFeatured2);
        fresh->setDurationDays(c.days);
        fresh->setOId(c.oId);
        EXPECT_EQ(fresh->validate(), c.valid) << c.days << " " << c.oId;
        fresh->release();
        item->release();
    }

    PiItem* rent = NewItem()->item();
    rent->setType(ItemTypeRent);
    rent->setStartingPrice(10);
    rent->setFeatured(ItemFeatured1);
    // Two hours raises no duration code for a rent, so only the rate and the rent time are
    // reported.
    rent->setDurationHours(2);
    rent->setRentRate(100);
    // 512 has only bit 9 set. With duration n stored in bit n - 1, as in CheckRent, that would be
    // duration 10.
    rent->setRentTime(512);
    rent->validate();
    EXPECT_EQ(rent->validationErrors(), (std::vector<u32>{AuctionBadRentRate, AuctionBadRentTime}));
    rent->release();
}

TEST(ItemRules, CatalogueListingAgainstItsProduct)
{
    // The type is a set of flags, so this item is offered for auction and for rent, and both sets
    // of rules apply to it.
    PiItem* item = OpenItem(ItemTypeAuction | ItemTypeRent, 50);
    item->setRentRate(5);
    item->setRentTime(1);
    PoProduct* product = NewProduct();
    product->setRetailPrice(60);
    product->setPobFlags(PobFlagsNoRentIt);
    // The test does not release this product itself. The second one is refused with AlreadyInUse
    // because the item already has a product, so the test still has to release that one.
    EXPECT_EQ(item->setProduct(product), Ok);
    PoProduct* other = NewProduct();
    EXPECT_EQ(item->setAlternativeProduct(other), AlreadyInUse);
    other->product()->release();
    item->validate();
    // The first code comes from the starting price 50 being under the retail price 60, the second
    // from the product flag that forbids renting.
    EXPECT_EQ(item->validationErrors(), (std::vector<u32>{AuctionStartingPriceBelowProductPrice, AuctionMayNotRent}));
    item->release();
}

TEST(ItemRules, CheckRent)
{
    PiItem* item = OpenItem(ItemTypeRent);
    item->setRentTime(0b110);  // durations 2 and 3
    struct Case
    {
        u64 renter;
        u32 duration, code;
    };
    // Duration n is offered if bit n - 1 of the rent time is set, so 0b110 offers 2 and 3. The
    // durations 0 and 10 are refused in the same way as 1, which is merely not offered.
    const Case cases[] = {{21, 3, AuctionOk},
                          {21, 2, AuctionOk},
                          {21, 1, AuctionRentDurationNotOffered},
                          {21, 10, AuctionRentDurationNotOffered},
                          {21, 0, AuctionRentDurationNotOffered},
                          {7, 3, AuctionSellerRentsOwnItem}};
    for (const Case& c : cases) {
        PiRent* r = NewRent()->rent();
        r->setRenter(c.renter);
        r->setDuration(c.duration);
        EXPECT_EQ(item->checkRent(r), c.code) << c.duration;
        r->release();
    }
    item->release();
    PiItem* notForRent = OpenItem();
    PiRent* r = NewRent()->rent();
    r->setDuration(1);
    EXPECT_EQ(notForRent->checkRent(r), AuctionNotForRent);
    r->release();
    notForRent->release();
}

TEST(ItemFields, SetOnceAndAlways)
{
    PiItem* item = NewItem()->item();
    EXPECT_EQ(item->itemId(), 0u);
    EXPECT_EQ(item->setItemId(5), Ok);
    // A field that is set once reports the second attempt and keeps its first value. The status,
    // by contrast, can be changed again.
    EXPECT_EQ(item->setItemId(6), AlreadyInUse);
    EXPECT_EQ(item->itemId(), 5u);
    EXPECT_EQ(item->setProductHierarchyId(0x1234567890ull), Ok);
    // Only the low 32 bits are kept, so the leading 0x12 is lost, and the setter still returns Ok.
    EXPECT_EQ(item->productHierarchyId(), 0x34567890u);
    EXPECT_EQ(item->setStatus(1), Ok);
    EXPECT_EQ(item->setStatus(2), Ok);
    EXPECT_TRUE(item->isStatus2());
    EXPECT_EQ(item->logoUrl(), nullptr);
    item->setLogoUrl(u"a");
    // A null URL is ignored rather than clearing the field; a later text replaces the old one.
    item->setLogoUrl(nullptr);
    EXPECT_EQ(NarrowText(item->logoUrl()), "a");
    item->setLogoUrl(u"b");
    EXPECT_EQ(NarrowText(item->logoUrl()), "b");
    item->setDurationHours(3);
    EXPECT_EQ(item->duration(), 10800u);
    EXPECT_EQ(item->durationHours(), 3u);
    // No fee context or fee schedule has been given to this item, so it has no fees object.
    EXPECT_EQ(item->fees(), nullptr);
    item->release();
}

TEST(ItemXml, WritesAndReadsBack)
{
    PiItem* item = OpenItem();
    item->setReservePrice(300);
    item->setCurrentPrice(120);
    item->setProductHierarchyId(44);
    item->setExtraDescription(u"a <b> & c");
    item->setObjectHome(MakeHostAddr(MakeInetAddr(10, 0, 0, 2), InetPortToNet(8080)));
    item->setCreation(1234567890);
    item->setOrigionalEndTime(1234600000);
    // With these flags the XML carries the reserve price itself and no ReserveMet. The other form,
    // below, gives ReserveMet as 0, since 120 is under 300, and writes dates as GMT text.
    PoXmlElement* xml = item->toXml(true, false);
    EXPECT_EQ(NarrowText(xml->tag()), "Item");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"ReservePrice", -1)), "300");
    EXPECT_EQ(xml->searchTreeForXmlElement(u"ReserveMet", -1), nullptr);
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"ReserveAuction", -1)), "1");
    // Worked out from the current price while writing: 120 lies in the band from 101 to 500, so
    // the increment is 25 and the minimum bid 145.
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"BidIncrement", -1)), "25");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"MinimumBid", -1)), "145");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"Creation", -1)), "2009-02-13 23:31:30");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"ObjectHome", -1)), "10.0.0.2:8080");

    PiItem* back = NewItem()->item();
    EXPECT_EQ(back->fromXml(xml), Ok);
    EXPECT_EQ(back->itemId(), 1000u);
    EXPECT_EQ(back->productHierarchyId(), 44u);
    EXPECT_EQ(back->reservePrice(), 300u);
    EXPECT_EQ(back->currentPrice(), 120u);
    EXPECT_EQ(back->duration(), 7 * 86400u);
    EXPECT_EQ(NarrowText(back->extraDescription()), "a <b> & c");
    EXPECT_EQ(back->objectHome(), item->objectHome());
    EXPECT_EQ(back->creation(), 1234567890.0);
    // Times are written in whole seconds, so the fraction of the end time is lost on the way.
    EXPECT_EQ(back->endTime(), std::trunc(item->endTime()));
    back->release();

    PoXmlElement* script = item->toXml(false, true);
    EXPECT_EQ(NarrowText(script->searchTreeForStringValue(u"Creation", -1)), "Fri 13 Feb 2009 23:31:30 GMT");
    EXPECT_EQ(NarrowText(script->searchTreeForStringValue(u"ReserveMet", -1)), "0");
    item->release();
}

TEST(ItemXml, AnEndedItemShowsANegativeRemainingTime)
{
    PiItem* item = OpenItem();
    // The whole number of seconds, rounded down, guarantees that at least 100 seconds have passed.
    // The remaining time must be signed all the way into the XML.
    item->setEndTime(std::floor(Now()) - 100);
    EXPECT_LE(item->remainingTime(), -100);
    PoXmlElement* xml = item->toXml(false, false);
    const std::string remaining = NarrowText(xml->searchTreeForStringValue(u"RemainingTime", -1));
    EXPECT_EQ(remaining[0], '-') << remaining;
    item->release();
}

TEST(ItemCompact, WriterAndReader)
{
    PiItem* item = OpenItem();
    item->setProductHierarchyId(44);
    item->setCurrentPrice(120);
    item->setBidCount(3);
    item->setHighBidder(21);
    item->setProductId(555);
    item->setSellerMediumImageUrl(u"m&m.png");
    // The name, designer and activation time of the compact form come from the product, not from
    // the item.
    PoProduct* product = NewProduct();
    product->setDesigner(99);
    product->setLongName(u"Red Hat");
    product->setActivationTime(u"2009-02-13 23:31:30");
    item->setProduct(product);
    PoXmlElement* xml = item->toCompactXml();
    const std::u16string d = xml->searchTreeForStringValue(u"D", -1);
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"U", -1)), "m&m.png");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"N", -1)), "Red Hat");
    EXPECT_EQ(xml->searchTreeForXmlElement(u"S", -1), nullptr);

    u64 itemId, phid, price, seller, designer, productId, highBidder;
    u32 featured, type, bidCount;
    double start = 0, end = 0, activation = 0;
    ASSERT_TRUE(unpackXmlCompactData(d.c_str(), &itemId, &phid, &price, &featured, &type, &seller, &designer, &start,
                                     &end, &productId, &bidCount, &highBidder, &activation));
    EXPECT_EQ(itemId, 1000u);
    EXPECT_EQ(phid, 44u);
    EXPECT_EQ(price, 120u);
    EXPECT_EQ(featured, 1u);
    EXPECT_EQ(type, 1u);
    EXPECT_EQ(seller, 7u);
    EXPECT_EQ(designer, 99u);
    // The compact form rounds times to the nearest second, where the full XML cuts the fraction
    // off.
    EXPECT_EQ(start, std::round(item->startTime()));
    EXPECT_EQ(activation, 1234567890.0);
    EXPECT_EQ(productId, 555u);
    EXPECT_EQ(bidCount, 3u);
    EXPECT_EQ(highBidder, 21u);
    item->release();
}

TEST(ItemCompact, Separators)
{
    u64 a, b, c, d, e, f, g;
    u32 h, i, j;
    double s = 7, t = 8, u = 9;
    struct Case
    {
        const char16_t* text;
        bool ok;
    };
    // Thirteen numbers are required and the last semicolon is optional. Twelve numbers fail with
    // or without it, and so does a field that is not a number.
    const Case cases[] = {
        {u"1;2;3;4;5;6;7;8;9;10;11;12;13;", true},
        {u"1;2;3;4;5;6;7;8;9;10;11;12;13", true},
        {u"1;2;3;4;5;6;7;8;9;10;11;12", false},
        {u"1;2;3;x;5;6;7;8;9;10;11;12;13", false},
        {u"1;2;3;4;5;6;7;8;9;10;11;12;", false},
        {u"", false},
    };
    for (const Case& k : cases) {
        // Set back before each case, because a successful case overwrites it. In the texts with
        // twelve numbers the eighth field, which belongs to s, is readable, so an unchanged 7
        // shows that outputs are written only once the whole text has been read.
        s = 7;
        EXPECT_EQ(unpackXmlCompactData(k.text, &a, &b, &c, &h, &i, &d, &e, &s, &t, &f, &j, &g, &u), k.ok)
            << NarrowText(k.text);
        if (!k.ok) {
            EXPECT_EQ(s, 7.0);
        }
    }
    // Text after the digits of the last field is ignored.
    ASSERT_TRUE(unpackXmlCompactData(u"1;2;3;4;5;6;7;8;9;10;11;12;13xyz", &a, &b, &c, &h, &i, &d, &e, &s, &t, &f, &j,
                                     &g, &u));
    EXPECT_EQ(g, 13u);
    // The parameters do not follow the order of the text: the activation time is the last
    // parameter but the tenth field, so the product id gets field 11 and the high bidder field 13.
    EXPECT_EQ(u, 10.0);
    EXPECT_EQ(f, 11u);
}

TEST(BidRecord, SetOnceAndXml)
{
    PoBid* owner = NewBid();
    PiBid* bid = owner->bid();
    EXPECT_EQ(bid->setItemId(4), Ok);
    EXPECT_EQ(bid->setItemId(5), AlreadyInUse);
    bid->setBidder(21);
    bid->setAmount(300);
    bid->setType(1);
    bid->setWhen(1234567890);
    bid->setHost(MakeHostAddr(InetAddrLoopback, InetPortToNet(99)));
    EXPECT_EQ(bid->setLastUpdate(1), Ok);
    EXPECT_EQ(bid->setLastUpdate(2), Ok);
    PoXmlElement* xml = bid->toXml(false, false);
    // The first flag decides whether the amount is written. Without it the bid can be shown
    // without revealing its amount, so reading a bid back needs the flag set.
    EXPECT_EQ(xml->searchTreeForXmlElement(u"Amount", -1), nullptr);
    xml = bid->toXml(true, false);
    PiBid* back = NewBid()->bid();
    back->fromXml(xml);
    EXPECT_EQ(back->itemId(), 4u);
    EXPECT_EQ(back->amount(), 300u);
    EXPECT_EQ(back->when(), 1234567890.0);
    EXPECT_EQ(back->host(), bid->host());
    back->release();
    bid->release();
}

TEST(RentRecord, SetOnceAndXml)
{
    PiRent* rent = NewRent()->rent();
    rent->setItemId(4);
    // The second id is refused, and the record read back from the XML below still has 4.
    EXPECT_EQ(rent->setItemId(9), AlreadyInUse);
    rent->setRenter(22);
    rent->setDuration(3);
    rent->setRentAmount(40);
    rent->setRentFee(2);
    rent->setWhen(1234567890);
    PoXmlElement* xml = rent->toXml(false);
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"When", -1)), "2009-02-13 23:31:30");
    PiRent* back = NewRent()->rent();
    back->fromXml(xml);
    EXPECT_EQ(back->itemId(), 4u);
    EXPECT_EQ(back->renter(), 22u);
    EXPECT_EQ(back->duration(), 3u);
    EXPECT_EQ(back->rentAmount(), 40u);
    EXPECT_EQ(back->rentFee(), 2u);
    EXPECT_EQ(back->when(), 1234567890.0);
    back->release();
    rent->release();
}

}  // namespace
