// Skinning on the processor: the pose a skin is drawn in, the joint matrices made from it, and
// the routines that turn base vertices into posed ones (two joints; two joints with the normal
// from joint 0; one joint) or add runtime morphs to them. The routines are chosen once at program
// start. The joint matrices, scratch vertices and morph cursors are static: main thread only.
#pragma once

#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Skute/ImpSkuteAggregateSkin.h"

struct SkeletonPoseResult;
struct SkuteDeltaData;

// Largest pose, vertices per morph chunk and morphs per component.
constexpr u32 SkuteMaxSkinJoints = 128;
constexpr u32 SkuteMorphChunkVertices = 128;
constexpr u32 SkuteMaxRuntimeMorphs = 100;

struct SkuteSkinningJoint
{
    Triple position{0, 0, 0};  // in skeleton space
    FastOri orientation{0, 0, 0, 1};
    Triple restPosition{0, 0, 0};  // the joint's position in the bind pose
};

struct SkuteSkinningPose
{
    u32 numJoints = 0;
    const SkuteSkinningJoint* joints = nullptr;
};

// A runtime morph: the delta data of a morph (vertex indices ascending) and its weight.
struct SkuteAggregateSkinMorphInfo
{
    const SkuteDeltaData* morph;
    float weight;
};

// Fills joints (room for result.count) from a skeleton-space pose: positions and orientations of
// the step, rest positions from the joint templates' offsets summed up the parent chain.
void SkuteSkinningPoseFromSkeleton(const SkeletonPoseResult& result, SkuteSkinningJoint* joints,
                                   SkuteSkinningPose* pose);

// Joint matrix of one joint in the renderer's permuted layout: the rotation of its orientation,
// the translation position - rotation x rest position.
void SkuteJointMatrix(const SkuteSkinningJoint& joint, Mat4Float* out);
// The same joint transform as a renderer's model matrix (rows right, up, backward, translation),
// for drawing a rigid component on its joint.
void SkuteJointTransform(const SkuteSkinningJoint& joint, Mat4Float* out);
// The static joint-matrix array (SkuteMaxSkinJoints, 64-byte aligned).
Mat4Float* SkuteJointMatrices();

using SkuteSkinRoutine = void (*)(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                                  const Mat4Float* joints, u32 count);
using SkuteMorphRoutine = void (*)(SkuteBaseVertex* out, const SkuteBaseVertex* in, u32 count,
                                   const SkuteAggregateSkinMorphInfo* morphs, u32 numMorphs);

struct SkuteSkinRoutineTable
{
    SkuteSkinRoutine skin[3];  // two joints; two joints, normal from joint 0; one joint
    SkuteMorphRoutine morph;
};

// The table chosen at start (SkuteChooseSkinRoutines); the SSE2 routines.
const SkuteSkinRoutineTable& SkuteSkinRoutines();
// Checks the processor (time-stamp counter and MMX): without them shows "Stop and Quit!" through
// the dialog provider, posts the quit message and answers false. Then settles the table.
bool SkuteChooseSkinRoutines();
// The same check over given CPUID leaf-1 EDX bits.
bool SkuteCheckProcessor(u32 edx);

// The plain C++ forms, the reference of the SSE2 ones.
void SkuteSkinTwoJointsScalar(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                              const Mat4Float* joints, u32 count);
void SkuteSkinTwoJointsNormal0Scalar(SkuteBaseVertex* out, const SkuteBaseVertex* in,
                                     const SkuteInfluence* influences, const Mat4Float* joints, u32 count);
void SkuteSkinOneJointScalar(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                             const Mat4Float* joints, u32 count);
void SkuteSkinTwoJointsSse2(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                            const Mat4Float* joints, u32 count);
void SkuteSkinTwoJointsNormal0Sse2(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                                   const Mat4Float* joints, u32 count);
void SkuteSkinOneJointSse2(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                           const Mat4Float* joints, u32 count);
// Copies in to out adding each morph's weighted deltas, in chunks of 128 vertices; at most 100
// morphs are applied.
void SkuteApplyRuntimeMorphs(SkuteBaseVertex* out, const SkuteBaseVertex* in, u32 count,
                             const SkuteAggregateSkinMorphInfo* morphs, u32 numMorphs);
