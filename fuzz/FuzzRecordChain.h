// The fuzz input as a chain split over two buffers, as a record reader receives it.
#pragma once

#include "AccCommon/WireText.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <cstdlib>
#include <cstring>
#include <vector>

inline PoTbufChain* FuzzRecordChain(const u8* data, size_t size)
{
    const size_t half = size / 2;
    u8* out;
    PoTbufChain* chain = MakeTbufChain(NewWireTbuf(half, &out, __FILE__, __LINE__));
    if (half)
        std::memcpy(out, data, half);
    PoTbuf* rest = NewWireTbuf(size - half, &out, __FILE__, __LINE__);
    if (size > half)
        std::memcpy(out, data + half, size - half);
    chain->append(rest);
    return chain;
}

// The buffer's bytes; the buffer is released.
inline std::vector<u8> FuzzTakeTbuf(PoTbuf* tbuf)
{
    std::vector<u8> bytes(tbuf->length());
    tbuf->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
    tbuf->deleteMe(__FILE__, __LINE__);
    return bytes;
}

// Writing what was read and reading it again must give the same bytes when written once more.
template <class Record, class Read, class Write>
void FuzzRecordRoundTrip(const u8* data, size_t size, Read read, Write write)
{
    if (size > 0x10000)
        return;
    PoTbufChain* chain = FuzzRecordChain(data, size);
    Record* record = read(chain);
    chain->deleteMe(__FILE__, __LINE__);
    if (!record)
        return;
    const std::vector<u8> once = FuzzTakeTbuf(write(record));
    delete record;
    chain = FuzzRecordChain(once.data(), once.size());
    Record* again = read(chain);
    chain->deleteMe(__FILE__, __LINE__);
    if (!again)
        std::abort();
    const std::vector<u8> twice = FuzzTakeTbuf(write(again));
    delete again;
    if (twice != once)
        std::abort();
}
