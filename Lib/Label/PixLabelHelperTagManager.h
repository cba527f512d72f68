// The help tips: short texts put up one at a time by name, each offering to close it, not to show
// it again and to hide all tips. A tip is addressed by the key its request returned.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixLabelHelperTagManager
{
public:
    // The key of the tip with that text (-1 when it is not shown); addHelperTag has no timeout.
    virtual int addHelperTag(const WChar* text) = 0;
    // Moves the tip to pixel (x, y).
    virtual void placeHelperTag(int id, float x, float y) = 0;
    // How many times the tip may be shown to the user.
    virtual void setHelperTagMode(int id, int mode) = 0;
    // Takes the tip away without counting it as seen.
    virtual void removeHelperTag(int id, bool immediately) = 0;

    // A tip of that name shown for duration seconds (-1: until taken away); its key, or -1 when
    // tips are off, the view is unknown or the tip was seen as often as it may be.
    virtual int showHelperTag(const StringId& name, double duration)
    {
        static_cast<void>(name);
        static_cast<void>(duration);
        return -1;
    }
    // The tip counts under name and may be shown maxShowings times.
    virtual void setHelperTagLimit(int key, const StringId& name, int maxShowings)
    {
        static_cast<void>(key);
        static_cast<void>(name);
        static_cast<void>(maxShowings);
    }
    virtual void moveHelperTag(int key, int x, int y)
    {
        static_cast<void>(key);
        static_cast<void>(x);
        static_cast<void>(y);
    }
    // An image shown instead of the question mark (null or empty: none).
    virtual void setHelperTagIcon(int key, const StringId& imageName)
    {
        static_cast<void>(key);
        static_cast<void>(imageName);
    }
    // Takes the tip away; countIt counts it as seen once more.
    virtual void clearHelperTag(int key, bool countIt)
    {
        static_cast<void>(key);
        static_cast<void>(countIt);
    }

protected:
    ~PixLabelHelperTagManager() = default;
};
