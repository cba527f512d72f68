// The manager's start-up: configured with the client's services, operating, published in the
// environment, handing the services to the windows it makes; and its stop.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowStartUp.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "RecordingTextureFactory.h"
#include "TestTextures.h"

#include <gtest/gtest.h>

namespace {

class GuiWindowStartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        services.focusDistributor = &focus;
        services.texAssetManager = textures.manager();
        services.windowScreen = &screen;
        services.eventQueue = textures.vq().queue();
        services.renderer = &renderer;
        services.avatarDoid = 77;
    }
    void TearDown() override { store->deleteMe(); }
    PixEnvironment* env() { return store->environment(); }

    GridFontModule grid;
    RecordingTextureFactory factory;
    TestTextures textures{(FidEnableFidsInThread(), &factory)};
    PoxHashingEnvironment* store = nullptr;
    FakeFocusDistributor focus;
    RecordingGuiWindowScreen screen;
    RecordingGui2dRenderer renderer;
    GuiWindowManagerServices services;
};

TEST_F(GuiWindowStartUp, TheManagerIsPublishedOperatingAndHandsItsServicesToItsWindows)
{
    PoxGuiWindowManager* setup = StartGuiWindowManager(env(), services);
    ASSERT_NE(nullptr, setup);
    PiGuiWindowManager* manager = GetGuiWindowManager(env());
    ASSERT_EQ(setup->guiWindowManager(), manager);
    EXPECT_EQ(3, setup->runMode());
    EXPECT_EQ(env(), manager->environment());
    EXPECT_EQ(&focus, manager->uiFocusDistributor());
    EXPECT_EQ(77u, manager->avatarDoid());
    EXPECT_EQ(textures.vq().queue(), setup->eventQueue());

    // A window made by the published manager is shown on its screen and drawn through its renderer
    // from a texture of its texture manager.
    PiGuiWindowStandard* window = manager->createNewGuiWindowStandard();
    ASSERT_NE(nullptr, window);
    window->guiWindowBasicAttributes()->setWidth(100);
    window->guiWindowBasicAttributes()->setHeight(60);
    window->setGuiWindowStandardRunMode(3);
    manager->render();
    ASSERT_EQ(1u, renderer.quads.size());
    EXPECT_NE(nullptr, renderer.quads[0].texture);
    EXPECT_GE(factory.count("createTexture 128x64 format 5"), 1);
    EXPECT_FALSE(screen.calls.empty());

    StopGuiWindowManager(env(), setup);
    EXPECT_EQ(nullptr, GetGuiWindowManager(env()));
    // The window outlives the manager and no longer reaches it.
    window->releaseGuiWindowStandard();
}

TEST_F(GuiWindowStartUp, NoEnvironmentMakesNothingAndAStopLeavesAnotherPublishedManager)
{
    EXPECT_EQ(nullptr, StartGuiWindowManager(nullptr, services));
    PoxGuiWindowManager* first = StartGuiWindowManager(env(), services);
    PoxGuiWindowManager* second = StartGuiWindowManager(env(), services);
    ASSERT_EQ(second->guiWindowManager(), GetGuiWindowManager(env()));
    StopGuiWindowManager(env(), first);
    EXPECT_EQ(second->guiWindowManager(), GetGuiWindowManager(env()));
    StopGuiWindowManager(env(), second);
    EXPECT_EQ(nullptr, GetGuiWindowManager(env()));
    StopGuiWindowManager(env(), nullptr);
}

}  // namespace
