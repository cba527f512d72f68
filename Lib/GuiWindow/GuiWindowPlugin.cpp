/*
 * Runs a window whose content is one movie in a plug-in container element, and draws the movie's
 * current frame as a textured quad. startOperating makes the container and joins the screen, the
 * login manager and the window manager; setters pass values on while the container exists.
 * Commands from the movie reach onPluginCommand, which handles a few and forwards the rest to the
 * plug-in user; child windows have this object as their own plug-in user. Closing takes two
 * stages: close() clears the visible flag and queues an event, and onEvent frees the window.
 */
#include "GuiWindow/GuiWindowPlugin.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementPluginContainer.h"
#include "GuiElement/GuiElementTitleBar1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowNativeCommon.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Ui/PiUiWindow.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/PixClientLoginManager.h"

#include <typeinfo>

#include <algorithm>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Gui");

// Seconds. The window is freed from the queue and not inside the call that asked for the close,
// which may come from its own movie or title bar.
constexpr double CloseDelay = 0.1;
constexpr int DefaultDepthRank = 1;
// Kept in the viewport: at least this much of the width inside, the bottom edge this far up.
constexpr int KeptAcross = 65;
constexpr int KeptAboveBottom = 24;
// A resize taller than this places the window again.
constexpr int ReplaceAboveHeight = 27;

// A null id becomes an empty text, so the result can go into a log format or a string_view without
// another test.
const WChar* Text(const StringId& id)
{
    return id.isNull() ? u"" : id.chars();
}

// The query's value of key, null when missing or empty.
StringId NonEmptyValue(PoxHttpQuery* query, const WChar* key)
{
    const WChar* value = query != nullptr ? query->value(key) : nullptr;
    return value != nullptr && value[0] != 0 ? StringId(value) : StringId();
}

// The faces are bases of one object, so the container, the queue, the screen and the managers get
// the same pointer in different types. Configuration comes before startOperating, and
// clearConfiguredState belongs after stopOperating.
class GuiWindowPlugin final : public PoxGuiWindowPlugin,
                              public PixGuiWindowPlugin,
                              public PiGuiWindow,
                              public PiGuiWindowBasicAttributes,
                              public PiGuiWindowAdvancedAttributes,
                              public PiGuiWindowUiRenderController,
                              public PiUiEventSink,
                              public PiEventHandler,
                              public PixGuiWindowViewportSizeListener,
                              public PixGuiWindowTitleBarUser,
                              public PixGuiElementPluginUser,
                              public PiClientLoginNotify,
                              public PiGuiWindowPluginUser,
                              public PixGuiWindowExistenceListener,
                              public FidTerminationWatch::Context
{
public:
    // The watch reports to this object when the domain of the plug-in user ends;
    // onWatchedFidTerminated then clears user_ so that toUser and requestClose no longer call it.
    GuiWindowPlugin() { userWatch_.setContext(this); }
    ~GuiWindowPlugin() override { userWatch_.watch(nullptr); }

    // --- Configuration ---------------------------------------------------------------------
    // A manager that stops forgets its windows: the movie goes at once, while its host window is
    // still there; the window stays, showing nothing, until it is freed.
    void setGuiWindowManager(PiGuiWindowManager* manager) override
    {
        // The listener number came from the old manager. It is forgotten on a change so that
        // stopOperating does not hand it to a manager that did not issue it.
        if (manager != manager_)
            existence_ = 0;
        if (manager == nullptr && manager_ != nullptr)
            releaseContainer();
        manager_ = manager;
    }
    void setWindowScreen(PixGuiWindowScreen* screen) override { screen_ = screen; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void set2dRenderer(PiGuiWindow2dRenderer* renderer) override { renderer_ = renderer; }
    void setPositionAdviceManager(PixGuiWindowPositionAdvice* advice) override { advice_ = advice; }
    void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* notifier) override { notifier_ = notifier; }
    PixGuiWindowPlugin* guiWindowPlugin() override { return this; }

    void startOperating() override
    {
        FidInnerScope entry(this);
        // Without an environment there is no queue, and close() can then hide the window but not
        // free it.
        queue_ = env_ != nullptr ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr;
        PiUiWindow* viewport = env_ != nullptr ? GetViewportWindow(env_) : nullptr;
        // The screen tells the viewport's size (a screen that knows it, at once).
        viewportWidth_ = viewportHeight_ = 0;
        // The stored size has to be zero before this call, because the screen may report from
        // inside it and a zero size tells onViewportSizeChanged to leave the position unscaled.
        if (screen_ != nullptr)
            screen_->addViewportSizeListener(this);
        logins_ = env_ != nullptr ? GetClientLoginManager(env_) : nullptr;
        if (logins_ != nullptr)
            loginNotify_ = logins_->addClientLoginNotify(this);
        // A child that closes by itself leaves the list when the manager removes it.
        if (manager_ != nullptr)
            existence_ = manager_->addWindowExistenceListener(this);
        // The container gets its environment, host window, focus, user and movie name before it
        // starts running. Position and size follow from the fields, since the setters may have
        // filled those while there was no container to tell.
        container_ = NewGuiElementPluginContainer();
        container_->setEnvironment(env_);
        container_->setHostUiWindow(viewport);
        container_->setUiFocusDistributor(focus_);
        container_->setPluginUser(this);
        container_->setPluginName(pluginName_);
        container_->setRunMode(RunModeOperating);
        element()->setPosition(x_, y_);
        element()->setWidth(width_);
        element()->setHeight(height_);
    }
    void stopOperating() override
    {
        // A pending close event goes first, so the queue cannot call onEvent on a window that has
        // already been stopped.
        if (closeEvent_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(closeEvent_);
        closeEvent_ = EventIdNull;
        releaseRecord();
        releaseContainer();
        if (logins_ != nullptr)
            logins_->removeClientLoginNotify(loginNotify_);
        logins_ = nullptr;
        if (screen_ != nullptr)
            screen_->removeViewportSizeListener(this);
        // The number 0 stands for no listener, either because there was no manager at the start or
        // because the manager has changed since.
        if (manager_ != nullptr && existence_ != 0)
            manager_->removeWindowExistenceListener(existence_);
        existence_ = 0;
    }
    // Puts fields back to the values they are declared with. It releases nothing, so stopOperating
    // must already have let go of the record, the container and the listeners.
    void clearConfiguredState() override
    {
        manager_ = nullptr;
        screen_ = nullptr;
        env_ = nullptr;
        renderer_ = nullptr;
        advice_ = nullptr;
        notifier_ = nullptr;
        focus_ = nullptr;
        queue_ = nullptr;
        windowUser_ = nullptr;
        dropUser();
        recordName_ = StringId();
        forceDefault_ = false;
        defaultAdvice_ = OutZamtaPositionAdvice{};
        viewportWidth_ = viewportHeight_ = 0;
        visible_ = true;
        x_ = y_ = 100;
        width_ = height_ = 0;
        pluginName_ = StringId();
        returnValue_ = StringId();
        // The children are forgotten here and not closed; close() is the method that closes them.
        children_.clear();
        closeOnLogout_ = false;
        rank_ = DefaultDepthRank;
        scale_ = static_cast<float>(GuiWindowScaleForLevel(DefaultDepthRank));
        keepInViewport_ = false;
    }

    // --- PixGuiWindowPlugin ----------------------------------------------------------------
    void setGuiWindowPluginUser(PiGuiWindowPluginUser* user) override
    {
        FidSystemScope system;
        // The pointer and the watch change together, so the user that is watched is the one that
        // gets the calls.
        user_ = user;
        userWatch_.watch(user);
    }
    void setPositionRecordName(const StringId& name) override
    {
        // The position is restored at once. The default advice and the force flag therefore count
        // for this restore only when they were set before the name.
        recordName_ = name;
        restorePosition();
    }
    StringId positionRecordName() override { return recordName_; }
    void setDefaultPositionAdvice(const OutZamtaPositionAdvice& advice) override { defaultAdvice_ = advice; }
    void setForceDefaultPositionAdvice(bool force) override { forceDefault_ = force; }
    void setPosition(int x, int y) override
    {
        // Restored positions, title bar drags and outside calls all come through here. The
        // position is limited first and then stored, so the record, the window user and the
        // element get the limited values.
        if (keepInViewport_) {
            // A window narrower than 65 pixels must stay inside with its whole width. One 400 wide
            // in a viewport 1000 wide has m = 65, so x may run from 65 - 400 = -335 to 1000 - 65 =
            // 935.
            const int m = std::min(width_, KeptAcross);
            y = std::max(y, 0);
            // A window 200 high in a viewport 600 high can go down to y = 600 - 24 - 200 = 376.
            y = std::min(y, viewportHeight_ - KeptAboveBottom - height_);
            x = std::max(x, m - width_);
            x = std::min(x, viewportWidth_ - m);
        }
        x_ = x;
        y_ = y;
        savePosition();
        if (windowUser_ != nullptr)
            windowUser_->onGuiWindowMoved(x, y, this);
        if (container_ != nullptr)
            element()->setPosition(x, y);
    }
    void setWidth(int width) override
    {
        width_ = width;
        sized();
    }
    void setHeight(int height) override
    {
        height_ = height;
        sized();
    }
    void setKeepInViewport(bool keep) override
    {
        // An unchanged flag returns early because setPosition also writes the record and calls the
        // window user.
        if (keep == keepInViewport_)
            return;
        keepInViewport_ = keep;
        // Setting the same position again applies the limits, so a window that lies outside them
        // moves as soon as the flag is turned on.
        setPosition(x_, y_);
    }
    void setPluginName(const StringId& name) override
    {
        // The name is kept as well as passed on, so one given before the start reaches the
        // container in startOperating.
        pluginName_ = name;
        if (container_ != nullptr)
            container_->setPluginName(name);
    }
    void setFlashVariable(const StringId& name, const StringId& value) override
    {
        // Variables are not stored here. One set while there is no container is dropped, so they
        // have to be set between startOperating and stopOperating.
        if (container_ != nullptr)
            container_->pluginMovie()->setFlashVariable(name, value);
    }
    void setFlashVariables(PoxHttpQuery* query) override
    {
        if (container_ != nullptr)
            container_->pluginMovie()->setFlashVariables(query);
    }
    PiGuiWindow* myGuiWindow() override { return this; }
    void close() override
    {
        FidInnerScope entry(this);
        // The pointer is cleared before the call, so a close() made again from inside
        // onGuiWindowDestroyed does not report the end twice.
        if (windowUser_ != nullptr) {
            PiGuiWindowUser* user = windowUser_;
            windowUser_ = nullptr;
            user->onGuiWindowDestroyed(this);
        }
        dropUser();
        // The list is moved out before the loop. Closing a child can lead to calls that change
        // children_, and the loop then still runs over its own copy.
        std::vector<Child> children;
        children.swap(children_);
        for (const Child& child : children)
            child.window->close();
        visible_ = false;
        // A second close() stops here, since one event is enough and closeEvent_ can hold just one
        // number.
        if (closeEvent_ != EventIdNull)
            return;
        if (queue_ != nullptr) {
            closeEvent_ = queue_->addEventWithDelay(this, CloseDelay);
            return;
        }
        // Without a queue nothing could free it later.
        ZLOG(sLog, 2, u"GuiWindowPlugin(%s) closed without an event queue: it stays hidden\n", Text(pluginName_));
    }

    // --- PiGuiWindow -----------------------------------------------------------------------
    PiGuiWindowBasicAttributes* guiWindowBasicAttributes() override { return this; }
    PiGuiWindowAdvancedAttributes* guiWindowAdvancedAttributes() override { return this; }
    PiGuiWindowUiRenderController* guiWindowUiRenderController() override { return this; }
    PiGuiElementConstructor* guiElementConstructor() override { return nullptr; }
    PiGuiElementContainer* guiElementContainer() override { return nullptr; }
    PiGuiWindowStandard* createNewGuiWindowStandardNative() override { return nullptr; }
    void setKeyboardFocus(bool focus) override
    {
        if (container_ != nullptr)
            element()->setUiFocus(focus);
    }
    void setMouseCapture(bool) override {}
    int setCursorPosition(int, int) override { return 1; }
    PiUiFocusDistributor* nativeUiFocusDistributor() override { return nullptr; }
    PiUiFocusDistributor* actualUiFocusDistributor() override { return focus_; }
    void setUiFocusDistributor(PiUiFocusDistributor* focus) override
    {
        focus_ = focus;
        if (container_ != nullptr)
            container_->setUiFocusDistributor(focus);
    }
    void useVerticalScrollBarIfNecessary(bool) override {}
    void useHorizontalScrollBarIfNecessary(bool) override {}
    void updateVerticalExtent(int) override {}
    void updateHorizontalExtent(int) override {}
    int verticalScrollPos() override { return 0; }
    int horizontalScrollPos() override { return 0; }
    void setVerticalScrollPos(int) override {}
    void setHorizontalScrollPos(int) override {}
    // The setup face (for the manager that forgets its windows when it stops) and the movie face of
    // the container.
    void* getInterface(StringId name, int) override
    {
        static const StringId setupName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowPlugin)));
        static const StringId movieName(InterfaceStringIdFromTypeInfo(typeid(PixGuiElementPluginMovie)));
        // The caller gets an untyped pointer and casts it back to the type it named, so the cast
        // here must give exactly that base; the bases of this object lie at different addresses.
        if (name == setupName)
            return static_cast<PoxGuiWindowPlugin*>(this);
        if (name == movieName)
            return container_ != nullptr ? container_->pluginMovie() : nullptr;
        return nullptr;
    }

    // --- PiGuiWindowBasicAttributes --------------------------------------------------------
    void setTooltipText(const WChar*) override {}
    void setMinimized(bool) override {}
    bool minimized() override { return false; }
    const WChar* windowText() override { return nullptr; }
    int width() override { return width_; }
    int height() override { return height_; }
    int unminimizedWidth() override { return width_; }
    int unminimizedHeight() override { return height_; }
    // Nothing is drawn around the movie, neither border nor title bar, so the inside is as large
    // as the window.
    int insetWidth() override { return width_; }
    int insetHeight() override { return height_; }
    int windowWidthForInsetWidth(int) override { return width_; }
    int windowHeightForInsetHeight(int) override { return height_; }
    void windowPositionWrtParent(int& x, int& y) override
    {
        x = x_;
        y = y_;
    }
    void setWindowPositionWrtParent(int x, int y) override { setPosition(x, y); }
    void recalculateLayout() override {}
    void setGuiWindowVisible(bool visible) override { visible_ = visible; }
    bool guiWindowVisible() override { return visible_; }
    void setGuiWindowStyle(int) override {}
    void setGuiWindowTranslucency(u8) override {}
    void setGuiWindowBackgroundColor(u32) override {}
    void setGuiWindowTransparentBackground(bool) override {}
    void setGuiWindowBackgroundFileName(const WChar*) override {}
    void setGuiWindowBackgroundGraster(const GrasterDesc*) override {}
    void setAllowUserResize(bool) override {}
    void setUserResizableLimits(int, int, int, int) override {}
    void setRotateAngle(double) override {}
    void redrawGuiWindow() override {}
    void setRedrawSuppressed(bool) override {}
    bool redrawSuppressed() override { return false; }
    void makeTopMost() override {}
    void setRenderedWindowDepthRank(int rank) override
    {
        rank_ = rank;
        // The rank is turned into a scale here, once, and render hands that scale to the renderer
        // with the quad.
        scale_ = static_cast<float>(GuiWindowScaleForLevel(rank));
        if (manager_ != nullptr)
            manager_->setTopMostWindow(this);
    }
    int renderedWindowDepthRank() override { return rank_; }
    void setTitleBar(bool) override {}
    bool titleBar() override { return false; }
    void setTitleBarText(const WChar*) override {}
    const WChar* titleBarText() override { return nullptr; }
    void setMinimizeButton(bool) override {}
    bool minimizeButton() override { return false; }
    void setMaximizeButton(bool) override {}
    bool maximizeButton() override { return false; }
    void setCloseButton(bool) override {}
    bool closeButton() override { return false; }
    void setBorder(bool) override {}
    void setBorderColor(u32) override {}

    // --- PiGuiWindowAdvancedAttributes -----------------------------------------------------
    void setUrl(u64, const WChar*) override {}
    void setUrl(const WChar*) override {}
    const WChar* url() override { return nullptr; }
    void retryLoadingGuiWindow(double) override {}
    void setUniqueName(const WChar*) override {}
    void setGuiWindowUser(PiGuiWindowUser* user) override { windowUser_ = user; }
    PiGuiWindowUser* guiWindowUser() override { return windowUser_; }
    void setGuiWindowLoadUser(PiGuiWindowLoadUser*) override {}
    void addGuiWindowDeleteUser(PixGuiWindowDeleteUser*) override {}
    void removeGuiWindowDeleteUser(PixGuiWindowDeleteUser*) override {}
    void setEditable(bool) override {}
    void getWindowRectFromClientRect(int, int, int, int, int& outX, int& outY, int& outWidth,
                                     int& outHeight) override
    {
        outX = outY = outWidth = outHeight = 0;
    }

    // --- PiGuiWindowUiRenderController -----------------------------------------------------
    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        // close() clears visible_, so a window that waits to be freed takes no more mouse input.
        if (!visible_ || container_ == nullptr)
            return nullptr;
        return container_->guiElement()->nearestUiPresence(x, y);
    }
    PiUiPresence* uiPresence() override { return nullptr; }
    PiUiEventSink* myUiEventSink() override { return this; }
    int windowX() override { return x_; }
    int windowY() override { return y_; }
    PoGraContainerWidgit* graContainerWidgit() override { return nullptr; }
    void repaint() override {}
    void repaintRect(const WidgitRect&) override {}
    void render() override
    {
        FidInnerScope entry(this);
        if (container_ == nullptr)
            return;
        PixGuiElementPluginMovie* movie = container_->pluginMovie();
        // The texture is brought up to date before the tests below, so the movie's frame is
        // current even in a call that cannot draw yet.
        movie->updateTexture();
        PixTexAsset* texture = movie->frameTexture();
        if (texture == nullptr || renderer_ == nullptr || viewportWidth_ <= 0 || width_ <= 0 || height_ <= 0)
            return;
        // Both axes are divided by the viewport's width, so one unit is as long down as across. In
        // a viewport 1000 wide, a window at (100, 300) of 400 by 200 gets left 0.1, top 0.3, right
        // 0.5 and bottom 0.5.
        const float vw = static_cast<float>(viewportWidth_);
        float left = static_cast<float>(x_) / vw;
        float top = static_cast<float>(y_) / vw;
        const float right = static_cast<float>(x_ + width_) / vw;
        const float bottom = static_cast<float>(y_ + height_) / vw;
        int tx = 0, ty = 0;
        float u = 0.0f, v = 0.0f;
        movie->textureCoordinates(&tx, &ty, &u, &v);
        float u0 = static_cast<float>(tx);
        float v0 = static_cast<float>(ty);
        // A window beyond the left or top edge shows only its part inside.
        if (left < 0.0f) {
            // The start of the texture range moves by the share that is cut off. With left -0.1,
            // right 0.3 and a range from 0 to 1, a quarter lies outside and u0 becomes 0.1 / 0.4 =
            // 0.25. This needs the old left, so left is set to 0 afterwards.
            u0 += (u - u0) * -left / (right - left);
            left = 0.0f;
        }
        if (top < 0.0f) {
            v0 += (v - v0) * -top / (bottom - top);
            top = 0.0f;
        }
        // The corners run from top left to bottom left, bottom right and top right.
        const float corners[8] = {left, top, left, bottom, right, bottom, right, top};
        renderer_->setColor(0xFFFFFF);
        renderer_->drawTexturedQuadRange(texture, corners, u0, v0, u, v, scale_);
    }

    // --- PiUiEventSink: the container takes the events through its presence ---------------
    void onUiEvent(UiEvent&) override {}

    // --- PiEventHandler: the deferred close ------------------------------------------------
    void onEvent(unsigned) override
    {
        // The event has fired, so its number is cleared before anything else; a stopOperating that
        // follows must not try to remove it from the queue.
        closeEvent_ = EventIdNull;
        // The manager takes the window off its list before the object goes. deleteMe() stays last
        // because the members may be gone after it.
        if (manager_ != nullptr)
            manager_->deleteGuiWindow(this);
        deleteMe();
    }
    Name name() override { return Name(u"GuiWindowPlugin"); }

    // --- PixGuiWindowViewportSizeListener --------------------------------------------------
    void onViewportSizeChanged(int width, int height) override
    {
        // Keeps the window at the same relative place: x 300 in a viewport 1000 wide becomes 240
        // when the width drops to 800. On the first report the old size is 0, there is nothing to
        // scale by, and the position stands.
        if (viewportWidth_ != 0 && viewportHeight_ != 0) {
            x_ = static_cast<int>(static_cast<double>(x_) * width / viewportWidth_);
            y_ = static_cast<int>(static_cast<double>(y_) * height / viewportHeight_);
            if (container_ != nullptr)
                element()->setPosition(x_, y_);
        }
        // The new size is stored after the scaling, which still needs the old one.
        viewportWidth_ = width;
        viewportHeight_ = height;
    }

    // --- PixGuiWindowTitleBarUser ----------------------------------------------------------
    void requestClose() override
    {
        // The plug-in user is asked here and not in close(), so a close() from the program cannot
        // be refused.
        if (user_ != nullptr) {
            PiGuiWindowPluginUser* user = user_;
            // The user and the value are copied first, because the call may lead back into this
            // window and change user_ or returnValue_.
            const StringId value = returnValue_;
            // The answer starts as yes, so the window still closes if the guarded call ends before
            // giving one.
            bool mayClose = true;
            FidGuardedCall(user, [&] { mayClose = user->onGuiWindowPluginClose(this, value); });
            if (!mayClose)
                return;
            // When the user is a parent plug-in window, it has already called close() on this one
            // from inside the question. The close() below then finds closeEvent_ set and queues
            // nothing more.
            dropUser();
        }
        close();
    }
    void moveBy(int dx, int dy) override { setPosition(x_ + dx, y_ + dy); }
    void setSize(int width, int height) override
    {
        const int before = height_;
        width_ = width;
        height_ = height;
        sized();
        // A window that grows can break the limits it met before, so the position is set again.
        // Growing from 20 to 300 high does this; shrinking from 300 to 200 does not.
        if (height > ReplaceAboveHeight && height > before)
            setPosition(x_, y_);
    }

    // --- PixGuiElementPluginUser -----------------------------------------------------------
    PixGuiWindowTitleBarUser* pluginTitleBarUser() override { return this; }
    void onPluginCommand(const StringId& command, PoxHttpQuery* query) override
    {
        FidInnerScope entry(this);
        // Between close() and the freeing, commands from the movie are ignored, so a closing
        // window opens no new children and sends its user nothing.
        if (closeEvent_ != EventIdNull)
            return;
        const std::u16string_view name = Text(command);
        if (name == u"setReturnValue") {
            const WChar* value = query != nullptr ? query->value(u"returnValue") : nullptr;
            // The value waits here until requestClose hands it to the plug-in user; a later
            // command replaces it.
            returnValue_ = StringId(value);
        } else if (name == u"closeChildPluginWindow") {
            const StringId id = NonEmptyValue(query, u"i");
            // The id is the one the opening command gave in i. If two children share an id, the
            // one opened first is closed, since new ones are added at the end.
            auto it = std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.id == id; });
            if (it != children_.end()) {
                // The pointer is copied because erase makes the iterator useless. The child is off
                // the list before it closes.
                PixGuiWindowPlugin* child = it->window;
                children_.erase(it);
                child->close();
            }
        } else if (name == u"requestCloseOnLogout") {
            closeOnLogout_ = true;
        } else if (name == u"newChildPluginWindow") {
            openChild(command, query);
        } else {
            // The rest belongs to whoever opened the window; without a plug-in user, toUser drops
            // it.
            toUser(this, command, query);
        }
    }
    void onPluginRegionChanged(int, int, int, int) override {}
    void bringPluginToFront() override
    {
        if (manager_ != nullptr)
            manager_->setTopMostWindow(this);
    }

    // --- PiClientLoginNotify ---------------------------------------------------------------
    void onLoginDoidChange(u64 doid, const WChar*, u64) override
    {
        // A doid of 0 is taken as a logout. It closes just those windows whose movie has sent
        // requestCloseOnLogout.
        if (doid == 0 && closeOnLogout_)
            close();
    }

    // --- PiGuiWindowPluginUser: the children's user ----------------------------------------
    void onGuiWindowPluginCommand(PixGuiWindowPlugin* key, const StringId& command, PoxHttpQuery* query) override
    {
        FidInnerScope entry(this);
        if (closeEvent_ != EventIdNull)
            return;
        // A message is accepted from this window itself or from a listed child. A child that was
        // taken off the list to be closed is no longer heard.
        if (key != this && findChild(key) == children_.end()) {
            ZLOG(sLog, 3,
                 u"GuiWindowPlugin::onPluginMessage - Dropping onPlugginMessage because I can't match \"which\" to me "
                 u"or any children I know.\n");
            ZLOG(sLog, 3, u"GuiWindowPlugin::onPluginMessage - Dropped message is %s.\n",
                 query != nullptr && query->queryString() != nullptr ? query->queryString() : u"");
            return;
        }
        // Ends here: the child sets variables in the movie of this window, and the plug-in user
        // hears nothing of it.
        if (Text(command) == std::u16string_view(u"setParentVariables")) {
            setFlashVariables(query);
            return;
        }
        // The sender becomes this window and not the child. With nested windows this happens at
        // each level, so a user sees just the window it opened.
        toUser(this, command, query);
    }
    bool onGuiWindowPluginClose(PixGuiWindowPlugin* key, const StringId& returnValue) override
    {
        FidInnerScope entry(this);
        // Says yes while this window is closing itself, so the child can go on with its own close.
        if (closeEvent_ != EventIdNull)
            return true;
        auto it = findChild(key);
        if (it == children_.end()) {
            ZLOG(sLog, 3,
                 u"GuiWindowPlugin::requestPluginWindowClose - We tried to close a window but I could not find it "
                 u"among my children\n");
            return true;
        }
        // A copy, because the entry is erased before its id and window are used.
        const Child child = *it;
        children_.erase(it);
        // The result lands in the parent's movie as a variable named after the child's id. A child
        // opened with i = color that returns 7 sets color to 7. A null value sets nothing.
        if (!returnValue.isNull())
            setFlashVariable(child.id, returnValue);
        child.window->close();
        return true;
    }

    // --- PixGuiWindowExistenceListener ------------------------------------------------------
    void onGuiWindowAdded(PiGuiWindow*) override {}
    void onGuiWindowRemoved(PiGuiWindow* window) override
    {
        // Compares pointers and calls nothing on the window, which is on its way out. This also
        // covers children that were closed by someone else.
        children_.erase(std::remove_if(children_.begin(), children_.end(),
                                       [&](const Child& c) { return c.listed == window; }),
                        children_.end());
    }

    // --- FidTerminationWatch::Context: the plug-in user's domain ended ----------------------
    void onWatchedFidTerminated() override { user_ = nullptr; }

private:
    // A child and the id its opening command gave it. The window is not owned: it came from the
    // manager, and close() is the way to end it.
    struct Child
    {
        StringId id;
        PixGuiWindowPlugin* window;
        // The child as the manager lists it.
        PiGuiWindow* listed;
    };

    // Needs a container; callers test container_ first or have just made it.
    PiGuiElementBasicAttributes* element() { return container_->guiElement()->guiElementBasicAttributes(); }

    void releaseContainer()
    {
        // May run twice, first when the manager goes and again in stopOperating. The null pointer
        // makes the second call do nothing and tells the setters to skip the container.
        if (container_ != nullptr) {
            FidSystemScope system;
            container_->setRunMode(RunModeFrozen);
            container_->deleteMe();
        }
        container_ = nullptr;
    }

    void dropUser()
    {
        FidSystemScope system;
        user_ = nullptr;
        userWatch_.watch(nullptr);
    }

    void toUser(PixGuiWindowPlugin* window, const StringId& command, PoxHttpQuery* query)
    {
        if (user_ == nullptr)
            return;
        // A copy, since user_ may be cleared while the call runs.
        PiGuiWindowPluginUser* user = user_;
        FidGuardedCall(user, [&] { user->onGuiWindowPluginCommand(window, command, query); });
    }

    void sized()
    {
        // Shared end of the size setters: the window user hears first, then the record is written,
        // then the element follows. The position limits are not applied here; setSize does that
        // itself.
        if (windowUser_ != nullptr)
            windowUser_->onGuiWindowResized(width_, height_, this);
        savePosition();
        if (container_ != nullptr) {
            element()->setWidth(width_);
            element()->setHeight(height_);
        }
    }

    std::vector<Child>::iterator findChild(PixGuiWindowPlugin* window)
    {
        return std::find_if(children_.begin(), children_.end(), [&](const Child& c) { return c.window == window; });
    }

    void openChild(const StringId& command, PoxHttpQuery* query)
    {
        // An erased child frees its place, so the limit counts the children on the list and not
        // those opened so far.
        if (static_cast<int>(children_.size()) >= GuiWindowPluginMaxChildren) {
            ZLOG(sLog, 2, u"GuiWindowPlugin(%s) refused command %s: it has %d child windows already\n",
                 Text(pluginName_), Text(command), GuiWindowPluginMaxChildren);
            return;
        }
        PixGuiWindowPlugin* window = manager_ != nullptr ? manager_->createNewGuiWindowPlugin() : nullptr;
        if (window == nullptr)
            return;
        // The child goes on the list before it gets its movie and its user, because messages from
        // a window that is not listed are dropped.
        children_.push_back({NonEmptyValue(query, u"i"), window, window->myGuiWindow()});
        window->setKeepInViewport(keepInViewport_);
        const StringId url = NonEmptyValue(query, u"url");
        if (url.isNull())
            ZLOG(sLog, 2, u"tag=6a45fe2b Plugin %s issued command %s with invalid args (missing url)",
                 Text(pluginName_), Text(command));
        window->setPluginName(url);
        window->setGuiWindowPluginUser(this);
        // The whole query becomes variables of the child's movie, i and url included.
        window->setFlashVariables(query);
    }

    void restorePosition()
    {
        // The old record belongs to the former name and is released before the new one is fetched,
        // so there is at most one.
        releaseRecord();
        const WChar* name = recordName_.isNull() ? nullptr : recordName_.chars();
        if (advice_ != nullptr)
            record_ = advice_->positionRecord(name);
        OutZamtaPositionAdvice rect;
        bool usedDefault = false;
        // Just the position of the chosen rectangle is used; width and height stay as they were
        // set.
        if (GuiWindowChooseRestoredRect(advice_, record_, name, forceDefault_, defaultAdvice_, &rect, &usedDefault))
            setPosition(rect.x, rect.y);
        savePosition();
    }
    void savePosition()
    {
        if (record_ != nullptr)
            record_->writePosition({x_, y_, width_, height_, false});
    }
    void releaseRecord()
    {
        if (record_ != nullptr)
            record_->release();
        record_ = nullptr;
    }

    PiGuiWindowManager* manager_ = nullptr;
    PixGuiWindowScreen* screen_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PiGuiWindow2dRenderer* renderer_ = nullptr;
    PixGuiWindowPositionAdvice* advice_ = nullptr;
    PixOutZamtaTransitionNotifier* notifier_ = nullptr;
    PixGuiWindowPositionRecord* record_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // Set from close() until onEvent or stopOperating; while it is set the window counts as
    // closing.
    unsigned closeEvent_ = EventIdNull;
    // Hears of moves, new sizes and the end of the window. The plug-in user in user_ gets the
    // movie's commands and the question before a requested close.
    PiGuiWindowUser* windowUser_ = nullptr;
    PoxGuiElementPluginContainer* container_ = nullptr;
    PiGuiWindowPluginUser* user_ = nullptr;
    FidTerminationWatch userWatch_;
    StringId recordName_;
    bool forceDefault_ = false;
    OutZamtaPositionAdvice defaultAdvice_{};
    PixClientLoginManager* logins_ = nullptr;
    int existence_ = 0;
    unsigned loginNotify_ = 0;
    int viewportWidth_ = 0;
    int viewportHeight_ = 0;
    bool visible_ = true;
    int x_ = 100;
    int y_ = 100;
    int width_ = 0;
    int height_ = 0;
    StringId pluginName_;
    StringId returnValue_;
    // In the order of opening, at most GuiWindowPluginMaxChildren.
    std::vector<Child> children_;
    bool closeOnLogout_ = false;
    int rank_ = DefaultDepthRank;
    float scale_ = static_cast<float>(GuiWindowScaleForLevel(DefaultDepthRank));
    bool keepInViewport_ = false;
};

}  // namespace

PoxGuiWindowPlugin* NewGuiWindowPlugin()
{
    return new GuiWindowPlugin();
}
