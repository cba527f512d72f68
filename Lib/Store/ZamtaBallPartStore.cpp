/*
 * Keeps one merged record of the latest part values beside a table of flags, so that taking in a
 * part is separate from applying and sending it. latch and setLocal write the value and raise
 * marks; applyLatched and sendPending later walk the marks in a fixed order and lower them. The
 * two store-wide flags let those walks return early, so code that raises a part's mark must raise
 * the matching store-wide flag too. Values are overwritten in place: two changes of a part between
 * walks come out once, with the later value.
 */
#include "Store/ZamtaBallPartStore.h"

#include "Dira/PiDobDaspSink.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"

#include <cstring>

static LogFacilityHandle sLog(u"ZamtaBall");

namespace {

// Codes in the order parts are applied, and in the order they are sent.
constexpr u32 kApplyOrder[] = {ZamtaBallPartStatic, ZamtaBallPartGlobal, ZamtaBallPartLocal, ZamtaBallPartRetrieve,
                               ZamtaBallPartColor,  ZamtaBallPartPhys,   ZamtaBallPartHackBall};
// The name part is listed here but not in kApplyOrder: it is sent, never handed to applyPart.
constexpr u32 kSendOrder[] = {ZamtaBallPartStatic, ZamtaBallPartGlobal, ZamtaBallPartLocal,
                              ZamtaBallPartName,   ZamtaBallPartRetrieve, ZamtaBallPartColor,
                              ZamtaBallPartPhys,   ZamtaBallPartHackBall};

}  // namespace

// Packs the sparse codes into indexes 0 to 7, for example 32 into 5. A new part needs a case here
// and in store(), a larger kParts, and a place in the order tables.
int ZamtaBallPartStore::slotOf(u32 code)
{
    switch (code) {
    case ZamtaBallPartStatic:
        return 0;
    case ZamtaBallPartGlobal:
        return 1;
    case ZamtaBallPartLocal:
        return 2;
    case ZamtaBallPartName:
        return 3;
    case ZamtaBallPartRetrieve:
        return 4;
    case ZamtaBallPartColor:
        return 5;
    case ZamtaBallPartPhys:
        return 6;
    case ZamtaBallPartHackBall:
        return 7;
    default:
        return -1;
    }
}

void ZamtaBallPartStore::clear()
{
    std::memset(static_cast<void*>(&values_), 0, sizeof values_);
    std::memset(flags_, 0, sizeof flags_);
    anyToApply_ = false;
    anyToSend_ = false;
}

bool ZamtaBallPartStore::held(u32 code) const
{
    const int s = slotOf(code);
    return s >= 0 && flags_[s].held;
}

bool ZamtaBallPartStore::toApply(u32 code) const
{
    const int s = slotOf(code);
    return s >= 0 && flags_[s].toApply;
}

bool ZamtaBallPartStore::toSend(u32 code) const
{
    const int s = slotOf(code);
    return s >= 0 && flags_[s].toSend;
}

void ZamtaBallPartStore::store(const ZamtaBallDasp& part)
{
    switch (part.code) {
    case ZamtaBallPartStatic:
        values_.dStatic = part.dStatic;
        break;
    case ZamtaBallPartGlobal:
        values_.global = part.global;
        break;
    case ZamtaBallPartLocal:
        values_.local = part.local;
        break;
    case ZamtaBallPartName:
        values_.name = part.name;
        break;
    case ZamtaBallPartRetrieve:
        values_.retrieve = part.retrieve;
        break;
    case ZamtaBallPartColor:
        values_.color = part.color;
        break;
    case ZamtaBallPartPhys:
        values_.phys = part.phys;
        break;
    case ZamtaBallPartHackBall:
        values_.hackBall = part.hackBall;
        break;
    default:
        break;
    }
}

bool ZamtaBallPartStore::latch(const ZamtaBallDasp& part)
{
    const int s = slotOf(part.code);
    // Tested before anything is written, since s indexes flags_ below and the code may come from a
    // peer.
    if (s < 0) {
        ZLOG(sLog, 3, u"ZamtaBall: received part %u has no place in the part store; dropped\n", part.code);
        return false;
    }
    store(part);
    flags_[s].held = true;
    // A mark on the name would never be lowered, as applyLatched does not visit that part.
    if (part.code != ZamtaBallPartName) {
        flags_[s].toApply = true;
        anyToApply_ = true;
    }
    return true;
}

void ZamtaBallPartStore::applyLatched(PixZamtaBallPartHandler* handler)
{
    if (!anyToApply_)
        return;
    for (u32 code : kApplyOrder) {
        Flags& f = flags_[slotOf(code)];
        if (!f.toApply)
            continue;
        // Lowered even when handler is null: the change then counts as consumed, though its value
        // stays in values_.
        f.toApply = false;
        // The handler gets a copy of the whole record; only the member named by code is meant, the
        // others hold whatever was stored before.
        ZamtaBallDasp part = values_;
        part.code = code;
        if (handler != nullptr)
            handler->applyPart(part);
    }
    anyToApply_ = false;
}

bool ZamtaBallPartStore::setLocal(const ZamtaBallDasp& part, bool operating, PixZamtaBallPartHandler* handler)
{
    const int s = slotOf(part.code);
    if (s < 0)
        return false;
    store(part);
    flags_[s].held = true;
    if (part.code != ZamtaBallPartLocal) {
        flags_[s].toSend = true;
        anyToSend_ = true;
    }
    // While operating, the part goes to the handler here and no to-apply mark is raised, so a
    // colour set now is applied once and only its to-send mark remains.
    if (operating) {
        if (part.code != ZamtaBallPartName && handler != nullptr) {
            ZamtaBallDasp applied = values_;
            applied.code = part.code;
            handler->applyPart(applied);
        }
        return true;
    }
    if (part.code != ZamtaBallPartName) {
        flags_[s].toApply = true;
        anyToApply_ = true;
    }
    return false;
}

int ZamtaBallPartStore::sendPending(PixZamtaBallPartHandler* handler, u32 baseCode, PiDobDaspSink* sink)
{
    // Without a sink nothing is marshalled: the parts stay marked.
    if (!anyToSend_ || sink == nullptr)
        return 0;
    int sent = 0;
    bool left = false;
    for (u32 code : kSendOrder) {
        const int slot = slotOf(code);
        if (slot < 0)
            continue;
        Flags& f = flags_[slot];
        if (!f.toSend)
            continue;
        // The name skips the question, so it can go out even with a null handler, while the other
        // parts then stay marked.
        if (code != ZamtaBallPartName && (handler == nullptr || !handler->mayMarshalPart(code))) {
            left = true;
            continue;
        }
        ZamtaBallDasp part = values_;
        part.code = baseCode + code;
        PoTbuf* buffer = ZamtaBallDaspMarshal(part);
        if (buffer == nullptr || sink == nullptr || !sink->takeDasp(buffer, 0, buffer->length())) {
            // A buffer the sink did not take still belongs to this function and must be deleted
            // here; after a successful takeDasp it is not touched again.
            if (buffer != nullptr)
                buffer->deleteMe(TBUF_HERE);
            left = true;
            continue;
        }
        f.toSend = false;
        ++sent;
    }
    // One part left behind keeps the store-wide flag up, so the next call walks the table again
    // and retries it.
    if (!left)
        anyToSend_ = false;
    return sent;
}
