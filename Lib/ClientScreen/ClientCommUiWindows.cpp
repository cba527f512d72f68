#include "ClientScreen/ClientCommUiWindows.h"

#include "CallClient/PixCommUiDisplay.h"
#include "ClientScreen/ClientPluginWindows.h"
#include "ControlPanel/ControlPanelPluginWindow.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Label/PixLabelHelperTagManager.h"
#include "UiWin32/Win32UiFlashMovieControl.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kFirstX = 40;
constexpr int kFirstY = 40;
constexpr int kStep = 24;
constexpr int kPlaces = 8;

}  // namespace

class ClientCommUiWindows::Window final : public PixCommUiFlashWindow, public PixControlPanelPluginWindowUser
{
public:
    Window(ClientCommUiWindows* owner, PixUiFlashMovieUser* user)
        : owner_(owner), user_(user), env_(owner->plugins_->environment())
    {
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool open(const WChar* name, const WChar* url, int place)
    {
        ControlPanelPluginPlacement placement;
        placement.x = kFirstX + kStep * place;
        placement.y = kFirstY + kStep * place;
        placement.width = CommUiDisplayDefaultWidth;
        placement.height = CommUiDisplayDefaultHeightSmall;
        window_ = owner_->plugins_->createPluginWindow(0, url, this, placement, name);
        if (window_ == nullptr)
            return false;
        ClientPluginWindows::setKeepInViewport(window_, true);
        return true;
    }

    // The plug-in windows go: the window closes, the face stays.
    void lose()
    {
        closeWindow();
        owner_ = nullptr;
    }

    // --- PixCommUiFlashWindow --------------------------------------------------------------------
    void setFlashVariable(const WChar* key, const WChar* value) override
    {
        if (PixUiFlashMovie* movie = ClientPluginWindows::movieOf(window_))
            movie->setFlashVariable(key, value != nullptr ? value : u"");
    }
    void setWindowVisible(bool visible) override
    {
        if (window_ != nullptr)
            ClientPluginWindows::setWindowShown(window_, visible);
    }
    // Centred 30 pixels below the window.
    void showHelperTag(const WChar* text) override
    {
        PixLabelHelperTagManager* tags = env_ != nullptr ? GetLabelHelperTagManager(env_) : nullptr;
        if (tags == nullptr)
            return;
        if (tag_ >= 0)
            tags->removeHelperTag(tag_, true);
        tag_ = -1;
        if (text == nullptr || window_ == nullptr)
            return;
        tag_ = tags->addHelperTag(text);
        const std::vector<int> at = ClientPluginWindows::placementOf(window_);
        if (tag_ >= 0 && at.size() == 4)
            tags->placeHelperTag(tag_, static_cast<float>(at[0] + at[2] / 2), static_cast<float>(at[1] + at[3] + 30));
    }
    void release() override
    {
        closeWindow();
        if (owner_ != nullptr) {
            auto& all = owner_->windows_;
            all.erase(std::remove(all.begin(), all.end(), this), all.end());
        }
        delete this;
    }

    // --- PixControlPanelPluginWindowUser: the user, called inside its own domain, may release
    // this window inside either call ---
    void onWindowCall(const WChar* name, const WChar* argument) override
    {
        PixUiFlashMovieUser* user = user_;
        const std::u16string command = name != nullptr ? name : u"";
        const std::u16string args = argument != nullptr ? argument : u"";
        FidGuardedCall(user, [&] { user->onFlashMessage(command, args); });
    }
    void onWindowClosed() override
    {
        PixUiFlashMovieUser* user = user_;
        FidGuardedCall(user, [&] { user->closeWindow(u""); });
    }

    PixUiFlashMovie* movie() const { return ClientPluginWindows::movieOf(window_); }

private:
    ~Window() = default;

    // The tag and the plug-in window go.
    void closeWindow()
    {
        showHelperTag(nullptr);
        if (window_ != nullptr)
            window_->deleteWindow();
        window_ = nullptr;
    }

    ClientCommUiWindows* owner_;
    PixUiFlashMovieUser* user_;
    PixControlPanelPluginWindow* window_ = nullptr;
    PixEnvironment* env_;
    int tag_ = -1;
};

ClientCommUiWindows::ClientCommUiWindows(ClientPluginWindows* windows) : plugins_(windows) {}

ClientCommUiWindows::~ClientCommUiWindows()
{
    for (Window* window : windows_)
        window->lose();
    windows_.clear();
}

PixCommUiFlashWindow* ClientCommUiWindows::newFlashWindow(const WChar* windowName, const WChar* url,
                                                          PixUiFlashMovieUser* user)
{
    if (plugins_ == nullptr || user == nullptr || url == nullptr || url[0] == 0)
        return nullptr;
    // Kept here, not in the heap of the object whose code asks.
    FidSystemScope system;
    auto* window = new Window(this, user);
    if (!window->open(windowName, url, made_ % kPlaces)) {
        window->release();
        return nullptr;
    }
    ++made_;
    windows_.push_back(window);
    return window;
}

PixUiFlashMovie* ClientCommUiWindows::movieOf(int n) const
{
    return n >= 0 && n < windowCount() ? windows_[static_cast<size_t>(n)]->movie() : nullptr;
}
