// A chat with the application's local-world factory: its window runs the conversation's own
// local world; the text source speaks until the user's avatar is in that world, then the
// world's chat system does, and lines typed on either side reach a text-only peer and back.
#include "Im/ImChat.h"

#include "Acc/AccManager.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Env/PoxHashingEnvironment.h"
#include "ImLocalWorld/ImChatLocalWorld.h"
#include "ImLocalWorld/SimInABox.h"
#include "ImQt/ChatHistoryWidget.h"
#include "ImQt/ImChatWindow.h"
#include "ImTransport/ImTextChatSource.h"
#include "PhysEnv/PhysEnv1.h"
#include "ZamtaCore/StringId.h"

#include "ChattingTestAvatar.h"
#include "ImWindowTestSupport.h"
#include "LoopbackConversationEnd.h"
#include "MemFileSystem.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "PhysEnvDouble.h"
#include "TrackedTestAvatar.h"
#include "VirtualQueue.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The worlds the factory made, newest last.
std::vector<PixImChatLocalWorld*>& MadeWorlds()
{
    static std::vector<PixImChatLocalWorld*> worlds;
    return worlds;
}

PixImChatLocalWorld* RecordingWorldFactory()
{
    MadeWorlds().push_back(NewImChatLocalWorld());
    return MadeWorlds().back();
}

struct Conversation final : ImPluginConversation
{
    void setListener(PixImConversationListener*) override {}
    ImPluginSession* session() override { return nullptr; }
    ImCpid cpid() override { return 3; }
    const char* originatorName() override { return "Me"; }
    int memberCount() override { return 2; }
    const char* member(int n) override { return n == 0 ? "Me" : n == 1 ? "Bob" : nullptr; }
    void destroy() override {}
};

struct History final : PiChatHistorySink
{
    void participantEntered(u64) override {}
    void participantLeft(u64) override {}
    void setParticipantColour(u64, u32) override {}
    void messageReceived(u64 d, const WChar* t) override { lines.push_back(std::to_string(d) + ": " + NarrowText(t)); }
    Strings lines;
};

class ImChatWorldTest : public ::testing::Test
{
protected:
    ImChatWorldTest()
    {
        MadeWorlds().clear();
        mine.peer = &theirs;
        theirs.peer = &mine;
        henv = NewHashingEnvironment();
        henv->environment()->setVariable(GetStringId(PhysEnvEnvName), static_cast<PixPhysEnv*>(&physEnv));
        resources.putFile(u"/resources/filter/system.txt", "darn\n");
        chat = makeChat();
        world = MadeWorlds().empty() ? nullptr : MadeWorlds().back();
        window = findWindow();
        peer.setTransport(&theirs);
        peer.setHistorySink(&peerHistory);
    }
    ~ImChatWorldTest() override
    {
        peer.setTransport(nullptr);
        chat->setTransport(nullptr);
        chat->deleteMe();
        henv->deleteMe();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    PixImChat* makeChat()
    {
        PoxHashingEnvironment* child = henv->clone();
        if (child->runMode() != RunModeOperating)
            child->setRunMode(RunModeOperating);
        ImChatServices services;
        services.eventQueue = vq.queue();
        services.resourcesFileSystem = &resources;
        services.localFileSystem = &local;
        services.localWorldFactory = &RecordingWorldFactory;
        PixImChat* made = NewImChat();
        made->setEnvironment(child);
        made->setServices(services);
        made->setPluginConversation(&conversation);
        made->setPilotDoid(10);
        made->setOperating();
        made->setCpid(3);
        made->setTransport(&mine);
        made->conversation()->begin(10);
        return made;
    }
    static ImChatWindow* findWindow()
    {
        ImChatWindow* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ImChatWindow*>(w); c != nullptr && c->property("taken").isNull())
                found = c;
        if (found != nullptr)
            found->setProperty("taken", true);
        return found;
    }
    static void type(PiUiEventSink* sink, const std::u16string& keys)
    {
        for (char16_t c : keys) {
            UiEvent e;
            e.type = UiEventTypeCharacter;
            e.value1 = c;
            sink->onUiEvent(e);
        }
    }
    // Keys typed into the chat window's view.
    void typeInWindow(const std::u16string& keys) { type(window->view()->uiEventSink(), keys); }
    PoxAccManager* chatSystem() { return static_cast<PoxAccManager*>(world->simulation()->services()->accManager()); }
    QString windowHistory() { return window->history()->toPlainText(); }
    // Runs the world's next step.
    void step() { vq.advance(world->simulation()->nextStepTime() - vq.clock.time()); }

    bool appMade = (ImTestApp(), true);
    VirtualQueue vq{1000.0};
    PhysEnvDouble physEnv;
    MemFileSystem resources;
    MemFileSystem local;
    PoxHashingEnvironment* henv = nullptr;
    Conversation conversation;
    LoopbackConversationEnd mine{10};
    LoopbackConversationEnd theirs{20};
    ImTextChatSource peer{20, vq.queue()};
    History peerHistory;
    // The user's avatar and its body as the chat system's tracker sees it.
    ObjectInOwnDomain<ChattingTestAvatar> avatar{10};
    TrackedTestAvatar body{10};
    PixImChat* chat = nullptr;
    PixImChatLocalWorld* world = nullptr;
    ImChatWindow* window = nullptr;
};

TEST_F(ImChatWorldTest, TheWindowRunsTheConversationsOwnWorld)
{
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(MadeWorlds().size(), 1u);
    ASSERT_NE(world->simulation(), nullptr);
    EXPECT_EQ(world->simulation()->runMode(), RunModeOperating);
    EXPECT_EQ(world->simulation()->services()->pilotDoid(), 10u);
    // The scene began: the world's chat system operates.
    EXPECT_EQ(chatSystem()->runMode(), RunModeOperating);
    for (int i = 0; i < 15; ++i)
        vq.advance(1.0 / 30.0);
    EXPECT_GE(world->simulation()->stepCount(), 14);
    // A second conversation has a world of its own.
    PixImChat* other = makeChat();
    EXPECT_EQ(MadeWorlds().size(), 2u);
    EXPECT_NE(MadeWorlds()[1]->simulation(), world->simulation());
    other->deleteMe();
}

TEST_F(ImChatWorldTest, UntilTheUsersAvatarIsInTheWorldTheTextSourceSpeaks)
{
    ASSERT_NE(window, nullptr);
    type(peer.inputEventSink(), u"hello\r");
    EXPECT_TRUE(windowHistory().contains(QStringLiteral("hello"))) << windowHistory().toStdString();
    typeInWindow(u"hi bob\r");
    // The peer shows its own line, then the window's.
    EXPECT_EQ(peerHistory.lines, (Strings{"20: hello", "10: hi bob"}));
}

TEST_F(ImChatWorldTest, WithTheUsersAvatarInTheWorldItsChatSystemSpeaksAndAfterwardsTheTextSourceAgain)
{
    ASSERT_NE(window, nullptr);
    // The host maps the user's avatar; the chat system's tracker follows its body.
    world->simulation()->onDoidDiraMappingChanged(10, avatar.object);
    chatSystem()->accManager()->accAvatarTracker()->addAvatar(&body);
    step();
    typeInWindow(u"see you\r");
    EXPECT_TRUE(peerHistory.lines.empty());
    step();
    EXPECT_EQ(peerHistory.lines, (Strings{"10: see you"}));
    // The avatar goes: the text source speaks again, over the same conversation.
    world->simulation()->onDoidDiraMappingChanged(10, nullptr);
    typeInWindow(u"bye\r");
    EXPECT_EQ(peerHistory.lines, (Strings{"10: see you", "10: bye"}));
    type(peer.inputEventSink(), u"ciao\r");
    EXPECT_TRUE(windowHistory().contains(QStringLiteral("ciao"))) << windowHistory().toStdString();
}

} // namespace
