// The names browser windows and several GUI windows are known by ("Zamta_" and a suffix), the
// refusal of an eleventh browser window, and the moderation history of an avatar in a window of
// its own.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

constexpr int OutZamtaWindowIdNameLength = 64;

// The fixed window names, in their order, and the two playlist content types.
constexpr int OutZamtaNumWindowNames = 40;
const WChar* const* OutZamtaWindowNames();
const WChar* const* OutZamtaPlaylistContentTypes();

// True when text is one of the known window-name suffixes ("Map", "People", ...): exact and
// case-sensitive.
bool OutZamtaKnownSuffix(const WChar* text);
// "Zamta_" followed by the suffix, cut to OutZamtaWindowIdNameLength - 1 units.
StringId OutZamtaFullName(const WChar* suffix);

// The system message "Sorry, there is a maximum of 10 browsers." and the beep; nothing without a
// system-message sender in the environment.
void OutZamtaSendMaxBrowsersMessage(PixEnvironment* environment);

// Puts the client in its browser state and opens (or reuses within the spawner's repeat filter)
// the window named after the doid on the configured "ModerationHistoryUrl" with "?avDoid=<doid>";
// nothing when the spawner, the transition manager or the URL is missing.
void OpenModerationHistoryWindow(PixEnvironment* environment, u64 doid);
