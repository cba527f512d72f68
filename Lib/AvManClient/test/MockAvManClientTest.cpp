/*
 * Checks a mock service client that hands one prepared XML answer to its XML user at the first
 * start and only notes a cancel. The recording user copies what it needs from the answer during
 * the callback, and the tests read those copies after the request has let the answer go.
 */
#include "AvManClient/MockAvManClient.h"

#include "Tbuf/PiTbufBlock.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what each result looked like while the request still held it.
struct RecordingXmlUser final : PixAvManClientXmlUser
{
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override
    {
        requests.push_back(request);
        // A null root is recorded as "(none)" with 0 children, so the three vectors stay equally
        // long and share one index.
        tags.push_back(root != nullptr ? root->tag() : u"(none)");
        children.push_back(root != nullptr ? root->numChildren() : 0);
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override { errors.push_back(text); }

    std::vector<PixRequest*> requests;
    std::vector<std::u16string> tags;
    std::vector<u32> children;
    std::vector<std::u16string> errors;
};

// Builds Answer with the single child Result holding 1, which is why the tests expect a child
// count of 1. The mock it is passed to releases it.
PoXmlElement* Answer()
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"Answer");
    NewXmlElement(root, u"Result", u"%d", 1);
    return root;
}

TEST(MockAvManClientTest, HandsItsAnswerToTheXmlUserOnce)
{
    RecordingXmlUser user;
    MockAvManClient request(Answer());
    request.setXmlUser(&user);
    request.avManClientRequest()->startRequest();
    request.avManClientTaskRequest()->startRequest();  // the answer is gone: nothing more

    ASSERT_EQ(user.tags.size(), 1u);
    EXPECT_EQ(user.tags[0], u"Answer");
    EXPECT_EQ(user.children[0], 1u);
    // The callback must name the service request even though the client can also be started
    // through its task request.
    EXPECT_EQ(user.requests[0], request.avManClientRequest());
    EXPECT_TRUE(user.errors.empty());
    EXPECT_FALSE(request.cancelRequestCalled());
}

TEST(MockAvManClientTest, CancelOnlyRecordsTheCall)
{
    RecordingXmlUser user;
    MockAvManClient request(Answer());
    request.setXmlUser(&user);
    request.avManClientRequest()->cancelRequest();
    EXPECT_TRUE(request.cancelRequestCalled());
    EXPECT_TRUE(user.tags.empty());

    // Still startable after a cancel.
    request.avManClientRequest()->startRequest();
    EXPECT_EQ(user.tags.size(), 1u);
}

TEST(MockAvManClientTest, WithoutAnXmlUserTheAnswerIsStillReleased)
{
    // Under the sanitizer build a leak or double release here fails the test.
    MockAvManClient started(Answer());
    started.avManClientRequest()->startRequest();
    MockAvManClient neverStarted(Answer());
    neverStarted.httpQuery()->setValue(u"k", u"v", true);
    EXPECT_EQ(std::u16string(neverStarted.httpQuery()->value(u"k")), u"v");
}

}  // namespace
