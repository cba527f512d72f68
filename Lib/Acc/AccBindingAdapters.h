// What the tracker's script package calls beside the tracker's own operations.
#pragma once

#include "AppApi/PixAccAvatarTracker.h"

// The tracker's own record of the index-th avatar (not a copy).
inline const AccAvatarInfo* AccTrackerNthAvatarInfo(PixAccAvatarTracker* tracker, int index)
{
    return &tracker->nthAvatarInfo(index);
}
