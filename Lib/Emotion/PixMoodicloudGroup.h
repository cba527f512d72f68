// The mood icon clouds of one emotion instance, the skeleton faces they launch from and fly to,
// and the instance face told when a cloud has ended.
#pragma once

#include "Emotion/EmotionDasp.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

class PixRovivCompass;
class PixSoundManager3;
class StringId;
struct RenderSettingsBlock;
struct ViewerSubviewableDescNode;

// The named control points of an avatar's skeleton, placed in the world.
class PixSkeletonControlPoints
{
public:
    // -1 when the skeleton has no control point of that name.
    virtual int controlPointIndex(const StringId& name) = 0;
    // The control point's world position and orientation; false for an unknown index.
    virtual bool controlPointPlacement(int index, Triple* position, FastOri* orientation) = 0;

protected:
    ~PixSkeletonControlPoints() = default;
};

// The skeleton of the world object a cloud flies to (null when the object is not known).
class PixMoodicloudTargetLookup
{
public:
    virtual PixSkeletonControlPoints* moodicloudTarget(u64 doid) = 0;

protected:
    ~PixMoodicloudTargetLookup() = default;
};

class PixMoodicloudGroupUser
{
public:
    virtual void moodicloudEnded(int id) = 0;

protected:
    ~PixMoodicloudGroupUser() = default;
};

class PixMoodicloudGroup
{
public:
    // Kept; its centre becomes zero, its two mode words 1 and 0 and its radius 2.
    virtual void setRenderRecord(ViewerSubviewableDescNode* record) = 0;
    virtual void setRenderContext(const RenderSettingsBlock& context) = 0;
    virtual void setSkeleton(PixSkeletonControlPoints* skeleton) = 0;
    virtual void setMaxMoodicons(u32 count) = 0;
    // 0: no sparkle trails.
    virtual void setSparkleTrailSize(u32 bytes) = 0;
    virtual void setCompass(PixRovivCompass* compass) = 0;
    virtual void setSoundManager(PixSoundManager3* sounds) = 0;
    virtual void setUser(PixMoodicloudGroupUser* user) = 0;
    // A new cloud's id, 0 to 4 (-1 when none was launched).
    virtual int launchMoodicloud(const EmotionMoodicloudData& record, PixSkeletonControlPoints* target) = 0;
    virtual void releaseMoodicloud(int id, u64 step) = 0;
    virtual bool moodicloudReleased(int id) = 0;
    // Frees the cloud and tells the user; ids outside 0 to 4 are ignored.
    virtual void stopMoodicloud(int id) = 0;
    virtual void step(u64 step) = 0;
    // Deletes every mood icon and the group.
    virtual void deleteMe() = 0;

protected:
    ~PixMoodicloudGroup() = default;
};

// Makes the moodicloud group of a new emotion instance.
using MoodicloudGroupMaker = PixMoodicloudGroup* (*)();
