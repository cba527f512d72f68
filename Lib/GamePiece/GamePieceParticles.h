// The particle system a game piece carries, as the piece drives it (made from the class's
// "particleSettings" table, its emitters placed at model nodes), and the factory it is made with.
#pragma once

#include "Math/Triple.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixGamePieceParticles
{
public:
    virtual u32 emitterCount() = 0;
    // The model node emitter i sits at (null: none).
    virtual const WChar* emitterNode(u32 index) = 0;
    virtual void placeEmitter(u32 index, const Triple& position, const Triple& direction) = 0;
    // The point the system works around and the local up direction.
    virtual void setOrigin(const Triple& point, const Triple& up) = 0;
    virtual void start() = 0;
    virtual void step() = 0;
    virtual void draw() = 0;
    // Ends the system; the face is gone afterwards.
    virtual void releaseParticles() = 0;

protected:
    ~PixGamePieceParticles() = default;
};

// Makes the system of a settings table inside the domain it is to live in; null when the table
// does not configure.
using GamePieceParticlesFactory = PixGamePieceParticles* (*)(const ScriptValue& settings);
// The factory pieces make their particle systems with; the default makes particle scripts.
// Returns the previous one.
GamePieceParticlesFactory SetGamePieceParticlesFactory(GamePieceParticlesFactory factory);
