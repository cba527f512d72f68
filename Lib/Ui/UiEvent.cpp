/*
 * Classifies mouse events and sums window positions up the parent chain.
 */
#include "Ui/UiEvent.h"

#include "Ui/PiUiWindow.h"

bool IsMouseRelatedUiEventType(s32 type)
{
    switch (type) {
    case UiEventTypeMousePositionChange:
    case UiEventTypeLeftMouseButton:
    case UiEventTypeRightMouseButton:
    case UiEventTypeMouseDelta:
    case UiEventTypeMouseWheel:
        return true;
    default:
        return false;
    }
}

void UiWindowScreenCoordinates(PiUiWindow* window, int* x, int* y)
{
    int sumX = 0;
    int sumY = 0;
    // A child at (10, 20) in a top-level window at (100, 50) yields (110, 70); a null window
    // yields (0, 0).
    for (PiUiWindow* w = window; w != nullptr; w = w->parentUiWindow()) {
        sumX += w->windowX();
        sumY += w->windowY();
    }
    *x = sumX;
    *y = sumY;
}
