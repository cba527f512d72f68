#include "Animob/AnimobPilotTunnel.h"

#include "Dira/PoxSubthobMan.h"
#include "LogApi/Log.h"
#include "Roviv/PixRovivPilotDoidSource.h"
#include "Sui/PixSuiTunnelDupSink.h"
#include "Sui/PoxSuiTunnel.h"

#include <cstring>

static LogFacilityHandle sLog(u"AnimalRoot");

AnimobPilotTunnel::AnimobPilotTunnel() : tunnel_(NewSuiTunnel()) {}

AnimobPilotTunnel::~AnimobPilotTunnel() { tunnel_->subthob()->releaseSubthob(); }

void AnimobPilotTunnel::configure(PixRovivStateMan* stateMan, PixRovivPilotHostAddrSource* hosts,
                                  PixRovivPilotDoidSource* pilots, s64 step)
{
    pilots_ = pilots;
    channel_ = tunnel_->addChannel(SuiActionTypeOpaque, SuiChannelTypeContinuous);
    tunnel_->setRovivStateMan(stateMan);
    tunnel_->setRovivPilotHostAddrSource(hosts);
    tunnel_->setRovivPilotDoidSource(pilots);
    tunnel_->setSobPilotMode(true);
    tunnel_->resetTunnelState(static_cast<u64>(step));
}

PixSubthob* AnimobPilotTunnel::subthob() { return tunnel_->subthob(); }

PixRovivVsnPeer* AnimobPilotTunnel::vsnPeer() { return tunnel_->vsnPeer(); }

u64 AnimobPilotTunnel::pilot(s64 step) { return pilots_ != nullptr ? pilots_->pilotDoid(step) : 0; }

bool AnimobPilotTunnel::entry(s64 step, const u8** bits, u32* bitCount)
{
    const SuiAction a = tunnel_->action(static_cast<u64>(step), channel_, false);
    if (a.type_ != SuiActionTypeOpaque || a.opaque.length == 0) return false;
    std::memcpy(entry_, a.opaque.data, a.opaque.length);
    *bits = entry_;
    *bitCount = a.opaque.length * 8;
    return true;
}

bool AnimobPilotTunnel::submit(s64 step, const u8* bits, u32 bitCount)
{
    if (bitCount == 0 || bitCount > MaxBits) {
        ZLOG(sLog, 3, u"AnimalRoot: a control record of %u bits does not fit the pilot input tunnel (1 to %u)\n",
             bitCount, MaxBits);
        return false;
    }
    SuiAction a{};
    a.type_ = SuiActionTypeOpaque;
    a.opaque.length = (bitCount + 7) / 8;
    std::memcpy(a.opaque.data, bits, a.opaque.length);
    tunnel_->addAction(static_cast<u64>(step), channel_, a);
    return true;
}

void AnimobPilotTunnel::receiveDeve(u64 sender, const AnimalRootDeveSuiTunnel& record)
{
    SuiTunnelDeve deve{};
    deve.type = record.type;
    deve.raw.raw = record.raw.raw;
    tunnel_->dupSink()->receiveDeve(sender, deve);
}

void AnimobPilotTunnel::receiveDanim(const AnimalRootDanimSuiTunnel& record)
{
    SuiTunnelDanim danim{};
    danim.type = record.type;
    danim.raw.raw = record.raw.raw;
    danim.stats.timeInterval = record.stats.timeInterval;
    danim.stats.blocksReceivedOnTime = record.stats.blocksReceivedOnTime;
    danim.stats.blocksReceivedLate = record.stats.blocksReceivedLate;
    danim.stats.blocksReceivedEarly = record.stats.blocksReceivedEarly;
    tunnel_->dupSink()->receiveDanim(danim);
}
