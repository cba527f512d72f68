// The animated object's root answering the world about who rides, drives, carries and possesses
// it: whether it may be grabbed or dropped, its grab events, the carry transform, the pilot
// sources, the possessor, whether it is in use, its control state, its pilot input by step, the
// paint hits it takes, the two reach tests the framework parts ask before an avatar interacts, and
// the vehicle controls a game logic uses (placements kept until the root's step applies them).
//
//     AnimobRootFaces faces(&side, &context);
//     faces.mayBeGrabbed(step, carrier);    // the grab helper's question
//     faces.near(doid, position, &distance);
#pragma once

#include "Animob/AnimobComponentManager.h"
#include "Dswob/DswobGrabHelper.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "HostApi/PixWobHostFaces.h"
#include "HostApi/PixPaintgunTarget.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/RovivPushToPullTemplateHelper.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixActivityZone;
class PiWobCarrier;
class PiWobPresence;
class PixMarshaller;

// The privilege that lets an avatar grab an object only its owner may carry.
constexpr u32 AnimobCarryPrivilegeBit = 1u << 20;
// The privileges word's bit that lets an avatar ride (move).
constexpr u32 AnimobRidePrivilegeBit = 1u << 2;
// The reach of the near test (a squared distance) and of the contact test.
constexpr double AnimobNearSquaredDistance = 128.0;
constexpr double AnimobContactDistance = 127.75;

// What the faces read of the root, its seats, actions, grab helper and physical mass.
class PixAnimobRootFacesSide
{
public:
    virtual u64 rootDoid() = 0;
    virtual u64 ownerDoid() = 0;
    // The configuration's vehicle-controls class name.
    virtual StringId vehicleClass() = 0;
    virtual bool carriableOnlyByOwner() = 0;
    // The physics root's current step.
    virtual s64 physicsStep() = 0;
    // The step of the root's current call.
    virtual s64 stepOfCall() = 0;

    // Seats (the driver seat's index, -1 for none) and actions; 0 for nobody.
    virtual u32 seatCount() = 0;
    virtual s32 driverSeat() = 0;
    virtual u64 seatRider(u32 seat, s64 step) = 0;
    virtual u64 seatPilotDoid(u32 seat, s64 step) = 0;
    virtual u64 seatPilotHostAddr(u32 seat, s64 step) = 0;
    virtual bool seatBusy(u32 seat) = 0;
    virtual u32 actionCount() = 0;
    virtual u64 actionUser(u32 action, s64 step) = 0;

    // The grab helper: its carry code (0 to 5), carrier and pilot sources at a step, and the
    // carried pose; every answer 0 or false without one.
    virtual bool hasGrabHelper() = 0;
    virtual u32 carryCode(s64 step) = 0;
    virtual u64 carrierDoid(s64 step) = 0;
    virtual u64 grabPilotDoid(s64 step) = 0;
    virtual u64 grabPilotHostAddr(s64 step) = 0;
    virtual bool carriedPose(s64 step, Triple* position, FastOri* orientation) = 0;

    // The physical mass and the control manager.
    virtual void massLetGo(s64 step) = 0;
    virtual void massSetState(s64 step, const Triple& position, const Triple& velocity) = 0;
    // From the step the mass follows its carrier (the grab helper's carried body).
    virtual void massFollowCarrier(s64 step) = 0;
    virtual Triple massPosition() = 0;
    virtual void controlManagerGrabbed(s64 step) = 0;
    // The simulator part's inner state (2: someone controls it) and the doid it names.
    virtual u32 simulatorInnerState(u64* doid) = 0;
    virtual u64 localPilotDoid() = 0;

    // The configuration is loaded; the activity zone where the object stands (null when none).
    virtual bool aconfLoaded() = 0;
    virtual PixActivityZone* activityZoneHere() = 0;
    // The object's name, its interface query and the configuration's grab-drop permission name.
    virtual StringId objectName() = 0;
    virtual void* rootInterface(const StringId& name, s32 index) = 0;
    virtual StringId grabDropPermission() = 0;
    // The physical mass's position and size at a step: 0 when known.
    virtual int massPositionAndSize(s64 step, Triple* position, double* size) = 0;
    // The grab helper's local state changed (the highlight, sounds and carrier's UI follow it).
    virtual void grabStateChanged(u8 state, PiWobCarrier* carrier) = 0;
    // A step's notice to the grab helper and the action helpers; a seat puts its rider off.
    virtual void grabStepNotice(s64 step) = 0;
    virtual void actionStepNotice(u32 action, s64 step) = 0;
    virtual void seatPutOff(u32 seat, s64 step) = 0;
    // Tells the avatar that the object was repossessed by its owner.
    virtual void repossessedMessage(u64 avatarDoid)
    {
        (void)avatarDoid;
    }

    // The presence of a doid in the content's doid map, or null.
    virtual PiWobPresence* presenceOf(u64 doid) = 0;
    // The mass's ball against the doid's collision tester at the current step: false without a
    // tester, outside a context of kind 0 or 1, or without contact; else the point and distance.
    virtual bool contactWith(u64 doid, Triple* point, double* distance) = 0;

    // The pilot input tunnel's entry at a step: false without a tunnel; *bits null when the entry
    // holds no input.
    virtual bool pilotTunnelEntry(s64 step, const u8** bits, u32* bitCount) = 0;

protected:
    ~PixAnimobRootFacesSide() = default;
};

// A placement a game logic asked for.
struct AnimobPendingPlacement
{
    u64 step = 0;
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
};

// Steps per minute of the idle time before the object returns to its owner's inventory.
constexpr int AnimobIdleReturnStepsPerMinute = 1800;

class AnimobRootFaces final : public PixPaintgunTarget,
                              public PixGameKitVehicleControls,
                              public PixWobAutoRepossessable,
                              public PixDswobGrabHelperUser
{
public:
    AnimobRootFaces(PixAnimobRootFacesSide* side, PixAnimobComponentRoot* context);
    ~AnimobRootFaces();
    AnimobRootFaces(const AnimobRootFaces&) = delete;
    AnimobRootFaces& operator=(const AnimobRootFaces&) = delete;

    // The grab helper's questions: nobody while a seat has a rider or an action a user; with
    // "carriableOnlyByOwner" only the owner, or (for a grab) an avatar with the carry privilege.
    bool mayBeGrabbed(s64 step, PiWobCarrier* grabber);
    bool mayBeDropped(s64 step, PiWobCarrier* grabber);
    bool freeAt(s64 step);
    // Kind 0 lets the mass go; kind 1 puts it where the carrier holds it and tells the control
    // manager; both under a call context of kind 4 at step - 1.
    void grabEvent(s64 step, int kind);
    // The hand offset applied to the carrier's pose.
    void setHandOffset(const Triple& position, const FastOri& orientation);
    void carryTransform(const Triple& position, const FastOri& orientation, Triple* outPosition,
                        FastOri* outOrientation) const;

    // Pilot sources: the driver seat's, else the grab helper's while its carry code is 2.
    u64 pilotDoid(s64 step);
    u64 pilotHostAddr(s64 step);
    // The carrier at the physics step, else the driver seat's rider.
    u64 possessorDoid();
    // At the physics step: carried (codes 1, 2), controlled, ridden or used.
    bool inUse() override;
    void setControlSelector(u32 selector) { controlSelector_ = selector; }
    u32 controlState();

    // The automatic return to the owner's inventory: in use as above; the idle time is the skill
    // reward "Zaruv idle return to inventory (minutes)" at 1800 steps a minute; postponed (true,
    // with the object's name) while the configuration is not loaded or the physics has no step, or
    // while the activity zone where the object stands lets its owner manipulate it.
    void retrieveParameters(int* rewardNumber, int* multiplier) override;
    bool postpone(s64* delaySteps, StringId* name) override;
    bool flag() override { return true; }
    void setFlag(int) override {}
    // Every rider of a seat and user of an action at the physics step is told.
    void repossessedNotice() override;

    // The product's pilot input record: its size (0: nothing kept).
    u32 registerPilotInput(PixMarshaller* marshaller, const void* defaultRecord);
    PixMarshaller* pilotInputMarshaller() const { return pilotMarshaller_; }
    // The decoded record for the step (decoded once per step), the default record when the
    // tunnel's entry holds no input, or null when nobody drives or carries the object then.
    const void* pilotInputAt(s64 step);
    u32 pilotInputDecodes() const { return decodes_; }

    // Paint hits, while enabled: a shown hit goes into the next record; a hit at a step is kept
    // by step. Each step the records swap.
    void setPaintgunEnabled(bool enabled) { paintgunEnabled_ = enabled; }
    RovivPushToPullTemplateHelper& hitsByStep() { return hitsByStep_; }
    void onPaintHit(const PaintgunHitRecord& hit) override;
    void onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit) override;
    void swapHitRecords();
    // By step: the hit kept for the step of the current call; otherwise the current record's.
    bool paintHit(bool byStep, PaintgunHitRecord* out);

    // PixGameKitVehicleControls: the driver seat's rider, the owner, the configuration's class;
    // a placement is kept for the root's next step, the other settings are kept as given.
    void setVehicleTuning(u32 v0, u32 v1, u32 v2, u32 v3, u32 v4, u32 v5, u32 v6, u32 v7, u32 v8, u32 v9, u32 v10,
                          u32 v11) override;
    void setVehicleParkingBrakeRange(u64 fromStep, u64 untilStep) override;
    void setVehicleStepRange(u64 fromStep, u64 untilStep) override;
    u64 vehicleDriver(u64 step) override;
    u64 doid() override { return side_->rootDoid(); }
    u64 vehicleOwner(u64 step) override;
    StringId getVehicleClassIndex() override { return side_->vehicleClass(); }
    u64 lastVehicleTeleportStep() override { return teleportStep_; }
    void resetVehicleTeleportWatch() override { teleportStep_ = 0; }
    void setVehiclePosOri(u64 step, const Triple& position, const FastOri& orientation) override;
    // The placement asked for since the last call (false when none); it counts as a teleport.
    bool takePendingPlacement(AnimobPendingPlacement* out);
    // The placement waiting to be taken, if any.
    const AnimobPendingPlacement* pendingPlacement() const { return hasPending_ ? &pending_ : nullptr; }
    const u32* controlWords() const { return tuning_; }

    // PixDswobGrabHelperUser: the grab helper's questions and notices. Judged at the physics step
    // while the configuration is loaded (else 0); taken from the world is a grab event of kind 1,
    // back in the world one of kind 0; both permissions are the configuration's grab-drop name.
    char* name(char* buffer, u32 length) override;
    void* queryInterface(const StringId& name, s32 index) override { return side_->rootInterface(name, index); }
    s64 actionStep() override;
    s64 presentationStep() override { return side_->physicsStep(); }
    s64 danimHoldStep() override { return side_->physicsStep(); }
    void updateObject() override {}
    bool mayPickUp(s64 step, PiWobCarrier* carrier) override { return mayBeGrabbed(step, carrier); }
    bool mayDrop(s64 step, PiWobCarrier* carrier) override { return mayBeDropped(step, carrier); }
    bool mayPutAway(s64 step, PiWobCarrier*) override { return freeAt(step); }
    bool mayTakeToHand(s64 step, PiWobCarrier*) override { return freeAt(step); }
    bool dropPositionKnown(s64) override { return false; }
    void forcedIntoPossessions(s64, u64) override {}
    void transitionEvent(s64 step, int event, u64 carrierDoid) override;
    void localStateChanged(u8 localState, PiWobCarrier* localCarrier, bool effectsSkipped) override;
    void adjustCarriedPose(const Triple& position, const FastOri& orientation, Triple* outPosition,
                           FastOri* outOrientation) override
    {
        carryTransform(position, orientation, outPosition, outOrientation);
    }
    int positionAndSize(s64 step, Triple* position, double* size) override
    {
        return side_->massPositionAndSize(step, position, size);
    }
    StringId carryPrivilegeName() override { return side_->grabDropPermission(); }
    StringId dropPrivilegeName() override { return side_->grabDropPermission(); }

    // The physics state's notice of a step: the grab helper hears it; a rider the source of truth
    // found without the privilege (violator, 0 for none) is put off the seats it rode the step
    // before; every seat is asked for its rider and every action helper hears the notice.
    void stepNotice(s64 step, u64 violator);
    bool stepNotified() const { return stepNotified_; }

    // The reach tests: 0 when allowed, 1 when refused.
    int objectCheck(u64 doid, const Triple* position);
    int near(u64 doid, const Triple& position, double* distance);
    int withinContact(u64 doid, Triple* point, double* distance);

private:
    struct HitSlot
    {
        bool present = false;
        PaintgunHitRecord hit;
    };

    bool carriedNow();
    bool ownerRule(PiWobCarrier* grabber, bool privileged);

    PixAnimobRootFacesSide* side_;
    PixAnimobComponentRoot* context_;
    Triple handPosition_{0, 0, 0};
    FastOri handOrientation_ = FastOri::identity();
    u32 controlSelector_ = 0;
    PixMarshaller* pilotMarshaller_ = nullptr;
    std::vector<u8> pilotDefault_;
    std::vector<u8> pilotDecoded_;
    s64 decodedStep_ = 0;
    bool decodedValid_ = false;
    u32 decodes_ = 0;
    bool paintgunEnabled_ = false;
    HitSlot slots_[2];
    HitSlot* current_ = &slots_[0];
    HitSlot* next_ = &slots_[1];
    RovivPushToPullTemplateHelper hitsByStep_{sizeof(PaintgunHitRecord)};
    u32 tuning_[12] = {};
    u64 brakeFrom_ = 0, brakeUntil_ = 0, stepFrom_ = 0, stepUntil_ = 0;
    bool hasPending_ = false;
    AnimobPendingPlacement pending_;
    u64 teleportStep_ = 0;
    bool stepNotified_ = false;
};
