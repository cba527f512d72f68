#include "EditorService/PoxEditorManager.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EdpropFunctions.h"
#include "EditorService/EditorAnswerText.h"
#include "Editor/EdpropXmlLists.h"
#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"Editor");

// The "edprops" element the sinks build, added to one "WAVP" at a time.
class EdpropsElement
{
public:
    ~EdpropsElement() { clear(); }
    void add(const WChar* path, const EdpropValue& value, u64 flags)
    {
        if (element_ == nullptr) {
            element_ = NewXmlElement();
            element_->setTag(u"edprops");
        }
        WriteAttributeValuePairAsChildOfXmlElement(element_, path, value, flags);
    }
    // The printed element (UTF-16), or null when nothing was added.
    PoTbufChain* print() const
    {
        if (element_ == nullptr)
            return nullptr;
        PoPrintableTbufChain chain(TBUF_HERE);
        element_->printToTbufChain(&chain, true, true, false);
        return chain.getTbufChain();
    }
    void clear()
    {
        if (element_ != nullptr)
            element_->deleteMe();
        element_ = nullptr;
    }

private:
    PoXmlElement* element_ = nullptr;
};

class AvManClientSink final : public PoxEditorAvManClientTbufChainEdpropSink, public PixEdpropSink
{
public:
    void deleteMe() override
    {
        FidSystemScope system;
        delete this;
    }
    void setAvManClient(PixAvManClient* client) override { client_ = client; }
    PixEdpropSink* edpropSink() override { return this; }
    void addEdprop(const WChar* path, EdpropValue& value, u64 flags) override
    {
        FidInnerScope own(this);
        element_.add(path, value, flags);
    }
    void finish() override
    {
        FidInnerScope own(this);
        finished_ = true;
        PoTbufChain* chain = element_.print();
        if (chain == nullptr)
            return;
        chain = ConvertUcs2ToUtf8(chain);
        if (client_ != nullptr)
            client_->setTbufChain(chain);
        else
            TbufChainDelete(chain, TBUF_HERE);
    }

private:
    PixAvManClient* client_ = nullptr;
    bool finished_ = false;
    EdpropsElement element_;
};

class HttpSink final : public PoxEditorHttpEdpropSink, public PixEdpropSink
{
public:
    void deleteMe() override
    {
        FidSystemScope system;
        delete this;
    }
    void setHttpQuery(PoxHttpQuery* query) override { query_ = query; }
    PixEdpropSink* edpropSink() override { return this; }
    void addEdprop(const WChar* path, EdpropValue& value, u64 flags) override { element_.add(path, value, flags); }
    void finish() override
    {
        finished_ = true;
        PoTbufChain* chain = element_.print();
        if (chain == nullptr)
            return;
        // The query takes the chain.
        if (query_ != nullptr)
            query_->setValueFromTbufChain(u"edprops", chain, true);
        else
            TbufChainDelete(chain, TBUF_HERE);
    }

private:
    PoxHttpQuery* query_ = nullptr;
    bool finished_ = false;
    EdpropsElement element_;
};

enum class EditorRequestKind { Delete = 1, Modify = 2 };

class EditorManager;

// One edit request. It ends itself after its report, or when cancelled.
class EditorRequest final : public PixEditorModifyRequest,
                            public PixEditorDeleteRequest,
                            public PixAvManClientXmlUser,
                            public FidTerminationWatch::Context
{
public:
    EditorRequest(EditorRequestKind kind, PixAvManClient* client, u64 scorse)
        : kind_(kind), client_(client), scorse_(scorse)
    {
        sink_ = static_cast<AvManClientSink*>(NewEditorAvManClientTbufChainEdpropSink());
        sink_->setAvManClient(client);
        for (FidTerminationWatch* watch : {&objectWatch_, &requesterWatch_})
            watch->setContext(this);
    }

    // Both faces start and cancel the same request.
    void startRequest() override;
    // A requester may cancel the request from inside its report: it then ends once, after it.
    void cancelRequest() override
    {
        if (!reporting_)
            finish(true);
    }

    PixEdpropSink* edpropSink() override { return sink_->edpropSink(); }
    void setDoid(u64 doid) override
    {
        doid_ = doid;
        haveDoid_ = true;
    }
    void setScompid(u64 scompid) override { scompid_ = scompid; }
    void setEditableObject(PixEditableObject* object) override
    {
        object_ = object;
        objectWatch_.watch(object);
        if (object == nullptr)
            return;
        u64 doid = 0;
        if (FidGuardedCall(object, [&] { doid = object->doid(); }))
            setDoid(doid);
    }
    void setModifyRequester(PixEditorModifyRequester* requester) override
    {
        modifyRequester_ = requester;
        requesterWatch_.watch(requester);
    }
    PoxHttpQuery* httpQuery() override { return client_ != nullptr ? client_->httpQuery() : nullptr; }
    void setDeleteRequester(PixEditorDeleteRequester* requester) override
    {
        deleteRequester_ = requester;
        requesterWatch_.watch(requester);
    }

    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

    void onWatchedFidTerminated() override
    {
        // Whatever died is dropped rather than called.
        if (objectWatch_.handle() == nullptr)
            object_ = nullptr;
        if (requesterWatch_.handle() == nullptr) {
            modifyRequester_ = nullptr;
            deleteRequester_ = nullptr;
        }
    }

private:
    ~EditorRequest()
    {
        objectWatch_.watch(nullptr);
        requesterWatch_.watch(nullptr);
    }

    void reportError(const WChar* text);
    void reportSuccess(const WChar* sclasup);
    // Ends the request; a client that still runs (or never ran) is cancelled when asked.
    void finish(bool cancelClient);
    void setLocalPairs(PoxHttpQuery* query);

    EditorRequestKind kind_;
    int state_ = 1;
    PixAvManClient* client_;
    u64 scorse_;
    AvManClientSink* sink_ = nullptr;
    u64 doid_ = 0;
    bool haveDoid_ = false;
    u64 scompid_ = 0;
    PixEditableObject* object_ = nullptr;
    PixEditorModifyRequester* modifyRequester_ = nullptr;
    PixEditorDeleteRequester* deleteRequester_ = nullptr;
    FidTerminationWatch objectWatch_;
    FidTerminationWatch requesterWatch_;
    bool reporting_ = false;
};

void EditorRequest::startRequest()
{
    if (!haveDoid_) {
        reportError(kind_ == EditorRequestKind::Delete
                        ? u"Could not start delete request because no doid was set."
                        : u"Could not start modify request because no doid was set.");
        finish(true);
        return;
    }
    PoxHttpQuery* query = client_->httpQuery();
    query->setNumericValue(u"homedoid", doid_, true);
    if (kind_ == EditorRequestKind::Delete) {
        client_->setService(u"dalloc");
        client_->setCommand(u"deleteOid");
        query->setNumericValue(u"Oid", doid_, true);
        query->setNumericValue(u"isdob", 1, true);
    } else {
        client_->setService(u"dobRepository");
        client_->setCommand(u"setEdprops");
        query->setNumericValue(u"doid", doid_, true);
        sink_->finish();
    }
    client_->setXmlUser(this);
    if (scompid_ != 0) {
        query->setNumericValue(u"scompid", scompid_, true);
        query->setNumericValue(u"scorse", scorse_, true);
    }
    if (object_ != nullptr && query->value(EditorNumPairsKey) != nullptr)
        setLocalPairs(query);
    state_ = 3;
    client_->avManClientRequest()->startRequest();
}

void EditorRequest::setLocalPairs(PoxHttpQuery* query)
{
    u64 pairs = 0;
    if (!query->numericValue(EditorNumPairsKey, &pairs))
        return;
    PixEditableObject* root = object_;
    FidGuardedCall(root, [&] {
        for (u64 i = 0; i < pairs && i <= 0xFFFFFFFFu; ++i) {
            EdpropValue value{};
            u32 index = 0;
            PixEditableObject* owner = nullptr;
            if (!ReadEdpropPairFromHttpQuery(static_cast<u32>(i), query, root, &value, &index, &owner) ||
                owner == nullptr || index >= owner->numEdprops())
                continue;
            const EdpropTypeDesc* descs = owner->edpropTypeDescs();
            if (descs != nullptr && (descs[index].flags & 0x1) != 0)
                owner->setEdpropValue(index, value);
        }
    });
}

void EditorRequest::reportError(const WChar* text)
{
    reporting_ = true;
    if (kind_ == EditorRequestKind::Delete) {
        if (PixEditorDeleteRequester* requester = deleteRequester_)
            FidGuardedCall(requester, [&] { requester->onEditorDeleteError(text); });
    } else if (PixEditorModifyRequester* requester = modifyRequester_) {
        FidGuardedCall(requester, [&] { requester->onEditorModifyError(this, text); });
    }
    reporting_ = false;
}

void EditorRequest::reportSuccess(const WChar* sclasup)
{
    reporting_ = true;
    if (kind_ == EditorRequestKind::Delete) {
        if (PixEditorDeleteRequester* requester = deleteRequester_)
            FidGuardedCall(requester, [&] { requester->onEditorDeleteSuccess(doid_, sclasup); });
    } else if (PixEditorModifyRequester* requester = modifyRequester_) {
        FidGuardedCall(requester, [&] { requester->onEditorModifySuccess(this, doid_, sclasup); });
    }
    reporting_ = false;
}


void EditorRequest::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // The client ends itself after this call.
    client_ = nullptr;
    PoXmlElement* success = root != nullptr ? root->nthTagElement(u"Success", 0) : nullptr;
    PoXmlElement* error = root != nullptr ? root->nthTagElement(u"Error", 0) : nullptr;
    PoXmlElement* sclasup = root != nullptr ? root->nthTagElement(u"sclasup", 0) : nullptr;
    const std::u16string sclasupText = sclasup != nullptr ? EditorElementText(sclasup) : std::u16string();
    const WChar* sclasupOrNull = sclasup != nullptr ? sclasupText.c_str() : nullptr;
    if (kind_ == EditorRequestKind::Delete) {
        if (success != nullptr)
            reportSuccess(sclasupOrNull);
        else
            reportError(error != nullptr ? EditorElementText(error).c_str() : u"Unknown error occurred.");
    } else if (error != nullptr) {
        reportError(EditorElementText(error).c_str());
    } else {
        reportSuccess(sclasupOrNull);
    }
    finish(false);
}

void EditorRequest::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    client_ = nullptr;
    reportError(text != nullptr ? text : u"");
    finish(false);
}

void EditorRequest::finish(bool cancelClient)
{
    if (cancelClient && client_ != nullptr) {
        PixAvManClient* client = client_;
        client_ = nullptr;
        client->avManClientRequest()->cancelRequest();
    }
    state_ = 1;
    doid_ = 0;
    haveDoid_ = false;
    scompid_ = 0;
    modifyRequester_ = nullptr;
    deleteRequester_ = nullptr;
    object_ = nullptr;
    if (sink_ != nullptr) {
        sink_->deleteMe();
        sink_ = nullptr;
    }
    FidSystemScope system;
    delete this;
}

class EditorManager final : public PoxEditorManager
{
public:
    PixEditorModifyRequest* newModifyRequest() override { return newRequest(EditorRequestKind::Modify); }
    PixEditorDeleteRequest* newDeleteRequest() override { return newRequest(EditorRequestKind::Delete); }
    void setReference1(void* reference) override { references_[0] = reference; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clients_ = factory; }
    void setReference3(void* reference) override { references_[1] = reference; }
    void setReference4(void* reference) override { references_[2] = reference; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        FidSystemScope system;
        delete this;
    }
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (state_ == RunModeReboot)
                state_ = RunModeOperating;
            return;
        }
        clients_ = nullptr;
        references_[0] = references_[1] = references_[2] = nullptr;
        state_ = RunModeReboot;
    }
    RunMode runMode() override { return state_; }

private:
    EditorRequest* newRequest(EditorRequestKind kind)
    {
        if (clients_ == nullptr) {
            ZLOG(sLog, 3, u"EditorManager: no AvMan client factory for a new edit request\n");
            return nullptr;
        }
        FidSystemScope system;
        PixAvManClient* client = clients_->newAvManClient(__FILE__, __LINE__);
        return ZAMTA_NEW_TAG("EditorRequest", SystemNew, false) EditorRequest(kind, client, clients_->defaultAuthDoid());
    }

    PoxAvManClientFactory* clients_ = nullptr;
    void* references_[3] = {nullptr, nullptr, nullptr};
    RunMode state_ = RunModeReboot;
};

}  // namespace

PoxEditorManager* NewEditorManager()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("EditorManager", SystemNew, false) EditorManager;
}

PoxEditorAvManClientTbufChainEdpropSink* NewEditorAvManClientTbufChainEdpropSink()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("EditorAvManClientTbufChainEdpropSink", SystemNew, false) AvManClientSink;
}

PoxEditorHttpEdpropSink* NewEditorHttpEdpropSink()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("EditorHttpEdpropSink", SystemNew, false) HttpSink;
}
