// The texture loader of file textures: DDS images (level walk and uploads) and other image data
// under a name; every upload stays inside the data given.
#include "Gra/Graster.h"
#include "Ren/PixRenderCore.h"
#include "Tex/TexFileLoad.h"

#include <cstdlib>
#include <vector>

namespace {

// Bounds of the image being loaded. They are set before each load and kept at file scope because
// the factory creates textures without being given the data.
const u8* sBegin = nullptr;
const u8* sEnd = nullptr;

class CheckingTexture final : public PixRenTexture
{
public:
    // The texture owns itself, so it has to be created with new, as the factory does.
    void releaseRenTexture() override { delete this; }
    void setFilterMode(u8) override {}
    void upload(const GrasterDesc* s, int x, int y, int w, int h, int, int) override
    {
        // This checks the rectangle against the source's stated size, not its memory; a rectangle
        // ending exactly on the right or bottom edge passes.
        if (x < 0 || y < 0 || x + w > s->width || y + h > s->height)
            std::abort();
    }
    void setUserFlag(bool) override {}
    bool userFlag() override { return false; }
    int levelCount() override { return 14; }
    void setMaxLevel(int) override {}
    void uploadLevel(const GrasterDesc*, int, int, int, int, int, int, int) override {}
    void uploadCompressed(const void* data, int bytes, int, int, int, int) override
    {
        const u8* p = static_cast<const u8*>(data);
        // An upload may end exactly at sEnd, since that is one past the last byte.
        if (p < sBegin || bytes < 0 || p + bytes > sEnd)
            std::abort();
    }
    int bitsPerPixel() override { return 4; }
    int byteSize() override { return 0; }
    void prepare(int) override {}
    void bind(u8) override {}
    bool isCompressed() override { return true; }
};

class CheckingFactory final : public PixRenTextureFactory
{
public:
    PixRenTexture* createTexture(int, int, int, u8, bool) override { return new CheckingTexture; }
    PixRenTexture* createCompressedTexture(int, int, int kind, u8, bool) override
    {
        // Other kinds are refused with null, so the loader also has to cope with a texture that
        // could not be created.
        return kind >= 1 && kind <= 3 ? new CheckingTexture : nullptr;
    }
    int textureBytes(int w, int h, int, bool) override { return w * h; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // The copy has exactly the input's size, so a sanitizer can see a read beyond it.
    const std::vector<u8> image(data, data + size);
    sBegin = image.data();
    sEnd = image.data() + image.size();
    CheckingFactory factory;
    TexSettings settings;
    settings.mipmapped = 1;
    // The same bytes go through under both names, so DDS data is also tried as a PNG and the
    // reverse.
    for (const WChar* name : {u"fuzz.dds", u"fuzz.png"}) {
        u32 bytes = 0;
        TexAssetLoadedInternal* loaded = TexLoadFile(image.data(), image.size(), name, settings, &factory, &bytes);
        // Deleted within the loop, while the factory and the image bytes still exist.
        TexDeleteLoaded(loaded);
    }
    return 0;
}
