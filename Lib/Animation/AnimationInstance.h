// One animation played by up to five objects at once (a driver and a passenger, two avatars that
// hug): each member has its animation, a pose source that shows the frame the instance's user
// picks, and a root-motion source that places the member in the world relative to a reference
// member.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAnimationAssetManager;
class PixAnimationInstance;
class PixAnimationPoseSource;
class PixRovivOrientedPointSource;

constexpr int AnimationInstanceMembersMax = 5;
constexpr u32 AnimationInstanceNoFrames = 2147483647u;

// The object that plays an instance.
class PiAnimationInstanceUser
{
public:
    // The frame to show at the step.
    virtual double currentFrame(PixAnimationInstance* instance, s64 step) = 0;
    // The member whose world placement anchors the animation, and the source of that placement.
    virtual int referenceMember(PixAnimationInstance* instance, s64 step, PixRovivOrientedPointSource** source) = 0;
    // Whether the frame was shown at the step.
    virtual bool frameWasPlayed(PixAnimationInstance* instance, s64 step, double frame) = 0;

protected:
    ~PiAnimationInstanceUser() = default;
};

class PixAnimationInstance
{
public:
    // Frees the members' sources and gives back their assets' references.
    virtual void deleteMe() = 0;
    virtual void setUser(PiAnimationInstanceUser* user) = 0;
    // The new member's index; -1 (logged) once AnimationInstanceMembersMax are added.
    virtual int addMember() = 0;
    // Takes the manager's shared asset of the name and gives back the previous one; a null name
    // leaves the member without an asset. False (logged) for an index beyond those added.
    virtual bool setMemberAnimation(int member, PixAnimationAssetManager* manager, const WChar* name) = 0;
    virtual bool setMemberRootSource(int member, PixRovivOrientedPointSource* source) = 0;
    // A pose source of its own, with its frame and joint counts; the member is ready at once.
    virtual bool setMemberPoseSource(int member, u32 numFrames, u32 numNodes, PixAnimationPoseSource* source) = 0;
    // The member's root motion once it is ready, else null.
    virtual PixRovivOrientedPointSource* memberPosOriSource(int member) = 0;
    // The member's pose at the user's frame once it is ready, else null.
    virtual PixAnimationPoseSource* memberPoseSource(int member) = 0;
    // The smallest non-zero frame count among the members; AnimationInstanceNoFrames when none.
    virtual u32 minNumFrames() = 0;
    virtual u32 memberNumNodes(int member) = 0;

protected:
    ~PixAnimationInstance() = default;
};

PixAnimationInstance* NewAnimationInstance();
