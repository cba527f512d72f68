// The OpenGL platform's window backend on Qt: a QWindow of surface type OpenGL (which the painter
// places in its window with QWidget::createWindowContainer) and a QOpenGLContext on it, made in
// the process's shared surface format and sharing with every other context. Installed into the
// renderer during static initialisation. Nothing else draws on these windows.
#pragma once

#include "Ren/RenPixelFormat.h"

#include <vector>

class QWindow;

// A GLX frame-buffer configuration's attributes as glXGetFBConfigAttrib gives them (swapMethod 0
// when the server does not say).
struct UiQtGlxConfig
{
    int id;
    int caveat;
    int xRenderable;
    int drawableType;
    int renderType;
    int doubleBuffer;
    int red, green, blue;
    int depth;
    int swapMethod;
};

// The record the pixel-format chooser reads: caveat none (or non-conformant) is full acceleration,
// slow is generic; a window format must be X-renderable; colour bits exclude alpha.
RenPixelFormatRecord UiQtPixelFormatFromGlx(const UiQtGlxConfig& config);

// The GLX frame-buffer configurations of the default screen on Qt's X11 connection; empty off
// X11 or without GLX.
std::vector<RenPixelFormatRecord> UiQtReadGlxPixelFormats();

// Whether the display gives windows OpenGL contexts: a context in the process's format can be made
// (not on Qt's offscreen platform without an X display). The application object must exist.
bool UiQtGlWindowsAvailable();

// A window for the renderer, width by height, created (not shown). The application object must
// exist.
QWindow* UiQtNewGlWindow(int width, int height);
