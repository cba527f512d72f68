#include "DobRepositoryCommon/PoxEdPropSetter.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeTextFilters/Ucs2ToUtf8Filter.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <string>
#include <string_view>

static LogFacilityHandle sLog(u"EdPropSetter");

namespace {

unsigned LogHandle(const void* p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

class EdPropSetter final : public PoxEdPropSetter,
                           private PixRequester,
                           private PixAvManClientXmlUser,
                           private PiEventHandler
{
public:
    void setClientFactory(PoxAvManClientFactory* factory) override { factory_ = factory; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setReliableRequestMaker(PixReliableRequestMaker* maker) override { maker_ = maker; }
    void setDoid(u64 doid) override { doid_ = doid; }
    bool addEdProp(const WChar* path, const WChar* typeText, const WChar* valueText) override
    {
        ZLOG(sLog, 6, u"EdPropSetter::addEdProp (0x%x) path:%s value:%s", LogHandle(this), path, valueText);
        if (count_ >= MaxEdprops) {
            ZLOG(sLog, 2, u"EdPropSetter::addEdProp (0x%x) - refused path:%s, the setter holds %u edprops",
                 LogHandle(this), path, MaxEdprops);
            return false;
        }
        Edprop& e = edprops_[count_++];
        e.path = path != nullptr ? path : u"";
        e.type = typeText != nullptr ? typeText : u"";
        e.value = valueText != nullptr ? valueText : u"";
        return true;
    }
    void setIgnoreHardErrors(bool ignore) override { ignoreHardErrors_ = ignore; }
    void go() override;
    void deleteMe() override { destroy(); }

private:
    struct Edprop
    {
        std::u16string path;
        std::u16string type;
        std::u16string value;
    };

    ~EdPropSetter()
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        if (client_ != nullptr)
            client_->avManClientRequest()->cancelRequest();
        if (retryEvent_ != EventIdNull && queue() != nullptr)
            queue()->removeEvent(retryEvent_);
    }
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }
    PiEventQueue* queue() const { return queue_ != nullptr ? queue_ : DefaultEventQueue(); }

    PoxHttpQuery* newQuery() const
    {
        PoxHttpQuery* query = NewHttpQuery();
        query->setNumericValue(u"doid", doid_, true);
        if (ignoreHardErrors_)
            query->setValue(u"ignoreHardErrors", u"true", true);
        return query;
    }
    // "<edprops>" with one "WAVP" per edprop, as UCS-2; "</>" closes the innermost element.
    PoTbufChain* newBody() const
    {
        PoPrintableTbufChain out(TBUF_HERE);
        out.print(u"<%s>", u"edprops");
        for (u32 i = 0; i < count_; ++i) {
            out.appendString(u"<WAVP><WA>");
            XmlEntityEscapeStringToTbufChain(&out, edprops_[i].path.c_str());
            out.appendString(u"</><WAT>");
            XmlEntityEscapeStringToTbufChain(&out, edprops_[i].type.c_str());
            out.appendString(u"</><WV>");
            XmlEntityEscapeStringToTbufChain(&out, edprops_[i].value.c_str());
            out.appendString(u"</></>");
        }
        out.appendString(u"</>");
        return out.getTbufChain();
    }
    void sendAttempt();
    void retry();

    // PixRequester: the reliable request.
    void onRequestComplete() override
    {
        request_ = nullptr;
        ZLOG(sLog, 6, u"EdPropSetter::onRequestComplete (0x%x) - Doid: %llu\n", LogHandle(this),
             static_cast<unsigned long long>(doid_));
        destroy();
    }
    void onRequestError(int code, const WChar* text) override
    {
        request_ = nullptr;
        ZLOG(sLog, 3, u"EdPropSetter::onRequestError (0x%x) - Doid: %llu, errorCode: %u, errorMessage: %s\n",
             LogHandle(this), static_cast<unsigned long long>(doid_), static_cast<unsigned>(code),
             text != nullptr ? text : u"");
        destroy();
    }

    // PixAvManClientXmlUser: an own attempt.
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        client_ = nullptr;
        // No answer at all is a failure; an answer fails only by an explicit zero "Success".
        bool failed = root == nullptr;
        if (root != nullptr) {
            const WChar* tag = root->tag();
            const PoXmlElement* success =
                tag != nullptr && std::u16string_view(tag) == u"Success" ? root : root->nthTagElement(u"Success", 0);
            const PiXmlValue* value = success != nullptr ? success->value() : nullptr;
            failed = success != nullptr && (value == nullptr || value->uint64Value() == 0);
        }
        if (failed)
            retry();
        else
            destroy();
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        client_ = nullptr;
        ZLOG(sLog, 3, u"EdPropSetter::onAvManClientXmlUserError (0x%x) - Doid: %llu, error: %s\n", LogHandle(this),
             static_cast<unsigned long long>(doid_), text != nullptr ? text : u"");
        retry();
    }

    // PiEventHandler: the retry.
    void onEvent(unsigned) override
    {
        retryEvent_ = EventIdNull;
        sendAttempt();
    }
    Name name() override { return Name(u"EdPropSetter"); }

    PoxAvManClientFactory* factory_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixReliableRequestMaker* maker_ = nullptr;
    u64 doid_ = 0;
    Edprop edprops_[MaxEdprops];
    u32 count_ = 0;
    bool ignoreHardErrors_ = false;
    PixTaskRequest* request_ = nullptr;
    PixAvManClient* client_ = nullptr;
    u32 retries_ = 0;
    unsigned retryEvent_ = EventIdNull;
};

void EdPropSetter::go()
{
    SuspendCausalityIf suspend(true);
    if (maker_ != nullptr) {
        ZLOG(sLog, 6, u"EdPropSetter::go (0x%x) doid:%llu making reliable request", LogHandle(this),
             static_cast<unsigned long long>(doid_));
        ZLOG(sLog, 6, u"EdPropSetter::makeReliableServiceRequest (0x%x) - Doid: %llu\n", LogHandle(this),
             static_cast<unsigned long long>(doid_));
        PoxHttpQuery* query = newQuery();
        request_ = maker_->newReliableServiceRequest(u"dobRepository", u"setEdprops", newBody(), query, doid_);
        query->deleteMe();
        if (request_ == nullptr) {
            onRequestError(-1, u"no reliable request");
            return;
        }
        request_->setRequester(this);
        request_->startRequest();
        return;
    }
    ZLOG(sLog, 6, u"EdPropSetter::go (0x%x) doid:%llu starting unreliable request", LogHandle(this),
         static_cast<unsigned long long>(doid_));
    sendAttempt();
}

void EdPropSetter::sendAttempt()
{
    if (factory_ == nullptr) {
        onAvManClientXmlUserError(nullptr, u"no service request factory");
        return;
    }
    client_ = factory_->newAvManClient(__FILE__, __LINE__);
    client_->setAuthDoid(1);
    client_->setAvManDoid(doid_);
    client_->setService(u"dobRepository");
    client_->setCommand(u"setEdprops");
    client_->setXmlUser(this);
    PoxHttpQuery* query = newQuery();
    for (u32 i = 0; i < query->numKeys(); ++i)
        client_->httpQuery()->setValue(query->nthKey(i), query->value(query->nthKey(i)), true);
    query->deleteMe();
    PoTbufChain* body = newBody();
    client_->setTbufChain(body != nullptr ? ConvertUcs2ToUtf8(body) : nullptr);
    client_->avManClientRequest()->startRequest();
}

void EdPropSetter::retry()
{
    if (++retries_ >= MaxAttempts) {
        ZLOG(sLog, 2, u"EdPropSetter::retry - giving up setting EdProp for Doid: %llu.",
             static_cast<unsigned long long>(doid_));
        destroy();
        return;
    }
    PiEventQueue* q = queue();
    if (q == nullptr) {
        ZLOG(sLog, 2, u"EdPropSetter::retry - no event queue, giving up setting EdProp for Doid: %llu.",
             static_cast<unsigned long long>(doid_));
        destroy();
        return;
    }
    retryEvent_ = q->addEvent(this, q->timeClock()->time() + RetryDelaySeconds);
}

}  // namespace

PoxEdPropSetter* NewEdPropSetter()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("EdPropSetter", SystemNew, false) EdPropSetter();
}
