#include "ClientScreen/ClientPluginWindows.h"

#include "ClientScreen/ClientPictureWindow.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "GuiElement/GuiElementPluginContainer.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Ui/PiUiFocusDistributor.h"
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
constexpr size_t MaxChildren = 16;
// Kept in the viewport: at least this much of the width inside, and the bottom edge this far above
// the viewport's.
constexpr int KeptAcross = 65;
constexpr int KeptAboveBottom = 24;
// A resize taller than this places the window again.
constexpr int ReplaceAboveHeight = 27;
// Where a child window opens, until its movie sizes it.
constexpr int ChildX = 100;
constexpr int ChildY = 100;

LogFacilityHandle sLog(u"Gui");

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
                                          public PiEventHandler,
                                          public PiUiFocusHolder,
                                          public PiUiEventSink
{
public:
    Window(ClientPluginWindows* owner, PixControlPanelPluginWindowUser* user, int mode, Window* parent)
        : owner_(owner), user_(user), mode_(mode), parent_(parent)
    {
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Without a URL (a child whose parent named none) the window has no movie.
    bool make(const WChar* url, const ControlPanelPluginPlacement& place, const WChar* name)
    {
        x_ = place.x;
        y_ = place.y;
        width_ = std::max(place.width, 1);
        height_ = std::max(place.height, 1);
        url_ = url != nullptr ? url : u"";
        setName(name);
        FidSystemScope system;
        if (!url_.empty()) {
            movie_ = owner_->movies_->newUiFlashMovie();
            if (movie_ == nullptr)
                return false;
        }
        if (!makePicture())
            return false;
        if (movie_ == nullptr)
            return true;
        movie_->setEnvironment(owner_->env_);
        movie_->setUiFlashMovieUser(this);
        movie_->setPosition(x_, y_);
        movie_->setWidth(width_);
        movie_->setHeight(height_);
        movie_->loadMovie(url_);
        return true;
    }

    void show(bool shown)
    {
        shown_ = shown;
        if (live() && window_.standard != nullptr)
            window_.standard->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(shown);
    }
    // Shown or hidden by its owner; hidden, it lets the keyboard go.
    void setShown(bool shown)
    {
        if (!shown)
            dropKeyboard();
        show(shown);
    }
    void setName(const WChar* name) { name_ = name != nullptr ? name : u""; }
    int x() const { return x_; }
    int y() const { return y_; }
    // Brings the window to the top.
    void raise()
    {
        if (live() && window_.standard != nullptr)
            owner_->manager_->setTopMostWindow(window_.standard->myGuiWindow());
    }

    // Releases the movie, the window and the picture.
    void release()
    {
        dropKeyboard();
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

    PixUiFlashMovie* movie() const { return live() ? movie_ : nullptr; }

    // The point lies in the window, and the window is the one on top there.
    bool under(int px, int py) const
    {
        if (!live() || window_.standard == nullptr || px < x_ || py < y_ || px >= x_ + width_ || py >= y_ + height_)
            return false;
        PiGuiWindow* window = window_.standard->myGuiWindow();
        return window->guiWindowBasicAttributes()->guiWindowVisible() &&
               owner_->manager_->nearestUiPresence(px, py) == window->guiWindowUiRenderController()->uiPresence();
    }
    void forward(UiEvent& event)
    {
        if (!live() || movie_ == nullptr)
            return;
        Call call(this);
        movie_->onUiEvent(event);
    }
    int mode() const { return mode_; }
    std::vector<int> placement() const { return {x_, y_, width_, height_}; }
    const std::vector<Window*>& children() const { return children_; }

    // The viewport's size changed from (pw, ph) to (w, h): the window moves in proportion.
    void scale(int pw, int ph, int w, int h)
    {
        if (!live())
            return;
        x_ = static_cast<int>(static_cast<double>(x_) * w / pw);
        y_ = static_cast<int>(static_cast<double>(y_) * h / ph);
        moveTo();
    }

    void setKeepInViewport(bool keep)
    {
        if (keep == keepInViewport_)
            return;
        keepInViewport_ = keep;
        place(x_, y_);
    }

    // Logout: a window whose movie asked for it closes. A child goes; a window of the owner's only
    // hides, as its user still holds it.
    void onLogout()
    {
        if (!live() || !closeOnLogout_)
            return;
        if (parent_ != nullptr) {
            parent_->unlink(this);
            deleteWindow();
            return;
        }
        closed_ = true;
        dropKeyboard();
        closeChildren();
        if (window_.standard != nullptr)
            window_.standard->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(false);
    }

    // --- PixControlPanelPluginWindow ----------------------------------------------------------
    void sendToMovie(const WChar* query) override
    {
        if (!live() || movie_ == nullptr || query == nullptr)
            return;
        ForEachPair(query, [this](const WChar* key, const WChar* value) { movie_->setFlashVariable(key, value); });
    }

    void deleteWindow() override
    {
        if (doomed_)
            return;
        doomed_ = true;
        user_ = nullptr;
        dropKeyboard();
        if (parent_ != nullptr)
            parent_->unlink(this);
        closeChildren();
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
    // The movie took a press: the window comes to the front and its movie gets the keyboard.
    void activate() override
    {
        if (!live() || window_.standard == nullptr)
            return;
        raise();
        takeKeyboard();
    }
    // The text, when there is one, is the window's return value.
    void closeWindow(const std::u16string& args) override
    {
        Call call(this);
        if (!live())
            return;
        if (!args.empty()) {
            returnValue_ = args;
            hasReturnValue_ = true;
        }
        if (parent_ != nullptr) {
            parent_->closeChild(this);
            return;
        }
        if (user_ != nullptr)
            user_->onWindowClosed();
    }
    void moveWindowBy(int dx, int dy) override
    {
        if (!live())
            return;
        place(x_ + dx, y_ + dy);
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
        if (!live())
            return;
        ZLOG(sLog, 5, u"GuiElementPluginContainer(%s)::onFlashMessage command = '%s', args = '%s'\n", url_.c_str(),
             command.c_str(), args.c_str());
        PoxHttpQuery query;
        query.setCaseSensitive(true);
        query.setQueryString(args.c_str());
        if (command == u"setWidthHeight") {
            int width = 0;
            int height = 0;
            if (!GuiElementPluginSizeArgs(query, url_.c_str(), command.c_str(), args.c_str(), &width, &height))
                return;
            resize(width, height);
            return;
        }
        if (command == u"setReturnValue") {
            const WChar* value = query.value(u"returnValue");
            hasReturnValue_ = value != nullptr;
            returnValue_ = value != nullptr ? value : u"";
        } else if (command == u"closeChildPluginWindow") {
            const WChar* id = query.value(u"i");
            const std::u16string wanted = id != nullptr ? id : u"";
            for (Window* child : children_)
                if (child->childId_ == wanted) {
                    child->deleteWindow();
                    break;
                }
        } else if (command == u"requestCloseOnLogout") {
            closeOnLogout_ = true;
        } else if (command == u"newChildPluginWindow") {
            openChild(command, query, args);
        } else {
            passOn(command, args);
        }
    }

    // --- PiUiFocusHolder and the keys' sink ---------------------------------------------------
    void onUiFocusLost() override
    {
        if (!keyboard_)
            return;
        keyboard_ = false;
        if (movie_ != nullptr)
            movie_->setKeyboardFocus(false);
    }
    PiUiEventSink* uiEventSink() override { return this; }
    void onUiEvent(UiEvent& event) override { forward(event); }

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
        if (raster_ == nullptr)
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

    bool live() const { return !doomed_ && !closed_; }

    static PoGraster* newRaster(int width, int height)
    {
        PoGraster* raster = NewGraster(width, height, GraFormatRgba, StringId(u"ClientPluginWindow"));
        if (raster != nullptr)
            std::fill(raster->desc().data, raster->desc().data + raster->desc().stride * height, u8{0});
        return raster;
    }

    bool makePicture()
    {
        if (window_.standard != nullptr)
            return true;
        FidSystemScope system;
        if (raster_ == nullptr)
            raster_ = newRaster(width_, height_);
        if (raster_ == nullptr)
            return false;
        window_ = ClientNewPictureWindow(owner_->manager_, name_.empty() ? nullptr : name_.c_str(), x_, y_, width_,
                                         height_, &raster_->desc());
        if (!shown_ && window_.standard != nullptr)
            window_.standard->myGuiWindow()->guiWindowBasicAttributes()->setGuiWindowVisible(false);
        return true;
    }

    void moveTo()
    {
        if (window_.standard != nullptr)
            window_.standard->setWindowPositionWrtParent(x_, y_);
        if (movie_ != nullptr)
            movie_->setPosition(x_, y_);
    }

    // Places the window, inside the viewport when it is kept there.
    void place(int x, int y)
    {
        const int vw = owner_->viewportWidth_;
        const int vh = owner_->viewportHeight_;
        if (keepInViewport_ && vw != 0 && vh != 0) {
            const int across = std::min(width_, KeptAcross);
            if (y < 0)
                y = 0;
            if (y > vh - KeptAboveBottom - height_)
                y = vh - KeptAboveBottom - height_;
            if (x < across - width_)
                x = across - width_;
            if (x > vw - across)
                x = vw - across;
        }
        x_ = x;
        y_ = y;
        moveTo();
    }

    void resize(int width, int height)
    {
        PoGraster* raster = nullptr;
        {
            FidSystemScope system;
            raster = newRaster(width, height);
        }
        if (raster == nullptr)
            return;
        const int before = height_;
        width_ = width;
        height_ = height;
        ClientResizePictureWindow(window_, width_, height_, &raster->desc());
        if (raster_ != nullptr)
            raster_->deleteMe();
        raster_ = raster;
        if (movie_ != nullptr) {
            movie_->setWidth(width_);
            movie_->setHeight(height_);
        }
        invalidate(GraPointRect{0, 0, width_, height_});
        if (height_ > ReplaceAboveHeight && height_ > before)
            place(x_, y_);
    }

    // A command the window does not handle itself: to the parent, or to the user.
    void passOn(const std::u16string& command, const std::u16string& args)
    {
        if (parent_ != nullptr)
            parent_->onPluginMessage(this, command, args);
        else if (user_ != nullptr)
            user_->onWindowCall(command.c_str(), args.c_str());
    }

    // A command of one of the children (or of this window).
    void onPluginMessage(Window* from, const std::u16string& command, const std::u16string& args)
    {
        Call call(this);
        if (!live())
            return;
        if (from != this && std::find(children_.begin(), children_.end(), from) == children_.end()) {
            ZLOG(sLog, 2,
                 u"GuiWindowPlugin::onPluginMessage - Dropping onPlugginMessage because I can't match \"which\" to "
                 u"me or any children I know.\n");
            ZLOG(sLog, 2, u"GuiWindowPlugin::onPluginMessage - Dropped message is %s.\n", args.c_str());
            return;
        }
        if (command == u"setParentVariables")
            sendToMovie(args.c_str());
        else
            passOn(command, args);
    }

    void openChild(const std::u16string& command, const PoxHttpQuery& query, const std::u16string& args)
    {
        if (children_.size() >= MaxChildren) {
            ZLOG(sLog, 2, u"Plugin %s issued command %s refused: it has %d child windows already\n", url_.c_str(),
                 command.c_str(), static_cast<int>(MaxChildren));
            return;
        }
        const WChar* url = query.value(u"url");
        if (url == nullptr || url[0] == 0) {
            ZLOG(sLog, 2, u"tag=6a45fe2b Plugin %s issued command %s with invalid args (missing url)", url_.c_str(),
                 command.c_str());
            url = nullptr;
        }
        ControlPanelPluginPlacement place;
        place.x = ChildX;
        place.y = ChildY;
        place.width = 0;
        place.height = 0;
        Window* child = owner_->make(mode_, url, nullptr, this, place, nullptr);
        if (child == nullptr)
            return;
        const WChar* id = query.value(u"i");
        child->childId_ = id != nullptr ? id : u"";
        children_.push_back(child);
        child->setKeepInViewport(keepInViewport_);
        child->sendToMovie(args.c_str());
    }

    // A child asks to close: its return value becomes this movie's variable named by its id.
    void closeChild(Window* child)
    {
        if (!live() || std::find(children_.begin(), children_.end(), child) == children_.end()) {
            if (live())
                ZLOG(sLog, 2, u"GuiWindowPlugin::requestPluginWindowClose - We tried to close a window but I could "
                              u"not find it among my children\n");
            return;
        }
        unlink(child);
        if (child->hasReturnValue_ && movie_ != nullptr && !child->childId_.empty())
            movie_->setFlashVariable(child->childId_, child->returnValue_);
        child->deleteWindow();
    }

    void unlink(Window* child)
    {
        children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
        child->parent_ = nullptr;
    }

    void closeChildren()
    {
        std::vector<Window*> children;
        children.swap(children_);
        for (Window* child : children) {
            child->parent_ = nullptr;
            child->deleteWindow();
        }
    }

    void takeKeyboard()
    {
        PiUiFocusDistributor* focus = owner_->focus_;
        if (focus == nullptr || movie_ == nullptr || keyboard_)
            return;
        focus->setKeyboardFocus(this);
        keyboard_ = true;
        movie_->setKeyboardFocus(true);
    }

    void dropKeyboard()
    {
        PiUiFocusDistributor* focus = owner_->focus_;
        if (focus != nullptr && focus->keyboardFocus() == this)
            focus->setKeyboardFocus(nullptr);
        onUiFocusLost();
    }

    ClientPluginWindows* owner_;
    PixControlPanelPluginWindowUser* user_;
    int mode_;
    Window* parent_;
    std::u16string url_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    PixUiFlashMovie* movie_ = nullptr;
    ClientPictureWindow window_;
    PoGraster* raster_ = nullptr;
    unsigned redrawEvent_ = EventIdNull;
    unsigned freeEvent_ = EventIdNull;
    int calls_ = 0;
    bool dirty_ = false;
    // Deleted, waiting for the end of the movie's call.
    bool doomed_ = false;
    // Closed at logout; its user still holds it.
    bool closed_ = false;
    bool keepInViewport_ = false;
    bool closeOnLogout_ = false;
    bool keyboard_ = false;
    std::u16string returnValue_;
    bool hasReturnValue_ = false;
    // The id its parent knows it by (empty for none).
    std::u16string childId_;
    std::vector<Window*> children_;
    bool shown_ = true;
    std::u16string name_;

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
    if (url == nullptr || url[0] == 0)
        return nullptr;
    return make(mode, url, user, nullptr, placement, name);
}

ClientPluginWindows::Window* ClientPluginWindows::make(int mode, const WChar* url, PixControlPanelPluginWindowUser* user,
                                                       Window* parent, const ControlPanelPluginPlacement& placement,
                                                       const WChar* name)
{
    if (manager_ == nullptr || movies_ == nullptr)
        return nullptr;
    auto* window = ZAMTA_NEW_TAG("ClientPluginWindow", SystemNew, false) Window(this, user, mode, parent);
    if (!window->make(url, placement, name)) {
        window->release();
        delete window;
        return nullptr;
    }
    windows_.push_back(window);
    return window;
}

void ClientPluginWindows::setViewportSize(int width, int height)
{
    const int previousWidth = viewportWidth_;
    const int previousHeight = viewportHeight_;
    if (previousWidth != 0 && previousHeight != 0 && width > 0 && height > 0)
        for (Window* window : windows_)
            window->scale(previousWidth, previousHeight, width, height);
    viewportWidth_ = width;
    viewportHeight_ = height;
}

void ClientPluginWindows::setLoginDoid(u64 doid)
{
    if (doid != 0)
        return;
    // Closing may free windows and their children.
    const std::vector<Window*> windows = windows_;
    for (Window* window : windows)
        if (std::find(windows_.begin(), windows_.end(), window) != windows_.end())
            window->onLogout();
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

void ClientPluginWindows::setKeepInViewport(PixControlPanelPluginWindow* window, bool keep)
{
    if (window != nullptr)
        static_cast<Window*>(window)->setKeepInViewport(keep);
}

void ClientPluginWindows::setWindowShown(PixControlPanelPluginWindow* window, bool shown)
{
    if (window == nullptr)
        return;
    static_cast<Window*>(window)->setShown(shown);
}

std::vector<int> ClientPluginWindows::placementOf(PixControlPanelPluginWindow* window)
{
    return window != nullptr ? static_cast<Window*>(window)->placement() : std::vector<int>{};
}

std::vector<PixControlPanelPluginWindow*> ClientPluginWindows::childrenOf(PixControlPanelPluginWindow* window)
{
    std::vector<PixControlPanelPluginWindow*> children;
    if (window != nullptr)
        for (Window* child : static_cast<Window*>(window)->children())
            children.push_back(child);
    return children;
}
