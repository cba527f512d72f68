#include "UiWin32/Win32Display.h"

#include "Os/OsProcess.h"
#include "Zamta/ZamtaSnprintf.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

bool Win32CurrentDisplayMode(Win32DisplayMode* mode)
{
    const char* name = OsGetenv("DISPLAY");
    if (name == nullptr || name[0] == 0)
        return false;
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    Win32DisplayMode m;
    m.width = DisplayWidth(display, screen);
    m.height = DisplayHeight(display, screen);
    m.bitsPerPixel = DefaultDepth(display, screen);

    int eventBase = 0;
    int errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
            RROutput output = XRRGetOutputPrimary(display, root);
            if (output == None && resources->noutput > 0)
                output = resources->outputs[0];
            XRROutputInfo* outputInfo = output != None ? XRRGetOutputInfo(display, resources, output) : nullptr;
            if (outputInfo != nullptr && outputInfo->crtc != None) {
                if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, outputInfo->crtc)) {
                    if (crtc->width > 0 && crtc->height > 0) {
                        m.width = static_cast<int>(crtc->width);
                        m.height = static_cast<int>(crtc->height);
                    }
                    for (int i = 0; i < resources->nmode; ++i) {
                        const XRRModeInfo& info = resources->modes[i];
                        if (info.id == crtc->mode && info.hTotal != 0 && info.vTotal != 0)
                            m.refreshRate = static_cast<int>(static_cast<double>(info.dotClock) /
                                                                 (static_cast<double>(info.hTotal) * info.vTotal) +
                                                             0.5);
                    }
                    XRRFreeCrtcInfo(crtc);
                }
            }
            if (outputInfo != nullptr)
                XRRFreeOutputInfo(outputInfo);
            XRRFreeScreenResources(resources);
        }
        if (m.refreshRate == 0) {
            if (XRRScreenConfiguration* config = XRRGetScreenInfo(display, root)) {
                m.refreshRate = XRRConfigCurrentRate(config);
                XRRFreeScreenConfigInfo(config);
            }
        }
    }
    XCloseDisplay(display);
    *mode = m;
    return true;
}

bool Win32DisplayCheckMessage(const Win32DisplayMode& mode, char* out, size_t size)
{
    if (size > 0)
        out[0] = 0;
    if (mode.width < Win32MinDisplayWidth || mode.height < Win32MinDisplayHeight) {
        ZamtaSnprintf(out, size,
                      "The screen resolution must be at least %d x %d \nto run Zamta.  Please increase the "
                      "resolution \nin the Display control panel and try again.",
                      Win32MinDisplayWidth, Win32MinDisplayHeight);
        return true;
    }
    if (mode.bitsPerPixel < Win32MinDisplayBits) {
        ZamtaSnprintf(out, size, "%s",
                      "The display must be in at least 'High Color' mode (16-bit) \nto run Zamta. Please increase "
                      "the number of colors visible \nin the Display control panel and try again.");
        return true;
    }
    return false;
}
