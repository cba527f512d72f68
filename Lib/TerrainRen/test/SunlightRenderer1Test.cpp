// The sunlight renderer object on llvmpipe: the file read through the file system, its material
// made by the material factory with a DDS colour map, the sun element drawn where the sun stands
// and the flare elements only once enough of the sun is visible.
#include "TerrainRen/SunlightRenderer1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"

#include "DdsTestImage.h"
#include "MemFileSystem.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "TerrainRenTestDb.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int W = 64, H = 64;

u32 RgbAt(const std::vector<u8>& p, int x, int y)
{
    const u8* q = &p[(static_cast<size_t>(y) * W + x) * 4];
    return static_cast<u32>(q[0]) << 16 | static_cast<u32>(q[1]) << 8 | q[2];
}

// A white 16 x 16 map; a red sun element of half-size 0.2 at the sun and a green flare element of
// half-size 0.1 at the screen centre.
const char* kSunFile =
    "<sunlight><material><colormap>sun/white.dds</colormap><lit>0</lit><twosided>1</twosided></material>"
    "<xslicenum>1</xslicenum><yslicenum>1</yslicenum>"
    "<element><size>0.2</size><slice>0</slice><position>1</position><color>#FF0000</color><sun>1</sun></element>"
    "<element><size>0.1</size><slice>0</slice><position>0</position><color>#00FF00</color><sun>0</sun></element>"
    "</sunlight>";

TEST(SunlightRenderer1Gl, TheSunIsDrawnWhereItStandsAndTheFlareOnceVisible)
{
    RenReferenceRig gl;
    const std::string why = gl.open(W, H);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    RenderSystem* system = gl.system();
    PixRenSceneContext* scene = system->newImmediateRenderer();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    env->setVariable(GetStringId(u"renVbufFactory"), system->vbufFactory());
    {
        MemFileSystem fs;
        const std::string white = {'\xFF', '\xFF', '\xFF', '\xFF', 0, 0, 0, 0};
        fs.putFile(u"/Resources/sun/white.dds", DdsTestImage(16, 16, "DXT1", 1, white));
        fs.putFile(u"/sun.xml", kSunFile);
        TerrainTestTextures textures(system->textureFactory());
        VirtualQueue vq;
        PoxMaterialFactory* materials = NewImpMaterialFactory1();
        materials->setRootPath(u"Resources/");
        materials->setEventQueue(vq.queue());
        materials->setTexAssetManager(textures.manager());
        materials->setRenTextureFactory(system->textureFactory());
        materials->setFileSystem(&fs);
        materials->start();
        SetMaterialFactory(materials, env);

        SunlightRenderer1 sun;
        sun.setEnvironment(env);
        sun.setFileSystem(&fs);
        sun.setFileName(GetStringId(u"/sun.xml"));
        sun.setRunMode(RunModeOperating);
        for (int i = 0; i < 20 && !(sun.built() && sun.material() != nullptr && sun.material()->isLoaded()); ++i) {
            vq.advance(0.5);
            materials->step();
        }
        ASSERT_TRUE(sun.built());
        ASSERT_NE(sun.material(), nullptr);
        ASSERT_TRUE(sun.material()->isLoaded());

        // The light travels along +z: the sun straight ahead of the camera looking down -z.
        sun.setSunDirection(0, 0, 1);
        SunlightViewInput view;
        view.eye = Triple(0, 0, 0);
        view.fovDegrees = 60;
        view.nearDistance = 1;
        sun.update(view);
        float x = 1, y = 1;
        EXPECT_TRUE(sun.screenPosition(&x, &y));
        EXPECT_FLOAT_EQ(x, 0);
        EXPECT_FLOAT_EQ(y, 0);
        EXPECT_FLOAT_EQ(sun.tracker().visibility(), 0.1f);

        auto frame = [&](bool sunElements, bool flares) {
            PixRenderer* r = BeginRenReferenceFrame(system, scene, 0x000000);
            std::vector<u8> picture;
            if (r == nullptr)
                return picture;
            if (sunElements)
                sun.drawSunElements(r);
            if (flares)
                sun.drawFlareElements(r);
            scene->endScene();
            system->endFrame();
            picture = gl.readWindow();
            system->present();
            return picture;
        };
        const std::vector<u8> sunFrame = frame(true, false);
        ASSERT_EQ(sunFrame.size(), size_t(W * H * 4));
        EXPECT_EQ(RgbAt(sunFrame, W / 2, H / 2), 0xFF0000u);
        EXPECT_EQ(RgbAt(sunFrame, 1, 1), 0x000000u);
        // The flare shows once the visibility reaches 0.03 and more: 0.1 after one update.
        const std::vector<u8> flareFrame = frame(false, true);
        ASSERT_EQ(flareFrame.size(), size_t(W * H * 4));
        EXPECT_NE(RgbAt(flareFrame, W / 2, H / 2), 0x000000u);
        EXPECT_EQ((RgbAt(flareFrame, W / 2, H / 2) >> 16) & 0xFF, 0u);  // green only
        EXPECT_EQ(RgbAt(flareFrame, 1, 1), 0x000000u);

        // The sun behind the camera: off screen, nothing drawn, the visibility eases down.
        sun.setSunDirection(0, 0, -1);
        sun.update(view);
        EXPECT_FALSE(sun.screenPosition(&x, &y));
        EXPECT_FLOAT_EQ(sun.tracker().visibility(), 0.0f);
        const std::vector<u8> behind = frame(true, true);
        ASSERT_EQ(behind.size(), size_t(W * H * 4));
        EXPECT_EQ(RgbAt(behind, W / 2, H / 2), 0x000000u);

        sun.setRunMode(RunModeFrozen);
        EXPECT_FALSE(sun.built());
        SetMaterialFactory(nullptr, env);
        materials->factory()->destroy();
    }
    scene->deleteMe();
    store->deleteMe();
    RenFlushReleasedBuffers();
}

} // namespace
