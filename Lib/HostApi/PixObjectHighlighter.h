// The label highlights (the environment object "labelObjectHighlights"): icons over clickable
// objects, whose interactions they offer to the user.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

inline constexpr const WChar* ObjectHighlighterEnvName = u"labelObjectHighlights";

class PixObjectHighlighter
{
public:
    // interactable: the object's PiWobInteractable face.
    virtual void registerInteractable(void* interactable, u64 doid) = 0;
    virtual void unregisterInteractable(void* interactable) = 0;

protected:
    ~PixObjectHighlighter() = default;
};
