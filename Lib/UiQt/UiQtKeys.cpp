/*
 * Passes a Qt key event's native key values, press state, repeat flag and Alt state to the shared
 * key translation functions.
 */
#include "UiQt/UiQtKeys.h"

#include <QKeyEvent>

UiKeyTranslation UiQtTranslateKey(const QKeyEvent& event)
{
    return UiTranslateKey(event.nativeVirtualKey(), event.nativeScanCode());
}

UiNativeKeyMessage UiQtKeyMessage(const QKeyEvent& event)
{
    return UiMakeKeyMessage(UiQtTranslateKey(event), event.type() == QEvent::KeyPress, event.isAutoRepeat(),
                            (event.modifiers() & Qt::AltModifier) != 0);
}
