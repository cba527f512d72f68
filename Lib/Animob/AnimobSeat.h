// One seat of an animated object: the user of its seat helper. It decides who may get on (nobody
// while the object is held, nobody who holds another of its seats), where the rider sits, and what
// getting on and off sets up for the local user: the chat mate, the seat's camera, the steering
// notice or question, the interactable's input source.
#pragma once

#include "Animob/AnimobAconf.h"
#include "Animob/AnimobAnimationHelper.h"
#include "Animob/AnimobAnimationPair.h"
#include "Animation/AnimationInstance.h"
#include "Animation/PixAnimationPoseSource.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "Camera/PixCameraAdvisor.h"
#include "Camera/PixCameraVisibilityEnsurer.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobSeatHelper.h"
#include "HostApi/PixPaintgunTarget.h"
#include "HostApi/PixWobToolAdvisor.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"
#include "ZamtaCore/StringId.h"

#include <string>

struct AnimobAconfSeat;
struct _dataDrivenSprintfHandle;
class PiWobAvatar;
class PixAnimationAssetManager;
class PixEnvironment;

// What a seat (and an action) asks of its animated object.
class PixAnimobSeatRoot
{
public:
    virtual u64 seatRootDoid() = 0;
    virtual char* seatRootName(char* buffer, u32 length) = 0;
    // The object's faces by name (the seat's own are answered first).
    virtual void* seatRootInterface(const StringId& name, s32 index) = 0;
    // The object's current simulation step and its physics root's step.
    virtual s64 seatRootStep() = 0;
    virtual s64 seatPhysicsStep() = 0;
    // The grab helper's state at step: 0 when the object is free or has no grab helper.
    virtual u32 seatGrabState(s64 step) = 0;
    // The index of the seat that the rider holds at step, -1 for none.
    virtual s32 seatOfRider(u64 riderDoid, s64 step) = 0;
    // Whether any seat of the object has a rider at step.
    virtual bool seatAnyOccupied(s64 step) = 0;
    // The object's position and orientation at step (false when unknown).
    virtual bool seatRootPose(s64 step, Triple* position, FastOri* orientation) = 0;
    // The driver was carried away at step: the mass lets go, every action and then every seat
    // ends, and the grab helper learns who carries the object.
    virtual void seatDriverCarried(s64 step, u64 doid) = 0;
    // The object's environment (cursor preferences, system messages), or null.
    virtual PixEnvironment* seatEnvironment() = 0;
    // The camera advisors of the local user's view, or null.
    virtual PixCameraAdvisorManager* seatCameraAdvisors() = 0;
    // The seat's camera took the view over (camera and view index), or let it go.
    virtual void seatCameraTaken(s32 seatIndex, PixCameraAdvisable* camera, int viewIndex) = 0;
    virtual void seatCameraReleased() = 0;
    // The rider joins (true) or leaves the local user's chat mates.
    virtual void seatChatMate(u64 doid, bool add) = 0;
    // The local rider's input reaches the object's interactable part (null: none).
    virtual void seatUiSource(PiWobAvatar* rider) = 0;
    // The local rider's object ended while seated: its input went with it and is not given back.
    virtual void seatUiSourceGone() { seatUiSource(nullptr); }
    // A paint hit on the seat, and one at a step.
    virtual void seatPaintHit(s32 seatIndex, const PaintgunHitRecord& hit) = 0;
    virtual void seatPaintHitAtStep(s32 seatIndex, u64 step, const PaintgunHitRecord& hit) = 0;
    // Posts a line on the local user's system message bar.
    virtual void seatSystemMessage(const WChar* text) = 0;
    // Runs the call inside the object's fault-isolation domain (entries from outside its step).
    virtual void seatInDomain(void (*call)(void* context), void* context) { call(context); }
    // The object's doid test: the camera leaves the object itself out of its visibility tests
    // while the local user sits in it (null: none).
    virtual PixCameraVisibilityAdvisor* seatDoidTest() { return nullptr; }
    // The presence of the object with that doid in the content, or null.
    virtual PiWobPresence* seatPresenceOfDoid(u64 doid)
    {
        (void)doid;
        return nullptr;
    }

protected:
    ~PixAnimobSeatRoot() = default;
};

// True for the object's own doid.
class AnimobDoidTest final : public PixCameraVisibilityAdvisor
{
public:
    explicit AnimobDoidTest(PixAnimobSeatRoot* root) : root_(root) {}
    bool ignoreForCameraVisibility(u64 id, bool) override { return id == root_->seatRootDoid(); }

private:
    PixAnimobSeatRoot* root_;
};

// The object's placement at each step, as the reference of its animations.
class AnimobRootPoseSource final : public PixRovivOrientedPointSource
{
public:
    explicit AnimobRootPoseSource(PixAnimobSeatRoot* root) : root_(root) {}
    void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;

private:
    PixAnimobSeatRoot* root_;
};

// A source's position and orientation at step; false (outputs untouched) without a source.
bool AnimobPlacementAt(PixRovivOrientedPointSource* source, s64 step, Triple* position, FastOri* orientation);

// Resolves the pairs for the presence's skeleton: nothing without a presence or one that names no
// skeleton-specific assets.
void AnimobResolvePairs(PiWobPresence* presence, const StringId& library, AnimobAnimationPair* first,
                        AnimobAnimationPair* second);

// What a state lends a borrowed body: where it stands (a frame, or the placement an animation
// gives it) and how it is posed (null: not at all).
class AnimobBodyDetails final : public PixDinDetails, private PixRovivPosOriContextSource
{
public:
    void set(PixRovivPosOriContextSource* frame, PixRovivOrientedPointSource* placement, PixAnimationPoseSource* pose)
    {
        frame_ = frame;
        placement_ = placement;
        pose_ = pose;
        advisor_ = nullptr;
    }
    // What the body is advised while posed (after set).
    void setAdvisor(PixHumanoidPoseAdvisor* advisor) { advisor_ = advisor; }
    PixRovivPosOriContextSource* context() { return placement_ != nullptr ? this : frame_; }
    PixAnimationPoseSource* pose() const { return pose_; }
    void* detailsQueryInterface(const StringId& name, s32 index) override;

private:
    // PixRovivPosOriContextSource over the placement
    void* queryInterface(const StringId& name, s32 index) override;
    void positionAt(Triple* out, s64 step) override;
    void orientationAt(FastOri* out, s64 step) override;
    s32 motionKindAt(s64) override { return 0; }
    bool flagAt(s64) override { return false; }

    PixRovivPosOriContextSource* frame_ = nullptr;
    PixRovivOrientedPointSource* placement_ = nullptr;
    PixAnimationPoseSource* pose_ = nullptr;
    PixHumanoidPoseAdvisor* advisor_ = nullptr;
};

// Lends the body the pair's user member: its pose where its root motion puts it, true; without
// both (the animation missing or not loaded), the fallback frame and no pose, false.
bool AnimobLendUserMember(const AnimobAnimationPair& pair, PixRovivPosOriContextSource* fallback, AnimobBodyDetails* body);

// The texts the seat shows when the local user gets on a seat that steers: a plain notice, and the
// question, a data-driven text without arguments that the root registers when the program starts.
extern const WChar* const AnimobSteeringNotice;
_dataDrivenSprintfHandle* AnimobSteeringQuestionText();

class AnimobSeat final : public PixDswobSeatHelperUser,
                         private PixCameraAdvisor,
                         private PixWobToolAdvisor,
                         private PixGuiManCursorPreferenceListener,
                         private PixPaintgunTarget,
                         private PixRovivPosOriContextSource,
                         private PiAnimationInstanceUser,
                         private PixAnimobStepSource
{
public:
    AnimobSeat(PixAnimobSeatRoot* root, s32 seatIndex);
    AnimobSeat(const AnimobSeat&) = delete;
    AnimobSeat& operator=(const AnimobSeat&) = delete;

    // The seat's settings from its configuration entry.
    void read(const AnimobAconfSeat& config);
    void setSeatHelper(DswobSeatHelper* helper) { helper_ = helper; }
    // Where the getting on and off animations are found: the asset manager and the library (the
    // object's configuration folder).
    void setAnimationLibrary(PixAnimationAssetManager* manager, const StringId& library);
    const AnimobAnimationPair& getOnAnimations() const { return getOn_; }
    const AnimobAnimationPair& getOffAnimations() const { return getOff_; }
    // The seated rider's triggers, axes and pose advice (configured from the seat's table); the
    // rider's emotion sink is attached while it sits.
    AnimobAnimationHelper& animation() { return animation_; }
    DswobSeatHelper* seatHelper() const { return helper_; }

    s32 seatIndex() const { return seatIndex_; }
    bool driver() const { return driver_; }
    bool autoKickOff() const { return autoKickOff_; }
    s32 getOnActionModeChange() const { return getOnActionModeChange_; }
    bool hasCamera() const { return hasCamera_; }
    const std::u16string& name() const { return name_; }
    const std::u16string& getOnTitle() const { return getOnTitle_; }
    const std::u16string& getOffTitle() const { return getOffTitle_; }
    const std::u16string& lockedTitle() const { return lockedTitle_; }
    const std::u16string& lockTitle() const { return lockTitle_; }
    const std::u16string& unlockTitle() const { return unlockTitle_; }
    // The menu titles as names (null when empty), made once when the seat is read.
    const StringId& getOnTitleId() const { return getOnTitleId_; }
    const StringId& getOffTitleId() const { return getOffTitleId_; }
    const StringId& lockedTitleId() const { return lockedTitleId_; }
    const StringId& lockTitleId() const { return lockTitleId_; }
    const StringId& unlockTitleId() const { return unlockTitleId_; }
    u32 allowedToolsGroups() const { return allowedToolsGroups_; }

    // The rider's doid at step, 0 for none.
    u64 riderAt(s64 step);
    // Whether the rider may emote at step: not while seated.
    bool mayEmote(s64 step);
    // Where a rider sits at step: the object's pose with the seat's offset and orientation.
    bool seatPose(s64 step, Triple* position, FastOri* orientation);

    // The faces others ask for.
    PixCameraAdvisor* cameraAdvisor() { return this; }
    PixWobToolAdvisor* toolAdvisor() { return this; }
    // The steering question's callback.
    PixGuiManCursorPreferenceListener* questionAnswer() { return this; }
    PixPaintgunTarget* paintgunTarget() { return this; }
    // The seat's frame at a step: where its rider sits and how it is turned.
    PixRovivPosOriContextSource* contextSource() { return this; }

    // PixDswobSeatHelperUser
    char* name(char* buffer, u32 length) override;
    u64 doid() override;
    void* queryInterface(const StringId& name, s32 index) override;
    s64 actionStep() override;
    s64 presentationStep() override;
    s64 danimHoldStep() override { return 0; }
    void updateObject() override {}
    bool mayGetOn(s64 step, PiWobRider* rider) override;
    bool mayGetOff(s64, PiWobRider*) override { return true; }
    void forcedOffNotice(s64, u64) override {}
    void localStateChanged(PiWobRider* rider, u8 localState, bool effectsSkipped) override;
    void transitionNotice(s64 step, u8 fromState, u8 toState, u64 riderDoid) override;
    void teleblurTarget(u8 state, s64 step, PiWobRider* rider, bool hasStart, const Triple& start, Triple* position,
                        FastOri* orientation) override;
    void stateParameters(PiWobRider* rider, u8 state, DswobStateConfig* config) override;
    bool canGetOnNow(PiWobRider*) override { return true; }
    bool menuGetOnTest(s64 step, PiWobRider* rider) override { return mayGetOn(step, rider); }
    int seatPositionAndSize(s64 step, Triple* position, double* size) override;
    void getOn(s64 step, PiWobPresence* presence) override;
    void getOff(s64 step, PiWobPresence* presence) override;

private:
    // PixCameraAdvisor
    void startControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    void stopControllingCamera(PixCameraAdvisable* camera, int viewIndex) override;
    const WChar* cameraViewName(int) override { return u"Default"; }
    // PixWobToolAdvisor
    bool toolAllowed(void*) override { return (allowedToolsGroups_ & 1u) != 0; }
    // PixGuiManCursorPreferenceListener: the steering question's answer
    void onCursorModeChanged(int) override {}
    void onCursorModeAnswered(int mode) override;
    // PixPaintgunTarget
    void onPaintHit(const PaintgunHitRecord& hit) override;
    void onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit) override;
    // PixRovivPosOriContextSource (its interface query is the seat's)
    void positionAt(Triple* out, s64 step) override;
    void orientationAt(FastOri* out, s64 step) override;
    s32 motionKindAt(s64) override { return 0; }
    bool flagAt(s64) override { return false; }
    // PiAnimationInstanceUser: the getting on and off animations follow the seat helper's states
    double currentFrame(PixAnimationInstance* instance, s64 step) override;
    int referenceMember(PixAnimationInstance* instance, s64 step, PixRovivOrientedPointSource** source) override;
    bool frameWasPlayed(PixAnimationInstance* instance, s64 step, double frame) override;

    // PixAnimobStepSource: the object's current step, the animation helper's clock
    u64 currentStep() override { return static_cast<u64>(root_->seatRootStep()); }

    // Resolves both pairs for the rider's skeleton.
    void prepareAnimations(PiWobRider* rider);
    AnimobAnimationPair& pairOf(PixAnimationInstance* instance)
    {
        return instance == getOn_.instance() ? getOn_ : getOff_;
    }

    void seated(PiWobRider* rider, PiWobAvatar* avatar);
    void leaving(bool riderGone);
    PixGuiManCursorPreferenceManager* cursorPreferences();

    PixAnimobSeatRoot* root_;
    DswobSeatHelper* helper_ = nullptr;
    s32 seatIndex_;
    bool driver_ = false;
    Triple offset_{0.0, 0.0, 0.0};
    FastOri orientation_ = FastOri::identity();
    std::u16string name_;
    std::u16string getOnTitle_, getOffTitle_, lockedTitle_, lockTitle_, unlockTitle_;
    StringId getOnTitleId_, getOffTitleId_, lockedTitleId_, lockTitleId_, unlockTitleId_;
    bool autoKickOff_ = false;
    s32 getOnActionModeChange_ = 0;
    bool hasCamera_ = false;
    std::u16string cameraName_;
    AnimobCameraTable cameraTable_;
    u32 allowedToolsGroups_ = 0;
    bool cameraRegistered_ = false;
    PixCameraVisibilityAdvisor* doidTestGiven_ = nullptr;
    bool questionAsked_ = false;
    // What seating the rider set up: its chat mate doid, the local rider's input source.
    u64 chatMate_ = 0;
    bool uiSourceGiven_ = false;
    StringId library_;
    AnimobAnimationPair getOn_, getOff_;
    AnimobRootPoseSource objectPose_{root_};
    // What getting on, getting off and sitting lend the rider's body.
    AnimobBodyDetails getOnBody_, getOffBody_, seatedBody_;
    AnimobAnimationHelper animation_;
};

// The index of the first of count seats whose rider at step is riderDoid; -1 for none, a zero step
// or a zero rider.
s32 AnimobSeatOfRider(AnimobSeat* const* seats, u32 count, u64 riderDoid, s64 step);
