// The frames-and-steps window: a borderless standard GUI window of 70 x 41 pixels at (300, 10)
// over "Client/fps.png" (with "Client/fps_multiply.png" multiplied over it) that shows the frame
// rate and the step rate in two white text elements. Hidden until the tracker shows it.
#pragma once

#include "Client/DisplayAndStepTracker.h"

class PiGuiElementText;
class PiGuiWindow;
class PiGuiWindowManager;
class PiGuiWindowStandard;

class ClientRateWindow final : public PixRateWindow
{
public:
    explicit ClientRateWindow(PiGuiWindowManager* manager);
    ~ClientRateWindow();
    ClientRateWindow(const ClientRateWindow&) = delete;
    ClientRateWindow& operator=(const ClientRateWindow&) = delete;

    void setFrameRateText(const WChar* text) override;
    void setStepRateText(const WChar* text) override;
    void redraw() override;
    void setVisible(bool visible) override;

    PiGuiWindow* window();

private:
    PiGuiWindowStandard* standard_ = nullptr;
    PiGuiElementText* frameText_ = nullptr;
    PiGuiElementText* stepText_ = nullptr;
};
