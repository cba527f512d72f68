// The real emotions bar with the real avatar of the user: the avatar offers its skeleton's chat
// emotions as one bank, loaded through the real emoticon asset manager over an in-memory file
// system whose reads wait until the test lets them run, and the bar serves them to its page.
#include "GuiMan/GuiManEmotionsBar.h"

#include "AppApi/PixGuiManEmotionsGui.h"
#include "Emoticon/EmoticonAssetManager.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include "MemFileSystem.h"
#include "RecordingXmlServices.h"
#include "ShownTestAvatar.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

constexpr u64 kPilot = 0x1000007;
constexpr u64 kLocalHost = 0x0A000001ull | (7777ull << 32);

// The skeleton's table: two emotions, the first called by two texts.
const std::string kTable = "T :) smile 1.0 1.0 90 90 0 0 1 1 1 1 0 happy\n"
                           "T =) smile 1.0 1.0 90 90 0 0 1 1 1 1 0 happy\n"
                           "T :( frown 1.0 1.0 90 90 0 0 1 1 1 1 0 sad\n";
const std::string kBank = "<EmotionsBarData>"
                          "<Bank><Selected>0</Selected><Title>happy</Title>"
                          "<Emotion><Text>:)</Text><Enabled>1</Enabled></Emotion>"
                          "<Emotion><Text>=)</Text><Enabled>1</Enabled></Emotion></Bank>"
                          "<Bank><Selected>0</Selected><Title>sad</Title>"
                          "<Emotion><Text>:(</Text><Enabled>1</Enabled></Emotion></Bank>"
                          "</EmotionsBarData>";
const std::string kEmpty = "<EmotionsBarData></EmotionsBarData>";

class EmotionsBarAvatarTest : public ::testing::Test
{
protected:
    EmotionsBarAvatarTest()
    {
        FidEnableFidsInThread();
        env->setVariable(EventQueueEnvName, vq.queue(), true);
        env->setVariable(FileSystemResourcesEnvName, &fs);
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        env->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        env->setIntegerVariable(GetStringId(u"localHostAddr"), static_cast<s64>(kLocalHost));
        clock.currentStepNumber = 500;
        SetVersionedXmlServiceMan(env, &xml);
        bar = NewGuiManEmotionsBar();
        bar->setEnvironment(env);
        bar->setPilotDoid(kPilot);
        bar->setRunMode(RunModeOperating);
        barData = xml.provider;
        shown = std::make_unique<ShownAvatarServices>(env, u"");
        // The avatar's tables come from the real manager, which reads the files below "Resources/".
        fs.putFile(u"/Resources/av/ft0/chatemotions.smi", kTable);
        fs.setDeferReads(true);
        tables = NewEmoticonAssetManager();
        tables->setEnvironment(env);
        tables->setRunMode(RunModeOperating);
        env->setVariable(EmoticonAssetManagerEnvName(), tables->emoticonAssetManager(), true);
        pilot = std::make_unique<ShownTestAvatar>(env, hosts, kPilot, 2);
    }
    ~EmotionsBarAvatarTest() override
    {
        pilot.reset();
        shown.reset();
        tables->setRunMode(RunModeFrozen);
        tables->deleteMe();
        bar->deleteMe();
        henv->deleteMe();
    }
    // Lets the deferred reads and the queued conversions run.
    void loadFiles()
    {
        fs.setDeferReads(false);
        fs.runDeferredReads();
        for (int i = 0; i < 5; ++i)
            vq.advance(0.1);
    }
    // What the bar's page fetches (the avatar registers a service of its own with the manager).
    std::string fetch()
    {
        xml.provider = barData;
        return xml.fetch();
    }
    void stepAvatar()
    {
        ++clock.currentStepNumber;
        pilot->avatar->step();
    }

    VirtualQueue vq;
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    MemFileSystem fs;
    StubDiraMan hosts;
    TestWobClock clock;
    RecordingXmlServices xml;
    GuiManEmotionsBar* bar = nullptr;
    PixVersionedXmlUser* barData = nullptr;
    std::unique_ptr<ShownAvatarServices> shown;
    EmoticonAssetManager* tables = nullptr;
    std::unique_ptr<ShownTestAvatar> pilot;
};

// The table is still loading when the avatar becomes the user's: the bar stays empty until the
// file has loaded, and the avatar's next step offers the bank.
TEST_F(EmotionsBarAvatarTest, ThePilotsChatEmotionsReachTheBarOnceTheirTableHasLoaded)
{
    pilot->avatar->setPilotMode(kLocalHost, nullptr);
    EXPECT_EQ(fetch(), kEmpty);
    stepAvatar();
    EXPECT_EQ(fetch(), kEmpty);
    loadFiles();
    stepAvatar();
    EXPECT_EQ(fetch(), kBank);
    EXPECT_NE(pilot->avatar->chatEmotionsBank(), GuiManEmotionsNone);
    // Further steps offer nothing twice.
    stepAvatar();
    EXPECT_EQ(fetch(), kBank);

    // Another user's avatar offers nothing: the bank goes.
    pilot->avatar->setPilotMode(kLocalHost + 1, nullptr);
    EXPECT_EQ(fetch(), kEmpty);
    EXPECT_EQ(pilot->avatar->chatEmotionsBank(), GuiManEmotionsNone);
}

// An avatar that stops being the user's while its table loads offers nothing when it loads.
TEST_F(EmotionsBarAvatarTest, AnAvatarNoLongerThePilotsOffersNothingWhenItsTableLoads)
{
    pilot->avatar->setPilotMode(kLocalHost, nullptr);
    pilot->avatar->setPilotMode(kLocalHost + 1, nullptr);
    loadFiles();
    stepAvatar();
    EXPECT_EQ(fetch(), kEmpty);
    EXPECT_EQ(pilot->avatar->chatEmotionsBank(), GuiManEmotionsNone);
}

}  // namespace
