/*
 * Connects one seat of an object to its seat helper: it answers who may get on, where the rider
 * goes and how its body is posed in a given state. When localStateChanged reports the seated
 * state, seated() registers the chat mate, input source, camera and steering prompt; getting off
 * or idle leads to leaving(), which takes back what the member flags and remembered pointers say
 * was set up. Placement and poses come from two animation pairs, resolved for the rider's skeleton
 * before use, with the seat's own frame as the fallback. Whatever concerns the whole object goes
 * through root_.
 */
#include "Animob/AnimobSeat.h"

#include "Animob/AnimobAconf.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "Din/PixAnimatableSkeleton.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <cstring>

const WChar* const AnimobSteeringNotice = u"To move with the mouse, select Action Mode in the Preferences menu or hold Ctrl";

namespace {

// The seat helper's states that the seat acts on.
constexpr u8 SeatGettingOn = 2;
constexpr u8 SeatSeated = 3;
constexpr u8 SeatGettingOff = 4;
// The avatar that this client pilots.
constexpr int LocalPilotMode = 2;
// The camera advisor's priority and view count.
constexpr int SeatCameraPriority = 4;
constexpr int SeatCameraViews = 1;
// The steering question asks for Action Mode with this priority, in at most this many characters.
constexpr int SteeringQuestionPriority = 4;
constexpr size_t SteeringQuestionUnits = 256;

// The answer arrives as a void pointer and is cast straight to T, so the queried side has to
// return the address of its T part, not of the object around it. A null presence gives null.
template <class T>
T* FaceOf(PiWobPresence* presence)
{
    return presence != nullptr ? static_cast<T*>(presence->presenceQueryInterface(InterfaceStringId<T>(), -1)) : nullptr;
}

// A null rider gives a null presence, which FaceOf turns into a null face, so
// FaceOf<T>(PresenceOf(rider)) needs a check only on its result.
PiWobPresence* PresenceOf(PiWobRider* rider)
{
    return rider != nullptr ? rider->riderPresence() : nullptr;
}

// v turned by the orientation: its right, up and back vectors scaled by v's components.
Triple Turned(const FastOri& o, const Triple& v)
{
    // With right (0, 0, -1), up (0, 1, 0) and back (1, 0, 0), the vector (2, 1, 0) becomes (0, 1,
    // -2): two units along right, one along up.
    Triple right, up, back;
    o.rightUpBackward(&right, &up, &back);
    return Triple(right.x_ * v.x_ + up.x_ * v.y_ + back.x_ * v.z_, right.y_ * v.x_ + up.y_ * v.y_ + back.y_ * v.z_,
                  right.z_ * v.x_ + up.z_ * v.y_ + back.z_ * v.z_);
}

// The camera a seat's advisor controls, as the camera table writes it: each setting made as that
// advisor.
class SeatCamera final : public PixAnimobCameraAdvisable
{
public:
    // Neither pointer is owned. The advisor is the seat's cameraAdvisor(), the same
    // PixCameraAdvisor part that seated() registers, and the wrapper lives only while the camera
    // table is applied.
    SeatCamera(PixCameraAdvisable* camera, PixCameraAdvisor* advisor) : c_(camera), a_(advisor) {}
    void setUpBackDistance(double up, double back) override { c_->setUpBackDistance(a_, up, back); }
    void setFocusPullTightness(double v) override { c_->setFocusPullTightness(a_, v); }
    void setPitchFocusTightness(double v) override { c_->setPitchFocusTightness(a_, v); }
    void setUserControlledPitchFocusTightness(bool on) override { c_->setUserControlledPitchFocusTightness(a_, on); }
    void setPositionPullTightness(double v) override { c_->setPositionPullTightness(a_, v); }
    void setFovTightness(double v) override { c_->setFovTightness(a_, v); }
    void setTightnessTightness(double v) override { c_->setTightnessTightness(a_, v); }
    void setDesiredFov(double v) override { c_->setDesiredFov(a_, v); }
    void setDesiredOrthographicWidth(double v) override { c_->setDesiredOrthographicWidth(a_, v); }
    void setMinNearDistance(double v, bool flag) override { c_->setMinNearDistance(a_, v, flag); }
    void setSubjectNonclipRadius(double v) override { c_->setSubjectNonclipRadius(a_, v); }
    void setAutomaticTeleportDistance(double v) override { c_->setAutomaticTeleportDistance(a_, v); }
    // The table passes types and modes as u32 while the camera takes int, hence the cast here and
    // in the two mode setters below.
    void setDesiredProjectionType(u32 type) override { c_->setDesiredProjectionType(a_, static_cast<int>(type)); }
    void setCameraMode(u32 mode) override { c_->setCameraMode(a_, static_cast<int>(mode)); }
    void setVisibilityEnsurerMode(u32 mode) override { c_->setVisibilityEnsurerMode(a_, static_cast<int>(mode)); }
    void setSubjectPitchThreshold(double v) override { c_->setSubjectPitchThreshold(a_, v); }
    void setSubjectPitchSpeedMax(double v) override { c_->setSubjectPitchSpeedMax(a_, v); }
    void setSubjectPitchSlope(double v) override { c_->setSubjectPitchSlope(a_, v); }
    void setSubjectPitchSensitivity(double v) override { c_->setSubjectPitchSensitivity(a_, v); }
    void setSubjectPosUpThreshold(double v) override { c_->setSubjectPosUpThreshold(a_, v); }
    void setSubjectPosUpSpeedMax(double v) override { c_->setSubjectPosUpSpeedMax(a_, v); }
    void setSubjectPosUpSlope(double v) override { c_->setSubjectPosUpSlope(a_, v); }
    void setSubjectPosUpSensitivity(double v) override { c_->setSubjectPosUpSensitivity(a_, v); }

private:
    PixCameraAdvisable* c_;
    PixCameraAdvisor* a_;
};

}  // namespace

// The result is cleared first, so a root without a pose at this step leaves it not valid.
// Otherwise only the parts asked for are filled in and flagged: a call with RovivPointPosition
// alone leaves the orientation at its default.
void AnimobRootPoseSource::pointAt(s64 step, u32 flags, RovivOrientedPoint* out)
{
    *out = RovivOrientedPoint{};
    Triple position(0.0, 0.0, 0.0);
    FastOri orientation = FastOri::identity();
    if (!root_->seatRootPose(step, &position, &orientation))
        return;
    out->valid = true;
    if ((flags & RovivPointPosition) != 0) {
        out->position = position;
        out->flags |= RovivPointPosition;
    }
    if ((flags & RovivPointOrientation) != 0) {
        out->orientation = orientation;
        out->flags |= RovivPointOrientation;
    }
}

// The result tells only whether there was a source to ask. Callers use false to choose another
// placement, as teleblurTarget does.
bool AnimobPlacementAt(PixRovivOrientedPointSource* source, s64 step, Triple* position, FastOri* orientation)
{
    if (source == nullptr)
        return false;
    RovivOrientedPoint point;
    source->pointAt(step, RovivPointPosition | RovivPointOrientation, &point);
    *position = point.position;
    *orientation = point.orientation;
    return true;
}

void AnimobResolvePairs(PiWobPresence* presence, const StringId& library, AnimobAnimationPair* first,
                        AnimobAnimationPair* second)
{
    // Without the asset name face the pairs are left as they were, so they may still be resolved
    // for the previous rider.
    auto* names = FaceOf<PixSkuteAssetNameInfo>(presence);
    if (names == nullptr)
        return;
    first->resolve(names, library);
    if (second != nullptr)
        second->resolve(names, library);
}

// The lookup runs instance, pose, placement, and a null at one stage skips the next. Pose and
// placement are lent together or not at all, so the body never gets an animated pose while
// standing in the fallback frame.
bool AnimobLendUserMember(const AnimobAnimationPair& pair, PixRovivPosOriContextSource* fallback, AnimobBodyDetails* body)
{
    PixAnimationInstance* instance = pair.instance();
    PixAnimationPoseSource* pose = instance != nullptr ? instance->memberPoseSource(pair.userMember()) : nullptr;
    PixRovivOrientedPointSource* placement = pose != nullptr ? pair.memberSource(pair.userMember()) : nullptr;
    if (placement == nullptr) {
        body->set(fallback, nullptr, nullptr);
        return false;
    }
    body->set(nullptr, placement, pose);
    return true;
}

// What the body was not given is answered with null. The context is either the lent frame or this
// object itself, depending on whether a placement was set, and each pointer already has the type
// asked for before it becomes void.
void* AnimobBodyDetails::detailsQueryInterface(const StringId& name, s32 index)
{
    if (context() != nullptr && InterfaceQueryMatches<PixRovivPosOriContextSource>(name, index))
        return context();
    if (pose_ != nullptr && InterfaceQueryMatches<PixAnimationPoseSource>(name, index))
        return pose_;
    if (advisor_ != nullptr && InterfaceQueryMatches<PixHumanoidPoseAdvisor>(name, index))
        return advisor_;
    return nullptr;
}

void* AnimobBodyDetails::queryInterface(const StringId& name, s32 index)
{
    // The cast picks the PixRovivPosOriContextSource part before the type is lost. This class has
    // two bases, so a plain this could be a different address from the one the caller casts back
    // to.
    return InterfaceQueryMatches<PixRovivPosOriContextSource>(name, index) ? static_cast<PixRovivPosOriContextSource*>(this)
                                                                           : nullptr;
}

// Reads the whole placement and drops the orientation; orientationAt does the reverse. Callers get
// here through context(), which hands out this object only while a placement is set.
void AnimobBodyDetails::positionAt(Triple* out, s64 step)
{
    FastOri orientation;
    AnimobPlacementAt(placement_, step, out, &orientation);
}

void AnimobBodyDetails::orientationAt(FastOri* out, s64 step)
{
    Triple position;
    AnimobPlacementAt(placement_, step, &position, out);
}

// The pairs get the seat as their user, so their instances ask it for the current frame, the
// reference member and whether a frame was played.
AnimobSeat::AnimobSeat(PixAnimobSeatRoot* root, s32 seatIndex) : root_(root), seatIndex_(seatIndex)
{
    getOn_.prepare(this);
    getOff_.prepare(this);
}

// Has to come before the first prepareAnimations, which resolves the pairs with the library stored
// here.
void AnimobSeat::setAnimationLibrary(PixAnimationAssetManager* manager, const StringId& library)
{
    getOn_.setAssetManager(manager);
    getOff_.setAssetManager(manager);
    library_ = library;
}

// Both pairs are shared by successive riders and depend on the skeleton, so the methods that use
// them for a rider call this first. A null rider changes nothing.
void AnimobSeat::prepareAnimations(PiWobRider* rider)
{
    AnimobResolvePairs(PresenceOf(rider), library_, &getOn_, &getOff_);
}

void AnimobSeat::read(const AnimobAconfSeat& config)
{
    name_ = config.name;
    driver_ = config.driver;
    offset_ = config.offset;
    getOnTitle_ = config.getOnTitle;
    getOffTitle_ = config.getOffTitle;
    lockedTitle_ = config.lockedTitle;
    lockTitle_ = config.lockTitle;
    unlockTitle_ = config.unlockTitle;
    const auto id = [](const std::u16string& text) { return text.empty() ? StringId() : StringId(text.c_str()); };
    getOnTitleId_ = id(getOnTitle_);
    getOffTitleId_ = id(getOffTitle_);
    lockedTitleId_ = id(lockedTitle_);
    lockTitleId_ = id(lockTitle_);
    unlockTitleId_ = id(unlockTitle_);
    autoKickOff_ = config.autoKickOff;
    getOnActionModeChange_ = config.getOnActionModeChange;
    hasCamera_ = config.hasCamera;
    cameraName_ = config.cameraName;
    cameraTable_ = config.camera;
    allowedToolsGroups_ = config.allowedToolsGroups;
    // Only the names are stored here. The animations themselves are looked up later, in
    // prepareAnimations, once a rider's skeleton is known.
    getOn_.setNames(config.getOn.objectAnim, config.getOn.userAnim);
    getOff_.setNames(config.getOff.objectAnim, config.getOff.userAnim);
    animation_.setAconfParentTable(config.table);
}

u64 AnimobSeat::riderAt(s64 step)
{
    // Step 0 counts as no step and has no rider, and so does a seat without a helper.
    return helper_ != nullptr && step != 0 ? helper_->riderDoidAt(step) : 0;
}

bool AnimobSeat::mayEmote(s64 step)
{
    s64 inState = 0;
    // Only the seated state forbids emoting; getting on and getting off allow it, and so does a
    // seat without a helper.
    return helper_ == nullptr || helper_->stateAt(step, &inState) != SeatSeated;
}

bool AnimobSeat::seatPose(s64 step, Triple* position, FastOri* orientation)
{
    // The root's pose goes into locals first, so the caller's outputs stay untouched when it is
    // unknown. positionAt and orientationAt rely on that and pass no failure on.
    Triple at(0.0, 0.0, 0.0);
    FastOri turned = FastOri::identity();
    if (!root_->seatRootPose(step, &at, &turned))
        return false;
    // The offset is given in the object's frame, so it is turned before it is added. For an object
    // at (10, 5, 3) and a turned offset of (0, 1, -2), the seat is at (10, 6, 1).
    const Triple shift = Turned(turned, offset_);
    *position = Triple(at.x_ + shift.x_, at.y_ + shift.y_, at.z_ + shift.z_);
    // The seat's orientation first, then the object's.
    FastOri::apply(orientation_, turned, orientation);
    return true;
}

// ---- PixDswobSeatHelperUser ---------------------------------------------------------------------

char* AnimobSeat::name(char* buffer, u32 length)
{
    return root_->seatRootName(buffer, length);
}

u64 AnimobSeat::doid()
{
    return root_->seatRootDoid();
}

// The seat's own faces come first and the root gets the rest. The casts matter because the seat
// has several bases: each face has its own address, and the caller casts the void pointer back to
// exactly that type.
void* AnimobSeat::queryInterface(const StringId& name, s32 index)
{
    if (InterfaceQueryMatches<PixDswobSeatHelperUser>(name, index))
        return static_cast<PixDswobSeatHelperUser*>(this);
    if (InterfaceQueryMatches<PixPaintgunTarget>(name, index))
        return static_cast<PixPaintgunTarget*>(this);
    if (InterfaceQueryMatches<PixWobToolAdvisor>(name, index))
        return static_cast<PixWobToolAdvisor*>(this);
    if (InterfaceQueryMatches<PixRovivPosOriContextSource>(name, index))
        return static_cast<PixRovivPosOriContextSource*>(this);
    if (InterfaceQueryMatches<PixHumanoidPoseAdvisor>(name, index))
        return animation_.poseAdvisor();
    return root_->seatRootInterface(name, index);
}

s64 AnimobSeat::actionStep()
{
    return root_->seatRootStep();
}

s64 AnimobSeat::presentationStep()
{
    return root_->seatPhysicsStep();
}

// Both tests look at the step before, the state from which this step starts. Holding this same
// seat is no obstacle: for seat 1, a held index of -1 or 1 passes and 0 refuses. A null rider
// skips the second test. Passing also resolves the animations, so the menu test, which calls this
// too, has that side effect.
bool AnimobSeat::mayGetOn(s64 step, PiWobRider* rider)
{
    // Nobody gets on an object that is held or carried.
    if (root_->seatGrabState(step - 1) != 0)
        return false;
    // A rider may hold one seat of the object at a time.
    const s32 held = rider != nullptr ? root_->seatOfRider(rider->riderDoid(), step - 1) : -1;
    if (held != -1 && held != seatIndex_)
        return false;
    prepareAnimations(rider);
    return true;
}

// Idle may follow getting off. leaving(false) has then already cleared its flags, so the later
// leaving(true) finds nothing to undo; it does real work only when the seated state ends without
// getting off.
void AnimobSeat::localStateChanged(PiWobRider* rider, u8 localState, bool)
{
    PiWobAvatar* avatar = FaceOf<PiWobAvatar>(PresenceOf(rider));
    prepareAnimations(rider);
    if (localState == SeatSeated) {
        seated(rider, avatar);
        // The seated rider's body plays the seat's emotions once the physics runs.
        auto* sink = FaceOf<PixEmotionSink>(PresenceOf(rider));
        // A physics step of 0 means that the physics is not running yet, and then no sink is
        // attached.
        if (sink != nullptr && root_->seatPhysicsStep() != 0)
            animation_.setEmotionSink(sink, this);
    }
    // Idle without getting off: the rider's object ended while seated.
    else if (localState == SeatGettingOff || localState == 0)
        leaving(localState == 0);
    if (localState == SeatGettingOff || localState == 0)
        animation_.setEmotionSink(nullptr, this);
}

void AnimobSeat::seated(PiWobRider* rider, PiWobAvatar* avatar)
{
    // The doid is kept because leaving() has to remove the same chat mate at a time when the rider
    // can no longer be asked.
    if (rider != nullptr) {
        chatMate_ = rider->riderDoid();
        root_->seatChatMate(chatMate_, true);
    }
    // Everything below belongs to the local user alone. Riders piloted elsewhere become chat mates
    // and nothing more.
    if (avatar == nullptr || avatar->pilotMode() != LocalPilotMode)
        return;
    root_->seatUiSource(avatar);
    uiSourceGiven_ = true;
    if (hasCamera_) {
        // The flag is set only when there was a manager to register with, so leaving() never
        // removes an advisor that was not added.
        if (PixCameraAdvisorManager* advisors = root_->seatCameraAdvisors()) {
            advisors->addCameraAdvisor(this, SeatCameraPriority, SeatCameraViews);
            cameraRegistered_ = true;
            // The camera does not test its view against the object it rides in.
            doidTestGiven_ = root_->seatDoidTest();
            if (doidTestGiven_ != nullptr)
                advisors->addCameraVisibilityAdvisor(doidTestGiven_);
        }
    }
    PixGuiManCursorPreferenceManager* cursor = cursorPreferences();
    // A user already in Action Mode can steer and sees neither the notice nor the question.
    if (cursor == nullptr || cursor->cursorMode() == GuiManCursorModeAction)
        return;
    // 1 posts the notice, 2 asks the question, and other values do nothing. The question is asked
    // once per ride, since questionAsked_ is cleared only in leaving().
    if (getOnActionModeChange_ == 1) {
        root_->seatSystemMessage(AnimobSteeringNotice);
    } else if (getOnActionModeChange_ == 2 && !questionAsked_) {
        questionAsked_ = true;
        WChar question[SteeringQuestionUnits];
        DataDrivenFormatter(AnimobSteeringQuestionText()).format(question, SteeringQuestionUnits);
        cursor->addCursorPreferenceUser(this, GuiManCursorModeAction, SteeringQuestionPriority, question);
    }
}

// Undoes what seating the rider set up; the rider itself is not asked (its object may be gone).
void AnimobSeat::leaving(bool riderGone)
{
    if (chatMate_ != 0) {
        root_->seatChatMate(chatMate_, false);
        chatMate_ = 0;
    }
    // The manager is fetched again and may be gone by now; the flag and the remembered test are
    // cleared either way. The test removed is the pointer stored by seated(), not a fresh one from
    // the root.
    if (cameraRegistered_) {
        cameraRegistered_ = false;
        if (PixCameraAdvisorManager* advisors = root_->seatCameraAdvisors()) {
            advisors->removeCameraAdvisor(this);
            if (doidTestGiven_ != nullptr)
                advisors->removeCameraVisibilityAdvisor(doidTestGiven_);
        }
        doidTestGiven_ = nullptr;
    }
    // The question this seat asked goes with the rider, whatever the user answered.
    if (questionAsked_) {
        questionAsked_ = false;
        if (PixGuiManCursorPreferenceManager* cursor = cursorPreferences())
            cursor->removeCursorPreferenceUser(this);
    }
    if (uiSourceGiven_) {
        uiSourceGiven_ = false;
        // With the rider's object gone its input source went with it, so the root is told of that
        // instead of being asked to give the source back.
        if (riderGone)
            root_->seatUiSourceGone();
        else
            root_->seatUiSource(nullptr);
    }
}

// Null without an environment, so callers check the result before they use it.
PixGuiManCursorPreferenceManager* AnimobSeat::cursorPreferences()
{
    PixEnvironment* environment = root_->seatEnvironment();
    return environment != nullptr ? GetGuiManCursorPreferenceManager(environment) : nullptr;
}

void AnimobSeat::transitionNotice(s64, u8, u8, u64) {}

// Where the getting on animation puts the rider, else the seat.
void AnimobSeat::teleblurTarget(u8, s64 step, PiWobRider* rider, bool, const Triple&, Triple* position,
                                FastOri* orientation)
{
    // The user member's placement depends on the skeleton, so the pairs are resolved before it is
    // read.
    prepareAnimations(rider);
    if (!AnimobPlacementAt(getOn_.memberSource(getOn_.userMember()), step, position, orientation))
        seatPose(step, position, orientation);
}

void AnimobSeat::stateParameters(PiWobRider* rider, u8 state, DswobStateConfig* config)
{
    // States other than getting on, seated and getting off keep a duration of 0 and leave the part
    // details alone.
    config->priority = 2;
    config->presenceSkeleton = FaceOf<PixAnimatableSkeleton>(PresenceOf(rider));
    prepareAnimations(rider);
    config->duration = 0;
    AnimobBodyDetails* body = nullptr;
    if (state == SeatGettingOn || state == SeatGettingOff) {
        AnimobAnimationPair& pair = state == SeatGettingOn ? getOn_ : getOff_;
        body = state == SeatGettingOn ? &getOnBody_ : &getOffBody_;
        // As long as the rider's animation; one step without one.
        const u32 frames = AnimobLendUserMember(pair, this, body) ? pair.length() : 0;
        // A lent animation of 30 frames gives 30 steps. A missing one, or one of length 0, gives
        // 1, so the transition always takes at least one step.
        config->duration = frames > 0 ? frames : 1;
    } else if (state == SeatSeated) {
        // Seated the rider sits in the seat's frame, posed and advised by the seat's animation
        // helper.
        body = &seatedBody_;
        // The order matters: set() clears the advisor, so setting it first would lose it.
        body->set(this, nullptr, &animation_);
        body->setAdvisor(animation_.poseAdvisor());
    }
    // The same details object serves all parts of the skeleton. The config holds a pointer to a
    // member of the seat, so the seat has to outlive its use.
    if (body != nullptr)
        for (u32 part = 0; part < DinSkeletonParts; ++part)
            config->partDetails[part] = body;
}

// Returns 0 on success and 1 when the object's pose is unknown. The size is 0 in both cases.
int AnimobSeat::seatPositionAndSize(s64 step, Triple* position, double* size)
{
    FastOri orientation;
    *size = 0.0;
    return seatPose(step, position, &orientation) ? 0 : 1;
}

// Only asks the helper's action to start. What seating sets up follows later, when the helper
// reports the seated state to localStateChanged.
void AnimobSeat::getOn(s64 step, PiWobPresence* presence)
{
    if (helper_ != nullptr)
        helper_->action().requestStart(step, presence);
}

void AnimobSeat::getOff(s64 step, PiWobPresence* presence)
{
    if (helper_ != nullptr)
        helper_->action().requestStop(step, presence);
}

// ---- the other faces ----------------------------------------------------------------------------

void AnimobSeat::startControllingCamera(PixCameraAdvisable* camera, int viewIndex)
{
    // The lambda has to be captureless to become a plain function pointer, so its arguments travel
    // in this struct. It lives on the stack, which requires seatInDomain to run the call before it
    // returns.
    struct Call
    {
        AnimobSeat* seat;
        PixCameraAdvisable* camera;
        int viewIndex;
    } call{this, camera, viewIndex};
    root_->seatInDomain(
        [](void* c) {
            auto* a = static_cast<Call*>(c);
            // The root hears of the camera before the table is applied, and also when the camera
            // is null; only the table is skipped then.
            a->seat->root_->seatCameraTaken(a->seat->seatIndex_, a->camera, a->viewIndex);
            // The camera the object now holds takes the seat's camera table.
            if (a->camera != nullptr) {
                SeatCamera held(a->camera, a->seat->cameraAdvisor());
                ApplyAnimobCameraTable(a->seat->cameraTable_, &held, &held);
            }
        },
        &call);
}

void AnimobSeat::stopControllingCamera(PixCameraAdvisable*, int)
{
    // The context is passed as an AnimobSeat pointer and cast back to that same type. Passing one
    // of the base parts instead would give the lambda a wrong address.
    root_->seatInDomain([](void* c) { static_cast<AnimobSeat*>(c)->root_->seatCameraReleased(); }, this);
}

void AnimobSeat::onCursorModeAnswered(int mode)
{
    // Anything but OK (Action Mode) puts the local rider off.
    if (mode == GuiManCursorModeAction || helper_ == nullptr)
        return;
    root_->seatInDomain(
        [](void* c) {
            // The rider is looked up when the answer arrives, not when the question was asked. If
            // nobody local sits here any more, or the presence has no avatar, nothing happens.
            DswobSeatHelper* helper = static_cast<AnimobSeat*>(c)->helper_;
            PiWobAvatar* avatar = FaceOf<PiWobAvatar>(PresenceOf(helper->localRider()));
            if (avatar != nullptr)
                helper->interactable()->executeNthInteraction(1, avatar);
        },
        this);
}

void AnimobSeat::onPaintHit(const PaintgunHitRecord& hit)
{
    root_->seatPaintHit(seatIndex_, hit);
}

void AnimobSeat::onPaintHitAtStep(u64 step, const PaintgunHitRecord& hit)
{
    // With autoKickOff_ a hit at a step throws the rider off and the root is not told of it, even
    // when there is no helper. onPaintHit takes no part in this and reports to the root
    // regardless.
    if (autoKickOff_) {
        if (helper_ != nullptr)
            helper_->forceRiderFromPresence(static_cast<s64>(step), nullptr);
        return;
    }
    root_->seatPaintHitAtStep(seatIndex_, step, hit);
}

void AnimobSeat::positionAt(Triple* out, s64 step)
{
    FastOri orientation;
    seatPose(step, out, &orientation);
}

void AnimobSeat::orientationAt(FastOri* out, s64 step)
{
    Triple position;
    seatPose(step, &position, out);
}

// The instance does not matter, as both pairs get the same count. Twelve steps into getting on,
// the frame is 12; without a helper it is 0.
double AnimobSeat::currentFrame(PixAnimationInstance*, s64 step)
{
    s64 inState = 0;
    const u8 state = helper_ != nullptr ? helper_->stateAt(step, &inState) : 0;
    // Approaching counts from step 0, so the pair shows its last frame.
    return state == 1 ? static_cast<double>(step) : static_cast<double>(inState);
}

// Ties the object's member of the animation to the object's real placement at the step. An
// instance other than getOn_'s is treated as getOff_'s by pairOf.
int AnimobSeat::referenceMember(PixAnimationInstance* instance, s64, PixRovivOrientedPointSource** source)
{
    *source = &objectPose_;
    return pairOf(instance).objectMember();
}

// While approaching, every frame counts as played. Otherwise the instance has to belong to the
// running transition and the frame, cut to a whole number, has to equal the steps spent in it: 12
// steps into getting on, 12.7 on getOn_'s instance is played, 11 is not.
bool AnimobSeat::frameWasPlayed(PixAnimationInstance* instance, s64 step, double frame)
{
    if (helper_ == nullptr)
        return false;
    s64 inState = 0;
    const u8 state = helper_->stateAt(step, &inState);
    if (state == 1)
        return true;
    const bool ours = (state == SeatGettingOn && instance == getOn_.instance()) ||
                      (state == SeatGettingOff && instance == getOff_.instance());
    // The frame counts from the state's start: played while that state has lasted as long.
    return ours && inState == static_cast<s64>(frame);
}

s32 AnimobSeatOfRider(AnimobSeat* const* seats, u32 count, u64 riderDoid, s64 step)
{
    // riderAt gives 0 for an empty seat, so without this test a zero rider would match the first
    // free one. With riders 7, 0 and 9, rider 9 gives 2 and rider 0 gives -1, not 1.
    if (riderDoid == 0 || step == 0)
        return -1;
    for (u32 i = 0; i < count; ++i)
        if (seats[i] != nullptr && seats[i]->riderAt(step) == riderDoid)
            return static_cast<s32>(i);
    return -1;
}
