// The edprop setter: its body and query, own attempts with their bounded retry, the 24-edprop
// table, and the reliable path.
#include "DobRepositoryCommon/PoxEdPropSetter.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 555000123;

// A reliable maker whose requests wait for the test to end them.
class HeldReliableMaker final : public PixReliableRequestMaker
{
public:
    struct Call
    {
        std::u16string service, command, query;
        std::string body;  // UTF-16 code units narrowed
        u64 doid = 0;
    };
    class Task final : public PixTaskRequest
    {
    public:
        void startRequest() override { started = true; }
        void cancelRequest() override { delete this; }
        void setRequester(PixRequester* r) override { requester = r; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"HeldReliable");
            return buffer.text();
        }
        void complete()
        {
            PixRequester* r = requester;
            delete this;
            r->onRequestComplete();
        }
        void fail(int code, const WChar* text)
        {
            PixRequester* r = requester;
            delete this;
            r->onRequestError(code, text);
        }
        PixRequester* requester = nullptr;
        bool started = false;
    };

    PixTaskRequest* newReliableServiceRequest(const WChar* service, const WChar* command, PoTbufChain* body,
                                              const PoxHttpQuery* query, u64 doid) override
    {
        calls.push_back({service, command, query->queryString(), Utf16ChainText(body), doid});
        TbufChainDelete(body, TBUF_HERE);
        FidSystemScope system;
        task = new Task;
        return task;
    }
    std::vector<Call> calls;
    Task* task = nullptr;
};

class EdPropSetterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        local.serve(&repository);
        local.homeHere({kDoid});
    }
    PoxEdPropSetter* newSetter()
    {
        PoxEdPropSetter* setter = NewEdPropSetter();
        setter->setClientFactory(local.factory);
        setter->setEventQueue(local.vq.queue());
        setter->setDoid(kDoid);
        return setter;
    }
    // Moves the virtual clock on and lets what fell due run.
    void wait(double seconds)
    {
        local.vq.advance(seconds);
        local.settle();
    }

    LocalServices local;
    FakeAvManService repository{u"dobRepository"};
    TestLogCapture log{u"EdPropSetter"};
};

}  // namespace

TEST_F(EdPropSetterTest, BodyEscapesTextsAndQueryCarriesTheFlags)
{
    repository.answer = u"<Answer><Success>1</Success></Answer>";
    const struct {
        bool ignoreHardErrors;
        const char16_t* query;
    } cases[] = {{false, u"doid=555000123"}, {true, u"doid=555000123&ignorehard" u"errors=true"}};
    for (const auto& c : cases) {
        repository.calls.clear();
        PoxEdPropSetter* setter = newSetter();
        EXPECT_TRUE(setter->addEdProp(u"objectName", u"S", u"a<b & c"));
        EXPECT_TRUE(setter->addEdProp(u"/sub/count", u"I", u"7"));
        setter->setIgnoreHardErrors(c.ignoreHardErrors);
        setter->go();
        local.settle();
        ASSERT_EQ(repository.calls.size(), 1u);
        const FakeServiceCall& call = repository.calls[0];
        EXPECT_EQ(call.command, u"setEdprops");
        EXPECT_EQ(call.authDoid, 1u);
        EXPECT_EQ(call.query, c.query);
        EXPECT_EQ(call.body, "<edprops><WAVP><WA>objectName</><WAT>S</><WV>a&lt;b &amp; c</></>"
                             "<WAVP><WA>/sub/count</><WAT>I</><WV>7</></></>");
    }
}

TEST_F(EdPropSetterTest, SixFailedAttemptsFourSecondsApartThenGivingUp)
{
    repository.errorText = u"unreachable";
    PoxEdPropSetter* setter = newSetter();
    setter->addEdProp(u"objectName", u"S", u"Lamp");
    setter->go();
    local.settle();
    EXPECT_EQ(repository.calls.size(), 1u);
    for (size_t attempt = 2; attempt <= 6; ++attempt) {
        wait(3.9);
        EXPECT_EQ(repository.calls.size(), attempt - 1);
        wait(0.1);
        EXPECT_EQ(repository.calls.size(), attempt);
    }
    EXPECT_TRUE(log.has(u"EdPropSetter::retry - giving up setting EdProp for Doid: 555000123."));
    wait(100);
    EXPECT_EQ(repository.calls.size(), 6u);
}

TEST_F(EdPropSetterTest, ExplicitZeroSuccessRetriesOtherAnswersEnd)
{
    const struct {
        const char16_t* firstAnswer;
        const char16_t* firstError;
        const char16_t* secondAnswer;
        size_t requests;
    } cases[] = {
        // A failure, then success: two requests.
        {u"<Answer><Success>0</Success></Answer>", u"", u"<Answer><Success>1</Success></Answer>", 2},
        {u"", u"timed out", u"<Success>1</Success>", 2},
        {u"<Success>0</Success>", u"", u"<Answer><Success>1</Success></Answer>", 2},
        // No "Success" at all counts as success.
        {u"<Answer><Result>done</Result></Answer>", u"", u"", 1},
        {u"<Answer><Success>3</Success></Answer>", u"", u"", 1},
    };
    for (const auto& c : cases) {
        repository.calls.clear();
        repository.answer = c.firstAnswer;
        repository.errorText = c.firstError;
        PoxEdPropSetter* setter = newSetter();
        setter->addEdProp(u"objectName", u"S", u"Lamp");
        setter->go();
        local.settle();
        repository.answer = c.secondAnswer;
        repository.errorText.clear();
        wait(4.0);
        wait(60.0);
        EXPECT_EQ(repository.calls.size(), c.requests) << NarrowText(c.firstAnswer) << NarrowText(c.firstError);
    }
    EXPECT_FALSE(log.contains(u"giving up"));
}

TEST_F(EdPropSetterTest, TheTwentyFifthEdpropIsRefused)
{
    repository.answer = u"<Answer><Success>1</Success></Answer>";
    PoxEdPropSetter* setter = newSetter();
    for (u32 i = 0; i < PoxEdPropSetter::MaxEdprops; ++i)
        EXPECT_TRUE(setter->addEdProp(u"p", u"I", u"1"));
    EXPECT_FALSE(setter->addEdProp(u"extra", u"I", u"2"));
    EXPECT_TRUE(log.contains(u"refused path:extra"));
    setter->go();
    local.settle();
    ASSERT_EQ(repository.calls.size(), 1u);
    const std::string& body = repository.calls[0].body;
    size_t wavps = 0;
    for (size_t at = body.find("<WAVP>"); at != std::string::npos; at = body.find("<WAVP>", at + 1))
        ++wavps;
    EXPECT_EQ(wavps, PoxEdPropSetter::MaxEdprops);
    EXPECT_EQ(body.find("extra"), std::string::npos);
}

TEST_F(EdPropSetterTest, ReliablePathSendsOnceAndNeverRetries)
{
    for (bool fails : {false, true}) {
        log.clear();
        HeldReliableMaker maker;
        PoxEdPropSetter* setter = newSetter();
        setter->setReliableRequestMaker(&maker);
        setter->addEdProp(u"objectName", u"S", u"x&y");
        setter->go();
        ASSERT_EQ(maker.calls.size(), 1u);
        EXPECT_EQ(maker.calls[0].service, u"dobRepository");
        EXPECT_EQ(maker.calls[0].command, u"setEdprops");
        EXPECT_EQ(maker.calls[0].query, u"doid=555000123");
        EXPECT_EQ(maker.calls[0].doid, kDoid);
        // Left as UCS-2 for the maker.
        EXPECT_EQ(maker.calls[0].body, "<edprops><WAVP><WA>objectName</><WAT>S</><WV>x&amp;y</></></>");
        ASSERT_TRUE(maker.task->started);
        if (fails)
            maker.task->fail(7, u"queue full");
        else
            maker.task->complete();
        wait(60);
        EXPECT_EQ(maker.calls.size(), 1u);
        EXPECT_TRUE(repository.calls.empty());
        if (fails)
            EXPECT_TRUE(log.contains(u"errorCode: 7, errorMessage: queue full"));
        else
            EXPECT_TRUE(log.contains(u"EdPropSetter::onRequestComplete"));
    }
}

TEST_F(EdPropSetterTest, AnUnstartedSetterCanBeDeleted)
{
    PoxEdPropSetter* setter = newSetter();
    setter->addEdProp(u"objectName", u"S", u"Lamp");
    setter->deleteMe();
    local.settle();
    EXPECT_TRUE(repository.calls.empty());
}
