// The Qt face of the native window shim: top-level and child windows as QWidgets whose Qt events
// become Windows messages for the window layer, and the desktop's cursor and keyboard state.
#pragma once

#include "UiWin32/PiUiNativeWindow.h"

class QKeyEvent;
class QObject;
class QWidget;

// The process's Qt desktop (needs the application object).
PiUiNativeDesktop* UiQtNativeDesktop();
// The widget of a native window made by that desktop.
QWidget* UiQtNativeWidget(PiUiNativeWindow* window);
// The key filter run before a key event reaches its receiver: the key's message is offered to the
// pre-translation of the native window that holds the receiver. True when it was taken (the
// receiver must not get the event). A key passed on from a child to its parent is offered once,
// at the first receiver.
bool UiQtPreTranslateKey(QObject* receiver, const QKeyEvent& event);
// Where a window's client area starts inside its widget (below a menu row).
int UiQtClientTop(PiUiNativeWindow* window);
