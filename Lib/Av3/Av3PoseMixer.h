// Cross-fades of an avatar's 32-joint pose (orientations relative to the master root): a change of
// animation or of pose advisor fades the joints it touches from the previous pose into the new one,
// each joint group by its blend style; also the root motion between two poses.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class Av3PoseMixer
{
public:
    static constexpr int Joints = 32;
    // Joint groups: lower body (joints 0-8), upper body (9-21 and 24-31), head (22 and 23).
    enum Group : int
    {
        GroupLowerBody = 1,
        GroupUpperBody = 2,
        GroupHead = 3,
    };
    static constexpr int AdvisorFadeFrames = 20;

    Av3PoseMixer();

    static int groupOf(int joint);
    // A style of 0 means unset (style 2).
    void setStyle(int group, int style);
    int style(int group) const;
    // Fades one joint, or every joint of a group, over n frames.
    void fadeJoint(int joint, int frames);
    void fadeGroup(int group, int frames);
    bool fading(int joint) const { return fades_[joint].remaining > 0; }
    int fadeLength(int joint) const { return fades_[joint].length; }
    int fadeRemaining(int joint) const { return fades_[joint].remaining; }
    // A blend request of n frames: every joint whose remaining fade is below n fades over n
    // frames, n - 1 of them remaining.
    void raiseFades(int frames);

    // The pose advisors of the lower body, upper body and head (compared by identity only): a
    // change fades that group's joints.
    void setAdvisors(const void* lowerBody, const void* upperBody, const void* head);

    // Blends the pose toward the previous one where fades run; without a previous pose nothing.
    void blend(FastOri* orientations, Triple* rootPosition);
    // The pose becomes the previous one.
    void remember(const FastOri* orientations, const Triple& rootPosition, const FastOri& orientation, s64 step);
    bool hasPrevious() const { return hasPrevious_; }
    // The previous pose's orientations, null before the first.
    const FastOri* previous() const { return hasPrevious_ ? previous_ : nullptr; }

    // The root's velocity (per second) and turn rate (degrees a step) since the previous pose when
    // the root moves and that pose is older; zero otherwise.
    void rootMotion(bool rootMoves, s64 step, const Triple& rootPosition, const FastOri& orientation, Triple* velocity,
                    double* turnRate) const;

private:
    struct Fade
    {
        int length = 0;
        int remaining = 0;
    };

    int styles_[4] = {0, 0, 0, 0};
    Fade fades_[Joints];
    const void* advisors_[3] = {nullptr, nullptr, nullptr};
    bool hasPrevious_ = false;
    FastOri previous_[Joints];
    Triple previousRoot_{0, 0, 0};
    FastOri previousOrientation_;
    s64 previousStep_ = 0;
};
