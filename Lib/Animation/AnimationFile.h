// Reading "TANI" animation files: version 4 with packed orientation records, version 5 with a
// zlib body whose orientation tracks are 16-bit wavelet coefficients. The reader bounds every
// read by the end of its data and refuses (logged under "Animation") a file that does not fit.
#pragma once

#include "Animation/AnimationDasp.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>
#include <vector>

constexpr u32 AnimationFileSignature = 0x54414E49;
constexpr u32 AnimationJointsMax = 128;
// The header's flag of hierarchies that carry per-joint offset vectors.
constexpr u32 AnimationFlagOffsetVectors = 4;
// Version 5: where the zlib body starts, and the bounds of its inflated size.
constexpr u32 AnimationBodyOffset = 88;
constexpr u32 AnimationBodyMaxSize = 64u * 1024u * 1024u;
constexpr u32 AnimationBodyMaxRatio = 1024;
// Characters of the hierarchy name kept with the poses.
constexpr int AnimationPoseNameUnits = 32;

enum AnimationFileKind
{
    AnimationFileNotAnimation = 0,
    AnimationFileOldFormat = 1,
    AnimationFileReadable = 2,
};

// What the first 7 bytes say: "TANI" with version 4 or 5 is readable, with 1 to 3 an old format;
// anything else (a shorter file too) is no animation. *version receives the version read.
AnimationFileKind AnimationFileRecognize(const u8* data, size_t length, u32* version);

// The purgeable part of an animation: root offsets and joint orientations (frame by frame: all
// joints of frame 0, then frame 1, ...), with per-joint offset vectors when the file has them.
// As a pose source it samples itself at the caller's frame (Animation/AnimationPose.h).
struct AnimationPoseData final : public PixAnimationPoseSource
{
    void* queryInterface(const StringId& name, int depth) override;
    void setPose(s64 step, double frame, SkeletonPose* pose) override;
    void blendPose(s64 step, double frame, SkeletonPose* pose, double weight) override;
    // Does nothing: pose data have no arrays of their own to lend.
    void setFullPose(s64, double, SkeletonPose*) override {}
    u32 numFrames() override { return frameCount; }
    bool usesCallerFrame() override { return true; }
    void setPoseAtFrame(s64 step, u32 frame, SkeletonPose* pose);
    void blendPoseAtFrame(s64 step, u32 frame, SkeletonPose* pose, double weight);

    u32 frameCount = 0;
    u32 numNodes = 0;
    WChar name[AnimationPoseNameUnits] = {};
    std::vector<FastTriple> rootOffsets;
    std::vector<FastOri> jointOris;
    bool hasOffsetVectors = false;
    std::vector<FastTriple> offsetVectors;
};

struct AnimationFileContents
{
    u32 version = 0;
    u32 numFrames = 0;
    u32 numNodes = 0;
    std::vector<FastTriple> masterRootPositions;
    std::vector<FastOri> masterRootOris;
    // The poses and the annotations are read only when asked for.
    bool posesRead = false;
    AnimationPoseData poses;
    // In file order.
    std::vector<AnimationStringAnnotationData> annotations;
};

// Reads a whole file. False, with a line naming the file (name) logged and *out cleared, when it
// is no readable animation or does not fit its data: shorter than its header, not exactly one
// hierarchy, more than AnimationJointsMax joints, offsets or counts past the data, a version 5
// body without data, with an inflated size above AnimationBodyMaxSize or AnimationBodyMaxRatio
// times its compressed size, or that does not inflate to exactly that size.
bool AnimationFileRead(const u8* data, size_t length, const WChar* name, bool readPoses, AnimationFileContents* out);

// Decodes a version 5 track of count orientations from its 6 x count bytes: the x, y and z
// coefficient sequences (signed 16-bit, little-endian), each with the wavelet undone; w is
// rebuilt as the non-negative root. Nothing happens for a count of 0 or less.
void AnimationTrackDecode(int count, const u8* bytes, FastOri* out);
