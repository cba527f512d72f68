// The price of more drop time: the three questions to the "Product" service, the answers' values,
// failures retried after 300 s, and clones of another's obstacle that only check their pilot.
#include "Obstacle/ObstacleRechargePriceFetcher.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"

#include "ObstacleRecordingClient.h"
#include "ObstacleServicesFixture.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the fetcher's chain of questions, in which each answer supplies what the next one needs:
// the consumable's id, then its lot size, then its price. The spot provides the fetcher's inputs
// and keeps the price it reports. Most tests use recording clients and hand in the answers
// themselves, so they can stop, fail or inspect the chain at each step and move the clock between
// steps. The last one runs the same chain over HTTP, through a user that differs from the spot
// only in its client factory.
class Spot final : public ObstacleRechargePriceUser
{
public:
    u64 priceObstacleDoid() override { return 77; }
    u64 priceOwnerDoid() override { return 7000001; }
    u64 priceProductId() override { return 5150; }
    bool priceOnSourceOfTruth() override { return !clone; }
    bool priceIsClone() override { return clone; }
    u64 pricePilotDoid() override { return pilot; }
    s64 priceNow() override { return now; }
    PoxAvManClientFactory* priceRequestFactory() override { return &clients; }
    void priceFound(u32 lot, u64 price) override
    {
        foundLot = lot;
        foundPrice = price;
    }
    bool clone = false;
    u64 pilot = 7000002;
    // Counted in steps, 30 to the second, the same unit as nextFetchStep().
    s64 now = 1000;
    Clients clients;
    u32 foundLot = 0;
    u64 foundPrice = 0;
};

// The spot's values with requests that go over HTTP.
class ObstacleRechargePriceFetcherUserOverHttp final : public ObstacleRechargePriceUser
{
public:
    // Both pointers are borrowed, so the spot and the factory must outlive this object.
    ObstacleRechargePriceFetcherUserOverHttp(Spot* spot, PoxAvManClientFactory* clients)
        : spot_(spot), clients_(clients)
    {
    }
    u64 priceObstacleDoid() override { return spot_->priceObstacleDoid(); }
    u64 priceOwnerDoid() override { return spot_->priceOwnerDoid(); }
    u64 priceProductId() override { return spot_->priceProductId(); }
    bool priceOnSourceOfTruth() override { return spot_->priceOnSourceOfTruth(); }
    bool priceIsClone() override { return spot_->priceIsClone(); }
    u64 pricePilotDoid() override { return spot_->pricePilotDoid(); }
    s64 priceNow() override { return spot_->priceNow(); }
    // The one value not taken from the spot, whose own factory only records requests and sends
    // nothing.
    PoxAvManClientFactory* priceRequestFactory() override { return clients_; }
    void priceFound(u32 lot, u64 price) override { spot_->priceFound(lot, price); }

private:
    Spot* spot_;
    PoxAvManClientFactory* clients_;
};

// The caller owns the element and adds the children; Deliver() releases it.
PoXmlElement* Answer()
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"answer");
    return root;
}

// Plays the service's part by calling the client's user directly. The tree is gone once this
// returns, so the fetcher has to read what it needs during the call. That call may also start the
// next question, which is why the tests fetch clients.last() again after each delivery.
void Deliver(RecordingClient* c, PoXmlElement* root)
{
    c->user->onAvManClientXmlUserResult(c, root);
    root->deleteMe();
}

TEST(ObstacleRechargePrice, ThreeQuestionsGiveTheLotSizeAndPrice)
{
    TestLogCapture log;
    Spot spot;
    ObstacleRechargePriceFetcher f(&spot);
    f.refresh();
    // The retry time is already set when the first question goes out: 1000 + 9000 = step 10000. A
    // request that is never answered thus has a next attempt scheduled.
    EXPECT_EQ(f.nextFetchStep(), 1000 + 300 * 30);
    RecordingClient* c = spot.clients.last();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->service, u"Product");
    EXPECT_EQ(c->command, u"getprimaryconsumable");
    EXPECT_EQ(c->target, 7000001u);
    EXPECT_EQ(std::u16string(c->query.value(u"ConsumerPid")), u"5150");
    PoXmlElement* a = Answer();
    NewXmlElement(a, u"ConsumablePid", u"%d", 88);
    Deliver(c, a);

    c = spot.clients.last();
    EXPECT_EQ(c->command, u"getproductedprops");
    EXPECT_EQ(std::u16string(c->query.value(u"ProductId")), u"88");
    a = Answer();
    // The element is created as a child of a, and the "c" elements below as children of r.
    PoXmlElement* r = NewXmlElement(a, u"r", u"%s", u"");
    // The lot size is the third "c"; the first two are not numbers here, which shows that they are
    // not read as the size.
    for (const char16_t* v : {u"x", u"y", u"60"})
        NewXmlElement(r, u"c", u"%s", v);
    Deliver(c, a);
    EXPECT_EQ(f.lotSize(), 60u);

    c = spot.clients.last();
    EXPECT_EQ(c->command, u"getproducts");
    EXPECT_EQ(std::u16string(c->query.value(u"ProductId")), u"88");
    // Moves the clock before the last answer, to show that the next fetch is counted from that
    // answer and not from the refresh.
    spot.now = 2000;
    a = Answer();
    NewXmlElement(a, u"Price", u"%d", 25);
    Deliver(c, a);
    EXPECT_TRUE(f.known());
    EXPECT_EQ(spot.foundLot, 60u);
    EXPECT_EQ(spot.foundPrice, 25u);
    // 2000 + 540000 = step 542000: a found price is kept for 18000 s, or five hours.
    EXPECT_EQ(f.nextFetchStep(), 2000 + 18000 * 30);
}

TEST(ObstacleRechargePrice, FailuresAreRetriedAfterFiveMinutes)
{
    TestLogCapture log;
    Spot spot;
    ObstacleRechargePriceFetcher f(&spot);
    f.refresh();
    spot.now = 1500;
    PoXmlElement* a = Answer();
    NewXmlElement(a, u"Error", u"%s", u"no such product");
    Deliver(spot.clients.last(), a);
    EXPECT_FALSE(f.known());
    // Counted again from the failure: 1500 + 9000 = 10500, not the 10000 set by the refresh at
    // step 1000.
    EXPECT_EQ(f.nextFetchStep(), 1500 + 300 * 30);
    // State 1 is the wait for the first answer; the service's own error text ends the line.
    EXPECT_TRUE(log.contains(u"failed to fetch recharge price information (state 1): no such product"));

    f.refresh();
    RecordingClient* c = spot.clients.last();
    // A failed request arrives through another callback than an answer holding an "Error" element,
    // yet is logged in the same form.
    c->user->onAvManClientXmlUserError(c, u"timeout");
    EXPECT_TRUE(log.contains(u"(state 1): timeout"));

    // A lot-size answer without "r" stops the chain until the next fetch.
    f.refresh();
    a = Answer();
    NewXmlElement(a, u"ConsumablePid", u"%d", 88);
    Deliver(spot.clients.last(), a);
    // Taken after the second question went out, so an equal count at the end means that the third
    // was never asked.
    const size_t asked = spot.clients.clients.size();
    Deliver(spot.clients.last(), Answer());
    EXPECT_TRUE(log.contains(u"tag=3df3eb2f Obstacle 77: consumable product 88 missing 'r' tag"));
    EXPECT_EQ(spot.clients.clients.size(), asked);
}

TEST(ObstacleRechargePrice, AnothersCloneOnlyChecksItsPilot)
{
    Spot spot;
    spot.clone = true;
    ObstacleRechargePriceFetcher f(&spot);
    f.refresh();
    EXPECT_TRUE(spot.clients.clients.empty());
    // 1000 + 300 = step 1300: a clone looks at its pilot again after 10 s instead of 300 s.
    EXPECT_EQ(f.nextFetchStep(), 1000 + 10 * 30);
    // The owner's own clone asks.
    spot.pilot = 7000001;
    f.refresh();
    ASSERT_EQ(spot.clients.clients.size(), 1u);
    // Not addressed to the owner off the source of truth.
    EXPECT_EQ(spot.clients.last()->target, 0u);
}

}  // namespace

namespace {

class ObstacleRechargePriceHttpTest : public ObstacleServicesFixture
{
protected:
    void SetUp() override
    {
        ObstacleServicesFixture::SetUp();
        // The first question is addressed to the owner, so the owner's doid must lead to this
        // host.
        homeHere(7000001);
        serve(&product, u"Product");
        // Each command answers as the product service does.
        product.reply = [](const FakeServiceCall& call) {
            FakeAvManService::Reply r;
            if (call.command == u"getprimaryconsumable")
                r.text = u"<Answer><ConsumablePid>88</ConsumablePid></Answer>";
            else if (call.command == u"getproductedprops")
                r.text = u"<Answer><r><c>a</c><c>b</c><c>7</c></r></Answer>";
            else
                r.text = u"<Answer><Price>25</Price></Answer>";
            return r;
        };
    }

    FakeAvManService product{u"Product"};
};

TEST_F(ObstacleRechargePriceHttpTest, TheChainOverTheProductService)
{
    TestLogCapture log;
    Spot spot;
    ObstacleRechargePriceFetcherUserOverHttp user(&spot, clients);
    // Declared after the spot and the user, so it is destroyed before them.
    ObstacleRechargePriceFetcher f(&user);
    f.refresh();
    // The price is the last thing learned, so once it is known all three calls have been recorded.
    ASSERT_TRUE(pollUntil([&] { return f.known(); }));
    EXPECT_EQ(f.consumable(), 88u);
    EXPECT_EQ(f.lotSize(), 7u);
    EXPECT_EQ(f.pricePerLot(), 25u);
    ASSERT_EQ(product.calls.size(), 3u);
    EXPECT_EQ(product.calls[0].command, u"getprimaryconsumable");
    EXPECT_EQ(Value(product.calls[0], u"ConsumerPid"), u"5150");
    EXPECT_EQ(product.calls[1].command, u"getproductedprops");
    EXPECT_EQ(Value(product.calls[1], u"ProductId"), u"88");
    EXPECT_EQ(product.calls[2].command, u"getproducts");
    EXPECT_EQ(Value(product.calls[2], u"ProductId"), u"88");
}

}  // namespace
