// What an experience takes from its hosting object and the world: the dira record's sinks, the
// avatars' rider objects, system messages and names, the prop's model nodes and the loader of
// the experience script.
#pragma once

#include "Acc/PixChatgroupProvider.h"
#include "AppApi/PixExperienceSpaLeaveController.h"
#include "Fid/Fid.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiTimeClock;
class PixRovivCompass;
class PixWobPresenceDirectory;
class PixOidpropManager;
class PixTaskRequestAdapter;
class PiWobAvatar;
class PiWobInteractable;
class PixCameraAdvisorManager;
class PiWobRider;
class PixExperienceController;
class WobClock;

// The experience's dira record: state updates to the clones, events to the source of truth. The
// bytes are one record in its wire form, the hosting object's code byte(s) first.
class PixExperienceLink
{
public:
    virtual void sendState(const u8* bytes, u32 length) = 0;
    virtual void sendEvent(const u8* bytes, u32 length) = 0;

protected:
    ~PixExperienceLink() = default;
};

// The doid-to-dira map's answer for avatars: the rider object, null while there is none.
class PixExperienceRiders
{
public:
    virtual PiWobRider* riderOf(u64 doid) = 0;
    // The height a standing conversation participant keeps above the floor; false when the avatar
    // is no participant. By default its chat-group face answers (a fault there: unknown).
    virtual bool participantHeight(u64 doid, double* height)
    {
        PixChatgroupParticipant* participant = participantOf(doid);
        bool known = false;
        if (participant != nullptr)
            FidGuardedCall(participant, [&] { known = participant->participantHeight(height); });
        return known;
    }
    // Where a conversation participant stands; false when the avatar is no participant. By default
    // as the height.
    virtual bool participantPosition(u64 doid, Triple* position)
    {
        PixChatgroupParticipant* participant = participantOf(doid);
        bool known = false;
        FastOri orientation;
        if (participant != nullptr)
            FidGuardedCall(participant, [&] { known = participant->participantPose(position, &orientation); });
        return known;
    }
    // An avatar's position and orientation now; false when it is not known.
    virtual bool avatarPose(u64 doid, Triple* position, FastOri* orientation) = 0;
    // A joint of the avatar's skeleton in the world; false when the avatar, its skeleton or the
    // joint is missing.
    virtual bool avatarJointPose(u64 doid, const WChar* joint, Triple* position, FastOri* orientation)
    {
        (void)doid;
        (void)joint;
        (void)position;
        (void)orientation;
        return false;
    }
    // The skeleton id of the avatar, none when unknown.
    virtual StringId skeletonIdOf(u64 doid)
    {
        (void)doid;
        return StringId();
    }
    // The avatar's world object, null when none.
    virtual PiWobAvatar* avatarOf(u64 doid)
    {
        (void)doid;
        return nullptr;
    }
    // The avatar as a chat-group member, null when it is none.
    virtual PixChatgroupParticipant* participantOf(u64 doid)
    {
        (void)doid;
        return nullptr;
    }
    // What others may do with the avatar (its own action menu), null when none.
    virtual PiWobInteractable* interactableOf(u64 doid)
    {
        (void)doid;
        return nullptr;
    }

protected:
    ~PixExperienceRiders() = default;
};

// The system-message sender and the avatar directory.
class PixExperienceMessages
{
public:
    virtual void sendSystemMessage(u64 doid, const WChar* text) = 0;
    // The avatar's name, false while unknown.
    virtual bool avatarName(u64 doid, WChar* out, u32 size) = 0;

protected:
    ~PixExperienceMessages() = default;
};

// The prop's model: seat nodes by name.
class PixExperienceModel
{
public:
    // The node's index, -1 when the model has no node of that name.
    virtual s32 findNode(const WChar* name) = 0;
    // The node's position and orientation in the model; false for no such node.
    virtual bool nodePose(s32 node, Triple* position, FastOri* orientation) = 0;
    // Nodes are numbered 0 to nodeCount() - 1.
    virtual s32 nodeCount() = 0;

protected:
    ~PixExperienceModel() = default;
};

// Hears the outcome of a script load.
class PixExperienceScriptLoadUser
{
public:
    virtual void onScriptLoaded() = 0;
    virtual void onScriptLoadFailed() = 0;
    virtual void onScriptReloaded() = 0;

protected:
    ~PixExperienceScriptLoadUser() = default;
};

// The experience's script engine and its script asset.
class PixExperienceScriptLoader
{
public:
    // Starts loading the script (a name below the script root) into the experience's engine; the
    // user hears how it went, possibly during the call.
    virtual void load(const WChar* fileName, PixExperienceScriptLoadUser* user) = 0;
    // Calls the script function "experienceController": the controller, or null.
    virtual PixExperienceController* experienceController() = 0;
    // A numeric global: up to capacity numbers of a number or a table of numbers; the count, 0
    // when absent.
    virtual int numberGlobal(const char* name, double* values, int capacity) = 0;
    // A text global into out (size units, terminated); false when absent.
    virtual bool textGlobal(const char* name, WChar* out, u32 size) = 0;
    // Drops the engine and the asset.
    virtual void release() = 0;

protected:
    ~PixExperienceScriptLoader() = default;
};

// The hosting object's script holder (a game piece has one): the first, second, third and
// fifth questions of its interface.
class PixExperienceScriptHolder
{
public:
    virtual const WChar* experienceScriptFileName() = 0;
    virtual bool isAutoChatGroup() = 0;
    virtual u8 partIdForNewSlot() = 0;
    virtual void reserved3() {}
    virtual u64 hostDoid() = 0;

protected:
    ~PixExperienceScriptHolder() = default;
};

// Judges where a chat prop would stand between conversing avatars.
using PixExperiencePlacementChecker = PixChatgroupPlacementChecker;

// The viewer's camera advisors as they are at the moment of asking: a viewer that comes after the
// experience is found at the next use.
class PixExperienceCameraAdvisorSource
{
public:
    virtual PixCameraAdvisorManager* currentCameraAdvisors() = 0;

protected:
    ~PixExperienceCameraAdvisorSource() = default;
};

struct ExperienceServices
{
    WobClock* clock = nullptr;          // the step, the latency allowance (uiLead) and the window
    PiTimeClock* platformClock = nullptr;
    PixExperienceLink* link = nullptr;
    PixExperienceRiders* riders = nullptr;
    PixExperienceMessages* messages = nullptr;
    PixExperienceScriptLoader* scripts = nullptr;
    u64 pilotDoid = 0;                  // the user's own avatar
    PixOidpropManager* oidprops = nullptr;
    PixTaskRequestAdapter* requestAdapter = nullptr;  // the auto-causality adapter; none: as they are
    PixWobPresenceDirectory* presences = nullptr;     // the experience's space: blurs, camera ray casts
    PixRovivCompass* compass = nullptr;               // "rovivCompass"
    PixCameraAdvisorManager* cameraAdvisors = nullptr;  // the viewer's; none without a viewer
    PixExperienceCameraAdvisorSource* cameraAdvisorSource = nullptr;  // asked while cameraAdvisors is null
};
