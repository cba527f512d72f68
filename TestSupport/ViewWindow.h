// The view window of the 2-D tests: a top-level window with a fixed client size.
#pragma once

#include "Ui/PiUiWindow.h"

class ViewWindow final : public PiUiWindow
{
public:
    ViewWindow(int width, int height) : width_(width), height_(height) {}
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return width_; }
    int clientHeight() override { return height_; }

private:
    int width_;
    int height_;
};
