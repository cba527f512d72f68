// The pool resource dispenser, its limit tables, its causality hook and its HTML report.
#include "Resource/PixResourceDispenser.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Resource");

constexpr const char* WaitingStat = "AARequests";
constexpr const WChar* GrlKey = u"GRL";
constexpr const WChar* BrlKey = u"BRL";
constexpr unsigned RingSize = 100;
constexpr size_t MessageMax = 1024;

const StringId& HookName()
{
    static const StringId* name = [] {
        FidSystemScope system;
        return ZAMTA_NEW_LEAKY(StringId)(u"PRD");
    }();
    return *name;
}

u64 Number(const PoxHttpQuery* query, const WChar* key, u64 missing)
{
    u64 value = 0;
    return query != nullptr && query->numericValue(key, &value) ? value : missing;
}

// A level read from a query, bounded by the depth (values may come from other hosts).
unsigned Level(const PoxHttpQuery* query, const WChar* key, u64 missing, unsigned depth)
{
    return static_cast<unsigned>(std::min<u64>(Number(query, key, missing), depth));
}

// The largest "GRL" + "BRL" over the state and its ancestors on this host.
unsigned CarriedLevel(PixCausalityState* state, unsigned depth, bool includeSelf)
{
    unsigned best = 0;
    if (includeSelf)
        best = Level(state->query(), GrlKey, 0, depth) + Level(state->query(), BrlKey, 1, depth);
    PixCausalityStateIterator* it = state->ancestorStates();
    if (it == nullptr)
        return best;
    while (PixCausalityState* s = it->next())
        best = std::max(best, Level(s->query(), GrlKey, 0, depth) + Level(s->query(), BrlKey, 1, depth));
    it->release();
    return best;
}

const WChar* YesNo(bool flag) { return flag ? u"Yes" : u"No"; }

// Writes "BRL" into what travels with a fork. Outlives every dispenser that registers it, since
// causality factories keep their hooks.
class PrdHook final : public PixCausalityHook
{
public:
    explicit PrdHook(unsigned depth) : depth_(depth) {}

    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState* state, int, PoxHttpQuery* out) override
    {
        const unsigned level = std::min(CarriedLevel(state, depth_, true), depth_);
        if (level == 0)
            return false;
        ZLOG(sLog, 5, u"PoolResourceDispenser::onCausalityMarshal - marshal level: %d", static_cast<int>(level));
        out->setNumericValue(BrlKey, level, true);
        return true;
    }
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState*, const PoxHttpQuery*) override {}

private:
    unsigned depth_;
};

// One hook per depth for the whole process (dispensers run on the main thread only).
PrdHook* HookForDepth(unsigned depth)
{
    using HookMap = std::map<unsigned, PrdHook*>;
    FidSystemScope system;
    static HookMap* hooks = ZAMTA_NEW_LEAKY(HookMap);
    PrdHook*& hook = (*hooks)[depth];
    if (hook == nullptr)
        hook = ZAMTA_NEW_TAG("PoolResourceDispenser::Hook", SystemNew, true) PrdHook(depth);
    return hook;
}

class Dispenser;
class Type;
class Request;

struct Levels
{
    unsigned baseline = 0;  // B
    u64 typeCount = 0;      // T
    unsigned level = 0;     // G
};

struct Message
{
    double time = 0;
    std::u16string text;
};

class Instance final : public PixResourceInstance
{
public:
    Instance(Type* type, unsigned index, unsigned level);

    void postMessage(const WChar* text) override;
    void setDirty() override;
    void setReady(bool ready) override;
    void endUse() override;

    void deleteResource();

    Type* type_;
    unsigned index_;
    unsigned level_;
    bool inUse_ = false;
    bool dirty_ = false;
    bool ready_ = true;
    StringId user_{u"(never used)"};
    PixResource* resource_ = nullptr;
    double lastAllocation_ = 0;
    unsigned useCount_ = 0;
    unsigned messageCount_ = 0;
    unsigned dirtyCount_ = 0;
    Message ring_[RingSize];
    unsigned ringNext_ = 0;
};

class Request final : public PixTaskRequest
{
public:
    Request(Type* type, void** out, const WChar* user, void* argument)
        : type_(type), out_(out), user_(user), argument_(argument)
    {
    }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester != nullptr ? requester : PixRequester::null(); }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"PoolResourceDispenser::Request");
        return buffer.text();
    }

    Type* type_;
    void** out_;
    StringId user_;
    void* argument_;
    PixCausalityRef* causality_ = nullptr;
    PixRequester* requester_ = PixRequester::null();
    double waitStart_ = 0;
    bool waiting_ = false;
};

struct UserEntry
{
    unsigned requests = 0;
    unsigned waits = 0;
};

class Type
{
public:
    Type(Dispenser* dispenser, PixResourceFactory* factory, const WChar* name, unsigned count);
    ~Type();

    Levels levels(bool createState);
    void start(Request* request);
    void cancel(Request* request);
    void grant(Instance* instance, Request* request, const Levels& levels, bool waited);
    void available(Instance* instance);
    void released();
    void removeWaiting(size_t position);
    void printType(PoPrintableTbufChain* out);

    Dispenser* dispenser_;
    PixResourceFactory* factory_;
    StringId name_;
    unsigned count_;
    unsigned attempts_ = 0;
    unsigned waits_ = 0;
    unsigned marshalBlockWaits_ = 0;
    unsigned completed_ = 0;
    unsigned canceled_ = 0;
    std::vector<unsigned> allocations_;
    std::vector<unsigned> levelWaits_;
    std::vector<unsigned> limits_;
    std::map<std::u16string, UserEntry> users_;
    std::vector<Instance*> instances_;
    std::vector<Request*> waiting_;
};

class Dispenser final : public PixResourceDispenser, public PixResourceReport
{
public:
    Dispenser(PixCausalityFactory* factory, PiTimeClock* clock, unsigned depth)
        : factory_(factory), scheduler_(GetGlobalCausalityScheduler()), clock_(clock), depth_(depth)
    {
    }
    ~Dispenser()
    {
        for (Type* type : types_)
            delete type;
    }

    bool addResourceType(PixResourceFactory* factory, const WChar* typeName, unsigned count) override;
    PixTaskRequest* newRequest(const WChar* userName, void* argument, const WChar* typeName, void** out) override;
    void deleteMe() override { delete this; }

    void printSummary(PoPrintableTbufChain* chain) override;
    bool printType(const WChar* typeName, PoPrintableTbufChain* chain) override;

    Type* find(const WChar* name) const
    {
        const StringId id(name);
        for (Type* type : types_)
            if (type->name_ == id)
                return type;
        return nullptr;
    }
    bool anonymous() const { return factory_->isAnonymous(); }
    double now() { return clock_->time(); }
    void sampleWaiting()
    {
        size_t total = 0;
        for (Type* type : types_)
            total += type->waiting_.size();
        GetSysStatValues()->addValue(WaitingStat, static_cast<double>(total));
    }
    PixCausalityRef* globalRef(const WChar* name)
    {
        return scheduler_ != nullptr ? scheduler_->globalRef(name) : GetGlobalCausalityRef(name);
    }

    PixCausalityFactory* factory_;
    PixCausalityScheduler* scheduler_;
    PiTimeClock* clock_;
    unsigned depth_;
    std::vector<Type*> types_;
};

// --- Instance ----------------------------------------------------------------------------------

Instance::Instance(Type* type, unsigned index, unsigned level) : type_(type), index_(index), level_(level) {}

void Instance::postMessage(const WChar* text)
{
    ++messageCount_;
    Message& m = ring_[ringNext_];
    m.time = type_->dispenser_->now();
    m.text = text != nullptr ? text : u"";
    ringNext_ = (ringNext_ + 1) % RingSize;
    ZLOG(sLog, 5, u"PoolResourceDispenser::Instance::postMessage - type='%s' user='%s' message='%s'",
         type_->name_.chars(), user_.chars(), m.text.c_str());
}

void Instance::deleteResource()
{
    if (resource_ != nullptr) {
        PixResource* resource = resource_;
        resource_ = nullptr;
        resource->deleteMe();
    }
}

void Instance::setDirty()
{
    ++dirtyCount_;
    ZLOG(sLog, 4, u"PoolResourceDispenser::Instance::setDirty: type='%s' user='%s' count=%u.\n", type_->name_.chars(),
         user_.chars(), dirtyCount_);
    if (inUse_)
        dirty_ = true;
    else
        deleteResource();
}

void Instance::setReady(bool ready)
{
    ready_ = ready;
    if (ready && !inUse_)
        type_->available(this);
}

void Instance::endUse()
{
    if (!inUse_) {
        ZLOG(sLog, 3, u"PoolResourceDispenser::Instance::endUse - instance not in use: type='%s' user='%s'.\n",
             type_->name_.chars(), user_.chars());
        return;
    }
    inUse_ = false;
    if (resource_ != nullptr)
        resource_->onEndUse();
    if (dirty_) {
        deleteResource();
        dirty_ = false;
    }
    WChar text[MessageMax];
    SnprintfU(text, MessageMax, u"END: user='%s'", user_.chars());
    postMessage(text);
    type_->released();
    if (ready_)
        type_->available(this);
}

// --- Request -----------------------------------------------------------------------------------

void Request::startRequest() { type_->start(this); }

void Request::cancelRequest() { type_->cancel(this); }

// --- Type --------------------------------------------------------------------------------------

Type::Type(Dispenser* dispenser, PixResourceFactory* factory, const WChar* name, unsigned count)
    : dispenser_(dispenser), factory_(factory), name_(name), count_(count)
{
    const unsigned depth = dispenser->depth_;
    allocations_.assign(depth + 1, 0);
    levelWaits_.assign(depth + 1, 0);
    limits_.assign(depth + 1, 0);
    PoolResourceLimits(count, depth, limits_.data());
    instances_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        unsigned level = depth;
        for (unsigned k = 0; k <= depth; ++k)
            if (limits_[k] > i) {
                level = k;
                break;
            }
        instances_.push_back(ZAMTA_NEW_TAG("PoolResourceDispenser::Instance", SystemNew, false)
                                 Instance(this, i, level));
    }
}

Type::~Type()
{
    for (Request* request : waiting_) {
        request->causality_->release();
        delete request;
    }
    for (Instance* instance : instances_) {
        instance->deleteResource();
        delete instance;
    }
    factory_->deleteMe();
}

Levels Type::levels(bool createState)
{
    Levels lv;
    if (dispenser_->anonymous())
        return lv;
    const unsigned depth = dispenser_->depth_;
    PixCausalityState* state = dispenser_->factory_->hookState(HookName(), createState);
    if (state == nullptr) {
        lv.baseline = std::min(1u, depth);
        return lv;
    }
    const PoxHttpQuery* query = state->query();
    lv.baseline = std::max(Level(query, BrlKey, 1, depth), CarriedLevel(state, depth, false));
    lv.baseline = std::min(lv.baseline, depth);
    lv.typeCount = Number(query, name_.chars(), 0);
    lv.level = std::min(Level(query, GrlKey, 0, depth), depth - lv.baseline);
    return lv;
}

void Type::start(Request* request)
{
    ++attempts_;
    const Levels lv = levels(true);
    const unsigned limit = limits_[lv.level + lv.baseline];
    for (unsigned i = 0; i < limit; ++i) {
        Instance* instance = instances_[i];
        if (instance->ready_ && !instance->inUse_) {
            ZLOG(sLog, 5, u"PoolResourceDispenser::Type::beginRequest - sync complete: type='%s' user='%s'.\n",
                 name_.chars(), request->user_.chars());
            grant(instance, request, lv, false);
            return;
        }
    }
    request->causality_ = dispenser_->globalRef(u"PoolResourceDispenser::Type::beginRequest");
    request->waitStart_ = dispenser_->now();
    request->waiting_ = true;
    ++waits_;
    ZLOG(sLog, 4, u"PoolResourceDispenser::Type::beginRequest - blocked: type='%s' user='%s'.\n", name_.chars(),
         request->user_.chars());
    const size_t k = waiting_.size();
    if (k == 0) {
        waiting_.push_back(request);
    } else {
        const size_t p = static_cast<size_t>(std::rand()) % k;
        waiting_.push_back(waiting_[p]);
        waiting_[p] = request;
    }
    dispenser_->sampleWaiting();
}

void Type::removeWaiting(size_t position)
{
    waiting_[position] = waiting_.back();
    waiting_.pop_back();
}

void Type::cancel(Request* request)
{
    ZLOG(sLog, 3, u"PoolResourceDispenser::Request::cancelRequest: type='%s' user='%s'.\n", name_.chars(),
         request->user_.chars());
    if (request->waiting_) {
        request->causality_->release();
        request->causality_ = nullptr;
        const auto it = std::find(waiting_.begin(), waiting_.end(), request);
        if (it != waiting_.end())
            removeWaiting(static_cast<size_t>(it - waiting_.begin()));
        ++canceled_;
        dispenser_->sampleWaiting();
    }
    delete request;
}

void Type::grant(Instance* instance, Request* request, const Levels& lv, bool waited)
{
    const unsigned depth = dispenser_->depth_;
    if (!dispenser_->anonymous()) {
        if (PixCausalityState* state = dispenser_->factory_->hookState(HookName(), true)) {
            PoxHttpQuery* query = state->query();
            query->setNumericValue(name_.chars(), lv.typeCount + 1, true);
            if (lv.typeCount >= lv.level)
                query->setNumericValue(GrlKey, std::min(lv.level + 1, depth), true);
        }
    } else {
        ZLOG(sLog, 3,
             u"PoolResourceDispenser::Type::completeRequest - allocation complete for type '%s' in anonymous causality by user '%s'.\n",
             name_.chars(), request->user_.chars());
    }
    UserEntry& user = users_[std::u16string(request->user_.chars())];
    ++user.requests;
    if (waited)
        ++user.waits;
    const unsigned slot = lv.level + lv.baseline;
    ++allocations_[slot];
    const double now = dispenser_->now();
    const double waitedFor = waited ? now - request->waitStart_ : 0.0;
    if (waited) {
        ++levelWaits_[slot];
        ZLOG(sLog, 4, u"PoolResourceDispenser::Type::completeRequest - unblocked: type='%s' user='%s' time=%.2f sec.\n",
             name_.chars(), request->user_.chars(), waitedFor);
    }
    ++completed_;
    ++instance->useCount_;
    instance->lastAllocation_ = now;
    WChar text[MessageMax];
    SnprintfU(text, MessageMax, u"BEGIN: user='%s' wait=%.2f sec", request->user_.chars(), waitedFor);
    instance->postMessage(text);

    request->waiting_ = false;
    CompleteCausality scope(request->causality_);
    instance->inUse_ = true;
    instance->user_ = request->user_;
    if (instance->resource_ == nullptr)
        instance->resource_ = factory_->newResource(instance);
    if (instance->resource_ != nullptr) {
        instance->resource_->onAllocate(request->argument_);
        if (request->out_ != nullptr)
            *request->out_ = instance->resource_->userFace(name_, -1);
    }
    ZLOG(sLog, 5, u"PoolResourceDispenser::Request::complete - complete: type='%s' user='%s'.\n", name_.chars(),
         request->user_.chars());
    PixRequester* requester = request->requester_;
    delete request;
    requester->onRequestComplete();
}

void Type::available(Instance* instance)
{
    for (size_t k = 0; k < waiting_.size(); ++k) {
        Request* request = waiting_[k];
        Levels lv;
        {
            ResumeCausality scope(request->causality_);
            lv = levels(false);
        }
        if (lv.baseline + lv.level < instance->level_)
            continue;
        removeWaiting(k);
        dispenser_->sampleWaiting();
        ResumeCausality scope(request->causality_);
        grant(instance, request, lv, true);
        return;
    }
}

void Type::released()
{
    if (dispenser_->anonymous())
        return;
    PixCausalityState* state = dispenser_->factory_->hookState(HookName(), false);
    if (state == nullptr)
        return;
    PoxHttpQuery* query = state->query();
    const u64 held = Number(query, name_.chars(), 0);
    // A causality that holds none of this type (another one took the instance) keeps its levels.
    if (held == 0)
        return;
    const u64 left = held - 1;
    if (left == 0)
        query->unSetValue(name_.chars());
    else
        query->setNumericValue(name_.chars(), left, true);
    for (Type* other : dispenser_->types_)
        if (other != this && Number(query, other->name_.chars(), 0) > left)
            return;
    if (left == 0)
        query->unSetValue(GrlKey);
    else
        query->setNumericValue(GrlKey, std::min<u64>(left, dispenser_->depth_), true);
}

// --- Dispenser ---------------------------------------------------------------------------------

bool Dispenser::addResourceType(PixResourceFactory* factory, const WChar* typeName, unsigned count)
{
    if (factory == nullptr || typeName == nullptr || *typeName == 0 || count < depth_ || find(typeName) != nullptr) {
        ZLOG(sLog, 2, u"PoolResourceDispenser::addResourceType - refused: type='%s' count=%u depth=%u.\n",
             typeName != nullptr ? typeName : u"", count, depth_);
        if (factory != nullptr)
            factory->deleteMe();
        return false;
    }
    types_.push_back(ZAMTA_NEW_TAG("PoolResourceDispenser::Type", SystemNew, false)
                         Type(this, factory, typeName, count));
    return true;
}

PixTaskRequest* Dispenser::newRequest(const WChar* userName, void* argument, const WChar* typeName, void** out)
{
    Type* type = typeName != nullptr ? find(typeName) : nullptr;
    if (type == nullptr)
        return nullptr;
    return ZAMTA_NEW_TAG("Request", SystemNew, false) Request(type, out, userName != nullptr ? userName : u"", argument);
}

void Dispenser::printSummary(PoPrintableTbufChain* out)
{
    out->print(u"<TABLE>\n");
    out->print(u"<TR><TD COLSPAN=2><B>Dispenser Summary</B></TD></TR>\n");
    out->print(u"<TR><TD>Nesting Depth:</TD><TD>%u</TD></TR>\n", depth_);
    for (Type* type : types_) {
        const std::u16string link = UrlQueryEncodeToUniString(type->name_.chars(), 0).text();
        out->print(u"<TR><TD COLSPAN=2><B><A HREF=\"?Name=%s\">%s</A></B></TD></TR>\n", link.c_str(),
                   XmlEntityEscapeStatic(type->name_.chars()));
        unsigned allocated = 0;
        unsigned inUse = 0;
        for (Instance* instance : type->instances_) {
            allocated += instance->resource_ != nullptr ? 1 : 0;
            inUse += instance->inUse_ ? 1 : 0;
        }
        const struct
        {
            const WChar* label;
            unsigned value;
        } rows[] = {
            {u"Maximum Instances:", type->count_},
            {u"Request Attempts:", type->attempts_},
            {u"Request Waits:", type->waits_},
            {u"Marshal Block Waits:", type->marshalBlockWaits_},
            {u"Requests Completed:", type->completed_},
            {u"Unique Users:", static_cast<unsigned>(type->users_.size())},
            {u"Instance Count:", static_cast<unsigned>(type->instances_.size())},
            {u"Resources Allocated:", allocated},
            {u"Resources In Use:", inUse},
            {u"Outstanding Requests:", static_cast<unsigned>(type->waiting_.size())},
            {u"Canceled Requests:", type->canceled_},
        };
        for (const auto& row : rows)
            out->print(u"<TR><TD>%s</TD><TD>%u</TD></TR>\n", row.label, row.value);
    }
    out->print(u"</TABLE>\n");
}

bool Dispenser::printType(const WChar* typeName, PoPrintableTbufChain* out)
{
    Type* type = typeName != nullptr ? find(typeName) : nullptr;
    if (type == nullptr)
        return false;
    type->printType(out);
    return true;
}

void Type::printType(PoPrintableTbufChain* out)
{
    const double now = dispenser_->now();
    const unsigned depth = dispenser_->depth_;
    out->print(u"<TABLE>\n");
    out->print(u"<TR><TD COLSPAN=2><B>Nesting Depth</B></TD><TD><B>Allocations</B></TD><TD><B>Waits</B></TD></TR>\n");
    for (unsigned i = 0; i < depth; ++i)
        out->print(u"<TR><TD COLSPAN=2>%u</TD><TD>%u</TD><TD>%u</TD></TR>\n", i, allocations_[i], levelWaits_[i]);

    out->print(u"<TR><TD COLSPAN=4><B>Outstanding Requests</B></TD></TR>\n");
    for (size_t k = 0; k < waiting_.size(); ++k) {
        Request* request = waiting_[k];
        out->print(u"<TR><TD COLSPAN=4><B>Waiting Request #%u</B></TD></TR>\n", static_cast<unsigned>(k));
        out->print(u"<TR><TD>User name:</TD><TD>%s</TD><TD>Wait Time:</TD><TD>%.2f sec</TD></TR>\n",
                   XmlEntityEscapeStatic(request->user_.chars()), now - request->waitStart_);
        ResumeCausality scope(request->causality_);
        PixCausalityState* state =
            dispenser_->anonymous() ? nullptr : dispenser_->factory_->hookState(HookName(), false);
        if (state != nullptr)
            out->print(u"<TR><TD>Context</TD><TD COLSPAN=3>%s</TD></TR>\n", XmlEntityEscapeStatic(state->causalityName()));
        else
            out->print(u"<TR><TD>Context</TD><TD COLSPAN=3>(anonymous)</TD></TR>\n");
        const Levels lv = levels(false);
        out->print(u"<TR><TD>Allocate Level:</TD><TD>%u</TD><TD>Type Level:</TD><TD>%u</TD></TR>\n",
                   static_cast<unsigned>(lv.baseline + lv.typeCount), lv.baseline + lv.level);
        out->print(u"<TR><TD>Baseline Level:</TD><TD>%u</TD><TD>Can Allocate:</TD><TD>%s</TD></TR>\n", lv.baseline,
                   YesNo(true));
    }

    out->print(u"<TR><TD COLSPAN=4><B>Resource Instances</B></TD></TR>\n");
    for (Instance* instance : instances_) {
        const unsigned i = instance->index_;
        const unsigned used = std::min(instance->messageCount_, RingSize);
        out->print(u"<TR><TD COLSPAN=3><B>Instance #%u</B></TD><TD><A HREF=\"#messages_%u\">%u Message(s)</A></TD></TR>\n",
                   i, i, used);
        out->print(u"<TR><TD>User:</TD><TD>%s</TD><TD>Last Allocate:</TD><TD>%.2f sec</TD></TR>\n",
                   XmlEntityEscapeStatic(instance->user_.chars()), now - instance->lastAllocation_);
        out->print(u"<TR><TD>In Use:</TD><TD>%s</TD><TD>Dirty:</TD><TD>%s</TD></TR>\n", YesNo(instance->inUse_),
                   YesNo(instance->dirty_));
        out->print(u"<TR><TD>Instantiated:</TD><TD>%s</TD><TD>Use Count:</TD><TD>%u</TD></TR>\n",
                   YesNo(instance->resource_ != nullptr), instance->useCount_);
        out->print(u"<TR><TD>Message Count:</TD><TD>%u</TD><TD>Dirty Count:</TD><TD>%u</TD></TR>\n",
                   instance->messageCount_, instance->dirtyCount_);
        out->print(u"<TR><TD>Resource Level:</TD><TD>%u</TD><TD>Ready:</TD><TD>%s</TD></TR>\n", instance->level_,
                   YesNo(instance->ready_));
    }

    out->print(u"<TR><TD COLSPAN=4><B>Resource User Summary</B></TD></TR>\n");
    out->print(u"<TR><TD COLSPAN=2><B>Name</B></TD><TD>Requests</TD><TD>Waits</TD></TR>\n");
    for (const auto& [name, entry] : users_)
        out->print(u"<TR><TD COLSPAN=2>%s</TD><TD>%u</TD><TD>%u</TD></TR>\n", XmlEntityEscapeStatic(name.c_str()),
                   entry.requests, entry.waits);

    out->print(u"<TR><TD COLSPAN=4><B>Resource Instance Messages</B></TD></TR>\n");
    for (Instance* instance : instances_) {
        const unsigned i = instance->index_;
        out->print(u"<TR><TD COLSPAN=4><A NAME=\"messages_%u\"></A><B>Messages for Instance #%d</B></TD></TR>\n", i,
                   static_cast<int>(i));
        const unsigned used = std::min(instance->messageCount_, RingSize);
        const unsigned first = used < RingSize ? 0 : instance->ringNext_;
        for (unsigned n = 0; n < used; ++n) {
            const Message& m = instance->ring_[(first + n) % RingSize];
            out->print(u"<TR><TD>%.2f sec</TD><TD COLSPAN=3>%s</TD></TR>\n", now - m.time,
                       XmlEntityEscapeStatic(m.text.c_str()));
        }
    }
    out->print(u"</TABLE>\n");
}

}  // namespace

void PoolResourceLimits(unsigned count, unsigned depth, unsigned* limits)
{
    // Reserves for levels 2 and up: each a tenth of the one before while that is above 10, else 1.
    std::vector<unsigned> extra(depth + 1, 0);
    u64 reserved = 0;
    unsigned c = count;
    for (unsigned i = 2; i <= depth; ++i) {
        c = c > 10 ? c / 10 : 1;
        extra[i] = c;
        reserved += c;
    }
    // Small pools at great depth can reserve more than they have: the base then holds nothing and
    // the table stops at the pool's size.
    const unsigned base = reserved < count ? static_cast<unsigned>(count - reserved) : 0;
    limits[0] = base / 2;
    if (depth >= 1)
        limits[1] = base;
    for (unsigned i = 2; i <= depth; ++i)
        limits[i] = std::min(limits[i - 1] + extra[i], count);
    if (depth >= 1 && reserved > count)
        limits[depth] = count;
}

PixResourceDispenser* NewPoolResourceDispenser(PixCausalityFactory* factory, PiTimeClock* clock,
                                               PixResourceReport** report, unsigned nestingDepth)
{
    if (report != nullptr)
        *report = nullptr;
    if (factory == nullptr || nestingDepth < 1) {
        ZLOG(sLog, 2, u"NewPoolResourceDispenser - refused: depth=%u.\n", nestingDepth);
        return nullptr;
    }
    if (clock == nullptr) {
        PiEventQueue* queue = DefaultEventQueue();
        clock = queue != nullptr ? queue->timeClock() : PlatformDefaultTimeClock();
    }
    Dispenser* dispenser = ZAMTA_NEW_TAG("PoolResourceDispenser", SystemNew, false) Dispenser(factory, clock, nestingDepth);
    if (report != nullptr)
        *report = dispenser;
    GetSysStatValues()->setReportKind(WaitingStat, 0);
    factory->addHook(HookName(), HookForDepth(nestingDepth));
    return dispenser;
}
