#include "ClientScreen/ClientPluginWindows.h"

#include "ClientScreen/ClientPictureWindow.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <string>

namespace {

LogFacilityHandle sLog(u"Client");

constexpr double RedrawDelay = 1.0 / 30.0;
constexpr double FreeDelay = 0.1;

// Each key of the query with its value (empty when it has none).
template <class Set>
void ForEachPair(const WChar* query, const Set& set)
{
    PoxHttpQuery pairs;
    pairs.setCaseSensitive(true);
    pairs.setQueryString(query);
    for (u32 i = 0; i < pairs.numKeys(); ++i) {
        const WChar* key = pairs.nthKey(i);
        const WChar* value = pairs.value(key);
        set(key, value != nullptr ? value : u"");
    }
}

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
        if (!makeMovie(url, place.x, place.y, place.width, place.height))
            return false;
        name_ = name != nullptr ? name : u"";
        return makePicture();
    }

    // The movie at its placement; its picture comes with makePicture (a page's on its first
    // frame of a size).
    bool makeMovie(const WChar* url, int x, int y, int width, int height)
    {
        x_ = x;
        y_ = y;
        sized_ = width > 0 && height > 0;
        width_ = std::max(width, 1);
        height_ = std::max(height, 1);
        FidSystemScope system;
        movie_ = owner_->movies_->newUiFlashMovie();
        if (movie_ == nullptr)
            return false;
        movie_->setEnvironment(owner_->env_);
        movie_->setUiFlashMovieUser(this);
        movie_->setPosition(x_, y_);
        movie_->setWidth(width_);
        movie_->setHeight(height_);
        movie_->loadMovie(url);
        return true;
    }

    bool makePicture()
    {
        if (window_.standard != nullptr)
            return true;
        FidSystemScope system;
        raster_ = NewGraster(width_, height_, GraFormatRgba, StringId(u"ClientPluginWindow"));
        if (raster_ == nullptr)
            return false;
        std::fill(raster_->desc().data, raster_->desc().data + raster_->desc().stride * height_, u8{0});
        window_ = ClientNewPictureWindow(owner_->manager_, name_.c_str(), x_, y_, width_, height_, &raster_->desc());
        window_.standard->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(shown_);
        return true;
    }

    // A page's window: moved at once; of another size, the picture is made again with the next
    // frame; without a size it has none.
    void setBounds(int x, int y, int width, int height)
    {
        if (doomed_ || movie_ == nullptr)
            return;
        const bool sized = width > 0 && height > 0;
        width = std::max(width, 1);
        height = std::max(height, 1);
        if (width != width_ || height != height_ || sized != sized_) {
            FidSystemScope system;
            ClientReleasePictureWindow(window_);
            if (raster_ != nullptr)
                raster_->deleteMe();
            raster_ = nullptr;
            width_ = width;
            height_ = height;
            sized_ = sized;
            movie_->setWidth(width_);
            movie_->setHeight(height_);
            if (sized_)
                invalidate(GraPointRect{0, 0, width_, height_});
        }
        if (x != x_ || y != y_) {
            x_ = x;
            y_ = y;
            if (window_.standard != nullptr)
                window_.standard->setWindowPositionWrtParent(x_, y_);
            movie_->setPosition(x_, y_);
        }
    }
    void show(bool shown)
    {
        shown_ = shown;
        if (!doomed_ && window_.standard != nullptr)
            window_.standard->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(shown);
    }
    void setName(const WChar* name) { name_ = name != nullptr ? name : u""; }
    int x() const { return x_; }
    int y() const { return y_; }
    // The page that goes with this window when it is freed.
    void adopt(Page* page) { adopted_ = page; }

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
        deleteAdopted();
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
        ForEachPair(query, [this](const WChar* key, const WChar* value) { movie_->setFlashVariable(key, value); });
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
        if (doomed_ || movie_ == nullptr)
            return;
        x_ += dx;
        y_ += dy;
        if (window_.standard != nullptr)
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
        if (!dirty_ || doomed_ || movie_ == nullptr)
            return;
        if (window_.standard == nullptr && (!sized_ || !makePicture()))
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
    void deleteAdopted();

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
    bool shown_ = true;
    bool sized_ = true;
    std::u16string name_;
    Page* adopted_ = nullptr;

    friend class ClientPluginWindows;
};

// A page of the GUI manager over a window of its own, made when the page is given its movie.
class ClientPluginWindows::Page final : public PixGuiManPage, private PixControlPanelPluginWindowUser
{
public:
    explicit Page(ClientPluginWindows* owner) : owner_(owner) {}
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;
    ~Page() = default;

    Window* window() const { return window_; }
    // The maker went with its windows: the page is left to its user to close.
    void orphan()
    {
        owner_ = nullptr;
        window_ = nullptr;
    }

    // --- PixGuiManPage ------------------------------------------------------------------------
    void setPageUser(PixGuiManPageUser* user) override { user_ = user; }
    void setPluginName(const WChar* name) override
    {
        if (window_ != nullptr || owner_ == nullptr || owner_->movies_ == nullptr || name == nullptr || name[0] == 0)
            return;
        auto* window = ZAMTA_NEW_TAG("ClientPluginWindow", SystemNew, false) Window(owner_, this, mode_);
        window->setName(windowName_.c_str());
        window->show(visible_);
        if (!window->makeMovie(name, x_, y_, width_, height_)) {
            window->release();
            delete window;
            return;
        }
        window_ = window;
        pluginName_ = name;
        owner_->windows_.push_back(window);
        for (const auto& [key, value] : pending_)
            window_->movie()->setFlashVariable(key, value);
        pending_.clear();
    }
    void setFlashVariables(const WChar* query) override
    {
        if (query == nullptr)
            return;
        ForEachPair(query, [this](const WChar* key, const WChar* value) { setFlashVariable(key, value); });
    }
    void setFlashVariable(const WChar* key, const WChar* value) override
    {
        if (key == nullptr)
            return;
        const std::u16string text = value != nullptr ? value : u"";
        if (window_ == nullptr)
            pending_.emplace_back(key, text);
        else if (PixUiFlashMovie* movie = window_->movie())
            movie->setFlashVariable(key, text);
    }
    void setPosition(int x, int y) override
    {
        if (keepOnScreen_)
            keepInView(&x, &y);
        x_ = x;
        y_ = y;
        if (window_ != nullptr)
            window_->setBounds(x_, y_, width_, height_);
    }
    // The page comes to the top; the window manager keeps no ranks of its own.
    void setRenderedDepthRank(int) override
    {
        if (window_ != nullptr)
            window_->activate();
    }
    int pageHeight() override { return height_; }
    void setVisible(bool visible) override
    {
        visible_ = visible;
        if (window_ != nullptr)
            window_->show(visible);
    }
    // Where the movie dragged the window, it stays.
    void setSize(int width, int height) override
    {
        width_ = std::max(width, 0);
        height_ = std::max(height, 0);
        if (window_ == nullptr)
            return;
        x_ = window_->x();
        y_ = window_->y();
        window_->setBounds(x_, y_, width_, height_);
    }
    void setWindowName(const WChar* name) override
    {
        windowName_ = name != nullptr ? name : u"";
        if (window_ != nullptr)
            window_->setName(windowName_.c_str());
    }
    void setKeepOnScreen(bool keep) override
    {
        if (keep == keepOnScreen_)
            return;
        keepOnScreen_ = keep;
        setPosition(x_, y_);
    }
    void setDisplayMode(int mode) override { mode_ = mode; }
    // The window goes with the page; inside the movie's own call both go once it returned.
    void close() override
    {
        user_ = nullptr;
        if (owner_ != nullptr)
            owner_->pages_.erase(std::remove(owner_->pages_.begin(), owner_->pages_.end(), this), owner_->pages_.end());
        if (window_ == nullptr) {
            delete this;
            return;
        }
        Window* window = window_;
        window_ = nullptr;
        window->adopt(this);
        window->deleteWindow();
    }

private:
    // --- PixControlPanelPluginWindowUser: the movie's commands and its close ------------------
    void onWindowCall(const WChar* name, const WChar* argument) override
    {
        const std::u16string command = name != nullptr ? name : u"";
        PoxHttpQuery* query = NewHttpQuery();
        query->setCaseSensitive(true);
        query->setQueryString(argument != nullptr ? argument : u"");
        if (command == u"setWidthHeight") {
            u64 width = 0, height = 0;
            if (query->numericValue(u"width", &width) && query->numericValue(u"height", &height) &&
                width <= MaxPageSide && height <= MaxPageSide) {
                setSize(static_cast<int>(width), static_cast<int>(height));
                if (user_ != nullptr)
                    user_->onPageResized(this);
            } else {
                ZLOG(sLog, 2, u"tag=e9e14122 Plugin %s issued command %s with invalid args %s", pluginName_.c_str(),
                     command.c_str(), argument != nullptr ? argument : u"");
            }
        } else if (user_ != nullptr) {
            user_->onPageCommand(this, StringId(command.c_str()), query);
        }
        query->deleteMe();
    }
    // A user that answers false keeps the page open.
    void onWindowClosed() override
    {
        if (user_ != nullptr && !user_->requestPageClose(this))
            return;
        close();
    }

    // The top and at least 65 pixels of the width stay inside the viewport.
    void keepInView(int* x, int* y) const
    {
        PiUiWindow* view = owner_ != nullptr && owner_->env_ != nullptr ? GetViewportWindow(owner_->env_) : nullptr;
        if (view == nullptr)
            return;
        const int viewWidth = static_cast<int>(view->clientWidth());
        const int viewHeight = static_cast<int>(view->clientHeight());
        const int m = std::min(width_, KeptWidth);
        *y = std::max(0, std::min(*y, viewHeight - 24 - height_));
        *x = std::max(m - width_, std::min(*x, viewWidth - m));
    }

    static constexpr u64 MaxPageSide = 4096;
    static constexpr int KeptWidth = 65;

    ClientPluginWindows* owner_;
    Window* window_ = nullptr;
    PixGuiManPageUser* user_ = nullptr;
    int x_ = 100, y_ = 100, width_ = 0, height_ = 0;
    int mode_ = 0;
    bool visible_ = true;
    bool keepOnScreen_ = false;
    std::u16string windowName_;
    std::u16string pluginName_;
    std::vector<std::pair<std::u16string, std::u16string>> pending_;
};

void ClientPluginWindows::Window::deleteAdopted()
{
    Page* page = adopted_;
    adopted_ = nullptr;
    delete page;
}

ClientPluginWindows::ClientPluginWindows(PixEnvironment* env, PiGuiWindowManager* manager,
                                         PixUiElementConstructor* movies, PiEventQueue* queue)
    : env_(env), manager_(manager), movies_(movies), queue_(queue)
{
}

ClientPluginWindows::~ClientPluginWindows()
{
    for (Page* page : pages_)
        page->orphan();
    pages_.clear();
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

PixGuiManPage* ClientPluginWindows::createNewGuiWindowPlugin()
{
    if (manager_ == nullptr || movies_ == nullptr)
        return nullptr;
    auto* page = ZAMTA_NEW_TAG("GuiWindowPlugin", SystemNew, false) Page(this);
    pages_.push_back(page);
    return page;
}

PixUiFlashMovie* ClientPluginWindows::movieOfPage(PixGuiManPage* page)
{
    Window* window = page != nullptr ? static_cast<Page*>(page)->window() : nullptr;
    return window != nullptr ? window->movie() : nullptr;
}
