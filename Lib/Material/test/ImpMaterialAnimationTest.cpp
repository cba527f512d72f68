// Texture animations on the seeded generator: each class's reset and steps, the transform, and
// the animation through the material (render state, renderer, steps, unknown types).
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Material/ImpMaterialAnimation.h"
#include "Material/PixMaterialAnimation.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderCore.h"

#include "RecordingRenderer.h"
#include "RecordingTextureFactory.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Checks texture animations first on bare animation objects and then through a material stepped by
// its factory. The fixture starts a factory and seeds the shared random generator, and its make()
// copies a settings record into a material's animation and builds the matching object. Tests then
// call step() and compare the position u, v, or the four transform values: scale u, scale v,
// offset u, offset v. Expected numbers rest on the order of random draws, so tests that depend on
// them seed the generator right before the steps they measure.
struct Settings
{
    int type = 0;
    int loop = 0;
    int frames = 1;
    int strips = 1;
    float speed = 0;
    float arg1 = 0;
    float arg2 = 0;
};

class ImpMaterialAnimationTest : public ::testing::Test
{
protected:
    // The texture factory is handed over before start(). Seeding comes last, so that a test begins
    // with the first number of the sequence even though the generator's state outlives each
    // fixture.
    ImpMaterialAnimationTest()
    {
        FidEnableFidsInThread();
        pox = NewImpMaterialFactory1();
        pox->setRenTextureFactory(&textures);
        pox->start();
        f = pox->factory();
        MaterialAnimationSeed(1);
    }
    // Runs before the members are destroyed, so the recording texture factory still exists while
    // the material factory shuts down.
    ~ImpMaterialAnimationTest() override { f->destroy(); }
    // An animation object made from a material with these settings.
    std::unique_ptr<ImpMaterialAnimation, void (*)(ImpMaterialAnimation*)> make(const Settings& s)
    {
        PixMaterial* m = f->newMaterial(u"anim", StringId());
        PixMaterialAnimation* a = m->animation();
        a->setType(s.type);
        a->setLoop(s.loop);
        a->setNumFrames(s.frames);
        a->setNumStrips(s.strips);
        a->setSpeed(s.speed);
        a->setArg1(s.arg1);
        a->setArg2(s.arg2);
        ImpMaterialAnimation* object = ImpMaterialAnimation::make(s.type, m);
        // Drops the caller's reference before the object is used, so each test steps an animation
        // whose material it no longer holds itself.
        m->releaseMaterial();
        // The result can be empty: types 0 and 12 give null, so a test that steps the object
        // relies on having passed a known type.
        return {object, [](ImpMaterialAnimation* o) {
                    if (o != nullptr)
                        o->release();
                }};
    }

    RecordingTextureFactory textures;
    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
};

TEST_F(ImpMaterialAnimationTest, TheGeneratorIsFifteenBits)
{
    // The classic linear congruential sequence of seed 1.
    EXPECT_EQ(MaterialAnimationRand(), 41);
    EXPECT_EQ(MaterialAnimationRand(), 18467);
    EXPECT_EQ(MaterialAnimationRand(), 6334);
    for (int i = 0; i < 1000; ++i) {
        const int r = MaterialAnimationRand();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 32767);
    }
}

TEST_F(ImpMaterialAnimationTest, ResetDefaults)
{
    auto a = make({MaterialAnimationTypeValueOneStrip, 0, 0, 0, 0, 0, 0});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->frames, 1.0f);  // numframes 0 counts as 1
    EXPECT_EQ(a->strips, 1.0f);
    float t[4];
    // One frame and one strip leave the texture unchanged: scale 1, offset 0.
    a->transform(t);
    EXPECT_EQ(t[0], 1.0f);
    EXPECT_EQ(t[1], 1.0f);
    EXPECT_EQ(t[2], 0.0f);
    EXPECT_EQ(t[3], 0.0f);
    EXPECT_EQ(make({12}).get(), nullptr);
    EXPECT_EQ(make({0}).get(), nullptr);
}

TEST_F(ImpMaterialAnimationTest, OneStripAtSpeedThirtyAdvancesAFramePerStep)
{
    // Speed 30 is one frame a step. Argument 1 picks the strip; 7 is limited to index 2 of 3
    // strips.
    auto a = make({MaterialAnimationTypeValueOneStrip, MaterialAnimationLoopValueForward, 4, 3, 30, 7, 0});
    EXPECT_EQ(a->v, 2.0f);  // beyond the last strip: the last strip
    const float expected[] = {1, 2, 3, 0, 1};
    for (float u : expected) {
        a->step();
        EXPECT_EQ(a->u, u);
    }
    float t[4];
    // After five steps u is 1, so the offsets are 1/4 across and 2/3 down, and the scale across is
    // one frame of four.
    a->transform(t);
    EXPECT_FLOAT_EQ(t[0], 0.25f);
    EXPECT_FLOAT_EQ(t[2], 0.25f);
    EXPECT_FLOAT_EQ(t[3], 2.0f / 3.0f);

    // Reverse also starts at frame 0, so the first step already wraps to the last frame, 3.
    auto reverse = make({MaterialAnimationTypeValueOneStrip, MaterialAnimationLoopValueReverse, 4, 1, 30, 0, 0});
    const float backwards[] = {3, 2, 1, 0, 3};
    for (float u : backwards) {
        reverse->step();
        EXPECT_EQ(reverse->u, u);
    }
}

TEST_F(ImpMaterialAnimationTest, ScrollingByAngle)
{
    // animspeed / 900 per step; the offset runs against the motion.
    auto along = make({MaterialAnimationTypeValueScrolling, 0, 1, 1, 9, 90, 0});
    // 9 / 900 = 0.01 a step, and an angle of 90 puts the whole motion on u.
    along->step();
    EXPECT_FLOAT_EQ(along->u, 0.01f);
    EXPECT_FLOAT_EQ(along->v, 0.0f);
    float t[4];
    along->transform(t);
    EXPECT_FLOAT_EQ(t[2], -0.01f);
    auto diagonal = make({MaterialAnimationTypeValueScrolling, 0, 1, 1, 9, 45, 0});
    // At 45 degrees both axes get the step times 0.7071, the sine and cosine of the angle.
    diagonal->step();
    EXPECT_NEAR(diagonal->u, 0.01 * 0.70710678, 1e-7);
    EXPECT_NEAR(diagonal->v, 0.01 * 0.70710678, 1e-7);
    // Past the period it wraps.
    auto fast = make({MaterialAnimationTypeValueScrolling, 0, 1, 1, 540, 0, 0});  // 0.6 a step
    // Angle 0 moves along v. Two steps of 0.6 make 1.2, which wraps to 0.2.
    fast->step();
    fast->step();
    EXPECT_NEAR(fast->v, 0.2, 1e-6);
}

TEST_F(ImpMaterialAnimationTest, FrameLoopWithStartNotBelowEndPlaysFrameZero)
{
    // Start 5 is not below end 3, so there is no range to play and the position stays at the first
    // cell.
    auto a = make({MaterialAnimationTypeValueFrameLoop, 0, 4, 2, 30, 5, 3});
    for (int i = 0; i < 6; ++i) {
        a->step();
        EXPECT_EQ(a->u, 0.0f);
        EXPECT_EQ(a->v, 0.0f);
    }
    // Frames 2 to 4 of a 4 x 2 grid (end 5 exclusive), forward from frame 0: 1, 2, 3, 4 (the
    // next row), then back to the start, 2.
    auto loop = make({MaterialAnimationTypeValueFrameLoop, 0, 4, 2, 30, 2, 5});
    // A frame number splits into column and row by the 4 columns: frame 4 is column 0, row 1. The
    // next step reaches the exclusive end, 5, and returns to 2.
    const std::pair<float, float> expected[] = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {2, 0}, {3, 0}};
    for (const auto& uv : expected) {
        loop->step();
        EXPECT_EQ(loop->u, uv.first);
        EXPECT_EQ(loop->v, uv.second);
    }
}

TEST_F(ImpMaterialAnimationTest, SingleFrameTransform)
{
    auto a = make({MaterialAnimationTypeValueSingleFrame, 5, 4, 2, 0.3f, 0.25f, 0.5f});
    a->step();
    float t[4];
    a->transform(t);
    // The scale is one cell less 0.01 (1/4 - 0.01 and 1/2 - 0.01). The offset is the two arguments
    // plus 0.01, and the step before does not move it.
    EXPECT_FLOAT_EQ(t[0], 0.24f);
    EXPECT_FLOAT_EQ(t[1], 0.49f);
    EXPECT_FLOAT_EQ(t[2], 0.26f);
    EXPECT_FLOAT_EQ(t[3], 0.51f);
}

TEST_F(ImpMaterialAnimationTest, SwayingWrapsAtPi)
{
    auto a = make({MaterialAnimationTypeValueSwaying, 0, 1, 1, 12, 90, 0});
    a->step();
    // 12 / 30 = 0.4 of a turn a step, about 2.51, still below pi.
    EXPECT_NEAR(a->accumulator, 0.4 * 6.2831855, 1e-5);
    a->step();
    // 0.8 of a turn, about 5.03, is past pi, so a full turn is taken off and -0.2 of a turn
    // remains. The sway is a quarter of its sine, all on u at angle 90.
    EXPECT_NEAR(a->accumulator, 0.8 * 6.2831855 - 6.2831855, 1e-5);
    EXPECT_NEAR(a->u, std::sin(-0.2 * 6.2831855) * 0.25, 1e-5);
    EXPECT_NEAR(a->v, 0.0, 1e-6);
}

TEST_F(ImpMaterialAnimationTest, RandomStripAndFrameUseTheGenerator)
{
    auto strip = make({MaterialAnimationTypeValueRandomStrip, 0, 2, 4, 30, 0, 0});
    // Seeded after make(), so that numbers drawn while building the object cannot shift the
    // sequence.
    MaterialAnimationSeed(1);
    strip->step();
    strip->step();  // wraps: row from the first number, 41 * 4 / 32768 -> 0
    EXPECT_EQ(strip->v, 0.0f);
    strip->step();
    strip->step();  // 18467 * 4 / 32768 -> 2
    EXPECT_EQ(strip->v, 2.0f);
    auto frame = make({MaterialAnimationTypeValueRandomFrame, 0, 8, 8, 30, 0, 0});
    MaterialAnimationSeed(1);
    // One step draws twice, column first and then row: 41 * 8 / 32768 gives 0 and 18467 * 8 /
    // 32768 gives 4.
    frame->step();
    EXPECT_EQ(frame->u, std::floor(41 * 8 / 32768.0f));
    EXPECT_EQ(frame->v, std::floor(18467 * 8 / 32768.0f));
}

TEST_F(ImpMaterialAnimationTest, ThroughTheMaterial)
{
    TestLogCapture log{u"Material"};
    PixMaterial* m = f->newMaterial(u"anim", StringId());
    m->setMapProp(MaterialColorMap, u"#ff00ff00");
    PixMaterialAnimation* a = m->animation();
    a->setType(MaterialAnimationTypeValueOneStrip);
    a->setNumFrames(4);
    a->setSpeed(30);
    // The setters run first; the material joins the factory's steppable list once the animation is
    // applied.
    a->applyAnimation();
    EXPECT_EQ(a->type(), 2);
    EXPECT_EQ(a->numFrames(), 4);
    EXPECT_EQ(pox->steppableCount(), 1);
    pox->step();
    pox->step();
    RenRenderState state;
    m->fillRenderState(&state, 0);
    EXPECT_EQ(state.flags & RenStateTextureTransform, RenStateTextureTransform);
    // Two steps at speed 30 reach frame 2 of 4: scale 1/4, offset 2/4.
    EXPECT_FLOAT_EQ(state.textureTransform[0], 0.25f);
    EXPECT_FLOAT_EQ(state.textureTransform[2], 0.5f);
    RecordingRenderer r;
    m->configureRenderer(&r);
    EXPECT_EQ(r.calls.back(), "setTextureTransform set");
    EXPECT_EQ(pox->steppableCount(), 1);  // animated materials stay steppable

    a->setType(12);
    a->applyAnimation();
    EXPECT_TRUE(log.has(u"tag=c0a0342a Warning: Material 'anim' Animation 12 is not known\n"));
    m->fillRenderState(&state, 0);
    // The same state object had this flag set above, so filling it again must clear the flag and
    // not merely add to it.
    EXPECT_EQ(state.flags & RenStateTextureTransform, 0u);
    a->setType(0);
    a->applyAnimation();
    EXPECT_EQ(pox->steppableCount(), 0);
    m->releaseMaterial();
}

} // namespace
