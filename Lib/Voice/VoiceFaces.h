// The faces the voice chain is built from: the channel and message sinks the receiving side
// drives, the packet sinks the sending side hands packets to, the real-time registrar that runs
// the services, the transport that opens voice streams, and the ducking handles that lower other
// sound while someone speaks.
#pragma once

#include "Vis/PixVoiceRealtimeRegistrar.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;
struct TvpVoiceHeader;

// One block: 1,280 samples of 16-bit PCM at 32 kHz (40 ms) before encoding.
constexpr u32 VoiceBlockSamples = 1280;
constexpr u32 VoiceBlockBytes = VoiceBlockSamples * 2;
constexpr double VoiceBlockSeconds = 0.04;

// A speaker's format as the receiving side keeps it: the sender's level (the header's baseVolume
// times 8), the sound format and the jitter value the players buffer for.
struct VoiceFormat
{
    u32 baseVolume = 0;
    u32 soundFormat = 0;
    u32 jitter = 0;
};

// The sink of one speaker's blocks.
class PixVoiceChannelSink
{
public:
    // Seconds of audio waiting in the player.
    virtual double bufferedTime() = 0;
    // Plays one block (the caller keeps the buffer); the seconds buffered after it.
    virtual double receive(PoTbuf* block) = 0;
    // Plays one lost block; the seconds buffered after it.
    virtual double conceal() = 0;
    // Ends the monologue and deletes the sink.
    virtual void close() = 0;

protected:
    ~PixVoiceChannelSink() = default;
};

class PixVoiceMessageSink
{
public:
    virtual PixVoiceChannelSink* makeChannelSink(u64 doid, const VoiceFormat& format) = 0;
    virtual void negativeAcknowledgement() = 0;
    virtual void destroy() = 0;

protected:
    ~PixVoiceMessageSink() = default;
};

// Takes outgoing packets: true when it took the buffer, false when the caller keeps it.
class PixVoicePacketSink
{
public:
    virtual bool sendVoicePacket(TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) = 0;

protected:
    ~PixVoicePacketSink() = default;
};

// Takes incoming packets per speaker: true when it consumed and released the buffer.
class PixVoiceReceiver
{
public:
    virtual bool receiveVoicePacket(const TvpVoiceHeader& header, PoTbuf* tbuf, u64 doid) = 0;
    virtual void destroy() = 0;

protected:
    ~PixVoiceReceiver() = default;
};

// Opens a voice stream to a voice server: packets of its speakers go to receiver; the answer is
// the stream's outgoing sink (null when none could be opened).
class PixVoiceTransport
{
public:
    virtual PixVoicePacketSink* openVoiceStream(u64 hostAddress, u64 groupId, PixVoiceReceiver* receiver) = 0;
    // Ends an opened stream once nothing sends on it any more; its receiver goes with it. Any
    // thread.
    virtual void closeVoiceStream(PixVoicePacketSink* stream) = 0;

protected:
    ~PixVoiceTransport() = default;
};

// A level control of the GUI volume: while active, other sound is lowered toward its level.
class PixVoiceDuckingHandle
{
public:
    virtual void setLevel(double level) = 0;
    virtual void restore() = 0;
    virtual bool active() = 0;
    virtual void release() = 0;

protected:
    ~PixVoiceDuckingHandle() = default;
};

class PixVoiceDuckingSource
{
public:
    // Null when there is nothing to lower.
    virtual PixVoiceDuckingHandle* newDuckingHandle() = 0;

protected:
    ~PixVoiceDuckingSource() = default;
};

// The environment pointer variable of the GUI's ducking source.
inline constexpr const WChar* VoiceDuckingSourceEnvName = u"voiceDuckingSource";
