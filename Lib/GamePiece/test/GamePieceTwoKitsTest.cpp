// Game pieces in a source of truth and a clone of one kit: a goal written on the source of truth
// configures on both copies, and an avatar crossing its polygon makes one detector broadcast.
#include "GameKit/EmptyGameLogic.h"
#include "GameKit/test/GameKitPiecesFixture.h"
#include "GameKit/GameKitFrameworkDasp.h"
#include "GamePiece/GamePiece1.h"
#include "GamePieceTestSupport.h"

// The fixture's recording pieces (the fixture installs them before this test puts real pieces in).
std::vector<std::string>* RecordingPiece::log = nullptr;
std::map<std::pair<const void*, u32>, RecordingPiece*> RecordingPiece::made;

namespace {

// Every object is participant 150.
class GoalLogic final : public EmptyGameLogic
{
public:
    static PixGameLogicUnit* Make() { return new GoalLogic; }
    u8 participantOfObject(u64, u64) override { return 150; }
};

class GamePieceTwoKits : public GameKitPiecesTest
{
protected:
    void SetUp() override
    {
        GameKitPiecesTest::SetUp();
        RegisterGameLogicFactory(u"race", &GoalLogic::Make);
        SetGamePieceFactory(&NewGamePiece1);
        sob()->setGameKitType(u"race");
        clone()->setGameKitType(u"race");
    }
    void TearDown() override
    {
        GameKitPiecesTest::TearDown();
        RegisterGameLogicFactory(u"race", nullptr);
    }
    static GamePiece1* Goal(GameKitFramework1* kit, u32 slot) { return static_cast<GamePiece1*>(kit->piece(slot)); }
    // The detector broadcasts (code 32) among a copy's broadcast records.
    static std::vector<GameKitFrameworkDanim> Detectors(const GameKitTestHost& host)
    {
        std::vector<GameKitFrameworkDanim> out;
        for (const std::vector<u8>& bytes : host.broadcasts.records) {
            const std::vector<u8> part = GameKitTestHost::KitPart(bytes);
            GameKitFrameworkDanim r{};
            unsigned used = 0;
            if (!part.empty() && GameKitFrameworkDanimDemarshal(part.data(), unsigned(part.size()), &r, &used) == 0 &&
                r.code == 32)
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(GamePieceTwoKits, AGoalOnTheSourceOfTruthConfiguresOnBothCopiesAndACrossingReportsOnce)
{
    scriptLoaded();
    place(3, u"goal", Triple(1, 0, 2));
    steps(2);
    GamePiece1* onSob = Goal(sob(), 3);
    GamePiece1* onClone = Goal(clone(), 3);
    ASSERT_NE(onSob, nullptr);
    ASSERT_NE(onClone, nullptr);
    for (GamePiece1* goal : {onSob, onClone}) {
        EXPECT_TRUE(goal->isConfigured());
        EXPECT_EQ(goal->componentId(), 19);
        EXPECT_EQ(goal->layoutClass(), StringId(u"goal"));
        ASSERT_EQ(goal->polygons().entries().size(), 1u);
        EXPECT_EQ(goal->polygons().entries().front().detector, 6);
    }
    // The model's nodes (no host gives the pieces a model here): a unit square facing +z.
    MapNodes nodes;
    const Triple square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int j = 0; j < 4; ++j)
        nodes.add(u"CollPoly1_" + std::u16string(1, u'1' + j), square[j]);
    onSob->onModelLoaded(&nodes);
    onClone->onModelLoaded(&nodes);

    // A scripted avatar walks through the square at 3 m/s, one collide call a step, on the source
    // of truth's collision pass.
    const size_t before = Detectors(kits.sob).size();
    auto& collider = const_cast<GamePieceCollisionPolygons&>(onSob->polygons());
    for (int s = 0; s < 10; ++s) {
        CollisionColliderActor actor;
        actor.doid = 42;
        actor.step = u64(100 + s);
        actor.radius = 0.3;
        CollisionColliderMotion motion;
        motion.position = Triple(0.5, 0.5, 0.5 - 0.1 * s);
        motion.velocity = Triple(0, 0, -3);
        collider.collide(actor, motion);
    }
    steps(1);
    const std::vector<GameKitFrameworkDanim> detectors = Detectors(kits.sob);
    ASSERT_EQ(detectors.size(), before + 1);
    const GameKitFrameworkDanim& d = detectors.back();
    EXPECT_EQ(d.detector.step, 102u) << "the step the avatar first reached the square (0.3 m in front)";
    EXPECT_EQ(d.detector.component, 19u);
    EXPECT_EQ(d.detector.detector, 6u);
    EXPECT_EQ(d.detector.trigger, 150u);
    EXPECT_TRUE(Detectors(kits.clone).empty()) << "the clone's collision pass was not run";
}

}  // namespace
