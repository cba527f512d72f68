/*
 * Runs tasks on the base scheduler's fibers, taking a resource from the dispenser first if there
 * is one, and lets a child task run on its parent's fiber while the parent waits. A recycled fiber
 * records its id under "I" in the causality's "PS" store and is listed under that id during a
 * wait. A task started on that causality, or on a fork carrying the id, finds the fiber there and
 * is handed to it. The fiber wakes, runs the child on its own stack and goes back to its wait.
 * Callbacks can delete the object that makes them, so needed values are copied to locals first.
 */
#include "Fiber/PoolScheduler.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "Resource/PixResourceDispenser.h"
#include "Resource/SimpleResource.h"
#include "Resource/SimpleResourceTaskRequestAdapter.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

#include <string>
#include <unordered_map>

namespace {

LogFacilityHandle sLog(u"Fiber");

const WChar* const kProperty = u"PS";
const WChar* const kIdKey = u"I";

class PoolScheduler;
class RecycleFiber;
class RecycleTask;

// Notes go to the granted resource's message ring, else to the log.
template <PrintfArgument... A>
void Note(PixSimpleResource* resource, const WChar* format, const A&... args)
{
    Name text;
    text.sprintf(format, args...);
    if (resource != nullptr)
        resource->postMessage(text.text());
    else
        ZLOG(sLog, 8, u"%s\n", text.text());
}

std::u16string TaskName(PixTask* task)
{
    const StringId n = task->name();
    return n.chars() != nullptr ? n.chars() : u"";
}

// --- The request a recycled fiber waits on ---------------------------------------------------

// Starts its request once (under the root causality) and keeps its outcome; whoever waits on it
// is told, and a waiter taken away (to run a child) leaves the outcome for the next wait.
class RecycleWrapper final : public PixTaskRequest, private PixRequester
{
public:
    RecycleWrapper(PixTaskRequest* request, PixCausalityRef* root, PixSimpleResource* resource)
        : request_(request), root_(root), resource_(resource)
    {
    }

    void startRequest() override
    {
        if (done_) {
            tell();
            return;
        }
        // The loop in startWait() waits on the same wrapper again after running a child. The
        // request is still open then and just the requester is renewed, so there is nothing to
        // start.
        if (started_)
            return;
        started_ = true;
        ResumeCausality scope(root_);
        request_->setRequester(this);
        request_->startRequest();
    }
    // The waiter gave up: forget it (the request itself is the owner's to cancel).
    void cancelRequest() override { requester_ = nullptr; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        if (request_ != nullptr)
            request_->name(inner);
        buffer.sprintf(u"%s.RecycleFiberTaskRequest", inner.text());
        return buffer.text();
    }

    bool waiterPresent() const { return requester_ != nullptr; }
    bool done() const { return done_; }
    bool failed() const { return failed_; }
    int code() const { return code_; }
    const std::u16string& text() const { return text_; }

    // Takes the waiter away and tells it the wait completed, so that it runs a child.
    void releaseWaiter()
    {
        // done_ stays false here, which is how startWait() tells this wake-up from the end of the
        // real request.
        PixRequester* r = requester_;
        requester_ = nullptr;
        if (r != nullptr) {
            ResumeCausality scope(root_);
            r->onRequestComplete();
        }
    }

    // The waited-for request, while it is still open.
    void cancelOpenRequest()
    {
        if (started_ && !done_ && request_ != nullptr) {
            PixTaskRequest* r = request_;
            request_ = nullptr;
            done_ = true;
            r->cancelRequest();
        } else if (!started_ && request_ != nullptr) {
            // A request that was never started still has to be cancelled, as that is how it is
            // disposed of.
            PixTaskRequest* r = request_;
            request_ = nullptr;
            r->cancelRequest();
        }
    }

private:
    void onRequestComplete() override
    {
        request_ = nullptr;
        done_ = true;
        tell();
    }
    void onRequestError(int code, const WChar* text) override
    {
        request_ = nullptr;
        done_ = true;
        failed_ = true;
        code_ = code;
        text_ = text != nullptr ? text : u"";
        if (requester_ != nullptr)
            Note(resource_, u"ERR: async PoolScheduler::RecycleFiber::onRequestError (%u) '%s'", static_cast<unsigned>(code),
                 text_.c_str());
        else
            Note(resource_, u"ERR: sync PoolScheduler::RecycleFiber::onRequestError (%u) '%s'", static_cast<unsigned>(code),
                 text_.c_str());
        tell();
    }

    void tell()
    {
        PixRequester* r = requester_;
        // Without a requester the outcome stays in the flags: startWait() sees done_ and, if
        // failed_ is set, posts the error itself.
        if (r == nullptr)
            return;
        requester_ = nullptr;
        ResumeCausality scope(root_);
        if (failed_) {
            r->onRequestError(code_, text_.c_str());
            failed_ = false;  // passed on: not posted again
        } else {
            r->onRequestComplete();
        }
    }

    PixTaskRequest* request_;
    PixCausalityRef* root_;
    PixSimpleResource* resource_;
    PixRequester* requester_ = nullptr;
    bool started_ = false;
    bool done_ = false;
    bool failed_ = false;
    int code_ = 0;
    std::u16string text_;
};

// --- Recycled fiber ------------------------------------------------------------------------

struct PendingChild
{
    // Null means that no child is pending.
    PixTask* task = nullptr;
    RecycleTask* owner = nullptr;
    // A counted reference: whoever takes the child out releases it once, after the run or instead
    // of it.
    PixCausalityRef* causality = nullptr;
};

class RecycleFiber final : public PixFiber
{
public:
    RecycleFiber(PoolScheduler* pool, PixFiber* inner, PixSimpleResource* resource, u64 id, PixCausalityRef* root)
        : pool_(pool), inner_(inner), resource_(resource), id_(id), root_(root)
    {
    }

    PixTodo* newTodo(StringId name) override;
    // The yield runs under the root causality, not under that of a child that may be running. The
    // reference holds on to the caller's causality until the fiber is back from the yield.
    WaitResult yield() override
    {
        PixCausalityRef* ref = GetGlobalCausalityRef(u"PoolScheduler::RecycleFiber::yield( task_ref )");
        WaitResult r;
        {
            ResumeCausality scope(root_);
            r = inner_->yield();
        }
        ref->release();
        return r;
    }
    Name lastError(int* code) override { return inner_->lastError(code); }
    void postError(const WChar* text, int code) override
    {
        Note(resource_, u"ERR: postError (%u) '%s'", static_cast<unsigned>(code), text);
        inner_->postError(text, code);
    }
    void clearError() override
    {
        Note(resource_, u"ERR: clearError");
        inner_->clearError();
    }
    void logAndClearError(const WChar* label) override
    {
        const Name text = inner_->lastError(nullptr);
        ZLOG(sLog, 4, u"TaskController::logAndClearError - %s: error: errorMessage: %s\n", label, text.text());
        inner_->clearError();
    }
    int status() override { return inner_->status(); }

    // Re-entering: a child task to run on this fiber.
    void reenter(PixTask* task, RecycleTask* owner, PixCausalityRef* causality);

    u64 id() const { return id_; }
    PixSimpleResource* resource() const { return resource_; }

private:
    // The whole wait, through the base fiber's (the task is suspended and resumed in there).
    WaitResult startWait(PixTaskRequest* request, FiberSwitch* away) override;
    WaitResult endWait() override { ZAMTA_FATAL("a recycled fiber's wait prepares no switch"); }
    void runChild();

    PoolScheduler* pool_;
    PixFiber* inner_;
    PixSimpleResource* resource_;
    u64 id_;
    PixCausalityRef* root_;
    RecycleWrapper* wrapper_ = nullptr;  // the wait in progress
    PendingChild child_;
};

// --- Recycle task --------------------------------------------------------------------------

class RecycleTask final : public PixTaskRequest, private PixRequester, private PixTask
{
public:
    RecycleTask(PoolScheduler* pool, PixTask* task) : pool_(pool), task_(task) {}

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"%s", TaskName(task_).c_str());
        return buffer.text();
    }

    // A re-entered child ended; its outcome goes to the requester, then the task goes.
    void finishReentered(int status, int code, const std::u16string& text)
    {
        PixRequester* r = requester_;
        requester_ = nullptr;
        if (r != nullptr) {
            if (status == 0)
                r->onRequestComplete();
            else if (status == 1)
                r->onRequestError(code, text.c_str());
        }
        destroy();
    }
    void destroy()
    {
        if (task_ != nullptr)
            task_->deleteMe();
        task_ = nullptr;
        delete this;
    }

private:
    // Says who holds the task, and so which callback or cancel path applies. New has nothing open,
    // Allocating waits for the dispenser, OwnFiber belongs to a base fiber that ends it through
    // deleteMe(), and Reentered belongs to the parent's fiber, which ends it through
    // finishReentered().
    enum class Phase
    {
        New,
        Allocating,
        OwnFiber,
        Reentered,
    };

    // PixRequester: the resource request, then the fiber.
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;
    // PixTask: the face the base scheduler's fiber runs.
    void run(PixFiber* fiber) override;
    StringId name() override { return task_->name(); }
    // The base fiber is gone: its resource goes back, counted off the causality that took it.
    void deleteMe() override
    {
        if (resource_ != nullptr) {
            PixSimpleResource* r = resource_;
            resource_ = nullptr;
            CompleteCausality scope(grantCausality_);
            r->release();
        } else if (grantCausality_ != nullptr) {
            grantCausality_->release();
        }
        destroy();
    }

    void startFiber();

    PoolScheduler* pool_;
    PixTask* task_;
    PixTaskRequest* fiberRequest_ = nullptr;
    PixTaskRequest* resourceRequest_ = nullptr;
    PixRequester* requester_ = nullptr;
    PixSimpleResource* resource_ = nullptr;
    void* grantedFace_ = nullptr;              // the dispenser's output slot
    PixCausalityRef* grantCausality_ = nullptr;  // the causality the resource was granted in
    Phase phase_ = Phase::New;
};

// --- Pool ------------------------------------------------------------------------------------

// The "PS" property's handler; the pool removes it from the causality factory and frees it.
class PoolPropertyHook final : public PixCausalityHook
{
public:
    explicit PoolPropertyHook(PoolScheduler* pool) : pool_(pool) {}

    void onCausalityEnd(PixCausalityState*) override {}
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState* state, int, PoxHttpQuery* out) override;
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState* state, const PoxHttpQuery* in) override;

private:
    PoolScheduler* pool_;
};

class PoolScheduler final : public PixScheduler
{
public:
    PoolScheduler(PixScheduler* base, PixCausalityFactory* factory, PixResourceDispenser* dispenser, unsigned size)
        : base_(base), factory_(factory), dispenser_(dispenser), size_(FiberPoolSize(size)), type_(FiberResourceType())
    {
        if (dispenser_ != nullptr) {
            // A type already registered (by another pool on the same dispenser) is kept; the
            // dispenser owns the factory either way.
            dispenser_->addResourceType(NewSimpleResourceFactory(type_.chars()), type_.chars(), size_);
            // Set to anything, even an empty value, this variable selects the adapter path in
            // newFiber(), where no RecycleTask is made and children do not reuse their parent's
            // fiber.
            if (OsGetenv("FIBEROLDPOOL") != nullptr)
                oldPool_ = NewSimpleResourceTaskRequestAdapter(dispenser_, type_.chars());
        }
        if (factory_ != nullptr) {
            hook_ = ZAMTA_NEW_TAG("PoolPropertyHook", SystemNew, false) PoolPropertyHook(this);
            factory_->addHook(StringId(kProperty), hook_);
        }
    }

    PixTaskRequest* newFiber(PixTask* task) override
    {
        if (oldPool_ != nullptr)
            return oldPool_->adaptTaskRequest(base_->newFiber(task));
        return ZAMTA_NEW_TAG("RecycleTask", SystemNew, false) RecycleTask(this, task);
    }
    void runYieldedTasks(double seconds) override { base_->runYieldedTasks(seconds); }
    void deleteMe() override
    {
        if (hook_ != nullptr) {
            // The factory must drop the hook before it is freed, and both must happen while the
            // pool exists, as the hook calls back through pool_. The base scheduler, the factory
            // and the dispenser are not freed here.
            factory_->removeHook(hook_);
            delete hook_;
        }
        if (oldPool_ != nullptr)
            oldPool_->deleteMe();
        delete this;
    }

    PixScheduler* base() const { return base_; }
    PixResourceDispenser* dispenser() const { return dispenser_; }
    const StringId& resourceType() const { return type_; }
    unsigned size() const { return size_; }

    // The current causality's "PS" store (made on demand), or null without a causality.
    PoxHttpQuery* property(bool create)
    {
        if (factory_ == nullptr || factory_->isAnonymous())
            return nullptr;
        PixCausalityState* state = factory_->hookState(StringId(kProperty), create);
        return state != nullptr ? state->query() : nullptr;
    }

    // The waiting recycled fiber that runs the current causality, taken out of the table.
    RecycleFiber* takeWaitingFiber()
    {
        PoxHttpQuery* ps = property(false);
        u64 id = 0;
        if (ps == nullptr || !ps->numericValue(kIdKey, &id))
            return nullptr;
        auto it = waiting_.find(id);
        if (it == waiting_.end())
            return nullptr;
        RecycleFiber* f = it->second;
        // Taking the fiber out of the table keeps a second child from being handed to it, as
        // child_ has room for one. It is listed again by runChild(), or earlier if the child
        // itself waits.
        waiting_.erase(it);
        return f;
    }
    void putWaiting(RecycleFiber* f) { waiting_[f->id()] = f; }
    void removeWaiting(RecycleFiber* f) { waiting_.erase(f->id()); }
    u64 nextId() { return nextId_++; }

    // Forks carry "I" while its fiber waits, so that children find it.
    void marshal(PixCausalityState* state, PoxHttpQuery* out)
    {
        u64 id = 0;
        // An id whose fiber is not waiting is not passed on: a task in the fork could not enter
        // that fiber, and the leftover id would stop run() from making a recycled fiber of its
        // own.
        if (state->query()->numericValue(kIdKey, &id) && waiting_.count(id) != 0)
            out->setNumericValue(kIdKey, id, true);
    }
    void unmarshal(PixCausalityState* state, const PoxHttpQuery* in)
    {
        u64 id = 0;
        if (in->numericValue(kIdKey, &id) && waiting_.count(id) != 0)
            state->query()->setNumericValue(kIdKey, id, true);
    }

private:
    PixScheduler* base_;
    PixCausalityFactory* factory_;
    PixResourceDispenser* dispenser_;
    unsigned size_;
    StringId type_;
    PixTaskRequestAdapter* oldPool_ = nullptr;
    // Counted up for each recycled fiber and not handed out again, so an old id left in some store
    // does not match a later fiber.
    u64 nextId_ = 1;
    // Fibers with an open wait that can take a child now, by id. The pool does not own them;
    // RecycleTask::run() deletes them.
    std::unordered_map<u64, RecycleFiber*> waiting_;
    PoolPropertyHook* hook_ = nullptr;
};

bool PoolPropertyHook::onMarshal(PixCausalityState* state, int, PoxHttpQuery* out)
{
    pool_->marshal(state, out);
    return false;
}

void PoolPropertyHook::onUnmarshal(PixCausalityState* state, const PoxHttpQuery* in)
{
    pool_->unmarshal(state, in);
}

// --- RecycleTask -----------------------------------------------------------------------------

void RecycleTask::startRequest()
{
    // Has to come before the lookup below, which depends on the current causality. With the null
    // requester the work is started with the caller's causality suspended.
    SuspendCausalityIf suspend(requester_ == PixRequester::null());
    if (RecycleFiber* f = pool_->takeWaitingFiber()) {
        // Set before reenter(), which may wake the parent, run the child to its end and delete
        // this object; nothing but the return may follow.
        phase_ = Phase::Reentered;
        f->reenter(task_, this, GetGlobalCausalityRef(u"PoolScheduler::RecycleFiber::reenter( child_ref_ )"));
        return;
    }
    if (pool_->dispenser() == nullptr) {
        startFiber();
        return;
    }
    Name name;
    name.sprintf(u"%s.PoolScheduler::RecycleTask", TaskName(task_).c_str());
    resourceRequest_ = pool_->dispenser()->newRequest(name.text(), nullptr, pool_->resourceType().chars(), &grantedFace_);
    if (resourceRequest_ == nullptr) {
        // The dispenser refused the type (a pool smaller than its nesting depth).
        ZLOG(sLog, 2, u"PoolScheduler::RecycleTask::startRequest - no fiber resource type '%s'.\n",
             pool_->resourceType().chars());
        PixRequester* r = requester_;
        requester_ = nullptr;
        destroy();
        if (r != nullptr)
            r->onRequestError(-1, u"no fiber resource type");
        return;
    }
    // Set before the request starts, so that a grant or an error reported from inside
    // startRequest() is handled as the outcome of the allocation.
    phase_ = Phase::Allocating;
    resourceRequest_->setRequester(this);
    resourceRequest_->startRequest();
}

void RecycleTask::startFiber()
{
    phase_ = Phase::OwnFiber;
    // The base fiber gets this object as its task, not the user's: run() decides about recycling,
    // and deleteMe() returns the resource once the base fiber is done with it.
    fiberRequest_ = pool_->base()->newFiber(this);
    fiberRequest_->setRequester(this);
    fiberRequest_->startRequest();
}

void RecycleTask::cancelRequest()
{
    const std::u16string name = TaskName(task_);
    PixRequester* had = requester_;
    requester_ = nullptr;
    switch (phase_) {
    case Phase::New: destroy(); return;
    case Phase::Allocating:
        ZLOG(sLog, 4, u"PoolScheduler::RecycleTask::cancelRequest - cancelling during resource allocation '%s'.\n",
             name.c_str());
        if (resourceRequest_ != nullptr) {
            PixTaskRequest* r = resourceRequest_;
            resourceRequest_ = nullptr;
            r->cancelRequest();
        }
        destroy();
        return;
    case Phase::OwnFiber:
        ZLOG(sLog, 4, u"PoolScheduler::RecycleTask::cancelRequest - cancelling entered fiber '%s'.\n", name.c_str());
        // There is no destroy() on this path, because the base fiber still has this object as its
        // task and ends it through deleteMe(). If the run is already over, no request is left to
        // cancel.
        if (fiberRequest_ != nullptr) {
            PixCausalityRef* ref = GetGlobalCausalityRef(u"PoolScheduler::RecycleTask::cancelRequest");
            PixTaskRequest* f = fiberRequest_;
            fiberRequest_ = nullptr;
            {
                CompleteCausality scope(ref);
                f->cancelRequest();
            }
        }
        return;
    case Phase::Reentered:
        ZLOG(sLog, 4, u"PoolScheduler::RecycleTask::cancelRequest - cancelling reentered fiber '%s'.\n", name.c_str());
        // The parent's fiber keeps the child; with the requester gone, finishReentered() reports
        // nothing and frees the task.
        return;
    }
    (void)had;
}

void RecycleTask::onRequestComplete()
{
    if (phase_ == Phase::Allocating) {
        resourceRequest_ = nullptr;
        // The dispenser writes the granted resource into grantedFace_, whose address it got in
        // startRequest(). The reference taken next lets deleteMe() give the resource back under
        // the same causality.
        resource_ = static_cast<PixSimpleResource*>(grantedFace_);
        grantCausality_ = GetGlobalCausalityRef(u"PoolScheduler::RecycleTask::RecycleTask");
        startFiber();
        return;
    }
    // The fiber's run ended.
    fiberRequest_ = nullptr;
    // The task is not destroyed here, as that is left to deleteMe(). Just locals are used from the
    // callback on, because this object may be gone when it returns.
    PixRequester* r = requester_;
    requester_ = nullptr;
    if (r != nullptr) {
        PixCausalityRef* ref = GetGlobalCausalityRef(u"PoolScheduler::RecycleTask::onRequestComplete");
        CompleteCausality scope(ref);
        r->onRequestComplete();
    }
}

void RecycleTask::onRequestError(int code, const WChar* text)
{
    const std::u16string t = text != nullptr ? text : u"";
    PixRequester* r = requester_;
    requester_ = nullptr;
    if (phase_ == Phase::Allocating) {
        resourceRequest_ = nullptr;
        if (r != nullptr)
            r->onRequestError(code, t.c_str());
        destroy();
        return;
    }
    fiberRequest_ = nullptr;
    if (r != nullptr) {
        PixCausalityRef* ref = GetGlobalCausalityRef(u"PoolScheduler::RecycleTask::onRequestError");
        CompleteCausality scope(ref);
        r->onRequestError(code, t.c_str());
    }
}

void RecycleTask::run(PixFiber* controller)
{
    PixSimpleResource* r = resource_;
    PoxHttpQuery* ps = pool_->property(true);
    // There is nowhere to record the fiber's id, so no child could find it; the task runs directly
    // on the base fiber.
    if (ps == nullptr) {
        Note(r, u"MSG: This fiber is not recycled because there is no causality");
        task_->run(controller);
        return;
    }
    // The causality already names a recycled fiber, for instance when a child found that fiber
    // taken by another child and got a fiber of its own. Overwriting the id would hide the first
    // fiber from later children.
    if (ps->value(kIdKey) != nullptr) {
        Note(r, u"MSG: This fiber is not recycled because is already a recycled fiber on this causality");
        task_->run(controller);
        return;
    }
    const u64 id = pool_->nextId();
    ps->setNumericValue(kIdKey, id, true);
    PixCausalityRef* root = GetGlobalCausalityRef(u"PoolScheduler::RecycleFiber::enter( root_ref_ )");
    RecycleFiber* f = ZAMTA_NEW_TAG("RecycleFiber", SystemNew, false) RecycleFiber(pool_, controller, r, id, root);
    Note(r, u"ENTER: recyclable task '%s'", TaskName(task_).c_str());
    task_->run(f);
    Note(r, u"EXIT: recyclable task");
    root->release();
    // Looked up afresh, since ps was fetched before the task ran and the store may have gone
    // since. If the id stayed behind, the next task on this causality would run without recycling.
    if (PoxHttpQuery* again = pool_->property(false))
        again->unSetValue(kIdKey);
    delete f;
}

// --- RecycleFiber ----------------------------------------------------------------------------

void RecycleFiber::reenter(PixTask* task, RecycleTask* owner, PixCausalityRef* causality)
{
    // Stored before the waiter is released, as that may resume the fiber at once and lead straight
    // into runChild().
    child_ = PendingChild{task, owner, causality};
    const std::u16string name = TaskName(task);
    if (wrapper_ != nullptr && wrapper_->waiterPresent()) {
        Note(resource_, u"REENTER: recycling into child '%s'", name.c_str());
        wrapper_->releaseWaiter();
    } else {
        Note(resource_, u"REENTER: sync recycling into child '%s'", name.c_str());
    }
}

void RecycleFiber::runChild()
{
    PendingChild c = child_;
    // Emptied before the run, because the child may itself wait on this fiber and have a child of
    // its own handed over.
    child_ = PendingChild{};
    {
        ResumeCausality scope(c.causality);
        c.task->run(this);
    }
    c.causality->release();
    // Listed again before the owner is told: its requester may start the next child at once, which
    // then lands in child_ and is picked up by the loop in startWait().
    pool_->putWaiting(this);
    const int status = inner_->status();
    int code = 0;
    std::u16string text;
    // The error belongs to the child and goes to the child's requester. It is cleared from the
    // fiber they share so that the parent does not find it there.
    if (status == 1) {
        text = inner_->lastError(&code).text();
        inner_->clearError();
    } else if (status == 2) {
        Note(resource_, u"CANCELED: lastWaitResult from child");
    }
    c.owner->finishReentered(status, code, text);
}

// Waits until the request is done, running children in between. Say the parent waits on a request
// that starts task B: B's startRequest() finds this fiber, releaseWaiter() ends the inner wait,
// runChild() runs B on this stack, and the loop waits again, or leaves if the end of B completed
// the request.
WaitResult RecycleFiber::startWait(PixTaskRequest* request, FiberSwitch*)
{
    Name requestName;
    request->name(requestName);
    Note(resource_, u"WAIT: recyclable wait on '%s'", requestName.text());
    RecycleWrapper wrapper(request, root_, resource_);
    // Waits nest when a child waits on this fiber. The parent's wrapper is remembered here and
    // becomes current again at the end.
    RecycleWrapper* outer = wrapper_;
    wrapper_ = &wrapper;
    pool_->putWaiting(this);
    WaitResult result;
    for (;;) {
        result = inner_->wait(&wrapper);
        // Pending children run before the result is looked at, even if the request is done by now;
        // a cancelled fiber (status 2) starts none.
        while (child_.task != nullptr && inner_->status() != 2)
            runChild();
        if (inner_->status() == 2)
            result = WaitResultCanceled;
        if (result == WaitResultCanceled || wrapper.done())
            break;
    }
    if (result == WaitResultCanceled) {
        // Has to happen before the wrapper goes out of scope, since an open request still has it
        // as its requester.
        wrapper.cancelOpenRequest();
        // A child handed over but never run: it ends unreported.
        if (child_.task != nullptr) {
            PendingChild c = child_;
            child_ = PendingChild{};
            c.causality->release();
            c.owner->finishReentered(2, 0, u"");
        }
    } else if (wrapper.failed()) {
        // The error came while no waiter was there to be told, for example during a child's run,
        // so it is posted to the fiber here.
        inner_->postError(wrapper.text().c_str(), wrapper.code());
        result = WaitResultFailed;
    }
    pool_->removeWaiting(this);
    wrapper_ = outer;
    // With an outer wait still open the fiber is listed again on its behalf; the end of the
    // outermost wait leaves it out of the table.
    if (outer != nullptr)
        pool_->putWaiting(this);
    return result;
}

// --- RecycleTodo -----------------------------------------------------------------------------

// Starts, cancels and reports its request under the todo's causality.
class RecycleTodoTaskRequest final : public PixTaskRequest, private PixRequester
{
public:
    RecycleTodoTaskRequest(PixTaskRequest* request, PixCausalityRef* causality) : request_(request), causality_(causality) {}

    void startRequest() override
    {
        ResumeCausality scope(causality_);
        request_->setRequester(this);
        request_->startRequest();
    }
    void cancelRequest() override
    {
        {
            ResumeCausality scope(causality_);
            request_->cancelRequest();
        }
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override { return request_->name(buffer); }

private:
    void onRequestComplete() override
    {
        PixRequester* r = requester_;
        PixCausalityRef* c = causality_;
        delete this;
        ResumeCausality scope(c);
        r->onRequestComplete();
    }
    void onRequestError(int code, const WChar* text) override
    {
        const std::u16string t = text != nullptr ? text : u"";
        PixRequester* r = requester_;
        PixCausalityRef* c = causality_;
        delete this;
        ResumeCausality scope(c);
        r->onRequestError(code, t.c_str());
    }

    PixTaskRequest* request_;
    PixCausalityRef* causality_;
    PixRequester* requester_ = nullptr;
};

class RecycleTodo final : public PixTodo
{
public:
    RecycleTodo(PixTodo* inner, PixSimpleResource* resource)
        : inner_(inner), resource_(resource), causality_(GetGlobalCausalityRef(u"PoolScheduler::RecycleTodo::RecycleTodo"))
    {
    }

    void addRequest(PixTaskRequest* request, int value) override
    {
        Name n;
        request->name(n);
        Note(resource_, u"TODO: addRequest todo '%s'", n.text());
        inner_->addRequest(ZAMTA_NEW_TAG("RecycleTodoTaskRequest", SystemNew, false)
                               RecycleTodoTaskRequest(request, causality_),
                           value);
    }
    bool isEmpty() override { return inner_->isEmpty(); }
    WaitResult waitAll(int* value, bool block) override
    {
        Note(resource_, u"TODO: waitAll");
        ResumeCausality scope(causality_);
        return inner_->waitAll(value, block);
    }
    WaitResult waitAny(int* value, bool block) override
    {
        Note(resource_, u"TODO: waitAny");
        ResumeCausality scope(causality_);
        return inner_->waitAny(value, block);
    }
    void deleteMe() override
    {
        inner_->deleteMe();
        causality_->release();
        delete this;
    }

private:
    PixTodo* inner_;
    PixSimpleResource* resource_;
    PixCausalityRef* causality_;
};

PixTodo* RecycleFiber::newTodo(StringId name)
{
    Note(resource_, u"TODO: todo created '%s'", name.chars() != nullptr ? name.chars() : u"");
    return ZAMTA_NEW_TAG("RecycleTodo", SystemNew, false) RecycleTodo(inner_->newTodo(name), resource_);
}

}  // namespace

// FIBERPOOLSIZE beats the argument if it is a plain decimal number, even 0; an empty or malformed
// value is logged and ignored. Without it, a request of 0 means 500 and other sizes are kept: 64
// stays 64.
unsigned FiberPoolSize(unsigned requested)
{
    if (const char* v = OsGetenv("FIBERPOOLSIZE")) {
        unsigned long long n = 0;
        bool digits = *v != 0;
        for (const char* p = v; *p != 0; ++p) {
            // Testing n before each step keeps it from overflowing 64 bits on long input.
            // 4294967295 is accepted; 4294967296 gets through the loop and is turned down by the
            // range test after it.
            if (*p < '0' || *p > '9' || n > 0xFFFFFFFFull) {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<unsigned>(*p - '0');
        }
        if (digits && n <= 0xFFFFFFFFull)
            return static_cast<unsigned>(n);
        ZLOG(sLog, 2, u"PoolScheduler: FIBERPOOLSIZE '%a' is not an unsigned decimal number\n", v);
    }
    return requested != 0 ? requested : 500;
}

class FiberSimpleResource
{
};

// The id comes from one fixed type, so pools on the same dispenser share a single resource type.
StringId FiberResourceType()
{
    return InterfaceStringIdFromTypeInfo(typeid(FiberSimpleResource));
}

PixScheduler* NewPoolScheduler(PixScheduler* base, PixCausalityFactory* factory, PixResourceDispenser* dispenser,
                               unsigned poolSize)
{
    return ZAMTA_NEW_TAG("PoolScheduler", SystemNew, false) PoolScheduler(base, factory, dispenser, poolSize);
}
