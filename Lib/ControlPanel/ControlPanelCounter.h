// A small borderless GUI window that shows one number over a background picture: a count with
// three digits, or a time as minutes and seconds, or a short status text in its place. The number
// turns red below the warning threshold.
#pragma once

#include "ControlPanel/ControlPanelWindow.h"

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

#include <string>

class PiGuiElementText;
class PiGuiWindow;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PixEnvironment;

// The text element's id.
constexpr const WChar* ControlPanelCounterTextId = u"cntrText";
constexpr int ControlPanelCounterRed = 0xFF0000;
constexpr int ControlPanelCounterBlack = 0x000000;

class ControlPanelCounter final : private ControlPanelWindowOwner
{
public:
    ControlPanelCounter() = default;
    ~ControlPanelCounter();
    ControlPanelCounter(const ControlPanelCounter&) = delete;
    ControlPanelCounter& operator=(const ControlPanelCounter&) = delete;

    // Operating builds the window; any other mode releases it.
    using ControlPanelWindowOwner::runMode;
    using ControlPanelWindowOwner::setRunMode;
    // Clears every setting.
    void resetState();

    // Takes the environment's GUI window manager.
    void setEnvironment(PixEnvironment* environment);
    void setGuiWindowManager(PiGuiWindowManager* manager) { manager_ = manager; }
    void setWarningThreshold(u32 threshold) { threshold_ = threshold; }
    void setTimeFormat(bool timeFormat) { timeFormat_ = timeFormat; }
    void setBackground(const WChar* imageFile, int width, int height, int textLine);
    void setWindowName(const WChar* name) { windowName_ = name != nullptr ? name : u""; }
    void setPosition(int x, int y);
    void setTitleText(const WChar* text);
    void setValue(u32 value);
    void setStatusText(const WChar* text);

    // What the window shows and in which colour.
    std::u16string shownText() const;
    int shownColour() const;
    PiGuiWindow* window();
    u32 value() const { return value_; }

private:
    void buildWindow() override;
    void releaseWindow() override;
    void showText();

    std::u16string background_;
    int backgroundWidth_ = 0;
    int backgroundHeight_ = 0;
    int textLine_ = 0;
    u32 value_ = 0;
    bool timeFormat_ = false;
    u32 threshold_ = 0;
    PiGuiWindowManager* manager_ = nullptr;
    PiGuiWindowStandard* standard_ = nullptr;
    std::u16string windowName_;
    std::u16string title_;
    int x_ = 0;
    int y_ = 0;
    PiGuiElementText* text_ = nullptr;
    std::u16string status_;
};
