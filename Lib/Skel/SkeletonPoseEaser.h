// Eases a freshly animated pose from the pose drawn before it, joint by joint, by the skeleton's
// blend records (total steps in the high word, remaining steps in the low word): a joint with steps
// remaining turns from its new orientation towards its previous one by t = remaining / total, joint
// 0 also moves its root position so, and its remaining count falls by one. The result is kept as
// the previous pose, so a newly started or stopped animation fades over its record's steps.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Skel/Skeleton.h"

#include <vector>

class SkeletonPoseEaser
{
public:
    // Eases the pose through its description's blend records (nothing without a description);
    // poses of another joint count start afresh.
    void ease(SkeletonPose* pose);
    // Forgets the previous pose.
    void reset() { previous_.clear(); }

private:
    std::vector<FastOri> previous_;
    Triple previousRoot_{0, 0, 0};
    std::vector<u32> mask_;  // one joint's bit at a time
};
