/*
 * Shows a small titled window with a message and two buttons, and passes the outcome on to a user.
 * CreateTwoChoiceDialog settles the position, allocates the dialog and calls configure before
 * show, because show reads the texts and the position that configure stored. The window sends
 * clicks and close requests back through PiGuiWindowUser, and tell turns them into a call on the
 * user. A choice leaves the window open; deleteMe goes through stop, which detaches the dialog
 * from the window before releasing it, and then frees the object.
 */
#include "AdaPages/GuiWindowTwoChoiceDialog.h"

#include "AdaPages/AdaPagesLook.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "Ui/PiUiWindow.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Ada");

constexpr int ButtonTextCapacity = 32;
constexpr int TextCapacity = 192;
// Nominal outer size, used for centring and for the window's first size. show() then fits the
// height to the message and makes 172 the inner width.
constexpr int DialogWidth = 172;
constexpr int DialogHeight = 92;

class GuiWindowTwoChoiceDialog final : public PoGuiWindowTwoChoiceDialog, public PiGuiWindowUser
{
public:
    explicit GuiWindowTwoChoiceDialog(PiGuiWindowManager* manager) : manager_(manager) { resetFields(); }

    // Must run before show(). A null button text leaves the "Yes" or "No" that resetFields() put
    // there.
    void configure(PiGuiWindowTwoChoiceDialogUser* user, const WChar* title, const WChar* message,
                   const WChar* first, const WChar* second, int x, int y)
    {
        user_ = user;
        AdaPagesCopy(message_, TextCapacity, message);
        AdaPagesCopy(title_, TextCapacity, title);
        x_ = x;
        y_ = y;
        if (first != nullptr)
            AdaPagesCopy(first_, ButtonTextCapacity, first);
        if (second != nullptr)
            AdaPagesCopy(second_, ButtonTextCapacity, second);
    }

    void show()
    {
        // A second call while the dialog is shown does nothing, so window_ is never overwritten
        // while it still holds a window.
        if (runMode_ == RunModeOperating)
            return;
        runMode_ = RunModeOperating;
        window_ = AdaPagesNewStandardNativeWindow(manager_);
        window_->setZOrderFlag(true);
        window_->guiWindowBasicAttributes()->setTitleBar(true);
        window_->guiWindowBasicAttributes()->setTitleBarText(title_);
        window_->setWindowPositionWrtParent(x_, y_);
        PiGuiWindow* window = window_->myGuiWindow();
        PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
        basic->setWidth(DialogWidth);
        basic->setHeight(DialogHeight);
        basic->setGuiWindowBackgroundColor(AdaPagesWindowColor);
        window->guiWindowAdvancedAttributes()->setGuiWindowUser(this);

        PiGuiElementConstructor* constructor = window->guiElementConstructor();
        int h = 0;
        PiGuiElementText* text = AdaPagesMessageText(constructor, AdaPagesMessageWidth, 18, AdaPagesWindowColor,
                                                     message_, &h);
        text->setRunMode(RunModeOperating);
        text->guiElementBasicAttributes()->redraw();
        // This height replaces the one AdaPagesMessageText gave, and everything below hangs on it.
        // With one line of 13 pixels the buttons sit at 13 + 9 = 22.
        h = AdaPagesSetMessage(text, message_);
        AdaPagesButton(constructor, u"Button1", first_, 10, h + 9);
        AdaPagesButton(constructor, u"Button2", second_, 112, h + 9);

        window_->setGuiWindowStandardRunMode(RunModeOperating);
        window_->guiWindowBasicAttributes()->makeTopMost();
        // The 34 covers the gap of 9, the button row and a margin below it, so a 13-pixel message
        // gives an inner height of 47. The height is known only once the message is laid out,
        // hence the second sizing.
        basic->setHeight(basic->windowHeightForInsetHeight(h + 34));
        basic->setWidth(basic->windowWidthForInsetWidth(DialogWidth));
        basic->redrawGuiWindow();
    }

    // PoGuiWindowTwoChoiceDialog
    void deleteMe() override
    {
        // Has to come before the delete: the window still holds this object as its user until
        // stop() clears it.
        stop();
        delete this;
    }

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        // A click on an element other than the two buttons is still reported, as -1.
        int choice = -1;
        if (GuiElementIdEquals(id, u"Button1"))
            choice = 0;
        else if (GuiElementIdEquals(id, u"Button2"))
            choice = 1;
        tell(choice);
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    // Closing counts as the second button. The window stays until the owner calls deleteMe().
    void onGuiWindowRequestDestroy(PiGuiWindow*) override { tell(1); }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

private:
    void tell(int choice)
    {
        // Null when no user was given and after stop(); the choice is then dropped silently.
        PiGuiWindowTwoChoiceDialogUser* user = user_.get();
        if (user == nullptr)
            return;
        // A failing user is logged and not reported to the window. After the call only the local
        // choice is read, no member.
        if (!FidGuardedCall(user, [&] { user->onGuiWindowTwoChoiceDialogChoice(choice); }))
            ZLOG(sLog, 3, u"the two-choice dialog's user failed on choice %d", choice);
    }

    // Leaving the shown mode releases the window and puts every field back to its default.
    void stop()
    {
        if (runMode_ == RunModeOperating && window_ != nullptr) {
            // Detached first, so that releasing the window cannot call back into this dialog.
            window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
            window_->releaseGuiWindowStandard();
        }
        window_ = nullptr;
        runMode_ = RunModeReboot;
        resetFields();
    }

    // Also run by the constructor: the four text arrays have no initialisers, so their first
    // contents come from here. After stop() the configured texts are gone too, and another show()
    // would need configure() first.
    void resetFields()
    {
        user_ = nullptr;
        AdaPagesCopy(first_, ButtonTextCapacity, GuiConstantsCommonWordYes.text());
        AdaPagesCopy(second_, ButtonTextCapacity, GuiConstantsCommonWordNo.text());
        message_[0] = 0;
        title_[0] = 0;
        x_ = 0;
        y_ = 0;
    }

    // RunModeOperating goes with a window made by show(); stop() resets both together.
    int runMode_ = RunModeReboot;
    PiGuiWindowManager* manager_;
    FidSafePtr<PiGuiWindowTwoChoiceDialogUser> user_;
    WChar first_[ButtonTextCapacity];
    WChar second_[ButtonTextCapacity];
    WChar message_[TextCapacity];
    WChar title_[TextCapacity];
    PiGuiWindowStandard* window_ = nullptr;
    int x_ = 0;
    int y_ = 0;
};

}  // namespace

PoGuiWindowTwoChoiceDialog* CreateTwoChoiceDialog(PixEnvironment* env, PiGuiWindowTwoChoiceDialogUser* user,
                                                  const WChar* title, const WChar* message,
                                                  const WChar* firstButtonText, const WChar* secondButtonText, int x,
                                                  int y)
{
    FidSystemScope system;
    PiGuiWindowManager* manager = GetGuiWindowManager(env);
    PiUiWindow* viewport = GetViewportWindow(env);
    if (manager == nullptr) {
        ZLOG(sLog, 2, u"no window manager for a two-choice dialog");
        return nullptr;
    }
    // Only negative values centre; 0 is kept as a real position. On a viewport 800 wide this gives
    // (800 - 172) / 2 = 314.
    if (x < 0)
        x = ((viewport != nullptr ? viewport->clientWidth() : 0) - DialogWidth) / 2;
    if (y < 0)
        y = ((viewport != nullptr ? viewport->clientHeight() : 0) - DialogHeight) / 2;
    // The caller owns the result and frees it with deleteMe(), since the interface's destructor is
    // protected.
    auto* dialog = ZAMTA_NEW_TAG("GuiWindowTwoChoiceDialog", SystemNew, false) GuiWindowTwoChoiceDialog(manager);
    dialog->configure(user, title, message, firstButtonText, secondButtonText, x, y);
    dialog->show();
    return dialog;
}
