/*
 * Gives the statistics viewer a maker of surfaces that are backed by GUI windows. Each surface
 * owns a raster and a picture window on it: the viewer draws into the raster through
 * surfaceRaster, and showSurface brings the result to the window. The list of live surfaces lets
 * ClientStatViewerUseWindows take the windows away while the viewer still holds the surfaces.
 */
#include "ClientScreen/ClientStatViewerWindows.h"

#include "ClientScreen/ClientPictureWindow.h"
#include "Fid/Fid.h"
#include "Gra/GraPixels.h"
#include "Gra/Graster.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "StatViewer/StatViewerManager.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <vector>

namespace {

class WindowSurface;

PiGuiWindowManager* sManager = nullptr;
// The surfaces with windows, process-wide (made in the system domain, never destroyed).
std::vector<WindowSurface*>& Surfaces()
{
    static auto* surfaces = [] {
        FidSystemScope system;
        return new std::vector<WindowSurface*>();
    }();
    return *surfaces;
}

class WindowSurface final : public PixStatViewerSurface
{
public:
    WindowSurface(PiGuiWindowManager* manager, const StatViewerWindowDesc& window)
        : width_(std::max(window.width, 1)), height_(std::max(window.height, 1))
    {
        raster_ = NewGraster(width_, height_, GraFormatRgba, StringId(u"StatViewerWindow"));
        // A size too large for a raster gets a one-pixel window.
        if (raster_ == nullptr) {
            width_ = height_ = 1;
            raster_ = NewGraster(1, 1, GraFormatRgba, StringId(u"StatViewerWindow"));
        }
        desc_ = raster_->desc();
        // A new window shows black until it is drawn.
        GraFill(desc_, 0x000000);
        window_ = ClientNewPictureWindow(manager, nullptr, window.x, window.y, width_, height_, &desc_);
        FidSystemScope system;
        PiGuiWindowBasicAttributes* basic = window_.standard->myGuiWindow()->guiWindowBasicAttributes();
        basic->setGuiWindowStyle(window.guiWindowStyle);
        // Clamped before the cast, since 300 would otherwise wrap to 44 instead of giving 255.
        basic->setGuiWindowTranslucency(static_cast<u8>(std::clamp(window.translucency, 0, 255)));
        Surfaces().push_back(this);
    }
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;

    GrasterDesc* surfaceRaster() override { return &desc_; }
    void showSurface() override { ClientShowPicture(window_, &desc_); }
    // The window goes first, as its picture shows the raster deleted below. The destructor is
    // private, so a surface lives on the heap and ends here.
    void releaseSurface() override
    {
        releaseWindow();
        std::vector<WindowSurface*>& surfaces = Surfaces();
        surfaces.erase(std::remove(surfaces.begin(), surfaces.end(), this), surfaces.end());
        raster_->deleteMe();
        delete this;
    }
    // Leaves the raster and the list entry in place. It runs a second time from releaseSurface
    // when ClientStatViewerUseWindows has already called it.
    void releaseWindow() { ClientReleasePictureWindow(window_); }

private:
    ~WindowSurface() = default;

    int width_;
    int height_;
    PoGraster* raster_ = nullptr;
    GrasterDesc desc_;
    ClientPictureWindow window_;
};

PixStatViewerSurface* MakeWindowSurface(const StatViewerWindowDesc& window)
{
    return new WindowSurface(sManager, window);
}

}  // namespace

void ClientStatViewerUseWindows(PiGuiWindowManager* manager)
{
    // releaseWindow does not touch the list, so the list can be walked here; releaseSurface would
    // erase from it.
    if (manager == nullptr)
        for (WindowSurface* surface : Surfaces())
            surface->releaseWindow();
    // Set before the maker, because MakeWindowSurface reads sManager.
    sManager = manager;
    SetStatViewerSurfaceMaker(manager != nullptr ? &MakeWindowSurface : nullptr);
}
