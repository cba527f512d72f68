// Flash system messages: the question the pilot gets, and the answer that comes back as the GUI
// command "flashresponse" through the real GUI commands to the movie's responder.
#include "GuiMan/GuiManFlashHelper.h"
#include "GuiMan/GuiManGuiCommands.h"

#include "NarrowText.h"

#include "AppApi/PixGuiManActionFacilitator.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "World/PixWorld.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Supplies only the id that questions are sent to. A test sets it to 0 to stand for having no
// pilot.
struct Pilot final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser*) override {}
    void removeLocatarUser(PixWobLocatarUser*) override {}
    PiWobAvatar* locatar() override { return nullptr; }
    u64 pilotDoid() override { return doid; }
    u64 doid = 7;
};

struct Question
{
    u64 target;
    std::string text, command, answer, secondAnswer, secondCommand;
    bool two;
    u32 timeout;
};

struct Questions final : PixSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    // The only call that records. The others are swallowed, so the length of the list is the
    // number of questions asked this way.
    void sendGuiCommand(u64 target, const WChar* text, const WChar* command, const WChar* answerText, bool two,
                        u32 timeout, double, const WChar* secondText, const WChar* secondCommand) override
    {
        asked.push_back({target, NarrowText(text), NarrowText(command), NarrowText(answerText),
                         secondText ? NarrowText(secondText) : "", secondCommand ? NarrowText(secondCommand) : "<none>",
                         two, timeout});
    }
    void sendGuiCommandFullQuery(u64, const WChar*, const PoxHttpQuery*, const WChar*, bool, u32, double, int) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle*, DataDrivenFormatter*, u64, u64, int) override {}
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return nullptr; }
    std::vector<Question> asked;
};

// Joins the message's tag and the pressed button: the second button of the message tagged "leave"
// gives "leave 1".
struct Responder final : PixGuiManFlashResponder
{
    void onFlashSystemMessageAnswer(const StringId& tag, const StringId& button) override
    {
        answers.push_back(NarrowText(tag.chars()) + " " + NarrowText(button.chars()));
    }
    std::vector<std::string> answers;
};

// Runs the helper against the real GUI commands, so an answer takes its full way: the test presses
// the command a question carried, the GUI commands handle it, and the helper finds the responder.
// Each test makes its helper as a local variable, so it is gone before the destructor here deletes
// the commands it was given.
class FlashHelperTest : public ::testing::Test
{
protected:
    FlashHelperTest()
    {
        store = NewHashingEnvironment();
        env = store->environment();
        SetWobLocatarDirectory(env, &pilot);
        SetSysMesgSender(env, &questions);
        commands = NewGuiManGuiCommands();
        commands->setEnvironment(env);
        commands->setRunMode(RunModeOperating);
    }
    ~FlashHelperTest() override
    {
        commands->setRunMode(RunModeFrozen);
        commands->deleteMe();
        store->deleteMe();
    }
    // The user presses the button of that command.
    void press(const std::string& command)
    {
        PoxHttpQuery query;
        // Widens character by character, which is right only for ASCII, and the commands pressed
        // here are plain ASCII.
        query.setQueryString(std::u16string(command.begin(), command.end()).c_str());
        // Marked as coming from outside, so the answer has to be accepted with that origin.
        commands->actionFacilitator()->performQueryFrom(&query, GuiCommandOriginOutside);
    }

    PoxHashingEnvironment* store;
    PixEnvironment* env;
    Pilot pilot;
    Questions questions;
    PoxGuiManGuiCommands* commands;
};

// Both buttons carry the message's id and differ only in the button number, 0 for the first and 1
// for the second. An id is used up by its first answer, so the second press finds nothing to
// deliver.
TEST_F(FlashHelperTest, TheAnswerReachesTheResponderOnce)
{
    GuiManFlashHelper flash(env, commands);
    Responder movie;
    flash.showFlashSystemMessage(&movie, u"Leave the game?", u"Yes", u"No", StringId(u"leave"));
    ASSERT_EQ(questions.asked.size(), 1u);
    // This refers into the recorder's list, which may move when another question is added. The
    // checks after the next message therefore go through the list again.
    const Question& q = questions.asked[0];
    EXPECT_EQ(q.target, 7u);
    EXPECT_EQ(q.text, "Leave the game?");
    EXPECT_EQ(q.command, "action=flashresponse&id=0&button=0");
    EXPECT_EQ(q.answer, "Yes");
    EXPECT_TRUE(q.two);
    EXPECT_EQ(q.timeout, 60u);
    EXPECT_EQ(q.secondAnswer, "No");
    EXPECT_EQ(q.secondCommand, "action=flashresponse&id=0&button=1");
    press(q.secondCommand);
    press(q.secondCommand);
    EXPECT_EQ(movie.answers, std::vector<std::string>{"leave 1"});
    // The next message has the next id.
    flash.showFlashSystemMessage(&movie, u"Again?", u"", u"", StringId(u"again"));
    // The id counts on from 0 to 1 even though the first message has been answered, so a late
    // press of an old button cannot answer a newer message. This question has a single button,
    // labelled with the common word for OK, and no second command.
    EXPECT_EQ(questions.asked[1].command, "action=flashresponse&id=1&button=0");
    EXPECT_EQ(questions.asked[1].answer, NarrowText(GuiConstantsCommonWordOk.text()));
    EXPECT_FALSE(questions.asked[1].two);
    EXPECT_EQ(questions.asked[1].secondCommand, "<none>");
}

// With nobody to answer, the command carries no id at all. Pressing it must simply pass without
// effect.
TEST_F(FlashHelperTest, WithoutAResponderTheButtonsStillShowAndAnswerNobody)
{
    GuiManFlashHelper flash(env, commands);
    flash.showFlashSystemMessage(nullptr, u"Note", u"Fine", u"", StringIdNull);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].command, "action=flashresponse&button=0");
    press(questions.asked[0].command);
}

// Cancelling goes by responder: only the messages of "gone" are dropped, and the other message
// keeps its id and still gets its answer, "b 0".
TEST_F(FlashHelperTest, CancelledMessagesAndMessagesWithoutAPilot)
{
    GuiManFlashHelper flash(env, commands);
    Responder gone, staying;
    flash.showFlashSystemMessage(&gone, u"A", u"Yes", u"No", StringId(u"a"));
    flash.showFlashSystemMessage(&staying, u"B", u"Yes", u"No", StringId(u"b"));
    flash.cancelFlashSystemMessages(&gone);
    press(questions.asked[0].command);
    press(questions.asked[1].command);
    EXPECT_TRUE(gone.answers.empty());
    EXPECT_EQ(staying.answers, std::vector<std::string>{"b 0"});
    // Without a pilot there is nobody to ask, so the third message sends no question and the count
    // stays at two.
    pilot.doid = 0;
    flash.showFlashSystemMessage(&staying, u"C", u"Yes", u"No", StringId(u"c"));
    EXPECT_EQ(questions.asked.size(), 2u);
}

} // namespace
