// The program's process entry: the single-instance service (or the hand-over of a login-data file
// to the running instance), the display check with its message box, the console option, the
// start-up log's screen and command-line lines, the quit signals and the window classes, then the
// program's main entry.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiUiNativeWindow;
class PiUiWindow;

// The program's instance: the load address of the program's image, saved when Win32Main starts.
using Win32Instance = const void*;

// The program's main entry, given the words of the command line after the program's path.
using Win32MainEntry = int (*)(int count, const char* const* words);

// Runs the entry over the process's arguments (argv[0] is the program). Returns 0 when the main
// entry returns; a display that is too small ends the process with code 0 after its message.
int Win32Main(int argc, char** argv, Win32MainEntry mainEntry);

// The single-instance service's name ("Zamta" until replaced); replace it before Win32Main runs.
void SetWin32DdeServiceName(const char* name);
const char* Win32DdeServiceName();

// Units of the command-line copy in the start-up log, terminator included.
constexpr size_t Win32CommandLineCopyBytes = 256;

// The saved instance (null before Win32Main).
Win32Instance Win32AppInstance();
// The outermost ancestor of the window (the window itself without a parent; null for null).
PiUiNativeWindow* Win32TopLevelAncestor(PiUiNativeWindow* window);
// The UI window of the window's top-level ancestor, or null when the window layer has none there.
PiUiWindow* Win32TopLevelUiWindow(PiUiNativeWindow* window);
