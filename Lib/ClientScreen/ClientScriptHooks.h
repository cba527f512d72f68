// The client's "/client" subtree of the script-hook tree, for test and automation scripts:
// "simulateKeyPress" and "simulateButtonClick" send synthetic input through the UI event
// generator, "systemMessages" lists the messages posted on the message bar (their text, time-out,
// type and responses, and "respond" or "close"), and "windows" lists the GUI windows (their close
// button, minimised, title and visible states, and "close").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiGuiWindowManager;
class PixEnvironment;
class PixUiEventGenerator;

class ClientScriptHooks
{
public:
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setUiEventGenerator(PixUiEventGenerator* generator) { generator_ = generator; }
    void setGuiWindowManager(PiGuiWindowManager* manager) { windowManager_ = manager; }
    // Builds the subtree and adds it under the root as "/client".
    void installScriptHooks();

private:
    PixEnvironment* environment_ = nullptr;
    PixUiEventGenerator* generator_ = nullptr;
    PiGuiWindowManager* windowManager_ = nullptr;
};

ClientScriptHooks* NewClientScriptHooks();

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
