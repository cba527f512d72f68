// One model of an obstacle (an obstaclette) and the obstacle's container of them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class Extent;
class FastOri;
class PiWobPresence;
class PixPoseSource;
class PixSom;
class PixSubthobUser;
class StringId;
class Triple;

// The operations keep their slot order.
class PixObstaclette
{
public:
    // The model the instance shows (null: none yet).
    virtual void setModelObject(PixSom* model) = 0;
    // A value given with the model; the instance waits until its collision is ready.
    virtual void setModelValue(u32 value) = 0;
    virtual void setPosition(const Triple& position, const FastOri& orientation) = 0;
    virtual void setRovivPosVelOriAveSource(PixPoseSource* source) = 0;
    // Moves to the obstacle's position plus offset turned by the obstacle's orientation.
    virtual void moveBy(const Triple& offset) = 0;
    // Turns to the obstacle's orientation turned by -heading (radians) about its up axis.
    virtual void turnTo(double heading) = 0;
    // Either may be null.
    virtual void pose(Triple* position, FastOri* orientation) = 0;
    // Asks the obstacle to sink the instance to the floor once it is placed and has its model.
    virtual void requestSinkToFloor(bool on, u32 flags) = 0;
    // Where the instance would rest on the floor from position (in and out); true.
    virtual bool sinkToFloor(u32 flags, Triple* position) = 0;
    virtual u64 ownerDoid() = 0;
    // The presence of the model in the world, or null while it has none.
    virtual PiWobPresence* obstacletteSelfPresence() = 0;
    virtual void extent(Extent* out) = 0;
    // Removes this instance from its obstacle (the face is gone afterwards).
    virtual void removeObstaclette() = 0;
    virtual void setSphereDisabled(bool disabled) = 0;
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual u32 obstacletteIndex() = 0;

protected:
    ~PixObstaclette() = default;
};

class PixObstacletteManager
{
public:
    // A further presence with its own owner: the next free slot from the model count up to 127,
    // or null when none is free (logged).
    virtual PixObstaclette* addFurtherPresence(PixSubthobUser* owner) = 0;
    virtual u32 obstacletteCount() = 0;

protected:
    ~PixObstacletteManager() = default;
};
