// A scratch installation root for tests whose code writes below the root or the current folder.
#pragma once

#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"

#include <filesystem>
#include <string>

// Makes a fresh temporary folder the current folder and the installation root (for death tests,
// whose quit path writes the start-up log and crash reports there).
inline void EnterScratchRoot()
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zamta-death-" + std::to_string(OsMonotonicNanoseconds()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    OsSetenv("ZamtaRootPath", dir.c_str());
}
