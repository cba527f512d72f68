// What a kit piece offers the piece controllers that drive it: the home piece's experience, the
// emotion reports of that experience, and a position provider a piece can follow.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Reports of the emotions an experience plays, by experience slot and request id.
class PixGamePieceEmotionListener
{
public:
    virtual void onEmotionStarting(u32 slot, s32 requestId) = 0;
    virtual void onEmotionAnnotation(u32 slot, s32 requestId, const WChar* annotation) = 0;
    virtual void onEmotionStopping(u32 slot, s32 requestId) = 0;
    virtual void onEmotionStopped(u32 slot, s32 requestId) = 0;

protected:
    ~PixGamePieceEmotionListener() = default;
};

// The experience a home piece runs.
class PixControlledPieceExperience
{
public:
    // Plays an emotion on the avatar in the slot, reported under requestId.
    virtual void playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64 startStep, s64 a, s64 b, int fadeIn,
                             s64 c, s64 duration, s64 d, s64 hold, float speed, float weight, bool loop) = 0;
    // The world pose of a node of the avatar in the slot; false when there is none.
    virtual bool avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation) = 0;
    // The looks name of the avatar in the slot; null when it has no looks.
    virtual StringId avatarLooksName(u32 slot) = 0;

protected:
    ~PixControlledPieceExperience() = default;
};

// A pose source a piece follows instead of its own placement: 0 with a pose, 1 without. Every
// output may be null.
class PixGamePiecePositionProvider
{
public:
    virtual int computePosOri(s64 time, Triple* position, Triple* velocity, FastOri* orientation, Triple* spin) = 0;

protected:
    ~PixGamePiecePositionProvider() = default;
};
