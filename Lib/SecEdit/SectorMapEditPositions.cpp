// The sector map edit service's coordinate conversions and the sector of, or distance to, a position.
#include "SecEdit/SectorMapEditService.h"

namespace sec_edit {

// Converts positions between world coordinates and cube face coordinates, and answers which sector
// holds a position or how far a sector is from it. The converter shows one position in three
// notations and prints its form again with the results filled in, so bad input gives a red message
// inside the page. The two sector queries show a form when the query is empty, otherwise they
// parse the position, look in the map and answer with short tagged text, or stop at the first
// error.
void SectorMapEditService::cmdCoordMath()
{
    PixTerrainCoordSystem* cs = factory_->coord_;
    page(u"Coord Math");
    CubeFacePoint point;
    Triple position;
    // Set once both point and position hold the same place. While it is false the form is printed
    // with empty fields, which is also the case when there is no coordinate system.
    bool known = false;
    const WChar* submit = value(u"submit");
    auto readFace = [&](const WChar* key) {
        u64 face = 0;
        number(key, &face);
        // A bad face is reported and replaced by 0, so the conversion still runs and the page
        // still shows a result.
        if (face > 5) {
            out_.print(u"<font color=#ff0000>Cube face must be 0-5!</font><br />\n");
            face = 0;
        }
        return static_cast<u16>(face);
    };
    // Reads a number leniently: strtod takes the leading numeric part, so 12abc gives 12, and
    // missing or non-numeric text gives 0.
    auto readDouble = [&](const WChar* key) {
        const WChar* v = value(key);
        std::string n;
        // Only the first 64 characters are used. A character outside ASCII becomes a question
        // mark, which ends the number there instead of being cut down to some other character.
        for (const WChar* p = v; p && *p && n.size() < 64; ++p)
            n += static_cast<char>(*p < 128 ? *p : '?');
        const double d = std::strtod(n.c_str(), nullptr);
        // strtod accepts words such as inf and nan, which must not reach the conversions.
        return std::isfinite(d) ? d : 0.0;
    };
    if (submit && cs) {
        const std::u16string s(submit);
        if (s == u"Cartesian") {
            position = Triple(readDouble(u"cx"), readDouble(u"cy"), readDouble(u"cz"));
            cs->worldToCubeFace(position, &point);
            known = true;
        } else if (s == u"Terrain") {
            // Terrain coordinates have 30 bits, 0 to 1073741823, so a clamped value fits the
            // int32_t fields of the point.
            const u64 limit = (u64(1) << 30) - 1;
            u64 tx = 0, ty = 0;
            number(u"tx", &tx);
            number(u"ty", &ty);
            point.face = readFace(u"tz");
            tx = std::min(tx, limit);
            if (ty > limit) {
                out_.print(u"<font color=#ff0000>ty value must be 0-%d!</font><br />\n", static_cast<int>(limit));
                ty = limit;
            }
            point.x = static_cast<int32_t>(tx);
            point.y = static_cast<int32_t>(ty);
            cs->cubeFaceToWorld(point, 0, &position);
            known = true;
        } else if (s == u"SectorMap") {
            u64 sx = 0, sy = 0;
            number(u"sx", &sx);
            number(u"sy", &sy);
            point.face = readFace(u"sz");
            if (sx > FaceCells - 1) {
                out_.print(u"<font color=#ff0000>sx value must be 0-%d!</font><br />\n", static_cast<int>(FaceCells - 1));
                sx = FaceCells - 1;
            }
            if (sy > FaceCells - 1) {
                out_.print(u"<font color=#ff0000>sy value must be 0-%d!</font><br />\n", static_cast<int>(FaceCells - 1));
                sy = FaceCells - 1;
            }
            // A face is 2^30 terrain units or 2^17 cells across, so one cell is 2^13 = 8192 units.
            // Cell 65536 becomes 536870912, the middle of the face; the highest cell, 131071,
            // becomes 1073733632 and still fits int32_t.
            point.x = static_cast<int32_t>(sx << 13);
            point.y = static_cast<int32_t>(sy << 13);
            cs->cubeFaceToWorld(point, 0, &position);
            // Converts back from the world position, so the terrain and sector map columns show
            // what that position maps to, not simply the numbers typed in.
            cs->worldToCubeFace(position, &point);
            known = true;
        } else {
            // The submitted text is echoed into HTML and has to be escaped.
            out_.print(u"<font color=#ff0000>Unknown submit: %s</font><br />\n", Escaped(submit).c_str());
        }
    }
    out_.print(u"<form action=/sectormapeditservice/coordmath method=get><table>\n"
               u"<tr><th>Cartesian</th><th>Terrain</th><th>SectorMap</th></tr>\n<tr>");
    if (known) {
        out_.print(u"<td>cx <input type=text name=cx value=%.1f><br>cy <input type=text name=cy value=%.1f><br>"
                   u"cz <input type=text name=cz value=%.1f></td>\n",
                   position.x(), position.y(), position.z());
        out_.print(u"<td>tx <input type=text name=tx value=%d><br>ty <input type=text name=ty value=%d><br>"
                   u"tz <input type=text name=tz value=%d></td>\n",
                   static_cast<int>(point.x), static_cast<int>(point.y), static_cast<int>(point.face));
        // Shifting by 13 undoes the scaling above and drops the place within the cell: terrain
        // 8192 and 16383 both show as cell 1.
        out_.print(u"<td>sx <input type=text name=sx value=%d><br>sy <input type=text name=sy value=%d><br>"
                   u"sz <input type=text name=sz value=%d></td>\n",
                   static_cast<int>(point.x >> 13), static_cast<int>(point.y >> 13), static_cast<int>(point.face));
    } else {
        out_.print(u"<td>cx <input type=text name=cx><br>cy <input type=text name=cy><br>cz <input type=text name=cz>"
                   u"</td>\n<td>tx <input type=text name=tx><br>ty <input type=text name=ty><br>tz <input type=text "
                   u"name=tz></td>\n<td>sx <input type=text name=sx><br>sy <input type=text name=sy><br>sz <input "
                   u"type=text name=sz></td>\n");
    }
    // The three buttons share one form and the name submit. The browser sends all nine fields but
    // only the pressed button's value, and that value selects the column that is read.
    out_.print(u"</tr>\n<tr><td><input type=submit name=submit value=Cartesian></td><td><input type=submit name=submit "
               u"value=Terrain></td><td><input type=submit name=submit value=SectorMap></td></tr>\n</table></form>\n");
    pageEnd();
    reply(ReplyHtml);
}

// Any key in the query counts as a submission, so a query without pos gets the error and not the
// form.
void SectorMapEditService::cmdSectorOfPos()
{
    if (!hasValues()) {
        page(u"Sector Of Position");
        out_.print(u"<form action=/sectormapeditservice/sectorofpos method=get>Pos? e.g. (12,0,6000000): "
                   u"<input type=text name=pos><input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    Triple pos;
    if (!SecEditParsePosition(value(u"pos"), &pos)) {
        errorf(u"SectorMapEditService(%s): bad args, key %s, %s", command_.c_str(), u"pos", u"bad (or no) pos");
        return;
    }
    // The lookup starts from the map's first sector. When there is none, or no sector is found for
    // the position, the answer is still a success, with SectorId 0.
    PiSector* first = map()->firstSector();
    PiSector* s = first ? first->sectorForPos(pos) : nullptr;
    out_.print(u"<Answer>\n");
    out_.print(u"<Success>1</Success>\n");
    out_.print(u"<SectorId>%d</SectorId>\n", s ? static_cast<int>(s->sectorId()) : 0);
    out_.print(u"</Answer>\n");
    reply(ReplyHtml);
}

void SectorMapEditService::cmdDistanceToSector()
{
    if (!hasValues()) {
        page(u"Distance To Sector");
        out_.print(u"<form action=/sectormapeditservice/distancetosector method=get>Pos? e.g. (12,0,6000000): "
                   u"<input type=text name=pos><br>Sector: <input type=text name=sector>"
                   u"<input type=submit value=Submit></form>\n");
        pageEnd();
        reply(ReplyHtml);
        return;
    }
    Triple pos;
    if (!SecEditParsePosition(value(u"pos"), &pos)) {
        errorf(u"SectorMapEditService(%s): bad args, key %s, %s", command_.c_str(), u"pos", u"bad (or no) pos");
        return;
    }
    u64 id = 0;
    if (!number(u"sector", &id)) {
        error(u"bad or missing sector passed in query string");
        return;
    }
    // The id is compared in full width before the cast to u16, which would turn 65537 into 1 and
    // measure the wrong sector.
    PiSector* s = id <= SectorIdHighest ? map()->sector(static_cast<u16>(id)) : nullptr;
    if (!s) {
        errorf(u"sector %llu is not in the sector map", static_cast<unsigned long long>(id));
        return;
    }
    out_.print(u"<Answer>\n");
    out_.print(u"<Success>1</Success>\n");
    // The map gives the squared distance, so the root is taken here: 16 is printed as 4.0.
    out_.print(u"<Distance>%.1f</Distance>\n", std::sqrt(s->squaredDistance(pos, 0)));
    out_.print(u"</Answer>\n");
    reply(ReplyHtml);
}

}  // namespace sec_edit
