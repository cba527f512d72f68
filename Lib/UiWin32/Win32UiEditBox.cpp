#include "UiWin32/Win32UiEditBox.h"

#include "LogApi/Log.h"
#include "Ui/UiKeyCode.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiControlText.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"UiWin32");

namespace {
constexpr const char* kClassName = "edit";
namespace S = Win32ControlStyle;

// Whether the text goes to the box as 8-bit text: units 1 to 127 only, and it fits the buffer.
bool FitsNarrow(const WChar* text)
{
    int n = 0;
    for (; text[n] != 0; ++n) {
        if (text[n] >= 128 || n >= Win32UiEditBox::NarrowUnits)
            return false;
    }
    return true;
}

u32 AlignmentStyle(int alignment)
{
    switch (alignment) {
    case 2:
    case 5:
        return S::EsRight;
    case 3:
    case 6:
        return S::EsCenter;
    default:
        return S::EsLeft;
    }
}
}  // namespace

Win32UiControl* Win32UiEditBox::make()
{
    auto* box = ZAMTA_NEW_TAG("Win32UiEditBox", SystemNew, false) Win32UiEditBox;
    box->clearConfiguredState();
    return box;
}

void Win32UiEditBox::clearConfiguredState()
{
    Win32UiControl::clearConfiguredState();
    controlRunMode_ = RunModeFrozen;
    user_ = nullptr;
    inUpdate_ = false;
    look_.reset();
    alignment_ = 1;
    flag_ = false;
    focusWanted_ = false;
    style_ = S::EsAutoHScroll;
    createdStyle_ = 0;
    buffer_[0] = 0;
    textLimit_ = 0;
}

PiUiNativeEdit* Win32UiEditBox::edit() { return static_cast<PiUiNativeEdit*>(controlHandle()); }

void Win32UiEditBox::repaintIfOperating()
{
    if (controlRunMode_ == RunModeOperating)
        repaint();
}

void Win32UiEditBox::setTextValue(const WChar* text)
{
    if (text == nullptr)
        text = u"";
    if (!FitsNarrow(text))
        ZLOG(sLog, 3, u"Warning: text not Latin compatible in setTextValue()\n");
    if (edit() == nullptr)
        return;
    edit()->setText(text);
    const int length = Win32ControlTextLength(text);
    edit()->scrollLines(length);
    if (edit()->hasFocus())
        edit()->setSelection(length, length);
}

const WChar* Win32UiEditBox::textValue()
{
    buffer_[0] = 0;
    if (edit() != nullptr)
        edit()->text(buffer_, BufferUnits);
    return buffer_;
}

void Win32UiEditBox::appendText(const WChar* text)
{
    if (text == nullptr)
        text = u"";
    if (!FitsNarrow(text))
        ZLOG(sLog, 3, u"Warning: text string not Latin compatible in appendText()\n");
    if (edit() == nullptr)
        return;
    edit()->setSelection(-1, -1);
    edit()->replaceSelection(text);
}

void Win32UiEditBox::setFocus(bool focus)
{
    if (controlRunMode_ == RunModeOperating && edit() != nullptr)
        edit()->setFocus(focus);
    else
        focusWanted_ = focus;
}

void Win32UiEditBox::setFontName(const char* name)
{
    look_.setFontName(name);
    repaintIfOperating();
}

void Win32UiEditBox::setFontStyle(int bits)
{
    look_.fontStyle = bits;
    repaintIfOperating();
}

void Win32UiEditBox::setFontHeight(int height)
{
    look_.fontHeight = height;
    repaintIfOperating();
}

void Win32UiEditBox::setAlignment(int alignment)
{
    alignment_ = alignment;
    repaintIfOperating();
}

void Win32UiEditBox::setTextColour(u32 rgb)
{
    look_.setTextColour(rgb);
    repaintIfOperating();
}

void Win32UiEditBox::setBackgroundColour(u32 rgb)
{
    look_.setBackgroundColour(rgb);
    repaintIfOperating();
}

void Win32UiEditBox::setEditBoxFlag(bool flag)
{
    flag_ = flag;
    repaintIfOperating();
}

void Win32UiEditBox::addStyle(u32 bit, bool on)
{
    if (edit() == nullptr && on)
        style_ |= bit;
}

void Win32UiEditBox::setReadOnly(bool readOnly)
{
    if (edit() != nullptr)
        edit()->setReadOnly(readOnly);
    else
        addStyle(S::EsReadOnly, readOnly);
}

void Win32UiEditBox::setMultiLine(bool multiLine) { addStyle(S::EsMultiLine, multiLine); }
void Win32UiEditBox::setAutoVertScroll(bool on) { addStyle(S::EsAutoVScroll, on); }
void Win32UiEditBox::setPassword(bool on) { addStyle(S::EsPassword, on); }

void Win32UiEditBox::setAutoHorizontalScroll(bool on)
{
    if (edit() != nullptr)
        return;
    style_ = on ? style_ | S::EsAutoHScroll : style_ & ~S::EsAutoHScroll;
}

void Win32UiEditBox::setTextLimit(int limit)
{
    textLimit_ = limit;
    if (edit() != nullptr)
        edit()->setTextLimit(limit);
}

void Win32UiEditBox::setEditBoxRunMode(RunMode mode)
{
    controlRunMode_ = mode;
    // The owner sets the mode once; a further call makes no second window.
    if (edit() != nullptr)
        return;
    createdStyle_ = style_ | AlignmentStyle(alignment_) | S::Child;
    PiUiNativeDesktop* desktop = nativeDesktop();
    PiUiNativeEdit* made = desktop != nullptr ? desktop->newNativeEdit(parentHandle(), createdStyle_) : nullptr;
    if (made == nullptr) {
        ZLOG(sLog, 2, u"tag=d123b923 Edit box could not be created :%a\n", "no native control");
        return;
    }
    noteControlWindowMade(kClassName);
    setControlHandle(made);
    int x = 0, y = 0;
    position(&x, &y);
    made->setGeometry(x - parentScrollX(), y - parentScrollY(), width(), height());
    made->setAcceleratorSink(this);
    if (textLimit_ != 0)
        made->setTextLimit(textLimit_);
    made->setVisible(shown());
    made->setText(u"");
    registerKeySink(this);
    look_.take(made);
    if (focusWanted_)
        made->setFocus(true);
}

void Win32UiEditBox::stopOperating()
{
    leaveControlList();
    withdrawKeySink();
    look_.release();
    destroyControlWindow(kClassName);
}

void Win32UiEditBox::onCommand(u64 wParam, s64)
{
    if (user_ == nullptr)
        return;
    const u32 code = Win32HighWord(wParam);
    if (code == Win32Notify::EnKillFocus) {
        user_->onEditBoxFocusLost();
        return;
    }
    if (code != Win32Notify::EnUpdate || inUpdate_)
        return;
    inUpdate_ = true;
    const WChar* text = textValue();
    int lineFeed = -1;
    for (int i = 0; text[i] != 0; ++i) {
        if (text[i] == u'\n') {
            lineFeed = i;
            break;
        }
    }
    // A line feed at the very start counts as following no carriage return.
    if (!multiLine() && lineFeed >= 0) {
        if (lineFeed == 0 || text[lineFeed - 1] != u'\r') {
            buffer_[lineFeed] = 0;
            setTextValue(buffer_);
        }
        user_->onStringEntered();
    } else {
        user_->onTextChanged();
    }
    inUpdate_ = false;
}

s64 Win32UiEditBox::onWin32CtlColor(void* deviceContext)
{
    return look_.answerColours(deviceContext);
}

bool Win32UiEditBox::preTranslate(u32 message, u64 wParam, s64)
{
    if (message != Win32Msg::KeyDown || user_ == nullptr)
        return false;
    // The Enter key of a multi-line box goes to the box.
    if (wParam == Vk::Return && !multiLine()) {
        user_->onStringEntered();
        return true;
    }
    if (wParam == Vk::Tab) {
        user_->onTabPressed();
        return true;
    }
    return false;
}
