#include "TestLogCapture.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

std::string Narrow(const WChar* text)
{
    std::string out;
    for (; text != nullptr && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

// A scripted task: on start it stays pending, completes or fails at once; it journals every call
// and keeps itself in a registry while alive.
class ScriptedTask final : public PixTaskRequest
{
public:
    enum class OnStart { Pend, Complete, Fail };

    ScriptedTask(const std::string& name, Journal* journal, std::map<std::string, ScriptedTask*>* live,
                 OnStart onStart = OnStart::Pend)
        : name_(name), journal_(journal), live_(live), onStart_(onStart)
    {
        (*live_)[name_] = this;
    }

    void startRequest() override
    {
        journal_->push_back("start " + name_);
        if (onStart_ == OnStart::Complete)
            complete();
        else if (onStart_ == OnStart::Fail)
            fail(7, u"broken");
    }
    void cancelRequest() override
    {
        journal_->push_back("cancel " + name_);
        destroy();
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        std::u16string wide(name_.begin(), name_.end());
        buffer.sprintf(u"%s", wide.c_str());
        return buffer.text();
    }

    void complete()
    {
        PixRequester* r = requester_;
        r->onRequestComplete();
        destroy();
    }
    void fail(int code, const WChar* text)
    {
        PixRequester* r = requester_;
        r->onRequestError(code, text);
        destroy();
    }

private:
    ~ScriptedTask() = default;
    void destroy()
    {
        live_->erase(name_);
        delete this;
    }

    std::string name_;
    Journal* journal_;
    std::map<std::string, ScriptedTask*>* live_;
    OnStart onStart_;
    PixRequester* requester_ = nullptr;
};

class JournalRequester final : public PixRequester
{
public:
    explicit JournalRequester(Journal* journal) : journal_(journal) {}
    void onRequestComplete() override { journal_->push_back("complete"); }
    void onRequestError(int code, const WChar* text) override
    {
        journal_->push_back("error " + std::to_string(code) + " " + Narrow(text));
    }

private:
    Journal* journal_;
};

class RequestTest : public ::testing::Test
{
protected:
    ScriptedTask* task(const std::string& name, ScriptedTask::OnStart onStart = ScriptedTask::OnStart::Pend)
    {
        return new ScriptedTask(name, &journal, &live, onStart);
    }
    void TearDown() override { EXPECT_TRUE(live.empty()); }

    Journal journal;
    std::map<std::string, ScriptedTask*> live;
    JournalRequester requester{&journal};
};

TEST_F(RequestTest, EmptyMultiTasksCompleteInsideStart)
{
    for (PixMultiTask* (*factory)() : {&NewSeriesTask, &NewParallelTask}) {
        journal.clear();
        PixMultiTask* m = factory();
        m->setRequester(&requester);
        journal.push_back("before");
        m->startRequest();
        journal.push_back("after");
        EXPECT_EQ(journal, (Journal{"before", "complete", "after"}));
    }
}

TEST_F(RequestTest, ParallelSecondFailsSynchronously)
{
    PixMultiTask* m = NewParallelTask();
    m->addTask(task("A"));
    m->addTask(task("B", ScriptedTask::OnStart::Fail));
    m->addTask(task("C"));
    m->setRequester(&requester);
    m->startRequest();
    journal.push_back("returned");
    EXPECT_EQ(journal, (Journal{"start A", "start B", "cancel A", "cancel C", "error 7 broken", "returned"}));
}

TEST_F(RequestTest, ParallelCompletesAfterLastAndNamesItsTasks)
{
    PixMultiTask* m = NewParallelTask();
    m->addTask(task("A"));
    m->addTask(task("B"));
    m->addTask(task("C"));
    m->setRequester(&requester);
    Name name;
    EXPECT_EQ(Narrow(m->name(name)), "MultiTask(tasks= A B C ):refs_=1,Unstarted");
    m->startRequest();
    live["C"]->complete();
    EXPECT_EQ(Narrow(m->name(name)), "MultiTask(tasks= A B SubTaskCompleted ):refs_=2,Started");
    live["A"]->complete();
    EXPECT_EQ(journal.back(), "start C");
    live["B"]->complete();
    EXPECT_EQ(journal, (Journal{"start A", "start B", "start C", "complete"}));
}

TEST_F(RequestTest, ParallelAsyncErrorCancelsTheOthers)
{
    PixMultiTask* m = NewParallelTask();
    m->addTask(task("A"));
    m->addTask(task("B"));
    m->setRequester(&requester);
    m->startRequest();
    live["B"]->fail(3, u"late");
    EXPECT_EQ(journal, (Journal{"start A", "start B", "cancel A", "error 3 late"}));
}

TEST_F(RequestTest, SeriesOfThreeWhoseSecondFails)
{
    PixMultiTask* m = NewSeriesTask();
    m->addTask(task("A"));
    m->addTask(task("B"));
    m->addTask(task("C"));
    m->setRequester(&requester);
    m->startRequest();
    EXPECT_EQ(journal, (Journal{"start A"}));
    live["A"]->complete();
    live["B"]->fail(9, u"second");
    EXPECT_EQ(journal, (Journal{"start A", "start B", "error 9 second", "cancel C"}));
}

TEST_F(RequestTest, SeriesRunsInOrderAndCancelCancelsTheRest)
{
    PixMultiTask* m = NewSeriesTask();
    m->addTask(task("A", ScriptedTask::OnStart::Complete));
    m->addTask(task("B"));
    m->addTask(task("C"));
    m->setRequester(&requester);
    Name name;
    EXPECT_EQ(Narrow(m->name(name)), "SeriesRequest");
    m->startRequest();
    m->cancelRequest();
    EXPECT_EQ(journal, (Journal{"start A", "start B", "cancel B", "cancel C"}));
}

// Journals the container's busy and idle calls.
class JournalSerializeState final : public PixSerializeState
{
public:
    explicit JournalSerializeState(Journal* journal) : journal_(journal) {}
    void onContainerBusy() override { journal_->push_back("busy"); }
    void onContainerIdle() override { journal_->push_back("idle"); }

private:
    Journal* journal_;
};

TEST_F(RequestTest, SerializeRunsInStartOrder)
{
    JournalSerializeState state(&journal);
    PixTaskRequestAdapter* adapter = NewSerializeTaskRequestAdapter(&state);
    PixTaskRequest* a = adapter->adaptTaskRequest(task("A"));
    PixTaskRequest* b = adapter->adaptTaskRequest(task("B"));
    a->setRequester(&requester);
    b->setRequester(&requester);
    Name name;
    EXPECT_EQ(Narrow(b->name(name)), "B.MultiRequestContainer");
    b->startRequest();
    a->startRequest();
    EXPECT_EQ(journal, (Journal{"busy", "start B"}));
    live["B"]->complete();
    live["A"]->complete();
    EXPECT_EQ(journal, (Journal{"busy", "start B", "complete", "start A", "complete", "idle"}));
    adapter->deleteMe();
}

TEST_F(RequestTest, SerializeCancelWaitingKeepsOneAtATime)
{
    PixTaskRequestAdapter* adapter = NewSerializeTaskRequestAdapter(nullptr);
    PixTaskRequest* a = adapter->adaptTaskRequest(task("A"));
    PixTaskRequest* b = adapter->adaptTaskRequest(task("B"));
    PixTaskRequest* c = adapter->adaptTaskRequest(task("C"));
    PixTaskRequest* d = adapter->adaptTaskRequest(task("D"));
    for (PixTaskRequest* r : {a, b, c})
        r->setRequester(&requester);
    a->startRequest();
    b->startRequest();
    c->startRequest();
    b->cancelRequest();  // started, waiting its turn
    d->cancelRequest();  // never started
    EXPECT_EQ(journal, (Journal{"start A", "cancel B", "cancel D"}));
    live["A"]->complete();
    EXPECT_EQ(journal.back(), "start C");
    live["C"]->complete();
    adapter->deleteMe();
}

TEST_F(RequestTest, RateLimitAllowsItsLimit)
{
    PixTaskRequestAdapter* adapter = NewRateLimitTaskRequestAdapter(PixSerializeState::null(), 2);
    std::vector<PixTaskRequest*> rs;
    for (const char* n : {"A", "B", "C"}) {
        rs.push_back(adapter->adaptTaskRequest(task(n)));
        rs.back()->setRequester(&requester);
        rs.back()->startRequest();
    }
    EXPECT_EQ(journal, (Journal{"start A", "start B"}));
    live["B"]->fail(1, u"x");
    EXPECT_EQ(journal, (Journal{"start A", "start B", "error 1 x", "start C"}));
    live["A"]->complete();
    live["C"]->complete();
    adapter->deleteMe();
}

class JournalCancelState final : public PixCancelState
{
public:
    explicit JournalCancelState(Journal* journal) : journal_(journal) {}
    void onRequestCanceled(PixTaskRequest* request) override
    {
        Name name;
        journal_->push_back("canceled " + Narrow(request->name(name)));
    }

private:
    Journal* journal_;
};

TEST_F(RequestTest, NoCancelAfterStartLetsTheInnerRunSilently)
{
    JournalCancelState state(&journal);
    PixTaskRequestAdapter* adapter = NewNoCancelTaskRequestAdapter(&state);
    PixTaskRequest* r = adapter->adaptTaskRequest(task("A"));
    Name name;
    EXPECT_EQ(Narrow(r->name(name)), "NoCancelAdapter.A");
    r->setRequester(&requester);
    r->startRequest();
    r->cancelRequest();
    EXPECT_EQ(journal, (Journal{"start A", "canceled A"}));
    live["A"]->complete();  // nothing reaches the old requester
    EXPECT_EQ(journal, (Journal{"start A", "canceled A"}));

    PixTaskRequest* s = adapter->adaptTaskRequest(task("B"));
    s->setRequester(&requester);
    s->cancelRequest();  // not started: the inner request goes too
    PixTaskRequest* t = adapter->adaptTaskRequest(task("C"));
    t->setRequester(&requester);
    t->startRequest();
    live["C"]->fail(4, u"no");
    EXPECT_EQ(journal, (Journal{"start A", "canceled A", "cancel B", "start C", "error 4 no"}));
    adapter->deleteMe();
}

TEST_F(RequestTest, NullCancelStateLogsTheName)
{
    TestLogCapture capture;
    ScriptedTask* t = task("X");
    PixCancelState::null()->onRequestCanceled(t);
    EXPECT_TRUE(capture.has(u"NullCancelState::onRequestCanceled - name 'X'.\n", 3));
    t->cancelRequest();
}

// A request built on the base that ends as told, in or after its start.
class BaseRequest final : public TaskRequestBase
{
public:
    enum class End { Later, Complete, Fail };
    BaseRequest(End end, std::string* state) : end_(end), state_(state) { record(); }

    void startRequest() override
    {
        if (end_ == End::Complete)
            complete();
        else if (end_ == End::Fail)
            fail(2, u"sync");
        record();
        endStart();
    }
    void cancelRequest() override { delete this; }
    const WChar* name(Name& buffer) override { return stateText(buffer); }
    void finishLater(bool ok)
    {
        record();
        if (ok)
            complete();
        else
            fail(5, u"async");
    }

private:
    void record()
    {
        Name n;
        *state_ += Narrow(stateText(n)) + ";";
    }
    End end_;
    std::string* state_;
};

TEST_F(RequestTest, TaskRequestBaseStatesAndReports)
{
    struct Case
    {
        BaseRequest::End end;
        bool laterOk;
        const char* states;
        Journal reports;
    } cases[] = {
        {BaseRequest::End::Complete, true, "Unstarted;SyncComplete;", {"complete"}},
        {BaseRequest::End::Fail, true, "Unstarted;SyncError(sync);", {"error 2 sync"}},
        {BaseRequest::End::Later, true, "Unstarted;Unstarted;Started;", {"complete"}},
        {BaseRequest::End::Later, false, "Unstarted;Unstarted;Started;", {"error 5 async"}},
    };
    for (const Case& c : cases) {
        journal.clear();
        std::string states;
        BaseRequest* r = new BaseRequest(c.end, &states);
        r->setRequester(&requester);
        r->startRequest();
        if (c.end == BaseRequest::End::Later) {
            EXPECT_TRUE(journal.empty());
            r->finishLater(c.laterOk);
        }
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(journal, c.reports);
    }
}

}  // namespace
