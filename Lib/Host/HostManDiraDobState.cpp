// The record's dob state: written whole in binary (between hosts) or text (the dob state
// database), and read back. A state is read completely before any of it is applied, so a state
// that does not read leaves the record as it was.
#include "Host/HostManDira.h"

#include "Auth/KeyedMd5.h"
#include "Dob/DobFunctions.h"
#include "Env/PixEnvironment.h"
#include "Host/HostDobState.h"
#include "Host/HostMan.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

// A stored or migrated state larger than this is refused unread.
constexpr u32 DobStateMax = 16u << 20;

// Codes that never enter a dob state: doid links, distribution types, bounding sphere and the
// authentication record (which holds the session key).
bool IsStateCode(u32 code)
{
    // Cuts out one closed range, which relies on the numeric order of the codes from doid links up
    // to authentication. The writers skip such codes, while the reader refuses the whole state if
    // it meets one.
    return HostIsDaspCode(code) && (code < DaspCodeDoidLinks || code > DaspCodeAuthentication);
}

// Copies the bytes into a new block and gives the caller one reference, to be released or passed
// on. The length may be zero, and then data is not touched and may be null.
PiTbufBlock* BlockOfBytes(const u8* data, u32 length)
{
    PiTbufBlock* block = NewTbufBlockAnySize(length, TBUF_HERE);
    if (length != 0)
        std::memcpy(block->rwData(), data, length);
    block->setLength(length);
    return block;
}

bool IsBlank(u8 c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A dasp read from a state, not yet stored.
struct ParsedDasp
{
    // The record owns one reference to its block. It ends either in ReleaseParsed, when the state
    // is refused, or in the store loop of prettyParseDobState.
    u32 code = 0;
    PiTbufBlock* block = nullptr;
    // The upload version read with it; -1 when the text had none.
    int version = -1;
};

void ReleaseParsed(std::vector<ParsedDasp>* parsed)
{
    for (ParsedDasp& p : *parsed)
        if (p.block != nullptr)
            p.block->release(TBUF_HERE);
    parsed->clear();
}

}  // namespace

// --- writing ---------------------------------------------------------------------------------------

PoTbufChain* HostManDira::makeBinaryDobState()
{
    std::vector<u8> out;
    writeBinaryDobState(&out);
    return HostChainOfBytes(out.data(), out.size());
}

// Works in two passes: the first picks the slots and adds up their sizes, the second writes into a
// buffer of exactly that size. Both must agree on what a dasp takes, since the write pass checks
// no bounds.
void HostManDira::writeBinaryDobState(std::vector<u8>* out) const
{
    // The slots that hold a state record, in table order, and the bytes they take with the flags.
    const HostDaspState* oneByte[HostOneByteDaspCodes];
    std::vector<const HostDaspState*> all;
    const HostDaspState** held = oneByte;
    // The array on the stack has room for the one-byte codes alone. A record with long slots needs
    // space for those too, since forEachSlot may hand over every slot.
    if (!longSlotStore_.empty()) {
        all.resize(HostOneByteDaspCodes + longSlotStore_.size());
        held = all.data();
    }
    u32 count = 0;
    // Starts at 2 for the two flag bytes in front of the dasps, which loadDobState skips first and
    // reads back at the end.
    size_t size = 2;
    forEachSlot([&](const HostDaspState* s) {
        if (s->current() == nullptr || !IsStateCode(static_cast<u32>(s->code)))
            return;
        held[count++] = s;
        size += HostBinaryDaspSize(s->current()->length());
    });
    // Sized before the pointer is taken, as a later resize could move the buffer and leave the
    // pointer dangling.
    out->resize(size);
    u8* at = out->data();
    *at++ = static_cast<u8>(noPersistence_ ? 1 : 0);
    *at++ = static_cast<u8>(checkpointCurrent_ ? 1 : 0);
    for (u32 i = 0; i < count; ++i) {
        const HostDaspState* s = held[i];
        const u32 code = static_cast<u32>(s->code);
        PiTbufBlock* block = s->current();
        // The static record is written with version 0, which loadDobState insists on for the first
        // dasp. Only user-uploaded dasps carry their real version here.
        const u8 version = code != DaspCodeStatic && s->distType == DaspDistTypeUserUpload
                               ? static_cast<u8>(DobDaspUuVersionFromBlock(block))
                               : 0;
        at = HostWriteBinaryDasp(at, code, version, block->roData(), block->length());
    }
}

PoTbufChain* HostManDira::makeTextDobState()
{
    std::vector<u8> out;
    // One buffer serves all the dasps in turn, with one character more than the longest text for
    // the terminator.
    std::vector<char> text(HostDobStateTextMax + 1);
    for (const HostDaspState* s : slotList()) {
        if (s->current() == nullptr || !IsStateCode(static_cast<u32>(s->code)))
            continue;
        PiTbufBlock* block = s->current();
        unsigned n = 0;
        callObject([&](PiDira* o) {
            // The object prints from a copy, so the stored block stays as it is whatever the
            // printing does to the buffer.
            PoTbuf* buffer = NewTbufCopyOfTbufBlock(block, TBUF_HERE);
            n = o->daspPrettyPrint(text.data(), HostDobStateTextMax + 1, buffer);
            buffer->deleteMe(TBUF_HERE);
        });
        // The printer's count is not taken on trust: cutting it to the limit keeps the insert
        // below from reading past the buffer.
        n = std::min<unsigned>(n, HostDobStateTextMax);
        out.insert(out.end(), text.data(), text.data() + n);
        // Adds the version as a line of its own after the dasp's text, for example uuVersion=7.
        // Both text readers pick it up with HostReadUuVersionLine right after they have parsed the
        // dasp.
        if (s->distType == DaspDistTypeUserUpload) {
            char line[32];
            const int k = std::snprintf(line, sizeof line, "uuVersion=%d\n",
                                        static_cast<int>(DobDaspUuVersionFromBlock(block)));
            out.insert(out.end(), line, line + k);
        }
    }
    return HostChainOfBytes(out.data(), out.size());
}

// --- reading ---------------------------------------------------------------------------------------

u32 HostManDira::extractBinaryDasp(const u8* bytes, u32 left, PiTbufBlock** block, u8* version)
{
    *block = nullptr;
    // Six bytes or fewer are refused at once. In every failure the result is 0 with a null block,
    // and the version is left untouched, so callers must test the result before using it.
    if (left <= 6) {
        ZLOG(sLog, 3, u"%s-%lld::extractBinaryDasp: not enough data left for the meta data, %d bytes left\n",
             host_->hostName(), LL(doid_), static_cast<int>(left));
        return 0;
    }
    const HostBinaryDasp d = HostReadBinaryDasp(bytes, left);
    if (d.used == 0) {
        ZLOG(sLog, 3,
             u"%s-%lld::extractBinaryDasp: not enough data left for the dasp, %d bytes neede, %d bytes left\n",
             host_->hostName(), LL(doid_), static_cast<int>(d.length), static_cast<int>(left - HostDobStateDaspHead));
        return 0;
    }
    *block = BlockOfBytes(d.data, d.length);
    *version = d.version;
    // The number of bytes taken from the input, by which the caller moves on to the next dasp. The
    // block's reference now belongs to the caller.
    return d.used;
}

// Returns 0 when the state was stored and 1 when it was refused. It runs in three steps: parse
// every dasp into a list, check the static record, then store. Nothing before the last step
// touches the slots, so an error only has to release the list. Empty input parses to an empty list
// and counts as success.
int HostManDira::prettyParseDobState(const u8* data, u32 length, bool binary)
{
    SuspendCausalityIf suspend(true);
    std::vector<ParsedDasp> parsed;
    u32 at = 0;
    bool ok = true;
    while (ok && at < length) {
        // Blanks may stand between dasps in text only. In binary a byte with the value of a space
        // is data and must not be skipped.
        if (!binary) {
            while (at < length && IsBlank(data[at]))
                ++at;
            if (at == length)
                break;
        }
        ParsedDasp p;
        u32 used = 0;
        if (binary) {
            u8 version = 0;
            used = extractBinaryDasp(data + at, length - at, &p.block, &version);
            p.version = version;
        } else {
            PoTbuf* made = nullptr;
            const char* text = reinterpret_cast<const char*>(data + at);
            // The parser takes a signed length, so a larger rest is cut to the highest int.
            const int left = static_cast<int>(std::min<u32>(length - at, 0x7FFFFFFF));
            // Text dasps are parsed by the object itself, so a text state can be read only once
            // the object has been made. loadDobState sees to that order.
            callObject([&](PiDira* o) { used = o->daspPrettyParse(made, text, left); });
            if (made != nullptr) {
                if (used != 0 && made->length() <= 0xFFFF) {
                    // A dasp above 65535 bytes gets no block, and the check below then refuses the
                    // whole state.
                    std::vector<u8> bytes(made->length());
                    made->copyData(0, bytes.data(), made->length());
                    p.block = BlockOfBytes(bytes.data(), static_cast<u32>(bytes.size()));
                }
                made->deleteMe(TBUF_HERE);
            }
            // Keeps the position within the input even if the parser reports more than it was
            // given, so that the unsigned length - at cannot wrap.
            used = std::min<u32>(used, length - at);
        }
        if (used == 0 || p.block == nullptr) {
            ZLOG(sLog, 3, u"tag=43db5fc8 HostManDira::prettyParseDobState: error demarshalling dasp for doid %llu\n",
                 ULL(doid_));
            if (p.block != nullptr)
                p.block->release(TBUF_HERE);
            ok = false;
            break;
        }
        at += used;
        p.code = DobDaspCodeFromBlock(p.block);
        if (!IsStateCode(p.code)) {
            ZLOG(sLog, 3, u"%s-%llu: prettyParseDobState: dasp code %d does not belong in a dob state\n",
                 host_->hostName(), ULL(doid_), static_cast<int>(p.code));
            p.block->release(TBUF_HERE);
            ok = false;
            break;
        }
        // The binary form has its version in the dasp's head; in text it follows as a separate
        // line. With a dasp of 60 characters at position 0 and a version line of 12, the next
        // round starts at 72. Without such a line the version stays -1.
        if (!binary) {
            int version = -1;
            at += HostReadUuVersionLine(reinterpret_cast<const char*>(data + at), length - at, &version);
            p.version = version;
        }
        parsed.push_back(p);
    }
    // The static record of the state, read whole before anything is stored.
    DobStandardDasp staticRecord{};
    bool haveStatic = false;
    for (const ParsedDasp& p : parsed) {
        if (p.code != DaspCodeStatic)
            continue;
        unsigned consumed = 0;
        // The static record must both demarshal and carry the static code. If a state holds
        // several, each is checked, a bad one refuses the state, and the last one read supplies
        // the values used below.
        haveStatic = DobStandardDaspDemarshal(p.block->roData(), p.block->length(), &staticRecord, &consumed) == Ok &&
                     staticRecord.code == DaspCodeStatic;
        if (!haveStatic) {
            ZLOG(sLog, 3, u"tag=43db5fc8 HostManDira::prettyParseDobState: error demarshalling dasp for doid %llu\n",
                 ULL(doid_));
            ok = false;
        }
    }
    if (!ok) {
        ReleaseParsed(&parsed);
        return 1;
    }
    // A state without a static record is measured against the one already held. If there is none
    // either, the version to match is 0.
    if (!haveStatic && staticKnown_) {
        staticRecord = static_;
        haveStatic = true;
    }
    const u32 staticVersion = haveStatic ? staticRecord.dStatic.uuVersion : 0;
    bool pending = false;
    // Everything read: now store and hand over.
    for (ParsedDasp& p : parsed) {
        HostDaspState* s = slot(p.code);
        if (p.code == DaspCodeStatic) {
            // The state may have been written by another host, so the record is made to name this
            // host's address and port. It is also marked visible and its path is emptied before it
            // is marshalled again.
            staticRecord.dStatic.zivozInetAddr = HostAddrInetAddr(host_->ownHostAddress());
            staticRecord.dStatic.zivozPort = HostAddrNetPort(host_->ownHostAddress());
            staticRecord.dStatic.visible = 1;
            staticRecord.dStatic.path.count = 0;
            p.block->release(TBUF_HERE);
            p.block = MarshalDasp(staticRecord);
        } else if (s->distType == DaspDistTypeUserUpload) {
            // Example: with a static version of 5, a dasp read with version 4 makes the upload
            // pending and is then stamped 5. A text dasp without a version line has -1, which
            // matches no version and so counts as different too.
            if (p.version != static_cast<int>(staticVersion)) {
                ZLOG(sLog, 4,
                     u"%s-%llu: prettyParseDobState: updating the uuversion, uuversion %d, staticUuVersion %d, "
                     u"used %d \n",
                     host_->hostName(), ULL(doid_), p.version, static_cast<int>(staticVersion),
                     static_cast<int>(p.block->length()));
                pending = true;
            }
            DobSetDaspUuVersion(p.block->rwData(), p.block->length(), static_cast<u8>(staticVersion));
        }
        // storeDasp takes over one reference. The extra one keeps the block alive while the object
        // is given it, and is dropped straight after.
        p.block->hold();
        storeDasp(s, p.block);
        if (object_ != nullptr)
            giveObjectDasp(p.block);
        p.block->release(TBUF_HERE);
        p.block = nullptr;
    }
    // Written last, over the static record stored in the loop. loadDobState looks at this flag
    // afterwards and starts the upload version timer.
    if (pending && staticKnown_) {
        DobStandardDasp record = static_;
        record.dStatic.uuPending = 1;
        storeDasp(slot(DaspCodeStatic), MarshalDasp(record));
    }
    return 0;
}

// Returns 0 when the state is applied and an object exists, otherwise 1. The chain is only read
// here and stays with the caller. The static record is parsed twice: first alone, to make the
// object, and then again with the rest of the state.
int HostManDira::loadDobState(PoTbufChain* chain, bool binary)
{
    std::vector<u8> bytes;
    // False for a state over DobStateMax, which is 16777216 bytes. Both branches below test it
    // before they parse, so an oversized state ends as a corrupted one.
    const bool fits = HostChainBytes(chain, &bytes, DobStateMax);
    const u32 length = static_cast<u32>(bytes.size());
    // 1. The static record first.
    PiTbufBlock* staticBlock = nullptr;
    if (binary) {
        const u32 skip = 2;
        u8 version = 0;
        // The first dasp after the flags must be the static record with version 0. A block that
        // was read but is something else is released here, and the null pointer then reports the
        // failure.
        if (fits && length > skip && extractBinaryDasp(bytes.data() + skip, length - skip, &staticBlock, &version) != 0 &&
            (DobDaspCodeFromBlock(staticBlock) != DaspCodeStatic || version != 0)) {
            staticBlock->release(TBUF_HERE);
            staticBlock = nullptr;
        }
    } else {
        DobStandardDasp record{};
        u32 at = 0;
        while (at < length && IsBlank(bytes[at]))
            ++at;
        // This parser needs no object, unlike the one used for the other text dasps, so it can run
        // before the object exists.
        if (fits && at < length &&
            DobStandardDaspPrettyParse(reinterpret_cast<const char*>(bytes.data() + at), length - at, &record) != 0 &&
            record.code == DaspCodeStatic)
            staticBlock = MarshalDasp(record);
        else
            ZLOG(sLog, 3, u"tag=86876aa3 Dob state database corrupted doid=%lld\n", LL(doid_));
    }
    if (staticBlock == nullptr) {
        reload_.setFailureReason(u"dob state corrupted");
        return 1;
    }
    // 2. A record waiting for its state makes its object from it.
    if (state_ == DiraStateWaitingForStateRecord) {
        // The block's reference goes to setupDira. In the other branch the block served only as a
        // check that the state starts properly, so it is released there.
        setupDira(DiraTypeSob, staticBlock);
        if (object_ == nullptr)
            return 1;
    } else {
        staticBlock->release(TBUF_HERE);
    }
    // 3. Deves held while it loaded go to an operating object, else they are dropped.
    if (state_ == DiraStateOperating || state_ == DiraStateMigratingOut)
        for (const HostDeveRing::Entry* e : deveRing_.entries()) {
            PiTbufBlock* b = BlockOfBytes(e->data.data(), static_cast<u32>(e->data.size()));
            const u64 sender = e->authDoid;
            // Each deve goes into the object's domain as a fresh buffer. The sink owns the buffer
            // if it accepts it; otherwise it is deleted here.
            callObject([&](PiDira* o) {
                if (PiDobDeveSink* sink = o->deveSink()) {
                    PoTbuf* buffer = NewTbufCopyOfTbufBlock(b, TBUF_HERE);
                    if (!sink->takeDeve(sender, buffer, 0, buffer->length()))
                        buffer->deleteMe(TBUF_HERE);
                }
            });
            b->release(TBUF_HERE);
        }
    // Cleared in every state, so that deves held for this load cannot be delivered again by a
    // later one.
    deveRing_.clear();
    // 4. The whole state, the static record again first.
    const u32 from = binary ? 2 : 0;
    // In binary, length - from cannot wrap: a static record was found above, which needs more than
    // two bytes.
    if (prettyParseDobState(bytes.data() + from, length - from, binary) != 0) {
        ZLOG(sLog, 3, u"tag=6bf7ce19 HostMan::startMigrateOut: error returned from prettyParseDobState for doid %llu\n",
             ULL(doid_));
        reload_.setFailureReason(u"dob state corrupted");
        return 1;
    }
    // The flags are taken over only after the dasps were accepted, so a refused state does not
    // change them. Text has no flag bytes, and the present values stand.
    if (binary) {
        noPersistence_ = bytes[0] != 0;
        checkpointCurrent_ = bytes[1] != 0;
    }
    // 5. Applied.
    if (staticKnown_ && static_.dStatic.uuPending != 0)
        startUploadVersionTimer(0);
    loadedFromSavedState_ = true;
    // A record that was waiting goes into operation if it is ready, or else polls again in a
    // second. The state is tested a second time because readyToGo may have changed it. A record
    // already in operation sends its new dasps out instead.
    if (state_ == DiraStateWaitingToBeReadyToGo) {
        if (readyToGo())
            goOperating();
        else if (state_ == DiraStateWaitingToBeReadyToGo)
            schedulePoll(1.0);
    } else if (state_ == DiraStateOperating || state_ == DiraStateMigratingOut) {
        distributeAll();
    }
    // The object can be lost during the calls made into it above, and the load then counts as
    // failed although the slots are filled.
    return object_ != nullptr ? 0 : 1;
}

// --- the dob state database -----------------------------------------------------------------------

void HostManDira::startSavedStateRead()
{
    ZLOG(sLog, 5, u"%s: starting read request for doid %lld\n", name_.c_str(), LL(doid_));
    clide_ = StringId();
    // Set before the request starts, because onDobStateReadComplete throws away any result that
    // arrives in another state.
    state_ = DiraStateWaitingForStateRecord;
    PixDobStateDatabase* db = host_->dobStateDatabase();
    if (db == nullptr) {
        ZLOG(sLog, 3, u"%s: read of saved state not available for doid %lld\n", name_.c_str(), LL(doid_));
        return;
    }
    // At most one state read is kept per record, so an older one is cancelled before its pointer
    // is replaced.
    if (readRequest_ != nullptr)
        readRequest_->cancelRequest();
    readRequest_ = db->newReadRequest(doid_, this);
    if (readRequest_ != nullptr)
        readRequest_->startRequest();
}

// Serves both the state read and the read of stashed uudasps, told apart by the request pointer.
// The chain belongs to this method and is deleted on each way out; it may be null.
void HostManDira::onDobStateReadComplete(PixRequest* request, u64, PoTbufChain* chain)
{
    if (request != nullptr && request == uuReadRequest_) {
        uuReadRequest_ = nullptr;
        uuStashReadComplete(chain);
        if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
        return;
    }
    if (request == readRequest_)
        readRequest_ = nullptr;
    // The record has moved on since the read began, so the late result is dropped rather than
    // written over newer dasps.
    if (state_ != DiraStateWaitingForStateRecord) {
        if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
        return;
    }
    // Empties the slots so that nothing old survives beside the loaded state. The authentication
    // record is spared: a dob state never contains it, so loading could not bring it back.
    for (HostDaspState* s : slotList())
        if (s->code != static_cast<int>(DaspCodeAuthentication))
            s->store(nullptr);
    // These flags describe the slots just emptied. Left set, staticKnown_ would let
    // prettyParseDobState fall back on the old static record.
    staticKnown_ = globalKnown_ = localKnown_ = retrieveKnown_ = false;
    const int failed = loadDobState(chain, false);
    if (chain != nullptr)
        chain->deleteMe(TBUF_HERE);
    if (failed != 0) {
        ZLOG(sLog, 3, u"%s-%llu: loading the dob state failed: %s\n", host_->hostName(), ULL(doid_),
             reload_.failureReason());
        // Only a record without an object goes back to the start; one whose object was made keeps
        // its state. The host is told in both cases.
        if (object_ == nullptr)
            state_ = DiraStateEmbryonic;
        host_->sobAbandon(doid_, false);
    }
}

void HostManDira::onDobStateReadFailed(PixRequest* request, u64, const WChar* error)
{
    if (request != nullptr && request == uuReadRequest_) {
        uuReadRequest_ = nullptr;
        ZLOG(sLog, 4, u"read uudasp stash doid %lld failed: %s\n", LL(doid_), error != nullptr ? error : u"");
        const double took = host_->now() - uuReadTime_;
        if (took > 5.0)
            ZLOG(sLog, 3, u"%s-%llu: uudasp read failure, took %.1lf seconds\n", host_->hostName(), ULL(doid_), took);
        // The versions are checked even without a stash. Since uuStashRead_ is not set on this
        // path, missing dasps are passed over instead of being reported as errors.
        verifyUuVersions();
        return;
    }
    if (request == readRequest_)
        readRequest_ = nullptr;
    ZLOG(sLog, 3, u"read dob state database doid %lld failed: %s\n", LL(doid_), error != nullptr ? error : u"");
    state_ = DiraStateEmbryonic;
    reload_.setFailureReason(u"read dob state database failed");
    host_->sobAbandon(doid_, false);
}

// Writes the state as text when it differs from the last one written, or when forced. Objects
// without persistence, and records whose local or global dasp is not known yet, are skipped.
void HostManDira::maybeWriteToDobStateDatabase(bool force)
{
    PixDobStateDatabase* db = host_->dobStateDatabase();
    if (noPersistence_ || db == nullptr)
        return;
    if (writeRequest_ != nullptr) {
        ZLOG(sLog, 4, u"%s-%llu maybeWriteToDobStateDatabase: canceling old write request\n", host_->hostName(),
             ULL(doid_));
        PixRequest* old = writeRequest_;
        // The pointer is cleared first, so the record no longer refers to the old request while it
        // is being cancelled.
        writeRequest_ = nullptr;
        old->cancelRequest();
        // The remembered hash belongs to the write just cancelled, which may never have reached
        // the database. Without forcing, an unchanged state would compare equal and be skipped.
        force = true;
    }
    if (!localKnown_) {
        ZLOG(sLog, 5, u"%s-%llu maybeWriteToDobStateDatabase: skipping dob, no local dasp\n", host_->hostName(),
             ULL(doid_));
        return;
    }
    if (!globalKnown_) {
        ZLOG(sLog, 5, u"%s-%llu maybeWriteToDobStateDatabase: skipping dob, no global dasp\n", host_->hostName(),
             ULL(doid_));
        return;
    }
    if (clide_ == StringId(u"Avatar3"))
        return;
    PoTbufChain* state = makeTextDobState();
    if (state == nullptr)
        return;
    // The hash only detects change, so a constant key is enough; it spares keeping the whole last
    // state in memory.
    KeyedMd5 md5;
    md5.setKey("dob-state");
    md5.addData(state);
    u8 hash[16];
    md5.finalizeHashAndResetData(hash);
    if (!force && lastWrittenHashValid_ && std::memcmp(hash, lastWrittenHash_, 16) == 0) {
        state->deleteMe(TBUF_HERE);
        return;
    }
    std::memcpy(lastWrittenHash_, hash, 16);
    lastWrittenHashValid_ = true;
    // The request takes the chain over, which is why it is deleted only on the unchanged path
    // above.
    writeRequest_ = db->newWriteRequest(doid_, state, this);
    if (writeRequest_ != nullptr)
        writeRequest_->startRequest();
}

void HostManDira::onDobStateWriteComplete(PixRequest* request, u64)
{
    if (request != nullptr && request == uuWriteRequest_) {
        uuWriteRequest_ = nullptr;
        return;
    }
    // A completion for any other request is ignored, so a late answer from a cancelled write
    // cannot clear the pointer to a newer one.
    if (request == writeRequest_)
        writeRequest_ = nullptr;
}

void HostManDira::onDobStateWriteFailed(PixRequest* request, u64, const WChar* error)
{
    if (request != nullptr && request == uuWriteRequest_) {
        uuWriteRequest_ = nullptr;
        // Marks the uudasps as changed again, so that maybeStashUuDasps will retry once its
        // interval has passed.
        uuChanged_ = true;
        ZLOG(sLog, 3, u"%s-%llu: uudasp stash write failed: %s\n", host_->hostName(), ULL(doid_),
             error != nullptr ? error : u"");
        return;
    }
    if (request != writeRequest_)
        return;
    writeRequest_ = nullptr;
    // Forgetting the hash lets the next write through even if the state is the same by then.
    lastWrittenHashValid_ = false;
    ZLOG(sLog, 3, u"%s-%s:%lld: Write-to-database failed: %s\n", host_->hostName(), HostClideText(clide_), LL(doid_),
         error != nullptr ? error : u"");
    // The database keeps no cache of its own to invalidate: the next write is forced by the
    // forgotten hash.
    ZLOG(sLog, 3, u"Treating as warning, pretending we are complete, but invalidating cache\n");
}

void HostManDira::startUuDaspRead()
{
    // The stash is read once per record. Later calls go straight to checking the versions against
    // what is held by then.
    if (uuReadStarted_) {
        ZLOG(sLog, 5, u"%s-%llu: already tried loading uuDasps; verifying their versions\n", host_->hostName(),
             ULL(doid_));
        verifyUuVersions();
        return;
    }
    PixDobStateDatabase* store = host_->uuDaspStore();
    if (kind_ != DiraTypeClob || store == nullptr)
        return;
    uuReadStarted_ = true;
    uuReadTime_ = host_->now();
    ZLOG(sLog, 5, u"%s-%llu: uudasp read begin, at %.1lf\n", host_->hostName(), ULL(doid_), uuReadTime_);
    uuReadRequest_ = store->newReadRequest(doid_, this);
    if (uuReadRequest_ != nullptr)
        uuReadRequest_->startRequest();
}

void HostManDira::uuStashReadComplete(const PoTbufChain* chain)
{
    const double took = host_->now() - uuReadTime_;
    ZLOG(sLog, took > 5.0 ? 3 : 5, u"%s-%llu: uudasp read complete, took %.1lf seconds\n", host_->hostName(),
         ULL(doid_), took);
    // Set even if the stash turns out empty or unreadable. From here on verifyUuVersions reports
    // an empty slot as an error, since the stash can no longer fill it.
    uuStashRead_ = true;
    std::vector<u8> text;
    if (HostChainBytes(chain, &text, DobStateMax)) {
        // Each record in its text form, then its upload version line; the clone takes in those it
        // does not hold yet, stamped with their version.
        u32 at = 0;
        const u32 length = static_cast<u32>(text.size());
        // The object does the parsing and may die in the process, so it is tested again before
        // each dasp.
        while (at < length && object_ != nullptr) {
            while (at < length && IsBlank(text[at]))
                ++at;
            if (at == length)
                break;
            PoTbuf* made = nullptr;
            u32 used = 0;
            const char* start = reinterpret_cast<const char*>(text.data() + at);
            callObject([&](PiDira* o) { used = o->daspPrettyParse(made, start, static_cast<int>(length - at)); });
            std::vector<u8> bytes;
            if (made != nullptr) {
                if (used != 0 && made->length() <= 0xFFFF) {
                    bytes.resize(made->length());
                    made->copyData(0, bytes.data(), made->length());
                }
                made->deleteMe(TBUF_HERE);
            }
            // Without a usable count the start of the next dasp is unknown, so reading stops here.
            // The dasps taken in so far are kept.
            if (used == 0 || used > length - at || bytes.empty()) {
                ZLOG(sLog, 3, u"%s-%llu: uudasp stash does not parse; ignoring the rest\n", host_->hostName(),
                     ULL(doid_));
                break;
            }
            at += used;
            while (at < length && IsBlank(text[at]))
                ++at;
            int version = -1;
            at += HostReadUuVersionLine(reinterpret_cast<const char*>(text.data() + at), length - at, &version);
            PiTbufBlock* parsed = BlockOfBytes(bytes.data(), static_cast<u32>(bytes.size()));
            const u32 code = DobDaspCodeFromBlock(parsed);
            parsed->release(TBUF_HERE);
            // The stash is written by makeTextDobState and so holds all the state's dasps. The
            // static record is left out here, so an old one cannot replace the clone's own.
            if (code == DaspCodeStatic || !IsStateCode(code))
                continue;
            // A dasp already in its slot wins over the stashed copy.
            HostDaspState* s = findSlot(code);
            if (s != nullptr && s->current() != nullptr)
                continue;
            // A missing line (-1) or a version of 0 leaves the bytes as they were parsed.
            if (version > 0)
                DobSetDaspUuVersion(bytes.data(), static_cast<u32>(bytes.size()), static_cast<u8>(version));
            // The type is set before the dup is received, so the slot is already known as
            // user-uploaded when the dasp arrives.
            setDaspDistType(code, DaspDistTypeUserUpload);
            host_->receiveDup(OwnDaspDup(bytes.data(), static_cast<u32>(bytes.size()), code));
        }
    }
    verifyUuVersions();
}

// Wraps a dasp as a dup that names this host as its source, so stashed and verified dasps go
// through receiveDup like others. The payload is a new copy, and its reference goes with the dup.
DobDup HostManDira::OwnDaspDup(const u8* bytes, u32 length, u32 code)
{
    DobDup dup;
    dup.sourceHostAddress = host_->ownHostAddress();
    dup.doid = doid_;
    dup.dupType = HostDupDasp;
    dup.recordCode = code;
    dup.distType = DaspDistTypeUserUpload;
    dup.payload = BlockOfBytes(bytes, length);
    return dup;
}

// Saves a clone's dasps for a later read by startUuDaspRead. It does nothing while a stash read or
// write is under way, on a sector host, without changes, or unless the environment variable
// stashUuDasps is 1.
void HostManDira::maybeStashUuDasps()
{
    if (kind_ != DiraTypeClob || !isOperating() || uuWriteRequest_ != nullptr || uuReadRequest_ != nullptr)
        return;
    ZLOG(sLog, 5, u"%s-%llu: maybeStashUuDasps: requests( 0x%x ), diraType_ %d, state_ %s\n", host_->hostName(),
         ULL(doid_), 0u, kind_, DiraStateName(state_));
    PixDobStateDatabase* store = host_->uuDaspStore();
    PixEnvironment* env = host_->environment();
    const double now = host_->now();
    if (store == nullptr || host_->isSectorHost(host_->sectorHost()) || !staticKnown_ || static_.dStatic.isUuDob == 0 ||
        !uuChanged_ || now - uuLastStash_ < 60.0 || env == nullptr ||
        env->integerVariable(StringId(u"stashUuDasps")) != 1)
        return;
    ZLOG(sLog, 5, u"%s-%llu: maybeStashUuDasps: starting write\n", host_->hostName(), ULL(doid_));
    // Cleared before the write so that changes made meanwhile count for the next stash. The
    // interval runs from the attempt, not from its success: after a failed write begun at 100.0,
    // the next can start at 160.0 at the earliest.
    uuChanged_ = false;
    uuLastStash_ = now;
    uuWriteRequest_ = store->newWriteRequest(doid_, makeTextDobState(), this);
    if (uuWriteRequest_ != nullptr)
        uuWriteRequest_->startRequest();
}

// Compares each user-uploaded dasp with the static record's version. Those that fit are sent to
// this host again as dups, and the others are reported to the sector source.
void HostManDira::verifyUuVersions()
{
    const u32 version = staticKnown_ ? static_.dStatic.uuVersion : 0;
    ZLOG(sLog, 5, u"%s-%llu: verifyUuVersions(): readRequest_ 0x%x, version %d\n", host_->hostName(), ULL(doid_),
         uuReadRequest_ != nullptr ? 1u : 0u, static_cast<int>(version));
    // While the stash is still being read, an empty slot proves nothing; uuStashReadComplete calls
    // this again when it is done. Version 0, which also stands for an unknown static record,
    // leaves nothing to compare.
    if (uuReadRequest_ != nullptr || version == 0)
        return;
    for (HostDaspState* s : slotList()) {
        const u32 code = static_cast<u32>(s->code);
        if (s->distType != DaspDistTypeUserUpload || sectorSource_ == nullptr)
            continue;
        PiTbufBlock* block = s->current();
        if (block == nullptr) {
            if (uuStashRead_)
                sectorSource_->onUuVersionError(doid_, code);
            continue;
        }
        const u32 have = DobDaspUuVersionFromBlock(block);
        // Two versions pass: the static record's own and the one HostNextUuVersion gives for it,
        // so a dasp may run one upload ahead of the static record.
        if (have != version && have != HostNextUuVersion(static_cast<u8>(version))) {
            sectorSource_->onUuVersionError(doid_, code);
            continue;
        }
        ZLOG(sLog, 5, u"doid %llu: I have the right uuversion (%d) of daspCode %d; sending to myself\n", ULL(doid_),
             static_cast<int>(have), static_cast<int>(code));
        std::vector<u8> bytes(block->roData(), block->roData() + block->length());
        host_->receiveDup(OwnDaspDup(bytes.data(), static_cast<u32>(bytes.size()), code));
    }
}

// Drops all four requests. Each pointer is cleared before its cancel, so the record no longer
// refers to a request by the time it is cancelled. Calling this with nothing open does nothing.
void HostManDira::cancelDatabaseRequests()
{
    for (PixRequest** r : {&uuReadRequest_, &uuWriteRequest_})
        if (PixRequest* u = *r) {
            *r = nullptr;
            u->cancelRequest();
        }
    if (PixRequest* r = readRequest_) {
        readRequest_ = nullptr;
        r->cancelRequest();
    }
    if (PixRequest* w = writeRequest_) {
        writeRequest_ = nullptr;
        w->cancelRequest();
    }
}
