// The display gamma device on Qt's X11 connection: the RandR gamma ramp of the primary output's
// CRTC (or the first CRTC), resampled between its size and 256 entries. Without X11 (Wayland) or
// without RandR gamma the device cannot adjust. Installed into the renderer during static
// initialisation.
#include "Fid/Fid.h"
#include "Ren/RenGamma.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <vector>

namespace {

class UiQtGammaDevice final : public PixRenGammaDevice
{
public:
    UiQtGammaDevice(Display* display, RRCrtc crtc) : display_(display), crtc_(crtc), application_(qGuiApp) {}

    u32 id() override { return static_cast<u32>(crtc_); }

    bool read(u16* red, u16* green, u16* blue) override
    {
        const int size = rampSize();
        if (size <= 1) return false;
        XRRCrtcGamma* gamma = XRRGetCrtcGamma(display_, crtc_);
        if (!gamma) return false;
        for (int i = 0; i < RenGammaRampEntries; ++i) {
            const int from = i * (size - 1) / (RenGammaRampEntries - 1);
            red[i] = gamma->red[from];
            green[i] = gamma->green[from];
            blue[i] = gamma->blue[from];
        }
        XRRFreeGamma(gamma);
        return true;
    }

    bool write(const u16* red, const u16* green, const u16* blue) override
    {
        const int size = rampSize();
        if (size <= 1) return false;
        XRRCrtcGamma* gamma = XRRAllocGamma(size);
        if (!gamma) return false;
        const u16* from[3] = {red, green, blue};
        unsigned short* to[3] = {gamma->red, gamma->green, gamma->blue};
        for (int channel = 0; channel < 3; ++channel) {
            for (int i = 0; i < size; ++i) {
                // Linear between the two nearest of the 256 entries.
                const double at = static_cast<double>(i) * (RenGammaRampEntries - 1) / (size - 1);
                const int low = static_cast<int>(at);
                const int high = low + 1 < RenGammaRampEntries ? low + 1 : low;
                const double t = at - low;
                to[channel][i] = static_cast<unsigned short>(from[channel][low] * (1.0 - t) + from[channel][high] * t);
            }
        }
        XRRSetCrtcGamma(display_, crtc_, gamma);
        XRRFreeGamma(gamma);
        XFlush(display_);
        return true;
    }

private:
    // The connection is the application's: once it has ended (the program's quit path ends it
    // before the exit handlers restore the ramp), the display is closed and nothing is adjusted.
    int rampSize()
    {
        if (crtc_ == 0 || qGuiApp == nullptr || qGuiApp != application_) return 0;
        return XRRGetCrtcGammaSize(display_, crtc_);
    }

    Display* display_;
    RRCrtc crtc_;
    const QGuiApplication* application_;
};

PixRenGammaDevice* OpenDevice()
{
    FidSystemScope system;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = x11 ? x11->display() : nullptr;
    if (!display) return new UiQtGammaDevice(nullptr, 0);  // not on X11: cannot adjust
    int eventBase = 0, errorBase = 0;
    RRCrtc crtc = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase)) {
        const Window root = DefaultRootWindow(display);
        if (XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root)) {
            const RROutput primary = XRRGetOutputPrimary(display, root);
            if (primary) {
                if (XRROutputInfo* info = XRRGetOutputInfo(display, resources, primary)) {
                    crtc = info->crtc;
                    XRRFreeOutputInfo(info);
                }
            }
            if (!crtc && resources->ncrtc > 0) crtc = resources->crtcs[0];
            XRRFreeScreenResources(resources);
        }
    }
    return new UiQtGammaDevice(display, crtc);
}

const bool gInstalled = [] {
    RenSetGammaDeviceOpener(&OpenDevice);
    return true;
}();

}  // namespace
