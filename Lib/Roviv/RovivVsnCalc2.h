// The presentation step calculator of a physical object: at which step a copy of the object is
// shown and simulated relative to the world's current step (behind it, at it or ahead of it), kept
// equal among objects that interact through an agreed presentation level.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class WobClock;

// A participant in the agreement. Levels: 0 no opinion; 1 and 3 ahead of the current step; 2 at
// it; any other value behind it.
class PixRovivVsnPeer
{
public:
    virtual s32 vsnLevel() = 0;
    virtual void setVsnLevel(s32 level) = 0;
    virtual void refreshVsn() = 0;

protected:
    ~PixRovivVsnPeer() = default;
};

// What the owning object lists for the agreement.
class PixRovivVsnPeerSource
{
public:
    // The owner's own opinion (0 for none).
    virtual s32 vsnLevelFloor() = 0;
    // Up to max peers into out; the count written.
    virtual u32 vsnPeers(PixRovivVsnPeer** out, u32 max) = 0;

protected:
    ~PixRovivVsnPeerSource() = default;
};

class PixRovivVsnCalc
{
public:
    static constexpr u32 MaxPeers = 20;
    static constexpr s32 InitialLevel = 4;

    virtual PixSubthob* subthob() = 0;
    virtual void setPeerSource(PixRovivVsnPeerSource* source) = 0;
    virtual void refreshVsn() = 0;
    virtual s64 referenceStep() = 0;
    virtual s32 currentVsnLevel() = 0;
    virtual s64 smoothedStep(const Triple& position) = 0;
    virtual s64 smoothedStep() = 0;
    virtual PixRovivVsnPeer* vsnPeer() = 0;
    virtual void setRate(double rate) = 0;

protected:
    ~PixRovivVsnCalc() = default;
};

// Made Frozen with level 4; freed through its subthob's releaseSubthob.
PixRovivVsnCalc* NewRovivVsnCalc2();
