#include "PobMessage/PobMessageFunctions.h"

#include "AccCommon/WireText.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

static LogFacilityHandle sLog(u"PobMessage");

PobMessage::PobMessage()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    type = PobMessageTypeNull;
}

static bool CarriesAll(s32 type)
{
    return type == PobMessageTypeAdd || type == PobMessageTypeRemove || type == PobMessageTypeChange ||
           type == PobMessageTypeZamtabucksBalance;
}

static u32 TextUnits(const WChar* text)
{
    u32 n = 0;
    while (n < PobMessageTextUnitsMax && text[n])
        ++n;
    return n;
}

PoTbuf* MakeTbufForPobMessage(const PobMessage* m)
{
    const u32 url = TextUnits(m->url);
    const u32 time = TextUnits(m->purchaseTime);
    const u32 action = TextUnits(m->purchaseAction);
    size_t length = 1;
    if (CarriesAll(m->type))
        length = 93 + 2 * (static_cast<size_t>(url) + time + action);
    else if (m->type == PobMessageTypeChangeResources)
        length = 9;
    u8* out;
    PoTbuf* tbuf = NewWireTbuf(length, &out, __FILE__, __LINE__);
    *out++ = static_cast<u8>(m->type);
    if (CarriesAll(m->type)) {
        for (u64 v : {m->poid, m->piad, m->pobType, m->details, m->owner})
            WriteBigEndianUint64(out, v);
        WriteWireUtf16(out, m->url, url);
        WriteWireUtf16(out, m->purchaseTime, time);
        for (u64 v : {m->purchasePrice, m->productsPid, m->returnPriceGridsId, m->possessorId, m->flags})
            WriteBigEndianUint64(out, v);
        WriteWireUtf16(out, m->purchaseAction, action);
    } else if (m->type == PobMessageTypeChangeResources) {
        WriteBigEndianUint64(out, m->poid);
    }
    return tbuf;
}

// Reads one text; false (logged with line when the count is too large) when it cannot.
static bool ReadText(WireReader& in, WChar* out, const WChar* line)
{
    const u32 count = in.readUint32();
    if (in.failed())
        return false;
    if (count > PobMessageTextUnitsMax) {
        ZLOG(sLog, 4, line, static_cast<int>(count), static_cast<int>(PobMessageTextUnitsMax));
        return false;
    }
    return ReadWireUtf16(in, count, out);
}

PobMessage* NewPobMessageFromTbufChain(const PoTbufChain* chain)
{
    const std::vector<u8> bytes = WireChainBytes(chain);
    if (bytes.empty() || bytes[0] >= 7)
        return nullptr;
    const int type = bytes[0];
    if (type == 6) {
        ZLOG(sLog, 4, u"::NewPobMessageFromTbufChain - %d is unknown type.", type);
        return nullptr;
    }
    WireReader in(bytes.data() + 1, bytes.size() - 1);
    PobMessage* m = ZAMTA_NEW(PobMessage)();
    m->type = type;
    bool ok = true;
    if (CarriesAll(type)) {
        for (u64* v : {&m->poid, &m->piad, &m->pobType, &m->details, &m->owner})
            *v = in.readUint64();
        ok = ReadText(in, m->url, u"::NewPobMessageFromTbufChain - %d is too long of a url (%d is max).") &&
             ReadText(in, m->purchaseTime,
                      u"::NewPobMessageFromTbufChain - %d is too long of a purchase time (%d is max).");
        if (ok) {
            for (u64* v : {&m->purchasePrice, &m->productsPid, &m->returnPriceGridsId, &m->possessorId, &m->flags})
                *v = in.readUint64();
            ok = ReadText(in, m->purchaseAction,
                          u"::NewPobMessageFromTbufChain - %d is too long of a purchase action (%d is max).");
        }
    } else if (type == PobMessageTypeChangeResources) {
        m->poid = in.readUint64();
    }
    if (!ok || in.failed()) {
        delete m;
        return nullptr;
    }
    return m;
}

void PrintPobMessage(const WChar* prefix, const PobMessage* m)
{
    constexpr int P = 4;
    if (!sLog.enabled(P) || !m)
        return;
    const auto poid = PrintU64(m->poid);
    switch (m->type) {
    case PobMessageTypeAdd:
    case PobMessageTypeChange:
        ZLOG(sLog, P,
             m->type == PobMessageTypeAdd
                 ? u"%s - add Pob:  Poid: %llu, PobType: %llu, PobDetails: %llu, Owner: %llu, Flags %llu.\n"
                 : u"%s - change Pob:  Poid: %llu, PobType: %llu, PobDetails: %llu, Owner: %llu, Flags %llu.\n",
             prefix, poid, PrintU64(m->pobType), PrintU64(m->details), PrintU64(m->owner), PrintU64(m->flags));
        break;
    case PobMessageTypeRemove: ZLOG(sLog, P, u"%s - remove Pob:  Poid: %llu.\n", prefix, poid); break;
    case PobMessageTypeChangeResources:
        ZLOG(sLog, P, u"%s - change pob resources Pob:  Poid: %llu.\n", prefix, poid);
        break;
    case PobMessageTypeZamtabucksBalance:
        ZLOG(sLog, P, u"%s - update zamtabucks:  Poid: %llu, new balance: %llu.\n", prefix, poid,
             PrintU64(m->details));
        break;
    case PobMessageTypeInvalidateCache: ZLOG(sLog, P, u"%s - invalidate cache.\n", prefix); break;
    default: break;
    }
}
