// The face of an object (an avatar) whose emotions others may start: an animated object starts its
// rider's or user's part of a trigger through it.
#pragma once

struct EmotionStartInfo;

class PixEmotionAdvisable
{
public:
    // Starts the emotion the record names on the object; flags 0 for a plain start.
    virtual void startAdvisedEmotion(const EmotionStartInfo& start, int flags) = 0;

protected:
    ~PixEmotionAdvisable() = default;
};
