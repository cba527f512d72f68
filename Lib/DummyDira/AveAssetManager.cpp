/*
 * Turns a texture's average colour into an index of a 256-entry palette. The manager reads the
 * palette at construction, and startOperating creates the cache that requestAveAsset draws its
 * handles from. The cache calls back into convertChain, which parses the file's text, finds the
 * nearest palette entry and leaves the index as the asset's data, where AveAsset::paletteIndex
 * reads it. The palette therefore has to be in place before an asset is converted, since the
 * stored index is not worked out again when the palette is reloaded.
 */
#include "DummyDira/AveAssetManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraColor.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

LogFacilityHandle sLog(u"DummyDira");

// The header and pixels of a 256-entry palette of 32-bit pixels.
constexpr u32 PaletteHeaderBytes = 18;
// 18 + 256 * 4 = 1042 bytes.
constexpr u32 PaletteFileBytes = PaletteHeaderBytes + DummyPaletteSize * 4;
// A palette file longer than this is not read (the palette is its first bytes).
constexpr u64 PaletteFileLimit = 1u << 20;
// Characters of the asset name "<texture>.ave", terminator included.
constexpr size_t AveNameCapacity = 64;
// Bytes of an average-colour file that are read.
constexpr u32 AveFileLimit = 256;

u32 Le16(const u8* p)
{
    return p[0] | (p[1] << 8);
}

}  // namespace

bool AveAsset::isLoaded()
{
    // While a load is pending, both this and hasFailed are false; a null handle counts as failed
    // from the start.
    return handle_ != nullptr && handle_->state() == NonPurgableAssetLoaded;
}

bool AveAsset::hasFailed()
{
    return handle_ == nullptr || handle_->failed();
}

int AveAsset::paletteIndex()
{
    if (!isLoaded())
        return 0;
    u32 length = 0;
    const void* data = handle_->data(&length);
    // The length test matches the single u32 that convertChain stores, so data of another size
    // yields 0 instead of being misread.
    return data != nullptr && length == sizeof(u32) ? static_cast<int>(*static_cast<const u32*>(data)) : 0;
}

void AveAsset::release()
{
    // Entered before the handle is given back and held across the delete. The object must not be
    // touched after this call.
    FidObjectScope entry(this);
    if (handle_ != nullptr)
        handle_->releaseAsset(fid_);
    delete this;
}

// Example: "300 -1 12.9" gives 300 & 0xFF = 0x2C, -1 & 0xFF = 0xFF and 12 = 0x0C, so the colour is
// 0x2CFF0C. On failure the output is left unwritten.
bool AveParseColor(const char* text, size_t length, u32* color)
{
    // Widened as Latin-1 for the C-locale number parser; a NUL ends the text.
    std::u16string wide;
    for (size_t i = 0; i < length && text[i] != 0; ++i)
        wide.push_back(static_cast<unsigned char>(text[i]));
    const WChar* p = wide.c_str();
    u32 channels[3];
    for (u32& channel : channels) {
        WChar* end = nullptr;
        // Read as the single-precision number the format's conversion gives.
        const float value = static_cast<float>(StrtodU(p, &end));
        // No progress means that no number was found. The range test keeps the cast to s32
        // defined, because converting a float beyond that range is undefined; exactly -2^31 is
        // refused too.
        if (end == p || !std::isfinite(value) || std::fabs(value) >= 2147483648.0f)
            return false;
        channel = static_cast<u32>(static_cast<s32>(value)) & 0xFFu;
        p = end;
    }
    *color = (channels[0] << 16) | (channels[1] << 8) | channels[2];
    return true;
}

AveAssetManager::AveAssetManager()
{
    loadPalette();
}

void AveAssetManager::loadPalette()
{
    // Runs again from setUpResources, because releaseResources empties the palette.
    palette_.clear();
    std::vector<u8> file;
    if (!LocalFileExistsAsObjectName(DummyPaletteFileName)) {
        ZLOG(sLog, 3, u"tag=5aef4509 DummyPalette: DummyDira/palette.tga is missing!\n");
    } else {
        const u64 length = LocalFileLengthAsObjectName(DummyPaletteFileName);
        if (length != 0 && length <= PaletteFileLimit) {
            u8* bytes = LocalFileBloadAsObjectName(DummyPaletteFileName, nullptr);
            if (bytes != nullptr)
                file.assign(bytes, bytes + std::min<u64>(length, PaletteFileBytes));
            delete[] bytes;
        }
    }
    // The size test comes first, so the header bytes are indexed only when they exist. Type 2 is
    // uncompressed true-colour; only the product of width and height counts, so 16x16 and 256x1
    // both pass.
    const bool ok = file.size() == PaletteFileBytes && file[2] == 2 && file[16] == 32 &&
                    Le16(&file[12]) * Le16(&file[14]) == DummyPaletteSize;
    if (!ok) {
        ZLOG(sLog, 3,
             u"tag=a5aa41cb DummyPalette: DummyDira/palette.tga has the wrong format (must be 32-bit 256-pixel (e g "
             u"16x16) TGA)\n");
        // One black entry: every colour maps to 0.
        palette_.assign(1, 0);
        return;
    }
    // Blue, green, red and alpha bytes: 0xAARRGGBB read little-endian.
    palette_.resize(DummyPaletteSize);
    for (int i = 0; i < DummyPaletteSize; ++i) {
        const u8* p = &file[PaletteHeaderBytes + 4 * i];
        // The alpha byte is widened before its shift, since 128 or more shifted by 24 would
        // overflow a signed int.
        palette_[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<u32>(p[3]) << 24);
    }
}

void AveAssetManager::startOperating()
{
    FidSystemScope system;
    cache_ = NewNonPurgableAssetManager();
    cache_->setEventQueue(env_ ? static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName)) : nullptr);
    cache_->setFileSystem(env_ ? static_cast<PiTfsFileSystem*>(env_->variable(FileSystemResourcesEnvName)) : nullptr);
    cache_->setRoot(u"Resources/", false);
    cache_->setEnvironment(env_);
    cache_->setAssetLoader(this);
    cache_->setName(u"AveAssetManager");
    // Static, so the array outlives this call.
    static const WChar* const extensions[] = {u"ave"};
    cache_->setExtensions(extensions, 1);
    // Comes last, once the loader, root and file system are set.
    cache_->setRunMode(RunModeOperating);
}

void AveAssetManager::setUpResources()
{
    loadPalette();
}

void AveAssetManager::releaseResources()
{
    if (cache_ != nullptr) {
        FidSystemScope system;
        cache_->setRunMode(RunModeFrozen);
        cache_->deleteMe();
    }
    // With no cache, later requests return failed assets, and a second release skips the shutdown.
    cache_ = nullptr;
    palette_.clear();
}

void AveAssetManager::clearConfiguredState()
{
    env_ = nullptr;
}

AveAsset* AveAssetManager::requestAveAsset(const WChar* textureName)
{
    // Taken before the system scope below is entered, so that the handle is requested, and later
    // released, for the caller's domain.
    const unsigned fid = FidActiveFidId();
    std::u16string name = textureName != nullptr ? textureName : u"";
    name += u".ave";
    // A name cut to the buffer would be another file's: the asset fails instead.
    NonPurgableAsset* handle = nullptr;
    // The limit counts the terminator: 63 characters fit, which leaves 59 for the texture name
    // before ".ave".
    if (name.size() < AveNameCapacity && cache_ != nullptr) {
        FidSystemScope system;
        handle = cache_->getAsset(name.c_str(), fid);
    }
    // Never null, even on failure; the caller ends it with release().
    return new AveAsset(handle, fid);
}

int AveAssetManager::nearestPaletteIndex(u32 color)
{
    if (palette_.empty())
        return 0;
    return GraNearestPaletteIndex(color & 0xFFFFFFu, palette_.data(), static_cast<int>(palette_.size()));
}

u32 AveAssetManager::paletteColor(int index)
{
    return index >= 0 && static_cast<size_t>(index) < palette_.size() ? palette_[static_cast<size_t>(index)] : 0;
}

int AveAssetManager::convertChain(PoTbufChain* chain, const WChar* givenName, void** data, u32* length)
{
    const u32 size = std::min<u32>(TbufChainLength(chain), AveFileLimit);
    std::vector<char> text(size + 1, 0);
    if (chain != nullptr)
        chain->copyChainData(0, text.data(), size);
    // The chain is consumed here, whether or not its text parses.
    TbufChainDelete(chain, __FILE__, __LINE__);
    u32 color = 0;
    u32 index = 0;
    if (AveParseColor(text.data(), size, &color)) {
        index = static_cast<u32>(nearestPaletteIndex(color));
        ZLOG(sLog, 5, u"netlod texture %s color 0x%06x is index %d\n", givenName, color, static_cast<int>(index));
    } else {
        // Kept as the default index, so that it is neither retried nor logged again.
        ZLOG(sLog, 3, u"tag=d0eddbee Malformed data in %s\n", givenName);
    }
    u32* value = new u32(index);
    *data = value;
    *length = sizeof(u32);
    // Malformed text also returns 0, with index 0 as its data.
    return 0;
}

void AveAssetManager::freeData(void* data, u32)
{
    // Must match the new u32 in convertChain.
    delete static_cast<u32*>(data);
}

AveAssetManager* NewAveAssetManager()
{
    FidSystemScope system;
    return new AveAssetManager();
}
