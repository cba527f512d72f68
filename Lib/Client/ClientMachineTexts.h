// Readers of the machine's text files (proc/meminfo, os-release, proc/asound/cards) and of the
// version numbers at the end of a GL version text. Outside text: every reader is bounded.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// The memory figures of proc/meminfo, in kB (0 when missing).
struct ClientMeminfo
{
    u64 memTotal = 0;
    u64 swapTotal = 0;
    u64 memAvailable = 0;
    u64 swapFree = 0;
};

// Text readers of the sources.
ClientMeminfo ParseMeminfoText(const std::string& text);
// The unquoted value of key in os-release text ("" when missing).
std::string ParseOsReleaseValue(const std::string& text, const char* key);
// The card names of proc/asound/cards text, in card order.
std::vector<std::string> ParseAsoundCardsText(const std::string& text);
// Up to four numbers at the end of a GL version text ("4.5 (Compatibility Profile) Mesa 22.3.6"
// gives 22, 3, 6, 0).
void ParseTrailingVersion(const std::string& text, s32 out[4]);

// The text without leading and trailing blanks.
std::string ClientTrimText(const std::string& text);
