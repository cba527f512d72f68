// The object host's sources of truth: abandon and check, and the login state of avatar sources of
// truth kept in their authentication dasp, which is also the session-key directory that signs and
// checks the users' update envelopes. Keys never reach a log: lines show a short fingerprint.
#include "Host/HostMan.h"

#include "Auth/KeyedMd5.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "HostApi/PixWobHostFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "ZamtaCore/SecretMemory.h"
#include "ZamtaText/Base64.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// Keys last this long after their timestamp.
constexpr double SessionKeyLifetime = 180.0;
// Longer keys are cut to this length when stored. Shorter ones are stored as they come, but
// sessionKeyOf gives out only keys of exactly this length.
constexpr u32 SessionKeyBytes = 16;


// Eight hex digits that tell keys apart in logs without revealing them.
struct KeyFingerprint
{
    // Eight digits fill the front; the zeros behind them end the string.
    WChar text[12] = {};
    // Hashes the key under a fixed label and shows the first 4 of the 16 hash bytes, high half
    // first, so a byte 0xA7 becomes "a7". Equal keys give equal text, which is what lets log lines
    // be matched.
    KeyFingerprint(const u8* key, u32 count)
    {
        KeyedMd5 md5;
        md5.setKey("zamta-session-key-fingerprint");
        md5.addData(key, static_cast<int>(count));
        u8 code[16];
        md5.finalizeHashAndResetData(code);
        static const char hex[] = "0123456789abcdef";
        for (int i = 0; i < 4; ++i) {
            text[2 * i] = static_cast<WChar>(hex[code[i] >> 4]);
            text[2 * i + 1] = static_cast<WChar>(hex[code[i] & 15]);
        }
    }
};

}  // namespace

// Cuts the count as setDiraSessionKey does, so the same key yields the same text in both places.
std::u16string HostSessionKeyFingerprint(const u8* key, u32 count)
{
    return KeyFingerprint(key, std::min(count, SessionKeyBytes)).text;
}

namespace {

// The held authentication record of the record, false when none reads.
bool HeldAuthentication(HostManDira* dira, DobStandardDasp* record)
{
    // A missing slot, a missing block and an empty block all count as no record.
    HostDaspState* slot = dira->findSlot(DaspCodeAuthentication);
    if (slot == nullptr || slot->current() == nullptr || slot->current()->length() == 0)
        return false;
    unsigned consumed = 0;
    const bool ok = DobStandardDaspDemarshal(slot->current()->roData(), slot->current()->length(), record, &consumed) ==
                        Ok &&
                    record->code == DaspCodeAuthentication;
    // A failed read may have left part of a key in the record. After a successful one the caller
    // holds the key and has to wipe its copy.
    if (!ok)
        SecretWipe(record, sizeof *record);
    return ok;
}

// Wipes the key of a block nobody else holds, then lets it go.
void ReleaseWiped(PiTbufBlock* block)
{
    // A block with other holders is left alone, since wiping would zero bytes they still read.
    // Only the wipe happens here; the storeDasp that follows in each caller replaces the block in
    // the slot.
    if (block != nullptr && block->holdCount() == 1 && block->rawData() != nullptr)
        SecretWipe(block->rwData(), block->length());
}

}  // namespace

// --- abandon and check ---------------------------------------------------------------------------

int HostMan::sobAbandon(u64 doid, bool asCorpse)
{
    HostManDira* dira = findDira(doid);
    if (dira == nullptr || dira->kind() != DiraTypeSob)
        return 1;
    // sobAdd tests these two flags before it abandons a failed object, so clearing them keeps it
    // from abandoning the same one twice.
    dira->persistent_ = false;
    dira->transient_ = false;
    bool queued = false;
    // Riders are queued and not abandoned in place, so this object is finished before theirs
    // begin. Unknown doids and those already waiting are left out.
    for (u64 rider : dira->riders_)
        if (findDira(rider) != nullptr &&
            std::find(abandonQueue_.begin(), abandonQueue_.end(), rider) == abandonQueue_.end()) {
            abandonQueue_.push_back(rider);
            queued = true;
        }
    // The object hears of its end while it still exists and before its static dasp is replaced.
    // Objects without this face are passed over.
    if (dira->isOperating() && dira->object() != nullptr)
        dira->callObject([](PiDira* o) {
            if (auto* face = static_cast<PixWobDeleteNotifiable*>(
                    o->getInterface(StringId(u"PixWobDeleteNotifiable"), -1)))
                face->onBeingDeleted();
        });
    dira->switchTime_ = 0;
    // Stays in scope until the dasp is marshalled, since the clide below is made from its
    // characters.
    const StringId corpse(u"corpse");
    DobStandardDasp s{};
    s.code = DaspCodeStatic;
    if (asCorpse)
        s.dStatic.clide = StringIdLeaky(StringId::Adopt{}, corpse.chars());
    HostDaspState* slot = dira->slot(DaspCodeStatic);
    // The new static has nothing set but its code and, for a corpse, the clide. It is stored
    // before distribute, which sends what the slot holds.
    storeDasp(slot, dira, MarshalDasp(s));
    dira->distribute(slot);
    // This may delete the dira, so the pointer must not be used from here on.
    maybeDeleteDira(doid);
    if (queued)
        processAbandonQueue();
    return 0;
}

// The array is input and output: doids that pass are set to 0 and those that fail stay. If only 8
// fails, {7, 8, 9} becomes {0, 8, 0} and the result is true.
bool HostMan::sobCheck(u64* doids, u32 count)
{
    bool failed = false;
    for (u32 i = 0; i < count; ++i) {
        HostManDira* dira = findDira(doids[i]);
        if (dira == nullptr || dira->kind() != DiraTypeSob || !dira->isOperating()) {
            ZLOG(sLog, 3, u"%s::sobCheck: doid %llu is not an operating or migrating sob\n", hostName(),
                 ULL(doids[i]));
            failed = true;
        } else {
            doids[i] = 0;
        }
    }
    return failed;
}

// --- session keys ----------------------------------------------------------------------------------

bool HostMan::refusesSessionKey(HostManDira* dira, bool migratingToo)
{
    // The refresh accepts a migrating record too and words its lines differently.
    const WChar* line = nullptr;
    // The null test has to come first, as the others read the dira.
    if (dira == nullptr)
        line = migratingToo ? u"  error: can't find dira for this doid\n" : u"  can't find this dira, returning error\n";
    else if (dira->kind() != DiraTypeSob)
        line = migratingToo ? u"  error: this dira is not a Sob\n" : u"  this dira is not a Sob, returning error\n";
    else if (migratingToo && !dira->isOperating())
        line = u"  error: this dira is not Operating or Migrating\n";
    if (line != nullptr) {
        ZLOG(sLog, 3, u"%s", line);
        return true;
    }
    // Setting and clearing need the exact Operating state. The refresh was tested above with
    // isOperating, which also lets a migrating object through.
    if (!migratingToo && dira->state() != DiraStateOperating) {
        ZLOG(sLog, 3, u"  the state is %s but should be Operating, returning error\n", DiraStateName(dira->state()));
        return true;
    }
    return false;
}

// The answer stays false if the object cannot be called.
bool HostMan::hasAvatarFace(HostManDira* dira)
{
    bool has = false;
    dira->callObject([&](PiDira* o) { has = o->getInterface(StringId(u"PiWobAvatarLogin"), -1) != nullptr; });
    return has;
}

// The time sent is the dira's loginTime_, so callers must update it first. Returns false when the
// object lacks the face or could not be called.
bool HostMan::tellAvatar(HostManDira* dira, bool loggedIn)
{
    bool told = false;
    const double time = dira->loginTime_;
    dira->callObject([&](PiDira* o) {
        if (auto* face = static_cast<PiWobAvatarLogin*>(o->getInterface(StringId(u"PiWobAvatarLogin"), -1))) {
            face->onLoginChange(loggedIn, time);
            told = true;
        }
    });
    return told;
}

// Stores a record that says logged out, which differs from having none: HeldAuthentication reads
// it, so maybeUpdateLoginState sees the logout as done and does not announce it again.
void HostMan::storeEmptyAuthentication(HostManDira* dira)
{
    DobStandardDasp a{};
    a.code = DaspCodeAuthentication;
    HostDaspState* slot = dira->slot(DaspCodeAuthentication);
    ReleaseWiped(slot->current());
    storeDasp(slot, dira, MarshalDasp(a));
    dira->distribute(slot);
}

int HostMan::setDiraSessionKey(u64 doid, const u8* key, u32 count, u32 sessionNumber, double timestamp)
{
    // Made before the dira is looked up, so that a refused key can be told apart in the log too.
    const KeyFingerprint print(key, std::min(count, SessionKeyBytes));
    ZLOG(sLog, 4, u"%s: setDiraSessionKey: dira %lld, key %s, %lu, %lf\n", hostName(), LL(doid), print.text,
         ULL(sessionNumber), timestamp);
    HostManDira* dira = findDira(doid);
    if (refusesSessionKey(dira, false))
        return 1;
    writeSessionKey(dira, key, count, sessionNumber, timestamp);
    return 0;
}

// Used for keepalives, which can reach an object while it migrates. The key is left out of the log
// line altogether.
int HostMan::refreshDiraSessionKey(u64 doid, const u8* key, u32 count, u32 sessionNumber, double timestamp)
{
    ZLOG(sLog, 5, u"%s: refreshDiraSessionKey: doid %lld, sessionNumber %d, timestamp %.3lf\n", hostName(), LL(doid),
         static_cast<int>(sessionNumber), timestamp);
    HostManDira* dira = findDira(doid);
    if (refusesSessionKey(dira, true))
        return 1;
    writeSessionKey(dira, key, count, sessionNumber, timestamp);
    return 0;
}

void HostMan::writeSessionKey(HostManDira* dira, const u8* key, u32 count, u32 sessionNumber, double timestamp)
{
    double since = 0;
    // The question has an effect: it first logs out an expired session, so the avatar hears of
    // that end before the new login. The login time moves only when nobody was logged in, so a
    // refresh keeps the first one. Step 900 gives 30.0.
    if (!isLoggedIn(dira, &since))
        dira->loginTime_ = static_cast<double>(currentStepNumber()) / 30.0;
    tellAvatar(dira, true);
    DobStandardDasp a{};
    a.code = DaspCodeAuthentication;
    // The copy uses the cut count, so a longer key cannot run past the field.
    a.authentication.sessionKey.count = std::min<u32>(count, SessionKeyBytes);
    std::memcpy(a.authentication.sessionKey.bytes, key, a.authentication.sessionKey.count);
    a.authentication.sessionNumber = sessionNumber;
    // Limits the value before the cast, because converting an out-of-range double to u32 is
    // undefined. 1700.9 becomes 1700, anything above the u32 range becomes its maximum, and zero,
    // negative values and NaN become 0.
    a.authentication.timestamp = timestamp > 0 ? static_cast<u32>(std::floor(std::min(timestamp, 4294967295.0))) : 0;
    a.authentication.whenLoggedInOut = 0;
    a.authentication.loggedIn = 1;
    HostDaspState* slot = dira->slot(DaspCodeAuthentication);
    // The old key is wiped while the slot still has its block. The local record is wiped once
    // marshalled, leaving the key in the slot's new block for distribute to send.
    ReleaseWiped(slot->current());
    storeDasp(slot, dira, MarshalDasp(a));
    SecretWipe(&a, sizeof a);
    dira->distribute(slot);
}

int HostMan::clearDiraSessionKey(u64 doid, u32 sessionNumber)
{
    ZLOG(sLog, 4, u"%s: clearDiraSessionKey: dira %lld, sessionNumber %ld\n", hostName(), LL(doid),
         LL(sessionNumber));
    HostManDira* dira = findDira(doid);
    if (refusesSessionKey(dira, false))
        return 1;
    dira->loginTime_ = static_cast<double>(currentStepNumber()) / 30.0;
    DobStandardDasp held{};
    // A logout applies only to the session it names. With session 8 held, a late logout for 7
    // returns 0 and leaves 8 in place, as does one for a session already logged out. When no
    // record reads, the logout goes ahead.
    if (HeldAuthentication(dira, &held)) {
        const bool other = held.authentication.loggedIn == 0 || held.authentication.sessionNumber != sessionNumber;
        SecretWipe(&held, sizeof held);
        if (other)
            return 0;
    }
    tellAvatar(dira, false);
    storeEmptyAuthentication(dira);
    return 0;
}

// Gives out a key only while it is valid: one stamped 1000 is still returned at 1180 but not at
// 1180.1. The outputs are written on success alone, and sessionNumber must not be null.
int HostMan::sessionKeyOf(u64 doid, u8* key, u32* sessionNumber)
{
    HostManDira* dira = findDira(doid);
    DobStandardDasp held{};
    if (dira == nullptr || !HeldAuthentication(dira, &held))
        return 1;
    int result = 1;
    if (held.authentication.loggedIn != 0 && now() <= held.authentication.timestamp + SessionKeyLifetime &&
        held.authentication.sessionKey.count == SessionKeyBytes) {
        if (key != nullptr)
            std::memcpy(key, held.authentication.sessionKey.bytes, SessionKeyBytes);
        *sessionNumber = held.authentication.sessionNumber;
        result = 0;
    }
    SecretWipe(&held, sizeof held);
    return result;
}

// A length of 0 asks for the number alone, so key may then be null. Any other length below 16,
// negative ones included, is refused because 16 bytes would be written.
int HostMan::sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber)
{
    if (keyLength != 0 && keyLength < static_cast<int>(SessionKeyBytes))
        return 1;
    return sessionKeyOf(doid, keyLength != 0 ? key : nullptr, sessionNumber);
}

// Brings the record in line with the clock before anyone relies on it. An expired login becomes a
// logout, and an avatar with no readable record gets one that says logged out.
void HostMan::maybeUpdateLoginState(HostManDira* dira)
{
    if (dira == nullptr || dira->kind() != DiraTypeSob || !dira->isOperating() || !hasAvatarFace(dira))
        return;
    HostDaspState* slot = dira->findSlot(DaspCodeAuthentication);
    if (slot != nullptr && slot->current() != nullptr && slot->current()->length() != 0) {
        DobStandardDasp held{};
        if (HeldAuthentication(dira, &held)) {
            const bool loggedIn = held.authentication.loggedIn != 0;
            const bool expired = now() >= held.authentication.timestamp + SessionKeyLifetime;
            SecretWipe(&held, sizeof held);
            // A logged-out record and a login still in its lifetime both need no change. An
            // unreadable record skips this block and is replaced below.
            if (!loggedIn || !expired)
                return;
            ReleaseWiped(slot->current());
            storeDasp(slot, dira, nullptr);
            ZLOG(sLog, 4, u"%s-%llu: maybeUpdateLoginState: this session key has expired, marking as logged out\n",
                 hostName(), ULL(dira->doid()));
        }
    }
    dira->loginTime_ = static_cast<double>(currentStepNumber()) / 30.0;
    // Stored before the avatar is told, so a login question asked from within onLoginChange finds
    // the logged-out record and does not start this again.
    storeEmptyAuthentication(dira);
    tellAvatar(dira, false);
}

// The update runs first because it can change both the record and loginTime_. The time is filled
// in even when the answer is false, and dira must not be null.
bool HostMan::isLoggedIn(HostManDira* dira, double* time)
{
    maybeUpdateLoginState(dira);
    *time = dira->loginTime_;
    if (dira->kind() != DiraTypeSob || !dira->isOperating() || !hasAvatarFace(dira))
        return false;
    DobStandardDasp held{};
    if (!HeldAuthentication(dira, &held))
        return false;
    const bool in = held.authentication.loggedIn != 0;
    SecretWipe(&held, sizeof held);
    return in;
}

// --- facts -------------------------------------------------------------------------------------------

void HostMan::onFact(const WChar* service, u64 srcHostAddr, const WChar* handler, PoxHttpQuery* query)
{
    (void)service;
    const std::u16string source = HostAddrString(srcHostAddr, true);
    // The sender is checked before anything in the fact is read, since what follows can set a
    // session key. Without a validator no sender can be confirmed and each fact is dropped.
    PixDobClusterAddrValidator* validator = clusterAddrValidator();
    if (validator == nullptr || !validator->isClusterHostAddr(srcHostAddr)) {
        ZLOG(sLog, 3, u"%s: onFact: throwing away fact since it came from outside the cluster, %s\n", hostName(),
             source.c_str());
        return;
    }
    if (handler == nullptr || handler[0] == 0 || query == nullptr) {
        ZLOG(sLog, 3, u"%s::onFact: received bad fact from %s, %s\n", hostName(), source.c_str(),
             query != nullptr ? query->queryString() : u"");
        return;
    }
    // Facts for other handlers are ignored without a log line.
    if (std::u16string_view(handler) != u"loginKeepalive")
        return;
    u64 doid = 0;
    u64 sessionNumber = 0;
    double timestamp = 0;
    if (!query->numericValue(u"doid", &doid)) {
        ZLOG(sLog, 3, u"%s::onFact: error, can't find doid in fact data\n", hostName());
        return;
    }
    if (!query->numericValue(u"sessionnumber", &sessionNumber)) {
        ZLOG(sLog, 3, u"%s::onFact: error, can't find session number in fact data\n", hostName());
        return;
    }
    if (!query->doubleNumericValue(u"timestamp", &timestamp)) {
        ZLOG(sLog, 3, u"%s::onFact: error, can't find timestamp in fact data\n", hostName());
        return;
    }
    const WChar* text = query->value(u"sessionkey");
    // Sixteen bytes take 24 base64 characters, and that many can decode to 18 bytes. The spare
    // room lets whole groups be written, while the test on written still insists on 16.
    u8 key[SessionKeyBytes + 2];
    size_t written = 0;
    const bool decoded = text != nullptr &&
                         Base64DecodeStrict(text, text + std::char_traits<WChar>::length(text), key, key + sizeof key,
                                            &written) &&
                         written == SessionKeyBytes;
    if (!decoded) {
        // The query holds the key: only the other keys are shown.
        ZLOG(sLog, 3, u"%s::onFact: error, can't find valid session key in fact data, doid=%llu&sessionnumber=%llu\n",
             hostName(), ULL(doid), ULL(sessionNumber));
        // Decoding may have written part of the key before it failed, so this path wipes too.
        SecretWipe(key, sizeof key);
        return;
    }
    // The result is not used: a refusal has already been logged by refusesSessionKey.
    refreshDiraSessionKey(doid, key, SessionKeyBytes, static_cast<u32>(sessionNumber), timestamp);
    SecretWipe(key, sizeof key);
}
