// The GUI window manager as the viewport's picker asks it: the element under the point that has a
// presence in the windows (a plug-in window's movie among them) takes the events routed to it.
#pragma once

#include "ClientScreen/ClientScreenEventDistributor.h"

class PiGuiWindowManager;

class ClientGuiWindowsPick final : public PixClientScreenPickSource, private PixClientScreenPickable
{
public:
    explicit ClientGuiWindowsPick(PiGuiWindowManager* manager) : manager_(manager) {}

    // Null where no window's element with an event sink lies.
    PixClientScreenPickable* pickableAt(int x, int y) override;

private:
    PiUiEventSink* pickedUiEventSink() override { return picked_; }
    PixRenTwodPrioritizedElement* prioritizedElement() override { return nullptr; }

    PiGuiWindowManager* manager_;
    PiUiEventSink* picked_ = nullptr;
};
