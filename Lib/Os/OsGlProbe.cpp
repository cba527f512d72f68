/*
 * Loads EGL at run time and offers two ways to use it: one call that builds a small context,
 * copies the driver's strings and tears the context down, and a group of functions around an
 * OsEglContext that the caller holds. Both start with LoadApi, which fills the function table gApi
 * once; making a context current and looking up entry points fail until that has happened. Neither
 * way terminates its display. OsKeepGlDriversLoaded stands apart: it pins driver libraries that
 * are already mapped and does not use the table.
 */
#include "Os/OsGlProbe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr unsigned kGlVendor = 0x1F00;
constexpr unsigned kGlRenderer = 0x1F01;
constexpr unsigned kGlVersion = 0x1F02;

struct EglApi
{
    void* library = nullptr;
    // Stays null unless glGetString had to come from libOpenGL.
    void* glLibrary = nullptr;
    PFNEGLGETPROCADDRESSPROC getProcAddress = nullptr;
    PFNEGLGETDISPLAYPROC getDisplay = nullptr;
    PFNEGLINITIALIZEPROC initialize = nullptr;
    PFNEGLBINDAPIPROC bindApi = nullptr;
    PFNEGLCHOOSECONFIGPROC chooseConfig = nullptr;
    PFNEGLCREATECONTEXTPROC createContext = nullptr;
    PFNEGLDESTROYCONTEXTPROC destroyContext = nullptr;
    PFNEGLCREATEPBUFFERSURFACEPROC createPbuffer = nullptr;
    PFNEGLDESTROYSURFACEPROC destroySurface = nullptr;
    PFNEGLMAKECURRENTPROC makeCurrent = nullptr;
    PFNEGLGETERRORPROC getError = nullptr;
    // May be null, as it belongs to an extension: the probe then goes straight to the default
    // display, while OsEglCreateContext gives up.
    PFNEGLGETPLATFORMDISPLAYEXTPROC getPlatformDisplay = nullptr;
    const unsigned char* (*glGetString)(unsigned) = nullptr;
};

// Filled once, then only read. No lock is held while the library runs: a fault inside it may
// abandon the caller's frames.
std::mutex gPublish;
EglApi gApi;
// Set only after gApi is complete, so a thread that reads true here may use the table without the
// lock.
std::atomic<bool> gLoaded{false};

// Stores null in *out when the symbol is missing, and returns false.
template <class T>
bool Symbol(void* library, const char* name, T* out)
{
    *out = reinterpret_cast<T>(dlsym(library, name));
    return *out != nullptr;
}

// Loaded once and kept for the process.
bool LoadApi()
{
    if (gLoaded.load()) return true;
    // Filled as a local copy, so that a failure halfway leaves the shared table untouched and a
    // later call can start afresh.
    EglApi api;
    api.library = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!api.library) return false;
    if (!Symbol(api.library, "eglGetProcAddress", &api.getProcAddress) ||
        !Symbol(api.library, "eglGetDisplay", &api.getDisplay) ||
        !Symbol(api.library, "eglInitialize", &api.initialize) ||
        !Symbol(api.library, "eglBindAPI", &api.bindApi) ||
        !Symbol(api.library, "eglChooseConfig", &api.chooseConfig) ||
        !Symbol(api.library, "eglCreateContext", &api.createContext) ||
        !Symbol(api.library, "eglDestroyContext", &api.destroyContext) ||
        !Symbol(api.library, "eglCreatePbufferSurface", &api.createPbuffer) ||
        !Symbol(api.library, "eglDestroySurface", &api.destroySurface) ||
        !Symbol(api.library, "eglMakeCurrent", &api.makeCurrent) || !Symbol(api.library, "eglGetError", &api.getError)) {
        dlclose(api.library);
        return false;
    }
    api.getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(api.getProcAddress("eglGetPlatformDisplayEXT"));
    // The core entry comes from the desktop GL dispatch library when EGL does not hand it out.
    api.glGetString = reinterpret_cast<const unsigned char* (*)(unsigned)>(api.getProcAddress("glGetString"));
    if (!api.glGetString) {
        api.glLibrary = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (api.glLibrary) Symbol(api.glLibrary, "glGetString", &api.glGetString);
    }
    // Nothing has been published yet, so both handles can be closed.
    if (!api.glGetString) {
        if (api.glLibrary) dlclose(api.glLibrary);
        dlclose(api.library);
        return false;
    }
    // Two threads may arrive here, each with its own filled copy. The first one publishes and the
    // second leaves gApi alone, because readers may already be using it without the lock.
    std::lock_guard<std::mutex> lock(gPublish);
    if (!gLoaded.load()) {
        gApi = api;
        gLoaded.store(true);
    }
    return true;
}

// Turns a null string, which glGetString returns on an error, into an empty one; constructing a
// std::string from null would be undefined.
std::string GlText(const unsigned char* text)
{
    return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

}  // namespace

bool OsGlLibraryLoaded()
{
    return gLoaded.load();
}

OsGlProbeResult OsReadGlStrings(OsGlStrings* out, u32* error)
{
    *error = 0;
    *out = OsGlStrings();
    if (!LoadApi()) return OsGlProbeResult::NoLibrary;
    const EglApi& api = gApi;

    EGLDisplay display = EGL_NO_DISPLAY;
    EGLint major = 0, minor = 0;
    if (api.getPlatformDisplay) {
        display = api.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // A failure here is not reported: resetting the display sends control on to the default
        // display below.
        if (display != EGL_NO_DISPLAY && !api.initialize(display, &major, &minor)) display = EGL_NO_DISPLAY;
    }
    // In this function each eglGetError directly follows the step that failed, because it reports
    // only the thread's latest EGL call and another call in between would replace the code.
    if (display == EGL_NO_DISPLAY) {
        display = api.getDisplay(EGL_DEFAULT_DISPLAY);
        if (display != EGL_NO_DISPLAY && !api.initialize(display, &major, &minor)) {
            *error = static_cast<u32>(api.getError());
            return OsGlProbeResult::NoDisplay;
        }
    }
    if (display == EGL_NO_DISPLAY) {
        *error = static_cast<u32>(api.getError());
        return OsGlProbeResult::NoDisplay;
    }

    OsGlProbeResult result = OsGlProbeResult::Ok;
    EGLConfig config = nullptr;
    EGLint count = 0;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_DEPTH_SIZE,   16,              EGL_NONE};
    // The API is bound first because eglCreateContext makes a context for whichever API the thread
    // has bound. eglChooseConfig can succeed and still match nothing, hence the test of count;
    // *error is then EGL_SUCCESS (0x3000), not 0.
    if (!api.bindApi(EGL_OPENGL_API) || !api.chooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        *error = static_cast<u32>(api.getError());
        result = OsGlProbeResult::NoConfig;
    } else {
        EGLContext context = api.createContext(display, config, EGL_NO_CONTEXT, nullptr);
        if (context == EGL_NO_CONTEXT) {
            *error = static_cast<u32>(api.getError());
            result = OsGlProbeResult::NoContext;
        } else {
            const EGLint size[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
            EGLSurface surface = api.createPbuffer(display, config, size);
            bool current = surface != EGL_NO_SURFACE && api.makeCurrent(display, surface, surface, context);
            // Without a usable pbuffer the context is tried with no surface at all, which is
            // enough for reading strings where the driver supports surfaceless contexts.
            if (!current) current = api.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context);
            if (!current) {
                *error = static_cast<u32>(api.getError());
                result = OsGlProbeResult::NoContext;
            } else {
                // The strings belong to the driver and can be asked for only while a context is
                // current, so they are copied before it is released.
                out->renderer = GlText(api.glGetString(kGlRenderer));
                out->vendor = GlText(api.glGetString(kGlVendor));
                out->version = GlText(api.glGetString(kGlVersion));
                // Released before it is destroyed: EGL only marks a context that is still current
                // and frees it later.
                api.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            }
            if (surface != EGL_NO_SURFACE) api.destroySurface(display, surface);
            api.destroyContext(display, context);
        }
    }
    // The display stays initialised, as for the contexts below: terminating it would end the
    // process's other contexts on it, and Mesa unloads its driver at the last terminate, dropping
    // what the driver set up once and reloading it at the next probe.
    return result;
}

// Keeps the display beside the context, since EGL wants both in each call on the context.
struct OsEglContext
{
    EGLDisplay display;
    EGLContext context;
};

OsEglContext* OsEglCreateContext(u32* error)
{
    *error = 0;
    if (!LoadApi()) return nullptr;
    const EglApi& api = gApi;
    // No EGL call has failed at this point, so the caller gets null with *error still 0.
    if (!api.getPlatformDisplay) return nullptr;
    EGLDisplay display = api.getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !api.initialize(display, &major, &minor)) {
        *error = static_cast<u32>(api.getError());
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext context = EGL_NO_CONTEXT;
    // The context is made without a config, which suits one that is only ever made current without
    // a surface. If binding the API fails, context keeps EGL_NO_CONTEXT and takes the same error
    // path.
    if (api.bindApi(EGL_OPENGL_API))
        context = api.createContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        *error = static_cast<u32>(api.getError());
        return nullptr;
    }
    // The caller owns the result and returns it through OsEglDestroyContext.
    return new OsEglContext{display, context};
}

bool OsEglMakeCurrent(OsEglContext* context)
{
    // Until gLoaded is true the pointers in gApi are null and must not be called.
    if (!gLoaded.load()) return false;
    const EglApi& api = gApi;
    if (!context) return false;
    return api.makeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, context->context) == EGL_TRUE;
}

void* OsEglGetProcAddress(const char* name)
{
    if (!gLoaded.load()) return nullptr;
    return reinterpret_cast<void*>(gApi.getProcAddress(name));
}

void OsEglDestroyContext(OsEglContext* context)
{
    if (!context) return;
    // No test of gLoaded is needed: a context exists only after LoadApi has succeeded.
    const EglApi& api = gApi;
    api.makeCurrent(context->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    api.destroyContext(context->display, context->context);
    // The display stays initialised: other contexts of the process may live on it.
    delete context;
}

void OsKeepGlDriversLoaded()
{
    // Names first: the loader's list is locked while it is walked.
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const char* name = info->dlpi_name;
            // An object may be listed without a name; a length of 0 then fails the suffix test
            // before any pointer arithmetic is done on it.
            const size_t length = name != nullptr ? std::strlen(name) : 0;
            constexpr char kSuffix[] = "_dri.so";
            constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;
            // The suffix has 7 characters, so a name needs at least 8 to be compared; this keeps
            // name + length - 7 inside the string.
            const bool driver = (length > kSuffixLength && std::strcmp(name + length - kSuffixLength, kSuffix) == 0) ||
                                (name != nullptr && std::strstr(name, "/libgallium") != nullptr);
            if (driver) static_cast<std::vector<std::string>*>(data)->emplace_back(name);
            // Zero tells dl_iterate_phdr to go on to the next object; any other value would end
            // the walk.
            return 0;
        },
        &drivers);
    // The extra reference is never dropped: the driver stays for the process.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
