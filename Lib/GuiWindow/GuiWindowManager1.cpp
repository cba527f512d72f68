/*
 * Keeps the list of GUI windows in a view, makes new ones, draws them each frame and sends them
 * their events. The creating methods hand a new window the services the setters have stored, list
 * it through registerWindow and then start it, so the setters have to be called first. The list is
 * kept front first, and drawing, hit search and event delivery walk copies of it. Windows are
 * borrowed: a record goes through deleteGuiWindow, called directly or by the watch on the window's
 * domain. Minimized windows have a second list, mirrored in the windows menu and announced to the
 * manager users.
 */
#include "GuiWindow/GuiWindowManager1.h"

#include "GuiWindow/GuiWindowExternal1.h"
#include "GuiWindow/GuiWindowPlugin.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "GuiWindow/GuiWindowStandardNative.h"

#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "Ui/PiUiFocusDistributor.h"
#include "UiWin32/PiUiManager.h"
#include "LogApi/Log.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/Widgit.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int NameLimit = 191;
// One unit of the 800 x 600 reference screen as a fraction of its width, 1 / 800: x = 800 becomes
// 1.0 and y = 600 becomes 0.75, which are the renderer's coordinates.
constexpr float ZoomScale = 0.00125f;

// Null text gives an empty string. Longer text is cut after limit UTF-16 units, so with a limit of
// 191 a text of 200 units keeps its first 191.
std::u16string CutText(const WChar* text, size_t limit)
{
    std::u16string out;
    for (const WChar* p = text; p != nullptr && *p != 0 && out.size() < limit; ++p)
        out.push_back(*p);
    return out;
}

class GuiWindowManager1;

// One listed window: the watch of its domain unregisters it when that domain ends.
struct WindowRecord final : FidTerminationWatch::Context
{
    WindowRecord(GuiWindowManager1* m, PiGuiWindow* w) : manager(m), window(w) {}
    void onWatchedFidTerminated() override;

    GuiWindowManager1* manager;
    PiGuiWindow* window;
    // Stays null when the window has no container widgit; such a window is listed and drawn, but
    // the hit search in onUiEvent passes it over.
    PiWidgit* widgitKey = nullptr;
    // Is given the address of this record as its context, so a record must stay where it was made;
    // windows_ therefore holds records through unique_ptr.
    FidTerminationWatch watch;
};

struct NameRecord
{
    PiGuiWindow* window;
    std::u16string name;
};

// The menu widget keeps the address of its record as app data, so a record must not move when the
// list grows or shrinks; hence the unique_ptr in minimized_.
struct MinimizedRecord
{
    PiGuiWindow* window;
    // Null until the entry has been put in a menu, which tells removeMinimized that there is no
    // widget to take out.
    u32 widgetId = GuiMenuWidgetIdNull;
};

struct ListenerRecord
{
    int handle;
    PixGuiWindowExistenceListener* listener;
};

// Takes null and may answer null, so one test of the result covers both a missing window and a
// window without attributes.
PiGuiWindowBasicAttributes* Basic(PiGuiWindow* window)
{
    return window != nullptr ? window->guiWindowBasicAttributes() : nullptr;
}

// A window has at most one record in windows_ and at most one in minimized_; the two lists are
// kept independently, so leaving one does not remove the window from the other. The class is also
// the event sink for the view, the user of the windows menu and the delete user of each window it
// holds as minimized.
class GuiWindowManager1 final : public PoxGuiWindowManager,
                                public PiGuiWindowManager,
                                public PiUiEventSink,
                                public PixGuiMenuUser,
                                public PixGuiWindowDeleteUser,
                                public PixGuiWindowByWidgit
{
public:
    // If the manager is still running, this makes the listed windows drop their pointer to it and
    // takes it off the windows menu before the object is gone.
    ~GuiWindowManager1() { setRunMode(1); }

    // --- setup ------------------------------------------------------------------------------
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    // The setters only store borrowed pointers. The manager deletes none of them, so what they
    // point to must last until the manager is stopped.
    void setTexAssetManager(PixTexAssetManager* m) override { texAssets_ = m; }
    void setSoundManager(PixSoundManager3* m) override { sound_ = m; }
    void setSessionClient(PixSessionClient* c) override { session_ = c; }
    PixSessionClient* sessionClient() override { return session_; }
    void setWindowScreen(PixGuiWindowScreen* s) override { screen_ = s; }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    PiEventQueue* eventQueue() override { return queue_; }
    void set2dRenderer(PiGuiWindow2dRenderer* r) override { renderer_ = r; }
    void setGraAssetManager(PiGraAssetManager* m) override { graAssets_ = m; }
    void setGraAssetBlock(const GraAssetBlockDesc* b) override { block_ = b; }
    void setPullDownMenuManager(PixPullDownMenuManager* m) override { pullDown_ = m; }
    void setAvManClientFactory(PoxAvManClientFactory* f) override { services_ = f; }
    void setPositionAdviceManager(PixGuiWindowPositionAdvice* m) override { advice_ = m; }
    void setOutZamtaTransitionNotifier(PixOutZamtaTransitionNotifier* n) override { notifier_ = n; }
    void setVisibleArea(PiGuiWindowPlacementArea* a) override { visibleArea_ = a; }
    void setViewportWindow(PiUiWindow* w) override { viewportWindow_ = w; }
    void setFrameWindow(PiUiWindow* w) override { frameWindow_ = w; }
    // Without a factory the external and native creating methods answer null. These two pointers
    // and the two trackers below are not reset by clearFields, so they survive a stop.
    void setPlatformWindowMakers(MyWin32UiManager* factory, PiGraUiWindowPainter* (*painter)()) override
    {
        uiFactory_ = factory;
        painterMaker_ = painter;
    }
    void setNativeWindowTrackers(PixExternalWindowTracker* external, PixNativeWindowTracker* native) override
    {
        externalTracker_ = external;
        nativeTracker_ = native;
    }
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        world_ = env != nullptr ? env->variable(GetStringId(u"world")) : nullptr;
    }
    void setChatSource(PiWobPresence* p) override { chat_ = p; }
    void setAvatarDoid(u64 doid) override { doid_ = doid; }
    PiGuiWindowManager* guiWindowManager() override { return this; }
    PixGuiWindowByWidgit* guiWindowByWidgit() override { return this; }

    // --- PixGuiWindowByWidgit -----------------------------------------------------------------
    void updateWindowRegion(PiWidgit* key, const WidgitRect& rect) override
    {
        // The key is the container widgit read at registration. A null key, or one that belongs to
        // no listed window, does nothing here and gives 0 or false in the methods below.
        if (PiGuiWindowUiRenderController* c = controllerOf(key))
            c->repaintRect(rect);
    }
    void updateWindow(PiWidgit* key) override
    {
        if (PiGuiWindowUiRenderController* c = controllerOf(key))
            c->repaint();
    }
    int windowWidth(PiWidgit* key) override
    {
        PiGuiWindowBasicAttributes* basic = basicOf(key);
        return basic != nullptr ? basic->width() : 0;
    }
    int windowHeight(PiWidgit* key) override
    {
        PiGuiWindowBasicAttributes* basic = basicOf(key);
        return basic != nullptr ? basic->height() : 0;
    }
    // Turns a point into the window's own coordinates: (130, 90) over a window at (100, 50) gives
    // (30, 40). True means that the key was found; the point is not compared with the window's
    // size. Either output pointer may be null.
    bool pointInWindow(PiWidgit* key, int x, int y, int* outX, int* outY) override
    {
        PiGuiWindowUiRenderController* c = controllerOf(key);
        if (c == nullptr)
            return false;
        if (outX != nullptr)
            *outX = x - c->windowX();
        if (outY != nullptr)
            *outY = y - c->windowY();
        return true;
    }
    void deleteMe() override { delete this; }
    int runMode() override { return runMode_; }
    void setWindowsMenuPlace(PiGuiWindowMenuPlace* place) override { menuPlace_ = place; }
    void setStandardWindowFactory(PiGuiWindowStandardFactory* f) override { standardFactory_ = f; }
    void registerGuiWindow(PiGuiWindow* window) override { registerWindow(window); }

    // Mode 3 starts a stopped manager and changes nothing in a running one; any other value stops
    // it. The lists are emptied only when leaving mode 3, but the fields are cleared in either
    // case, so a stop before the start loses what the setters stored.
    void setRunMode(int mode) override
    {
        if (mode == 3) {
            if (runMode_ == 1)
                runMode_ = 3;
            return;
        }
        if (runMode_ == 3) {
            // deleteGuiWindow takes the front record off at each turn, which ends the loop. It
            // does not destroy the window, so the window can still be asked for its kind
            // afterwards. The existence listeners hear of each removal because listeners_ is
            // cleared only after the loop.
            while (!windows_.empty()) {
                PiGuiWindow* window = windows_.front()->window;
                deleteGuiWindow(window);
                // A window may outlive the manager: it forgets it.
                static const StringId standardName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowStandard)));
                static const StringId externalName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowExternal)));
                static const StringId pluginName(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowPlugin)));
                // getInterface answers an untyped pointer, so each cast must name the very type
                // whose id was asked for. A null answer leads on to the next kind, and a window of
                // none of the three is just unlisted.
                if (auto* own = static_cast<PoxGuiWindowStandard*>(window->getInterface(standardName, 0)))
                    own->setGuiWindowManager(nullptr);
                else if (auto* own = static_cast<PoxGuiWindowExternal*>(window->getInterface(externalName, 0)))
                    own->setGuiWindowManager(nullptr);
                else if (auto* own = static_cast<PoxGuiWindowPlugin*>(window->getInterface(pluginName, 0)))
                    own->setGuiWindowManager(nullptr);
            }
            // Done before minimized_ is cleared: the menu's widgets carry the addresses of those
            // records, and after this the manager is no longer a user of that menu.
            if (windowsMenu_ != nullptr)
                windowsMenu_->removeGuiMenuUser(this);
            minimized_.clear();
            managerUsers_.clear();
            listeners_.clear();
            names_.clear();
        }
        clearFields();
        runMode_ = 1;
    }

    // --- PiGuiWindowManager -------------------------------------------------------------------
    PiWobPresence* chatSource() override { return chat_; }
    u64 avatarDoid() override { return doid_; }
    PiGraAssetManager* graAssetManager() override { return graAssets_; }
    PiUiFocusDistributor* uiFocusDistributor() override { return focus_; }
    PixEnvironment* environment() override { return env_; }
    PixPullDownMenuManager* pullDownMenuManager() override
    {
        return pullDown_ != nullptr && pullDown_->runMode() == 1 ? pullDown_ : nullptr;
    }

    void addGuiWindowName(const WChar* name, PiGuiWindow* window) override
    {
        // The newest entry goes to the front, and lookup and removal take the first match. If "a"
        // is added for window 1 and then for window 2, "a" finds window 2; after one removal it
        // finds window 1 again.
        names_.insert(names_.begin(), NameRecord{window, CutText(name, NameLimit)});
        ZLOG(sLog, 4, u"GuiWindowManager1::added GuiWindowName '%s'.\n", names_.front().name.c_str());
    }

    void removeGuiWindowName(const WChar* name) override
    {
        const std::u16string key = name != nullptr ? std::u16string(name) : std::u16string();
        auto it = std::find_if(names_.begin(), names_.end(), [&](const NameRecord& r) { return r.name == key; });
        if (it == names_.end()) {
            ZLOG(sLog, 4, u"GuiWindowManager1::Could not find GuiWindowName '%s' to remove.\n", key.c_str());
            return;
        }
        names_.erase(it);
        ZLOG(sLog, 4, u"GuiWindowManager1::removed GuiWindowName '%s'.\n", key.c_str());
    }

    PiGuiWindow* guiWindowName(const WChar* name) override
    {
        // A null name is looked up as the empty string, which is also how addGuiWindowName stores
        // a null name.
        const std::u16string key = name != nullptr ? std::u16string(name) : std::u16string();
        for (const NameRecord& r : names_)
            if (r.name == key)
                return r.window;
        ZLOG(sLog, 4, u"GuiWindowManager1::Could not find GuiWindowName '%s'.\n", key.c_str());
        return nullptr;
    }

    // Only unlists the window; destroying it is left to its owner. An unlisted window is ignored,
    // so a listener that calls this again for the same window during the notice changes nothing.
    void deleteGuiWindow(PiGuiWindow* window) override
    {
        auto it = findWindow(window);
        if (it == windows_.end())
            return;
        // No other window moves up: currentPage answers null until the next registration.
        if (current_ == window)
            current_ = nullptr;
        // The local keeps the record and its watch alive through the erase and the notices; both
        // are destroyed on return.
        std::unique_ptr<WindowRecord> record = std::move(*it);
        windows_.erase(it);
        // A name never outlives its window.
        std::erase_if(names_, [window](const NameRecord& r) { return r.window == window; });
        // Walks a copy, since a listener may add or remove listeners while it is told, which would
        // invalidate the iterators. The window and its names are already off the lists by then.
        for (const ListenerRecord& l : std::vector<ListenerRecord>(listeners_))
            l.listener->onGuiWindowRemoved(window);
        record->watch.watch(nullptr);
    }

    // With a factory set, the factory has to equip and start the window itself; here it gets only
    // the focus distributor, the border and its place in the list. Otherwise the manager makes its
    // own kind, hands over the stored services and starts it last.
    PiGuiWindowStandard* createNewGuiWindowStandard() override
    {
        PiGuiWindowStandard* made = nullptr;
        PoxGuiWindowStandard* own = nullptr;
        if (standardFactory_ != nullptr) {
            made = standardFactory_->newGuiWindowStandard(this);
        } else {
            own = NewGuiWindowStandard1();
            own->setGuiWindowManager(this);
            own->setVisibleArea(visibleArea_);
            own->setPositionAdviceManager(advice_);
            own->setOutZamtaTransitionNotifier(notifier_);
            own->setSoundManager(sound_);
            own->setGraAssetManager(graAssets_);
            own->setGraAssetBlock(block_);
            own->setSessionClient(session_);
            own->setEventQueue(queue_);
            made = own->guiWindowStandard();
        }
        PiGuiWindow* window = made != nullptr ? made->myGuiWindow() : nullptr;
        // Without an inner window there is nothing to list, so the result, null or not, goes back
        // as it is.
        if (window == nullptr)
            return made;
        window->setUiFocusDistributor(focus_);
        if (own != nullptr) {
            own->setTexAssetManager(texAssets_);
            own->set2dRenderer(renderer_);
            own->setWindowScreen(screen_);
            own->setAvManClientFactory(services_);
            own->setAvatarDoid(doid_);
        }
        if (PiGuiWindowBasicAttributes* basic = Basic(window)) {
            basic->setBorder(true);
            // The low four bits of the count pick the colour, so the borders repeat after 16
            // windows: counts 0 to 15 give indices 0 to 15, and count 16 gives 0 again.
            basic->setBorderColor(GraColorForIndex(standardCount_ & 15));
        }
        ++standardCount_;
        registerWindow(window);
        // Started only after registration, so the window is already listed, and the listeners have
        // been told, when it begins to run.
        if (own != nullptr)
            own->setRunMode(3);
        return made;
    }

    PiGuiWindowExternal* createNewGuiWindowExternal() override
    {
        if (uiFactory_ == nullptr)
            return nullptr;
        // The viewport size is read once, at creation, and is 0 x 0 when no viewport window has
        // been set.
        PoxGuiWindowExternal* own = NewGuiWindowExternal1(viewportWidth(), viewportHeight());
        own->setGuiWindowManager(this);
        own->setPositionAdviceManager(advice_);
        own->setOutZamtaTransitionNotifier(notifier_);
        own->setGraAssetManager(graAssets_);
        own->setGraAssetBlock(block_);
        own->setNativeWindowTooltipManager(nullptr);
        own->setSoundManager(sound_);
        own->setSessionClient(session_);
        own->setEventQueue(queue_);
        own->setAvManClientFactory(services_);
        own->setAvatarDoid(doid_);
        own->setUiWindowFactory(uiFactory_);
        own->setPainterMaker(painterMaker_);
        own->setGuiWindowExternalTracker(externalTracker_);
        registerWindow(own->guiWindowExternal()->myGuiWindow());
        own->setRunMode(3);
        return own->guiWindowExternal();
    }
    PixGuiWindowPlugin* createNewGuiWindowPlugin() override
    {
        PoxGuiWindowPlugin* own = NewGuiWindowPlugin();
        own->setEnvironment(env_);
        own->setGuiWindowManager(this);
        own->setWindowScreen(screen_);
        own->setPositionAdviceManager(advice_);
        own->setOutZamtaTransitionNotifier(notifier_);
        own->set2dRenderer(renderer_);
        PixGuiWindowPlugin* made = own->guiWindowPlugin();
        made->myGuiWindow()->setUiFocusDistributor(focus_);
        registerWindow(made->myGuiWindow());
        own->setRunMode(RunModeOperating);
        return made;
    }
    PiGuiWindowStandard* createNewGuiWindowStandardNative(PiUiWindow* parent) override
    {
        // A null parent stands for the frame window. The two methods below have no such fallback
        // and pass on what they are given.
        return parent != nullptr ? newNative(parent, false) : newNative(frameWindow_, false);
    }
    PiGuiWindowStandard* createNewGuiWindowStandardNativeInViewport() override
    {
        return newNative(viewportWindow_, false);
    }
    PiGuiWindowStandard* createNewGuiWindowStandardNativeMdiClientSibling(PiUiWindow* parent) override
    {
        return newNative(parent, true);
    }

    void avatarCard(u64, int, int) override {}

    // Moves the window ahead of those with an equal or lower depth rank, never past a higher one.
    // With ranks 5, 3, 3, 1, the second window of rank 3 goes to index 1, just behind the 5. Ranks
    // are read only here, so a window whose rank changes keeps its place until this is called for
    // it.
    void setTopMostWindow(PiGuiWindow* window) override
    {
        FidInnerScope domain(this);
        auto it = findWindow(window);
        if (it == windows_.end() || windows_.size() < 2)
            return;
        std::unique_ptr<WindowRecord> record = std::move(*it);
        windows_.erase(it);
        // Read after the erase, as is the new begin() below: erasing invalidates the iterators
        // into windows_.
        const int rank = rankOf(window);
        auto at = windows_.begin();
        // The strict comparison stops at the first window of equal rank, which is what brings the
        // raised window in front of its equals.
        while (at != windows_.end() && rank < rankOf((*at)->window))
            ++at;
        windows_.insert(at, std::move(record));
    }

    void render() override
    {
        for (PiGuiWindow* window : listedWindows()) {
            PiGuiWindowBasicAttributes* basic = Basic(window);
            if (basic == nullptr || !basic->guiWindowVisible())
                continue;
            FidGuardedCall(window, [window] {
                if (PiGuiWindowUiRenderController* controller = window->guiWindowUiRenderController())
                    controller->render();
            });
        }
        // Comes after the windows and also when none is visible, because the zoom and flash
        // counters advance only through this call.
        drawZoom();
    }

    PiGuiWindow* currentPage() override { return current_; }

    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        // Windows are asked front to back, and the first one that answers a presence wins over
        // those behind it.
        for (PiGuiWindow* window : listedWindows()) {
            PiGuiWindowUiRenderController* controller = window->guiWindowUiRenderController();
            if (PiUiPresence* presence = controller != nullptr ? controller->nearestUiPresence(x, y) : nullptr)
                return presence;
        }
        return nullptr;
    }

    // Names the entry, in another menu, that leads to the windows menu; populateMenu receives the
    // windows menu itself. The entry is greyed out while no window is minimized, and the zoom
    // lines run to it.
    void setWindowsMenu(PixGuiMenu* menu, u32 widgetId) override
    {
        menuItem_ = menu;
        menuItemId_ = widgetId;
        if (menu != nullptr)
            menu->setTextGrayedOut(widgetId, minimized_.empty());
    }

    void populateMenu(PixGuiMenu* menu, PixGuiMenu*, int) override
    {
        // Leaves the earlier menu first, so that choices made there no longer reach this manager.
        if (windowsMenu_ != nullptr && windowsMenu_ != menu)
            windowsMenu_->removeGuiMenuUser(this);
        windowsMenu_ = menu;
        if (menu == nullptr)
            return;
        menu->setEmptyText(GetStringId(u"No windows"));
        menu->addGuiMenuUser(this);
        // Takes the first widget until none is left, as removal shifts the numbering of the rest.
        while (menu->numWidgets() > 0)
            menu->removeWidget(menu->nthWidget(0));
        for (auto& record : minimized_) {
            // The old id belonged to a widget of an earlier filling; addToMenu gives the record a
            // new one.
            record->widgetId = GuiMenuWidgetIdNull;
            addToMenu(*record);
        }
    }

    // Called with true it lists the window as minimized, with false it takes the window off that
    // list. Repeating the present state does nothing. The window must not be null when its state
    // changes.
    void addMinimizedWindow(PiGuiWindow* window, bool minimized) override
    {
        auto it = findMinimized(window);
        if (it != minimized_.end()) {
            if (!minimized) {
                // Once off the list the window's deletion no longer concerns the manager, so the
                // subscription made on minimizing is undone first.
                if (PiGuiWindowAdvancedAttributes* advanced = window->guiWindowAdvancedAttributes())
                    advanced->removeGuiWindowDeleteUser(this);
                removeMinimized(it);
            }
            return;
        }
        if (!minimized)
            return;
        PiGuiWindowBasicAttributes* basic = Basic(window);
        PiGuiWindowUiRenderController* controller = window->guiWindowUiRenderController();
        const float x = controller != nullptr ? static_cast<float>(controller->windowX()) : 0.0f;
        const float y = controller != nullptr ? static_cast<float>(controller->windowY()) : 0.0f;
        const float width = basic != nullptr ? static_cast<float>(basic->width()) : 0.0f;
        // Starts six frames of lines from the window's top corners to the menu entry, with the
        // geometry taken before the window changes. A window at (200, 100) and 400 wide gives
        // (0.25, 0.125) and (0.75, 0.125). A second window minimized meanwhile replaces the
        // corners and restarts the count.
        zoomFrames_ = 6;
        zoomLeft_[0] = x * ZoomScale;
        zoomLeft_[1] = y * ZoomScale;
        zoomRight_[0] = (x + width) * ZoomScale;
        zoomRight_[1] = y * ZoomScale;
        // Listed before setMinimized is called below: should the window call back here with true,
        // it is found and no second record is made.
        minimized_.insert(minimized_.begin(), std::make_unique<MinimizedRecord>(MinimizedRecord{window}));
        MinimizedRecord& record = *minimized_.front();
        if (PiGuiWindowAdvancedAttributes* advanced = window->guiWindowAdvancedAttributes())
            advanced->addGuiWindowDeleteUser(this);
        if (basic != nullptr) {
            // The window changes state while hidden and is then made visible again, so minimizing
            // leaves the visible flag on.
            basic->setGuiWindowVisible(false);
            basic->setMinimized(true);
            basic->setGuiWindowVisible(true);
        }
        if (menuItem_ != nullptr)
            menuItem_->setTextGrayedOut(menuItemId_, false);
        ZLOG(sLog, 5, u"GuiWindowManager1::addMinimizedWindow: added minimized window node 0x%x for window 0x%x\n",
             Address(&record), Address(window));
        addToMenu(record);
        // The users come last, when list and menu agree. They are walked in a copy because one may
        // unsubscribe, and the record is not touched again because one may restore the window.
        for (PixGuiWindowManagerUser* user : std::vector<PixGuiWindowManagerUser*>(managerUsers_))
            user->onGuiWindowMinimized(window, true);
    }

    // Only asks the most recently minimized window to restore itself. Its record stays until
    // addMinimizedWindow is called with false or the window is deleted.
    bool activateLastMinimizedWindow() override
    {
        if (minimized_.empty())
            return false;
        if (PiGuiWindowBasicAttributes* basic = Basic(minimized_.front()->window))
            basic->setMinimized(false);
        return true;
    }

    PiGuiWindow* lastMinimizedWindow() override { return minimized_.empty() ? nullptr : minimized_.front()->window; }

    void addWindowManagerUser(PixGuiWindowManagerUser* user) override
    {
        // Null is ignored but duplicates are not: a user added twice is told twice, and each
        // removal takes off one entry.
        if (user != nullptr)
            managerUsers_.insert(managerUsers_.begin(), user);
    }

    void removeWindowManagerUser(PixGuiWindowManagerUser* user) override
    {
        auto it = std::find(managerUsers_.begin(), managerUsers_.end(), user);
        if (it != managerUsers_.end())
            managerUsers_.erase(it);
    }

    int addWindowExistenceListener(PixGuiWindowExistenceListener* listener) override
    {
        if (listener == nullptr)
            return 0;
        // Handles count up from 1, which leaves 0 to mean that no listener was added. The newest
        // listener is told first.
        listeners_.insert(listeners_.begin(), ListenerRecord{++lastHandle_, listener});
        return lastHandle_;
    }

    void removeWindowExistenceListener(int handle) override
    {
        auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const ListenerRecord& l) {
            return l.handle == handle;
        });
        if (it != listeners_.end())
            listeners_.erase(it);
    }

    PiUiEventSink* myUiEventSink() override { return this; }
    int windowSizeStandardDifference() override
    {
        PiUiManager* ui = PlatformDefaultUiManager();
        return ui != nullptr ? ui->captionHeightAdjustment() : 0;
    }

    // --- PiUiEventSink ------------------------------------------------------------------------
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope domain(this);
        // Character events take the same search as the mouse events, whatever the variable's name
        // suggests.
        const bool mouse = event.type == UiEventTypeCharacter || event.type == UiEventTypeMousePositionChange ||
                           event.type == UiEventTypeLeftMouseButton || event.type == UiEventTypeMouseDelta ||
                           event.type == UiEventTypeRightMouseButton;
        if (mouse) {
            // The front window that is visible and hit gets the event, and windows behind it never
            // see it.
            for (WindowRecord* record : listedRecords()) {
                PiGuiWindowBasicAttributes* basic = Basic(record->window);
                // An empty key is never hit.
                if (record->widgitKey == nullptr || basic == nullptr || !basic->guiWindowVisible() ||
                    !WidgitHitByUiEvent(record->widgitKey, event))
                    continue;
                PiGuiWindow* window = record->window;
                // Raised before delivery, and only among windows of its own rank or lower. The
                // record is moved by its unique_ptr, so the pointers in the copied list stay
                // valid.
                if (event.type == UiEventTypeLeftMouseButton)
                    setTopMostWindow(window);
                PiGuiWindowUiRenderController* controller = window->guiWindowUiRenderController();
                if (PiUiEventSink* sink = controller != nullptr ? controller->myUiEventSink() : nullptr)
                    sink->onUiEvent(event);
                // Returns even if the window had no sink, so an event over a window does not fall
                // through to the focus. It also leaves the copied list at once, as the handler may
                // have unregistered windows and so freed their records.
                return;
            }
        }
        // Reached by the other kinds of event and by those that hit no window.
        if (PiUiEventSink* sink = focus_ != nullptr ? focus_->passOnUiEventSink() : nullptr)
            sink->onUiEvent(event);
    }

    // --- PixGuiMenuUser -----------------------------------------------------------------------
    void onMenuOpening(PixGuiMenu*) override {}
    void activateChoice(PixGuiMenu* menu, u32 widgetId) override
    {
        auto* record = static_cast<MinimizedRecord*>(menu != nullptr ? menu->widgetAppData(widgetId) : nullptr);
        // The app data is only compared with the records still listed and is used after a match,
        // so a value that belongs to no present record is never followed.
        for (auto& r : minimized_)
            if (r.get() == record) {
                if (PiGuiWindowBasicAttributes* basic = Basic(record->window))
                    basic->setMinimized(false);
                return;
            }
    }
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        if (menu == nullptr)
            return;
        menu->removeGuiMenuUser(this);
        // Without this, a later populateMenu or removeMinimized would still call into the
        // destroyed menu.
        if (menu == windowsMenu_)
            windowsMenu_ = nullptr;
    }
    void onMenuClosed(PixGuiMenu*) override {}

    // --- PixGuiWindowDeleteUser ---------------------------------------------------------------
    void onGuiWindowDeleted(PiGuiWindow* window) override
    {
        ZLOG(sLog, 5, u"GuiWindowManager1::onGuiWindowDeleted: 0x%x\n", Address(window));
        // The manager subscribes only to windows it lists as minimized, so a miss is unexpected
        // and is logged. Unlike a restore, this path does not unsubscribe from the window.
        auto it = findMinimized(window);
        if (it == minimized_.end()) {
            ZLOG(sLog, 3,
                 u"GuiWindowManager1::onGuiWindowDeleted: did not find minimized window node to match window 0x%x\n",
                 Address(window));
            return;
        }
        removeMinimized(it);
    }

    void unregisterFromWatch(WindowRecord* record) { deleteGuiWindow(record->window); }

private:
    // The fields a stopped manager goes back to.
    void clearFields()
    {
        focus_ = nullptr;
        texAssets_ = nullptr;
        sound_ = nullptr;
        session_ = nullptr;
        screen_ = nullptr;
        queue_ = nullptr;
        renderer_ = nullptr;
        graAssets_ = nullptr;
        block_ = nullptr;
        pullDown_ = nullptr;
        services_ = nullptr;
        advice_ = nullptr;
        notifier_ = nullptr;
        visibleArea_ = nullptr;
        viewportWindow_ = nullptr;
        frameWindow_ = nullptr;
        env_ = nullptr;
        world_ = nullptr;
        chat_ = nullptr;
        doid_ = 0;
        menuPlace_ = nullptr;
        standardFactory_ = nullptr;
        // After a restart the border colours begin again at index 0.
        standardCount_ = 0;
        current_ = nullptr;
        windowsMenu_ = nullptr;
        menuItem_ = nullptr;
        menuItemId_ = GuiMenuWidgetIdNull;
        zoomFrames_ = 0;
        flashFrames_ = 0;
        zoomLeft_[0] = zoomLeft_[1] = zoomRight_[1] = 0.0f;
        zoomRight_[0] = 1.0f;
        // Handles start from 1 again, so callers must drop the ones they got before the stop.
        lastHandle_ = 0;
    }

    // For the log only: on a 64-bit build the upper half of the address is cut off.
    static unsigned Address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

    static int rankOf(PiGuiWindow* window)
    {
        PiGuiWindowBasicAttributes* basic = Basic(window);
        return basic != nullptr ? basic->renderedWindowDepthRank() : 0;
    }

    // Lists a window once; null and repeated calls are ignored. The watch, the key and the place
    // in the list are all settled before the existence listeners are told.
    void registerWindow(PiGuiWindow* window)
    {
        if (window == nullptr || findWindow(window) != windows_.end())
            return;
        auto record = std::make_unique<WindowRecord>(this, window);
        {
            FidSystemScope system;
            // The context comes first, since the watch reports the end of the domain through it.
            record->watch.setContext(record.get());
            record->watch.watch(window);
        }
        // The key is the window's container widgit: the events over it are the window's.
        PiGuiWindowUiRenderController* controller = window->guiWindowUiRenderController();
        PoGraContainerWidgit* container = controller != nullptr ? controller->graContainerWidgit() : nullptr;
        // Read once, here: a container widgit that the window gets later is not picked up.
        record->widgitKey = container != nullptr ? container->widgit() : nullptr;
        current_ = window;
        windows_.insert(windows_.begin(), std::move(record));
        // The window was put in front whatever its rank; this moves it back behind those of higher
        // rank.
        setTopMostWindow(window);
        for (const ListenerRecord& l : std::vector<ListenerRecord>(listeners_))
            l.listener->onGuiWindowAdded(window);
    }

    PiGuiWindow* windowByWidgit(PiWidgit* key)
    {
        // Needed because windows without a container have a null key, which a null search would
        // otherwise match.
        if (key == nullptr)
            return nullptr;
        for (const std::unique_ptr<WindowRecord>& r : windows_)
            if (r->widgitKey == key)
                return r->window;
        return nullptr;
    }
    PiGuiWindowUiRenderController* controllerOf(PiWidgit* key)
    {
        PiGuiWindow* w = windowByWidgit(key);
        return w != nullptr ? w->guiWindowUiRenderController() : nullptr;
    }
    PiGuiWindowBasicAttributes* basicOf(PiWidgit* key)
    {
        PiGuiWindow* w = windowByWidgit(key);
        return w != nullptr ? w->guiWindowBasicAttributes() : nullptr;
    }

    std::vector<std::unique_ptr<WindowRecord>>::iterator findWindow(PiGuiWindow* window)
    {
        return std::find_if(windows_.begin(), windows_.end(),
                            [&](const std::unique_ptr<WindowRecord>& r) { return r->window == window; });
    }

    std::vector<std::unique_ptr<MinimizedRecord>>::iterator findMinimized(PiGuiWindow* window)
    {
        return std::find_if(minimized_.begin(), minimized_.end(),
                            [&](const std::unique_ptr<MinimizedRecord>& r) { return r->window == window; });
    }

    // Snapshots: a window may unregister itself while it is called.
    std::vector<WindowRecord*> listedRecords()
    {
        std::vector<WindowRecord*> out;
        for (auto& r : windows_)
            out.push_back(r.get());
        return out;
    }
    std::vector<PiGuiWindow*> listedWindows()
    {
        std::vector<PiGuiWindow*> out;
        for (auto& r : windows_)
            out.push_back(r->window);
        return out;
    }

    void addToMenu(MinimizedRecord& record)
    {
        if (windowsMenu_ == nullptr)
            return;
        PiGuiWindowBasicAttributes* basic = Basic(record.window);
        // The text is read when the entry is made, so a later change of the window's text does not
        // reach the menu from here.
        record.widgetId = windowsMenu_->addChoice(basic != nullptr ? basic->windowText() : nullptr);
        windowsMenu_->setWidgetAppData(record.widgetId, &record);
        ZLOG(sLog, 5, u"GuiWindowManager1::maybeAddWindowToMenu: set app data for widget 0x%x to window node 0x%x\n",
             record.widgetId, Address(&record));
    }

    void removeMinimized(std::vector<std::unique_ptr<MinimizedRecord>>::iterator it)
    {
        // The record must live to the end of the method: its widget id is still needed, and the
        // menu widget holds its address until the widget is removed.
        std::unique_ptr<MinimizedRecord> record = std::move(*it);
        minimized_.erase(it);
        ZLOG(sLog, 5, u"GuiWindowManager1::removeWindow: removing minimized window node 0x%x for window 0x%x\n",
             Address(record.get()), Address(record->window));
        // The record is off the list by now, so a user that asks for the last minimized window
        // gets one of the others, or null.
        for (PixGuiWindowManagerUser* user : std::vector<PixGuiWindowManagerUser*>(managerUsers_))
            user->onGuiWindowMinimized(record->window, false);
        if (windowsMenu_ != nullptr && record->widgetId != GuiMenuWidgetIdNull)
            windowsMenu_->removeWidget(record->widgetId);
        // The last window to leave greys out the entry that addMinimizedWindow had enabled.
        if (minimized_.empty() && menuItem_ != nullptr)
            menuItem_->setTextGrayedOut(menuItemId_, true);
    }

    void drawZoom()
    {
        if (zoomFrames_ > 0) {
            // Counts down even without a renderer or a visible entry, so the effect then passes
            // without being drawn.
            --zoomFrames_;
            if (renderer_ != nullptr) {
                // Colour and drawing mode are shared with whatever else draws through the
                // renderer, so both are put back after the lines.
                const u32 color = renderer_->color();
                const int mode = renderer_->drawingMode();
                renderer_->setColor(0xFFFFFF);
                renderer_->setDrawingMode(136);
                int x = 0;
                int y = 0;
                int width = 0;
                if (menuItem_ != nullptr && menuPlace_ != nullptr && menuPlace_->widgetPlace(menuItemId_, x, y, width)) {
                    // The entry's y is measured from the opposite edge to the renderer's, hence
                    // the subtraction: y = 570 gives 30 * 0.00125 = 0.0375.
                    const float v = static_cast<float>(600 - y) * ZoomScale;
                    renderer_->drawLine(zoomLeft_[0], zoomLeft_[1], static_cast<float>(x) * ZoomScale, v);
                    renderer_->drawLine(zoomRight_[0], zoomRight_[1], static_cast<float>(x + width) * ZoomScale, v);
                    // On the sixth and last frame the entry starts to flash, provided it is shown
                    // at that moment.
                    if (zoomFrames_ == 0) {
                        // The block below already takes this to 30 in the same frame, so the
                        // flashing is switched off 30 frames later.
                        flashFrames_ = 31;
                        menuPlace_->setWidgetFlashing(menuItemId_, 10, 0);
                    }
                }
                renderer_->setColor(color);
                renderer_->setDrawingMode(mode);
            }
        }
        if (flashFrames_ > 0) {
            --flashFrames_;
            if (flashFrames_ == 0 && menuPlace_ != nullptr)
                menuPlace_->setWidgetFlashing(menuItemId_, 0, 0);
        }
    }

    int viewportWidth() { return viewportWindow_ != nullptr ? viewportWindow_->clientWidth() : 0; }
    int viewportHeight() { return viewportWindow_ != nullptr ? viewportWindow_->clientHeight() : 0; }

    // Shared by the native creating methods: equips the window, lists it and starts it last. Null
    // without a platform factory.
    PiGuiWindowStandard* newNative(PiUiWindow* parent, bool mdiSibling)
    {
        if (uiFactory_ == nullptr)
            return nullptr;
        PoxGuiWindowStandardNative* own = NewGuiWindowStandardNative(viewportWidth(), viewportHeight());
        own->setViewportWindow(viewportWindow_);
        // Only a direct child of the frame window is given the visible area.
        if (parent == frameWindow_)
            own->setVisibleArea(visibleArea_);
        own->setGuiWindowManager(this);
        own->setGraAssetManager(graAssets_);
        own->setPositionAdviceManager(advice_);
        own->setOutZamtaTransitionNotifier(notifier_);
        own->setGuiWindowNativeTracker(nativeTracker_);
        own->setGraAssetBlock(block_);
        own->setParentUiWindow(parent);
        own->setMdiClientSibling(mdiSibling);
        own->setSoundManager(sound_);
        own->setSessionClient(session_);
        own->setEventQueue(queue_);
        own->setAvManClientFactory(services_);
        own->setAvatarDoid(doid_);
        own->setNativeWindowTooltipManager(nullptr);
        own->setUiWindowFactory(uiFactory_);
        own->setPainterMaker(painterMaker_);
        registerWindow(own->guiWindowStandard()->myGuiWindow());
        own->setRunMode(3);
        return own->guiWindowStandard();
    }

    int runMode_ = 1;
    MyWin32UiManager* uiFactory_ = nullptr;
    PiGraUiWindowPainter* (*painterMaker_)() = nullptr;
    PixExternalWindowTracker* externalTracker_ = nullptr;
    PixNativeWindowTracker* nativeTracker_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PixTexAssetManager* texAssets_ = nullptr;
    PixSoundManager3* sound_ = nullptr;
    PixSessionClient* session_ = nullptr;
    PixGuiWindowScreen* screen_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiGuiWindow2dRenderer* renderer_ = nullptr;
    PiGraAssetManager* graAssets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PixPullDownMenuManager* pullDown_ = nullptr;
    PoxAvManClientFactory* services_ = nullptr;
    PixGuiWindowPositionAdvice* advice_ = nullptr;
    PixOutZamtaTransitionNotifier* notifier_ = nullptr;
    PiGuiWindowPlacementArea* visibleArea_ = nullptr;
    PiUiWindow* viewportWindow_ = nullptr;
    PiUiWindow* frameWindow_ = nullptr;
    PixEnvironment* env_ = nullptr;
    void* world_ = nullptr;
    PiWobPresence* chat_ = nullptr;
    u64 doid_ = 0;
    PiGuiWindowMenuPlace* menuPlace_ = nullptr;
    PiGuiWindowStandardFactory* standardFactory_ = nullptr;
    int standardCount_ = 0;

    // Front first: decreasing depth rank.
    std::vector<std::unique_ptr<WindowRecord>> windows_;
    // The window registered last, whatever its place in windows_; raising another window does not
    // change it.
    PiGuiWindow* current_ = nullptr;
    std::vector<NameRecord> names_;
    std::vector<std::unique_ptr<MinimizedRecord>> minimized_;
    std::vector<PixGuiWindowManagerUser*> managerUsers_;
    std::vector<ListenerRecord> listeners_;
    int lastHandle_ = 0;
    PixGuiMenu* windowsMenu_ = nullptr;
    PixGuiMenu* menuItem_ = nullptr;
    u32 menuItemId_ = GuiMenuWidgetIdNull;
    int zoomFrames_ = 0;
    int flashFrames_ = 0;
    float zoomLeft_[2] = {0.0f, 0.0f};
    float zoomRight_[2] = {1.0f, 0.0f};
};

// The call ends by destroying this record, so nothing of it may be touched afterwards.
void WindowRecord::onWatchedFidTerminated() { manager->unregisterFromWatch(this); }

}  // namespace

// The manager starts in mode 1 and belongs to the caller, who ends it with deleteMe. The setters
// and then setRunMode(3) should come before the first window, since only a manager in mode 3 lets
// its windows go when it stops.
PoxGuiWindowManager* NewGuiWindowManager1() { return new GuiWindowManager1(); }

