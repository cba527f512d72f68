#include "AdaPages/AdaPagesOkDialog.h"

#include "AdaPages/AdaPagesLook.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementPicture1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Ada");

constexpr int TextOkWidth = 172;
constexpr int TitleCapacity = 64;
constexpr int TextCapacity = 512;
// The client's state once it is back in the world.
constexpr int ClientStateInWorld = 2;

// What CreateTextOkWindow leaves behind: the window's user until OK or the close request.
class TextOk final : public PiGuiWindowUser
{
public:
    TextOk(PiGuiWindowStandard* window, PixAdaPagesOkDialogUser* user) : window_(window), user_(user)
    {
        window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
    }

    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        if (!GuiElementIdEquals(id, u"OkButton"))
            return;
        if (PixAdaPagesOkDialogUser* user = user_.get())
            user->onAdaPagesOkDialogOk();
        close();
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override { close(); }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

private:
    void close()
    {
        window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        window_->releaseGuiWindowStandard();
        user_ = nullptr;
        delete this;
    }

    PiGuiWindowStandard* window_;
    FidSafePtr<PixAdaPagesOkDialogUser> user_;
};

class AdaPagesOkDialog final : public PoxAdaPagesOkDialog,
                               public PiGuiWindowUser,
                               public PixOutZamtaTransitionNotify
{
public:
    AdaPagesOkDialog() { clearConfiguredState(); }

    // PoxAdaPagesOkDialog
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        manager_ = env != nullptr ? GetGuiWindowManager(env) : nullptr;
        notifier_ = env != nullptr ? static_cast<PixOutZamtaTransitionNotifier*>(
                                         env->variable(OutZamtaTransitionNotifierEnvName))
                                   : nullptr;
    }
    void setTitle(const WChar* text) override { AdaPagesCopy(title_, TitleCapacity, text); }
    void setText(const WChar* text) override { AdaPagesCopy(text_, TextCapacity, text); }
    void setUser(PixAdaPagesOkDialogUser* user) override { user_ = user; }
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
    }
    void setSize(int width, int height) override
    {
        width_ = width;
        height_ = height;
    }
    void makeTopMost() override
    {
        if (window_ != nullptr)
            window_->guiWindowBasicAttributes()->makeTopMost();
    }

    // RunModeMixIn
    void startOperating() override
    {
        if (manager_ == nullptr) {
            ZLOG(sLog, 2, u"an OK dialog without a window manager stays hidden");
            return;
        }
        window_ = AdaPagesNewStandardNativeWindow(manager_);
        window_->setWindowPositionWrtParent(x_, y_);
        window_->guiWindowBasicAttributes()->setTitleBar(true);
        window_->guiWindowBasicAttributes()->setTitleBarText(title_);
        window_->setZOrderFlag(true);
        PiGuiWindow* window = window_->myGuiWindow();
        PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
        basic->setWidth(width_);
        basic->setHeight(height_);
        basic->setGuiWindowBackgroundColor(AdaPagesWindowColor);
        window->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
        basic->setCloseButton(false);
        basic->setMinimizeButton(false);
        basic->setMaximizeButton(false);
        window_->setGuiWindowStandardRunMode(RunModeOperating);

        PiGuiElementConstructor* constructor = window->guiElementConstructor();
        const int inset = basic->insetWidth();
        int h = 0;
        text_element_ = AdaPagesMessageText(constructor, inset, 6, AdaPagesWindowColor, text_, &h);
        AdaPagesButton(constructor, u"OkButtonId", GuiConstantsCommonWordOk.text(), (inset - AdaPagesButtonWidth) / 2,
                       h + 12);
        basic->setHeight(basic->windowHeightForInsetHeight(h + 34));
        basic->redrawGuiWindow();
        if (notifier_ != nullptr)
            handle_ = notifier_->addTransitionNotify(this);
        shown_ = true;
    }
    void stopOperating() override
    {
        shown_ = false;
        if (handle_ != 0 && notifier_ != nullptr)
            notifier_->removeTransitionNotify(handle_);
        handle_ = 0;
        if (window_ != nullptr) {
            window_->myGuiWindow()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
            window_->releaseGuiWindowStandard();
        }
        window_ = nullptr;
        text_element_ = nullptr;
    }
    void clearConfiguredState() override
    {
        manager_ = nullptr;
        user_ = nullptr;
        title_[0] = 0;
        text_[0] = 0;
        env_ = nullptr;
        x_ = y_ = width_ = height_ = 0;
        notifier_ = nullptr;
        handle_ = 0;
    }
    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        if (GuiElementIdEquals(id, u"OkButtonId"))
            acknowledge();
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override {}
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

    // PixOutZamtaTransitionNotify: the call at registration comes before the dialog is shown.
    void onOutZamtaTransition(int state) override
    {
        if (state == ClientStateInWorld && shown_ && runMode() == RunModeOperating)
            acknowledge();
    }

private:
    void acknowledge()
    {
        if (user_ != nullptr)
            user_->onAdaPagesOkDialogOk();
        deleteMe();
    }

    PiGuiWindowManager* manager_ = nullptr;
    PixAdaPagesOkDialogUser* user_ = nullptr;
    WChar title_[TitleCapacity];
    WChar text_[TextCapacity];
    PiGuiWindowStandard* window_ = nullptr;
    PixEnvironment* env_ = nullptr;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    PiGuiElementText* text_element_ = nullptr;
    PixOutZamtaTransitionNotifier* notifier_ = nullptr;
    int handle_ = 0;
    bool shown_ = false;
};

}  // namespace

void CreateTextOkWindow(PiGuiWindowManager* manager, const WChar* title, const WChar* text, int windowType,
                        PixAdaPagesOkDialogUser* user)
{
    FidSystemScope system;
    if (manager == nullptr) {
        ZLOG(sLog, 2, u"CreateTextOkWindow without a window manager");
        return;
    }
    if (windowType < AdaPagesOkWindowTypeChildTextured || windowType > AdaPagesOkWindowTypeExternal) {
        ZLOG(sLog, 3, u"CreateTextOkWindow: window type %d taken as 0", windowType);
        windowType = AdaPagesOkWindowTypeChildTextured;
    }
    PiGuiWindowStandard* standard = nullptr;
    if (windowType == AdaPagesOkWindowTypeChildTextured) {
        standard = manager->createNewGuiWindowStandard();
        standard->guiWindowBasicAttributes()->setTitleBar(true);
        standard->guiWindowBasicAttributes()->setTitleBarText(title);
        standard->setPlacementAnchor(4, 0);
        standard->setDraggable(true);
    } else if (windowType == AdaPagesOkWindowTypeChildStandard) {
        standard = AdaPagesNewStandardNativeWindow(manager);
    } else {
        standard = AdaPagesNewExternalWindow(manager);
    }
    PiGuiWindow* window = standard->myGuiWindow();
    PiGuiWindowBasicAttributes* basic = window->guiWindowBasicAttributes();
    basic->setTitleBar(true);
    basic->setTitleBarText(title);
    basic->setWidth(TextOkWidth);

    PiGuiElementConstructor* constructor = window->guiElementConstructor();
    int h = 0;
    AdaPagesMessageText(constructor, AdaPagesMessageWidth, 30, 0xFFFFFF, text, &h);
    PiGuiElementButton* ok =
        AdaPagesButton(constructor, u"OkButton", GuiConstantsCommonWordOk.text(), 64, h + 12, false);
    ok->guiElementBasicAttributes()->setTooltipText(u"Push to close");
    PiGuiElementPicture* picture = constructor->createNewPictureElement();
    picture->setPictureFile(u"AdaPages/Dialogs/small_dialog_exclamation_no_alpha.jpg");
    picture->guiElementBasicAttributes()->setWidth(24);
    picture->guiElementBasicAttributes()->setHeight(24);
    picture->guiElementBasicAttributes()->setPosition(4, 6);
    picture->setInteractable(false);

    standard->setGuiWindowStandardRunMode(RunModeOperating);
    ZAMTA_NEW_TAG("TextOk", SystemNew, false) TextOk(standard, user);
    basic->setHeight(basic->windowHeightForInsetHeight(h + 34));
    basic->redrawGuiWindow();
    basic->makeTopMost();
}

PoxAdaPagesOkDialog* NewAdaPagesOkDialog()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AdaPagesOkDialog", SystemNew, false) AdaPagesOkDialog;
}
