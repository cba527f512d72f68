/*
 * Runs a product brain and carries its danimands out to the world and back in to the components.
 * The first setDoid creates the brain, and step initialises it once the root is ready, then lets
 * it leave danimands in outgoing_, which goes out as one record. Records that come back through
 * receiveDanim wait in log_ under their step until danimandsFor or hasDanimands looks them up from
 * the current call context. Sensing is cached between refreshes, and a deletion request stops
 * further stepping while its retry timer runs. The helper's methods at the end hold no state of
 * their own and forward to the world or the brain.
 */
#include "Animob/AnimobBrain1.h"

#include "Animob/AnimobSimulatorRoot.h"
#include "Av3/PixHumanoid.h"
#include "DallocClient/PoxDallocMan1.h"
#include "Dira/PoxSubthobMan.h"
#include "Dob/DobFunctions.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixAnimal.h"
#include "LogApi/Log.h"
#include "TimeApi/WobClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "ZamtaRequestApi/Request.h"

#include <cstring>
#include <new>

namespace {

LogFacilityHandle sLog(u"Animal");

// The danimand record's selector.
constexpr u32 DanimandCode = 32;

} // namespace

// The deletion request's answer is not read; the pointer is forgotten once the request ends.
// Each request has its own: the request is gone when either outcome arrives.
struct AnimobBrain1::Ignorer final : PixRequester
{
    void onRequestComplete() override { forget(); }
    void onRequestError(int, const WChar*) override { forget(); }
    void forget()
    {
        // Leaves the owner's list before the delete, so the brain's destructor can't cancel a
        // request that has ended. Nothing of this object may be touched after the delete.
        std::erase(owner->requests_, this);
        delete this;
    }
    AnimobBrain1* owner = nullptr;
    PixTaskRequest* request = nullptr;
};

AnimobBrain1::AnimobBrain1(PixAnimobComponentRoot* context, PixAnimobBrainWorld* world)
    : context_(context), world_(world), log_(sizeof(AnimobBrain1Danim))
{
}

AnimobBrain1::~AnimobBrain1()
{
    // The queue holds a pointer to this handler, so a pending retry must be taken out before the
    // brain goes.
    if (queue_ && timer_ != EventIdNull)
        queue_->removeEvent(timer_);
    // A cancel tells the receiver nothing.
    for (Ignorer* out : requests_)
    {
        // Since cancelling calls neither outcome, forget does not run: the receiver is deleted
        // here, and requests_ does not change under the loop.
        out->request->cancelRequest();
        delete out;
    }
    // The product brain was given the helper, so it is released while the helper still exists.
    if (product_)
        product_->release();
    delete helper_;
}

void AnimobBrain1::setDoid(u64 doid)
{
    // A later call changes the doid but keeps the existing product brain. If none could be made,
    // the next call tries again.
    doid_ = doid;
    if (product_)
        return;
    // Set before preinitialize, which can already choose another radius through the helper;
    // setting it afterwards would undo that choice.
    radius_ = AnimobBrainDefaultSensingRadius;
    product_ = world_->newProductBrain();
    if (!product_)
        return;
    helper_ = new (std::nothrow) AnimobBrainHelper(this, world_);
    product_->setHelper(helper_);
    u32 kind = 0;
    s64 step = 0;
    // Kind and step of the surrounding context are carried over, so that only the method name
    // differs during the call.
    context_->callContext(&kind, &step);
    context_->pushCallContext("preinitialize", kind, step);
    product_->preinitialize();
    context_->popCallContext();
}

void AnimobBrain1::setEnvironment(PixEnvironment* environment)
{
    log_.setEnvironment(environment);
}

void AnimobBrain1::startOperating(PixRovivStateMan* stateMan, PixDallocMan* dalloc, PiEventQueue* queue)
{
    log_.setSink(stateMan);
    dalloc_ = dalloc;
    queue_ = queue;
}

bool AnimobBrain1::step()
{
    // Comes before the source of truth test below, so the product brain is initialised on the
    // other copies too, though it is not stepped there.
    if (product_ && !initialised_ && world_->rootReady())
    {
        u32 kind = 0;
        s64 step = 0;
        context_->callContext(&kind, &step);
        context_->pushCallContext("initialize", kind, step);
        product_->initialize();
        context_->popCallContext();
        initialised_ = true;
    }
    // A requested deletion or a running retry timer keeps the product brain from being stepped, so
    // a dying object sends no more danimands.
    if (diraType_ != 1 || !initialised_ || deletionRequested_ || timer_ != EventIdNull || !world_->rootActive())
        return true;
    const WobClock* clock = world_->clock();
    const s64 base = clock ? clock->currentStepNumber + clock->uiLead : 0;
    outgoing_ = AnimobBrain1Danim{};
    // The component number sits above the low byte: for component 3 the code is 768 + 32 = 800,
    // and receiveDanim finds 32 again in 800 & 0xFF.
    outgoing_.code = daspPrefix_ + DanimandCode;
    // The record is meant for the step after the led clock step, and just 12 bits of it travel:
    // base 5000 gives 5001 & 0xFFF = 905.
    outgoing_.danimand.step = static_cast<u32>((base + 1) & 0xFFF);
    outgoing_.danimand.numDanimands = 0;
    // Taken before the product brain steps, because the helper's stepValue answers this field
    // during that step.
    stepValue_ = world_->rootStepValue(world_->rootCurrentStep());
    context_->pushCallContext("step", 1, 0);
    // addDanimand accepts entries only while this is set, so a call from initialize or from an
    // event can't change outgoing_.
    collecting_ = true;
    product_->step();
    collecting_ = false;
    context_->popCallContext();
    if (outgoing_.danimand.numDanimands != 0)
        world_->sendDanim(outgoing_);
    return true;
}

bool AnimobBrain1::addDanimand(const AnimobDanimand& danimand)
{
    // The count is tested before the write, so the sixteenth danimand is refused and the first 15
    // stay as they are.
    if (!collecting_ || outgoing_.danimand.numDanimands >= AnimobBrainMaxDanimands)
        return false;
    outgoing_.danimand.danimands[outgoing_.danimand.numDanimands++] = danimand;
    return true;
}

void AnimobBrain1::receiveDanim(const AnimobBrain1Danim& record)
{
    // Compares the selector alone, whatever the component number. The count is checked here
    // because danimandsFor later loops up to it over the fixed array.
    if ((record.code & 0xFF) != DanimandCode || record.danimand.numDanimands > AnimobBrainMaxDanimands)
        return;
    WobClock* clock = world_->clock();
    const u64 now = clock ? static_cast<u64>(clock->currentStepNumber) : 0;
    // Restores the full step from its 12 bits with the current step as reference; without a clock
    // the reference is 0.
    const s64 step = static_cast<s64>(DobExpandStepNumber(record.danimand.step & 0xFFF, now));
    // Only a step still to come can take effect.
    if (step <= static_cast<s64>(now))
        return;
    if (clock)
        log_.setClock(clock);
    log_.addDanim(step, 0, &record, sizeof record);
}

const AnimobBrain1Danim* AnimobBrain1::entryForContext()
{
    u32 kind = 0;
    s64 step = 0;
    if (!context_->callContext(&kind, &step) || kind != 2)
        return nullptr;
    // An event's context holds the event step minus 1, so the 1 is added back: context step 99
    // reads the record logged for step 100. Under another kind of context there is no entry.
    return static_cast<const AnimobBrain1Danim*>(log_.danimAtStep(step + 1));
}

u32 AnimobBrain1::danimandsFor(u32 id, AnimobDanimandItem* out, u32 max)
{
    const AnimobBrain1Danim* entry = entryForContext();
    if (!entry || !out)
        return 0;
    u32 n = 0;
    // Entries for other components are skipped without using up room; once max items are written,
    // the remaining matches are left out.
    for (u32 i = 0; i < entry->danimand.numDanimands && n < max; ++i)
    {
        const AnimobDanimand& d = entry->danimand.danimands[i];
        if (d.id != id)
            continue;
        AnimobDanimandItem& item = out[n++];
        item.id = d.id;
        item.kind = d.kind;
        item.state = d.state;
        item.parameterType = d.parameter.type;
        item.duration = d.duration;
        // The parameter is widened by type. An integer of -1 passes through u32 and arrives as
        // 4294967295, not sign-extended; a type 3 value keeps its bit pattern instead of being
        // converted; an unknown type gives 0.
        switch (d.parameter.type)
        {
        case 1: item.parameter = static_cast<u8>(d.parameter.boolean); break;
        case 2: item.parameter = static_cast<u32>(d.parameter.integer); break;
        case 3: static_assert(sizeof(double) == sizeof(u64)); std::memcpy(&item.parameter, &d.parameter.fixed, 8); break;
        case 4: item.parameter = d.parameter.doid; break;
        default: item.parameter = 0; break;
        }
    }
    return n;
}

bool AnimobBrain1::hasDanimands()
{
    // Looks at the whole record, so it can be true while danimandsFor finds nothing for a given
    // component.
    const AnimobBrain1Danim* entry = entryForContext();
    return entry && entry->danimand.numDanimands != 0;
}

const AnimobSensing& AnimobBrain1::nearbyObjects(s64 step)
{
    // While held, the counts are emptied but lastSensing_ stays, so after a release the empty
    // lists last until the refresh interval has run out.
    if (world_->heldAt(step))
    {
        sensing_.humanoidCount = 0;
        sensing_.animalCount = 0;
        sensing_.sensibleCount = 0;
        return sensing_;
    }
    // Unsigned, so that an earlier step refreshes.
    if (static_cast<u64>(step) - lastSensing_ < AnimobBrainSensingInterval)
        return sensing_;
    // With a last refresh at 100, step 104 still gets the old lists and 105 refreshes; step 99
    // wraps to a huge difference and refreshes too. The step is noted before the search, so a
    // missing directory or iterator is not tried again until the interval has passed.
    lastSensing_ = static_cast<u64>(step);
    sensing_ = AnimobSensing{};
    PixWobPresenceDirectory* directory = world_->presenceDirectory();
    PixWobPresenceIterator* it = directory ? directory->presencesInSphere(world_->massPosition(), radius_) : nullptr;
    if (!it)
        return sensing_;
    AnimobSensing& s = sensing_;
    const StringId& humanoid = InterfaceStringId<PixHumanoid>();
    const StringId& animal = InterfaceStringId<PixAnimal>();
    const StringId& sensible = InterfaceStringId<PixAnimobSensible>();
    while (PiWobPresence* p = it->nextPresence())
    {
        const u64 doid = p->presenceDoid();
        if (doid == doid_)
            continue;
        // Lists fill in the iterator's order, not by distance. A full list is passed over without
        // a query, so a presence may still land in a later one.
        if (s.humanoidCount < AnimobBrainSensedPerList && p->presenceQueryInterface(humanoid, 0))
            s.humanoids[s.humanoidCount++] = doid;
        else if (auto* a = s.animalCount < AnimobBrainSensedPerList
                               ? static_cast<PixAnimal*>(p->presenceQueryInterface(animal, 0))
                               : nullptr;
                 a && a->animalKind() != 0)
            s.animals[s.animalCount++] = AnimobSensedAnimal{doid, a->animalKind()};
        else if (auto* o = s.sensibleCount < AnimobBrainSensedPerList
                               ? static_cast<PixAnimobSensible*>(p->presenceQueryInterface(sensible, 0))
                               : nullptr;
                 o && o->sensibleKind() != 0 && p->presenceCurrentStep() != 0)
        {
            // The entry is filled in place but counted only once its position is known; otherwise
            // the slot is cleared and the next sensible object reuses it.
            AnimobSensedObject& e = s.sensibles[s.sensibleCount];
            e = AnimobSensedObject{doid, o->sensibleKind(), o->sensibleValue(), Triple(0, 0, 0)};
            if (o->sensiblePositionAt(p->presenceCurrentStep(), &e.position))
                ++s.sensibleCount;
            else
                e = AnimobSensedObject{};
        }
        if (s.humanoidCount == AnimobBrainSensedPerList && s.animalCount == AnimobBrainSensedPerList
            && s.sensibleCount == AnimobBrainSensedPerList)
            break;
    }
    // Reached after the early break as well, so the iterator is released on both ways out of the
    // loop.
    it->releaseIterator();
    return sensing_;
}

void AnimobBrain1::requestDeletion()
{
    if (diraType_ != 1)
    {
        ZLOG(sLog, 4, u"AnimobBrain1: doid %llu, only the source of truth asks for the deletion\n",
             static_cast<unsigned long long>(doid_));
        return;
    }
    Ignorer* out = nullptr;
    if (!dalloc_)
    {
        ZLOG(sLog, 4, u"AnimobBrain1: doid %llu, no allocation service client for the deletion\n",
             static_cast<unsigned long long>(doid_));
    }
    else
    {
        // Requests still out end on their own (or with the brain part); the answer is not read.
        out = new Ignorer;
        out->owner = this;
        out->request = dalloc_->newDeleteOidRequest(doid_, true);
        out->request->setRequester(out);
        requests_.push_back(out);
    }
    // Armed even when there was no client to ask, so the deletion is tried again later; without a
    // queue there is no retry.
    if (queue_)
        timer_ = queue_->addEventWithDelay(this, AnimobBrainDeletionRetrySeconds);
    deletionRequested_ = true;
    // Started last, when the receiver is listed and the flags are set: an answer may delete the
    // receiver, so it is not touched after this call.
    if (out)
        out->request->startRequest();
}

void AnimobBrain1::onEvent(unsigned)
{
    // The event has fired, so its id is dropped first. If this copy is no longer the source of
    // truth, requestDeletion returns early and both fields stay cleared.
    timer_ = EventIdNull;
    deletionRequested_ = false;
    requestDeletion();
}

Name AnimobBrain1::name()
{
    return Name(u"AnimobBrain");
}

u64 AnimobBrainHelper::contentId()
{
    return world_->services()->contentId();
}

Triple AnimobBrainHelper::position()
{
    return world_->massPosition();
}

FastOri AnimobBrainHelper::orientation()
{
    return world_->massOrientation();
}

const char16_t* AnimobBrainHelper::configString(const char16_t* key, const char16_t* fallback)
{
    return world_->services()->configString(key, fallback);
}

double AnimobBrainHelper::configDouble(const char16_t* key, double fallback)
{
    return world_->services()->configDouble(key, fallback);
}

s32 AnimobBrainHelper::configInteger(const char16_t* key, s32 fallback)
{
    return world_->services()->configInteger(key, fallback);
}

u32 AnimobBrainHelper::attachmentStatus()
{
    return world_->services()->attachmentStatus(world_->rootCurrentStep());
}

u64 AnimobBrainHelper::attachedDoid()
{
    return world_->services()->attachedDoid(world_->rootCurrentStep());
}

void AnimobBrainHelper::grabCommand(u64 doid, bool flag)
{
    world_->services()->grabCommand(doid, flag);
}

u64 AnimobBrainHelper::focusTarget(double* age)
{
    PixAnimalFocusControl* f = world_->focus();
    return f ? f->focusTarget(age, nullptr) : 0;
}

bool AnimobBrainHelper::hasFocusPosition()
{
    Triple p;
    // 0 means that a position was found; a missing controller makes focusPosition answer 1, hence
    // false here.
    return focusPosition(&p) == 0;
}

int AnimobBrainHelper::focusPosition(Triple* out)
{
    PixAnimalFocusControl* f = world_->focus();
    return f ? f->focusPosition(out) : 1;
}

int AnimobBrainHelper::focusHeading(double* out)
{
    PixAnimalFocusControl* f = world_->focus();
    return f ? f->focusHeading(out) : 1;
}

double AnimobBrainHelper::focusSpeed()
{
    // Stays 0.0 when there is no controller to fill it.
    double speed = 0.0;
    if (PixAnimalFocusControl* f = world_->focus())
        f->focusSpeed(&speed);
    return speed;
}

const AnimobSensing& AnimobBrainHelper::nearbyObjects()
{
    return brain_->nearbyObjects(world_->rootCurrentStep());
}

s64 AnimobBrainHelper::currentStep()
{
    return world_->rootCurrentStep();
}

u32 AnimobBrainHelper::randomInteger()
{
    return world_->services()->randomInteger();
}

double AnimobBrainHelper::randomUnit()
{
    return world_->services()->randomUnit();
}
