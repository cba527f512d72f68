// The teleport effects manager: shows an object's arrival or departure by teleport as a magic
// swirl at its position for up to 20 seconds, with a positional "Teleporter/teleport_in.ogg" or
// "Teleporter/teleport_out.ogg". At most 20 effects run at once, each in a slot that watches its
// object, so that an effect ends with its object's fault-isolation domain.
//
//     PoxTeleportEffectsManager* m = NewTeleportEffectsManager();
//     m->setEnvironment(env);                 // "rovivCompass", "wobClock", event clock, sounds
//     m->setName(u"ClientApp.TEM");
//     env->setVariable(StringId(TeleportEffectsEnvName), m->teleportEffects());
//     m->setRunMode(RunModeOperating);
//     m->teleportEffects()->startEffect(avatarPresence, TeleportEffectArrival);
//     m->step();                              // every frame
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiFxMagicSwirl;
class PiWobPresence;
class PixEnvironment;
class PixViewable;
class PoxViewableHelper1;

inline constexpr const WChar* TeleportEffectsEnvName = u"teleportEffectsManager";

enum TeleportEffectType : int
{
    TeleportEffectArrival = 1,
    // Any type but 1 and 3 shows the swirl without a sound.
    TeleportEffectSilent = 2,
    TeleportEffectDeparture = 3,
};

constexpr int TeleportEffectSlots = 20;
constexpr double TeleportEffectSeconds = 20.0;
constexpr double TeleportEffectVolume = 0.15;

// The effect face, published under TeleportEffectsEnvName.
class PixTeleportEffects
{
public:
    // Shows the effect at the object's position at the world clock's current step. A new effect
    // for an object replaces its running one.
    virtual void startEffect(PiWobPresence* object, int type) = 0;

protected:
    ~PixTeleportEffects() = default;
};

class PoxTeleportEffectsManager : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Copied, at most 127 characters.
    virtual void setName(const WChar* name) = 0;
    virtual PixTeleportEffects* teleportEffects() = 0;
    // Ends effects older than 20 seconds and steps the running swirls.
    virtual void step() = 0;
    virtual PixViewable* viewable() = 0;
    // The helper that draws the swirls, null until operating.
    virtual PoxViewableHelper1* viewableHelper() = 0;
    // Where the swirls come from (NewFxMagicSwirl by default).
    virtual void setSwirlFactory(PiFxMagicSwirl* (*factory)()) = 0;
    // Slots that run an effect.
    virtual int busySlots() = 0;
};

// A new manager, Frozen, with every slot free.
PoxTeleportEffectsManager* NewTeleportEffectsManager();
