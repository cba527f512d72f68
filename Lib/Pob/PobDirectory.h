// The pob directory: the client's table of the pilot's owned items, one record per poid, filled
// from "pobman" answers and channel messages; pobs whose type has a live-pob factory get a live
// pob; registered sinks hear of every add, removal and change.
//
//     PoxPobDirectory* d = NewPobDirectory();
//     d->setPobHostContext(PobHostContextUhost);
//     d->init(environment, scheduler, oidprop, causalityFactory, queue);
//     d->setAvManClientFactory(factory);
//     d->setRunMode(RunModeOperating);
//     d->setPilotDoid(pilot);
//     PixTaskRequest* r = d->loadAvatarsPobs(pilot);   // start it with a requester
#pragma once

#include "PobMessage/Pob.h"
#include "PobMessage/PobMessageFunctions.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PiTimeClock;
class PixCausalityFactory;
class PixEnvironment;
class PixOidpropManager;
class PixScheduler;
class PixTaskRequest;
class PoXmlElement;
class PoxAvManClientFactory;

enum PobDirectoryPobStatus : u32
{
    PobDirectoryPobStatusNull = 0,
    PobDirectoryPobStatusReady = 1,
    PobDirectoryPobStatusError = 2,
    PobDirectoryPobStatusPending = 3,
};

class PixPobNotificationSink
{
public:
    // fromDirectory: the directory made the message for a pob it added; false for a forwarded
    // channel message.
    virtual void onPobNotification(PobMessage* message, bool fromDirectory) = 0;

protected:
    ~PixPobNotificationSink() = default;
};

class PixPobNotificationSource
{
public:
    // The sink is watched: once its domain ends it is dropped at the next notification.
    virtual void addPobNotificationSink(PixPobNotificationSink* sink) = 0;
    virtual void removePobNotificationSink(PixPobNotificationSink* sink) = 0;

protected:
    ~PixPobNotificationSource() = default;
};

class PixPobDirectory
{
public:
    virtual PiPob* pob(u64 poid) = 0;
    // 1 for a pob in the table, else its construction status, else 0.
    virtual u32 pobStatus(u64 poid) = 0;
    // Loads one pob from the service unless it is Ready.
    virtual PixTaskRequest* newLoadPobRequest(u64 poid) = 0;
    virtual PixPobNotificationSource* notificationSource() = 0;
    virtual u32 numPobs() = 0;
    // Null past the end.
    virtual PiPob* nthPob(u32 index) = 0;

protected:
    ~PixPobDirectory() = default;
};

class ZAMTA_NETCLIENT_API PoxPobDirectory : public RunModeMixIn
{
public:
    virtual void setPobHostContext(PobHostContext context) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setTimeClock(PiTimeClock* clock) = 0;
    virtual void init(PixEnvironment* environment, PixScheduler* scheduler, PixOidpropManager* oidprop,
                      PixCausalityFactory* causalityFactory, PiEventQueue* queue) = 0;
    virtual PixPobDirectory* directory() = 0;
    // A request that synchronises the table with the answer (a copy is taken).
    virtual PixTaskRequest* instantiatePobsFromXml(const PoXmlElement* answer) = 0;
    virtual PixTaskRequest* loadAvatarsPobs(u64 doid) = 0;
    virtual PixTaskRequest* loadPobsOfType(u64 type) = 0;
    // Applies a channel message, or passes it straight to the sinks.
    virtual void updatePobFromPobMessage(const PobMessage* message) = 0;
    virtual void removePob(u64 poid) = 0;
    virtual void removeAllPobs() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual u64 pilotDoid() = 0;
    // Running instantiations stop at their next check.
    virtual void bumpGeneration() = 0;
    virtual bool allLivePobsReady() = 0;
    virtual void flagAllPobsStale() = 0;
    virtual void removeStalePobs() = 0;
};

ZAMTA_NETCLIENT_API PoxPobDirectory* NewPobDirectory();
