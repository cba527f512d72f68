// The pilot input tunnel: carries a pilot's actions, step by step, from the pilot's client to the
// object's source of truth and from there to every clone, and counts how punctually they arrive.
// A subthob of the object; configured while stopped, channels first.
#pragma once

#include "Sui/SuiAction.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRovivPilotDoidSource;
class PixRovivPilotHostAddrSource;
class PixRovivStateMan;
class PixRovivVsnPeer;
class PixSubthob;
class PixSuiTunnelDupSink;

constexpr u32 SuiTunnelMaxChannels = 10;

class PoxSuiTunnel
{
public:
    virtual PixSubthob* subthob() = 0;
    virtual PixRovivVsnPeer* vsnPeer() = 0;
    // The new channel's number; SuiActionChannelIdNull (logged) when the table is full.
    virtual u32 addChannel(u32 actionType, u32 channelType) = 0;
    // After every addChannel.
    virtual void setRovivStateMan(PixRovivStateMan* stateMan) = 0;
    virtual void resetTunnelState(u64 step) = 0;
    virtual PixSuiTunnelDupSink* dupSink() = 0;
    // 0 not yet known, 1 not the pilot's host, 2 the pilot's host.
    virtual u32 pilotMode() = 0;
    virtual void setSobPilotMode(bool flag) = 0;
    virtual void addAction(u64 step, u32 channel, const SuiAction& action) = 0;
    virtual SuiAction action(u64 step, u32 channel, bool propagateOff) = 0;
    virtual u64 suggestedUiStepNumber() = 0;
    virtual u64 stepNumberLimit() = 0;
    virtual u64 oldestUnseenUiStepNumber() = 0;
    virtual void setRovivPilotHostAddrSource(PixRovivPilotHostAddrSource* source) = 0;
    virtual void setRovivPilotDoidSource(PixRovivPilotDoidSource* source) = 0;

protected:
    ~PoxSuiTunnel() = default;
};

PoxSuiTunnel* NewSuiTunnel();
