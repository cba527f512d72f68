// The piece's particle system: made in its own domain while the pilot is in the kit's zone and
// the piece stands at its own pose, emitters at model nodes, stepped, drawn, ended; a fault inside
// ends only its domain.
#include "GamePieceFixture.h"
#include "Fid/StdFidImpl.h"
#include "Os/OsMemory.h"
#include "RecordingRenderer.h"
#include "ZamtaCore/Heap.h"

namespace {

// What the systems made tell the test, kept outside their domains (no allocation).
struct ParticleJournal
{
    int made = 0, starts = 0, steps = 0, draws = 0, released = 0, placed = 0;
    unsigned fid = 0;
    bool faultOnStep = false;
    Triple origin{-1, -1, -1}, up{-1, -1, -1};
    Triple emitterAt[2], emitterDirection[2];
};
ParticleJournal gParticles;

// Two emitters, at the nodes "spout" and "nope".
class JournalParticles final : public PixGamePieceParticles
{
public:
    u32 emitterCount() override { return 2; }
    const WChar* emitterNode(u32 index) override { return index == 0 ? u"spout" : u"nope"; }
    void placeEmitter(u32 index, const Triple& position, const Triple& direction) override
    {
        ++gParticles.placed;
        gParticles.emitterAt[index] = position;
        gParticles.emitterDirection[index] = direction;
    }
    void setOrigin(const Triple& point, const Triple& up) override
    {
        gParticles.origin = point;
        gParticles.up = up;
    }
    void start() override { ++gParticles.starts; }
    void step() override
    {
        ++gParticles.steps;
        if (gParticles.faultOnStep)
            *static_cast<volatile int*>(OsFaultPage()) = 1;
    }
    void draw() override { ++gParticles.draws; }
    void releaseParticles() override
    {
        ++gParticles.released;
        delete this;
    }
};

PixGamePieceParticles* MakeJournalParticles(const ScriptValue& settings)
{
    if (!settings.isTable())
        return nullptr;
    ++gParticles.made;
    gParticles.fid = FidActiveFidId();
    return new JournalParticles;
}

class NoPose final : public GamePieceDrawContext
{
public:
    int drawnPose(Triple*, FastOri*) override { return 1; }
};

class GamePieceParticlesTest : public GamePieceFixture
{
protected:
    GamePieceParticlesTest()
    {
        FidEnableFidsInThread();
        previousStore_ = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
        gParticles = ParticleJournal{};
        previous_ = SetGamePieceParticlesFactory(&MakeJournalParticles);
        script.run("PIECE_CLASSES.fountain = { layoutClass = 'deco', model = 'f.som', particleSettings = { x = 1 } }");
        nodes.add(u"spout", Triple(0, 2, 0), 0, 90);
    }
    ~GamePieceParticlesTest() override
    {
        if (piece)
            piece->deleteMe();
        piece = nullptr;
        SetGamePieceParticlesFactory(previous_);
        SetDefaultStore(previousStore_);
    }
    void fountain()
    {
        make(u"fountain");
        piece->setPosOri(Triple(0, 100, 0), Heading(90));
        piece->notifyScriptLoaded();
        piece->onModelLoaded(&nodes);
    }

    MapNodes nodes;
    GamePieceParticlesFactory previous_ = nullptr;  // the pieces' own factory

private:
    PixStore* previousStore_ = nullptr;
};

TEST_F(GamePieceParticlesTest, MadeTheStepAfterThePilotEntersWithEmittersAtTheirNodes)
{
    kit.pilotInZoneAnswer = false;
    TestLogCapture log(u"GameKit");
    fountain();
    piece->stepPiece();
    EXPECT_FALSE(piece->hasParticles());
    kit.pilotInZoneAnswer = true;
    piece->stepPiece();
    ASSERT_TRUE(piece->hasParticles());
    EXPECT_NE(gParticles.fid, 1u) << "made in a domain of its own";
    EXPECT_EQ(gParticles.starts, 1);
    EXPECT_EQ(gParticles.steps, 1) << "made, then stepped, in the same step";
    // 5 m above the piece along the up direction away from the world's centre.
    EXPECT_NEAR(gParticles.origin.y(), 105, 1e-9);
    EXPECT_NEAR(gParticles.up.y(), 1, 1e-9);
    // Emitter 0 at its node: the node's position turned by the piece, plus the piece's; its
    // direction the node's up turned by the node's pitch and the piece's heading.
    EXPECT_NEAR(gParticles.emitterAt[0].y(), 102, 1e-6);
    FastOri turn;
    turn.setHpr(0, 90, 0);
    turn.postApply(Heading(90));
    Triple up;
    FastOri::apply(Triple(0, 1, 0), turn, &up);
    EXPECT_NEAR(gParticles.emitterDirection[0].x(), up.x(), 1e-6);
    EXPECT_NEAR(gParticles.emitterDirection[0].z(), up.z(), 1e-6);
    EXPECT_EQ(gParticles.placed, 1) << "emitter 1's node does not exist";
    EXPECT_TRUE(log.has(u"GamePiece (doid 4660 class fountain): emitter contains invalid nodeName\n", 2));
    piece->stepPiece();
    EXPECT_EQ(gParticles.steps, 2);
    // Drawn after the indicators, even when none is drawn.
    RecordingRenderer r;
    NoPose pose;
    piece->drawIndicators(&pose, &r);
    EXPECT_EQ(gParticles.draws, 1);
}

TEST_F(GamePieceParticlesTest, NoneUnderAnOverridePoseAndNoneAfterDestroyUntilUnsuspended)
{
    kit.pilotInZoneAnswer = false;
    fountain();
    piece->setOverridePosOri(Triple(0, 0, 0), Heading(0));
    kit.pilotInZoneAnswer = true;
    piece->stepPiece();
    EXPECT_FALSE(piece->hasParticles());
    piece->clearOverridePosOri();
    piece->stepPiece();
    ASSERT_TRUE(piece->hasParticles());
    const unsigned fid = gParticles.fid;
    piece->destroyEffects();
    EXPECT_EQ(gParticles.released, 1);
    EXPECT_FALSE(FidProcessManager()->isValidFid(fid));
    piece->stepPiece();
    EXPECT_FALSE(piece->hasParticles());
    piece->setSuspended(false);
    piece->stepPiece();
    EXPECT_TRUE(piece->hasParticles());
    EXPECT_EQ(gParticles.made, 2);
}

// The pieces' own particle system: a particle script made in its domain from the class's table, its
// emitter at its node, stepped, drawn and ended with the domain while the piece goes on.
TEST_F(GamePieceParticlesTest, TheParticleScriptLivesAndEndsInItsDomain)
{
    SetGamePieceParticlesFactory(previous_);
    script.run("PIECE_CLASSES.fire = { layoutClass = 'deco', model = 'f.som', particleSettings = { memoryPool = 6400,"
               " emitters = { flame = { particleName = 'p', particlesPerFrame = 2, nodeName = 'spout' } },"
               " particles = { p = { stages = { { duration = 1 } } } } } }");
    TestLogCapture log(u"GameKit");
    make(u"fire");
    piece->setPosOri(Triple(0, 100, 0), Heading(90));
    piece->notifyScriptLoaded();
    piece->onModelLoaded(&nodes);
    ASSERT_TRUE(piece->hasParticles());
    EXPECT_FALSE(log.has(u"GamePiece (doid 4660 class fire): emitter contains invalid nodeName\n", 2));
    RecordingRenderer r;
    NoPose pose;
    for (int i = 0; i < 40; ++i) {
        piece->stepPiece();
        piece->drawIndicators(&pose, &r);
    }
    piece->setPosOri(Triple(0, 100, 5), Heading(0));
    piece->stepPiece();
    piece->destroyEffects();
    EXPECT_FALSE(piece->hasParticles());
    piece->stepPiece();
    piece->setSuspended(false);
    piece->stepPiece();
    EXPECT_TRUE(piece->hasParticles()) << "made again once unsuspended";
    piece->stepPiece();
}

TEST_F(GamePieceParticlesTest, AFaultInsideEndsOnlyTheParticleDomain)
{
    fountain();
    ASSERT_TRUE(piece->hasParticles());
    gParticles.faultOnStep = true;
    // The piece's step goes on: the system was made (its done flag is set), so the piece stays.
    piece->stepPiece();
    EXPECT_EQ(gParticles.steps, 1);
    EXPECT_FALSE(piece->hasParticles());
    EXPECT_FALSE(FidProcessManager()->isValidFid(gParticles.fid));
    gParticles.faultOnStep = false;
    piece->stepPiece();
    EXPECT_EQ(gParticles.made, 1) << "not made again before unsuspended";
    EXPECT_EQ(kit.ready, std::vector<u8>{18});
}

}  // namespace
