// The GUI manager as the client screen sees it: told of the frame's placements, activation and of
// clicks, and asked for its menus' event sink under the mouse.
#pragma once

#include "ClientScreen/ClientScreen.h"

class GuiMan1;

class ClientScreenGuiManLink final : public PixClientScreenGuiManager,
                                     public PixClientScreenPickSource,
                                     private PixClientScreenPickable
{
public:
    explicit ClientScreenGuiManLink(GuiMan1* gui, PiUiWindow* viewport = nullptr) : gui_(gui), viewport_(viewport) {}

    // The first pair of window notifications carries placements, the second the activation.
    void onFramePlacing(int a, int b) override;
    void onFramePlaced(int a, int b) override;
    void onFrameActivate(bool active, bool minimized) override;
    // A click in another child window closes the menus, unless it is one of theirs.
    void onChildClicked(PiUiWindow* child, bool right) override;

    // The menus' sink under the point; null where no menu is.
    PixClientScreenPickable* pickableAt(int x, int y) override;
    // A left click outside the GUI closes the open menus.
    void onLeftClickMissed() override;

private:
    PiUiEventSink* pickedUiEventSink() override { return picked_; }
    PixRenTwodPrioritizedElement* prioritizedElement() override { return nullptr; }

    GuiMan1* gui_;
    PiUiWindow* viewport_;
    PiUiEventSink* picked_ = nullptr;
};
