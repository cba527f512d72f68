// The client's object-property database: a live copy of every subtree some part of the program
// asked for, fed by a subscription source, with users told of every change.
#pragma once

#include "Oidprop/PixOidpropSubtree.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PiTimeClock;
class PixAvManSessionFactory;
class PixScheduler;
class PixCounters;
class PixCausalityFactory;
class PoxAvManClientFactory;

// Made Frozen with nothing configured; Operating sets up the oid table. A reboot clears every
// configuration item. Get requests still pending when the last reference goes fail with
// 3500000 "oidprop database deleted".
class PoxOidpropDb : public RunModeMixIn
{
public:
    // Queue of the delete timers and retry delays.
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // A local store makes the database local.
    virtual void setOidpropStore(PixOidpropStore* store) = 0;
    virtual void setOidpropSource(PixOidpropSource* source) = 0;
    // At most 128 characters are kept.
    virtual void setName(const WChar* name) = 0;
    // Makes the service requests of update requests.
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    // Runs the bodies of update requests on fibers.
    virtual void setFiberTaskFactory(PixScheduler* scheduler) = 0;
    // Update requests name the oid as "homedoid" in their query instead of addressing it.
    virtual void setHomeDoidInQuery(bool on) = 0;
    // Get requests of one oid run one at a time under a holding causality of this factory (without
    // one, simply one at a time).
    virtual void setCausalityFactory(PixCausalityFactory* factory) = 0;
    // Completed get requests count as "oidprops/getsubtree".
    virtual void setCounters(PixCounters* counters) = 0;
    // Clock of the versions of subtrees made in local mode (seconds); the queue's clock when unset.
    virtual void setPlatformClock(PiTimeClock* clock) = 0;
    virtual PixOidpropManager* asOidpropManager() = 0;
    virtual PixOidpropSink* asOidpropSink() = 0;
    // Whether the database holds a record for the oid.
    virtual bool knowsOid(u64 oid) = 0;
    // The admin pages, served as "oidpropDbRemote".
    virtual PixAvManSessionFactory* asAvManSessionFactory() = 0;

protected:
    ~PoxOidpropDb() = default;
};

PoxOidpropDb* NewOidpropDb();
