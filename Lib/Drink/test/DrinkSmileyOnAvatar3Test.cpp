// The drink's smileys shown on its holder, a real avatar found through the object directory of
// the viewable's helper: each sip's and empty sip's smiley name is advised to the holder's
// PixEmotionAdvisable face, which plays the chat emotion the name calls.
#include "Drink/DrinkRoot.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"

#include "DrinkTextDefaults.h"
#include "RecordingAnimalRoot.h"
#include "RecordingAnimobPartLinks.h"
#include "RecordingViewableHelper.h"
#include "ScriptConfigTable.h"
#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kHolder = 0x1000007;

struct DrinkSmileys : ::testing::Test
{
    DrinkSmileys()
    {
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        clock.currentStepNumber = 500;
        shown = std::make_unique<ShownAvatarServices>(env, u"T :) smile 1.0 1.0 90 90 0 0 1 1 1 1 0 happy\n"
                                                           u"T :( frown 1.0 1.0 90 90 0 0 1 1 1 1 0 sad\n");
        holder = std::make_unique<ShownTestAvatar>(env, hosts, kHolder);
        DrinkParameters p = DrinkTextDefaults();
        p.sipSmiley = DrinkName(u":)");
        p.emptySmiley = DrinkName(u":(");
        root.setProductConfig(&p, sizeof p);
        links.simRoot = &root;
        links.state = &sips;
        links.holder = kHolder;
        links.localUser = kHolder;
        links.carryRole = DrinkInHand;
        links.env = env;
        helper.config = script.make("{ }");
        helper.directory = holder.get();
        viewable = new DrinkViewableT();
        viewable->setLinks(&links);
        viewable->setHelper(&helper);
        viewable->initialize();
    }
    ~DrinkSmileys() override
    {
        viewable->release();
        helper.config = ScriptValue();
        holder.reset();
        shown.reset();
        henv->deleteMe();
    }
    // The viewable's step with one message of that kind.
    void stepWith(u32 kind)
    {
        links.hasMessage = true;
        links.current.type = kind;
        viewable->step();
        links.hasMessage = false;
    }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    StubDiraMan hosts;
    TestWobClock clock;
    std::unique_ptr<ShownAvatarServices> shown;
    std::unique_ptr<ShownTestAvatar> holder;
    RecordingAnimalRoot root;
    DrinkSipState sips{10, 0};
    RecordingAnimobPartLinks links;
    RecordingViewableHelper helper;
    ScriptConfigTable script;
    DrinkViewableT* viewable = nullptr;
};

TEST_F(DrinkSmileys, ASipsSmileyPlaysOnTheHoldersAvatar)
{
    ASSERT_NE(holder->avatar->emotionInstance(), nullptr);
    stepWith(DrinkSipMessage);
    const EmotionEvent* smile = holder->playing("smile");
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(smile->info.key, 668u);  // the chat channel
    EXPECT_EQ(shown->tables.names, std::vector<std::string>{"Av/ft0/chatEmotions.smi"});
    EXPECT_EQ(shown->files.names, std::vector<std::string>{"av/ft0/smile.emotion"});
    stepWith(DrinkEmptySipMessage);
    EXPECT_NE(holder->playing("frown"), nullptr);
    EXPECT_EQ(shown->files.names.size(), 2u);
}

// Without a holder, or when the holder's object has no such face, nothing is shown.
TEST_F(DrinkSmileys, NoHolderOrNoFaceShowsNothing)
{
    links.holder = 0;
    stepWith(DrinkSipMessage);
    links.holder = kHolder + 1;
    stepWith(DrinkSipMessage);
    helper.directory = nullptr;
    links.holder = kHolder;
    stepWith(DrinkSipMessage);
    EXPECT_TRUE(shown->files.names.empty());
    EXPECT_EQ(holder->playing("smile"), nullptr);
}

}  // namespace
