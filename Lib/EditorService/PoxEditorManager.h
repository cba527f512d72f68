// The client side of object editing: edit requests that change the edprops of a stored object
// ("dobRepository" "setEdprops") or delete it ("dalloc" "deleteOid"), and the edprop sinks that
// collect an "edprops" element for a request's body or for a query value.
//
//     PixEditorModifyRequest* r = manager->newModifyRequest();
//     r->setDoid(doid); r->setModifyRequester(me);
//     r->edpropSink()->addEdprop(u"/size", value, 0);
//     r->startRequest();   // the request ends itself after telling its requester
#pragma once

#include "Edprop/EdpropValue.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixAvManClient;
class PixEditableObject;
class PoxAvManClientFactory;
class PoxHttpQuery;

// Receiver of edprops.
class PixEdpropSink
{
public:
    virtual void addEdprop(const WChar* path, EdpropValue& value, u64 flags) = 0;

protected:
    ~PixEdpropSink() = default;
};

// Collects edprops into an "edprops" element; finish hands it, as UTF-8, to the client as the
// request's body. Nothing is handed over when no edprop was added.
class PoxEditorAvManClientTbufChainEdpropSink
{
public:
    virtual void deleteMe() = 0;
    virtual void setAvManClient(PixAvManClient* client) = 0;
    virtual PixEdpropSink* edpropSink() = 0;
    virtual void finish() = 0;

protected:
    ~PoxEditorAvManClientTbufChainEdpropSink() = default;
};

// The same, finished into the query value "edprops".
class PoxEditorHttpEdpropSink
{
public:
    virtual void deleteMe() = 0;
    virtual void setHttpQuery(PoxHttpQuery* query) = 0;
    virtual PixEdpropSink* edpropSink() = 0;
    virtual void finish() = 0;

protected:
    ~PoxEditorHttpEdpropSink() = default;
};

class PixEditorModifyRequest;

class PixEditorDeleteRequester
{
public:
    virtual void onEditorDeleteError(const WChar* text) = 0;
    // sclasup is null when the answer had none.
    virtual void onEditorDeleteSuccess(u64 doid, const WChar* sclasup) = 0;

protected:
    ~PixEditorDeleteRequester() = default;
};

class PixEditorModifyRequester
{
public:
    virtual void onEditorModifyError(PixEditorModifyRequest* request, const WChar* text) = 0;
    virtual void onEditorModifySuccess(PixEditorModifyRequest* request, u64 doid, const WChar* sclasup) = 0;

protected:
    ~PixEditorModifyRequester() = default;
};

// A delete request; cancelRequest ends it (and what it sent) without a report.
class PixEditorDeleteRequest : public PixRequest
{
public:
    virtual void setDoid(u64 doid) = 0;
    virtual void setScompid(u64 scompid) = 0;
    virtual void setDeleteRequester(PixEditorDeleteRequester* requester) = 0;

protected:
    ~PixEditorDeleteRequest() = default;
};

class PixEditorModifyRequest : public PixRequest
{
public:
    virtual PixEdpropSink* edpropSink() = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual void setScompid(u64 scompid) = 0;
    // Also takes the object's doid as the target. Pairs of the query encoding ("numpairskey")
    // whose edprop is flagged 0x1 are set on this object when the request starts.
    virtual void setEditableObject(PixEditableObject* object) = 0;
    virtual void setModifyRequester(PixEditorModifyRequester* requester) = 0;
    // The query of the request, for callers that add pairs of the query encoding.
    virtual PoxHttpQuery* httpQuery() = 0;

protected:
    ~PixEditorModifyRequest() = default;
};

class PoxEditorManager
{
public:
    virtual PixEditorModifyRequest* newModifyRequest() = 0;
    virtual PixEditorDeleteRequest* newDeleteRequest() = 0;
    // References the owner keeps here; the requests use only the client factory.
    virtual void setReference1(void* reference) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setReference3(void* reference) = 0;
    virtual void setReference4(void* reference) = 0;
    // Sets run mode 1 first.
    virtual void deleteMe() = 0;
    // Operating turns an idle manager (1) into 3; any other mode clears the references.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PoxEditorManager() = default;
};

ZAMTA_NETCLIENT_API PoxEditorManager* NewEditorManager();
ZAMTA_NETCLIENT_API PoxEditorAvManClientTbufChainEdpropSink* NewEditorAvManClientTbufChainEdpropSink();
ZAMTA_NETCLIENT_API PoxEditorHttpEdpropSink* NewEditorHttpEdpropSink();
