#include "ClientScreen/ClientPluginWindows.h"

#include "ClientScreen/ClientPictureWindow.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <string>

namespace {

constexpr double RedrawDelay = 1.0 / 30.0;
constexpr double FreeDelay = 0.1;

}  // namespace

class ClientPluginWindows::Window final : public PixControlPanelPluginWindow,
                                          public PixUiFlashMovieUser,
                                          public PiEventHandler
{
public:
    Window(ClientPluginWindows* owner, PixControlPanelPluginWindowUser* user, int mode)
        : owner_(owner), user_(user), mode_(mode)
    {
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool make(const WChar* url, const ControlPanelPluginPlacement& place, const WChar* name)
    {
        x_ = place.x;
        y_ = place.y;
        width_ = std::max(place.width, 1);
        height_ = std::max(place.height, 1);
        FidSystemScope system;
        movie_ = owner_->movies_->newUiFlashMovie();
        if (movie_ == nullptr)
            return false;
        raster_ = NewGraster(width_, height_, GraFormatRgba, StringId(u"ClientPluginWindow"));
        if (raster_ == nullptr)
            return false;
        std::fill(raster_->desc().data, raster_->desc().data + raster_->desc().stride * height_, u8{0});
        window_ = ClientNewPictureWindow(owner_->manager_, name, x_, y_, width_, height_, &raster_->desc());

        movie_->setEnvironment(owner_->env_);
        movie_->setUiFlashMovieUser(this);
        movie_->setPosition(x_, y_);
        movie_->setWidth(width_);
        movie_->setHeight(height_);
        movie_->loadMovie(url);
        return true;
    }

    // Releases the movie, the window and the picture.
    void release()
    {
        PiEventQueue* queue = owner_->queue_;
        for (unsigned* id : {&redrawEvent_, &freeEvent_}) {
            if (*id != EventIdNull && queue != nullptr)
                queue->removeEvent(*id);
            *id = EventIdNull;
        }
        FidSystemScope system;
        if (movie_ != nullptr) {
            movie_->setUiFlashMovieUser(nullptr);
            movie_->releaseFlashMovie();
        }
        movie_ = nullptr;
        ClientReleasePictureWindow(window_);
        if (raster_ != nullptr)
            raster_->deleteMe();
        raster_ = nullptr;
    }

    PixUiFlashMovie* movie() const { return doomed_ ? nullptr : movie_; }

    // The point lies in the window, and the window is the one on top there.
    bool under(int px, int py) const
    {
        if (doomed_ || window_.standard == nullptr || px < x_ || py < y_ || px >= x_ + width_ || py >= y_ + height_)
            return false;
        PiGuiWindow* window = window_.standard->myGuiWindow();
        return window->guiWindowBasicAttributes()->guiWindowVisible() &&
               owner_->manager_->nearestUiPresence(px, py) == window->guiWindowUiRenderController()->uiPresence();
    }
    void forward(UiEvent& event)
    {
        if (doomed_ || movie_ == nullptr)
            return;
        Call call(this);
        movie_->onUiEvent(event);
    }
    int mode() const { return mode_; }

    // --- PixControlPanelPluginWindow ----------------------------------------------------------
    void sendToMovie(const WChar* query) override
    {
        if (doomed_ || movie_ == nullptr || query == nullptr)
            return;
        PoxHttpQuery pairs;
        pairs.setCaseSensitive(true);
        pairs.setQueryString(query);
        for (u32 i = 0; i < pairs.numKeys(); ++i) {
            const WChar* key = pairs.nthKey(i);
            const WChar* value = pairs.value(key);
            movie_->setFlashVariable(key, value != nullptr ? value : u"");
        }
    }

    void deleteWindow() override
    {
        if (doomed_)
            return;
        doomed_ = true;
        user_ = nullptr;
        if (calls_ == 0) {
            owner_->forget(this);
            release();
            delete this;
            return;
        }
        // The movie is calling out: it goes once its call has returned.
        if (window_.standard != nullptr)
            window_.standard->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(false);
        if (owner_->queue_ != nullptr && freeEvent_ == EventIdNull)
            freeEvent_ = owner_->queue_->addEventWithDelay(this, FreeDelay);
    }

    // --- PixUiFlashMovieUser ------------------------------------------------------------------
    void activate() override
    {
        if (!doomed_ && window_.standard != nullptr)
            owner_->manager_->setTopMostWindow(window_.standard->myGuiWindow());
    }
    void closeWindow(const std::u16string&) override
    {
        Call call(this);
        if (user_ != nullptr)
            user_->onWindowClosed();
    }
    void moveWindowBy(int dx, int dy) override
    {
        if (doomed_ || window_.standard == nullptr)
            return;
        x_ += dx;
        y_ += dy;
        window_.standard->setWindowPositionWrtParent(x_, y_);
        movie_->setPosition(x_, y_);
    }
    void invalidate(const GraPointRect&) override
    {
        dirty_ = true;
        if (doomed_)
            return;
        if (owner_->queue_ == nullptr) {
            draw();
            return;
        }
        if (redrawEvent_ == EventIdNull)
            redrawEvent_ = owner_->queue_->addEventWithDelay(this, RedrawDelay);
    }
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        Call call(this);
        if (user_ != nullptr)
            user_->onWindowCall(command.c_str(), args.c_str());
    }

    // --- PiEventHandler -----------------------------------------------------------------------
    void onEvent(unsigned id) override
    {
        if (id == freeEvent_) {
            freeEvent_ = EventIdNull;
            owner_->forget(this);
            release();
            delete this;
            return;
        }
        if (id == redrawEvent_) {
            redrawEvent_ = EventIdNull;
            draw();
        }
    }
    Name name() override { return Name(u"ClientPluginWindow"); }

    // The movie's frame into the picture; a frame the movie cannot draw stays pending.
    void draw()
    {
        if (!dirty_ || doomed_ || movie_ == nullptr || raster_ == nullptr || window_.standard == nullptr)
            return;
        if (movie_->repaint(raster_->desc(), GraPointRect{0, 0, width_, height_}))
            return;
        dirty_ = false;
        ClientShowPicture(window_, &raster_->desc());
    }

private:
    // Marks a call out of the movie, during which the window is not freed.
    struct Call
    {
        explicit Call(Window* w) : window(w) { ++window->calls_; }
        ~Call() { --window->calls_; }
        Window* window;
    };

    ~Window() = default;

    ClientPluginWindows* owner_;
    PixControlPanelPluginWindowUser* user_;
    int mode_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    PixUiFlashMovie* movie_ = nullptr;
    ClientPictureWindow window_;
    PoGraster* raster_ = nullptr;
    unsigned redrawEvent_ = EventIdNull;
    unsigned freeEvent_ = EventIdNull;
    int calls_ = 0;
    bool dirty_ = false;
    bool doomed_ = false;

    friend class ClientPluginWindows;
};

ClientPluginWindows::ClientPluginWindows(PixEnvironment* env, PiGuiWindowManager* manager,
                                         PixUiElementConstructor* movies, PiEventQueue* queue)
    : env_(env), manager_(manager), movies_(movies), queue_(queue)
{
}

ClientPluginWindows::~ClientPluginWindows()
{
    while (!windows_.empty()) {
        Window* window = windows_.back();
        windows_.pop_back();
        window->release();
        delete window;
    }
}

PixControlPanelPluginWindow* ClientPluginWindows::createPluginWindow(int mode, const WChar* url,
                                                                     PixControlPanelPluginWindowUser* user,
                                                                     const ControlPanelPluginPlacement& placement,
                                                                     const WChar* name)
{
    if (manager_ == nullptr || movies_ == nullptr || url == nullptr || url[0] == 0)
        return nullptr;
    auto* window = ZAMTA_NEW_TAG("ClientPluginWindow", SystemNew, false) Window(this, user, mode);
    if (!window->make(url, placement, name)) {
        window->release();
        delete window;
        return nullptr;
    }
    windows_.push_back(window);
    return window;
}

void ClientPluginWindows::forget(Window* window)
{
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    if (pressed_ == window)
        pressed_ = nullptr;
}

void ClientPluginWindows::onUiEvent(UiEvent& event)
{
    const u32 message = event.nativeMessage;
    if (message != Win32Msg::MouseMove && message != Win32Msg::LButtonDown && message != Win32Msg::LButtonUp &&
        message != Win32Msg::LButtonDblClk)
        return;
    const int x = static_cast<s16>(event.nativeLParam & 0xFFFF);
    const int y = static_cast<s16>(event.nativeLParam >> 16);
    Window* target = pressed_;
    if (target == nullptr)
        for (Window* window : windows_)
            if (window->under(x, y)) {
                target = window;
                break;
            }
    if (message == Win32Msg::LButtonDown)
        pressed_ = target;
    else if (message == Win32Msg::LButtonUp)
        pressed_ = nullptr;
    if (target != nullptr)
        target->forward(event);
}

PixUiFlashMovie* ClientPluginWindows::movieOf(PixControlPanelPluginWindow* window)
{
    return window != nullptr ? static_cast<Window*>(window)->movie() : nullptr;
}

void ClientPluginWindows::redrawNow(PixControlPanelPluginWindow* window)
{
    if (window != nullptr)
        static_cast<Window*>(window)->draw();
}
