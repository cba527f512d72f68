// What the framework hands every product part beyond its own helper: the object's messages of the
// step with the check of their sender, the holder and the carrying role, the riders of the seats and
// the users of the actions, the humanoids the brain perceives, the chat the interactable heard and
// the control record of the step. The root implements it and gives it to each part it makes.
//
//     void MyBrain::setLinks(PixAnimobPartLinks* links) { links_ = links; }
//     for (u32 i = 0; i < links_->messageCount(); ++i) use(*links_->message(i));
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class AnimobSound;
class PixAnimobFxBank;
class PixLightRegistrar;
class PixMarshaller;
class PixRenderer;
class PixRenTextureFactory;
class PixRenVbufFactory;
class PixAnimalSimRoot;
class PixEnvironment;
class PixWobPresenceDirectory;
class ViewableHelper;

// The most humanoids one perception answer holds.
constexpr u32 AnimobLinksNearbyMax = 3;

class PixAnimobPartLinks
{
public:
    virtual u64 objectDoid() = 0;
    // The step of the current call.
    virtual s64 linkStep() = 0;

    // The object's message that takes effect at the step of the current call: 0 or 1, and only a
    // message this copy may use (every copy's, or the source of truth's own while it validates).
    virtual u32 messageCount() = 0;
    virtual const AnimobObjectMessage* message(u32 index) = 0;
    // Sends an object message of a registered type to every copy; false when refused.
    virtual bool sendMessage(u32 type, const void* body) = 0;
    // Sends an object message of a registered type to the source of truth alone, where it keeps its
    // sender (the brain reads it there); false when refused.
    virtual bool sendMessageToSource(u32 type, const void* body)
    {
        (void)type;
        (void)body;
        return false;
    }
    // True when the sender is the object itself, its holder, or a rider of one of its seats or a
    // user of one of its actions at the step of the current call.
    virtual bool isAuthorizedSender(const AnimobObjectMessage& message) = 0;

    // The avatar that holds (carries or drives) the object, 0 when none.
    virtual u64 holderDoid() = 0;
    // The carrying state: 1 free (or not carriable), 3 in hand, 2 in gear, 0 otherwise.
    virtual u32 role() = 0;
    // Whether the object's replicated state holds it locked.
    virtual bool objectLocked() { return false; }
    // Whether the local user's cursor is hidden; false without the pilot input service.
    virtual bool cursorHidden() { return false; }
    // The body's pose at the step of the current call; false while it has none.
    virtual bool bodyPose(Triple* position, FastOri* orientation)
    {
        (void)position;
        (void)orientation;
        return false;
    }
    // The object's owner (0 when none) and its shown name.
    virtual u64 ownerDoid() = 0;
    virtual std::u16string objectName() = 0;
    // On the source of truth: gives the object a new shown name, which reaches every copy; false
    // (nothing changed) elsewhere.
    virtual bool setObjectName(const std::u16string& name)
    {
        (void)name;
        return false;
    }

    // Seats and actions of the configuration, by index; their riders and users at the step of the
    // current call (0 when none or past the count).
    virtual u32 seatCount() = 0;
    virtual std::u16string seatName(u32 seat) = 0;
    virtual u64 seatRider(u32 seat) = 0;
    virtual u32 actionCount() = 0;
    virtual std::u16string actionName(u32 action) = 0;
    virtual u64 actionUser(u32 action) = 0;
    // The orientation an avatar steers toward at the step of the current call (its goal-orientation
    // face's); false, and the output untouched, when the avatar is unknown or offers none.
    virtual bool avatarGoal(u64 avatar, FastOri* orientation)
    {
        (void)avatar;
        (void)orientation;
        return false;
    }
    // The seat's rider at the step of the current call (0 when none) and its goal orientation,
    // identity when it offers none.
    virtual u64 seatRiderGoal(u32 seat, FastOri* orientation)
    {
        const u64 rider = seatRider(seat);
        FastOri goal = FastOri::identity();
        if (rider != 0 && !avatarGoal(rider, &goal)) goal = FastOri::identity();
        if (orientation != nullptr) *orientation = goal;
        return rider;
    }

    // The humanoids the brain perceives near the object, nearest lists first; their count (at
    // most AnimobLinksNearbyMax, and at most max).
    virtual u32 nearbyHumanoids(u64* out, u32 max) = 0;
    // Whether the doid names an avatar the content knows; the content's presence directory (null
    // when none).
    virtual bool isKnownAvatar(u64 doid) = 0;
    virtual PixWobPresenceDirectory* presenceDirectory() = 0;
    // The latest chat line the object heard while listening; false when none.
    virtual bool heardChat(std::u16string* text, u64* speaker) = 0;
    // Starts listening to the chat around the object (within 50 m); nothing is heard before.
    virtual void enableChatHearing() {}

    // The decoded control record for the step of the current call; null when the object has no
    // control stream or nobody drives it then.
    virtual const void* controlRecord() = 0;
    // The record the local user's input fills for the next step, sent into the tunnel after the
    // interactable's step; null when the local user does not pilot the driver seat.
    virtual void* riderControlRecord() = 0;

    // The local user (the avatar of this client's pilot), its keys and buttons (the masks of
    // PixAnimobPilotInput; none down without the input service) and its mouse movement.
    virtual u64 userDoid() = 0;
    virtual bool isInputDown(u32 mask) = 0;
    virtual void mouseDelta(s32* dx, s32* dy) = 0;
    // 0 with the point of that object's collision shape nearest the object's main ball and its
    // distance; 1 when it has none or is not touched.
    virtual int closestPointOf(u64 doid, Triple* point, double* distance) = 0;

    // The simulator part's state record at the step of the current call (read only); null before
    // the physics runs.
    virtual const void* simulatorState() = 0;
    // The product's private state at the step of the current call (read only); null when it
    // declared none or before the physics runs.
    virtual const void* privateState() = 0;
    // The brain's persistent state, kept and stored with the object as its brain-only state:
    // declared once with its layout (the marshaller stays the caller's) and initial value, false
    // when it does not fit; then its bytes, which the source of truth sends after each brain step
    // that changed them (null before the declaration).
    virtual bool declarePersistentState(PixMarshaller* marshaller, const void* initial)
    {
        (void)marshaller;
        (void)initial;
        return false;
    }
    virtual void* persistentState() { return nullptr; }

    // The root's services the helpers forward to (configuration, blocks, balls, randoms), and the
    // object's environment.
    virtual PixAnimalSimRoot* services() = 0;
    virtual PixEnvironment* environment() = 0;

    // The object's interaction list, for the interactable part. While the list is built
    // (updateInteractions): the avatar it is built for (0 when none), an entry for a code of 100 or
    // more (flags: 1 offered in the object's menu, 2 in the other menu kind, 0 adds nothing; a
    // quick entry also joins the quick list) and the menu's title for this build. In the step: the
    // interaction chosen since the last step and the avatar that chose it (-1 and 0 when none),
    // and a taken choice handed back to the framework's own handling.
    virtual u64 menuUserDoid() { return 0; }
    virtual void addInteraction(s32 code, u32 flags, const std::u16string& name, bool quick)
    {
        (void)code;
        (void)flags;
        (void)name;
        (void)quick;
    }
    virtual void setMenuTitle(const std::u16string& title) { (void)title; }
    virtual s32 takeChosenInteraction(u64* user)
    {
        if (user != nullptr) *user = 0;
        return -1;
    }
    virtual void handBackInteraction(s32 code) { (void)code; }
    // While the list is built: gives the interaction with that number (one of the 16 standard
    // ones, 1 to 5 the seats 0 to 4) the title, and the state as its flags unless the state is 255
    // (state 0 keeps it from every menu); one the list lacks is added with the state, and left
    // absent when the state is 255.
    virtual void retitleInteraction(u32 number, u8 state, const std::u16string& title)
    {
        (void)number;
        (void)state;
        (void)title;
    }

    // The camera the object holds for the local user: the viewer's camera, handed to the advisor
    // of the seat the user rides. The name of that seat while it has a rider at the step of the
    // current call, empty otherwise; each setting reaches the camera as that seat's advisor and
    // is ignored while no seat holds it.
    virtual std::u16string heldCameraSeat() { return u""; }
    virtual void setHeldCameraTarget(const Triple& position) { (void)position; }
    virtual void setHeldCameraOrientation(const FastOri& orientation) { (void)orientation; }
    virtual void setHeldCameraUp(const Triple& up) { (void)up; }
    virtual void setHeldCameraUpBackDistance(double up, double back)
    {
        (void)up;
        (void)back;
    }
    virtual void setHeldCameraFocusPullTightness(double tightness) { (void)tightness; }
    virtual void setHeldCameraPitchFocusTightness(double tightness) { (void)tightness; }
    virtual void setHeldCameraPositionPullTightness(double tightness) { (void)tightness; }

    // The object's 3-D sounds, for the viewable part: the configured sound of that name (the last
    // one when several share it; null when none, or when the environment has no sound manager).
    // The range starts as the configured radius; setting it re-places the sound at its ball. A
    // sound started is placed at its ball with its range; the framework keeps a playing sound at
    // its ball every step. Every operation ignores a null sound.
    virtual AnimobSound* findSound(const std::u16string& name)
    {
        (void)name;
        return nullptr;
    }
    virtual void setSoundVolume(AnimobSound* sound, double volume)
    {
        (void)sound;
        (void)volume;
    }
    virtual double soundVolume(AnimobSound* sound)
    {
        (void)sound;
        return 0.0;
    }
    virtual void setSoundPitchBend(AnimobSound* sound, double octaves)
    {
        (void)sound;
        (void)octaves;
    }
    virtual double soundPitchBend(AnimobSound* sound)
    {
        (void)sound;
        return 0.0;
    }
    virtual void setSoundRange(AnimobSound* sound, double range)
    {
        (void)sound;
        (void)range;
    }
    virtual void setSoundPlaying(AnimobSound* sound, bool on)
    {
        (void)sound;
        (void)on;
    }
    virtual bool isSoundPlaying(AnimobSound* sound)
    {
        (void)sound;
        return false;
    }

    // Whether the viewable part's current step runs from the render pass (false in its other call),
    // and that frame's renderer (null outside the render pass or when the frame has none).
    virtual bool inRenderPass() { return false; }
    virtual PixRenderer* frameRenderer() { return nullptr; }
    // What a viewable part builds and lights its drawing with: the world-object clock's current
    // step (0 without the clock), the environment's light registrar, its vertex and index buffer
    // factory and the render system's texture factory (null when the environment has none).
    virtual u64 worldClock() { return 0; }
    virtual PixLightRegistrar* lightRegistrar() { return nullptr; }
    virtual PixRenVbufFactory* vbufFactory() { return nullptr; }
    virtual PixRenTextureFactory* textureFactory() { return nullptr; }
    // The local user's emotion trigger on the object: played here at once, toward the user's
    // avatar, and sent to the source of truth, which has every other copy play it. False while the
    // object has no viewable component.
    virtual bool triggerEmotion(const StringId& which)
    {
        (void)which;
        return false;
    }
    // An effects bank on the viewable part's facade, from the maker of AnimobFxBank.h; null
    // without a maker or a host. The part releases it.
    virtual PixAnimobFxBank* newFxBank(ViewableHelper* host)
    {
        (void)host;
        return nullptr;
    }

protected:
    ~PixAnimobPartLinks() = default;
};

// The framework's own answer about a message sent to the source of truth, which a product brain
// may keep or change: allowed from an authorised sender, refused otherwise.
inline AnimobMessageVerdict AnimobFrameworkVerdict(PixAnimobPartLinks* links, const AnimobObjectMessage& message)
{
    if (links == nullptr) return AnimobMessageVerdict::Refused;
    return links->isAuthorizedSender(message) ? AnimobMessageVerdict::Allowed : AnimobMessageVerdict::Refused;
}
