// Bid, bid-window and end-now requests against fake bid and item services; the dispatcher; fees.
#include "AuctionsShared/PiItem.h"
#include "AuctionsShared/PoBid.h"
#include "AuctionsShared/PoItemDispatcher.h"
#include "AuctionsShared/PoItemFees.h"

#include "NarrowText.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaText/GreenwichTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Services whose operations wait until the test answers them, and record what was asked.
class FakeServices final : public PixBidService, public PixItemService
{
public:
    // One request step as the code under test sees it: it is created, started, answered through
    // its user and then released. It keeps a plain pointer to the fake, so the FakeServices must
    // outlive each operation it hands out.
    class Op final : public PixItemOperation
    {
    public:
        Op(FakeServices* s, std::string name, PixItemOperationUser* user, ItemBidList* bids)
            : s_(s), name_(std::move(name)), user_(user), bids_(bids)
        {
        }
        // The name is logged on start, not on creation, so the log gives the order in which steps
        // really ran, and an operation that is created but not started leaves no trace.
        void start() override
        {
            s_->log.push_back(name_);
            s_->current = this;
        }
        // The operation deletes itself, so it must come from new and be released once. It clears
        // current only if it is still the current one: when the next step has been started before
        // this release, current already points to that step and must stay.
        void release() override
        {
            if (s_->current == this)
                s_->current = nullptr;
            ++s_->released;
            delete this;
        }
        FakeServices* s_;
        std::string name_;
        PixItemOperationUser* user_;
        ItemBidList* bids_;
    };

    PixItemOperation* newAddBid(PiBid*, PiItem*, PixItemOperationUser* u) override { return op("addBid", u); }
    PixItemOperation* newGetBids(u64, u32, ItemBidList* bids, PixItemOperationUser* u) override
    {
        return op("getBids", u, bids);
    }
    PixItemOperation* newCancelOrRetractBids(PiBid*, PiItem*, double, double, u32 a, u32 b,
                                             PixItemOperationUser* u) override
    {
        // The two u32 arguments become part of the name with no separator, so 3 and 4 give
        // "cancelOrRetract34". This lets a test check them in the log, and is why complete()
        // matches this name by its prefix.
        return op("cancelOrRetract" + std::to_string(a) + std::to_string(b), u);
    }
    PixItemOperation* newIncrementBidCount(u64, PixItemOperationUser* u) override { return op("incrementBidCount", u); }
    PixItemOperation* newRecomputeBidCount(u64, PixItemOperationUser* u) override { return op("recomputeBidCount", u); }
    PixItemOperation* newSaveItem(PiItem*, PixItemOperationUser* u) override { return op("saveItem", u); }
    PixItemOperation* newSetItemEndTime(PiItem*, PixItemOperationUser* u) override { return op("setItemEndTime", u); }

    // Answers the current operation with success (and fills the bid list of getBids).
    void complete(u32 count = 0)
    {
        // The user and the name are copied out before any callback, because the callback may
        // release the operation, which deletes it, and may start the next one, which replaces
        // current. Nothing reads o after the callback. With no operation running, the ASSERT
        // records the failure and leaves complete() only; the calling test goes on.
        Op* o = current;
        ASSERT_NE(o, nullptr);
        PixItemOperationUser* u = o->user_;
        const std::string n = o->name_;
        if (n == "addBid")
            u->onAddBidComplete();
        else if (n == "getBids") {
            // The bids go into the list in the order the test gave them, unsorted. The fake keeps
            // no reference of its own to them. The list must be filled before onGetBidsComplete,
            // since the receiver may work out the price inside that call.
            for (auto& [bidder, amount] : bids) {
                PiBid* b = NewBid()->bid();
                b->setBidder(bidder);
                b->setAmount(amount);
                o->bids_->push_back(b);
            }
            u->onGetBidsComplete();
        } else if (n.rfind("cancelOrRetract", 0) == 0)
            u->onCancelOrRetractBidsComplete();
        else if (n == "incrementBidCount")
            u->onIncrementBidCountComplete(count);
        else if (n == "recomputeBidCount")
            u->onRecomputeBidCountComplete(count);
        else if (n == "saveItem")
            u->onSaveItemComplete();
        else if (n == "setItemEndTime")
            u->onSetItemEndTimeComplete();
    }
    // Gives a test direct access to the callbacks, so that it can send an error, or an answer that
    // does not belong to the running step. It is null when no operation is running.
    PixItemOperationUser* user() { return current != nullptr ? current->user_ : nullptr; }

    std::vector<std::string> log;
    std::vector<std::pair<u64, u64>> bids;
    // The operation started last and not yet released. It is not owned here.
    Op* current = nullptr;
    // Compared with the number of logged steps, this shows that finished operations were given
    // back.
    int released = 0;

private:
    PixItemOperation* op(std::string name, PixItemOperationUser* u, ItemBidList* bids = nullptr)
    {
        return new Op(this, std::move(name), u, bids);
    }
};

// Turns each callback into a short string, so that a test can compare kind, error code and order
// at once. The item and bid arguments are not recorded.
struct Requester final : PixItemRequester
{
    void onItemRequestComplete(PixTaskRequest*, PiItem*, PiBid*) override { events.push_back("complete"); }
    void onItemRequestError(PixTaskRequest*, u32 code, const WChar*) override
    {
        events.push_back("error " + std::to_string(code));
    }
    void onItemRequestEndComplete(PixTaskRequest*, PiItem*) override { events.push_back("endComplete"); }
    void onItemRequestEndError(PixTaskRequest*, u32 code, const WChar*) override
    {
        events.push_back("endError " + std::to_string(code));
    }
    void onItemRequestUnexpected(PixTaskRequest*, u32 code, const WChar* text) override
    {
        events.push_back("unexpected " + std::to_string(code) + " " + NarrowText(text));
    }
    std::vector<std::string> events;
};

class ItemRequestTest : public ::testing::Test
{
protected:
    // The values are chosen so that the standard bid passes the checks: the auction is open for
    // another day, the bidder 21 is not the seller 7, and 300 is above the minimum of 105, which
    // is the current price 100 plus an increment of 5.
    ItemRequestTest()
    {
        owner = NewItem();
        owner->setBidService(&services);
        owner->setItemService(&services);
        item = owner->item();
        item->setItemId(9);
        item->setType(ItemTypeAuction);
        item->setQuantity(1);
        item->setSeller(7);
        item->setStartingPrice(50);
        item->setCurrentPrice(100);
        item->setEndTime(TGetCurrentGreenwichTimeInSeconds() + 86400);
        bid = NewBid()->bid();
        bid->setBidder(21);
        bid->setAmount(300);
        bid->setType(1);
    }
    ~ItemRequestTest() override
    {
        // The releases stand in the destructor body because members are destroyed after it. The
        // item was given the address of services, so it has to go first.
        bid->release();
        item->release();
    }
    FakeServices services;
    PoItem* owner;
    PiItem* item;
    PiBid* bid;
    Requester requester;
};

TEST_F(ItemRequestTest, PlaceBidRunsItsFourSteps)
{
    // The third answer brings these bids, and the price becomes 250 + 5 = 255. The increment is
    // that of the old current price 100; taken at 250 it would be 25 and the price 275.
    services.bids = {{21, 300}, {22, 250}};
    item->newBidRequest(bid, &requester)->startRequest();
    services.complete();
    // The argument is the count that the service reports. The item takes over this 4 as it stands.
    services.complete(4);
    EXPECT_EQ(item->bidCount(), 4u);
    // Answering getBids sets the new price and starts saveItem. The price is thus already visible
    // on the item while the save is still waiting for its answer.
    services.complete();
    EXPECT_EQ(item->currentPrice(), 255u);
    services.complete();
    EXPECT_EQ(services.log, (std::vector<std::string>{"addBid", "incrementBidCount", "getBids", "saveItem"}));
    EXPECT_EQ(requester.events, (std::vector<std::string>{"complete"}));
    EXPECT_EQ(services.released, 4);
}

TEST_F(ItemRequestTest, ARefusedBidEndsAtOnce)
{
    PiBid* low = NewBid()->bid();
    low->setBidder(21);
    // One above the current price but below the minimum of 105. The bid is refused inside
    // startRequest(), before any service operation is started, so the log stays empty and the
    // error is there at once.
    low->setAmount(101);
    low->setType(1);
    item->newBidRequest(low, &requester)->startRequest();
    EXPECT_TRUE(services.log.empty());
    EXPECT_EQ(requester.events, (std::vector<std::string>{"error 1800006"}));
    low->release();
}

TEST_F(ItemRequestTest, BidWindowRunsItsFiveSteps)
{
    services.bids = {{21, 300}};
    // The numbers 3 and 4 reach the service and show up in the first log entry. The two doubles
    // are passed on as well, but the fake ignores them.
    item->newBidWindowRequest(bid, 3, 4, 1.0, 2.0, 0, &requester)->startRequest();
    services.complete();
    services.complete();
    services.complete();
    // After the cancel step and the new bid a single bid is left, so the price falls from 100 back
    // to the starting price 50. A bid window can lower the price, and its count is recomputed
    // rather than incremented.
    EXPECT_EQ(item->currentPrice(), 50u);
    services.complete(1);
    services.complete();
    EXPECT_EQ(services.log, (std::vector<std::string>{"cancelOrRetract34", "addBid", "getBids", "recomputeBidCount",
                                                      "saveItem"}));
    EXPECT_EQ(item->bidCount(), 1u);
    EXPECT_EQ(requester.events, (std::vector<std::string>{"complete"}));
}

TEST_F(ItemRequestTest, EndNowSetsTheEndTime)
{
    item->newEndNowRequest(&requester)->startRequest();
    // The end time moves from a day ahead to now as soon as the request starts, before the service
    // has answered. The requester hears of it only after the answer.
    EXPECT_LE(item->endTime(), TGetCurrentGreenwichTimeInSeconds());
    services.complete();
    EXPECT_EQ(requester.events, (std::vector<std::string>{"endComplete"}));
}

TEST_F(ItemRequestTest, ErrorsInAndOutOfPlace)
{
    TestLogCapture log(u"AuctionsShared");
    item->newBidRequest(bid, &requester)->startRequest();
    // startRequest() starts the first operation before it returns, so user() is already set here.
    // The service's own code 77 goes to the requester unchanged.
    services.user()->onAddBidError(77, u"no");
    EXPECT_EQ(requester.events.back(), "error 77");

    item->newEndNowRequest(&requester)->startRequest();
    // An end-now request does not wait for bids, so this answer is out of place. It is only
    // logged: the requester still has the one event from before.
    services.user()->onGetBidsError(5, u"x");
    EXPECT_EQ(requester.events.size(), 1u);
    EXPECT_TRUE(log.has(u"Invalid state in onGetBidsRequestError!", 4));

    item->newEndNowRequest(&requester)->startRequest();
    // A general service error reaches the requester as "unexpected" with code 1805016; the
    // service's code 9 appears only in the log. The null text is allowed and is logged as "Null
    // Pointer".
    services.user()->onBidServiceError(9, nullptr);
    EXPECT_EQ(requester.events.back(), "unexpected 1805016 ItemRequest::onBidFactoryError");
    EXPECT_TRUE(log.has(u"ItemRequest::onBidFactoryError RequestType_ 3 State_ 13 ErrorCode 9 Extra Null Pointer\n", 3));

    item->newBidRequest(bid, &requester)->startRequest();
    // An end-time answer while the request waits for addBid. Unlike the stray getBids error above,
    // this one is reported to the requester.
    services.user()->onSetItemEndTimeComplete();
    EXPECT_EQ(requester.events.back(), "unexpected 1805015 onSetItemEndTimeRequestComplete");

    item->newEndNowRequest(&requester)->startRequest();
    services.user()->onSetItemEndTimeError(12, u"late");
    EXPECT_EQ(requester.events.back(), "endError 12");

    item->newBidRequest(bid, &requester)->startRequest();
    // Answers addBid, so that incrementBidCount is the running step and the error below arrives in
    // its proper place.
    services.complete();
    services.user()->onIncrementBidCountError(8, u"x");
    EXPECT_EQ(requester.events.back(), "error 8");
    EXPECT_TRUE(log.has(u"ItemRequest::onIncrementBidCountRequestError state 2, error 8.\n", 3));
}

// Dispatcher over a sorted table.
class Table final : public PixItemDispatcherData, public PixItemDispatcherConverter
{
public:
    // Both vectors start with the same entries and then get their own order, because the
    // dispatcher is given one table by phid and one by item id. They must not change afterwards,
    // or the pointers handed out by data() could become invalid.
    explicit Table(std::vector<ItemDispatcherEntry> entries) : byPhid(entries), byItem(entries)
    {
        std::sort(byPhid.begin(), byPhid.end(), ItemDispatcherLessByPhid);
        std::sort(byItem.begin(), byItem.end(), ItemDispatcherLessByItemId);
    }
    u32 numEntries() override { return static_cast<u32>(byPhid.size()); }
    const ItemDispatcherEntry* entriesByPhid() override { return byPhid.data(); }
    const ItemDispatcherEntry* entriesByItemId() override { return byItem.data(); }
    u32 mapId(u64 id) override { return static_cast<u32>(id % 1000); }
    u32 phidOf(u32 value) override { return value + 1; }
    std::vector<ItemDispatcherEntry> byPhid, byItem;
};

TEST(ItemDispatcher, ItemIdRangesAndPhidIntervals)
{
    const double now = TGetCurrentGreenwichTimeInSeconds();
    // Each row holds a phid, the first and last item id, the start and end of its time interval,
    // and a service. The two rows of phid 5 meet at now - 1000, so only the first of them is valid
    // now.
    Table table({{5, 100, 199, now - 1000, now + 1000, 1},
                 {5, 300, 399, now - 5000, now - 1000, 2},
                 {6, 400, 499, now + 1000, now + 5000, 3},
                 {7, 500, 599, now - 10, now + 10, 4}});
    PoItemDispatcher* d = NewItemDispatcher();
    d->setDataSource(&table);
    d->setConverter(&table);
    d->setServiceId(1);
    PixItemDispatcher* x = d->dispatcher();
    EXPECT_EQ(x->serviceOfItemId(100), 1u);
    EXPECT_EQ(x->serviceOfItemId(199), 1u);
    EXPECT_EQ(x->serviceOfItemId(250), 0u);
    // Lookup by item id ignores the time interval: service 2 is found although its interval ended
    // 1000 seconds ago. Both ends of an id range belong to it, and 0 means that no row matches.
    EXPECT_EQ(x->serviceOfItemId(399), 2u);
    EXPECT_EQ(x->serviceOfItemId(600), 0u);
    EXPECT_TRUE(x->isItemIdServedHere(150));
    EXPECT_FALSE(x->isItemIdServedHere(350));
    // Ids map to phid (id % 1000) + 1.
    EXPECT_EQ(x->serviceOfIdByPhid(2004), 1u);   // phid 5, the interval valid now
    EXPECT_EQ(x->serviceOfIdByPhid(3005), 0u);   // phid 6 starts later
    EXPECT_EQ(x->serviceOfIdByPhid(6), 4u);      // phid 7
    EXPECT_EQ(x->serviceOfIdByPhid(9), 0u);      // no phid 10
    EXPECT_TRUE(x->isIdServedHereByPhid(4));
    // A service counts as known if it has a row, even one whose interval has not begun yet.
    EXPECT_TRUE(x->isServiceKnown(3));
    EXPECT_FALSE(x->isServiceKnown(9));
    // In this mode the lookup answers 0 even for an item id that was found a moment ago.
    d->setRunMode(RunModeReboot);
    EXPECT_EQ(x->serviceOfItemId(100), 0u);
    d->deleteMe();
}

TEST(ItemDispatcher, ThreeWayOrders)
{
    ItemDispatcherEntry a{5, 10, 20, 100, 200, 1};
    ItemDispatcherEntry b{5, 30, 40, 150, 300, 2};
    ItemDispatcherEntry c{6, 10, 20, 0, 1, 3};
    EXPECT_EQ(ItemDispatcherOrderByPhid(&a, &c), -1);
    EXPECT_EQ(ItemDispatcherOrderByPhid(&a, &b), -1);
    // The order looks at where the first entry's start lies relative to the second's interval.
    // Here a starts at 100, before b, which gives -1, but b starts at 150, inside a's 100 to 200,
    // which gives 0. Swapping the arguments therefore does not simply flip the sign.
    EXPECT_EQ(ItemDispatcherOrderByPhid(&b, &a), 0);
    ItemDispatcherEntry later{5, 0, 0, 250, 400, 4};
    EXPECT_EQ(ItemDispatcherOrderByPhid(&later, &a), 1);
    TestLogCapture log(u"AuctionsShared");
    // A start equal to the other's end, 200, is neither inside nor after the interval. It is
    // logged and treated as equal.
    ItemDispatcherEntry atEnd{5, 0, 0, 200, 400, 4};
    EXPECT_EQ(ItemDispatcherOrderByPhid(&atEnd, &a), 0);
    EXPECT_TRUE(log.has(u"ItemDispatcher itemDispatcherOrderByDate Ack! Impossible compare condition!\n"));
    // The item order compares id ranges only: a and c have different phids but the same range 10
    // to 20.
    EXPECT_EQ(ItemDispatcherOrderByItemId(&a, &c), 0);
    EXPECT_EQ(ItemDispatcherOrderByItemId(&a, &b), -1);
}

// Fees.
class Schedule final : public PixItemFeeSchedule
{
public:
    bool feeEntry(int kind, u32, u64, u64 duration, ItemFeeEntry* out) override
    {
        // Recorded before the search, so a lookup that finds nothing is recorded too.
        asked.push_back({kind, duration});
        auto it = fees.find(kind);
        if (it == fees.end())
            return false;
        *out = it->second;
        return true;
    }
    bool rentEntry(u32, u64, u64, ItemFeeEntry* out) override
    {
        if (!hasRent)
            return false;
        *out = rent;
        return true;
    }
    std::map<int, ItemFeeEntry> fees;
    std::vector<std::pair<int, u64>> asked;
    ItemFeeEntry rent;
    bool hasRent = false;
};

TEST(ItemFees, PercentagePartTruncates)
{
    struct Case
    {
        u64 price;
        double percentage;
        u64 scale, part;
    };
    // The percentage is first scaled and cut to a whole number, then applied. 0.025 at scale 100
    // becomes 2, so 1000 gives 20; at scale 10000 it becomes 250 and gives 25. 0.29 * 100 lies
    // just under 29 in floating point, hence 28. A result of 0 is raised to 1 unless the
    // percentage itself is 0.
    const Case cases[] = {
        {10, 0.01, 100, 1},       {10, 0.0, 100, 0},         {1000, 0.025, 100, 20},
        {1000, 0.025, 10000, 25}, {100, 0.29, 100, 28},      {1000000, 0.05, 100, 50000},
        {3, 0.001, 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemFeePercentagePart(c.price, ItemFeeEntry{0, c.percentage}, c.scale), c.part) << c.percentage;
    EXPECT_EQ(static_cast<u64>(0.025 * 100), 2u);
    EXPECT_EQ(static_cast<u64>(0.025 * 10000), 250u);
}

TEST(ItemFees, ListingAndClosingFees)
{
    Schedule schedule;
    schedule.fees[ItemFeeStartingPrice] = {10, 0.01};
    schedule.fees[ItemFeeReservePrice] = {5, 0.0};
    schedule.fees[ItemFeeFeatured4] = {20, 0.1};
    schedule.fees[ItemFeeFinalValue] = {0, 0.025};
    PoItem* owner = NewItem();
    owner->setFeeContext(1);
    owner->setFeeSchedule(&schedule);
    PiItem* item = owner->item();
    item->setType(ItemTypeAuction);
    item->setStartingPrice(1000);
    item->setReservePrice(2000);
    item->setFeatured(ItemFeatured4);
    item->setDurationDays(30);
    item->setCurrentPrice(4000);
    // The final value fee needs a sold item: the auction is over and the price 4000 is above the
    // reserve 2000.
    item->setEndTime(TGetCurrentGreenwichTimeInSeconds() - 10);
    PiItemFees* fees = item->fees();
    ASSERT_NE(fees, nullptr);
    PoItemFees* computer = NewItemFees();
    computer->setSchedule(&schedule);
    computer->computeFees(item);
    PiItemFees* f = computer->fees();
    // Fixed part plus percentage of the starting price 1000: 10 + 10 = 20, and for the featured
    // fee 20 + 100 = 120. The final value fee is 2.5% of the current price 4000, which is 100; cut
    // to 2% it would be 80. Listing fees are 20 + 5 + 120 = 145, and the seller's total adds the
    // 100.
    EXPECT_EQ(f->startingPriceFee(), 20u);
    EXPECT_EQ(f->reservePriceFee(), 5u);
    EXPECT_EQ(f->categoryFeaturedItemFee(), 120u);
    EXPECT_EQ(f->finalValueFee(), 100u);
    EXPECT_EQ(f->listingFeesTotal(), 145u);
    EXPECT_EQ(f->sellerTotal(), 245u);
    EXPECT_EQ(f->buyerTotal(), 0u);
    // The featured fee is looked up with 14 days for a 30-day listing.
    EXPECT_NE(std::find(schedule.asked.begin(), schedule.asked.end(), std::make_pair(5, u64{1209600})),
              schedule.asked.end());
    PoXmlElement* xml = f->sellerFeesXml();
    EXPECT_EQ(NarrowText(xml->tag()), "Fees");
    PoXmlElement* total = xml->searchTreeForXmlElement(u"TotalFees", -1);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(NarrowText(total->searchTreeForStringValue(u"Amount", -1)), "245");
    PoItemFees* read = NewItemFees();
    read->fromXml(xml);
    EXPECT_EQ(read->fees()->categoryFeaturedItemFee(), 120u);
    // The final value fee is not restored from the XML, although the TotalFees amount of 245
    // includes it.
    EXPECT_EQ(read->fees()->finalValueFee(), 0u);
    read->fees()->release();
    // Computing again adds the starting, reserve and final fees once more.
    computer->computeFees(item);
    EXPECT_EQ(f->startingPriceFee(), 40u);
    EXPECT_EQ(f->categoryFeaturedItemFee(), 120u);
    f->release();
    item->release();
}

TEST(ItemFees, RentalPercent)
{
    Schedule schedule;
    schedule.hasRent = true;
    schedule.rent = {7, 0.29};
    PoItem* owner = NewItem();
    PiItem* item = owner->item();
    item->setType(ItemTypeRent);
    item->setStartingPrice(100);
    item->setRentRate(10);
    PoItemFees* fees = NewItemFees();
    fees->setSchedule(&schedule);
    fees->computeFees(item);
    PiItemFees* f = fees->fees();
    // The rent entry supplies both values: its percentage 0.29 is cut to 28, and its fixed part 7
    // becomes the starting price fee. The fees map stays empty here.
    EXPECT_EQ(f->rentalPercent(), 28u);
    EXPECT_EQ(f->startingPriceFee(), 7u);
    // Zero and negative arguments cost nothing; the minimum of one does not apply to them.
    EXPECT_EQ(f->rentalPercentFee(0), 0u);
    EXPECT_EQ(f->rentalPercentFee(-1), 0u);
    EXPECT_EQ(f->rentalPercentFee(20), 56u);  // 10 × 100 × 20 × 28 / 10,000
    EXPECT_EQ(f->rentalPercentFee(2), 5u);    // 5.6, truncated
    PoXmlElement* xml = f->rentalPercentFeesXml(20);
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"Amount", -1)), "56");
    // A fee below one Zamtabuck costs one.
    item->setRentRate(0);
    EXPECT_EQ(f->rentalPercentFee(1), 1u);
    // The fees read the rent rate from the item at each call, as the changed rate above shows, so
    // they are released before the item.
    f->release();
    item->release();
}

}  // namespace
