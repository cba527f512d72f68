/*
 * Turns named model nodes into floor polygons and answers whether a world point lies in a game
 * zone. build fills descs_ by model zone, configure fills the two maps between model zones and
 * zone numbers, and the queries need both: zone number to slot, then slot to polygon. The two may
 * run in either order, since neither touches the other's data. Slots count from 0, while node
 * names and table keys count from 1.
 */
#include "GamePiece/GamePieceZones.h"

#include "GamePiece/GamePieceNodes.h"
#include "GamePiece/GamePieceScript.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"

#include <cmath>
#include <cstdio>

static LogFacilityHandle sLog(u"GameKit");

void GamePieceZones::build(GamePieceNodes* nodes, u64 kitDoid, u32 componentId)
{
    const unsigned long long doid = kitDoid;
    for (u32 q = 1; q <= GamePieceModelZones; ++q) {
        WChar name[32];
        SnprintfU(name, 32, u"zone%dheight", int(q));
        Triple height;
        if (!nodes->nodePose(name, &height, nullptr))
            continue;
        auto& desc = descs_[q - 1];
        if (!desc)
            desc = std::make_unique<GamePieceZoneDesc>();
        // Counting from zero again lets a later model replace the points of an earlier one. A
        // missing floor node leaves no gap: floor1 and floor3 alone land at indices 0 and 1.
        desc->pointCount = 0;
        desc->height = height;
        ZLOG(sLog, 4, u"%llu GamePiece id %d Found zone %d height point is x=%f, y=%f, z=%f\n", doid,
             int(componentId), int(q), height.x(), height.y(), height.z());
        for (u32 j = 1; j <= GamePieceZoneFloorPoints; ++j) {
            SnprintfU(name, 32, u"zone%dfloor%d", int(q), int(j));
            Triple p;
            if (!nodes->nodePose(name, &p, nullptr))
                continue;
            desc->floor[desc->pointCount++] = p;
            ZLOG(sLog, 4, u"%llu GamePiece id %d found zone %d poly point %d is x=%f, y=%f, z=%f\n", doid,
                 int(componentId), int(q), int(j), p.x(), p.y(), p.z());
        }
    }
}

void GamePieceZones::clearPresence()
{
    for (u32 s = 0; s < GamePieceModelZones; ++s) {
        zoneOfSlot_[s] = -1;
        slotOfZone_[s] = -1;
        present_[s] = false;
    }
}

void GamePieceZones::configure(const ScriptValue& classTable)
{
    clearPresence();
    if (!classTable.isTable())
        return;
    for (u32 s = 0; s < GamePieceModelZones; ++s) {
        char key[16];
        std::snprintf(key, sizeof key, "goalZone%u", s + 1);
        const ScriptValue value = GamePieceField(classTable, key);
        if (!value.isNumber())
            continue;
        const double z = double(value);
        // The maps hold zone numbers 0..8 only.
        if (!(z >= 0 && z < GamePieceModelZones) || z != std::floor(z)) {
            ZLOG(sLog, 3, u"goalZone%d gives zone number %f outside 0..8; ignored\n", int(s + 1), z);
            continue;
        }
        zoneOfSlot_[s] = s32(z);
        // If two slots name the same zone number, the later slot wins here, while zoneOfSlot_
        // keeps the number for both.
        slotOfZone_[u32(z)] = s32(s);
        present_[s] = true;
    }
}

bool GamePieceZones::isZoneDefined(u32 zone) const
{
    // Zone 0 counts as defined without a map entry or polygon; isPointInZone still needs a slot
    // for it.
    if (zone == 0)
        return true;
    if (zone >= GamePieceModelZones)
        return false;
    const s32 slot = slotOfZone_[zone];
    if (slot < 0)
        return false;
    const GamePieceZoneDesc* d = descs_[slot].get();
    return d && present_[slot] && d->pointCount > 2;
}

bool GamePieceZones::isPointInZone(u32 zone, const Triple& world, const Triple& piecePosition,
                                   const FastOri& pieceOrientation) const
{
    if (!isZoneDefined(zone))
        return false;
    const s32 slot = slotOfZone_[zone];
    if (slot < 0)
        return false;
    Triple offset, l;
    offset.setToDifference(world, piecePosition);
    FastOri::applyInverse(offset, pieceOrientation, &l);
    const GamePieceZoneDesc* d = descs_[slot].get();
    if (d && d->pointCount > 2) {
        if (l.y() < -1 || l.y() > d->height.y())
            return false;
        const double f = d->floor[0].y();
        for (u32 i = 0; i < d->pointCount; ++i) {
            const Triple& p = d->floor[i];
            const Triple& n = d->floor[(i + 1) % d->pointCount];
            const Triple a(l.x() - p.x(), f, l.z() - p.z());
            const Triple b(n.x() - p.x(), f, n.z() - p.z());
            Triple c;
            // c.y is a.z * b.x - a.x * b.z, so f cancels out. For the edge (0, 0) to (1, 0) in x
            // and z, a point at z 0.5 gives 0.5 and one at z -0.5 gives -0.5, which is outside.
            c.setToCrossProduct(a, b);
            if (c.y() < 0)
                return false;
        }
        return true;
    }
    // Reached just by zone 0, when its slot has fewer than three floor points: the zone is then a
    // ball of radius 10 around the piece.
    return l.lengthSquared() < 100;
}
