// Routers: each vis client sends and receives its datagrams through one router, which owns the
// UDP socket and hands every received datagram to the client on the thread the client asks for.
// Factories make one router per vis client.
#pragma once

#include "Tbuf/PoTbuf.h"
#include "Vis/PixVoiceRealtimeRegistrar.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

class PiEventQueue;
class PiInetStack;
class PixEnvironment;
class PoTbuf;
class VisMultiPriorityPoll;

// What a router asks of its user (the vis client). Host addresses: IPv4 address in the low 32
// bits, network-order port in bits 32 to 47.
class PixVisClientRouterUser
{
public:
    enum
    {
        HandleNow = 0,
        HandOnToMain = 1,
        Discard = 2
    };
    // On the router's thread: whether to handle the datagram there (onHighPriorityMessage), on the
    // main thread (onNormalPriorityMessage) or not at all (the router deletes it).
    virtual int doUdpDatagram(PoTbuf* tbuf, u64 source) = 0;
    // Both take the buffer.
    virtual void onNormalPriorityMessage(PoTbuf* tbuf, u64 source) = 0;
    virtual void onHighPriorityMessage(PoTbuf* tbuf, u64 source) = 0;

protected:
    ~PixVisClientRouterUser() = default;
};

// Asks the user how to take a datagram and does so: at once, through handOn (the main thread's
// path), or not at all (the buffer is deleted).
template <class HandOn>
void VisRouteDatagram(PixVisClientRouterUser* user, PoTbuf* tbuf, u64 source, HandOn handOn)
{
    switch (user->doUdpDatagram(tbuf, source)) {
    case PixVisClientRouterUser::HandleNow:
        user->onHighPriorityMessage(tbuf, source);
        break;
    case PixVisClientRouterUser::HandOnToMain:
        handOn(tbuf, source);
        break;
    default:
        tbuf->deleteMe(TBUF_HERE);
        break;
    }
}

class PixVisClientRouter
{
public:
    // Keeps the user and opens the socket on any local address and port.
    virtual void start(PixVisClientRouterUser* user) = 0;
    // Forgets the user, drops what is queued for it and closes the socket.
    virtual void stop() = 0;
    // Sends one datagram; takes the buffer (released when there is no socket).
    virtual void send(PoTbuf* tbuf, u64 destination) = 0;
    virtual void deleteMe() = 0;
    // The local port of the socket (network order), 0 while none is open. For tests.
    virtual u16 localPort() = 0;

protected:
    ~PixVisClientRouter() = default;
};

class PixVisClientRouterFactory
{
public:
    virtual PixVisClientRouter* newRouter() = 0;

protected:
    ~PixVisClientRouterFactory() = default;
};

// The full client's routers: one network thread with its own socket stack, polled up to every
// 20 ms tick (continuously in real-time voice mode), woken at once by queued work. Datagrams the
// user classifies HandOnToMain reach the main thread through eventQueue, one event per batch.
// The thread is also the real-time registrar: registered services run on it, each again after
// the seconds it answers (the thread's waits end when a service is due).
class PoxWin32VisClientRouterFactory
{
public:
    virtual PixVisClientRouterFactory* routerFactory() = 0;
    virtual PixVoiceRealtimeRegistrar* realtimeRegistrar() = 0;
    // The network thread's stack ("win32VisClientRouterInetStack" in the environment).
    virtual PiInetStack* inetStack() = 0;
    // Ends the network thread after the work queued before; the routers must be deleted first.
    virtual void deleteMe() = 0;

protected:
    ~PoxWin32VisClientRouterFactory() = default;
};

// poll may be null (20 ms real-time time-outs). Returns null when the thread cannot be started.
PoxWin32VisClientRouterFactory* NewWin32VisClientRouterFactory(PiEventQueue* eventQueue, VisMultiPriorityPoll* poll,
                                                              PixEnvironment* environment);

class PoxSimpleVisClientRouterFactory
{
public:
    virtual PixVisClientRouterFactory* routerFactory() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PoxSimpleVisClientRouterFactory() = default;
};

// Routers without a thread: datagrams are handled by whichever thread polls stack.
PoxSimpleVisClientRouterFactory* NewSimpleVisClientRouterFactory(PiInetStack* stack);
PixVisClientRouter* NewSimpleVisClientRouter(PiInetStack* stack);

// The time-out of the network thread's last real-time poll, in seconds (0 before any).
double VisRouterFactoryLastRealtimeTimeout(PoxWin32VisClientRouterFactory* factory);
// The number of services registered with the factory's real-time registrar.
size_t VisRouterFactoryRealtimeServiceCount(PoxWin32VisClientRouterFactory* factory);
