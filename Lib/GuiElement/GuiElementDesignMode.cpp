#include "GuiElement/GuiElementDesignMode.h"

#include "GuiElement/GuiElementContainerHelper1.h"

namespace {
constexpr int DesignBoxSize = 8;
constexpr int MinimumSide = 5;
}  // namespace

int GuiElementGrownSide(int value, int delta)
{
    const long long grown = static_cast<long long>(value) + delta;
    return grown < MinimumSide ? MinimumSide : grown > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(grown);
}

bool GuiElementGiveUpFocus(PiUiFocusDistributor* focus, PiUiFocusHolder* holder)
{
    if (focus == nullptr)
        return false;
    const bool hadMouse = focus->mouseFocus() == holder;
    if (hadMouse)
        focus->setMouseFocus(nullptr);
    if (focus->keyboardFocus() == holder)
        focus->setKeyboardFocus(nullptr);
    return hadMouse;
}

void GuiElementDesignMode::setResizable(bool resizable, bool withBox, PiUiFocusDistributor* focus)
{
    resizable_ = resizable;
    if (resizable && withBox && box_ == nullptr) {
        box_ = NewGuiElementResizeBox();
        box_->setParentGraContainerWidgit(widgit_);
        box_->setBoxSize(DesignBoxSize);
        box_->setAnchoredBottomRight(true);
        box_->setResizeTarget(target_);
    } else if (!resizable && designFocus_ && focus != nullptr) {
        focus->setMouseFocus(nullptr);
    }
}

GuiDesignResult GuiElementDesignMode::handle(UiEvent& event, PiUiFocusDistributor* focus,
                                             PiGuiElementContainer* container, int x, int y)
{
    if (!resizable_)
        return GuiDesignResult::NotHandled;
    const s32 t = event.type;
    const bool button = t == UiEventTypeLeftMouseButton || t == UiEventTypeRightMouseButton;
    if (!moving_ && !resizing_ && button && !WidgitHitByUiEvent(widgit_->widgit(), event)) {
        GuiElementPassOn(focus, event);
        return GuiDesignResult::Handled;
    }
    const bool leftDown = t == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown;
    const bool leftUp = t == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp;
    if (designFocus_ && leftDown && !resizing_ && box_ != nullptr && WidgitHitByUiEvent(box_->myWidgit(), event)) {
        resizing_ = true;
        box_->uiEventSink()->onUiEvent(event);
        return GuiDesignResult::Handled;
    }
    if (designFocus_ && leftUp && resizing_) {
        resizing_ = false;
        return GuiDesignResult::Handled;
    }
    if (resizing_ && t == UiEventTypeMousePositionChange) {
        box_->uiEventSink()->onUiEvent(event);
        return GuiDesignResult::Handled;
    }
    if (moving_ && t == UiEventTypeMousePositionChange) {
        int lx = 0, ly = 0;
        if (localPoint(event, &lx, &ly)) {
            element_->setPosition(x + lx - dragX_, y + ly - dragY_);
            if (container != nullptr)
                container->redrawGuiContainer();
        }
        return GuiDesignResult::Handled;
    }
    if (leftDown) {
        if (!designFocus_) {
            if (focus != nullptr)
                focus->setMouseFocus(holder_);
            designFocus_ = true;
            if (box_ != nullptr)
                box_->setRunMode(RunModeOperating);
        }
        moving_ = true;
        localPoint(event, &dragX_, &dragY_);
        element_->redraw();
        return GuiDesignResult::Handled;
    }
    if (leftUp && moving_) {
        moving_ = false;
        return GuiDesignResult::Handled;
    }
    if (t == UiEventTypeCharacter)
        return GuiDesignResult::Character;
    return GuiDesignResult::NotHandled;
}

void GuiElementDesignMode::onFocusLost()
{
    designFocus_ = false;
    if (box_ != nullptr)
        box_->setRunMode(RunModeReboot);
    element_->redraw();
}

void GuiElementDesignMode::reset()
{
    dropBox();
    resizable_ = designFocus_ = resizing_ = moving_ = false;
    dragX_ = dragY_ = 0;
}

bool GuiElementDesignMode::localPoint(const UiEvent& event, int* x, int* y)
{
    int rx = 0, ry = 0;
    if (!WidgitUiEventPosition(event, &rx, &ry))
        return false;
    PiWidgitContainer* c = widgit_->widgit()->container();
    if (c == nullptr) {
        *x = rx;
        *y = ry;
    } else {
        c->rootToWidgit(widgit_->widgit(), rx, ry, x, y);
    }
    return true;
}

void GuiElementDesignMode::dropBox()
{
    if (box_ != nullptr)
        box_->deleteMe();
    box_ = nullptr;
}

void GuiElementPassOn(PiUiFocusDistributor* focus, UiEvent& event)
{
    if (focus != nullptr)
        if (PiUiEventSink* sink = focus->passOnUiEventSink())
            sink->onUiEvent(event);
}

void GuiElementNotifyClicks(const UiEvent& event, PiGuiElementUser* user, const WChar* id,
                            PiGuiElementContainer* container, bool doubleAndRight)
{
    if (user == nullptr || container == nullptr)
        return;
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp)
        user->onElementLeftClick(id, container);
    else if (doubleAndRight && event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDoubleClick)
        user->onElementDoubleClick(id, container);
    else if (doubleAndRight && event.type == UiEventTypeRightMouseButton && event.value0 == UiButtonStateUp)
        user->onElementRightClick(id, container);
}
