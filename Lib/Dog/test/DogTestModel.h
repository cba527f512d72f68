// A dog model's skeleton for binding tests: a root joint, the eyes and the 30 dog joints in an order
// unlike the animator's table, with rest offsets shaped like a standing dog's.
#pragma once

#include "RecordingViewableHelper.h"

#include <string>
#include <utility>
#include <vector>

inline std::vector<std::pair<std::u16string, Triple>> DogTestModelJoints()
{
    return {
        {u"Root", {0, 0, 0}},
        {u"RightEye", {0.03, 0.04, -0.08}},
        {u"RightFrontPaw", {0, -0.23, 0}},
        {u"RightForearm", {0.02, -0.24, 0.01}},
        {u"RightUpperArm", {0.11, -0.02, -0.03}},
        {u"Tail3", {0, 0.05, 0.12}},
        {u"Tail2", {0, 0.05, 0.12}},
        {u"Tail1", {0, 0.03, 0.05}},
        {u"RightBackPaw", {0.02, -0.12, 0}},
        {u"RightFoot", {0, -0.15, 0.06}},
        {u"RightShin", {0.01, -0.18, -0.05}},
        {u"RightThigh", {0.1, -0.05, 0.02}},
        {u"LeftBackPaw", {0, -0.12, 0}},
        {u"LeftFoot", {0, -0.15, 0.06}},
        {u"LeftShin", {0, -0.18, -0.05}},
        {u"LeftThigh", {-0.1, -0.05, 0.02}},
        {u"Pelvis", {0, 0.02, 0.42}},
        {u"RightEar3", {0.05, -0.05, 0}},
        {u"RightEar2", {0.06, -0.05, 0.02}},
        {u"RightEar1", {0.04, 0.05, 0}},
        {u"LeftEar3", {-0.05, -0.05, 0}},
        {u"LeftEar2", {-0.06, -0.05, 0.02}},
        {u"LeftEar1", {-0.04, 0.05, 0}},
        {u"Tongue2", {0, 0, -0.07}},
        {u"Tongue1", {0, -0.03, -0.05}},
        {u"Jaw", {0, -0.02, -0.1}},
        {u"Head", {0, 0.3, 0}},
        {u"Neck", {0, 0.05, -0.05}},
        {u"LeftFrontPaw", {0.01, -0.23, 0}},
        {u"LeftForearm", {0, -0.24, 0.01}},
        {u"LeftUpperArm", {-0.11, -0.02, -0.03}},
        {u"Chest", {0, 0.6, 0}},
        {u"LeftEye", {-0.03, 0.04, -0.08}},
    };
}
