// Helpers of the sector map tests: a map on an in-memory file system and a virtual clock, chain
// conversions and a small PNG reader that does not use libpng.
#pragma once

#include "Sec/SimpleSectorMap.h"

#include "MemFileSystem.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "VirtualQueue.h"

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

// The string is sized to the chain before the copy, and an empty chain skips the copy and gives an
// empty string.
inline std::string ChainBytes(const PoTbufChain* chain)
{
    std::string bytes(TbufChainLength(chain), '\0');
    if (!bytes.empty())
        chain->copyChainData(0, bytes.data(), static_cast<u32>(bytes.size()));
    return bytes;
}

inline PoTbufChain* BytesChain(const std::string& bytes)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendData(bytes.data(), static_cast<u32>(bytes.size()));
    PoTbufChain* chain = out.getTbufChain();
    // Empty input may leave the printable chain with nothing to hand over; a zero-length chain
    // then takes its place, so callers need no null test.
    return chain ? chain : MakeTbufChain(0, __FILE__, __LINE__);
}

// UTF-16 text as a chain, as XML requests come.
inline PoTbufChain* WideChain(const std::u16string& text)
{
    // Each char16_t is two bytes, kept in the machine's own byte order and without a byte-order
    // mark: two characters give a chain of 4 bytes.
    return BytesChain(std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

// Counts the notifications of a map.
struct CountingObserver : PixSectorMapObserver
{
    void onSectorMapUpdate() override { ++calls; }
    int calls = 0;
};

// A world position at the centre of a map point of face 0.
inline Triple MapPoint(int64_t x, int64_t y)
{
    // The coordinates are narrowed to 32 bits, so they must fit in an int32_t.
    Triple w;
    EarthCubeFaceToWorld({0, static_cast<int32_t>(x), static_cast<int32_t>(y)}, 0, &w);
    return w;
}

struct MapFixture
{
    // The coordinate system is made first because the map is handed a pointer into it.
    MapFixture()
    {
        coord = NewEarthCoordSystem();
        map = NewSimpleSectorMap();
        map->setCoordinateSystem(coord->coordinateSystem());
        map->setEventQueue(queue.queue());
        map->setFileSystem(&fs);
    }
    ~MapFixture()
    {
        // The map goes before the coordinate system it points to. The queue and file system are
        // members, so they are destroyed after this body and outlive the map as well.
        map->deleteMe();
        coord->deleteMe();
    }
    PiSectorMap* sectors() { return map->asPiSectorMap(); }
    PixSectorMapEdit* edit() { return map->asEditFace(); }
    u16 sectorAt(int64_t x, int64_t y)
    {
        // The search starts from the first sector, so the map must have one; a position without a
        // sector gives 0.
        PiSector* s = sectors()->firstSector()->sectorForPos(MapPoint(x, y));
        return s ? s->sectorId() : 0;
    }
    // Sets the four quadrants of the node (x, y) at the level.
    void paint(int level, int x, int y, u8 s0, u8 s1, u8 s2, u8 s3)
    {
        // The edit goes to face 0, the face MapPoint uses, so the result can be checked with
        // sectorAt.
        SectorMapNode n;
        n.x = x, n.y = y;
        n.level = static_cast<u8>(level);
        n.sectorId[0] = s0, n.sectorId[1] = s1, n.sectorId[2] = s2, n.sectorId[3] = s3;
        edit()->processNodeUpdate(n, 0, false);
    }
    std::string cacheFile() { return fs.fileBytes(SectorMapCacheFileName); }

    VirtualQueue queue;
    MemFileSystem fs;
    PoxEarthCoordSystem* coord;
    PoxSimpleSectorMap* map;
};

struct PngImage
{
    // Set only at the very end of ReadPng. After a failure the other fields may be partly filled,
    // so test this first.
    bool ok = false;
    u32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    std::vector<u8> palette;
    std::vector<u8> pixels;
};

// Reads an 8-bit palette PNG: chunks, IHDR, PLTE, the inflated IDAT data and its row filters.
inline PngImage ReadPng(const std::string& file)
{
    PngImage img;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0)
        return img;
    // The bytes are widened to unsigned 32 bits before shifting, so a high first byte cannot
    // overflow a signed int. Bytes 00 00 01 02 give 258. The caller must make sure that four bytes
    // are there.
    auto be32 = [&](size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + at);
        return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | p[3];
    };
    std::string idat;
    bool ended = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so it takes 12
    // bytes plus its data, and even an empty one needs 12.
    for (size_t at = 8; at + 12 <= file.size();) {
        const u32 length = be32(at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size())
            return img;
        const std::string data = file.substr(at + 8, length);
        // The checksum covers the type and the data but not the length, so it is started on the
        // four type bytes and continued over the data.
        const u32 crc = static_cast<u32>(
            ::crc32(::crc32(0, reinterpret_cast<const Bytef*>(file.data() + at + 4), 4),
                    reinterpret_cast<const Bytef*>(data.data()), length));
        if (crc != be32(at + 8 + length))
            return img;
        if (type == "IHDR") {
            img.width = be32(at + 8);
            img.height = be32(at + 12);
            img.bitDepth = static_cast<unsigned char>(data[8]);
            img.colourType = static_cast<unsigned char>(data[9]);
            img.interlace = static_cast<unsigned char>(data[12]);
        } else if (type == "PLTE") {
            img.palette.assign(data.begin(), data.end());
        } else if (type == "IDAT") {
            // The compressed stream may be split over several IDAT chunks at arbitrary points, so
            // the pieces are joined before inflating.
            idat += data;
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    if (!ended || img.bitDepth != 8 || img.colourType != 3)
        return img;
    // Each row has one filter byte ahead of its pixels: an image 4 wide and 2 high inflates to 10
    // bytes.
    std::vector<u8> raw(size_t(img.width + 1) * img.height);
    uLongf rawLength = raw.size();
    // rawLength goes in as the room available and comes back as the bytes produced. Requiring
    // equality also rejects a stream that ends early.
    if (::uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
        rawLength != raw.size())
        return img;
    img.pixels.assign(size_t(img.width) * img.height, 0);
    for (u32 y = 0; y < img.height; ++y) {
        const u8 filter = raw[size_t(y) * (img.width + 1)];
        const u8* in = &raw[size_t(y) * (img.width + 1) + 1];
        u8* out = &img.pixels[size_t(y) * img.width];
        const u8* up = y ? &img.pixels[size_t(y - 1) * img.width] : nullptr;
        for (u32 x = 0; x < img.width; ++x) {
            // Left, upper and upper-left neighbours, taken from already restored pixels and
            // counted as 0 outside the image. One byte per pixel makes the left neighbour simply
            // the previous byte.
            const int a = x ? out[x - 1] : 0, b = up ? up[x] : 0, c = (x && up) ? up[x - 1] : 0;
            int v = in[x];
            switch (filter) {
            case 0: break;
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: {
                // Picks the neighbour closest to a + b - c, with ties going to a, then b. For
                // a=10, b=20, c=12 the estimate is 18, the distances are 8, 2 and 6, and b is
                // added.
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
                v += (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                break;
            }
            default: return img;
            }
            // The sum wraps modulo 256, as the filters require: 250 + 10 is stored as 4.
            out[x] = static_cast<u8>(v);
        }
    }
    img.ok = true;
    return img;
}
