#include "DallocClient/PoxDallocMan1.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Editor/EdpropFunctions.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"DallocClient");

constexpr const char* kSource = "Lib/DallocClient/DallocMan1";

class DallocMan1;

// The element's XML text with its own tag, compact closing tags and no indentation.
std::u16string CompactXmlText(const PoXmlElement* element)
{
    PoTbufChain* chain = element->tbufChain(__FILE__, __LINE__, false, true, false);
    std::u16string text(chain->chainLength() / sizeof(WChar), u'\0');
    chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * sizeof(WChar)));
    chain->deleteMe(TBUF_HERE);
    return text;
}

// The element's XML text as a UTF-8 chain for a request body.
PoTbufChain* Utf8XmlBody(const PoXmlElement* element)
{
    return RealConvertUcs2ToUtf8(element->tbufChain(__FILE__, __LINE__, false, true, false), __FILE__, __LINE__);
}

class EdpropCollector final : public PixDallocEdpropSink
{
public:
    EdpropCollector() : edprops_(NewXmlElement_(__FILE__, __LINE__)) { edprops_->setTag(u"edprops"); }
    ~EdpropCollector() { edprops_->deleteMe(); }
    void writeEdprop(const WChar* path, const EdpropValue& value, u64 flags) override
    {
        WriteAttributeValuePairAsChildOfXmlElement(edprops_, path, value, flags);
    }
    void writeInto(PixAvManClient* client) { client->setTbufChain(Utf8XmlBody(edprops_)); }

private:
    PoXmlElement* edprops_;
};

class DallocManRequest final : public PixRequest, public PixAvManClientXmlUser, public PixDallocManRequest
{
public:
    DallocManRequest(DallocMan1* manager, PoxAvManClientFactory* factory);
    ~DallocManRequest();

    // PixDallocManRequest
    void setClide(const StringId& clide) override
    {
        clide_.copy(clide);
        query()->setValue(u"clide", clide.isNull() ? u"" : clide.chars(), true);
    }
    void setPosition(const DallocPosition* position) override
    {
        if (position == nullptr)
            return;
        position_ = *position;
        PoxHttpQuery* q = query();
        q->setNumericValue(u"posM", position->mode, true);
        q->setNumericValue(u"layer", position->layer, true);
        if (position->mode == 0 || position->mode == 1) {
            q->setDoubleNumericValue(u"posX", position->x, true);
            q->setDoubleNumericValue(u"posY", position->y, true);
            q->setDoubleNumericValue(u"posZ", position->z, true);
        } else {
            q->setNumericValue(u"posD", position->doid, true);
        }
    }
    void setOwnerDoid(u64 doid) override
    {
        ownerDoid_ = doid;
        query()->setNumericValue(u"ownerDoid", doid, true);
    }
    void setSuggestedDobHome(u64 doid) override
    {
        suggestedDobHome_ = doid;
        query()->setNumericValue(u"suggesteddobhome", doid, true);
    }
    void setUser(PixDallocManRequestUser* user) override { user_ = user; }
    void addFile(const WChar* name, PoTbufChain* chain) override
    {
        PoXmlElement* root = document_->rootElement();
        PoXmlElement* files = root->nthTagElement(u"files", 0);
        if (files == nullptr)
            files = AddComplexSubElement(root, u"files");
        PoXmlElement* file = AddComplexSubElement(files, u"file");
        AddWcharSubElement_(__FILE__, __LINE__, file, u"fname", name != nullptr ? name : u"");
        PoXmlElement* data = AddComplexSubElement(file, u"fdata");
        if (chain != nullptr) {
            std::vector<u8> bytes(chain->chainLength());
            chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
            data->setBinaryValue(bytes.data(), static_cast<u32>(bytes.size()));
            chain->deleteMe(TBUF_HERE);
        }
    }
    PixDallocEdpropSink* edpropSink() override
    {
        if (edprops_ == nullptr)
            edprops_ = ZAMTA_NEW_TAG("EdpropCollector", SystemNew, false) EdpropCollector;
        return edprops_;
    }
    void setBodyXml(const PoXmlElement* element) override
    {
        if (element != nullptr && client_ != nullptr)
            client_->setTbufChain(Utf8XmlBody(element));
    }
    void setXml(const PoXmlElement* element) override
    {
        if (element != nullptr)
            query()->setValue(u"xml", CompactXmlText(element).c_str(), true);
    }
    void setHttpRequestXml(const PoXmlElement* element) override
    {
        if (element != nullptr)
            query()->setValue(u"httprequest", CompactXmlText(element).c_str(), true);
    }
    PixRequest* request() override { return this; }

    // The client's query; a request made without a factory collects its values for nothing.
    PoxHttpQuery* query() { return client_ != nullptr ? client_->httpQuery() : &unsent_; }

    // PixRequest
    void startRequest() override;
    void cancelRequest() override { end(); }

    // PixAvManClientXmlUser
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        started_ = nullptr;
        client_ = nullptr;
        u64 success = 0;
        u64 doid = 0;
        if (root != nullptr) {
            root->searchTreeForNumericValue(u"Success", &success, -1);
            root->searchTreeForNumericValue(u"Doid", &doid, -1);
        }
        PixDallocManRequestUser* user = user_;
        if (success != 0 && doid != 0) {
            if (user != nullptr)
                user->onDallocManRequestResult(this, doid);
        } else {
            const WChar* error = root != nullptr ? root->searchTreeForStringValue(u"Error", -1) : nullptr;
            std::u16string text = error != nullptr ? error
                                  : doid != 0      ? u"Server unspecified error"
                                                   : u"No doid sent in result";
            if (user != nullptr)
                user->onDallocManRequestError(this, text.c_str());
        }
        end();
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        started_ = nullptr;
        client_ = nullptr;
        ZLOG(sLog, 3, u"DallocManRequest::onAvManClientXmlUserError - error: '%s'\n", text != nullptr ? text : u"");
        if (user_ != nullptr)
            user_->onDallocManRequestError(this, text);
        end();
    }

    // The manager's list.
    DallocManRequest* previous = nullptr;
    DallocManRequest* next = nullptr;
    void detachFromManager()
    {
        manager_ = nullptr;
        previous = next = nullptr;
    }

private:
    void end();

    PixDallocManRequestUser* user_ = nullptr;
    DallocMan1* manager_;
    StringId clide_;
    DallocPosition position_;
    u64 ownerDoid_ = 0;
    u64 suggestedDobHome_ = 0;
    PixRequest* started_ = nullptr;
    PixAvManClient* client_;
    EdpropCollector* edprops_ = nullptr;
    PoXmlDocument* document_;
    bool trusted_ = false;
    PoxHttpQuery unsent_;
};

// A task request over one client whose XML answer is bound to an element; the subclass reads
// the answer.
class DallocTaskRequest : public PixRequester, public PixTaskRequest
{
public:
    // The lines name the answer element's and the client's allocations.
    DallocTaskRequest(const WChar* name, PoxAvManClientFactory* factory, int answerLine, int clientLine,
                      const WChar* command)
        : name_(name), answer_(NewXmlElement_(kSource, answerLine))
    {
        client_ = factory != nullptr ? factory->newAvManClient(kSource, clientLine) : nullptr;
        if (client_ == nullptr)
            return;
        client_->setAuthDoid(1);
        client_->setService(u"dalloc");
        client_->setCommand(command);
        client_->bindXmlElement(answer_);
    }
    virtual ~DallocTaskRequest() { answer_->deleteMe(); }

    void startRequest() override
    {
        if (client_ == nullptr) {
            onRequestError(0, u"No request factory");
            return;
        }
        task_ = client_->avManClientTaskRequest();
        task_->setRequester(this);
        task_->startRequest();
    }
    void cancelRequest() override
    {
        // The client's request goes with the cancel, started or not; so does this request.
        PixTaskRequest* task = task_ != nullptr ? task_ : client_ != nullptr ? client_->avManClientTaskRequest() : nullptr;
        task_ = nullptr;
        if (task != nullptr)
            task->cancelRequest();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", name_);
        return buffer.text();
    }

    void onRequestComplete() override
    {
        const std::u16string error = readAnswer(answer_);
        PixRequester* requester = requester_;
        delete this;
        if (requester == nullptr)
            return;
        if (error.empty())
            requester->onRequestComplete();
        else
            requester->onRequestError(0, error.c_str());
    }
    void onRequestError(int code, const WChar* text) override
    {
        PixRequester* requester = requester_;
        const std::u16string copy = text != nullptr ? text : u"";
        delete this;
        if (requester != nullptr)
            requester->onRequestError(code, copy.c_str());
    }

protected:
    // The error text of a service answer; empty when the request succeeded.
    virtual std::u16string readAnswer(PoXmlElement* answer) = 0;

    PixAvManClient* client_;

private:
    const WChar* name_;
    PixTaskRequest* task_ = nullptr;
    PoXmlElement* answer_;
    PixRequester* requester_ = nullptr;
};

class DallocManAllocateOidRequest final : public DallocTaskRequest
{
public:
    DallocManAllocateOidRequest(PoxAvManClientFactory* factory, u64* oid)
        : DallocTaskRequest(u"DallocManAllocateOidRequest", factory, 351, 354, u"allocateOid"), oid_(oid)
    {
    }

private:
    std::u16string readAnswer(PoXmlElement* answer) override
    {
        u64 oid = 0;
        const bool found = answer->searchTreeForNumericValue(u"Oid", &oid, -1);
        if (oid_ != nullptr)
            *oid_ = oid;
        return found && oid != 0 ? u"" : u"Could not allocate an oid for the GroupId";
    }

    u64* oid_;
};

// Addressed to the oid's home; the service answers a non-zero "Success" when it deleted it.
class DallocManDeleteOidRequest final : public DallocTaskRequest
{
public:
    DallocManDeleteOidRequest(PoxAvManClientFactory* factory, u64 oid, bool isdob)
        : DallocTaskRequest(u"DallocManDeleteOidRequest", factory, __LINE__, __LINE__, u"deleteOid")
    {
        if (client_ == nullptr)
            return;
        client_->setAvManDoid(oid);
        client_->httpQuery()->setNumericValue(u"Oid", oid, true);
        client_->httpQuery()->setNumericValue(u"isdob", isdob ? 1 : 0, true);
    }

private:
    std::u16string readAnswer(PoXmlElement* answer) override
    {
        u64 success = 0;
        answer->searchTreeForNumericValue(u"Success", &success, -1);
        if (success != 0)
            return u"";
        const WChar* error = answer->searchTreeForStringValue(u"Error", -1);
        return error != nullptr && error[0] != 0 ? error : u"Unknown error occurred.";
    }
};

class DallocMan1 final : public PoxDallocMan1, public PixDallocMan
{
public:
    ~DallocMan1() { forgetRequests(); }

    void setAvManClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setTrusted(bool trusted) override { trusted_ = trusted; }
    PixDallocMan* castToPixDallocMan() override { return this; }
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (runMode_ == RunModeReboot)
                runMode_ = RunModeOperating;
            return;
        }
        runMode_ = RunModeReboot;
        factory_ = nullptr;
        env_ = nullptr;
        trusted_ = false;
        forgetRequests();
    }
    RunMode runMode() override { return runMode_; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    int outstandingRequests() override
    {
        int n = 0;
        for (DallocManRequest* r = head_; r != nullptr; r = r->next)
            ++n;
        return n;
    }

    PixDallocManRequest* newCreateDobRequest() override
    {
        FidInnerScope scope(this);
        DallocManRequest* request = ZAMTA_NEW_TAG("DallocManRequest", SystemNew, false) DallocManRequest(this, factory_);
        request->next = head_;
        if (head_ != nullptr)
            head_->previous = request;
        head_ = request;
        return request;
    }
    PixRequest* newCreateDobRequest(const StringId& clide, const DallocPosition* position, u64 ownerDoid,
                                    u64 suggestedDobHome, PixDallocManRequestUser* user) override
    {
        if (runMode_ != RunModeOperating)
            return nullptr;
        FidInnerScope scope(this);
        PixDallocManRequest* request = newCreateDobRequest();
        request->setClide(clide);
        request->setPosition(position);
        request->setOwnerDoid(ownerDoid);
        request->setSuggestedDobHome(suggestedDobHome);
        request->setUser(user);
        return request->request();
    }
    PixTaskRequest* newAllocateOidRequest(u64* oid) override
    {
        FidInnerScope scope(this);
        return ZAMTA_NEW_TAG("DallocManAllocateOidRequest", SystemNew, false)
            DallocManAllocateOidRequest(factory_, oid);
    }
    PixTaskRequest* newDeleteOidRequest(u64 oid, bool isdob) override
    {
        FidInnerScope scope(this);
        return ZAMTA_NEW_TAG("DallocManDeleteOidRequest", SystemNew, false)
            DallocManDeleteOidRequest(factory_, oid, isdob);
    }

    // For the requests.
    bool trusted() const { return trusted_; }
    u64 pilotDoid() { return env_ != nullptr ? env_->integerVariable(GetStringId(u"pilotDoid"), 0) : 0; }
    void unlink(DallocManRequest* request)
    {
        if (request->previous != nullptr)
            request->previous->next = request->next;
        else if (head_ == request)
            head_ = request->next;
        if (request->next != nullptr)
            request->next->previous = request->previous;
        request->previous = request->next = nullptr;
    }

private:
    // The outstanding requests run on without their manager.
    void forgetRequests()
    {
        DallocManRequest* r = head_;
        head_ = nullptr;
        while (r != nullptr) {
            DallocManRequest* next = r->next;
            r->detachFromManager();
            r = next;
        }
    }

    DallocManRequest* head_ = nullptr;
    RunMode runMode_ = RunModeReboot;
    PoxAvManClientFactory* factory_ = nullptr;
    PixEnvironment* env_ = nullptr;
    bool trusted_ = false;
};

DallocManRequest::DallocManRequest(DallocMan1* manager, PoxAvManClientFactory* factory)
    : manager_(manager), client_(factory != nullptr ? factory->newAvManClient(kSource, 289) : nullptr)
{
    if (client_ != nullptr) {
        client_->setService(u"dalloc");
        client_->setCommand(u"createdob");
        client_->setXmlUser(this);
    }
    query()->setNumericValue(u"TransactionId", 0, true);
    document_ = NewXmlDocument(kSource, 296);
    PoXmlElement* root = NewXmlElement_(kSource, 297);
    root->setTag(u"root");
    document_->setRootElement(root);
    // The identity is the manager's when the request starts; a request that outlives its manager
    // keeps what it was made under.
    trusted_ = manager->trusted();
}

DallocManRequest::~DallocManRequest()
{
    if (edprops_ != nullptr)
        delete edprops_;
    document_->release();
}

void DallocManRequest::startRequest()
{
    FidInnerScope scope(this);
    if (started_ != nullptr)
        return;
    if (client_ == nullptr) {
        if (user_ != nullptr)
            user_->onDallocManRequestError(this, u"No request factory");
        end();
        return;
    }
    if (edprops_ != nullptr) {
        edprops_->writeInto(client_);
        delete edprops_;
        edprops_ = nullptr;
    }
    const bool trusted = manager_ != nullptr ? manager_->trusted() : trusted_;
    client_->setAuthDoid(trusted ? 1 : manager_ != nullptr ? manager_->pilotDoid() : 0);
    if (PoXmlElement* files = document_->rootElement()->nthTagElement(u"files", 0))
        query()->setValue(u"xml", CompactXmlText(files).c_str(), true);
    started_ = client_->avManClientRequest();
    started_->startRequest();
}

void DallocManRequest::end()
{
    if (manager_ != nullptr)
        manager_->unlink(this);
    manager_ = nullptr;
    // A client not yet answered is cancelled, started or not, which releases it.
    PixAvManClient* client = client_;
    client_ = nullptr;
    started_ = nullptr;
    if (client != nullptr)
        client->avManClientRequest()->cancelRequest();
    delete this;
}

}  // namespace

PoxDallocMan1* NewDallocMan1()
{
    return ZAMTA_NEW_TAG("DallocMan1", SystemNew, false) DallocMan1;
}
