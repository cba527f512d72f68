// The inert tooltip service: every operation accepted in every run mode, nothing shown.
#include "Fid/Fid.h"
#include "Tooltip/NativeWindowTooltipManager.h"

#include <gtest/gtest.h>

namespace {

TEST(NativeWindowTooltipManager, InertInEveryRunMode)
{
    FidEnableFidsInThread();
    PoxNativeWindowTooltipManager* manager = NewNativeWindowTooltipManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->runMode(), RunModeReboot);
    PixNativeWindowTooltips* tips = manager->nativeWindowTooltips();
    int window = 0;
    for (RunMode mode : {RunModeReboot, RunModeOperating}) {
        if (mode != manager->runMode()) {
            EXPECT_EQ(manager->setRunMode(mode), RunModeReboot);
        }
        tips->addTool(&window, 7, nullptr);
        tips->relayEvent(&window, 0x200, 1, 2, 30, 40, 7, nullptr, 12.5);
        tips->relayEvent(nullptr, 0, 0, 0, -1, -1, -1, nullptr, -1.0);
        tips->hideTooltips();
        tips->removeTools();
        EXPECT_EQ(tips->numShownTooltips(), 0);
    }
    // Any other mode from Operating goes back to Reboot; the same mode changes nothing.
    EXPECT_EQ(manager->setRunMode(RunModeFrozen), RunModeOperating);
    EXPECT_EQ(manager->runMode(), RunModeReboot);
    EXPECT_EQ(manager->setRunMode(RunModeReboot), RunModeReboot);
    EXPECT_EQ(manager->runMode(), RunModeReboot);
    EXPECT_EQ(manager->setRunMode(RunModeFrozen), RunModeReboot);
    EXPECT_EQ(manager->runMode(), RunModeOperating);
    manager->setUser(&window);
    manager->setEnvironment(&window);
    manager->deleteMe();
}

}  // namespace
