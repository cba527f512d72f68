// The result strip drawn on Mesa's llvmpipe with the dice's own buffers, over a texture of eight
// differently coloured cells (4 x 2): three dice with the history of two earlier rolls shown, each
// quad showing its face's cell tinted with its die's colour, against a golden picture cropped to
// the strip; a strip showing another face or the history hidden does not match it.
#include "Dice/DiceDisplay.h"
#include "Dice/DiceStripMesh.h"
#include "Gra/Graster.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenderSystem.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "RenReferenceScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 80;
constexpr u32 Clear = 0x000000;
constexpr int Cell = 8;

// The texture's cells, slot s in column s mod 4 and row s div 4.
constexpr std::array<std::array<u8, 3>, 8> kCells{{{255, 0, 0},
                                                   {0, 255, 0},
                                                   {0, 0, 255},
                                                   {255, 255, 255},
                                                   {255, 0, 255},
                                                   {0, 255, 255},
                                                   {255, 128, 0},
                                                   {128, 128, 128}}};

// Three dice: slots 0..3 in white, slots 4..7 in yellow, slots 1..6 in white; the history of two.
DiceConfig StripConfig()
{
    DiceConfig c;
    c.displayWidth = 1.2;
    c.voffset = 0;
    c.numDice = 3;
    c.history = 2;
    c.dice[0] = DiceDie{0xFFFFFFFFu, 0, 4, 0, 0};
    c.dice[1] = DiceDie{0xFF00FFFFu, 4, 4, 0, 1};
    c.dice[2] = DiceDie{0xFFFFFFFFu, 1, 6, 0, 2};
    return c;
}

u32 Packed(u32 a, u32 b, u32 c)
{
    const u32 v[5] = {a, b, c, 0, 0};
    return DicePack(v);
}

DiceState StripState(u32 latest, bool showHistory)
{
    DiceState s;
    s.active = true;
    s.showHistory = showHistory;
    s.roll[0] = latest;
    s.roll[1] = Packed(0, 6, 3);
    s.roll[2] = Packed(3, 4, 1);
    return s;
}

// The window with the strip as the display shows the state, seen by the reference camera (at the
// origin, looking down -z, 60 degrees wide) on its plane 2 ahead and 0.27 below (about 69 pixels to
// the unit).
std::vector<u8> DrawStrip(const DiceState& state, std::string* why)
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    DiceDisplay display(StripConfig());
    display.step(state);
    RenderSystem* system = gl.system();
    PixRenTexture* cells = gl.control()->renderCore()->textureFactory()->createTexture(4 * Cell, 2 * Cell, GraFormatRgba, 0, false);
    cells->setFilterMode(0);
    std::vector<u8> texels(4 * Cell * 2 * Cell * 4);
    for (int y = 0; y < 2 * Cell; ++y)
        for (int x = 0; x < 4 * Cell; ++x) {
            const auto& c = kCells[static_cast<size_t>((y / Cell) * 4 + x / Cell)];
            u8* t = &texels[static_cast<size_t>(y * 4 * Cell + x) * 4];
            t[0] = c[0];
            t[1] = c[1];
            t[2] = c[2];
            t[3] = 255;
        }
    GrasterDesc source;
    source.width = 4 * Cell;
    source.height = 2 * Cell;
    source.setFormat(GraFormatRgba);
    source.stride = 4 * Cell * 4;
    source.data = texels.data();
    cells->upload(&source, 0, 0, 4 * Cell, 2 * Cell, 0, 0);

    PixRenSceneContext* context = system->newImmediateRenderer();
    std::vector<u8> picture;
    DiceStripMesh mesh;
    PixRenderer* r = mesh.update(system->vbufFactory(), display) ? BeginRenReferenceFrame(system, context, Clear) : nullptr;
    if (r != nullptr) {
        RenStateSlot* slot = r->pushState(255);
        r->setLightingMode(0);
        r->setTexture(cells);
        r->setTransform(Triple(0, -0.27, -2.0), FastOri::identity(), 1.0);
        mesh.draw(r, nullptr);
        r->popState(slot);
        context->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    mesh.release();
    context->deleteMe();
    cells->releaseRenTexture();
    RenFlushReleasedBuffers();
    return picture;
}

// The strip and the history rows below it, with a margin.
const GoldenCrop kStrip{"dice-strip-history", 23, 20, 114, 41};

// The window pixel at a point of the strip's plane.
const u8* PixelAt(const std::vector<u8>& window, double x, double y)
{
    const double perUnit = (W / 2) / 0.57735026919 / 2.0;
    const int px = static_cast<int>(W / 2 + x * perUnit + 0.5);
    const int py = static_cast<int>(H / 2 - (y - 0.27) * perUnit + 0.5);
    return &window[static_cast<size_t>(py * W + px) * 4];
}

// The cell of the slot tinted by the die's colour (0xAABBGGRR).
std::array<int, 3> Tinted(u32 slot, u32 color)
{
    const auto& c = kCells[slot];
    return {c[0] * static_cast<int>(color & 0xFF) / 255, c[1] * static_cast<int>((color >> 8) & 0xFF) / 255,
            c[2] * static_cast<int>((color >> 16) & 0xFF) / 255};
}

void ExpectQuadColour(const std::vector<u8>& window, double x, double y, u32 slot, u32 color)
{
    const u8* got = PixelAt(window, x, y);
    const std::array<int, 3> want = Tinted(slot, color);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[static_cast<size_t>(c)], 2) << "at " << x << ", " << y << " channel " << c;
}

// The row of the latest roll spans the display width 1.2, a quad 0.4 wide and high each, above a
// third of its height; the two history rows, a third as wide, start at -2w/3 and w further on.
TEST(DiceStripGl, EachDieShowsItsFacesCellInItsColourWithTheHistoryBelow)
{
    std::string why;
    const std::vector<u8> window = DrawStrip(StripState(Packed(2, 5, 6), true), &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/dice-strip.png");
    const DiceConfig config = StripConfig();
    const u32 rows[3][3] = {{2, 5, 6}, {0, 6, 3}, {3, 4, 1}};
    const double h = 0.4;
    for (u32 die = 0; die < 3; ++die) {
        const u32 color = config.dice[die].color;
        ExpectQuadColour(window, -0.4 + 0.4 * die, h / 3 + h / 2, rows[0][die], color);
        ExpectQuadColour(window, -0.8 + h / 6 + h / 3 * die, h / 6, rows[1][die], color);
        ExpectQuadColour(window, 0.4 + h / 6 + h / 3 * die, h / 6, rows[2][die], color);
    }
    // Nothing between the history rows.
    const u8* gap = PixelAt(window, 0, h / 6);
    EXPECT_LT(gap[0] + gap[1] + gap[2], 30);

    const std::string golden = CompareWithGolden(CropRgba(window, W, kStrip), kStrip.width, kStrip.height, kStrip.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

// One die showing another face, or the history hidden, is another picture.
TEST(DiceStripGl, AnotherFaceOrTheHiddenHistoryFailsTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    std::string why;
    const std::vector<u8> otherFace = DrawStrip(StripState(Packed(3, 5, 6), true), &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(otherFace, W, H, "/tmp/dice-strip-other-face.png");
    EXPECT_FALSE(CompareWithGolden(CropRgba(otherFace, W, kStrip), kStrip.width, kStrip.height, kStrip.name).empty());
    const std::vector<u8> hidden = DrawStrip(StripState(Packed(2, 5, 6), false), &why);
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(hidden, W, H, "/tmp/dice-strip-hidden.png");
    EXPECT_FALSE(CompareWithGolden(CropRgba(hidden, W, kStrip), kStrip.width, kStrip.height, kStrip.name).empty());
}

}  // namespace
