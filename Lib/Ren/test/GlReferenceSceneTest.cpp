// The reference scene drawn by the render system on Mesa's llvmpipe, checked at sample points
// against the fixed-function equations evaluated independently, against its committed golden
// picture, and for the same bytes whatever the number of rendering threads.
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"

#include "GlReferenceEvaluator.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "RenReferenceScene.h"
#include "RunInChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// --- The independent expectation -------------------------------------------------------------

glref::Vec3 ToVec(const Triple& t) { return {t.x(), t.y(), t.z()}; }

glref::Rgba LightColor(u32 abgr)
{
    return {(abgr & 0xFF) / 255.0, ((abgr >> 8) & 0xFF) / 255.0, ((abgr >> 16) & 0xFF) / 255.0, 1.0};
}

// The scene's lights as the driver is to hold them in eye space (the camera is at the origin
// with no turn): positional lights at their position, the spot cone along the negated
// direction, directional lights with the negated direction as their position (w 0).
std::vector<glref::Light> EyeLights(const RenReferenceScene& scene)
{
    std::vector<glref::Light> lights;
    for (const LightDesc& d : scene.lights) {
        if (!d.enabled)
            continue;
        glref::Light l;
        l.ambient = LightColor(d.ambient);
        l.diffuse = LightColor(d.diffuse);
        l.specular = LightColor(d.specular);
        l.positional = d.positional;
        if (d.positional) {
            l.position = ToVec(d.position);
            l.constantAttenuation = d.constantAttenuation;
            l.linearAttenuation = d.linearAttenuation;
            l.quadraticAttenuation = d.quadraticAttenuation;
            l.spotCutoff = d.spotCutoff;
            l.spotDirection = ToVec(d.direction) * -1.0;
        } else {
            l.position = ToVec(d.direction) * -1.0;
        }
        lights.push_back(l);
    }
    return lights;
}

struct Expectation
{
    std::array<int, 3> rgb;
    bool exact;     // clears and overlay quads
    bool textured;  // a textured tile contributed
    bool blended;   // a blended tile contributed
};

// What the pixel must hold, or nothing when it lies too near an edge or a texel boundary.
std::optional<Expectation> Expected(const RenReferenceScene& scene, const std::vector<glref::Light>& lights, int x,
                                    int row)
{
    for (const RenRefOverlayQuad& q : scene.quads) {
        if (x >= q.x0 && x < q.x1 && row >= q.row0 && row < q.row1)
            return Expectation{glref::ToBytes(glref::FromRgb(q.rgb)), true, false, false};
    }
    const glref::Camera camera{scene.horizontalFov, scene.width, scene.height};
    glref::Texture texture{scene.textureSize, scene.textureSize, scene.texels};
    const glref::Rgba fog = glref::FromRgb(scene.fogRgb);
    std::optional<glref::Rgba> opaque;
    double opaqueDepth = 1e30;
    std::optional<glref::Rgba> blendedSource;
    bool textured = false;
    for (const RenRefTriangle& t : scene.triangles) {
        std::array<glref::Vertex, 3> v;
        for (int i = 0; i < 3; ++i) v[i].eye = ToVec(t.corners[i]);
        const glref::Cover cover(camera, v, x, row, 1.5);
        if (cover.state == glref::Coverage::Outside)
            continue;
        if (cover.state == glref::Coverage::NearEdge)
            return std::nullopt;
        // Per-vertex lighting with the face normal the triangle is drawn with.
        const glref::Vec3 normal = glref::Cross(v[1].eye - v[0].eye, v[2].eye - v[0].eye);
        const double uv[3][2] = {{0, 0}, {0, 1}, {1, 1}};
        for (int i = 0; i < 3; ++i) {
            v[i].color = glref::LightVertex(v[i].eye, normal, glref::FromRgb(t.rgb, t.alpha), lights, {0, 0, 0, 1});
            v[i].s = uv[i][0];
            v[i].t = uv[i][1];
        }
        const glref::Vertex p = glref::Interpolate(v, cover.weights);
        glref::Rgba c = p.color;
        if (t.textured) {
            if (texture.boundaryDistance(p.s, p.t) < 0.15)
                return std::nullopt;
            c = glref::TexModulate(c, texture.nearest(p.s, p.t));
            textured = true;
        }
        c = glref::ApplyFog(c, glref::LinearFogFactor(p.eye.z, scene.fogStart, scene.fogEnd), fog);
        if (t.blended) {
            if (!glref::AlphaTest(glref::AlphaFunc::Greater, 0.0, c.a))
                continue;
            blendedSource = c;
        } else if (-p.eye.z < opaqueDepth) {
            opaqueDepth = -p.eye.z;
            opaque = c;
        }
    }
    glref::Rgba result = opaque ? *opaque : glref::FromRgb(scene.clearRgb);
    if (blendedSource)
        result = glref::BlendColors(glref::Blend::Alpha, *blendedSource, result);
    return Expectation{glref::ToBytes(result), !opaque && !blendedSource, textured, blendedSource.has_value()};
}

u64 HashRgb(const std::vector<u8>& rgba)
{
    u64 h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < rgba.size(); ++i) {
        if (i % 4 == 3)
            continue;
        h = (h ^ rgba[i]) * 0x100000001B3ull;
    }
    return h;
}

class GlReferenceSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = rig.open(W, H);
        if (!why.empty())
            ZAMTA_SKIP_WITHOUT_PEER(why);
    }
    RenReferenceRig rig;
};

TEST_F(GlReferenceSceneTest, SamplePointsFollowTheFixedFunctionEquations)
{
    const RenReferenceScene scene = MakeRenReferenceScene(W, H);
    ASSERT_EQ(scene.triangles.size(), 128u);
    ASSERT_EQ(scene.quads.size(), 200u);
    // The second frame: what the first one leaves behind must not change it.
    rig.render(scene);
    const std::vector<u8> pixels = rig.render(scene);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(pixels, W, H, "/tmp/ren-reference-scene.png");
    const std::vector<glref::Light> lights = EyeLights(scene);
    int compared = 0, exact = 0, textured = 0, blended = 0, failures = 0;
    for (int row = 1; row < H; row += 2) {
        for (int x = 1; x < W; x += 2) {
            const std::optional<Expectation> e = Expected(scene, lights, x, row);
            if (!e)
                continue;
            const u8* p = &pixels[(static_cast<size_t>(row) * W + x) * 4];
            const int tolerance = e->exact ? 0 : 2;
            ++compared;
            exact += e->exact;
            textured += e->textured;
            blended += e->blended;
            for (int c = 0; c < 3; ++c) {
                if (std::abs(p[c] - e->rgb[c]) > tolerance && ++failures <= 10)
                    ADD_FAILURE() << "pixel (" << x << ", " << row << ") channel " << c << ": " << int(p[c])
                                  << " against " << e->rgb[c];
            }
        }
    }
    EXPECT_EQ(failures, 0);
    // The samples reach every kind of pixel the scene has.
    EXPECT_GT(compared, 2500);
    EXPECT_GT(exact, 400);
    EXPECT_GT(textured, 40);
    EXPECT_GT(blended, 40);
}

TEST_F(GlReferenceSceneTest, MatchesItsGolden)
{
    const std::vector<u8> pixels = rig.render(MakeRenReferenceScene(W, H));
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(CompareWithGolden(pixels, W, H, "reference-scene"), "");
}

// --- The number of rendering threads ---------------------------------------------------------

// How many of this process's threads are llvmpipe's rasterisers.
int LlvmpipeThreads()
{
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name.rfind("llvmpipe-", 0) == 0;
    }
    return count;
}

// In a fresh process: draws the scene with the given LP_NUM_THREADS (null: the driver's default)
// and writes "<hash> <threads>" to path, or "skip <why>".
std::string RenderInChild(const char* threads, const std::string& path)
{
    if (threads != nullptr)
        setenv("LP_NUM_THREADS", threads, 1);
    else
        unsetenv("LP_NUM_THREADS");
    std::ofstream out(path);
    RenReferenceRig rig;
    const std::string why = rig.open(W, H);
    if (!why.empty()) {
        out << "skip " << why;
        return {};
    }
    const std::vector<u8> pixels = rig.render(MakeRenReferenceScene(W, H));
    if (pixels.empty())
        return "no frame";
    out << HashRgb(pixels) << ' ' << LlvmpipeThreads();
    return {};
}

TEST(GlReferenceSceneThreads, SameBytesWithOneThreeAndTheDefaultThreads)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The children run this test again from the top: they find the folder through the variable.
    const char* known = std::getenv("ZAMTA_REFERENCE_SCENE_DIR");
    std::string folder;
    if (known != nullptr) {
        folder = known;
    } else {
        std::random_device random;
        std::ostringstream name;
        name << "zamta-reference-scene-" << std::hex << random() << random();
        folder = (std::filesystem::temp_directory_path() / name.str()).string();
        std::filesystem::create_directories(folder);
        setenv("ZAMTA_REFERENCE_SCENE_DIR", folder.c_str(), 1);
    }
    ZAMTA_RUN_IN_CHILD([&] { return RenderInChild("1", folder + "/1"); });
    ZAMTA_RUN_IN_CHILD([&] { return RenderInChild("3", folder + "/3"); });
    ZAMTA_RUN_IN_CHILD([&] { return RenderInChild(nullptr, folder + "/default"); });
    unsetenv("ZAMTA_REFERENCE_SCENE_DIR");
    auto read = [&](const char* name) {
        std::ifstream in(folder + "/" + name);
        std::string first, second;
        in >> first >> second;
        return std::make_pair(first, second);
    };
    const auto one = read("1"), three = read("3"), fallback = read("default");
    std::filesystem::remove_all(folder);
    if (one.first == "skip")
        ZAMTA_SKIP_WITHOUT_PEER("no headless OpenGL (EGL on llvmpipe)");
    EXPECT_EQ(one.second, "1");
    EXPECT_EQ(three.second, "3");
    EXPECT_FALSE(one.first.empty());
    EXPECT_EQ(one.first, three.first);
    EXPECT_EQ(one.first, fallback.first);
}

}  // namespace
