// The chat module's limits, emotion index ranges, gaze priorities, body-focus values, the shape of
// a gaze gravity well and the environment names of the chat groups' camera and visibility.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Avatars the tracker and the chat-mate grouping hold at most.
constexpr int AccMaxLocalAvatars = 200;

// Emotion indexes: those driven by story kits, then the special ones.
constexpr int AccEmotionIndexStoryKitDrivenBase = 230;
constexpr int NumStoryKitDrivenAccEmotionIndexes = 20;
constexpr int AccEmotionIndexStoryKitDrivenMax = AccEmotionIndexStoryKitDrivenBase + NumStoryKitDrivenAccEmotionIndexes - 1;
constexpr int AccEmotionIndexRecognizeGreeting = 252;
constexpr int AccEmotionIndexGiftBox = 253;
constexpr int AccEmotionIndexClearAll = 254;
constexpr int AccEmotionIndexNull = 255;
constexpr int AccEmotionIndexMax = 256;

// Whether the chat helpers send their facts.
constexpr int SEND_ACC_FACTS = 1;

// How far above the head position the tracker projects an avatar's head.
constexpr double AccAvatarTrackerHeadUpOffset = 0.1;

// Who decides where an avatar looks, lowest first.
enum AccAvatarGazePriority : int
{
    AccAvatarGazePriorityNull = 0,
    AccAvatarGazePriorityRandomPos = 1,
    AccAvatarGazePriorityRandomSkeleton = 2,
    AccAvatarGazePriorityInterestDriven = 3,
    AccAvatarGazePriorityTemporaryJoin = 4,
    AccAvatarGazePriorityNameSpoken = 5,
    AccAvatarGazePriorityMouseOrZSDriven = 6,
    AccAvatarGazePriorityAllPriorities = 7,
};

// The part of an avatar's body a look aims at.
enum AccBodyFocus : int
{
    AccBodyFocusNull = 0,
    AccBodyFocusFace = 1,
    AccBodyFocusFullBody = 2,
    AccBodyFocusUpperBody = 3,
    AccBodyFocusLowerBody = 4,
    AccBodyFocusDerriere = 5,
    AccBodyFocusFeet = 6,
};

// The region around an avatar that draws the gaze of others.
struct AccGazeGravityWellParameters
{
    double horizontalWidth = 0.0;
    double verticalHeight = 0.0;
    double closestDistance = 0.0;
    Triple wellOffset{0, 0, 0};
};

// "AccGroupCam" and "AccGroupVis": the environment names of the chat groups' camera and visibility.
const StringId& AccGroupCamEnvName();
const StringId& AccGroupVisEnvName();
