// The client's sender of give and lend requests: one call prepares a "GiveLend" /
// "initiategivelend" request on behalf of the pilot for one pob, world object, copy of a world
// object or amount of Zamtabucks; the caller starts it and hears the outcome.
//
//     PoxGiveLendProcessorManager* g = NewGiveLendProcessorManager1();
//     g->setAvManClientFactory(factory); g->setAvatarDirectory(directory);
//     g->setEventQueue(queue); g->setRunMode(RunModeOperating); g->setPilotDoid(pilot);
//     PixGiveLendRequest* r = g->giveLendManager()->startGiveLend(GiveLendKindPob, true, ...);
//     if (r) r->start();
#pragma once

#include "Env/EnvAccessors.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixAvatarDirectory;
class PixEnvironment;
class PoxAvManClientFactory;

enum GiveLendKind : int
{
    GiveLendKindZamtabucks = 0,
    GiveLendKindPob = 1,
    GiveLendKindWorldObject = 2,
    GiveLendKindWorldObjectCopy = 3,
};

// Codes of the outcomes the processor itself gives.
constexpr int GiveLendErrorBadAnswer = 3100001;
constexpr int GiveLendErrorRequestFailed = 3100002;

class PixGiveLendRequest
{
public:
    virtual void start() = 0;
    // Cancels the request; its user hears nothing more.
    virtual void cancel() = 0;

protected:
    ~PixGiveLendRequest() = default;
};

class PixGiveLendUser
{
public:
    virtual void complete(PixGiveLendRequest* request) = 0;
    virtual void failed(PixGiveLendRequest* request, int code, const WChar* text) = 0;

protected:
    ~PixGiveLendUser() = default;
};

class PixGiveLendManager
{
public:
    // Null when a request is in flight, the pilot's name is not known yet, or the item cannot be
    // lent (Zamtabucks and pobs are only given).
    virtual PixGiveLendRequest* startGiveLend(int kind, bool isGive, u64 recipientDoid, const WChar* description,
                                              PixGiveLendUser* user, u64 amount, u64 doidToGive, u64 poidToGive,
                                              bool noAsk, bool sendMail, bool manualGift) = 0;

protected:
    ~PixGiveLendManager() = default;
};

class PoxGiveLendProcessorManager : public RunModeMixIn
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setAvatarDirectory(PixAvatarDirectory* directory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual PixGiveLendManager* giveLendManager() = 0;
};

PoxGiveLendProcessorManager* NewGiveLendProcessorManager1();

