// The receiving side of voice: one record per speaker with its format and, while the speaker
// talks, a channel that plays blocks in sequence, conceals the missing ones, drops the late ones
// and times out a speaker that stopped without a terminal packet.
#pragma once

#include "Voice/VoiceFaces.h"
#include "ZamtaBase/ZamtaBase.h"

#include <atomic>

class PixEnvironment;
class PoXmlElement;

// The process-wide voice counters, in the order of their health items.
enum VoiceHealthCounter : int
{
    VoiceHealthMonologueStart,
    VoiceHealthMonologueTerm,
    VoiceHealthMonologueTimeout,
    VoiceHealthPacketReceive,
    VoiceHealthPacketSilence,
    VoiceHealthPacketImmediateSilence,
    VoiceHealthPacketLate,
    VoiceHealthPacketNoFormat,
    VoiceHealthPacketPartial0,
    VoiceHealthPacketPartial1,
    VoiceHealthPacketPartial2,
    VoiceHealthPacketPartial3,
    VoiceHealthReceiveJitter,
    VoiceHealthHasSse,
    VoiceHealthCounterCount
};

u64 VoiceHealthValue(VoiceHealthCounter counter);
// Sets every counter to 0 (for tests).
void VoiceHealthReset();

// Writes the fourteen counters into the items of their names below sample (at any depth);
// items that already hold a value are left as they are.
class VoiceMessageInterpreterClientHealth
{
public:
    void fill(PoXmlElement* sample);
};

class PoxVoiceMessageInterpreter : public PixVoiceReceiver, public PixVoiceRealtimeService
{
public:
    virtual u32 jitter() = 0;

protected:
    ~PoxVoiceMessageInterpreter() = default;
};

// Registers its service with registrar (when given); takes the message sink.
PoxVoiceMessageInterpreter* NewVoiceMessageInterpreter(PixVoiceMessageSink* sink, PixEnvironment* environment,
                                                       PixVoiceRealtimeRegistrar* registrar);
// The jitter value a new interpreter starts with; 0 restores the platform's answer (for tests).
void SetVoiceInterpreterStartJitterForTest(u32 jitter);
