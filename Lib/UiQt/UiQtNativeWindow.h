// The Qt face of the native window shim: top-level and child windows as QWidgets whose Qt events
// become Windows messages for the window layer, and the desktop's cursor and keyboard state.
#pragma once

#include "UiWin32/PiUiNativeWindow.h"

class QWidget;

// The process's Qt desktop (needs the application object).
PiUiNativeDesktop* UiQtNativeDesktop();
// The widget of a native window made by that desktop.
QWidget* UiQtNativeWidget(PiUiNativeWindow* window);
