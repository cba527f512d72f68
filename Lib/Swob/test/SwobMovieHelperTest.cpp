// The movie helper: a screen's source of truth and a clone joined by a loopback. The owner's
// commands change the replicated distances and channel; both copies tell their (recording) movie
// manager where the screen stands once its texture is known; the channels the manager offers are
// the menu, and a channel chosen by anybody but the owner is sent but not obeyed.
#include "Swob/SwobMovieHelper.h"

#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Tex/TexAssetManager.h"

#include "RecordingMovieScreenManager.h"
#include "TestLogCapture.h"
#include "TwoCopyTbufSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 Owner = 99;
constexpr u64 Visitor = 55;

struct OwnerDouble final : PixSwobMovieHelperUser
{
    s64 active = 7;
    s64 activeStepNumber() override { return active; }
    u64 ownerAvatarDoid() override { return Owner; }
};

struct Copy
{
    PoxHashingEnvironment* henv = nullptr;
    RecordingMovieScreenManager movies;
    OwnerDouble root;
    TwoCopyTbufSink dasps;
    TwoCopyTbufSink deves;
    SwobMovieHelper* helper = nullptr;

    void make(u32 diraType, TwoCopyHost* host, bool withManager = true)
    {
        henv = NewHashingEnvironment();
        if (withManager)
            henv->environment()->setVariable(GetStringId(TexMovieManagerEnvVariable),
                                             static_cast<PixTexMovieManager*>(&movies));
        dasps.host = deves.host = host;
        deves.toSob = true;
        deves.requester = Owner;
        helper = NewSwobMovieHelper();
        helper->setEnvironment(henv->environment());
        helper->setHelperType(SwobMovieHelperType);
        helper->setUser(&root);
        helper->setDoid(4321);
        helper->setDiraType(diraType);
        helper->setSinks(&dasps, &deves);
        if (diraType == 1)
            helper->initialiseDefaults();
        helper->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        helper->setRunMode(RunModeFrozen);
        helper->releaseSubthob();
        henv->deleteMe();
    }
    std::string menu()
    {
        std::string words;
        for (int i = 0; i < SwobMovieInteractions; ++i) {
            StringId out;
            bool shown = true;
            helper->nthInteractionName(&out, i, &shown);
            EXPECT_EQ(shown, !out.isNull()) << i;
            if (shown)
                words += (words.empty() ? "" : "|") + std::to_string(i) + ":" + NarrowText(out.chars());
        }
        return words;
    }
};

class SwobMovieHelperTest : public ::testing::Test
{
protected:
    SwobMovieHelperTest()
    {
        FidEnableFidsInThread();
        sob.make(1, &host);
        clone.make(2, &host);
        host.setSob([this](s64) { sob.helper->step(); });
        host.setSobReceiver([this](const TwoCopyRecord& r) {
            SwobMovieHelperDeve deve{};
            ASSERT_TRUE(TwoCopyUnpackHelperRecord(r, SwobMovieHelperType, SwobMovieHelperDeveDemarshal, &deve));
            sob.helper->receiveDeve(r.requester, deve);
        });
        host.setClone([this](s64) { clone.helper->step(); },
                      [this](const TwoCopyRecord& r) {
                          SwobMovieHelperDasp dasp{};
                          ASSERT_TRUE(TwoCopyUnpackHelperRecord(r, SwobMovieHelperType, SwobMovieHelperDaspDemarshal, &dasp));
                          clone.helper->receiveDasp(dasp);
                      });
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    void offerChannels(Copy& c)
    {
        c.helper->maybeAddChannel(1, u"News");
        c.helper->maybeAddChannel(2, u"Films");
        c.helper->maybeAddChannel(456, u"Music");
    }

    TwoCopyHost host{1};
    Copy sob;
    Copy clone;
};

TEST_F(SwobMovieHelperTest, NothingReachesTheManagerBeforeTheTextureIsKnown)
{
    clone.helper->setPositionOverride(Triple(5, 6, 7), true);
    steps(3);
    // Defaults replicated, but no texture yet: the place is kept for later.
    EXPECT_EQ(clone.helper->settings().viewableRadius, 1u);
    EXPECT_TRUE(clone.movies.calls.empty());
    EXPECT_EQ(clone.helper->textureName(), u"");

    sob.helper->setTextureName(u"screen.mov.jpg.dds");
    steps(3);
    EXPECT_EQ(clone.movies.calls,
              (std::vector<std::string>{"place screen.mov.jpg.dds at 5 6 7 radii 1 1 1 1 channel 0 rating  doid 4321 add", "join screen.mov.jpg.dds 4321"}));
    // Taken out of the world: the screen leaves its movie's places at the next update.
    clone.movies.calls.clear();
    clone.helper->setPositionOverride(Triple(5, 6, 7), false);
    steps(1);
    ASSERT_FALSE(clone.movies.calls.empty());
    EXPECT_EQ(clone.movies.calls[0], "place screen.mov.jpg.dds at 5 6 7 radii 1 1 1 1 channel 0 rating  doid 4321 remove");
}

TEST_F(SwobMovieHelperTest, TheOwnersCommandsReplicateAndOthersAreIgnored)
{
    TestLogCapture log(u"Movie");
    sob.helper->setTextureName(u"tv.mov.jpg.dds");
    steps(3);
    struct Case
    {
        u32 code;
        u32 SwobMovieHelperDeve::*field;
        u32 value;
        u32 SwobMovieSettings::*setting;
    };
    const Case cases[] = {
        {17, &SwobMovieHelperDeve::fullVolumeRadius, 10, &SwobMovieSettings::fullVolumeRadius},
        {18, &SwobMovieHelperDeve::zeroVolumeRadius, 40, &SwobMovieSettings::zeroVolumeRadius},
        {19, &SwobMovieHelperDeve::viewableRadius, 60, &SwobMovieSettings::viewableRadius},
        {20, &SwobMovieHelperDeve::unloadRadius, 90, &SwobMovieSettings::unloadRadius},
        {21, &SwobMovieHelperDeve::currentChannel, 2, &SwobMovieSettings::currentChannel},
    };
    for (const Case& c : cases) {
        SwobMovieHelperDeve deve{};
        deve.code = SwobMovieHelperType * 256 + c.code;
        deve.*c.field = c.value + 1;
        sob.helper->receiveDeve(Visitor, deve);
        steps(3);
        EXPECT_NE(clone.helper->settings().*c.setting, c.value + 1) << c.code;
        deve.*c.field = c.value;
        sob.helper->receiveDeve(Owner, deve);
        steps(3);
        EXPECT_EQ(clone.helper->settings().*c.setting, c.value) << c.code;
    }
    EXPECT_TRUE(log.has(u"Movie 4321: Deve from non owner doid\n", 4));
    // The texture and the rating are no commands.
    SwobMovieHelperDeve texture{};
    texture.code = 16;
    texture.textureName.filename = StringIdToStringIdLeaky(StringId(u"other.mov.jpg.dds"));
    sob.helper->receiveDeve(Owner, texture);
    SwobMovieHelperDeve rating{};
    rating.code = 22;
    rating.screenRating = StringIdToStringIdLeaky(StringId(u"R"));
    sob.helper->receiveDeve(Owner, rating);
    steps(3);
    EXPECT_EQ(clone.helper->settings().textureName, u"tv.mov.jpg.dds");
    EXPECT_EQ(clone.helper->settings().screenRating, u"");
    // The channel change placed the screen with every setting so far.
    clone.movies.calls.clear();
    clone.helper->setPositionOverride(Triple(1, 1, 1), true);
    steps(1);
    ASSERT_FALSE(clone.movies.calls.empty());
    EXPECT_EQ(clone.movies.calls[0], "place tv.mov.jpg.dds at 1 1 1 radii 10 40 60 90 channel 2 rating  doid 4321 add");
}

TEST_F(SwobMovieHelperTest, ChannelsOfferedByTheManagerAreTheMenu)
{
    offerChannels(clone);
    EXPECT_EQ(clone.menu(), "0:News|1:Films");
    clone.helper->maybeAddChannel(2, u"Cinema");
    clone.helper->maybeRemoveChannel(1);
    EXPECT_EQ(clone.menu(), "1:Cinema");
    // Nothing is offered or sent while the object is not active, nor for a missing channel.
    clone.helper->executeNthInteraction(0);
    clone.root.active = 0;
    EXPECT_EQ(clone.menu(), "");
    clone.helper->executeNthInteraction(1);
    EXPECT_TRUE(clone.deves.sent.empty());
}

TEST_F(SwobMovieHelperTest, AChosenChannelTravelsAsItsLowByte)
{
    offerChannels(clone);
    clone.helper->executeNthInteraction(455);
    ASSERT_EQ(clone.deves.sent.size(), 1u);
    EXPECT_EQ(clone.deves.sent[0], (std::vector<u8>{SwobMovieHelperType, 21, 200}));
    steps(3);
    EXPECT_EQ(clone.helper->settings().currentChannel, 200u);
    // A visitor's choice is sent but not obeyed.
    clone.deves.requester = Visitor;
    clone.helper->executeNthInteraction(1);
    EXPECT_EQ(clone.deves.sent.size(), 2u);
    steps(3);
    EXPECT_EQ(clone.helper->settings().currentChannel, 200u);
}

TEST_F(SwobMovieHelperTest, RatingsOfEightUnitsOrMoreAreRefused)
{
    EXPECT_TRUE(sob.helper->setScreenRating(u"PG-13"));
    EXPECT_TRUE(sob.helper->setScreenRating(u"1234567"));
    EXPECT_FALSE(sob.helper->setScreenRating(u"12345678"));
    steps(3);
    EXPECT_EQ(clone.helper->settings().screenRating, u"1234567");
}

TEST(SwobMovieHelperAloneTest, WithoutAManagerTheUpdateWaits)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    Copy screen;
    screen.make(1, &host, false);
    screen.helper->setTextureName(u"a.mov.jpg.dds");
    screen.helper->setPositionOverride(Triple(1, 2, 3), true);
    screen.helper->step();
    screen.helper->step();
    screen.henv->environment()->setVariable(GetStringId(TexMovieManagerEnvVariable),
                                            static_cast<PixTexMovieManager*>(&screen.movies));
    screen.helper->step();
    EXPECT_EQ(screen.movies.calls,
              (std::vector<std::string>{"place a.mov.jpg.dds at 1 2 3 radii 1 1 1 1 channel 0 rating  doid 4321 add", "join a.mov.jpg.dds 4321"}));
}

}  // namespace
