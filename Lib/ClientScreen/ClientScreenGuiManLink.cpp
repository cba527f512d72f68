/*
 * Passes the client screen's frame, click and pick calls on to the GUI manager, keeping the last
 * menu sink found for the delivery that follows.
 */
#include "ClientScreen/ClientScreenGuiManLink.h"

#include "GuiMan/GuiMan1.h"

namespace {

u64 Bits(int value)
{
    // Sign-extends, so -8 arrives as 0xFFFFFFFFFFFFFFF8, not 0x00000000FFFFFFF8.
    return static_cast<u64>(static_cast<s64>(value));
}

}  // namespace

void ClientScreenGuiManLink::onFramePlacing(int a, int b)
{
    gui_->forwardFirstWindowEvent(Bits(a), Bits(b));
}

void ClientScreenGuiManLink::onFramePlaced(int a, int b)
{
    gui_->forwardSecondWindowEvent(Bits(a), Bits(b));
}

void ClientScreenGuiManLink::onFrameActivate(bool active, bool minimized)
{
    gui_->forwardThirdWindowEvent(active ? 1 : 0, minimized ? 1 : 0);
    gui_->forwardFourthWindowEvent(active ? 1 : 0, minimized ? 1 : 0);
}

void ClientScreenGuiManLink::onChildClicked(PiUiWindow* child, bool)
{
    gui_->closeMenusUnlessMenuWindow(child);
}

PixClientScreenPickable* ClientScreenGuiManLink::pickableAt(int x, int y)
{
    // The link itself is the pickable, and the next pick replaces the sink it hands out.
    picked_ = gui_->menuEventSinkAt(x, y);
    return picked_ != nullptr ? this : nullptr;
}

void ClientScreenGuiManLink::onLeftClickMissed()
{
    gui_->onMenuClick(false, viewport_);
}
