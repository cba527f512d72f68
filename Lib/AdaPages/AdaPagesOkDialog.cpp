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
constexpr int TextCapacity = 512;
// The client's state once it is back in the world.
constexpr int ClientStateInWorld = 2;

// What CreateTextOkWindow leaves behind: the window's user until OK or the close request.
class TextOk final : public PiGuiWindowUser
{
public:
    TextOk(const AdaPagesWindow& window, PixAdaPagesOkDialogUser* user) : window_(window), user_(user)
    {
        window_.window()->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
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
        window_.window()->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
        window_.release();
        user_ = nullptr;
        delete this;
    }

    AdaPagesWindow window_;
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
    void setTitle(const WChar* text) override { notice_.setTitle(text); }
    void setText(const WChar* text) override { AdaPagesCopy(text_, TextCapacity, text); }
    void setUser(PixAdaPagesOkDialogUser* user) override { user_ = user; }
    void setPosition(int x, int y) override { notice_.setPosition(x, y); }
    void setSize(int width, int height) override { notice_.setSize(width, height); }
    void makeTopMost() override
    {
        if (notice_.window() != nullptr)
            notice_.window()->guiWindowBasicAttributes()->makeTopMost();
    }

    // RunModeMixIn
    void startOperating() override
    {
        if (manager_ == nullptr) {
            ZLOG(sLog, 2, u"an OK dialog without a window manager stays hidden");
            return;
        }
        notice_.open(manager_, this, false, text_, 0);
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
        notice_.close();
    }
    void clearConfiguredState() override
    {
        manager_ = nullptr;
        user_ = nullptr;
        notice_.clear();
        text_[0] = 0;
        env_ = nullptr;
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
    AdaPagesNoticeWindow notice_;
    WChar text_[TextCapacity];
    PixEnvironment* env_ = nullptr;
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
    AdaPagesWindow made;
    if (windowType == AdaPagesOkWindowTypeChildTextured) {
        made.standard = manager->createNewGuiWindowStandard();
        made.standard->guiWindowBasicAttributes()->setTitleBar(true);
        made.standard->guiWindowBasicAttributes()->setTitleBarText(title);
        made.standard->setPlacementAnchor(4, 0);
        made.standard->setDraggable(true);
    } else {
        made = AdaPagesNewWindow(manager, windowType == AdaPagesOkWindowTypeExternal);
    }
    PiGuiWindow* window = made.window();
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

    made.show();
    ZAMTA_NEW_TAG("TextOk", SystemNew, false) TextOk(made, user);
    basic->setHeight(basic->windowHeightForInsetHeight(h + 34));
    basic->redrawGuiWindow();
    basic->makeTopMost();
}

PoxAdaPagesOkDialog* NewAdaPagesOkDialog()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AdaPagesOkDialog", SystemNew, false) AdaPagesOkDialog;
}
