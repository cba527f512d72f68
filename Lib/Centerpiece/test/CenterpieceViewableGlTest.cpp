// The credits box drawn on Mesa's llvmpipe through the render system: six faces of credits text
// scrolled to a clock value, tumbled and tinted with the light's colour, compared with a golden
// picture cropped to the box; the tint follows the drifting light (a red light leaves no blue); a
// huge configured texture is kept at 2048 a side.
#include "Centerpiece/CenterpieceViewable.h"

#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "ProjectFonts.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 240;
constexpr int H = 200;
constexpr u32 Clear = 0x000000;

const GoldenCrop kBox{"centerpiece-credits-box", 20, 0, 200, 200};

std::vector<u8> Cut(const std::vector<u8>& window, const GoldenCrop& c)
{
    return CropRgba(window, W, c);
}

class GlLink final : public PixCenterpieceViewableLink
{
public:
    const CenterpieceParams* parameters() override { return &params; }
    u64 objectDoid() override { return 77; }
    u64 clock() override { return now; }
    Triple position() override { return Triple(0, -1.0, -4.0); }
    FastOri orientation() override { return FastOri::identity(); }
    Triple up() override { return Triple(0, 1, 0); }
    PixRenderer* renderContext() override { return renderer; }
    PixRenVbufFactory* vbufFactory() override { return system->vbufFactory(); }
    PixRenTextureFactory* textureFactory() override { return control->renderCore()->textureFactory(); }
    PixLightRegistrar* lightRegistrar() override { return nullptr; }

    CenterpieceParams params;
    u64 now = 0;
    PixRenderer* renderer = nullptr;
    RenderSystem* system = nullptr;
    PixRenderSystemControl* control = nullptr;
};

const char16_t* const kTexts[6] = {
    u"-*Face zero\nsecond line\n/third line\n",   u"*Face one\n_underlined\n-left aligned\n",
    u"Face two\nalpha\nbeta\ngamma\n",              u"-Face three\n\n",
    u"*FACE FOUR\nfour four four\n",               u"/Face five\nfive\n",
};

class CenterpieceViewableGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseProjectFonts();
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        link.system = gl.system();
        link.control = gl.control();
        for (int f = 0; f < 6; ++f)
            link.params.credits[f] = StringIdToStringIdLeaky(GetStringId(kTexts[f]));
        link.params.font = StringIdToStringIdLeaky(GetStringId(u"DejaVu Sans"));
        scene = gl.system()->newImmediateRenderer();
        std::srand(1);  // the rows no line reached yet show noise
        box = std::make_unique<CenterpieceViewable>(&link);
        ASSERT_TRUE(box->initialize());
    }
    void TearDown() override
    {
        box.reset();
        if (scene != nullptr)
            scene->deleteMe();
    }
    // Frames at clock value t until every visible row holds its line; the last frame's picture.
    std::vector<u8> drawAt(u64 t, int frames = 20)
    {
        link.now = t;
        std::vector<u8> picture;
        for (int i = 0; i < frames; ++i) {
            link.renderer = BeginRenReferenceFrame(gl.system(), scene, Clear);
            if (link.renderer == nullptr)
                return {};
            box->pose(nullptr, nullptr);
            box->render();
            scene->endScene();
            gl.system()->endFrame();
            link.renderer = nullptr;
        }
        return gl.readWindow();
    }

    RenReferenceRig gl;
    GlLink link;
    PixRenSceneContext* scene = nullptr;
    std::unique_ptr<CenterpieceViewable> box;
};

// The summed red, green and blue of the box's crop.
void Sums(const std::vector<u8>& window, double out[3])
{
    out[0] = out[1] = out[2] = 0;
    const std::vector<u8> crop = Cut(window, kBox);
    for (size_t i = 0; i < crop.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            out[c] += crop[i + c];
}

}  // namespace

TEST_F(CenterpieceViewableGl, TheBoxShowsItsScrolledCredits)
{
    const std::vector<u8> window = drawAt(1 + 18 * 20);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/centerpiece-credits-box.png");
    // Every face's visible rows hold lines of its text, each in the row of its line index.
    for (int f = 0; f < 6; ++f) {
        const TextureScroller* s = box->scroller(f);
        const u64 line = (1 + 18 * 20 - (f + 1)) / 18;
        for (u64 k = line - 16; k <= line; ++k)
            EXPECT_EQ(s->rowLine(static_cast<u32>(k % 32)), static_cast<s32>(k % box->lines(f).size()))
                << f << " " << k;
    }
    const std::string golden = CompareWithGolden(Cut(window, kBox), kBox.width, kBox.height, kBox.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(CenterpieceViewableGl, OneLineLaterTheGoldenFails)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    const std::vector<u8> window = drawAt(1 + 18 * 21);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(Cut(window, kBox), kBox.width, kBox.height, kBox.name).empty());
}

TEST_F(CenterpieceViewableGl, TheTintFollowsTheDriftingLight)
{
    // Clock 1182: the light is pure red (0xFF0000B8), the tint 0xFF0000.
    double red[3];
    Sums(drawAt(1182), red);
    ASSERT_GT(red[0], 1000.0);
    EXPECT_LT(red[1], red[0] * 0.01);
    EXPECT_LT(red[2], red[0] * 0.01);
    // Clock 1000: the light 0xFF8B2EB8, the tint 0xFF30BB: blue about 0.73 of red, green 0.19.
    double mixed[3];
    Sums(drawAt(1000), mixed);
    ASSERT_GT(mixed[0], 1000.0);
    EXPECT_NEAR(mixed[2] / mixed[0], 187.0 / 255.0, 0.08);
    EXPECT_NEAR(mixed[1] / mixed[0], 48.0 / 255.0, 0.08);
}

TEST_F(CenterpieceViewableGl, AHugeConfiguredTextureIsKeptAt2048ASide)
{
    // The configuration's sides normalise to powers of two up to 2^30.
    link.params.width = 1 << 30;
    link.params.height = 1 << 30;
    box = std::make_unique<CenterpieceViewable>(&link);
    ASSERT_TRUE(box->initialize());
    EXPECT_EQ(box->scroller(0)->linesPerPage(), 2048u / 16);
    EXPECT_EQ(drawAt(1 + 18 * 70, 2).size(), static_cast<size_t>(W * H * 4));
}
