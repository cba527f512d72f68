// The dog's pose services for tests: the state record, the turn and jump channels and the focus
// are set by the test; the joint names asked of the focus target are recorded.
#pragma once

#include "Dog/PixDogPoseHost.h"

#include <string>
#include <vector>

class RecordingDogPoseHost final : public PixDogPoseHost
{
public:
    void rootStateValue(u32 words[6]) override
    {
        for (int i = 0; i < 6; ++i)
            words[i] = state[i];
        ++stateReads;
    }
    double turnChannelValue() override { return turn; }
    double jumpForce(int* elapsed) override
    {
        *elapsed = jumpElapsed;
        return jump;
    }
    u64 focusTarget() override { return target; }
    int focusJointPosition(const StringId& joint, Triple* position) override
    {
        askedJoints.emplace_back(joint.isNull() ? u"" : joint.chars());
        if (!targetHasJoint)
            return 1;
        *position = targetJoint;
        return 0;
    }
    bool hasFocus() override { return focused; }
    void focusPosition(Triple* position) override { *position = focus; }

    u32 state[6] = {};
    int stateReads = 0;
    double turn = 0;
    double jump = 0;
    int jumpElapsed = 0;
    u64 target = 0;
    bool targetHasJoint = false;
    Triple targetJoint{0, 0, 0};
    bool focused = false;
    Triple focus{0, 0, 0};
    std::vector<std::u16string> askedJoints;
};
