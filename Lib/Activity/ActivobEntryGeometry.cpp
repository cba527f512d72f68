/*
 * Works out where a zone admits avatars, puts them out and places its teams, from named model
 * nodes or from points given outright. Both ways fill a fresh ActivobGeometry, with area 0 as the
 * main entry, and then replace the caller's copy as a whole. ActivobHeading supplies the facings
 * on the node path, while explicit points bring their own. The remaining functions turn a geometry
 * into query text, judge the reply and pick an area's interaction; nothing is remembered between
 * calls.
 */
#include "Activity/ActivobEntryGeometry.h"

#include "LogApi/Log.h"

#include <charconv>
#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Activity");

constexpr double kMinimumRadius = 4.0;

// Reaches 1.0 past the centre but never drops below the minimum: points 6 apart give 7, coinciding
// points give 1 and so 4.
double AreaRadius(const Triple& reference, const Triple& centre)
{
    const double r = Triple::distance(reference, centre) + 1.0;
    return r < kMinimumRadius ? kMinimumRadius : r;
}

void Register(ActivobEntryAreaGeometry* area)
{
    area->registered = true;
    area->radius = AreaRadius(area->reference, area->centre);
}

std::u16string Wide(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

std::string Fixed(double v, int precision)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    return std::string(buffer, r.ptr);
}

std::u16string Point(const Triple& p)
{
    return Wide("(" + Fixed(p.x(), 5) + "," + Fixed(p.y(), 5) + "," + Fixed(p.z(), 5) + ")");
}

// Shortest text that reads back as the same double, independent of the locale: 90.0 becomes 90.
std::u16string Number(double v)
{
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return Wide(std::string(buffer, r.ptr));
}

}  // namespace

double ActivobHeading(const Triple& from, const Triple& to, const Triple& front, const Triple& up)
{
    Triple d;
    d.setToDifference(to, from);
    if (d.length() <= 1e-12)
        return 0.0;
    Triple across = d;
    // Takes out the part of d along up, which must have unit length: (3,4,0) with up (0,1,0)
    // leaves (3,0,0), so a height difference does not turn the heading.
    across.subtractScaled(up, Triple::dotProduct(d, up));
    return Triple::angleBetweenVectorsOriented(front, across, up);
}

void ActivobGeometryFromSkeleton(const ActivobNodeLookup& node, const Triple& front, const Triple& up,
                                 ActivobGeometry* out)
{
    ActivobGeometry g;
    g.evaluated = true;
    Triple arrival, entry, eject, door, lookat;
    // Nothing stands in for these two nodes. Without them the caller gets evaluated true,
    // positionsKnown false and no registered area.
    if (!node("arrival", &arrival) || !node("entry", &entry)) {
        g.positionsKnown = false;
        *out = g;
        return;
    }
    const bool hasEject = node("eject", &eject);
    const bool hasDoor = node("door", &door);
    // The sign node is looked up only when lookat is absent.
    if (!node("lookat", &lookat) && !node("sign", &lookat))
        lookat = entry;
    g.positionsKnown = true;
    g.arrival = arrival;
    g.entry = entry;
    g.reject = hasEject ? eject : arrival;
    g.arrivalHeading = ActivobHeading(arrival, lookat, front, up);
    g.rejectHeading = hasEject ? ActivobHeading(eject, lookat, front, up) : g.arrivalHeading;
    g.entryHeading = ActivobHeading(arrival, entry, front, up);

    ActivobEntryAreaGeometry& a0 = g.areas[0];
    a0.reference = arrival;
    // The reference stays at the arrival point even with a door, so the radius grows with the
    // distance between them.
    a0.centre = hasDoor ? door : arrival;
    a0.entry = entry;
    a0.exit = g.reject;
    a0.entryHeading = g.entryHeading;
    a0.exitHeading = g.rejectHeading;
    a0.hasDoor = hasDoor;
    Register(&a0);

    // Doors must be numbered without gaps: with door1 and door3 but no door2, only area 1 is
    // added.
    for (int i = 1; i <= 3; ++i) {
        char name[16];
        Triple d;
        std::snprintf(name, sizeof name, "door%d", i);
        if (!node(name, &d))
            break;
        ActivobEntryAreaGeometry& a = g.areas[static_cast<size_t>(i)];
        a.reference = d;
        a.centre = d;
        Triple p;
        std::snprintf(name, sizeof name, "entry%d", i);
        if (node(name, &p)) {
            a.entry = p;
            a.entryHeading = ActivobHeading(d, p, front, up);
        } else {
            // The zone's entry point is borrowed together with its heading, which was measured
            // from the arrival point and not from this door.
            a.entry = g.entry;
            a.entryHeading = g.entryHeading;
        }
        std::snprintf(name, sizeof name, "exit%d", i);
        if (node(name, &p)) {
            a.exit = p;
            a.exitHeading = ActivobHeading(d, p, front, up);
        } else {
            a.exit = g.reject;
            a.exitHeading = g.rejectHeading;
        }
        a.hasDoor = true;
        Register(&a);
    }
    Triple ignored;
    if (node("door4", &ignored))
        ZLOG(sLog, 3, u"ActivobRoot: node door4 ignored, a zone has at most four entry areas\n");

    const bool hasTeam1 = node("team1", &g.team1);
    if (!hasTeam1)
        g.team1 = g.entry;
    if (!node("team2", &g.team2))
        g.team2 = g.entry;
    // Both team points must be settled first, as each team faces the other. If neither node exists
    // both stand at the entry point and the headings are 0.
    g.team1Heading = ActivobHeading(g.team1, g.team2, front, up);
    g.team2Heading = ActivobHeading(g.team2, g.team1, front, up);
    *out = g;
}

void ActivobGeometryFromPoints(const ActivobPoints& points, ActivobGeometry* out)
{
    ActivobGeometry g;
    g.evaluated = true;
    g.positionsKnown = true;
    g.arrival = points.arrival;
    g.arrivalHeading = points.arrivalHeading;
    g.entry = points.entry;
    g.entryHeading = points.entryHeading;
    g.reject = points.reject;
    g.rejectHeading = points.rejectHeading;
    g.team1 = points.arrival;
    g.team2 = points.arrival;
    // The only area on this path. It keeps hasDoor false, so it offers no interactions, and its
    // radius is the minimum because reference and centre coincide.
    ActivobEntryAreaGeometry& a0 = g.areas[0];
    a0.reference = points.arrival;
    a0.centre = points.arrival;
    a0.entry = points.entry;
    a0.exit = points.reject;
    a0.entryHeading = points.entryHeading;
    a0.exitHeading = points.rejectHeading;
    Register(&a0);
    *out = g;
}

std::vector<std::pair<std::u16string, std::u16string>> ActivobPositionsQuery(u64 zoneDoid, const ActivobGeometry& g)
{
    return {
        {u"ZoneOid", Wide(std::to_string(zoneDoid))},
        {u"ArrivalPosition", Point(g.arrival)},
        {u"ArrivalHeading", Number(g.arrivalHeading)},
        {u"EntryPosition", Point(g.entry)},
        {u"EntryHeading", Number(g.entryHeading)},
        {u"RejectPosition", Point(g.reject)},
        {u"RejectHeading", Number(g.rejectHeading)},
        {u"Team1Pos", Point(g.team1)},
        {u"Team1Heading", Number(g.team1Heading)},
        {u"Team2Pos", Point(g.team2)},
        {u"Team2Heading", Number(g.team2Heading)},
    };
}

ActivobPositionsAnswer ActivobJudgePositionsAnswer(bool hasResult, s64 result, bool hasErrorCode, s64 errorCode)
{
    if (hasResult && result != 0)
        return ActivobPositionsAnswer::Done;
    // A missing result or a zero result without a code says nothing final, so the query may be
    // repeated. A zero result with a code is decided by the list below, where unlisted codes end
    // the attempts.
    if (!hasResult || !hasErrorCode)
        return ActivobPositionsAnswer::Retry;
    switch (errorCode) {
    case 600000:
    case 600001:
    case 600002:
    case 600006:
    case 600007:
        return ActivobPositionsAnswer::Retry;
    default:
        return ActivobPositionsAnswer::Stop;
    }
}

// The word comes back even when it does not apply: number 0 inside the zone gives Enter with
// applicable false. About never sets applicable.
ActivobAreaWord ActivobAreaInteractionWord(int number, bool hasDoor, bool inside, bool* applicable)
{
    *applicable = false;
    if (!hasDoor)
        return ActivobAreaWord::Unknown;
    switch (number) {
    case 0:
        *applicable = !inside;
        return ActivobAreaWord::Enter;
    case 1:
        *applicable = inside;
        return ActivobAreaWord::Exit;
    case 2:
        return ActivobAreaWord::About;
    default:
        return ActivobAreaWord::Unknown;
    }
}

int ActivobAreaDefaultInteraction(bool hasDoor, bool inside)
{
    // Stops before 2, so About is never the default. With a door, outside gives 0 and inside gives
    // 1; without one the result is -1.
    for (int n = 0; n < 2; ++n) {
        bool applicable = false;
        ActivobAreaInteractionWord(n, hasDoor, inside, &applicable);
        if (applicable)
            return n;
    }
    return -1;
}
