// The arguments of the "/client" script hooks' input and response methods, read from script text.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The modifier flags named in text: "shift" 1, "ctrl" 2, "alt" 16, found anywhere in the first
// 79 characters without regard to case; null gives 0.
u32 ClientScriptHookFlags(const WChar* text);
// The UI key code of "up", "down", "left" or "right" (exact case); 0 for any other name.
s32 ClientScriptHookKeyCode(const WChar* name);
// The leading decimal digits of text as a number (0 without digits; a number past 32 bits reads
// as the largest).
u32 ClientScriptHookResponseIndex(const WChar* text);
// The index of a value name "response<n>" with n plain decimal digits; false for any other name.
bool ClientScriptHookResponseName(const WChar* name, u32* index);
// At most this many responses of a message are kept.
constexpr int ClientScriptHookMaxResponses = 6;
