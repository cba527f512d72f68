// Sending a list of pieces on a stream with few packets: runs of small pieces are copied into
// one 1,460-byte buffer and sent together.
#pragma once

#include "Os/OsIovec.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr u32 InetCoalesceBufferSize = 1460;
constexpr int InetGatherPieces = 64;

// One send on a stream: the bytes taken, or a negative value on failure.
class PixInetStreamSender
{
public:
    virtual s64 sendBytes(const void* data, u32 length) = 0;
    // One send gathered from count pieces (2 to InetGatherPieces).
    virtual s64 sendPieces(const Iovec* pieces, int count) = 0;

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
// a first piece that does not fit goes out with the pieces after it that do not fit either, in
// one gathered send without copying (alone when the next one fits); the last piece goes alone.
// Stops after a send that takes fewer bytes than it was given, or after a failed send.
ZAMTA_KERNEL_API InetCoalescedSendResult InetSendCoalesced(const Iovec* pieces, int count, PixInetStreamSender* sender);
