/*
 * Runs the client's GUI by joining its parts to the frame and viewport windows, the environment
 * and the cursor mode. The constructor makes the parts, startOperating sets them going with
 * whatever services the environment offers, and releaseStarted undoes that. While running, step
 * first settles keyboard focus and mouse capture and then steps the parts, and render draws the
 * arrow, the dimming and the veil. Keys and requests change the client state, and reported native
 * windows are filed in lists; captureUpdate reads both, with the cursor mode, to decide who holds
 * the focus and the mouse.
 */
#include "GuiMan/GuiMan1.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Gra/GraColor.h"
#include "GuiMan/GuiManCommunicator.h"
#include "GuiMan/GuiManCursorPreferenceManager.h"
#include "GuiMan/GuiManEmotionsBar.h"
#include "GuiMan/GuiManFlashProps.h"
#include "GuiMan/GuiManMessageManager.h"
#include "GuiMan/GuiManVeil.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "GuiMan/PixGuiVolumeControl.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowPlacement.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizer.h"
#include "Settings/ClientPreferencesManager.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"
#include "World/PixWorld.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <vector>

static LogFacilityHandle sLog(u"GuiMan");

namespace {

// Level from which render takes the depth of its full-view quads.
constexpr int kDimLevel = 3;

// The world is ready to be left for the browser once the locatar directory has a locatar.
bool locatarsReady(PixWobLocatarDirectory* directory)
{
    return directory->locatar() != nullptr;
}

// A doubly linked list of windows whose empty head and tail hold the sentinel.
struct WindowNode
{
    // The outer links of the first and last node hold the sentinel and not null, so a walk must
    // stop at empty().
    WindowNode* next;
    WindowNode* previous;
    PiGuiWindow* window;
};

// Owns its nodes but not the windows. Nodes are freed by remove and clear, so clear() has to run
// before a list goes away, as ~GuiManImpl does.
struct WindowList
{
    WindowNode* head = empty();
    WindowNode* tail = empty();
    int size = 0;

    // A marker value and not a real node: compare with it, but do not read through it.
    static WindowNode* empty() { return reinterpret_cast<WindowNode*>(GuiManEmptyListSentinel); }
    bool isEmpty() const { return head == empty(); }
    // Walks from the head and gives the first match. A miss is nullptr, not the sentinel, so
    // callers can test the result directly.
    WindowNode* find(PiGuiWindow* window) const
    {
        for (WindowNode* n = head; n != empty(); n = n->next)
            if (n->window == window)
                return n;
        return nullptr;
    }
    void append(PiGuiWindow* window, const char* typeName)
    {
        // The node takes the old tail as its previous link, so it must be made before tail moves
        // on. In an empty list that tail is the sentinel, which is just what a first node needs.
        // Duplicates are not looked for here.
        auto* node = ZAMTA_NEW_TAG(typeName, SystemNew, false) WindowNode{empty(), tail, window};
        if (isEmpty())
            head = node;
        else
            tail->next = node;
        tail = node;
        ++size;
    }
    // The node must belong to this list, as head, tail and size are changed along with it. When it
    // is the last one left, both tests hold and head and tail return to the sentinel.
    void remove(WindowNode* node)
    {
        if (node->previous == empty())
            head = node->next;
        else
            node->previous->next = node->next;
        if (node->next == empty())
            tail = node->previous;
        else
            node->next->previous = node->previous;
        --size;
        delete node;
    }
    void clear()
    {
        // remove(head) moves head on to the next node before it frees the old one, so the loop
        // ends at the sentinel.
        while (!isEmpty())
            remove(head);
    }
};

// The one object serves all these interfaces, and its base parts can lie at different addresses.
// The FidInnerScope guards therefore cast to GuiMan1, so that they name the object by one and the
// same address.
class GuiManImpl final : public GuiMan1,
                         public PiUiEventSink,
                         public PixOutZamtaTransitionManager,
                         public PixGuiWindowExternalTracker,
                         public PixGuiWindowNativeTracker,
                         public PixGuiManCursorPreferenceListener,
                         public PixGuiCommandHandler,
                         public PixClientPreferencesNotify,
                         public PiGuiWindowPlacementArea
{
public:
    // The five parts live as long as this object, which is why the setters and step use them
    // without null checks.
    GuiManImpl()
    {
        messages_ = NewGuiManMessageManager();
        emotions_ = NewGuiManEmotionsBar();
        communicator_ = NewGuiManCommunicator();
        veil_ = ZAMTA_NEW(GuiManVeil)();
        cursor_ = ZAMTA_NEW(GuiManCursorPreferenceManager)();
    }
    ~GuiManImpl() override
    {
        // The parts must still exist for the first two calls: releaseStarted freezes and stops
        // them, and withdrawPublished compares their addresses with what the environment holds.
        releaseStarted();
        withdrawPublished();
        clearLists();
        delete cursor_;
        delete veil_;
        communicator_->deleteMe();
        emotions_->deleteMe();
        messages_->deleteMe();
    }

    // RunModeMixIn
    void startOperating() override;
    // Undoes startOperating but keeps the window lists and the client state; those go in
    // clearConfiguredState.
    void stopOperating() override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        releaseStarted();
    }
    void clearConfiguredState() override
    {
        // With the null state back, the next captureUpdate that has both windows enters the client
        // afresh. Environment, windows and pilot stay as they were set.
        state_ = OutZamtaClientStateNull;
        veilSuppress_ = captureSuppress_ = busy_ = 0;
        controlKeySuppressed_ = transitioning_ = dimAfterArrow_ = hadViewportFocus_ = false;
        arrowState_ = GuiManArrowIdle;
        flashProps_.clear();
        clearLists();
    }

    // GuiMan1
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        messages_->setEnvironment(env);
        emotions_->setEnvironment(env);
        communicator_->setEnvironment(env);
        cursor_->setEnvironment(env);
        cursor_->setMessageManager(messages_->messageManager());
        flashProps_.setEnvironment(env);
        if (env_ != nullptr) {
            // The environment gets plain pointers into this object, so they have to be withdrawn
            // before the parts are deleted; withdrawPublished does that from the destructor.
            SetGuiManCursorPreferenceManager(env_, cursor_);
            SetGuiManCruiseControlMan(env_, cursor_);
            SetGuiManFlashPropMan(env_, &flashProps_);
        }
    }
    void setPilotDoid(u64 doid) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (doid == pilot_)
            return;
        // Stored before it is passed on, so whatever reads pilot_ during the calls below finds the
        // new value.
        pilot_ = doid;
        messages_->setPilotDoid(doid);
        emotions_->setPilotDoid(doid);
        communicator_->setPilotDoid(doid);
        veil_->setPilotDoid(doid);
        if (doid == 0)
            requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
        cursor_->setPilotDoid(doid);
        flashProps_.setPilotDoid(doid);
    }
    void setFrameWindow(PixGuiManUiWindow* w) override { frame_ = w; }
    void setViewportWindow(PixGuiManUiWindow* w) override { view_ = w; }
    void setOutZamtaFocusListener(PixOutZamtaTransitionNotify* l) override { notify_ = l; }
    void setViewer(PixGuiManViewer* v) override
    {
        // Kept here just for the presence check in startOperating; the veil is what receives it
        // for use.
        viewer_ = v;
        veil_->setViewer(v);
    }
    void setFadeArrow(PixGuiManFadeArrow* a) override { arrow_ = a; }
    void setOverlay(PixGuiManOverlay* o) override { overlay_ = o; }
    void setPageMaker(PixGuiManPageMaker* m) override
    {
        messages_->setPageMaker(m);
        emotions_->setPageMaker(m);
        communicator_->setPageMaker(m);
        veil_->setPageMaker(m);
    }
    void setMainMenu(PixGuiManMainMenu* menu) override
    {
        mainMenu_ = menu;
        emotions_->setMainMenu(menu);
        communicator_->setMainMenu(menu);
    }
    void setForeground(PixGuiManForeground* f) override { foreground_ = f; }
    void setGraAssetManager(PoGraAssetManager* m) override { graAssets_ = m; }
    void setMenuPlatform(PixGuiMenuPlatform* p) override
    {
        // Setting the same platform again keeps the running menus. A different one tears them down
        // first and, while operating, builds new ones at once; otherwise startOperating builds
        // them later. A null platform leaves no menus.
        if (p == menuPlatform_)
            return;
        releaseMenus();
        menuPlatform_ = p;
        if (runMode() == RunModeOperating)
            startMenus();
    }
    void setMainMenuMaker(PixGuiManMainMenuMaker* maker) override { mainMenuMaker_ = maker; }
    void setOpaqueHelper(void* helper) override { opaqueHelper_ = helper; }
    void* opaqueHelper() override { return opaqueHelper_; }
    void forwardFirstWindowEvent(u64, u64) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ != nullptr)
            menus_->onFrameResizing();
    }
    void forwardSecondWindowEvent(u64, u64) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ != nullptr)
            menus_->onFrameResized();
    }
    void forwardThirdWindowEvent(u64, u64) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ != nullptr)
            menus_->onFrameActivating();
    }
    void forwardFourthWindowEvent(u64 a, u64 b) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ != nullptr)
            menus_->onFrameActivated();
        // Unlike the other three window events, this one also hands its two arguments on, after
        // the menus have heard of it.
        if (mainMenuMaker_ != nullptr)
            mainMenuMaker_->onClientWindowEvent(a, b);
    }
    PiUiEventSink* menuEventSinkAt(int x, int y) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        return menus_ != nullptr ? menus_->menuEventSinkAt(x, y) : nullptr;
    }
    void closeMenus() override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ != nullptr)
            menus_->closeMenus();
    }
    void onMenuClick(bool inside, PiUiWindow* window) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ != nullptr)
            menus_->onClick(inside, window);
    }
    // True means the window belongs to a menu and the menus stay open. False comes back after
    // closing them, and also when there is no menu manager.
    bool closeMenusUnlessMenuWindow(PiUiWindow* window) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (menus_ == nullptr)
            return false;
        if (menus_->isMenuWindow(window))
            return true;
        menus_->closeMenus();
        return false;
    }
    GuiMenuManager2* menuManager() override { return menus_; }
    void step() override;
    void render() override;
    PixOutZamtaTransitionManager* outZamtaTransitionManager() override { return this; }
    PixGuiManVeilManager* veilManager() override { return veil_; }
    PixGuiWindowExternalTracker* externalTracker() override { return this; }
    PixGuiWindowNativeTracker* nativeTracker() override { return this; }
    PiGuiWindowPlacementArea* visibleArea() override { return this; }
    PiUiEventSink* keySink() override { return this; }
    GuiManMessageManager* messageManager() override { return messages_; }
    GuiManCursorPreferenceManager* cursorPreferences() override { return cursor_; }
    // Gives out the raw link values, so an empty list shows the sentinel at both ends. The index
    // is not checked and must be 0, 1 or 2.
    void listEnds(int list, uintptr_t* head, uintptr_t* tail) override
    {
        const WindowList& l = lists_[list];
        *head = reinterpret_cast<uintptr_t>(l.head);
        *tail = reinterpret_cast<uintptr_t>(l.tail);
    }
    int listSize(int list) override { return lists_[list].size; }

    // PiUiEventSink: the key handler
    void onUiEvent(UiEvent& event) override;

    // PixOutZamtaTransitionManager
    u32 outZamtaClientState() override { return state_; }
    void requestSetOutZamtaClientState(u32 state) override;
    // Idle means that a visible window lies over the middle of the viewport, or that captureUpdate
    // last found the active frame not in the foreground.
    bool clientIdle() override { return !lists_[kCentre].isEmpty() || !frameForeground_; }
    void setOutZamtaFocus(PiGuiWindow* window) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (window != nullptr)
            window->setKeyboardFocus(true);
        // Without this, captureUpdate would hand the focus straight back to the viewport even
        // though a window is open. It is cleared for a null window too.
        hadViewportFocus_ = false;
    }
    void requestOutZamtaIconic() override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        if (frame_ != nullptr)
            frame_->setMinimized(true);
    }
    // These requests are counted: two adds need two removes before the veil is allowed again.
    void addVeilSuppressRequest() override { ++veilSuppress_; }
    void removeVeilSuppressRequest() override { down(veilSuppress_); }
    bool veilSuppressed() override { return veilSuppress_ != 0; }
    void addCaptureSuppressRequest() override { ++captureSuppress_; }
    void removeCaptureSuppressRequest() override { down(captureSuppress_); }
    bool captureSuppressed() override { return captureSuppress_ != 0; }
    // A flag and not a count, unlike the veil, capture and busy requests: one remove ends it
    // however many adds came before.
    void addControlKeySuppressRequest() override { controlKeySuppressed_ = true; }
    void removeControlKeySuppressRequest() override { controlKeySuppressed_ = false; }
    bool controlKeySuppressed() override { return controlKeySuppressed_; }
    void addBusyRequest() override { ++busy_; }
    void removeBusyRequest() override { down(busy_); }
    bool busyRequest() override { return busy_ != 0; }

    // PixGuiWindowExternalTracker
    void addExternalWindow(PiGuiWindow* window) override { lists_[kExternal].append(window, "GuiWindowExternalListNode"); }
    void removeExternalWindow(PiGuiWindow* window) override
    {
        // Takes out one entry. A window added twice stays listed until its second removal, and an
        // unknown window is ignored.
        if (WindowNode* n = lists_[kExternal].find(window))
            lists_[kExternal].remove(n);
    }

    // PiGuiWindowPlacementArea: the viewport, less the open main menu bar at its bottom.
    int top() override { return 0; }
    int bottom() override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        // Without a viewport both bottom and right are 0, which gives an empty area.
        if (view_ == nullptr)
            return 0;
        const bool bar = mainMenu_ != nullptr && mainMenu_->mainMenuOpen();
        return view_->clientHeight() - (bar ? GuiManMainMenuBarHeight : 0);
    }
    int left() override { return 0; }
    int right() override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        return view_ != nullptr ? view_->clientWidth() : 0;
    }

    // PixGuiWindowNativeTracker
    void onNativeWindowCreated(PiGuiWindow*) override {}
    // The window is looked up by its address alone and not called, so this works for a window that
    // is already closing. External windows are tracked apart and stay listed.
    void onNativeWindowGone(PiGuiWindow* window) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        for (int list : {kOpen, kCentre})
            if (WindowNode* n = lists_[list].find(window))
                lists_[list].remove(n);
        // If that was the last open window, the request for a free cursor ends here.
        updateRegistration();
    }
    void onNativeWindowChanged(PiGuiWindow* window) override;

    // PixGuiManCursorPreferenceListener: the cursor stays free while a native window is open.
    void onCursorModeChanged(int) override {}
    void onCursorModeAnswered(int) override {}

    // PixGuiCommandHandler: "returnZamta" brings the user back into the client.
    void onGuiCommand() override { requestSetOutZamtaClientState(OutZamtaClientStateInZamta); }

    // PixClientPreferencesNotify: the "CruiseControl" preference allows cruise control; a reset of
    // all preferences (no name) clears it.
    void onPreferenceChanged(const StringId& name, const StringId& value, int) override
    {
        FidInnerScope domain(static_cast<GuiMan1*>(this));
        // A null name gets past this test and leaves allowed false, which is how a reset clears
        // the permission.
        if (!name.isNull() && std::u16string(name.chars()) != u"CruiseControl")
            return;
        bool allowed = false;
        if (!name.isNull() && !value.isNull()) {
            u64 number = 0;
            // Reads leading digits: "1" and "12x" allow, while "0", "yes" and an empty value do
            // not. Reading stops once the number reaches 1000000, so it cannot grow beyond 9999999
            // and cannot overflow.
            for (const WChar* p = value.chars(); *p >= u'0' && *p <= u'9' && number < 1000000; ++p)
                number = number * 10 + static_cast<u64>(*p - u'0');
            allowed = number != 0;
        }
        cursor_->setCruiseControlAllowed(allowed);
    }
    void onPreferencesReady(bool) override {}

private:
    static constexpr int kExternal = 0;
    static constexpr int kOpen = 1;
    static constexpr int kCentre = 2;

    static void down(int& counter)
    {
        // A remove without its add leaves the counter at 0, so a later add still counts in full.
        if (counter > 0)
            --counter;
    }
    void clearLists()
    {
        for (WindowList& l : lists_)
            l.clear();
    }
    // Shared by stopOperating and the destructor. Each pointer and flag is reset once dealt with,
    // and parts are frozen just when they are operating, so a second run finds little to do.
    void releaseStarted()
    {
        if (prefs_ != nullptr)
            prefs_->removeClientPreferencesNotify(this);
        prefs_ = nullptr;
        if (registeredAsCursorUser_)
            cursor_->removeCursorPreferenceUser(this);
        // Cleared even though the open list may still hold windows; the next updateRegistration
        // then registers again.
        registeredAsCursorUser_ = false;
        veil_->stop();
        cursor_->clearRequests();
        flashProps_.cancelRequests();
        if (messages_->runMode() == RunModeOperating)
            messages_->setRunMode(RunModeFrozen);
        if (communicator_->runMode() == RunModeOperating)
            communicator_->setRunMode(RunModeFrozen);
        if (emotions_->runMode() == RunModeOperating)
            emotions_->setRunMode(RunModeFrozen);
        // This class asked the volume control for the level control, so it also has to release it.
        if (level_ != nullptr)
            level_->release();
        level_ = nullptr;
        releaseMenus();
    }
    // What setEnvironment published leaves the environment where it is still ours.
    void withdrawPublished()
    {
        if (env_ == nullptr)
            return;
        // Compared first, because something else may have been published under the same name
        // since, and that must stay.
        if (GetGuiManCursorPreferenceManager(env_) == static_cast<PixGuiManCursorPreferenceManager*>(cursor_))
            SetGuiManCursorPreferenceManager(env_, nullptr);
        if (GetGuiManCruiseControlMan(env_) == static_cast<PixGuiManCruiseControlMan*>(cursor_))
            SetGuiManCruiseControlMan(env_, nullptr);
        if (GetGuiManFlashPropMan(env_) == static_cast<PixGuiManFlashPropMan*>(&flashProps_))
            SetGuiManFlashPropMan(env_, nullptr);
        // This class does not publish the next two itself, but they belong to parts the destructor
        // is about to delete, and the entries would be left dangling.
        if (GetGuiManMessageManager(env_) == messages_->messageManager())
            SetGuiManMessageManager(env_, nullptr);
        if (GetGuiManEmotionsGui(env_) == emotions_->guiManEmotionsGui())
            SetGuiManEmotionsGui(env_, nullptr);
    }
    // The menu manager leaves the environment with its names.
    void releaseMenus()
    {
        if (menus_ == nullptr)
            return;
        // The main menu was built on this menu manager, so it stops while the manager still
        // exists.
        if (mainMenuMaker_ != nullptr)
            mainMenuMaker_->stopMainMenu();
        if (env_ != nullptr) {
            if (env_->variable(StringId(u"guiMenuManager")) == static_cast<void*>(menus_))
                env_->setVariable(StringId(u"guiMenuManager"), nullptr, true);
            // The palette is asked of the menu manager, so this has to come before deleteMe.
            if (env_->variable(StringId(u"guiColorPalette")) == static_cast<void*>(menus_->colorPalette()))
                env_->setVariable(StringId(u"guiColorPalette"), nullptr, true);
        }
        menus_->setRunMode(RunModeFrozen);
        menus_->deleteMe();
        menus_ = nullptr;
    }
    void startMenus()
    {
        if (menuPlatform_ == nullptr)
            return;
        // Overwrites the pointer without a look at the old one, so callers must have released an
        // earlier manager, as setMenuPlatform does.
        menus_ = NewGuiMenuManager2();
        menus_->setEnvironment(env_);
        if (graAssets_ != nullptr)
            menus_->setGraAssetManager(graAssets_);
        menus_->setPlatform(menuPlatform_);
        menus_->setKeySink(this);
        // The manager gets environment, assets, platform and key sink before it operates; the main
        // menu comes last and so starts on a running manager.
        menus_->setRunMode(RunModeOperating);
        if (mainMenuMaker_ != nullptr)
            mainMenuMaker_->startMainMenu(menus_);
    }
    // Logs a missing service once; true when it is there.
    bool present(const void* service, const WChar* name)
    {
        if (service == nullptr)
            ZLOG(sLog, 2, u"GuiMan1::startOperating: no %s; what needs it stays off\n", name);
        return service != nullptr;
    }
    void applyBackgroundVolume(bool active)
    {
        if (level_ == nullptr || env_ == nullptr)
            return;
        // Unless the variables say otherwise, the background is at full level while active and
        // silent while inactive. They are looked up on each call, so a changed value takes effect
        // with the next render.
        const double level =
            active ? EnvDoubleVariable(env_, StringId(u"soundVolumeBackgroundActive"), 1.0)
                   : EnvDoubleVariable(env_, StringId(u"soundVolumeBackgroundInactive"), 0.0);
        level_->setLevel(level);
    }
    bool frameUnusable() const
    {
        // A frame of zero width or height counts as unusable too, even when it is not minimised.
        return frame_ == nullptr || frame_->isMinimized() || frame_->clientWidth() == 0 || frame_->clientHeight() == 0;
    }
    void applyState(u32 state);
    void captureUpdate();
    void updateRegistration()
    {
        // Acts on the change between none and some. Two open windows make one registration, which
        // stays until both are gone; without the flag, each report would register again.
        const bool open = !lists_[kOpen].isEmpty();
        if (open && !registeredAsCursorUser_) {
            registeredAsCursorUser_ = true;
            cursor_->addCursorPreferenceUser(this, GuiManCursorModeFree, 1, nullptr);
        } else if (!open && registeredAsCursorUser_) {
            registeredAsCursorUser_ = false;
            cursor_->removeCursorPreferenceUser(this);
        }
    }

    // The main menu bar shown or hidden by the cursor mode and the Control toggle; the main menu
    // hears each change.
    void showMainMenuBar(bool shown)
    {
        // captureUpdate calls this on each pass, so without this test the main menu would be told
        // the same thing over and over.
        if (shown == barShown_)
            return;
        barShown_ = shown;
        if (mainMenuMaker_ != nullptr)
            mainMenuMaker_->setMainMenuShown(shown);
    }

    GuiManMessageManager* messages_;
    GuiManEmotionsBar* emotions_;
    GuiManCommunicator* communicator_;
    GuiManVeil* veil_;
    GuiManCursorPreferenceManager* cursor_;
    PixEnvironment* env_ = nullptr;
    PixGuiManUiWindow* frame_ = nullptr;
    PixGuiManUiWindow* view_ = nullptr;
    PixOutZamtaTransitionNotify* notify_ = nullptr;
    PixGuiManViewer* viewer_ = nullptr;
    PixGuiManFadeArrow* arrow_ = nullptr;
    PixGuiManOverlay* overlay_ = nullptr;
    PixGuiManForeground* foreground_ = nullptr;
    PoGraAssetManager* graAssets_ = nullptr;
    PixGuiMenuPlatform* menuPlatform_ = nullptr;
    GuiMenuManager2* menus_ = nullptr;
    PixGuiManMainMenuMaker* mainMenuMaker_ = nullptr;
    PixGuiManMainMenu* mainMenu_ = nullptr;
    void* opaqueHelper_ = nullptr;
    PixGuiVolumeControl* volume_ = nullptr;
    PixClientPreferencesManager* prefs_ = nullptr;
    PixGuiVolumeLevelControl* level_ = nullptr;
    // 0 stands for no pilot: entering the client on request is then refused, and captureUpdate
    // lets go of the mouse.
    u64 pilot_ = 0;
    u32 state_ = OutZamtaClientStateNull;
    int veilSuppress_ = 0;
    int captureSuppress_ = 0;
    int busy_ = 0;
    bool controlKeySuppressed_ = false;
    // Set while applyState runs, so a request made from the transition listener is turned away.
    bool transitioning_ = false;
    int arrowState_ = GuiManArrowIdle;
    bool dimAfterArrow_ = false;
    // Whether the viewport had the keyboard focus when Control was pressed; lets captureUpdate
    // restore it even while a window is open.
    bool hadViewportFocus_ = false;
    // Last foreground finding of captureUpdate, read by clientIdle. It is not refreshed while the
    // frame is inactive or unusable.
    bool frameForeground_ = true;
    // While this is true and the Control key is not suppressed, captureUpdate leaves the toggled
    // mouse and menu bar alone.
    bool controlHeld_ = false;
    // The main menu bar's state while the Control toggle is in force.
    bool barShown_ = true;
    bool registeredAsCursorUser_ = false;
    // Indexed by kExternal, kOpen and kCentre. One window can be in several lists at once, with a
    // node in each.
    WindowList lists_[3];
    GuiManFlashProps flashProps_;
};

void GuiManImpl::startOperating()
{
    FidInnerScope domain(static_cast<GuiMan1*>(this));
    // Nothing is started without an environment, since the services below are looked up in it.
    if (env_ == nullptr) {
        ZLOG(sLog, 2, u"GuiMan1::startOperating: no environment\n");
        return;
    }
    EnvSetInteger(env_, StringId(u"Nonverbose"), 1);
    // The cursor resource is fetched for a known pilot, and not again while a request is already
    // there.
    if (!cursor_->hasResourceRequest() && pilot_ != 0)
        cursor_->loadResource();
    present(GetGuiWindowManager(env_), u"GUI window manager");
    present(viewer_, u"viewer");
    PiTimeClock* clock = GetEventTimeClock(env_);
    present(clock, u"event time clock");
    // Passed on even when it is null; the line above has then logged its absence.
    veil_->setClock(clock);
    startMenus();
    messages_->setRunMode(RunModeOperating);
    emotions_->setRunMode(RunModeOperating);
    communicator_->setRunMode(RunModeOperating);
    present(GetSoundManager3(env_), u"sound manager");
    volume_ = GetGuiVolumeControl(env_);
    // Has to come before applyBackgroundVolume, which does nothing while there is no level
    // control.
    if (present(volume_, u"GUI volume control"))
        level_ = volume_->newLevelControl();
    applyBackgroundVolume(true);
    // With both windows set and the state still null, this first call enters the client and tells
    // the transition listener, without waiting for a step.
    captureUpdate();
    if (auto* commands = static_cast<PixGuiCommandClient*>(env_->variable(GuiPuppetClientEnvName)))
        commands->addGuiCommandHandler(StringId(u"returnZamta"), this);
    prefs_ = GetClientPreferencesManager(env_);
    if (present(prefs_, u"client preferences manager"))
        prefs_->addClientPreferencesNotify(this);
    veil_->setServiceManager(GetVersionedXmlServiceMan(env_));
    auto* resources = static_cast<PiTfsFileSystem*>(env_->variable(FileSystemResourcesEnvName));
    if (present(resources, u"resources file system"))
        veil_->openHints(resources);
}

void GuiManImpl::step()
{
    FidInnerScope domain(static_cast<GuiMan1*>(this));
    // Comes first so that the parts below step with the focus, the mouse and the menu bar already
    // settled.
    captureUpdate();
    if (arrowState_ == GuiManArrowTowardBrowser && arrow_ != nullptr && arrow_->done())
        dimAfterArrow_ = false;
    messages_->step();
    emotions_->step();
    communicator_->step();
    // The main menu steps ahead of the menu manager it is built on, and is skipped when there is
    // none.
    if (menus_ != nullptr && mainMenuMaker_ != nullptr)
        mainMenuMaker_->stepMainMenu();
    if (menus_ != nullptr)
        menus_->step();
    veil_->step();
    if (volume_ != nullptr)
        volume_->step();
}

void GuiManImpl::render()
{
    FidInnerScope domain(static_cast<GuiMan1*>(this));
    const double depth = GuiWindowScaleForLevel(kDimLevel);
    bool arrowDrawn = false;
    if (arrow_ != nullptr) {
        if (arrowState_ == GuiManArrowIntoClient) {
            // The call that brings the arrow to its goal also ends its drawing: the state becomes
            // arrived and the test further down no longer holds.
            if (arrow_->advance())
                arrowState_ = GuiManArrowArrived;
        } else if (arrowState_ == GuiManArrowTowardBrowser) {
            if (arrow_->done())
                dimAfterArrow_ = true;
            else
                arrow_->moveBack();
        }
        if (arrowState_ == GuiManArrowTowardBrowser || arrowState_ == GuiManArrowIntoClient) {
            arrow_->draw();
            // The shade follows the arrow: as remaining() falls from 1 to 0, the factor rises from
            // 0 to 1.
            if (overlay_ != nullptr)
                overlay_->drawFullViewQuad(GraLightenRgb(GuiManDimColor, 1.0 - arrow_->remaining()), depth);
            arrowDrawn = true;
        }
    }
    bool inactive = false;
    // Without a foreground object the program counts as active, so it is not dimmed for that
    // reason.
    const bool programActive = foreground_ == nullptr || foreground_->programActive();
    // An arrow drawn in this pass has brought its own quad, and a second one would darken the view
    // twice.
    if (veilSuppress_ == 0 && !arrowDrawn && (dimAfterArrow_ || !programActive)) {
        if (overlay_ != nullptr)
            overlay_->drawFullViewQuad(GuiManDimColor, depth);
        inactive = true;
    }
    // The sound follows the dimming: it drops just when the inactive quad is due, so it stays up
    // during an arrow's flight and while the veil is suppressed.
    applyBackgroundVolume(!inactive);
    // Drawn last and so after the dimming; its colour comes from black and the veil's own opacity.
    // veilSuppress_ has no say here.
    if (veil_->veilActive() && overlay_ != nullptr)
        overlay_->drawFullViewQuad(GraLightenRgb(0x000000, veil_->opacity()), depth);
}

void GuiManImpl::onUiEvent(UiEvent& event)
{
    FidInnerScope domain(static_cast<GuiMan1*>(this));
    const bool control = event.value0 == UiKeyCodeControl || event.value0 == UiKeyCodeRControl;
    // Releases must be handled before the return below, which drops whatever is not a key press;
    // otherwise controlHeld_ would stay set.
    if (event.type == UiEventTypeKeyUp && control)
        controlHeld_ = false;
    if (event.type != UiEventTypeKeyDown)
        return;
    if (control) {
        // Set even if the toggle is refused below, so it mirrors the key and not the outcome.
        controlHeld_ = true;
        if (state_ != OutZamtaClientStateInZamta || controlKeySuppressed_ || arrowState_ == GuiManArrowTowardBrowser ||
            frameUnusable() || view_ == nullptr)
            return;
        const int mode = cursor_->cursorMode();
        // The toggle is already in force, as when a held key repeats: a hidden bar in free mode or
        // a shown bar in action mode is the reversed state. Toggling again would overwrite
        // hadViewportFocus_.
        if ((mode == GuiManCursorModeFree && !barShown_) || (mode == GuiManCursorModeAction && barShown_))
            return;
        hadViewportFocus_ = view_->hasKeyboardFocus();
        // Control reverses the cursor mode while it is held. In action mode a press shows the bar
        // and frees the mouse; after the release, the next captureUpdate captures it again and
        // hides the bar. In free mode it goes the other way.
        if (mode == GuiManCursorModeFree) {
            view_->setMouseCaptured(true, true);
            view_->setKeyboardFocus(true);
            showMainMenuBar(false);
        } else if (pilot_ != 0) {
            showMainMenuBar(true);
            view_->setMouseCaptured(false, false);
            view_->setKeyboardFocus(true);
        }
    } else if (event.value0 == UiKeyCodeEscape) {
        requestSetOutZamtaClientState(state_ == OutZamtaClientStateInZamta ? OutZamtaClientStateOutZamta
                                                                           : OutZamtaClientStateInZamta);
    }
}

void GuiManImpl::requestSetOutZamtaClientState(u32 state)
{
    FidInnerScope domain(static_cast<GuiMan1*>(this));
    // Requests made while applyState runs are refused, so a listener cannot start a transition
    // inside another, and so is entering without a pilot. captureUpdate calls applyState directly
    // and does not pass this test.
    if (state == OutZamtaClientStateOutZamta || transitioning_ || (state == OutZamtaClientStateInZamta && pilot_ == 0))
        return;
    if (state == state_)
        return;
    if (state == OutZamtaClientStateInZamta) {
        // The arrow is already on its way in, and a second request must not start it again.
        if (arrowState_ == GuiManArrowIntoClient)
            return;
        if (arrow_ != nullptr) {
            // The arrow sets out from where a returning arrow is now, or else from the mouse; with
            // no viewport it starts at (0, 0).
            int x = 0, y = 0;
            if (arrowState_ == GuiManArrowTowardBrowser)
                arrow_->currentPoint(&x, &y);
            else if (view_ != nullptr)
                view_->cursorPosition(&x, &y);
            const StringId newLogin(u"new_login");
            const u64 login = env_ != nullptr ? EnvIntegerVariable(env_, newLogin, 0) : 0;
            arrow_->startArrow(x, y, true, true, login);
            // Reset once read, so a new login marks one arrow and not the later ones.
            if (env_ != nullptr)
                EnvSetInteger(env_, newLogin, 0);
            // Must be set before applyState, which turns other arrow states into arrived and would
            // end this flight at once. Without an arrow object that is what happens: the client is
            // entered with no flight.
            arrowState_ = GuiManArrowIntoClient;
        }
        dimAfterArrow_ = false;
        applyState(OutZamtaClientStateInZamta);
        return;
    }
    PixWobLocatarDirectory* locatars = env_ != nullptr ? GetWobLocatarDirectory(env_) : nullptr;
    if (locatars != nullptr && locatarsReady(locatars) && arrow_ != nullptr) {
        int x = 0, y = 0;
        arrow_->currentPoint(&x, &y);
        arrow_->startArrow(x, y, false, arrowState_ != GuiManArrowIntoClient, 0);
        arrowState_ = GuiManArrowTowardBrowser;
    }
}

void GuiManImpl::applyState(u32 state)
{
    transitioning_ = true;
    dimAfterArrow_ = false;
    if (state == OutZamtaClientStateInZamta) {
        // Stored before the listener is told, so a listener that asks for the state gets the new
        // one.
        state_ = state;
        if (view_ != nullptr) {
            view_->setKeyboardFocus(true);
            // In other cursor modes the viewport gets the keyboard but the mouse stays free.
            if (cursor_->cursorMode() == GuiManCursorModeAction)
                view_->setMouseCaptured(true, true);
        }
        if (arrowState_ != GuiManArrowIntoClient)
            arrowState_ = GuiManArrowArrived;
        applyBackgroundVolume(true);
        if (notify_ != nullptr)
            notify_->onOutZamtaTransition(static_cast<int>(OutZamtaClientStateInZamta));
    }
    // Cleared after the listener has returned, so its requests during the call were still refused.
    transitioning_ = false;
}

void GuiManImpl::captureUpdate()
{
    // Both windows are needed for the checks below; until they are set, the state stays as it is.
    if (view_ == nullptr || frame_ == nullptr)
        return;
    bool hidden = false;
    const bool captured = view_->mouseCaptured(&hidden);
    const bool frameActive = frame_->isActiveWindow();
    const bool viewFocus = view_->hasKeyboardFocus();
    // The first pass enters the client and stops there; focus and capture are weighed from the
    // next pass on.
    if (state_ == OutZamtaClientStateNull) {
        applyState(OutZamtaClientStateInZamta);
        return;
    }
    if (pilot_ != 0 && frameActive) {
        // A frame that cannot be seen must not keep the mouse, so a capture is given up here.
        if (frameUnusable()) {
            if (captured)
                view_->setMouseCaptured(false, false);
            return;
        }
        // Leaves focus and capture untouched and just notes the finding, which makes clientIdle
        // true.
        if (!frame_->isForegroundWindow()) {
            frameForeground_ = false;
            return;
        }
        frameForeground_ = true;
        // The mode's own rules would undo the Control toggle on the next step, so they wait until
        // the key is up.
        if (controlHeld_ && !controlKeySuppressed_)
            return;
        // The viewport takes the keyboard back if no window is open or if it had the focus before
        // a Control toggle. With a window open and no such memory, the focus stays where it is. A
        // capture suppress request holds this off as well.
        if (!viewFocus && (hadViewportFocus_ || lists_[kOpen].isEmpty()) && captureSuppress_ == 0) {
            view_->setKeyboardFocus(true);
            hadViewportFocus_ = false;
        }
        const int mode = cursor_->cursorMode();
        if (mode == GuiManCursorModeFree) {
            showMainMenuBar(true);
            if (captured)
                view_->setMouseCaptured(false, false);
            return;
        }
        if (mode == GuiManCursorModeAction) {
            // Both halves must hold: a mouse that is captured but still visible is captured again.
            // Suppression prevents a new capture but does not end one already held.
            if (!(captured && hidden) && captureSuppress_ == 0)
                view_->setMouseCaptured(true, true);
            showMainMenuBar(false);
        }
        return;
    }
    // Reached without a pilot or with an inactive frame: the mouse goes free whatever the cursor
    // mode.
    if (captured)
        view_->setMouseCaptured(false, false);
}

void GuiManImpl::onNativeWindowChanged(PiGuiWindow* window)
{
    FidInnerScope domain(static_cast<GuiMan1*>(this));
    if (window == nullptr)
        return;
    PiGuiWindowBasicAttributes* attrs = window->guiWindowBasicAttributes();
    const bool visible = attrs->guiWindowVisible();
    // A minimised window does not count as open, though the centre test below asks just for
    // visibility.
    const bool open = visible && !attrs->minimized();
    bool centre = false;
    if (visible && view_ != nullptr) {
        int x = 0, y = 0;
        attrs->windowPositionWrtParent(x, y);
        const int cx = view_->clientWidth() / 2, cy = view_->clientHeight() / 2;
        // The left and top edges belong to the window, the right and bottom ones do not. In an 800
        // by 600 viewport the centre is (400, 300): a window at x 300 with width 100 ends before
        // 400 and misses it, while width 101 covers it.
        centre = x <= cx && cx < x + attrs->width() && y <= cy && cy < y + attrs->height();
    }
    for (auto [list, member] : {std::pair{kOpen, open}, std::pair{kCentre, centre}}) {
        // Looked up first, so a window reported again without a change is neither added twice nor
        // removed twice.
        WindowNode* node = lists_[list].find(window);
        if (member && node == nullptr)
            lists_[list].append(window, "GuiWindowListNode");
        else if (!member && node != nullptr)
            lists_[list].remove(node);
    }
    // After both lists are settled, because the registration depends on whether the open list is
    // empty.
    updateRegistration();
}

} // namespace

// The new object is in the null state with nothing started; the caller sets the environment and
// the windows before putting it into operation.
GuiMan1* NewGuiMan1()
{
    return ZAMTA_NEW_TAG("GuiMan1", SystemNew, false) GuiManImpl();
}
