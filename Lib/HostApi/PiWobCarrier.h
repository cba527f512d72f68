// The face of a world object that carries others (an avatar, through its inventory), asked for by
// its interface name. The operations keep their slot order.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PiWobCarriable;
class PiWobPresence;
class StringId;

class PiWobCarrier
{
public:
    virtual u64 doid() = 0;
    // A face of the carrier by interface name and index, or null.
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    // The carrier's physics peer, or null.
    virtual void* physicsPeer() = 0;
    // The carrier's presence, or null.
    virtual PiWobPresence* presence() = 0;
    // Whether it carries that carriable.
    virtual bool carries(PiWobCarriable* carriable) = 0;
    // Told the step at which a carriable it carries is asked about.
    virtual void stepNotice(PiWobCarriable* carriable, s64 step) = 0;
    virtual void beginCarrying(PiWobCarriable* carriable) = 0;
    virtual void endCarrying(PiWobCarriable* carriable) = 0;
    virtual void hideCarriable(PiWobCarriable* carriable, bool hidden) = 0;
    // Whether it holds a carriable it may drop.
    virtual bool carryingForDrop(PiWobCarriable* carriable) = 0;
    virtual bool reserved10() = 0;
    // Where it would put a carriable down at step: true with the position and orientation.
    virtual bool proposeDropPose(PiWobCarriable* carriable, s64 step, Triple* position, FastOri* orientation,
                                 u32 flags) = 0;
    // What holds a carriable (it gives the carried position and orientation at a step), or null.
    virtual void* holdingObject(PiWobCarriable* carriable) = 0;
    // Whether it reaches an object of that size at that position.
    virtual bool reaches(PiWobCarriable* carriable, s64 step, double x, double y, double z, double size,
                         double margin, u32 flags) = 0;
    virtual bool agreesToTake(PiWobCarriable* carriable, s64 step) = 0;
    virtual bool agreesToRelease(PiWobCarriable* carriable, s64 step) = 0;

protected:
    ~PiWobCarrier() = default;
};
