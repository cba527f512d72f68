// The faces by which an animated object's brain recognises what it senses nearby: an animal (its
// kind) and a sensible object such as a ball (its kind, a value and its position at a step).
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAnimal
{
public:
    // 0: not sensed as an animal.
    virtual u32 animalKind() = 0;

protected:
    ~PixAnimal() = default;
};

class PixAnimobSensible
{
public:
    // 0: not sensed.
    virtual u32 sensibleKind() = 0;
    // The value kept with the sensed object (a ball's radius).
    virtual double sensibleValue() = 0;
    // The position at a step; false (nothing written) when the object has none there.
    virtual bool sensiblePositionAt(u64 step, Triple* position) = 0;

protected:
    ~PixAnimobSensible() = default;
};
