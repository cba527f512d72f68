// Models drawn by the renderer on Mesa's llvmpipe: an instance's square at the near level and
// triangle at the far one, nothing beyond the last level or when hidden, instances at their own
// matrices, buffers posed by their joint, the description of the model, and the skeleton asset's
// joints.
#include "Som/Som1.h"
#include "Som/SomRenderable.h"

#include "Env/EnvAccessors.h"
#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Ren/PixRenderer.h"
#include "Som/LoadedSkeletonAsset.h"
#include "Som/LoadedSomAsset1.h"
#include "Som/SomDasp.h"
#include "Som/SomAssetWriter1.h"

#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// Level 0 (to 10): the square [-1, 1]² at z = 0; level 1 (to 100): the triangle (-1, -1), (1, -1),
// (-1, 1). Both face +z and carry their own properties (no materials).
std::string WrittenModel(const std::function<void(PixSomWriter*)>& write) { return SomWrittenModel(write); }

// A list of the square [x0, x1] x [y0, y1] at z = 0 facing +z, tied to the given joints.
void Square(PixSomComponentWriter* c, double x0, double y0, double x1, double y1, std::vector<u32> joints = {})
{
    c->beginTriangleList();
    c->setFileVertexFormat(41);
    c->setRenVertexFormat(41);
    c->setNumJointIndexes(u32(joints.size()));
    for (u32 i = 0; i < joints.size(); ++i)
        c->setJointIndex(i, joints[i]);
    for (const Triple& p : {Triple(x0, y0, 0), Triple(x1, y0, 0), Triple(x1, y1, 0), Triple(x0, y1, 0)})
        c->addVertexPnt(p, Triple(0, 0, 1), 0.0f, 0.0f);
    c->addTriangle(0, 1, 2);
    c->addTriangle(0, 2, 3);
    c->endTriangleList();
}

std::string TwoLevelModel()
{
    return WrittenModel([](PixSomWriter* w) {
    for (int level = 0; level < 2; ++level) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        const Triple corners[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        for (const Triple& p : corners)
            c->addVertexPnt(p, Triple(0, 0, 1), 0.0f, 0.0f);
        if (level == 0) {
            c->addTriangle(0, 1, 2);
            c->addTriangle(0, 2, 3);
        } else {
            c->addTriangle(0, 1, 3);
        }
        c->endTriangleList();
        w->endComponent();
    }
    w->beginLod(10.0);
    w->addGeometry(0);
    w->endLod();
    w->beginLod(100.0);
    w->addGeometry(1);
    w->endLod();
    });
}

// One level of four lists: a square tied to joint 0, a large square tied to two joints, a small
// square tied to none and one tied to a joint the skeleton lacks; joint 0's root position is
// (1, 0, 0).
std::string PosedModel()
{
    return WrittenModel([](PixSomWriter* w) {
        // The writer holds the arrays until the file ends, after this function returns.
        static const Triple positions[2] = {{1, 0, 0}, {0, 2, 0}};
        static const WChar* const names[3] = {u"root", u"a", u"b"};
        static const u32 parents[3] = {0, 0, 0};
        static const FastOri oris[3] = {FastOri::identity(), FastOri::identity(), FastOri::identity()};
        w->setSkeleton(2, positions);
        w->setJointArrays(3, names, parents, oris);
        PixSomComponentWriter* c = w->beginComponent();
        Square(c, -1, -1, 1, 1, {0});
        Square(c, -3, -2, 3, 2, {0, 1});
        Square(c, -2.8, -0.3, -2.2, 0.3);
        Square(c, -0.3, -1.9, 0.3, -1.5, {7});  // a joint the model does not have
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
    });
}

class SomRender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = gl.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
        system = gl.system();
        scene = system->newImmediateRenderer();
        models = std::make_unique<SomLoadRig>();
        models->manager->setVbufFactory(system->vbufFactory());
        models->manager->setGraphicsEnabled(true);
    }
    // The instance of the model file's bytes, loaded; its renderable face.
    PixSomRenderable* load(const std::string& bytes)
    {
        EXPECT_FALSE(bytes.empty());
        models->files.putFile(u"/Resources/drawn.model", bytes);
        som = GetSomAssetManager(models->env)->makeSom(GetStringId(u"drawn.model"));
        if (!som)
            return nullptr;
        som->requestDetail(1.0, 1);
        models->settle();
        EXPECT_TRUE(som->isLoaded());
        return som->renderable();
    }
    void TearDown() override
    {
        if (scene)
            scene->deleteMe();
        if (som)
            som->releaseSom();
        models.reset();
    }

    // One frame, the camera at the origin looking down -z; draw puts the model in front of it.
    std::vector<u8> frame(const std::function<void(PixRenderer*)>& draw)
    {
        PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x000000);
        EXPECT_NE(r, nullptr);
        if (!r)
            return std::vector<u8>();
        r->setColor(0xFFFFFF);
        r->setLightingMode(0);
        draw(r);
        scene->endScene();
        system->endFrame();
        return gl.readWindow();
    }

    RenReferenceRig gl;
    RenderSystem* system = nullptr;
    PixRenSceneContext* scene = nullptr;
    std::unique_ptr<SomLoadRig> models;
    PixSom* som = nullptr;
};

Mat4Float Translation(float x, float y, float z)
{
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    Mat4Float t;
    t.set(m);
    return t;
}

bool Lit(const std::vector<u8>& rgba, int x, int y)
{
    EXPECT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << x << "," << y;
    if (x < 0 || x >= W || y < 0 || y >= H)
        return false;
    const u8* p = &rgba[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4];
    return p[0] > 128 && p[1] > 128 && p[2] > 128;
}

bool Dark(const std::vector<u8>& rgba, int x, int y)
{
    EXPECT_TRUE(x >= 0 && x < W && y >= 0 && y < H) << x << "," << y;
    if (x < 0 || x >= W || y < 0 || y >= H)
        return false;
    const u8* p = &rgba[(static_cast<size_t>(y) * W + static_cast<size_t>(x)) * 4];
    return p[0] + p[1] + p[2] == 0;
}

// Pixel of a point of the model placed at (cx, cy, -5): 60 degrees across 160 pixels.
void PixelOf(double x, double y, double cx, double cy, int* column, int* row)
{
    const double unit = 80.0 / std::tan(M_PI / 6) / 5.0;
    *column = static_cast<int>(std::floor(W / 2.0 + (x + cx) * unit));
    *row = static_cast<int>(std::floor(H / 2.0 - (y + cy) * unit));
}

// Inside the square: lit; the upper right half is the triangle's missing half.
void ExpectShape(const std::vector<u8>& image, bool square, double cx, double cy)
{
    int column = 0, row = 0;
    PixelOf(-0.5, -0.5, cx, cy, &column, &row);
    EXPECT_TRUE(Lit(image, column, row)) << "lower left";
    PixelOf(0.6, 0.6, cx, cy, &column, &row);
    if (square)
        EXPECT_TRUE(Lit(image, column, row)) << "upper right";
    else
        EXPECT_TRUE(Dark(image, column, row)) << "upper right";
    PixelOf(0, -1.3, cx, cy, &column, &row);
    EXPECT_TRUE(Dark(image, column, row)) << "outside";
}

TEST_F(SomRender, LevelsByDistanceOnLlvmpipe)
{
    PixSomRenderable* r = load(TwoLevelModel());
    ASSERT_NE(r, nullptr);
    auto placed = [&](const SomDrawParams& params) {
        return frame([&](PixRenderer* renderer) {
            renderer->setTransform(Triple(0, 0, -5), FastOri::identity(), 1.0);
            r->render(renderer, params);
        });
    };
    const std::vector<u8> near = placed({5.0, true});
    const std::vector<u8> far = placed({50.0, true});
    const std::vector<u8> beyond = placed({150.0, true});
    const std::vector<u8> hidden = placed({5.0, false});
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS")) {
        SavePng(near, W, H, "/tmp/som-render-near.png");
        SavePng(far, W, H, "/tmp/som-render-far.png");
    }
    ExpectShape(near, true, 0, 0);
    ExpectShape(far, false, 0, 0);
    for (const std::vector<u8>* empty : {&beyond, &hidden}) {
        size_t lit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                lit += !Dark(*empty, x, y);
        EXPECT_EQ(0u, lit);
    }
    const std::string nearGolden = CompareWithGolden(near, W, H, "som-render-near");
    EXPECT_TRUE(nearGolden.empty()) << nearGolden;
    const std::string farGolden = CompareWithGolden(far, W, H, "som-render-far");
    EXPECT_TRUE(farGolden.empty()) << farGolden;
}

TEST_F(SomRender, InstancesAtTheirMatricesAndOnlyWhenTheirLevelIsDrawn)
{
    PixSomRenderable* r = load(TwoLevelModel());
    ASSERT_NE(r, nullptr);
    const Mat4Float matrices[3] = {Translation(-2, 0, -5), Translation(2, 0, -5), Translation(0, 0, -5)};
    const SomDrawParams params[3] = {{5.0, true}, {50.0, true}, {5.0, false}};
    const std::vector<u8> image = frame([&](PixRenderer* renderer) { r->renderInstances(renderer, params, matrices, 3); });
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(image, W, H, "/tmp/som-render-instances.png");
    ExpectShape(image, true, -2, 0);
    ExpectShape(image, false, 2, 0);
    int column = 0, row = 0;
    PixelOf(0, 0, 0, 0, &column, &row);  // the hidden one at the centre
    EXPECT_TRUE(Dark(image, column, row));
}

// Listed components at their own matrices: the square (component 0) on the left, the triangle
// (component 1) on the right; their draw items.
TEST_F(SomRender, ListedComponentsAtTheirMatricesAndTheirDrawItems)
{
    PixSomRenderable* r = load(TwoLevelModel());
    ASSERT_NE(r, nullptr);
    const Mat4Float matrices[2] = {Translation(-2, 0, -5), Translation(2, 0, -5)};
    const SomComponentEntry entries[2] = {{2, 0, {255, 255, 255, 255}}, {0, 1, {255, 255, 255, 255}}};
    const std::vector<u8> image =
        frame([&](PixRenderer* renderer) { r->renderComponents(renderer, nullptr, matrices, entries, 2); });
    ExpectShape(image, true, -2, 0);
    ExpectShape(image, false, 2, 0);

    u32 buffers = 99;
    SomDrawItem items[2];
    EXPECT_EQ(1, r->describeComponent(nullptr, entries[1], &buffers, items, 0));
    EXPECT_EQ(1u, buffers);
    ASSERT_EQ(0, r->describeComponent(nullptr, entries[1], &buffers, items, 2));
    ASSERT_EQ(1u, buffers);
    EXPECT_EQ(4, items[0].vertices.count);
    EXPECT_EQ(41u, items[0].vertices.format);
    EXPECT_NE(nullptr, items[0].vertices.data);
    ASSERT_EQ(3, items[0].indices.count);
    EXPECT_EQ(0, items[0].indices.data[0]);
    EXPECT_EQ(1, items[0].indices.data[1]);
    EXPECT_EQ(3, items[0].indices.data[2]);
    EXPECT_EQ(nullptr, items[0].material);  // the model has no materials
}

TEST_F(SomRender, DescriptionLevelsAndMaterialsOfAModelWithout)
{
    PixSomRenderable* r = load(TwoLevelModel());
    ASSERT_NE(r, nullptr);
    SomModelDescription d;
    r->describe(&d);
    EXPECT_EQ(2, d.numLevels);
    EXPECT_NEAR(std::sqrt(2.0), d.boundingRadius, 0.01);
    EXPECT_EQ(0, d.large);
    EXPECT_EQ(4u, d.lastLevelVertices);  // the triangle's list keeps the four vertices written
    u32 count = 0;
    const RenLodEntry* lods = r->lodSet(&count);
    ASSERT_EQ(2u, count);
    EXPECT_NEAR(10.0, lods[0].lodDistance, 0.001);
    EXPECT_NEAR(100.0, lods[1].lodDistance, 0.001);
    const SomComponentEntry entries[2] = {{0, 0, {255, 255, 255, 255}}, {0, 1, {255, 255, 255, 255}}};
    EXPECT_EQ(4u + d.lastLevelVertices, r->vertexCountForComponents(entries, 2));
    EXPECT_TRUE(r->materialsLoaded());
    EXPECT_EQ(0u, r->materialCount());
    EXPECT_EQ(nullptr, r->mainMaterial());
    EXPECT_EQ(nullptr, r->materialByName(u"none"));
    EXPECT_FALSE(r->isLarge());
}

// Joint 0 at (0.5, 0, 0) turned half a turn about z: the square, less the root position (1, 0, 0),
// turned and moved, covers [0.5, 2.5] x [-1, 1]; the list of two joints is not drawn; the list of
// none is drawn where it is; the list of a joint the model lacks is not drawn.
TEST_F(SomRender, PosedBuffersFollowTheirJoint)
{
    PixSomRenderable* r = load(PosedModel());
    ASSERT_NE(r, nullptr);
    const Triple jointPositions[2] = {{0.5, 0, 0}, {0, 0, 0}};
    FastOri jointOrientations[2];
    jointOrientations[0].setAxisAngle(Triple(0, 0, 1), 180.0);
    jointOrientations[1].setIdentity();
    u32 colourAfter = 0;
    const std::vector<u8> image = frame([&](PixRenderer* renderer) {
        renderer->setTransform(Triple(0, 0, -5), FastOri::identity(), 1.0);
        renderer->setColor(0xFFFFFF);
        r->renderPosed(renderer, {5.0, true}, jointPositions, jointOrientations);
        colourAfter = renderer->color();
    });
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(image, W, H, "/tmp/som-render-posed.png");
    EXPECT_EQ(0xFFFFFFu, colourAfter);
    const struct
    {
        double x, y;
        bool lit;
    } points[] = {{2.2, 0.5, true},   {0.7, -0.7, true}, {-2.5, 0, true}, {-1.2, 0, false},
                  {0, 1.6, false},    {-0.3, 0, false},  {2.8, 0, false}, {0, -1.7, false}};
    for (const auto& p : points) {
        int column = 0, row = 0;
        PixelOf(p.x, p.y, 0, 0, &column, &row);
        if (p.lit)
            EXPECT_TRUE(Lit(image, column, row)) << p.x << "," << p.y;
        else
            EXPECT_TRUE(Dark(image, column, row)) << p.x << "," << p.y;
    }
    const std::string golden = CompareWithGolden(image, W, H, "som-render-posed");
    EXPECT_TRUE(golden.empty()) << golden;
}

// The skeleton asset's debug drawing: a sphere of radius 0.2 at each joint's model-space position
// in the given colour, the renderer's state unchanged afterwards.
TEST_F(SomRender, SkeletonJointsAsSpheresAtTheirModelPositions)
{
    // Three joints under the master root: (-1, 0, -5), then (1, 0, -5) and (1, 1, -5) in the model.
    // Saving the state resets the model transform, so the model's space is the camera's.
    PixLoadedSkeletonAsset* asset = NewLoadedSkeletonAsset1();
    const SomSkeletonJointParentIndex parents[4] = {{0}, {0}, {0}, {2}};
    const SomTriple positions[3] = {{-1, 0, -5}, {1, 0, -5}, {1, 1, -5}};
    SomSkeletonJointName names[4];
    const WChar* texts[4] = {u"master", u"a", u"b", u"c"};
    for (int i = 0; i < 4; ++i)
        names[i].name = StringIdToStringIdLeaky(GetStringId(texts[i]));
    asset->setParents(3, false, parents);
    asset->setPositions(positions);
    asset->setNames(names);
    ASSERT_TRUE(asset->isComplete());

    u32 colourAfter = 0;
    int lightingAfter = 0;
    const std::vector<u8> picture = frame([&](PixRenderer* r) {
        r->setTransform(Triple(3, 0, 0), FastOri::identity(), 1.0);
        r->setColor(0x0000FF);
        r->setLightingMode(1);
        asset->queryFace()->drawJoints(r, 0xFF2000, 0, 1);
        colourAfter = r->color();
        lightingAfter = r->lightingMode();
    });
    asset->destroy();
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(picture, W, H, "/tmp/skeleton-joints.png");

    EXPECT_EQ(0x0000FFu, colourAfter);
    EXPECT_EQ(1, lightingAfter);
    // A unit at distance 5 is 80 / tan(30 degrees) / 5 = 27.7 pixels, a sphere's radius 5.5 pixels.
    const double joints[3][2] = {{-1, 0}, {1, 0}, {1, 1}};
    for (const auto& j : joints) {
        int column = 0, row = 0;
        PixelOf(j[0], j[1], 0, 0, &column, &row);
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const u8* p = &picture[(static_cast<size_t>(row + dy) * W + static_cast<size_t>(column + dx)) * 4];
                EXPECT_EQ(0xFF, p[0]) << j[0] << "," << j[1] << " at " << dx << "," << dy;
                EXPECT_EQ(0x20, p[1]) << j[0] << "," << j[1];
                EXPECT_EQ(0x00, p[2]) << j[0] << "," << j[1];
            }
    }
    // Between the joints and far from them: the clear colour.
    const double empty[4][2] = {{0, 0}, {0, 0.5}, {1.5, 1}, {-1, 1}};
    for (const auto& e : empty) {
        int column = 0, row = 0;
        PixelOf(e[0], e[1], 0, 0, &column, &row);
        EXPECT_TRUE(Dark(picture, column, row)) << e[0] << "," << e[1];
    }
    const std::string golden = CompareWithGolden(picture, W, H, "skeleton-joints");
    EXPECT_TRUE(golden.empty()) << golden;
}

}  // namespace
