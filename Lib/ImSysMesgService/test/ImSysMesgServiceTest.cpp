// The session's system-message service as the session's registry makes it: the world's messages
// over a channel joined in memory reach the strip the buddy window hands in, and answers go back.
#include "ImSysMesgService/ImSysMesgService.h"

#include "AvCust/PixAvCustManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "Fid/Fid.h"
#include "Im/ImServices.h"
#include "ImQt/InfoMessageDisplay.h"
#include "ImQt/ZamtaQtApp.h"
#include "ImSysMesg/ImSysMesgSoundManager.h"
#include "LocalServices.h"
#include "LogApi/Log.h"
#include "LoopbackWorld/LoopbackSysMesgServer.h"
#include "MemoryChannelEnd.h"
#include "OneBuddyGroups.h"

#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sTestLog(u"ImSysMesgServiceTest");

// The one pilot of these tests: the fixture connects it to the world, start() gives it to the
// service, and answers must come back under it.
constexpr u64 Avatar = 91;

// Keeps the last show or hide request, so a test can tell whether the strip asked to be seen.
struct Host final : PiImInfoMessageHost
{
    void showInfoMessages() override { shown = true; }
    void hideInfoMessages(bool) override { shown = false; }
    bool shown = false;
};

// A sound system that records the sounds asked for and how they were played.
struct RecordingSounds final : PixImSoundAssetManager
{
    // Writes its calls into the owner's records, because the instance deletes itself in release
    // and could not be asked afterwards. The owner must outlive its instances.
    struct Instance final : PixImSoundInstance
    {
        Instance(RecordingSounds* owner, const StringId& name) : owner(owner), name(name) {}
        StringId soundName() override { return name; }
        void setVolume(double volume) override { owner->volumes.push_back(volume); }
        void notifyToPlay(double) override { ++owner->plays; }
        void release() override { delete this; }
        RecordingSounds* owner;
        StringId name;
    };
    PixImSoundInstance* makeSoundInstance(const StringId& name) override
    {
        made.push_back(name);
        return new Instance(this, name);
    }
    std::vector<StringId> made;
    std::vector<double> volumes;
    int plays = 0;
};

class ImSysMesgServiceTest : public ::testing::Test
{
protected:
    ImSysMesgServiceTest()
    {
        FidEnableFidsInThread();
        // Removed before the Qt application is made, so that it cannot attach to the X display
        // this variable names.
        unsetenv("DISPLAY");
        ZamtaQtApp::instance();
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        SetEtpServiceManager(env, &channels);
        SetClientPreferencesManager(env, &prefs);
        display = new InfoMessageDisplay;
        display->setInfoMessageHost(&host);
        display->setEventQueue(local.vq.queue());
        // A fixed clock: 9:05 is why the expected strip texts begin with "09:05".
        display->setNow([] { return QTime(9, 5); });
        // End 0 becomes the service's side and end 1 the world's, both driven by the same local
        // services, so one settle serves both directions.
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        server = NewMemoryChannelEnd(local, pair->end(1));
        world.connect(Avatar, server->castToPixEtpConnection());
    }
    ~ImSysMesgServiceTest() override
    {
        // The services go first, while the strip, the environment and the channel ends they were
        // given still exist. The environment's entries are cleared before the environment itself
        // is deleted.
        services.releaseAll();
        display->destroy();
        world.disconnect(Avatar);
        client->deleteMe();
        server->deleteMe();
        pair->deleteMe();
        SetEtpServiceManager(env, nullptr);
        SetClientPreferencesManager(env, nullptr);
        hashing->setRunMode(RunModeFrozen);
        hashing->deleteMe();
    }
    // What the session does with the service at sign-on, then the channel opens.
    PixImService* start()
    {
        // Null when nothing is registered in the slot; the tests assert on the result before they
        // use it.
        PixImService* service = services.make(ImServiceSysMesgManager);
        if (service == nullptr)
            return nullptr;
        ImServiceContext context;
        context.environment = env;
        context.eventQueue = local.vq.queue();
        services.configure(ImServiceSysMesgManager, context);
        services.setOperating(ImServiceSysMesgManager);
        services.setPilotDoid(Avatar);
        // Opened only once the service is configured, operating and knows its pilot, so the
        // connection meets a service that is ready for it.
        channels.open(client->castToPixEtpConnection());
        local.settle();
        return service;
    }
    std::string shown() const { return display->textView()->toPlainText().toStdString(); }

    LocalServices local;
    MemoryChannelServices channels;
    FakeClientPreferences prefs;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    Host host;
    LoopbackSysMesgServer world;
    InfoMessageDisplay* display = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    ImServiceSet services{sTestLog, u"SessionTest"};
};

// Depends on the static registration in the service's own source having run, so it also fails when
// that object is not linked into the test.
TEST_F(ImSysMesgServiceTest, TheSessionSlotHoldsTheRealService)
{
    EXPECT_NE(ImServiceFactoryOf(ImServiceSysMesgManager), nullptr);
    EXPECT_EQ(std::u16string(ImServiceName(ImServiceSysMesgManager)), u"sysMesgManager");
}

TEST_F(ImSysMesgServiceTest, AWorldQuestionShowsInTheHandedStripAndTheChosenAnswerGoesBack)
{
    PixImService* service = start();
    ASSERT_NE(service, nullptr);
    service->setInfoMessageSink(display);
    // The identifier q-7 ties the answer to the question. Clicking button 0, "Yes", must send back
    // q-7 with chosenAnswer 0, and the strip line then gains the response text.
    ASSERT_TRUE(world.push(Avatar, *LoopbackSysMesgServer::Question(u"q-7", u"Trade your hat?", {u"Yes", u"No"})));
    local.settle();
    EXPECT_TRUE(host.shown);
    EXPECT_EQ(shown(), "09:05 Trade your hat?");
    ASSERT_FALSE(display->answerButton(0)->isHidden());
    EXPECT_EQ(display->answerButton(0)->text(), QStringLiteral("Yes"));
    QTest::mouseClick(display->answerButton(0), Qt::LeftButton);
    local.settle();
    ASSERT_EQ(world.answers.size(), 1u);
    EXPECT_EQ(world.answers[0].doid, Avatar);
    EXPECT_EQ(world.answers[0].record->type_, SysMesgMessageTypeAnswerFromUser);
    EXPECT_EQ(std::u16string(world.answers[0].record->identifier), u"q-7");
    EXPECT_EQ(world.answers[0].record->chosenAnswer, 0u);
    EXPECT_EQ(shown(), "09:05 Trade your hat? : Response sent: Yes");
}

TEST_F(ImSysMesgServiceTest, ACallFromABuddyOfTheSessionsGroupsIsAcceptedWithAutoAcceptOne)
{
    OneBuddyGroups groups{55};
    // Cast to PixAvCustGroups before it is stored, because the service casts the variable back to
    // exactly that type.
    env->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups));
    prefs.setIntegers({{"ImCallAutoAccept", 1}});
    PixImService* service = start();
    ASSERT_NE(service, nullptr);
    service->setInfoMessageSink(display);
    auto call = [&](const WChar* id, u64 caller) {
        // A call is built as a question with two answers, then turned into an instant message by
        // changing its type and naming the caller.
        auto m = LoopbackSysMesgServer::Question(id, u"Chat with me?", {u"Accept", u"Decline"});
        m->type_ = SysMesgMessageTypeInstantMessage;
        m->initiatorDoid = caller;
        ASSERT_TRUE(world.push(Avatar, *m));
        local.settle();
    };
    // The buddy's call is answered with its first answer at once, and not shown.
    call(u"c-1", 55);
    // Caller 55 is in the groups and the preference is 1, so answer 0, "Accept", goes back without
    // a click.
    ASSERT_EQ(world.answers.size(), 1u);
    EXPECT_EQ(std::u16string(world.answers[0].record->identifier), u"c-1");
    EXPECT_EQ(world.answers[0].record->chosenAnswer, 0u);
    EXPECT_EQ(shown(), "");
    // A stranger's call is asked in the strip.
    call(u"c-2", 77);
    // Still the one answer from c-1: the call from 77 waits in the strip for the pilot.
    EXPECT_EQ(world.answers.size(), 1u);
    EXPECT_EQ(shown(), "09:05 Chat with me?");
    // Groups not yet there: asked too.
    groups.isReady = false;
    call(u"c-3", 55);
    EXPECT_EQ(world.answers.size(), 1u);
    // The groups are local to this test, while the service lives until the fixture's destructor,
    // so the variable must not keep pointing at them.
    env->setVariable(AvCustGroupsEnvName, nullptr);
}

TEST_F(ImSysMesgServiceTest, AStripTakenBackShowsNothingMore)
{
    PixImService* service = start();
    ASSERT_NE(service, nullptr);
    service->setInfoMessageSink(display);
    // The sink is withdrawn before the message is pushed, so neither the host nor the text view
    // may change.
    service->setInfoMessageSink(nullptr);
    ASSERT_TRUE(world.push(Avatar, *LoopbackSysMesgServer::Question(u"n-1", u"Server restarts at noon.", {})));
    local.settle();
    EXPECT_FALSE(host.shown);
    EXPECT_EQ(shown(), "");
}

TEST_F(ImSysMesgServiceTest, WithoutASoundSystemCuesPlaySilentlyUntilTheServiceGoes)
{
    // The variable must go from null to a silent manager at start and back to null on release. The
    // cue in between is checked only for being accepted, as there is nothing to hear.
    EXPECT_EQ(env->variable(SoundAssetManagerEnvName), nullptr);
    ASSERT_NE(start(), nullptr);
    EXPECT_NE(env->variable(SoundAssetManagerEnvName), nullptr);
    // The cue channel is open on the avatar's connection and takes a cue.
    EXPECT_TRUE(world.pushSound(Avatar, u"<Cue Sound=\"bell\" Volume=\"0.5\"></Cue>"));
    local.settle();
    // Released here and not left to the fixture, because the check that follows is about what
    // release does to the environment.
    services.release(ImServiceSysMesgManager);
    EXPECT_EQ(env->variable(SoundAssetManagerEnvName), nullptr);
}

}  // namespace

namespace {

TEST_F(ImSysMesgServiceTest, CuesPlayThroughTheEnvironmentsSoundSystemWhichStays)
{
    RecordingSounds sounds;
    // Set before start(), so configure finds a sound system and installs no silent one. The cast
    // matters because the variable is compared later as this same base pointer.
    env->setVariable(SoundAssetManagerEnvName, static_cast<PixImSoundAssetManager*>(&sounds));
    ASSERT_NE(start(), nullptr);
    EXPECT_TRUE(world.pushSound(Avatar, u"<Cue Sound=\"bell\" Volume=\"0.5\"></Cue>"));
    local.settle();
    // The cue's Sound attribute becomes the one instance asked for, its Volume of 0.5 the last
    // volume set, and it is played once.
    ASSERT_EQ(sounds.made.size(), 1u);
    EXPECT_EQ(sounds.made[0], StringId(u"bell"));
    // Checked for being empty first, since back() on an empty vector is undefined. Only the last
    // volume counts, so earlier settings are allowed.
    ASSERT_FALSE(sounds.volumes.empty());
    EXPECT_DOUBLE_EQ(sounds.volumes.back(), 0.5);
    EXPECT_EQ(sounds.plays, 1);
    services.release(ImServiceSysMesgManager);
    // Release leaves a sound system alone that the service did not install.
    EXPECT_EQ(env->variable(SoundAssetManagerEnvName), static_cast<PixImSoundAssetManager*>(&sounds));
    // The recorder is a local of this test, so it leaves the environment before it is destroyed.
    env->setVariable(SoundAssetManagerEnvName, nullptr);
}

}  // namespace
