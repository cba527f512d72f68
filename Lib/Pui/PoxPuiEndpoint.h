// Sends a world object's deve records to its source of truth reliably: at most two messages are
// outstanding, each sent again every half second until its owner cancels it or its sends run
// out, when the owner is told. A subthob of the object.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixSubthob;
class PoTbuf;

// One outstanding message, the handle send returns.
class PixPuiEndpointSlot
{
public:
    // Sends a copy of the message at once; the next regular send follows half a second later.
    virtual void resend() = 0;
    // Drops the message without telling the listener.
    virtual void cancel() = 0;

protected:
    ~PixPuiEndpointSlot() = default;
};

class PixPuiExpiryListener
{
public:
    virtual void onExpired(PixPuiEndpointSlot* slot) = 0;

protected:
    ~PixPuiExpiryListener() = default;
};

class PoxPuiEndpoint
{
public:
    virtual PixSubthob* subthob() = 0;
    virtual void setExpiryListener(PixPuiExpiryListener* listener) = 0;
    // Sends per message: trunc(seconds x 2) (4 by default).
    virtual void setLifetime(double seconds) = 0;
    // Takes the message (one marshalled deve record) and queues it; its slot.
    virtual PixPuiEndpointSlot* send(PoTbuf* message) = 0;
    virtual ~PoxPuiEndpoint() = default;
};

PoxPuiEndpoint* NewPuiEndpoint();
