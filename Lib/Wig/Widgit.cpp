#include "Wig/Widgit.h"

#include "Gra/GraPixels.h"
#include "Wig/WidgitFont.h"

#include <algorithm>

namespace {

PiWidgitFont* sFont = nullptr;

bool ToWidgit(PiWidgit* widgit, int rootX, int rootY, int* x, int* y)
{
    PiWidgitContainer* container = widgit->container();
    if (container == nullptr)
        return false;
    *x = rootX;
    *y = rootY;
    container->rootToWidgit(widgit, rootX, rootY, x, y);
    return true;
}

}  // namespace

PiWidgitFont* WidgitSetFont(PiWidgitFont* font)
{
    PiWidgitFont* previous = sFont;
    sFont = font;
    return previous;
}

PiWidgitFont* WidgitFont() { return sFont; }

bool WidgitUiEventPosition(const UiEvent& event, int* x, int* y)
{
    if (event.type == UiEventTypeMousePositionChange) {
        *x = event.value0;
        *y = event.value1;
        return true;
    }
    if (event.type == UiEventTypeLeftMouseButton || event.type == UiEventTypeRightMouseButton) {
        *x = event.value1;
        *y = event.value2;
        return true;
    }
    return false;
}

bool WidgitPointInside(PiWidgit* widgit, int x, int y)
{
    PiWidgitContainer* container = widgit->container();
    const int w = container != nullptr ? container->widthOf(widgit) : widgit->width();
    const int h = container != nullptr ? container->heightOf(widgit) : widgit->height();
    return x >= 0 && x < w && y >= 0 && y < h;
}

bool WidgitContainsRootPoint(PiWidgit* widgit, int rootX, int rootY)
{
    int x = 0, y = 0;
    if (!ToWidgit(widgit, rootX, rootY, &x, &y))
        return false;
    return WidgitPointInside(widgit, x, y);
}

bool WidgitHitByUiEvent(PiWidgit* widgit, const UiEvent& event)
{
    if ((event.modifierFlags & UiModifierFlagsClickedIn) != 0)
        return false;
    int x = 0, y = 0;
    if (!WidgitUiEventPosition(event, &x, &y))
        return false;
    return WidgitContainsRootPoint(widgit, x, y);
}

int WidgitVerticalSideOfRootPoint(PiWidgit* widgit, int rootX, int rootY)
{
    int x = 0, y = 0;
    if (!ToWidgit(widgit, rootX, rootY, &x, &y))
        return 0;
    if (y < 0)
        return -1;
    return y >= widgit->container()->heightOf(widgit) ? 1 : 0;
}

int WidgitVerticalSideOfUiEvent(PiWidgit* widgit, const UiEvent& event)
{
    int x = 0, y = 0;
    if (!WidgitUiEventPosition(event, &x, &y))
        return 0;
    return WidgitVerticalSideOfRootPoint(widgit, x, y);
}

void WidgitBevelShades(int rgb, int shades[6])
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    auto pack = [](int rr, int gg, int bb) { return (rr << 16) | (gg << 8) | bb; };
    const int qr = r / 4, qg = g / 4, qb = b / 4;
    shades[0] = pack(qr, qg, qb);
    shades[1] = pack(2 * qr, 2 * qg, 2 * qb);
    shades[2] = pack(3 * qr, 3 * qg, 3 * qb);
    shades[3] = rgb & 0xFFFFFF;
    const int dr = (255 - r) / 3, dg = (255 - g) / 3, db = (255 - b) / 3;
    shades[4] = pack(r + dr, g + dg, b + db);
    shades[5] = pack(r + 2 * dr, g + 2 * dg, b + 2 * db);
}

bool WidgitBeginRender(PiWidgit* widgit, GrasterDesc& raster, const WidgitRect& clipIn, int width, int height,
                       PiWidgitBorder* border, int flag, WidgitRect& clip, WidgitRect& content)
{
    GraRectClip(clipIn, raster.width, raster.height, clip);
    if (clip.width <= 0 || clip.height <= 0)
        return false;
    if (raster.width > width || raster.height > height)
        GraFillRectRaw(raster, clip.x, clip.y, clip.width, clip.height, 0x8040E0);
    int cx = 0, cy = 0, cw = raster.width, ch = raster.height;
    if (border != nullptr) {
        border->draw(widgit, &raster, &clip, flag);
        cx = border->leftInset();
        cy = border->topInset();
        cw = std::max(0, std::min(raster.width - cx, border->innerWidth()));
        ch = std::max(0, std::min(raster.height - cy, border->innerHeight()));
    }
    // Negative insets never reach outside the raster.
    const int x0 = std::max(0, cx), y0 = std::max(0, cy);
    const int x1 = std::min(raster.width, cx + cw), y1 = std::min(raster.height, cy + ch);
    content = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    return true;
}
