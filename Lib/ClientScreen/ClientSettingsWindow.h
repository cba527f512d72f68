// The "Settings Manager" window: one button per screen resolution of the viewport's monitor (at
// least 800 x 600), the renderer buttons, a message line and Close. A resolution is refused when
// it exceeds the desktop, or reaches its width or height outside full screen; otherwise the
// viewport takes it. A renderer choice is stored for the next start.
#pragma once

#include "GuiElement/GuiElementButton1.h"
#include "Settings/SettingsManager.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PiGuiElementText;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PiUiWindow;

// What the window changes on the client's screen.
class PixClientSettingsScreen
{
public:
    // The window whose monitor lists the modes.
    virtual PiUiWindow* settingsViewport() = 0;
    // 0 default, 1 OpenGL, 2 Direct3D.
    virtual int rendererChoice() = 0;
    virtual void setRendererChoice(int choice) = 0;
    virtual void resizeClientArea(int width, int height) = 0;

protected:
    ~PixClientSettingsScreen() = default;
};

constexpr u32 ClientSettingsWindowColour = 0x77CCDD;
constexpr u32 ClientSettingsButtonColour = 0x5C868F;
constexpr const WChar* ClientSettingsTooLargeText =
    u"This resolution is higher than your current desktop resolution. Please select a smaller screen size";
constexpr const WChar* ClientSettingsFullscreenOnlyText =
    u"This resolution is only allowed in fullscreen mode for your computer";
constexpr const WChar* ClientSettingsRestartText = u"You must restart the client for changes to take effect";

class ClientSettingsWindow final : public PixSettingsDialog, private PiGuiElementButtonUser
{
public:
    // The store gives the full-screen flag; any service may be null.
    ClientSettingsWindow(PiGuiWindowManager* manager, PixClientSettingsScreen* screen, SettingsManager* settings);
    ~ClientSettingsWindow();
    ClientSettingsWindow(const ClientSettingsWindow&) = delete;
    ClientSettingsWindow& operator=(const ClientSettingsWindow&) = delete;

    // Made at the first showing; hidden, not released, afterwards.
    void showSettingsDialog(bool show) override;

    struct Button
    {
        std::u16string name;
        std::u16string label;
        int width = 0;
        int height = 0;
        int choice = -1;
        PiGuiElementButton* element = nullptr;
        bool highlighted = false;
    };
    const std::vector<Button>& buttons() const { return buttons_; }
    const Button* button(const std::u16string& name) const;
    const std::u16string& message() const { return message_; }
    bool shown() const;
    PiGuiWindowStandard* standard() { return standard_; }
    // As a click on the named button; false when there is none.
    bool press(const std::u16string& name);

private:
    void make();
    void addButton(Button button, int x, int y);
    void onPressed(Button& pressed);
    void setMessage(const std::u16string& text);
    void highlight(Button& button, bool on);

    void onButtonLeftClick(PiGuiElementButton* button) override;
    void onButtonRightClick(PiGuiElementButton*) override {}
    void onButtonDoubleClick(PiGuiElementButton*) override {}
    void onButtonDown(PiGuiElementButton*, PiGuiElementContainer*, int) override {}
    void onButtonUp(PiGuiElementButton*, PiGuiElementContainer*, int) override {}
    void onButtonDrag(PiGuiElementButton*, int, int) override {}

    PiGuiWindowManager* manager_;
    PixClientSettingsScreen* screen_;
    SettingsManager* settings_;
    PiGuiWindowStandard* standard_ = nullptr;
    PiGuiElementText* messageText_ = nullptr;
    std::vector<Button> buttons_;
    std::u16string message_;
};
