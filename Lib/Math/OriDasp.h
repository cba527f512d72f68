// Packed orientation records: smallest-three quaternions. The largest of |x|, |y|, |z| is dropped
// (made non-negative by negating all four components) and rebuilt on arrival; w and the two other
// components travel as fixed-point numbers over [-1, 1], big-endian, most significant bit first.
//
//   OriDaspCoarse     4 bytes: rejectedAxis 2 bits, w 10, xy 10, yz 10
//   OriDaspFine       6 bytes: rejectedAxis 2 bits, w 16, xy 15, yz 15
//   OriAnimationDasp  9 bytes: rejectedAxis 2 bits, w 24, xy 23, yz 23
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;

// rejectedAxis: 0, 1 or 2 for x, y, z. xy: x when rejectedAxis is 1 or 2, else y.
// yz: z when rejectedAxis is 0 or 1, else y.
struct OriDaspCoarse
{
    u32 rejectedAxis;
    float w;
    float xy;
    float yz;

    // Text form to a new marshalled buffer in *out: the characters consumed, or 0 (logged).
    ZAMTA_KERNEL_API static unsigned daspPrettyParse(PoTbuf** out, const char* text, unsigned length);
};

struct OriDaspFine
{
    u32 rejectedAxis;
    float w;
    float xy;
    float yz;

    // Text form to a new marshalled buffer in *out: the characters consumed, or 0 (logged).
    ZAMTA_KERNEL_API static unsigned daspPrettyParse(PoTbuf** out, const char* text, unsigned length);
};

struct OriAnimationDasp
{
    u32 rejectedAxis;
    float w;
    float xy;
    float yz;

    // Text form to a new marshalled buffer in *out: the characters consumed, or 0 (logged).
    ZAMTA_KERNEL_API static unsigned daspPrettyParse(PoTbuf** out, const char* text, unsigned length);
};

constexpr u32 OriDaspCoarseSize = 4;
constexpr u32 OriDaspFineSize = 6;
constexpr u32 OriAnimationDaspSize = 9;

// Grid rounding over [-1, 1] to the values that survive packing unchanged.
ZAMTA_KERNEL_API double RoundOriDaspCoarseW(double v);
ZAMTA_KERNEL_API double RoundOriDaspCoarseXyz(double v);
ZAMTA_KERNEL_API double RoundOriDaspFineW(double v);
ZAMTA_KERNEL_API double RoundOriDaspFineXyz(double v);

// The codec functions (marshal, demarshal, text form, sink adaptors) are generated from the schema of
// the records module: MathRecords/OriDaspRecords.h.
