/*
 * Reads icon files into QImages, which need no application object, and hands them out as opaque
 * handles. A handle is the address of an IconImage that is kept for the process, so it stays valid
 * while windows use it. QIcons are made from it on request.
 */
#include "UiQt/UiQtIcon.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Heap.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <vector>

namespace {

struct IconImage
{
    QImage image;
};

// Every icon read, kept for the process (windows may hold any of them).
std::vector<IconImage*>& Loaded()
{
    static std::vector<IconImage*>* loaded = ZAMTA_NEW_LEAKY(std::vector<IconImage*>)();
    return *loaded;
}

}  // namespace

void* UiQtLoadIcon(const char* path, int size)
{
    FidSystemScope system;
    QImageReader reader(QString::fromUtf8(path));
    QImage best;
    // Formats that give no image count are read once.
    const int count = reader.imageCount() > 0 ? reader.imageCount() : 1;
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        const bool exact = image.width() == size && image.height() == size;
        const bool larger = image.width() >= size && image.height() >= size;
        if (exact) {
            best = image;
            break;
        }
        // For size 32 and images of 16, 48 and 64 pixels, 16 is taken first, 48 replaces it and 64
        // does not replace 48.
        if (best.isNull() || (larger && (best.width() < size || image.width() < best.width())))
            best = image;
    }
    if (best.isNull())
        return nullptr;
    if (best.width() != size || best.height() != size)
        best = best.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    IconImage* icon = ZAMTA_NEW_LEAKY(IconImage)();
    icon->image = best.convertToFormat(QImage::Format_ARGB32);
    Loaded().push_back(icon);
    return icon;
}

QImage UiQtIconImage(void* handle)
{
    return handle != nullptr ? static_cast<IconImage*>(handle)->image : QImage();
}

QIcon UiQtIconFromHandle(void* handle)
{
    if (handle == nullptr)
        return QIcon();
    FidSystemScope system;
    return QIcon(QPixmap::fromImage(static_cast<IconImage*>(handle)->image));
}
