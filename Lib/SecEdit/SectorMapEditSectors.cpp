// The sector map edit service's sector summaries, points and open or closed status.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Reports on sectors by id, as an HTML table or as XML, and reads or sets the open flag of this
// host's sector. The XML reports take a list of ids and carry on past a bad one, marking it in
// place and lowering the overall result at the end. Ids from the query are checked in full width
// before they are narrowed for the map lookup. The open flag lives in the factory, so it outlasts
// the session that sets it.
void SectorMapEditService::cmdSectorMash()
{
    // Prints the ids of the adjacent sectors in one line, such as 4, 9, for both the table and the
    // XML. Empty entries are skipped.
    auto neighbours = [&](PiSector* s) {
        SectorAdjacencyOut adj;
        s->adjacentSectors(&adj);
        for (int i = 0; i < adj.count; ++i)
            if (adj.sectors[i])
                out_.print(i ? u", %d" : u"%d", static_cast<int>(adj.sectors[i]->sectorId()));
    };
    // Tests for the sector key itself, so a query with other keys only still gets the table.
    if (!value(u"sector")) {
        page(u"Sector Mash");
        out_.print(u"<form action=/sectormapeditservice/sectormash method=get>Sector Id for XML: "
                   u"<input type=text name=sector><input type=submit value=Submit></form>\n");
        out_.print(u"<table border=1><tr><th>Sector</th><th>Num Nodes</th><th>Area</th><th>Hash</th>"
                   u"<th>Num Neighbors</th><th>Neighbors</th></tr>\n");
        // The counter is wider than a sector id, so the loop can pass the highest id and end; a
        // u16 would wrap to 0 after 65535.
        for (u32 id = map()->lowestSectorId(); id <= map()->highestSectorId(); ++id) {
            PiSector* s = map()->sector(static_cast<u16>(id));
            // Ids need not be contiguous, and a gap gets no row.
            if (!s)
                continue;
            SectorSummary sum;
            map()->sectorSummary(static_cast<u16>(id), &sum);
            out_.print(u"<tr><td>%d</td><td>%d</td><td>%e</td><td>%08x</td><td>%d</td><td>", static_cast<int>(id),
                       static_cast<int>(sum.numNodes), sum.area, sum.hash, static_cast<int>(sum.numAdjacent));
            neighbours(s);
            out_.print(u"</td></tr>\n");
        }
        out_.print(u"</table>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    // Remembers a bad id until the end, because the overall result is printed after the sectors.
    bool bad = false;
    out_.print(u"<Answer>\n");
    for (u64 id : SecEditNumberList(value(u"sector"))) {
        PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
        // For printing only: the id is capped to fit an int, so 5000000000 shows as 2147483647.
        // The lookup uses the uncapped id.
        const int shown = static_cast<int>(std::min<u64>(id, 0x7fffffff));
        if (!s) {
            bad = true;
            out_.print(u"<SectorInfo><Sector>%d</Sector><ErrorDetails>%d is an invalid sector Id</ErrorDetails>"
                       u"</SectorInfo>\n",
                       shown, shown);
            continue;
        }
        SectorSummary sum;
        map()->sectorSummary(static_cast<u16>(id), &sum);
        out_.print(u"<SectorInfo><Sector>%d</Sector><NumNodes>%d</NumNodes><Area>%e</Area><Hash>%08x</Hash>"
                   u"<NumNeighbours>%d</NumNeighbours><Neighbours>",
                   shown, static_cast<int>(sum.numNodes), sum.area, sum.hash, static_cast<int>(sum.numAdjacent));
        neighbours(s);
        out_.print(u"</Neighbours></SectorInfo>\n");
    }
    // One bad id makes the whole answer an error, though the good sectors listed beside it remain
    // valid.
    out_.print(bad ? u"<ErrorCode>1</ErrorCode>\n" : u"<Success>1</Success>\n");
    out_.print(u"</Answer>\n");
    reply(ReplyXml);
}

// Gives one point inside each requested sector. Without a sector key it walks the whole range from
// the lowest to the highest id.
void SectorMapEditService::cmdGetPoint()
{
    std::vector<u64> ids;
    if (value(u"sector"))
        ids = SecEditNumberList(value(u"sector"));
    else
        for (u32 id = map()->lowestSectorId(); id <= map()->highestSectorId(); ++id)
            ids.push_back(id);
    bool ok = true;
    out_.print(u"<Answer>");
    for (u64 id : ids) {
        PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
        const int shown = static_cast<int>(std::min<u64>(id, 0x7fffffff));
        Triple p;
        // A nonzero result from the sector means that no point was found, and it is reported in
        // the same way as an unknown id.
        if (!s || s->arbitraryPointWithinSector(&p) != 0) {
            ok = false;
            out_.print(u"<Point><Sector>%d</Sector><ErrorDetails>%d is an invalid sector Id</ErrorDetails></Point>\n",
                       shown, shown);
            continue;
        }
        out_.print(u"<Point><Sector>%d</Sector><Pos>%.1f,%.1f,%.1f</Pos></Point>\n", shown, p.x(), p.y(), p.z());
    }
    out_.print(u"<Success>%d</Success></Answer>", ok ? 1 : 0);
    reply(ReplyXml);
}

// Serves both sectorstatus and setsectorstatus; set selects the second. The form, the index check
// and the host check are common, and only then do the two part.
void SectorMapEditService::cmdSectorStatus(bool set)
{
    if (!hasValues()) {
        page(u"Sector Status");
        u32 index = 0;
        int role = 0;
        // A host id of 0 means that none was set. The index found here becomes the form's default,
        // and it stays 0 when the host has no type and index.
        if (factory_->hostId_ != 0 && SecHostIds::HostTypeAndIndex(factory_->hostId_, &role, &index) == Ok) {
            const StringId name = SecHostIds::HostIdentifier(factory_->hostId_);
            out_.print(u"<h2>You are on %s.  Use that as SectorId.</h2>", name.isNull() ? u"" : name.chars());
        } else {
            out_.print(u"<h2>You are not on an ihost.  This will NOT work.</h2>");
        }
        out_.print(u"<form action=/sectormapeditservice/%s method=get>index: <input type=text name=index value=%u>",
                   set ? u"setsectorstatus" : u"sectorstatus", index);
        if (set)
            out_.print(u" open: <input type=text name=open value=1>");
        out_.print(u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    u64 index = 0;
    if (!number(u"index", &index) || index > 0xFFFF) {
        error(set ? u"bad/no index id" : u"bad/no host index id");
        return;
    }
    // The flag describes this process's own host only, so the index must map to exactly that host
    // id. The separate test for 0 refuses the request when no host id is set, whatever the index
    // maps to.
    if (SecHostIds::ZivozHostId(static_cast<u32>(index)) != factory_->hostId_ || factory_->hostId_ == 0) {
        error(u"You can only send sector status requests to the ihost for that sector for now");
        return;
    }
    if (!set) {
        out_.print(u"<Answer><Status><Open>%d</Open></Status></Answer>", factory_->sectorOpen_ ? 1 : 0);
        reply(ReplyXml);
        return;
    }
    u64 open = 0;
    if (!number(u"open", &open)) {
        error(u"bad/no open status");
        return;
    }
    // Any nonzero number opens the sector and 0 closes it. The flag starts as open.
    factory_->sectorOpen_ = open != 0;
    out_.print(u"<Answer><Success>%d</Success></Answer>", 1);
    reply(ReplyXml);
}

}  // namespace sec_edit
