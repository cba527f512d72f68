// The document service's entry: one definition per definition script, all run in one shared
// script engine ("ZamtaDoc pob ScriptEngine", whose global "env" is the environment); document
// records wired to the shared services; helper requests that run whole document operations.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixDocData;
class PixDocDef;
class PixEnvironment;
class PixOidpropManager;
class PixScheduler;
class PixScriptAssetManager;
class PoxAvManClientFactory;

enum ZamtaDocOperation : int
{
    // Fill in a newly made document and save it.
    ZamtaDocOperationNewDocument = 0,
    ZamtaDocOperationDeleteCopies = 1,
    ZamtaDocOperationGiveACopy = 2,
};

// Result codes of a helper.
constexpr int ZamtaDocCannotGiveACopy = 2900002;
constexpr int ZamtaDocCannotLoad = 2900003;
constexpr int ZamtaDocIncorrectOperation = 2900004;

enum ZamtaDocHelperState : int
{
    ZamtaDocHelperIdle = 0,
    ZamtaDocHelperRunning = 1,
    ZamtaDocHelperDone = 2,
    ZamtaDocHelperFailed = 3,
};

class ZAMTA_NETCLIENT_API PixZamtaDocManager
{
public:
    // The first definition with this script name (case-sensitive), else a new one (not started:
    // the first document that uses it starts it).
    virtual PixDocDef* docDef(const WChar* scriptName) = 0;
    // A new operating record; the caller loads it and releases it.
    virtual PixDocData* newDocDataForPoid(u64 poid) = 0;
    virtual PixDocData* newDocDataForDoid(u64 documentDoid) = 0;
    // A request (not started) that runs the operation on the document and reports to the
    // requester: complete, or an error "Zamta doc error" with the helper's result code.
    virtual PixTaskRequest* newHelperRequest(PixRequester* requester, u64 documentDoid, ZamtaDocOperation operation,
                                             u64 receiverDoid) = 0;

protected:
    ~PixZamtaDocManager() = default;
};

class ZAMTA_NETCLIENT_API PoxZamtaDocManager : public RunModeMixIn
{
public:
    virtual PixZamtaDocManager* pixZamtaDocManager() = 0;
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setAvManClientFactory(PoxAvManClientFactory* factory) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    virtual void setScriptAssetManager(PixScriptAssetManager* manager) = 0;
    virtual void setOidpropManager(PixOidpropManager* manager) = 0;
    virtual void setFiberTaskFactory(PixScheduler* fibers) = 0;
};

ZAMTA_NETCLIENT_API PoxZamtaDocManager* NewZamtaDocManager();

// One operation on one document: loads the record, drives the operation through the record's
// callbacks and ends with a result code. With release-when-done (the default) it deletes itself
// when the operation ends; without, it keeps its state for its owner to read.
class ZAMTA_NETCLIENT_API PoxZamtaDocHelper : public RunModeMixIn
{
public:
    virtual void setDocManager(PixZamtaDocManager* manager) = 0;
    virtual void setPoid(u64 poid) = 0;
    virtual void setDocumentDoid(u64 doid) = 0;
    // Told of the outcome with null for the request (optional).
    virtual void setRequester(PixRequester* requester) = 0;
    virtual void setOperation(ZamtaDocOperation operation) = 0;
    virtual void setReceiver(u64 receiverDoid) = 0;
    virtual void setReleaseWhenDone(bool release) = 0;
    virtual int helperState() = 0;
    virtual int resultCode() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
};

ZAMTA_NETCLIENT_API PoxZamtaDocHelper* NewZamtaDocHelper();
