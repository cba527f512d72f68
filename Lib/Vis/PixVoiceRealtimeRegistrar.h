// The real-time registrar of the vis routers' network thread: registered services run there
// repeatedly, each again after the seconds it answers, alongside the voice datagrams the thread
// hands to the vis clients.
#pragma once

// A service run repeatedly on the real-time thread: the seconds until it wants to run again.
class PixVoiceRealtimeService
{
public:
    virtual double serviceVoice() = 0;

protected:
    ~PixVoiceRealtimeService() = default;
};

class PixVoiceRealtimeRegistrar
{
public:
    virtual void registerVoiceService(PixVoiceRealtimeService* service) = 0;
    // Once this returns the service is not called again (when called from a thread other than the
    // real-time one, it waits for a pass that is running the service).
    virtual void unregisterVoiceService(PixVoiceRealtimeService* service) = 0;

protected:
    ~PixVoiceRealtimeRegistrar() = default;
};
