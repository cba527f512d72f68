// The user camera panel's window over the GUI window manager: an external window whose clickable
// text elements the camera manager lays out; left clicks and close requests go to the panel's user.
#include "Camera/PixCameraPanelWindow.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "ZamtaCore/RunMode.h"

#include <vector>

namespace {

class GuiWindowCameraPanel final : public PixCameraPanelWindow, public PiGuiWindowUser
{
public:
    explicit GuiWindowCameraPanel(PiGuiWindowExternal* window) : window_(window) {}

    // --- PixCameraPanelWindow ---
    void setTitleBar(bool on) override { basic()->setTitleBar(on); }
    void setTitleBarText(const WChar* text) override { basic()->setTitleBarText(text); }
    void setWidth(int width) override { basic()->setWidth(width); }
    void setHeight(int height) override { basic()->setHeight(height); }
    int width() override { return basic()->width(); }
    int height() override { return basic()->height(); }
    void setGuiWindowStyle(int style) override { basic()->setGuiWindowStyle(style); }
    void setGuiWindowBackgroundColor(u32 rgb) override { basic()->setGuiWindowBackgroundColor(rgb); }
    void recalculateLayout() override { basic()->recalculateLayout(); }
    int addTextElement(const WChar* elementId, int x, int y, int width, int height, int pointSize, bool antiAlias,
                       const WChar* text) override
    {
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
        if (element < 0 || element >= static_cast<int>(elements_.size()))
            return;
        elements_[element]->guiElementFontAttributes()->setFontColor(static_cast<int>(rgb));
        elements_[element]->guiElementBasicAttributes()->redraw();
    }
    void setPanelUser(PixCameraPanelUser* user) override
    {
        user_ = user;
        window_->guiWindowAdvancedAttributes()->setGuiWindowUser(user != nullptr ? this : nullptr);
    }
    // The first redraw also shows the window.
    void redrawGuiWindow() override
    {
        basic()->redrawGuiWindow();
        if (window_->guiWindowExternalRunMode() != 3)
            window_->setGuiWindowExternalRunMode(3);
    }
    void deleteWindow() override
    {
        user_ = nullptr;
        window_->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        window_->releaseGuiWindowExternal();
        delete this;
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
