// The kit's editable face and its named children.
#include "GameKit/GameKitEditable.h"

#include "GameKit/GameKitEdprops.h"
#include "GameKit/GameKitFramework1.h"
#include "Fid/Fid.h"
#include "Unicode/UniString.h"

#include <cstring>

namespace {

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
constexpr ChildName kChildren[GameKitEditableChildren] = {
    {u"pieceStdCfg", u"Piece standard"}, {u"pieceCfg", u"Piece config"},
    {u"gluPieceCfg", u"Glu config"},     {u"gluPieceRt", u"Glu piece runtime"},
    {u"gluPlayerRt", u"Glu player runtime"}, {u"gluHistory", u"Glu history"},
};

WChar* CopyKind(WChar* buffer, const WChar* text)
{
    size_t i = 0;
    for (; text[i] && i + 1 < EditableObjectKindTextSize; ++i)
        buffer[i] = text[i];
    buffer[i] = 0;
    return buffer;
}

EdpropValue Integer(s32 v)
{
    EdpropValue value;
    value.type = EdpropTypeIntegerRange;
    value.integerRange = v;
    return value;
}

bool IsBoolean(const EdpropValue& value)
{
    return value.type == EdpropTypeIntegerRange && (value.integerRange == 0 || value.integerRange == 1);
}

}  // namespace

void GameKitEditableChild::init(GameKitFramework1* kit, const WChar* id, const WChar* displayName)
{
    kit_ = kit;
    id_ = id;
    displayName_ = displayName;
}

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

GameKitEditable::GameKitEditable(GameKitFramework1* kit) : kit_(kit)
{
    InitGameKitEdpropTable();
    for (u32 i = 0; i < GameKitEditableChildren; ++i)
        children_[i].init(kit, kChildren[i].id, kChildren[i].displayName);
}

WChar* GameKitEditable::kindText(WChar* buffer)
{
    return CopyKind(buffer, u"GameKitFramework1");
}

u64 GameKitEditable::doid()
{
    return kit_->kitDoid();
}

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
        out->doid = zone ? zone->doid() : 0;
        return true;
    }
    default: return false;
    }
}

EdpropSetResult GameKitEditable::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidObjectScope inKit(kit_);
    if (index >= GameKitEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    GameKitStd& s = kit_->records().std;
    switch (index) {
    case KitType:
        if (!CheckGameKitTypeEdpropValue(value))
            return EdpropSetResultUnusableValue;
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
    kit_->records().flagStd(true, kit_);
    return EdpropSetResultOk;
}

PixEditableObject* GameKitEditable::child(u32 index)
{
    return index < GameKitEditableChildren ? &children_[index] : nullptr;
}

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

void GameKitEditable::resetToDefaults(EdpropPosOrDel* position)
{
    for (u32 i = 0; i < KitZoneDoid; ++i) {
        EdpropValue value;
        if (defaultEdpropValue(i, &value))
            setEdpropValue(i, value);
    }
    for (GameKitEditableChild& c : children_)
        c.resetToDefaults(position);
}
