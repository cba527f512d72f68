// Service tickets: short Base64 texts that carry a user's object id, address, account status and
// name, stamped with the time of issue and sealed with a keyed MD5 under a shared key.
//
// Record (all integers big-endian): address u32, doid u64, secure u8, account status u8, two
// ticket words u32, issue time u64 (ms), name length n (u8), n UTF-16 units, 16-byte code over
// everything before it. A record is 47 + 2n bytes; tickets are valid for six hours.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// Longest name a ticket can carry and still be validated.
constexpr int CluKeyManMaxNameLength = 104;
// Bytes of a ticket record without its name.
constexpr int CluKeyManMinTicketBytes = 47;
// Bytes of a key slot.
constexpr int CluKeyManMaxKeyLength = 64;
// Milliseconds a ticket stays valid after its issue time.
constexpr u64 CluKeyManTicketLifetimeMs = 21600000;

// Characters (terminator included) of the ticket text for a name of nameLength characters.
constexpr int CluKeyManTicketTextSize(int nameLength)
{
    return 4 * ((CluKeyManMinTicketBytes + 2 * nameLength + 2) / 3) + 1;
}

// Told before a ticket is made and before a ticket is checked with either key.
class PixCluKeyManTicketHook
{
public:
    virtual void onTicketHook(int a, int b, int c) = 0;

protected:
    ~PixCluKeyManTicketHook() = default;
};

// The ticket face. Every output pointer of the validating operations may be null; a null name
// buffer skips the name. Failures answer 1 and one of the constant failure texts.
class PixCluKeyMan
{
public:
    // Key bytes, 0 to 64 of them (an empty key is valid). A longer key is refused and leaves the
    // slot as it was.
    virtual void setPrimaryKey(const u8* key, int length) = 0;
    virtual void setSecondaryKey(const u8* key, int length) = 0;
    // Makes a ticket with the primary key into out (outSize characters). A name over
    // CluKeyManMaxNameLength characters or an output smaller than CluKeyManTicketTextSize is
    // refused: out is left empty.
    virtual void generateTicket(u32 inetAddr, u64 doid, const WChar* name, u8 secure, u8 accountStatus,
                                const u32* ticketWords, WChar* out, int outSize) = 0;
    // 0 when the primary or else the secondary key accepts the ticket, 1 when neither does (the
    // error text is then the second attempt's).
    virtual int validateTicketWithEitherKey(const WChar* ticket, u64* doid, WChar* name, int nameCapacity,
                                            bool* secure, int* accountStatus, u32* ticketWords,
                                            const WChar** errorText, u32* inetAddr = nullptr) = 0;
    // keyIndex 0 is the primary key, 1 the secondary; 0 valid, 1 invalid. The outputs are written
    // only for a valid ticket (the error text only for an invalid one). inetAddr receives the
    // address the ticket was issued for.
    virtual int validateTicket(int keyIndex, const WChar* ticket, u64* doid, WChar* name, int nameCapacity,
                               bool* secure, int* accountStatus, u32* ticketWords, const WChar** errorText,
                               u32* inetAddr = nullptr) = 0;

protected:
    ~PixCluKeyMan() = default;
};
