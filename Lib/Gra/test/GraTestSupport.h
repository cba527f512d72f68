// Helpers of the raster tests: owned rasters, pixel access by bytes, and domains.
#pragma once

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Gra/Graster.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

struct GrasterDeleter
{
    void operator()(PoGraster* g) const
    {
        if (g != nullptr)
            g->deleteMe();
    }
};
using GrasterPtr = std::unique_ptr<PoGraster, GrasterDeleter>;

// The fill covers dataSize bytes, so row padding gets it too: 3 pixels of 2 bytes use 6 bytes of
// an 8-byte row. A refused size gives an empty pointer.
inline GrasterPtr MakeGraster(int w, int h, int format, u8 fill = 0)
{
    GrasterPtr g(NewGraster(w, h, format, StringIdNull));
    if (g)
        std::memset(g->desc().data, fill, static_cast<size_t>(g->desc().dataSize));
    return g;
}

// The bytes of pixel (x, y).
inline std::vector<u8> PixelBytes(const GrasterDesc& d, int x, int y)
{
    const u8* p = d.pixel(x, y);
    return std::vector<u8>(p, p + d.bytesPerPixel);
}

// Copying the bytes instead of casting the pointer keeps the read valid at whatever alignment the
// pixel has.
inline u32 Word32(const GrasterDesc& d, int x, int y)
{
    u32 v;
    std::memcpy(&v, d.pixel(x, y), 4);
    return v;
}

inline u16 Word16(const GrasterDesc& d, int x, int y)
{
    u16 v;
    std::memcpy(&v, d.pixel(x, y), 2);
    return v;
}

inline void SetWord32(GrasterDesc& d, int x, int y, u32 v) { std::memcpy(d.pixel(x, y), &v, 4); }
inline void SetWord16(GrasterDesc& d, int x, int y, u16 v) { std::memcpy(d.pixel(x, y), &v, 2); }

// Callers enter the domain with a DomainScope and finish it with EndTestDomain.
inline unsigned NewTestDomain()
{
    FidEnableFidsInThread();
    FidSystemScope system;
    return FidProcessManager()->newFid(0x100);
}

inline void EndTestDomain(unsigned id)
{
    FidSystemScope system;
    FidProcessManager()->terminateFid(id);
}

// Code runs in the domain for as long as this object lives; the token from the push has to reach
// the matching pop.
struct DomainScope
{
    explicit DomainScope(unsigned id) : token(FidPushEntry(id)) {}
    ~DomainScope() { FidPopEntry(token); }
    void* token;
};
