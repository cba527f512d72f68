// The overlay renderer over a recording core: colours, kinds, priorities, corner order and the
// pixel snapping of the first point.
#include "Ren/TwodRenderer.h"

#include "RecordingRenderCore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TwodRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core.sorter.attach(nullptr, &core);
        core.width = 640;
        core.height = 480;
        twod.refreshScreenSize();
    }
    // Draws the overlay list in order, as the render system does.
    std::vector<std::string> drawAll()
    {
        core.calls.clear();
        for (RenOp* op = core.sorter.overlayOps(); op != nullptr; op = op->next)
            op->draw(&core);
        return core.calls;
    }

    RecordingRenderCore core;
    TwodRenderer twod{&core.sorter, &core};
};

PixRenTexture* const kTexture = reinterpret_cast<PixRenTexture*>(uintptr_t{0x1000});

TEST_F(TwodRendererTest, ColourDefaultsAndPacking)
{
    EXPECT_EQ(0x808080u, twod.color());
    EXPECT_EQ(255, twod.alpha());
    EXPECT_EQ(0xFF808080u, twod.packedColor());
    EXPECT_EQ(1.0f, twod.lineWidth());
    twod.setColorRgb(0x11, 0x22, 0x33);
    EXPECT_EQ(0x112233u, twod.color());
    EXPECT_EQ(0xFF332211u, twod.packedColor());
    twod.setAlpha(0x40);
    EXPECT_EQ(0x40332211u, twod.packedColor());
    EXPECT_FLOAT_EQ(0.75f, twod.aspect());
}

TEST_F(TwodRendererTest, KindsSetFlagsAndColour)
{
    twod.setColor(0x0000FF);
    struct Case
    {
        RenOp* op;
        u8 flags;
        u32 color;
        bool textured;
    };
    const Case cases[] = {
        {twod.drawRect(0, 0, 1, 1, 0, TwodPlain), 0x00, 0xFFFF0000, false},
        {twod.drawRect(0, 0, 1, 1, 0, TwodBlended), 0x08, 0xFFFF0000, false},
        {twod.drawRect(0, 0, 1, 1, 0, TwodFilter), 0x04, 0xFFFF0000, false},
        {twod.drawTexturedRect(kTexture, 0, 0, 1, 1, 0, TwodPlain), 0x00, 0xFFFF0000, true},
        {twod.drawTexturedRect(kTexture, 0, 0, 1, 1, 0, TwodBlended), 0x08, 0xFFFF0000, true},
        {twod.drawTexturedRect(kTexture, 0, 0, 1, 1, 0, TwodFilter), 0x04, 0xFFFFFFFF, true},
        {twod.drawTexturedRect(kTexture, 0, 0, 1, 1, 0, TwodAlphaTest), 0x02, 0xFFFF0000, true},
    };
    for (const Case& c : cases) {
        ASSERT_NE(nullptr, c.op);
        EXPECT_EQ(c.flags, c.op->flags);
        EXPECT_EQ(c.color, c.op->color);
        EXPECT_EQ(c.textured ? static_cast<void*>(kTexture) : nullptr, c.op->texture);
        EXPECT_EQ(nullptr, c.op->modelMatrix);
        EXPECT_EQ(1.0f, c.op->textureTransform[0]);
    }
    EXPECT_EQ(nullptr, twod.drawRect(0, 0, 1, 1, 0, TwodAlphaTest));
    EXPECT_EQ(nullptr, twod.drawLine(0, 0, 1, 1, 0, 0));
    EXPECT_EQ(nullptr, twod.drawTexturedRect(kTexture, 0, 0, 1, 1, 0, 5));
}

// A 120 x 70 picture in a 128 x 128 texture: the quad's texture coordinates scale to its part.
TEST_F(TwodRendererTest, APartOfATextureScalesTheTextureCoordinates)
{
    RenOp* part = twod.drawTexturedQuadPart(kTexture, 0, 0, 0, 1, 1, 1, 1, 0, 0.9375f, 0.546875f, 0, TwodBlended);
    ASSERT_NE(nullptr, part);
    EXPECT_EQ(RenOpAlphaBlend | RenOpTextureTransform, part->flags);
    const float scaled[4] = {0.9375f, 0.546875f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scaled[i], part->textureTransform[i]) << i;
    // The whole texture needs no transform.
    RenOp* whole = twod.drawTexturedQuadPart(kTexture, 0, 0, 0, 1, 1, 1, 1, 0, 1.0f, 1.0f, 0, TwodPlain);
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(0, whole->flags);
    EXPECT_EQ(nullptr, twod.drawTexturedQuadPart(kTexture, 0, 0, 0, 1, 1, 1, 1, 0, 0.5f, 0.5f, 0, 5));
}

TEST_F(TwodRendererTest, PrioritiesAscendingEqualOnesLaterFirst)
{
    twod.drawLine(0, 0, 0.5, 0, 2.0f);
    twod.drawTriangle(0, 0, 0.5, 0, 0, 0.5, 1.0f);
    twod.drawRect(0, 0, 0.5, 0.5, 2.0f);
    twod.setLineWidth(3.0f);
    const std::vector<std::string> calls = drawAll();
    EXPECT_EQ((std::vector<std::string>{"drawTriangle 0 0 0.5 0 0 0.5", "drawQuad 0 0 0 0.5 0.5 0.5 0.5 0",
                                        "setLineWidth 1", "drawLine 0 0 0.5 0"}),
              calls);
}

TEST_F(TwodRendererTest, FirstPointSnapsToAPixelEdgeInWidthUnits)
{
    // 0.2502 * 640 = 160.128 -> 160 -> 0.25; 0.1003 * 640 = 64.192 -> 64 -> 0.1 (a pixel is 1/W in y).
    twod.drawRect(0.2502f, 0.1003f, 0.5002f, 0.3003f, 0);
    core.calls.clear();
    RenOp* op = core.sorter.overlayOps();
    ASSERT_NE(nullptr, op);
    struct Capture final : public RecordingRenderCore
    {
        Triple p[4];
        void drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d) override
        {
            p[0] = *a;
            p[1] = *b;
            p[2] = *c;
            p[3] = *d;
        }
    } capture;
    op->draw(&capture);
    const double dx = -0.0002;
    const double dy = -0.0003;
    const double expected[4][2] = {{0.2502, 0.1003}, {0.2502, 0.3003}, {0.5002, 0.3003}, {0.5002, 0.1003}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i][0] + dx, capture.p[i].x(), 1e-6) << i;
        EXPECT_NEAR(expected[i][1] + dy, capture.p[i].y(), 1e-6) << i;
        EXPECT_EQ(0.0, capture.p[i].z());
    }
    EXPECT_NEAR(0.25, capture.p[0].x(), 1e-7);
    EXPECT_NEAR(0.1, capture.p[0].y(), 1e-7);
}

TEST_F(TwodRendererTest, MeshesDrawWithoutMaterialOrMatrix)
{
    auto* mesh = reinterpret_cast<PixRenBbuf*>(uintptr_t{0x2000});
    RenOp* op = twod.drawTexturedMesh(kTexture, mesh, 1.0f, TwodBlended);
    ASSERT_NE(nullptr, op);
    EXPECT_EQ(mesh, op->bbuf);
    EXPECT_EQ(nullptr, op->modelMatrix);
    EXPECT_EQ((std::vector<std::string>{"drawBbuf"}), drawAll());
}

TEST_F(TwodRendererTest, FullArenaQueuesNothing)
{
    while (core.sorter.allocate(4096) != nullptr) {
    }
    EXPECT_EQ(nullptr, twod.drawRect(0, 0, 1, 1, 0));
    EXPECT_EQ(nullptr, core.sorter.overlayOps());
}

}  // namespace
