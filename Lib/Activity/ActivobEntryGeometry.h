// Where an activity zone admits, ejects and teams up avatars: its entry areas (up to four doors)
// and teleport points with their headings, from named nodes of the zone's model or from explicit
// points; the positions query for the zone service and how its answer is judged; the words of an
// entry area's interactions.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ActivobEntryAreaGeometry
{
    Triple reference{0, 0, 0};
    Triple centre{0, 0, 0};
    Triple entry{0, 0, 0};
    Triple exit{0, 0, 0};
    double entryHeading = 0.0;
    double exitHeading = 0.0;
    bool hasDoor = false;
    bool registered = false;
    double radius = 0.0;
};

// Explicit points given by the carrier of a zone with a square boundary.
struct ActivobPoints
{
    Triple arrival{0, 0, 0};
    double arrivalHeading = 0.0;
    Triple entry{0, 0, 0};
    double entryHeading = 0.0;
    Triple reject{0, 0, 0};
    double rejectHeading = 0.0;
};

struct ActivobGeometry
{
    bool evaluated = false;
    bool positionsKnown = false;
    Triple arrival{0, 0, 0};
    Triple entry{0, 0, 0};
    Triple reject{0, 0, 0};
    double arrivalHeading = 0.0;
    double entryHeading = 0.0;
    double rejectHeading = 0.0;
    Triple team1{0, 0, 0};
    Triple team2{0, 0, 0};
    double team1Heading = 0.0;
    double team2Heading = 0.0;
    std::array<ActivobEntryAreaGeometry, 4> areas{};
};

// Degrees in (-180, 180] from the local front to the part of to - from across the local up,
// about up; 0 when the two points coincide.
double ActivobHeading(const Triple& from, const Triple& to, const Triple& front, const Triple& up);

// A named node of the zone's model in world coordinates; false when the model has none.
using ActivobNodeLookup = std::function<bool(const char* name, Triple* out)>;

// Computes the geometry from the model's nodes (the zone is placed).
void ActivobGeometryFromSkeleton(const ActivobNodeLookup& node, const Triple& front, const Triple& up,
                                 ActivobGeometry* out);
// Area 0 and the points from explicit points; both teams at the arrival point facing 0.
void ActivobGeometryFromPoints(const ActivobPoints& points, ActivobGeometry* out);

// The "SetPositions" query of the zone service, key and value in order.
std::vector<std::pair<std::u16string, std::u16string>> ActivobPositionsQuery(u64 zoneDoid, const ActivobGeometry& g);

enum class ActivobPositionsAnswer
{
    Done,
    Retry,
    Stop,
};
// Judges the answer: result (absent when hasResult is false) and error code (absent likewise).
ActivobPositionsAnswer ActivobJudgePositionsAnswer(bool hasResult, s64 result, bool hasErrorCode, s64 errorCode);

enum class ActivobAreaWord
{
    Enter,
    Exit,
    About,
    Unknown,
};
// The word of interaction number (0 Enter, 1 Exit, 2 About) of an area, and whether it applies for
// an avatar inside or outside the zone.
ActivobAreaWord ActivobAreaInteractionWord(int number, bool hasDoor, bool inside, bool* applicable);
// The first applicable of Enter and Exit, else -1.
int ActivobAreaDefaultInteraction(bool hasDoor, bool inside);
