// The deed live pob and its factory.
#include "Pob/DeedLivePob.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fiber/Scheduler.h"
#include "LogApi/Log.h"
#include "Pob/MemberTask.h"
#include "Pob/PobFactory.h"
#include "PobMessage/PixLivePob.h"
#include "PobMessage/Pob.h"
#include "Script/FidSafeScriptFactory.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptEngineTaskAdapter.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Name.h"

#include <string>

namespace {

// Prepares a deed for use in one fiber run, then keeps its cached state in step with a property
// subtree. The start request runs doGetReadyRequest, which reads the deed's script table for a
// name and, if the table asks for it, fetches the subtree and registers the pob as its user. From
// then on each subtree event goes through refresh, which reads the type and place name again,
// while the setters store locally first and then send the value to the subtree. The init call must
// come before the start request, and releaseAll gives back both the subtree and the cloned record.
LogFacilityHandle sLog(u"PobMessage");

// Gives the log calls exactly the type that %llu expects, since a variadic call does not convert
// its arguments to fit the format.
inline unsigned long long Ull(u64 v) { return v; }

// Passed to setFlags only when the host context is PobHostContextAvMan; in other contexts the
// subtree keeps the flags it came with.
constexpr u32 AvManSubtreeFlags = 13;

// A request that completes as soon as it starts.
class DoneTaskRequest final : public PixTaskRequest
{
public:
    void startRequest() override
    {
        // The requester is copied out first because the object is gone after the delete. Reporting
        // comes last, so the requester may drop its own pointer without touching a dead request.
        PixRequester* r = requester_;
        delete this;
        if (r != nullptr) r->onRequestComplete();
    }
    // Starting and cancelling both delete the object, so exactly one of them may be called, and
    // once only.
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester* r) override { requester_ = r; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", u"DoneTaskRequest");
        return buffer.text();
    }

private:
    PixRequester* requester_ = nullptr;
};

// Each interface is a separate base with its own address inside the object, which is why
// getInterface casts to the exact base before it returns a void pointer.
class DeedLivePob final : public RunModeMixIn,
                          public PixLivePob,
                          public PixPlacePob,
                          public PixDeedPob,
                          public PixOrganizerActivatablePob,
                          public PixOidpropSubtreeUser
{
public:
    ~DeedLivePob() override { releaseAll(); }

    // --- PixLivePob ---
    void setPobHostContext(PobHostContext context) override { context_ = context; }
    // Clones the record, so the caller's one need not outlive this call; the clone is owned here
    // and given back in releaseAll. The other pointers are kept as they are and not released here.
    // With a null record the pob still starts, with poid 0 and no url.
    void init(PiPob* record, PixEnvironment* environment, PixScheduler* scheduler, PixOidpropManager* oidprop,
              PixTaskRequestAdapter* adapter, PixPobDirectory*) override
    {
        if (record_ != nullptr) record_->releasePob();
        record_ = record != nullptr ? record->clone() : nullptr;
        env_ = environment;
        scheduler_ = scheduler;
        oidprop_ = oidprop;
        adapter_ = adapter;
    }
    PixTaskRequest* newStartOperatingRequest() override
    {
        // Without a scheduler there is no fiber to run in, so the caller must be ready for a null
        // request.
        if (scheduler_ == nullptr) return nullptr;
        PixTaskRequest* request = scheduler_->newFiber(NewMemberTask(this, &DeedLivePob::doGetReadyRequest));
        return adapter_ != nullptr ? adapter_->adaptTaskRequest(request) : request;
    }
    // Stopping has nothing to wait for. This request only reports completion; the subtree and
    // record are released by stopOperating or the destructor.
    PixTaskRequest* newStopOperatingRequest() override { return new DoneTaskRequest(); }
    // Turns true only at the end of doGetReadyRequest, so a failed or unfinished start leaves the
    // pob not ready.
    bool isReady() override { return runMode() == RunModeOperating; }
    void* getInterface(const StringId& name, int) override
    {
        const std::u16string n = name.isNull() ? u"" : name.chars();
        if (n == u"PixLivePob") return static_cast<PixLivePob*>(this);
        if (n == u"PixOrganizerActivatablePob") return static_cast<PixOrganizerActivatablePob*>(this);
        if (n == u"PixDeedPob") return static_cast<PixDeedPob*>(this);
        // The answer depends on the current deed type: before the type is known, or for a generic
        // deed, this interface is refused. A caller that got null may get a pointer later, once
        // refresh has read "house", for instance.
        if (n == u"PixPlacePob" && isPlace()) return static_cast<PixPlacePob*>(this);
        return nullptr;
    }
    PixLivePob* addReference() override
    {
        lockMe();
        return this;
    }
    void dropReference() override { unlockMe(); }

    // --- PixDeedPob ---
    int deedPobType() override { return deedType_; }
    // The local type changes even when there is no subtree to write to. With a subtree, type 3 is
    // written as "funzone", which refresh turns back into 3. A type without a word, such as 0 or
    // 9, is written as an empty string, which refresh reads as generic.
    void setDeedPobType(int type) override
    {
        deedType_ = type;
        if (subtree_ == nullptr) {
            ZLOG(sLog, 2, u"setDeedPobType( %d ) failed", type);
            return;
        }
        write(u"deedtype", DeedPobTypeWord(type));
    }

    // --- PixPlacePob ---
    int placeType() override
    {
        switch (deedType_) {
        case DeedPobTypeHouse: return PlaceTypeHouse;
        case DeedPobTypeFunzone: return PlaceTypeFunzone;
        case DeedPobTypeCustomHouse: return PlaceTypeCustomHouse;
        default: return PlaceTypeNone;
        }
    }
    // The pointer goes into placeName_, so it is good only until the next setPlaceName or refresh;
    // copy the text to keep it longer.
    const WChar* placeName() override { return placeName_.c_str(); }
    void setPlaceName(const WChar* name) override
    {
        placeName_ = name != nullptr ? name : u"";
        if (subtree_ == nullptr) {
            ZLOG(sLog, 2, u"setPlaceName( %s ) failed since standardOidpropSubtree_ was null", placeName_.c_str());
            return;
        }
        write(u"propertyname", placeName_.c_str());
    }

    // --- PixOrganizerActivatablePob ---
    const WChar* displayName() override { return isPlace() ? placeName_.c_str() : name_.c_str(); }
    const WChar* secondText() override { return u""; }
    const WChar* thirdText() override { return u""; }
    void setOrganizerValue(u64 value) override { organizerValue_ = value; }

    // --- PixOidpropSubtreeUser ---
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override { refresh(); }
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override { refresh(); }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override { refresh(); }
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override { refresh(); }
    // The subtree is already going away, so the pointers are just dropped. With subtree_ null,
    // releaseAll will not call into it and the setters stop writing.
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        subtree_ = nullptr;
        user_ = nullptr;
    }

    // This gives up the record too, so init must run again before another start; otherwise the
    // start finds no url and the deed comes up as generic.
    void stopOperating() override { releaseAll(); }

private:
    // Relies on the three place types being consecutive, from 2 to 4. A new type placed between
    // them would count as a place as well.
    bool isPlace() const { return deedType_ >= DeedPobTypeHouse && deedType_ <= DeedPobTypeCustomHouse; }
    WaitResult doGetReadyRequest(PixFiber* fiber);
    // Reads everything afresh instead of applying the single change, so the order of events does
    // not matter. A missing or null "deedtype" gives generic. The place name is read for places
    // only, so after a change from house to generic the old name stays in placeName_ but
    // displayName no longer uses it.
    void refresh()
    {
        if (subtree_ == nullptr || subtree_->rootNode() == nullptr) return;
        PixOidpropNode* root = subtree_->rootNode();
        PixOidpropNode* type = root->child(StringId(u"deedtype"));
        deedType_ = DeedPobTypeOfWord(type != nullptr && !type->value().isNull() ? type->value().chars() : nullptr);
        if (isPlace()) {
            PixOidpropNode* name = root->child(StringId(u"propertyname"));
            placeName_ = name != nullptr && !name->value().isNull() ? name->value().chars() : u"";
        }
    }
    // Callers must have checked subtree_ first. No requester is set on the update, so its outcome
    // is not seen here and the value already stored locally stays either way.
    void write(const WChar* path, const WChar* value)
    {
        OidpropUpdate update;
        update.type = 2;
        update.path = StringId(path);
        update.value = StringId(value);
        if (PixTaskRequest* r = subtree_->newUpdateRequest(&update, 1)) r->startRequest();
    }
    // May be called repeatedly, as happens when the destructor follows stopOperating. Members are
    // cleared before the outside calls, so a callback arriving meanwhile finds nothing left to
    // release, and the user is removed while the subtree reference is still held.
    void releaseAll()
    {
        if (PixOidpropSubtree* s = subtree_) {
            subtree_ = nullptr;
            if (user_ != nullptr) s->removeUser(user_);
            user_ = nullptr;
            s->release();
        }
        if (PiPob* r = record_) {
            record_ = nullptr;
            r->releasePob();
        }
    }

    PiPob* record_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixScheduler* scheduler_ = nullptr;
    PixOidpropManager* oidprop_ = nullptr;
    PixTaskRequestAdapter* adapter_ = nullptr;
    PobHostContext context_ = PobHostContextNull;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId user_ = nullptr;
    int deedType_ = DeedPobTypeNone;
    std::u16string placeName_;
    std::u16string name_;
    u64 organizerValue_ = 0;
};

// Runs inside the fiber, which waits at the script read and at the subtree fetch. Each failure
// returns before setRunMode, so isReady stays false.
WaitResult DeedLivePob::doGetReadyRequest(PixFiber* fiber)
{
    const u64 poid = record_ != nullptr ? record_->poid() : 0;
    const u64 place = record_ != nullptr ? record_->details() : 0;
    ZLOG(sLog, 4, u"DeedLivePob::doGetReadyRequest - poid: %llu for Dob: %llu - enter.", Ull(poid), Ull(place));
    PixScriptEngine* engine = nullptr;
    if (env_ != nullptr) {
        if (auto* queue = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName))) DefaultScriptFactory(env_)->eventQueue = queue;
        engine = MyFidScriptEngine(env_, StringId(u""));
    }
    const WChar* url = record_ != nullptr ? record_->url() : nullptr;
    // This check precedes the engine check on purpose: a deed without a url needs no script, so it
    // can become ready even when there is no environment or engine.
    if (url == nullptr || *url == 0) {
        ZLOG(sLog, 3, u"DeedLivePob::doGetReadyRequest - poid: %llu for Dob: %llu does not have a Url setting.", Ull(poid),
             Ull(place));
        deedType_ = DeedPobTypeGeneric;
        setRunMode(RunModeOperating);
        return WaitResultCompleted;
    }
    if (engine == nullptr) return WaitResultFailed;
    // The asset manager keeps the name below the script root.
    ScriptValue table;
    if (fiber->wait(ScriptEngineReadRequest(engine, StringId(url), &table)) != WaitResultCompleted) return WaitResultFailed;
    if (!table.isTable()) {
        ZLOG(sLog, 2,
             u"DeedLivePob::doGetReadyRequest - poid: %llu, url: '%s' - unable to get a .zs table.  Something must be "
             u"wrong with the Zevuruvazod file.\n",
             Ull(poid), url);
        return WaitResultFailed;
    }
    const ScriptValue name = engine->getTableValue(table, ScriptValue("name"));
    if (name.isString()) {
        name_ = static_cast<const WChar*>(name);
    } else {
        // A table may compute its name instead: the function gets the table itself as its
        // argument. If neither way yields a string, name_ is left as it was and the start still
        // succeeds.
        const ScriptValue nameFunc = engine->getTableValue(table, ScriptValue("nameFunc"));
        if (nameFunc.isFunction()) {
            const ScriptValue got = engine->callValue(nameFunc, table);
            if (got.isString()) name_ = static_cast<const WChar*>(got);
        }
    }
    // Without live data the deed type is left untouched, which on a new pob means DeedPobTypeNone,
    // not generic.
    if (engine->getTableValue(table, ScriptValue("liveDataExists")).isTrue()) {
        ZLOG(sLog, 4, u"DeedLivePob::doGetReadyRequest - poid: %llu has live data.", Ull(poid));
        if (oidprop_ == nullptr) return WaitResultFailed;
        PixOidpropSubtree* subtree = nullptr;
        PixTaskRequest* r = oidprop_->newGetSubtreeRequest(poid, StringId(u"/p_Standard"), StringId(), &subtree);
        if (r == nullptr || fiber->wait(r) != WaitResultCompleted || subtree == nullptr) return WaitResultFailed;
        // The member is set only after the fetch has succeeded, so the setters and refresh do not
        // see a half-loaded subtree. The first read is made by hand below; later ones come from
        // events.
        subtree_ = subtree;
        if (context_ == PobHostContextAvMan) subtree_->setFlags(AvManSubtreeFlags);
        user_ = subtree_->addUser(this);
        refresh();
    }
    ZLOG(sLog, 4, u"DeedLivePob::doGetReadyRequest - poid: %llu for Dob: %llu - exit.", Ull(poid), Ull(place));
    setRunMode(RunModeOperating);
    return WaitResultCompleted;
}

class DeedLivePobFactory final : public PixLivePobFactory
{
public:
    u64 pobType() override { return PobTypeDeed; }
    PixLivePob* newLivePob() override { return new DeedLivePob(); }
    LivePobLifeCycleType lifeCycleType() override { return LivePobLifeCycleTypeUponDemandOnly; }
};

// Indexed by DeedPobType, so the order must match the enum: entry 2 is "house" because
// DeedPobTypeHouse is 2.
const WChar* const kDeedWords[] = {u"", u"generic", u"house", u"funzone", u"customhouse"};

// Registers during static initialisation. Only the function's address is handed over, and the
// factory object itself is built on the first call.
PobFactoryRegistration sDeedFactory(&NewDeedLivePobFactory);

}  // namespace

const WChar* DeedPobTypeWord(int type)
{
    return type >= DeedPobTypeGeneric && type <= DeedPobTypeCustomHouse ? kDeedWords[type] : u"";
}

// The match is exact and case-sensitive, so "house" gives 2 but "House" gives generic. The loop
// can start at house because "generic" reaches the same final return as an unknown or null word.
int DeedPobTypeOfWord(const WChar* word)
{
    if (word != nullptr)
        for (int t = DeedPobTypeHouse; t <= DeedPobTypeCustomHouse; ++t)
            if (std::u16string(word) == kDeedWords[t]) return t;
    return DeedPobTypeGeneric;
}

PixLivePobFactory* NewDeedLivePobFactory()
{
    static DeedLivePobFactory factory;
    return &factory;
}
