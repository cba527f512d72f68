// The information strip on the offscreen platform: notices and questions, the answer buttons and
// notes, the arrows, hiding 30 s after the newest message on a virtual clock, closing, plain text,
// and goldens of a notice and of a two-answer question.
#include "ImQt/InfoMessageDisplay.h"

#include "AccCommon/WireText.h"
#include "ImGolden.h"
#include "ImQt/CustomButton.h"
#include "ImWindowTestSupport.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "VirtualQueue.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the strip through its public calls and simulated clicks, then compares the displayed
// text, the visible answer labels and the counts kept by recording stubs. Messages are built from
// copied wide strings, so literals can be passed freely; notices go straight to doInfoMessage,
// while questions go through the fixture's ask, which starts a request that a Requester listens
// to. Host collects show and hide reports in order. Time stands still at 09:05 for the prefixes,
// and the hide timer runs on a queue that moves when a test advances it.
SysMesgMessage* Message(const WChar* text, std::vector<const WChar*> answers = {}, const WChar* id = u"m")
{
    auto* m = new SysMesgMessage;
    m->type_ = SysMesgMessageTypeInformation;
    m->identifier = WireCopyText(id);
    m->text = WireCopyText(text);
    for (size_t i = 0; i < answers.size(); ++i)
        m->possibleResponses[i] = answers[i] != nullptr ? WireCopyText(answers[i]) : nullptr;
    return m;
}

// Logs the strip's requests as strings, so that one comparison checks both their number and their
// order. A timed hide reads "hide" and one by the close button "hide user".
struct Host final : PiImInfoMessageHost
{
    void showInfoMessages() override { events.push_back("show"); }
    void hideInfoMessages(bool byUser) override { events.push_back(byUser ? "hide user" : "hide"); }
    std::vector<std::string> events;
};

// Counts the two outcomes separately, because answering must raise completed, losing the strip
// must raise errors, and cancelling must raise neither.
struct Requester final : PixRequester
{
    void onRequestComplete() override { ++completed; }
    void onRequestError(int, const WChar*) override { ++errors; }
    int completed = 0;
    int errors = 0;
};

class InfoMessageDisplayTest : public ::testing::Test
{
protected:
    // The member initialisers have run by now, so the application exists before this first widget
    // is made. The fixed clock keeps "09:05 " in the expected texts and the fixed size keeps the
    // golden images repeatable.
    InfoMessageDisplayTest()
    {
        display = new InfoMessageDisplay;
        display->setInfoMessageHost(&host);
        display->setEventQueue(vq.queue());
        display->setNow([] { return QTime(9, 5); });
        display->resize(300, InfoMessageDisplayMaxHeight);
    }
    // Runs before the members are destroyed, so the host, the queue and the requesters are still
    // alive while the strip reports its open questions.
    ~InfoMessageDisplayTest() override { display->destroy(); }
    // A started question; its handler stays the display's.
    PiImInfoMessageResponse* ask(SysMesgMessage* m, Requester* r)
    {
        // The message is freed when this function returns, so the handler and the strip must not
        // rely on it afterwards.
        std::unique_ptr<SysMesgMessage> owned(m);
        PiImInfoMessageResponse* h = display->getResponseHandler(m);
        // The requester is set before the start, so no report of the request can come without a
        // listener.
        h->taskRequest()->setRequester(r);
        h->taskRequest()->startRequest();
        return h;
    }
    // Requesters live as long as the fixture: a question still open when the strip goes tells its own.
    Requester& keep() { return requesters.emplace_back(); }
    std::string shown() const { return display->textView()->toPlainText().toStdString(); }
    std::string buttons() const
    {
        std::string out;
        // isHidden is asked rather than isVisible, since most tests never show the strip and a
        // child of an unshown parent is not visible even when it is meant to appear. Two usable
        // buttons give "Yes|No".
        for (int i = 0; i < 3; ++i)
            if (!display->answerButton(i)->isHidden())
                out += (out.empty() ? "" : "|") + display->answerButton(i)->text().toStdString();
        return out;
    }

    // Declared first so that it is initialised first; the comma expression makes the application
    // for its effect and stores true.
    bool appMade = (ImTestApp(), true);
    VirtualQueue vq;
    Host host;
    // A deque keeps references to its elements valid when emplace_back adds more, which the
    // references from keep() and the pointers held by requests depend on.
    std::deque<Requester> requesters;
    InfoMessageDisplay* display = nullptr;
};

TEST_F(InfoMessageDisplayTest, NoticesShowWithTheirTimeAndTheStripHidesThirtySecondsAfterTheNewest)
{
    EXPECT_EQ(display->maximumHeight(), 61);
    EXPECT_EQ(InfoMessageTimePrefix(QTime(7, 3)), QStringLiteral("07:03 "));
    display->doInfoMessage(Message(u"Welcome back"));
    EXPECT_EQ(shown(), "09:05 Welcome back");
    EXPECT_EQ(buttons(), "");
    EXPECT_EQ(host.events, (std::vector<std::string>{"show"}));
    vq.advance(10);
    display->doInfoMessage(Message(u"Second"));
    // This is 39 s after the first notice but 29 s after the second, so a timer not restarted by
    // the second would already have hidden the strip. One more second completes its 30.
    vq.advance(29);
    EXPECT_EQ(host.events, (std::vector<std::string>{"show", "show"}));
    vq.advance(1);
    EXPECT_EQ(host.events, (std::vector<std::string>{"show", "show", "hide"}));
    QTest::mouseClick(display->closeButton(), Qt::LeftButton);
    EXPECT_EQ(host.events.back(), "hide user");
}

TEST_F(InfoMessageDisplayTest, TextsFromTheServerAreShownLiterally)
{
    display->doInfoMessage(Message(u"<b>bold</b> &amp; <a href=\"x\">link</a>"));
    // Parsed as markup, the plain text would lose its tags and turn &amp; into &, so equality with
    // the input shows that nothing was interpreted.
    EXPECT_EQ(shown(), "09:05 <b>bold</b> &amp; <a href=\"x\">link</a>");
    EXPECT_FALSE(display->textView()->toHtml().contains(QStringLiteral("<b>bold</b>")));
}

TEST_F(InfoMessageDisplayTest, AnswerButtonsFollowTheLabelsUpToTheFirstEmptyOne)
{
    struct Case
    {
        std::vector<const WChar*> answers;
        const char* buttons;
    };
    // The last two rows put an empty and a null label in the middle: "Later" must stay away
    // although it has text, because the first gap ends the list.
    const Case cases[] = {
        {{u"OK"}, "OK"},
        {{u"Yes", u"No", u"Later"}, "Yes|No|Later"},
        {{u"Yes", u"", u"Later"}, "Yes"},
        {{u"Yes", nullptr, u"Later"}, "Yes"},
    };
    for (const Case& c : cases) {
        Requester& r = keep();
        // Earlier rows' questions stay open, so the labels read next belong to the newest one.
        ask(Message(u"Question", c.answers), &r);
        EXPECT_EQ(buttons(), c.buttons);
    }
}

TEST_F(InfoMessageDisplayTest, AnsweringNotesTheAnswerAndTellsTheRequesterOnce)
{
    Requester& r = keep();
    PiImInfoMessageResponse* h = ask(Message(u"Join the party?", {u"Yes", u"No"}), &r);
    EXPECT_EQ(h->responseKind(), 8);
    // -1 stands for no answer yet, a zero-based button index for a given one, and -2 for a
    // cancelled question, as checked below.
    EXPECT_EQ(h->chosenAnswer(), -1);
    QTest::mouseClick(display->answerButton(1), Qt::LeftButton);
    EXPECT_EQ(r.completed, 1);
    EXPECT_EQ(h->chosenAnswer(), 1);
    EXPECT_EQ(shown(), "09:05 Join the party? : Response sent: No");
    EXPECT_EQ(std::u16string(h->responseText()), u"09:05 Join the party? : Response sent: No");
    EXPECT_EQ(buttons(), "");
    // Called directly because the button is hidden by now; a late push must not complete the
    // request a second time.
    display->button0Pushed();
    EXPECT_EQ(r.completed, 1);

    Requester& later = keep();
    PiImInfoMessageResponse* g = ask(Message(u"Still there?", {u"Yes"}), &later);
    g->taskRequest()->cancelRequest();
    EXPECT_EQ(shown(), "09:05 Still there? : Response sent: User did not respond.");
    EXPECT_EQ(g->chosenAnswer(), -2);
    // Both counts only rise, so a zero sum means that neither callback came.
    EXPECT_EQ(later.completed + later.errors, 0);
    EXPECT_EQ(buttons(), "");
}

TEST_F(InfoMessageDisplayTest, QuestionsWithTheSameIdentifierKeepTheirOwnNotes)
{
    Requester& a = keep();
    Requester& b = keep();
    // Both identifiers are empty, so a note looked up by identifier could land on the wrong
    // question. Answering the older one must leave the newer one's text and button as they were.
    ask(Message(u"First?", {u"Yes"}, u""), &a);
    ask(Message(u"Second?", {u"Yes"}, u""), &b);
    display->showPreviousMessage();
    QTest::mouseClick(display->answerButton(0), Qt::LeftButton);
    EXPECT_EQ(a.completed, 1);
    EXPECT_EQ(shown(), "09:05 First? : Response sent: Yes");
    display->showNextMessage();
    EXPECT_EQ(shown(), "09:05 Second?");
    EXPECT_EQ(buttons(), "Yes");
}

TEST_F(InfoMessageDisplayTest, ArrowsStepThroughOlderAndNewerMessages)
{
    display->doInfoMessage(Message(u"one"));
    EXPECT_FALSE(display->upArrow()->isEnabled());
    EXPECT_FALSE(display->downArrow()->isEnabled());
    display->doInfoMessage(Message(u"two"));
    display->doInfoMessage(Message(u"three"));
    EXPECT_FALSE(display->upArrow()->isEnabled());
    EXPECT_TRUE(display->downArrow()->isEnabled());
    // Down leads to older messages and up to newer ones, and an arrow is disabled at its end of
    // the list. A new message brings the view back to the newest.
    QTest::mouseClick(display->downArrow(), Qt::LeftButton);
    EXPECT_EQ(shown(), "09:05 two");
    EXPECT_TRUE(display->upArrow()->isEnabled());
    EXPECT_TRUE(display->downArrow()->isEnabled());
    display->showPreviousMessage();
    // The first call already reached "one", so this second one checks that stepping past the
    // oldest message changes nothing.
    display->showPreviousMessage();
    EXPECT_EQ(shown(), "09:05 one");
    EXPECT_FALSE(display->downArrow()->isEnabled());
    QTest::mouseClick(display->upArrow(), Qt::LeftButton);
    EXPECT_EQ(shown(), "09:05 two");
}

TEST_F(InfoMessageDisplayTest, AWaitingQuestionIsGivenUpWithAnErrorWhenTheStripGoes)
{
    Requester& r = keep();
    ask(Message(u"Waiting?", {u"Yes"}), &r);
    display->destroy();
    // The fixture's destructor calls destroy() on this pointer, so it needs a live strip in place
    // of the one just given up.
    display = new InfoMessageDisplay;
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.completed, 0);
}

TEST_F(InfoMessageDisplayTest, ANoticeAndAQuestionLookAsTheGoldensShow)
{
    display->setFont(GoldenFont());
    display->doInfoMessage(Message(u"Your club meets tonight at eight."));
    display->show();
    EXPECT_EQ(CompareWithGolden(display->grab().toImage(), "info_message_notice"), "");
    Requester& r = keep();
    // The notice is still in the list, so this image also contains the state of the arrows with an
    // older message to go back to.
    ask(Message(u"Ann invites you to her zone.", {u"Accept", u"Decline"}), &r);
    EXPECT_EQ(CompareWithGolden(display->grab().toImage(), "info_message_question"), "");
}

}  // namespace
