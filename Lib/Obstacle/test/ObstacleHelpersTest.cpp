// The helpers an obstacle makes when its configuration switches them on or their first record
// arrives (the jukebox, movie screen, mannequin and game kit): their records between a source of
// truth and its clone, the owner's commands, the faces and subtype they give the obstacle, and their
// life with the obstacle's parts.
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleSwobHelpers.h"

#include "Editor/EditableObjectFunctions.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "Swob/SwobMovieHelper.h"
#include "Swob/SwobMusicHelper.h"
#include "Wob/WobInteractableManager.h"
#include "Zamta/InterfaceStringId.h"

#include "NarrowText.h"
#include "ObstacleEdpropsDocument.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingMusicPlayer.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr u64 kDoid = 93;
constexpr u64 kOwner = 7000001;
constexpr u64 kVisitor = 7000002;

// A source of truth and its clone joined by a two-copy host: state records reach the clone,
// events reach the source of truth with the sender the host names.
struct HelperPair
{
    // Without operating the copies wait, not stepped, until operate() is called.
    explicit HelperPair(bool operating = true) : sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        sob.connect();
        clone.connect();
        if (operating)
            operate();
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        for (ObstacleRig* r : {&sob, &clone})
            EXPECT_TRUE(r->receive(owner));
    }
    void operate() { ObstacleJoinCopies(&host, &sob, &clone); }
    // Both copies take the configuration, as the host hands a stored object to each.
    void configure(const std::function<void(ObstacleDaspConfig&)>& setUp)
    {
        ObstacleDasp config = ConfigEmpty();
        setUp(config.config);
        for (ObstacleRig* r : {&sob, &clone})
            EXPECT_TRUE(r->receive(config));
    }
    // The records the source of truth sent with the helper's code, as {code, arm} pairs.
    std::vector<std::pair<u32, u32>> helperRecords(u32 code) const
    {
        std::vector<std::pair<u32, u32>> out;
        for (const std::vector<u8>& b : sob.admin.sent)
            if (b.size() >= 2 && b[0] == code)
                out.emplace_back(b[0], b[1]);
        return out;
    }
    static ObstacleSwobHelpers* helpers(ObstacleRig& r) { return r.obstacle->swobHelpers(); }

    TwoCopyHost host;
    ObstacleRig sob;
    ObstacleRig clone;
};

std::vector<u8> MusicVolumeEvent(bool louder)
{
    ObstacleDeve d{};
    d.code = 136;
    d.musicHelper.code = 18;
    d.musicHelper.volume = louder ? 1 : 0;
    u8 bytes[256];
    const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
    EXPECT_NE(n, 0u);
    return std::vector<u8>(bytes, bytes + n);
}

TEST(ObstacleSwobHelpers, AJukeboxSourceOfTruthPublishesItsDefaultsAndTheCloneTakesThem)
{
    HelperPair p;
    EXPECT_EQ(HelperPair::helpers(p.sob)->music(), nullptr);
    p.configure([](ObstacleDaspConfig& c) { c.useMusicHelper = 1; });
    p.host.step();
    p.host.step();
    SwobMusicHelper* sob = HelperPair::helpers(p.sob)->music();
    SwobMusicHelper* clone = HelperPair::helpers(p.clone)->music();
    ASSERT_NE(sob, nullptr);
    ASSERT_NE(clone, nullptr);
    // The defaults: an empty channel and volume 3 (playing stays 0, so it is not sent).
    EXPECT_EQ(p.helperRecords(136), (std::vector<std::pair<u32, u32>>{{136, 32}, {136, 34}}));
    EXPECT_EQ(clone->volume(), 3);
    EXPECT_EQ(clone->playing(), 0);
    EXPECT_EQ(HelperPair::helpers(p.sob)->movie(), nullptr);
    EXPECT_EQ(HelperPair::helpers(p.sob)->mannequin(), nullptr);
}

std::vector<u8> MusicChannelEvent(const char16_t* url)
{
    ObstacleDeve d{};
    d.code = 136;
    d.musicHelper.code = 16;
    d.musicHelper.channel.url.url = Leaky(url);
    d.musicHelper.channel.mimeType = 0;
    u8 bytes[256];
    const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
    EXPECT_NE(n, 0u);
    return std::vector<u8>(bytes, bytes + n);
}

// The calls a copy's player had of its one stream, a position told again counted once.
std::vector<std::string> StreamCalls(const RecordingMusicPlayer& player)
{
    std::vector<std::string> out;
    if (player.streams.size() == 1)
        for (const std::string& c : player.streams[0]->calls)
            if (c.rfind("position", 0) != 0 || std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
    return out;
}

// A jukebox obstacle plays through the streaming music player of its copy's environment: once it
// stands in the world and its owner has chosen a station, each copy registers one stream at the
// obstacle's place with that station; parked (not yet placed) it registers none.
TEST(ObstacleSwobHelpers, APlacedJukeboxRegistersItsStreamWithTheMusicPlayer)
{
    HelperPair p;
    RecordingMusicPlayer sobPlayer;
    RecordingMusicPlayer clonePlayer;
    SetStreamingMusicPlayer(p.sob.env->environment(), &sobPlayer);
    SetStreamingMusicPlayer(p.clone.env->environment(), &clonePlayer);
    p.configure([](ObstacleDaspConfig& c) { c.useMusicHelper = 1; });
    p.host.step();
    ASSERT_TRUE(p.sob.receiveDeve(kOwner, MusicChannelEvent(u"http://radio.example/jazz.pls")));
    for (int i = 0; i < 3; ++i)
        p.host.step();
    ASSERT_NE(HelperPair::helpers(p.clone)->music(), nullptr);
    EXPECT_EQ(HelperPair::helpers(p.clone)->music()->channel(), StringId(u"http://radio.example/jazz.pls"));
    EXPECT_EQ(sobPlayer.asked, 0);
    EXPECT_EQ(clonePlayer.asked, 0);

    p.sob.obstacle->setPositionAndCarrier(Triple(10.5, 6000000.5, -20.5), 0);
    for (int i = 0; i < 3; ++i)
        p.host.step();
    const std::vector<std::string> expected = {"position 10 6000000 -20",
                                               "station http://radio.example/jazz.pls audio/scpls", "level 3"};
    EXPECT_EQ(sobPlayer.asked, 1);
    EXPECT_EQ(clonePlayer.asked, 1);
    EXPECT_EQ(StreamCalls(sobPlayer), expected);
    EXPECT_EQ(StreamCalls(clonePlayer), expected);
    EXPECT_TRUE(HelperPair::helpers(p.clone)->music()->hasStream());
}

TEST(ObstacleSwobHelpers, OnlyTheOwnersCommandReachesTheJukebox)
{
    struct Case
    {
        const char* who;
        u64 sender;
        bool louder;
        int volume;
    };
    const Case cases[] = {
        {"owner, louder", kOwner, true, 4},
        {"owner, softer", kOwner, false, 2},
        {"visitor, louder", kVisitor, true, 3},
        {"nobody", 0, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        HelperPair p;
        p.configure([](ObstacleDaspConfig& config) { config.useMusicHelper = 1; });
        p.host.step();
        ASSERT_TRUE(p.sob.receiveDeve(c.sender, MusicVolumeEvent(c.louder)));
        p.host.step();
        p.host.step();
        ASSERT_NE(HelperPair::helpers(p.clone)->music(), nullptr);
        EXPECT_EQ(HelperPair::helpers(p.sob)->music()->volume(), c.volume);
        EXPECT_EQ(HelperPair::helpers(p.clone)->music()->volume(), c.volume);
    }
}

TEST(ObstacleSwobHelpers, AScreenRecordMakesTheScreenOnACloneWithoutTheSwitch)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig&) {});
    ObstacleDasp channel = Arm(137);
    channel.movieHelper.code = 37;
    channel.movieHelper.currentChannel = 5;
    ASSERT_TRUE(p.clone.receive(channel));
    SwobMovieHelper* screen = HelperPair::helpers(p.clone)->movie();
    ASSERT_NE(screen, nullptr);
    p.clone.obstacle->step();
    EXPECT_EQ(screen->settings().currentChannel, 5u);
    // A screen event reaches no helper on an obstacle that holds none.
    ObstacleDeve d{};
    d.code = 137;
    d.movieHelper.code = 21;
    d.movieHelper.currentChannel = 2;
    u8 bytes[256];
    const unsigned n = ObstacleDeveMarshal(d, bytes, sizeof bytes);
    ASSERT_TRUE(p.sob.receiveDeve(kOwner, std::vector<u8>(bytes, bytes + n)));
    EXPECT_EQ(HelperPair::helpers(p.sob)->movie(), nullptr);
}

TEST(ObstacleSwobHelpers, TheSubtypeNamesTheJukeboxOrTheScreen)
{
    struct Case
    {
        const char* what;
        bool music;
        bool movie;
        const char* subtype;  // null: no subtype face
    };
    const Case cases[] = {
        {"jukebox", true, false, "musicObject"},
        {"screen", false, true, "movieObject"},
        {"both", true, true, "musicObject"},
        {"neither", false, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperPair p;
        p.configure([&](ObstacleDaspConfig& config) {
            config.useMusicHelper = c.music ? 1 : 0;
            config.useMovieHelper = c.movie ? 1 : 0;
        });
        p.host.step();
        auto* subtype =
            static_cast<PixWobSubtype*>(p.clone.obstacle->getInterface(InterfaceStringId<PixWobSubtype>(), 0));
        if (c.subtype == nullptr) {
            EXPECT_EQ(subtype, nullptr);
            continue;
        }
        ASSERT_NE(subtype, nullptr);
        EXPECT_EQ(NarrowText(subtype->subtypeId().chars()), c.subtype);
    }
}

TEST(ObstacleSwobHelpers, ARebootLetsThePartsGoAndTheConfigurationMakesThemAgain)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig& c) {
        c.useMusicHelper = 1;
        c.useMovieHelper = 1;
        c.isMannequin = 1;
    });
    p.host.step();
    ObstacleSwobHelpers* h = HelperPair::helpers(p.clone);
    ASSERT_NE(h->music(), nullptr);
    ASSERT_NE(h->movie(), nullptr);
    ASSERT_NE(h->mannequin(), nullptr);
    SwobMannequinHelper* mannequin = h->mannequin();
    EXPECT_EQ(mannequin->runMode(), RunModeOperating);

    // The part manager releases the jukebox and the screen; the mannequin lives with the obstacle.
    p.clone.obstacle->setRunMode(RunModeReboot);
    EXPECT_EQ(h->music(), nullptr);
    EXPECT_EQ(h->movie(), nullptr);
    EXPECT_EQ(h->mannequin(), mannequin);

    p.clone.obstacle->setRunMode(RunModeOperating);
    ObstacleDasp config = ConfigEmpty();
    config.config.useMusicHelper = 1;
    ASSERT_TRUE(p.clone.receive(config));
    p.clone.obstacle->step();
    EXPECT_NE(h->music(), nullptr);
    EXPECT_EQ(h->movie(), nullptr);
    // The obstacle is deleted holding its helpers (the rig's teardown; the sanitizer checks it).
}

TEST(ObstacleSwobHelpers, ASwitchTurnedOffLeavesTheHelperInPlace)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig& c) { c.useMovieHelper = 1; });
    p.host.step();
    SwobMovieHelper* screen = HelperPair::helpers(p.clone)->movie();
    ASSERT_NE(screen, nullptr);
    p.configure([](ObstacleDaspConfig&) {});
    p.host.step();
    EXPECT_EQ(HelperPair::helpers(p.clone)->movie(), screen);
    // The screen it holds still names the obstacle's subtype.
    auto* subtype = static_cast<PixWobSubtype*>(p.clone.obstacle->getInterface(InterfaceStringId<PixWobSubtype>(), 0));
    ASSERT_NE(subtype, nullptr);
    EXPECT_EQ(NarrowText(subtype->subtypeId().chars()), "movieObject");
}

// --- The game kit ----------------------------------------------------------------------------

void* KitFace(ObstacleRig& r)
{
    return r.obstacle->getInterface(InterfaceStringId<PixGameKitFramework>(), 0);
}

TEST(ObstacleGameKit, TheConfigurationMakesTheKitWhoseRecordsReachTheClone)
{
    HelperPair p;
    EXPECT_EQ(p.sob.obstacle->gameKit(), nullptr);
    EXPECT_EQ(KitFace(p.sob), nullptr);
    p.configure([](ObstacleDaspConfig& c) { c.useGameKit = 1; });
    p.host.step();
    GameKitFramework1* sob = p.sob.obstacle->gameKit();
    GameKitFramework1* clone = p.clone.obstacle->gameKit();
    ASSERT_NE(sob, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(KitFace(p.sob), static_cast<void*>(sob->gameKitFramework()));
    EXPECT_EQ(KitFace(p.clone), static_cast<void*>(clone->gameKitFramework()));
    EXPECT_EQ(sob->runMode(), RunModeOperating);

    // The source of truth's kit publishes its type; the record goes out under the kit's code and
    // the clone's kit takes it.
    p.sob.admin.sent.clear();
    sob->setGameKitType(u"other");
    p.host.step();
    p.host.step();
    EXPECT_FALSE(p.helperRecords(134).empty());
    EXPECT_EQ(NarrowText(clone->gameKitType().chars()), "other");
}

// The obstacle configures its kit as a host: member code 134, its doid, its faces, piece indexes from
// 156 and, operating, its domain's script engine.
TEST(ObstacleGameKit, TheObstacleConfiguresItsKitAsTheHost)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig& c) { c.useGameKit = 1; });
    p.host.step();
    for (ObstacleRig* rig : {&p.sob, &p.clone}) {
        GameKitFramework1* kit = rig->obstacle->gameKit();
        ASSERT_NE(kit, nullptr);
        PixGameKitFramework* face = kit->gameKitFramework();
        EXPECT_EQ(face->hostMemberCode(), 134u * 256);
        EXPECT_EQ(face->kitDoid(), kDoid);
        EXPECT_NE(face->hostDira(), nullptr);
        EXPECT_NE(face->hostSwob(), nullptr);
        EXPECT_NE(face->hostHelper(), nullptr);
        EXPECT_NE(face->scriptEngine(), nullptr);
        EXPECT_EQ(face->allocatePieceIndex(), 156);
        EXPECT_EQ(face->diraType(), rig == &p.sob ? 1u : 2u);
    }
}

TEST(ObstacleGameKit, AKitRecordMakesTheKitButItsFaceWaitsForTheSwitch)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig&) {});
    GameKitFrameworkDasp std{};
    std.code = 33;
    std.std.gameKitType.gameKitType = Leaky(u"race");
    std.std.gameKitScript.filename = Leaky(u"");
    u8 bytes[1024];
    bytes[0] = 134;
    const unsigned n = GameKitFrameworkDaspMarshal(std, bytes + 1, sizeof bytes - 1);
    ASSERT_NE(n, 0u);
    ASSERT_TRUE(p.clone.receive(std::vector<u8>(bytes, bytes + 1 + n)));
    GameKitFramework1* kit = p.clone.obstacle->gameKit();
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(NarrowText(kit->gameKitType().chars()), "race");
    EXPECT_EQ(KitFace(p.clone), nullptr);

    ObstacleDasp config = ConfigEmpty();
    config.config.useGameKit = 1;
    ASSERT_TRUE(p.clone.receive(config));
    p.clone.obstacle->step();
    EXPECT_EQ(p.clone.obstacle->gameKit(), kit);
    EXPECT_EQ(KitFace(p.clone), static_cast<void*>(kit->gameKitFramework()));
}

TEST(ObstacleGameKit, ASwitchTurnedOffIsLoggedAndTheKitStaysUntilAReboot)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig& c) { c.useGameKit = 1; });
    p.host.step();
    GameKitFramework1* kit = p.clone.obstacle->gameKit();
    ASSERT_NE(kit, nullptr);
    TestLogCapture log(u"Obstacle");
    p.configure([](ObstacleDaspConfig&) {});
    p.host.step();
    // Each copy logs it once.
    EXPECT_EQ(log.count(u"93 warehouseDigestConfig changed digUseGameKit_ from 1 to 0.. highly suspicious\n"), 2);
    EXPECT_EQ(p.clone.obstacle->gameKit(), kit);
    EXPECT_EQ(KitFace(p.clone), nullptr);
    // The part manager lets the kit go with the reboot; the obstacle forgets it.
    p.clone.obstacle->setRunMode(RunModeReboot);
    EXPECT_EQ(p.clone.obstacle->gameKit(), nullptr);
}

TEST(ObstacleGameKit, TheKitAndTheJukeboxInUseFollowTheFixedChildren)
{
    HelperPair p;
    p.configure([](ObstacleDaspConfig& c) {
        c.useGameKit = 1;
        c.useMusicHelper = 1;
    });
    p.host.step();
    PixEditableObject* e = p.clone.obstacle->editableObject();
    GameKitFramework1* kit = p.clone.obstacle->gameKit();
    SwobMusicHelper* jukebox = HelperPair::helpers(p.clone)->music();
    ASSERT_NE(kit, nullptr);
    ASSERT_NE(jukebox, nullptr);
    ASSERT_EQ(e->numChildren(), 8u);
    EXPECT_EQ(e->child(6), kit->editableObject());
    EXPECT_EQ(std::u16string(e->childEditableName(6)), u"gamekit");
    EXPECT_EQ(std::u16string(e->childDescription(6)), u"GameKit");
    EXPECT_EQ(e->child(7), jukebox->editableObject());
    EXPECT_EQ(std::u16string(e->childEditableName(7)), u"MusicHelper");
    EXPECT_EQ(std::u16string(e->childDescription(7)), u"MusicHelper");
    EXPECT_EQ(e->child(8), nullptr);
    EXPECT_EQ(std::u16string(e->childEditableName(8)), u"Index Out Of Range");
    EXPECT_EQ(std::u16string(e->childDescription(8)), u"Index Out Of Range");
    // The kit stays when its switch goes off, but it is no longer listed; the jukebox moves up.
    p.configure([](ObstacleDaspConfig& c) { c.useMusicHelper = 1; });
    p.host.step();
    ASSERT_EQ(e->numChildren(), 7u);
    EXPECT_EQ(std::u16string(e->childEditableName(6)), u"MusicHelper");
    EXPECT_EQ(std::u16string(e->childEditableName(7)), u"Index Out Of Range");
}

TEST(ObstacleSwobHelpers, TheJukeboxAndTheScreenAreEditableChildrenOnlyWhileSwitchedOnAndMade)
{
    struct Case
    {
        const char* what;
        bool musicSwitch;
        bool movieSwitch;
        bool screenRecord;  // a screen record makes the screen without its switch
        std::vector<std::u16string> ids;
    };
    const Case cases[] = {
        {"nothing", false, false, false, {}},
        {"the jukebox", true, false, false, {u"MusicHelper"}},
        {"the screen", false, true, false, {u"MovieHelper"}},
        {"both, jukebox first", true, true, false, {u"MusicHelper", u"MovieHelper"}},
        {"a screen made by its record, switch off", false, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperPair p;
        p.configure([&](ObstacleDaspConfig& config) {
            config.useMusicHelper = c.musicSwitch ? 1 : 0;
            config.useMovieHelper = c.movieSwitch ? 1 : 0;
        });
        if (c.screenRecord) {
            ObstacleDasp channel = Arm(137);
            channel.movieHelper.code = 37;
            channel.movieHelper.currentChannel = 5;
            ASSERT_TRUE(p.clone.receive(channel));
            ASSERT_NE(HelperPair::helpers(p.clone)->movie(), nullptr);
        }
        p.host.step();
        PixEditableObject* e = p.clone.obstacle->editableObject();
        ASSERT_EQ(e->numChildren(), 6u + c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const u32 index = static_cast<u32>(6 + i);
            EXPECT_EQ(std::u16string(e->childEditableName(index)), c.ids[i]);
            EXPECT_EQ(std::u16string(e->childDescription(index)), c.ids[i]);
            PixEditableObject* expected = c.ids[i] == u"MusicHelper"
                                              ? HelperPair::helpers(p.clone)->music()->editableObject()
                                              : HelperPair::helpers(p.clone)->movie()->editableObject();
            EXPECT_EQ(e->child(index), expected);
        }
        EXPECT_EQ(std::u16string(e->childEditableName(static_cast<u32>(6 + c.ids.size()))), u"Index Out Of Range");
    }
}

// --- Parts asked for by an edprops document -------------------------------------------------

// The integer the editor reads at path below the obstacle; -1 when the path names no edprop.
s32 IntegerAt(ObstacleRig& r, const WChar* path)
{
    PixEditableObject* owner = nullptr;
    u32 index = ~0u;
    if (ResolveEdpropPathRecursive(path, r.obstacle->editableObject(), &owner, &index) != Ok || owner == nullptr ||
        index == ~0u)
        return -1;
    EdpropValue v;
    if (!owner->getEdpropValue(index, &v) || v.type != EdpropTypeIntegerRange)
        return -1;
    return v.integerRange;
}

// A prop made from one edprops document that switches a part on and sets the part's own edprops,
// applied as the host applies one before the object operates (every pair in order, then the parts
// take their edprops): the part exists when its switch is set, so its own pairs reach it; the
// source of truth then sends them and the clone's part takes them.
TEST(ObstacleSwobHelpers, AnEdpropsDocumentMakesEachPartBeforeItsOwnEdpropsApply)
{
    struct Case
    {
        const char* what;
        const WChar* flag;
        const WChar* own;  // the part's own edprop; null for a part that has none
        s32 value;
        bool (*made)(ObstacleRig&);
        bool cloneTakesIt;
    };
    const Case cases[] = {
        {"activity zone", u"/obstacleUsesActivob", u"/activob/userCapacity", 7,
         [](ObstacleRig& r) { return r.obstacle->hostsActivityZone(); }, true},
        {"game kit", u"/obstacleUsesGameKit", u"/gamekit/maxPiecesAllowed", 9,
         [](ObstacleRig& r) { return r.obstacle->gameKit() != nullptr; }, true},
        {"jukebox", u"/obstacleUsesMusicHelper", u"/MusicHelper/volume", 5,
         [](ObstacleRig& r) { return HelperPair::helpers(r)->music() != nullptr; }, true},
        {"screen", u"/obstacleUsesMovieHelper", u"/MovieHelper/fullVolumeRadius", 12,
         [](ObstacleRig& r) { return HelperPair::helpers(r)->movie() != nullptr; }, true},
        {"mannequin", u"/obstacleIsMannequin", nullptr, 0,
         [](ObstacleRig& r) { return HelperPair::helpers(r)->mannequin() != nullptr; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HelperPair p(false);
        p.configure([](ObstacleDaspConfig&) {});
        EdpropValue on;
        on.type = EdpropTypeIntegerRange;
        on.integerRange = 1;
        EdpropValue own = on;
        own.integerRange = c.value;
        std::vector<std::pair<const WChar*, EdpropValue>> pairs = {{c.flag, on}};
        if (c.own != nullptr)
            pairs.emplace_back(c.own, own);
        const ObstacleEdpropsApplied done = ApplyObstacleEdprops(p.sob.obstacle->editableObject(), pairs);
        EXPECT_EQ(done.seen, pairs.size());
        EXPECT_EQ(done.applied, pairs.size());
        EXPECT_TRUE(c.made(p.sob));
        if (c.own != nullptr) {
            EXPECT_EQ(IntegerAt(p.sob, c.own), c.value);
        }

        p.operate();
        for (int i = 0; i < 4; ++i)
            p.host.step();
        EXPECT_TRUE(c.made(p.sob));
        EXPECT_TRUE(c.made(p.clone));
        if (c.own != nullptr) {
            EXPECT_EQ(IntegerAt(p.sob, c.own), c.value);
            if (c.cloneTakesIt) {
                EXPECT_EQ(IntegerAt(p.clone, c.own), c.value);
            }
        }
    }
}

}  // namespace
