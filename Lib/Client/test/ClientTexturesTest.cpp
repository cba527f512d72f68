// The client's texture services hand the client window's render system to what draws through it:
// the skin factory's new skins get its vertex buffers, and the light manager writes its lights to
// its view; both let go of it when it stops.
#include "Client/ClientTextures.h"

#include "Ren/LightManager1.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"

#include "RecordingRenderSystem.h"

#include <gtest/gtest.h>

namespace {

struct Sun final : PixSunLightProvider
{
    Sun()
    {
        light.enabled = true;
        light.ambient = 0xFF808080;
        light.diffuse = 0xFF404040;
    }
    const LightDesc* sunLight() override { return &light; }
    LightDesc light;
};

class ClientTexturesTest : public ::testing::Test
{
protected:
    ClientTexturesTest()
    {
        env = render.henv->environment();
        textures.start(env, nullptr, nullptr, u".");
        skins = NewImpSkuteAggregateSkinFactory(nullptr, nullptr, env);
        lights = NewLightManager1();
        lights->setRunMode(RunModeOperating);
        lights->lightManager()->setSunLight(&sun);
    }
    ~ClientTexturesTest() override
    {
        textures.setSkinFactory(nullptr);
        textures.setLightManager(nullptr);
        textures.stop();
        lights->setRunMode(RunModeFrozen);
        lights->deleteMe();
        skins->setRunMode(RunModeFrozen);
        skins->deleteMe();
    }
    // The vertex-buffer factory of a skin the factory makes now.
    PixRenVbufFactory* newSkinsBuffers()
    {
        ImpSkuteAggregateSkin* skin = skins->newAggregateSkin();
        PixRenVbufFactory* buffers = skin->vbufFactory();
        skin->deleteMe();
        return buffers;
    }
    // Whether the sun reached the render system's light 0 in a frame's light update.
    bool sunLit()
    {
        render.core.lights[0] = LightDesc();
        const Triple camera(0, 0, 0);
        lights->lightManager()->updateLights(1, 0, &camera);
        return render.core.lights[0].enabled && render.core.lights[0].ambient == 0xFF808080;
    }

    RecordingRenderSystem render;
    PixEnvironment* env = nullptr;
    ClientTextures textures;
    ImpSkuteAggregateSkinFactory* skins = nullptr;
    PoxLightManager* lights = nullptr;
    Sun sun;
};

TEST_F(ClientTexturesTest, SkinsAndLightsDrawThroughTheRenderSystemWhileItIsUp)
{
    textures.setSkinFactory(skins);
    textures.setLightManager(lights);
    // Before the client window has its render system: no vertex buffers, no light sink.
    EXPECT_EQ(newSkinsBuffers(), nullptr);
    EXPECT_FALSE(sunLit());

    textures.renderSystemStarted(render.system);
    EXPECT_EQ(newSkinsBuffers(), render.system->vbufFactory());
    EXPECT_NE(newSkinsBuffers(), nullptr);
    EXPECT_TRUE(sunLit());

    textures.renderSystemStopping();
    EXPECT_EQ(newSkinsBuffers(), nullptr);
    EXPECT_FALSE(sunLit());
}

TEST_F(ClientTexturesTest, AFactoryOrManagerGivenWhileTheRenderSystemIsUpGetsItAtOnceAndAForgottenOneLetsGo)
{
    textures.renderSystemStarted(render.system);
    textures.setSkinFactory(skins);
    textures.setLightManager(lights);
    EXPECT_EQ(newSkinsBuffers(), render.system->vbufFactory());
    EXPECT_TRUE(sunLit());

    textures.setSkinFactory(nullptr);
    textures.setLightManager(nullptr);
    EXPECT_EQ(newSkinsBuffers(), nullptr);
    EXPECT_FALSE(sunLit());
    textures.renderSystemStopping();
}

}  // namespace
