// The sector map edit service's hosts: the map-consistency check, layers and ihosts.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

namespace {

// Highest ihost index taken here. assertMapValid reports a host above it, and cmdSetLayers passes
// it on as the limit for typed indices.
constexpr u32 MaxIhostIndex = 2047;

// Turns a host id into its ihost index. It returns 0 for an id that can't be decoded or has
// another role, which callers can tell apart because legal indices start at 1.
u32 IhostIndex(u32 host)
{
    int role = 0;
    u32 index = 0;
    if (SecHostIds::HostTypeAndIndex(host, &role, &index) != Ok || role != SecHostIds::RoleIhost)
        return 0;
    return index;
}

}  // namespace

// Checks the map in both directions: each assigned host in the table must be listed by its sector,
// and each host a sector lists must name that sector in the table. Errors always fail the check;
// sectors without a host fail it only when warningsCount is true. On failure the XML answer has
// already been sent, so a caller must just return. On success nothing is sent, but warnings stay
// in warning_ for a later listHead to show.
bool SectorMapEditService::assertMapValid(bool warningsCount)
{
    PiSectorMap* m = map();
    PoPrintableTbufChain errors(__FILE__, __LINE__);
    int errorCount = 0, warningCount = 0;
    const u16 lowest = m->lowestSectorId(), highest = m->highestSectorId();
    for (u32 i = 0; i < m->hostTableSize(); ++i) {
        PiSecZivozRep* rep = m->hostAt(i);
        if (!rep || rep->sectorId() == 0)
            continue;
        const u32 host = rep->hostId();
        const int sid = rep->sectorId();
        PiSector* s = nullptr;
        if (sid < lowest || sid > highest) {
            errors.print(u"<Error>Host 0x%x sector %d is illegal!</Error>\n", host, sid);
            ++errorCount;
        } else if (!(s = m->sector(static_cast<u16>(sid)))) {
            errors.print(u"<Error>Host 0x%x sector %d does not actually exist!</Error>\n", host, sid);
            ++errorCount;
        } else if (s->layerOfHost(host) < 0) {
            errors.print(u"<Error>Host 0x%x not found in list from sector %d!</Error>\n", host, sid);
            ++errorCount;
        }
    }
    // The counter is wider than the u16 ids, so the loop would still end if the highest id were
    // 65535.
    for (u32 id = lowest; id <= highest; ++id) {
        PiSector* s = m->sector(static_cast<u16>(id));
        if (!s)
            continue;
        u32 hosts[64];
        // getHosts may report more hosts than it had room for, so the count is cut to the array
        // size before it is used as an index limit. With 70 hosts the first 64 are checked.
        const int count = std::min(s->getHosts(hosts, 64), 64);
        if (count <= 0) {
            // The old text is put in front of the new line, so warnings from several sectors, or
            // from before this call, add up.
            warning_ = Formatted(u"%sSector %d has no host mapped.\n", warning_.c_str(), static_cast<int>(id));
            ++warningCount;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const u32 host = hosts[i];
            bool twice = false;
            for (int j = 0; j < i; ++j)
                twice |= hosts[j] == host;
            // Only the later copy is reported: for hosts a, b, a the error comes at the third
            // entry, and the continue spares that entry the checks already made for the first.
            if (twice) {
                errors.print(u"<Error>Sector %d has host 0x%x mapped more than once!</Error>\n", static_cast<int>(id), host);
                ++errorCount;
                continue;
            }
            const u32 index = IhostIndex(host);
            if (index < 1 || index > MaxIhostIndex) {
                errors.print(u"<Error>Sector %d has host 0x%x, which isn't a legal host id!</Error>\n",
                             static_cast<int>(id), host);
                ++errorCount;
                continue;
            }
            // The host table is indexed by ihost index, not by host id, so the range check above
            // has to come first.
            PiSecZivozRep* rep = m->hostAt(index);
            if (!rep) {
                errors.print(u"<Error>Sector %d has host 0x%x which doesn't exist!</Error>\n", static_cast<int>(id), host);
                ++errorCount;
            } else if (rep->sectorId() != id) {
                // Example: the table puts a host in sector 5 while sector 7 lists it. The mismatch
                // is reported here under sector 7; the first loop reports it as well if sector 5
                // doesn't list the host.
                errors.print(u"<Error>Sector %d has host 0x%x, but host 0x%x has sector %d!</Error>\n",
                             static_cast<int>(id), host, rep->hostId(), static_cast<int>(rep->sectorId()));
                ++errorCount;
            }
        }
    }
    // With no errors and one sector lacking a host, false gets through here, while true goes on to
    // answer with the warning alone.
    if (errorCount == 0 && (!warningsCount || warningCount == 0))
        return true;
    ZLOG(sLog, 2, u"SectorMapEditService::assertMapValid(): found %d errors!\n", errorCount);
    out_.clear(__FILE__, __LINE__);
    out_.print(u"<Answer><Result>0</Result><ErrorCode>-1</ErrorCode><ErrorText>");
    // The collected errors are already markup and go in as they are. warning_ is plain text and is
    // escaped below.
    out_.appendTbufChain(errors.getTbufChain());
    if (!warning_.empty())
        out_.print(u"<Warning>%s</Warning>\n", Escaped(warning_.c_str()).c_str());
    out_.print(u"</ErrorText></Answer>\n");
    reply(ReplyXml);
    return false;
}

// Opens a list answer, as XML or as an HTML table, and puts any pending warning_ before the list.
// Each call needs a matching listEnd with the same xml and element, which closes what was opened
// here and sends the reply.
void SectorMapEditService::listHead(bool xml, const WChar* element, const WChar* title, const WChar* columns)
{
    if (xml) {
        if (warning_.empty())
            out_.print(u"<Answer><%s>\n", element);
        else
            out_.print(u"<Answer><Warning>%s</Warning><%s>\n", Escaped(warning_.c_str()).c_str(), element);
        return;
    }
    page(title);
    if (!warning_.empty())
        out_.print(u"<p><font color=#ff0000>%s</font></p>\n", Escaped(warning_.c_str()).c_str());
    out_.print(u"<table border=1><tr>%s</tr>\n", columns);
}

void SectorMapEditService::listEnd(bool xml, const WChar* element)
{
    if (xml) {
        out_.print(u"</%s><Success>1</Success></Answer>\n", element);
        reply(ReplyXml);
    } else {
        out_.print(u"</table>\n");
        pageEnd();
        reply(ReplyHtml);
    }
}

void SectorMapEditService::cmdGetLayers()
{
    PiSectorMap* m = map();
    const bool xml = flag(u"xml");
    u64 highlight = 0;
    // The result is ignored because the parameter only picks the row to colour; the list works
    // without it.
    number(u"sector", &highlight);
    listHead(xml, u"layers", u"Sector Map Layers", u"<th>Sector</th><th>Hosts</th>");
    for (u32 id = m->lowestSectorId(); id <= m->highestSectorId(); ++id) {
        PiSector* s = m->sector(static_cast<u16>(id));
        if (!s)
            continue;
        u32 hosts[64];
        const int count = std::min(s->getHosts(hosts, 64), 64);
        if (xml) {
            out_.print(u"<sector><id>%d</id>", static_cast<int>(id));
            for (int i = 0; i < count; ++i)
                out_.print(u"<host>%d</host>", static_cast<int>(IhostIndex(hosts[i])));
            out_.print(u"</sector>\n");
        } else {
            out_.print(id == highlight ? u"<tr bgcolor=#ffff00><td>%d</td><td>" : u"<tr><td>%d</td><td>",
                       static_cast<int>(id));
            out_.print(u"<form action=/sectormapeditservice/setlayers method=get><input type=hidden name=sector "
                       u"value=%d><input type=text name=hosts value=\"",
                       static_cast<int>(id));
            // The field holds ihost indices, not host ids, each followed by a comma: hosts 3 and 5
            // show as "3,5,". Submitting the form sends this text to cmdSetLayers.
            for (int i = 0; i < count; ++i)
                out_.print(u"%d,", static_cast<int>(IhostIndex(hosts[i])));
            out_.print(u"\"><input type=submit value=Set></form></td></tr>\n");
        }
    }
    listEnd(xml, u"layers");
}

void SectorMapEditService::cmdSetLayers()
{
    u64 id = 0;
    if (!number(u"sector", &id)) {
        error(u"Need sector in setlayers");
        return;
    }
    // The range is checked before the cast, since narrowing to u16 would turn 65543 into 7 and
    // pick another sector.
    PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
    if (!s) {
        errorf(u"The sector %d does not exist in SectorMapEditService::handleSectorMapSetLayers()",
               static_cast<int>(std::min<u64>(id, 0x7fffffff)));
        return;
    }
    const WChar* text = value(u"hosts");
    if (!text) {
        error(u"Need hosts in setlayers");
        return;
    }
    std::vector<u32> indexes;
    std::u16string word;
    // A failure with an empty word is answered like a missing parameter; otherwise word holds the
    // entry that was refused and is quoted, escaped, in the answer.
    if (!SecEditHostIndexList(text, MaxIhostIndex, 64, &indexes, &word)) {
        if (word.empty()) {
            error(u"Need hosts in setlayers");
            return;
        }
        ZLOG(sLog, 2, u"SectorMapEditService::handleSectorMapSetLayers(): bad ihost id '%s' for sector %d\n",
             word.c_str(), static_cast<int>(id));
        errorf(u"SectorMapEditService::handleSectorMapSetLayers(): bad ihost id '%s' for sector %d\n",
               Escaped(word.c_str()).c_str(), static_cast<int>(id));
        return;
    }
    std::vector<u32> hosts;
    for (u32 index : indexes)
        hosts.push_back(SecHostIds::ZivozHostId(index));
    StringId messages;
    // Zero means the sector took the new list. Any other value ends the command before the check
    // and the save.
    if (s->setHosts(hosts.data(), static_cast<int>(hosts.size()), &messages) != 0) {
        error(messages.isNull() ? std::u16string(u"setHosts failed") : std::u16string(messages.chars()));
        return;
    }
    // The check runs on the map as just changed, and the save follows only if it passes. Sectors
    // left without a host don't stop it.
    if (!assertMapValid(false))
        return;
    saveMapOutsideCausality();
    // The list reads the same request, so its sector parameter highlights the row just changed and
    // xml picks the form of the answer.
    cmdGetLayers();
}

// Lists the host table from index 1. XML leaves out indices with no entry, while HTML gives each
// index a row and marks such ones "Not Present".
void SectorMapEditService::cmdGetIhosts()
{
    PiSectorMap* m = map();
    const bool xml = flag(u"xml");
    u64 highlight = 0;
    number(u"host", &highlight);
    listHead(xml, u"ihosts", u"Sector Map Hosts",
             u"<th>Zivoz</th><th>name</th><th>Status</th><th>Sector</th><th></th>");
    for (u32 i = 1; i < m->hostTableSize(); ++i) {
        PiSecZivozRep* rep = m->hostAt(i);
        if (xml) {
            if (!rep)
                continue;
            // Sector id 0 means unassigned, so no sector is looked up and the layer is given as
            // -1.
            PiSector* s = rep->sectorId() ? m->sector(rep->sectorId()) : nullptr;
            out_.print(u"<host><index>%d</index><sector>%d</sector><layer>%d</layer></host>\n", static_cast<int>(i),
                       static_cast<int>(rep->sectorId()), s ? s->layerOfHost(rep->hostId()) : -1);
            continue;
        }
        const StringId name = SecHostIds::HostIdentifier(SecHostIds::ZivozHostId(i));
        const WChar* status = !rep ? u"Not Present" : rep->sectorId() ? u"Assigned" : u"Not Assigned";
        out_.print(i == highlight ? u"<tr bgcolor=#ffff00>" : u"<tr>");
        out_.print(u"<td>%d</td><td>%s</td><td>%s</td><td>%d</td><td><form action=/sectormapeditservice/setihost "
                   u"method=get><input type=hidden name=zivoz value=%d><input type=text name=sector value=%d>"
                   u"<input type=submit value=Set></form></td></tr>\n",
                   static_cast<int>(i), name.isNull() ? u"" : name.chars(), status,
                   rep ? static_cast<int>(rep->sectorId()) : 0, static_cast<int>(i),
                   rep ? static_cast<int>(rep->sectorId()) : 0);
    }
    listEnd(xml, u"ihosts");
}

// Moves one ihost to another sector, or with sector 0 only takes it out of its present one. All
// parameters are checked before the map is touched.
void SectorMapEditService::cmdSetIhost()
{
    u64 index = 0, sector = 0;
    if (!value(u"zivoz")) {
        error(u"handleSectorMapSetZivoz(): must have ihost parameter");
        return;
    }
    if (!value(u"sector")) {
        error(u"handleSectorMapSetZivoz(): must have sector parameter");
        return;
    }
    // Zero passes as "no sector"; a value such as 254 is refused here, before the cast to u16.
    const bool sectorOk = number(u"sector", &sector) && sector <= 253;
    PiSector* target = sectorOk && sector != 0 ? map()->sector(static_cast<u16>(sector)) : nullptr;
    if (!sectorOk || (sector != 0 && !target)) {
        errorf(u"handleSectorMapSetZivoz(): sector %llu is not legal\n",
               static_cast<unsigned long long>(sectorOk ? sector : 0));
        return;
    }
    // Index 0 and indices beyond the table are ruled out before hostAt is called; an index within
    // the table may still have no entry.
    PiSecZivozRep* rep = number(u"zivoz", &index) && index != 0 && index < map()->hostTableSize()
                             ? map()->hostAt(static_cast<u32>(index))
                             : nullptr;
    if (!rep) {
        errorf(u"handleSectorMapSetZivoz(): ihost %llu is not legal\n", static_cast<unsigned long long>(index));
        return;
    }
    const u32 host = rep->hostId();
    // The host leaves its old sector before it joins the new one. Moving ihost 12 from sector 5 to
    // 7 removes it from 5, then adds it to 7, so the two sectors don't both list it.
    if (rep->sectorId() != 0)
        if (PiSector* old = map()->sector(rep->sectorId()))
            old->removeHost(host, nullptr);
    // A refused add becomes a warning, not an error: the command goes on to the check and, if that
    // passes, to the save and the list, where listHead shows the text.
    if (target && target->addHost(host) != 0) {
        const StringId name = SecHostIds::HostIdentifier(host);
        warning_ = Formatted(u"%saddHost(%s) on sector %d failed (perhaps it's already added?)\n", warning_.c_str(),
                             name.isNull() ? u"" : name.chars(), static_cast<int>(sector));
    }
    if (!assertMapValid(false))
        return;
    saveMapOutsideCausality();
    cmdGetIhosts();
}

// Reports sectors without hosts and hosts without sectors. The map is checked first with warnings
// ignored, since a sector without a host is just what this page is meant to show.
void SectorMapEditService::cmdIhostStatus()
{
    if (!assertMapValid(false))
        return;
    PiSectorMap* m = map();
    std::vector<int> unserved, unused;
    // Slot 0 holding host id 0 means that the sector has no host at all.
    for (u32 id = m->lowestSectorId(); id <= m->highestSectorId(); ++id)
        if (PiSector* s = m->sector(static_cast<u16>(id)); s && s->hostAt(0) == 0)
            unserved.push_back(static_cast<int>(id));
    for (u32 i = 1; i < m->hostTableSize(); ++i)
        if (PiSecZivozRep* rep = m->hostAt(i); rep && rep->sectorId() == 0)
            unused.push_back(static_cast<int>(i));
    if (flag(u"xml")) {
        out_.print(u"<Answer><unservedsectors>\n");
        for (int id : unserved)
            out_.print(u"<sector>%d</sector>\n", id);
        out_.print(u"</unservedsectors><unusedhosts>\n");
        for (int i : unused)
            out_.print(u"<host>%d</host>\n", i);
        out_.print(u"</unusedhosts><Success>1</Success></Answer>\n");
        reply(ReplyXml);
        return;
    }
    page(u"Sector Map Host Status");
    out_.print(u"<h3>Sectors without a host</h3><ul>\n");
    for (int id : unserved)
        out_.print(u"<li>%d</li>\n", id);
    out_.print(u"</ul><h3>Hosts without a sector</h3><ul>\n");
    for (int i : unused)
        out_.print(u"<li>%d</li>\n", i);
    out_.print(u"</ul><a href=/sectormapeditservice/getlayers>getlayers</a> "
               u"<a href=/sectormapeditservice/getihosts>getihosts</a>\n");
    pageEnd();
    reply(ReplyHtml);
}

}  // namespace sec_edit
