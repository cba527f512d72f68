// The guarded broadcaster: hands a two-word message to every registered listener, each call
// inside the listener's own fault-isolation domain and its own guard, so that a listener's fault
// reaches neither the broadcaster's caller nor the other listeners.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

// Anything that wants the broadcaster's messages.
class PixBroadcastListener
{
public:
    virtual void onBroadcastMessage(u32 a, u32 b) = 0;

protected:
    ~PixBroadcastListener() = default;
};

// One listener's registration; opaque to callers.
struct ListenerInfoNode;

// Listeners may add and remove registrations (their own and others') while a message is being
// handed out. A registration also leaves by itself when its listener's domain ends.
class PoxBroadcaster1 : public RunModeMixIn
{
public:
    virtual void broadcastMessage(u32 a, u32 b) = 0;
    // Registers the listener at the front of the list.
    virtual ListenerInfoNode* addListener(PixBroadcastListener* listener) = 0;
    // Ends a registration that addListener returned and that has not left yet.
    virtual void removeListener(ListenerInfoNode* registration) = 0;
};

// Named messages ("reloadAssets", "purgeCachedAssets", ...) travel with the text's hash as the
// first word and the message's data as the second; senders and listeners compare words.
ZAMTA_KERNEL_API u32 BroadcastTextWord(const WChar* text);

// The process-wide broadcaster, made (Frozen) on the first call and never destroyed.
ZAMTA_KERNEL_API PoxBroadcaster1* NewBroadcaster1();
