// The OVP client: the database's subscription source on the message channel, one connection
// state per host address (address 0, the primary connection, in single-channel mode).
#pragma once

#include "Oidprop/PixOidpropSubtree.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class PiEventQueue;
class PixEtpConnectionManager;
class PixEtpServiceManager;
class PixDobHomeService;
class PixAvManSessionFactory;
class PixTaskRequest;

// Finds the home host of an oid: a task request that stores the host address and completes.
class PixOVPHomeLookup
{
public:
    virtual PixTaskRequest* newHomeLookupRequest(u64 oid, u64* hostAddr) = 0;

protected:
    ~PixOVPHomeLookup() = default;
};

// The lookup through the object home service (its service-host answer).
class OVPHomeLookupOverDobHome final : public PixOVPHomeLookup
{
public:
    explicit OVPHomeLookupOverDobHome(PixDobHomeService* service) : service_(service) {}
    PixTaskRequest* newHomeLookupRequest(u64 oid, u64* hostAddr) override;

private:
    PixDobHomeService* service_;
};

// Made Frozen; Operating registers the client with the service manager. A reboot clears the sink,
// both managers, the home lookup, the queue and the single-channel flag.
class PoxOVPClient : public RunModeMixIn
{
public:
    virtual void setOidpropSink(PixOidpropSink* sink) = 0;
    virtual void setEtpServiceManager(PixEtpServiceManager* manager) = 0;
    virtual void setEtpConnectionManager(PixEtpConnectionManager* manager) = 0;
    // Per-host mode: where the home host of an oid is found.
    virtual void setHomeLookupService(PixOVPHomeLookup* service) = 0;
    virtual void setName(const WChar* name) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setSingleChannel(bool single) = 0;
    virtual PixOidpropSource* asOidpropSource() = 0;
    // The admin pages, served as "ovpClient".
    virtual PixAvManSessionFactory* asAvManSessionFactory() = 0;

protected:
    ~PoxOVPClient() = default;
};

PoxOVPClient* NewOVPClient();
