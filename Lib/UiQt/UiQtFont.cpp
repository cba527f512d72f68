/*
 * Builds a Qt font from a platform font handle and caches it by handle. The pixel size is fitted
 * so that Qt's line height stays within the requested cell.
 */
#include "UiQt/UiQtFont.h"

#include <QFontMetrics>

#include <cmath>
#include <map>

QFont UiQtFontForHandle(PlatformSpecificFontHandle handle)
{
    static std::map<PlatformSpecificFontHandle, QFont> fonts;
    std::string family;
    int attributes = 0, size = 0;
    double em = 0;
    if (!FontHandleFace(handle, &family, &attributes, &size, &em)) {
        // A handle without a face loses its cached font, so a later use of the same value starts
        // afresh.
        fonts.erase(handle);
        return QFont();
    }
    auto it = fonts.find(handle);
    if (it != fonts.end() && it->second.family() == QString::fromStdString(family))
        return it->second;
    QFont font(QString::fromStdString(family));
    font.setBold(attributes & FontAttributesBold);
    font.setItalic(attributes & FontAttributesItalic);
    font.setUnderline(attributes & FontAttributesUnderline);
    font.setStrikeOut(attributes & FontAttributesStrikeout);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setKerning(false);
    // Start at the em size and step down while the cell is taller than the size.
    int pixels = std::max(1, static_cast<int>(std::lround(em)));
    // With em 14 and size 16, a height of 17 at 14 pixels steps down to 13. One pixel is the
    // floor, even if still too tall.
    font.setPixelSize(pixels);
    while (pixels > 1 && QFontMetrics(font).height() > size)
        font.setPixelSize(--pixels);
    fonts[handle] = font;
    return font;
}
