// What the kit reads from its script's class tables: a layout node resolved to a piece class, a
// free-stock class of a layout class, a furniture layout node, and the split of a node's name.
#pragma once

#include "GameKitApi/PixGameKitLayoutNodes.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

// A layout node's piece: the class table's "id", "scriptName" (empty when not a string) and "poid".
struct GameKitResolvedNode
{
    std::u16string id;
    std::u16string scriptName;
    u64 poid = 0;
};

// One free-stock class of a layout class.
struct GameKitFreeStockClass
{
    std::u16string pieceClass;
    std::u16string layoutClass;
    std::u16string name;
};

// One layout node of a furniture model, in the kit's frame.
struct GameKitLayoutNodeRecord
{
    u32 node = 0;
    std::u16string layoutClass;
    std::u16string defaultClass;
    Triple position{0, 0, 0};
    double heading = 0.0;
    s32 matchedPiece = -1;
};

// A layout node's name is "<layout class>[.<piece class>]": at most 39 units are read, split at
// the first "." and each part kept to 15 units; without "." the piece class part is empty.
void SplitLayoutNodeName(const WChar* name, std::u16string* layoutClass, std::u16string* pieceClass);

// A heading in degrees brought into (-180, 180].
double NormalizeGameKitHeading(double degrees);
// The heading of an orientation, normalised.
double GameKitHeadingOf(const FastOri& orientation);

