// The chat manager on recording balloons, window and avatars, with the chat transport over a
// channel pair whose server half listens on control id 2: the outgoing queue, the chat privilege,
// the local echo, dispatching, the chat-window rules, display attributes, preferences and the
// "/acc" script hook.
#include "Acc/AccManager.h"

#include "Acc/AccMessageTransportManager1.h"
#include "Acc/PixAccChatBalloons.h"
#include "Acc/PixAccMessageTransport.h"
#include "Acc/AccAvatarTracker1.h"
#include "Camera/PixAnimoCam.h"
#include "Ren/RenVbufFactory.h"
#include "Viewer/PixViewer.h"
#include "RecordingRenderer.h"
#include "TrackedTestAvatar.h"
#include "AccMessage/AccMessage.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "AccAuthorMap.h"
#include "DataDrivenRow.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "Label/PixLabelManager.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "RecordingChatBalloons.h"
#include "RecordingChatWindow.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodResult.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/test/ScriptHookTestSupport.h"
#include "RecordingViewer.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "Ui/UiEvent.h"
#include "World/PixWorld.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The chat source the tests hand to setChatSource. Its doid equals the default of Locatars::pilot
// and a key in the authors map, so a record sent by the pilot is echoed to an Author whose log can
// be read back. canChat is read on each call, so a test can take the privilege away or give it
// back between two sends.
struct PilotAvatar final : PiWobAvatar
{
    u64 doid() override { return 42; }
    // Privileges are bits numbered by id: the chat privilege is bit AvPrivIdCanChat of the first
    // word, and clearing canChat clears the whole word. The shift is valid while that id is below
    // 32.
    void privileges(u32 (&words)[2]) override
    {
        words[0] = canChat ? (1u << AvPrivIdCanChat) : 0;
        words[1] = 0;
    }
    bool canChat = true;
};

// Tells the manager who the pilot is. There is no locatar object, just the doid. Tests that change
// pilot call setChatSource afterwards and expect the new doid to count from then on.
struct Locatars final : PixWobLocatarDirectory
{
    void addLocatarUser(PixWobLocatarUser* u) override { user = u; }
    void removeLocatarUser(PixWobLocatarUser*) override { user = nullptr; }
    PiWobAvatar* locatar() override { return nullptr; }
    u64 pilotDoid() override { return pilot; }
    PixWobLocatarUser* user = nullptr;
    u64 pilot = 42;
};

// What the doid map yields for a speaker. Each call becomes one string, so a single comparison
// checks the kind of call, its arguments and the order across kinds.
struct Author final : PixAccInterestedChatAuthor
{
    void accChatText(const WChar* text) override { heard.push_back("text " + NarrowText(text)); }
    void accGesture(u8 g, bool flag, u64 target) override
    {
        // Gesture 4 turned on towards 9 reads "gesture 4 on 9"; a target of 0 is written out as
        // well, which lets a test tell "no target" from a wrong one.
        heard.push_back("gesture " + std::to_string(g) + (flag ? " on " : " off ") + std::to_string(target));
    }
    void accEmotionTarget(u64 target) override { heard.push_back("target " + std::to_string(target)); }
    Strings heard;
};

using Authors = AccAuthorMap<Author>;

// Immediate and delayed messages land in the same list and the delay is dropped, so the tests
// count messages and can't tell when they would have appeared.
struct SysMesgs final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { texts.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { texts.push_back(NarrowText(text)); }
    Strings texts;
};

// Records label changes as strings. Handles are counted up before being returned, so the first one
// is 1 and 0 is never given out; "remove 1" therefore names the first "add". The factor is printed
// with six decimals, 1.3 as "1.300000".
struct Labels final : PixLabelManager
{
    u32 addLabelModification(u64 doid, int kind, double factor) override
    {
        calls.push_back("add " + std::to_string(doid) + " " + std::to_string(kind) + " " + std::to_string(factor));
        return ++handles;
    }
    void removeLabelModification(u32 handle) override { calls.push_back("remove " + std::to_string(handle)); }
    Strings calls;
    u32 handles = 0;
};

// Owns the balloons it makes, while the manager gets a plain pointer. Since the vector holds
// unique_ptrs, a pointer handed out earlier stays valid when another one is made.
struct BalloonsFactory final : PixAccChatBalloonsFactory
{
    PixAccChatBalloonsDriver* newAccChatBalloons() override
    {
        made.push_back(std::make_unique<RecordingChatBalloons>());
        return made.back().get();
    }
    std::vector<std::unique_ptr<RecordingChatBalloons>> made;
};

// The server's end of the chat channel. It decodes what the client sends and keeps the records for
// the tests to read.
struct FarSession final : PixEtpSession
{
    void receiveTbufChain(PoTbufChain* chain) override
    {
        // The chain has to be decoded before the next line deletes it. A null result is stored
        // too, so the number of records still matches the number of chains received.
        records.emplace_back(NewAccMessageFromTbufChain(chain));
        TbufChainDelete(chain, TBUF_HERE);
    }
    void onEtpConnectionClosed() override {}
    std::vector<std::unique_ptr<AccMessage>> records;
};

struct Listener final : PixAccMessageListener
{
    void onAccMessageLine(u64 pilot, const WChar* line) override
    {
        lines.push_back(std::to_string(pilot) + " " + NarrowText(line));
    }
    Strings lines;
};

// A listener that allocates nothing (its domain ends in a test; its destructor never runs).
struct CountingListener final : PixAccMessageListener
{
    void onAccMessageLine(u64 pilot, const WChar*) override
    {
        // Checking the doid here keeps a line reported for another pilot out of the count, without
        // storing a string.
        if (pilot == 42)
            ++lines;
    }
    int lines = 0;
};

// The camera the viewer hands its viewables.
struct FixedCamera final : PixCameraViewSource
{
    // The view is reset before its fields are set, so nothing from an earlier use of the caller's
    // struct survives in the fields left alone here.
    void cameraView(CameraView& view) override
    {
        view = CameraView{};
        view.position = position;
        view.orientation = FastOri::identity();
        view.fieldOfView = fieldOfView;
    }
    void cameraViewAgain(CameraView& view) override { cameraView(view); }
    Triple position{0, 0, 0};
    double fieldOfView = 90.0;
};

// A viewer that registers one viewable and hands it a recording renderer, buffers in system
// memory and the fixed camera; the test calls the viewable as the viewer would each frame.
struct OneViewableViewer final : ViewerWithoutWorld, PixViewableRegistrar
{
    OneViewableViewer() : buffers(NewRenVbufFactory()) {}
    // Flushes the released buffers while their factory still exists, then deletes the factory. The
    // fixture deletes the manager in its destructor body, before this member is destroyed, so the
    // manager's own buffers have been given up by then.
    ~OneViewableViewer()
    {
        RenFlushReleasedBuffers();
        delete buffers;
    }
    // The route by which the manager gets its renderer, buffer factory and camera. The node
    // argument is ignored because there is one viewable.
    void renderSettingsBlock(RenderSettingsBlock* out, ViewableDescNode*) override
    {
        *out = RenderSettingsBlock{};
        out->rendererHandle = &renderer;
        out->vertexBufferFactory = buffers->asFactory();
        out->currentViewProvider = &camera;
    }
    PixViewableRegistrar* registrar() override { return this; }
    void addViewable(PixViewable* object, ViewableDesc* d, ViewableDescNode** outNode,
                     PixRenSceneContext** outRenderer) override
    {
        // Both pointers are borrowed from the manager. The tests call the viewable directly and
        // read the list of active subviewables through desc.
        viewable = object;
        desc = d;
        *outNode = reinterpret_cast<ViewableDescNode*>(&nodeCell);
        *outRenderer = nullptr;
    }
    // Nulls both pointers, so a test can see that the manager withdrew its viewable. enabled and
    // firstNode go through desc without a check and may be called only while something is
    // registered.
    void removeViewable(ViewableDescNode*) override
    {
        viewable = nullptr;
        desc = nullptr;
    }
    // The enabled subviewables, by their place in the list's array.
    std::vector<long> enabled(ViewerSubviewableDescNode* first) const
    {
        std::vector<long> out;
        // The nodes are linked in a list but live in one array, so the distance from first is the
        // node's index. That holds only if first is element 0 of that array. The result is sorted
        // because the order of the links is not what the tests are about.
        for (ViewerSubviewableDescNode* n = *desc->activeSubviewables; n != nullptr; n = n->next)
            out.push_back(n - first);
        std::sort(out.begin(), out.end());
        return out;
    }
    // The first subviewable node: the one whose render kind is the manager's own (5) at the origin.
    ViewerSubviewableDescNode* firstNode() const
    {
        ViewerSubviewableDescNode* n = *desc->activeSubviewables;
        // Searches the active list, so the manager's own node is found only while it is enabled;
        // otherwise the result is null. Indexes such as first[1] and first + 201 are counted from
        // this node.
        while (n != nullptr && n->particleWord != 5)
            n = n->next;
        return n;
    }
    PixRenVbufFactoryOwner* buffers;
    RecordingRenderer renderer;
    FixedCamera camera;
    PixViewable* viewable = nullptr;
    ViewableDesc* desc = nullptr;
    // Just supplies a non-null address to serve as the node handle; nothing in this viewer reads
    // through it.
    int nodeCell = 0;
};

// Builds a manager with its environment, transport and recorders and sets it operating. No channel
// exists until a test calls connect, so tests of purely local behaviour skip it. Sending is in two
// stages: the sender's methods queue a record, and step passes the queue to the transport and
// echoes what was accepted.
class AccManagerTest : public ::testing::Test
{
protected:
    AccManagerTest()
    {
        FidEnableFidsInThread();
        // The default queue and the balloons factory are settings outside this fixture. The old
        // queue is kept here so that the destructor can put it back for the next test.
        previousQueue = DefaultEventQueue();
        SetDefaultEventQueue(local.vq.queue());
        // Must be set before NewAccManager: the constructor takes made.back() right after that
        // call, and the list would be empty without it.
        SetAccChatBalloonsFactory(&balloonsFactory);
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        SetWobLocatarDirectory(e, &locatars);
        e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&authors), true);
        SetSysMesgSender(e, &sysMesgs);
        SetLabelManager(e, &labels);
        SetClientPreferencesManager(e, &prefs);
        SetViewer(e, &viewer);
        e->setVariable(StringId(AccChatWindowFactoryEnvName), static_cast<PixAccChatWindowFactory*>(&windows), true);
        // The speakers' objects in the doid map.
        authors.authors[42];
        authors.authors[7];
        assistant = NewAvPrivClientAssistant1();
        assistant->setSysMesgSender(&sysMesgs);
        assistant->setRunMode(RunModeOperating);
        e->setVariable(AvPrivClientAssistantEnvName, assistant, true);
        root = NewScriptHookContainerNode();
        SetScriptHookRootNode(e, root);
        transport = NewAccMessageTransportManager1();
        transport->setEtpServiceManager(&services);
        transport->setRunMode(RunModeOperating);
        manager = NewAccManager();
        balloons = balloonsFactory.made.back().get();
        // The environment is filled above, then the manager gets it and its transport, and the run
        // mode comes last, so starting finds the services already in place.
        manager->setEnvironment(e);
        manager->setMessageTransport(transport->configuration());
        manager->setRunMode(RunModeOperating);
        sender = manager->accMessageSender();
        settings = manager->accManager();
    }
    ~AccManagerTest() override
    {
        // Null when a test has deleted the manager itself.
        if (manager != nullptr)
            manager->deleteMe();
        // The transport goes after the manager that was given its configuration, and the channel
        // after the transport that uses it. In tests that never connected, the four channel
        // pointers are still null here.
        transport->deleteMe();
        ReleaseMemoryChannel(serverEndpoint, client, server, pair);
        // The root is taken out of the environment before its reference is released, so the
        // environment is not left with a pointer to it.
        SetScriptHookRootNode(env->environment(), nullptr);
        root->releaseScriptHookNodeRef();
        assistant->deleteMe();
        env->deleteMe();
        SetAccChatBalloonsFactory(nullptr);
        SetDefaultEventQueue(previousQueue);
    }
    void connect()
    {
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The server's half listens on control id 2 before the client connection is announced to
        // the services, so the endpoint is there when the transport opens its side.
        serverEndpoint = server->castToPixEtpConnection()->newEtpEndpoint(2, &far);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    // Sends m to the client as the server would and takes ownership: m is encoded, then deleted,
    // so callers can pass a fresh record inline. After settle the manager's reaction can be
    // checked.
    void fromServer(AccMessage* m)
    {
        serverEndpoint->sendTbufChain(MakeTbufChain(MakeTbufForAccMessage(m)));
        delete m;
        local.settle();
    }
    // One round: the manager sends its queue, then settle lets the records reach the far session.
    // Tests read far.records straight after this.
    void step()
    {
        manager->step();
        local.settle();
    }
    // Two avatars standing 2 apart at (4, 0, -10) and (6, 0, -10), one step on: one chat group.
    void standTwoApart(TrackedTestAvatar& a, TrackedTestAvatar& b)
    {
        PixAccAvatarTracker* tracker = settings->accAvatarTracker();
        tracker->addAvatar(&a);
        tracker->addAvatar(&b);
        // The second update at the same place leaves no movement between the last two, so the pair
        // counts as standing. Walkers are not paired, and with one update the group might not
        // form.
        for (int i = 0; i < 2; ++i) {
            tracker->setAvatarBodyInfo(a.doid, Triple(4, 0, -10), FastOri::identity());
            tracker->setAvatarBodyInfo(b.doid, Triple(6, 0, -10), FastOri::identity());
        }
        step();
    }
    // Returns the record types as numbers and empties the list, so each call covers what arrived
    // since the previous one. A record that could not be decoded appears as "undecoded" instead of
    // being dereferenced.
    Strings sentTypes()
    {
        Strings out;
        for (auto& r : far.records)
            out.push_back(r ? std::to_string(r->type_) : "undecoded");
        far.records.clear();
        return out;
    }

    LocalServices local;
    OneViewableViewer viewer;
    PiEventQueue* previousQueue = nullptr;
    BalloonsFactory balloonsFactory;
    PoxHashingEnvironment* env = nullptr;
    Locatars locatars;
    Authors authors;
    SysMesgs sysMesgs;
    Labels labels;
    FakeClientPreferences prefs;
    RecordingChatWindowFactory windows;
    PoxAvPrivClientAssistant1* assistant = nullptr;
    ScriptHookContainerMixInBase* root = nullptr;
    MemoryChannelServices services;
    PoxAccMessageTransportManager1* transport = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* serverEndpoint = nullptr;
    FarSession far;
    // Owned by the fixture. sender and settings are obtained from it and must not be used once it
    // is deleted; balloons belongs to balloonsFactory and outlives it.
    PoxAccManager* manager = nullptr;
    RecordingChatBalloons* balloons = nullptr;
    PixAccMessageSender* sender = nullptr;
    PixAccManager* settings = nullptr;
    PilotAvatar pilot;
};

TEST_F(AccManagerTest, PublishesTheBalloonsAndTheTrackerAndWiresTheBalloons)
{
    PixEnvironment* e = env->environment();
    // The environment stores a void*, which carries no type, so the address must be that of the
    // PixAccChatBalloons base. The inner cast selects that base before the type is lost; its
    // address need not equal that of the whole object.
    EXPECT_EQ(e->variable(AccChatBalloonsEnvName), static_cast<void*>(static_cast<PixAccChatBalloons*>(balloons)));
    EXPECT_NE(e->variable(StringId(AccAvatarTrackerEnvName)), nullptr);
    EXPECT_EQ(e->variable(StringId(AccAvatarTrackerEnvName)), static_cast<void*>(settings->accAvatarTracker()));
    EXPECT_NE(e->variable(StringId(u"chatMateManager")), nullptr);
    EXPECT_EQ(balloons->maxAvatars, 200);
    EXPECT_EQ(balloons->runMode, RunModeOperating);
    EXPECT_NE(balloons->user, nullptr);
    EXPECT_EQ(balloons->chatMates, manager->chatMates());
    // The manager registers its defaults under these names: filtering on and black text.
    EXPECT_EQ(prefs.defaults["AccProfanityFilter"], "1");
    EXPECT_EQ(prefs.defaults["AccPilotTextColor"], "0");
}

TEST_F(AccManagerTest, TheKeySinkIsTheBalloonsKeyFaceWhileOperating)
{
    ASSERT_NE(manager->keySink(), nullptr);
    UiEvent e;
    e.type = UiEventTypeCharacter;
    static_cast<PiUiEventSink*>(manager->keySink())->onUiEvent(e);
    EXPECT_EQ(balloons->keys.events, 1);
    manager->setRunMode(RunModeFrozen);
    // The sink is withdrawn when the manager leaves the operating mode, so a caller should ask for
    // it again after a mode change and be ready for null.
    EXPECT_EQ(manager->keySink(), nullptr);
}

TEST_F(AccManagerTest, ADeletedManagersTrackerIsNoLongerPublished)
{
    PixEnvironment* e = env->environment();
    ASSERT_NE(e->variable(StringId(AccAvatarTrackerEnvName)), nullptr);
    manager->deleteMe();
    // Keeps the fixture's destructor from deleting the manager a second time. The environment is
    // still alive, which allows the check that the tracker's entry was cleared.
    manager = nullptr;
    EXPECT_EQ(e->variable(StringId(AccAvatarTrackerEnvName)), nullptr);
}

TEST_F(AccManagerTest, WithPilotZeroTheQueueGrowsTo400AndSettingTheChatSourceDiscardsIt)
{
    TestLogCapture log(u"Acc");
    connect();
    // Without a pilot doid the step below sends nothing, so the records pile up to the limit: 400
    // fit and the 401st logs the overflow.
    locatars.pilot = 0;
    manager->setChatSource(&pilot);
    for (int i = 0; i < 400; ++i)
        sender->sendBackspace();
    EXPECT_EQ(log.count(u"Overflowed AccManager outgoingMessageList\n"), 0);
    sender->sendBackspace();
    EXPECT_EQ(log.count(u"Overflowed AccManager outgoingMessageList\n"), 1);
    step();
    EXPECT_TRUE(far.records.empty());

    locatars.pilot = 42;
    // The pilot now has a doid, so the old backspaces could go out; the empty result after the
    // step shows that setChatSource threw them away. Of the two steps that follow, only the second
    // has something to send.
    manager->setChatSource(&pilot);
    step();
    EXPECT_TRUE(far.records.empty());
    sender->sendBackspace();
    step();
    ASSERT_EQ(far.records.size(), 1u);
    EXPECT_EQ(far.records[0]->type_, AccMessageTypeBackspace);
    EXPECT_EQ(far.records[0]->senderDoid, 42u);
}

TEST_F(AccManagerTest, ATypedTextGoesOutAsMesgAndComesBackAsTheLocallyRoutedTextOfThePilot)
{
    connect();
    manager->setChatSource(&pilot);
    // Drops what the setup recorded, so the next take shows the effect of sendText alone.
    balloons->take();
    sender->sendText(u"hello there", AccMessageTriggerTyped);
    // The balloons hear of the send at once, while the record waits in the queue until the step.
    EXPECT_EQ(balloons->take(), (Strings{"sentFromPilot"}));
    EXPECT_TRUE(far.records.empty());
    step();
    ASSERT_EQ(far.records.size(), 1u);
    ASSERT_NE(far.records[0], nullptr);
    EXPECT_EQ(far.records[0]->type_, AccMessageTypeMesg);
    EXPECT_EQ(NarrowText(far.records[0]->message), "hello there");
    EXPECT_EQ(far.records[0]->trigger, AccMessageTriggerTyped);
    // The echo: shown for the pilot (42); the locally routed record carries no trigger.
    EXPECT_EQ(balloons->take(), (Strings{"text 42 hello there 0"}));
    EXPECT_EQ(authors.authors[42].heard, (Strings{"text hello there"}));
}

TEST_F(AccManagerTest, RecipientRecordsAreSentWithoutTheChatPrivilegeButNeverEchoed)
{
    connect();
    pilot.canChat = false;
    manager->setChatSource(&pilot);
    balloons->take();
    // Three refused sends in a row, so the single message counted below also shows that the
    // assistant limits how often it speaks.
    sender->sendText(u"refused", AccMessageTriggerTyped);
    sender->sendBackspace();
    sender->sendEmotionTarget(9);
    // Each refusal goes to the privilege assistant, which shows one message per 8 seconds.
    ASSERT_EQ(sysMesgs.texts.size(), 1u);
    EXPECT_FALSE(sysMesgs.texts[0].empty());
    manager->queueAccMessage(NewAccMessageTypeAddRecipient(42, 7));
    manager->queueAccMessage(NewAccMessageTypeRemoveRecipient(42, 8));
    step();
    // These are record types, not recipients, though the doids used above have the same numbers.
    // No backspace (type 1) is among them, so the refused sends were not queued for later.
    EXPECT_EQ(sentTypes(), (Strings{"7", "8"}));
    // The balloons get this notice even though the text was refused, but no text or backspace
    // follows it.
    EXPECT_EQ(balloons->take(), (Strings{"sentFromPilot"}));
    EXPECT_TRUE(authors.authors[42].heard.empty());

    // With the privilege everything goes and is echoed, recipients still not.
    pilot.canChat = true;
    sender->sendBackspace();
    manager->queueAccMessage(NewAccMessageTypeAddRecipient(42, 7));
    step();
    EXPECT_EQ(sentTypes(), (Strings{"1", "7"}));
    EXPECT_EQ(balloons->take(), (Strings{"backspace 42"}));
}

// A transport that accepts a number of records, then refuses.
struct Rationed final : PixAccMessageTransportConfiguration, PixAccMessageSink
{
    void setAccMessageReceiver(PixAccMessageReceiver*) override {}
    void setLinkListener(PixAccLinkListener* l) override { link = l; }
    PixAccMessageSink* sender() override { return this; }
    bool sendAccMessage(const AccMessage* m) override
    {
        // A refusal changes nothing here and returns false, which tells the manager to keep the
        // record. The allowance starts at 0, so the transport refuses until a test raises it.
        if (allowance == 0)
            return false;
        --allowance;
        sent.push_back(m->type_);
        return true;
    }
    void setSinkReadyListener(PixAccMessageSinkReadyListener*) override {}
    int allowance = 0;
    std::vector<int> sent;
    PixAccLinkListener* link = nullptr;
};

TEST_F(AccManagerTest, ARefusingTransportKeepsTheRestOfTheQueueInOrder)
{
    Rationed rationed;
    // The transport is exchanged while the manager is frozen; going back to operating makes it
    // start on the new one.
    manager->setRunMode(RunModeFrozen);
    manager->setMessageTransport(&rationed);
    manager->setRunMode(RunModeOperating);
    manager->setChatSource(&pilot);
    balloons->take();
    TestLogCapture log(u"Acc");
    sender->sendBackspace();
    sender->sendBalloonReference(7, 3);
    sender->sendNewline(u"line", 5, true);
    // Of three queued records the first is accepted and the second refused. The single log line
    // shows that the step stopped there and did not offer the third, which would have broken the
    // order.
    rationed.allowance = 1;
    step();
    EXPECT_EQ(rationed.sent, (std::vector<int>{AccMessageTypeBackspace}));
    EXPECT_EQ(log.count(u"AccManager::sendAccMessages - sink did not accept\n"), 1);
    // The echo follows acceptance: the two records still waiting are not shown to the pilot yet,
    // and appear after the step that gets them through.
    EXPECT_EQ(balloons->take(), (Strings{"backspace 42"}));
    step();
    EXPECT_EQ(rationed.sent.size(), 1u);
    rationed.allowance = 10;
    step();
    EXPECT_EQ(rationed.sent, (std::vector<int>{AccMessageTypeBackspace, AccMessageTypeBalloonReference,
                                               AccMessageTypeNewline}));
    EXPECT_EQ(balloons->take(), (Strings{"reference 42 7 3", "newline 42 5 next"}));
    EXPECT_TRUE(log.contains(u"AccManager sending newline (balloonid 5, nextMsg: true)\n"));

    // The link coming up or going down discards what is queued.
    rationed.allowance = 0;
    sender->sendBackspace();
    // The backspace is still queued when the link drops. The allowance is raised afterwards, so a
    // kept record would have become the fourth one sent.
    rationed.link->onAccLinkDown();
    rationed.allowance = 10;
    step();
    EXPECT_EQ(rationed.sent.size(), 3u);
    // rationed is a local and is destroyed before the fixture's destructor deletes the manager, so
    // the manager is stopped while its transport still exists.
    manager->setRunMode(RunModeFrozen);
}

TEST_F(AccManagerTest, ReceivedTextsAreAttributedToTheLastNewSenderAndAtFirstToZero)
{
    connect();
    manager->setChatSource(&pilot);
    balloons->take();
    // This record type carries no sender. The receiver uses the doid from the last text with a new
    // sender, here still 0; after the next line, a further plain text counts as from 7.
    fromServer(NewAccMessageTypeMesg(u"anonymous", AccMessageTriggerTyped));
    fromServer(NewAccMessageTypeMesgFromNewSender(u"hi", 7, AccMessageTriggerTyped));
    fromServer(NewAccMessageTypeMesg(u"again", AccMessageTriggerTyped));
    fromServer(NewAccMessageTypeBackspace(7));
    fromServer(NewAccMessageTypeNewline(7, 3, false));
    fromServer(NewAccMessageTypeTargettedGesture(7, 4, true, 9, Triple(0, 0, 0)));
    fromServer(NewAccMessageTypeAddRecipient(7, 8));
    // Neither the gesture nor the recipient record reaches the balloons. The gesture goes to the
    // author's object instead, and the recipient record leaves no trace in either log.
    EXPECT_EQ(balloons->take(), (Strings{"text 0 anonymous 1", "text 7 hi 1", "text 7 again 1", "backspace 7",
                                         "newline 7 3"}));
    EXPECT_EQ(authors.authors[7].heard, (Strings{"text hi", "text again", "gesture 4 on 9"}));

    // A gesture without a target takes the sender's emotion target.
    fromServer(NewAccMessageTypeEmotionTarget(7, 11));
    fromServer(NewAccMessageTypeGesture(7, 2, false, Triple(0, 0, 0)));
    EXPECT_EQ(authors.authors[7].heard, (Strings{"text hi", "text again", "gesture 4 on 9", "target 11", "gesture 2 off 11"}));
    // Only the pilot's emotion target gets the look-at label; a new one replaces it.
    EXPECT_TRUE(labels.calls.empty());
    // Each target set by the pilot is applied when its echo comes back in the step. Target 9 adds
    // label 1; target 10 removes label 1 and adds label 2; target 0 removes label 2 and adds
    // nothing.
    sender->sendEmotionTarget(9);
    step();
    sender->sendEmotionTarget(10);
    step();
    sender->sendEmotionTarget(0);
    step();
    EXPECT_EQ(labels.calls, (Strings{"add 9 0 1.300000", "remove 1", "add 10 0 1.300000", "remove 2"}));
}

TEST_F(AccManagerTest, GesturesGoOutWithOrWithoutATargetAndComeBackToThePilotsAvatar)
{
    connect();
    manager->setChatSource(&pilot);
    // The target decides the record type: 0 gives a plain gesture, any other doid tried here a
    // targetted one, which also carries a position.
    sender->sendGesture(4, true, 0);
    sender->sendGesture(5, false, 9);
    step();
    ASSERT_EQ(far.records.size(), 2u);
    EXPECT_EQ(far.records[0]->type_, AccMessageTypeGesture);
    EXPECT_EQ(far.records[0]->gesture.index, 4);
    EXPECT_TRUE(far.records[0]->gesture.turnOn);
    EXPECT_EQ(far.records[1]->type_, AccMessageTypeTargettedGesture);
    EXPECT_EQ(far.records[1]->gesture.targetDoid, 9u);
    // The pilot is not tracked: the position is zero.
    EXPECT_EQ(far.records[1]->gesture.position.x(), 0.0);
    EXPECT_EQ(far.records[1]->senderDoid, 42u);
    // The echo: an untargeted gesture takes the pilot's emotion target (none yet).
    EXPECT_EQ(authors.authors[42].heard, (Strings{"gesture 4 on 0", "gesture 5 off 9"}));
}

TEST_F(AccManagerTest, ChatDisplayChangesNameColoursOnlyWithTheColourFlag)
{
    connect();
    // The window has to be enabled before the pilot is set, because the test needs an existing
    // window to watch.
    settings->setChatWindowEnabled(true, 0);
    manager->setChatSource(&pilot);
    RecordingChatWindow* window = windows.last();
    ASSERT_NE(window, nullptr);
    window->take();
    balloons->take();
    PixAccBalloonUser* user = balloons->user;
    AccChatDisplayAttribute colour{};
    colour.flags = AccChatDisplayFlagFontColor;
    colour.fontColor[0] = 10;
    colour.fontColor[1] = 20;
    colour.fontColor[2] = 30;
    fromServer(NewAccMessageTypeChatDisplay(7, colour));
    EXPECT_EQ(balloons->take(), (Strings{"display 7 flags 8"}));
    // The colour is packed with red in the high byte: 10 * 65536 + 20 * 256 + 30 = 660510, which
    // is 0x0A141E in the check below.
    EXPECT_EQ(window->take(), (Strings{"colour 7 660510"}));
    EXPECT_EQ(window->user->colourFor(7), 0x0A141Eu);

    AccChatDisplayAttribute style{};
    style.flags = AccChatDisplayFlagFontAttributes;
    style.fontAttributes = 3;
    fromServer(NewAccMessageTypeChatDisplay(7, style));
    EXPECT_EQ(balloons->take(), (Strings{"display 7 flags 4"}));
    // This record has no colour flag. The balloons get it, but the window keeps its name colour
    // and is not called.
    EXPECT_TRUE(window->take().empty());
    AccChatDisplayAttribute merged{};
    // Filled with other bits beforehand to show that attrFor overwrites the flags instead of
    // adding to them. The result combines both records for 7: flags 8 and 4, with the colour from
    // the first and the style from the second.
    merged.flags = 0xF0;
    user->attrFor(7, &merged);
    EXPECT_EQ(merged.flags, AccChatDisplayFlagFontColor | AccChatDisplayFlagFontAttributes);
    EXPECT_EQ(merged.fontAttributes, 3);
    EXPECT_EQ(merged.fontColor[1], 20);
    // Unknown avatars take the default entry: the colour flag with black.
    user->attrFor(99, &merged);
    EXPECT_EQ(merged.flags, AccChatDisplayFlagFontColor);
    EXPECT_EQ(window->user->colourFor(99), 0u);
}

TEST_F(AccManagerTest, ChatWindowRules)
{
    EXPECT_EQ(settings->chatWindowMinPeople(), -1);
    settings->setChatWindowEnabled(true, 3);
    EXPECT_EQ(settings->chatWindowMinPeople(), 3);
    // The minimum is ignored when disabling: -1 stands for "no chat window", so 0 remains usable
    // as a real minimum.
    settings->setChatWindowEnabled(false, 3);
    EXPECT_EQ(settings->chatWindowMinPeople(), -1);

    // Enabled at minimum 0: the window shows as soon as the pilot has a doid.
    settings->setChatWindowEnabled(true, 0);
    manager->setChatSource(&pilot);
    RecordingChatWindow* window = windows.last();
    ASSERT_NE(window, nullptr);
    // The order matters to the user: the window is hidden while its mode, name, title and first
    // member are set, and is shown last.
    EXPECT_EQ(window->take(), (Strings{"environment", "group 0", "pilot 42", "user", "partner 1", "hide", "mode 3",
                                       "name Zamta_ChatHistory", "run 3", "title Chat History", "member+ 42",
                                       "show"}));
    EXPECT_TRUE(window->visible);

    // The user closes it: it stays closed whatever the group does, until enabled again.
    window->user->requestClose();
    EXPECT_FALSE(window->visible);
    // Closing by hand has the same effect as disabling. The step that follows would otherwise show
    // the window again, since a minimum of 0 is always met.
    EXPECT_EQ(settings->chatWindowMinPeople(), -1);
    manager->step();
    EXPECT_FALSE(window->visible);
    // Takes effect inside the call; no step is needed to show the window again or, with a minimum
    // of 2, to hide it.
    settings->setChatWindowEnabled(true, 0);
    EXPECT_TRUE(window->visible);
    EXPECT_EQ(settings->chatWindowMinPeople(), 0);

    // A lone pilot is no group of 2.
    settings->setChatWindowEnabled(true, 2);
    EXPECT_FALSE(window->visible);

    // Not allowed (the messenger): no window.
    manager->setChatWindowAllowed(false);
    // A new pilot doid makes the manager look at its window again. It deletes the old one and
    // makes no other; the recorder is still readable because the factory keeps it.
    locatars.pilot = 43;
    manager->setChatSource(&pilot);
    EXPECT_TRUE(window->deleted);
    EXPECT_EQ(windows.windows.size(), 1u);
}

// A chat-group line while the window ought to show but does not: the window shows, and the user is
// told how to hide it in the registered text as its row words it.
TEST_F(AccManagerTest, AChatLineShowsTheHiddenWindowWithTheRegisteredHint)
{
    _dataDrivenSprintfHandle* hint =
        RegisteredDataDrivenText(u"System Message: You can hide the Chat Window from the ME menu (hold Ctrl).");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->sampleQuery, StringId(u""));
    // The row's wording differs from the registered text, so the message checked below proves that
    // the table was consulted and not just the text in the code.
    LoadDataDrivenRow(PortableDataDrivenSprintfHandle(hint), u"Table: the ME menu hides the chat window.");
    settings->setChatWindowEnabled(true, 0);
    manager->setChatSource(&pilot);
    RecordingChatWindow* window = windows.last();
    ASSERT_NE(window, nullptr);
    // The pilot and avatar 7 make one chat group.
    TrackedTestAvatar self(42), mate(7);
    standTwoApart(self, mate);
    // Changes the recorder behind the manager's back, which gives the state under test: the rules
    // say the window should show, yet it does not. The messages are cleared so that one from the
    // setup is not counted.
    window->visible = false;
    sysMesgs.texts.clear();
    ASSERT_NE(balloons->user, nullptr);
    balloons->user->onBalloonText(7, u"hello");
    EXPECT_EQ(sysMesgs.texts, Strings{"Table: the ME menu hides the chat window."});
    EXPECT_TRUE(window->visible);
    // Showing, it is not told again.
    balloons->user->onBalloonText(7, u"again");
    EXPECT_EQ(sysMesgs.texts.size(), 1u);
}

TEST_F(AccManagerTest, PreferencesAreWrittenBackUnlessTheyCameFromThePreferences)
{
    settings->setProfanityFilterEnabled(false);
    settings->setPilotTextColor(0x123456);
    // The decimal text is the same colour: 0x123456 is 1193046. Both values are written at once,
    // without a step.
    EXPECT_EQ(prefs.writes, (Strings{"AccProfanityFilter=0", "AccPilotTextColor=1193046"}));
    EXPECT_EQ(balloons->pilotColor, 0x123456u);
    // Switching the filter off reaches the balloons as a null filter.
    EXPECT_EQ(balloons->filter, nullptr);
    prefs.writes.clear();

    prefs.change("AccPilotTextColor", "255");
    EXPECT_EQ(settings->pilotTextColor(), 255u);
    EXPECT_EQ(balloons->pilotColor, 255u);
    // Text that is not a number falls back to the default: filtering on here, and black for "blue"
    // below.
    prefs.change("AccProfanityFilter", "not a number");
    EXPECT_TRUE(settings->profanityFilterEnabled());
    prefs.change("AccProfanityFilter", "0");
    EXPECT_FALSE(settings->profanityFilterEnabled());
    prefs.change("AccPilotTextColor", "blue");
    EXPECT_EQ(settings->pilotTextColor(), 0u);
    prefs.change("SomethingElse", "1");
    // Covers the five changes above: a value that came from the preferences is applied but not
    // written back, which would echo each change to its source.
    EXPECT_TRUE(prefs.writes.empty());

    // Preferences that failed to load: filtering on and black, not written.
    for (PixClientPreferencesNotify* n : prefs.notifies)
        n->onPreferencesReady(false);
    EXPECT_TRUE(settings->profanityFilterEnabled());
    EXPECT_EQ(settings->pilotTextColor(), 0u);
    EXPECT_TRUE(prefs.writes.empty());
    // The guard is cleared again: the user's own change is written.
    settings->setPilotTextColor(1);
    EXPECT_EQ(prefs.writes, (Strings{"AccPilotTextColor=1"}));
}

TEST_F(AccManagerTest, ChatTextIsNeverAFormatInTheLog)
{
    connect();
    manager->setChatSource(&pilot);
    TestLogCapture log(u"Acc");
    // The text holds printf conversions. Used as the format itself, it would make the logger read
    // arguments nobody passed, and %n would write through one; it must go in as an argument and
    // come out unchanged.
    sender->sendText(u"100%s %n %x", AccMessageTriggerTyped);
    step();
    EXPECT_TRUE(log.contains(u"AccManager sending message 100%s %n %x\n"));
}

TEST_F(AccManagerTest, NewlinesReachTheMessageListenersAndADeadListenerDropsOut)
{
    manager->setChatSource(&pilot);
    Listener alive;
    ObjectInOwnDomain<CountingListener> doomed;
    sender->addMessageListener(&alive);
    sender->addMessageListener(doomed.object);
    // Listeners are called within sendNewline, so this test needs neither a connection nor a step.
    sender->sendNewline(u"a line", 1, false);
    EXPECT_EQ(alive.lines, (Strings{"42 a line"}));
    EXPECT_EQ(doomed.object->lines, 1);
    // The listener is not removed by hand. The manager has to notice that its domain ended, or the
    // next newline would call a dead object.
    doomed.end();
    sender->sendNewline(u"second", 2, false);
    EXPECT_EQ(alive.lines, (Strings{"42 a line", "42 second"}));
    sender->removeMessageListener(&alive);
    sender->sendNewline(u"third", 3, false);
    EXPECT_EQ(alive.lines.size(), 2u);
}

TEST_F(AccManagerTest, AddChatTextThroughTheScriptHookTreeIsSentAsTypedChat)
{
    connect();
    manager->setChatSource(&pilot);
    balloons->take();
    PixScriptHookNode* node = ScriptHookNodeAtPath(root, u"/acc/addChatText");
    ASSERT_NE(node, nullptr);
    PixScriptHookMethod* method = node->myScriptHookMethod();
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(NarrowText(method->description()), "Send an ACC text message");
    ASSERT_EQ(method->numArgs(), 1u);
    // A missing "text" is refused by the tree (a required argument) before the method runs.
    for (const auto& [args, sends, answered] : std::vector<std::tuple<TestStringMap, bool, bool>>{
             {TestStringMap{{u"text", u"from a script"}}, true, true},
             {TestStringMap{{u"text", u""}}, false, true},
             {TestStringMap{}, false, false}}) {
        ScriptHookMethodResult result;
        // invoke takes a pointer to a map it may change, while the case's own map is const.
        TestStringMap copy = args;
        RecordingRequester requester;
        PixTaskRequest* request = method->invoke(&result, &copy);
        request->setRequester(&requester);
        request->startRequest();
        local.settle();
        // Empty text counts as answered: the method completes with "0" but sends nothing. A
        // missing argument ends in an error and leaves no result to check.
        EXPECT_EQ(requester.completes, answered ? 1 : 0);
        EXPECT_EQ(requester.errors, answered ? 0 : 1);
        if (answered) {
            EXPECT_EQ(NarrowText(result.value()), "0");
        }
        step();
        EXPECT_EQ(far.records.size(), sends ? 1u : 0u);
        if (sends) {
            EXPECT_EQ(far.records[0]->type_, AccMessageTypeMesg);
            EXPECT_EQ(NarrowText(far.records[0]->message), "from a script");
            EXPECT_EQ(far.records[0]->trigger, AccMessageTriggerTyped);
        }
        // Each case counts its records from zero.
        far.records.clear();
    }
    // The node is used up to here, so its reference is given back before the manager takes the
    // hook down.
    node->releaseScriptHookNodeRef();
    // Stopping takes the hook out of the tree.
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(ScriptHookNodeAtPath(root, u"/acc"), nullptr);
}

} // namespace

namespace {

TEST_F(AccManagerTest, TheViewableShowsTheGroupsAndHandsTheViewersCameraToTheTracker)
{
    ASSERT_NE(viewer.viewable, nullptr);
    EXPECT_EQ(std::u16string(viewer.desc->name), u"AccManager");
    PixViewable* viewable = viewer.viewable;
    const StringId face = InterfaceStringIdFromTypeInfo(typeid(PixViewable));
    // Index 0 and -1 both find the face; 1 finds nothing because the object has one viewable face.
    // An interface it doesn't offer through this call gives null as well.
    EXPECT_EQ(viewable->getInterface(face, 0), viewable);
    EXPECT_EQ(viewable->getInterface(face, -1), viewable);
    EXPECT_EQ(viewable->getInterface(face, 1), nullptr);
    EXPECT_EQ(viewable->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixAccManager)), 0), nullptr);

    // At start only the manager's own subviewable is on: render kind 5 at the origin; the groups'
    // 200 records have kind 1 and the balloons have record 201.
    ViewerSubviewableDescNode* first = viewer.firstNode();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(viewer.enabled(first), std::vector<long>({0}));
    EXPECT_EQ(first->centre.x(), 0.0);
    EXPECT_EQ(first->centre.z(), 0.0);
    EXPECT_EQ(first[1].particleWord, 1u);
    EXPECT_EQ(first[200].particleWord, 1u);
    // The array is laid out as the manager's own record at 0, one for each of the 200 group slots
    // at 1 to 200, and the balloons at 201, so slot s has index s + 1.
    EXPECT_EQ(balloons->subviewable, first + 201);

    // Two avatars 2 apart make group 0 (slot 0, subviewable 1).
    PixAccAvatarTracker* tracker = settings->accAvatarTracker();
    TrackedTestAvatar a(7), b(8);
    standTwoApart(a, b);
    balloons->take();
    // The step formed the group; prerender is where the list of active subviewables is brought in
    // line with it.
    viewable->prerender(Triple(0, 0, 0));
    EXPECT_EQ(viewer.enabled(first), std::vector<long>({0, 1, 201}));
    // The group's record sits at its centre with the farthest member's distance + 1.5.
    EXPECT_DOUBLE_EQ(first[1].centre.x(), 5.0);
    EXPECT_DOUBLE_EQ(first[1].centre.z(), -10.0);
    EXPECT_DOUBLE_EQ(first[1].radius, 2.5);
    EXPECT_EQ(balloons->take(), Strings({"positionForView"}));

    // Drawing: the tracker projects from the viewer's camera, then the rings and the balloons draw.
    EXPECT_GT(std::abs(tracker->avatarInfo(7).screenX - 0.5f), 0.1f);
    // The rings are drawn only when this is set, and they are the one draw call counted below.
    EnvSetInteger(env->environment(), StringId(u"AccGroupVis"), 1);
    viewer.camera.position = Triple(4, 0, 0);
    // The null argument is not needed for drawing, as the renderer and camera come from the
    // viewer's settings block.
    viewable->render(nullptr);
    // Avatar 7 is now straight ahead of the camera (identity looks down -z).
    EXPECT_NEAR(tracker->avatarInfo(7).screenX, 0.5f, 1e-6);
    EXPECT_NEAR(tracker->avatarInfo(7).screenY, 0.375f, 1e-6);
    ASSERT_EQ(viewer.renderer.draws.size(), 1u);
    const Strings& shapes = viewer.renderer.shapes;
    // The ring's vertices are relative to the group's centre, so that centre appears as the
    // transform. The colour is the one for slot 0: 0x9B is 155, giving (255, 155, 155).
    EXPECT_NE(std::find(shapes.begin(), shapes.end(), "transform 5,0,-10 identity s1"), shapes.end());
    EXPECT_NE(std::find(shapes.begin(), shapes.end(), "color 00FF9B9B"), shapes.end());
    EXPECT_EQ(balloons->take(), Strings({"draw"}));

    // When the group breaks up its subviewable goes off again.
    tracker->setAvatarBodyInfo(8, Triple(16, 0, -10), FastOri::identity());
    tracker->setAvatarBodyInfo(8, Triple(16, 0, -10), FastOri::identity());
    step();
    viewable->prerender(Triple(0, 0, 0));
    EXPECT_EQ(viewer.enabled(first), std::vector<long>({0, 201}));

    // Stopping takes the viewable away from the viewer.
    manager->setRunMode(RunModeReboot);
    EXPECT_EQ(viewer.viewable, nullptr);
    EXPECT_EQ(balloons->runMode, RunModeReboot);
}

} // namespace
