// The avatar's gaze as the chat asks for it (PixAccGaze): an avatar that hears its name spoken
// looks at the speaker. The chat's gaze priorities are the gaze's own.
//
//     Av3AccGaze heard(gaze);                 // answered for InterfaceStringId<PixAccGaze>()
//     heard.accLookAt(speaker, AccAvatarGazePriorityNameSpoken);
#pragma once

#include "Acc/AccConstants.h"
#include "Acc/PixAccGaze.h"
#include "Av3/PixAv3Gaze.h"

static_assert(static_cast<int>(AccAvatarGazePriorityNameSpoken) == static_cast<int>(Av3GazeNameSpoken));
static_assert(static_cast<int>(AccAvatarGazePriorityMouseOrZSDriven) == static_cast<int>(Av3GazeMouseOrScript));
static_assert(static_cast<int>(AccAvatarGazePriorityAllPriorities) == static_cast<int>(Av3GazeAllPriorities));

class Av3AccGaze final : public PixAccGaze
{
public:
    explicit Av3AccGaze(PixAv3Gaze* gaze) : gaze_(gaze) {}

    void setGaze(PixAv3Gaze* gaze) { gaze_ = gaze; }
    // False without a gaze, or when the gaze refuses the look.
    bool accLookAt(u64 doid, int priority) override
    {
        return gaze_ != nullptr && gaze_->requestLookAt(doid, priority);
    }

private:
    PixAv3Gaze* gaze_ = nullptr;
};
