// The pool scheduler: fibers as limited resources, and children recycled onto a waiting
// parent's fiber under its causality.
#include "FiberTestSupport.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Fiber/PoolScheduler.h"
#include "Platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>

namespace {

// Grants up to the registered limit of resources, in request order.
class FakeDispenser final : public PixFiberResourceDispenser
{
public:
    class Resource final : public PixFiberResource
    {
    public:
        explicit Resource(FakeDispenser* d) : d_(d) {}
        void note(const WChar* text) override { d_->notes.emplace_back(text); }
        void release() override
        {
            FakeDispenser* d = d_;
            delete this;
            --d->inUse;
            d->grantNext();
        }

    private:
        FakeDispenser* d_;
    };

    class Request final : public PixTaskRequest
    {
    public:
        Request(FakeDispenser* d, PixFiberResource** out, const WChar* name) : d_(d), out_(out), name_(name) {}
        void startRequest() override
        {
            d_->queue.push_back(this);
            d_->grantNext();
        }
        void cancelRequest() override
        {
            ++d_->canceled;
            std::erase(d_->queue, this);
            delete this;
        }
        void setRequester(PixRequester* r) override { requester_ = r; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"%s", name_.c_str());
            return buffer.text();
        }
        void grant()
        {
            *out_ = new Resource(d_);
            PixRequester* r = requester_;
            delete this;
            r->onRequestComplete();
        }

    private:
        FakeDispenser* d_;
        PixFiberResource** out_;
        std::u16string name_;
        PixRequester* requester_ = nullptr;
    };

    void addSimpleResourceType(StringId type, unsigned l) override
    {
        typeName = type.chars();
        limit = l;
    }
    PixTaskRequest* newResourceRequest(StringId type, int, const WChar* name, PixFiberResource** out) override
    {
        EXPECT_EQ(std::u16string(type.chars()), typeName);
        ++requests;
        names.emplace_back(name);
        return new Request(this, out, name);
    }
    void grantNext()
    {
        while (!queue.empty() && inUse < limit) {
            Request* r = queue.front();
            queue.pop_front();
            ++inUse;
            r->grant();
        }
    }

    std::u16string typeName;
    unsigned limit = 0;
    unsigned inUse = 0;
    int requests = 0;
    int canceled = 0;
    std::deque<Request*> queue;
    std::vector<std::u16string> names;
    std::vector<std::u16string> notes;
};

class EnvVar
{
public:
    EnvVar(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, had_ = true;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvVar()
    {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(FiberPoolSize, EnvironmentThenCallerThenDefault)
{
    {
        EnvVar v("FIBERPOOLSIZE", "8");
        EXPECT_EQ(FiberPoolSize(100), 8u);
        EXPECT_EQ(FiberPoolSize(0), 8u);
    }
    {
        EnvVar v("FIBERPOOLSIZE", nullptr);
        EXPECT_EQ(FiberPoolSize(100), 100u);
        EXPECT_EQ(FiberPoolSize(0), 500u);
    }
    for (const char* bad : {"", "8x", "-1", "99999999999"}) {
        EnvVar v("FIBERPOOLSIZE", bad);
        EXPECT_EQ(FiberPoolSize(100), 100u) << bad;
    }
}

class PoolSchedulerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PlatformSetMainThread();
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &causalities, &report);
        previous = GetGlobalCausalityScheduler();
        SetGlobalCausalityScheduler(causalities);
        base = NewScheduler(NewPlatformFiberDriver(), &clock, nullptr);
        EnvVar size("FIBERPOOLSIZE", "8");
        pool = NewPoolScheduler(base, factory, &dispenser, 100);
    }
    void TearDown() override
    {
        pool->deleteMe();
        base->deleteMe();
        SetGlobalCausalityScheduler(previous);
        factory->deleteMe();
    }

    PixTaskRequest* start(PixTask* task, PixRequester* requester)
    {
        PixTaskRequest* r = pool->newFiber(task);
        r->setRequester(requester);
        r->startRequest();
        return r;
    }

    TestClock clock;
    PixCausalityScheduler* causalities = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityScheduler* previous = nullptr;
    PixCausalityFactory* factory = nullptr;
    PixScheduler* base = nullptr;
    PixScheduler* pool = nullptr;
    FakeDispenser dispenser;
};

TEST_F(PoolSchedulerTest, PoolSizeGoesToTheDispenser)
{
    EXPECT_EQ(dispenser.limit, 8u);
    EXPECT_EQ(dispenser.typeName, u"class FiberSimpleResource");
}

TEST_F(PoolSchedulerTest, ChildrenOfAWaitingParentRunOnItsFiber)
{
    std::vector<std::string> trace;
    ManualRequest* parentRequest = new ManualRequest();
    ManualRequest* childRequest = new ManualRequest();
    PixCausalityRef* parentCausality = nullptr;
    uintptr_t parentFrame = 0;
    std::vector<intptr_t> childDepth;
    RecordingRequester parentDone;
    {
        AutoCausality c(factory, u"parent");
        start(new LambdaTask([&](PixFiber* f) {
                  parentFrame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
                  parentCausality = GetGlobalCausalityRef(u"test");
                  trace.push_back("parent waits");
                  const WaitResult r = f->wait(parentRequest);
                  trace.push_back("parent resumed " + std::to_string(r));
              }),
              &parentDone);
    }
    EXPECT_EQ(dispenser.requests, 1);
    auto child = [&](int n, ManualRequest* waitOn) {
        return new LambdaTask([&, n, waitOn](PixFiber* f) {
            childDepth.push_back(static_cast<intptr_t>(parentFrame) -
                                 reinterpret_cast<intptr_t>(__builtin_frame_address(0)));
            trace.push_back("child " + std::to_string(n));
            if (waitOn != nullptr) {
                f->wait(waitOn);
                trace.push_back("child " + std::to_string(n) + " resumed");
            }
        });
    };
    RecordingRequester childDone[3];
    {
        ResumeCausality under(parentCausality);
        start(child(1, nullptr), &childDone[0]);
        EXPECT_EQ(childDone[0].completed, 1);
        start(child(2, childRequest), &childDone[1]);
        EXPECT_EQ(childDone[1].completed, 0);
    }
    childRequest->complete();
    EXPECT_EQ(childDone[1].completed, 1);
    {
        ResumeCausality under(parentCausality);
        start(child(3, nullptr), &childDone[2]);
    }
    EXPECT_EQ(childDone[2].completed, 1);
    // No child took a fiber of its own, and each ran deeper on the parent's stack.
    EXPECT_EQ(dispenser.requests, 1);
    ASSERT_EQ(childDepth.size(), 3u);
    for (intptr_t d : childDepth) {
        EXPECT_GT(d, 0);
        EXPECT_LT(d, static_cast<intptr_t>(FiberStackSize));
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"parent waits", "child 1", "child 2", "child 2 resumed", "child 3"}));
    EXPECT_EQ(parentDone.completed, 0);
    parentRequest->complete();
    EXPECT_EQ(trace.back(), "parent resumed 0");
    EXPECT_EQ(parentDone.completed, 1);
    parentCausality->release();

    // A task started outside the parent's causality gets a fiber of its own.
    RecordingRequester other;
    start(new LambdaTask([](PixFiber*) {}), &other);
    EXPECT_EQ(other.completed, 1);
    EXPECT_EQ(dispenser.requests, 2);
    EXPECT_EQ(dispenser.inUse, 0u);
}

TEST_F(PoolSchedulerTest, ChildErrorGoesToTheChildNotTheParent)
{
    ManualRequest* parentRequest = new ManualRequest();
    PixCausalityRef* parentCausality = nullptr;
    RecordingRequester parentDone, childDone;
    int parentStatus = -1;
    {
        AutoCausality c(factory, u"parent");
        start(new LambdaTask([&](PixFiber* f) {
                  parentCausality = GetGlobalCausalityRef(u"test");
                  f->wait(parentRequest);
                  parentStatus = f->status();
              }),
              &parentDone);
    }
    {
        ResumeCausality under(parentCausality);
        start(new LambdaTask([](PixFiber* f) { f->postError(u"child broke", 4); }), &childDone);
    }
    EXPECT_EQ(childDone.failed, 1);
    EXPECT_EQ(childDone.lastCode, 4);
    EXPECT_EQ(childDone.lastText, u"child broke");
    parentRequest->complete();
    EXPECT_EQ(parentStatus, 0);
    EXPECT_EQ(parentDone.completed, 1);
    parentCausality->release();
}

TEST_F(PoolSchedulerTest, WithoutCausalityTasksAreNotRecycled)
{
    RecordingRequester done;
    start(new LambdaTask([](PixFiber* f) { EXPECT_EQ(f->status(), 0); }), &done);
    EXPECT_EQ(done.completed, 1);
    bool noted = false;
    for (const std::u16string& n : dispenser.notes)
        noted = noted || n == u"MSG: This fiber is not recycled because there is no causality";
    EXPECT_TRUE(noted);
}

TEST_F(PoolSchedulerTest, CancelDuringAllocationAndOnItsOwnFiber)
{
    dispenser.limit = 1;
    ManualRequest* first = new ManualRequest();
    RecordingRequester r1, r2;
    int result1 = -1;
    int ran2 = 0;
    PixTaskRequest* t1 = start(new LambdaTask([&](PixFiber* f) { result1 = f->wait(first); }), &r1);
    PixTaskRequest* t2 = start(new LambdaTask([&](PixFiber*) { ++ran2; }), &r2);
    EXPECT_EQ(dispenser.queue.size(), 1u);  // the second waits for a fiber
    t2->cancelRequest();
    EXPECT_EQ(dispenser.canceled, 1);
    EXPECT_TRUE(dispenser.queue.empty());
    t1->cancelRequest();
    EXPECT_EQ(result1, WaitResultCanceled);
    EXPECT_EQ(ran2, 0);
    EXPECT_EQ(r1.completed + r1.failed + r2.completed + r2.failed, 0);
    EXPECT_EQ(dispenser.inUse, 0u);  // the fiber went back to the pool
}

}  // namespace
