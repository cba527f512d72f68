#include "UiWin32/Win32UiElementConstructor.h"

#include "Fid/Fid.h"
#include "Font/FontFunctions.h"
#include "UiWin32/PiUiNativeControls.h"
#include "UiWin32/Win32UiBrowserControl.h"
#include "UiWin32/Win32UiButton.h"
#include "UiWin32/Win32UiEditBox.h"
#include "UiWin32/Win32UiFlashMovieControl.h"
#include "UiWin32/Win32UiListBox.h"
#include "UiWin32/Win32UiListView.h"
#include "UiWin32/Win32UiManager.h"
#include "UiWin32/Win32UiProgressBar.h"
#include "UiWin32/Win32UiStatusBar.h"
#include "UiWin32/Win32UiTabControl.h"
#include "UiWin32/Win32UiTrackBar.h"
#include "UiWin32/Win32UiTreeView.h"
#include "UiWin32/Win32UiWindow.h"
#include "ZamtaCore/Heap.h"

namespace {
// In the order of Win32UiControlKind.
constexpr Win32UiControlFactory kOwnFactories[Win32UiControlKindCount] = {
    &Win32UiTabControl::make,      &Win32UiTreeView::make,   &Win32UiBrowserControl::make,
    &Win32UiButton::make,          &Win32UiEditBox::make,    &Win32UiTrackBar::make,
    &Win32UiListBox::make,         &Win32UiListView::make,   &Win32UiFlashMovieControl::make,
    &Win32UiProgressBar::make,     &Win32UiStatusBar::make,
};
Win32UiControlFactory sFactories[Win32UiControlKindCount] = {
    kOwnFactories[0], kOwnFactories[1], kOwnFactories[2], kOwnFactories[3], kOwnFactories[4],  kOwnFactories[5],
    kOwnFactories[6], kOwnFactories[7], kOwnFactories[8], kOwnFactories[9], kOwnFactories[10],
};
}  // namespace

void Win32SetUiControlFactory(Win32UiControlKind kind, Win32UiControlFactory factory)
{
    if (kind >= 0 && kind < Win32UiControlKindCount)
        sFactories[kind] = factory;
}

void Win32ResetUiControlFactories()
{
    for (int k = 0; k < Win32UiControlKindCount; ++k)
        sFactories[k] = kOwnFactories[k];
}

PiUiNativeButton* PiUiNativeDesktop::newNativeButton(PiUiNativeWindow*, u32, int) { return nullptr; }
PiUiNativeEdit* PiUiNativeDesktop::newNativeEdit(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeSlider* PiUiNativeDesktop::newNativeSlider(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeProgress* PiUiNativeDesktop::newNativeProgress(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeStatus* PiUiNativeDesktop::newNativeStatus(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeList* PiUiNativeDesktop::newNativeList(PiUiNativeWindow*, u32, bool) { return nullptr; }
PiUiNativeTabs* PiUiNativeDesktop::newNativeTabs(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeTree* PiUiNativeDesktop::newNativeTree(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeListView* PiUiNativeDesktop::newNativeListView(PiUiNativeWindow*, u32) { return nullptr; }
PiUiNativeDragImage* PiUiNativeDesktop::newNativeDragImage(const UiNativeDragPicture&, int, int) { return nullptr; }
void PiUiNativeDesktop::setDragCursor(UiNativeDragCursor) {}
void* PiUiNativeDesktop::dragSinkAt(int, int) { return nullptr; }
bool PiUiNativeDesktop::openFileDialog(const UiNativeFileDialog&, PiUiFileDialogAnswer*) { return false; }

MyWin32UiManager* Win32UiElementConstructor::uiManager() const
{
    return uiWindow_ != nullptr ? uiWindow_->manager() : manager_;
}

Win32UiElementConstructor* Win32UiElementConstructor::make()
{
    return ZAMTA_NEW_TAG("Win32UiElementConstructor", SystemNew, false) Win32UiElementConstructor;
}

void Win32UiElementConstructor::clearConfiguredState()
{
    parentHandle_ = nullptr;
    manager_ = nullptr;
    uiWindow_ = nullptr;
    head_ = nullptr;
    lastControlId_ = 0;
}

int Win32UiElementConstructor::nextControlId()
{
    // 0 is never given out, also not after the counter wraps through -1.
    lastControlId_ = lastControlId_ == -1 ? 1 : lastControlId_ + 1;
    return lastControlId_;
}

Win32UiElementConstructor::Node* Win32UiElementConstructor::find(PixUiWin32Control* control) const
{
    for (Node* n = head_; n != nullptr; n = n->next) {
        if (n->control == control)
            return n;
    }
    return nullptr;
}

void Win32UiElementConstructor::link(PixUiWin32Control* control)
{
    head_ = ZAMTA_NEW_TAG("UiWin32ControlList", SystemNew, false) Node{head_, control};
}

void Win32UiElementConstructor::addControl(PixUiWin32Control* control)
{
    if (control == nullptr || find(control) != nullptr)
        return;
    const int id = nextControlId();
    if (PiUiNativeControl* handle = control->controlHandle())
        handle->setControlId(id);
    link(control);
}

void Win32UiElementConstructor::removeControl(PixUiWin32Control* control)
{
    for (Node** at = &head_; *at != nullptr; at = &(*at)->next) {
        if ((*at)->control == control) {
            Node* gone = *at;
            *at = gone->next;
            delete gone;
            return;
        }
    }
}

int Win32UiElementConstructor::controlCount() const
{
    int n = 0;
    for (Node* node = head_; node != nullptr; node = node->next)
        ++n;
    return n;
}

PixUiWin32Control* Win32UiElementConstructor::controlAt(int index) const
{
    Node* node = head_;
    for (; node != nullptr && index > 0; --index)
        node = node->next;
    return index == 0 && node != nullptr ? node->control : nullptr;
}

void* Win32UiElementConstructor::makeControl(Win32UiControlKind kind, int listBoxKind)
{
    const bool listBox = listBoxKind >= 0;
    if (listBox && uiWindow_ == nullptr)
        return nullptr;
    Win32UiControlFactory factory = sFactories[kind];
    if (factory == nullptr)
        return nullptr;
    Win32UiControl* control = nullptr;
    {
        // The control outlives whatever domain asked for it.
        FidSystemScope system;
        control = factory();
    }
    if (control == nullptr)
        return nullptr;
    if (uiWindow_ != nullptr) {
        control->setUiWindow(uiWindow_);
    } else {
        control->setParentHandle(parentHandle_);
        control->setControlList(this);
    }
    if (listBox)
        control->setListBoxKind(listBoxKind);
    control->setRunMode(RunModeOperating);
    PixUiWin32Control* face = control->win32Control();
    const int id = nextControlId();
    // A list or combo box creates its window without an id: it uses up the number all the same.
    if (!listBox)
        control->setControlId(id);
    link(face);
    return control->publicFace();
}

PixUiTabControl* Win32UiElementConstructor::newUiTabControl()
{
    return static_cast<PixUiTabControl*>(makeControl(Win32UiControlKindTabControl));
}
PixUiTreeView* Win32UiElementConstructor::newUiTreeView()
{
    return static_cast<PixUiTreeView*>(makeControl(Win32UiControlKindTreeView));
}
PixUiBrowser* Win32UiElementConstructor::newUiBrowser()
{
    return static_cast<PixUiBrowser*>(makeControl(Win32UiControlKindBrowser));
}
PixUiButton* Win32UiElementConstructor::newUiButton()
{
    return static_cast<PixUiButton*>(makeControl(Win32UiControlKindButton));
}
PixUiEditBox* Win32UiElementConstructor::newUiEditBox()
{
    return static_cast<PixUiEditBox*>(makeControl(Win32UiControlKindEditBox));
}
PixUiTrackBar* Win32UiElementConstructor::newUiTrackBar()
{
    return static_cast<PixUiTrackBar*>(makeControl(Win32UiControlKindTrackBar));
}
PixUiListBox* Win32UiElementConstructor::newUiListBox()
{
    return static_cast<PixUiListBox*>(makeControl(Win32UiControlKindListBox, 0));
}
PixUiListBox* Win32UiElementConstructor::newUiComboBox()
{
    return static_cast<PixUiListBox*>(makeControl(Win32UiControlKindListBox, 1));
}
PixUiListView* Win32UiElementConstructor::newUiListView()
{
    return static_cast<PixUiListView*>(makeControl(Win32UiControlKindListView));
}
PixUiFlashMovie* Win32UiElementConstructor::newUiFlashMovie()
{
    return static_cast<PixUiFlashMovie*>(makeControl(Win32UiControlKindFlashMovie));
}
PixUiProgressBar* Win32UiElementConstructor::newUiProgressBar()
{
    return static_cast<PixUiProgressBar*>(makeControl(Win32UiControlKindProgressBar));
}
PixUiStatusBar* Win32UiElementConstructor::newUiStatusBar()
{
    return static_cast<PixUiStatusBar*>(makeControl(Win32UiControlKindStatusBar));
}

// --- Routing --------------------------------------------------------------------------------------

bool Win32UiElementConstructor::dispatchCommand(u64 wParam, s64 lParam)
{
    for (Node* n = head_; n != nullptr; n = n->next) {
        PiUiNativeControl* handle = n->control->controlHandle();
        if (handle != nullptr && reinterpret_cast<s64>(handle) == lParam) {
            n->control->onCommand(wParam, lParam);
            return true;
        }
        Win32UiElementConstructor* placed = n->control->placedControls();
        if (placed != nullptr && placed->dispatchCommand(wParam, lParam))
            return true;
    }
    return false;
}

bool Win32UiElementConstructor::dispatchNotify(UiNativeNotify* notify, s64* result)
{
    if (notify == nullptr)
        return false;
    for (Node* n = head_; n != nullptr; n = n->next) {
        PiUiNativeControl* handle = n->control->controlHandle();
        if (handle != nullptr && handle == notify->from) {
            *result = n->control->onWin32Notify(notify);
            return true;
        }
        Win32UiElementConstructor* placed = n->control->placedControls();
        if (placed != nullptr && placed->dispatchNotify(notify, result))
            return true;
    }
    return false;
}

bool Win32UiElementConstructor::dispatchDrawItem(UiNativeDrawItem* item, bool* result)
{
    if (item == nullptr)
        return false;
    for (Node* n = head_; n != nullptr; n = n->next) {
        PiUiNativeControl* handle = n->control->controlHandle();
        if (handle != nullptr && handle == item->item) {
            *result = n->control->onWin32DrawItem(item);
            return true;
        }
        Win32UiElementConstructor* placed = n->control->placedControls();
        if (placed != nullptr && placed->dispatchDrawItem(item, result))
            return true;
    }
    return false;
}

bool Win32UiElementConstructor::dispatchMeasureItem(UiNativeMeasureItem* item, bool* result)
{
    if (item == nullptr)
        return false;
    for (Node* n = head_; n != nullptr; n = n->next) {
        PiUiNativeControl* handle = n->control->controlHandle();
        if (handle != nullptr && static_cast<u32>(handle->controlId()) == item->controlId) {
            *result = n->control->onWin32MeasureItem(item);
            return true;
        }
    }
    return false;
}

bool Win32UiElementConstructor::dispatchCtlColor(void* deviceContext, PiUiNativeControl* control, s64* result)
{
    for (Node* n = head_; n != nullptr; n = n->next) {
        PiUiNativeControl* handle = n->control->controlHandle();
        if (handle != nullptr && handle == control) {
            *result = n->control->onWin32CtlColor(deviceContext);
            return true;
        }
        Win32UiElementConstructor* placed = n->control->placedControls();
        if (placed != nullptr && placed->dispatchCtlColor(deviceContext, control, result))
            return true;
    }
    return false;
}

void Win32UiElementConstructor::notifyParentResized(int clientWidth, int clientHeight)
{
    for (Node* n = head_; n != nullptr; n = n->next)
        n->control->onParentResized(clientWidth, clientHeight);
}

// --- The control base -------------------------------------------------------------------------------

Win32UiControl::Win32UiControl() = default;

void Win32UiControl::clearConfiguredState()
{
    uiWindow_ = nullptr;
    parentHandle_ = nullptr;
    controlList_ = nullptr;
    controlHandle_ = nullptr;
    keySink_ = nullptr;
    x_ = y_ = 0;
    width_ = 100;
    height_ = 30;
    shown_ = true;
    controlId_ = 0;
}

void Win32UiControl::setUiWindow(Win32UiWindow* window)
{
    uiWindow_ = window;
    controlList_ = window != nullptr ? window->elementConstructor() : nullptr;
}

void Win32UiControl::moveIfCreated()
{
    if (controlHandle_ != nullptr)
        moveControl();
}

void Win32UiControl::setPosition(int x, int y)
{
    x_ = x;
    y_ = y;
    moveIfCreated();
}

void Win32UiControl::position(int* x, int* y)
{
    *x = x_;
    *y = y_;
}

void Win32UiControl::setHeight(int height)
{
    height_ = height;
    moveIfCreated();
}

void Win32UiControl::setWidth(int width)
{
    width_ = width;
    moveIfCreated();
}

void Win32UiControl::setShown(bool shown)
{
    shown_ = shown;
    if (controlHandle_ != nullptr)
        controlHandle_->setVisible(shown);
}

void Win32UiControl::repaint()
{
    if (controlHandle_ != nullptr)
        controlHandle_->repaint();
}

int Win32UiControl::parentScrollX() { return uiWindow_ != nullptr ? uiWindow_->horizontalScrollPos() : 0; }
int Win32UiControl::parentScrollY() { return uiWindow_ != nullptr ? uiWindow_->verticalScrollPos() : 0; }

PiUiNativeWindow* Win32UiControl::parentHandle()
{
    return uiWindow_ != nullptr ? uiWindow_->nativeWindow() : parentHandle_;
}

void Win32UiControl::redirectParentMouse(bool redirect)
{
    if (uiWindow_ != nullptr)
        uiWindow_->setMouseRedirect(redirect ? this : nullptr);
}

void Win32UiControl::moveControl()
{
    if (controlHandle_ != nullptr) {
        controlHandle_->setGeometry(x_ - parentScrollX(), y_ - parentScrollY(), width_, height_);
        controlHandle_->repaint();
    }
}

MyWin32UiManager* Win32UiControl::uiManager() const
{
    if (uiWindow_ != nullptr)
        return uiWindow_->manager();
    return controlList_ != nullptr ? controlList_->uiManager() : nullptr;
}

PiUiNativeDesktop* Win32UiControl::nativeDesktop() const
{
    MyWin32UiManager* manager = uiManager();
    return manager != nullptr ? manager->desktop() : nullptr;
}

void Win32UiControl::noteControlWindowMade(const char* className) { Win32NoteWindowAllocation(className, true); }

void Win32UiControl::destroyControlWindow(const char* className)
{
    if (controlHandle_ == nullptr)
        return;
    PiUiNativeControl* gone = controlHandle_;
    controlHandle_ = nullptr;
    gone->deleteMe();
    if (className != nullptr)
        Win32NoteWindowAllocation(className, false);
}

void Win32UiControl::registerKeySink(PiUiAcceleratorSink* sink)
{
    MyWin32UiManager* manager = uiManager();
    if (manager == nullptr || keySink_ != nullptr)
        return;
    manager->addAcceleratorSink(sink);
    keySink_ = sink;
}

void Win32UiControl::withdrawKeySink()
{
    if (keySink_ != nullptr && uiManager() != nullptr)
        uiManager()->removeAcceleratorSink(keySink_);
    keySink_ = nullptr;
}

void Win32UiControl::releaseFont(u32* font)
{
    if (*font != 0)
        FontReleasePlatformSpecificFontHandle(*font);
    *font = 0;
}

void Win32UiControl::leaveControlList()
{
    if (controlList_ != nullptr)
        controlList_->removeControl(this);
}

void Win32UiControl::placeOnTop()
{
    if (controlHandle_ != nullptr)
        controlHandle_->placeOnTop();
}

void Win32UiControl::placeAtBottom()
{
    if (controlHandle_ != nullptr)
        controlHandle_->placeAtBottom();
}

void Win32UiControl::placeAfter(PixUiControlPlacement* other)
{
    PixUiWin32Control* otherControl = other != nullptr ? other->placedControl() : nullptr;
    PiUiNativeControl* otherHandle = otherControl != nullptr ? otherControl->controlHandle() : nullptr;
    if (controlHandle_ != nullptr && otherHandle != nullptr)
        controlHandle_->placeAfter(otherHandle);
}
