// The look every ready-made dialog page shares: its colours, the message text block and the
// button block, and the window kinds the pages open.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiGuiElementButton;
class PiGuiElementConstructor;
class PiGuiElementText;
class PiGuiWindowManager;
class PiGuiWindowStandard;

constexpr u32 AdaPagesWindowColor = 0xDDF2F6;
constexpr u32 AdaPagesButtonColor = 0x77CCDD;
constexpr int AdaPagesFontSize = 13;
constexpr int AdaPagesMessageWidth = 124;
constexpr int AdaPagesButtonWidth = 48;
constexpr int AdaPagesButtonHeight = 21;

// A text element at (x, 6), `width` wide, black 13-point text on `background`, top left aligned, not
// interactable, holding `message` as a plain value; its height becomes the text's rendered height,
// which *height receives.
PiGuiElementText* AdaPagesMessageText(PiGuiElementConstructor* constructor, int width, int x, u32 background,
                                      const WChar* message, int* height);

// Sets the text block's message again and fits its height; returns the new height.
int AdaPagesSetMessage(PiGuiElementText* text, const WChar* message);

// A 48 x 21 button at (x, y) with a black 13-point centred caption, on the shared button colour
// when `coloured`.
PiGuiElementButton* AdaPagesButton(PiGuiElementConstructor* constructor, const WChar* id, const WChar* caption, int x,
                                   int y, bool coloured = true);

// The standard window of a native frame, and the external window. The window manager has no
// native-frame or external kinds yet; both give the drawn standard window, the same face.
PiGuiWindowStandard* AdaPagesNewStandardNativeWindow(PiGuiWindowManager* manager);
PiGuiWindowStandard* AdaPagesNewExternalWindow(PiGuiWindowManager* manager);

// Copies at most capacity - 1 units of text (null as empty) and a terminator.
void AdaPagesCopy(WChar* buffer, int capacity, const WChar* text);
