// Texture assets: the settings a texture is made with, the asset face handed to callers, the
// manager face registered in the environment as "texAssetManager", and the sources a texture can
// be filled from.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

#include <string>

class GrasterDesc;
class PixRenTexture;

// Six words; a file texture uses only mipmapped and flags (size and format come from the file).
// Handed to the texture factory positionally: mipmapped as the wrap byte, the low byte of flags
// as the mipmap switch.
struct TexSettings
{
    s32 width = 0;
    s32 height = 0;
    s32 format = 0;  // raster format
    s32 mipmapped = 0;
    s32 flags = 0;   // low byte used
    s32 reserved = 0;

    u8 flagByte() const { return static_cast<u8>(flags & 0xFF); }
};

// Fills a rectangle of a texture on demand (called in its own domain).
class PixTexGrasterSource
{
public:
    virtual void fillTexGraster(int a, int format, int x, int y, int width, int height, int stride, u8* pixels) = 0;
    virtual int texGrasterWidth() = 0;
    virtual int texGrasterHeight() = 0;

protected:
    ~PixTexGrasterSource() = default;
};

class PixTexAsset
{
public:
    virtual const TexSettings* settings() = 0;
    virtual void touch() = 0;  // no effect
    // The render-core texture, or the manager's placeholder.
    virtual PixRenTexture* renTexture() = 0;
    virtual bool isLoaded() = 0;
    virtual bool isPending() = 0;
    // The set operations rename the texture when name is not null; file textures refuse them.
    virtual bool setFromTexGrasterSource(const WChar* name, PixTexGrasterSource* source, int a, int x, int y,
                                         int width, int height) = 0;
    virtual bool updateFromGraster(const WChar* name, const GrasterDesc* desc, int x, int y, int width,
                                   int height) = 0;
    virtual bool setGraster(const WChar* name, const GrasterDesc* desc) = 0;
    virtual bool setFromDds(const WChar* name, const u8* data, u32 length) = 0;
    virtual const WChar* name() = 0;
    virtual int width() = 0;
    virtual int height() = 0;
    // Of the core texture; 0 without one.
    virtual int bitsPerPixel() = 0;
    // Drops the calling domain's reference.
    virtual void release() = 0;
    // A value an effect passes each step to the textures it draws with; file and provided textures
    // do not depend on one.
    virtual void setParameter(double value) { (void)value; }

protected:
    ~PixTexAsset() = default;
};

struct TexProvideRequest
{
    const GrasterDesc* source = nullptr;
    const TexSettings* settings = nullptr;
    const WChar* name = nullptr;
};

class PixTexAssetManager
{
public:
    // A file texture owned by the calling domain; the first settings given for a name win.
    virtual PixTexAsset* getOrMakeTexAsset(const WChar* name, const TexSettings* settings) = 0;
    // The named movie's texture; null without a movie manager.
    virtual PixRenTexture* movieTexture(const StringId& name) = 0;
    // Whether a texture may be deleted (not in use by a movie); true without a movie manager.
    virtual bool movieReady(PixRenTexture* texture) = 0;
    // A texture made from the raster, referenced by the calling domain.
    virtual PixTexAsset* provideTexAsset(const TexProvideRequest& request) = 0;
    virtual PixTexAsset* provideTexAsset(const GrasterDesc* source, const TexSettings* settings) = 0;
    virtual const TexSettings* presetSettings0() = 0;
    virtual const TexSettings* presetSettings1() = 0;
    virtual const TexSettings* presetSettings2() = 0;
    virtual const TexSettings* presetSettings3() = 0;
    virtual const TexSettings* presetSettings4() = 0;
    virtual const TexSettings* presetSettings5() = 0;
    virtual const TexSettings* presetSettings6() = 0;
    virtual const TexSettings* presetSettings7() = 0;
    virtual int presetSize() = 0;
    virtual int placeholderSize() = 0;

protected:
    ~PixTexAssetManager() = default;
};

// Called when a movie's slot holds its media at the end.
class PiMovieCallback
{
public:
    virtual void onMovieCallback() = 0;

protected:
    ~PiMovieCallback() = default;
};

// The movie service (environment pointer "MovieManager"): the texture manager asks it for movie
// textures; effects that show a movie texture place, start and stop it by its texture name.
class PixTexMovieManager
{
public:
    virtual PixRenTexture* movieTexture(const StringId& name) = 0;
    virtual bool movieReady(PixRenTexture* texture) = 0;

    // Places the movie of that name (made when there is none): its own place and volume radii
    // with doid 0, else a screen of that doid added or removed.
    virtual void setMoviePosition(const Triple& position, double fullRadius, double zeroRadius, double viewRadius,
                                  double unloadRadius, u64 channelId, const std::u16string& rating, const WChar* name,
                                  u64 doid, bool add) = 0;
    // The callback is called when that movie holds its media at the end.
    virtual void addMovieCallback(const WChar* name, PiMovieCallback* callback) = 0;
    // Forgets a callback that is going away.
    virtual void removeMovieCallback(const WChar* name, PiMovieCallback* callback) = 0;
    // Makes the movie's texture asset without drawing into it yet.
    virtual bool prepareMovieTexAsset(const WChar* name) = 0;
    // The music volume (0 to 1) every movie plays at.
    virtual void setMovieMasterVolume(double volume) = 0;
    // Whether the service still has a movie of that name.
    virtual bool hasMovie(const WChar* name) = 0;
    // The time (seconds on the caller's clock) at which whoever placed the movie started it; false
    // when there is no movie of that name.
    virtual bool setMovieStartTime(const WChar* name, double seconds) = 0;
    // False when there is no movie of that name.
    virtual bool startMovieRender(const WChar* name) = 0;
    virtual bool stopMovieRender(const WChar* name) = 0;

protected:
    ~PixTexMovieManager() = default;
};
