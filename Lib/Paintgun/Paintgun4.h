// The paintgun world object: one replica of the gun on a host, the source of truth (dira type 1) or
// a clone. It routes its event and broadcast records to the shot protocol (the pilot predicts a
// shot, the source of truth checks and broadcasts it, every replica schedules it; hits detected
// by the pilot are decided by the source of truth and shown everywhere), fires at the steps its
// danim log holds, keeps its ammunition in its physics state log, tells game kits of shots and
// decided hits and reports user durations. Registered with the dira factories as "Paintgun4".
//
//     PoxPaintgun4* gun = NewPaintgun4();
//     PiDira* d = gun->dira();          // environment, doid, dira type, run mode 3, step
//     gun->setEdpropPosOrDel(inHand);   // carried (posMode 2) by an avatar, aiming from now
//     gun->requestFire();               // the pilot's fire press
#pragma once

#include "Dira/PiDira.h"
#include "Edprop/EdpropValue.h"
#include "Paintgun/Paintgun4BallHits.h"
#include "Paintgun/Paintgun4ShotTable.h"
#include "ZamtaBase/ZamtaBase.h"

class ControlPanelCounter;
class DswobGrabHelper;
class Paintgun4AimHelper;
class PaintgunAmmoHelper;
class PoxRovivSimpleObject;
class SwobArtHelper;
class PiTimeClock;
class PixGameKitWeaponControls;
class PixMaterial;
class PixPaintgun4Holding;
class PoxViewableHelper1;

inline constexpr const WChar* Paintgun4TypeName = u"Paintgun4";
inline constexpr const WChar* Paintgun4FactoryTypeName = u"Paintgun4Factory";
// The dira factory's heap size and low-water domain count.
inline constexpr unsigned Paintgun4DiraHeapSize = 147456;
inline constexpr unsigned Paintgun4DiraLowWaterFids = 100;

class PoxPaintgun4
{
public:
    virtual PiDira* dira() = 0;
    // Who holds and aims the gun at a step; null: the gun's own grab helper, aiming action and
    // the holder's avatar answer (as they do from the start).
    virtual void setHolding(PixPaintgun4Holding* holding) = 0;
    virtual DswobGrabHelper* grabHelper() = 0;
    // The gun's model, drawn in its hand or where it lies.
    virtual SwobArtHelper* artHelper() = 0;
    virtual Paintgun4AimHelper* aimHelper() = 0;
    // The physics body (a ball in its own root) where the gun lies in the world.
    virtual PoxRovivSimpleObject* body() = 0;
    // How the gun hangs in the hand: its anchor and its grip offset, (0, 0.1, -0.2) and
    // (0, 0.1, -0.4) until the model's skeleton gives them (minus its first joint, and its second
    // joint less its first).
    virtual Triple gunAnchor() = 0;
    virtual Triple gripOffset() = 0;
    // The placement edprop: modes 0 and 1 lay the gun at the position, 2 puts it in the hand of
    // the carrier's doid aiming from now, 3 in the carrier's possessions; false for another mode.
    virtual bool setEdpropPosOrDel(const EdpropPosOrDel& value) = 0;
    virtual bool getEdpropPosOrDel(EdpropPosOrDel* value) = 0;
    // The shot counter shown while this host's user holds the gun in the hand where a viewer
    // draws; null otherwise.
    virtual ControlPanelCounter* shotCounter() = 0;
    virtual PaintgunAmmoHelper* ammoHelper() = 0;
    // What the viewer draws of the gun while it operates on a host with a viewer (null otherwise):
    // subviewables 0 to 7 are the shots' balls, 9 the gun, 10 the ammunition's splash and 11 the
    // grab helper's dust arc.
    virtual PoxViewableHelper1* viewableHelper() = 0;
    // The reticle's material, made on the first frame drawn; null before and without a material
    // factory.
    virtual PixMaterial* reticle() = 0;
    virtual Paintgun4ShotTable* shots() = 0;
    virtual PixGameKitWeaponControls* weaponControls() = 0;
    // The pilot's fire press: the shot is scheduled here and sent to the source of truth.
    virtual void requestFire() = 0;
    // The ball of slot index met a target at step (its shadow step); authoritative while it
    // replays a hit the source of truth was told to expect.
    virtual void onBallHit(int index, u64 step, u64 shadowStep, bool authoritative, const Paintgun4BallHit& hit) = 0;
    // The gun is held at step by the user of this host.
    virtual bool isPilotedAtStep(u64 step) = 0;
    // The clock user durations are measured by (null: the platform's).
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    // Deletes the gun (stopping it first).
    virtual void release() = 0;

protected:
    ~PoxPaintgun4() = default;
};

PoxPaintgun4* NewPaintgun4();
// The object whose dira face this is, or null for another kind of dira.
PoxPaintgun4* Paintgun4OfDira(PiDira* dira);
