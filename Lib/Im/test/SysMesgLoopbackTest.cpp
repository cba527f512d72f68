// System messages from the loopback world to the strip and back, over a channel joined in memory:
// the channel side, the messenger's manager and the strip on the offscreen platform together.
#include "ImQt/InfoMessageDisplay.h"

#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "ImSysMesg/ImSysMesgManager.h"
#include "ImWindowTestSupport.h"
#include "LocalServices.h"
#include "LoopbackWorld/LoopbackSysMesgServer.h"
#include "MemoryChannelEnd.h"
#include "SysMesgClient/SysMesgManager1.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs a question from the loopback world to the visible strip and the answer back again. The
// world writes into the server end of a memory transport pair, the client end feeds the channel
// manager, that one hands messages to the messenger, and the messenger shows them on the display;
// answers travel the same way in reverse. Everything shares one local event queue, so a test
// pushes or clicks, calls settle() and only then looks at the result.
constexpr u64 Avatar = 77;

struct Host final : PiImInfoMessageHost
{
    void showInfoMessages() override { shown = true; }
    void hideInfoMessages(bool) override { shown = false; }
    bool shown = false;
};

class SysMesgLoopbackTest : public ::testing::Test
{
protected:
    SysMesgLoopbackTest()
    {
        // Comes before any of the objects below are made.
        FidEnableFidsInThread();
        ImTestApp();
        display = new InfoMessageDisplay;
        display->setInfoMessageHost(&host);
        display->setEventQueue(local.vq.queue());
        // A fixed clock makes the "18:30" in the expected texts exact.
        display->setNow([] { return QTime(18, 30); });
        channel = NewSysMesgManager1();
        channel->setEtpServiceManager(&services);
        messenger.reset(NewImSysMesgManager());
        // The two managers are joined both ways: answers leave through the channel here, and
        // messages come in through setSysMesgHandler() below. Both links exist before the channel
        // starts operating.
        messenger->setAnswerSender(channel->asSysMesgReplySender());
        messenger->setEventQueue(local.vq.queue());
        messenger->setInfoMessageSink(display);
        messenger->setPreferences(&prefs);
        channel->setSysMesgHandler(messenger->receiver());
        channel->setRunMode(RunModeOperating);
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The world knows this connection as avatar 77; a push to another number finds nobody.
        world.connect(Avatar, server->castToPixEtpConnection());
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    ~SysMesgLoopbackTest() override
    {
        // Display and channel go first, then the world lets go of its connection before the two
        // ends are deleted. The pair that joins them comes last.
        display->destroy();
        channel->deleteMe();
        world.disconnect(Avatar);
        client->deleteMe();
        server->deleteMe();
        pair->deleteMe();
    }
    std::string shown() const { return display->textView()->toPlainText().toStdString(); }

    LocalServices local;
    MemoryChannelServices services;
    FakeClientPreferences prefs;
    Host host;
    LoopbackSysMesgServer world;
    InfoMessageDisplay* display = nullptr;
    PoxSysMesgManager1* channel = nullptr;
    std::unique_ptr<PoImSysMesgManager> messenger;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
};

TEST_F(SysMesgLoopbackTest, TheSecondAnswerOfAQuestionReachesTheWorldWithTheMessagesIdentifier)
{
    ASSERT_TRUE(world.push(Avatar, *LoopbackSysMesgServer::Question(u"q-42", u"Meet at the fountain?", {u"Yes", u"No"})));
    local.settle();
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(shown(), "18:30 Meet at the fountain?");
    ASSERT_FALSE(display->answerButton(1)->isHidden());
    EXPECT_EQ(display->answerButton(1)->text(), QStringLiteral("No"));
    EXPECT_TRUE(world.answers.empty());
    // Buttons count from 0, so this is the second answer, "No", and the world receives 1.
    QTest::mouseClick(display->answerButton(1), Qt::LeftButton);
    local.settle();
    ASSERT_EQ(world.answers.size(), 1u);
    const SysMesgMessage& a = *world.answers[0].record;
    EXPECT_EQ(world.answers[0].doid, Avatar);
    EXPECT_EQ(a.type_, SysMesgMessageTypeAnswerFromUser);
    EXPECT_EQ(std::u16string(a.identifier), u"q-42");
    EXPECT_EQ(a.chosenAnswer, 1u);
    EXPECT_EQ(shown(), "18:30 Meet at the fountain? : Response sent: No");
}

TEST_F(SysMesgLoopbackTest, NoticesAreReadAtOnceAndIgnoredQuestionsTimeOut)
{
    // A question without answers is a notice: it needs no click and is answered with 0xFFFC as
    // soon as it has been handled.
    world.push(Avatar, *LoopbackSysMesgServer::Question(u"n-1", u"Server restarts at noon.", {}));
    world.push(Avatar, *LoopbackSysMesgServer::Question(u"q-2", u"Join the race?", {u"Yes"}, 30));
    local.settle();
    // Only the notice has been answered so far; the question is still waiting.
    ASSERT_EQ(world.answers.size(), 1u);
    EXPECT_EQ(std::u16string(world.answers[0].record->identifier), u"n-1");
    EXPECT_EQ(world.answers[0].record->chosenAnswer, 0xFFFCu);
    EXPECT_TRUE(world.answers[0].record->notifyAfterRead);
    // Moves the queue's own clock by the question's 30, so the timeout passes without real waiting
    // and 0xFFFF is sent.
    local.vq.advance(30);
    local.settle();
    ASSERT_EQ(world.answers.size(), 2u);
    EXPECT_EQ(std::u16string(world.answers[1].record->identifier), u"q-2");
    EXPECT_EQ(world.answers[1].record->chosenAnswer, 0xFFFFu);
    EXPECT_EQ(shown(), "18:30 Join the race? : Response sent: User did not respond.");
}

TEST_F(SysMesgLoopbackTest, AnAnswerAfterTheConnectionDroppedBecomesALocalNotice)
{
    world.push(Avatar, *LoopbackSysMesgServer::Question(u"q-3", u"Still there?", {u"Yes"}));
    local.settle();
    // Stops the client end after the question has arrived, so the strip still offers an answer
    // that can no longer be delivered.
    client->setRunMode(RunModeFrozen);
    local.settle();
    display->button0Pushed();
    local.settle();
    EXPECT_TRUE(world.answers.empty());
    EXPECT_EQ(shown(), "18:30 Unable to send reply to server.");
    // Avatar 78 was never connected, so the push reports false.
    EXPECT_FALSE(world.push(Avatar + 1, *LoopbackSysMesgServer::Question(u"x", u"nobody", {})));
}

}  // namespace
