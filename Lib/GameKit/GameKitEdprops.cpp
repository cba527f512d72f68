/*
 * Describes the kit's and the pieces' editable properties and decides which values they accept.
 * The Init functions fill type descriptors with a kind and, where one applies, a range or length,
 * and two static tables combine them with names and flags. The Check functions apply limits
 * separately when a value is set, so a limit changed in a descriptor must be changed in its check
 * as well. The tables must be built before their getters are of use, which the GameKitEditable
 * constructor takes care of.
 */
#include "GameKit/GameKitEdprops.h"

#include "Daspc/Daspc.h"
#include "Dob/DobPosition.h"
#include "Swob/SwobEdprops.h"


namespace {

// Both sizes leave room for a terminator: the checks accept at most 15 characters for a type or
// class and 63 for a script.
constexpr u32 kTextSize = 16;
constexpr u32 kScriptSize = 64;

void integerRange(EdpropTypeDesc* desc, s32 minimum, s32 maximum)
{
    desc->type = EdpropTypeIntegerRange;
    desc->integerRange = {minimum, maximum, 1, {0, 0}};
}

void text(EdpropTypeDesc* desc, u32 size)
{
    desc->type = EdpropTypeString;
    desc->string.maxLength = size;
}

// Both ends are included, as in the descriptors.
bool integerIn(const EdpropValue& value, s32 minimum, s32 maximum)
{
    return value.type == EdpropTypeIntegerRange && value.integerRange >= minimum && value.integerRange <= maximum;
}

// Counting stops at size, so a very long text is not walked to its end. With size 16, 15
// characters pass and 16 are refused. Null text counts as length 0 and passes.
bool textShorterThan(const EdpropValue& value, u32 size)
{
    if (value.type != EdpropTypeString)
        return false;
    u32 n = 0;
    if (const WChar* chars = value.string.chars())
        while (chars[n] && n < size)
            ++n;
    return n < size;
}

// One text serves as both the id and the shown name. Flags are zero unless the caller gives some.
void name(EdpropTypeDesc* desc, const WChar* id, u64 flags = 0)
{
    desc->editableId = id;
    desc->name = id;
    desc->category = u"Uncategorized";
    desc->flags = flags;
}

EdpropTypeDesc sPieceTable[GamePieceEdpropCount];
EdpropTypeDesc sKitTable[GameKitEdpropCount];
bool sPieceTableBuilt = false;
bool sKitTableBuilt = false;

}  // namespace

void InitGameKitHeadingEdpropTypeDesc(EdpropTypeDesc* desc)
{
    EdpropSetFloatRange(desc, -180.0, 180.0, 1.0);
}

void InitGameKitPiecePointLimitEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integerRange(desc, 0, 1000);
}

// This is a count, so 111 is included: it allows one piece for each of the 111 slots.
void InitGameKitMaxPiecesEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integerRange(desc, 0, 111);
}

void InitGameKitPieceIndexEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integerRange(desc, 0, 111);
}

// Reaches 127, beyond the last slot, 110, because the piece property reports 127 for a component
// without a resting entry.
void InitGameKitRestingPieceIndexEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integerRange(desc, 0, 127);
}

void InitGameKitByteEdpropTypeDesc(EdpropTypeDesc* desc)
{
    integerRange(desc, 0, 255);
}

void InitGameKitTypeEdpropTypeDesc(EdpropTypeDesc* desc)
{
    text(desc, kTextSize);
}

void InitGameKitPieceClassEdpropTypeDesc(EdpropTypeDesc* desc)
{
    text(desc, kTextSize);
}

void InitGameKitPieceScriptEdpropTypeDesc(EdpropTypeDesc* desc)
{
    text(desc, kScriptSize);
}

void InitGameKitDoidEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeDoid;
}

void InitGameKitLocalPosEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeCartesianPos;
}

// The bounds repeat those of InitGameKitHeadingEdpropTypeDesc; a float value within them is
// accepted, whole or not.
bool CheckGameKitHeadingEdpropValue(const EdpropValue& value)
{
    return value.type == EdpropTypeFloatRange && EdpropFloatInRange(value, -180.0, 180.0);
}

bool CheckGameKitPiecePointLimitEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 0, 1000);
}

bool CheckGameKitMaxPiecesEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 0, 111);
}

bool CheckGameKitPieceIndexEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 0, 111);
}

bool CheckGameKitRestingPieceIndexEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 0, 127);
}

bool CheckGameKitByteEdpropValue(const EdpropValue& value)
{
    return integerIn(value, 0, 255);
}

bool CheckGameKitTypeEdpropValue(const EdpropValue& value)
{
    return textShorterThan(value, kTextSize);
}

bool CheckGameKitPieceClassEdpropValue(const EdpropValue& value)
{
    return textShorterThan(value, kTextSize);
}

bool CheckGameKitPieceScriptEdpropValue(const EdpropValue& value)
{
    return textShorterThan(value, kScriptSize);
}

// The bounds -180 and 331 lie 511 apart, which is 2^9 - 1, so nine bits give steps of exactly 1.
// The wanted headings up to 180 use only part of that span; 331 is there to keep the step whole.
double RoundGameKitHeading(double value)
{
    return DaspQuantizeDouble(value, -180.0, 331.0, 9);
}

// Row numbers must match PieceProperty in GameKitEditable.cpp, which reads and writes by the same
// index. A row moved here alone would put a name and range on the wrong value.
void InitGamePieceEdpropTable()
{
    if (sPieceTableBuilt)
        return;
    EdpropTypeDesc* t = sPieceTable;
    InitGameKitPieceClassEdpropTypeDesc(&t[0]);
    name(&t[0], u"pieceClass");
    InitGameKitPieceScriptEdpropTypeDesc(&t[1]);
    name(&t[1], u"pieceScript");
    InitGameKitDoidEdpropTypeDesc(&t[2]);
    name(&t[2], u"piecePoid", EdpropFlagClusterSpecific);
    InitGameKitLocalPosEdpropTypeDesc(&t[3]);
    name(&t[3], u"pos");
    InitGameKitHeadingEdpropTypeDesc(&t[4]);
    name(&t[4], u"heading");
    InitGameKitByteEdpropTypeDesc(&t[5]);
    name(&t[5], u"parentComponent");
    InitGameKitByteEdpropTypeDesc(&t[6]);
    name(&t[6], u"nodeIndex");
    InitDobPosCoordinateEdpropTypeDesc(&t[7]);
    name(&t[7], u"persistentYs");
    InitGameKitRestingPieceIndexEdpropTypeDesc(&t[8]);
    name(&t[8], u"restingPieceIndex");
    InitSwobBooleanEdpropTypeDesc(&t[9]);
    name(&t[9], u"rooted");
    // Set after the last row, so that the flag stands for a complete table.
    sPieceTableBuilt = true;
}

// The rows follow KitProperty in the same way, with zoneDoid last.
void InitGameKitEdpropTable()
{
    if (sKitTableBuilt)
        return;
    EdpropTypeDesc* t = sKitTable;
    InitGameKitTypeEdpropTypeDesc(&t[0]);
    name(&t[0], u"type");
    InitSwobScriptFilenameEdpropTypeDesc(&t[1]);
    name(&t[1], u"GameKitScript");
    InitSwobBooleanEdpropTypeDesc(&t[2]);
    name(&t[2], u"useLayout");
    InitSwobBooleanEdpropTypeDesc(&t[3]);
    name(&t[3], u"freezeLayout");
    InitGameKitPiecePointLimitEdpropTypeDesc(&t[4]);
    name(&t[4], u"piecePointLimit");
    InitGameKitMaxPiecesEdpropTypeDesc(&t[5]);
    name(&t[5], u"maxPiecesAllowed");
    InitGameKitDoidEdpropTypeDesc(&t[6]);
    name(&t[6], u"zoneDoid", EdpropFlagClusterSpecific);
    sKitTableBuilt = true;
}

// Returns the shared table itself; before InitGamePieceEdpropTable has run, its rows are not yet
// described.
const EdpropTypeDesc* GamePieceEdpropTable()
{
    return sPieceTable;
}

const EdpropTypeDesc* GameKitEdpropTable()
{
    return sKitTable;
}
