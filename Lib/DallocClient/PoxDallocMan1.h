// The client of the object id allocation service "dalloc": "createdob" requests make a new
// object of a class at a position and answer its doid; "allocateOid" requests answer a fresh
// oid; "deleteOid" requests delete an object or an oid. The manager is published in the
// environment under "dallocMan" (its PixDallocMan face).
//
//     PixDallocMan* dalloc = static_cast<PixDallocMan*>(env->variable(GetStringId(u"dallocMan")));
//     PixRequest* r = dalloc->newCreateDobRequest(clide, &position, owner, home, user);
//     r->startRequest();   // exactly one of the user's operations follows
#pragma once

#include "Edprop/EdpropValue.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoTbufChain;
class PoXmlElement;
class PoxAvManClientFactory;

// Where a new object goes: modes 0 and 1 give a point (x, y, z); any other mode gives a doid.
struct DallocPosition
{
    u8 mode = 0;
    u8 layer = 0;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    u64 doid = 0;
};

class PixDallocManRequestUser
{
public:
    virtual void onDallocManRequestResult(PixRequest* request, u64 doid) = 0;
    virtual void onDallocManRequestError(PixRequest* request, const WChar* text) = 0;

protected:
    ~PixDallocManRequestUser() = default;
};

// Editor properties of a new object; what is written becomes the request's body (an "edprops"
// list of attribute-value elements, as UTF-8 XML).
class PixDallocEdpropSink
{
public:
    virtual void writeEdprop(const WChar* path, const EdpropValue& value, u64 flags) = 0;

protected:
    ~PixDallocEdpropSink() = default;
};

class PixDallocManRequest
{
public:
    virtual void setClide(const StringId& clide) = 0;
    virtual void setPosition(const DallocPosition* position) = 0;
    virtual void setOwnerDoid(u64 doid) = 0;
    virtual void setSuggestedDobHome(u64 doid) = 0;
    virtual void setUser(PixDallocManRequestUser* user) = 0;
    // Adds a named file to the request; the chain is consumed.
    virtual void addFile(const WChar* name, PoTbufChain* chain) = 0;
    virtual PixDallocEdpropSink* edpropSink() = 0;
    // The element's XML as the request body; nothing for null.
    virtual void setBodyXml(const PoXmlElement* element) = 0;
    // The element's XML as the query value "xml" (files replace it at the start).
    virtual void setXml(const PoXmlElement* element) = 0;
    virtual void setHttpRequestXml(const PoXmlElement* element) = 0;
    virtual PixRequest* request() = 0;

protected:
    ~PixDallocManRequest() = default;
};

class PixDallocMan
{
public:
    virtual PixDallocManRequest* newCreateDobRequest() = 0;
    // Null while the manager is not operating.
    virtual PixRequest* newCreateDobRequest(const StringId& clide, const DallocPosition* position, u64 ownerDoid,
                                            u64 suggestedDobHome, PixDallocManRequestUser* user) = 0;
    // The oid goes to *oid; success means it is not 0.
    virtual PixTaskRequest* newAllocateOidRequest(u64* oid) = 0;
    // Deletes the object with that doid (isdob) or a plain oid: addressed to its home, under the
    // auth doid 1. Success means the answer's "Success" is not 0; otherwise the error is the
    // answer's "Error" text, else "Unknown error occurred.".
    virtual PixTaskRequest* newDeleteOidRequest(u64 oid, bool isdob) = 0;

protected:
    ~PixDallocMan() = default;
};

class PoxDallocMan1
{
public:
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Trusted requests go out under the auth doid 1, others under the environment's "pilotDoid".
    virtual void setTrusted(bool trusted) = 0;
    virtual PixDallocMan* castToPixDallocMan() = 0;
    // Any mode but Operating forgets the settings and the outstanding requests (which run on).
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    virtual void deleteMe() = 0;

    // Outstanding createdob requests (for diagnostics and tests).
    virtual int outstandingRequests() = 0;

protected:
    ~PoxDallocMan1() = default;
};

ZAMTA_NETCLIENT_API PoxDallocMan1* NewDallocMan1();
