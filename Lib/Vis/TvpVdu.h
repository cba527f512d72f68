// The vis datagram (vdu): a 16-bit sequence number, a send-time word, up to 100 items (an item
// word naming the object's tvpDoid with its parity and kind, a length byte and the record) and a
// 16-byte keyed MD5 over all of it. Also the sequence arithmetic of the 256 to 65535 range, the
// client's widening of received numbers, and the acknowledgement datagram ("/v?", a TvpVduAck
// record and its signature).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

#include <memory>

class KeyedMd5;
class PiTbufBlock;
class PoTbuf;
struct TvpVduAck;

constexpr int KeyedMd5HashLength = 16;
constexpr int TvpVduMaxItems = 100;
constexpr u32 TvpVduSeqLowest = 256;
constexpr u32 TvpVduSeqHighest = 65535;
// Header (sequence and send time) plus signature.
constexpr u32 TvpVduOverhead = 20;
// The largest vdu a client takes.
constexpr u32 TvpVduMaxDatagram = 1420;
// Control tvpDoids.
constexpr int TvpDoidConnection = 0;
constexpr int TvpDoidTableAssign = 1;
constexpr int TvpDoidDigest = 2;
constexpr int TvpDoidInvisible = 3;
// Item kinds.
constexpr int TvpItemDasp = 1;
constexpr int TvpItemDanim = 3;
constexpr u16 TvpItemWordDanimBit = 0x8000;
constexpr u16 TvpItemWordParityBit = 0x4000;
constexpr u16 TvpItemWordDoidMask = 0x3FFF;

// One item slot of a vdu under construction.
struct TvpVduItem
{
    double enqueueTime = 0;
    // 0 for control items.
    u64 doid = 0;
    u32 daspVersion = 0;
    float priority = 0;
    int kind = TvpItemDasp;
    // tvpDoid with its parity bit; the kind bit is set when the item is added.
    u16 itemWord = 0;
    s32 daspCode = -1;
    u32 stateVersion = 0;
    // The record; the vdu takes over one hold when holdsData is set.
    PiTbufBlock* data = nullptr;
    u32 length = 0;
    bool holdsData = false;
};

class TvpVdu
{
public:
    // capacity: bytes of the whole datagram.
    explicit TvpVdu(u32 capacity);
    ~TvpVdu();
    TvpVdu(const TvpVdu&) = delete;
    TvpVdu& operator=(const TvpVdu&) = delete;

    // Data bytes one more item may have: 0 when 100 items are held.
    int room() const;
    // False (logged) when the item does not fit; the caller then keeps its hold.
    bool addItem(const TvpVduItem& item);
    int itemCount() const { return count_; }
    u32 payload() const { return payload_; }
    const TvpVduItem& item(int i) const { return items_[i]; }

    // The signed datagram (its items' holds are released), or null when it cannot be signed.
    PoTbuf* write(u16 sequence, double sendTime, const u8* key, int keyLength);

    // Appends the keyed MD5 of [start, *writePosition) at *writePosition and moves it on: 0, or 1
    // (logged) when fewer than 16 bytes are available. A null key or length 0 is the empty key.
    static int setSignature(const u8* start, u8** writePosition, int bytesAvailable, const u8* key, int keyLength);
    // 0 when the last 16 bytes are the keyed MD5 of the bytes before them; 1 (logged) otherwise.
    static int verifySignature(const u8* data, int length, const u8* key, int keyLength);
    // The same with a code already keyed (its key's pads hashed once).
    static int verifySignature(const u8* data, int length, KeyedMd5* keyed);

    u32 laterAcks = 0;

private:
    u32 capacity_;
    u32 payload_ = 0;
    int count_ = 0;
    TvpVduItem items_[TvpVduMaxItems];
};

// Vdus under construction come from one process-wide pool of fixed-size blocks.
struct TvpVduPoolName
{
    static constexpr const char16_t* Pool = u"TvpVduPool";
    static constexpr const char16_t* Block = u"TvpVdu";
};
struct TvpVduDelete
{
    void operator()(TvpVdu* vdu) const;
};
using TvpVduPtr = std::unique_ptr<TvpVdu, TvpVduDelete>;
// A vdu of capacity bytes from the pool.
TvpVduPtr NewTvpVdu(u32 capacity);

// 0 when equal; -1 when n lies in the half of the ring that follows r (n was sent after r), 1 in
// the other half; in the wrapping range 256 to 65535.
int TvpSeqCompare(u32 n, u32 r);
// The number count places after s, wrapping from 65535 to 256.
u32 TvpSeqAdvance(u32 s, u32 count);

// The client's widening of 16-bit sequence numbers to a running count.
struct TvpSeqWidener
{
    u32 epoch = 1;
    bool wrap = true;
    void reset()
    {
        epoch = 1;
        wrap = true;
    }
    u64 widen(u16 s);
};

// Bytes of the acknowledgement datagram's prefix.
constexpr u32 TvpAckPrefixLength = 3;
// Writes "/v?", the record and the signature over the record into out (room bytes): the length,
// or 0 when it does not fit or cannot be signed.
u32 TvpWriteAckDatagram(const TvpVduAck& ack, u8* out, u32 room, const u8* key, int keyLength);
// Reads an acknowledgement datagram: Ok when it has the prefix, a record that decodes (its counts
// within their arrays) and a matching signature right after the record.
Result TvpReadAckDatagram(const u8* data, u32 length, const u8* key, int keyLength, TvpVduAck* out);
