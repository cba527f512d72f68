// The focus controller: which other world object an animated object pays attention to (part of
// the per-step state, a component of the component manager), and what is seen of it: measured on
// the source of truth at most every 15 steps, broadcast as focus records that every copy keeps in
// a focus log, and answered from that log.
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Roviv/RovivDanimLog.h"

class PixAnimatableSkeleton;
class PixEnvironment;
class PixMarshaller;

// The component's slice: "%D%0,2u%L%L".
struct AnimobFocusState
{
    u64 doid;
    u32 kind;
    u32 duration;
    u32 age;
};

// A duration of this many steps lasts until the focus changes; the age counts up to it.
constexpr u32 AnimobFocusForever = 1800;
// Steps between two measurements on the source of truth.
constexpr s64 AnimobFocusUpdateInterval = 15;
constexpr double AnimobFocusMaxSpeed = 50.0;
// The kind of a pending focus that is none.
constexpr u32 AnimobFocusNone = 4;

// One decoded focus record as the log keeps it.
struct AnimobFocusEntry
{
    u32 inRange = 0;
    Triple delta{0, 0, 0};
    double headingX = 0.0;
    double headingY = 0.0;
    double speed = 0.0;
    bool originRecorded = false;
    Triple origin{0, 0, 0};
};

// The joints of an animatable skeleton, as the focus controller asks for them.
class PixAnimobJointSkeleton
{
public:
    // The joint's index; -1 when the skeleton has none of that name.
    virtual s32 jointIndex(const char16_t* name) = 0;
    // The joint's position and orientation; 0 on success.
    virtual int jointQuery(s32 index, Triple* position, FastOri* orientation) = 0;

protected:
    ~PixAnimobJointSkeleton() = default;
};

// What the focus controller reaches of the root, the mass and the content provider.
class PixAnimalFocusWorld
{
public:
    // The root's current step.
    virtual s64 rootCurrentStep() = 0;
    // The grab helper holds a record for the object at the step.
    virtual bool heldAt(s64 step) = 0;
    // The object holding this one at the step; 0 for none.
    virtual u64 holderAt(s64 step) = 0;
    // The target's position and orientation (false when not found) and the root's reach test.
    virtual bool targetPose(u64 doid, Triple* position, FastOri* orientation) = 0;
    virtual bool withinReach(u64 doid, const Triple& position) = 0;
    // The mass's current position.
    virtual Triple massPosition() = 0;
    // The up vector of the terrain's orientation at a position.
    virtual Triple terrainUp(const Triple& position) = 0;
    // The content provider's danim sink; false when it refused the record.
    virtual bool sendDanim(const AnimalFocusControllerDanim& record) = 0;
    // The world clock's step that 12-bit steps are widened against.
    virtual s64 clockBaseStep() = 0;
    // The skeleton of the object with that doid (the content provider's doid-to-dira map); null
    // when it has none.
    virtual PixAnimatableSkeleton* skeletonOf(u64 doid) = 0;

protected:
    ~PixAnimalFocusWorld() = default;
};

class AnimalFocusController final : public PixAnimobComponent, public PixAnimalFocusControl
{
public:
    AnimalFocusController(PixAnimobComponentRoot* context, PixAnimalFocusWorld* world);
    ~AnimalFocusController();
    AnimalFocusController(const AnimalFocusController&) = delete;
    AnimalFocusController& operator=(const AnimalFocusController&) = delete;

    // Registers "focus" with its format; keeps the index.
    void registerWith(AnimobComponentManager* manager);
    u32 componentIndex() const { return index_; }
    void setDiraType(u32 type) { diraType_ = type; }
    // The dasp code prefix: n shifted left by 8.
    void setDaspCode(u32 n) { daspPrefix_ = n << 8; }
    void setEnvironment(PixEnvironment* environment) { log_.setEnvironment(environment); }
    // Every new focus record makes the state log compute its step again.
    void setStateMan(PixRovivStateMan* stateMan) { log_.setSink(stateMan); }
    void dropInformation() { infoValid_ = false; }

    // Every step, on every copy; measures on the source of truth.
    void step();
    // A received focus record.
    void receiveDanim(const AnimalFocusControllerDanim& record);
    // The doid and kind read at the start of the last step.
    u64 lastFocus(u32* kind) const;
    // The log's entry for a step, or null.
    const AnimobFocusEntry* entryAt(s64 step) const;

    // PixAnimobComponent
    void initState(void* slice) override;
    void advance(const void*, void*, const AnimobDanimandItem*, u32) override {}
    void postStep(const void* oldSlice, void* newSlice, const AnimobDanimandItem* danimands, u32 count) override;

    // PixAnimalFocusControl: 0 when valid, 1 otherwise.
    void setFocus(u64 doid, u32 kind, double duration) override;
    u64 focusTarget(double* age, u32* kind) override;
    int focusPosition(Triple* out) override;
    int focusHeading(double* out) override;
    int focusGroundOrientation(FastOri* out) override;
    void focusSpeed(double* out) override;
    int focusSpeedValid(double* out);
    // The focus target's joint: only the joint "Head", only under a call context of kind 1. 0 on
    // success; 1 on any failure, which also forgets the cached joint.
    int focusJointPosition(const char16_t* joint, Triple* position, FastOri* orientation);

private:
    struct Pending
    {
        u64 doid = 0;
        u32 kind = AnimobFocusNone;
        u32 duration = 0;
    };
    struct Info
    {
        bool valid = false;
        Triple position{0, 0, 0};
        double heading[3] = {0, 0, 0};
        double speed = 0.0;
    };

    const AnimobFocusState* stateNow();
    const Info& information();
    void storeEntry(s64 step, const AnimobFocusEntry& entry);

    PixAnimobComponentRoot* context_;
    PixAnimalFocusWorld* world_;
    AnimobComponentManager* manager_ = nullptr;
    PixMarshaller* format_ = nullptr;
    u32 index_ = AnimobNoComponent;
    u32 diraType_ = 0;
    u32 daspPrefix_ = 0;
    RovivDanimLog log_;
    Pending pending_;
    s64 nextUpdate_ = 0;
    bool infoValid_ = false;
    s64 infoStep_ = 0;
    Info info_;
    struct JointCache
    {
        PixAnimatableSkeleton* skeleton = nullptr;
        u64 doid = 0;
        s32 joint = -1;
    } jointCache_;
    u64 trackedDoid_ = 0;
    Triple lastTarget_{0, 0, 0};
    s64 lastSampleStep_ = 0;
    u64 lastDoid_ = 0;
    u32 lastKind_ = AnimobFocusNone;
};
