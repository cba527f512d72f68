// The customisation resource store: pairs loaded from the avatar's object properties, changed
// locally, and the changed ones written back by one update request.
#include "AvCustResource/PixAvCustResource1.h"

#include "Causality/CausalityTaskRequestAdapter.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/PixStringMap.h"
#include "LogApi/Log.h"
#include "Oidprop/PixOidpropSubtree.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"AvCust");

constexpr double FirstRetryDelay = 5.0;
constexpr double LongestRetryDelay = 60.0;

// At most units - 1 units of text.
std::u16string Cut(const WChar* text, int units)
{
    std::u16string s(text != nullptr ? text : u"");
    if (s.size() > static_cast<size_t>(units - 1))
        s.resize(static_cast<size_t>(units - 1));
    return s;
}

std::u16string Lowered(std::u16string s)
{
    for (char16_t& c : s)
        c = towlowerU(c);
    return s;
}

// A key as callers give it: formatted into 32 units, then lowered.
std::u16string CallerKey(const WChar* key)
{
    WChar buffer[AvCustResourceKeyUnits];
    SnprintfU(buffer, AvCustResourceKeyUnits, u"%s", key != nullptr ? key : u"");
    return Lowered(buffer);
}

struct AvCustResourceElement
{
    std::u16string key;
    std::u16string value;
    bool dirty = false;
    bool removed = false;
    u8 userFlag = 0;
    // Counts the element's changes, so that a failed save knows which it may mark dirty again.
    u64 changes = 0;
    AvCustResourceElement* next = nullptr;
};

class AvCustResource1 final : public PoxAvCustResource1,
                              public PixAvCustResource1,
                              public PixAvCustResourceValues,
                              public PixAvCustResourceUtility,
                              public PixRequest,
                              public PixRequester,
                              public PiEventHandler
{
public:
    ~AvCustResource1() { stop(); }

    // PoxAvCustResource1
    void setAvatarDoid(u64 doid) override { doid_ = doid; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setAvManClientFactory(PoxAvManClientFactory* factory) override { clientFactory_ = factory; }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setCausalityFactory(PixCausalityFactory* factory) override { causalityFactory_ = factory; }
    void setOwnerValue(void* value) override { ownerValue_ = value; }
    PixAvCustResource1* avCustResource() override { return this; }
    PixAvCustResourceUtility* avCustResourceUtility() override { return this; }

    // PixAvCustResource1
    void setResourceName(const WChar* name) override { name_ = Cut(name, AvCustResourceTextUnits); }
    void setAvCustResourceUser(PixAvCustResource1User* user) override { user_ = user; }
    void setRunMode(int mode) override
    {
        if (mode == RunModeOperating) {
            if (runMode_ != RunModeOperating) {
                runMode_ = RunModeOperating;
                startLoading();
            }
            return;
        }
        stop();
    }
    void deleteMe() override { delete this; }
    PixAvCustResourceValues* avCustResourceValues() override { return this; }
    bool isLoaded() override { return loaded_; }
    PixRequest* save() override;

    // PixAvCustResourceValues
    int numValues() override { return count_; }
    const WChar* nthKey(int index) override
    {
        if (index < 0)
            return nullptr;
        AvCustResourceElement* e = head_;
        for (; e != nullptr && index > 0; --index)
            e = e->next;
        return e != nullptr ? e->key.c_str() : nullptr;
    }
    const WChar* value(const WChar* key) override
    {
        AvCustResourceElement* e = find(CallerKey(key));
        return e != nullptr && !e->removed ? e->value.c_str() : nullptr;
    }
    bool intValue(const WChar* key, s64* out) override
    {
        const WChar* text = value(key);
        if (text == nullptr || *text == 0)
            return false;
        WChar* end = nullptr;
        const u64 v = StrtoullU(text, &end, 0);
        if (end == nullptr || *end != 0)
            return false;
        if (out != nullptr)
            *out = static_cast<s64>(v);
        return true;
    }
    bool doubleValue(const WChar* key, double* out) override
    {
        const WChar* text = value(key);
        if (text == nullptr || *text == 0)
            return false;
        // Decimal forms only (no hexadecimal, infinity or NaN).
        for (const WChar* p = text; *p != 0; ++p) {
            if (!((*p >= u'0' && *p <= u'9') || *p == u'.' || *p == u'e' || *p == u'E' || *p == u'+' || *p == u'-'))
                return false;
        }
        WChar* end = nullptr;
        const double v = StrtodU(text, &end);
        if (end == nullptr || *end != 0)
            return false;
        if (out != nullptr)
            *out = v;
        return true;
    }
    void setIntValue(const WChar* key, s64 value) override
    {
        WChar text[AvCustResourceKeyUnits];
        SnprintfU(text, AvCustResourceKeyUnits, u"%lld", static_cast<long long>(value));
        setValue(key, text);
    }
    void setDoubleValue(const WChar* key, double value) override
    {
        WChar text[AvCustResourceKeyUnits];
        SnprintfU(text, AvCustResourceKeyUnits, u"%lf", value);
        setValue(key, text);
    }
    void setValue(const WChar* key, const WChar* text) override;
    void setUserFlag(const WChar* key, u8 flag) override
    {
        if (AvCustResourceElement* e = find(CallerKey(key)))
            e->userFlag = flag;
    }
    u8 userFlag(const WChar* key) override
    {
        AvCustResourceElement* e = find(CallerKey(key));
        return e != nullptr ? e->userFlag : 0;
    }

    // PixAvCustResourceUtility
    void copyValuesFrom(PixStringMap* source) override
    {
        if (source == nullptr)
            return;
        const u32 n = source->numKeys();
        for (u32 i = 0; i < n; ++i) {
            const WChar* key = source->nthKey(i);
            if (key != nullptr)
                setValue(key, source->value(key));
        }
    }

    // PixRequest: the current request.
    void startRequest() override
    {
        if (request_ != nullptr && !requestStarted_) {
            requestStarted_ = true;
            request_->startRequest();
        }
    }
    void cancelRequest() override
    {
        if (request_ == nullptr)
            return;
        PixTaskRequest* r = request_;
        request_ = nullptr;
        requestStarted_ = false;
        if (state_ == StateSaving)
            restoreDirty();
        state_ = StateIdle;
        r->cancelRequest();
    }

    // PixRequester
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    // PiEventHandler: the load retry.
    void onEvent(unsigned) override
    {
        retryEvent_ = EventIdNull;
        requestLoad();
    }
    Name name() override { return Name(u"AvCustResource1"); }

private:
    enum State
    {
        StateIdle = 0,
        StateLoading = 1,
        StateSaving = 2,
    };

    AvCustResourceElement* find(const std::u16string& key)
    {
        for (AvCustResourceElement* e = head_; e != nullptr; e = e->next) {
            if (e->key == key)
                return e;
        }
        return nullptr;
    }
    AvCustResourceElement* push(std::u16string key, std::u16string value)
    {
        auto* e = ZAMTA_NEW(AvCustResourceElement);
        e->key = std::move(key);
        e->value = std::move(value);
        e->next = head_;
        head_ = e;
        ++count_;
        return e;
    }
    std::u16string path() const
    {
        WChar buffer[AvCustResourceTextUnits];
        SnprintfU(buffer, AvCustResourceTextUnits, u"%s/p_%s", u"/p_AvCustResource", name_.c_str());
        return buffer;
    }
    void startLoading()
    {
        if (adapter_ == nullptr) {
            WChar prefix[AvCustResourceTextUnits + 32];
            SnprintfU(prefix, ZAMTA_ARRAY_COUNT(prefix), u"AvCustResource.%s", name_.c_str());
            // Without a causality factory the requests run in the starter's causality.
            adapter_ = causalityFactory_ != nullptr
                           ? NewAutoCausalityTaskRequestAdapter(causalityFactory_, prefix, nullptr)
                           : PixTaskRequestAdapter::null();
        }
        retryDelay_ = FirstRetryDelay;
        requestLoad();
    }
    void requestLoad();
    void scheduleRetry()
    {
        if (queue_ == nullptr || retryEvent_ != EventIdNull)
            return;
        retryEvent_ = queue_->addEventWithDelay(this, retryDelay_);
        retryDelay_ = retryDelay_ * 2 > LongestRetryDelay ? LongestRetryDelay : retryDelay_ * 2;
    }
    void loaded();
    // The elements of the failed save that did not change since become dirty again.
    void restoreDirty()
    {
        for (const Saved& s : saved_) {
            if (s.element->changes == s.changes)
                s.element->dirty = true;
        }
        saved_.clear();
    }
    void stop();

    struct Saved
    {
        AvCustResourceElement* element;
        u64 changes;
    };

    u64 doid_ = 0;
    std::u16string name_;
    AvCustResourceElement* head_ = nullptr;
    int count_ = 0;
    bool loaded_ = false;
    int state_ = StateIdle;
    int runMode_ = RunModeReboot;
    PiEventQueue* queue_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixCausalityFactory* causalityFactory_ = nullptr;
    PoxAvManClientFactory* clientFactory_ = nullptr;
    void* ownerValue_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    bool requestStarted_ = false;
    PixOidpropSubtree* subtree_ = nullptr;
    unsigned retryEvent_ = EventIdNull;
    double retryDelay_ = FirstRetryDelay;
    // The last load failed because the subtree does not exist: the next one makes it.
    bool makeSubtree_ = false;
    std::vector<Saved> saved_;
    PixAvCustResource1User* user_ = nullptr;
};

void AvCustResource1::requestLoad()
{
    PixOidpropManager* manager = environment_ != nullptr ? GetOidpropManager(environment_) : nullptr;
    if (manager == nullptr) {
        ZLOG(sLog, 2, u"AvCustResource1: no object-property manager to load resource \"%s\" from\n", name_.c_str());
        scheduleRetry();
        return;
    }
    const StringId path(this->path().c_str());
    PixTaskRequest* r = makeSubtree_ ? manager->newGetOrMakeSubtreeRequest(doid_, path, StringIdNull, &subtree_)
                                     : manager->newGetSubtreeRequest(doid_, path, StringIdNull, &subtree_);
    request_ = adapter_->adaptTaskRequest(r);
    request_->setRequester(this);
    state_ = StateLoading;
    requestStarted_ = true;
    request_->startRequest();
}

void AvCustResource1::loaded()
{
    ZLOG(sLog, 5, u"AvCustResource1 loaded resource \"%s\"\n", name_.c_str());
    PixOidpropNode* root = subtree_ != nullptr ? subtree_->rootNode() : nullptr;
    const u32 n = root != nullptr ? root->numChildren() : 0;
    for (u32 i = 0; i < n; ++i) {
        StringId childName;
        PixOidpropNode* node = nullptr;
        if (!root->getChild(i, &childName, &node) || node == nullptr)
            continue;
        const StringId value = node->value();
        const WChar* valueText = value.isNull() ? u"" : value.chars();
        ZLOG(sLog, 5, u"AvCustResource1::onAvManClientXmlUserResult: key: %s, Value: %s.\n", childName.chars(),
             valueText);
        push(Lowered(Cut(childName.chars(), AvCustResourceTextUnits)), Cut(valueText, AvCustResourceTextUnits));
    }
    loaded_ = true;
    state_ = StateIdle;
    if (user_ != nullptr)
        user_->onAvCustResourceReady(this);
}

void AvCustResource1::setValue(const WChar* key, const WChar* text)
{
    const std::u16string k = CallerKey(key);
    AvCustResourceElement* e = find(k);
    if (e == nullptr) {
        if (text == nullptr)
            return;
        e = push(k, u"");
    }
    if (text == nullptr) {
        e->removed = true;
    } else {
        const std::u16string t = Cut(text, AvCustResourceTextUnits);
        // Equal text changes nothing, unless the element is to be removed.
        if (!e->removed && !t.empty() && t == e->value)
            return;
        e->value = t;
        e->removed = false;
    }
    e->dirty = true;
    ++e->changes;
}

PixRequest* AvCustResource1::save()
{
    if (!loaded_ || subtree_ == nullptr)
        return nullptr;
    if (request_ != nullptr) {
        ZLOG(sLog, 3, u"AvCustResource1: a save of resource \"%s\" is still under way\n", name_.c_str());
        return nullptr;
    }
    std::vector<OidpropUpdate> updates;
    saved_.clear();
    for (AvCustResourceElement* e = head_; e != nullptr; e = e->next) {
        if (!e->dirty)
            continue;
        e->dirty = false;
        OidpropUpdate u;
        u.type = 2;
        u.path = StringId(e->key.c_str());
        u.value = e->removed ? StringIdNull : StringId(e->value.c_str());
        updates.push_back(u);
        saved_.push_back({e, e->changes});
    }
    if (updates.empty())
        return nullptr;
    request_ = adapter_->adaptTaskRequest(subtree_->newUpdateRequest(updates.data(), static_cast<int>(updates.size())));
    request_->setRequester(this);
    requestStarted_ = false;
    state_ = StateSaving;
    return this;
}

void AvCustResource1::onRequestComplete()
{
    request_ = nullptr;
    requestStarted_ = false;
    if (state_ == StateLoading) {
        makeSubtree_ = false;
        loaded();
        return;
    }
    ZLOG(sLog, 5, u"AvCustResource1 saved resource\"%s\"\n", name_.c_str());
    saved_.clear();
    state_ = StateIdle;
    if (user_ != nullptr)
        user_->onAvCustResourceSaveSuccess(this, this);
}

void AvCustResource1::onRequestError(int code, const WChar* text)
{
    request_ = nullptr;
    requestStarted_ = false;
    if (state_ == StateLoading) {
        ZLOG(sLog, 2, u"tag=c17ea2f9 AvCustResource1::onRequestError Failed to load resource\"%s\" (%s), reloading...\n",
             name_.c_str(), text != nullptr ? text : u"");
        if (subtree_ != nullptr) {
            subtree_->release();
            subtree_ = nullptr;
        }
        state_ = StateIdle;
        // A subtree that does not exist yet is made by the next try, at once.
        if (code == OidpropErrorNoSubtree && !makeSubtree_) {
            makeSubtree_ = true;
            requestLoad();
            return;
        }
        scheduleRetry();
        return;
    }
    ZLOG(sLog, 3, u"AvCustResource1: failed to save resource \"%s\": %s\n", name_.c_str(), text != nullptr ? text : u"");
    restoreDirty();
    state_ = StateIdle;
    if (user_ != nullptr)
        user_->onAvCustResourceSaveFailure(this, this);
}

void AvCustResource1::stop()
{
    while (head_ != nullptr) {
        AvCustResourceElement* e = head_;
        head_ = e->next;
        delete e;
    }
    count_ = 0;
    saved_.clear();
    if (retryEvent_ != EventIdNull && queue_ != nullptr)
        queue_->removeEvent(retryEvent_);
    retryEvent_ = EventIdNull;
    if (request_ != nullptr) {
        PixTaskRequest* r = request_;
        request_ = nullptr;
        r->cancelRequest();
    }
    if (subtree_ != nullptr) {
        subtree_->release();
        subtree_ = nullptr;
    }
    if (adapter_ != nullptr) {
        if (adapter_ != PixTaskRequestAdapter::null())
            adapter_->deleteMe();
        adapter_ = nullptr;
    }
    requestStarted_ = false;
    makeSubtree_ = false;
    loaded_ = false;
    state_ = StateIdle;
    runMode_ = RunModeReboot;
    retryDelay_ = FirstRetryDelay;
    name_.clear();
    user_ = nullptr;
    doid_ = 0;
    queue_ = nullptr;
    environment_ = nullptr;
    causalityFactory_ = nullptr;
    clientFactory_ = nullptr;
    ownerValue_ = nullptr;
}

} // namespace

PoxAvCustResource1* NewAvCustResource1()
{
    return ZAMTA_NEW(AvCustResource1)();
}
