#include "GuiMan/GuiManMainMenu1.h"

#include "AppApi/PixGuiManMessageManager.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMenu/GuiColourNames.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptGetOrDefault.h"
#include "SoundDriver/PixSoundManager3.h"
#include "Ui/PiUiWindow.h"

namespace {

constexpr u32 kOutZamtaStateOutZamta = 1;
// UI sounds of the bar showing and hiding.
constexpr int kBarShownSound = 4096;
constexpr int kBarHiddenSound = 4097;

class GuiManMainMenu1 final : public PoxGuiManMainMenu, private PixGuiManMainMenu, private FidTerminationWatch::Context
{
public:
    GuiManMainMenu1()
    {
        for (Slot& slot : users_) {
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
    PixGuiManMainMenu* guiManMainMenu() override { return this; }

    void setMainMenuShown(bool shown) override
    {
        FidInnerScope scope(this);
        if (!shown) {
            playUiSound(kBarHiddenSound);
            pendingClose_ = true;
            return;
        }
        if (!parentUsable())
            return;
        countdown_ = minOpenTime();
        pendingClose_ = false;
        relayoutMainMenu();
        if (bar_ != nullptr)
            playUiSound(kBarShownSound);
    }

    void step() override
    {
        FidInnerScope scope(this);
        if (support_ != nullptr)
            support_->step();
        if (outZamtaState_ == kOutZamtaStateOutZamta)
            return;
        if (countdown_ > 0)
            --countdown_;
        if (pendingClose_ && countdown_ == 0) {
            tearDown();
            tellOpenChanged();
            pendingClose_ = false;
        }
    }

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
    }

protected:
    void stopOperating() override { tearDown(); }
    void clearConfiguredState() override
    {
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
    struct Slot
    {
        PixGuiManMainMenuUser* user = nullptr;
        FidTerminationWatch watch;
    };

    // PixGuiManMainMenu
    void addMainMenuUser(PixGuiManMainMenuUser* user) override
    {
        FidInnerScope scope(this);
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
        for (Slot& slot : users_)
            if (slot.user != nullptr)
                slot.user->onMainMenuChanged();
    }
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
        if (name == nullptr || !LookupGuiColour(StringId(name), &colour))
            return -1;
        return static_cast<int>(colour);
    }
    void suppressMainMenu() override
    {
        ++suppressCount_;
        relayoutMainMenu();
    }
    void unsuppressMainMenu() override
    {
        if (suppressCount_ == 0)
            return;
        --suppressCount_;
        relayoutMainMenu();
    }
    void relayoutMainMenu() override
    {
        FidInnerScope scope(this);
        tearDown();
        if (pilotDoid_ != 0 && support_ != nullptr && suppressCount_ == 0 && menus_ != nullptr) {
            bar_ = menus_->newGuiMenuBar();
            if (bar_ != nullptr) {
                support_->setMainMenuBar(bar_);
                support_->populateMenu();
            }
        }
        if (bar_ != nullptr)
            bar_->openMenu();
        tellOpenChanged();
    }
    bool mainMenuOpen() override { return bar_ != nullptr && bar_->isOpen(); }

    // FidTerminationWatch::Context
    void onWatchedFidTerminated() override {}

    // A user whose domain ended is dropped without being told.
    static void onUserTerminated(FidTerminationWatch* watch, const void* watched)
    {
        auto* menu = static_cast<GuiManMainMenu1*>(watch->context());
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
    bool parentUsable()
    {
        PiUiWindow* parent = menus_ != nullptr ? menus_->menuParentWindow() : nullptr;
        return parent != nullptr && parent->clientWidth() > 0 && parent->clientHeight() > 0;
    }
    void tearDown()
    {
        if (bar_ == nullptr)
            return;
        bar_->closeMenu();
        bar_->releaseMenu();
        bar_ = nullptr;
        if (support_ != nullptr)
            support_->clearMenu();
    }
    void tellOpenChanged()
    {
        const bool open = mainMenuOpen();
        for (Slot& slot : users_)
            if (slot.user != nullptr)
                slot.user->onMainMenuOpenChanged(open);
    }

    PixEnvironment* environment_ = nullptr;
    PixGuiMenuManager* menus_ = nullptr;
    PixGuiManMenuSupport* support_ = nullptr;
    PixGuiMenu* bar_ = nullptr;
    u64 pilotDoid_ = 0;
    u32 outZamtaState_ = 0;
    int suppressCount_ = 0;
    int countdown_ = 0;
    bool pendingClose_ = false;
    Slot users_[GuiManMainMenuMaxUsers];
};

} // namespace

PoxGuiManMainMenu* NewGuiManMainMenu1()
{
    GuiManMainMenu1* menu = new GuiManMainMenu1();
    menu->setRunMode(RunModeFrozen);
    return menu;
}
