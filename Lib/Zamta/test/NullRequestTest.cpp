#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "ZamtaRequestApi/Request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string Text(const WChar* t)
{
    return std::u16string(t);
}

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
    TestLogCapture log;
    PixRequester::null()->onRequestComplete();
    EXPECT_TRUE(log.lines.empty());
    PixRequester::null()->onRequestError(42, u"lost");
    ASSERT_EQ(1u, log.lines.size());
    EXPECT_EQ(u"Zamta", log.lines[0].facility);
    EXPECT_EQ(4, log.lines[0].priority);
    EXPECT_EQ(u"NullRequester::onRequestError - Warning: Error message not received by any entity: (42) lost",
              log.lines[0].message);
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
