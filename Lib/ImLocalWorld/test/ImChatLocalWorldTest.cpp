// A conversation's local world as its chat uses it: made over the real components in the
// conversation's environment, stepping on its queue, telling its user when the user's avatar
// comes and goes, and holding the conversation's transport only while told to.
#include "ImLocalWorld/ImChatLocalWorld.h"

#include "Acc/AccManager.h"
#include "AccMessage/AccMessage.h"
#include "Env/PoxHashingEnvironment.h"
#include "Env/EnvAccessors.h"
#include "ImLocalWorld/SimInABox.h"
#include "ImTransport/ImChatSourceFaces.h"
#include "PhysEnv/PhysEnv1.h"
#include "ZamtaCore/StringId.h"

#include "ChattingTestAvatar.h"
#include "LoopbackConversationEnd.h"
#include "MemFileSystem.h"
#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "PhysEnvDouble.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Keeps every report in order, so a repeated or missing one changes the vector.
struct User final : PixImChatLocalWorldUser
{
    void onPilotAvatarChanged(bool inWorld) override { reports.push_back(inWorld); }
    void onLookChanged(u64 doid, PoXmlElement*) override { lookChanges.push_back(doid); }
    std::vector<bool> reports;
    std::vector<u64> lookChanges;
};

// Prepares everything a world needs but does not start it, so each test chooses the setup it
// starts with and whether the scene begins.
struct ConversationWorld : ::testing::Test
{
    ConversationWorld()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        // The environment hands variables back as untyped pointers, so the double is cast to its
        // interface first. A reader casting back to PixPhysEnv then gets the right address.
        env->setVariable(GetStringId(PhysEnvEnvName), static_cast<PixPhysEnv*>(&physEnv));
        resources.putFile(u"/resources/filter/system.txt", "darn\n");
        setup.environment = env;
        setup.eventQueue = vq.queue();
        setup.resourcesFileSystem = &resources;
        setup.localFileSystem = &local;
        setup.pilotDoid = 10;
        world = NewImChatLocalWorld();
        // The user is set before any start, so no report can come while nobody is listening.
        world->setUser(&user);
    }
    ~ConversationWorld() override
    {
        // The world goes before the environment it runs in. A test that deletes the world itself
        // must null the pointer, or it would be deleted twice here.
        if (world != nullptr)
            world->deleteMe();
        henv->deleteMe();
    }
    void* published(const char16_t* name) { return env->variable(StringId(name)); }

    // These members are destroyed after the destructor's body has run, so the queue, the file
    // systems and the physics double outlive the world that uses them.
    VirtualQueue vq{1000.0};
    PhysEnvDouble physEnv;
    MemFileSystem resources;
    MemFileSystem local;
    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    ImChatLocalWorldSetup setup;
    User user;
    PixImChatLocalWorld* world = nullptr;
};

// Each setup lacks exactly one thing, so neither check can hide behind the other. The same world
// is tried twice, and a refused start must leave its accessors null and publish no "world".
TEST_F(ConversationWorld, WithoutAnEnvironmentOrAQueueNothingRuns)
{
    ImChatLocalWorldSetup noEnvironment = setup;
    noEnvironment.environment = nullptr;
    ImChatLocalWorldSetup noQueue = setup;
    noQueue.eventQueue = nullptr;
    for (const ImChatLocalWorldSetup& incomplete : {noEnvironment, noQueue}) {
        EXPECT_FALSE(world->start(incomplete));
        EXPECT_EQ(world->simulation(), nullptr);
        EXPECT_EQ(world->chatSource(), nullptr);
        EXPECT_EQ(world->fallbackSink(), nullptr);
    }
    EXPECT_EQ(published(u"world"), nullptr);
}

TEST_F(ConversationWorld, TheWorldRunsInTheConversationsEnvironmentAndSteps)
{
    ASSERT_TRUE(world->start(setup));
    // A running world refuses a second start; the checks below then show that the first one still
    // stands.
    EXPECT_FALSE(world->start(setup));
    ASSERT_NE(world->simulation(), nullptr);
    EXPECT_EQ(world->simulation()->runMode(), RunModeOperating);
    EXPECT_EQ(world->simulation()->services()->pilotDoid(), 10u);
    for (const char16_t* name : {u"world", u"hostMan", u"diraMan", u"somAssetManager", u"morphAssetManager"})
        EXPECT_NE(published(name), nullptr) << NarrowText(name);
    EXPECT_NE(world->chatSource(), nullptr);
    EXPECT_NE(world->fallbackSink(), nullptr);
    // Before the scene begins the chat system takes no keys.
    EXPECT_EQ(world->chatSource()->inputEventSink(), nullptr);
    world->begin();
    EXPECT_NE(world->chatSource()->inputEventSink(), nullptr);
    // Thirty advances of 1/30 s make one second, about thirty steps. Asking for 29 leaves room for
    // one step falling just past the end through rounding.
    for (int i = 0; i < 30; ++i)
        vq.advance(1.0 / 30.0);
    EXPECT_GE(world->simulation()->stepCount(), 29);
    // The pilot can change while the world runs, and the services show the new doid without a
    // restart.
    world->setPilotDoid(11);
    EXPECT_EQ(world->simulation()->services()->pilotDoid(), 11u);
}

// Five mapping changes give three reports: the repeated arrival and the repeated departure change
// nothing and stay silent, while the return after a departure is news again.
TEST_F(ConversationWorld, TheUserHearsOnceEachTimeTheAvatarComesOrGoes)
{
    ASSERT_TRUE(world->start(setup));
    world->begin();
    ObjectInOwnDomain<ChattingTestAvatar> avatar(10);
    SimInABox* sim = world->simulation();
    sim->onDoidDiraMappingChanged(10, avatar.object);
    sim->onDoidDiraMappingChanged(10, avatar.object);
    sim->onDoidDiraMappingChanged(10, nullptr);
    sim->onDoidDiraMappingChanged(10, nullptr);
    sim->onDoidDiraMappingChanged(10, avatar.object);
    EXPECT_EQ(user.reports, (std::vector<bool>{true, false, true}));
}

TEST_F(ConversationWorld, TheChatSystemSpeaksOverTheTransportItHoldsNow)
{
    ASSERT_TRUE(world->start(setup));
    world->begin();
    ObjectInOwnDomain<ChattingTestAvatar> avatar(10);
    world->simulation()->onDoidDiraMappingChanged(10, avatar.object);
    // Both ends carry the same doid, so only the transport held at the time can explain where a
    // record goes.
    LoopbackConversationEnd first{10}, second{10};
    world->setTransport(&first);
    // Replacing the transport without clearing it first must detach the bridge from the old end,
    // or both would receive.
    world->setTransport(&second);
    EXPECT_EQ(first.receiver, nullptr);
    EXPECT_NE(second.receiver, nullptr);
    auto* chat = static_cast<PoxAccManager*>(world->simulation()->services()->accManager());
    chat->accMessageSender()->sendText(u"hi", AccMessageTriggerTyped);
    chat->accMessageSender()->sendNewline(u"hi", 0, true);
    // Moves the clock exactly to the next step, because the queued records go out when the world
    // steps. The text and the newline are two records, hence two sent.
    vq.advance(world->simulation()->nextStepTime() - vq.clock.time());
    EXPECT_EQ(first.sent, 0);
    EXPECT_EQ(second.sent, 2);
    // Without a transport nothing goes out, and nothing is lost for the next one.
    world->setTransport(nullptr);
    EXPECT_EQ(second.receiver, nullptr);
    // Typed with no transport: the step that follows sends nothing, yet the record is kept. Once
    // the first end is attached, the next step delivers it there, so that end counts 1 and the
    // second stays at 2.
    chat->accMessageSender()->sendText(u"later", AccMessageTriggerTyped);
    vq.advance(world->simulation()->nextStepTime() - vq.clock.time());
    world->setTransport(&first);
    vq.advance(world->simulation()->nextStepTime() - vq.clock.time());
    EXPECT_EQ(second.sent, 2);
    EXPECT_EQ(first.sent, 1);
    // The ends are locals and go before the fixture deletes the world, so the transport is taken
    // back while they still exist.
    world->setTransport(nullptr);
}

// The scene is never begun here: a started world is enough to attach to a transport. Deleting it
// while it holds one must clear both the receiver and the notify face.
TEST_F(ConversationWorld, TheTransportIsHeldUntilTakenBackAndLeftWhenTheWorldGoes)
{
    ASSERT_TRUE(world->start(setup));
    LoopbackConversationEnd end{10};
    world->setTransport(&end);
    EXPECT_NE(end.receiver, nullptr);
    world->setTransport(nullptr);
    EXPECT_EQ(end.receiver, nullptr);
    world->setTransport(&end);
    world->deleteMe();
    world = nullptr;
    EXPECT_EQ(end.receiver, nullptr);
    EXPECT_EQ(end.notify, nullptr);
}

// The environment outlives its world: a world gone leaves no object of its own published there,
// and the next world made in it starts and runs.
TEST_F(ConversationWorld, TheNextWorldInTheSameEnvironmentStartsAfterTheFirstWent)
{
    ASSERT_TRUE(world->start(setup));
    ASSERT_NE(env->variable(StringId(DoidDiraMapEnvName)), nullptr);
    world->deleteMe();
    world = nullptr;
    EXPECT_EQ(env->variable(StringId(DoidDiraMapEnvName)), nullptr);

    // The same setup serves again, with the same queue and file systems, so anything the first
    // world left behind would meet the second one.
    world = NewImChatLocalWorld();
    world->setUser(&user);
    ASSERT_TRUE(world->start(setup));
    EXPECT_NE(env->variable(StringId(DoidDiraMapEnvName)), nullptr);
    EXPECT_NE(published(u"world"), nullptr);
    ASSERT_NE(world->simulation(), nullptr);
    // Counts from wherever the new world stands and advances to its next step, which shows that it
    // is stepping on the shared queue and not merely started.
    const int steps = world->simulation()->stepCount();
    vq.advance(world->simulation()->nextStepTime() - vq.clock.time());
    EXPECT_GT(world->simulation()->stepCount(), steps);
}

// Every service the world publishes in the environment is withdrawn when it goes, and what
// the owner of the environment published itself stays.
TEST_F(ConversationWorld, AWorldGoneLeavesNoneOfItsServicesInTheEnvironment)
{
    static const char16_t* const names[] = {
        u"world", u"viewer", u"hostMan", u"diraMan", u"somAssetManager", u"contentTexAssetManager",
        u"interfaceTexAssetManager", u"morphAssetManager", u"emotionInstanceFactory", u"diraFactoryManager",
        u"renLightSource", u"uiRenSceneRenderer", u"WobStepService", u"wobClock", u"WobPresenceDirectory",
        u"WobLocatarDirectory", u"ClusterTimeClock", u"LightManager", u"LightRegistrar", u"accManager",
        u"accMessageSender",
    };
    ASSERT_TRUE(world->start(setup));
    // Checks the names while the world runs as well. Without this, a misspelt name would pass the
    // later null check without proving anything.
    for (const char16_t* name : names)
        EXPECT_NE(published(name), nullptr) << NarrowText(name) << " is not published while the world runs";
    world->deleteMe();
    world = nullptr;
    for (const char16_t* name : names)
        EXPECT_EQ(published(name), nullptr) << NarrowText(name) << " is left behind";
    // The expected pointer goes through the same interface cast as when it was published, since
    // the address of a base can differ from that of the whole object.
    EXPECT_EQ(published(PhysEnvEnvName), static_cast<void*>(static_cast<PixPhysEnv*>(&physEnv)));
}

}  // namespace
