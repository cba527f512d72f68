/*
 * Unwraps received datagrams into single dups and wraps outgoing dups the same way. Inbound, the
 * flag byte selects the signed or the cluster form; once that form's checks pass, the dup is
 * parsed and then discarded, relayed through the sending path or handed to the host's dup intake.
 * Outbound, the layout is built in one buffer and, unless the host has the server role, signed as
 * the last step. Both directions must agree on the byte offsets. Remembered codes, replay log
 * times and the last keep-alive time carry over from one envelope to the next.
 */
#include "Host/HostUpdateEnvelope.h"

#include "AccCommon/WireBytes.h"
#include "Auth/KeyedMd5.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "HostApi/PixDobDupSink.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstring>

static LogFacilityHandle sLog(u"HostMan");

namespace {

// The largest datagram an envelope can come in.
constexpr u32 EnvelopeMax = 65535;
// Accepted codes remembered at most (the step window bounds them too).
constexpr size_t SeenMacMax = 65536;
// Seconds between two replay lines for one source.
constexpr double ReplayLogInterval = 60.0;

using ULL = unsigned long long;

// The session key and number of doid; false when the directory has none.
struct SessionKey
{
    u8 key[16] = {};
    u32 number = 0;
    // Runs on every way out of the scope that holds the key, so early returns need no wipe of
    // their own.
    ~SessionKey() { SecretWipe(key, sizeof key); }
    bool fetch(PixLoginServiceSessionKeyDirectory* directory, u64 doid)
    {
        // A missing directory counts as no key; a result of 0 from the directory means that both
        // key and number were filled in.
        return directory && directory->sessionKeyAndNumber(doid, key, sizeof key, &number) == 0;
    }
};

void releaseBlock(PiTbufBlock* block)
{
    if (block)
        block->release(__FILE__, __LINE__);
}

}  // namespace

// Copies the datagram out and releases the buffer before anything is parsed, so no later return
// has to care about it. A null envelope is treated as an empty message.
void HostUpdateEnvelope::onTbufFact(u64 source, PoTbuf* envelope)
{
    if (!envelope) {
        onEnvelope(source, nullptr, 0);
        return;
    }
    const u32 length = envelope->length();
    // The copy is capped, so an oversized length never decides the allocation; such a message is
    // dropped below.
    std::vector<u8> bytes(length > EnvelopeMax ? EnvelopeMax : length);
    const u32 copied = envelope->copyData(0, bytes.data(), static_cast<u32>(bytes.size()));
    envelope->deleteMe(__FILE__, __LINE__);
    if (length > EnvelopeMax) {
        // Counted here because this path never reaches onEnvelope, which counts the others.
        ++envelopesReceived_;
        ZLOG(sLog, 3, u"%s: onTbufFact: dropping oversized message of %d bytes from %s\n", host_->hostName(),
             static_cast<int>(length), HostAddrString(source, true));
        return;
    }
    onEnvelope(source, bytes.data(), copied);
}

void HostUpdateEnvelope::onEnvelope(u64 source, const u8* data, u32 length)
{
    const WChar* name = host_->hostName();
    ++envelopesReceived_;
    if (length == 0) {
        ZLOG(sLog, 3, u"%s: onTbufFact: received empty message from %s\n", name, HostAddrString(source, true));
        return;
    }
    u32 offset = 0;
    u64 authDoid = 0;
    // Any nonzero flag means the signed form, though the sender writes 1. Reading the byte relies
    // on the empty check above.
    if (data[0] != 0) {
        if (!authenticate(source, data, length)) {
            ZLOG(sLog, 3, u"%s: onTbufFact: dropping unauthenticated message from %s\n", name,
                 HostAddrString(source, true));
            return;
        }
        const u8* at = data + 1;
        // The doid was already covered by the code that authenticate checked, so it can be read
        // again here.
        authDoid = ReadBigEndianUint64(at);
        offset = HostEnvelopeAuthHeaderLength;
    } else {
        // Trusted-cluster envelopes are taken only by server hosts, from inside the cluster.
        PixDobClusterAddrValidator* validator = host_->clusterAddrValidator();
        if (!host_->isServerRole() || !validator || !validator->isInternalToCluster(HostAddrInetAddr(source))) {
            ZLOG(sLog, 3, u"%s: onTbufFact: no auth info was present in this external deve, dropping\n", name);
            ZLOG(sLog, 3, u"%s: onTbufFact: dropping unauthenticated message from %s\n", name,
                 HostAddrString(source, true));
            return;
        }
        if (length < HostEnvelopeTrustedHeaderLength) {
            ZLOG(sLog, 3, u"%s: onTbufFact: not enough bytes for forwarded data, have %d, need %d, from %s\n", name,
                 static_cast<int>(length), static_cast<int>(HostEnvelopeTrustedHeaderLength),
                 HostAddrString(source, true));
            return;
        }
        const u8* at = data + 1;
        authDoid = ReadBigEndianUint64(at);
        offset = HostEnvelopeTrustedHeaderLength;
    }
    // The first dup's extension scan runs to the end of the data, so after a success at most one
    // byte is left for another round. A failed parse leaves used at 0, and the whole rest is then
    // reported as extraneous.
    while (offset < length) {
        u32 used = 0;
        if (handleHostDobUpdate(source, authDoid, data + offset, length - offset, &used) != 0 || used == 0)
            break;
        offset += used;
    }
    if (offset < length)
        ZLOG(sLog, 4, u"%s: onTbufFact: discarding %d extraneous bytes from %s\n", name,
             static_cast<int>(length - offset), HostAddrString(source, true));
}

// Checks run from cheap to costly: length, key, step stamp, session number, then the hash. A
// missing key, a wrong session number or a wrong hash also asks for a keep-alive, since the
// session data of the two sides may differ; a stale stamp or a repeated code does not.
bool HostUpdateEnvelope::authenticate(u64 source, const u8* data, u32 length)
{
    const WChar* name = host_->hostName();
    if (length < HostEnvelopeAuthHeaderLength) {
        ZLOG(sLog, 3, u"%s: onTbufFact: not enough bytes to hold auth data, have %d, need %d, from %s\n", name,
             static_cast<int>(length), static_cast<int>(HostEnvelopeAuthHeaderLength), HostAddrString(source, true));
        return false;
    }
    const u8* at = data + 1;
    // Each read advances the pointer, so the order of these three lines is the wire order: doid at
    // 1, stamp at 9, session number at 13.
    const u64 authDoid = ReadBigEndianUint64(at);
    const u32 stamp = ReadBigEndianUint32(at);
    const u32 sessionNumber = ReadBigEndianUint32(at);
    SessionKey session;
    bool keepAlive = false;
    bool ok = false;
    const u32 now = static_cast<u32>(host_->currentStepNumber());
    if (!session.fetch(host_->sessionKeyDirectory(), authDoid)) {
        ZLOG(sLog, 3, u"%s: onTbufFact: cannot find session key for doid %llu, dropping\n", name, ULL(authDoid));
        // The larger value is the minuend, so the unsigned difference cannot wrap. At step 1000,
        // stamps 700 to 1300 pass and 1301 is dropped.
        keepAlive = true;
    } else if ((stamp > now ? stamp - now : now - stamp) > HostEnvelopeStepWindow) {
        ZLOG(sLog, 3, u"%s: onTbufFact: time in the packet %lu, is too far from current time %lu\n", name, ULL(stamp),
             ULL(now));
    } else if (sessionNumber != session.number) {
        ZLOG(sLog, 3, u"%s: onTbufFact: the session number in the packet is not valid: %d != %d\n", name,
             static_cast<int>(sessionNumber), static_cast<int>(session.number));
        keepAlive = true;
    } else {
        KeyedMd5 mac;
        mac.setKey(session.key, sizeof session.key);
        // The first 17 bytes are flag (1), doid (8), stamp (4) and session number (4). The 16
        // bytes of the code itself follow and are skipped, so hashing resumes at 33.
        mac.addData(data, 17);
        mac.addData(data + HostEnvelopeAuthHeaderLength, static_cast<int>(length - HostEnvelopeAuthHeaderLength));
        u8 code[16];
        mac.finalizeHashAndResetData(code);
        if (!SecretBytesEqual(code, data + 17, sizeof code)) {
            ZLOG(sLog, 3, u"%s: onTbufFact: hash doesn't match\n", name);
            keepAlive = true;
        } else if (seenBefore(code, host_->currentStepNumber())) {
            logReplay(source);
        } else {
            ok = true;
        }
        SecretWipe(code, sizeof code);
    }
    if (keepAlive) {
        const double now = host_->platformTime();
        // One limit for all doids together: at most one request per second, whichever doid caused
        // it. The very low starting value lets the first request through.
        if (now - lastKeepAlive_ >= 1.0) {
            lastKeepAlive_ = now;
            host_->requestKeepAlive(authDoid);
        }
    }
    return ok;
}

// Returns true for a code already held, otherwise records it. The set answers the lookup and the
// queue gives the age order; both must hold the same codes, so they are changed together.
bool HostUpdateEnvelope::seenBefore(const u8 mac[16], u64 step)
{
    // Twice the window is needed because a stamp may lie ahead. An envelope stamped 1300 and
    // accepted at step 1000 would still pass the stamp check at step 1600, so its entry goes only
    // from step 1601 on, or earlier when the memory is full.
    while (!seenOrder_.empty() &&
           (seenOrder_.size() >= SeenMacMax || step > seenOrder_.front().step + 2 * HostEnvelopeStepWindow)) {
        // The set entry goes first, as the key is read from the queue's front.
        seen_.erase(seenOrder_.front().mac);
        seenOrder_.pop_front();
    }
    std::string key(reinterpret_cast<const char*>(mac), 16);
    if (seen_.count(key))
        return true;
    // Inserts a copy; the key is moved into the queue only afterwards.
    seen_.insert(key);
    seenOrder_.push_back({std::move(key), step});
    return false;
}

void HostUpdateEnvelope::logReplay(u64 source)
{
    const double now = host_->platformTime();
    auto it = replayLogged_.find(source);
    if (it != replayLogged_.end() && now - it->second < ReplayLogInterval)
        return;
    // Bounds the map by forgetting every source at once, which at worst repeats a log line before
    // its interval is over.
    if (replayLogged_.size() >= 1024)
        replayLogged_.clear();
    replayLogged_[source] = now;
    ZLOG(sLog, 3, u"%s: onTbufFact: replayed message from %s, dropping\n", host_->hostName(),
         HostAddrString(source, true));
}

// Layout is header, data, then extensions of code, size and body. Once the data block exists, each
// way out must release it or pass it on. A return of 0 means the bytes were consumed, even if the
// dup was discarded.
int HostUpdateEnvelope::handleHostDobUpdate(u64 source, u64 authDoid, const u8* data, u32 length, u32* used)
{
    const WChar* name = host_->hostName();
    *used = 0;
    HostDobUpdateHeader header{};
    unsigned consumed = 0;
    if (HostDobUpdateHeaderDemarshal(data, length, &header, &consumed) != Ok) {
        ZLOG(sLog, 3, u"%s: handleHostDobUpdate: error demarshalling HostDobUpdateHeader\n", name);
        return 1;
    }
    const u32 need = consumed + header.dataLength;
    if (need > length) {
        ZLOG(sLog, 3, u"%s: handleHostDobUpdate: too little data for data portion, need %d, have %d\n", name,
             static_cast<int>(need), static_cast<int>(length));
        return 1;
    }
    PiTbufBlock* block = NewTbufBlockAnySize(header.dataLength, __FILE__, __LINE__);
    if (header.dataLength)
        std::memcpy(block->rwData(), data + consumed, header.dataLength);
    block->setLength(header.dataLength);

    u32 pos = need;
    while (length - pos >= 2) {
        const u8 code = data[pos];
        const u8 size = data[pos + 1];
        // The loop condition guarantees two bytes, so the subtraction cannot wrap. A truncated
        // extension swallows the rest, but the dup itself is still handled.
        if (size > length - pos - 2) {
            ZLOG(sLog, 4, u"%s: dob update extension code %d size %d is truncated\n", name, static_cast<int>(code),
                 static_cast<int>(size));
            pos = length;
            break;
        }
        if (code != HostDobUpdateExtTiming) {
            ZLOG(sLog, 4, u"%s: unrecognized dob update extension code %d size %d\n", name, static_cast<int>(code),
                 static_cast<int>(size));
        } else {
            HostManDupTimingInfo timing{};
            unsigned n = 0;
            // Noted before the dup's type and destination are looked at, so timing counts even for
            // a dup that is then discarded or relayed.
            if (HostManDupTimingInfoDemarshal(data + pos + 2, size, &timing, &n) == Ok)
                host_->noteDupTiming(authDoid, timing);
        }
        // Unknown codes are stepped over by their size too. A timing extension takes 2 + 22 = 24
        // bytes.
        pos += 2u + size;
    }
    if (length - pos == 1)
        ZLOG(sLog, 4, u"%s: unexpected junk following dup; too small to be extension header\n", name);
    *used = pos;

    if (header.type != HostDupDeve) {
        ZLOG(sLog, 4, u"%s: Unexpected dasp/danim, discarding from %s\n", name, HostAddrString(source, true));
        releaseBlock(block);
        return 0;
    }
    if (header.zivozAddrOrNot.zivozAddrPresent) {
        const HostDobUpdateZivozAddr& to = header.zivozAddrOrNot.zivozAddr;
        const u64 destination = MakeHostAddr(to.inetAddr, InetPortToNet(static_cast<u16>(to.port)));
        // Passed on only inside the cluster: anything else would reflect datagrams anywhere.
        PixDobClusterAddrValidator* validator = host_->clusterAddrValidator();
        if (!validator || !validator->isInternalToCluster(to.inetAddr)) {
            ZLOG(sLog, 3, u"%s: handleHostDobUpdate: not relaying deve for doid %llu to %s outside the cluster\n",
                 name, ULL(header.doid), HostAddrString(destination, true));
            releaseBlock(block);
            return 0;
        }
        // Takes over the block. With ihost 0 the new header names no further address, so the next
        // host does not relay it again; the timing extension is not passed along.
        sendHostDobUpdate(header.doid, authDoid, destination, block, HostDupDeve, false, false, 0);
        return 0;
    }
    DobDup dup;
    dup.sourceHostAddress = source;
    dup.forwarded = header.forwarded != 0;
    dup.authDoid = authDoid;
    dup.doid = header.doid;
    dup.dupType = HostDupDeve;
    // The first data byte is the record code; all ones stands for a dup without data.
    dup.recordCode = header.dataLength ? data[consumed] : 0xFFFFFFFFu;
    dup.distType = 7;
    dup.payload = block;
    if (PixDobDupSink* intake = host_->dupIntake())
        intake->receiveDup(dup);
    else
        releaseBlock(block);
    return 0;
}

void HostUpdateEnvelope::sendHostDobUpdate(u64 doid, u64 authDoid, u64 destination, PiTbufBlock* payload, int dupType,
                                           bool forwarded, bool timing, u64 ihost)
{
    const WChar* name = host_->hostName();
    if (destination == 0) {
        releaseBlock(payload);
        return;
    }
    const u32 dataLength = payload ? payload->length() : 0;
    if (dataLength > HostDobUpdateDataMax) {
        ZLOG(sLog, 3, u"%s: sendHostDobUpdate: %d bytes of data for doid %llu are too many, dropping\n", name,
             static_cast<int>(dataLength), ULL(doid));
        releaseBlock(payload);
        return;
    }
    // Hosts without the server role sign; server hosts send the short cluster form and need no
    // session key.
    const bool signs = !host_->isServerRole();
    SessionKey session;
    if (signs && !session.fetch(host_->sessionKeyDirectory(), authDoid)) {
        ZLOG(sLog, 3, u"%s: sendHostDobUpdate: cannot find session key for doid %llu, dropping deve for %llu\n", name,
             ULL(authDoid), ULL(doid));
        releaseBlock(payload);
        return;
    }

    HostDobUpdateHeader header{};
    header.doid = doid;
    header.dataLength = dataLength;
    header.type = static_cast<u32>(dupType) & 3u;
    header.forwarded = forwarded ? 1 : 0;
    // Names the final host only when the datagram goes to another one first, which then relays it.
    // If destination already is ihost, the address is left out.
    if (ihost != 0 && ihost != destination) {
        header.zivozAddrOrNot.zivozAddrPresent = 1;
        header.zivozAddrOrNot.zivozAddr.port = InetPortFromNet(HostAddrNetPort(ihost));
        header.zivozAddrOrNot.zivozAddr.inetAddr = HostAddrInetAddr(ihost);
    }

    std::vector<u8> out;
    out.reserve(2 + HostEnvelopeAuthHeaderLength + 16 + dataLength + 2 + HostManDupTimingInfoBytes);
    out.push_back('/');
    out.push_back('?');
    // The receiver's offsets count from this flag byte, so the two characters before it are not
    // covered by the code.
    const size_t flagAt = out.size();
    out.push_back(signs ? 1 : 0);
    out.resize(out.size() + 8);
    u8* at = out.data() + out.size() - 8;
    WriteBigEndianUint64(at, authDoid);
    size_t codeAt = 0;
    if (signs) {
        out.resize(out.size() + 8);
        // Taken anew after each resize, which may move the buffer; for the same reason flagAt and
        // codeAt are offsets, not pointers.
        at = out.data() + out.size() - 8;
        WriteBigEndianUint32(at, static_cast<u32>(host_->currentStepNumber()));
        WriteBigEndianUint32(at, session.number);
        codeAt = out.size();
        // Leaves a gap for the code, filled in at the end. Here codeAt is 19, which is flagAt 2
        // plus 17, and the dup header starts at 35.
        out.resize(out.size() + 16);
    }
    const size_t signedFrom = out.size();
    u8 headerBytes[16];
    const unsigned headerLength = HostDobUpdateHeaderMarshal(header, headerBytes, sizeof headerBytes);
    out.insert(out.end(), headerBytes, headerBytes + headerLength);
    if (dataLength)
        out.insert(out.end(), payload->roData(), payload->roData() + dataLength);
    // The data has been copied by now, so the hold can end before the datagram goes out.
    releaseBlock(payload);
    if (timing) {
        HostManDupTimingInfo info{};
        info.platformTime = host_->platformTime();
        info.currentStepNumber = host_->currentStepNumber();
        host_->viewTiming(&info.viewHost, &info.estVisLatency, &info.estVisTime);
        u8 body[HostManDupTimingInfoBytes];
        // Added only if the body has exactly the announced size; otherwise the dup goes without
        // timing.
        if (HostManDupTimingInfoMarshal(info, body, sizeof body) == HostManDupTimingInfoBytes) {
            out.push_back(HostDobUpdateExtTiming);
            out.push_back(HostManDupTimingInfoBytes);
            out.insert(out.end(), body, body + sizeof body);
        }
    }
    if (signs) {
        // The code covers the extensions too, as the receiver checks everything after it.
        KeyedMd5 mac;
        mac.setKey(session.key, sizeof session.key);
        mac.addData(out.data() + flagAt, 17);
        mac.addData(out.data() + signedFrom, static_cast<int>(out.size() - signedFrom));
        mac.finalizeHashAndResetData(out.data() + codeAt);
    }
    host_->sendDatagram(HostAddrInetAddr(destination), HostAddrNetPort(destination), out.data(),
                        static_cast<u32>(out.size()));
    ++updatesSent_;
}
