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
// (empty when the driver gives none) and tears the context down; the display stays initialised.
// *error is the EGL error of a failing step.
ZAMTA_KERNEL_API OsGlProbeResult OsReadGlStrings(OsGlStrings* out, u32* error);

// A compatibility-profile OpenGL context on Mesa's surfaceless EGL platform, without a surface
// (drawing goes to framebuffer objects). Made and used on one thread.
struct OsEglContext;
// Null when EGL, the surfaceless display or the context is missing; *error is the EGL error.
ZAMTA_KERNEL_API OsEglContext* OsEglCreateContext(u32* error);
// Makes the context current on the calling thread. False when EGL refuses.
ZAMTA_KERNEL_API bool OsEglMakeCurrent(OsEglContext* context);
// An OpenGL entry point through eglGetProcAddress (null when unknown).
ZAMTA_KERNEL_API void* OsEglGetProcAddress(const char* name);
ZAMTA_KERNEL_API void OsEglDestroyContext(OsEglContext* context);

// Keeps the GL drivers loaded so far (Mesa's DRI drivers) for the life of the process. Mesa
// unloads a driver when the last display using it closes; what the driver set up once per load
// (its process-wide initialisers) is then lost, and set up again at the next load.
ZAMTA_KERNEL_API void OsKeepGlDriversLoaded();
