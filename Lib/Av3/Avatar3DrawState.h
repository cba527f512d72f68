// The avatar's drawing state between frames: the local hide count, the cover-up shown while its
// looks are not ready, the blush of its skin colours, the collision sound's pacing and whether the
// pilot sees its own body.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

struct Avatar3Rgb
{
    double r, g, b;  // 0 to 1
};

// A skin colour with the blush weight b: red + (1 - red) b 0.4, green - green b 0.1, blue kept,
// each limited to 0 to 1.
Avatar3Rgb Avatar3Blushed(const Avatar3Rgb& colour, double b);

// The pilot's own avatar seen from inside (view 2 with a camera) draws no body, shadow, headset
// or eye monitor.
inline bool Avatar3FirstPerson(int pilotMode, int view, bool advisesCamera)
{
    return pilotMode == 2 && view == 2 && advisesCamera;
}

class Avatar3DrawState
{
public:
    void reset() { *this = Avatar3DrawState(); }

    // hideForOneStep: the next two frames draw nothing.
    void hideForOneStep() { hideCount_ = 2; }
    bool hidden() const { return hideCount_ != 0; }
    // A frame begins: true when it draws nothing (the count goes down).
    bool skipFrame();

    // The everything-necessary-loaded reset: a cover-up of 200 frames growing from size 0.
    void startCoverUp(bool alreadyForced);
    bool coverUpForced() const { return forceCoverUp_; }
    // Everything is loaded: the cover-up is no longer forced (its counter runs on).
    void stopForcingCoverUp() { forceCoverUp_ = false; }
    int coverUpCounter() const { return coverUpCounter_; }
    float coverUpSize() const { return coverUpSize_; }
    // One frame of the cover-up; true on the frame it expires.
    bool coverUpFrame();

    // The blush weight of the frame: true when it changed (the skin is recoloured).
    bool blushChanged(double weight);

    // A hit by another body.
    void collisionHit()
    {
        collisionPending_ = true;
        ++collisionHits_;
    }
    // The frame at step: true (with volume and pitch) when the sound plays: a hit is pending and
    // more than 20 steps passed since the last sound.
    bool collisionSound(s64 step, double* volume, double* pitch);
    // Nothing pending and no sound yet (an operating period's start).
    void clearCollisionSound()
    {
        collisionPending_ = false;
        collisionHits_ = 0;
        lastCollisionSound_ = 0;
        collisionSounded_ = false;
    }

private:
    int hideCount_ = 0;
    bool forceCoverUp_ = false;
    int coverUpCounter_ = 0;
    float coverUpSize_ = 1.0f;
    bool blushKnown_ = false;
    double blush_ = 0.0;
    bool collisionPending_ = false;
    int collisionHits_ = 0;
    s64 lastCollisionSound_ = 0;
    bool collisionSounded_ = false;
};
