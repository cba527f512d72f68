// Two copies of the dice made by the real root, each shown on a viewer whose frames draw into a
// recording renderer: the result strip appears only while the dice are on, floats above the body,
// and a roll cycles the faces for the display time on both copies before they settle on the faces
// the source of truth drew.
#include "Dice/DiceRoot.h"

#include "Animob/AnimobViewable1.h"
#include "AnimobProductRig.h"
#include "DiceProductRig.h"
#include "Env/EnvAccessors.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"
#include "MemoryVbufFactory.h"
#include "RecordingRenderer.h"
#include "RecordingSoundManager3.h"
#include "RecordingSom.h"
#include "RecordingTextureFactory.h"
#include "RecordingViewer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

namespace {

constexpr u64 kDice = 0x42;
constexpr u64 kRoller = 0x1000700;

// Two dice of faces 2..4 and 5..7 on the 4 x 2 texture, with the sound "roll"; no announcements.
constexpr const char* kAconf = "return { object = { productName = 'Dice', appearance = { modelName = 'dice.som' } },"
                               " balls = { root = { mass = 1.0, radius = 0.25 } },"
                               " Sounds3d = { roll = { soundName = 'roll.wav', radius = 10 } },"
                               " appKeys = { numDice = 2, msgRadius = 0, displayWidth = 1.2,"
                               "   material = { name = 'diceFaces', colormap = '#ffffffff' },"
                               "   dice = { { firstSlot = 2, numSlots = 3 }, { firstSlot = 5, numSlots = 3 } } } }";

using AvatarMap = DiceKnownAvatar<kRoller>;

// The slot a quad's texture coordinates show on the 4 x 2 texture (v offset 1).
u32 ShownSlot(const DiceDisplay& d, u32 quad)
{
    const DiceVertex& topLeft = d.vertices()[quad * 4];
    return static_cast<u32>((topLeft.v - 1) * 2 + 0.5f) * 4 + static_cast<u32>(topLeft.u * 4 + 0.5f);
}

// A material factory over textures that draw nothing; it outlives the dice's materials.
struct Materials
{
    Materials()
    {
        pox->setRenTextureFactory(&textures);
        pox->start();
    }
    ~Materials() { pox->factory()->destroy(); }
    RecordingTextureFactory textures;
    PoxMaterialFactory* pox = NewImpMaterialFactory1();
};

struct ShownDice : ::testing::Test
{
    ShownDice()
    {
        dice.envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars));
        sobViewer.renderer = &sobRenderer;
        cloneViewer.renderer = &cloneRenderer;
        for (auto [environment, viewer, sounds] : {std::tuple{dice.envs.sob(), &sobViewer, &sobSounds},
                                                   std::tuple{dice.envs.clone(), &cloneViewer, &cloneSounds}}) {
            SetViewer(environment, viewer);
            SetSoundManager3(environment, sounds);
            environment->setVariable(GetStringId(u"renVbufFactory"), buffers.owner->asFactory());
            environment->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
            SetMaterialFactory(materials.pox, environment);
        }
        dice.start();
        for (auto& model : models.made) model->becomeReady();
        frames(4);
    }
    ~ShownDice() override
    {
        dice.envs.sob()->setVariable(DoidDiraMapEnvName, nullptr, true);
        for (PixEnvironment* environment : {dice.envs.sob(), dice.envs.clone()}) {
            SetViewer(environment, nullptr);
            SetSoundManager3(environment, nullptr);
            SetMaterialFactory(nullptr, environment);
        }
    }
    // Steps with a drawn frame of both copies after each (after every stride-th step).
    void frames(int n, int stride = 1)
    {
        for (int i = 0; i < n; ++i) {
            dice.host.step();
            if ((i + 1) % stride != 0) continue;
            for (AnimobProductCopy<DiceAnimob>* c : {&dice.sob, &dice.clone}) {
                u8 visible = 1;
                if (AnimobViewable1* v = c->copy.object->viewable()) v->render(&visible);
            }
        }
    }
    static const DiceDisplay* display(AnimobProductCopy<DiceAnimob>& c)
    {
        AnimobViewable1* v = c.copy.object->viewable();
        auto* part = v != nullptr ? static_cast<DiceViewableT*>(v->productViewable()) : nullptr;
        return part != nullptr ? part->display() : nullptr;
    }
    void interact(u32 code, u64 user) { DiceRequest(dice, code, user, user); }
    DiceState sobState() { return DiceSourceState(dice); }

    MemoryVbufFactory buffers;
    Materials materials;
    RecordingRenderer sobRenderer, cloneRenderer;
    RecordingViewer sobViewer, cloneViewer;
    RecordingSomFactory models;
    RecordingSoundManager3 sobSounds, cloneSounds;
    AvatarMap avatars;
    AnimobProductPair<DiceAnimob> dice{u"Dice", kAconf};
};

TEST_F(ShownDice, TheStripIsDrawnOnlyWhileTheDiceAreOnAndFloatsAboveTheBody)
{
    ASSERT_NE(display(dice.sob), nullptr);
    ASSERT_NE(display(dice.clone), nullptr);
    EXPECT_TRUE(sobRenderer.draws.empty());
    EXPECT_TRUE(cloneRenderer.draws.empty());

    interact(DiceStart, kDice);
    const DiceState on = sobState();
    ASSERT_TRUE(on.active);
    // Each copy's camera sits near its body (which may still be settling), turned a quarter about
    // the up direction.
    const FastOri quarter(0, 0.70710678f, 0, 0.70710678f);
    for (auto [r, c] : {std::pair{&sobRenderer, &dice.sob}, std::pair{&cloneRenderer, &dice.clone}}) {
        r->cameraPlaced = true;
        r->camera = c->copy.object->mass()->bodyState(dice.now()).position;
        r->cameraOri = quarter;
    }
    frames(1);
    for (auto [r, c] : {std::pair{&sobRenderer, &dice.sob}, std::pair{&cloneRenderer, &dice.clone}}) {
        ASSERT_EQ(r->draws.size(), 1u);
        const RecordingRenderer::Draw& d = r->draws.back();
        EXPECT_NE(d.bundle, nullptr);
        // With the configured material.
        ASSERT_NE(d.material, nullptr);
        EXPECT_EQ(std::u16string(d.material->name()), u"diceFaces");
        ASSERT_TRUE(d.transformed);
        // Back in the world: raised by resultFloatingHeight 1.2 and the 0.05 offset along the up
        // direction (+y here) from the body of the drawn step.
        const Triple body = c->copy.object->mass()->bodyState(dice.now()).position;
        Triple placed(0, 0, 0);
        FastOri::apply(Triple(d.matrix.element(3, 0), d.matrix.element(3, 1), d.matrix.element(3, 2)), quarter, &placed);
        EXPECT_NEAR(placed.x() + (r->camera.x() - body.x()), 0.0, 1e-3);
        EXPECT_NEAR(placed.y() + (r->camera.y() - body.y()), 1.25, 1e-3);
        EXPECT_NEAR(placed.z() + (r->camera.z() - body.z()), 0.0, 1e-3);
        // Turned as the camera is: in the camera's frame the strip is unturned.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                EXPECT_NEAR(d.matrix.element(row, column), row == column ? 1.0 : 0.0, 1e-5) << row << column;
    }

    // No debug sphere unless the environment asks for one: red, of the body's radius, 8 x 8.
    EXPECT_TRUE(sobRenderer.shapes.empty() || sobRenderer.shapes.back().rfind("sphere", 0) != 0);
    dice.envs.sob()->setIntegerVariable(GetStringId(u"showdicediphy"), 1);
    frames(1);
    ASSERT_FALSE(sobRenderer.shapes.empty());
    EXPECT_EQ(sobRenderer.shapes.back().substr(sobRenderer.shapes.back().find(" r")), " r0.25 8 8");
    EXPECT_EQ(sobRenderer.red, 255);
    EXPECT_EQ(sobRenderer.green, 0);
    EXPECT_EQ(sobRenderer.blue, 0);
    EXPECT_TRUE(cloneRenderer.shapes.empty() || cloneRenderer.shapes.back().rfind("sphere", 0) != 0);

    interact(DiceStop, kDice);
    ASSERT_FALSE(sobState().active);
    const size_t sobDraws = sobRenderer.draws.size(), cloneDraws = cloneRenderer.draws.size();
    frames(3);
    EXPECT_EQ(sobRenderer.draws.size(), sobDraws);
    EXPECT_EQ(cloneRenderer.draws.size(), cloneDraws);
}

TEST_F(ShownDice, ARollCyclesOnBothCopiesAndSettlesOnTheDrawnFaces)
{
    interact(DiceStart, kDice);
    frames(2);
    interact(DiceRoll, kRoller);
    const DiceState rolled = sobState();
    ASSERT_EQ(rolled.numResults, 1u);
    u32 values[5];
    DiceUnpack(rolled.roll[0], values);
    frames(1);
    for (const DiceDisplay* d : {display(dice.sob), display(dice.clone)}) {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->rollStarts(), 1u);
        // Two seconds at 30 steps a second, the first already counted.
        EXPECT_EQ(d->countdown(), 59);
    }
    frames(30);
    EXPECT_GT(display(dice.sob)->countdown(), 0);
    frames(30);
    for (const DiceDisplay* d : {display(dice.sob), display(dice.clone)}) {
        EXPECT_EQ(d->countdown(), 0);
        EXPECT_EQ(ShownSlot(*d, 0), values[0]);
        EXPECT_EQ(ShownSlot(*d, 1), values[1]);
    }
    EXPECT_GE(values[0], 2u);
    EXPECT_LE(values[0], 4u);
    EXPECT_GE(values[1], 5u);
    EXPECT_LE(values[1], 7u);

    // Drawn at a third of the step rate, a new result still settles two seconds after it came
    // (the roller's cooldown of 5 s over first).
    frames(90);
    interact(DiceRoll, kRoller);
    ASSERT_EQ(sobState().numResults, 2u);
    frames(1);
    EXPECT_EQ(display(dice.sob)->rollStarts(), 2u);
    frames(57, 3);
    EXPECT_EQ(display(dice.sob)->countdown(), 2);
    frames(3, 3);
    EXPECT_EQ(display(dice.sob)->countdown(), 0);
    DiceUnpack(sobState().roll[0], values);
    EXPECT_EQ(ShownSlot(*display(dice.sob), 0), values[0]);

    const auto& a = display(dice.sob)->vertices();
    const auto& b = display(dice.clone)->vertices();
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].u, b[i].u);
        EXPECT_EQ(a[i].v, b[i].v);
    }
}

// Each copy switches its "roll" sound on as a new result starts cycling, once a result: not for
// the result it finds at its start, nor for switching the dice on or the history.
TEST_F(ShownDice, EachNewResultSwitchesTheRollSoundOnOnEveryCopy)
{
    auto plays = [](const RecordingSoundManager3& sounds) {
        size_t n = 0;
        for (const RecordingSoundManager3::Played& p : sounds.played)
            n += p.name.size() >= 8 && p.name.compare(p.name.size() - 8, 8, u"roll.wav") == 0;
        return n;
    };
    ASSERT_EQ(sobSounds.sources.size(), 1u);
    ASSERT_EQ(cloneSounds.sources.size(), 1u);
    interact(DiceStart, kDice);
    interact(DiceToggleHistory, kRoller);
    frames(2);
    EXPECT_EQ(plays(sobSounds), 0u);
    EXPECT_EQ(plays(cloneSounds), 0u);

    interact(DiceRoll, kRoller);
    ASSERT_EQ(sobState().numResults, 1u);
    frames(1);
    EXPECT_EQ(plays(sobSounds), 1u);
    EXPECT_EQ(plays(cloneSounds), 1u);
    // Placed at the dice with the configured range.
    ASSERT_FALSE(sobSounds.played.empty());
    EXPECT_DOUBLE_EQ(sobSounds.played.back().range, 10.0);
    frames(150);
    EXPECT_EQ(plays(sobSounds), 1u);
    EXPECT_EQ(plays(cloneSounds), 1u);

    // The first roll's sound has ended by the next result.
    sobSounds.sources[0]->stopped = true;
    cloneSounds.sources[0]->stopped = true;
    interact(DiceRoll, kRoller);
    ASSERT_EQ(sobState().numResults, 2u);
    frames(1);
    EXPECT_EQ(plays(sobSounds), 2u);
    EXPECT_EQ(plays(cloneSounds), 2u);
}

}  // namespace
