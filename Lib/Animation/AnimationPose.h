// Sampling an animation's poses into a skeleton's pose: whole frames are copied, fractional ones
// blend towards the next frame (the last frame towards frame 0). Only the joints of the
// description's joint mask are written (all without a mask; the root offset goes with joint 0).
// When the pose carries joint offsets, they come from the data's offset vectors, or else from the
// description's joint templates.
#pragma once

#include "Animation/AnimationFile.h"
#include "Skel/Skeleton.h"
#include "ZamtaBase/ZamtaBase.h"

// Writes the pose at the frame. A frame at or beyond the data's end leaves the pose as it is; a
// negative frame is refused (logged).
void AnimationPoseSet(const AnimationPoseData& data, double frame, SkeletonPose* pose);
// Blends the pose towards the frame's by weight (0 leaves it, 1 replaces it).
void AnimationPoseBlend(const AnimationPoseData& data, double frame, SkeletonPose* pose, double weight);
// The same for a whole frame; a frame past the data's end leaves the pose as it is.
void AnimationPoseSetAtFrame(const AnimationPoseData& data, u32 frame, SkeletonPose* pose);
void AnimationPoseBlendAtFrame(const AnimationPoseData& data, u32 frame, SkeletonPose* pose, double weight);
