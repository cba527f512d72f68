#include "Inet/InetCoalescedSend.h"

#include <cstring>

InetCoalescedSendResult InetSendCoalesced(const Iovec* pieces, int count, PixInetStreamSender* sender)
{
    InetCoalescedSendResult result;
    u8 buffer[InetCoalesceBufferSize];
    int i = 0;
    while (i < count) {
        const void* data;
        u32 length;
        int next;
        if (count - i > 1 && pieces[i].length <= InetCoalesceBufferSize) {
            length = 0;
            next = i;
            while (next < count && pieces[next].length <= InetCoalesceBufferSize - length) {
                if (pieces[next].length != 0)
                    std::memcpy(buffer + length, pieces[next].data, pieces[next].length);
                length += pieces[next].length;
                ++next;
            }
            data = buffer;
        } else {
            data = pieces[i].data;
            length = pieces[i].length;
            next = i + 1;
        }
        const s64 sent = sender->sendBytes(data, length);
        if (sent < 0) {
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
