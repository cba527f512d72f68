// The tracker of the avatars near the user: avatars add themselves and report their body and
// head; the tracker fetches their names (retrying with a growing delay), projects them to the
// screen with the camera it is given, and drops an avatar whose domain ended at the next step.
//
//     PoxAccAvatarTracker1* t = NewAccAvatarTracker1();
//     t->setEnvironment(env);              // publishes the face as "avatarTracker"
//     t->setAvatarDirectory(directory);
//     t->setRunMode(RunModeOperating);
//     t->accAvatarTracker()->addAvatar(avatar);
#pragma once

#include "AppApi/PixAccAvatarTracker.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobAvatar;
class PixAvatarDirectory;
class PixEnvironment;

// Seconds added to the delay before each name request.
constexpr double AccAvatarTrackerNameRetryStep = 7.5;

class PoxAccAvatarTracker1
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The pilot's avatar or null; its record is flagged isPilot.
    virtual void setChatSource(PiWobAvatar* source) = 0;
    virtual void setAvatarDirectory(PixAvatarDirectory* directory) = 0;
    virtual void setUnusedValue(double value) = 0;
    virtual PixAccAvatarTracker* accAvatarTracker() = 0;
    // Kept, and every record projected with it.
    virtual void setCameraView(const Triple& position, const FastOri& orientation, double fovDegrees) = 0;
    // Removes the avatars whose objects have gone.
    virtual void step() = 0;
    // Any mode other than the current one starts (from stopped) or stops the tracker.
    virtual void setRunMode(int mode) = 0;
    // 1 stopped, 3 running.
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxAccAvatarTracker1() = default;
};

PoxAccAvatarTracker1* NewAccAvatarTracker1();
