// A throw-away OpenGL context without a window (EGL, Mesa's surfaceless platform or a pbuffer)
// to read the driver's strings.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

enum class OsGlProbeResult
{
    Ok,
    NoLibrary,   // the EGL library could not be loaded (it stays loaded once it could)
    NoDisplay,   // no EGL display could be initialised
    NoConfig,    // no OpenGL configuration
    NoContext,   // no context could be made current
};

struct OsGlStrings
{
    std::string renderer;
    std::string version;
    std::string vendor;
};

// True when the EGL library was already loaded by an earlier probe.
ZAMTA_KERNEL_API bool OsGlLibraryLoaded();
// Loads the EGL library by name, makes a context, reads GL_RENDERER, GL_VERSION and GL_VENDOR
// (empty when the driver gives none) and tears the context down. *error is the EGL error of a
// failing step.
ZAMTA_KERNEL_API OsGlProbeResult OsReadGlStrings(OsGlStrings* out, u32* error);
