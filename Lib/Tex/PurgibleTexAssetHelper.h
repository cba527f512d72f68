// A code-drawn texture that gives up its memory while stopped: operating, it holds a raster with
// power-of-two sides, the view of the requested size inside it to draw into, and a provided
// texture made from the raster.
#pragma once

#include "Gra/Graster.h"
#include "ZamtaCore/RunMode.h"

class PixTexAsset;
class PixTexAssetManager;

class PoxPurgibleTexAssetHelper : public RunModeMixIn
{
public:
    virtual void setTexAssetManager(PixTexAssetManager* manager) = 0;
    virtual void setHeight(int height) = 0;
    virtual void setWidth(int width) = 0;
    // A raster format.
    virtual void setFormat(int format) = 0;
    virtual void setFlagByte(u8 flags) = 0;
    virtual void setMipmaps(bool mipmaps) = 0;
    // Null while stopped.
    virtual PoGraster* raster() = 0;
    virtual GrasterDesc* view() = 0;
    virtual PixTexAsset* texAsset() = 0;
    virtual int rasterHeight() = 0;
    virtual int rasterWidth() = 0;
    // Uploads a region of the view.
    virtual void update(int x, int y, int width, int height) = 0;
    // Uploads the whole view.
    virtual void refresh() = 0;
    // "<file>:<line>:PurgibleTexAssetHelper".
    virtual const WChar* helperName() = 0;
};

PoxPurgibleTexAssetHelper* NewPurgibleTexAssetHelper(const char* sourceFile, int line);
