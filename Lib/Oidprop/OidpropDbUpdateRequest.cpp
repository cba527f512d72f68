// Update requests: writes sent to the property service, complete when the new values have come
// back through the subscription.
#include "Oidprop/OidpropDbInternal.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "EventApi/DelayTaskRequest.h"
#include "Fiber/Scheduler.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "OidpropCommon/OidpropCommon.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Oidprop");

unsigned long long Ull(u64 v)
{
    return static_cast<unsigned long long>(v);
}

unsigned long long Ptr(const void* p)
{
    return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p));
}

constexpr double FirstRetryDelay = 2.0;
constexpr double MaxRetryDelay = 240.0;

// "<tag>text</tag>\n" with the text escaped.
void Tag(std::u16string& out, const WChar* tag, const WChar* text)
{
    out += u"<";
    out += tag;
    out += u">";
    const size_t n = XmlEntityEscape(nullptr, 0, text);
    std::u16string escaped(n + 2, u'\0');
    XmlEntityEscape(escaped.data(), escaped.size(), text);
    escaped.resize(std::char_traits<char16_t>::length(escaped.c_str()));
    out += escaped;
    out += u"</";
    out += tag;
    out += u">\n";
}

// The first element with the tag at or below element, depth first.
PoXmlElement* FindElement(PoXmlElement* element, const std::u16string& tag)
{
    if (element == nullptr)
        return nullptr;
    if (element->tag() != nullptr && tag == element->tag())
        return element;
    for (PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (PoXmlElement* found = FindElement(child, tag))
            return found;
    }
    return nullptr;
}

// The element's text, or null.
const WChar* TextOf(PoXmlElement* element)
{
    PiXmlValue* value = element != nullptr ? element->value() : nullptr;
    return value != nullptr ? value->stringValue() : nullptr;
}

// The number in the first element with the tag at or below element.
bool FindNumber(PoXmlElement* element, const std::u16string& tag, u32* out)
{
    PoXmlElement* found = FindElement(element, tag);
    const WChar* text = TextOf(found);
    if (text == nullptr || text[0] == 0)
        return false;
    *out = found->value()->uint32Value();
    return true;
}

class OidpropDbUpdateRequest;

// The fiber's task: runs the request's body; the fiber owns it.
class UpdateBody final : public PixTask
{
public:
    explicit UpdateBody(OidpropDbUpdateRequest* request) : request_(request) {}
    void run(PixFiber* fiber) override;
    StringId name() override { return StringId(u"OidpropDbUpdateRequest::startRequestInFiber"); }
    void deleteMe() override { delete this; }

private:
    OidpropDbUpdateRequest* request_;
};

class OidpropDbUpdateRequest final : public PixTaskRequest, public PixOidpropSubtreeUser, public PixRequester
{
public:
    OidpropDbUpdateRequest(OidpropDbSubtree* subtree, const OidpropUpdate* updates, int count)
        : subtree_(subtree), db_(subtree->db()), oid_(subtree->oid()), updates_(updates, updates + count)
    {
        userId_ = subtree_->addUser(this);
        subtree_->hold();
        subtree_->updateRequests_.push_back(this);
        db_->updateRequests_.push_back(this);
    }

    ~OidpropDbUpdateRequest()
    {
        std::erase(db_->updateRequests_, static_cast<void*>(this));
        if (subtree_ != nullptr) {
            subtree_->removeUser(userId_);
            auto& list = subtree_->updateRequests_;
            list.erase(std::remove(list.begin(), list.end(), static_cast<void*>(this)), list.end());
            OidpropDbSubtree* subtree = subtree_;
            subtree_ = nullptr;
            subtree->release();
        }
        dropAnswer();
        if (fiber_ != nullptr) {
            PixTaskRequest* fiber = fiber_;
            fiber_ = nullptr;
            fiber->cancelRequest();
        }
        if (causality_ != nullptr)
            causality_->release();
    }

    void startRequest() override
    {
        FidInnerScope scope(db_);
        ZLOG(sLog, 5, u"%s: UpdateRequest::startRequest: oid %llu, this 0x%llx\n", db_->name_.c_str(), Ull(oid_),
             Ptr(this));
        if (db_->closing_) {
            sendErrorThenDeleteMe(OidpropErrorUnknown, OidpropDbDeletedText);
            return;
        }
        if (db_->fibers_ == nullptr || db_->clients_ == nullptr) {
            sendErrorThenDeleteMe(1, u"not configured with a fiber task factory and a service client factory");
            return;
        }
        fiber_ = db_->fibers_->newFiber(new UpdateBody(this));
        fiber_->setRequester(this);
        fiber_->startRequest();
    }
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester* requester) override
    {
        requester_ = requester;
        requesterWatch_.watch(requester);
    }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"OidpropDbUpdateRequest");
        return buffer.text();
    }

    void runBody(PixFiber* fiber);

    // The fiber's outcome.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override
    {
        fiber_ = nullptr;
        WChar message[1024];
        SnprintfU(message, ZAMTA_ARRAY_COUNT(message), u"%s: UpdateRequest::onRequestError( %d, %s )",
                  db_->name_.c_str(), code, text);
        sendErrorThenDeleteMe(1, message);
    }

    // As a user of the subtree.
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override {}
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override {}
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode* node) override
    {
        // Versions are known from the answer: a change before it is judged when it comes.
        if (!resultReceived_ || remaining_ == 0)
            return;
        const StringId path = node->nameRelativeToSubtree();
        for (OidpropUpdate& update : updates_) {
            if (update.type != 2 || update.done || !(update.path == path))
                continue;
            if (node->version() >= update.version) {
                update.done = 1;
                --remaining_;
            }
            break;
        }
        maybeSendSuccessThenDeleteMe();
    }
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        subtree_ = nullptr;
        userId_ = nullptr;
        remaining_ = 0;
        maybeSendSuccessThenDeleteMe();
    }

    void sendErrorThenDeleteMe(int code, const WChar* text)
    {
        ZLOG(sLog, 4, u"%s: UpdateRequest::sendErrorThenDeleteMe: oid %llu, subtree %s, error %d, %s\n",
             db_->name_.c_str(), Ull(oid_), subtree_ != nullptr ? subtree_->name_ : StringIdNull, code, text);
        remaining_ = 0;
        PixRequester* requester = requester_;
        requester_ = nullptr;
        requesterWatch_.stop();
        const std::u16string copy(text);
        CompleteCausality inCallersCausality(causality_);
        if (requester != nullptr)
            FidGuardedCall(requester, [&] { requester->onRequestError(code, copy.c_str()); });
        delete this;
    }

private:
    void dropAnswer()
    {
        if (answer_ != nullptr)
            answer_->deleteMe();
        answer_ = nullptr;
    }
    // Reads the service's answer; false and the text for a bad one.
    bool readAnswer(const WChar** error);
    void maybeSendSuccessThenDeleteMe()
    {
        ZLOG(sLog, 5,
             u"%s: UpdateRequest::maybeSendSuccessThenDeleteMe: oid %llu, subtree %s, resultReceived_ %d, "
             u"numUpdatesRemaining_ %d\n",
             db_->name_.c_str(), Ull(oid_), subtree_ != nullptr ? subtree_->name_ : StringIdNull,
             int(resultReceived_), remaining_);
        if (!resultReceived_ || remaining_ != 0) {
            // Waiting for values to come back: the answer is given in the caller's causality.
            if (causality_ == nullptr)
                causality_ = db_->currentCausalityRef(u"OidpropDbUpdateRequest::maybeSendSuccessThenDeleteMe");
            return;
        }
        PixRequester* requester = requester_;
        requester_ = nullptr;
        requesterWatch_.stop();
        CompleteCausality inCallersCausality(causality_);
        if (requester != nullptr)
            FidGuardedCall(requester, [&] { requester->onRequestComplete(); });
        delete this;
    }

    OidpropDbSubtree* subtree_;
    OidpropDb* db_;
    u64 oid_;
    OidpropUserId userId_ = nullptr;
    std::vector<OidpropUpdate> updates_;
    int remaining_ = 0;
    bool resultReceived_ = false;
    PoXmlElement* answer_ = nullptr;
    PixTaskRequest* fiber_ = nullptr;
    PixRequester* requester_ = nullptr;
    PixCausalityRef* causality_ = nullptr;
    // A requester whose domain ends is never called: the request goes with it.
    OidpropDomainWatch requesterWatch_{this, [](void* self) { delete static_cast<OidpropDbUpdateRequest*>(self); }};
};

void UpdateBody::run(PixFiber* fiber)
{
    request_->runBody(fiber);
}

void OidpropDbUpdateRequest::runBody(PixFiber* fiber)
{
    double retryDelay = FirstRetryDelay;
    DelayTaskRequest delay(db_->queue_, retryDelay, u"OidpropDbUpdateRequest::startRequestInFiber(retryDelay)");
    for (;;) {
        ZLOG(sLog, 5, u"%s: UpdateRequest::startRequestInFiber: oid %llu\n", db_->name_.c_str(), Ull(oid_));
        resultReceived_ = false;
        remaining_ = 0;
        std::u16string body;
        const WChar* bad = nullptr;
        if (!OidpropDbUpdateBody(updates_.data(), static_cast<int>(updates_.size()), &body, &bad)) {
            fiber->postError(bad, 1);
            return;
        }
        for (OidpropUpdate& update : updates_) {
            if (update.type == 2) {
                update.done = 0;
                ++remaining_;
            }
        }
        PixAvManClient* client = db_->clients_->newAvManClient(__FILE__, __LINE__);
        if (!db_->homeDoid_)
            client->setAvManDoid(oid_);
        dropAnswer();
        answer_ = NewXmlElement_(__FILE__, __LINE__);
        client->bindXmlElement(answer_);
        client->setService(u"oidpropUpdate");
        client->setCommand(u"processUpdates");
        const std::u16string oid(StaticBufPrintfU(u"%llu", Ull(oid_)));
        client->httpQuery()->setValue(u"oid", oid.c_str(), true);
        if (db_->homeDoid_)
            client->httpQuery()->setValue(u"homedoid", oid.c_str(), true);
        client->httpQuery()->setValue(u"subtreeName", subtree_ != nullptr ? subtree_->name_.chars() : u"", true);
        const std::string utf8 = HttpUtf8(body);
        client->setTbufChain(HttpChainFromBytes(utf8.data(), utf8.size()));
        const WaitResult result = fiber->wait(client->avManClientTaskRequest());
        if (result == WaitResultCanceled)
            return;
        std::u16string failure;
        int failureCode = 0;
        if (result == WaitResultCompleted) {
            PoXmlElement* errorElement = FindElement(answer_, u"error");
            const WChar* errorText = errorElement != nullptr ? (TextOf(errorElement) ? TextOf(errorElement) : u"") : nullptr;
            u32 code = 0;
            const bool hasCode = FindNumber(answer_, u"errorcode", &code);
            if (hasCode && code >= 3500000 && code < 3500006 && code != 3500003) {
                const WChar* text = errorText != nullptr && errorText[0] != 0 ? errorText : u"unknown error";
                ZLOG(sLog, 3, u"%s: UpdateRequest::startRequestInFiber: oid %llu, error %d, %s\n", db_->name_.c_str(),
                     Ull(oid_), int(code), text);
                fiber->postError(text, static_cast<int>(code));
                return;
            }
            if (errorText == nullptr)
                return;
            failure = errorText;
            failureCode = hasCode ? static_cast<int>(code) : 1;
        } else {
            Name text = fiber->lastError(&failureCode);
            failure = text.text();
        }
        ZLOG(sLog, 3, u"%s: UpdateRequest::startRequestInFiber: oid %llu, received error %s (%d), will try again after "
                      u"%.1f seconds\n",
             db_->name_.c_str(), Ull(oid_), failure.c_str(), failureCode, retryDelay);
        fiber->clearError();
        delay.setDelay(retryDelay, nullptr);
        if (fiber->wait(delay.taskRequest()) == WaitResultCanceled)
            return;
        retryDelay = std::min(retryDelay * 2.0, MaxRetryDelay);
        dropAnswer();
    }
}

bool OidpropDbUpdateRequest::readAnswer(const WChar** error)
{
    if (PoXmlElement* e = FindElement(answer_, u"error")) {
        *error = TextOf(e) != nullptr ? TextOf(e) : u"";
        return false;
    }
    PoXmlElement* list = FindElement(answer_, u"updates");
    if (list == nullptr) {
        *error = u"unable to find result in xml";
        return false;
    }
    for (PoXmlElement* update = list->firstChild(); update != nullptr; update = update->nextSibling()) {
        if (update->tag() == nullptr || std::u16string(update->tag()) != u"update")
            continue;
        u32 type = 0, index = 0, version = 0;
        if (!FindNumber(update, u"type", &type)) {
            *error = u"unable to find update type";
            return false;
        }
        if (!FindNumber(update, u"index", &index)) {
            *error = u"unable to find update index";
            return false;
        }
        if (index >= updates_.size()) {
            *error = u"the update index is too large";
            return false;
        }
        if (type != 2) {
            *error = u"bad update type";
            return false;
        }
        if (!FindNumber(update, u"version", &version)) {
            *error = u"unable to find version for setValue";
            return false;
        }
        updates_[index].version = version;
    }
    return true;
}

void OidpropDbUpdateRequest::onRequestComplete()
{
    fiber_ = nullptr;
    resultReceived_ = true;
    const WChar* error = nullptr;
    if (!readAnswer(&error)) {
        const std::u16string copy(error);
        sendErrorThenDeleteMe(1, copy.c_str());
        return;
    }
    dropAnswer();
    if (subtree_ != nullptr) {
        for (OidpropUpdate& update : updates_) {
            if (update.type != 2 || update.done)
                continue;
            PixOidpropNode* node = subtree_->root_.child(update.path);
            if ((node == nullptr && update.value.isNull()) || (node != nullptr && node->version() >= update.version)) {
                update.done = 1;
                --remaining_;
            }
        }
    }
    maybeSendSuccessThenDeleteMe();
}

} // namespace

bool OidpropDbUpdateBody(const OidpropUpdate* updates, int count, std::u16string* body, const WChar** error)
{
    std::u16string& out = *body;
    out = u"<updates>\n";
    for (int i = 0; i < count; ++i) {
        const OidpropUpdate& update = updates[i];
        out += u" <update>\n";
        out += StaticBufPrintfU(u"  <type>%d</type>\n", int(update.type));
        out += StaticBufPrintfU(u"  <index>%d</index>\n", i);
        switch (update.type) {
        case 2:
            out += u"  ";
            Tag(out, u"path", update.path.isNull() ? u"" : update.path.chars());
            out += u"  ";
            if (update.value.isNull())
                Tag(out, u"valueisnull", u"1");
            else
                Tag(out, u"value", update.value.chars());
            Tag(out, u"recursive", update.recursive ? u"1" : u"0");
            break;
        case 4:
            out += StaticBufPrintfU(u"  <flags>%d</flags>\n", int(update.flags));
            break;
        case 5:
            if (!OidpropNameIsSubtreeRoot(update.path, nullptr)) {
                *error = u"bad subtree name";
                return false;
            }
            out += u"  ";
            Tag(out, u"path", update.path.chars());
            out += StaticBufPrintfU(u"  <flags>%d</flags>\n", int(update.flags));
            break;
        default:
            *error = u"bad update type";
            return false;
        }
        out += u" </update>\n";
    }
    out += u"</updates>\n";
    return true;
}

void OidpropDbEndUpdateRequest(void* request, int code, const WChar* text)
{
    static_cast<OidpropDbUpdateRequest*>(request)->sendErrorThenDeleteMe(code, text);
}

PixTaskRequest* NewOidpropDbUpdateRequest(OidpropDbSubtree* subtree, const OidpropUpdate* updates, int count)
{
    return new OidpropDbUpdateRequest(subtree, updates, count);
}
