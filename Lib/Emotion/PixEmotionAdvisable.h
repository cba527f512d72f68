// The face of an object (an avatar) whose emotions others may advise: an animated object starts
// its pilot triggers on the user's avatar through it, a held drink shows its smileys on its holder.
#pragma once

#include "ZamtaCore/StringId.h"

class PixEmotionAdvisor;
struct EmotionStartInfo;

class PixEmotionAdvisable
{
public:
    // Starts the emotion the record describes on behalf of the advisor (null: the caller has none),
    // unless another advisor holds the object.
    virtual void adviseEmotion(PixEmotionAdvisor* advisor, const EmotionStartInfo& start) = 0;
    // Shows the chat emotion that the text (a smiley's name) calls, as if it were said in chat.
    // The first argument is not used; callers pass 0.
    virtual void adviseEmotionText(u32 unused, const StringId& text) = 0;

protected:
    ~PixEmotionAdvisable() = default;
};
