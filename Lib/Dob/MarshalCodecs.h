// The bit stream of the marshallers and the format-string records, and the ten field codecs that
// move one record field to or from it. Bits go least significant first: a value of width w is
// written from its lowest bit upwards, starting at the stream's bit offset.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class Triple;

enum MarshalOperation
{
    MarshalOperationMarshal = 0,
    MarshalOperationDemarshal = 1,
    MarshalOperationSanitize = 2,
    MarshalOperationSize = 3
};

// Codec results.
constexpr int MarshalOk = 0;
constexpr int MarshalAbsent = 1;  // a vector without its presence flag (kept inside the codecs)
constexpr int MarshalInvalid = 2;
constexpr int MarshalEndOfBuffer = 3;

struct MarshalBitStream
{
    u8* start;
    u8* cursor;
    u32 bitOffset;
    u32 size;

    // 8 x (cursor - start) + bit offset; and the bytes touched.
    u32 bitsUsed() const { return 8u * static_cast<u32>(cursor - start) + bitOffset; }
    u32 bytesUsed() const { return static_cast<u32>(cursor - start) + (bitOffset != 0 ? 1u : 0u); }
};

// Significant bits of n: 0 for 0, 1 for 1, 2 for 2 and 3, ... 32 at most.
ZAMTA_NETCLIENT_API u32 MarshalWidth(u32 n);
// A value above 2^width - 1 is saturated. MarshalEndOfBuffer when the buffer ends first (bits
// already placed stay).
ZAMTA_NETCLIENT_API int MarshalWriteBits(MarshalBitStream* s, u32 value, u32 width);
ZAMTA_NETCLIENT_API int MarshalReadBits(MarshalBitStream* s, u32 width, u32* value);

// The cursor rounded up to the alignment, counted from base.
ZAMTA_NETCLIENT_API u8* MarshalAlign(u8* base, u8* cursor, u32 alignment);
// The base that record cursors count from when only a layout is wanted (no record).
ZAMTA_NETCLIENT_API u8* MarshalLayoutBase();

// A parameter as a 32-bit integer: truncated towards zero (NaN: 0; beyond the 64-bit range: its
// bound), then its low 32 bits.
ZAMTA_NETCLIENT_API s32 MarshalTruncateToInt32(double value);

// Record size and alignment of a kind letter (B u D f s L N O P Q); 0 for other letters. The size
// of s is 2 x its maximum length.
ZAMTA_NETCLIENT_API u32 MarshalKindAlignment(WChar kind);
ZAMTA_NETCLIENT_API bool MarshalKindKnown(WChar kind);

// Runs the codec of the kind on the field at *cursor (already aligned), advancing *cursor past it.
// params: u (minimum, maximum), f (minimum, maximum, step), s (maximum length). base is the record's
// base (the vector kinds align their members from it); origin is used by P and Q.
ZAMTA_NETCLIENT_API int MarshalRunCodec(WChar kind, MarshalBitStream* s, u8** cursor, u8* base, int operation,
                                        const double* params, const Triple& origin);
// The ranged double with an offset (0 except inside the position kinds).
ZAMTA_NETCLIENT_API int MarshalCodecDouble(MarshalBitStream* s, u8** cursor, int operation, double minimum,
                                           double maximum, double step, double offset);
