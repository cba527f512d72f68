// The paid drop time of a fun spot on the obstacle: the retrieve step and the minutes left in
// its records, the owner's reminder, the drop-time messages and the recharge choices.
#include "Obstacle/Obstacle.h"

#include "ContentVp/ContentVp1.h"
#include "Dira/PixDiraAdmin.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "EventApi/PiEventQueue.h"
#include "LogApi/PixSysMesgSender.h"
#include "Obstacle/ObstacleTexts.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "UnicodeApi/StdlibU.h"

namespace {

// Gives u64 values the exact type that %llu reads from a variable argument list.
unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

constexpr u32 kTextSize = 100;
constexpr int kRefillMenuFormat = 22;

// The values are the numbers passed to ObstacleSysMesg to find a message, so they must not be
// renumbered.
enum SysMesg : int
{
    MinutesLeft = 2,
    AlmostExpired = 3,
    SomeoneElses = 4,
    RechargeConfirmation = 10,
    LimitExceeded = 11,
};

}  // namespace

// The id is cleared even when there is no queue to remove the event from, so a stale id is never
// used again.
void Obstacle::cancelReminder()
{
    if (reminderEvent_ == EventIdNull)
        return;
    if (auto* queue = cvp1_ != nullptr ? static_cast<PiEventQueue*>(cvp1_->eventQueue()) : nullptr)
        queue->removeEvent(reminderEvent_);
    reminderEvent_ = EventIdNull;
}

// The one place here that stores the paid-through step. It brings the record, the reminder event
// and the admin into line with that step; setDropMinutes and refreshPaidTime end up here too.
void Obstacle::setRetrieveStep(s64 step)
{
    FidInnerScope inside(this);
    ObstacleDaspActivobExtras& x = warehouse_.activobExtras;
    x.dropPaidThrough = static_cast<u64>(step);
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    // The old reminder goes before the new plan is looked at. The new step may need no reminder,
    // and the old one would then still fire for a time that no longer holds.
    cancelReminder();
    const ObstacleRetrievePlan plan = ObstaclePlanRetrieve(step, now);
    // Just the isSob() side schedules an event, so other copies of the obstacle do not remind the
    // owner as well.
    if (plan.reminder && isSob())
        if (auto* queue = cvp1_ != nullptr ? static_cast<PiEventQueue*>(cvp1_->eventQueue()) : nullptr)
            reminderEvent_ = queue->addEventWithDelay(&eventAdapter_, plan.reminderDelaySeconds);
    // Minutes and step are both in place before the record is posted, so one post carries a
    // matching pair.
    x.dropMinutesRemaining = plan.minutes;
    warehouse_.activobExtrasPresent = 1;
    warehouse_.postActivobExtras(&tableUser_, 1);
    ObstacleLog(4, u"Obstacle-%llu: dropMinutesRemaining set to %d; retrieve step set to %llu\n", Ull(doid_),
                static_cast<int>(plan.minutes), Ull(static_cast<u64>(step)));
    if (PixDiraAdmin* admin = ownAdmin())
        admin->setRetrieveStep(static_cast<u64>(step));
}

// Returns false with nothing stored if the minutes exceed the configured limit; exactly the limit
// is accepted. Otherwise the minutes become a step counted from now.
bool Obstacle::setDropMinutes(u32 minutes)
{
    FidInnerScope inside(this);
    const u32 limit = warehouse_.config.activobExtras.dropMinutesLimit;
    if (minutes > limit) {
        ObstacleLog(3, u"Obstacle-%llu: attempt to set dropMinutesRemaining edprop to %u, but limit is %u\n",
                    Ull(doid_), minutes, limit);
        const u32 left = minutesRemaining();
        // The message names the time that was to be added, not the total. With a limit of 120 and
        // 90 minutes left, a request for 200 reports 110. A request at or below what is left
        // reports 0 instead of wrapping round.
        sendLimitExceeded(minutes > left ? minutes - left : 0);
        return false;
    }
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    const s64 step = ObstacleSetMinutesRetrieveStep(now, minutes);
    ObstacleLog(4, u"Obstacle-%llu: drop minutes edprop set to %d; setting retrieve step to %llu\n", Ull(doid_),
                static_cast<int>(minutes), Ull(static_cast<u64>(step)));
    setRetrieveStep(step);
    return true;
}

// Works out the minutes left from the current records and stores them again through
// setDropMinutes, which also renews the retrieve step and the reminder. Does nothing when drop
// time is not limited.
void Obstacle::refreshPaidTime()
{
    FidInnerScope inside(this);
    if (!carrying()->dropTimeLimited())
        return;
    const u32 m = minutesRemaining();
    setDropMinutes(m);
    ObstacleLog(4, u"Obstacle-%llu: paid through step %llu; %d minutes remaining\n", Ull(doid_),
                Ull(warehouse_.activobExtras.dropPaidThrough), static_cast<int>(m));
}

s64 Obstacle::stepsRemaining()
{
    // Carried needs three things: the config allows it, the carriable record is present and its
    // transition step is nonzero. The presence flag is tested before the record is read.
    const bool carried = warehouse_.config.carriable && warehouse_.carriableDataPresent &&
                         warehouse_.carriableData.carriedByAfterTransitionStep != 0;
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    return ObstacleStepsRemaining(carried, warehouse_.activobExtras.dropMinutesRemaining,
                                  static_cast<s64>(warehouse_.activobExtras.dropPaidThrough), now);
}

// The shared source of the minutes left for the texts, the limit checks and the refill choices.
// carrying() is used without a test, so it must not be null here.
u32 Obstacle::minutesRemaining()
{
    ObstacleCarrying* c = carrying();
    return ObstacleMinutesRemaining(c->portableZone(), c->dropTimeLimited(), stepsRemaining());
}

void Obstacle::formatTimeLeft(WChar* out, u32 length)
{
    ObstacleFormatDuration(minutesRemaining(), out, length);
}

// Tells the owner how long the drop still lasts. A reminder is dropped unless a recharge can be
// offered, because its text needs a price.
void Obstacle::sendDropTimeMessage(bool reminder, s64 step)
{
    FidInnerScope inside(this);
    if (reminder && !canRecharge())
        return;
    PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
    if (sender == nullptr)
        return;
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    // Step 0 asks for the time left by the obstacle's own records; any other value is an absolute
    // step. At step 200, a step of 500 leaves 300, and a step of 100 leaves 0, not a negative
    // number.
    const s64 steps = step == 0 ? stepsRemaining() : (step > now ? step - now : 0);
    const ObstacleDropTimeMessage which = ObstacleDropTimeMessageFor(reminder, steps);
    _dataDrivenSysMesgHandle* handle = ObstacleSysMesg(which == ObstacleDropTimeMessage::SomeoneElses ? SomeoneElses
                                                       : which == ObstacleDropTimeMessage::MinutesLeft ? MinutesLeft
                                                                                                       : AlmostExpired);
    DataDrivenFormatter* f = sender->messageBodyFormatter(handle);
    if (f == nullptr)
        return;
    WChar time[kTextSize];
    formatTimeLeft(time, kTextSize);
    const u64 owner = warehouse_.dStatic.ownerDoid;
    f->setArg(u"minutes", static_cast<unsigned>(ObstacleDropTimeMessageMinutes(steps)));
    f->setArg(u"time", time);
    // The name can be absent or null, and the formatter then gets an empty text in its place.
    f->setArg(u"name", warehouse_.namePresent && warehouse_.name.name.chars() != nullptr ? warehouse_.name.name.chars()
                                                                                         : u"");
    f->setArg(u"doid", doid_);
    f->setArg(u"avoid", owner);
    // The price is known at this point, because canRecharge was tested at the top for reminders.
    if (reminder) {
        f->setArg(u"productId", warehouse_.dStatic.productId);
        f->setArg(u"priceForAnotherHour", rechargePrice(60));
    }
    sender->sendDataDrivenSysMesg(handle, f, owner, 0, SysMesgMessageTypeInformation);
}

// Posts the record only if the value really changes, so repeated calls cause no extra posts.
void Obstacle::setShowActivobBoundary(bool on)
{
    ObstacleDaspActivobExtras& x = warehouse_.activobExtras;
    if ((x.showActivobBoundary != 0) == on)
        return;
    x.showActivobBoundary = on ? 1 : 0;
    warehouse_.activobExtrasPresent = 1;
    warehouse_.postActivobExtras(&tableUser_, 1);
}

// Lets the price fetcher read what it needs from the obstacle and hand back the price, without
// knowing the obstacle itself. It keeps a plain pointer, so it must not outlive the obstacle;
// releaseRechargePrice deletes it.
class Obstacle::PriceUser final : public ObstacleRechargePriceUser
{
public:
    explicit PriceUser(Obstacle* o) : o_(o) {}
    u64 priceObstacleDoid() override { return o_->doid_; }
    u64 priceOwnerDoid() override { return o_->warehouse_.dStatic.ownerDoid; }
    u64 priceProductId() override { return o_->warehouse_.dStatic.productId; }
    bool priceOnSourceOfTruth() override { return o_->isSob(); }
    bool priceIsClone() override { return !o_->isSob(); }
    u64 pricePilotDoid() override { return o_->cvp1_ != nullptr ? o_->cvp1_->pilotDoid() : 0; }
    s64 priceNow() override { return o_->cvp1_ != nullptr ? o_->cvp1_->currentStepNumber() : 0; }
    PoxAvManClientFactory* priceRequestFactory() override { return o_->requestFactory(); }
    void priceFound(u32 lotSize, u64 pricePerLot) override { o_->setRechargePrice(lotSize, pricePerLot); }

private:
    Obstacle* o_;
};

// The first call that passes the test makes the fetcher and asks for the price at once. Later
// calls ask again only when the step given by nextFetchStep() is reached, so this can be polled
// freely.
void Obstacle::pollRechargePrice()
{
    // The null test of cvp1_ here is what lets the step be read directly further down.
    if (!warehouse_.config.carriable || !carrying()->dropTimeLimited() || cvp1_ == nullptr)
        return;
    if (priceFetcher_ == nullptr) {
        priceUser_ = new PriceUser(this);
        priceFetcher_ = new ObstacleRechargePriceFetcher(priceUser_);
        priceFetcher_->refresh();
        return;
    }
    if (cvp1_->currentStepNumber() >= priceFetcher_->nextFetchStep())
        priceFetcher_->refresh();
}

void Obstacle::releaseRechargePrice()
{
    // The fetcher goes first because it was given a pointer to the user. With both pointers
    // cleared, a later poll starts afresh; a price already received is kept.
    delete priceFetcher_;
    priceFetcher_ = nullptr;
    delete priceUser_;
    priceUser_ = nullptr;
}

void Obstacle::setRechargePrice(u32 lotSize, u64 pricePerLot)
{
    rechargeLotSize_ = lotSize;
    rechargePricePerLot_ = pricePerLot;
    // A separate flag is needed because a price of 0 is a real answer: it means the refill is
    // free.
    rechargePriceKnown_ = 1;
}

bool Obstacle::canRecharge()
{
    return carrying()->dropTimeLimited() && rechargePriceKnown_ != 0;
}

// The lot size and price mean something only after setRechargePrice has run, so callers check
// canRecharge first.
u64 Obstacle::rechargePrice(u32 minutes)
{
    return ObstacleRechargePrice(minutes, rechargeLotSize_, rechargePricePerLot_);
}

ObstacleRefillOption Obstacle::refillOption(u32 index)
{
    // Parsed anew each time from the server's text.
    ObstacleRefillOption parsed[ObstacleMaxRefillOptions];
    u32 count = 0;
    DataDrivenFormatter f(const_cast<_dataDrivenSprintfHandle*>(ObstacleFormat(kRefillMenuFormat)));
    WChar text[256];
    // If formatting fails the count stays 0, and the lookup below is told that there are no
    // options.
    if (f.format(text, 256) >= 0)
        count = ObstacleParseRefillOptions(text, parsed);
    return ObstacleRefillOptionAt(parsed, count, index);
}

// Returns false when there is no such choice to show, and leaves out untouched. Only the owner
// sees choices, and only once the price is known.
bool Obstacle::refillChoiceLabel(u32 index, u64 avatar, WChar* out, u32 length)
{
    if (!canRecharge() || avatar != warehouse_.dStatic.ownerDoid)
        return false;
    if (rechargePricePerLot_ == 0) {
        // A free refill needs no list of amounts, so it is a single choice at index 0.
        if (index != 0)
            return false;
        SnprintfU(out, length, u"%s", u"Refill (free)");
        return true;
    }
    const ObstacleRefillOption o = refillOption(index);
    // An option named "1 Hour" at a price of 5 reads "Add 1 Hour: 5T".
    SnprintfU(out, length, u"Add %s: %dT", o.name, static_cast<int>(rechargePrice(o.minutes)));
    return true;
}

// Adds no time itself: it works out quantity and price and sends a confirmation message that
// carries both.
void Obstacle::activateRefillChoice(u32 index)
{
    FidInnerScope inside(this);
    if (!canRecharge())
        return;
    const u32 limit = warehouse_.config.activobExtras.dropMinutesLimit;
    const u32 left = minutesRemaining();
    WChar time[ObstacleRefillNameSize];
    u64 price = 0;
    u64 quantity = 0;
    if (rechargePricePerLot_ == 0) {
        // A free refill fills up to the limit and ignores the index. With a limit of 600 and 450
        // left the quantity is 150; at or above the limit it is 0, and the method ends below
        // without a message.
        quantity = limit > left ? limit - left : 0;
        ObstacleFormatDuration(static_cast<u32>(quantity), time, kTextSize);
    } else {
        const ObstacleRefillOption o = refillOption(index);
        // The sum is made in 64 bits because two u32 values could wrap and slip under the limit.
        // With a limit of 600 and 550 left, an option of 60 minutes makes 610 and is refused,
        // while one of 50 just fits.
        if (static_cast<u64>(limit) < static_cast<u64>(left) + o.minutes) {
            sendLimitExceeded(o.minutes);
            return;
        }
        price = rechargePrice(o.minutes);
        quantity = o.minutes;
        SnprintfU(time, ObstacleRefillNameSize, u"%s", o.name);
    }
    if (quantity == 0)
        return;
    PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
    if (sender == nullptr || cvp1_ == nullptr)
        return;
    _dataDrivenSysMesgHandle* handle = ObstacleSysMesg(RechargeConfirmation);
    DataDrivenFormatter* f = sender->messageBodyFormatter(handle);
    if (f == nullptr)
        return;
    // The confirmation goes to the pilot, who made the choice, whereas the drop-time and limit
    // messages go to the owner.
    const u64 pilot = cvp1_->pilotDoid();
    f->setArg(u"avoid", pilot);
    f->setArg(u"time", time);
    f->setArg(u"price", price);
    f->setArg(u"doid", doid_);
    f->setArg(u"productId", warehouse_.dStatic.productId);
    f->setArg(u"quantity", quantity);
    sender->sendDataDrivenSysMesg(handle, f, pilot, 0, SysMesgMessageTypeInformation);
}

// The parameter is the amount that was to be added. Without an owner there is nobody to tell, so
// nothing is sent.
void Obstacle::sendLimitExceeded(u32 minutes)
{
    const u64 owner = warehouse_.dStatic.ownerDoid;
    PixSysMesgSender* sender = environment_ != nullptr ? GetSysMesgSender(environment_) : nullptr;
    if (owner == 0 || sender == nullptr)
        return;
    _dataDrivenSysMesgHandle* handle = ObstacleSysMesg(LimitExceeded);
    DataDrivenFormatter* f = sender->messageBodyFormatter(handle);
    if (f == nullptr)
        return;
    WChar limit[kTextSize], time[kTextSize], amount[kTextSize];
    // Three durations go into the text: the configured limit, the time left now and the amount
    // asked for.
    ObstacleFormatDuration(warehouse_.config.activobExtras.dropMinutesLimit, limit, kTextSize);
    formatTimeLeft(time, kTextSize);
    ObstacleFormatDuration(minutes, amount, kTextSize);
    f->setArg(u"avoid", owner);
    f->setArg(u"name", warehouse_.namePresent && warehouse_.name.name.chars() != nullptr ? warehouse_.name.name.chars()
                                                                                         : u"");
    f->setArg(u"limit", limit);
    f->setArg(u"time", time);
    f->setArg(u"amount", amount);
    f->setArg(u"doid", doid_);
    f->setArg(u"productId", warehouse_.dStatic.productId);
    sender->sendDataDrivenSysMesg(handle, f, owner, 0, SysMesgMessageTypeInformation);
}
