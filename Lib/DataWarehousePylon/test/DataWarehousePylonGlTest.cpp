// The pylons' volumes drawn on Mesa's llvmpipe: a sphere, a box and a cone as rings of lines in
// their level colours, against a golden picture; the buffers the pylon draws them through.
#include "DataWarehousePylon/DataWarehousePylon.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenBufferLists.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Viewer/ViewableHelper1.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RecordingRenderer.h"
#include "RegisteringViewer.h"
#include "RenReferenceRig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;
constexpr u32 Clear = 0x101820;

// An operating pylon of one shape with its sizes, its volume rebuilt, in an environment whose
// viewer's render settings carry the given buffer factory (one over system memory by default).
struct Pylon
{
    explicit Pylon(u32 shape, PixRenVbufFactory* factory = nullptr)
        : env(NewHashingEnvironment()), memory(factory == nullptr ? NewRenVbufFactory() : nullptr)
    {
        viewer.vertexBufferFactory = factory != nullptr ? factory : memory->asFactory();
        SetViewer(env->environment(), &viewer);
        pylon.setEnvironment(env->environment());
        pylon.setSphere(5.0);
        pylon.setBox(6.0, 8.0, 4.0);
        pylon.setCone(9.0, 4.0);
        pylon.setShape(shape);
        pylon.step();
        pylon.setRunMode(RunModeOperating);
    }
    ~Pylon()
    {
        pylon.setRunMode(RunModeReboot);
        env->deleteMe();
        RenFlushReleasedBuffers();
        delete memory;
    }
    RegisteringViewer viewer;
    PoxHashingEnvironment* env;
    PixRenVbufFactoryOwner* memory;
    DataWarehousePylon pylon;
};

Vbuf* VertexBufferOf(PixRenBbuf* bundle)
{
    Bbuf* b = Bbuf::from(bundle);
    return b->vbufCount() == 1 ? b->vbuf(0) : nullptr;
}

Ibuf* IndexBufferOf(PixRenBbuf* bundle)
{
    Bbuf* b = Bbuf::from(bundle);
    return b->ibufCount() == 1 ? b->ibuf(0) : nullptr;
}

// The buffers made at the start: 3,072 vertices of format 17 (16 bytes), the indices 0 to 6,143
// as line pairs, one bundle joining them.
TEST(DataWarehousePylonDraw, ItsBuffersAreMadeWhenItStartsWithAViewer)
{
    Pylon sphere(PylonShapeSphere);
    ASSERT_NE(sphere.pylon.bundle(), nullptr);
    Vbuf* vb = VertexBufferOf(sphere.pylon.bundle()->asBbuf());
    Ibuf* ib = IndexBufferOf(sphere.pylon.bundle()->asBbuf());
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    EXPECT_EQ(vb->capacity(), 3072);
    EXPECT_EQ(vb->format(), 17u);
    EXPECT_EQ(vb->vertexSize(), 16);
    EXPECT_EQ(ib->maxIndexes_, 6144u);
    EXPECT_EQ(ib->primitiveType(), RenPrimitiveLines);
    for (u32 i : {0u, 1u, 383u, 3071u, 6143u})
        EXPECT_EQ(ib->indexes()[i], i);
    // The subviewable has its two state values and waits for the presence.
    ASSERT_NE(sphere.pylon.viewableHelper()->subviewable(0), nullptr);
    EXPECT_EQ(sphere.pylon.viewableHelper()->subviewable(0)->wordPair[0], 4u);
    EXPECT_EQ(sphere.pylon.viewableHelper()->subviewable(0)->wordPair[1], 1u);
    EXPECT_EQ(sphere.pylon.viewableHelper()->renderDesc(0)->enabled, 0);
    // Without a buffer factory nothing is made and nothing is drawn.
    PoxHashingEnvironment* env = NewHashingEnvironment();
    RegisteringViewer bare;
    SetViewer(env->environment(), &bare);
    DataWarehousePylon pylon;
    pylon.setEnvironment(env->environment());
    pylon.setRunMode(RunModeOperating);
    EXPECT_NE(pylon.viewableHelper(), nullptr);
    EXPECT_EQ(pylon.bundle(), nullptr);
    RecordingRenderer r;
    pylon.drawVolume(&r, Triple(0, 0, 0));
    EXPECT_TRUE(r.draws.empty());
    pylon.setRunMode(RunModeReboot);
    env->deleteMe();
}

TEST(DataWarehousePylonDraw, TheRingsGoThroughTheBundleInTheirLevelColours)
{
    Pylon sphere(PylonShapeSphere);
    RecordingRenderer r;
    sphere.pylon.drawVolume(&r, Triple(1, 2, 3));
    EXPECT_EQ(r.shapes.front(), "transform 1,2,3 identity s1");
    EXPECT_FLOAT_EQ(r.width, 3.0f);
    EXPECT_EQ(r.state, (std::vector<std::string>{"colour 255 255 255", "lighting 0"}));
    ASSERT_EQ(r.draws.size(), 1u);
    EXPECT_EQ(r.draws[0].bundle, sphere.pylon.bundle()->asBbuf());
    EXPECT_TRUE(r.primitives.empty());
    // 16 rings of 12 segments: 384 vertices, as many indices.
    Vbuf* vb = VertexBufferOf(sphere.pylon.bundle()->asBbuf());
    Ibuf* ib = IndexBufferOf(sphere.pylon.bundle()->asBbuf());
    EXPECT_EQ(vb->numVertices(), 384);
    EXPECT_FALSE(vb->locked());
    EXPECT_EQ(ib->numIndexes(), 384);
    // In memory red, green, blue, alpha: level 0 (the south pole's ring) at full brightness,
    // level 8 at 128, blue and alpha full.
    const auto* v = static_cast<const PylonLineVertex*>(vb->data());
    const auto bytes = [&](int i) {
        u8 b[4];
        std::memcpy(b, &v[i].colour, 4);
        return std::vector<int>{b[0], b[1], b[2], b[3]};
    };
    EXPECT_EQ(bytes(0), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(bytes(8 * 24), (std::vector<int>{128, 128, 255, 255}));
    EXPECT_EQ(bytes(15 * 24 + 23), (std::vector<int>{255, 255, 255, 255}));
    // The first ring at latitude -90: radius 0, height -5.
    EXPECT_FLOAT_EQ(v[0].y, -5.0f);

    Pylon box(PylonShapeBox);
    RecordingRenderer rb;
    box.pylon.drawVolume(&rb, Triple(0, 0, 0));
    ASSERT_EQ(rb.draws.size(), 1u);
    EXPECT_EQ(VertexBufferOf(box.pylon.bundle()->asBbuf())->numVertices(), 128);  // 16 rectangles of 4 edges
    EXPECT_EQ(IndexBufferOf(box.pylon.bundle()->asBbuf())->numIndexes(), 128);
}

std::vector<u8> DrawThree(std::string* why, double dx = 0.0)
{
    std::vector<u8> picture;
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return picture;
    RenderSystem* system = gl.system();
    Pylon sphere(PylonShapeSphere, system->vbufFactory()), box(PylonShapeBox, system->vbufFactory()),
        cone(PylonShapeCone, system->vbufFactory());
    PixRenSceneContext* context = system->newImmediateRenderer();
    if (PixRenderer* r = BeginRenReferenceFrame(system, context, Clear)) {
        sphere.pylon.drawVolume(r, Triple(-14.0 + dx, 0.0, -45.0));
        box.pylon.drawVolume(r, Triple(0.0, 0.0, -45.0));
        cone.pylon.drawVolume(r, Triple(13.0, -4.0, -45.0));
        context->endScene();
        system->endFrame();
        picture = gl.readWindow();
    }
    context->deleteMe();
    return picture;
}

TEST(DataWarehousePylonGl, SphereBoxAndConeRings)
{
    std::string why;
    const std::vector<u8> window = DrawThree(&why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/pylon-volumes.png");
    // The outer levels in white-blue (255, 255, 255), the middle ones darker (128, 128, 255).
    int outer = 0, middle = 0;
    for (size_t i = 0; i < window.size(); i += 4) {
        outer += window[i] == 255 && window[i + 1] == 255 && window[i + 2] == 255;
        middle += window[i] == 128 && window[i + 1] == 128 && window[i + 2] == 255;
    }
    EXPECT_GT(outer, 10);
    EXPECT_GT(middle, 10);
    const std::string golden = CompareWithGolden(window, W, H, "pylon-volumes");
    EXPECT_TRUE(golden.empty()) << golden;
}

TEST(DataWarehousePylonGl, WrongPicturesFailTheGolden)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    std::string why;
    // The sphere half a metre to the right.
    const std::vector<u8> moved = DrawThree(&why, 0.5);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(moved.size(), static_cast<size_t>(W * H * 4));
    EXPECT_FALSE(CompareWithGolden(moved, W, H, "pylon-volumes").empty());
}

}  // namespace
