/*
 * Turns a user's fields into a sealed ticket text and back. Generating packs the fields into a
 * byte record, appends a code computed with the primary key and encodes the whole as Base64;
 * validating decodes the text, checks its sizes, recomputes the code with the chosen slot's key,
 * and checks the age last. Caller outputs are filled only after every check has passed, so a
 * refused ticket yields nothing but an error text. Both directions share the byte order helpers,
 * the key slots and one clock reading in milliseconds. Keys must be set before tickets are made,
 * since a new manager works with empty keys.
 */
#include "CluKeyMan/PoxCluKeyMan.h"

#include "Auth/KeyedMd5.h"
#include "Auth/Md5.h"
#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstring>

static LogFacilityHandle sLog(u"CluKeyMan");

namespace {

// These literals live as long as the program, so the pointer stored through errorText stays valid
// after the call and is not to be freed.
const WChar* const kErrDecode = u"unable to Base64 decode ticket";
const WChar* const kErrShort = u"the ticket is smaller than the minimum length";
const WChar* const kErrLength = u"the ticket doesn't have the right number of bytes";
const WChar* const kErrName = u"the name ptr you passed in is too small to hold the name in the ticket";
const WChar* const kErrHash = u"hash doesn't match";
const WChar* const kErrExpired = u"the ticket is expired";

// Bytes of the generating and decoding areas.
constexpr int kGenerateArea = 260;
// Bounds the name together with CluKeyManMaxNameLength: 104 characters give 47 + 208 = 255 bytes,
// which fit, while 105 give 257, which do not. Change the two together.
constexpr int kDecodeArea = 256;
// Characters of a ticket shown in the log.
constexpr size_t kLoggedPrefix = 8;

// Stores the low bytes of v, most significant first, filling from the end; higher bits are
// dropped. The name unit 0x00E9 written in 2 bytes becomes 00 E9.
void PutBe(u8* p, u64 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        p[i] = static_cast<u8>(v & 0xFF);
        v >>= 8;
    }
}

// The inverse of PutBe for the same width. At most 8 bytes fit the result; with more, the leading
// ones would be shifted out.
u64 GetBe(const u8* p, int bytes)
{
    u64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Equality of two 16-byte codes in time independent of where they differ.
bool CodesEqual(const u8* a, const u8* b)
{
    // A bit once set in diff is never cleared, so one differing pair is enough to fail, and the
    // loop has no early exit whose timing would depend on the data.
    unsigned diff = 0;
    for (int i = 0; i < 16; ++i)
        diff |= static_cast<unsigned>(a[i] ^ b[i]);
    return diff == 0;
}

// The start of a ticket text, enough to tell tickets apart in a log, never the whole ticket.
void TicketPrefix(const WChar* ticket, WChar* out, size_t size)
{
    const size_t len = ticket ? WcslenU(ticket) : 0;
    // A short text is shown only by half, so that it never appears whole: 5 characters show 2,
    // while a full ticket shows 8. A null ticket shows just the dots.
    size_t keep = len < kLoggedPrefix ? len / 2 : kLoggedPrefix;
    // Leaves room for three dots and the terminator. The callers' 16 characters hold the longest
    // result, 8 + 4 = 12.
    if (keep + 4 > size)
        keep = size > 4 ? size - 4 : 0;
    size_t i = 0;
    for (; i < keep; ++i)
        out[i] = ticket[i];
    out[i++] = u'.';
    out[i++] = u'.';
    out[i++] = u'.';
    out[i] = 0;
}

// The lowest byte comes first: 0x0A01A8C0 reads 192.168.1.10. The longest result needs 16
// characters with its terminator.
void DottedAddress(u32 inetAddr, WChar* out, size_t size)
{
    SnprintfU(out, size, u"%u.%u.%u.%u", inetAddr & 0xFF, (inetAddr >> 8) & 0xFF, (inetAddr >> 16) & 0xFF,
              inetAddr >> 24);
}

// One key together with everything derived from it. All of it is renewed by set, so the code, the
// Base64 text and the fingerprint always belong to the same key.
struct KeySlot
{
    u8 key[CluKeyManMaxKeyLength];
    s32 length;
    WChar base64[128];
    s32 base64Length;
    KeyedMd5 mac;
    // First 32 bits of the key's MD5: names the key in the log without revealing it.
    u32 fingerprint;

    // Expects n from 0 to CluKeyManMaxKeyLength, which setKey checks beforehand; bytes may be null
    // when n is 0.
    void set(const u8* bytes, int n)
    {
        // Clears the tail too, so that a shorter key leaves nothing of a longer predecessor
        // behind.
        std::memset(key, 0, sizeof key);
        if (n > 0)
            std::memcpy(key, bytes, static_cast<size_t>(n));
        length = n;
        std::memset(base64, 0, sizeof base64);
        base64Length = 0;
        if (n > 0)
            base64Length = static_cast<s32>(Base64Encode(key, key + n, base64, base64 + ZAMTA_ARRAY_COUNT(base64)));
        mac.setKey(key, n);
        MD5_CTX md5;
        MD5Init(&md5);
        MD5Update(&md5, key, static_cast<unsigned>(n));
        u8 digest[16];
        MD5Final(digest, &md5);
        // Read big-endian so that %08x prints the digest's first four bytes in their own order.
        fingerprint = static_cast<u32>(GetBe(digest, 4));
    }

    void wipe()
    {
        SecretWipe(key, sizeof key);
        SecretWipe(base64, sizeof base64);
    }
};

// One object behind both faces. The ticket face has a protected destructor, so its pointer is only
// borrowed and ends with the management face.
class CluKeyMan final : public PoxCluKeyMan, public PixCluKeyMan
{
public:
    // The key slots have no initial values of their own; this call gives them the empty key before
    // any ticket work.
    CluKeyMan() { clearConfiguredState(); }
    ~CluKeyMan() override
    {
        primary_.wipe();
        secondary_.wipe();
    }

    // The clock is left alone, so one given through setTimeClock still stamps tickets after a
    // reboot.
    void clearConfiguredState() override
    {
        primary_.set(nullptr, 0);
        secondary_.set(nullptr, 0);
        hook_ = nullptr;
    }

    void setTicketHook(PixCluKeyManTicketHook* hook) override { hook_ = hook; }
    PixCluKeyMan* ticketInterface() override { return this; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }

    void setPrimaryKey(const u8* key, int length) override { setKey(primary_, u"setPrimaryKey", key, length); }
    void setSecondaryKey(const u8* key, int length) override { setKey(secondary_, u"setSecondaryKey", key, length); }

    void generateTicket(u32 inetAddr, u64 doid, const WChar* name, u8 secure, u8 accountStatus,
                        const u32* ticketWords, WChar* out, int outSize) override;
    int validateTicketWithEitherKey(const WChar* ticket, u64* doid, WChar* name, int nameCapacity, bool* secure,
                                    int* accountStatus, u32* ticketWords, const WChar** errorText,
                                    u32* inetAddr) override;
    int validateTicket(int keyIndex, const WChar* ticket, u64* doid, WChar* name, int nameCapacity, bool* secure,
                       int* accountStatus, u32* ticketWords, const WChar** errorText, u32* inetAddr) override;

private:
    void setKey(KeySlot& slot, const WChar* what, const u8* key, int length)
    {
        FidInnerScope domain(this);
        // Checked before the slot is touched, so a refused key leaves the old one working. A null
        // key is accepted with length 0 and sets the empty key.
        if (length < 0 || length > CluKeyManMaxKeyLength || (length > 0 && !key)) {
            ZLOG(sLog, 3, u"CluKeyMan::%s: refused a key of %d bytes\n", what, length);
            return;
        }
        slot.set(key, length);
    }

    u64 nowMs()
    {
        PiTimeClock* clock = clock_ ? clock_ : PlatformDefaultTimeClock();
        const double ms = clock->time() * 1000.0;
        // Written as a negated comparison so that a NaN from the clock also ends up as 0, not just
        // zero and negative times.
        if (!(ms > 0.0))
            return 0;
        // The literal rounds to 2^64 as a double. Converting that or anything larger to u64 would
        // be undefined, so the result stops at the highest value.
        if (ms >= 18446744073709551615.0)
            return ~u64{0};
        return static_cast<u64>(ms);
    }

    // Always answers 1, so each check in validateTicket can log, report and leave in one return
    // statement.
    int fail(const WChar* ticket, const WChar* text, const WChar** errorText)
    {
        WChar prefix[16];
        TicketPrefix(ticket, prefix, ZAMTA_ARRAY_COUNT(prefix));
        ZLOG(sLog, 3, u"CluKeyMan::validateTicket: error parsing ticket \"%s\", %s\n", prefix, text);
        if (errorText)
            *errorText = text;
        return 1;
    }

    KeySlot primary_;
    KeySlot secondary_;
    // The hook and the clock are borrowed: they are stored as given and never deleted here, so
    // they must outlive their use.
    PixCluKeyManTicketHook* hook_ = nullptr;
    PiTimeClock* clock_ = nullptr;
};

void CluKeyMan::generateTicket(u32 inetAddr, u64 doid, const WChar* name, u8 secure, u8 accountStatus,
                               const u32* ticketWords, WChar* out, int outSize)
{
    FidInnerScope domain(this);
    if (hook_)
        hook_->onTicketHook(0, 0, 0);
    if (!out || outSize <= 0)
        return;
    // Emptied before the checks, so that each refusal below leaves an empty string and not the
    // caller's old text.
    out[0] = 0;
    const size_t nameLength = name ? WcslenU(name) : 0;
    if (nameLength > static_cast<size_t>(CluKeyManMaxNameLength)) {
        ZLOG(sLog, 3, u"CluKeyMan::generateTicket: refused a name of %u characters (at most %d)\n",
             static_cast<unsigned>(nameLength), CluKeyManMaxNameLength);
        return;
    }
    const int n = static_cast<int>(nameLength);
    if (outSize < CluKeyManTicketTextSize(n)) {
        ZLOG(sLog, 3, u"CluKeyMan::generateTicket: output of %d characters is too small (%d needed)\n", outSize,
             CluKeyManTicketTextSize(n));
        return;
    }

    // Large enough because the name was limited above: at most 255 bytes are used. The limit also
    // lets the length fit the single byte at offset 30.
    u8 record[kGenerateArea];
    PutBe(record + 0, inetAddr, 4);
    PutBe(record + 4, doid, 8);
    record[12] = secure;
    record[13] = accountStatus;
    PutBe(record + 14, ticketWords ? ticketWords[0] : 0, 4);
    PutBe(record + 18, ticketWords ? ticketWords[1] : 0, 4);
    PutBe(record + 22, nowMs(), 8);
    record[30] = static_cast<u8>(n);
    for (int i = 0; i < n; ++i)
        PutBe(record + 31 + 2 * i, name[i], 2);
    // The code covers everything before itself, the name length included. For 3 characters body is
    // 37, the record 53 bytes and the text 72 characters plus terminator.
    const int body = 31 + 2 * n;
    primary_.mac.resetData();
    primary_.mac.addData(record, body);
    primary_.mac.finalizeHashAndResetData(record + body);
    const u8* end = record + body + 16;
    Base64Encode(record, end, out, out + outSize);

    WChar prefix[16];
    TicketPrefix(out, prefix, ZAMTA_ARRAY_COUNT(prefix));
    ZLOG(sLog, 4, u"CluKeyMan::generateTicket: Generated ticket \"%s\" using key %08x\n", prefix,
         primary_.fingerprint);
}

int CluKeyMan::validateTicketWithEitherKey(const WChar* ticket, u64* doid, WChar* name, int nameCapacity,
                                           bool* secure, int* accountStatus, u32* ticketWords,
                                           const WChar** errorText, u32* inetAddr)
{
    // The hook is told here and not in validateTicket, so trying both keys still counts as one
    // call.
    FidInnerScope domain(this);
    if (hook_)
        hook_->onTicketHook(0, 0, 0);
    // Any failure, not just a wrong code, leads to the second attempt, and each failed attempt
    // writes its own log line.
    if (validateTicket(0, ticket, doid, name, nameCapacity, secure, accountStatus, ticketWords, errorText,
                       inetAddr) == 0)
        return 0;
    return validateTicket(1, ticket, doid, name, nameCapacity, secure, accountStatus, ticketWords, errorText,
                          inetAddr);
}

int CluKeyMan::validateTicket(int keyIndex, const WChar* ticket, u64* doid, WChar* name, int nameCapacity,
                              bool* secure, int* accountStatus, u32* ticketWords, const WChar** errorText,
                              u32* inetAddr)
{
    FidInnerScope domain(this);
    // Every index other than 0 selects the secondary key.
    KeySlot& slot = keyIndex == 0 ? primary_ : secondary_;

    u8 record[kDecodeArea];
    size_t length = 0;
    const size_t textLength = ticket ? WcslenU(ticket) : 0;
    // The text limit is 4 * 86 = 344 characters. A text of that length may still decode to more
    // than 256 bytes, which is why the decoder is also given the end of the area.
    if (textLength == 0 || textLength > 4 * ((kDecodeArea + 2) / 3) ||
        !Base64DecodeStrict(ticket, ticket + textLength, record, record + kDecodeArea, &length) || length == 0)
        return fail(ticket, kErrDecode, errorText);
    // Must come before the reads below: it guarantees that the fixed fields up to the name length
    // at offset 30 were really decoded.
    if (length < static_cast<size_t>(CluKeyManMinTicketBytes))
        return fail(ticket, kErrShort, errorText);

    const u32 addr = static_cast<u32>(GetBe(record + 0, 4));
    const u64 id = GetBe(record + 4, 8);
    const u8 secureByte = record[12];
    const u8 status = record[13];
    const u32 words[2] = {static_cast<u32>(GetBe(record + 14, 4)), static_cast<u32>(GetBe(record + 18, 4))};
    // Despite its name this is the issue time; the lifetime is added where the age is checked.
    const u64 expTime = GetBe(record + 22, 8);
    const u64 now = nowMs();
    const int n = record[30];
    const size_t body = 31 + 2 * static_cast<size_t>(n);

    // The name length comes from the ticket itself, so it must be checked before the name or the
    // code is read. Passing also means n is at most 104, as 105 would need 257 bytes.
    if (length < body + 16)
        return fail(ticket, kErrLength, errorText);
    // One more unit is needed for the terminator: a 6-character name is refused with a capacity of
    // 6 and fits in 7. Without a name buffer the capacity is ignored.
    if (name && n + 1 > nameCapacity)
        return fail(ticket, kErrName, errorText);

    // The same steps over the same bytes as in generateTicket, so equal keys give equal codes.
    u8 code[16];
    slot.mac.resetData();
    slot.mac.addData(record, static_cast<int>(body));
    slot.mac.finalizeHashAndResetData(code);

    // The fields are logged before the code is compared, so this line also appears for tickets
    // that are refused just below.
    WChar dotted[16];
    DottedAddress(addr, dotted, ZAMTA_ARRAY_COUNT(dotted));
    if (name) {
        WChar shown[CluKeyManMaxNameLength + 24];
        const int shownLength = n < CluKeyManMaxNameLength + 23 ? n : CluKeyManMaxNameLength + 23;
        for (int i = 0; i < shownLength; ++i)
            shown[i] = static_cast<WChar>(GetBe(record + 31 + 2 * i, 2));
        shown[shownLength] = 0;
        ZLOG(sLog, 4,
             u"CluKeyMan::validateTicket: doid %llu, secure %d, accountStatus 0x%x, expTime %llu, inetAddr %s, name %s",
             static_cast<unsigned long long>(id), static_cast<int>(secureByte), static_cast<unsigned>(status),
             static_cast<unsigned long long>(expTime), dotted, shown);
    } else {
        ZLOG(sLog, 4, u"CluKeyMan::validateTicket: doid %llu, secure %d, accountStatus 0x%x, expTime %llu, inetAddr %s",
             static_cast<unsigned long long>(id), static_cast<int>(secureByte), static_cast<unsigned>(status),
             static_cast<unsigned long long>(expTime), dotted);
    }

    if (!CodesEqual(code, record + body))
        return fail(ticket, kErrHash, errorText);
    // The lifetime is added to the issue time because now - expTime would wrap around for a ticket
    // stamped in the future. A ticket aged exactly six hours still passes.
    if (now > expTime + CluKeyManTicketLifetimeMs)
        return fail(ticket, kErrExpired, errorText);

    // Nothing can fail from here on, so the caller gets either all requested outputs or none.
    if (name) {
        for (int i = 0; i < n; ++i)
            name[i] = static_cast<WChar>(GetBe(record + 31 + 2 * i, 2));
        name[n] = 0;
    }
    if (doid)
        *doid = id;
    if (secure)
        *secure = secureByte != 0;
    if (accountStatus)
        *accountStatus = status;
    if (ticketWords) {
        ticketWords[0] = words[0];
        ticketWords[1] = words[1];
    }
    if (inetAddr)
        *inetAddr = addr;
    return 0;
}

}  // namespace

PoxCluKeyMan* NewCluKeyMan()
{
    return ZAMTA_NEW_TAG("CluKeyMan", SystemNew, false) CluKeyMan;
}
