// The fiber scheduler, its fibers, the task controller and request groups.
#include "Fiber/Scheduler.h"

#include "Causality/PixCausality.h"
#include "Fiber/FiberThreadState.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/StackFiber.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Fiber");

class Scheduler;
class SchedulerFiber;
class TaskController;

enum ControllerState : int
{
    StateOk = 0,
    StateWaiting = 1,
    StateError = 2,
    StateCanceled = 3,
};

// --- Request groups -------------------------------------------------------------------------

class Todo;

class TodoEntry final : public PixRequester
{
public:
    enum : int
    {
        New = 0,
        Running = 1,
        Completed = 2,
        Failed = 3,
    };

    TodoEntry(Todo* todo, PixTaskRequest* request, int value) : todo_(todo), request_(request), value_(value) {}

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    Todo* todo_;
    PixTaskRequest* request_;
    int value_;
    int state_ = New;
    int code_ = 0;
    std::u16string text_;
};

class Todo final : public PixTodo
{
public:
    Todo(TaskController* controller, StringId name) : controller_(controller), name_(name) {}
    ~Todo();

    void addRequest(PixTaskRequest* request, int value) override;
    bool isEmpty() override { return entries_.empty(); }
    WaitResult waitAll(int* value, bool block) override;
    WaitResult waitAny(int* value, bool block) override;
    void deleteMe() override;

    void onReport(TodoEntry* entry);
    void detachController() { controller_ = nullptr; }

private:
    void dropAll();
    void remove(size_t index);
    bool canceled() const;
    void blockUntilReport();

    TaskController* controller_;
    StringId name_;
    std::vector<TodoEntry*> entries_;
    unsigned running_ = 0;
    bool blockedAny_ = false;
    bool blockedAll_ = false;
};

// --- Task controller ------------------------------------------------------------------------

class TaskController final : public PixFiber, private PixRequester
{
public:
    TaskController(SchedulerFiber* fiber, PixRequester* requester) : fiber_(fiber), taskRequester_(requester) {}
    ~TaskController()
    {
        // Groups the task did not free: their requests are cancelled.
        while (!todos_.empty())
            todos_.back()->deleteMe();
    }

    PixTodo* newTodo(StringId name) override
    {
        Todo* t = ZAMTA_NEW_TAG("Todo", SystemNew, false) Todo(this, name);
        todos_.push_back(t);
        return t;
    }

    WaitResult yield() override;

    Name lastError(int* code) override
    {
        if (state_ != StateError) {
            if (code != nullptr)
                *code = -1;
            return Name(u"request canceled");
        }
        if (code != nullptr)
            *code = errorCode_;
        return Name(errorText_.c_str());
    }

    void postError(const WChar* text, int code) override
    {
        if (state_ != StateCanceled)
            state_ = StateError;
        if (code != -1)
            errorCode_ = code;
        std::u16string t = text != nullptr ? text : u"";
        if (!errorText_.empty())
            t += u" / " + errorText_;
        errorText_ = std::move(t);
    }

    void clearError() override
    {
        state_ = StateOk;
        errorText_.clear();
    }

    void logAndClearError(const WChar* label) override
    {
        ZLOG(sLog, 4, u"TaskController::logAndClearError - %s: error: %s\n", label, errorText_.c_str());
        clearError();
    }

    int status() override
    {
        if (state_ == StateOk)
            return 0;
        return state_ == StateCanceled ? 2 : 1;
    }

    void setCanceled();
    void forgetTaskRequester() { taskRequester_ = nullptr; }
    PixRequester* taskRequester() const { return taskRequester_; }
    int state() const { return state_; }
    int errorCode() const { return errorCode_; }
    const std::u16string& errorText() const { return errorText_; }
    SchedulerFiber* fiber() const { return fiber_; }
    void removeTodo(Todo* t) { todos_.erase(std::remove(todos_.begin(), todos_.end(), t), todos_.end()); }

private:
    WaitResult startWait(PixTaskRequest* request, FiberSwitch* away) override;
    WaitResult endWait() override;
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    SchedulerFiber* fiber_;
    PixRequester* taskRequester_;
    PixTaskRequest* request_ = nullptr;
    std::vector<Todo*> todos_;
    int errorCode_ = -1;
    std::u16string errorText_;
    int state_ = StateOk;
};

// --- Scheduler and its fibers ---------------------------------------------------------------

class SchedulerFiber final : public PixSchedulerFiber, public PixTaskRequest
{
public:
    SchedulerFiber(Scheduler* scheduler, PixTask* task) : task_(task), scheduler_(scheduler) {}

    // PixTaskRequest
    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        const StringId n = task_->name();
        buffer.sprintf(u"%s", n.chars());
        return buffer.text();
    }

    // PixSchedulerFiber
    void activate(bool immediate) override;
    void yield() override;
    void yieldToScheduler() override;

    static void Entry(void* argument);

    void* handle_ = nullptr;
    PixTask* task_;
    TaskController* controller_ = nullptr;
    Scheduler* scheduler_;
    PixRequester* requester_ = nullptr;
    FiberThreadState state_;
};

class Scheduler final : public PixScheduler
{
public:
    Scheduler(PixFiberDriver* driver, PiTimeClock* clock, PixCausalityScheduler* causalityScheduler)
        : driver_(driver),
          causalityScheduler_(causalityScheduler),
          clock_(clock),
          slots_(FiberThreadSlots::OfThread()),
          mainHandle_(driver->mainFiber()),
          stackDriver_(IsStackFiberDriver(driver))
    {
    }

    PixTaskRequest* newFiber(PixTask* task) override
    {
        return ZAMTA_NEW_TAG("Fiber", SystemNew, false) SchedulerFiber(this, task);
    }

    void runYieldedTasks(double seconds) override
    {
        if (current_ != nullptr)
            return;
        runUntil_ = clock_->time() + seconds;
        ZLOG(sLog, 8, u"Scheduler %p: running queue of %d yielded tasks (until time %.3f)\n",
             static_cast<const void*>(this), static_cast<int>(yielded_.size()), runUntil_);
        while (!yielded_.empty()) {
            SchedulerFiber* f = yielded_.front();
            yielded_.pop_front();
            f->activate(false);
            if (runUntil_ == 0.0)
                break;
        }
        runUntil_ = 0.0;
    }

    void deleteMe() override
    {
        deleteDead();
        mainState_.release();
        delete this;
    }

    void activate(SchedulerFiber* f, bool immediate)
    {
        if (f == current_)
            return;
        const bool fromMain = current_ == nullptr;
        if (!immediate) {
            if (current_ != nullptr) {
                ready_.push_back(f);
                return;
            }
            swapTo(f);
        } else {
            eraseFrom(ready_, f);
            eraseFrom(yielded_, f);
            if (current_ != nullptr)
                ready_.push_front(current_);
            swapTo(f);
        }
        if (fromMain)
            deleteDead();
    }

    // Switches to the first ready fiber, or to the main context.
    __attribute__((always_inline)) void yieldCurrent()
    {
        SchedulerFiber* next = nullptr;
        if (!ready_.empty()) {
            next = ready_.front();
            ready_.pop_front();
        }
        swapTo(next);
    }

    // As yieldCurrent, but when the stack driver can switch inline the switch itself is left to
    // the caller: the state is saved and *away filled (true). Otherwise switches (false, once
    // resumed).
    bool prepareYield(FiberSwitch* away)
    {
        SchedulerFiber* next = nullptr;
        if (!ready_.empty()) {
            next = ready_.front();
            ready_.pop_front();
        }
#if !defined(ZAMTA_ADDRESS_SANITIZER) && !defined(ZAMTA_THREAD_SANITIZER)
        // The sanitizers' switch annotations must sit right around the switch: those builds
        // switch here.
        if (stackDriver_ && (next == nullptr || next->handle_ != nullptr)) {
            SchedulerFiber* out = current_;
            StackFiber* outHandle = static_cast<StackFiber*>(out->handle_);
            current_ = next;
            StackFiber* target;
            if (next == nullptr) {
                FiberThreadState::Switch(out->state_, mainState_, slots_, causalityScheduler_);
                target = static_cast<StackFiber*>(mainHandle_);
            } else {
                FiberThreadState::Switch(out->state_, next->state_, slots_, causalityScheduler_);
                target = static_cast<StackFiber*>(next->handle_);
            }
            StackFiberBeforeSwitch(target, outHandle);
            away->saveSp = &outHandle->sp;
            away->loadSp = target->sp;
            return true;
        }
#else
        (void)away;
#endif
        swapTo(next);
        return false;
    }

    void yieldToScheduler(SchedulerFiber* f)
    {
        if (runUntil_ != 0.0 && clock_->time() < runUntil_)
            return;
        yielded_.push_back(f);
        runUntil_ = 0.0;
        yieldCurrent();
    }

    void finish(SchedulerFiber* f)
    {
        if (f == current_) {
            dead_.push_back(f);
            yieldCurrent();
            ZAMTA_FATAL("a finished fiber was resumed");
        }
        eraseFrom(ready_, f);
        eraseFrom(yielded_, f);
        destroy(f);
    }

    SchedulerFiber* current() const { return current_; }
    PixCausalityScheduler* causalityScheduler() const
    {
        return causalityScheduler_ != nullptr ? causalityScheduler_ : GetGlobalCausalityScheduler();
    }

private:
    static void eraseFrom(std::deque<SchedulerFiber*>& q, SchedulerFiber* f)
    {
        q.erase(std::remove(q.begin(), q.end(), f), q.end());
    }

    // Inlined into its callers: after a stack switch every return mispredicts until the call
    // chain is rebuilt, so a frame less on the way back is a mispredicted return less.
    __attribute__((always_inline)) void swapTo(SchedulerFiber* f)
    {
        SchedulerFiber* out = current_;
        void* outHandle = out != nullptr ? out->handle_ : mainHandle_;
        FiberThreadState& outState = out != nullptr ? out->state_ : mainState_;
        current_ = f;
        if (f == nullptr) {
            FiberThreadState::Switch(outState, mainState_, slots_, causalityScheduler_);
            switchContext(mainHandle_, outHandle);
            return;
        }
        if (f->handle_ == nullptr) {
            f->state_.initForNewFiber();
            FiberThreadState::Switch(outState, f->state_, slots_, causalityScheduler_);
            if (!driver_->newFiber(SchedulerFiber::Entry, f, outHandle, &f->handle_))
                ZAMTA_FATAL("cannot create a fiber");
            return;
        }
        FiberThreadState::Switch(outState, f->state_, slots_, causalityScheduler_);
        switchContext(f->handle_, outHandle);
    }

    __attribute__((always_inline)) void switchContext(void* target, void* current)
    {
        if (stackDriver_)
            StackFiberSwitch(static_cast<StackFiber*>(target), static_cast<StackFiber*>(current));
        else
            driver_->switchToFiber(target, current);
    }

    void deleteDead()
    {
        while (!dead_.empty()) {
            SchedulerFiber* f = dead_.back();
            dead_.pop_back();
            destroy(f);
        }
    }

    void destroy(SchedulerFiber* f)
    {
        if (f->handle_ != nullptr)
            driver_->deleteFiber(f->handle_);
        f->state_.release();
        PixTask* task = f->task_;
        delete f;
        if (task != nullptr)
            task->deleteMe();
    }

    PixFiberDriver* driver_;
    PixCausalityScheduler* causalityScheduler_;
    SchedulerFiber* current_ = nullptr;
    FiberThreadState mainState_;
    std::deque<SchedulerFiber*> ready_;
    std::vector<SchedulerFiber*> dead_;
    std::deque<SchedulerFiber*> yielded_;
    PiTimeClock* clock_;
    double runUntil_ = 0.0;
    // The owning thread's slots of the state a switch saves, and its main context.
    const FiberThreadSlots slots_;
    void* const mainHandle_;
    // Switches go straight to the stack driver's switch, without the virtual call.
    const bool stackDriver_;
};

// --- SchedulerFiber -------------------------------------------------------------------------

void SchedulerFiber::startRequest()
{
    // The fiber runs under the causality that started it (none for the null requester).
    if (requester_ != PixRequester::null()) {
        if (PixCausalityScheduler* cs = scheduler_->causalityScheduler())
            state_.setCausality(cs->globalRef(u"Scheduler::Fiber::startRequest"));
    }
    activate(false);
}

void SchedulerFiber::cancelRequest()
{
    if (controller_ != nullptr) {
        controller_->setCanceled();
        return;
    }
    requester_ = nullptr;
    scheduler_->finish(this);
}

void SchedulerFiber::activate(bool immediate)
{
    scheduler_->activate(this, immediate);
}

void SchedulerFiber::yield()
{
    scheduler_->yieldCurrent();
}

void SchedulerFiber::yieldToScheduler()
{
    scheduler_->yieldToScheduler(this);
}

void SchedulerFiber::Entry(void* argument)
{
    SchedulerFiber* f = static_cast<SchedulerFiber*>(argument);
    {
        PixRequester* requester = f->requester_;
        f->requester_ = nullptr;
        TaskController controller(f, requester);
        f->controller_ = &controller;
        PixTask* task = f->task_;
        if (!FidGuardedCall(task, [&] { task->run(&controller); }))
            controller.postError(u"fiber task abandoned", 1);
        // A cancelled fiber reports nothing, even when its task cleared the cancellation.
        if (PixRequester* r = controller.taskRequester()) {
            if (controller.state() == StateOk) {
                FidGuardedCall(r, [&] { r->onRequestComplete(); });
            } else if (controller.state() == StateError) {
                const int code = controller.errorCode();
                const std::u16string text = controller.errorText();
                FidGuardedCall(r, [&] { r->onRequestError(code, text.c_str()); });
            }
        }
        f->controller_ = nullptr;
    }
    f->scheduler_->finish(f);
}

// --- TaskController -------------------------------------------------------------------------

void TaskController::setCanceled()
{
    state_ = StateCanceled;
    taskRequester_ = nullptr;
    fiber_->activate(true);
}

WaitResult TaskController::startWait(PixTaskRequest* request, FiberSwitch* away)
{
    if (state_ != StateOk)
        RaiseAccessFault();
    request_ = request;
    request->setRequester(this);
    request->startRequest();
    if (request_ == nullptr)
        return state_ == StateError ? WaitResultFailed : WaitResultCompleted;
    state_ = StateWaiting;
    if (fiber_->scheduler_->prepareYield(away))
        return WaitResultRunning;
    return endWait();
}

WaitResult TaskController::endWait()
{
    switch (state_) {
    case StateWaiting: state_ = StateOk; return WaitResultCompleted;
    case StateOk: return WaitResultCompleted;
    case StateError: return WaitResultFailed;
    default: break;
    }
    if (request_ != nullptr) {
        PixTaskRequest* r = request_;
        request_ = nullptr;
        r->cancelRequest();
    }
    return WaitResultCanceled;
}

WaitResult TaskController::yield()
{
    fiber_->yieldToScheduler();
    return state_ == StateOk ? WaitResultCompleted : WaitResultCanceled;
}

void TaskController::onRequestComplete()
{
    request_ = nullptr;
    if (state_ == StateWaiting)
        fiber_->activate(false);
}

void TaskController::onRequestError(int code, const WChar* text)
{
    request_ = nullptr;
    errorCode_ = code;
    errorText_ = text != nullptr ? text : u"";
    const bool waiting = state_ == StateWaiting;
    if (state_ != StateCanceled)
        state_ = StateError;
    if (waiting)
        fiber_->activate(false);
}

// --- Todo -----------------------------------------------------------------------------------

void TodoEntry::onRequestComplete()
{
    request_ = nullptr;
    const bool wasRunning = state_ == Running;
    state_ = Completed;
    if (wasRunning)
        todo_->onReport(this);
}

void TodoEntry::onRequestError(int code, const WChar* text)
{
    request_ = nullptr;
    const bool wasRunning = state_ == Running;
    state_ = Failed;
    code_ = code;
    text_ = text != nullptr ? text : u"";
    if (wasRunning)
        todo_->onReport(this);
}

Todo::~Todo()
{
    dropAll();
}

void Todo::addRequest(PixTaskRequest* request, int value)
{
    TodoEntry* e = ZAMTA_NEW_TAG("TodoEntry", SystemNew, false) TodoEntry(this, request, value);
    entries_.push_back(e);
    request->setRequester(e);
    request->startRequest();
    if (e->state_ == TodoEntry::New) {
        e->state_ = TodoEntry::Running;
        ++running_;
    }
}

void Todo::onReport(TodoEntry*)
{
    if (running_ > 0)
        --running_;
    if (controller_ == nullptr)
        return;
    if (blockedAny_) {
        blockedAny_ = false;
        controller_->fiber()->activate(false);
    } else if (blockedAll_ && running_ == 0) {
        blockedAll_ = false;
        controller_->fiber()->activate(false);
    }
}

bool Todo::canceled() const
{
    return controller_ == nullptr || controller_->status() == 2;
}

void Todo::remove(size_t index)
{
    TodoEntry* e = entries_[index];
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    delete e;
}

void Todo::dropAll()
{
    while (!entries_.empty()) {
        TodoEntry* e = entries_.back();
        entries_.pop_back();
        if (e->request_ != nullptr) {
            PixTaskRequest* r = e->request_;
            e->request_ = nullptr;
            r->cancelRequest();
        }
        delete e;
    }
    running_ = 0;
}

void Todo::blockUntilReport()
{
    controller_->fiber()->yield();
    blockedAny_ = blockedAll_ = false;
}

WaitResult Todo::waitAny(int* value, bool block)
{
    for (;;) {
        if (canceled()) {
            dropAll();
            return WaitResultCanceled;
        }
        for (size_t i = 0; i < entries_.size(); ++i) {
            TodoEntry* e = entries_[i];
            if (e->state_ == TodoEntry::Completed) {
                if (value != nullptr)
                    *value = e->value_;
                remove(i);
                return WaitResultCompleted;
            }
            if (e->state_ == TodoEntry::Failed) {
                controller_->postError(e->text_.c_str(), e->code_);
                if (value != nullptr)
                    *value = e->value_;
                remove(i);
                return WaitResultFailed;
            }
        }
        // An empty group has nothing to wait for: blocking would never end.
        if (!block || running_ == 0)
            return WaitResultRunning;
        blockedAny_ = true;
        blockUntilReport();
    }
}

WaitResult Todo::waitAll(int* value, bool block)
{
    for (;;) {
        if (canceled()) {
            dropAll();
            return WaitResultCanceled;
        }
        for (size_t i = 0; i < entries_.size();) {
            TodoEntry* e = entries_[i];
            if (e->state_ == TodoEntry::Completed) {
                remove(i);
            } else if (e->state_ == TodoEntry::Failed) {
                controller_->postError(e->text_.c_str(), e->code_);
                if (value != nullptr)
                    *value = e->value_;
                remove(i);
                return WaitResultFailed;
            } else {
                ++i;
            }
        }
        if (running_ == 0)
            return WaitResultCompleted;
        if (!block)
            return WaitResultRunning;
        blockedAll_ = true;
        blockUntilReport();
    }
}

void Todo::deleteMe()
{
    if (controller_ != nullptr)
        controller_->removeTodo(this);
    delete this;
}

}  // namespace

PixScheduler* NewScheduler(PixFiberDriver* driver, PiTimeClock* clock, PixCausalityScheduler* causalityScheduler)
{
    return ZAMTA_NEW_TAG("Scheduler", SystemNew, false) Scheduler(driver, clock, causalityScheduler);
}
