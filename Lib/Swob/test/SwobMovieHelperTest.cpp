// The movie helper: a screen's source of truth and a clone joined by a loopback. The owner's
// commands change the replicated distances and channel; both copies tell their (recording) movie
// manager where the screen stands once its texture is known; the channels the manager offers are
// the menu, and a channel chosen by anybody but the owner is sent but not obeyed.
#include "Swob/SwobMovieHelper.h"

#include "Editor/PixEditableObject.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Tex/TexAssetManager.h"

#include "EdpropValues.h"
#include "NarrowText.h"
#include "RecordingMovieScreenManager.h"
#include "TestLogCapture.h"
#include "TwoCopyTbufSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owner is what the doubles name as the owning avatar and what the sinks put on commands by
// default; Visitor is anybody else.
constexpr u64 Owner = 99;
constexpr u64 Visitor = 55;

struct OwnerDouble final : PixSwobMovieHelperUser
{
    s64 active = 7;
    s64 activeStepNumber() override { return active; }
    u64 ownerAvatarDoid() override { return Owner; }
};

// One host's share of the screen: its own environment, manager, placed object and sinks. Nothing
// is shared between two copies but the host that carries their records, so whatever shows up on
// the other side must have travelled.
struct Copy
{
    PoxHashingEnvironment* henv = nullptr;
    RecordingMovieScreenManager movies;
    OwnerDouble root;
    TwoCopyTbufSink dasps;
    TwoCopyTbufSink deves;
    SwobMovieHelper* helper = nullptr;

    // A diraType of 1 makes the source of truth and 2 the clone. The helper is wired completely
    // before it starts operating. Without a manager the variable is simply not set, which lets a
    // test supply it later.
    void make(u32 diraType, TwoCopyHost* host, bool withManager = true)
    {
        henv = NewHashingEnvironment();
        if (withManager)
            henv->environment()->setVariable(GetStringId(TexMovieManagerEnvVariable),
                                             static_cast<PixTexMovieManager*>(&movies));
        // Both sinks feed the same host. The toSob mark sends commands towards the source, and the
        // requester is the avatar the source will see as their sender.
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
        // Only the source fills in defaults. A clone has to receive them as records, so a default
        // seen on the clone proves that replication works.
        if (diraType == 1)
            helper->initialiseDefaults();
        helper->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        // The helper leaves operation and is released while its environment, manager and sinks
        // still exist; the environment goes last.
        helper->setRunMode(RunModeFrozen);
        helper->releaseSubthob();
        henv->deleteMe();
    }
    // Joins the visible entries as "index:name". Index i stands for channel i + 1, so channels 1
    // and 2 read "0:News|1:Films". The flag starts as true and must agree with the returned name
    // for hidden entries too.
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
    // Closes the loop between the two copies: each one steps when the host says so, and a record
    // is unpacked and handed to the helper on the other side. Commands run from clone to source
    // with their requester, state runs from source to clone.
    SwobMovieHelperTest()
    {
        FidEnableFidsInThread();
        sob.make(1, &host);
        clone.make(2, &host);
        host.setSob([this](s64) { sob.helper->step(); });
        host.setSobReceiver([this](const TwoCopyRecord& r) {
            SwobMovieHelperDeve deve{};
            // A failed ASSERT leaves only this lambda, so a record that cannot be unpacked is
            // reported and not passed on to the helper.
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
    // A change that has to cross to the other copy is given three steps in these tests; a purely
    // local one needs a single step.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    // Channel 456 lies beyond the range that menu walks through, but it can still be chosen by its
    // index, 455.
    void offerChannels(Copy& c)
    {
        c.helper->maybeAddChannel(1, u"News");
        c.helper->maybeAddChannel(2, u"Films");
        c.helper->maybeAddChannel(456, u"Music");
    }

    // The host is declared first and so destroyed last; the sinks of both copies hold its address.
    TwoCopyHost host{1};
    Copy sob;
    Copy clone;
};

TEST_F(SwobMovieHelperTest, NothingReachesTheManagerBeforeTheTextureIsKnown)
{
    // The place is set on the clone itself, before any texture is known, so the update has to
    // remember it until the name arrives.
    clone.helper->setPositionOverride(Triple(5, 6, 7), true);
    steps(3);
    // Defaults replicated, but no texture yet: the place is kept for later.
    EXPECT_EQ(clone.helper->settings().viewableRadius, 1u);
    EXPECT_TRUE(clone.movies.calls.empty());
    EXPECT_EQ(clone.helper->textureName(), u"");

    // The name is set on the source alone and reaches the clone as a record.
    sob.helper->setTextureName(u"screen.mov.jpg.dds");
    steps(3);
    // The screen is placed before it joins the movie. The four radii are full volume, zero volume,
    // viewable and unload, each at its default 1. The rating is empty, which leaves two spaces
    // before "doid".
    EXPECT_EQ(clone.movies.calls,
              (std::vector<std::string>{"place screen.mov.jpg.dds at 5 6 7 radii 1 1 1 1 channel 0 rating  doid 4321 add", "join screen.mov.jpg.dds 4321"}));
    // Taken out of the world: the screen leaves its movie's places at the next update.
    clone.movies.calls.clear();
    // The same point is given again with the flag turned off; the flag, not the position, makes
    // the manager's call a removal.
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
    // Pairs the field that carries a value in the command with the setting it has to reach on the
    // clone, as member pointers, so one loop serves the five commands.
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
        // The helper type sits above the low byte and the command in it: command 21 is sent as
        // type * 256 + 21.
        deve.code = SwobMovieHelperType * 256 + c.code;
        // The visitor sends one more than the owner will, for example 11 against 10. If the
        // visitor were obeyed, the clone would show 11, a value that neither the defaults nor the
        // owner's command can produce.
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
    // Both records came from the owner, so what keeps the old texture and rating is the kind of
    // the record and not its sender.
    steps(3);
    EXPECT_EQ(clone.helper->settings().textureName, u"tv.mov.jpg.dds");
    EXPECT_EQ(clone.helper->settings().screenRating, u"");
    // The channel change placed the screen with every setting so far.
    clone.movies.calls.clear();
    clone.helper->setPositionOverride(Triple(1, 1, 1), true);
    // One step is enough, as the position is local to the clone. It makes the manager's next call
    // repeat the replicated settings in a single line: radii 10 40 60 90 and channel 2.
    steps(1);
    ASSERT_FALSE(clone.movies.calls.empty());
    EXPECT_EQ(clone.movies.calls[0], "place tv.mov.jpg.dds at 1 1 1 radii 10 40 60 90 channel 2 rating  doid 4321 add");
}

TEST_F(SwobMovieHelperTest, ChannelsOfferedByTheManagerAreTheMenu)
{
    offerChannels(clone);
    EXPECT_EQ(clone.menu(), "0:News|1:Films");
    // Offering a number again replaces its name and adds no second entry.
    clone.helper->maybeAddChannel(2, u"Cinema");
    // An index belongs to a channel number and not to a place in the list: with channel 1 gone,
    // channel 2 stays at index 1 and does not move up to 0.
    clone.helper->maybeRemoveChannel(1);
    EXPECT_EQ(clone.menu(), "1:Cinema");
    // Nothing is offered or sent while the object is not active, nor for a missing channel.
    clone.helper->executeNthInteraction(0);
    clone.root.active = 0;
    EXPECT_EQ(clone.menu(), "");
    // Channel 2 is still offered at this index, so only the inactive object holds the command
    // back. The empty sink afterwards covers this choice and the earlier one of the removed
    // channel.
    clone.helper->executeNthInteraction(1);
    EXPECT_TRUE(clone.deves.sent.empty());
}

TEST_F(SwobMovieHelperTest, AChosenChannelTravelsAsItsLowByte)
{
    offerChannels(clone);
    // Index 455 is channel 456, and 456 = 256 + 200, so the single byte in the record is 200.
    clone.helper->executeNthInteraction(455);
    ASSERT_EQ(clone.deves.sent.size(), 1u);
    // The record is the helper type, the command and one byte of value.
    EXPECT_EQ(clone.deves.sent[0], (std::vector<u8>{SwobMovieHelperType, 21, 200}));
    steps(3);
    // The source takes the number as it comes; no channel 200 was offered on either copy.
    EXPECT_EQ(clone.helper->settings().currentChannel, 200u);
    // A visitor's choice is sent but not obeyed.
    clone.deves.requester = Visitor;
    // This asks for channel 2. The record leaves the clone, since the owner check is made where
    // the command arrives, and the setting stays at 200.
    clone.helper->executeNthInteraction(1);
    EXPECT_EQ(clone.deves.sent.size(), 2u);
    steps(3);
    EXPECT_EQ(clone.helper->settings().currentChannel, 200u);
}

TEST_F(SwobMovieHelperTest, RatingsOfEightUnitsOrMoreAreRefused)
{
    EXPECT_TRUE(sob.helper->setScreenRating(u"PG-13"));
    // Seven units are the most a rating may have. The refused text of eight leaves the previous
    // rating in force, and that one is replicated.
    EXPECT_TRUE(sob.helper->setScreenRating(u"1234567"));
    EXPECT_FALSE(sob.helper->setScreenRating(u"12345678"));
    steps(3);
    EXPECT_EQ(clone.helper->settings().screenRating, u"1234567");
}

TEST(SwobMovieHelperAloneTest, WithoutAManagerTheUpdateWaits)
{
    FidEnableFidsInThread();
    // The host is never stepped here; the helper is stepped by hand, so no record takes part in
    // the result.
    TwoCopyHost host(0);
    Copy screen;
    screen.make(1, &host, false);
    screen.helper->setTextureName(u"a.mov.jpg.dds");
    screen.helper->setPositionOverride(Triple(1, 2, 3), true);
    // Two updates go by without a manager. The pending placement must survive both and not be
    // ticked off as done.
    screen.helper->step();
    screen.helper->step();
    screen.henv->environment()->setVariable(GetStringId(TexMovieManagerEnvVariable),
                                            static_cast<PixTexMovieManager*>(&screen.movies));
    // The manager was added while the helper was already operating, so the helper has to look for
    // it at the update and not only on entering that mode. The missed updates are not made up for:
    // one placement, one join.
    screen.helper->step();
    EXPECT_EQ(screen.movies.calls,
              (std::vector<std::string>{"place a.mov.jpg.dds at 1 2 3 radii 1 1 1 1 channel 0 rating  doid 4321 add", "join a.mov.jpg.dds 4321"}));
}

TEST_F(SwobMovieHelperTest, TheEditableFaceSetsTheSettingsAndBuffersTheTextureName)
{
    PixEditableObject* ed = sob.helper->editableObject();
    // The checks that follow use this pointer, so the test ends here if there is none. The same
    // holds for the count, which bounds the loops over the descriptions.
    ASSERT_NE(ed, nullptr);
    WChar kind[EditableObjectKindTextSize] = {};
    EXPECT_EQ(NarrowText(ed->kindText(kind)), "MovieHelper");
    EXPECT_EQ(NarrowText(ed->name()), "SwobMovieHelper");
    ASSERT_EQ(ed->numEdprops(), 7u);
    const EdpropTypeDesc* d = ed->edpropTypeDescs();
    // The order is the index by which values are read and set further down: 0 is the texture name,
    // 3 the viewable radius, 5 the channel, 6 the rating.
    const char* const names[] = {"textureName",  "fullVolumeRadius", "zeroVolumeRadius", "viewableRadius",
                                 "unloadRadius", "currentChannel",   "screenRating"};
    for (u32 i = 0; i < 7; ++i) {
        EXPECT_EQ(NarrowText(d[i].name), names[i]);
        EXPECT_EQ(NarrowText(ed->category(i)), "Uncategorized");
    }
    EXPECT_EQ(d[0].type, EdpropTypeFilename);
    EXPECT_EQ(NarrowText(StringId(d[0].filename.patternVariable).chars()), "*.mov.jpg.dds");
    EXPECT_EQ(d[3].type, EdpropTypeIntegerRange);
    EXPECT_EQ(d[3].integerRange.maximum, 255);
    EXPECT_EQ(d[6].type, EdpropTypeString);

    // The defaults of the source of truth; no texture name is buffered yet.
    EdpropValue v;
    // The texture name is read from a buffer of its own and not from the settings, so the read
    // fails while nothing is buffered.
    EXPECT_FALSE(ed->getEdpropValue(0, &v));
    ASSERT_TRUE(ed->getEdpropValue(1, &v));
    EXPECT_EQ(v.integerRange, 1);
    ASSERT_TRUE(ed->getEdpropValue(5, &v));
    EXPECT_EQ(v.integerRange, 0);
    // Index 7 is one past the last property and is refused without harm.
    EXPECT_FALSE(ed->getEdpropValue(7, &v));

    // Built by hand as a filename value. The same text given as a plain string is refused below,
    // because the type has to match the description.
    EdpropValue texture;
    texture.type = EdpropTypeFilename;
    texture.filename = StringIdToStringIdLeaky(GetStringId(u"tv.mov.jpg.dds"));
    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // Refusals come before the accepted value of the same index. The range ends show at 256 and
    // -1; a float 2 is refused for a channel although integer 2 is taken. Only the last four rows
    // change anything.
    for (const Case& c : {Case{7, intValue(1), EdpropSetResultUnidentifiableEdprop},
                          Case{0, stringValue(u"tv.mov.jpg.dds"), EdpropSetResultUnusableValue},
                          Case{1, intValue(256), EdpropSetResultUnusableValue},
                          Case{2, intValue(-1), EdpropSetResultUnusableValue},
                          Case{5, floatValue(2), EdpropSetResultUnusableValue},
                          Case{6, stringValue(u"12345678"), EdpropSetResultUnusableValue},
                          Case{6, stringValue(u"PG-13"), EdpropSetResultOk},
                          Case{3, intValue(60), EdpropSetResultOk},
                          Case{5, intValue(2), EdpropSetResultOk},
                          Case{0, texture, EdpropSetResultOk}})
        EXPECT_EQ(ed->setEdpropValue(c.index, c.value), c.result) << c.index;
    steps(3);
    EXPECT_EQ(clone.helper->settings().viewableRadius, 60u);
    EXPECT_EQ(clone.helper->settings().currentChannel, 2u);
    EXPECT_EQ(clone.helper->settings().screenRating, u"PG-13");
    // The texture name stays in the buffer until it is moved to the settings.
    EXPECT_EQ(clone.helper->settings().textureName, u"");
    // The buffered name can be read back even though the settings, and so the clone, do not have
    // it yet.
    ASSERT_TRUE(ed->getEdpropValue(0, &v));
    EXPECT_EQ(NarrowText(StringId(v.filename).chars()), "tv.mov.jpg.dds");
    // Moves the buffered name into the settings, from where it replicates like any other change.
    ed->updateCustomTransferEdprops(EdpropUpdateDirectionBufferToMember);
    steps(3);
    EXPECT_EQ(sob.helper->settings().textureName, u"tv.mov.jpg.dds");
    EXPECT_EQ(clone.helper->settings().textureName, u"tv.mov.jpg.dds");
    // Reset: radii 1, channel 0, no rating, no buffered name.
    ed->resetToDefaults(nullptr);
    steps(3);
    EXPECT_EQ(clone.helper->settings().viewableRadius, 1u);
    EXPECT_EQ(clone.helper->settings().currentChannel, 0u);
    EXPECT_EQ(clone.helper->settings().screenRating, u"");
    // The read succeeds after the reset, unlike the first one in this test, which found nothing
    // buffered.
    ASSERT_TRUE(ed->getEdpropValue(0, &v));
    EXPECT_EQ(NarrowText(StringId(v.filename).chars()), "");
}

}  // namespace
