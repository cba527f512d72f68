// Saved piece layouts: the file's name and place, the name a user may give it, its element tree as
// written, and its header and piece elements as read back. A file may come from another user, so
// the reader bounds what it takes: at most 111 pieces, texts no longer than the kit's records
// hold, numbers inside their fields.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PoXmlElement;

constexpr u32 GameKitLayoutSlots = 50;
constexpr u32 GameKitLayoutVersion = 3;
// Characters the save dialog takes, and what survives of them.
constexpr u32 GameKitLayoutEntryLimit = 32;
constexpr u32 GameKitLayoutNameMax = 31;
constexpr u32 GameKitLayoutPathMax = 192;
// Texts of a piece element: the class as a component record holds it, the others as its script.
constexpr u32 GameKitLayoutClassIdMax = 15;
constexpr u32 GameKitLayoutTextMax = 63;

struct GameKitLayoutZone
{
    u64 doid = 0;
    std::u16string name;
    std::u16string location;
    std::u16string kitType;
    std::u16string kitScript;
    double heading = 0.0;
    double pitch = 0.0;
};

struct GameKitLayoutPilot
{
    Triple pos{0, 0, 0};
    double heading = 0.0;
    double pitch = 0.0;
    Triple relPos{0, 0, 0};
};

// One piece element. Texts that are empty are left out of the file.
struct GameKitLayoutPiece
{
    Triple pos{0, 0, 0};
    double heading = 0.0;
    std::u16string name;
    std::u16string classId;
    std::u16string layoutClassId;
    std::u16string scriptId;
    bool droppable = true;
    u64 poid = 0;
    u32 id = 255;
    u32 parentId = 255;
    u32 parentNodeIndex = 0;
    u32 version = 0;
};

struct GameKitLayoutSave
{
    bool hasZone = false;
    GameKitLayoutZone zone;
    bool hasPilot = false;
    GameKitLayoutPilot pilot;
    std::vector<GameKitLayoutPiece> pieces;
};

// A name the save dialog accepts: not empty, a letter or digit first, then letters, digits,
// blanks and "'", "(", ")", "!".
bool GameKitLayoutNameAccepted(const WChar* name);
// The typed entry as the kit keeps it: at most 31 characters.
std::u16string GameKitLayoutEntryName(const WChar* typed);
const WChar* GameKitLayoutDirectory(bool hasLogic);
// "<dir>/NN_<name>.lay" for slot index 0..49; empty for another index or a path over 192 characters.
std::u16string GameKitLayoutFilePath(bool hasLogic, u32 slotIndex, const WChar* name);

// The element tree of a save: Layout with Version, Zone, Pilot, Pieces and Logic, in that order.
// Without a zone only Version and the empty elements are written. The caller fills Logic (returned
// through logic) and owns the tree.
PoXmlElement* NewGameKitLayoutXml(const GameKitLayoutSave& save, PoXmlElement** logic);

struct GameKitLayoutHeader
{
    u32 version = 0;
    bool hasZone = false;
    u64 zoneDoid = 0;
    bool hasZoneHeading = false;
    double zoneHeading = 0.0;
    bool hasKitType = false;
    std::u16string kitType;
    std::u16string kitScript;
    bool hasPilot = false;
    GameKitLayoutPilot pilot;
};
void ReadGameKitLayoutHeader(PoXmlElement* root, GameKitLayoutHeader* out);

enum class GameKitLayoutPieceRead
{
    Piece,  // read and within bounds
    Bad,    // present but out of bounds: skip it, go on with the next
    End,    // missing, or without Poid, Pos or Hdg: the list ends here
};
// Piece element number k. With a piece version above 1 the position is rotated by the kit's
// orientation (the file holds it in the kit's frame). *why names what was out of bounds.
GameKitLayoutPieceRead ReadGameKitLayoutPiece(PoXmlElement* root, u32 k, const FastOri& kitOrientation,
                                              GameKitLayoutPiece* out, std::u16string* why);
