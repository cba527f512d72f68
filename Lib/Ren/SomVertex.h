// The twenty-four vertex layouts of model files: position with any subset of weight, normal and
// colour, and zero, one or two texture-coordinate sets. Each name spells its components in memory
// order (P position, w weight, n normal, c colour, t one texture set, tt two); Format is the
// layout's vertex format code.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Every member of these layouts is four bytes wide, so there is no padding and the size is the
// plain sum of the members: 12 bytes here.
struct SomVertexP
{
    // Format is a sum of bits: 1 for position, 2 for weight, 8 for normal, 16 for colour, 32 for
    // the first texture set and 64 for the second. No layout here uses 4. Being static, it takes
    // no room in the vertex.
    static constexpr u32 Format = 1;
    float x, y, z;
};

// The weight sits at byte 12 and pushes whatever follows it four bytes further on.
struct SomVertexPw
{
    static constexpr u32 Format = 3;
    float x, y, z;
    float weight;
};

struct SomVertexPn
{
    // 1 + 8, position and normal.
    static constexpr u32 Format = 9;
    float x, y, z;
    float nx, ny, nz;
};

struct SomVertexPwn
{
    static constexpr u32 Format = 11;
    float x, y, z;
    float weight;
    float nx, ny, nz;
};

// 16 bytes, the same as SomVertexPw, so the size alone cannot tell the layouts apart; Format can.
struct SomVertexPc
{
    static constexpr u32 Format = 17;
    float x, y, z;
    u32 color;
};

struct SomVertexPwc
{
    static constexpr u32 Format = 19;
    float x, y, z;
    float weight;
    u32 color;
};

struct SomVertexPnc
{
    static constexpr u32 Format = 25;
    float x, y, z;
    float nx, ny, nz;
    u32 color;
};

struct SomVertexPwnc
{
    // 1 + 2 + 8 + 16, all the components that come before texture coordinates.
    static constexpr u32 Format = 27;
    float x, y, z;
    float weight;
    float nx, ny, nz;
    u32 color;
};

// The texture set comes last, directly after whichever optional components are present: at byte 12
// here, but at byte 32 in SomVertexPwnct.
struct SomVertexPt
{
    static constexpr u32 Format = 33;
    float x, y, z;
    float u0, v0;
};

struct SomVertexPwt
{
    static constexpr u32 Format = 35;
    float x, y, z;
    float weight;
    float u0, v0;
};

struct SomVertexPnt
{
    static constexpr u32 Format = 41;
    float x, y, z;
    float nx, ny, nz;
    float u0, v0;
};

struct SomVertexPwnt
{
    static constexpr u32 Format = 43;
    float x, y, z;
    float weight;
    float nx, ny, nz;
    float u0, v0;
};

struct SomVertexPct
{
    static constexpr u32 Format = 49;
    float x, y, z;
    u32 color;
    float u0, v0;
};

struct SomVertexPwct
{
    static constexpr u32 Format = 51;
    float x, y, z;
    float weight;
    u32 color;
    float u0, v0;
};

struct SomVertexPnct
{
    static constexpr u32 Format = 57;
    float x, y, z;
    float nx, ny, nz;
    u32 color;
    float u0, v0;
};

struct SomVertexPwnct
{
    static constexpr u32 Format = 59;
    float x, y, z;
    float weight;
    float nx, ny, nz;
    u32 color;
    float u0, v0;
};

struct SomVertexPtt
{
    // Two sets raise both texture bits, 1 + 32 + 64. The 64 never appears without the 32.
    static constexpr u32 Format = 97;
    float x, y, z;
    float u0, v0;
    float u1, v1;
};

struct SomVertexPwtt
{
    static constexpr u32 Format = 99;
    float x, y, z;
    float weight;
    float u0, v0;
    float u1, v1;
};

struct SomVertexPntt
{
    static constexpr u32 Format = 105;
    float x, y, z;
    float nx, ny, nz;
    float u0, v0;
    float u1, v1;
};

struct SomVertexPwntt
{
    static constexpr u32 Format = 107;
    float x, y, z;
    float weight;
    float nx, ny, nz;
    float u0, v0;
    float u1, v1;
};

struct SomVertexPctt
{
    static constexpr u32 Format = 113;
    float x, y, z;
    u32 color;
    float u0, v0;
    float u1, v1;
};

struct SomVertexPwctt
{
    static constexpr u32 Format = 115;
    float x, y, z;
    float weight;
    u32 color;
    float u0, v0;
    float u1, v1;
};

struct SomVertexPnctt
{
    static constexpr u32 Format = 121;
    float x, y, z;
    float nx, ny, nz;
    u32 color;
    float u0, v0;
    float u1, v1;
};

// The largest layout, 48 bytes: weight at 12, normal at 16, colour at 28, and the texture sets at
// 32 and 40. Reordering members here or in any other layout changes these offsets without changing
// Format.
struct SomVertexPwnctt
{
    static constexpr u32 Format = 123;
    float x, y, z;
    float weight;
    float nx, ny, nz;
    u32 color;
    float u0, v0;
    float u1, v1;
};

// Every model layout, for code that handles them all alike.
#define SOM_VERTEX_LAYOUTS(X) \
    X(SomVertexP) \
    X(SomVertexPw) \
    X(SomVertexPn) \
    X(SomVertexPwn) \
    X(SomVertexPc) \
    X(SomVertexPwc) \
    X(SomVertexPnc) \
    X(SomVertexPwnc) \
    X(SomVertexPt) \
    X(SomVertexPwt) \
    X(SomVertexPnt) \
    X(SomVertexPwnt) \
    X(SomVertexPct) \
    X(SomVertexPwct) \
    X(SomVertexPnct) \
    X(SomVertexPwnct) \
    X(SomVertexPtt) \
    X(SomVertexPwtt) \
    X(SomVertexPntt) \
    X(SomVertexPwntt) \
    X(SomVertexPctt) \
    X(SomVertexPwctt) \
    X(SomVertexPnctt) \
    X(SomVertexPwnctt)
