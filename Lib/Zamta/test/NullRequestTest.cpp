#include "Log/Log.h"
#include "Zamta/Request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Text(const WChar* t)
{
    return std::u16string(t);
}

struct Capture : PixLogCapture
{
    Capture() { previous = LogSetCapture(this); }
    ~Capture() { LogSetCapture(previous); }
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        facilities.push_back(Text(facility));
        priorities.push_back(priority);
        messages.push_back(Text(message));
    }
    PixLogCapture* previous;
    std::vector<std::u16string> facilities;
    std::vector<int> priorities;
    std::vector<std::u16string> messages;
};

struct CountingRequester : PixRequester
{
    void onRequestComplete() override { ++completes; }
    void onRequestError(int, const WChar*) override { ++errors; }
    int completes = 0;
    int errors = 0;
};

TEST(NullObjects, AreSharedInstances)
{
    EXPECT_NE(nullptr, PixRequester::null());
    EXPECT_EQ(PixRequester::null(), PixRequester::null());
    EXPECT_EQ(PixTaskRequest::null(), PixTaskRequest::null());
    EXPECT_EQ(PixTaskRequestAdapter::null(), PixTaskRequestAdapter::null());
}

TEST(NullObjects, RequesterLogsUnreceivedErrors)
{
    Capture log;
    PixRequester::null()->onRequestComplete();
    EXPECT_TRUE(log.messages.empty());
    PixRequester::null()->onRequestError(42, u"lost");
    ASSERT_EQ(1u, log.messages.size());
    EXPECT_EQ(u"Zamta", log.facilities[0]);
    EXPECT_EQ(4, log.priorities[0]);
    EXPECT_EQ(u"NullRequester::onRequestError - Warning: Error message not received by any entity: (42) lost",
              log.messages[0]);
}

TEST(NullObjects, TaskRequestCompletesAtOnceThenDoesNothing)
{
    PixTaskRequest* request = PixTaskRequest::null();
    CountingRequester requester;
    request->setRequester(&requester);
    request->startRequest();
    EXPECT_EQ(1, requester.completes);
    request->startRequest();  // no new requester: nothing
    EXPECT_EQ(1, requester.completes);
    EXPECT_EQ(0, requester.errors);
}

TEST(NullObjects, TaskRequestCancelClearsRequester)
{
    PixTaskRequest* request = PixTaskRequest::null();
    CountingRequester requester;
    request->setRequester(&requester);
    request->cancelRequest();
    request->startRequest();
    EXPECT_EQ(0, requester.completes);
}

TEST(NullObjects, TaskRequestName)
{
    Name buffer;
    const WChar* name = PixTaskRequest::null()->name(buffer);
    EXPECT_EQ(buffer.text(), name);
    EXPECT_EQ(u"NullTaskRequest", Text(name));
}

TEST(NullObjects, AdapterReturnsRequestUnchanged)
{
    PixTaskRequestAdapter* adapter = PixTaskRequestAdapter::null();
    PixTaskRequest* request = PixTaskRequest::null();
    EXPECT_EQ(request, adapter->adaptTaskRequest(request));
    EXPECT_EQ(nullptr, adapter->adaptTaskRequest(nullptr));
    adapter->deleteMe();  // does nothing: still usable
    EXPECT_EQ(request, PixTaskRequestAdapter::null()->adaptTaskRequest(request));
}

}  // namespace
