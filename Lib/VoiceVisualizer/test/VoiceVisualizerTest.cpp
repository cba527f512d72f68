// The voice puff on a recording renderer and recording chat balloons: starting and stopping, the
// puff growing to full size, fading after the speech, puffs far from the camera, and the level line.
#include "VoiceVisualizer/VoiceVisualizer.h"

#include "RecordingBalloonHandle.h"
#include "RecordingRenderer.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Drives the visualizer by hand, without a window or a clock. The fixture wires it to recording
// balloons and places it 5 in front of a recording camera; each test then calls draw,
// startSpeaking and step itself and reads either the stream's numbers or the recorded primitives.
// The order matters: a draw has to hand over the camera before steps have any effect, and the
// recorder has to be cleared before a draw whose primitives are counted. The first speech after
// the setup uses stream 1.
constexpr u64 Speaker = 42;

class VoiceVisualizerTest : public ::testing::Test
{
protected:
    VoiceVisualizerTest()
    {
        henv = NewHashingEnvironment();
        env = henv->environment();
        balloons.speaker = Speaker;
        env->setVariable(AccChatBalloonsEnvName, static_cast<PixAccChatBalloons*>(&balloons));
        provider = NewContentVp1();
        provider->setEnvironment(env);
        v = NewVoiceVisualizer();
        v->setContentViewProvider(provider);
        v->setRunMode(3);
        // 42 % 6 is 0, the variant that the first test expects.
        v->setVariant(Speaker % 6);
        v->setSpeaker(Speaker);
        v->setStyle(0);
        v->setMouthPosition(Triple(0, 1.5, 0));
        v->setFacing(Triple(0, 0, 1));
        renderer.cameraPlaced = true;
        renderer.camera = Triple(0, 1.5, -5);
    }
    ~VoiceVisualizerTest() override
    {
        // This body runs before the members are destroyed, so the balloons that the environment
        // points to still exist while the visualizer goes away.
        v->deleteMe();
        provider->deleteMe();
        henv->deleteMe();
    }

    std::vector<RecordingRenderer::Primitive> drawn(char kind)
    {
        std::vector<RecordingRenderer::Primitive> out;
        for (const auto& p : renderer.primitives)
            if (p.kind == kind)
                out.push_back(p);
        return out;
    }

    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            v->step();
    }

    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    OneBalloonChatBalloons balloons;
    ContentVp1* provider = nullptr;
    VoiceVisualizer* v = nullptr;
    RecordingRenderer renderer;
};

TEST_F(VoiceVisualizerTest, StartingAndStoppingHappenOnce)
{
    env->setDoubleVariable(StringId(u"ChatExtra3d"), 0.3);
    EXPECT_EQ(v->variant(), 0);
    EXPECT_EQ(v->up().y(), 1.0);
    // A stop without a start must not reach the balloon.
    v->stopSpeaking();
    EXPECT_TRUE(balloons.handle.calls.empty());
    v->startSpeaking();
    v->startSpeaking();
    EXPECT_TRUE(v->speaking());
    EXPECT_EQ(v->currentStream(), 1);
    const VoiceVisualizerStream& s = v->stream(1);
    EXPECT_FALSE(s.stopped);
    EXPECT_EQ(s.brightness, 0.9);
    EXPECT_EQ(s.position.y(), 1.5);
    // The puff leaves along the facing (0, 0, 1), so its whole speed shows in z.
    EXPECT_DOUBLE_EQ(s.velocity.z(), 0.06);
    v->stopSpeaking();
    v->stopSpeaking();
    EXPECT_FALSE(v->speaking());
    EXPECT_TRUE(v->stream(1).stopped);
    // Two starts and two stops leave one call each: the start passes on the ChatExtra3d value 0.3,
    // the stop sets both numbers back to 0.
    const std::vector<std::string> expected{"extra 0.3 0.1", "extra 0 0"};
    EXPECT_EQ(balloons.handle.calls, expected);

    // Four streams, the fifth start reuses the oldest.
    for (int i = 0; i < 4; ++i) {
        // From stream 1, four more starts go once around the ring and end on 1 again.
        v->startSpeaking();
        v->stopSpeaking();
    }
    EXPECT_EQ(v->currentStream(), 1);
}

TEST_F(VoiceVisualizerTest, NothingMovesBeforeTheFirstDraw)
{
    v->startSpeaking();
    // The fixture's renderer has a camera, but the visualizer learns of it only in draw, so even
    // the step count stays 0.
    steps(20);
    EXPECT_EQ(v->stream(1).width, 0.0);
    EXPECT_EQ(v->stream(1).steps, 0u);
}

TEST_F(VoiceVisualizerTest, ALivePuffGrowsToFullSizeAtStepCountFifteen)
{
    // The balloon's mouth scale multiplies both sizes: full size becomes 0.55 x 2 = 1.1 wide and
    // 0.25 x 2 = 0.5 high.
    balloons.handle.mouth.scale = 2.0;
    v->draw(&renderer);
    v->startSpeaking();
    steps(8);  // step counts 0..7
    // The size uses the count before it is raised, so the eighth step works with 7: 0.55 x 7 / 15
    // x 2 is about 0.513.
    EXPECT_DOUBLE_EQ(v->stream(1).width, 0.55 * 7.0 / 15.0 * 2.0);
    EXPECT_DOUBLE_EQ(v->stream(1).height, 0.25 * 7.0 / 15.0 * 2.0);
    // 14 / 15 of 1.1 is about 1.027, still short of full size.
    steps(7);  // step count 14
    EXPECT_LT(v->stream(1).width, 1.1);
    steps(1);  // the sixteenth step: step count 15
    EXPECT_DOUBLE_EQ(v->stream(1).width, 1.1);
    EXPECT_DOUBLE_EQ(v->stream(1).height, 0.5);
    steps(5);
    EXPECT_DOUBLE_EQ(v->stream(1).width, 1.1);
    // 21 steps were made, yet the count rests at 16 once the puff is fully grown.
    EXPECT_EQ(v->stream(1).steps, 16u);
}

TEST_F(VoiceVisualizerTest, AStoppedPuffRisesFadesAndStopsBeingDrawn)
{
    v->draw(&renderer);
    v->startSpeaking();
    steps(16);
    v->stopSpeaking();
    steps(10);
    const VoiceVisualizerStream& s = v->stream(1);
    EXPECT_NEAR(s.brightness, 0.8, 1e-12);
    // Each step after the stop takes 0.002 from the height and 0.01 from the brightness; ten steps
    // leave 0.23 and 0.8, apart from rounding.
    EXPECT_NEAR(s.height, 0.25 - 10 * 0.002, 1e-12);
    EXPECT_GT(s.position.y(), 1.5);
    // The recorder keeps everything since its creation, so older primitives would be counted too.
    renderer.primitives.clear();
    v->draw(&renderer);
    std::vector<RecordingRenderer::Primitive> quads = drawn('q');
    ASSERT_EQ(quads.size(), 1u);
    // 255 x (0.9 less 0.01 ten times, 0.7999999999999999 in doubles), truncated.
    EXPECT_EQ(quads[0].alpha, 203);
    EXPECT_TRUE(drawn('l').empty());  // no level line once stopped
    // Points 0 and 2 lie on opposite horizontal edges, so their difference in y is the drawn
    // height.
    EXPECT_NEAR(quads[0].points[2].y() - quads[0].points[0].y(), s.height, 1e-9);

    // Far more steps than the fade needs: the brightness is gone after 80 more and the height
    // reaches its floor after 114. The height stays at 0.002 instead of reaching 0, and a
    // brightness of 0 ends the drawing.
    steps(200);
    EXPECT_EQ(s.brightness, 0.0);
    EXPECT_EQ(s.height, 0.002);
    renderer.primitives.clear();
    v->draw(&renderer);
    EXPECT_TRUE(drawn('q').empty());
}

TEST_F(VoiceVisualizerTest, PuffsFortyOrMoreFromTheCameraAreLeftAlone)
{
    // The mouth is at z = 0, so this distance is exactly 40, the first value that is left out. The
    // distance is still stored although the puff does not grow.
    renderer.camera = Triple(0, 1.5, -40);
    v->draw(&renderer);
    v->startSpeaking();
    steps(16);
    EXPECT_EQ(v->stream(1).width, 0.0);
    EXPECT_EQ(v->stream(1).distance, 40.0);
    renderer.primitives.clear();
    v->draw(&renderer);
    EXPECT_TRUE(renderer.primitives.empty());

    renderer.camera = Triple(0, 1.5, -39);
    // The new camera counts only from this draw on; the same stream then grows without another
    // start.
    v->draw(&renderer);
    steps(16);
    EXPECT_DOUBLE_EQ(v->stream(1).width, 0.55);
}

TEST_F(VoiceVisualizerTest, StyleZeroDrawsAWhiteLineAndRedBarsOnlyAboveLevelOnePointTwo)
{
    v->draw(&renderer);
    v->startSpeaking();
    steps(16);
    struct Case
    {
        double level;
        bool red;
    };
    // Level 1.2 lies on the limit and must give no red, which pins the comparison to strictly
    // above.
    for (const Case c : {Case{1.2, false}, Case{0.5, false}, Case{2.0, true}}) {
        v->setLevel(c.level);
        renderer.primitives.clear();
        v->draw(&renderer);
        std::vector<RecordingRenderer::Primitive> lines = drawn('l');
        const auto white = std::count_if(lines.begin(), lines.end(), [](const auto& p) {
            return p.red == 255 && p.green == 255 && p.blue == 255 && p.lineWidth == 1.0f && p.alpha == 255;
        });
        const auto red = std::count_if(lines.begin(), lines.end(), [](const auto& p) {
            return p.red == 160 && p.green == 0 && p.blue == 0 && p.lineWidth == 3.0f;
        });
        EXPECT_EQ(white, 39) << c.level;
        // With 39 chances of 0.4 each, no bar at all has a probability below 1e-8.
        EXPECT_EQ(red > 0, c.red) << c.level;
        // The line spans 0.1 to 0.9 of the puff's width (0.55), 0.2 towards the camera.
        const Triple& first = lines.front().points[0];
        // This relies on the 39 white segments being recorded before any red bar, which makes
        // index 38 the last white one.
        const Triple& last = lines[38].points[1];
        // In numbers, the line starts at -0.275 + 0.055 = -0.22 and, 0.44 further on, ends at
        // 0.22.
        EXPECT_NEAR(first.x(), -0.55 / 2 + 0.1 * 0.55, 1e-9);
        EXPECT_NEAR(last.x() - first.x(), 0.8 * 0.55, 1e-9);
        // The recorded z is the distance from the camera: 5 to the puff, less 0.2.
        EXPECT_NEAR(first.z(), 5.0 - 0.2, 1e-9);
        EXPECT_NEAR(first.y(), 0.0, 1e-9);  // wave 0 at q = 0: half the height above the bottom edge
    }
}

TEST_F(VoiceVisualizerTest, AResetClearsEverything)
{
    v->draw(&renderer);
    v->startSpeaking();
    steps(3);
    v->setRunMode(1);
    EXPECT_EQ(v->style(), -1);
    EXPECT_EQ(v->variant(), -1);
    EXPECT_FALSE(v->speaking());
    // Streams that were never started must read as stopped as well, not only the one in use.
    for (int i = 0; i < VoiceVisualizerStreams; ++i) {
        EXPECT_TRUE(v->stream(i).stopped);
        EXPECT_EQ(v->stream(i).height, 0.0);
        EXPECT_EQ(v->stream(i).brightness, 0.0);
    }
    EXPECT_EQ(v->up().y(), 0.0);
}

}  // namespace
