// The brain part of an animated object: hosts the product's brain (initialised once the root is
// ready, stepped only on the source of truth) behind a helper table, sends the danimands the
// product brain leaves during its step as one record per step, keeps the received ones in a
// ten-step log from which the component manager's components read theirs, senses the avatars,
// animals and sensible objects nearby, and asks the object allocation service to delete the
// object (again every 300 s while it lives).
//
//     AnimobBrain1 brain(&root, &world);      // root: call context; world: root, mass, content
//     brain.setDoid(doid);                    // makes the product brain
//     brain.startOperating(stateMan, dalloc, queue);
//     brain.step();                           // every step
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobRootDasp.h"
#include "EventApi/PiEventQueue.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivDanimLog.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class AnimobBrainHelper;
class PixAnimalFocusControl;
class PixAnimalSimRoot;
class PixEnvironment;
class PixTaskRequest;
class PixRovivStateMan;
class PixWobPresenceDirectory;
class PixDallocMan;
class WobClock;

constexpr u32 AnimobBrainMaxDanimands = 15;
// Entries of each sensed list.
constexpr u32 AnimobBrainSensedPerList = 3;
// Steps between two refreshes of the sensed lists.
constexpr u64 AnimobBrainSensingInterval = 5;
constexpr double AnimobBrainDefaultSensingRadius = 5.0;
// Seconds between two deletion requests.
constexpr double AnimobBrainDeletionRetrySeconds = 300.0;

struct AnimobSensedAnimal
{
    u64 doid = 0;
    u32 kind = 0;
};

struct AnimobSensedObject
{
    u64 doid = 0;
    u32 kind = 0;
    double value = 0.0;
    Triple position{0, 0, 0};
};

// What the brain senses nearby: humanoids first, then animals, then sensible objects; each
// presence goes into the first list it qualifies for.
struct AnimobSensing
{
    u64 humanoids[AnimobBrainSensedPerList] = {};
    u32 humanoidCount = 0;
    AnimobSensedAnimal animals[AnimobBrainSensedPerList];
    u32 animalCount = 0;
    AnimobSensedObject sensibles[AnimobBrainSensedPerList];
    u32 sensibleCount = 0;
};

// What the brain reaches of the root, the mass and the content provider.
class PixAnimobBrainWorld
{
public:
    // The root's brain template: the product's brain, or null.
    virtual PixAnimobProductBrain* newProductBrain() = 0;
    virtual bool rootReady() = 0;
    virtual bool rootActive() = 0;
    virtual s64 rootCurrentStep() = 0;
    // The value the root computes for a step.
    virtual u32 rootStepValue(s64 step) = 0;
    // The grab helper holds a record for the object at the step.
    virtual bool heldAt(s64 step) = 0;
    virtual Triple massPosition() = 0;
    virtual FastOri massOrientation() = 0;
    // The content provider's world clock and presence directory (null when none).
    virtual WobClock* clock() = 0;
    virtual PixWobPresenceDirectory* presenceDirectory() = 0;
    // The content provider's danim sink; false when it refused the record.
    virtual bool sendDanim(const AnimobBrain1Danim& record) = 0;
    // The focus controller (null when none) and the root's services the helper forwards.
    virtual PixAnimalFocusControl* focus() = 0;
    virtual PixAnimalSimRoot* services() = 0;

protected:
    ~PixAnimobBrainWorld() = default;
};

class AnimobBrain1 final : private PiEventHandler
{
public:
    AnimobBrain1(PixAnimobComponentRoot* context, PixAnimobBrainWorld* world);
    ~AnimobBrain1();
    AnimobBrain1(const AnimobBrain1&) = delete;
    AnimobBrain1& operator=(const AnimobBrain1&) = delete;

    // The first doid makes the product brain and its helper and preinitialises it.
    void setDoid(u64 doid);
    u64 doid() const { return doid_; }
    void setDiraType(u32 type) { diraType_ = type; }
    void setEnvironment(PixEnvironment* environment);
    // The component number n: the brain's records carry n x 256 + their selector.
    void setDaspCode(u32 n) { daspPrefix_ = n << 8; }
    // The state log every received record makes compute its step again, the allocation service's
    // client and the event queue of the deletion retry.
    void startOperating(PixRovivStateMan* stateMan, PixDallocMan* dalloc, PiEventQueue* queue);
    PixAnimobProductBrain* productBrain() const { return product_; }
    // The product's brain once its initialize has run; null before it or without one.
    PixAnimobProductBrain* initializedProduct() const { return initialised_ ? product_ : nullptr; }
    AnimobBrainHelper* helper() const { return helper_; }

    // Every step: initialises the product brain once the root is ready; on the source of truth
    // steps it and sends the danimands it left.
    bool step();
    // Only during the product brain's step; false beyond 15 or outside it.
    bool addDanimand(const AnimobDanimand& danimand);
    // A received danimand record: kept when its step is in the future.
    void receiveDanim(const AnimobBrain1Danim& record);

    // The danimand source: under a context of kind 2, those of the entry for the context's step
    // plus 1 addressed to the component, in log order, at most max.
    u32 danimandsFor(u32 id, AnimobDanimandItem* out, u32 max);
    bool hasDanimands();

    // The sensed lists at a step, refreshed at most every 5 steps.
    const AnimobSensing& nearbyObjects(s64 step);
    void setSensingRadius(double radius) { radius_ = radius; }
    double sensingRadius() const { return radius_; }

    // Asks the allocation service to delete the object and repeats it every 300 s.
    void requestDeletion();
    bool deletionRequested() const { return deletionRequested_; }
    u32 stepValue() const { return stepValue_; }

private:
    struct Ignorer;

    const AnimobBrain1Danim* entryForContext();
    // PiEventHandler
    void onEvent(unsigned id) override;
    Name name() override;

    PixAnimobComponentRoot* context_;
    PixAnimobBrainWorld* world_;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u32 daspPrefix_ = 0;
    double radius_ = AnimobBrainDefaultSensingRadius;
    RovivDanimLog log_;
    AnimobBrain1Danim outgoing_{};
    bool collecting_ = false;
    AnimobSensing sensing_;
    u64 lastSensing_ = 0;
    PixAnimobProductBrain* product_ = nullptr;
    AnimobBrainHelper* helper_ = nullptr;
    bool initialised_ = false;
    bool deletionRequested_ = false;
    PixDallocMan* dalloc_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned timer_ = EventIdNull;
    // The deletion requests still out, each with the receiver that forgets it.
    std::vector<Ignorer*> requests_;
    u32 stepValue_ = 0;
};

// The product brain's way to the object: every operation forwards to the brain part, the root,
// the mass or the focus controller.
class AnimobBrainHelper
{
public:
    AnimobBrainHelper(AnimobBrain1* brain, PixAnimobBrainWorld* world) : brain_(brain), world_(world) {}

    u64 contentId();
    Triple position();
    FastOri orientation();
    const char16_t* configString(const char16_t* key, const char16_t* fallback);
    double configDouble(const char16_t* key, double fallback);
    s32 configInteger(const char16_t* key, s32 fallback);
    u32 attachmentStatus();
    u64 attachedDoid();
    void grabCommand(u64 doid, bool flag);
    u32 stepValue() { return brain_->stepValue(); }
    // The focus controller's answers; a missing controller answers no focus.
    u64 focusTarget(double* age);
    bool hasFocusPosition();
    int focusPosition(Triple* out);
    int focusHeading(double* out);
    double focusSpeed();
    const AnimobSensing& nearbyObjects();
    void setSensingRadius(double radius) { brain_->setSensingRadius(radius); }
    void requestDeletion() { brain_->requestDeletion(); }
    s64 currentStep();
    u32 randomInteger();
    double randomUnit();
    // Leaves a danimand for this step's record.
    bool addDanimand(const AnimobDanimand& danimand) { return brain_->addDanimand(danimand); }

private:
    AnimobBrain1* brain_;
    PixAnimobBrainWorld* world_;
};
