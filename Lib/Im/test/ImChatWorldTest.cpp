// A chat with the application's local-world factory: its window runs the conversation's own
// local world; the text source speaks until the user's avatar is in that world, then the
// world's chat system does, and lines typed on either side reach a text-only peer and back.
#include "Im/ImChat.h"

#include "Acc/AccManager.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "Env/PoxHashingEnvironment.h"
#include "Host/HostDobState.h"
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
#include "RecordingAvatarDirectory.h"
#include "RecordingChatHistory.h"
#include "RecordingViewPainter.h"
#include "RenReferenceRig.h"
#include "TrackedTestAvatar.h"
#include "TwoMemberConversation.h"
#include "VirtualQueue.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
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

// The real world, whose participants' avatars are only recorded: an avatar made without its
// skins never goes operating and is not freed when it goes.
struct SceneRecordingWorld final : PixImChatLocalWorld
{
    bool start(const ImChatLocalWorldSetup& setup) override { return real->start(setup); }
    void setUser(PixImChatLocalWorldUser* user) override { real->setUser(user); }
    void setTransport(PixAccMessageTransport* transport) override { real->setTransport(transport); }
    void setPilotDoid(u64 doid) override { real->setPilotDoid(doid); }
    void begin() override { real->begin(); }
    void beginScene() override { real->beginScene(); }
    bool placeAvatar(u64 doid, const PoXmlElement* edprops) override
    {
        calls.push_back("place " + std::to_string(doid) + (edprops != nullptr ? " look" : " dummy"));
        return avatars.insert(doid).second;
    }
    bool hasAvatar(u64 doid) override { return avatars.count(doid) != 0; }
    bool applyEdprops(u64 doid, const PoXmlElement* edprops) override
    {
        calls.push_back("apply " + std::to_string(doid) + (edprops != nullptr ? " look" : " none"));
        return true;
    }
    void removeAvatar(u64 doid) override
    {
        calls.push_back("remove " + std::to_string(doid));
        avatars.erase(doid);
    }
    ImChatScene* scene() override { return real->scene(); }
    PiImChatSource* chatSource() override { return real->chatSource(); }
    PixRenScenePainter* scenePainter() override { return real->scenePainter(); }
    PiUiEventSink* fallbackSink() override { return real->fallbackSink(); }
    SimInABox* simulation() override { return real->simulation(); }
    void deleteMe() override
    {
        real->deleteMe();
        delete this;
    }

    PixImChatLocalWorld* real = NewImChatLocalWorld();
    std::set<u64> avatars;
    std::vector<std::string> calls;
};

bool sRecordScenes = false;

PixImChatLocalWorld* RecordingWorldFactory()
{
    MadeWorlds().push_back(sRecordScenes ? new SceneRecordingWorld() : NewImChatLocalWorld());
    return MadeWorlds().back();
}

using Conversation = TwoMemberConversation;

using History = RecordingChatHistory;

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
        if (chat != nullptr) {
            chat->setTransport(nullptr);
            chat->deleteMe();
        }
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
        services.avatarDirectory = &directory;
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
    RecordingAvatarDirectory directory;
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

// The chats of this fixture record their participants' avatars.
struct RecordingScenes
{
    RecordingScenes() { sRecordScenes = true; }
    ~RecordingScenes() { sRecordScenes = false; }
};

class ImChatSceneTest : public RecordingScenes, public ImChatWorldTest
{
protected:
    // An avatar's look as the application hands it on: an edprops document's UTF-16 text.
    void edprops(u64 doid, const std::u16string* text)
    {
        PoTbufChain* chain = text != nullptr ? HostChainOfBytes(reinterpret_cast<const u8*>(text->data()),
                                                                text->size() * sizeof(char16_t))
                                              : nullptr;
        chat->conversation()->participantEdprops(doid, chain);
    }
    void joinAs(const char* name)
    {
        chat->participantNames()->memberAdded(name);
        directory.answerAll();
    }
    Strings calls() { return static_cast<SceneRecordingWorld*>(world)->calls; }
};

TEST_F(ImChatSceneTest, AParticipantsLookPlacesItsAvatarOnceItsNameIsKnownAndItGoesWhenItLeaves)
{
    ASSERT_NE(world, nullptr);
    const std::u16string look =
        u"<edprops><WAVP><WA>/lastAppliedOutfit</WA><WAT>EdpropTypeDoid</WAT><WV>77</WV></WAVP></edprops>";
    const std::u16string broken = u"<edprops><WAVP>";
    directory.doids = {{u"Bob", 20}, {u"Cy", 30}};
    // Before the participant's name is known its look makes nothing.
    edprops(20, &look);
    EXPECT_EQ(calls(), Strings{});
    joinAs("Bob");
    edprops(20, &look);
    EXPECT_EQ(calls(), Strings{"place 20 look"});
    // A look that does not parse changes nothing; a later one goes on the avatar there; none
    // leaves it as it is.
    edprops(20, &broken);
    edprops(20, &look);
    edprops(20, nullptr);
    EXPECT_EQ(calls(), (Strings{"place 20 look", "apply 20 look"}));
    // A participant without a look gets the dummy one.
    joinAs("Cy");
    edprops(30, nullptr);
    chat->participantNames()->memberRemoved("Bob");
    directory.answerAll();
    EXPECT_EQ(calls(), (Strings{"place 20 look", "apply 20 look", "place 30 dummy", "remove 20"}));
}

// The chat windows' painters draw into a render system on llvmpipe.
struct PaintedWindows
{
    PaintedWindows()
    {
        why = gl.open(64, 48);
        painters = std::make_unique<RecordingViewPainters>(why.empty() ? gl.system() : nullptr, true);
    }
    RenReferenceRig gl;
    std::string why;
    std::unique_ptr<RecordingViewPainters> painters;
};

class ImChatPaintedWorldTest : public PaintedWindows, public ImChatWorldTest
{
};

// The conversation's world draws through its window's painter: the world's render system is the
// painter's render target, the painter draws the world's scene, and each step the world runs on
// its schedule repaints the view.
TEST_F(ImChatPaintedWorldTest, TheWorldDrawsThroughTheWindowsPainterAndEachStepOnScheduleRepaintsIt)
{
    if (!why.empty()) {
        if (std::getenv("CI") != nullptr)
            FAIL() << why;
        GTEST_SKIP() << why;
    }
    ASSERT_NE(window, nullptr);
    ASSERT_NE(world, nullptr);
    RecordingViewPainter* painter = painters->made.size() == 1 ? painters->last() : nullptr;
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(window->view()->painter(), painter);
    PixEnvironment* env = world->simulation()->services()->environment();
    EXPECT_EQ(env->variable(StringId(u"renderSystem")), static_cast<void*>(static_cast<PixRenderSystem*>(gl.system())));
    ASSERT_NE(world->scenePainter(), nullptr);
    EXPECT_EQ(painter->subject, world->scenePainter());
    // The world paces itself to its clock: a step it ran ahead counts as late.
    int before = painter->repaints;
    for (int i = 0; i < 10; ++i)
        step();
    EXPECT_GE(painter->repaints - before, 8);
    EXPECT_LE(painter->repaints - before, 10);
    EXPECT_TRUE(painter->drawn);
    // A step that runs half a second after its time is late and shows nothing; the next is on
    // time again.
    before = painter->repaints;
    vq.clock.step(0.5);
    vq.advance(0.0);
    EXPECT_EQ(painter->repaints, before);
    step();
    EXPECT_EQ(painter->repaints, before + 1);
    // The chat ends: the window lets go of the world's scene before the world goes.
    chat->deleteMe();
    chat = nullptr;
    EXPECT_EQ(painter->subject, nullptr);
    EXPECT_EQ(painter->calls.back(), "deleted");
}

} // namespace
