/*
 * Keeps the client's bottom menu bar in step with login, suppression, the browser state and the
 * size of the parent window. A change of login, suppression or browser state is not patched into
 * the bar: relayoutMainMenu tears the old bar down, builds a new one when the conditions hold, and
 * tells the registered users whether it is open. Hiding is deferred instead, so step must be
 * called regularly to count the minimum open time down and carry out the close. The menu manager,
 * the support object and the environment are set while frozen; startOperating then registers for
 * notifications and makes the first layout. The bar and its script node live and go together,
 * through tearDown.
 */
#include "GuiMan/GuiManMainMenu1.h"

#include "AppApi/PixGuiManMessageManager.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMenu/GuiColourNames.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/GuiMenuScriptHooks.h"
#include "ScriptHook/PixScriptHookNode.h"
#include "ScriptHook/ScriptHookTree.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptGetOrDefault.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/PiUiManager.h"
#include "ZamtaCore/PixClientLoginManager.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"

#include <algorithm>

namespace {

constexpr u32 kOutZamtaStateOutZamta = 1;
constexpr u32 kOutZamtaStateInZamta = 2;
// UI sounds of the bar showing and hiding.
constexpr int kBarShownSound = 4096;
constexpr int kBarHiddenSound = 4097;

// The availability button's size on the bar.
constexpr int kAvailabilityWidth = 45;
constexpr int kAvailabilityHeight = 23;
// The row number by which the support object's itemWidget finds the availability button; a widget
// of 0 means the bar has no such button.
constexpr int kAvailabilityRow = 131;
// Shown at no build: any real state differs.
constexpr int kAvailabilityUnshown = 4;

// The listener interfaces are private bases, so callers reach the menu interface through
// guiManMainMenu or the environment. Managers and users are plain pointers held from outside; the
// bar and the script node are what this class itself creates and lets go.
class GuiManMainMenu1 final : public PoxGuiManMainMenu,
                              private PixGuiManMainMenu,
                              private PixGuiMenuUser,
                              private PiClientLoginNotify,
                              private PixOutZamtaTransitionNotify,
                              private FidTerminationWatch::Context
{
public:
    GuiManMainMenu1()
    {
        for (Slot& slot : users_) {
            // The callback is a static function, so the context is its only way back to this
            // object.
            slot.watch.setContext(this);
            slot.watch.setCallback(&GuiManMainMenu1::onUserTerminated);
        }
    }

    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        if (environment_ != nullptr)
            SetGuiManMainMenu(environment_, this);
    }
    void setMenuManager(PixGuiMenuManager* manager) override { menus_ = manager; }
    void setMenuSupport(PixGuiManMenuSupport* support) override { support_ = support; }
    void setUiManager(PiUiManager* ui) override { ui_ = ui; }
    PixGuiManMainMenu* guiManMainMenu() override { return this; }

    // Showing rebuilds the bar at once and restarts the minimum open time; hiding only notes the
    // wish. With 12 steps to run, a hide asked after 5 steps leaves a countdown of 7, and the
    // seventh step from then takes the bar down.
    void setMainMenuShown(bool shown) override
    {
        FidInnerScope scope(this);
        if (!shown) {
            playUiSound(kBarHiddenSound);
            pendingClose_ = true;
            return;
        }
        // Without a parent window of real size the call changes nothing, so a close that is
        // already pending still stands.
        if (!parentUsable())
            return;
        countdown_ = minOpenTime();
        // Showing again before the countdown ends cancels the pending close.
        pendingClose_ = false;
        relayoutMainMenu();
        // The relayout may have built no bar, for instance with nobody logged in or while
        // suppressed; pointer and sound are then left alone.
        if (bar_ != nullptr) {
            moveCursorOverView();
            playUiSound(kBarShownSound);
        }
    }

    void step() override
    {
        FidInnerScope scope(this);
        if (support_ != nullptr)
            support_->step();
        showAvailability();
        followParentSize();
        // In the browser state the countdown stands still and a pending close waits; the
        // availability icon and the window size were still followed above.
        if (outZamtaState_ == kOutZamtaStateOutZamta)
            return;
        if (countdown_ > 0)
            --countdown_;
        // Tested after the decrement, so a countdown of 1 closes in this very step, and a hide
        // with the countdown already at 0 closes at the next one.
        if (pendingClose_ && countdown_ == 0) {
            tearDown();
            tellOpenChanged();
            pendingClose_ = false;
        }
    }

    // A doid of 0 means no pilot: the relayout then only removes the bar.
    void onLoginDoidChange(u64 doid) override
    {
        pilotDoid_ = doid;
        relayoutMainMenu();
    }
    void onOutZamtaClientStateChanged(u32 state) override
    {
        outZamtaState_ = state;
        relayoutMainMenu();
    }
    void onViewSizeChanged(int, int height) override
    {
        if (bar_ != nullptr)
            bar_->setPosition(0, height - GuiManMainMenuBarHeight);
        placeAvailabilityButton();
    }
    void onClientWindowEvent(u64, u64) override { placeAvailabilityButton(); }

protected:
    // Follows the login and the browser state; the bar is laid out for the parent's size.
    void startOperating() override
    {
        // Nothing is registered or laid out without an environment, so it must be set before the
        // run mode becomes operating.
        if (environment_ == nullptr)
            return;
        if (PixClientLoginManager* login = GetClientLoginManager(environment_)) {
            loginRegistration_ = login->addClientLoginNotify(this);
            loginRegistered_ = true;
        }
        if (auto* notifier = static_cast<PixOutZamtaTransitionNotifier*>(
                environment_->variable(OutZamtaTransitionNotifierEnvName)))
            transitionRegistration_ = notifier->addTransitionNotify(this);
        relayoutMainMenu();
    }
    // Runs while the environment is still set, because tearDown needs it to take the script node
    // out of the tree.
    void stopOperating() override
    {
        if (environment_ != nullptr) {
            if (PixClientLoginManager* login = GetClientLoginManager(environment_); login != nullptr && loginRegistered_)
                login->removeClientLoginNotify(loginRegistration_);
            if (auto* notifier = static_cast<PixOutZamtaTransitionNotifier*>(
                    environment_->variable(OutZamtaTransitionNotifierEnvName));
                notifier != nullptr && transitionRegistration_ != 0)
                notifier->removeTransitionNotify(transitionRegistration_);
        }
        loginRegistered_ = false;
        transitionRegistration_ = 0;
        tearDown();
    }
    void clearConfiguredState() override
    {
        // Withdrawn only when the environment still names this object, so a menu published since
        // then keeps its place.
        if (environment_ != nullptr && GetGuiManMainMenu(environment_) == this)
            SetGuiManMainMenu(environment_, nullptr);
        environment_ = nullptr;
        menus_ = nullptr;
        support_ = nullptr;
        pilotDoid_ = 0;
        suppressCount_ = 0;
        countdown_ = 0;
        pendingClose_ = false;
        for (Slot& slot : users_)
            clearSlot(slot);
    }

private:
    // One registered user with the watch on its domain; a null user marks the slot as free.
    struct Slot
    {
        PixGuiManMainMenuUser* user = nullptr;
        FidTerminationWatch watch;
    };

    // PixGuiManMainMenu
    void addMainMenuUser(PixGuiManMainMenuUser* user) override
    {
        FidInnerScope scope(this);
        // The first free slot takes the user; when none is free the call does nothing. A user
        // added twice holds two slots, is told twice, and needs two removals.
        for (Slot& slot : users_) {
            if (slot.user == nullptr) {
                slot.user = user;
                slot.watch.watch(user);
                return;
            }
        }
    }
    void removeMainMenuUser(PixGuiManMainMenuUser* user) override
    {
        FidInnerScope scope(this);
        for (Slot& slot : users_) {
            if (slot.user == user) {
                clearSlot(slot);
                return;
            }
        }
    }
    void notifyMainMenuUsers() override
    {
        FidInnerScope scope(this);
        // The slots never move, and each is read afresh, so a user may remove itself from inside
        // its own call.
        for (Slot& slot : users_)
            if (slot.user != nullptr)
                slot.user->onMainMenuChanged();
    }
    // The height taken up at the bottom of the view: the menu's own, which counts even when
    // closed, plus the emotions bar when expanded and the message bar when visible.
    int bottomGuiHeight() override
    {
        int height = mainMenuHeight();
        if (environment_ != nullptr) {
            if (PixGuiManEmotionsGui* emotions = GetGuiManEmotionsGui(environment_))
                if (emotions->emotionsBarExpanded())
                    height += GuiManEmotionsBarHeight;
            if (PixGuiManMessageManager* messages = GetGuiManMessageManager(environment_))
                if (messages->messageBarVisible())
                    height += GuiManMessageBarHeight;
        }
        return height;
    }
    int mainMenuHeight() override
    {
        if (!mainMenuOpen())
            return GuiManMainMenuClosedHeight;
        int height = GuiManMainMenuOpenHeight;
        if (support_ != nullptr && support_->shortcutBarOpen())
            height += GuiManShortcutBarHeight;
        if (support_ != nullptr && support_->funFinderOpen())
            height += GuiManFunFinderHeight;
        return height;
    }
    int colorFromName(const WChar* name) override
    {
        u32 colour = 0;
        // Minus one answers both a null name and a name the colour table does not have.
        if (name == nullptr || !LookupGuiColour(StringId(name), &colour))
            return -1;
        return static_cast<int>(colour);
    }
    // Suppressions are counted, so independent callers can overlap: after two of them, the first
    // unsuppress leaves the count at 1 and the bar away, and the second brings it back.
    void suppressMainMenu() override
    {
        ++suppressCount_;
        relayoutMainMenu();
    }
    void unsuppressMainMenu() override
    {
        // A surplus call is ignored; a count below 0 would fail the test for 0 in relayoutMainMenu
        // and keep the bar away.
        if (suppressCount_ == 0)
            return;
        --suppressCount_;
        relayoutMainMenu();
    }
    // Builds the bar from nothing each time. It needs a logged-in pilot, a support object, a menu
    // manager and no suppression; otherwise the call ends with no bar, and the users are told so.
    void relayoutMainMenu() override
    {
        FidInnerScope scope(this);
        tearDown();
        // The new bar's button has no icon from here yet, so the next step must set it even if the
        // availability is unchanged.
        shownAvailability_ = kAvailabilityUnshown;
        if (pilotDoid_ != 0 && support_ != nullptr && suppressCount_ == 0 && menus_ != nullptr) {
            bar_ = menus_->newGuiMenuBar();
            if (bar_ != nullptr) {
                bar_->addGuiMenuUser(this);
                // populateMenu takes no bar argument, so the support object is given the bar
                // first. The availability button is placed after that, when its row can have a
                // widget.
                support_->setMainMenuBar(bar_);
                support_->populateMenu();
                if (parentUsable())
                    bar_->setPosition(0, menus_->menuParentWindow()->clientHeight() - GuiManMainMenuBarHeight);
                placeAvailabilityButton();
                publishBar();
            }
        }
        if (bar_ != nullptr)
            bar_->openMenu();

        tellOpenChanged();
    }
    bool mainMenuOpen() override { return bar_ != nullptr && bar_->isOpen(); }

    // PiClientLoginNotify
    void onLoginDoidChange(u64 doid, const WChar*, u64) override { onLoginDoidChange(doid); }
    // PixOutZamtaTransitionNotify: 1 the browser state, 2 the client.
    void onOutZamtaTransition(int state) override
    {
        // Any number other than 1 counts as the client.
        onOutZamtaClientStateChanged(state == 1 ? kOutZamtaStateOutZamta : kOutZamtaStateInZamta);
    }

    // PixGuiMenuUser of the bar: it holds only the openers of the submenus, whose user is the support.
    void activateChoice(PixGuiMenu*, u32) override {}
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget) override
    {
        FidInnerScope scope(this);
        if (support_ != nullptr)
            support_->onSubMenuOpening(submenu, menu, widget);
    }
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        if (menu != nullptr)
            menu->removeGuiMenuUser(this);
    }
    void onMenuClosed(PixGuiMenu*) override {}

    // FidTerminationWatch::Context
    void onWatchedFidTerminated() override {}

    // A user whose domain ended is dropped without being told.
    static void onUserTerminated(FidTerminationWatch* watch, const void* watched)
    {
        auto* menu = static_cast<GuiManMainMenu1*>(watch->context());
        // Both the watch and the watched address must match, so a notice about a former user does
        // not empty a slot that has since been given to another.
        for (Slot& slot : menu->users_)
            if (&slot.watch == watch && slot.user == watched)
                slot.user = nullptr;
    }

    void clearSlot(Slot& slot)
    {
        slot.watch.watch(nullptr);
        slot.user = nullptr;
    }
    // The script global "minMainMenuOpenTime", 12 steps without one.
    int minOpenTime()
    {
        // The engine is looked up at each call, so a changed script global takes effect at the
        // next show.
        auto* scripts = environment_ != nullptr
                            ? static_cast<PixScriptEngine*>(environment_->variable(StringId(u"scriptEngine")))
                            : nullptr;
        if (scripts == nullptr)
            return GuiManMinMainMenuOpenTime;
        const double fallback = GuiManMinMainMenuOpenTime;
        const double steps = ScriptGetDoubleOrDefault(
            scripts->getGlobalWithDefault("minMainMenuOpenTime", ScriptValue(fallback)), fallback);
        // Bounded: a script value sizes a countdown.
        return steps >= 0.0 && steps <= 1e6 ? static_cast<int>(steps) : GuiManMinMainMenuOpenTime;
    }
    void playUiSound(int number)
    {
        PixSoundManager3* sounds = environment_ != nullptr ? GetSoundManager3(environment_) : nullptr;
        if (PixUISoundPlayer* player = sounds != nullptr ? sounds->uiSoundPlayer() : nullptr)
            player->playUiSound(number, 1.0, 0);
    }
    // A new size of the parent window moves the bar to its bottom edge.
    void followParentSize()
    {
        PiUiWindow* parent = menus_ != nullptr ? menus_->menuParentWindow() : nullptr;
        if (parent == nullptr)
            return;
        const int width = parent->clientWidth();
        const int height = parent->clientHeight();
        if (width == parentWidth_ && height == parentHeight_)
            return;
        // A size of zero is remembered too, though not laid out. A window going from 800 by 600 to
        // 0 by 0 and back therefore counts as changed on its return, and the bar is placed again.
        parentWidth_ = width;
        parentHeight_ = height;
        if (width > 0 && height > 0)
            onViewSizeChanged(width, height);
    }
    // The availability button at the bar's right end, 45 by 23.
    void placeAvailabilityButton()
    {
        if (bar_ == nullptr || support_ == nullptr || !parentUsable())
            return;
        const u32 widget = support_->itemWidget(kAvailabilityRow);
        if (widget == 0)
            return;
        // Its right end at the window's: a former width below the new one would leave it past the edge.
        const int width = std::max(bar_->widgetWidth(widget), kAvailabilityWidth);
        bar_->setWidgetWidth(widget, kAvailabilityWidth);
        bar_->setWidgetHeight(widget, kAvailabilityHeight);
        bar_->setWidgetXPos(widget, menus_->menuParentWindow()->clientWidth() - width);
    }
    // The icon of the user's availability on its button, when it changed.
    void showAvailability()
    {
        if (environment_ == nullptr)
            return;
        auto* online = static_cast<PixWhosOnlineClient*>(environment_->variable(StringId(WhosOnlineClientEnvName)));
        if (online == nullptr || bar_ == nullptr || support_ == nullptr)
            return;
        const int availability = online->pilotAvailability();
        // Compared with the last value shown, so the icon is looked up and set only on a change,
        // not at every step.
        if (availability == shownAvailability_)
            return;
        shownAvailability_ = availability;
        const StringId icon = online->availabilityIconFileName(availability);
        if (const u32 widget = support_->itemWidget(kAvailabilityRow); widget != 0 && !icon.isNull())
            bar_->setWidgetIconName(widget, icon.chars());
    }
    // The pointer goes to the middle of the view, five sixths down, where the bar does not hide it.
    void moveCursorOverView()
    {
        PiUiWindow* parent = menus_ != nullptr ? menus_->menuParentWindow() : nullptr;
        if (ui_ == nullptr || parent == nullptr)
            return;
        int x = parent->clientWidth() / 2;
        // Multiplied before dividing: a height of 600 gives 3000 / 6 = 500, whereas 5 / 6 taken
        // first would be 0 in integers.
        int y = parent->clientHeight() * 5 / 6;
        // A window that cannot convert: its outer position and its parents' added up.
        if (!parent->clientToScreen(&x, &y))
            for (PiUiWindow* window = parent; window != nullptr; window = window->parentUiWindow()) {
                x += window->windowX();
                y += window->windowY();
            }
        ui_->setCursorPos(x, y);
    }
    bool parentUsable()
    {
        PiUiWindow* parent = menus_ != nullptr ? menus_->menuParentWindow() : nullptr;
        return parent != nullptr && parent->clientWidth() > 0 && parent->clientHeight() > 0;
    }
    // The bar in the script-hook tree at "/mainMenu"; a node the tree does not take is released.
    void publishBar()
    {
        if (hook_ != nullptr || environment_ == nullptr)
            return;
        hook_ = NewGuiManMainMenuScriptHookNode();
        hook_->setEnvironment(environment_);
        hook_->setMenu(bar_);
        hook_->reserved();
        // On success the tree takes over the reference to the new node; on failure it is still
        // held here and must be released.
        if (AddScriptHookNodeToRoot(environment_, hook_->node(), u"/mainMenu") != Ok) {
            hook_->node()->releaseScriptHookNodeRef();
            hook_ = nullptr;
        }
    }
    // Does nothing without a bar, so it can be called at any time. The script node goes first
    // because it refers to the bar, which is closed before it is released.
    void tearDown()
    {
        if (bar_ == nullptr)
            return;
        if (hook_ != nullptr) {
            // Fetched while the hook is still in the tree. A successful removal leaves nothing to
            // release; after a failed one the reference is given up here.
            PixScriptHookContainedNode* node = hook_->node();
            if (RemoveScriptHookNodeFromRoot(environment_, u"/mainMenu") != Ok)
                node->releaseScriptHookNodeRef();
            hook_ = nullptr;
        }
        bar_->closeMenu();
        bar_->releaseMenu();
        bar_ = nullptr;
        // Called once bar_ is null, so a support object that asks back finds the menu closed.
        if (support_ != nullptr)
            support_->clearMenu();
    }
    void tellOpenChanged()
    {
        // Read once before the loop, so each user in this round hears the same answer.
        const bool open = mainMenuOpen();
        for (Slot& slot : users_)
            if (slot.user != nullptr)
                slot.user->onMainMenuOpenChanged(open);
    }

    PixEnvironment* environment_ = nullptr;
    PixGuiMenuManager* menus_ = nullptr;
    PixGuiManMenuSupport* support_ = nullptr;
    PixGuiMenu* bar_ = nullptr;
    GuiManMainMenuScriptHookNode* hook_ = nullptr;
    u64 pilotDoid_ = 0;
    // Zero until a state is reported, which step treats like the client state.
    u32 outZamtaState_ = 0;
    int suppressCount_ = 0;
    int countdown_ = 0;
    bool pendingClose_ = false;
    int shownAvailability_ = kAvailabilityUnshown;
    unsigned loginRegistration_ = 0;
    // A flag of its own, so that no registration number has to stand for "none"; the transition
    // registration below uses 0 for that.
    bool loginRegistered_ = false;
    int transitionRegistration_ = 0;
    PiUiManager* ui_ = nullptr;
    int parentWidth_ = 0;
    int parentHeight_ = 0;
    Slot users_[GuiManMainMenuMaxUsers];
};

} // namespace

// The menu comes back frozen and without an environment; the caller sets its parts and then
// switches the run mode to operating.
PoxGuiManMainMenu* NewGuiManMainMenu1()
{
    GuiManMainMenu1* menu = new GuiManMainMenu1();
    menu->setRunMode(RunModeFrozen);
    return menu;
}
