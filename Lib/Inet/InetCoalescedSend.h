// Sending a list of pieces on a stream with few packets: runs of small pieces are copied into
// one 1,460-byte buffer and sent together.
#pragma once

#include "Os/OsIovec.h"
#include "Zamta/ZamtaBase.h"

constexpr u32 InetCoalesceBufferSize = 1460;

// One send on a stream: the bytes taken, or a negative value on failure.
class PixInetStreamSender
{
public:
    virtual s64 sendBytes(const void* data, u32 length) = 0;

protected:
    ~PixInetStreamSender() = default;
};

struct InetCoalescedSendResult
{
    // Bytes sent in total.
    s64 total = 0;
    // Pieces that were left when a send failed; -1 when none failed.
    int piecesLeftAtFailure = -1;
};

// Sends the pieces in order. With more than one piece left, consecutive pieces go into the
// buffer as long as each next one fits in the room left, and the buffer goes out with one send;
// a first piece that does not fit, or the last piece, goes alone. Stops after a send that takes
// fewer bytes than it was given, or after a failed send.
ZAMTA_KERNEL_API InetCoalescedSendResult InetSendCoalesced(const Iovec* pieces, int count, PixInetStreamSender* sender);
