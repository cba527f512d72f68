// The platform's windows for a dialog scene: a recording desktop whose windows the scene's window
// manager makes, over an 800 x 600 frame, and the classes of the windows made.
#pragma once

#include "../../GuiWindow/test/RecordingRasterPainter.h"
#include "DialogScene.h"
#include "RecordingNativeDesktop.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiWindow.h"

#include <string>

class NativeDialogDesktop
{
public:
    explicit NativeDialogDesktop(DialogScene& scene) : scene_(scene)
    {
        ui.setRunMode(RunModeOperating);
        frame_ = ui.newUiWindow();
        frame_->setUiWindowType(UiWindowTypeTopLevelWindow);
        frame_->setClientSize(800, 600);
        frame_->setRunMode(RunModeOperating);
        scene_.managerSetup()->setFrameWindow(frame_);
        scene_.managerSetup()->setViewportWindow(&scene_.viewport);
        scene_.managerSetup()->setPlatformWindowMakers(&ui, &NewRecordingPainter);
        desktop.take();
    }
    ~NativeDialogDesktop()
    {
        scene_.managerSetup()->setPlatformWindowMakers(nullptr, nullptr);
        scene_.managerSetup()->setFrameWindow(nullptr);
        scene_.managerSetup()->setViewportWindow(nullptr);
        frame_->releaseUiWindow();
    }
    NativeDialogDesktop(const NativeDialogDesktop&) = delete;
    NativeDialogDesktop& operator=(const NativeDialogDesktop&) = delete;

    // The classes of the windows the desktop made since the last look, in order.
    std::string made()
    {
        std::string classes;
        for (const std::string& line : desktop.take())
            if (line.rfind("create ", 0) == 0)
                classes += (classes.empty() ? "" : " ") + line.substr(line.find(' ', 7) + 1);
        return classes;
    }

    RecordingDesktop desktop;
    MyWin32UiManager ui{&desktop};

private:
    DialogScene& scene_;
    Win32UiWindow* frame_ = nullptr;
};
