// One seat of an experience: the replicated member of its index (who sits there from which
// step) turned into the same join and leave, at the same steps, on every copy.
#pragma once

#include "Animation/AnimationInstance.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Av3/PixHumanoidPoseAdvisor.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobTeleblurHelper.h"
#include "Experience/ExperienceSlotMenu.h"
#include "Experience/ExperienceSlotRelay.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixActivityFlagPositioner.h"
#include "HostApi/PiWobSeat.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivContact.h"
#include "Sui/PixSuiGoalOrientationAdvisor.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>
#include <string>

class ExperienceFramework1;
class PiWobRider;
class PixEmoticonAsset;
class PixWobUiEventManager;
class SwobVehicleUiHelper;
class WobPresenceNode;

class ExperienceSlot final : private PixDinMaster
{
public:
    static constexpr s64 JoinBlurSteps = 20;
    static constexpr s64 LeaveBlurSteps = 12;
    static constexpr s64 LeaveLeadSteps = 24;
    static constexpr s64 LeaveResendSteps = 40;
    static constexpr s64 PresenceMarginSteps = 3;
    static constexpr double RiderLostSeconds = 5.0;
    static constexpr u32 DinRequestBase = 100;
    static constexpr s32 DinPriority = 2;
    static constexpr s64 TurnResetSteps = 12;
    static constexpr s64 ReseatMoveSteps = 10;
    static constexpr int BlurNone = 0;
    static constexpr int BlurJoin = 1;
    static constexpr int BlurLeave = 2;
    static constexpr int BlurNodeMove = 3;
    // The join and leave transition.
    enum TransitionState : u32
    {
        TransitionIdle = 0,
        TransitionJoinBlur = 1,        // the join animation not yet loaded
        TransitionJoinBlurLoaded = 2,  // the join animation loaded
        TransitionJoinAnimation = 3,
        TransitionLeaveAnimation = 4,  // scheduled or playing
    };
    static constexpr s64 LeaveLeadExtraSteps = 12;
    static constexpr u32 ReferenceMemberFrames = 500;

    ExperienceSlot(ExperienceFramework1* owner, int index);
    ~ExperienceSlot();
    ExperienceSlot(const ExperienceSlot&) = delete;
    ExperienceSlot& operator=(const ExperienceSlot&) = delete;

    int index() const { return index_; }
    ExperienceFramework1* owner() const { return owner_; }
    // The slot's own faces by interface name: its presence (asked with its part id), its seat
    // (asked with 0 or below), its floating action (asked with 0) and its action menu (any; none
    // for an empty seat of a chat prop).
    void* queryInterface(const StringId& name, s32 index);
    PiWobPresence* presence() { return &presence_; }
    PiWobSeat* seat() { return &seat_; }
    // Outside chat props the seat stands in the experience's space while its pose is known.
    static constexpr double PresenceRadius = 0.5;
    static constexpr double DirectoryRadius = 1.35;
    bool presenceRegistered() const { return presenceNode_ != nullptr; }
    // While taken the seat keeps other bodies out: an upright cylinder through its world pose.
    static constexpr double CollisionHeight = 2.0;
    static constexpr double CollisionRadius = 0.35;
    static constexpr u32 CollisionClass = 4;
    PixRovivCollTester* collTester() { return &collider_; }
    // From the occupant's join step + 20 on, and after a leave up to and including its step.
    bool takenAt(s64 step) const;
    // The seat's action menu and the pilot's keys.
    ExperienceSlotMenu* menu() { return &menu_; }
    // The pilot's keys reach the menu through a vehicle UI helper on the seated pilot's input while
    // the seat holds it; the speed gauge is held hidden meanwhile.
    bool vehicleUiAttached() const { return vehicleUiAttached_; }
    s64 speedPanelRenewStep() const { return speedPanelRenew_; }
    // What the seated avatar's controls report through.
    ExperienceSlotRelay* relay() { return &relay_; }
    // The seated avatar's experience controls, null without.
    PixAccExperienceControls* avatarControls();
    // Whether the pilot's avatar looks at this seat's occupant.
    bool isLookedAtByPilot();
    // The seated avatar's controls leave: the relay is taken back.
    void avatarControlsLeft();
    // The seated avatar's chat mates know it sits in this experience (its doid, 0 none).
    u64 chatMateRegistered() const { return chatMate_; }
    // A leave has been sent and the seat not yet emptied.
    bool leaving() const { return leaveStep_ != 0 && riderDoid_ != 0; }
    bool spaEnabled() const { return spaEnabled_; }
    // The camera sequence winks the seated avatar out of the view.
    void setWinkedOut(bool out) { winkedOut_ = out; }
    bool winkedOut() const { return winkedOut_; }
    // The join and leave animations (prefix "av" when empty) and the emoticon file (category
    // "experience" when empty) of the seated avatar, 64 characters each.
    static constexpr size_t NameUnits = 64;
    void setJoinAnimName(const WChar* prefix, const WChar* name);
    void setLeaveAnimName(const WChar* prefix, const WChar* name);
    void setEmoticonFileName(const WChar* category, const WChar* file);
    const std::u16string& joinAnimPrefix() const { return joinAnimPrefix_; }
    const std::u16string& joinAnimName() const { return joinAnimName_; }
    const std::u16string& leaveAnimPrefix() const { return leaveAnimPrefix_; }
    const std::u16string& leaveAnimName() const { return leaveAnimName_; }
    const std::u16string& emoticonCategory() const { return emoticonCategory_; }
    const std::u16string& emoticonFile() const { return emoticonFile_; }
    bool emoticonPending() const { return emoticonPending_; }
    // The transition: its state, the animation last prepared (named: prefix and name given;
    // loaded: its length known) and its window [start, start + length).
    u32 transitionState() const { return transition_; }
    bool animationNamed() const { return animNamed_; }
    bool animationLoaded() const { return animLoaded_; }
    bool loadedDuringBlur() const { return loadedDuringBlur_; }
    bool joinAnimationLoaded() const { return joinAnim_; }
    bool leaveStarted() const { return leaveStarted_; }
    s64 animationStart() const { return animStart_; }
    u32 animationLength() const { return animLength_; }
    bool joinAnimationShown() const { return joinAnimShown_; }
    bool smileyStopPending() const { return smileyStopPending_; }
    const Triple& animationStartPosition() const { return animStartPosition_; }
    const FastOri& animationStartOrientation() const { return animStartOrientation_; }
    // How far ahead of now a requested leave is scheduled.
    s64 leaveLead() const;
    // Once the join animation has been shown, the leave animation is made ready for the rider.
    void prepareLeaveAnimation();
    // The rider's pose while seated, and the timing of the slot's animation.
    PixAnimationPoseSource* riderPoseSource() { return &riderPose_; }
    // The seat's turn and seat point applied to the root of a pose no animation gives.
    void turnAndOffsetPose(s64 step, SkeletonPose* pose);
    PiAnimationInstanceUser* animationUser() { return &animationUser_; }
    // Loads the emoticon file for the skeleton of the rider (the seated one when null); a missing
    // manager, name or skeleton naming keeps the previous one.
    void loadEmoticon(PiWobRider* rider = nullptr);
    PixEmoticonAsset* emoticon() const { return emoticon_; }
    void setSuppressSmileyGestures(bool on) { suppressSmileyGestures_ = on; }
    bool suppressSmileyGestures() const { return suppressSmileyGestures_; }
    void setSpaEnabled(bool on);
    u8 partId() const { return partId_; }
    void setPartId(u8 id) { partId_ = id; }
    s32 nodeIndex() const { return nodeIndex_; }
    void setNodeIndex(s32 node) { nodeIndex_ = node; }

    // The replicated member: who (0 empty) from which step.
    void setOccupant(u64 doid, u64 step);
    u64 occupant() const { return occupant_; }
    u64 occupantStep() const { return occupantStep_; }
    double occupiedSince() const { return occupiedSince_; }
    // The rider whose seat control the slot holds (0 none).
    u64 riderDoid() const { return riderDoid_; }
    bool pilot() const { return pilot_; }
    bool joining() const { return joining_; }

    // Seat requests.
    bool acceptsRider(s64 step, PiWobRider* rider);
    void requestJoin(PiWobRider* rider);
    void requestLeave(bool remove, bool ban);
    // Another master took the rider's seat control from step on.
    void loseControlAt(u64 step) { controlLostStep_ = step; }
    void clearControlLost() { controlLostStep_ = 0; }

    // The controller's timer (platform seconds, 0 none).
    double timer() const { return timer_; }
    void setTimer(double at) { timer_ = at; }
    void setJoinText(const WChar* text) { joinText_ = Cut(text); }
    void setTitleText(const WChar* text) { titleText_ = Cut(text); }
    const std::u16string& joinText() const { return joinText_; }
    const std::u16string& titleText() const { return titleText_; }
    void setMoveOnLeave(double x, double y, double z) { moveOnLeave_[0] = x, moveOnLeave_[1] = y, moveOnLeave_[2] = z; }
    const double* moveOnLeave() const { return moveOnLeave_; }
    void setBalloonVisibility(int value) { balloonVisibility_ = value; }
    int balloonVisibility() const { return balloonVisibility_; }
    // The pilot's seat hands the chat balloons its experience's advice while it holds the rider.
    bool balloonsAdvised() const { return balloonsAdvised_; }
    const std::u16string& occupantName() const { return occupantName_; }

    // Seat geometry: the seat relative to the prop, the seat point inside the seat.
    void placeAtModelNode();
    void setSeatPose(const Triple& position, const FastOri& orientation);
    void updateWorldPose();
    const Triple& worldPosition() const { return worldPosition_; }
    const FastOri& worldOrientation() const { return worldOrientation_; }
    const Triple& nodePoint() const { return nodePoint_; }
    const FastOri& nodeOrientation() const { return nodeOrientation_; }
    double heightOffset() const { return heightOffset_; }
    void setHeightOffset(double offset) { heightOffset_ = offset; }
    u64 slotMapStep() const { return slotMapStep_; }
    void setSlotMapStep(u64 step) { slotMapStep_ = step; }
    bool atHome() const { return atHome_; }
    // The seat point in the world (optionally moved by the move-on-leave offset).
    void seatPointInWorld(bool leaveOffset, Triple* position, FastOri* orientation) const;
    // Where the seated avatar is at a step, blurs included.
    Triple seatPositionAt(s64 step);
    FastOri seatOrientationAt(s64 step);
    bool teleblurActiveAt(s64 step) const;
    int teleblurKind() const { return blurKind_; }
    PixRovivOrientedPointSource* seatPointSource() { return &seatPoint_; }
    // Timed node moves under a blur, and turns.
    void moveToNode(const WChar* node, double heading, const Triple& offset, s64 duration);
    void returnToHomeNode(s64 duration);
    bool nodeMoving(s64 step) const { return moveDuration_ > 0 && step >= moveStart_ && step - moveStart_ <= moveDuration_; }
    void beginTurn(int mode, bool eased, s64 duration, s64 delay, double target);
    // The avatar's heading in the seat at a step; false for 0 or 360.
    bool turnAngleAt(s64 step, double* heading);
    void releaseSeat();
    static constexpr s64 StandingRecheckSteps = 150;
    static constexpr double FloorProbeMaximum = 5.0;
    void setStanding(bool standing, bool stand, bool revert);
    // Chat props: the seat at this slot's place of the replicated seat map.
    void applySlotMap(s64 now);
    bool standing() const { return standingCounter_ > 0; }
    s64 standingRecheck() const { return standingRecheck_; }
    // The three requests held on the rider's channels.
    DinSlaveRequest* dinRequest(int n) const { return requests_[n]; }

    // Once per framework step.
    void step();
    // The slot goes: a seated rider's seat is released.
    void release();

private:
    // The seat point as the rider's pose source and as the details of the slot's requests.
    class SeatPoint final : public PixRovivOrientedPointSource, public PixDinDetails, public PixDinDetailsLookup
    {
    public:
        explicit SeatPoint(ExperienceSlot* slot) : slot_(slot) {}
        void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;
        void* detailsQueryInterface(const StringId& name, s32 index) override;
        PixDinDetails* detailsAt(s64) override { return this; }

    private:
        ExperienceSlot* slot_;
    };

    // What the seat tells the rider's body: the feet meet the ground while he stands (or in a chat
    // group), the root moves during a node move; and the seated pilot's head-gaze limits.
    class RiderAdvice final : public PixHumanoidPoseAdvisor, public PixSuiGoalOrientationAdvisor
    {
    public:
        explicit RiderAdvice(ExperienceSlot* slot) : slot_(slot) {}
        bool acceptsAvatar(s64) override { return true; }
        u32 objectState(s64) override { return 0; }
        bool allowsFeetFitting(s64 step) override;
        bool movesRoot(s64 step) override;
        bool goalOrientationAdvice(SuiGoalOrientationOutput* advice) override;

    private:
        ExperienceSlot* slot_;
    };
    // Where the conversation flag of the prop stands: the framework's answer.
    class FlagPositioner final : public PixActivityFlagPositioner
    {
    public:
        explicit FlagPositioner(ExperienceSlot* slot) : slot_(slot) {}
        bool activityFlagPose(Triple* position, double* heading) override;

    private:
        ExperienceSlot* slot_;
    };
    // The rider's advice faces for a query, else null.
    void* riderAdviceInterface(const StringId& name, s32 index);

    // The seat's presence: the experience's doid, the slot's part id, the seat's world pose.
    class SlotPresence final : public PiWobPresence
    {
    public:
        explicit SlotPresence(ExperienceSlot* slot) : slot_(slot) {}
        void* presenceQueryInterface(const StringId& name, s32 index) override
        {
            return slot_->queryInterface(name, index);
        }
        u64 presenceDoid() override;
        u8 presenceKind() override { return slot_->partId_; }
        u64 presenceCurrentStep() override { return static_cast<u64>(slot_->now()); }
        u64 presenceStep() override { return static_cast<u64>(slot_->now()); }
        int presencePositionAt(u64 doid, Triple* position, double* radius) override;
        int presenceOrientationAt(u64 doid, FastOri* orientation) override;
        Triple presencePosition() override { return slot_->worldPosition_; }

    private:
        ExperienceSlot* slot_;
    };
    // The seat a rider gets on: its tuning values, joins and leaves through the source of truth.
    class Seat final : public PiWobSeat
    {
    public:
        explicit Seat(ExperienceSlot* slot) : slot_(slot) {}
        double seatValue0() override { return 0.5; }
        double seatValue1() override { return 0.5; }
        double seatValue2() override { return 0.01; }
        double seatValue3() override { return 0.01; }
        double seatValue4() override { return 0.01; }
        void getOn(PiWobRider* rider, s64) override { slot_->requestJoin(rider); }
        void getOff(PiWobRider*, s64) override { slot_->requestLeave(false, false); }
        // The rider once its join step is reached.
        PiWobRider* localRider() override;
        u32 seatKind() override { return 1; }
        bool menuGetOnTest(s64 step, PiWobRider* rider) override { return slot_->acceptsRider(step, rider); }

    private:
        ExperienceSlot* slot_;
    };
    // The seated cylinder as the physics meets it.
    class SeatCollider final : public PixRovivCollTester
    {
    public:
        explicit SeatCollider(ExperienceSlot* slot) : slot_(slot) {}
        const void* collTesterObject() override { return slot_->owner_; }
        u64 collTesterId() override;
        s64 knownThroughStep() override;
        u32 collisionClass() override { return CollisionClass; }
        void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override;
        void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
        PixRovivCollResponder* collResponder() override { return nullptr; }
        void* collTesterQueryInterface(const StringId& name, s32 index) override
        {
            return slot_->queryInterface(name, index);
        }

    private:
        ExperienceSlot* slot_;
    };
    SlotPresence presence_{this};
    SeatCollider collider_{this};
    Seat seat_{this};
    WobPresenceNode* presenceNode_ = nullptr;
    void updatePresence();
    void dropPresence();

    // PixDinMaster.
    u64 dinIdentifier() override;
    u64 suggestedDelay(u32, u64) override { return 0; }
    void lostSlave(u32 cookie, u64 winnerStart) override;
    void requestEnded(u32 cookie) override;
    void activeAt(u64, u32) override {}

    bool acquireRiderControl(PiWobRider* rider);
    void killDinRequests(bool riderPresent);
    void endDinRequestsAt(u64 step, int first);
    PixAnimatableSkeleton* skeletonOf(PiWobRider* rider) const;
    void beginTeleblur(int kind, s64 step);
    void beginNodeMove(s64 duration, s64 start);
    void startNodeMove();
    void nodeMoveAt(s64 step);
    void updateSeatPoint();
    void standOnFloor();
    static std::u16string Cut(const WChar* text);
    s64 now() const;
    void takeRider(PiWobRider* rider);
    void clearRider(bool riderPresent);
    void finishJoin();
    // The transition's steps.
    void prepareAnimation(PiWobRider* rider, const std::u16string& prefix, const std::u16string& name);
    bool loadTransitionAnimation(PiWobRider* rider, s64 start, bool join);
    void startJoinAnimation(PiWobRider* rider);
    void startLeaveAnimation(PiWobRider* rider, s64 now);
    void advanceTransition(PiWobRider* rider, s64 now);
    void endLeaveAnimation();
    void clearRiderEmotions();
    bool inAnimationWindow(s64 step) const { return animLoaded_ && step >= animStart_ && step < animStart_ + animLength_; }
    bool leaveAnimationPlaying(s64 step) const;
    bool animationActive(s64 step) const { return inAnimationWindow(step) || joinAnimShown_; }
    bool animationRootAt(s64 step, RovivOrientedPoint* out);
    bool joinBlursToAnimation() const;
    void lookUpName();

    ExperienceFramework1* owner_;
    int index_;
    u8 partId_ = 255;
    s32 nodeIndex_ = -1;
    u64 occupant_ = 0;
    u64 occupantStep_ = 0;
    s64 joinStep_ = 0;   // of the last occupant
    s64 leaveStep_ = 0;  // while emptied, 0 while occupied
    double occupiedSince_ = 0.0;
    u64 riderDoid_ = 0;
    bool pilot_ = false;
    bool joining_ = false;
    bool quietRejoin_ = false;
    bool riderWatched_ = false;
    double riderLostTime_ = 0.0;
    u64 controlLostStep_ = 0;
    s64 nextLeaveResend_ = 0;
    double timer_ = 0.0;
    std::u16string joinText_ = u"Sit";
    std::u16string titleText_ = u"Chat Group";
    double moveOnLeave_[3] = {0.0, 0.0, -0.65};
    int balloonVisibility_ = 0;
    bool balloonsAdvised_ = false;
    void adviseBalloons();
    void releaseBalloons();
    void registerChatMate();
    void unregisterChatMate();
    u64 chatMate_ = 0;
    std::u16string occupantName_ = u"???";

    // The seated body's animation: the rider's animation (member 0) placed at the anchor given
    // with the reference member (member 1).
    class AnimationUser final : public PiAnimationInstanceUser
    {
    public:
        explicit AnimationUser(ExperienceSlot* slot) : slot_(slot) {}
        double currentFrame(PixAnimationInstance* instance, s64 step) override;
        int referenceMember(PixAnimationInstance* instance, s64 step, PixRovivOrientedPointSource** source) override;
        bool frameWasPlayed(PixAnimationInstance* instance, s64 step, double frame) override;

    private:
        ExperienceSlot* slot_;
    };
    // Where the animation stands: the seat, moved to the seat point while a leave animation plays
    // away from home or standing.
    class AnimationAnchor final : public PixRovivOrientedPointSource
    {
    public:
        explicit AnimationAnchor(ExperienceSlot* slot) : slot_(slot) {}
        void pointAt(s64 step, u32 flags, RovivOrientedPoint* out) override;

    private:
        ExperienceSlot* slot_;
    };
    // The rider's pose from the slot's animation while it is active.
    class RiderPose final : public PixAnimationPoseSource
    {
    public:
        explicit RiderPose(ExperienceSlot* slot) : slot_(slot) {}
        void* queryInterface(const StringId& name, int depth) override;
        void setPose(s64 step, double frame, SkeletonPose* pose) override;
        void blendPose(s64 step, double frame, SkeletonPose* pose, double weight) override;
        void setFullPose(s64 step, double frame, SkeletonPose* pose) override;
        u32 numFrames() override;
        bool usesCallerFrame() override { return false; }

    private:
        // The animation's pose source at the step while the animation is active, else null.
        PixAnimationPoseSource* activeSource(s64 step);
        ExperienceSlot* slot_;
    };
    AnimationUser animationUser_{this};
    AnimationAnchor animationAnchor_{this};
    RiderPose riderPose_{this};
    PixAnimationInstance* animation_ = nullptr;
    int riderMember_ = -1;
    int referenceMember_ = -1;
    u32 transition_ = TransitionIdle;
    bool animNamed_ = false;
    bool animLoaded_ = false;
    bool loadedDuringBlur_ = false;
    bool joinAnim_ = false;
    bool leaveStarted_ = false;
    s64 animStart_ = 0;
    u32 animLength_ = 0;
    bool joinAnimShown_ = false;
    bool smileyStopPending_ = false;
    Triple animStartPosition_{0, 0, 0};
    FastOri animStartOrientation_{0, 0, 0, 1};

    // Geometry.
    Triple seatOffset_{0, 0, 0};
    FastOri seatOrientation_{0, 0, 0, 1};
    Triple worldPosition_{0, 0, 0};
    FastOri worldOrientation_{0, 0, 0, 1};
    bool poseChanged_ = false;
    double heightOffset_ = 0.0;
    u64 slotMapStep_ = 0;
    Triple nodeOffset_{0, 0, 0};
    double nodeHeading_ = 0.0;
    s32 moveNode_ = -1;
    Triple nodePoint_{0, 0, 0};
    FastOri nodeOrientation_{0, 0, 0, 1};
    bool atHome_ = true;
    u8 standingCounter_ = 0;
    bool standFlag_ = false;
    bool revertFlag_ = false;
    s64 standingRecheck_ = 0;
    s64 moveDuration_ = 0;
    s64 moveStart_ = 0;
    s64 moveLastEvaluated_ = -1;
    Triple moveTargetPosition_{0, 0, 0};
    FastOri moveTargetOrientation_{0, 0, 0, 1};
    // Turn.
    double turnStart_ = 0.0;
    double turnTarget_ = 0.0;
    double turnCurrent_ = 0.0;
    double turnSweep_ = 0.0;
    s64 turnStartStep_ = 0;
    s64 turnEndStep_ = 0;
    s64 turnDuration_ = 0;
    bool turnIncreasing_ = true;
    bool turnEased_ = true;
    // Blur and seat control.
    DswobTeleblurHelper teleblur_;
    bool teleblurMade_ = false;
    int blurKind_ = BlurNone;
    SeatPoint seatPoint_{this};
    RiderAdvice riderAdvice_{this};
    FlagPositioner flagPositioner_{this};
    PixAnimatableSkeleton* skeleton_ = nullptr;
    PixDinSlaveTemplate* channels_[3] = {nullptr, nullptr, nullptr};
    DinSlaveRequest* requests_[3] = {nullptr, nullptr, nullptr};
    u64 requestsEnd_ = 0;
    bool spaEnabled_ = false;
    bool winkedOut_ = false;
    std::u16string joinAnimPrefix_ = u"av";
    std::u16string joinAnimName_;
    std::u16string leaveAnimPrefix_ = u"av";
    std::u16string leaveAnimName_;
    std::u16string emoticonCategory_ = u"experience";
    std::u16string emoticonFile_;
    bool emoticonPending_ = false;
    PixEmoticonAsset* emoticon_ = nullptr;
    bool suppressSmileyGestures_ = false;
    ExperienceSlotMenu menu_{this};
    ExperienceSlotRelay relay_{this};
    // The pilot's vehicle UI: the helper, the rider whose input it is engaged with (0 none) and
    // the step at which the speed gauge hold is renewed (0 none).
    void hideRiderForOneStep(PiWobRider* rider);
    void attachVehicleUi(PiWobRider* rider);
    void detachVehicleUi();
    void holdSpeedPanel(s64 step);
    void releaseSpeedPanel();
    std::unique_ptr<SwobVehicleUiHelper> vehicleUi_;
    bool vehicleUiAttached_ = false;
    u64 vehicleUiRider_ = 0;
    PixWobUiEventManager* vehicleUiInput_ = nullptr;
    s64 speedPanelRenew_ = 0;
};
