// Key events as the window layer makes them of X key presses and releases, for the talk key.
#pragma once

#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"

inline UiEvent VoiceKeyEvent(u32 keysym, u32 xKeyCode, bool down)
{
    const UiKeyTranslation key = UiTranslateKey(keysym, xKeyCode);
    const UiNativeKeyMessage m = UiMakeKeyMessage(key, down, false, false);
    UiEvent e;
    e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
    e.value0 = static_cast<s32>(UiKeyCodeFromVirtualKey(key.virtualKey, key.extended));
    e.modifierFlags = key.extended ? UiModifierFlagsExtended : UiModifierFlagsNone;
    e.nativeMessage = m.message;
    e.nativeWParam = m.wParam;
    e.nativeLParam = m.lParam;
    return e;
}

// Keysyms and X key codes of a US keyboard.
constexpr u32 VoiceControlL = 0xFFE3, VoiceControlR = 0xFFE4, VoiceShiftL = 0xFFE1;
constexpr u32 VoiceControlLCode = 37, VoiceControlRCode = 105, VoiceShiftLCode = 50;
