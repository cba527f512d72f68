// The faces shared by the internet-radio decoders: the listener that receives a played stream's
// events, and the set-up face of a decoder.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiDnsResolver;
class PiInetStack;
class PiStreamingSoundPlayer;
class PixEnvironment;
class PixHttpClientFactory;
class PixRequest;
class PixSysMesgSender;

// Events of one played stream, with the decoder's request first. Texts may be null.
class PixStreamingMusicListener
{
public:
    virtual void onStreamingMusicError(PixRequest* request, const WChar* text) = 0;
    virtual void onStreamingMusicStarted(PixRequest* request, const WChar* station, const WChar* genre,
                                         const WChar* url, int kbps) = 0;
    virtual void onStreamingMusicStopped(PixRequest* request) = 0;
    virtual void onStreamingMusicMetadata(PixRequest* request, const WChar* song, const WChar* url) = 0;

protected:
    ~PixStreamingMusicListener() = default;
};

// Set-up of a decoder, in this order, then streamingRequest()->startRequest(). The decoder deletes
// itself when it stops; its listener always receives a final stopped event.
class PoxStreamingMusicDecoder
{
public:
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual void setDnsResolver(PiDnsResolver* resolver) = 0;
    // Timers run on the environment's "eventQueue" (the thread's default queue without one).
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setStreamingSoundPlayer(PiStreamingSoundPlayer* player) = 0;
    virtual void setHttpClientFactory(PixHttpClientFactory* factory) = 0;
    virtual void setUrl(const WChar* url) = 0;
    virtual void setSysMesgSender(PixSysMesgSender* sender) = 0;
    virtual void setStreamingMusicListener(PixStreamingMusicListener* listener) = 0;
    virtual PixRequest* streamingRequest() = 0;

protected:
    ~PoxStreamingMusicDecoder() = default;
};
