/*
 * Fetches a recharge price through a chain of three requests, each needing the answer before it:
 * the consumable's product id, then its lot size, then its price. refresh() starts the chain; each
 * good answer stores its value, moves state_ on and calls ask() again, which picks the command
 * from state_. pending_ holds the single request in flight, and callbacks for any other request
 * are ignored. nextFetch_ is just a step number for the user of this class to read: no timer here
 * calls refresh() again.
 */
#include "Obstacle/ObstacleRechargePriceFetcher.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "Obstacle/ObstacleTexts.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaRequestApi/Request.h"

namespace {

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

// Turns the seconds below into steps: a retry after 300 seconds is 9000 steps, a known price lasts
// 18000 seconds or 540000 steps.
constexpr s64 kStepsPerSecond = 30;
constexpr s64 kRetrySeconds = 300;
constexpr s64 kCloneCheckSeconds = 10;
constexpr s64 kKnownSeconds = 18000;

// Null for a null root, a missing tag or an element without a value, so callers test one pointer
// for all three.
const PiXmlValue* ValueOf(PoXmlElement* root, const WChar* tag)
{
    PoXmlElement* e = root != nullptr ? root->nthTagElement(tag, 0) : nullptr;
    return e != nullptr ? e->value() : nullptr;
}

}  // namespace

ObstacleRechargePriceFetcher::~ObstacleRechargePriceFetcher()
{
    cancelPending();
}

void ObstacleRechargePriceFetcher::cancelPending()
{
    if (pending_ != nullptr) {
        pending_->cancelRequest();
        pending_ = nullptr;
    }
}

void ObstacleRechargePriceFetcher::refresh()
{
    // A chain still running is dropped here, so its late answers no longer match pending_.
    cancelPending();
    pilot_ = user_->pricePilotDoid();
    const s64 now = user_->priceNow();
    // Nothing is sent in this case; the pilot is compared again at the next refresh(), due 10 * 30
    // = 300 steps from now.
    if (pilot_ != user_->priceOwnerDoid() && user_->priceIsClone()) {
        nextFetch_ = now + kCloneCheckSeconds * kStepsPerSecond;
        return;
    }
    ObstacleLog(4, u"Obstacle-%llu: fetching price information\n", Ull(user_->priceObstacleDoid()));
    // Set before asking, because some endings below do not go through fail() and rely on this
    // time. With now at 1000 it becomes 10000.
    nextFetch_ = now + kRetrySeconds * kStepsPerSecond;
    state_ = AskingConsumable;
    ask();
}

void ObstacleRechargePriceFetcher::ask()
{
    PoxAvManClientFactory* factory = user_->priceRequestFactory();
    if (factory == nullptr)
        return;
    PixAvManClient* c = factory->newAvManClient(__FILE__, __LINE__);
    c->setXmlUser(this);
    // Only the source of truth addresses the request to the owner; elsewhere the client keeps the
    // address it was made with.
    if (user_->priceOnSourceOfTruth())
        c->setAvManDoid(user_->priceOwnerDoid());
    c->setService(u"Product");
    PoxHttpQuery* q = c->httpQuery();
    switch (state_) {
    case AskingConsumable:
        c->setCommand(u"getprimaryconsumable");
        q->setNumericValue(u"ConsumerPid", user_->priceProductId(), true);
        break;
    case AskingLotSize:
        c->setCommand(u"getproductedprops");
        q->setNumericValue(u"ProductId", consumable_, true);
        break;
    // This is AskingPrice, as ask() is called in the three asking states only.
    default:
        c->setCommand(u"getproducts");
        q->setNumericValue(u"ProductId", consumable_, true);
        break;
    }
    pending_ = c->avManClientRequest();
    // pending_ is already set here, so an answer delivered from within startRequest() would still
    // be recognised.
    pending_->startRequest();
}

// Ends the chain and books a retry. The log comes before the reset so that it shows the step that
// failed. known_ and pricePerLot_ keep their values, so an earlier price stays readable.
void ObstacleRechargePriceFetcher::fail(const WChar* text)
{
    ObstacleLog(3, u"Obstacle %llu: failed to fetch recharge price information (state %d): %s\n",
                Ull(user_->priceObstacleDoid()), static_cast<int>(state_), text != nullptr ? text : u"");
    nextFetch_ = user_->priceNow() + kRetrySeconds * kStepsPerSecond;
    state_ = Idle;
}

void ObstacleRechargePriceFetcher::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request != pending_)
        return;
    // Cleared before the switch because ask() stores the next request here; clearing it afterwards
    // would lose that one.
    pending_ = nullptr;
    const u64 doid = user_->priceObstacleDoid();
    // A reply that arrives normally but carries an "Error" element ends the chain at whichever
    // step it is.
    if (const PiXmlValue* error = ValueOf(root, u"Error")) {
        fail(error->stringValue());
        return;
    }
    switch (state_) {
    case AskingConsumable: {
        const PiXmlValue* v = ValueOf(root, u"ConsumablePid");
        if (v == nullptr) {
            fail(u"");
            return;
        }
        consumable_ = v->uint64Value();
        ObstacleLog(4, u"Obstacle %llu: consumable pid is %llu\n", Ull(doid), Ull(consumable_));
        state_ = AskingLotSize;
        ask();
        return;
    }
    case AskingLotSize: {
        // The lot size is read from the first "r" element, in its third "c" child (index 2). If
        // either is missing the chain ends without fail(), and the retry time from refresh()
        // stands.
        PoXmlElement* r = root != nullptr ? root->nthTagElement(u"r", 0) : nullptr;
        if (r == nullptr) {
            ObstacleLog(3, u"tag=3df3eb2f Obstacle %llu: consumable product %llu missing 'r' tag\n", Ull(doid),
                        Ull(consumable_));
            state_ = Idle;
            return;
        }
        PoXmlElement* c = r->nthTagElement(u"c", 2);
        if (c == nullptr || c->value() == nullptr) {
            ObstacleLog(3, u"tag=4eb441e2 Obstacle %llu: consumable product %llu missing 'c[2]' tag\n", Ull(doid),
                        Ull(consumable_));
            state_ = Idle;
            return;
        }
        lotSize_ = static_cast<u32>(c->value()->uint64Value());
        ObstacleLog(4, u"Obstacle %llu: consumable lotSize is %d\n", Ull(doid), static_cast<int>(lotSize_));
        state_ = AskingPrice;
        ask();
        return;
    }
    case AskingPrice: {
        const PiXmlValue* v = ValueOf(root, u"Price");
        if (v == nullptr) {
            fail(u"");
            return;
        }
        pricePerLot_ = v->uint64Value();
        ObstacleLog(4, u"Obstacle %llu: consumable pricePerLot is %llu\n", Ull(doid), Ull(pricePerLot_));
        // Set only after all three answers have come in, and not cleared by later failures.
        known_ = 1;
        state_ = Idle;
        nextFetch_ = user_->priceNow() + kKnownSeconds * kStepsPerSecond;
        // Called last, so the user sees Idle and the long wait in place, and a refresh() made from
        // inside the call is not overwritten afterwards.
        user_->priceFound(lotSize_, pricePerLot_);
        return;
    }
    default:
        fail(u"invalid state");
        return;
    }
}

void ObstacleRechargePriceFetcher::onAvManClientXmlUserError(PixRequest* request, const WChar* text)
{
    if (request != pending_)
        return;
    pending_ = nullptr;
    fail(text);
}
