// A bit cursor over a caller's buffer with typed marshal and demarshal calls, for messages coded
// field by field. Owns no memory. Results: 0; 1 the codec rejected the data; 2 the buffer is
// exhausted, or a marshal call on a reader; demarshalOpaque answers 3 when too few bits remain.
#pragma once

#include "Dob/MarshalCodecs.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_NETCLIENT_API MarshalHelper
{
public:
    struct Reader
    {};

    // A writer, and a reader.
    MarshalHelper(void* buffer, u32 size);
    MarshalHelper(const void* buffer, u32 size, Reader);

    int marshalBool(bool value);
    int demarshalBool(bool* value);
    int marshalUint32(u32 value, u32 minimum, u32 maximum);
    int demarshalUint32(u32* value, u32 minimum, u32 maximum);
    int marshalUint64(u64 value);
    int demarshalUint64(u64* value);
    int marshalDouble(double value, double minimum, double maximum, double step);
    int demarshalDouble(double* value, double minimum, double maximum, double step);
    // A run of raw bits, in stream order from bit 0 of the first byte.
    int marshalOpaque(const void* bytes, u32 bits);
    int demarshalOpaque(void* bytes, u32 bits);

    u32 bitsUsed() const { return stream_.bitsUsed(); }
    u32 bytesUsed() const { return stream_.bytesUsed(); }
    bool isReader() const { return reader_ != 0; }
    MarshalBitStream* stream() { return &stream_; }

private:
    int run(WChar kind, void* field, int operation, const double* params);
    u32 remainingBits() const;

    MarshalBitStream stream_;
    int reader_;
};
