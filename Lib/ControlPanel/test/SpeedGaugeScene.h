// The speed gauge on a real GUI window manager, set up as the client sets it up (582, 445,
// 128 x 100, fading for 8 s after 7 s) and operating, its scale images small solid squares; the
// gauge's window, an element's place on it, steps and the drawn page.
#pragma once

#include "ControlPanel/SpeedControlPanelManager.h"

#include "../../AdaPages/test/DialogScene.h"
#include "GuiElement/GuiElementPicture1.h"
#include "ProjectFonts.h"

#include <string>
#include <vector>

struct SpeedGaugeScene
{
    SpeedGaugeScene()
    {
        // The labels are drawn with the project's fonts.
        UseProjectFonts();
        SetGraAssetManager(scene.env(), scene.assets.assets());
        for (const char* name : {"top", "bottom", "middle", "tick", "arrow", "arrow_end"}) {
            const std::string file = std::string("/resources/ControlPanel/in_display_") + name + ".png";
            scene.assets.fs.putFile(std::u16string(file.begin(), file.end()), SolidPng(5, 5, 0x10, 0x20, 0x30));
        }
        gauge.setEnvironment(scene.env());
        gauge.setWindowGeometry(582, 445, 128, 100);
        gauge.setFadeDuration(8.0);
        gauge.setFadeDelay(7.0);
        gauge.setRunMode(RunModeOperating);
    }
    ~SpeedGaugeScene() { gauge.setRunMode(RunModeFrozen); }
    SpeedGaugeScene(const SpeedGaugeScene&) = delete;
    SpeedGaugeScene& operator=(const SpeedGaugeScene&) = delete;
    PiGuiWindow* window() { return gauge.standardWindow()->myGuiWindow(); }
    std::vector<int> rect(PiGuiElementPicture* p)
    {
        return DialogScene::rectOf(window(), p->guiElementUiWidgitAttributes());
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            gauge.stepSpeedGauge();
    }
    // The whole window as drawn.
    std::vector<u8> page()
    {
        int width = 128, height = 100;
        std::vector<u8> rgba = DialogScene::page(window(), width, height);
        EXPECT_EQ(128, width);
        EXPECT_EQ(100, height);
        return rgba;
    }

    DialogScene scene;
    SpeedControlPanelManager1 gauge;
};
