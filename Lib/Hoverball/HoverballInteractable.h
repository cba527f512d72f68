// The hover ball's interactable on the carrier's client: counts the steps the primary button is
// held while the ball is carried (at most 30) and on release sends the throw with the aim of the
// avatar's goal orientation seen from the ball's local frame.
#pragma once

#include "Hoverball/HoverballLinks.h"
#include "Hoverball/HoverballRecords.h"

class HoverballInteractable
{
public:
    explicit HoverballInteractable(PixHoverballInteractableLink* link) : link_(link) {}

    void initialize();
    void step();

    u32 windCount() const { return windCount_; }

private:
    void aim(double* pitch, double* heading);

    PixHoverballInteractableLink* link_;
    bool buttonDown_ = false;
    u32 windCount_ = 0;
    const HoverballTuning* tuning_ = nullptr;
};
