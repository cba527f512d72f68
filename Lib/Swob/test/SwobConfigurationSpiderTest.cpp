// The configuration spider through the immediate renderer over a recording core: one turn every
// 64 counts, the scale at the middle of the turn, the line width, the colour from the next draw on
// (the core receives colours as bytes red, green, blue, alpha: red is FF0000FF),
// and the four diagonals in order.
#include "Swob/SwobConfigurationSpider.h"

#include "Math/FastOri.h"
#include "RecordingRenderSystem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

class SwobConfigurationSpiderTest : public ::testing::Test
{
protected:
    SwobConfigurationSpiderTest()
    {
        EXPECT_TRUE(system->beginFrame());
        scene = system->newImmediateRenderer();
        scene->beginScene();
        r = scene->renderer();
        spider.reset(NewSwobConfigurationSpider());
    }
    ~SwobConfigurationSpiderTest() override
    {
        scene->endScene();
        scene->deleteMe();
    }

    struct Drawn
    {
        std::vector<std::string> calls;
        Mat4Float matrix;
    };
    Drawn draw(u64 counter, const Triple& at = Triple(1, 2, 3))
    {
        core.calls.clear();
        EXPECT_EQ(spider->drawConfigurationSpider(r, counter, at), 0);
        Drawn d;
        d.calls = core.calls;
        RenMatrixHolder holder{};
        r->getMatrix(&holder);
        d.matrix = holder.matrix;
        return d;
    }
    static double rowLength(const Mat4Float& m, int row)
    {
        const double x = m.element(row, 0), y = m.element(row, 1), z = m.element(row, 2);
        return std::sqrt(x * x + y * y + z * z);
    }

    RecordingRenderSystem rig;
    RecordingRenderCore& core = rig.core;
    RenderSystem* system = rig.system;
    PixRenSceneContext* scene = nullptr;
    PixRenderer* r = nullptr;
    std::unique_ptr<SwobConfigurationSpider> spider;
};

TEST_F(SwobConfigurationSpiderTest, DrawsTheFourDiagonalsInRedWithWideLines)
{
    const Drawn d = draw(0);
    const std::vector<std::string> expected = {
        "loadModelMatrix",           "setLineWidth 5",           "setColor FF0000FF",        "drawLine -4 -4 4 4",
        "drawLine -4 -4 4 4",        "drawLine 4 -4 -4 4",       "drawLine 4 -4 -4 4",
    };
    EXPECT_EQ(d.calls, expected);
    // Counter 0: heading 0 and scale |0 - 31.5| / 16; raised by 2 along the third axis.
    EXPECT_NEAR(rowLength(d.matrix, 0), 1.96875, 1e-6);
    EXPECT_NEAR(d.matrix.element(0, 0), 1.96875, 1e-6);
    EXPECT_FLOAT_EQ(d.matrix.element(3, 0), 1.0f);
    EXPECT_FLOAT_EQ(d.matrix.element(3, 1), 2.0f);
    EXPECT_FLOAT_EQ(d.matrix.element(3, 2), 5.0f);
}

TEST_F(SwobConfigurationSpiderTest, OneTurnEverySixtyFourCounts)
{
    const Drawn a = draw(0), b = draw(64), c = draw(0x1000000040ull);
    EXPECT_EQ(a.calls, b.calls);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.matrix.elements()[i], b.matrix.elements()[i]) << i;
        EXPECT_EQ(a.matrix.elements()[i], c.matrix.elements()[i]) << i;
    }
    struct Case
    {
        u64 counter;
        double scale, heading;
    };
    for (const Case k : {Case{31, 0.03125, 31 * 5.625}, Case{32, 0.03125, 32 * 5.625}, Case{16, 0.96875, 90.0},
                         Case{63, 1.96875, 63 * 5.625}}) {
        const Drawn d = draw(k.counter);
        for (int row = 0; row < 3; ++row)
            EXPECT_NEAR(rowLength(d.matrix, row), k.scale, 1e-6) << k.counter;
        // The first axis turned about the second by the heading.
        FastOri o;
        o.setHpr(k.heading, 0, 0);
        Triple x;
        FastOri::apply(Triple(1, 0, 0), o, &x);
        EXPECT_NEAR(d.matrix.element(0, 0), x.x() * k.scale, 1e-6) << k.counter;
        EXPECT_NEAR(d.matrix.element(0, 2), x.z() * k.scale, 1e-6) << k.counter;
        EXPECT_NEAR(d.matrix.element(0, 1), 0.0, 1e-6) << k.counter;
    }
}

TEST_F(SwobConfigurationSpiderTest, AColourSetIsUsedFromTheNextDraw)
{
    EXPECT_EQ(spider->spiderColor(), 0xFF0000u);
    draw(5);
    spider->setSpiderColor(0xFF00FF);
    EXPECT_TRUE(core.calls.size() >= 3 && core.calls[2] == "setColor FF0000FF");
    const Drawn d = draw(5);
    EXPECT_EQ(d.calls[2], "setColor FFFF00FF");
}

} // namespace
