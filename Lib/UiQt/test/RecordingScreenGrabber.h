// A screen grabber that records the frames a painter hands over: their sizes and the last
// readable picture; it marks each frame with a red circle at (10, 10) to (30, 30) when asked.
#pragma once

#include "AppApi/PixClientScreenGrabber.h"

#include <string>
#include <vector>

class RecordingScreenGrabber final : public PixClientScreenGrabber
{
public:
    bool captureScreenToFile(int, int, int, const WChar*) override { return false; }
    bool captureScreenToFileUsingAllDefaults(WChar**) override { return false; }
    void choosePhotoAlbumFolder() override {}
    u32 photoSizeIndex() override { return 0; }
    void setPhotoSizeIndex(u32) override {}
    const WChar* photoSizeName(u32) override { return u"Unknown"; }
    void startMovie(const WChar*) override {}
    void stopMovie() override {}
    void addMovieFrame(PiUiPaintContext* context) override
    {
        const int width = context->width(), height = context->height();
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
        std::vector<u32> picture(static_cast<size_t>(width > 0 ? width : 1) * (height > 0 ? height : 1));
        const bool readable = width > 0 && context->readPicture(picture.data(), width);
        read.push_back(readable);
        if (readable)
            pixels = std::move(picture);
        if (mark)
            context->fillEllipse(10, 10, 30, 30, 0xFF0000);
    }
    bool isRecordingMovie() override { return true; }
    void writeAvatarPosition() override {}

    bool mark = false;
    std::vector<std::string> sizes;
    std::vector<bool> read;
    std::vector<u32> pixels;
};
