// The object host's admin views of single records and of its sector connections.
#include "Host/HostMan.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Host/HostDobState.h"
#include "Html/PoxHtmlPageBuilder.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "Tns/TnsHostId.h"
#include "UnicodeApi/StdlibU.h"

#include <vector>

namespace {

std::u16string Format(const WChar* format, double a, double b, double c, long long d)
{
    WChar text[256];
    SnprintfU(text, 256, format, a, b, c, d);
    return text;
}

}  // namespace

HostMan::DiraInfo HostMan::diraInfo(u32 index)
{
    DiraInfo row;
    HostManDira* d = diraAt(index);
    if (d == nullptr)
        return row;
    row.doid = d->doid();
    row.persistent = d->persistent();
    row.operating = d->isOperating();
    row.clide = row.operating ? HostClideText(d->clide()) : u"?";
    row.operatingSob = row.operating && d->kind() == DiraTypeSob;
    row.state = d->state();
    row.migratePending = d->migrateRequestPending();
    row.sectorHostLow = d->deliveringSector() != nullptr ? (d->deliveringSector()->hostId & 0xFFFF) : 0;
    row.stateName = DiraStateName(d->state());
    row.transient = d->transient();
    row.label = d->label().chars() != nullptr ? d->label().chars() : u"-";
    return row;
}

PoTbufChain* HostMan::diraState(u64 doid)
{
    HostManDira* d = findDira(doid);
    return d != nullptr && d->object() != nullptr ? d->makeTextDobState() : nullptr;
}

int HostMan::setDiraState(u64 doid, PoTbufChain* chain, const WChar** error)
{
    HostManDira* d = findDira(doid);
    *error = d == nullptr ? u"No such doid"
             : d->state() != DiraStateOperating && d->state() != DiraStateWaitingToBeReadyToGo
                 ? u"Dira not ready to accept new state"
             : d->kind() != DiraTypeSob ? u"May not set state for clobs"
                                        : nullptr;
    if (*error != nullptr) {
        if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
        return 1;
    }
    std::vector<u8> bytes;
    const bool fits = HostChainBytes(chain, &bytes, 1u << 20);
    if (chain != nullptr)
        chain->deleteMe(TBUF_HERE);
    if (!fits || d->prettyParseDobState(bytes.data(), static_cast<u32>(bytes.size()), false) != 0) {
        *error = u"Parse error in state";
        return 1;
    }
    if (d->state() != DiraStateOperating) {
        *error = u"Ouch, your new state has killed the object";
        return 1;
    }
    return 0;
}

std::u16string HostMan::diraPage(u64 doid)
{
    HostManDira* d = findDira(doid);
    if (d == nullptr)
        return u"Dira does not exist on this host.<br>";
    std::u16string page = u"<table border=\"1\"><tr><td><i>Attribute</i></td><td><i>Value</i></td>\n";
    auto row = [&](const std::u16string& name, const std::u16string& value) {
        page += u"<tr><td>" + name + u"</td><td>" + value + u"</td></tr>\n";
    };
    WChar text[128];
    SnprintfU(text, 128, u"%llu", static_cast<unsigned long long>(doid));
    row(u"Doid", text);
    // The clide comes from outside (a static record).
    row(u"Clide", HtmlEscape(HostClideText(d->clide())));
    row(u"State", DiraStateName(d->state()));
    const HostSectorRecord* shot = d->deliveringSector();
    const StringId shotName = shot != nullptr ? HostIdentifier(shot->hostId) : StringId();
    SnprintfU(text, 128, u"0x%08lx %s", static_cast<unsigned long long>(shot != nullptr ? shot->hostId : 0),
              shotName.chars() != nullptr ? shotName.chars() : u"");
    row(u"Sector host of truth (SHOT)", text);
    DiraPosition where;
    const bool placed = d->determinePosition(&where) == 0;
    SnprintfU(text, 128, u"%d", placed ? static_cast<int>(where.layer) : 0);
    row(u"Layer", text);
    row(u"Is transient", d->transient() ? u"<font COLOR=\"#FF0000\">yes</font>" : u"");
    row(u"Position", Format(u"(%.2f,%.2f,%.2f) (delegated to %lld)", placed ? where.position.x() : 0,
                            placed ? where.position.y() : 0, placed ? where.position.z() : 0,
                            placed ? static_cast<long long>(where.delegate) : 0));
    int count = 0;
    long long bytes = 0;
    for (const HostDaspState* s : d->slotList())
        if (s->current() != nullptr) {
            ++count;
            bytes += s->current()->length();
        }
    SnprintfU(text, 128, u"%d dasps, %d bytes", count, static_cast<int>(bytes));
    row(u"Dasps", text);
    u64 memory = 0;
    if (d->object() != nullptr && FidProcessManager() != nullptr) {
        const unsigned fid = FidProcessManager()->fidIdFromAddress(d->object());
        memory = FidProcessManager()->fidCommittedBytes(fid) - FidProcessManager()->fidFreeBytes(fid);
    }
    SnprintfU(text, 128, u"%d kb", static_cast<int>(memory / 1024));
    row(u"Memory", text);
    page += u"</table>\n";
    return page;
}

std::u16string HostMan::sectorPage(u32 filter)
{
    std::u16string page = u"<table border=\"1\"><tr><th>Sector</th><th>Host</th><th>Reason</th><th>PathLength</th>"
                          u"<th>Thobs</th>\n</tr>\n";
    for (const auto& r : sectors_->records()) {
        if (filter != 0 && r->hostId != filter)
            continue;
        WChar text[256];
        const StringId id = HostIdentifier(r->hostId);
        SnprintfU(text, 256, u"<tr><td>%d</td><td>%s</td><td>%s</td><td>%d</td><td>%d</td></tr>",
                  static_cast<int>(r->sectorNumber), id.chars() != nullptr ? id.chars() : u"",
                  HostSectorKindName(r->kind), static_cast<int>(r->pathLength), 0);
        page += text;
    }
    return page;
}
