// The piece's indicators: states from the class table, textures loaded on change, colours,
// corners from model nodes, the turning quad, and what is drawn.
#include "GamePieceFixture.h"
#include "IndicatorTextures.h"
#include "RecordingRenderer.h"
#include "Tex/TexAssetManager.h"
#include "TimeApi/PiTimeClock.h"

namespace {

// Checks indicator logic without a GPU: textures come from a recording manager and drawing goes to
// a recording renderer. The fixture builds a lamp piece, loads its script entry and gives it model
// nodes, so that each test begins with corners in place and no state set. Tests then set states,
// move the clock or change the pose, and call draw to see what one pass emits. Indexes in the code
// start at 0, while the script and node names start at 1.
class FixedPose final : public GamePieceDrawContext
{
public:
    int drawnPose(Triple* position, FastOri* orientation) override
    {
        *position = Triple(0, 0, -5);
        *orientation = FastOri::identity();
        return answer;
    }
    int answer = 0;
};

class SetClock final : public PiTimeClock
{
public:
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 0;
};

class GamePieceIndicatorsTest : public GamePieceFixture
{
protected:
    GamePieceIndicatorsTest()
    {
        // Registered before any state is set, because setting a state is what asks for a texture.
        script.environment()->setVariable(StringId(TexAssetManagerEnvVariable), static_cast<PixTexAssetManager*>(&textures));
        // Each state holds a texture name and an optional colour. Only indicator 1 has a default,
        // and one of its keys is exactly 16 units long to test the name limit.
        script.run(R"(
            PIECE_CLASSES.lamp = { layoutClass = 'lamp', model = 'lamp.som',
              indicator1 = { red = { 'red.dds', { 255, 0, 300 } }, plain = { 'plain.dds' }, dark = { '', { 1, 2, 3 } },
                             ['0123456789abcdef'] = { 'long.dds', { 9, 9, 9 } } },
              indicator1default = 'red',
              indicator2 = { go = { 'green.dds', { 0, 255, 0 } } },
              indicator2yaw = 90 }
        )");
        make(u"lamp");
        piece->setIndicatorClock(&clock);
        piece->notifyScriptLoaded();
        // Indicator 1 on its own nodes; indicator 2 on collision polygon 2's.
        const Triple quad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        for (int c = 0; c < 4; ++c) {
            nodes.add(u"Indicator1_" + std::u16string(1, u'1' + c), quad[c]);
            nodes.add(u"CollPoly2_" + std::u16string(1, u'1' + c), Triple(quad[c].x() + 2, quad[c].y(), 0));
        }
        piece->onModelLoaded(&nodes);
    }
    ~GamePieceIndicatorsTest() override
    {
        // The base destructor would be too late: by then this class's textures and clock are gone,
        // while the piece may still use them. So the piece is deleted here and the pointer cleared
        // for the base.
        if (piece)
            piece->deleteMe();
        piece = nullptr;
        script.environment()->setVariable(StringId(TexAssetManagerEnvVariable), nullptr, true);
    }
    std::vector<RecordingRenderer::Primitive> draw()
    {
        // A fresh renderer each time, so the result covers this call alone; the colours and
        // transforms are kept in shapes.
        RecordingRenderer r;
        piece->drawIndicators(&pose, &r);
        shapes = r.shapes;
        return r.primitives;
    }

    IndicatorTextures textures;
    SetClock clock;
    FixedPose pose;
    MapNodes nodes;
    std::vector<std::string> shapes;
};

TEST_F(GamePieceIndicatorsTest, AStateLoadsItsTextureAndColourOnce)
{
    piece->setIndicatorState(0, StringId(u"red"));
    // Setting the current state again must do nothing, so only one load is recorded.
    piece->setIndicatorState(0, StringId(u"red"));
    EXPECT_EQ(textures.loads, std::vector<std::u16string>{u"red.dds"});
    EXPECT_EQ(textures.sizes, (std::vector<std::pair<int, int>>{{64, 64}}));
    // 300 is 0x12C, and its low byte 0x2C is the blue part of 0xFF002C.
    EXPECT_EQ(piece->indicatorColour(0), 0xFF002Cu) << "blue 300 keeps its low 8 bits";
    EXPECT_EQ(piece->indicatorState(0), StringId(u"red"));
    // Another state releases the old texture; one whose texture name is empty keeps it.
    piece->setIndicatorState(0, StringId(u"plain"));
    EXPECT_EQ(textures.made[0]->released, 1);
    EXPECT_EQ(piece->indicatorColour(0), 0u) << "no colour table: black";
    piece->setIndicatorState(0, StringId(u"dark"));
    EXPECT_EQ(textures.loads.size(), 2u);
    EXPECT_EQ(piece->indicatorColour(0), 0x010203u);
    // State names are looked up by their first 16 units.
    piece->setIndicatorState(0, StringId(u"0123456789abcdefXYZ"));
    EXPECT_EQ(textures.loads.back(), u"long.dds");
}

TEST_F(GamePieceIndicatorsTest, DefaultComesFromTheClassOrClearsTheIndicator)
{
    piece->setIndicatorState(0, StringId(u"default"));
    // The state reads back as the one the default stands for, not as the word default.
    EXPECT_EQ(piece->indicatorState(0), StringId(u"red"));
    EXPECT_EQ(textures.loads, std::vector<std::u16string>{u"red.dds"});
    piece->setIndicatorState(1, StringId(u"default"));
    EXPECT_TRUE(piece->indicatorState(1).isNull()) << "no indicator2default";
    piece->setIndicatorState(1, StringId(u""));
    EXPECT_TRUE(draw().size() == 1u) << "only indicator 0 shows";
}

TEST_F(GamePieceIndicatorsTest, IndexesOtherThanZeroAndOneAreRefused)
{
    // The capture must exist before the refused call, or the log line would be missed.
    TestLogCapture log(u"GameKit");
    piece->setIndicatorState(2, StringId(u"red"));
    EXPECT_TRUE(piece->indicatorState(2).isNull());
    EXPECT_TRUE(textures.loads.empty());
    EXPECT_TRUE(log.has(u"GamePiece: indicator 2 refused; a piece has indicators 0 and 1\n", 3));
}

TEST_F(GamePieceIndicatorsTest, DrawnAsAQuadInTheOrderTwoOneFourThree)
{
    piece->setIndicatorState(0, StringId(u"plain"));
    piece->setIndicatorState(1, StringId(u"go"));
    const std::vector<RecordingRenderer::Primitive> quads = draw();
    ASSERT_EQ(quads.size(), 2u);
    // Corners 2, 1, 4, 3 of the unit quad. The points stay in model space; the pose appears only
    // in the recorded transform.
    const Triple want[4] = {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quads[0].points[i].x(), want[i].x()) << i;
        // The clock is at 0, so the angle is 0, but these points belong to a turning quad and are
        // compared with a tolerance.
        EXPECT_EQ(quads[0].points[i].y(), want[i].y()) << i;
        // Indicator 2 lies on the collision polygon's nodes, 2 m to the right, not yet turned.
        EXPECT_NEAR(quads[1].points[i].x(), want[i].x() + 2, 1e-12) << i;
    }
    // Each quad records its colour and then its transform. The plain state has no colour and gives
    // 0; go gives 0x00FF00.
    EXPECT_EQ(shapes, (std::vector<std::string>{"color 00000000", "transform 0,0,-5 identity s1", "color 0000FF00",
                                                "transform 0,0,-5 identity s1"}));
    // A texture not ready yet, or no drawn pose: nothing.
    textures.made[0]->loaded = false;
    EXPECT_EQ(draw().size(), 1u);
    pose.answer = 1;
    EXPECT_TRUE(draw().empty());
}

TEST_F(GamePieceIndicatorsTest, AMissingFourthCornerNeverDraws)
{
    MapNodes three;
    for (int c = 0; c < 3; ++c)
        three.add(u"Indicator1_" + std::u16string(1, u'1' + c), Triple(c, 0, 0));
    // The fixture has already loaded a model with all four corners, so this also shows that a new
    // model replaces the old corners instead of adding to them.
    piece->onModelLoaded(&three);
    EXPECT_FALSE(piece->indicatorHasCorners(0));
    piece->setIndicatorState(0, StringId(u"red"));
    // Indicator 2 was never given a state, so it adds no quad of its own.
    EXPECT_TRUE(draw().empty());
}

TEST_F(GamePieceIndicatorsTest, YawRateNinetyTurnsOnceEveryFourSeconds)
{
    piece->setIndicatorState(1, StringId(u"go"));
    EXPECT_EQ(piece->indicatorYawRate(1), 90);
    struct Case
    {
        double seconds, degrees;
    };
    // The angle is 90 times the seconds, less whole turns: 2.5 s gives 225, 4 s gives 360 and so
    // 0, 5 s gives 450 and so 90.
    for (const Case& c : {Case{0, 0}, Case{1, 90}, Case{2.5, 225}, Case{4, 0}, Case{5, 90}}) {
        // 1000000 s at 90 degrees a second is 250000 turns; so large a time also shows that the
        // angle stays accurate late on the clock.
        clock.now = 1000000.0 + c.seconds;  // 1000000 s is a whole number of turns
        const std::vector<RecordingRenderer::Primitive> quads = draw();
        ASSERT_EQ(quads.size(), 1u);
        // Corner 2 of the quad, (3, 0, 0), turned about the model's y axis.
        Triple want(3, 0, 0);
        want.rotateY(c.degrees);
        // Corner 2 is drawn first, so it is points[0]. Checking z as well as x matters: x is 0 at
        // both 90 and 270 degrees, and only z tells the direction of the turn.
        EXPECT_NEAR(quads[0].points[0].x(), want.x(), 1e-6) << c.seconds;
        EXPECT_NEAR(quads[0].points[0].z(), want.z(), 1e-6) << c.seconds;
    }
}

}  // namespace
