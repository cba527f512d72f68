// The user camera panel's window over the GUI window manager: an external window whose clickable
// text elements the camera manager lays out; left clicks and close requests go to the panel's user.
// Should the manager delete the window first (at its own end), the panel does nothing from then on.
#include "Camera/PixCameraPanelWindow.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "ZamtaCore/RunMode.h"

#include <vector>

namespace {

class GuiWindowCameraPanel final : public PixCameraPanelWindow, public PiGuiWindowUser, public PixGuiWindowDeleteUser
{
public:
    explicit GuiWindowCameraPanel(PiGuiWindowExternal* window) : window_(window)
    {
        window_->guiWindowAdvancedAttributes()->addGuiWindowDeleteUser(this);
    }

    // --- PixCameraPanelWindow ---
    void setTitleBar(bool on) override
    {
        if (window_ != nullptr)
            basic()->setTitleBar(on);
    }
    void setTitleBarText(const WChar* text) override
    {
        if (window_ != nullptr)
            basic()->setTitleBarText(text);
    }
    void setWidth(int width) override
    {
        if (window_ != nullptr)
            basic()->setWidth(width);
    }
    void setHeight(int height) override
    {
        if (window_ != nullptr)
            basic()->setHeight(height);
    }
    int width() override { return window_ != nullptr ? basic()->width() : 0; }
    int height() override { return window_ != nullptr ? basic()->height() : 0; }
    void setGuiWindowStyle(int style) override
    {
        if (window_ != nullptr)
            basic()->setGuiWindowStyle(style);
    }
    void setGuiWindowBackgroundColor(u32 rgb) override
    {
        if (window_ != nullptr)
            basic()->setGuiWindowBackgroundColor(rgb);
    }
    void recalculateLayout() override
    {
        if (window_ != nullptr)
            basic()->recalculateLayout();
    }
    int addTextElement(const WChar* elementId, int x, int y, int width, int height, int pointSize, bool antiAlias,
                       const WChar* text) override
    {
        if (window_ == nullptr)
            return -1;
        PiGuiElementConstructor* maker = window_->myGuiWindow()->guiElementConstructor();
        PiGuiElementText* element = maker != nullptr ? maker->createNewTextElement() : nullptr;
        if (element == nullptr)
            return -1;
        PiGuiElementFontAttributes* font = element->guiElementFontAttributes();
        font->setFontPointSize(pointSize);
        font->setFontUseAntiAliasStrings(antiAlias);
        PiGuiElementBasicAttributes* attributes = element->guiElementBasicAttributes();
        attributes->setElementId(elementId);
        attributes->setPosition(x, y);
        attributes->setWidth(width);
        attributes->setHeight(height);
        element->setInteractable(true);
        element->setTextValue(text);
        element->setRunMode(RunModeOperating);
        elements_.push_back(element);
        return static_cast<int>(elements_.size()) - 1;
    }
    void setElementFontColor(int element, u32 rgb) override
    {
        if (window_ == nullptr || element < 0 || element >= static_cast<int>(elements_.size()))
            return;
        elements_[element]->guiElementFontAttributes()->setFontColor(static_cast<int>(rgb));
        elements_[element]->guiElementBasicAttributes()->redraw();
    }
    void setPanelUser(PixCameraPanelUser* user) override
    {
        user_ = user;
        if (window_ != nullptr)
            window_->guiWindowAdvancedAttributes()->setGuiWindowUser(user != nullptr ? this : nullptr);
    }
    // The first redraw also shows the window.
    void redrawGuiWindow() override
    {
        if (window_ == nullptr)
            return;
        basic()->redrawGuiWindow();
        if (window_->guiWindowExternalRunMode() != 3)
            window_->setGuiWindowExternalRunMode(3);
    }
    void deleteWindow() override
    {
        user_ = nullptr;
        if (PiGuiWindowExternal* window = window_) {
            window_ = nullptr;
            window->guiWindowAdvancedAttributes()->removeGuiWindowDeleteUser(this);
            window->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
            window->releaseGuiWindowExternal();
        }
        delete this;
    }

    // --- PixGuiWindowDeleteUser ---
    void onGuiWindowDeleted(PiGuiWindow*) override
    {
        window_ = nullptr;
        elements_.clear();
    }

    // --- PiGuiWindowUser ---
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* elementName, PiGuiWindow*) override
    {
        if (user_ != nullptr)
            user_->onPanelLeftClick(elementName);
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override
    {
        if (user_ != nullptr)
            user_->onPanelRequestDestroy();
    }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

private:
    ~GuiWindowCameraPanel() = default;
    PiGuiWindowBasicAttributes* basic() { return window_->guiWindowBasicAttributes(); }

    PiGuiWindowExternal* window_;
    PixCameraPanelUser* user_ = nullptr;
    std::vector<PiGuiElementText*> elements_;
};

PixCameraPanelWindow* NewCameraPanelWindow(PiGuiWindowManager* manager)
{
    PiGuiWindowExternal* window = manager->createNewGuiWindowExternal();
    return window != nullptr ? new GuiWindowCameraPanel(window) : nullptr;
}

[[maybe_unused]] const bool Registered = [] {
    CameraSetPanelWindowMaker(&NewCameraPanelWindow);
    return true;
}();

}  // namespace
