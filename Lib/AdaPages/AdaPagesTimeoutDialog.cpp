#include "AdaPages/AdaPagesTimeoutDialog.h"

#include "AdaPages/AdaPagesLook.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaCore/Heap.h"

namespace {

LogFacilityHandle sLog(u"Ada");

constexpr size_t MessageCapacity = 256;

class AdaPagesTimeoutDialog final : public PoxAdaPagesTimeoutDialog, public PiGuiWindowUser, public PiEventHandler
{
public:
    AdaPagesTimeoutDialog() { clearConfiguredState(); }

    // PoxAdaPagesTimeoutDialog
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        manager_ = env != nullptr ? GetGuiWindowManager(env) : nullptr;
        queue_ = env != nullptr ? static_cast<PiEventQueue*>(env->variable(EventQueueEnvName)) : nullptr;
    }
    void setNumSecs(double seconds) override { secondsLeft_ = static_cast<int>(seconds); }
    void setTitle(const WChar* text) override { notice_.setTitle(text); }
    void setMessageFormat(_dataDrivenSprintfHandle* handle) override { format_ = handle; }
    void setUser(PixAdaPagesTimeoutDialogUser* user) override { user_ = user; }
    void setPosition(int x, int y) override { notice_.setPosition(x, y); }
    void setSize(int width, int height) override { notice_.setSize(width, height); }

    // RunModeMixIn
    void startOperating() override
    {
        if (manager_ == nullptr || queue_ == nullptr) {
            ZLOG(sLog, 2, u"a time-out dialog without a window manager or event queue stays hidden");
            return;
        }
        WChar message[MessageCapacity];
        formatMessage(message);
        notice_.open(manager_, this, true, message, 12);
        eventId_ = queue_->addEvent(this, queue_->timeClock()->time() + 1.0);
    }
    void stopOperating() override
    {
        if (eventId_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(eventId_);
        eventId_ = EventIdNull;
        notice_.close();
    }
    void clearConfiguredState() override
    {
        manager_ = nullptr;
        user_ = nullptr;
        notice_.clear();
        format_ = nullptr;
        queue_ = nullptr;
        eventId_ = EventIdNull;
        env_ = nullptr;
        secondsLeft_ = 0;
    }

    // PiEventHandler: once a second.
    void onEvent(unsigned) override
    {
        eventId_ = EventIdNull;
        if (--secondsLeft_ < 0) {
            if (PixAdaPagesTimeoutDialogUser* user = user_.get())
                user->onAdaPagesTimeoutDialogExpired();
            return;
        }
        WChar message[MessageCapacity];
        formatMessage(message);
        notice_.setMessage(message);
        eventId_ = queue_->addEvent(this, queue_->timeClock()->time() + 1.0);
    }
    Name name() override { return Name(u"AdaPagesTimeoutDialog"); }

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        if (GuiElementIdEquals(id, u"OkButtonId"))
            tellOk();
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override { tellOk(); }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

private:
    void tellOk()
    {
        if (PixAdaPagesTimeoutDialogUser* user = user_.get())
            user->onAdaPagesTimeoutDialogOk();
    }
    void formatMessage(WChar (&out)[MessageCapacity])
    {
        out[0] = 0;
        if (format_ == nullptr)
            return;
        DataDrivenFormatter formatter(format_);
        formatter.setArg(u"numSecs", secondsLeft_);
        formatter.format(out, MessageCapacity);
    }

    PiGuiWindowManager* manager_ = nullptr;
    FidSafePtr<PixAdaPagesTimeoutDialogUser> user_;
    AdaPagesNoticeWindow notice_;
    _dataDrivenSprintfHandle* format_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned eventId_ = EventIdNull;
    PixEnvironment* env_ = nullptr;
    int secondsLeft_ = 0;
};

}  // namespace

PoxAdaPagesTimeoutDialog* NewAdaPagesTimeoutDialog()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AdaPagesTimeoutDialog", SystemNew, false) AdaPagesTimeoutDialog;
}
