// Session file names and the two developer tools run around saving a session.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// "<id>.tes2-1".
std::string TerrainSessionFileName(u64 id);

// The id of a session file name: the decimal number after the name's first '_', or at its start
// when it has none, followed by exactly ".tes2-1". False for other names.
bool TerrainSessionIdFromFileName(const char16_t* name, u64* id);

// How long the save check may take before it is ended and the session may be saved.
constexpr double TerrainSaveCheckSeconds = 10.0;

// Runs "perl <root>/../../Tool/CanSaveTerrain.pl <id>.tes2-1" and waits for it: true (may save)
// unless it exits with 0; a tool that is absent, does not start or runs past the limit says true.
bool TerrainCanSaveSession(const std::string& root, u64 id, double limitSeconds = TerrainSaveCheckSeconds);

// Starts "perl <root>/../../Tool/CopyTerrainToSrc.pl <id>.tes2-1" without waiting for it.
void TerrainCopySessionToSource(const std::string& root, u64 id);
