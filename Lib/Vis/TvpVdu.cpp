/*
 * Builds, signs and checks vis datagrams, and does the arithmetic of their sequence numbers. A vdu
 * comes from a block pool through NewTvpVdu, takes items through addItem while room allows, and is
 * turned into one signed tbuf by write, which gives up the items' holds. Acknowledgement datagrams
 * use the same signature routines, applied to the record behind a three-byte prefix. Nothing is
 * shared between vdus but the pool, and write is meant to be called once per vdu.
 */
#include "Vis/TvpVdu.h"

#include "Auth/KeyedMd5.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tvp/TvpDasp.h"
#include "Vis/VisBlockPool.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstring>

static LogFacilityHandle sLog(u"Vis");

namespace {

using ULL = unsigned long long;

constexpr u32 SeqWidth = TvpVduSeqHighest - TvpVduSeqLowest + 1;  // 65280
// Header bytes, signature bytes and one item header.
constexpr int ItemOverhead = 4 + KeyedMd5HashLength + 3;

void Mac(const u8* data, u32 length, const u8* key, int keyLength, u8 out[KeyedMd5HashLength])
{
    KeyedMd5 mac;
    // A null key forces length 0, so the caller's keyLength is not used with a null pointer.
    mac.setKey(key, key != nullptr ? keyLength : 0);
    mac.addData(data, static_cast<int>(length));
    mac.finalizeHashAndResetData(out);
}

}  // namespace

TvpVdu::TvpVdu(u32 capacity) : capacity_(capacity) {}

void TvpVduDelete::operator()(TvpVdu* vdu) const
{
    // The block belongs to the pool and was filled by placement new, so the destructor is called
    // by hand before the block goes back.
    vdu->~TvpVdu();
    VisBlockPool<TvpVduPoolName>::instance().give(vdu);
}

TvpVduPtr NewTvpVdu(u32 capacity)
{
    VisBlockPool<TvpVduPoolName>& pool = VisBlockPool<TvpVduPoolName>::instance();
    if (!pool.fits(sizeof(TvpVdu)))
        throw std::bad_alloc();
    return TvpVduPtr(new (pool.take()) TvpVdu(capacity));
}

TvpVdu::~TvpVdu()
{
    // Items that write has handled have holdsData cleared, so only a vdu dropped before write
    // releases anything here.
    for (int i = 0; i < count_; ++i)
        if (items_[i].holdsData && items_[i].data != nullptr)
            items_[i].data->release(TBUF_HERE);
}

int TvpVdu::room() const
{
    if (count_ >= TvpVduMaxItems)
        return 0;
    // For an empty vdu of 278 bytes this is 278 - 0 - 23 = 255, the longest item a length byte can
    // frame. The subtraction is signed, so a small capacity gives 0 and does not wrap.
    const s64 left = static_cast<s64>(capacity_) - payload_ - ItemOverhead;
    return left > 0 ? static_cast<int>(left) : 0;
}

bool TvpVdu::addItem(const TvpVduItem& item)
{
    const int left = room();
    // The length byte frames at most 255 data bytes.
    if (item.length > 255 || static_cast<s64>(item.length) > left || count_ >= TvpVduMaxItems) {
        if (item.doid != 0)
            ZLOG(sLog, 3, u"TvpVdu( doid %llu, code %d, length %d): doesn't fit because only %d bytes available!\n",
                 static_cast<ULL>(item.doid), item.daspCode, static_cast<int>(item.length), left);
        else
            ZLOG(sLog, 3, u"TvpVdu(tvpDoid %d, length %d): doesn't fit because only %d bytes available!\n",
                 static_cast<int>(item.itemWord & TvpItemWordDoidMask), static_cast<int>(item.length), left);
        return false;
    }
    // From here on the slot carries the caller's hold; on the failure path above, nothing was
    // copied.
    TvpVduItem& slot = items_[count_++];
    slot = item;
    if (slot.kind == TvpItemDanim)
        slot.itemWord = static_cast<u16>(slot.itemWord | TvpItemWordDanimBit);
    // The three bytes are the item word and the length byte, which write puts before the record.
    payload_ += item.length + 3;
    return true;
}

PoTbuf* TvpVdu::write(u16 sequence, double sendTime, const u8* key, int keyLength)
{
    const u32 size = payload_ + TvpVduOverhead;
    PiTbufBlock* block = NewTbufBlockAnySize(size, TBUF_HERE);
    u8* start = block->rwData();
    u8* p = start;
    const u16 timeWord = static_cast<u16>(static_cast<u64>(sendTime / 1200.0));
    *p++ = static_cast<u8>(sequence >> 8);
    *p++ = static_cast<u8>(sequence);
    *p++ = static_cast<u8>(timeWord >> 8);
    *p++ = static_cast<u8>(timeWord);
    for (int i = 0; i < count_; ++i) {
        TvpVduItem& it = items_[i];
        *p++ = static_cast<u8>(it.itemWord >> 8);
        *p++ = static_cast<u8>(it.itemWord);
        *p++ = static_cast<u8>(it.length);
        if (it.length > 0 && it.data != nullptr)
            std::memcpy(p, it.data->roData(), it.length);
        p += it.length;
        // The bytes are copied, so the hold can go at once. Clearing both fields keeps the
        // destructor from releasing the block a second time.
        if (it.holdsData && it.data != nullptr)
            it.data->release(TBUF_HERE);
        it.holdsData = false;
        it.data = nullptr;
    }
    // Four header bytes and payload_ are written by now, so of payload_ + 20 exactly the 16
    // signature bytes are left.
    const int available = static_cast<int>(size - (p - start));
    if (setSignature(start, &p, available, key, keyLength) != 0) {
        block->release(TBUF_HERE);
        return nullptr;
    }
    block->setLength(static_cast<u32>(p - start));
    PoTbuf* tbuf = NewTbuf();
    tbuf->addTail(block);
    return tbuf;
}

int TvpVdu::setSignature(const u8* start, u8** writePosition, int bytesAvailable, const u8* key, int keyLength)
{
    if (bytesAvailable < KeyedMd5HashLength) {
        ZLOG(sLog, 2, u"TvpVdu::setSignature: failing, bytes available smaller than KeyedMd5HashLength\n");
        return 1;
    }
    Mac(start, static_cast<u32>(*writePosition - start), key, keyLength, *writePosition);
    *writePosition += KeyedMd5HashLength;
    return 0;
}

int TvpVdu::verifySignature(const u8* data, int length, const u8* key, int keyLength)
{
    KeyedMd5 keyed;
    keyed.setKey(key, key != nullptr ? keyLength : 0);
    return verifySignature(data, length, &keyed);
}

int TvpVdu::verifySignature(const u8* data, int length, KeyedMd5* keyed)
{
    if (length < KeyedMd5HashLength) {
        ZLOG(sLog, 3, u"TvpVdu::verifySignature: failing, message smaller than KeyedMd5HashLength\n");
        return 1;
    }
    u8 code[KeyedMd5HashLength];
    keyed->resetData();
    keyed->addData(data, length - KeyedMd5HashLength);
    keyed->finalizeHashAndResetData(code);
    const bool same = SecretBytesEqual(code, data + length - KeyedMd5HashLength, KeyedMd5HashLength);
    // The buffer holds the right signature of these bytes even when the comparison failed, so it
    // is wiped on both paths.
    SecretWipe(code, sizeof code);
    if (!same) {
        ZLOG(sLog, 3, u"TvpVdu::verifySignature: failing, hashes don't match\n");
        return 1;
    }
    return 0;
}

int TvpSeqCompare(u32 n, u32 r)
{
    if (n == r)
        return 0;
    // Lifts n one turn of the ring so that it lies at or after r. With n = 300 and r = 65500 it
    // becomes 65580, 80 places on and less than half of 65280, so the result is -1: 300 was sent
    // later.
    if (n < r)
        n += SeqWidth;
    return n < r + SeqWidth / 2 ? -1 : 1;
}

u32 TvpSeqAdvance(u32 s, u32 count)
{
    // Counting from 256 makes the wrap a plain remainder: 65535 plus 1 gives 65280 % 65280 = 0, so
    // 256. s must not be below 256.
    const u32 offset = (s - TvpVduSeqLowest + count) % SeqWidth;
    return TvpVduSeqLowest + offset;
}

u64 TvpSeqWidener::widen(u16 s)
{
    // The top two bits give the quarter of the range. From the start, 40000 widens to 105536,
    // 65535 to 131071 and then 256 to 131328. A late 65535 after that still gives 131071, because
    // wrap stays set until the third quarter is reached.
    const u32 top = s >> 14;
    if (wrap && top == 2)
        wrap = false;
    else if (!wrap && top == 0) {
        ++epoch;
        wrap = true;
    }
    if (wrap && top == 3)
        return s + 65536ull * (epoch - 1);
    return s + 65536ull * epoch;
}

u32 TvpWriteAckDatagram(const TvpVduAck& ack, u8* out, u32 room, const u8* key, int keyLength)
{
    if (room < TvpAckPrefixLength + KeyedMd5HashLength)
        return 0;
    out[0] = '/';
    out[1] = 'v';
    out[2] = '?';
    const unsigned m =
        TvpVduAckMarshal(ack, out + TvpAckPrefixLength, room - TvpAckPrefixLength - KeyedMd5HashLength);
    if (m == 0)
        return 0;
    u8* record = out + TvpAckPrefixLength;
    // setSignature writes at p and moves it on, so p - out is the whole length, prefix included.
    u8* p = record + m;
    if (TvpVdu::setSignature(record, &p, KeyedMd5HashLength, key, keyLength) != 0)
        return 0;
    return static_cast<u32>(p - out);
}

Result TvpReadAckDatagram(const u8* data, u32 length, const u8* key, int keyLength, TvpVduAck* out)
{
    if (length < TvpAckPrefixLength + KeyedMd5HashLength || data[0] != '/' || data[1] != 'v' || data[2] != '?')
        return Error;
    const u8* record = data + TvpAckPrefixLength;
    // The record's length follows from the datagram's, so a decode that uses fewer bytes is
    // refused below.
    const u32 m = length - TvpAckPrefixLength - KeyedMd5HashLength;
    unsigned consumed = 0;
    // out may be filled although the signature then fails, so callers go by the result before
    // reading it.
    if (TvpVduAckDemarshal(record, m, out, &consumed) != Ok || consumed != m)
        return Error;
    if (TvpVdu::verifySignature(record, static_cast<int>(m + KeyedMd5HashLength), key, keyLength) != 0)
        return Error;
    return Ok;
}
