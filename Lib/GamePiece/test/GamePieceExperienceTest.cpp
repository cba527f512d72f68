// The experience a piece hosts: made in its own domain with component ids from the kit, given the
// piece's pose and heading, stepped, ended with its ids given back, and a fault inside it ending
// only its domain.
#include "GamePieceFixture.h"
#include "Os/OsMemory.h"
#include "Roviv/RovivSingleBall.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"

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
};
ExperienceJournal gJournal;

class JournalExperience final : public PixGamePieceExperience
{
public:
    void setHostDoid(u64) override {}
    void setComponentId(u8 id) override { gJournal.componentId = id; }
    void setHost(PixExperienceHost* host) override { gJournal.host = host; }
    void setEnvironment(PixEnvironment*) override {}
    void setDoid(u64) override {}
    void setDiraType(u32) override {}
    void setUser(PixSubthobUser*) override {}
    void setModel(PixSom*) override {}
    void setPosition(const Triple& p) override { gJournal.position = p; }
    void setOrientation(const FastOri&) override {}
    void setHeading(double degrees) override { gJournal.heading = degrees; }
    void setRecordCode(u32 code) override { gJournal.recordCode = code; }
    void setHostParentId(u64) override {}
    void setFlags(u32) override {}
    void setPoid(u64, const WChar*) override {}
    void setAttachment(void*) override {}
    void setPilotValue(u32) override {}
    void setRunMode(int mode) override { gJournal.runMode = mode; }
    void setEnabled(bool on) override { gJournal.enabled = on; }
    void step() override
    {
        ++gJournal.steps;
        if (gJournal.faultOnStep)
            *static_cast<volatile int*>(OsFaultPage()) = 1;
    }
    void* getInterface(const StringId&, s32) override { return this; }
    void releaseExperience() override { ++gJournal.released; }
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
