// Task requests that may end inside their start, and the series and parallel multi-tasks.
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <vector>

// --- TaskRequestBase ---------------------------------------------------------------------------

TaskRequestBase::TaskRequestBase() = default;

TaskRequestBase::~TaskRequestBase()
{
    if (errorText_ != nullptr)
        ZAMTA_FREE(errorText_);
}

void TaskRequestBase::complete()
{
    if (started_ && requester_ != nullptr)
        requester_->onRequestComplete();
    finish();
}

void TaskRequestBase::fail(int code, const WChar* text)
{
    if (started_) {
        if (requester_ != nullptr)
            requester_->onRequestError(code, text);
    } else {
        if (errorText_ != nullptr)
            ZAMTA_FREE(errorText_);
        errorText_ = ZAMTA_WCSDUP(text != nullptr ? text : u"");
        errorCode_ = code;
    }
    finish();
}

void TaskRequestBase::finish()
{
    if (started_)
        delete this;
    else
        completedSynchronously_ = true;
}

void TaskRequestBase::endStart()
{
    if (completedSynchronously_) {
        if (requester_ != nullptr) {
            if (errorText_ != nullptr)
                requester_->onRequestError(errorCode_, errorText_);
            else
                requester_->onRequestComplete();
        }
        delete this;
        return;
    }
    started_ = true;
}

const WChar* TaskRequestBase::stateText(Name& buffer) const
{
    if (errorText_ != nullptr)
        buffer.sprintf(started_ ? u"Error(%s)" : u"SyncError(%s)", errorText_);
    else if (completedSynchronously_)
        buffer.sprintf(started_ ? u"Complete" : u"SyncComplete");
    else
        buffer.sprintf(started_ ? u"Started" : u"Unstarted");
    return buffer.text();
}

namespace {

// --- Series ------------------------------------------------------------------------------------

class SeriesRequest final : public PixMultiTask, private PixRequester
{
public:
    void startRequest() override
    {
        if (tasks_.empty()) {
            reportAndDestroy(nullptr, 0);
            return;
        }
        startFirst();
    }
    void cancelRequest() override
    {
        requester_ = nullptr;
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"SeriesRequest");
        return buffer.text();
    }
    void addTask(PixTaskRequest* task) override
    {
        if (task != nullptr)
            tasks_.push_back(task);
    }

    ~SeriesRequest()
    {
        for (PixTaskRequest* task : tasks_)
            task->cancelRequest();
    }

private:
    void startFirst()
    {
        PixTaskRequest* task = tasks_.front();
        task->setRequester(this);
        task->startRequest();
    }

    // The running task reported; it destroys itself after this returns.
    void onRequestComplete() override
    {
        tasks_.erase(tasks_.begin());
        if (!tasks_.empty())
            startFirst();
        else
            reportAndDestroy(nullptr, 0);
    }
    void onRequestError(int code, const WChar* text) override
    {
        tasks_.erase(tasks_.begin());
        reportAndDestroy(text != nullptr ? text : u"", code);
    }

    void reportAndDestroy(const WChar* errorText, int code)
    {
        PixRequester* requester = requester_;
        requester_ = nullptr;
        if (requester != nullptr) {
            if (errorText != nullptr)
                requester->onRequestError(code, errorText);
            else
                requester->onRequestComplete();
        }
        delete this;
    }

    std::vector<PixTaskRequest*> tasks_;
    PixRequester* requester_ = nullptr;
};

// --- Parallel ----------------------------------------------------------------------------------

class ParallelRequest;

class SubTask final : public PixRequester
{
public:
    SubTask(ParallelRequest* parent, PixTaskRequest* task) : parent_(parent), task(task) {}
    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

    ParallelRequest* parent_;
    PixTaskRequest* task;  // null once finished
};

class ParallelRequest final : public TaskRequestBase, public PixMultiTask
{
public:
    ~ParallelRequest() override
    {
        for (SubTask* sub : subTasks_)
            delete sub;
    }

    void startRequest() override
    {
        if (subTasks_.empty()) {
            complete();
            endStart();
            return;
        }
        for (SubTask* sub : subTasks_) {
            if (completedSynchronously()) {
                if (PixTaskRequest* task = sub->task) {
                    sub->task = nullptr;
                    task->cancelRequest();
                }
                continue;
            }
            ++pending_;
            sub->task->setRequester(sub);
            sub->task->startRequest();
        }
        release();
        endStart();
    }
    void cancelRequest() override
    {
        cancelRunning();
        delete this;
    }
    void setRequester(PixRequester* requester) override { TaskRequestBase::setRequester(requester); }
    const WChar* name(Name& buffer) override
    {
        Name text(u"MultiTask(tasks=");
        for (SubTask* sub : subTasks_) {
            Name part;
            const WChar* partText = sub->task != nullptr ? sub->task->name(part) : u"SubTaskCompleted";
            Name joined;
            joined.sprintf(u"%s %s", text.text(), partText);
            text = joined;
        }
        Name state;
        buffer.sprintf(u"%s ):refs_=%d,%s", text.text(), pending_, stateText(state));
        return buffer.text();
    }
    void addTask(PixTaskRequest* task) override
    {
        if (task == nullptr)
            return;
        if (subTasks_.empty())
            ++pending_;  // guard held while starting
        subTasks_.push_back(ZAMTA_NEW_TAG("SubTask", DefaultNew, false) SubTask(this, task));
    }

    void release()
    {
        const int was = pending_--;
        if (was == 1 && !completedSynchronously())
            complete();
    }
    void subFailed(int code, const WChar* text)
    {
        cancelRunning();
        fail(code, text);
    }

private:
    void cancelRunning()
    {
        for (SubTask* sub : subTasks_)
            if (PixTaskRequest* task = sub->task) {
                sub->task = nullptr;
                task->cancelRequest();
            }
        pending_ = 0;
    }

    std::vector<SubTask*> subTasks_;
    int pending_ = 0;
};

void SubTask::onRequestComplete()
{
    task = nullptr;
    parent_->release();
}

void SubTask::onRequestError(int code, const WChar* text)
{
    task = nullptr;
    parent_->subFailed(code, text);
}

}  // namespace

PixMultiTask* NewSeriesTask()
{
    return ZAMTA_NEW_TAG("SeriesRequest", SystemNew, false) SeriesRequest;
}

PixMultiTask* NewParallelTask()
{
    return ZAMTA_NEW_TAG("ParallelRequest", DefaultNew, false) ParallelRequest;
}
