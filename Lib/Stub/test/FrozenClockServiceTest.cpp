// The frozen-clock service over a real frozen clock: the index and the form, advancing the limit
// with the answer held until the clock runs up to it, cancelling while waiting, and its errors.
#include "Stub/FrozenClockService.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "TimeApi/PoxFrozenTimeClock.h"
#include "ZamtaRequestApi/Request.h"

#include "AvManAnswerRecorder.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Text = std::u16string;

class FrozenClockServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock = NewFrozenTimeClock();
        factory.reset(NewFrozenClockServiceFactory(clock->frozenTimeClock()));
    }
    void TearDown() override { clock->deleteMe(); }
    // Starts one session; answers lands in the recorder whenever the session gives it.
    PixAvManSession* start(const Text& command, const Text& query, int method, WideAvManAnswers& answers)
    {
        q.setQueryString(query.c_str());
        PixAvManSession* s = factory->newAvManSession();
        s->setMethod(method);
        s->setCommand(command.c_str());
        s->setQuery(&q);
        s->setRequester(&answers.recorder);
        s->request()->startRequest();
        answers.settle();
        return s;
    }

    PoxFrozenTimeClock* clock = nullptr;
    std::unique_ptr<FrozenClockServiceFactory> factory;
    PoxHttpQuery q;
};

TEST_F(FrozenClockServiceTest, PagesAndErrorsTable)
{
    EXPECT_EQ(Text(factory->description()), u"Frozen clock service");
    const struct {
        Text command, query;
        int method;
        int type;  // 0: an error
        Text text;
    } cases[] = {
        {u"", u"", 1, AvManResultText,
         u"<HTML><ul>\n<li><A HREF=/frozentimeclock/advance>Advance time</A>\n</ul></HTML>\n"},
        {u"advance", u"", 1, AvManResultText,
         u"<html>\n  <form method=get action=/frozentimeclock/advance>\n    seconds?  <input name=advancement><BR>\n"
         u"    <input type=submit value=Submit>\n  </form>\n</html>\n"},
        {u"advance", u"seconds=2", 1, AvManResultXml, u"<Error>Missing advancement key</Error\n"},
        {u"advance", u"advancement=soon", 1, AvManResultXml, u"<Error>Missing advancement key</Error\n"},
        {u"rewind", u"advancement=1", 1, 0, u"bad command"},
        {u"advance", u"advancement=1", 3, 0, u"bad method"},
        {u"rewind", u"", 2, 0, u"bad method"},
    };
    for (const auto& c : cases) {
        WideAvManAnswers answers;
        start(c.command, c.query, c.method, answers);
        const std::string label(c.command.begin(), c.command.end());
        ASSERT_EQ(answers.recorder.answers, 1) << label;
        if (c.type == 0) {
            EXPECT_EQ(answers.error, c.text) << label;
            EXPECT_EQ(answers.errorCode, -1) << label;
        } else {
            EXPECT_EQ(answers.page, c.text) << label;
            EXPECT_EQ(answers.type, c.type) << label;
        }
    }
    EXPECT_DOUBLE_EQ(clock->timeLimit(), 100.0);
}

TEST_F(FrozenClockServiceTest, AdvanceAnswersOnceTheClockHasRunUpToTheNewLimit)
{
    WideAvManAnswers answers;
    start(u"advance", u"advancement=2.5", 1, answers);
    EXPECT_DOUBLE_EQ(clock->timeLimit(), 102.5);
    EXPECT_EQ(answers.recorder.answers, 0);
    clock->sleep(2.4);
    answers.settle();
    EXPECT_EQ(answers.recorder.answers, 0);
    clock->sleep(0.2);
    answers.settle();
    ASSERT_EQ(answers.recorder.answers, 1);
    EXPECT_EQ(answers.type, AvManResultXml);
    EXPECT_EQ(answers.page, u"<Success>1\n</Success>\n");
}

TEST_F(FrozenClockServiceTest, ASessionCancelledWhileWaitingIsForgottenByTheClock)
{
    WideAvManAnswers answers;
    PixAvManSession* s = start(u"advance", u"advancement=1", 1, answers);
    s->request()->cancelRequest();
    clock->sleep(5.0);
    answers.settle();
    EXPECT_EQ(answers.recorder.answers, 0);
    EXPECT_DOUBLE_EQ(clock->timeLimit(), 101.0);
}

}  // namespace
