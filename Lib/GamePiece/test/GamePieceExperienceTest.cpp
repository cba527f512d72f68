// The experience a piece hosts: made in its own domain with component ids from the kit, given the
// piece's pose and heading, stepped, ended with its ids given back, and a fault inside it ending
// only its domain.
#include "GamePieceFixture.h"
#include "SomLoadRig.h"
#include "GameKit/GamePieceControllerProxy.h"
#include "Os/OsMemory.h"
#include "Roviv/RovivSingleBall.h"
#include "Fid/StdFidImpl.h"
#include "Tbuf/PiTbufSink.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// What the experiences made tell the test, kept outside their domains (no allocation).
struct ExperienceJournal
{
    int made = 0, steps = 0, released = 0, runMode = 0;
    unsigned fid = 0;
    bool enabled = false, faultOnStep = false;
    u8 componentId = 0;
    u32 recordCode = 0;
    double heading = -1;
    Triple position{-1, -1, -1};
    PixExperienceHost* host = nullptr;
    PixGamePieceEmotionListener* listener = nullptr;
    // What piece controllers asked, with the domain each call ran in.
    u32 playSlot = 0;
    u8 playRequest = 0;
    WChar playEmotion[16] = {};
    unsigned playFid = 0, nodeFid = 0;
    Triple avatarNode{4, 5, 6};
    const WChar* looks = u"female";
    u64 seated = 0;  // the avatar in slot 2
    unsigned seatFid = 0;
    // The model it was given, asked at every step whether it is loaded.
    PixSom* model = nullptr;
    int modelSteps = 0;
    // Its kit and host record; the records handed to it (first byte and length) with the domain
    // each came in, and the sinks it flushed into.
    PixGameKitFramework* kit = nullptr;
    PixObstacleDiraBase* kitRecord = nullptr;
    int states = 0, events = 0, flushes = 0;
    u8 stateFirst = 0, eventFirst = 0;
    u32 stateLength = 0;
    u64 requester = 0;
    unsigned recordFid = 0;
    PiTbufSink* flushedInto = nullptr;
    // Ids it asks the piece for at each step, from inside its domain.
    int idsPerStep = 0;
    u8 lastId = 0;
};
ExperienceJournal gJournal;

class JournalExperience final : public PixGamePieceExperience
{
public:
    void setKit(PixGameKitFramework* kit, PixObstacleDiraBase* kitRecord) override
    {
        gJournal.kit = kit;
        gJournal.kitRecord = kitRecord;
    }
    void flushState(PiTbufSink* sink) override
    {
        ++gJournal.flushes;
        gJournal.flushedInto = sink;
    }
    void receiveState(const u8* bytes, u32 length) override
    {
        ++gJournal.states;
        gJournal.stateFirst = length ? bytes[0] : 0;
        gJournal.stateLength = length;
        gJournal.recordFid = FidActiveFidId();
    }
    void receiveEvent(u64 requester, const u8* bytes, u32 length) override
    {
        ++gJournal.events;
        gJournal.requester = requester;
        gJournal.eventFirst = length ? bytes[0] : 0;
        gJournal.recordFid = FidActiveFidId();
    }
    void setHostDoid(u64) override {}
    void setComponentId(u8 id) override { gJournal.componentId = id; }
    void setHost(PixExperienceHost* host) override { gJournal.host = host; }
    void setEnvironment(PixEnvironment*) override {}
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    void setUser(PixSubthobUser*) override {}
    void setModel(PixSom* model) override { gJournal.model = model; }
    void setPosition(const Triple& p) override { gJournal.position = p; }
    void setOrientation(const FastOri&) override {}
    void setHeading(double degrees) override { gJournal.heading = degrees; }
    void setRecordCode(u32 code) override { gJournal.recordCode = code; }
    void setHostParentId(u64) override {}
    void setFlags(u32) override {}
    void setPoid(u64, const WChar*) override {}
    void setAttachment(void*) override {}
    void setCameraService(PixCameraAdvisorManager*) override {}
    void setRunMode(int mode) override { gJournal.runMode = mode; }
    void setEnabled(bool on) override { gJournal.enabled = on; }
    void step() override
    {
        ++gJournal.steps;
        if (gJournal.model && gJournal.model->isLoaded())
            ++gJournal.modelSteps;
        for (int i = 0; i < gJournal.idsPerStep; ++i)
            gJournal.lastId = gJournal.host->allocateExperienceComponentId();
        if (gJournal.faultOnStep)
            *static_cast<volatile int*>(OsFaultPage()) = 1;
    }
    void* getInterface(const StringId&, s32) override { return this; }
    PixSubthob* experienceInfo() override { return nullptr; }
    PixExperienceControls* experienceControls() override { return nullptr; }
    void releaseExperience() override { ++gJournal.released; }
    void setEmotionListener(PixGamePieceEmotionListener* listener) override { gJournal.listener = listener; }
    void playEmotion(u32 slot, u8 requestId, const WChar* emotion, s64, s64, s64, int, s64, s64, s64, s64, float, float,
                     bool) override
    {
        gJournal.playSlot = slot;
        gJournal.playRequest = requestId;
        std::char_traits<char16_t>::copy(gJournal.playEmotion, emotion,
                                         std::min<size_t>(std::char_traits<char16_t>::length(emotion), 15));
        gJournal.playFid = FidActiveFidId();
        if (gJournal.listener)
            gJournal.listener->onEmotionAnnotation(slot, requestId, u"lift");
    }
    bool avatarNodePosOri(u32 slot, const WChar* node, Triple* position, FastOri* orientation) override
    {
        gJournal.nodeFid = FidActiveFidId();
        if (slot != 2 || std::u16string(node) != u"hand")
            return false;
        *position = gJournal.avatarNode;
        orientation->setIdentity();
        return true;
    }
    StringId avatarLooksName(u32) override { return StringId(gJournal.looks); }
    u64 avatarInSlot(u32 slot) override
    {
        gJournal.seatFid = FidActiveFidId();
        return slot == 2 ? gJournal.seated : 0;
    }
};

// Records the emotion reports it receives (called inside the experience's domain: no allocation).
class ListeningController final : public PixGamePieceEmotionListener
{
public:
    void onEmotionStarting(u32, s32) override {}
    void onEmotionAnnotation(u32 s, s32 r, const WChar* a) override
    {
        ++heard;
        slot = s;
        requestId = r;
        std::char_traits<char16_t>::copy(annotation, a, std::min<size_t>(std::char_traits<char16_t>::length(a), 15));
    }
    void onEmotionStopping(u32, s32) override {}
    void onEmotionStopped(u32, s32) override {}
    int heard = 0;
    u32 slot = 0;
    s32 requestId = 0;
    WChar annotation[16] = {};
};

PixGamePieceExperience* MakeJournalExperience()
{
    ++gJournal.made;
    gJournal.fid = FidActiveFidId();
    return new JournalExperience;
}

class FixedCompass final : public PixRovivCompass
{
public:
    Triple* upAt(Triple* out, const Triple&, s64) override
    {
        *out = Triple(0, 1, 0);
        return out;
    }
    void orientationAt(const Triple&, FastOri* out) override { out->setIdentity(); }
};

// The kit's host record as far as the piece asks it: the replays asked for.
class ReplayRecordingHost final : public PixObstacleDiraBase
{
public:
    u64 hostDoid() override { return 0; }
    bool pilotInZone() override { return false; }
    WobClock* wobClock() override { return nullptr; }
    PixObstaclePresenceMap* presenceMap() override { return nullptr; }
    s64 currentStepNumber() override { return 0; }
    PixObstacleTeleportEffect* teleportEffect() override { return nullptr; }
    PiTbufSink* stateSink() override { return nullptr; }
    PiTbufSink* eventSink() override { return nullptr; }
    PiTbufSink* broadcastSink() override { return nullptr; }
    void redigest() override {}
    void replayStates(u32 mask, u32 value) override { replays.push_back({mask, value}); }
    void addLink(u32, u64) override {}
    void dropLink(u32, u64) override {}
    std::vector<std::pair<u32, u32>> replays;
};

class NoSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf*) override { return false; }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"NoSink"); }
};

class GamePieceExperienceTest : public GamePieceFixture
{
protected:
    GamePieceExperienceTest()
    {
        FidEnableFidsInThread();
        // Allocations inside a domain land in its heap.
        previousStore_ = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        gJournal = ExperienceJournal{};
        previous_ = SetGamePieceExperienceFactory(&MakeJournalExperience);
        kit.compass = &compass;
    }
    ~GamePieceExperienceTest() override
    {
        if (piece)
            piece->deleteMe();
        piece = nullptr;
        SetGamePieceExperienceFactory(previous_);
        SetDefaultStore(previousStore_);
    }
    // A bench piece at that pose, its model loaded.
    void bench(const Triple& position, double heading, u32 dira = 1)
    {
        make(u"seat", dira);
        piece->setPosOri(position, Heading(heading));
        piece->notifyScriptLoaded();
        piece->onModelLoaded(&nodes);
    }

    FixedCompass compass;
    MapNodes nodes;

private:
    GamePieceExperienceFactory previous_ = nullptr;
    PixStore* previousStore_ = nullptr;
};

TEST_F(GamePieceExperienceTest, MadeWithAComponentIdAndTheRecordCodeOfItsSlot)
{
    bench(Triple(1, 2, 3), 0);
    ASSERT_TRUE(piece->hasExperience());
    EXPECT_EQ(gJournal.made, 1);
    EXPECT_EQ(gJournal.componentId, 156);
    EXPECT_EQ(piece->experienceComponentId(), 156);
    EXPECT_EQ(gJournal.host, static_cast<PixExperienceHost*>(piece));
    // ((member code 5 + 130) x 256 + 144 + slot 2) x 256.
    EXPECT_EQ(gJournal.recordCode, u32(((5 + 130) * 256 + 144 + 2) * 256));
    EXPECT_EQ(gJournal.runMode, 3);
    EXPECT_TRUE(gJournal.enabled);
    EXPECT_EQ(gJournal.position.z(), 3);
    // Queries for its component id reach it; others do not.
    EXPECT_NE(piece->queryInterface(InterfaceStringId<PixGamePieceZones>(), 156), nullptr);
    EXPECT_EQ(piece->queryInterface(InterfaceStringId<PixGamePieceZones>(), 157), nullptr);
    piece->stepPiece();
    piece->stepPiece();
    EXPECT_EQ(gJournal.steps, 2);
    piece->setPosOri(Triple(7, 0, 0), Heading(0));
    EXPECT_EQ(gJournal.position.x(), 7);
}

// A new configuration (a reloaded script) gives the piece a new model while its experience runs on
// with the one it was given: that one stays until the experience ends.
TEST_F(GamePieceExperienceTest, TheExperienceKeepsItsModelThroughANewConfiguration)
{
    SomLoadRig models;
    SetSomAssetManager(models.manager->somFactory(), script.environment());
    script.run("PIECE_CLASSES.bench = { layoutClass = 'seat', model = 'blocks.model', expFramework = 'bench.zs' }");
    make(u"bench");
    piece->setPosOri(Triple(1, 0, 0), Heading(0));
    piece->notifyScriptLoaded();
    models.settle();
    ASSERT_TRUE(piece->hasExperience());
    PixSom* given = gJournal.model;
    ASSERT_EQ(given, piece->somModel());
    piece->stepPiece();
    EXPECT_EQ(gJournal.modelSteps, 1);

    piece->reloadScript();
    models.settle();
    EXPECT_NE(piece->somModel(), nullptr);
    EXPECT_EQ(gJournal.made, 1) << "the experience runs on";
    piece->stepPiece();
    piece->stepPiece();
    EXPECT_EQ(gJournal.modelSteps, 3) << "its model is still there and loaded";

    piece->destroyEffects();
    EXPECT_EQ(gJournal.released, 1);
    piece->deleteMe();
    piece = nullptr;
    SetSomAssetManager(nullptr, script.environment());
}

TEST_F(GamePieceExperienceTest, HeadingRelativeToTheCompassOnlyFarFromTheOrigin)
{
    struct Case
    {
        double distance, heading;
    };
    for (const Case& c : {Case{6000000, 30}, Case{5000000, 0}}) {
        gJournal.heading = -1;
        bench(Triple(0, c.distance, 0), 30);
        EXPECT_NEAR(gJournal.heading, c.heading, 1e-3) << c.distance;
        piece->deleteMe();
        piece = nullptr;
    }
}

TEST_F(GamePieceExperienceTest, WithoutAPoseTheOriginAndHeadingZero)
{
    make(u"seat");
    piece->notifyScriptLoaded();
    piece->onModelLoaded(&nodes);
    ASSERT_TRUE(piece->hasExperience());
    EXPECT_EQ(gJournal.position.x(), 0);
    EXPECT_EQ(gJournal.position.y(), 0);
    EXPECT_EQ(gJournal.heading, 0);
}

TEST_F(GamePieceExperienceTest, NoIndexLeftOnTheSourceOfTruthRetrievesThePiece)
{
    kit.lastIndex = 155;  // none of 156..254 free
    TestLogCapture log(u"GameKit");
    bench(Triple(0, 0, 0), 0, 1);
    EXPECT_FALSE(piece->hasExperience());
    EXPECT_EQ(kit.deletes, std::vector<u8>{18});
    EXPECT_EQ(messages.texts, std::vector<std::string>{"555 2 Item retrieved, too many seats deployed in this area."});
    piece->stepPiece();
    EXPECT_EQ(gJournal.made, 0) << "no further attempt";
    piece->deleteMe();
    piece = nullptr;

    kit.deletes.clear();
    messages.texts.clear();
    bench(Triple(0, 0, 0), 0, 2);
    EXPECT_TRUE(kit.deletes.empty());
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_TRUE(log.has(u"tag=a0068422 We could not get get a presence ID for the experience framework.\n", 2));
}

TEST_F(GamePieceExperienceTest, IdsAreFreeAgainAfterDestroyEffectsAndGivenBackOnce)
{
    bench(Triple(0, 0, 0), 0);
    PixExperienceHost* host = gJournal.host;
    EXPECT_EQ(host->allocateExperienceComponentId(), 157);
    EXPECT_EQ(host->allocateExperienceComponentId(), 158);
    EXPECT_TRUE(piece->ownsComponentId(158));
    host->releaseExperienceComponentId(157);
    host->releaseExperienceComponentId(157);
    host->releaseExperienceComponentId(255);
    EXPECT_EQ(kit.released, std::vector<u8>{157}) << "an id handed back twice is released once";
    EXPECT_FALSE(piece->ownsComponentId(157));
    piece->destroyEffects();
    EXPECT_EQ(gJournal.released, 1);
    EXPECT_EQ(gJournal.runMode, 1);
    EXPECT_TRUE(kit.held.empty()) << "156 and 158 given back";
    EXPECT_FALSE(piece->ownsComponentId(156));
    EXPECT_FALSE(piece->ownsComponentId(158));
    // A full kit: a further id is refused and the source of truth retrieves the piece.
    piece->setSuspended(false);
    piece->stepPiece();
    ASSERT_TRUE(piece->hasExperience());
    kit.lastIndex = 156;
    EXPECT_EQ(gJournal.host->allocateExperienceComponentId(), 255);
    EXPECT_EQ(kit.deletes, std::vector<u8>{18});
}

TEST_F(GamePieceExperienceTest, ControllersReachTheExperienceInsideItsDomain)
{
    const StringId female(u"female");  // interned outside the experience's domain
    make(u"seat");
    EXPECT_EQ(piece->experience(), nullptr) << "no experience yet";
    ListeningController controller;
    piece->setEmotionListener(&controller);
    piece->setPosOri(Triple(0, 0, 0), Heading(0));
    piece->notifyScriptLoaded();
    piece->onModelLoaded(&nodes);
    ASSERT_TRUE(piece->hasExperience());
    EXPECT_EQ(gJournal.listener, &controller) << "the listener set before is handed over at creation";

    PixControlledPieceExperience* face = piece->experience();
    ASSERT_NE(face, nullptr);
    face->playEmotion(2, 232, u"wave", 0, 0, 0, 45, 0, 600, 0, 600, 1.0f, 1.0f, false);
    EXPECT_EQ(gJournal.playSlot, 2u);
    EXPECT_EQ(gJournal.playRequest, 232);
    EXPECT_EQ(std::u16string(gJournal.playEmotion), u"wave");
    EXPECT_EQ(gJournal.playFid, gJournal.fid) << "played inside the experience's domain";
    EXPECT_EQ(controller.heard, 1);
    EXPECT_EQ(controller.slot, 2u);
    EXPECT_EQ(controller.requestId, 232);
    EXPECT_EQ(std::u16string(controller.annotation), u"lift");

    Triple position(0, 0, 0);
    FastOri orientation;
    ASSERT_TRUE(face->avatarNodePosOri(2, u"hand", &position, &orientation));
    EXPECT_EQ(position.y(), 5);
    EXPECT_EQ(gJournal.nodeFid, gJournal.fid);
    EXPECT_FALSE(face->avatarNodePosOri(3, u"hand", &position, &orientation)) << "no avatar in slot 3";
    EXPECT_EQ(std::u16string(face->avatarLooksName(2).chars()), u"female");
    // The avatar in a slot, asked inside the experience's domain.
    gJournal.seated = 4242;
    EXPECT_EQ(piece->avatarInSlot(2), 4242u);
    EXPECT_EQ(gJournal.seatFid, gJournal.fid);
    EXPECT_EQ(piece->avatarInSlot(1), 0u);

    piece->setEmotionListener(nullptr);
    EXPECT_EQ(gJournal.listener, nullptr) << "forwarded to the running experience";
    piece->destroyEffects();
    EXPECT_EQ(piece->experience(), nullptr) << "none after it ended";
    EXPECT_EQ(piece->avatarInSlot(2), 0u);
}

// A controller's state "X2|Nhand" on a real piece: the piece follows the proxy's pose for it, which
// puts the piece's best hotspot ("h_hand", the looks having none of their own) on the hand of the
// avatar in slot 2 of the home piece's experience.
TEST_F(GamePieceExperienceTest, AControllerPlacesAStateAtARealPiecesHotspot)
{
    const StringId female(u"female");  // interned outside the experience's domain
    bench(Triple(0, 0, 0), 0);
    ASSERT_NE(piece->experience(), nullptr);
    GamePieceControllerProxy* proxy = NewGamePieceControllerProxy();
    proxy->onHomePieceAvailable(piece, 18);
    EXPECT_EQ(gJournal.listener, proxy->emotionListener()) << "the home piece hands the proxy to its experience";

    auto* pawn = static_cast<GamePiece1*>(NewGamePiece1(&kit, 3, u"armchair"));
    pawn->setGameKitFramework(&kit);
    pawn->setDiraType(1);
    pawn->setPieceClass(StringId(u"armchair"));
    pawn->notifyScriptLoaded();
    MapNodes pawnNodes;
    pawnNodes.add(u"h_Default", Triple(0, 0, 9));
    pawnNodes.add(u"h_hand", Triple(0, 0, 0.5), 180);
    pawn->onModelLoaded(&pawnNodes);

    GamePieceControllerPieceTramp tramp;
    tramp.proxy = proxy;
    tramp.piece = pawn;
    tramp.active = true;
    tramp.state.numParts = 1;
    tramp.state.parts[0].slot = 2;
    tramp.state.parts[0].node = StringId(u"hand");
    pawn->setPositionProvider(&tramp);
    PixPoseSource* source = host.obstaclette.source;
    ASSERT_NE(source, nullptr);
    // Hand-worked: the hotspot turned by heading 180 is (0, 0, -0.5); the hand is at (4, 5, 6).
    const Triple at = source->positionAt(7);
    EXPECT_NEAR(at.x(), 4, 1e-6);
    EXPECT_NEAR(at.y(), 5, 1e-6);
    EXPECT_NEAR(at.z(), 6.5, 1e-6);
    EXPECT_EQ(gJournal.nodeFid, gJournal.fid) << "the avatar's node asked inside the experience's domain";
    // Placed there, the piece's hotspot is at the hand, turned as the hand.
    pawn->setPosOri(at, source->orientationAt(7));
    Triple hotspot(0, 0, 0);
    FastOri turned;
    ASSERT_EQ(pawn->anchorPosOri(u"h_hand", &hotspot, &turned), 0);
    EXPECT_NEAR(hotspot.x(), 4, 1e-6);
    EXPECT_NEAR(hotspot.y(), 5, 1e-6);
    EXPECT_NEAR(hotspot.z(), 6, 1e-6);
    EXPECT_NEAR(std::fabs(turned.w), 1, 1e-6) << "the hand's identity orientation";

    // Without the avatar in the slot, the piece stays at its own pose.
    pawn->setPositionProvider(&tramp);
    tramp.state.parts[0].slot = 3;
    const Triple own = host.obstaclette.source->positionAt(8);
    EXPECT_EQ(own.x(), at.x());
    EXPECT_EQ(own.z(), at.z());

    pawn->setPositionProvider(nullptr);
    proxy->onHomePieceUnavailable();
    piece->setEmotionListener(nullptr);
    pawn->deleteMe();
    proxy->deleteMe();
}

// The experience asks for ids from inside its own domain; the piece's list of them outlives that
// domain when the experience ends.
TEST_F(GamePieceExperienceTest, RecordsReachTheExperienceInItsDomainAndTheHostReplaysOnceForANewOne)
{
    ReplayRecordingHost record;
    NoSink sink;
    const u8 state[] = {0x12, 1, 2};
    const u8 request[] = {0x10};
    make(u"seat");
    piece->setKitDira(&record);
    // Without experience nothing is passed on, and nothing is replayed.
    piece->receiveExperienceState(state, 3);
    piece->receiveExperienceDeve(42, request, 1);
    piece->flushExperienceState(&sink);
    piece->stepPiece();
    EXPECT_EQ(gJournal.states + gJournal.events + gJournal.flushes, 0);
    EXPECT_TRUE(record.replays.empty());

    piece->setPosOri(Triple(1, 0, 1), Heading(0));
    piece->notifyScriptLoaded();
    piece->onModelLoaded(&nodes);
    ASSERT_TRUE(piece->hasExperience());
    EXPECT_EQ(gJournal.kit, static_cast<PixGameKitFramework*>(&kit));
    EXPECT_EQ(gJournal.kitRecord, &record);
    EXPECT_TRUE(record.replays.empty()) << "not before the experience's first step";
    piece->stepPiece();
    // Codes masked with 0xFFFF00 equal to (130 x 256 + 144 + slot 2) x 256.
    const std::vector<std::pair<u32, u32>> once{{0xFFFF00u, 0x829200u}};
    EXPECT_EQ(record.replays, once);
    piece->stepPiece();
    EXPECT_EQ(record.replays, once);

    piece->receiveExperienceState(state, 3);
    EXPECT_EQ(gJournal.states, 1);
    EXPECT_EQ(gJournal.stateFirst, 0x12);
    EXPECT_EQ(gJournal.stateLength, 3u);
    EXPECT_EQ(gJournal.recordFid, gJournal.fid);
    gJournal.recordFid = 0;
    piece->receiveExperienceDeve(42, request, 1);
    EXPECT_EQ(gJournal.events, 1);
    EXPECT_EQ(gJournal.requester, 42u);
    EXPECT_EQ(gJournal.eventFirst, 0x10);
    EXPECT_EQ(gJournal.recordFid, gJournal.fid);
    piece->flushExperienceState(nullptr);
    EXPECT_EQ(gJournal.flushes, 0);
    piece->flushExperienceState(&sink);
    EXPECT_EQ(gJournal.flushes, 1);
    EXPECT_EQ(gJournal.flushedInto, &sink);

    // Made again, the new experience gets its own replay.
    piece->destroyEffects();
    piece->setSuspended(false);
    piece->stepPiece();
    ASSERT_TRUE(piece->hasExperience());
    EXPECT_EQ(record.replays.size(), 2u);
}

TEST_F(GamePieceExperienceTest, IdsTakenFromInsideTheExperienceOutliveItsDomain)
{
    unsigned pieceFid = 0;
    {
        FidSystemScope system;
        pieceFid = DefaultFidManager_->newFid(1048576);
    }
    void* token = FidPushEntry(pieceFid);
    piece = static_cast<GamePiece1*>(NewGamePiece1(&kit, 2, u"seat"));
    FidPopEntry(token);
    piece->setGameKitFramework(&kit);
    piece->setDiraType(1);
    piece->setPieceClass(StringId(u"seat"));
    piece->notifyScriptLoaded();
    piece->onModelLoaded(&nodes);
    ASSERT_TRUE(piece->hasExperience());
    gJournal.idsPerStep = 20;
    EXPECT_TRUE(FidGuardedCall(piece, [&] { piece->stepPiece(); }));
    EXPECT_EQ(gJournal.lastId, 176) << "156 for the experience, 157 to 176 asked for";
    EXPECT_TRUE(piece->ownsComponentId(170));
    gJournal.idsPerStep = 0;
    EXPECT_TRUE(FidGuardedCall(piece, [&] { piece->destroyEffects(); }));
    EXPECT_FALSE(FidProcessManager()->isValidFid(gJournal.fid));
    EXPECT_TRUE(kit.held.empty()) << "every id given back after the experience's domain ended";
    EXPECT_EQ(kit.released.size(), 21u);
    EXPECT_FALSE(piece->ownsComponentId(170));
    piece->deleteMe();
    piece = nullptr;
    DefaultFidManager_->terminateFid(pieceFid);
}

TEST_F(GamePieceExperienceTest, AFaultInsideEndsOnlyTheExperiencesDomain)
{
    // The piece in a domain of its own, as the kit makes it; the test stands for the kit.
    unsigned pieceFid = 0;
    {
        FidSystemScope system;
        pieceFid = DefaultFidManager_->newFid(1048576);
    }
    ASSERT_NE(pieceFid, 0u);
    void* token = FidPushEntry(pieceFid);
    piece = static_cast<GamePiece1*>(NewGamePiece1(&kit, 2, u"seat"));
    FidPopEntry(token);
    piece->setGameKitFramework(&kit);
    piece->setDiraType(1);
    piece->setPieceClass(StringId(u"seat"));
    piece->notifyScriptLoaded();
    piece->onModelLoaded(&nodes);
    ASSERT_TRUE(piece->hasExperience());
    gJournal.faultOnStep = true;
    // The fault ends the experience's domain; the piece, told while its experience should still
    // run, restarts its own domain: the kit's guarded step comes back abandoned, and the kit goes on.
    const unsigned depth = FidStackDepth();
    EXPECT_FALSE(FidGuardedCall(piece, [&] { piece->stepPiece(); }));
    EXPECT_EQ(gJournal.steps, 1);
    EXPECT_FALSE(FidProcessManager()->isValidFid(gJournal.fid)) << "the experience's domain ended";
    EXPECT_NE(gJournal.fid, pieceFid);
    EXPECT_EQ(FidStackDepth(), depth);
    EXPECT_EQ(FidActiveFidId(), 1u) << "back in the caller's domain";
    piece = nullptr;  // restarted with its domain
    if (FidProcessManager()->isValidFid(pieceFid))
        DefaultFidManager_->terminateFid(pieceFid);
}

}  // namespace
