// A trail of footprint decals painted over a flat ground quad and drawn on Mesa's llvmpipe through
// the render system's vertex buffers and a material read from an in-memory file system, against a
// golden picture.
#include "Decal/DecalManager.h"
#include "Decal/DecalPainter.h"

#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Tex/TexAssetManager.h"

#include "DdsTestImage.h"
#include "Env/PoxHashingEnvironment.h"
#include "GoldenImage.h"
#include "MemFs/MemFileSystem.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 160;
constexpr int H = 120;

// A 4 x 4 print: opaque where the sole and heel are, clear around them.
std::string PrintOpacity()
{
    // Alpha 0 = 255, alpha 1 = 0; three bits a texel, row by row: 0 is opaque, 1 clear.
    const int rows[4][4] = {{1, 0, 0, 1}, {0, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 0, 1}};
    u64 bits = 0;
    for (int t = 0; t < 16; ++t)
        bits |= static_cast<u64>(rows[t / 4][t % 4]) << (3 * t);
    std::string block = {'\xFF', '\x00'};
    for (int i = 0; i < 6; ++i)
        block += static_cast<char>((bits >> (8 * i)) & 0xFF);
    return block;
}

// The print's texel: 565 (8, 8, 2) with the top bits repeated into the low ones.
constexpr u8 PrintColour[3] = {66, 32, 16};

// Pixels within 3 of `rgb` per channel.
int PixelsOfColour(const std::vector<u8>& rgba, const u8* rgb)
{
    int count = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        if (std::abs(rgba[i] - rgb[0]) <= 3 && std::abs(rgba[i + 1] - rgb[1]) <= 3 && std::abs(rgba[i + 2] - rgb[2]) <= 3)
            ++count;
    return count;
}

class DecalGl : public ::testing::Test
{
protected:
    // Draws the ground and the trail; `lodCamera` picks the level the painter draws with.
    std::vector<u8> drawTrail(const Triple& lodCamera)
    {
        RenReferenceRig gl;
        why = gl.open(W, H);
        if (!why.empty())
            return {};
        RenderSystem* system = gl.system();
        PixRenSceneContext* scene = system->newImmediateRenderer();
        PoxHashingEnvironment* henv = NewHashingEnvironment();
        PoxScriptLuaEngine1* engine = NewScriptLuaEngine1();
        engine->setEnvironment(henv->environment());
        engine->setRunMode(RunModeOperating);
        VirtualQueue vq;
        MemFileSystem fs;
        // Dark brown colour blocks (565: 0x4102, widened by S3TC to PrintColour) and the print's
        // opacity.
        const std::string brown = {'\x02', '\x41', '\x02', '\x41', 0, 0, 0, 0};
        fs.putFile(u"/Resources/decal/print.dds", DdsTestImage(4, 4, "DXT1", 1, brown));
        fs.putFile(u"/Resources/decal/print_a.dds", DdsTestImage(4, 4, "DXA5", 1, PrintOpacity()));
        PixRenTextureFactory* textures = gl.control()->renderCore()->textureFactory();
        PoxTexAssetManager* tex = NewTexAssetManager();
        tex->setEventQueue(vq.queue());
        tex->setTextureFactory(textures);
        tex->setEnvironment(henv->environment());
        tex->setRunMode(RunModeOperating);
        PoxMaterialFactory* materials = NewImpMaterialFactory1();
        materials->setRootPath(u"Resources/");
        materials->setEventQueue(vq.queue());
        materials->setTexAssetManager(tex->manager());
        materials->setRenTextureFactory(textures);
        materials->setFileSystem(&fs);
        materials->start();

        ImpDecalManager* manager = NewImpDecalManager();
        manager->setRenderBufferFactory(system->vbufFactory());
        manager->setMaterialFactory(materials->factory());
        std::vector<u8> picture;
        // Unlit, two-sided and unfogged, written 0 and 1: the script language has no true or false.
        const bool loaded = manager->loadManifest(
            engine->myScriptEngine(),
            "manifest = { avFootPrints = { colormap = 'decal/print', opacitymap = 'decal/print_a', lit = 0,"
            " twosided = 1, fog = 0, budgetPerBlock = 8 } }",
            StringId(u"decal/manifest.zs"));
        ImpDecalPainter* painter = manager->getPainter(StringId(u"avFootPrints"));
        materials->step();
        if (loaded && painter->material() != nullptr && painter->material()->isLoaded()) {
            // Ten prints walking away from the camera: the ring of eight wraps and the two
            // oldest left fade.
            for (int i = 0; i < 10; ++i) {
                DecalRecord print;
                print.position = Triple(i % 2 == 0 ? 0.25 : 0.75, -1.49, -3.0 - 0.9 * i);
                print.normal = Triple(0, 1, 0);
                print.direction = Triple(0, 0, -1);
                print.size = 0.6;
                print.frame = static_cast<u32>(i % 2);
                painter->paintDecal(print);
            }
            if (PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x203040)) {
                r->setLightingMode(0);
                r->setDrawMode(RenDrawModeOpaque);
                r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
                r->setColor(0xB0A080);
                r->drawQuad(Triple(-3, -1.5, -2), Triple(3, -1.5, -2), Triple(3, -1.5, -14), Triple(-3, -1.5, -14));
                manager->drawPainters(r, lodCamera);
                scene->endScene();
                system->endFrame();
                picture = gl.readWindow();
            }
        }
        manager->deleteMe();
        materials->factory()->destroy();
        tex->deleteMe();
        engine->deleteMe();
        henv->deleteMe();
        scene->deleteMe();
        RenFlushReleasedBuffers();
        return picture;
    }

    std::string why;
};

TEST_F(DecalGl, FootprintTrailOnTheGround)
{
    const std::vector<u8> near = drawTrail(Triple(0, 0, 0));
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(near.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(near, W, H, "/tmp/decal-trail.png");
    EXPECT_EQ(near, drawTrail(Triple(0, 0, 0)));
    // The unlit material draws the opaque middles of the newest prints in the texture's colour
    // times their white vertices.
    EXPECT_GE(PixelsOfColour(near, PrintColour), 20);
    const std::string golden = CompareWithGolden(near, W, H, "decal-trail");
    EXPECT_TRUE(golden.empty()) << golden;

    // Seen from 85 units the block is drawn at level 1: every second print only.
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update == nullptr || std::string(update) != "1") {
        const std::vector<u8> far = drawTrail(Triple(0, 0, 60));
        ASSERT_EQ(far.size(), near.size());
        EXPECT_FALSE(CompareWithGolden(far, W, H, "decal-trail").empty());
    }
}

} // namespace
