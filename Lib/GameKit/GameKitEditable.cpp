// The kit's editable face and its named children.
#include "GameKit/GameKitEditable.h"

#include "GameKit/GameKitEdprops.h"
#include "GameKit/GameKitFramework1.h"
#include "Dob/DobPosition.h"
#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"
#include "UnicodeApi/StdlibU.h"
#include "Unicode/UniString.h"

#include <cstring>

namespace {

// The values index the rows that InitGameKitEdpropTable fills, so both must keep the same order.
// KitZoneDoid must stay last, because resetToDefaults uses it as the end of the settable
// properties.
enum KitProperty : u32
{
    KitType,
    KitScript,
    KitUseLayout,
    KitFreezeLayout,
    KitPiecePointLimit,
    KitMaxPiecesAllowed,
    KitZoneDoid,
};

constexpr s32 kDefaultMaxPieces = 32;

struct ChildName
{
    const WChar* id;
    const WChar* displayName;
};
// Positions carry meaning: child 0 lists the piece nodes and children 1 to 5 list data blocks.
// describeBlock, forgetLogicBlocks and BlockListener::edpropChanged select by these numbers, so
// reordering the rows means changing them too.
constexpr ChildName kChildren[GameKitEditableChildren] = {
    {u"pieceStdCfg", u"Piece standard"}, {u"pieceCfg", u"Piece config"},
    {u"gluPieceCfg", u"Glu config"},     {u"gluPieceRt", u"Glu piece runtime"},
    {u"gluPlayerRt", u"Glu player runtime"}, {u"gluHistory", u"Glu history"},
};

// The buffer must hold EditableObjectKindTextSize characters. Longer text is cut to one less than
// that, which leaves room for the terminator.
WChar* CopyKind(WChar* buffer, const WChar* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < EditableObjectKindTextSize; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
    return buffer;
}

// Wraps a number as an integer-range value. The yes/no properties use it too, as 0 or 1, which is
// the form IsBoolean accepts back.
EdpropValue Integer(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

// The type is tested first, so the number is looked at only when the value really holds an
// integer.
bool IsBoolean(const EdpropValue& value)
{
    return value.type == EdpropTypeIntegerRange && (value.integerRange == 0 || value.integerRange == 1);
}

}  // namespace

// Only the pointers are kept, so the kit and both texts must outlive the child. The texts passed
// by GameKitEditable are literals.
void GameKitEditableChild::init(GameKitFramework1* kit, const WChar* id, const WChar* displayName)
{
    kit_ = kit;
    id_ = id;
    displayName_ = displayName;
}

// The kind shown for a child is its id, such as pieceCfg, not a class name.
WChar* GameKitEditableChild::kindText(WChar* buffer)
{
    return CopyKind(buffer, id_);
}

u64 GameKitEditableChild::doid()
{
    return kit_->kitDoid();
}

RunMode GameKitEditableChild::runMode()
{
    return static_cast<RunMode>(kit_->runMode());
}

// Node i uses its number directly as the index into the kit's piece records, without a range check
// of its own, so the two counts must agree.
static_assert(GameKitEditablePieceNodes == GameKitPieceSlots, "a node per piece slot");

// The order is that of the rows in InitGamePieceEdpropTable. The first seven values live in the
// component's own record; the last three live in the resting entry of a server secret block.
enum PieceProperty : u32
{
    PieceClass,
    PieceScript,
    PiecePoid,
    PiecePos,
    PieceHeading,
    PieceParentComponent,
    PieceNodeIndex,
    PiecePersistentY,
    PieceRestingIndex,
    PieceRooted,
};

// The longest name is piece110, eight characters and a terminator, which fits the 16 of name_.
void GameKitStandardPieceConfigTrampoline::init(GameKitFramework1* kit, u32 component)
{
    kit_ = kit;
    component_ = component;
    SnprintfU(name_, 16, u"piece%d", static_cast<int>(component));
}

WChar* GameKitStandardPieceConfigTrampoline::kindText(WChar* buffer)
{
    return CopyKind(buffer, u"GameKitStandardPieceConfigTrampoline");
}

u64 GameKitStandardPieceConfigTrampoline::doid()
{
    return kit_->kitDoid();
}

RunMode GameKitStandardPieceConfigTrampoline::runMode()
{
    return static_cast<RunMode>(kit_->runMode());
}

u32 GameKitStandardPieceConfigTrampoline::numEdprops()
{
    return GamePieceEdpropCount;
}

const EdpropTypeDesc* GameKitStandardPieceConfigTrampoline::edpropTypeDescs()
{
    return GamePieceEdpropTable();
}

// Reads from two places: the component's record, and its entry in one of the 32-entry secret
// blocks. An index outside the table returns false and leaves the output untouched.
bool GameKitStandardPieceConfigTrampoline::getEdpropValue(u32 index, EdpropValue* out)
{
    FidObjectScope inKit(kit_);
    const GamePieceStandardConfig& r = kit_->pieceRecords().pieces[component_];
    // Component 70 is in block 2 (70 / 32) at entry 6 (70 % 32). The last component, 110, is in
    // block 3 at entry 14.
    const GameKitServerSecretConfig& block = kit_->records().serverSecretConfig[component_ / 32];
    const u32 entry = component_ % 32;
    // Entries at or past numPieces are not in use, so the cases below report fixed values for them
    // instead of reading the block.
    const bool inBlock = entry < block.numPieces;
    switch (index) {
    case PieceClass:
        out->type = EdpropTypeString;
        // An unset name is reported as the empty string id, so the editor does not receive a null
        // one.
        out->string = r.pieceClass.isNull() ? StringIdToStringIdLeaky(EmptyStringId()) : r.pieceClass;
        return true;
    case PieceScript:
        out->type = EdpropTypeString;
        out->string = r.pieceScriptId.isNull() ? StringIdToStringIdLeaky(EmptyStringId()) : r.pieceScriptId;
        return true;
    case PiecePoid:
        out->type = EdpropTypeDoid;
        out->doid = r.piecePoid;
        return true;
    case PiecePos:
        out->type = EdpropTypeCartesianPos;
        out->cartesianPos = Triple(r.pos.localX, r.pos.localY, r.pos.localZ);
        return true;
    case PieceHeading:
        out->type = EdpropTypeFloatRange;
        out->floatRange = static_cast<float>(r.heading);
        return true;
    case PieceParentComponent: *out = Integer(static_cast<s32>(r.parentComponent)); return true;
    case PieceNodeIndex: *out = Integer(static_cast<s32>(r.nodeIndex)); return true;
    case PiecePersistentY:
        out->type = EdpropTypeFloatRange;
        out->floatRange = static_cast<float>(inBlock ? block.persistentYs[entry] : 0.0);
        return true;
    // The fallback 127 is the top of the range CheckGameKitRestingPieceIndexEdpropValue accepts,
    // so the value shown can also be written back.
    case PieceRestingIndex:
        *out = Integer(static_cast<s32>(inBlock ? block.restingPieceIndex[entry] : 127));
        return true;
    case PieceRooted: *out = Integer(inBlock && block.rooted[entry] != 0 ? 1 : 0); return true;
    default: return false;
    }
}

// Each case checks the value before storing anything, so a refused value leaves the state as it
// was. Record fields are written here and announced at the end; resting values go through the
// kit's setters.
EdpropSetResult GameKitStandardPieceConfigTrampoline::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidObjectScope inKit(kit_);
    GamePieceStandardConfig& r = kit_->pieceRecords().pieces[component_];
    // Cleared by the three resting cases, which do not touch the component's record and so must
    // not flag it.
    bool recordChanged = true;
    switch (index) {
    case PieceClass:
        if (!CheckGameKitPieceClassEdpropValue(value))
            return EdpropSetResultUnusableValue;
        r.pieceClass = value.string;
        break;
    case PieceScript:
        if (!CheckGameKitPieceScriptEdpropValue(value))
            return EdpropSetResultUnusableValue;
        r.pieceScriptId = value.string;
        break;
    case PiecePoid:
        if (value.type != EdpropTypeDoid)
            return EdpropSetResultUnusableValue;
        r.piecePoid = value.doid;
        break;
    case PiecePos:
        if (value.type != EdpropTypeCartesianPos)
            return EdpropSetResultUnusableValue;
        // Coordinates are rounded before they are stored, so reading the property back can give a
        // slightly different position from the one set.
        r.pos = {DobRoundPosCoordinate(value.cartesianPos.x()), DobRoundPosCoordinate(value.cartesianPos.y()),
                 DobRoundPosCoordinate(value.cartesianPos.z())};
        break;
    case PieceHeading:
        if (!CheckGameKitHeadingEdpropValue(value))
            return EdpropSetResultUnusableValue;
        // The check allows -180 to 180, and the accepted heading is then quantized, so the record
        // holds the rounded value.
        r.heading = RoundGameKitHeading(value.floatRange);
        break;
    // Both fields take 0 to 255. The check has already enforced that, so the mask below does not
    // alter an accepted value.
    case PieceParentComponent:
    case PieceNodeIndex:
        if (!CheckGameKitByteEdpropValue(value))
            return EdpropSetResultUnusableValue;
        (index == PieceParentComponent ? r.parentComponent : r.nodeIndex) = static_cast<u32>(value.integerRange) & 0xFF;
        break;
    case PiecePersistentY:
        if (!CheckDobPosCoordinateEdpropValue(value))
            return EdpropSetResultUnusableValue;
        // The setter takes the component number, not the block and entry, so the split by 32 is
        // not repeated here.
        kit_->setPiecePersistentY(component_, DobRoundPosCoordinate(value.floatRange));
        recordChanged = false;
        break;
    case PieceRestingIndex:
        if (!CheckGameKitRestingPieceIndexEdpropValue(value))
            return EdpropSetResultUnusableValue;
        kit_->setPieceRestingIndex(component_, static_cast<u32>(value.integerRange) & 0xFF);
        recordChanged = false;
        break;
    case PieceRooted:
        if (!IsBoolean(value))
            return EdpropSetResultUnusableValue;
        kit_->setPieceRooted(component_, value.integerRange != 0);
        recordChanged = false;
        break;
    default: return EdpropSetResultUnidentifiableEdprop;
    }
    if (!recordChanged)
        return EdpropSetResultOk;
    // Only a class change outside operating mode takes the first branch. The same change while
    // operating, and a change to another record field in either mode, just flags the record. The
    // qualified call names the mix-in's runMode, whereas runMode() above asks the kit itself.
    if (index == PieceClass && kit_->RunModeMixIn::runMode() != RunModeOperating)
        kit_->pieceStdConfigChanged(component_);
    else
        kit_->pieceRecords().flagPieceStdConfig(component_, true, kit_);
    return EdpropSetResultOk;
}

// Works in two steps around a transfer: the first call saves five record fields, a later call puts
// them back. The parent component, the node index and the resting values are not part of it.
void GameKitStandardPieceConfigTrampoline::updateCustomTransferEdprops(EdpropUpdateDirection direction)
{
    FidObjectScope inKit(kit_);
    GamePieceStandardConfig& r = kit_->pieceRecords().pieces[component_];
    if (direction == EdpropUpdateDirectionMemberToBuffer) {
        // The values are matched to Held by position, so this list must follow the order in which
        // Held declares its members.
        held_ = {r.piecePoid, r.heading, r.pos, r.pieceScriptId, r.pieceClass};
        holding_ = true;
        return;
    }
    // Without an earlier save, held_ has only its initial values, and restoring them would wipe
    // the record.
    if (!holding_)
        return;
    // Fields are compared one by one so that a restore that alters nothing does not flag the
    // record.
    bool changed = false;
    if (r.piecePoid != held_.poid) {
        r.piecePoid = held_.poid;
        changed = true;
    }
    // Exact comparison is enough, since the held heading is a plain copy of the stored double.
    if (r.heading != held_.heading) {
        r.heading = held_.heading;
        changed = true;
    }
    if (r.pos.localX != held_.pos.localX || r.pos.localY != held_.pos.localY || r.pos.localZ != held_.pos.localZ) {
        r.pos = held_.pos;
        changed = true;
    }
    if (!(r.pieceScriptId == held_.script)) {
        r.pieceScriptId = held_.script;
        changed = true;
    }
    if (!(r.pieceClass == held_.pieceClass)) {
        r.pieceClass = held_.pieceClass;
        changed = true;
    }
    // One flag covers however many fields changed. A restored class also takes this path in each
    // run mode, unlike a class set through setEdpropValue.
    if (changed)
        kit_->pieceRecords().flagPieceStdConfig(component_, true, kit_);
}

// Sets up the tables, then the children and piece nodes, then a helper for each data-block child.
// Slot 0 of blocks_ stays null because child 0 lists pieces.
GameKitEditable::GameKitEditable(GameKitFramework1* kit) : kit_(kit)
{
    // The tables are shared by the kits and filled once; later calls return at once. They must be
    // filled before an editor asks for the type descriptions.
    InitGameKitEdpropTable();
    InitGamePieceEdpropTable();
    for (u32 i = 0; i < GameKitEditableChildren; ++i)
        children_[i].init(kit, kChildren[i].id, kChildren[i].displayName);
    for (u32 i = 0; i < GameKitEditablePieceNodes; ++i)
        pieceNodes_[i].init(kit, i);
    children_[0].setNodes(pieceNodes_, GameKitEditablePieceNodes);
    for (u32 i = 1; i < GameKitEditableChildren; ++i) {
        blocks_[i] = NewMarshalEdpropHelper();
        // Without a helper the child simply lists nothing, and describeBlock ignores calls for it.
        if (!blocks_[i])
            continue;
        // The listener learns its kit and child number before it is attached, since edpropChanged
        // uses both without checking.
        listeners_[i].init(kit, i);
        blocks_[i]->setListener(&listeners_[i]);
        blocks_[i]->setEditableId(kit->kitDoid());
        children_[i].setBlocks(blocks_[i]->editableObject());
    }
}

GameKitEditable::~GameKitEditable()
{
    // The helpers go first because their entries point at the marshallers, which are deleted after
    // them.
    for (PixMarshalEdpropHelper* h : blocks_)
        if (h)
            h->deleteMe();
    for (auto& m : marshallers_)
        m.second->deleteMe();
}

// Returns the marshaller for a format text, making it on first use. Entries with equal text share
// one, and the map owns it, so callers must not delete it. A null format counts as the empty text.
PixMarshaller* GameKitEditable::marshallerFor(const WChar* format)
{
    const std::u16string text = format ? format : u"";
    auto it = marshallers_.find(text);
    if (it != marshallers_.end())
        return it->second;
    PixMarshaller* made = NewFormatStringMarshaller(text.c_str());
    // A failed creation is not stored, so the next request for the same text tries again.
    if (made)
        marshallers_.emplace(text, made);
    return made;
}

void GameKitEditable::describeBlock(u32 child, u32 entry, const WChar* format, void* data)
{
    // Entry 111 is allowed on purpose: in children 2 and 3 entry 0 is the glu block, so the pieces
    // take entries 1 to 111.
    if (child == 0 || child >= GameKitEditableChildren || !blocks_[child] || entry > GameKitEditablePieceNodes)
        return;
    PixMarshalEdpropHelper* h = blocks_[child];
    // Adds the entries up to the wanted one so that positions have no gaps. For child 2 with an
    // empty list, entry 3 adds glu, piece0, piece1 and piece2.
    while (h->numStates() <= entry) {
        const u32 n = h->numStates();
        WChar name[16] = {};
        if (child == 1)
            SnprintfU(name, 16, u"piece%d", static_cast<int>(n));
        else if (child <= 3)
            n == 0 ? SnprintfU(name, 16, u"glu") : SnprintfU(name, 16, u"piece%d", static_cast<int>(n - 1));
        else
            SnprintfU(name, 16, child == 4 ? u"participant%d" : u"slot%d", static_cast<int>(n));
        h->addState(StringId(name));
    }
    // A format without data counts as empty too, since there would be nothing to read the fields
    // from.
    const bool empty = !format || !*format || !data;
    // If no marshaller can be made, the entry keeps the state it had.
    if (PixMarshaller* m = marshallerFor(empty ? u"" : format))
        h->setState(entry, m, empty ? nullptr : data);
}

// Starts at 2, so the pieceCfg blocks stay described. The entries keep their names and positions;
// only their format and data pointer are dropped, so that the helpers do not go on using the
// logic's data.
void GameKitEditable::forgetLogicBlocks()
{
    for (u32 child = 2; child < GameKitEditableChildren; ++child)
        if (PixMarshalEdpropHelper* h = blocks_[child])
            for (u32 i = 0; i < h->numStates(); ++i)
                describeBlock(child, i, u"", nullptr);
}

// Turns a child and entry back into the block id the kit uses and schedules that block to be
// digested again. For child 2, entry 3 is piece2, so the id is the first piece id plus 2; for
// child 1, entry 3 is piece3, so it is plus 3.
void GameKitEditable::BlockListener::edpropChanged(u32 entry, const StringId&)
{
    PixGameKitFramework* face = kit_->gameKitFramework();
    // Meaningful only from entry 1 up. For entry 0, the glu block, cases 2 and 3 pass 0 instead.
    const u8 piece = static_cast<u8>(GameKitFirstPieceBlockId + entry - 1);
    switch (child_) {
    case 1: face->schedulePieceConfigRedigest(static_cast<u8>(GameKitFirstPieceBlockId + entry)); break;
    case 2: face->scheduleGluConfigRedigest(entry == 0 ? 0 : piece); break;
    case 3: face->scheduleGluRuntimeRedigest(entry == 0 ? 0 : piece); break;
    // Player blocks share the runtime call with case 3 and are told apart by their id range.
    case 4: face->scheduleGluRuntimeRedigest(static_cast<u8>(GameKitFirstPlayerBlockId + entry)); break;
    case 5: face->scheduleGluHistoryRedigest(static_cast<u8>(GameKitFirstHistoryBlockId + entry)); break;
    default: break;
    }
}

WChar* GameKitEditable::kindText(WChar* buffer)
{
    return CopyKind(buffer, u"GameKitFramework1");
}

u64 GameKitEditable::doid()
{
    return kit_->kitDoid();
}

// Only the kit's own face answers interface requests, by passing them to the kit; its children and
// piece nodes return null.
void* GameKitEditable::getInterface(const StringId& name, int index)
{
    return kit_->queryInterface(name, index);
}

RunMode GameKitEditable::runMode()
{
    return static_cast<RunMode>(kit_->runMode());
}

u32 GameKitEditable::numEdprops()
{
    return GameKitEdpropCount;
}

const EdpropTypeDesc* GameKitEditable::edpropTypeDescs()
{
    return GameKitEdpropTable();
}

// Reads six properties from the std record and the last from the kit's activity zone.
bool GameKitEditable::getEdpropValue(u32 index, EdpropValue* out)
{
    FidObjectScope inKit(kit_);
    const GameKitStd& s = kit_->records().std;
    switch (index) {
    case KitType:
        out->type = EdpropTypeString;
        out->string = s.gameKitType.gameKitType.isNull() ? StringIdToStringIdLeaky(EmptyStringId())
                                                         : s.gameKitType.gameKitType;
        return true;
    case KitScript:
        out->type = EdpropTypeFilename;
        out->filename = s.gameKitScript.filename.isNull() ? StringIdToStringIdLeaky(EmptyStringId())
                                                          : s.gameKitScript.filename;
        return true;
    case KitUseLayout: *out = Integer(static_cast<s32>(s.useLayout)); return true;
    case KitFreezeLayout: *out = Integer(static_cast<s32>(s.freezeLayout)); return true;
    case KitPiecePointLimit: *out = Integer(static_cast<s32>(s.piecePointLimit)); return true;
    case KitMaxPiecesAllowed: *out = Integer(static_cast<s32>(s.maxPiecesAllowed)); return true;
    case KitZoneDoid: {
        out->type = EdpropTypeDoid;
        PixActivityZone* zone = kit_->activityZone();
        // A kit without a zone shows 0, the same value defaultEdpropValue gives.
        out->doid = zone ? zone->doid() : 0;
        return true;
    }
    default: return false;
    }
}

// The type and script are handed to the kit's setters and return straight away. The other settable
// properties are written into the std record here and share the flagging at the end.
EdpropSetResult GameKitEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidObjectScope inKit(kit_);
    // Separates an unknown index from a known one that cannot be set: the default case below is
    // reached only by KitZoneDoid.
    if (index >= GameKitEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    GameKitStd& s = kit_->records().std;
    switch (index) {
    case KitType:
        if (!CheckGameKitTypeEdpropValue(value))
            return EdpropSetResultUnusableValue;
        // A null string id becomes empty text, so the setter is given a valid pointer.
        kit_->setGameKitType(value.string.isNull() ? u"" : value.string.chars());
        return EdpropSetResultOk;
    case KitScript:
        if (value.type != EdpropTypeFilename)
            return EdpropSetResultUnusableValue;
        kit_->setGameKitScript(value.filename.isNull() ? u"" : value.filename.chars());
        return EdpropSetResultOk;
    case KitUseLayout:
    case KitFreezeLayout:
        if (!IsBoolean(value))
            return EdpropSetResultUnusableValue;
        (index == KitUseLayout ? s.useLayout : s.freezeLayout) = static_cast<u32>(value.integerRange);
        break;
    case KitPiecePointLimit:
        if (!CheckGameKitPiecePointLimitEdpropValue(value))
            return EdpropSetResultUnusableValue;
        s.piecePointLimit = static_cast<u32>(value.integerRange);
        break;
    case KitMaxPiecesAllowed:
        if (!CheckGameKitMaxPiecesEdpropValue(value))
            return EdpropSetResultUnusableValue;
        s.maxPiecesAllowed = static_cast<u32>(value.integerRange);
        break;
    default:  // the zone's doid is read only
        return EdpropSetResultUnusableValue;
    }
    // The record is flagged even when the new value equals the old one.
    kit_->records().flagStd(true, kit_);
    return EdpropSetResultOk;
}

// The pointer refers to a member of this object, so it is valid only as long as the object is.
PixEditableObject* GameKitEditable::child(u32 index)
{
    return index < GameKitEditableChildren ? &children_[index] : nullptr;
}

// Gives the readable label, such as Piece standard, where childEditableName gives the id,
// pieceStdCfg.
const WChar* GameKitEditable::childDescription(u32 index)
{
    return index < GameKitEditableChildren ? children_[index].displayName() : nullptr;
}

const WChar* GameKitEditable::childEditableName(u32 index)
{
    return index < GameKitEditableChildren ? kChildren[index].id : nullptr;
}

bool GameKitEditable::defaultEdpropValue(u32 index, EdpropValue* out)
{
    switch (index) {
    case KitType:
        out->type = EdpropTypeString;
        out->string = StringIdToStringIdLeaky(EmptyStringId());
        return true;
    case KitScript:
        out->type = EdpropTypeFilename;
        out->filename = StringIdToStringIdLeaky(EmptyStringId());
        return true;
    case KitUseLayout:
    case KitFreezeLayout:
    case KitPiecePointLimit: *out = Integer(0); return true;
    case KitMaxPiecesAllowed: *out = Integer(kDefaultMaxPieces); return true;
    case KitZoneDoid:
        out->type = EdpropTypeDoid;
        out->doid = 0;
        return true;
    default: return false;
    }
}

// Goes through setEdpropValue, so defaults pass the same checks and flagging as an editor's
// change. The loop stops before the read-only zone.
void GameKitEditable::resetToDefaults(EdpropPosOrDel* position)
{
    for (u32 i = 0; i < KitZoneDoid; ++i) {
        EdpropValue value;
        if (defaultEdpropValue(i, &value))
            setEdpropValue(i, value);
    }
    // The children's own reset does nothing, so the piece configurations and data blocks keep
    // their values.
    for (GameKitEditableChild& c : children_)
        c.resetToDefaults(position);
}
