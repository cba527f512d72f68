// A piece's zones: floor polygons with a top from its model's "zone<q>height" and
// "zone<q>floor<j>" nodes, and the class table's map from model zones to the zone numbers the game
// logics ask about.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Script/ScriptValue.h"

#include <memory>

class GamePieceNodes;

constexpr u32 GamePieceModelZones = 9;
constexpr u32 GamePieceZoneFloorPoints = 16;

struct GamePieceZoneDesc
{
    u32 pointCount = 0;
    Triple height{0, 0, 0};
    Triple floor[GamePieceZoneFloorPoints];
};

class GamePieceZones
{
public:
    // Reads the zones the model has; a zone the model lacks keeps its earlier description.
    // kitDoid and componentId go into the log lines.
    void build(GamePieceNodes* nodes, u64 kitDoid, u32 componentId);
    // The class table's "goalZone1".."goalZone9": the model zone serving each zone number.
    void configure(const ScriptValue& classTable);
    // Forgets every model zone's zone number (the descriptions stay).
    void clearPresence();

    bool isZoneDefined(u32 zone) const;
    // Whether a world point lies in the zone of a piece at that pose.
    bool isPointInZone(u32 zone, const Triple& world, const Triple& piecePosition, const FastOri& pieceOrientation) const;

    const GamePieceZoneDesc* desc(u32 slot) const { return slot < GamePieceModelZones ? descs_[slot].get() : nullptr; }
    s32 zoneOfSlot(u32 slot) const { return slot < GamePieceModelZones ? zoneOfSlot_[slot] : -1; }
    s32 slotOfZone(u32 zone) const { return zone < GamePieceModelZones ? slotOfZone_[zone] : -1; }

private:
    std::unique_ptr<GamePieceZoneDesc> descs_[GamePieceModelZones];
    s32 zoneOfSlot_[GamePieceModelZones] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    s32 slotOfZone_[GamePieceModelZones] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
    bool present_[GamePieceModelZones] = {};
};
