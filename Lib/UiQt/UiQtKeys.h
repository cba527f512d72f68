// The keyboard translation of Qt key events: on xcb a key event's native virtual key is the X
// keysym and its native scan code the X key code.
#pragma once

#include "Ui/UiKeyCode.h"

class QKeyEvent;

UiKeyTranslation UiQtTranslateKey(const QKeyEvent& event);
// The key message the event stands for (down for a press, with its auto-repeat and Alt state).
UiNativeKeyMessage UiQtKeyMessage(const QKeyEvent& event);
