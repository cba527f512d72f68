/*
 * Hands out document definitions, document records and helper requests, wired to the services
 * given through the setters. Definitions are kept one per script name and share a script engine
 * built on first need, while records and requests are new at each call and not tracked. The wiring
 * is passed to objects as they are made, so the setters have to run before that. A helper request
 * polls its helper on the event queue, reports the end to its requester and deletes both the
 * helper and itself.
 */
#include "ZamtaDoc/PixZamtaDocManager.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaDoc/PixDocData.h"
#include "ZamtaDoc/PixDocDef.h"

#include <string>
#include <vector>


namespace {

LogFacilityHandle sLog(u"ZamtaDoc");

constexpr double PollInterval = 0.1;

// Runs a helper to its end and reports to the requester.
class ZamtaDocHelperRequest final : public PixTaskRequest, public PiEventHandler
{
public:
    // The helper already knows its document.
    ZamtaDocHelperRequest(PiEventQueue* queue, PixRequester* requester, ZamtaDocOperation operation, u64 receiver,
                          PoxZamtaDocHelper* helper)
        : queue_(queue), requester_(requester), operation_(operation), receiver_(receiver), helper_(helper)
    {
    }
    // Books the first look; the helper is set going from onEvent(), so the requester hears nothing
    // from inside this call.
    void startRequest() override { eventId_ = queue_->addEventWithDelay(this, PollInterval); }
    // Deletes the helper and this object without telling the requester; the pointer is dead
    // afterwards.
    void cancelRequest() override { end(); }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"ZamtaDocHelperRequest");
        return buffer.text();
    }
    void onEvent(unsigned) override
    {
        // This event has fired, so its id is cleared before end() could try to remove it.
        eventId_ = EventIdNull;
        switch (helper_->helperState()) {
        case ZamtaDocHelperIdle:
            if (operation_ == ZamtaDocOperationGiveACopy)
                helper_->setReceiver(receiver_);
            // end() deletes the helper, and its state and result code are read after it finishes,
            // so it must not release itself.
            helper_->setReleaseWhenDone(false);
            helper_->setRunMode(RunModeOperating);
            break;
        case ZamtaDocHelperDone: {
            // Copied because end() deletes this object and its fields with it.
            PixRequester* requester = requester_;
            end();
            if (requester != nullptr)
                requester->onRequestComplete();
            return;
        }
        case ZamtaDocHelperFailed: {
            PixRequester* requester = requester_;
            // The code has to be fetched while the helper still exists.
            const int code = helper_->resultCode();
            end();
            if (requester != nullptr)
                requester->onRequestError(code, u"Zamta doc error");
            return;
        }
        default:
            break;
        }
        eventId_ = queue_->addRescheduledCurrentEventAtInterval(PollInterval);
    }
    Name name() override
    {
        Name n;
        n.sprintf(u"ZamtaDocHelperRequest");
        return n;
    }

private:
    // The one way out: the event goes first, so the queue cannot call a deleted handler, and
    // nothing of the object may be used after the return.
    void end()
    {
        if (eventId_ != EventIdNull)
            queue_->removeEvent(eventId_);
        eventId_ = EventIdNull;
        helper_->deleteMe();
        delete this;
    }

    PiEventQueue* queue_;
    PixRequester* requester_;
    ZamtaDocOperation operation_;
    u64 receiver_;
    PoxZamtaDocHelper* helper_;
    unsigned eventId_ = EventIdNull;
};

class ZamtaDocManager final : public PoxZamtaDocManager, public PixZamtaDocManager
{
public:
    // Definitions were given the engine's script interface, so they are released before the
    // engine. Records are not touched here.
    ~ZamtaDocManager() override
    {
        for (PixDocDef* def : defs_)
            def->release();
        if (engine_ != nullptr)
            engine_->deleteMe();
    }

    // --- PoxZamtaDocManager ---
    PixZamtaDocManager* pixZamtaDocManager() override { return this; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setScriptAssetManager(PixScriptAssetManager* manager) override { assets_ = manager; }
    void setOidpropManager(PixOidpropManager* manager) override { oidprops_ = manager; }
    void setFiberTaskFactory(PixScheduler* fibers) override { fibers_ = fibers; }

    // --- PixZamtaDocManager ---
    PixDocDef* docDef(const WChar* scriptName) override
    {
        FidInnerScope scope(this);
        // A std::u16string must not be built from a null pointer, so a null name is replaced
        // first.
        const std::u16string name = scriptName != nullptr ? scriptName : u"";
        // Exact, case-sensitive match: asking twice for one script gives the same shared
        // definition.
        for (PixDocDef* def : defs_)
            if (name == def->scriptName())
                return def;
        PoxDocDef* made = NewDocDef();
        made->setEnvironment(env_);
        made->setScriptEngine(engine());
        made->setScriptName(name.c_str());
        defs_.push_back(made->pixDocDef());
        return made->pixDocDef();
    }
    PixDocData* newDocDataForPoid(u64 poid) override { return newDocData(poid, 0); }
    PixDocData* newDocDataForDoid(u64 doid) override { return newDocData(0, doid); }
    PixTaskRequest* newHelperRequest(PixRequester* requester, u64 doid, ZamtaDocOperation operation,
                                     u64 receiver) override
    {
        // The request owns the helper and frees it when it finishes or is cancelled, so a request
        // that is made must be started or cancelled.
        FidInnerScope scope(this);
        PoxZamtaDocHelper* helper = NewZamtaDocHelper();
        helper->setDocManager(this);
        helper->setDocumentDoid(doid);
        helper->setOperation(operation);
        helper->setEventQueue(queue());
        return new ZamtaDocHelperRequest(queue(), requester, operation, receiver, helper);
    }

private:
    PiEventQueue* queue() { return queue_ != nullptr ? queue_ : DefaultEventQueue(); }
    // Built by the first docDef() that needs a new definition, from whatever has been set by then;
    // a later setter does not reach it.
    PixScriptEngine* engine()
    {
        if (engine_ == nullptr) {
            engine_ = NewScriptLuaEngine1();
            engine_->setEnvironment(env_);
            engine_->setEventQueue(queue());
            engine_->setName(StringId(u"ZamtaDoc pob ScriptEngine"));
            if (assets_ != nullptr)
                engine_->setScriptAssetManager(assets_);
            engine_->setRunMode(RunModeOperating);
            engine_->myScriptEngine()->setGlobalUserType("env", env_, "PixEnvironment");
        }
        return engine_->myScriptEngine();
    }
    PixDocData* newDocData(u64 poid, u64 doid)
    {
        FidInnerScope scope(this);
        PoxDocData* made = NewDocData();
        made->setEnvironment(env_);
        // 0 means unknown; a nonzero poid wins over the doid.
        if (poid != 0)
            made->setPoid(poid);
        else
            made->setDocumentDoid(doid);
        made->pixDocData()->setAvManClientFactory(clients_);
        made->setDocManager(this);
        made->setOidpropManager(oidprops_);
        made->setFiberTaskFactory(fibers_);
        // Started last, with the wiring complete.
        made->setRunMode(RunModeOperating);
        return made->pixDocData();
    }

    PixEnvironment* env_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
    PixScriptAssetManager* assets_ = nullptr;
    std::vector<PixDocDef*> defs_;
    PoxAvManClientFactory* clients_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixOidpropManager* oidprops_ = nullptr;
    PixScheduler* fibers_ = nullptr;
};

}  // namespace

PoxZamtaDocManager* NewZamtaDocManager()
{
    return ZAMTA_NEW(ZamtaDocManager);
}
