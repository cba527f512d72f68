// The environment variable under which the program publishes its platform UI manager
// (MyWin32UiManager), for parts that make platform windows of their own.
#pragma once

#include "ZamtaCore/StringId.h"

inline StringId Win32UiManagerEnvName() { return StringId(u"win32UiManager"); }
