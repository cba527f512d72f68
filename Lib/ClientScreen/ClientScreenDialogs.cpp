/*
 * Opens the client's three kinds of dialog, each wrapped in a box that passes the dialog's
 * callbacks on to one listener. An answer or a timeout does not destroy the box: the caller keeps
 * the returned pointer and must call close(), which takes the dialog down and deletes the box.
 * Opening needs an environment with a GUI window manager and a listener; otherwise the result is
 * null.
 */
#include "ClientScreen/ClientScreenDialogs.h"

#include "AdaPages/AdaPagesOkDialog.h"
#include "AdaPages/AdaPagesTimeoutDialog.h"
#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "Env/EnvAccessors.h"
#include "ZamtaCore/Heap.h"

namespace {

// The notices' common settings; shown once the rest is set.
template <class Notice, class User>
void Place(Notice* notice, PixEnvironment* env, const WChar* title, User* user, int x, int y, int width, int height)
{
    notice->setEnvironment(env);
    notice->setTitle(title);
    notice->setUser(user);
    notice->setPosition(x, y);
    notice->setSize(width, height);
}

// Takes a notice down without telling its user.
template <class Notice>
void TakeDown(Notice*& notice)
{
    if (notice != nullptr) {
        // The user is cleared first so that deleteMe cannot call back into a box that is about to
        // be deleted.
        notice->setUser(nullptr);
        notice->deleteMe();
    }
    // The parameter is a reference, so this clears the box's own member, and taking down an empty
    // one does nothing.
    notice = nullptr;
}

// Each open box is one of these; it lives until its owner closes it.

class TwoChoiceBox final : public PixClientDialog, public PiGuiWindowTwoChoiceDialogUser
{
public:
    // The listener is not owned and must outlive the box. It is called without a null test, which
    // is why the open functions refuse a null one.
    explicit TwoChoiceBox(PixClientDialogListener* listener) : listener_(listener) {}
    bool open(PixEnvironment* env, const WChar* title, const WChar* text, const WChar* okWord,
              const WChar* cancelWord, int x, int y)
    {
        dialog_ = CreateTwoChoiceDialog(env, this, title, text, okWord, cancelWord, x, y);
        // On false the box still exists; openTwoChoice then has to close it.
        return dialog_ != nullptr;
    }
    void bringForward() override {}
    void close() override
    {
        if (dialog_ != nullptr)
            dialog_->deleteMe();
        dialog_ = nullptr;
        // Must stay last, as no member may be touched afterwards. The box therefore has to come
        // from new, and the caller's pointer is dead once close() returns.
        delete this;
    }
    // The first button is OK; the second and the window's close are Cancel.
    void onGuiWindowTwoChoiceDialogChoice(int choice) override
    {
        // Other values are ignored. Nothing follows the call, so a listener that closes the box
        // from inside it does not leave this method using a deleted object.
        if (choice == 0 || choice == 1)
            listener_->onDialogAnswer(this, choice == 0 ? ClientDialogAnswerOk : ClientDialogAnswerCancel);
    }

private:
    // Private, so that outside code cannot delete the box or put it on the stack; close() is the
    // way to end it.
    ~TwoChoiceBox() = default;

    PixClientDialogListener* listener_;
    PoGuiWindowTwoChoiceDialog* dialog_ = nullptr;
};

class OkBox final : public PixClientDialog, public PixAdaPagesOkDialogUser
{
public:
    explicit OkBox(PixClientDialogListener* listener) : listener_(listener) {}
    void open(PixEnvironment* env, const WChar* title, const WChar* text, int x, int y, int width, int height)
    {
        dialog_ = NewAdaPagesOkDialog();
        Place(dialog_, env, title, this, x, y, width, height);
        dialog_->setText(text);
        // Starting the notice comes last, after the user, the place and the text are set, since
        // this is what shows it.
        dialog_->setRunMode(RunModeOperating);
    }
    void bringForward() override
    {
        // Null once OK has been reported, while the box itself waits for close(); bringing it
        // forward then does nothing.
        if (dialog_ != nullptr)
            dialog_->makeTopMost();
    }
    void close() override
    {
        TakeDown(dialog_);
        delete this;
    }
    // The notice deletes itself once it has told its user (OK, or the client entering the world).
    void onAdaPagesOkDialogOk() override
    {
        // Cleared before the listener is told, because the listener may call close() straight
        // away. With the pointer still set, TakeDown would delete a notice that is already
        // deleting itself.
        dialog_ = nullptr;
        listener_->onDialogAnswer(this, ClientDialogAnswerOk);
    }

private:
    ~OkBox() = default;

    PixClientDialogListener* listener_;
    PoxAdaPagesOkDialog* dialog_ = nullptr;
};

class CountdownBox final : public PixClientDialog, public PixAdaPagesTimeoutDialogUser
{
public:
    explicit CountdownBox(PixClientDialogListener* listener) : listener_(listener) {}
    void open(PixEnvironment* env, const WChar* title, double seconds, _dataDrivenSprintfHandle* text, int x, int y,
              int width, int height)
    {
        dialog_ = NewAdaPagesTimeoutDialog();
        Place(dialog_, env, title, this, x, y, width, height);
        // The time and the message format both have to be in place before the run mode starts the
        // notice.
        dialog_->setNumSecs(seconds);
        dialog_->setMessageFormat(text);
        dialog_->setRunMode(RunModeOperating);
    }
    void bringForward() override {}
    void close() override
    {
        TakeDown(dialog_);
        delete this;
    }
    // Running out is reported separately from an answer, so the listener can treat silence
    // differently from OK. This box never reports Cancel.
    void onAdaPagesTimeoutDialogExpired() override { listener_->onDialogTimeout(this); }
    void onAdaPagesTimeoutDialogOk() override { listener_->onDialogAnswer(this, ClientDialogAnswerOk); }

private:
    ~CountdownBox() = default;

    PixClientDialogListener* listener_;
    PoxAdaPagesTimeoutDialog* dialog_ = nullptr;
};

}  // namespace

bool ClientScreenDialogs::canShow() const
{
    // The environment is tested first, so the window manager is not looked up on a null one.
    return env_ != nullptr && GetGuiWindowManager(env_) != nullptr;
}

PixClientDialog* ClientScreenDialogs::openTwoChoice(const WChar* title, const WChar* text, const WChar* okWord,
                                                    const WChar* cancelWord, int x, int y,
                                                    PixClientDialogListener* listener)
{
    if (!canShow() || listener == nullptr)
        return nullptr;
    auto* box = ZAMTA_NEW_TAG("ClientScreenTwoChoiceBox", SystemNew, false) TwoChoiceBox(listener);
    if (!box->open(env_, title, text, okWord, cancelWord, x, y)) {
        // No dialog was made, so close() has just the box itself to delete; the caller gets null
        // and has nothing to release.
        box->close();
        return nullptr;
    }
    return box;
}

PixClientDialog* ClientScreenDialogs::openOk(const WChar* title, const WChar* text, int x, int y, int width,
                                             int height, PixClientDialogListener* listener)
{
    if (!canShow() || listener == nullptr)
        return nullptr;
    auto* box = ZAMTA_NEW_TAG("ClientScreenOkBox", SystemNew, false) OkBox(listener);
    // Unlike the two-choice box, open() reports no failure here, so past the check above the
    // caller gets a box it must close.
    box->open(env_, title, text, x, y, width, height);
    return box;
}

PixClientDialog* ClientScreenDialogs::openCountdown(const WChar* title, double seconds, _dataDrivenSprintfHandle* text,
                                                    int x, int y, int width, int height,
                                                    PixClientDialogListener* listener)
{
    // Refused before anything is allocated, so a null result leaves nothing behind and the
    // listener is not called.
    if (!canShow() || listener == nullptr)
        return nullptr;
    auto* box = ZAMTA_NEW_TAG("ClientScreenCountdownBox", SystemNew, false) CountdownBox(listener);
    box->open(env_, title, seconds, text, x, y, width, height);
    return box;
}
