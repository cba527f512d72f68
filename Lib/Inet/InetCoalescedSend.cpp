/*
 * Walks the list from the front, choosing for each send between the copy buffer, a gathered send
 * and a plain send, and moves on only when the sender took all it was given.
 */
#include "Inet/InetCoalescedSend.h"

#include <cstring>

InetCoalescedSendResult InetSendCoalesced(const Iovec* pieces, int count, PixInetStreamSender* sender)
{
    InetCoalescedSendResult result;
    u8 buffer[InetCoalesceBufferSize];
    int i = 0;
    while (i < count) {
        u32 length = 0;
        int next = i;
        s64 sent;
        if (count - i > 1 && pieces[i].length <= InetCoalesceBufferSize) {
            // The filled length never exceeds the buffer size, so the subtraction cannot wrap.
            // Pieces of 100, 1360 and 1 bytes give one send of 1460 and one of 1.
            while (next < count && pieces[next].length <= InetCoalesceBufferSize - length) {
                if (pieces[next].length != 0)
                    std::memcpy(buffer + length, pieces[next].data, pieces[next].length);
                length += pieces[next].length;
                ++next;
            }
            sent = sender->sendBytes(buffer, length);
        } else if (count - i > 1 && pieces[i + 1].length > InetCoalesceBufferSize) {
            length = pieces[next++].length;
            while (next < count && next - i < InetGatherPieces && pieces[next].length > InetCoalesceBufferSize)
                length += pieces[next++].length;
            sent = sender->sendPieces(pieces + i, next - i);
        } else {
            length = pieces[next++].length;
            sent = sender->sendBytes(pieces[i].data, length);
        }
        if (sent < 0) {
            // Counts from the first piece of the failed send, including pieces already copied into
            // the buffer.
            result.piecesLeftAtFailure = count - i;
            return result;
        }
        result.total += sent;
        if (sent < static_cast<s64>(length))
            return result;
        i = next;
    }
    return result;
}
