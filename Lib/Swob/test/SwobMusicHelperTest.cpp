// The music helper: a jukebox's source of truth and a clone joined by a loopback. The owner's
// commands change the replicated station, playing flag and volume, and both copies tell their
// (recording) music player the same; everybody else's commands are ignored; a mute stays local.
#include "Swob/SwobMusicHelper.h"

#include "Editor/PixEditableObject.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "TxmlSources/PoXmlElement.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "ZamtaRequestApi/Request.h"

#include "EdpropValues.h"
#include "NarrowText.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "RecordingMusicPlayer.h"
#include "TestLogCapture.h"
#include "TwoCopyTbufSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The owner is the one avatar whose commands the source obeys. The visitor's number is also given
// to the clone as its pilot, so facts sent there are about avatar 55.
constexpr u64 Owner = 99;
constexpr u64 Visitor = 55;

// The placed object driving one copy of the helper.
struct OwnerDouble final : PixSwobMusicHelperUser
{
    s64 active = 7;
    // Avatars on this host and whether each may hear music.
    std::map<u64, bool> present{{Owner, true}};
    s64 activeStepNumber() override { return active; }
    u64 ownerAvatarDoid() override { return Owner; }
    // Answers two questions: whether the avatar is on this host, and if so whether it may hear
    // music. The helper needs both, since an absent avatar leads to a question to the service and
    // a present one without the right is refused at once.
    bool avatarPresent(u64 doid, bool* canHear) override
    {
        // For an absent avatar canHear is left as it was, so the caller may read it only after a
        // true result.
        auto it = present.find(doid);
        if (it == present.end())
            return false;
        *canHear = it->second;
        return true;
    }
};

// Keeps each fact as "code subject key=value ..." over the keys a test names.
struct RecordingFacts final : PixDataWarehouseFactSender
{
    // Has to be filled in before the fact is sent, because the line is built during the call and
    // the query is not kept.
    std::vector<std::string> keys;
    std::vector<std::string> facts;
    // Facts sent these two ways leave no trace here; the tests see registered facts only.
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double,
                            PoxHttpQuery* query) override
    {
        // Builds a line such as "296 99 oldVolume=3 newVolume=4": the fact's code, the avatar it
        // is about, then the named keys in the order the test gave.
        std::string line = std::to_string(type->factCode) + " " + std::to_string(doid);
        for (const std::string& key : keys) {
            const std::u16string wide(key.begin(), key.end());
            const WChar* v = query->value(wide.c_str());
            // A key the query does not have is written as "-", which keeps a missing value apart
            // from an empty one.
            line += " " + key + "=" + (v != nullptr ? NarrowText(v) : "-");
        }
        facts.push_back(line);
    }
};

// Answers a privilege question with <answer><avprivhasbit>bit</avprivhasbit></answer>.
void AnswerPrivilege(RecordingClient* q, int bit)
{
    PoXmlElement* root = NewXmlElement();
    root->setTag(u"answer");
    NewXmlElement(root, u"avprivhasbit", u"%d", bit);
    // The answer belongs to this function: the helper may read the tree during the callback, and
    // it is deleted right after.
    q->user->onAvManClientXmlUserResult(q, root);
    root->deleteMe();
}

// Browser windows: reused ones recorded as RecordingWindowSpawner does, new ones kept open.
struct ChooserSpawner final : PixOutZamtaWindowSpawner
{
    struct Window final : PixOutZamtaWindow
    {
        // The window writes to the spawner's list, so openings, titles and releases stand in one
        // order.
        ChooserSpawner* spawner = nullptr;
        void setUrl(const WChar*) override {}
        void setTitle(const StringId& t) override { spawner->calls.push_back("title " + NarrowText(t.chars())); }
        void setMinimized(bool m) override { spawner->calls.push_back(m ? "minimize" : "restore"); }
        void releaseOutZamtaWindow() override { spawner->calls.push_back("release"); }
    };
    void spawnWindow(const WChar*, const WChar*, bool) override {}
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool navigationBar) override
    {
        calls.push_back("reuse " + NarrowText(target) + " " + NarrowText(url) + (navigationBar ? " bar" : " nobar"));
    }
    // The attempt and the user are recorded before canOpen is looked at, so a refused window still
    // shows up in the calls. A null result means that no window was opened.
    PixOutZamtaWindow* newOutZamtaWindow(const OutZamtaWindowCreator& c) override
    {
        calls.push_back("new " + NarrowText(c.idNameId_.chars()) + " " + NarrowText(c.getIdName()) + " " +
                        NarrowText(c.urlString_) + " at " + std::to_string(c.advice_.x) + "," +
                        std::to_string(c.advice_.y) + " flags " + std::to_string(c.flags_));
        user = c.user_;
        if (!canOpen)
            return nullptr;
        window.spawner = this;
        // The window is a member that is lent out. Its release only leaves a note, so the same
        // object can be handed out again.
        return &window;
    }
    std::vector<std::string> calls;
    PixOutZamtaWindowUser* user = nullptr;
    Window window;
    bool canOpen = true;
};

// One host's jukebox with its own player, browser windows, facts and service clients. The two
// copies of a test meet only through the host, so equal results on both sides must have been
// replicated.
struct Copy
{
    PoxHashingEnvironment* henv = nullptr;
    RecordingMusicPlayer player;
    ChooserSpawner spawner;
    RecordingFacts facts;
    RecordingAvManClientFactory<RecordingClient> avMan;
    OwnerDouble root;
    TwoCopyTbufSink dasps;
    TwoCopyTbufSink deves;
    SwobMusicHelper* helper = nullptr;

    // A diraType of 1 makes the source of truth and 2 the clone. The services go into the
    // environment before the helper sees it, and operating comes last, when the position and the
    // source's defaults are set.
    void make(u32 diraType, TwoCopyHost* host, bool withPlayer = true)
    {
        henv = NewHashingEnvironment();
        PixEnvironment* env = henv->environment();
        // The player can be left out; the helper then reports in the log that it found none.
        if (withPlayer)
            SetStreamingMusicPlayer(env, &player);
        SetDataWarehouseFactSender(env, &facts);
        SetAvManClientFactory(env, &avMan);
        // The source runs as avatar 77 and the clone as 55, so a fact's number tells on which side
        // a listener's stop was reported.
        env->setIntegerVariable(GetStringId(u"pilotDoid"), diraType == 1 ? 77 : 55);
        env->setVariable(StringId(OutZamtaWindowSpawnerEnvName), static_cast<PixOutZamtaWindowSpawner*>(&spawner),
                         true);
        // Commands are marked for the source and carry the owner as sender unless a test changes
        // the requester.
        dasps.host = deves.host = host;
        deves.toSob = true;
        deves.requester = Owner;
        helper = NewSwobMusicHelper();
        helper->setHelperType(SwobMusicHelperType);
        helper->setUser(&root);
        helper->setEnvironment(env);
        helper->setDoid(4321);
        helper->setDiraType(diraType);
        helper->setSinks(&dasps, &deves);
        helper->setPosition(Triple(10, 20, 30), Triple(0, 0, 0));
        if (diraType == 1)
            helper->initialiseDefaults();
        helper->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        // A Copy on which make was never called has neither helper nor environment to let go.
        if (helper == nullptr)
            return;
        helper->setRunMode(RunModeFrozen);
        helper->releaseSubthob();
        henv->deleteMe();
    }
    // The stream's calls; the position, told again on every update, counted once.
    std::vector<std::string> calls() const
    {
        // Looks at the first stream only. A text that begins with "position" is dropped if the
        // same one is already in the list, so a move to a new place would still show; other calls
        // are kept however often they come.
        std::vector<std::string> out;
        if (!player.streams.empty())
            for (const std::string& c : player.streams[0]->calls)
                if (c.rfind("position", 0) != 0 || std::find(out.begin(), out.end(), c) == out.end())
                    out.push_back(c);
        return out;
    }
    // Without a stream the answer is false, so silence and a missing stream look the same here;
    // tests that care ask for the stream separately.
    bool playing() const { return !player.streams.empty() && player.streams[0]->isPlaying; }
    // Joins the visible words without their index. The tests act by index: 0 opens the chooser, 1
    // is louder, 2 softer, 3 play, 4 stop, 5 mute or unmute, 6 the station info.
    std::string menu(const SwobMusicListener& who)
    {
        std::string words;
        for (int i = 0; i < SwobMusicInteractions; ++i) {
            StringId out;
            bool shown = true;
            helper->nthInteractionName(&out, i, who, &shown);
            // The flag starts as true, so a hidden entry has to clear it as well as return no
            // name.
            EXPECT_EQ(shown, !out.isNull()) << i;
            if (shown)
                words += (words.empty() ? "" : "|") + NarrowText(out.chars() + 12);  // after "CommonWord: "
        }
        return words;
    }
};

// The two marks say that the avatar may hear music and that it is the owner.
const SwobMusicListener OwnerAvatar{Owner, true, true};

// The owner's station and start as they reach the source of truth; the start deve is returned.
SwobMusicHelperDeve OwnerChoosesAndStarts(Copy& sob)
{
    // Command 16 carries the station and 17 the playing flag. The station goes first, so the start
    // finds something to play. Both are handed straight to the source, without passing the host.
    SwobMusicHelperDeve channel{};
    channel.code = 16;
    channel.channel.url.url = StringIdToStringIdLeaky(StringId(u"http://radio.example/a.pls"));
    sob.helper->receiveDeve(Owner, channel);
    SwobMusicHelperDeve start{};
    start.code = 17;
    start.playing = 1;
    sob.helper->receiveDeve(Owner, start);
    return start;
}
const SwobMusicListener VisitorAvatar{Visitor, true, false};

class SwobMusicHelperTest : public ::testing::Test
{
protected:
    // Joins the two copies in a loop: the host steps both helpers, commands reach the source with
    // their requester, and state records reach the clone. A record that does not unpack fails the
    // test and is not delivered.
    SwobMusicHelperTest()
    {
        FidEnableFidsInThread();
        sob.make(1, &host);
        clone.make(2, &host);
        host.setSob([this](s64) { sob.helper->step(); });
        host.setSobReceiver([this](const TwoCopyRecord& r) {
            SwobMusicHelperDeve deve{};
            ASSERT_TRUE(TwoCopyUnpackHelperRecord(r, SwobMusicHelperType, SwobMusicHelperDeveDemarshal, &deve));
            sob.helper->receiveDeve(r.requester, deve);
        });
        host.setClone([this](s64) { clone.helper->step(); },
                      [this](const TwoCopyRecord& r) {
                          SwobMusicHelperDasp dasp{};
                          ASSERT_TRUE(TwoCopyUnpackHelperRecord(r, SwobMusicHelperType, SwobMusicHelperDaspDemarshal, &dasp));
                          clone.helper->receiveDasp(dasp);
                      });
    }
    // Three steps are used where a choice on the clone has to reach the source and come back as
    // state.
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    // The owner chooses a station in the chooser and starts it from the clone's menu.
    void chooseAndPlay()
    {
        // False means that the helper has taken the link as a station and the window must not
        // follow it.
        EXPECT_FALSE(clone.helper->allowNavigation(u"http://radio.example/jazz.pls"));
        steps(3);
        // A failed ASSERT returns from this method only and the calling test goes on, so its later
        // checks may fail as well.
        ASSERT_TRUE(clone.helper->hasStream());
        clone.helper->executeNthInteraction(3, OwnerAvatar);
        steps(3);
    }

    // Declared before the copies and so destroyed after them, since their sinks keep its address.
    TwoCopyHost host{1};
    Copy sob;
    Copy clone;
};

TEST_F(SwobMusicHelperTest, TheOwnersStationAndStartReachBothPlayers)
{
    steps(3);
    // Defaults replicated; no station yet, so no stream anywhere.
    EXPECT_EQ(clone.helper->volume(), 3);
    // The player counts how often it was asked for a stream. Zero shows that no attempt was made,
    // which says more than the absence of a stream.
    EXPECT_EQ(sob.player.asked, 0);
    EXPECT_EQ(clone.player.asked, 0);
    EXPECT_EQ(clone.menu(OwnerAvatar), "Change Station");

    chooseAndPlay();
    // The order matters: a new stream is told where it stands, what to play and how loud before it
    // is started. The type text goes with the default kind of playlist.
    const std::vector<std::string> expected = {
        "position 10 20 30", "station http://radio.example/jazz.pls audio/scpls", "level 3", "playing 1"};
    EXPECT_EQ(sob.calls(), expected);
    EXPECT_EQ(clone.calls(), expected);
    EXPECT_EQ(clone.helper->playing(), 1);
    EXPECT_EQ(clone.helper->channel(), StringId(u"http://radio.example/jazz.pls"));
    // At volume 3 both volume steps are possible. A visitor has none of the owner's entries and
    // gets only the mute.
    EXPECT_EQ(clone.menu(OwnerAvatar), "Change Station|Louder|Softer|Stop");
    EXPECT_EQ(clone.menu(VisitorAvatar), "Mute");

    // Stop from the owner's menu: both streams stop.
    clone.helper->executeNthInteraction(4, OwnerAvatar);
    steps(3);
    EXPECT_FALSE(sob.playing());
    EXPECT_FALSE(clone.playing());
    // The station is kept when the music stops, so Play comes back; the volume steps and Stop are
    // gone.
    EXPECT_EQ(clone.menu(OwnerAvatar), "Change Station|Play");
}

TEST_F(SwobMusicHelperTest, CommandsFromAnyoneButTheOwnerAreIgnored)
{
    TestLogCapture log(u"Music");
    // The choice is made on the clone as before; only the sender's number on its records changes.
    clone.deves.requester = Visitor;
    // The clone still claims the link, because the sender is checked at the source and not here.
    EXPECT_FALSE(clone.helper->allowNavigation(u"http://radio.example/jazz.pls"));
    steps(3);
    EXPECT_TRUE(log.has(u"Music 4321: Deve from non owner doid\n", 4));
    EXPECT_TRUE(clone.helper->channel() == StringIdEmpty);
    EXPECT_EQ(clone.player.asked, 0);
    // A clone never obeys a command itself.
    SwobMusicHelperDeve start{};
    start.code = 17;
    start.playing = 1;
    // The sender is the right one this time, so it is the copy that makes the difference.
    clone.helper->receiveDeve(Owner, start);
    steps(2);
    EXPECT_EQ(clone.helper->playing(), 0);
}

TEST_F(SwobMusicHelperTest, StartNeedsAnOwnerWhoMayHearMusic)
{
    // The owner's avatar on the source's host: its own right decides at once.
    struct Case
    {
        bool canHear;
        int playing;
    };
    // Each round builds a fresh source, so the first case leaves nothing playing for the second.
    for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
        Copy s;
        TwoCopyHost h(1);
        s.make(1, &h);
        s.root.present[Owner] = c.canHear;
        OwnerChoosesAndStarts(s);
        s.helper->step();
        EXPECT_EQ(s.helper->playing(), c.playing) << c.canHear;
        // No service client was made: the right came from the placed object, without a request.
        EXPECT_TRUE(s.avMan.clients.empty());
    }
}

TEST_F(SwobMusicHelperTest, AnAbsentOwnersRightIsAskedOfTheAvatarService)
{
    // Answers: the bit set, the bit clear, a failed request.
    for (int answer : {1, 0, -1}) {
        Copy s;
        TwoCopyHost h(1);
        s.make(1, &h);
        // With no avatar present, the right cannot be read on this host and has to be asked for.
        s.root.present.clear();
        const SwobMusicHelperDeve start = OwnerChoosesAndStarts(s);
        // A second start while the question is open asks nothing more.
        s.helper->receiveDeve(Owner, start);
        // Two starts have arrived and one question is open. The ASSERT also guards the call to
        // last that follows.
        ASSERT_EQ(s.avMan.clients.size(), 1u);
        RecordingClient* q = s.avMan.last();
        EXPECT_EQ(q->service, u"AvPriv");
        EXPECT_EQ(q->command, u"checkpriv");
        EXPECT_EQ(q->auth, 1u);
        EXPECT_EQ(q->target, Owner);
        u64 doid = 0, priv = 0;
        // The question names the owner and privilege 18; the answer to it decides whether the
        // start goes through.
        EXPECT_TRUE(q->query.numericValue(u"doid", &doid));
        EXPECT_TRUE(q->query.numericValue(u"avprivid", &priv));
        EXPECT_EQ(doid, Owner);
        EXPECT_EQ(priv, 18u);
        EXPECT_TRUE(q->started);
        // While the question is open the source does not play, however often it steps.
        s.helper->step();
        EXPECT_EQ(s.helper->playing(), 0);
        // The third round reports an error instead of an answer. It has to end like a clear no, so
        // music never starts on a doubtful right.
        if (answer >= 0)
            AnswerPrivilege(q, answer);
        else
            q->user->onAvManClientXmlUserError(q, u"down");
        s.helper->step();
        EXPECT_EQ(s.helper->playing(), answer == 1 ? 1 : 0) << answer;
        // The question is closed: a new start asks again.
        s.helper->receiveDeve(Owner, start);
        // This holds after a yes as well: the right is not remembered from one start to the next.
        EXPECT_EQ(s.avMan.clients.size(), 2u) << answer;
    }
    // A helper wired anew drops an open question.
    Copy s;
    TwoCopyHost h(1);
    s.make(1, &h);
    s.root.present.clear();
    OwnerChoosesAndStarts(s);
    ASSERT_EQ(s.avMan.clients.size(), 1u);
    s.helper->clearConfiguredState();
    // The question was still open when the wiring was cleared, so it is cancelled and not left to
    // answer later.
    EXPECT_TRUE(s.avMan.last()->cancelled);
}

TEST_F(SwobMusicHelperTest, VolumeStepsStayWithinOneToFive)
{
    chooseAndPlay();
    struct Case
    {
        // The command carries a direction and not a level, so the source works out the new volume
        // from its own.
        int louder;  // 1 louder, 0 softer
        int from;
        int to;
    };
    // Each row goes on from where the last one ended. After 5 to 4, the row that starts from 2
    // first walks 4, 3, 2 and then tests the step to 1.
    for (const Case& c : {Case{1, 3, 4}, Case{1, 4, 5}, Case{1, 5, 5}, Case{0, 5, 4}, Case{0, 2, 1},
                          Case{0, 1, 1}}) {
        // Walk to the starting volume first.
        while (clone.helper->volume() != c.from) {
            // The walk uses the clone's menu, one step at a time, and lets each step come back
            // before it looks at the volume again.
            clone.helper->executeNthInteraction(clone.helper->volume() < c.from ? 1 : 2, OwnerAvatar);
            steps(3);
        }
        // Taken after the walk, so that only the step under test is counted.
        const size_t before = sob.dasps.sent.size();
        SwobMusicHelperDeve v{};
        v.code = 18;
        v.volume = static_cast<u32>(c.louder);
        // Sent to the source directly. At 1 and 5 the menu no longer offers the step, and the
        // limit has to hold there without the menu's help.
        sob.helper->receiveDeve(Owner, v);
        steps(3);
        EXPECT_EQ(clone.helper->volume(), c.to) << c.louder << " " << c.from;
        // The level also has to arrive at the clone's player and not only in the replicated
        // number.
        EXPECT_EQ(clone.player.streams[0]->lastLevel, c.to);
        // No change, no record.
        EXPECT_EQ(sob.dasps.sent.size(), before + (c.from == c.to ? 0u : 1u));
    }
    // The menu offers only the steps that change something.
    EXPECT_EQ(clone.menu(OwnerAvatar), "Change Station|Louder|Stop");
}

TEST_F(SwobMusicHelperTest, AChannelCommandIsSentAgainEvenWhenUnchanged)
{
    chooseAndPlay();
    // The same station is already set, so any new record can only come from the repeated choice.
    const size_t before = sob.dasps.sent.size();
    EXPECT_FALSE(clone.helper->allowNavigation(u"http://radio.example/jazz.pls"));
    steps(3);
    // Ends the test if no record came, since back may not be called on an empty list.
    ASSERT_EQ(sob.dasps.sent.size(), before + 1);
    // Byte 0 is the helper type and byte 1 the code of the record; 32 is the station.
    EXPECT_EQ(sob.dasps.sent.back().at(1), 32);
    // Short links and other pages are left to the window.
    EXPECT_TRUE(clone.helper->allowNavigation(u"ab.pls"));
    EXPECT_TRUE(clone.helper->allowNavigation(u"h://x1.pls"));
    EXPECT_TRUE(clone.helper->allowNavigation(u"http://radio.example/list.html"));
    steps(3);
    EXPECT_EQ(sob.dasps.sent.size(), before + 1);
}

TEST_F(SwobMusicHelperTest, MuteStopsOnlyThisClientsStream)
{
    chooseAndPlay();
    // Adds up the records in both directions; an equal sum later shows that the mute told nobody.
    const size_t records = sob.dasps.sent.size() + clone.deves.sent.size();
    clone.helper->executeNthInteraction(5, VisitorAvatar);
    steps(2);
    EXPECT_TRUE(clone.helper->muted());
    EXPECT_FALSE(clone.playing());
    // The source's stream goes on, so the mute acts on one stream and leaves the shared playing
    // flag alone.
    EXPECT_TRUE(sob.playing());
    EXPECT_EQ(clone.menu(VisitorAvatar), "Unmute");
    EXPECT_EQ(sob.dasps.sent.size() + clone.deves.sent.size(), records);
    clone.helper->executeNthInteraction(5, VisitorAvatar);
    steps(2);
    EXPECT_TRUE(clone.playing());
    // The music returns without a new start from the owner, since the replicated flag still says
    // that the jukebox plays.
    EXPECT_EQ(clone.helper->playing(), 1);
}

TEST_F(SwobMusicHelperTest, AnInactiveObjectOffersNothingAndFallsSilent)
{
    chooseAndPlay();
    // Each copy asks its own placed object, so both have to be switched off.
    sob.root.active = 0;
    clone.root.active = 0;
    EXPECT_EQ(clone.menu(OwnerAvatar), "");
    clone.helper->executeNthInteraction(4, OwnerAvatar);
    // The two records are the station and the start from chooseAndPlay; the stop chosen just now
    // added none.
    EXPECT_TRUE(clone.deves.sent.size() == 2u);
    steps(3);
    EXPECT_FALSE(sob.playing());
    EXPECT_FALSE(clone.playing());
    EXPECT_EQ(clone.helper->playing(), 0);
}

TEST_F(SwobMusicHelperTest, StationInfoOpensTheStationsPageWithoutNavigationBar)
{
    chooseAndPlay();
    EXPECT_EQ(clone.menu(VisitorAvatar), "Mute");
    auto* user = clone.player.streams[0]->user;
    // The station's page is known only once the stream has reported it, so the info entry is
    // missing until this call.
    user->onStreamingMusicStarted(clone.player.streams[0].get(), u"Jazz FM", u"jazz", u"http://jazz.example/", 128);
    EXPECT_EQ(clone.menu(VisitorAvatar), "Mute|Station Info");
    // The page goes to a reused window with a name of its own, apart from the chooser, and is open
    // to visitors.
    clone.helper->executeNthInteraction(6, VisitorAvatar);
    EXPECT_EQ(clone.spawner.calls, std::vector<std::string>{"reuse Zamta_StationInfo http://jazz.example/ nobar"});
    // One who may not hear music does nothing.
    clone.helper->executeNthInteraction(6, SwobMusicListener{Visitor, false, false});
    // The entry is on the menu, so the listener's missing right to hear music is what holds it
    // back.
    EXPECT_EQ(clone.spawner.calls.size(), 1u);
}

TEST_F(SwobMusicHelperTest, OwnerActionsAndListenersStopsAreReportedAsFacts)
{
    // Set after the copies exist but before anything is reported. The keys of the volume fact and
    // the stop fact are mixed, so each line shows "-" for those it lacks.
    sob.facts.keys = {"jukeboxDoid", "playlistUrl", "reason", "oldVolume", "newVolume"};
    chooseAndPlay();
    // Choosing the first station and starting it report nothing; there was no earlier playing to
    // end.
    EXPECT_TRUE(sob.facts.facts.empty());
    // Louder from 3: the owner's volume fact.
    clone.helper->executeNthInteraction(1, OwnerAvatar);
    steps(3);
    // A new station while playing, then the same one again (no fact), then stop.
    EXPECT_FALSE(clone.helper->allowNavigation(u"http://radio.example/rock.pls"));
    steps(3);
    EXPECT_FALSE(clone.helper->allowNavigation(u"http://radio.example/rock.pls"));
    steps(3);
    clone.helper->executeNthInteraction(4, OwnerAvatar);
    steps(3);
    // Fact 296 is the volume change and 295 the end of a station's playing. The change of station
    // names the one that ended, jazz, and the stop names rock. Choosing rock twice gives no third
    // 295.
    EXPECT_EQ(sob.facts.facts,
              (std::vector<std::string>{
                  "296 99 jukeboxDoid=4321 playlistUrl=http://radio.example/jazz.pls reason=- oldVolume=3 newVolume=4",
                  "295 99 jukeboxDoid=4321 playlistUrl=http://radio.example/jazz.pls reason=new channel oldVolume=- "
                  "newVolume=-",
                  "295 99 jukeboxDoid=4321 playlistUrl=http://radio.example/rock.pls reason=stopped oldVolume=- "
                  "newVolume=-"}));
    // A stop with no station ever chosen does nothing.
    Copy fresh;
    TwoCopyHost h(0);
    fresh.make(1, &h);
    SwobMusicHelperDeve stop{};
    // The playing field stays 0 from the initialiser, which makes this command a stop.
    stop.code = 17;
    fresh.helper->receiveDeve(Owner, stop);
    EXPECT_TRUE(fresh.facts.facts.empty());
}

TEST_F(SwobMusicHelperTest, AListenersStopCarriesTheReasonAndTheStation)
{
    clone.facts.keys = {"ownerAvoid", "stationName", "stationGenre", "stationKbpsBitrate", "volume", "reason"};
    chooseAndPlay();
    PixMusicStreamUser* user = clone.player.streams[0]->user;
    PixMusicStream* stream = clone.player.streams[0].get();
    // The name, genre and bitrate given here have to be kept by the helper, as the stop reports
    // below do not repeat them.
    user->onStreamingMusicStarted(stream, u"Jazz FM", u"jazz", u"http://jazz.example/", 128);
    // A mute is the helper's own reason; the stream's own codes map to their texts; others send none.
    clone.helper->executeNthInteraction(5, VisitorAvatar);
    // No step runs between the mute and this report. Of the three stops only the first is put down
    // to the mute; code 3 has a text of its own, and 11 has none, so its fact lacks the reason.
    user->onStreamingMusicStopped(stream, 4);
    user->onStreamingMusicStopped(stream, 3);
    user->onStreamingMusicStopped(stream, 11);
    // The part that the three facts share. The volume is the jukebox's own level, still at its
    // default 3.
    const std::string station = " stationName=Jazz FM stationGenre=jazz stationKbpsBitrate=128 volume=3";
    EXPECT_EQ(clone.facts.facts,
              (std::vector<std::string>{"297 55 ownerAvoid=99" + station + " reason=muted",
                                        "297 55 ownerAvoid=99" + station + " reason=cannot connect",
                                        "297 55 ownerAvoid=99" + station + " reason=-"}));
}

TEST_F(SwobMusicHelperTest, TheOwnerChoosesAStationInTheChooserWindow)
{
    // The chooser belongs to the owner; for a visitor the same index does nothing.
    clone.helper->executeNthInteraction(0, VisitorAvatar);
    EXPECT_TRUE(clone.spawner.calls.empty());
    clone.helper->executeNthInteraction(0, OwnerAvatar);
    // The window is told apart by the jukebox's number, 4321. Its title is set in a second call,
    // once the window exists.
    EXPECT_EQ(clone.spawner.calls,
              (std::vector<std::string>{"new Zamta_Shoutcast 4321 https://directory.shoutcast.com/ at 10,10 flags 0",
                                        "title CommonWord: Choose A Station"}));
    // Asked again, the open chooser is only restored.
    clone.helper->executeNthInteraction(0, OwnerAvatar);
    EXPECT_EQ(clone.spawner.calls.back(), "restore");
    // Following a station link chooses it and keeps the window where it is.
    PixOutZamtaWindowUser* user = clone.spawner.user;
    // The user is the helper's side of the window, which the spawner noted on opening; the calls
    // below go through it.
    ASSERT_NE(user, nullptr);
    // An ordinary page inside the directory is followed, and the answer true lets the window load
    // it.
    EXPECT_TRUE(user->onOutZamtaWindowNavigate(u"https://directory.shoutcast.com/genre/jazz"));
    EXPECT_FALSE(user->onOutZamtaWindowNavigate(u"http://radio.example/jazz.pls"));
    steps(3);
    EXPECT_EQ(clone.helper->channel(), StringId(u"http://radio.example/jazz.pls"));
    // Leaving operation closes it; a closed window is opened anew.
    clone.helper->setRunMode(RunModeFrozen);
    EXPECT_EQ(clone.spawner.calls.back(), "release");
    clone.helper->setRunMode(RunModeOperating);
    clone.spawner.calls.clear();
    clone.spawner.canOpen = false;
    clone.helper->executeNthInteraction(0, OwnerAvatar);
    // No window came from the first try, so none may be remembered as open: the second request has
    // to create again, not restore.
    clone.helper->executeNthInteraction(0, OwnerAvatar);
    // Two creations and nothing else; a window that was not opened gets no title.
    EXPECT_EQ(clone.spawner.calls.size(), 2u);
    EXPECT_EQ(clone.spawner.calls[1].rfind("new Zamta_Shoutcast", 0), 0u);
}

TEST(SwobMusicHelperAloneTest, NoPlayerNoPositionOrNoStationMakesNoStream)
{
    FidEnableFidsInThread();
    TestLogCapture log(u"Music");
    TwoCopyHost host(0);
    Copy noPlayer;
    // The missing player is noticed as soon as the helper starts operating, before any step.
    noPlayer.make(1, &host, false);
    EXPECT_TRUE(log.has(u"4321 found no StreamingMusicPlayer in the environment\n", 3));

    Copy refused;
    refused.make(1, &host);
    refused.player.refuse = true;
    SwobMusicHelperDeve channel{};
    channel.code = 16;
    channel.channel.url.url = StringIdToStringIdLeaky(StringId(u"http://radio.example/a.pls"));
    refused.helper->receiveDeve(Owner, channel);
    refused.helper->step();
    // The player was asked and gave nothing. The helper has to live with that and report no
    // stream.
    EXPECT_EQ(refused.player.asked, 1);
    EXPECT_FALSE(refused.helper->hasStream());

    // A clone whose channel arrives before any position waits for it.
    Copy clone;
    clone.make(2, &host);
    // Takes away the position that make has set, and the links with it. User and environment are
    // therefore given again, and the helper goes through frozen to enter operation afresh.
    clone.helper->clearConfiguredState();
    clone.helper->setUser(&clone.root);
    clone.helper->setEnvironment(clone.henv->environment());
    clone.helper->setRunMode(RunModeFrozen);
    clone.helper->setRunMode(RunModeOperating);
    SwobMusicHelperDasp dasp{};
    dasp.code = 32;
    dasp.channel.url.url = channel.channel.url.url;
    clone.helper->receiveDasp(dasp);
    clone.helper->step();
    // The station is known here, so the missing position alone keeps the player from being asked.
    EXPECT_EQ(clone.player.asked, 0);
    clone.helper->setPosition(Triple(1, 2, 3), Triple(0, 0, 0));
    clone.helper->step();
    EXPECT_EQ(clone.player.asked, 1);
    // The list ends with the station, as no volume or playing record has reached this clone.
    EXPECT_EQ(clone.calls(), (std::vector<std::string>{"position 1 2 3", "station http://radio.example/a.pls audio/scpls"}));
}

TEST_F(SwobMusicHelperTest, TheEditableFaceReadsAndSetsTheReplicatedState)
{
    PixEditableObject* ed = sob.helper->editableObject();
    ASSERT_NE(ed, nullptr);
    // Asking again gives the same object, so a caller may compare or keep the pointer while the
    // helper lives.
    EXPECT_EQ(ed, sob.helper->editableObject());
    WChar kind[EditableObjectKindTextSize] = {};
    EXPECT_EQ(NarrowText(ed->kindText(kind)), "MusicHelper");
    EXPECT_EQ(NarrowText(ed->name()), "SwobMusicHelper");
    EXPECT_EQ(ed->doid(), 4321u);
    EXPECT_EQ(ed->numChildren(), 0u);
    // The loops and fixed indices below rely on four descriptions: 0 the station, 1 the playlist
    // type, 2 playing, 3 the volume.
    ASSERT_EQ(ed->numEdprops(), 4u);
    const EdpropTypeDesc* d = ed->edpropTypeDescs();
    const char* const names[] = {"channel", "mimeType", "playing", "volume"};
    const EdpropType types[] = {EdpropTypeString, EdpropTypeEnumeration, EdpropTypeIntegerRange, EdpropTypeIntegerRange};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(NarrowText(d[i].name), names[i]);
        EXPECT_EQ(d[i].type, types[i]) << i;
        EXPECT_EQ(NarrowText(ed->category(i)), "Uncategorized");
    }
    ASSERT_EQ(d[1].enumeration.count, 2u);
    EXPECT_EQ(NarrowText(d[1].enumeration.names[0]), "ShoutcastPlaylist");
    EXPECT_EQ(NarrowText(d[1].enumeration.names[1]), "ShoutcastPlaylistX");
    EXPECT_EQ(d[2].integerRange.minimum, 0);
    EXPECT_EQ(d[2].integerRange.maximum, 1);
    // The range is the one the owner's volume steps stay within, so an editor cannot reach a level
    // that the menu could not.
    EXPECT_EQ(d[3].integerRange.minimum, 1);
    EXPECT_EQ(d[3].integerRange.maximum, 5);

    // The defaults of the source of truth.
    EdpropValue v;
    ASSERT_TRUE(ed->getEdpropValue(0, &v));
    EXPECT_EQ(v.type, EdpropTypeString);
    EXPECT_EQ(NarrowText(StringId(v.string).chars()), "");
    ASSERT_TRUE(ed->getEdpropValue(1, &v));
    EXPECT_EQ(v.enumeration, 0u);
    ASSERT_TRUE(ed->getEdpropValue(2, &v));
    EXPECT_EQ(v.integerRange, 0);
    ASSERT_TRUE(ed->getEdpropValue(3, &v));
    EXPECT_EQ(v.integerRange, 3);
    // One past the last property: the read fails and gives no value.
    EXPECT_FALSE(ed->getEdpropValue(4, &v));
    ASSERT_TRUE(ed->defaultEdpropValue(3, &v));
    EXPECT_EQ(v.integerRange, 3);

    // A station may have 191 units at most; one more is refused whole and not cut.
    const std::u16string longest(191, u'a');
    const std::u16string tooLong(192, u'a');
    struct Case
    {
        u32 index;
        EdpropValue value;
        EdpropSetResult result;
    };
    // A value has to match both type and range: volume refuses 0 and 6, and an enumeration value
    // of 4 although 4 lies in its range. The accepted row leaves 191 letters as the station until
    // the next address replaces them.
    for (const Case& c : {Case{4, intValue(1), EdpropSetResultUnidentifiableEdprop},
                          Case{0, intValue(1), EdpropSetResultUnusableValue},
                          Case{0, stringValue(tooLong.c_str()), EdpropSetResultUnusableValue},
                          Case{0, stringValue(longest.c_str()), EdpropSetResultOk},
                          Case{1, enumValue(2), EdpropSetResultUnusableValue},
                          Case{1, intValue(1), EdpropSetResultUnusableValue},
                          Case{2, intValue(2), EdpropSetResultUnusableValue},
                          Case{3, intValue(0), EdpropSetResultUnusableValue},
                          Case{3, intValue(6), EdpropSetResultUnusableValue},
                          Case{3, enumValue(4), EdpropSetResultUnusableValue}})
        EXPECT_EQ(ed->setEdpropValue(c.index, c.value), c.result) << c.index;

    // Set values replicate to the clone as the owner's commands do.
    EXPECT_EQ(ed->setEdpropValue(0, stringValue(u"http://radio.example/b.pls")), EdpropSetResultOk);
    // Value 1 is the second kind, ShoutcastPlaylistX; the refused 2 lay just past the two names.
    EXPECT_EQ(ed->setEdpropValue(1, enumValue(1)), EdpropSetResultOk);
    EXPECT_EQ(ed->setEdpropValue(3, intValue(5)), EdpropSetResultOk);
    steps(3);
    EXPECT_EQ(clone.helper->channel(), StringId(u"http://radio.example/b.pls"));
    EXPECT_EQ(clone.helper->volume(), 5);
    ASSERT_TRUE(ed->getEdpropValue(1, &v));
    EXPECT_EQ(v.enumeration, 1u);
    // Back to the defaults.
    ed->resetToDefaults(nullptr);
    steps(3);
    // The reset is made on the source and reaches the clone like any other change.
    EXPECT_TRUE(clone.helper->channel() == StringIdEmpty);
    EXPECT_EQ(clone.helper->volume(), 3);
}

}  // namespace
