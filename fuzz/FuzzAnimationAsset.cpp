// Animation files of both versions from arbitrary bytes, loaded the way the program loads them: a
// file below the resources of a memory file system, read through the animation asset manager's
// cache, its poses sampled into a skeleton's pose. A refused file leaves the asset without data; an
// accepted one answers within the frames and joints it announces.
#include "Animation/AnimationAssetManager.h"
#include "Animation/AnimationFile.h"
#include "Animation/PixAnimationAsset.h"
#include "Animation/PixAnimationPoseSource.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "MemFs/MemFileSystem.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Skel/Skeleton.h"
#include "VirtualQueue.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 80000)
        return 0;
    FidEnableFidsInThread();
    VirtualQueue vq;
    MemFileSystem fs;
    fs.putFile(u"/Resources/fuzz.tani", std::string(reinterpret_cast<const char*>(data), size));
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PoxAnimationAssetManager* control = NewAnimationAssetManager();
    control->setEnvironment(store->environment());
    control->setEventQueue(vq.queue());
    control->setFileSystem(&fs);
    control->setRunMode(RunModeOperating);
    PixAnimationAsset* asset = control->userInterface()->animationAsset(u"fuzz.tani");
    vq.advance(1.5);
    control->step();

    const u32 joints = 32;
    std::vector<SkeletonJointTemplate> templates(joints);
    for (u32 j = 0; j < joints; ++j) {
        templates[j].name[0] = u'a';
        templates[j].parent = static_cast<s32>(j) - 1;
    }
    PixSkeleton* skeleton = NewSkeleton();
    skeleton->setJoints(templates.data(), joints);
    std::vector<FastOri> oris(joints);
    std::vector<FastTriple> offsets(joints);
    SkeletonPose pose{};
    pose.numJoints = joints;
    pose.jointOrientations = oris.data();
    pose.jointPositions = offsets.data();
    pose.hasJointPositions = true;
    pose.description = skeleton->animationParams();

    if (!asset->hasData()) {
        if (asset->numFrames() != 0 || asset->posesLoaded())
            std::abort();
    }
    else if (asset->numNodes() > AnimationJointsMax) {
        std::abort();
    }
    const double last = asset->numFrames() > 0 ? asset->numFrames() - 1.0 : 0.0;
    for (double frame : {0.0, 0.5, last, last + 0.5}) {
        asset->poseSource()->setPose(1, frame, &pose);
        asset->poseSource()->blendPose(1, frame, &pose, 0.5);
        RovivOrientedPoint point;
        asset->masterRootSource()->pointAt(static_cast<s64>(frame), RovivPointPosition | RovivPointOrientation, &point);
    }
    asset->release();
    skeleton->release();
    control->deleteMe();
    store->deleteMe();
    if (fs.openFiles() != 0)
        std::abort();
    return 0;
}
