/*
 * Steps the counters and flags that decide what an avatar's frame shows or plays, without touching
 * a renderer or a sound itself. skipFrame and coverUpFrame count down as they answer, so a second
 * call in one frame would use up another frame.
 */
#include "Av3/Avatar3DrawState.h"

#include <algorithm>

Avatar3Rgb Avatar3Blushed(const Avatar3Rgb& c, double b)
{
    auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return {unit(c.r + (1.0 - c.r) * b * 0.4), unit(c.g - c.g * b * 0.1), unit(c.b)};
}

bool Avatar3DrawState::skipFrame()
{
    if (hideCount_ == 0)
        return false;
    --hideCount_;
    return true;
}

void Avatar3DrawState::startCoverUp(bool alreadyForced)
{
    if (!alreadyForced) {
        coverUpCounter_ = 200;
        coverUpSize_ = 0.0f;
    }
    forceCoverUp_ = true;
}

bool Avatar3DrawState::coverUpFrame()
{
    if (coverUpCounter_ <= 0) {
        coverUpSize_ = 1.0f;
        return false;
    }
    --coverUpCounter_;
    // Closes a quarter of the remaining gap each frame: from 0 the size goes 0.25, 0.4375, 0.578.
    if (coverUpSize_ < 0.999f)
        coverUpSize_ += (1.0f - coverUpSize_) * 0.25f;
    if (coverUpCounter_ == 0) {
        forceCoverUp_ = false;
        coverUpSize_ = 1.0f;
        return true;
    }
    return false;
}

bool Avatar3DrawState::blushChanged(double weight)
{
    if (blushKnown_ && weight == blush_)
        return false;
    blushKnown_ = true;
    blush_ = weight;
    return true;
}

bool Avatar3DrawState::collisionSound(s64 step, double* volume, double* pitch)
{
    if (!collisionPending_)
        return false;
    // A hit inside the gap stays pending and keeps counting, so the later sound is quieter and
    // higher: 3 hits give volume 0.4 and pitch 0.8.
    if (collisionSounded_ && step - lastCollisionSound_ <= 20)
        return false;
    *volume = std::clamp(1.0 - 0.2 * collisionHits_, 0.0, 1.0);
    *pitch = std::clamp(0.5 + 0.1 * collisionHits_, 0.0, 1.0);
    collisionPending_ = false;
    collisionHits_ = 0;
    collisionSounded_ = true;
    lastCollisionSound_ = step;
    return true;
}
