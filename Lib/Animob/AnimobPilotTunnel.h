// An animated object's pilot input tunnel: the input tunnel with one opaque channel that carries
// the driver's marshalled control record, step by step, from the driver's client to the source of
// truth and from there to every clone. A part of the object; configured while stopped.
#pragma once

#include "Animob/AnimobRootDasp.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivPilotDoidSource;
class PixRovivPilotHostAddrSource;
class PixRovivStateMan;
class PixRovivVsnPeer;
class PixSubthob;
class PoxSuiTunnel;

class AnimobPilotTunnel
{
public:
    // A channel value holds seven bytes.
    static constexpr u32 MaxBits = 56;

    AnimobPilotTunnel();
    ~AnimobPilotTunnel();
    AnimobPilotTunnel(const AnimobPilotTunnel&) = delete;
    AnimobPilotTunnel& operator=(const AnimobPilotTunnel&) = delete;

    // The channel, the physics state manager, the driver's host and doid, and a cleared state
    // at the step, in that order.
    void configure(PixRovivStateMan* stateMan, PixRovivPilotHostAddrSource* hosts, PixRovivPilotDoidSource* pilots,
                   s64 step);
    PixSubthob* subthob();
    PixRovivVsnPeer* vsnPeer();

    // The driver at the step; 0 for nobody.
    u64 pilot(s64 step);
    // The control record's bits at the step: false when the tunnel holds none for it.
    bool entry(s64 step, const u8** bits, u32* bitCount);
    // The local driver's record for the step; false (logged) for more than MaxBits bits.
    bool submit(s64 step, const u8* bits, u32 bitCount);

    // The object's records of the tunnel's code: a change request with its sender, a broadcast.
    void receiveDeve(u64 sender, const AnimalRootDeveSuiTunnel& record);
    void receiveDanim(const AnimalRootDanimSuiTunnel& record);

private:
    PoxSuiTunnel* tunnel_;
    PixRovivPilotDoidSource* pilots_ = nullptr;
    u32 channel_ = 0;
    u8 entry_[8] = {};
};
