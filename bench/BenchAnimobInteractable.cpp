// The interaction list of an animated object with 5 seats, 4 actions and 10 product entries, built
// anew each step for an avatar that rides none of them, beside the floor: a std::vector filled with
// the same 20 entries (names, flags, slots) the list ends up holding.
#include "Animob/AnimobAconf.h"
#include "Animob/AnimobAction.h"
#include "Animob/AnimobInteractable1.h"
#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobSeat.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "TimeApi/WobClock.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u32 Seats = 5;
constexpr u32 Actions = 4;
constexpr s32 ProductEntries = 10;

// One clock shared by the object and all its helpers, so raising currentStepNumber moves them on
// together. The position plays no part in the step.
struct Clock final : WobClock
{
    s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
};

// One object shows itself as presence, rider and avatar, and answers 7 as its doid through each,
// which is the number Object::findPresence recognises.
struct Avatar final : PiWobPresence, PiWobRider, PiWobAvatar
{
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        // Casts to the face asked for before the pointer becomes void, since each base has its own
        // address within the object.
        if (name == InterfaceStringId<PiWobRider>()) return static_cast<PiWobRider*>(this);
        if (name == InterfaceStringId<PiWobAvatar>()) return static_cast<PiWobAvatar*>(this);
        return nullptr;
    }
    u64 presenceDoid() override { return 7; }
    Triple presencePosition() override { return Triple(1, 0, 1); }
    u64 riderDoid() override { return 7; }
    PiWobPresence* riderPresence() override { return this; }
    u64 doid() override { return 7; }
    PiWobPresence* avatarMainPresence() override { return this; }
};

// Supplies the product's share of the list: ten entries numbered 100 to 109. component and names
// must be set before updateInteractions runs.
struct Product final : PixAnimobProductInteractable
{
    void initialize() override {}
    void step() override {}
    void updateInteractions() override
    {
        for (s32 i = 0; i < ProductEntries; ++i)
            component->addInteraction(100 + i, 1, names[i], false);
    }
    void release() override {}
    AnimobInteractable1* component = nullptr;
    // Made once in Object's constructor, so creating the names is not part of the timed list
    // building.
    StringId names[ProductEntries];
};

// Plays every root the seats, actions, helpers and interaction component ask for. They hold
// pointers to it, so it must stay at one address for its whole life.
class Object final : public PixAnimobSeatRoot, public PixDswobPresenceLookup, public PixAnimobInteractableRoot
{
public:
    Object()
    {
        // Set before any helper or the component is created, so that all of them start from the
        // same step.
        clock.currentStepNumber = 1000;
        for (u32 i = 0; i < Seats; ++i) {
            seats.push_back(std::make_unique<AnimobSeat>(this, static_cast<s32>(i)));
            AnimobAconfSeat c;
            c.name = u"seat" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            // Only seat 0 is a driver's seat.
            c.driver = i == 0;
            c.getOnTitle = u"Sit on " + c.name;
            seats[i]->read(c);
            // Seat and helper refer to each other: the helper is built on the seat, then handed
            // back to it. Both are held by unique_ptr, so the pointers survive the vectors'
            // growth.
            helpers.push_back(std::make_unique<DswobSeatHelper>(seats[i].get(), &clock, this));
            seats[i]->setSeatHelper(helpers[i].get());
        }
        for (u32 i = 0; i < Actions; ++i) {
            actions.push_back(std::make_unique<AnimobAction>(this, static_cast<s32>(i)));
            AnimobAconfAction c;
            c.name = u"act" + std::u16string(1, static_cast<char16_t>(u'0' + i));
            actions[i]->read(c);
            actionHelpers.push_back(std::make_unique<DswobActionHelper>(actions[i].get(), &clock, this));
            actions[i]->setActionHelper(actionHelpers[i].get());
        }
        for (s32 i = 0; i < ProductEntries; ++i) {
            char16_t name[] = u"product 0";
            // Overwrites the digit at index 8, giving "product 0" to "product 9". One character is
            // all there is room for, so ProductEntries can be 10 at most.
            name[8] = static_cast<char16_t>(u'0' + i);
            product.names[i] = StringId(name);
        }
        // Has to come before startOperating and step, because the product adds its entries through
        // this pointer.
        product.component = &component;
        component.startOperating(&product);
        // Comes last, when seats, actions and product names are all in place.
        component.step();
    }

    // PixAnimobSeatRoot
    u64 seatRootDoid() override { return 0x900; }
    char* seatRootName(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "bench");
        return buffer;
    }
    void* seatRootInterface(const StringId&, s32) override { return nullptr; }
    s64 seatRootStep() override { return clock.currentStepNumber; }
    s64 seatPhysicsStep() override { return clock.currentStepNumber; }
    u32 seatGrabState(s64) override { return 0; }
    // As the root answers it: over a fixed array of its seats.
    s32 seatOfRider(u64 doid, s64 step) override
    {
        // Rebuilt on every call from the owning pointers, so that cost is part of the measured
        // time whenever the list asks for a rider's seat.
        AnimobSeat* all[Seats] = {};
        for (u32 i = 0; i < Seats; ++i) all[i] = seats[i].get();
        return AnimobSeatOfRider(all, Seats, doid, step);
    }
    bool seatAnyOccupied(s64 step) override
    {
        // A rider doid of 0 means an empty seat; the first taken seat ends the search.
        for (auto& s : seats)
            if (s->riderAt(step) != 0) return true;
        return false;
    }
    bool seatRootPose(s64, Triple* p, FastOri* o) override
    {
        *p = Triple(0, 0, 0);
        *o = FastOri::identity();
        return true;
    }
    void seatDriverCarried(s64, u64) override {}
    PixEnvironment* seatEnvironment() override { return nullptr; }
    PixCameraAdvisorManager* seatCameraAdvisors() override { return nullptr; }
    void seatCameraTaken(s32, PixCameraAdvisable*, int) override {}
    void seatCameraReleased() override {}
    void seatChatMate(u64, bool) override {}
    void seatUiSource(PiWobAvatar*) override {}
    void seatPaintHit(s32, const PaintgunHitRecord&) override {}
    void seatPaintHitAtStep(s32, u64, const PaintgunHitRecord&) override {}
    void seatSystemMessage(const WChar*) override {}
    // PixDswobPresenceLookup
    PiWobPresence* findPresence(u64 doid) override { return doid == 7 ? &avatar : nullptr; }
    // PixAnimobInteractableRoot
    s64 interactableStep() override { return clock.currentStepNumber; }
    // The same avatar that findPresence returns for doid 7, so both ways of reaching it agree.
    PiWobAvatar* localAvatar() override { return &avatar; }
    bool interactableConfigured() override { return true; }
    bool interactionsAvailable() override { return true; }
    u32 interactableSeatCount() override { return Seats; }
    AnimobSeat* interactableSeat(u32 i) override { return seats[i].get(); }
    u32 interactableActionCount() override { return Actions; }
    AnimobAction* interactableAction(u32 i) override { return actions[i].get(); }
    u64 interactableProductId() override { return 55; }
    // Differs from the avatar's doid 7, so the list is built for someone who does not own the
    // object.
    u64 interactableOwner() override { return 1; }
    bool locked() override { return false; }
    bool lockable() override { return false; }
    bool doesUnlock() override { return false; }
    bool seatOwnerOnly(u32) override { return false; }
    void requestLock(u32) override {}
    bool showAbout(u64) override { return false; }
    u64 interactableDoid() override { return 0x900; }
    bool interactableHeld() override { return false; }
    bool interactablePosition(Triple* p) override
    {
        *p = Triple(0, 0, 0);
        return true;
    }
    // Reports every doid as not found and leaves the output untouched.
    bool positionOfDoid(u64, Triple*) override { return false; }
    std::u16string interactableName() override { return u"bench"; }
    bool isTool() override { return false; }
    bool hasDriverSeat() override { return false; }
    void enterHook(const char*) override {}
    void leaveHook() override {}

    // Members are destroyed in reverse order, so the component goes first, the helpers go before
    // the seats and actions they point to, and the clock outlives them all.
    Clock clock;
    Avatar avatar;
    std::vector<std::unique_ptr<AnimobSeat>> seats;
    std::vector<std::unique_ptr<DswobSeatHelper>> helpers;
    std::vector<std::unique_ptr<AnimobAction>> actions;
    std::vector<std::unique_ptr<DswobActionHelper>> actionHelpers;
    Product product;
    // Receives this while the seats and actions are still empty, so it may not be stepped until
    // the constructor's body has filled them.
    AnimobInteractable1 component{this};
};

void BM_InteractionList(benchmark::State& state)
{
    Object object;
    for (auto _ : state) {
        // A new step each time makes the component build its list anew instead of answering for a
        // step it has already seen.
        ++object.clock.currentStepNumber;
        benchmark::DoNotOptimize(object.component.numInteractions(&object.avatar));
    }
    state.counters["entries"] = object.component.entryCount();
}
BENCHMARK(BM_InteractionList);

// Plain counterpart of a list entry, with just the name, flags and slot.
struct PlainEntry
{
    StringId name;
    u32 flags;
    s32 slot;
};

void BM_VectorFillFloor(benchmark::State& state)
{
    Object object;
    // Builds the list once, so that nthInteraction below has entries to return.
    object.component.numInteractions(&object.avatar);
    // The same names the list holds.
    std::vector<PlainEntry> source;
    // Probes slots 0 to 39 and keeps the offered ones. A list with entries beyond slot 39 would be
    // copied only in part, so raise the bound if the counts above grow that far.
    for (int i = 0; i < 40; ++i) {
        bool offered = false;
        u8 extra = 0;
        const StringId n = object.component.nthInteraction(0, i, &object.avatar, &offered, &extra);
        if (offered) source.push_back({n, 3, i});
    }
    std::vector<PlainEntry> list;
    for (auto _ : state) {
        // clear keeps the capacity, so after the first few rounds the loop times the copying of
        // entries and no allocation.
        list.clear();
        for (const PlainEntry& e : source) list.push_back(e);
        // Lets the buffer's address escape; together with ClobberMemory this forces the writes to
        // be carried out, although nothing reads them.
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
    // Should equal the entries counter of BM_InteractionList; otherwise the two times are for
    // lists of different length.
    state.counters["entries"] = static_cast<double>(source.size());
}
BENCHMARK(BM_VectorFillFloor);

}  // namespace

BENCHMARK_MAIN();
