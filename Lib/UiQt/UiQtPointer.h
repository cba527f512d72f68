// The X11 side of the pointer: confining it to a window while the window layer hides the cursor,
// and the Caps Lock state from the X keyboard extension. Behind an interface so that tests on the
// offscreen platform can stand in for it.
#pragma once

class QWidget;

class PiUiQtPointer
{
public:
    // Keeps the pointer inside the window (null lifts the confinement).
    virtual void confine(QWidget* window) = 0;
    virtual bool capsLockOn() = 0;

protected:
    ~PiUiQtPointer() = default;
};

// The installed pointer: the X11 one on the xcb platform, else one that does nothing.
PiUiQtPointer* UiQtPointer();
// Installs a stand-in (null puts the default back).
void UiQtSetPointer(PiUiQtPointer* pointer);
