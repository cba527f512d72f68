// Chat reaching the speakers' real avatars through the real chat manager and its real balloons:
// the manager and the balloons find a speaker's object in the doid map by its chat-author face,
// which the avatar answers with its chat helper's. A smiley in a received line plays its chat
// emotion on the speaker's avatar, and an emotion target turns the speaker's gaze.
#include "Acc/AccChatBalloons1.h"
#include "Acc/AccManager.h"
#include "AccMessage/AccMessage.h"
#include "Av3/PixAv3Gaze.h"
#include "Acc/PixAccMessageTransport.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "TimeApi/PoVirtTimeClock.h"

#include "ProjectFonts.h"
#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kSpeaker = 0x1000007;
constexpr u64 kListener = 0x1000008;

// The doid map of the test's avatars.
struct AvatarMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override
    {
        for (ShownTestAvatar* a : avatars)
            if (a->avatar->doid() == doid)
                return a->avatar->getInterface(name, index);
        return nullptr;
    }
    std::vector<ShownTestAvatar*> avatars;
};

struct Avatar3ChatAuthorTest : ::testing::Test
{
    Avatar3ChatAuthorTest()
    {
        FidEnableFidsInThread();
        UseProjectFonts();
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        SetEventTimeClock(env, &time);
        clock.currentStepNumber = 500;
        shown = std::make_unique<ShownAvatarServices>(env, u"T :) smile 1.0 1.0 90 90 0 0 1 1 1 1 0 happy\n");
        SetAccChatBalloonsFactory(AccChatBalloonsFactory());
        manager = NewAccManager();
        manager->setEnvironment(env);
        manager->setRunMode(RunModeOperating);
        // Clones of two other users, made once the chat manager's tracker is there to take them.
        speaker = std::make_unique<ShownTestAvatar>(env, hosts, kSpeaker, 2);
        listener = std::make_unique<ShownTestAvatar>(env, hosts, kListener, 2);
        map.avatars = {speaker.get(), listener.get()};
    }
    ~Avatar3ChatAuthorTest() override
    {
        manager->deleteMe();
        SetAccChatBalloonsFactory(nullptr);
        map.avatars.clear();
        speaker.reset();
        listener.reset();
        shown.reset();
        SetEventTimeClock(env, nullptr);
        henv->deleteMe();
    }
    // A record as the chat transport hands it over.
    void receive(AccMessage* m)
    {
        if (!manager->accMessageReceiver()->receiveAccMessage(m))
            delete m;
    }
    u64 gazeTarget(ShownTestAvatar& a)
    {
        auto* gaze = static_cast<PixAv3Gaze*>(a.avatar->getInterface(InterfaceStringId<PixAv3Gaze>(), -1));
        return gaze != nullptr ? gaze->currentTarget(nullptr) : 0;
    }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    StubDiraMan hosts;
    TestWobClock clock;
    PoVirtTimeClock time;
    AvatarMap map;
    std::unique_ptr<ShownAvatarServices> shown;
    PoxAccManager* manager = nullptr;
    std::unique_ptr<ShownTestAvatar> speaker;
    std::unique_ptr<ShownTestAvatar> listener;
};

TEST_F(Avatar3ChatAuthorTest, ASmileyInAReceivedLinePlaysItsEmotionOnTheSpeakersAvatar)
{
    ASSERT_NE(speaker->avatar->emotionInstance(), nullptr);
    receive(NewAccMessageTypeMesgFromNewSender(u"hello :)", kSpeaker, AccMessageTriggerTyped));
    const EmotionEvent* smile = speaker->playing("smile");
    ASSERT_NE(smile, nullptr) << "the speaker's avatar plays the smiley's emotion";
    EXPECT_EQ(smile->info.key, 668u);  // the chat channel
    EXPECT_EQ(shown->tables.names, std::vector<std::string>{"Av/ft0/chatEmotions.smi"});
    EXPECT_EQ(shown->files.names, std::vector<std::string>{"av/ft0/smile.emotion"});
    EXPECT_EQ(listener->playing("smile"), nullptr);
    // A line without a smiley plays nothing more.
    receive(NewAccMessageTypeMesgFromNewSender(u"hello again", kSpeaker, AccMessageTriggerTyped));
    EXPECT_EQ(shown->files.names.size(), 1u);
}

TEST_F(Avatar3ChatAuthorTest, AnEmotionTargetTurnsTheSpeakersGazeToTheTarget)
{
    EXPECT_EQ(gazeTarget(*speaker), 0u);
    receive(NewAccMessageTypeEmotionTarget(kSpeaker, kListener));
    EXPECT_EQ(gazeTarget(*speaker), kListener);
    EXPECT_EQ(gazeTarget(*listener), 0u);
    // Nobody: the speaker looks away.
    receive(NewAccMessageTypeEmotionTarget(kSpeaker, 0));
    EXPECT_EQ(gazeTarget(*speaker), 0u);
}

}  // namespace
