// The messenger's small message dialog: a text and up to three buttons in a decorated window of
// its own, reporting the pushed button like an asynchronous request; and the factory of dialogs.
#pragma once

#include "ImQt/CustomDecorWindow.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaRequestApi/Request.h"

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

// The face of one dialog, as the dialog manager hands it out.
class PoImDialog
{
public:
    virtual PixTaskRequest* taskRequest() = 0;
    // Closes the dialog's window; the dialog goes with it.
    virtual void close() = 0;
    virtual void setTag(s32 tag) = 0;
    virtual void setText(const WChar* text) = 0;
    // The button's text (index 0, 1 or 2; others are ignored); the button is shown.
    virtual void setButtonText(const WChar* text, s32 unused, s32 index) = 0;
    virtual void setUserText(const WChar* text) = 0;
    virtual void setFlag(bool flag) = 0;
    virtual s32 state() const = 0;
    virtual const WChar* userText() const = 0;
    // -1 until a button is pushed.
    virtual s32 pushedButton() const = 0;
    virtual bool flag() const = 0;
    virtual s32 tag() const = 0;
    virtual ~PoImDialog() = default;
};

// The request's state once started.
constexpr s32 ImDialogStateStarted = 8;

class ImDialog final : public QDialog, public PoImDialog, public PixTaskRequest, public PiImWindowManager
{
    Q_OBJECT

public:
    ImDialog();
    ~ImDialog() override;

    CustomDecorWindow* decorWindow() const { return decorWindow_; }
    QLabel* label() const { return label_; }
    QPushButton* button(int index) const { return index >= 0 && index < 3 ? buttons_[index] : nullptr; }

    // PoImDialog
    PixTaskRequest* taskRequest() override { return this; }
    void close() override;
    void setTag(s32 tag) override { tag_ = tag; }
    void setText(const WChar* text) override;
    void setButtonText(const WChar* text, s32 unused, s32 index) override;
    void setUserText(const WChar* text) override;
    void setFlag(bool flag) override { flag_ = flag; }
    s32 state() const override { return state_; }
    const WChar* userText() const override { return userText_.c_str(); }
    s32 pushedButton() const override { return pushed_; }
    bool flag() const override { return flag_; }
    s32 tag() const override { return tag_; }

    // PixTaskRequest
    void startRequest() override;
    void cancelRequest() override {}
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;

    // PiImWindowManager: only the window's end matters; it takes the dialog along.
    void tabTornOff(QWidget*, int, int) override {}
    void tabDragMoved(CustomDecorWindow*, QWidget*, int, int) override {}
    void tabDropped(QWidget*, int, int) override {}
    void windowMoved(CustomDecorWindow*, int, int) override {}
    void snappedWindowMoved(CustomDecorWindow*, CustomDecorWindow*, int, int) override {}
    void windowDestroyed(CustomDecorWindow* window) override;
    void widgetActivated(QWidget*) override {}
    void widgetDeactivated(QWidget*) override {}
    void widgetHovered(QWidget*) override {}
    void rememberWindowPosition(int, int) override {}

private slots:
    void button0Pushed() { push(0); }
    void button1Pushed() { push(1); }
    void button2Pushed() { push(2); }

private:
    void push(int index);

    QLabel* label_ = nullptr;
    QPushButton* buttons_[3] = {};
    CustomDecorWindow* decorWindow_ = nullptr;
    PixRequester* requester_ = nullptr;
    s32 pushed_ = -1;
    s32 state_ = 0;
    std::u16string userText_;
    s32 tag_ = -1;
    bool flag_ = false;
};

class ImDialogManager
{
public:
    // A new dialog, its window shown and centred on the primary screen; owned by its window.
    PoImDialog* newDialog();
};
