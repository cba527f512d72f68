// Two indicator quads of a piece drawn on Mesa's llvmpipe through the immediate renderer, against a
// golden picture cropped to the quads.
#include "GamePieceFixture.h"
#include "GoldenCrop.h"
#include "GoldenImage.h"
#include "IndicatorTextures.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "Tex/TexAssetManager.h"
#include "TimeApi/PiTimeClock.h"

#include <cstdlib>

namespace {

// Renders the two indicators of a lamp piece off the real drawing path and checks the pixels. The
// fixture's drawn sets up a GL window, textures, class table, clock and model nodes, draws one
// frame, tears everything down again and returns the cropped picture. One test compares that
// picture with the golden; the other draws deliberately different pictures and expects the
// comparison to reject them. Because drawn leaves no piece behind, a test may call it more than
// once.
constexpr int W = 120;
constexpr int H = 80;
constexpr u32 Clear = 0x303030;
// The two quads, 1 m square, 5 m in front of the camera, lie inside this rectangle.
constexpr GoldenCrop Crop{"game-piece-indicators", 20, 24, 80, 32};

class At final : public GamePieceDrawContext
{
public:
    int drawnPose(Triple* position, FastOri* orientation) override
    {
        *position = Triple(-1.5, -0.5, -5);
        *orientation = FastOri::identity();
        // Zero tells the piece that the pose is valid; with another answer it draws nothing.
        return 0;
    }
};

// Time moves only when a test moves it, so the turning quad has the same angle on every run.
class Clock final : public PiTimeClock
{
public:
    double time() override { return now; }
    void setTime(double seconds) override { now = seconds; }
    void sleep(double seconds) override { now += seconds; }
    bool virtualClock() override { return true; }
    double now = 4000.0;  // a whole number of turns at 90 degrees a second
};

// White and grey texels in a 2 x 2 checker, so that the texture shows under the colour.
PixRenTexture* Checker(RenReferenceRig* gl)
{
    PixRenTexture* t = gl->control()->renderCore()->textureFactory()->createTexture(2, 2, GraFormatRgba, 0, false);
    t->setFilterMode(0);
    static const u8 texels[16] = {255, 255, 255, 255, 128, 128, 128, 255, 128, 128, 128, 255, 255, 255, 255, 255};
    GrasterDesc source;
    source.width = source.height = 2;
    source.setFormat(GraFormatRgba);
    // Two texels of four bytes make a row of 8 bytes.
    source.stride = 8;
    source.data = const_cast<u8*>(texels);
    t->upload(&source, 0, 0, 2, 2, 0, 0);
    return t;
}

class GamePieceIndicatorsGlTest : public GamePieceFixture
{
protected:
    // The piece's two indicators in the given states, seconds after a whole turn; the crop.
    std::vector<u8> drawn(const WChar* first, const WChar* second, double seconds, std::string* why)
    {
        RenReferenceRig gl;
        *why = gl.open(W, H);
        // Leaves before a piece exists, so there is nothing to clean up; the caller finds the
        // reason in why.
        if (!why->empty())
            return {};
        IndicatorTextures textures;
        PixRenTexture* checker = Checker(&gl);
        textures.coreTextures[u"red.dds"] = checker;
        textures.coreTextures[u"green.dds"] = checker;
        script.environment()->setVariable(StringId(TexAssetManagerEnvVariable),
                                          static_cast<PixTexAssetManager*>(&textures), true);
        // Replaces the base fixture's lamp entry, which holds only an id, and so must run before
        // make. Only indicator 2 has a yaw rate, so the clock moves just the green quad.
        script.run(R"(
            PIECE_CLASSES.lamp = { layoutClass = 'lamp', model = 'lamp.som',
              indicator1 = { red = { 'red.dds', { 255, 40, 40 } }, dim = { 'red.dds', { 128, 20, 20 } } },
              indicator2 = { go = { 'green.dds', { 40, 255, 40 } } }, indicator2yaw = 90 }
        )");
        make(u"lamp");
        Clock clock;
        // At 90 degrees a second, 4000 s is 1000 full turns, so 0.5 s more leaves the quad at 45
        // degrees.
        clock.now += seconds;
        piece->setIndicatorClock(&clock);
        piece->notifyScriptLoaded();
        MapNodes nodes;
        // Listed clockwise seen from the camera: drawn in the order 2, 1, 4, 3 they face it.
        const Triple quad[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
        for (int c = 0; c < 4; ++c) {
            nodes.add(u"Indicator1_" + std::u16string(1, u'1' + c), quad[c]);
            nodes.add(u"Indicator2_" + std::u16string(1, u'1' + c), Triple(quad[c].x() + 2, quad[c].y(), 0));
        }
        piece->onModelLoaded(&nodes);
        piece->setIndicatorState(0, StringId(first));
        piece->setIndicatorState(1, StringId(second));
        RenderSystem* system = gl.system();
        PixRenSceneContext* context = system->newImmediateRenderer();
        std::vector<u8> window;
        // If no frame can be begun, window stays empty, the cleanup below still runs, and the size
        // check returns an empty picture that fails the caller's assertion.
        if (PixRenderer* r = BeginRenReferenceFrame(system, context, Clear)) {
            r->setLightingMode(0);
            At at;
            piece->drawIndicators(&at, r);
            context->endScene();
            system->endFrame();
            window = gl.readWindow();
        }
        context->deleteMe();
        // The piece goes first, while the clock, textures and GL rig it was given are still alive.
        // Clearing the pointer keeps the base destructor from deleting it again.
        piece->deleteMe();
        piece = nullptr;
        checker->releaseRenTexture();
        RenFlushReleasedBuffers();
        // The script environment outlives this call but textures is a local, so the variable must
        // not keep pointing at it.
        script.environment()->setVariable(StringId(TexAssetManagerEnvVariable), nullptr, true);
        if (window.size() != static_cast<size_t>(W * H * 4))
            return {};
        if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
            SavePng(window, W, H, "/tmp/game-piece-indicators-window.png");
        return CropRgba(window, W, Crop);
    }
};

TEST_F(GamePieceIndicatorsGlTest, TwoTexturedQuadsInTheirColours)
{
    std::string why;
    const std::vector<u8> picture = drawn(u"red", u"go", 0, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(picture.size(), static_cast<size_t>(Crop.width * Crop.height * 4));
    // Left half reddish, right half greenish, somewhere.
    int red = 0, green = 0;
    // White texels give about (255, 40, 40) and grey ones (128, 20, 20), so both count as red,
    // while the background, 0x30 or 48 in each channel, counts as neither. Position is left to the
    // golden.
    for (size_t i = 0; i < picture.size(); i += 4) {
        red += picture[i] > 100 && picture[i + 1] < 60;
        green += picture[i + 1] > 100 && picture[i] < 60;
    }
    EXPECT_GT(red, 50);
    EXPECT_GT(green, 50);
    const std::string golden = CompareWithGolden(picture, Crop.width, Crop.height, Crop.name);
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST_F(GamePieceIndicatorsGlTest, AnotherStateOrATurnedQuadFailsTheGolden)
{
    // The pictures below are wrong on purpose and must not be compared while goldens are being
    // rewritten.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    struct Case
    {
        const WChar* first;
        double seconds;
        const char* what;
    };
    // The first case changes only the colour, since dim uses the same texture as red; the second
    // changes only the angle of the green quad.
    for (const Case& c : {Case{u"dim", 0, "the dim state"}, Case{u"red", 0.5, "indicator 2 turned by 45 degrees"}}) {
        std::string why;
        const std::vector<u8> picture = drawn(c.first, u"go", c.seconds, &why);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        ASSERT_EQ(picture.size(), static_cast<size_t>(Crop.width * Crop.height * 4)) << c.what;
        // An empty result means a match, so here a message is the success.
        EXPECT_FALSE(CompareWithGolden(picture, Crop.width, Crop.height, Crop.name).empty()) << c.what;
    }
}

}  // namespace
