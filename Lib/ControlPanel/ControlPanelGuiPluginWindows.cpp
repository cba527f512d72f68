#include "ControlPanel/ControlPanelGuiPluginWindows.h"

#include "Fid/Fid.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

class PluginWindow final : public PixControlPanelPluginWindow,
                           private PiGuiWindowPluginUser,
                           private GuiWindowUserIgnoringAll
{
public:
    PluginWindow(PixGuiWindowPlugin* window, PixControlPanelPluginWindowUser* user) : window_(window), user_(user)
    {
        window_->setGuiWindowPluginUser(this);
        window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
    }
    PluginWindow(const PluginWindow&) = delete;
    PluginWindow& operator=(const PluginWindow&) = delete;

    PixGuiWindowPlugin* plugin() const { return window_; }

    // --- PixControlPanelPluginWindow --------------------------------------------------------
    void sendToMovie(const WChar* query) override
    {
        if (window_ == nullptr || query == nullptr)
            return;
        PoxHttpQuery pairs;
        pairs.setCaseSensitive(true);
        pairs.setQueryString(query);
        FidSystemScope system;
        window_->setFlashVariables(&pairs);
    }
    void deleteWindow() override
    {
        if (alive_ != nullptr)
            *alive_ = false;
        PixGuiWindowPlugin* window = window_;
        window_ = nullptr;
        if (window != nullptr) {
            FidSystemScope system;
            window->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
            window->setGuiWindowPluginUser(nullptr);
            window->close();
        }
        delete this;
    }

private:
    ~PluginWindow() = default;

    // --- PiGuiWindowPluginUser --------------------------------------------------------------
    void onGuiWindowPluginCommand(PixGuiWindowPlugin*, const StringId& command, PoxHttpQuery* query) override
    {
        if (user_ == nullptr)
            return;
        const WChar* args = query != nullptr ? query->queryString() : nullptr;
        user_->onWindowCall(command.isNull() ? u"" : command.chars(), args != nullptr ? args : u"");
    }
    // The user is told and deletes the window (then it closes); a user that keeps it keeps it open.
    bool onGuiWindowPluginClose(PixGuiWindowPlugin*, const StringId&) override
    {
        if (user_ == nullptr)
            return true;
        bool alive = true;
        alive_ = &alive;
        user_->onWindowClosed();
        if (!alive)
            return true;
        alive_ = nullptr;
        return false;
    }

    // --- PiGuiWindowUser: the window's end --------------------------------------------------
    void onGuiWindowDestroyed(PiGuiWindow*) override { window_ = nullptr; }

    PixGuiWindowPlugin* window_;
    PixControlPanelPluginWindowUser* user_;
    // Set while the user is told of the close: cleared when the user deletes the window.
    bool* alive_ = nullptr;
};

}  // namespace

PixControlPanelPluginWindow* ControlPanelGuiPluginWindows::createPluginWindow(
    int, const WChar* url, PixControlPanelPluginWindowUser* user, const ControlPanelPluginPlacement& placement,
    const WChar* name)
{
    if (manager_ == nullptr || url == nullptr || url[0] == 0)
        return nullptr;
    // The window belongs to no object's domain.
    FidSystemScope system;
    PixGuiWindowPlugin* window = manager_->createNewGuiWindowPlugin();
    if (window == nullptr)
        return nullptr;
    auto* made = ZAMTA_NEW_TAG("ControlPanelPluginWindow", SystemNew, false) PluginWindow(window, user);
    window->setWidth(placement.width);
    window->setHeight(placement.height);
    window->setPosition(placement.x, placement.y);
    if (name != nullptr && name[0] != 0)
        manager_->addGuiWindowName(name, window->myGuiWindow());
    window->setPluginName(StringId(url));
    window->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(true);
    return made;
}

PixGuiWindowPlugin* ControlPanelGuiPluginWindows::pluginOf(PixControlPanelPluginWindow* window)
{
    return window != nullptr ? static_cast<PluginWindow*>(window)->plugin() : nullptr;
}
