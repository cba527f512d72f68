// The look every ready-made dialog page shares: its colours, the message text block and the
// button block, and the window kinds the pages open.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiGuiElementButton;
class PiGuiElementConstructor;
class PiGuiElementText;
class PiGuiWindow;
class PiGuiWindowExternal;
class PiGuiWindowManager;
class PiGuiWindowStandard;
class PiGuiWindowUser;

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

// The standard window in a platform window of its own (drawn over the view where the manager
// makes no platform windows).
PiGuiWindowStandard* AdaPagesNewStandardNativeWindow(PiGuiWindowManager* manager);

// A page's window: an external one, or a standard one where the manager makes no external windows
// or none was asked for.
struct AdaPagesWindow
{
    PiGuiWindowStandard* standard = nullptr;
    PiGuiWindowExternal* external = nullptr;

    PiGuiWindow* window() const;
    // Run mode 3: shown.
    void show() const;
    // In the viewport for a standard window, on the screen for an external one.
    void setPosition(int x, int y) const;
    void release();
};
AdaPagesWindow AdaPagesNewWindow(PiGuiWindowManager* manager, bool external);

// Copies at most capacity - 1 units of text (null as empty) and a terminator.
void AdaPagesCopy(WChar* buffer, int capacity, const WChar* text);

// The titled notice window of the configured dialogs: title, position and size as set, opened as
// a z-ordered standard window on the window colour with a message over a centred OK button
// ("OkButtonId"), as tall as the message needs.
class AdaPagesNoticeWindow
{
public:
    static constexpr int TitleCapacity = 64;

    // At most 63 units.
    void setTitle(const WChar* text) { AdaPagesCopy(title_, TitleCapacity, text); }
    void setPosition(int x, int y)
    {
        x_ = x;
        y_ = y;
    }
    void setSize(int width, int height)
    {
        width_ = width;
        height_ = height;
    }
    // Title empty, position and size 0.
    void clear();

    // Opens the window for the user; without frame buttons when asked. The message is
    // (inset width - narrower) wide.
    void open(PiGuiWindowManager* manager, PiGuiWindowUser* user, bool frameButtons, const WChar* message,
              int narrower);
    // Sets the message again and redraws the window.
    void setMessage(const WChar* message);
    // Releases the window when open.
    void close();
    PiGuiWindowStandard* window() const { return window_; }

private:
    WChar title_[TitleCapacity] = {};
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    PiGuiWindowStandard* window_ = nullptr;
    PiGuiElementText* text_ = nullptr;
};
