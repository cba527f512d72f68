// An avatar's gaze as the chat sees it: an avatar that hears its name spoken turns to the speaker.
// The avatar's object answers this face through the doid-to-object map (DoidDiraMapEnvName) under
// its interface name; the avatar side adapts its own gaze to it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixAccGaze
{
public:
    // Asks the avatar to look at the doid with a priority of AccAvatarGazePriority; false when
    // a look of higher priority holds the gaze.
    virtual bool accLookAt(u64 doid, int priority) = 0;

protected:
    ~PixAccGaze() = default;
};
