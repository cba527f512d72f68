// The client's screen grabber as its callers see it: photos of the scene, movies of the viewport
// and the avatar's position beside them. The window painter hands it every painted frame.
// Published in the environment with SetClientScreenGrabber while it operates.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// A painted frame as a painter hands it over: its size, a copy of its picture, and drawing into
// the picture shown.
class PiUiPaintContext
{
public:
    virtual int width() = 0;
    virtual int height() = 0;
    // Copies the picture, top row first, as 0x00RRGGBB into rows of stride pixels; false when the
    // picture cannot be read.
    virtual bool readPicture(u32* pixels, int stride) = 0;
    // Fills the ellipse inside [left, right) x [top, bottom) of the picture with a colour.
    virtual void fillEllipse(int left, int top, int right, int bottom, u32 rgb) = 0;

protected:
    ~PiUiPaintContext() = default;
};

class PixClientScreenGrabber
{
public:
    virtual bool captureScreenToFile(int width, int height, int quality, const WChar* path) = 0;
    // When fileName is given it receives a new copy of the photo's file name, owned by the caller.
    virtual bool captureScreenToFileUsingAllDefaults(WChar** fileName) = 0;
    virtual void choosePhotoAlbumFolder() = 0;
    virtual u32 photoSizeIndex() = 0;
    virtual void setPhotoSizeIndex(u32 index) = 0;
    virtual const WChar* photoSizeName(u32 index) = 0;
    virtual void startMovie(const WChar* path) = 0;
    virtual void stopMovie() = 0;
    // Called for every painted frame.
    virtual void addMovieFrame(PiUiPaintContext* context) = 0;
    virtual bool isRecordingMovie() = 0;
    virtual void writeAvatarPosition() = 0;

protected:
    ~PixClientScreenGrabber() = default;
};
