// The zones of an ihost: its address from the name service, then its zone test service's list,
// asked on the task runner.
#include "SecEdit/PoxSectorMapEditServiceFactory.h"

#include "SecTestSupport.h"

#include "AvManAnswerRecorder.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "HeldTnsResolver.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the command directly on a session, without HTTP. The resolver holds each lookup until the
// test answers or fails it, so a test can look at the state between the lookup and the call to the
// zone service.
class IhostZoneInfoTest : public ::testing::Test, public MapFixture
{
protected:
    IhostZoneInfoTest()
    {
        local.serve(&zones);
        factory = NewSectorMapEditServiceFactory();
        factory->setEditFace(map->asEditFace());
        factory->setUpdateFace(map->asUpdateFace());
        env = NewHashingEnvironment();
        // The client factory is put into the environment before the service factory receives that
        // environment.
        SetAvManClientFactory(env->environment(), local.factory);
        factory->setEnvironment(env->environment());
        factory->setTaskRunner(local.fibers);
        factory->setTnsResolver(&tns);
    }
    // The members are destroyed after this body, so the runner and the resolver outlive the
    // factory that was given them.
    ~IhostZoneInfoTest() override
    {
        factory->deleteMe();
        env->deleteMe();
    }
    // Starts the command; the answer may come later.
    void start(const WChar* query, AvManAnswerRecorder* answer)
    {
        // The query object ends with start(), while the answer may come later, so the session has
        // to take what it needs during startRequest(). The recorder, in contrast, must live until
        // the answer arrives.
        PoxHttpQuery q;
        q.setQueryString(query);
        PixAvManSession* s = factory->newAvManSession();
        s->setAuthDoid(42);
        s->setMethod(1);
        s->setCommand(u"ihostzoneinfo");
        s->setQuery(&q);
        s->setRequester(answer);
        s->startRequest();
    }

    LocalServices local;
    FakeAvManService zones{u"zonetestservice"};
    HeldTnsResolver tns;
    PoxSectorMapEditServiceFactory* factory = nullptr;
    PoxHashingEnvironment* env = nullptr;
};

}  // namespace

// Follows both steps. The first settle() ends with one held lookup and no answer; releasing the
// lookup leads to the service call, whose text comes back unchanged.
TEST_F(IhostZoneInfoTest, AsksTheIhostsZoneServiceAndAnswersItsList)
{
    zones.answer = u"<Zones><Zone>12</Zone><Zone>13</Zone></Zones>";
    AvManAnswerRecorder answer;
    start(u"zivoz=3&sobonly=1", &answer);
    local.settle();
    ASSERT_EQ(tns.held.size(), 1u);
    EXPECT_EQ(tns.held[0].kind, u"server");
    // The index from the query becomes part of the looked-up name: zivoz=3 gives "zivoz3:srv".
    EXPECT_EQ(tns.held[0].type, u"zivoz3:srv");
    EXPECT_EQ(answer.answers, 0);
    tns.answer(0, local.address);
    local.settle();
    ASSERT_EQ(zones.calls.size(), 1u);
    EXPECT_EQ(zones.calls[0].command, u"listallzones");
    // The zone service is called as doid 1, not with the 42 that start() sets on the session.
    EXPECT_EQ(zones.calls[0].authDoid, 1u);
    EXPECT_EQ(zones.calls[0].query, u"xml=1&sobonly=1");
    ASSERT_EQ(answer.answers, 1);
    EXPECT_EQ(answer.type, 2);
    EXPECT_EQ(answer.text, "<Zones><Zone>12</Zone><Zone>13</Zone></Zones>");
}

// Breaks each step in turn. A failed lookup must be answered with its text escaped and without a
// call to the zone service; an error from the service must reach the answer too.
TEST_F(IhostZoneInfoTest, AFailedStepIsAnsweredAsTheRunnersFailure)
{
    AvManAnswerRecorder unknown;
    start(u"zivoz=4&activobonly=1", &unknown);
    local.settle();
    tns.fail(0, TnsErrorNotFound, u"no <such> host");
    local.settle();
    ASSERT_EQ(unknown.answers, 1);
    EXPECT_EQ(unknown.type, 2);
    EXPECT_NE(unknown.text.find("<Answer>\n<Result>0</Result>\n<ErrorDetails>"), std::string::npos) << unknown.text;
    EXPECT_NE(unknown.text.find("no &lt;such&gt; host"), std::string::npos) << unknown.text;
    EXPECT_TRUE(zones.calls.empty());

    zones.errorText = u"zone service down";
    AvManAnswerRecorder down;
    start(u"zivoz=4&activobonly=1", &down);
    local.settle();
    // The resolver keeps the first, failed lookup at position 0, so the second command's lookup is
    // number 1.
    tns.answer(1, local.address);
    local.settle();
    ASSERT_EQ(zones.calls.size(), 1u);
    EXPECT_EQ(zones.calls[0].query, u"xml=1&activobonly=1");
    EXPECT_NE(down.text.find("zone service down"), std::string::npos) << down.text;
}

// There is no settle() here, so these answers must come within start() itself. An empty query gets
// the form, while a query without zivoz is an error.
TEST_F(IhostZoneInfoTest, FormAndInvalidIhosts)
{
    AvManAnswerRecorder form;
    start(u"", &form);
    EXPECT_EQ(form.type, 1);
    EXPECT_NE(form.text.find("<input type=text name=zivoz>"), std::string::npos);
    // Covers zero, text, a missing index and 65536, one more than 16 bits can hold.
    for (const WChar* query : {u"zivoz=0", u"zivoz=abc", u"sobonly=1", u"zivoz=65536"}) {
        AvManAnswerRecorder answer;
        start(query, &answer);
        EXPECT_EQ(answer.type, 2);
        EXPECT_EQ(answer.text, "<Answer>\n<Success>0</Success>\n<ErrorDetails>must provide valid ihost index"
                               "</ErrorDetails>\n</Answer>\n")
            << NarrowText(query);
    }
    // The refusals come before any lookup is started.
    EXPECT_TRUE(tns.held.empty());
}
