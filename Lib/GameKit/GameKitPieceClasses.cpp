// The kit's lookups over its script's class tables, its options and the This-Place zone tests.
#include "GameKit/GameKitFramework1.h"

#include "Env/EnvAccessors.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitText.h"
#include "GameKit/GameKitUtil.h"
#include "Pob/EpobManager.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptGlobalPath.h"
#include "ZoneApi/PixThisPlaceManager.h"

#include <cmath>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u8 kDroppableCached = 0x40;
constexpr u8 kDroppableValue = 0x20;
constexpr size_t kNodeNameUnits = 39;
constexpr size_t kNodePartUnits = 15;

bool IsEmpty(const WChar* text)
{
    return !text || !*text;
}

// Every byte below 128: the text's wide form converts back to the same bytes.
bool IsAscii(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}

void LogNoLayoutDescriptors(const WChar* layoutClass)
{
    ZLOG(sLog, 2,
         u"tag=69d3dcea Layout class `%s' has no entry in LAYOUT_DESCRIPTORS; one or more pieces will be unusable.",
         layoutClass ? layoutClass : u"");
}

// LAYOUT_DESCRIPTORS[layout].droppable is a number whose integer is not 0; `path` is those three
// keys, the layout class's as its key text. *descriptors is false when LAYOUT_DESCRIPTORS is no
// table.
template <class Key>
bool DescriptorDroppable(PixScriptEngine* engine, const Key* path, bool* descriptors)
{
    unsigned tables = 0;
    const ScriptValue droppable = ScriptGetGlobalPath(engine, path, 3, &tables);
    *descriptors = tables > 0;
    return droppable.isNumber() && static_cast<int>(droppable) != 0;
}

}  // namespace

void SplitLayoutNodeName(const WChar* name, std::u16string* layoutClass, std::u16string* pieceClass)
{
    std::u16string whole = name ? std::u16string(name) : std::u16string();
    if (whole.size() > kNodeNameUnits)
        whole.resize(kNodeNameUnits);
    const size_t dot = whole.find(u'.');
    *layoutClass = whole.substr(0, dot).substr(0, kNodePartUnits);
    *pieceClass = dot == std::u16string::npos ? std::u16string() : whole.substr(dot + 1).substr(0, kNodePartUnits);
}

double NormalizeGameKitHeading(double degrees)
{
    double h = std::fmod(degrees, 360.0);
    if (h > 180.0)
        h -= 360.0;
    else if (h <= -180.0)
        h += 360.0;
    return h;
}

double GameKitHeadingOf(const FastOri& orientation)
{
    double h = 0.0, p = 0.0, r = 0.0;
    orientation.hpr(&h, &p, &r);
    return NormalizeGameKitHeading(h);
}

ScriptValue GameKitFramework1::scriptGlobal(const char* name)
{
    if (!scriptEngine_)
        return ScriptValue();
    return scriptEngine_->getGlobal(name);
}

ScriptValue GameKitFramework1::pieceClassTable(const WChar* pieceClass)
{
    if (IsEmpty(pieceClass))
        return ScriptValue();
    return pieceClassTableIn(scriptGlobal("PIECE_CLASSES"), pieceClass);
}

ScriptValue GameKitFramework1::pieceClassTableIn(const ScriptValue& classes, const WChar* pieceClass)
{
    if (IsEmpty(pieceClass) || !classes.isTable())
        return ScriptValue();
    ScriptValue table = scriptEngine_->getTableValue(classes, ScriptValue(pieceClass));
    return table.isTable() ? table : ScriptValue();
}

ScriptValue GameKitFramework1::layoutClassTable(const WChar* layoutClass)
{
    const ScriptValue layouts = scriptGlobal("LAYOUT_CLASSES");
    if (!layouts.isTable() || !layoutClass)
        return ScriptValue();
    return scriptEngine_->getTableValue(layouts, ScriptValue(layoutClass));
}

StringId GameKitFramework1::pieceClassPropertiesFromPieceClass(const WChar* pieceClass)
{
    if (!pieceClass)
        return StringIdNull;
    const ScriptValue table = pieceClassTable(pieceClass);
    if (table.isTable()) {
        const ScriptValue layout = scriptEngine_->getTableValue(table, ScriptValue("layoutClass"));
        if (layout.isString())
            return GetStringId(GameKitText(layout).c_str());
    } else if (PixEpobManager* epob = environment_ ? GetEpobManager(environment_) : nullptr) {
        PobExtensionDescriptor descriptor;
        if (epob->isSynced() && epob->pieceDescriptor(pieceClass, &descriptor))
            return GetStringId(descriptor.layoutClass.c_str());
    }
    ZLOG(sLog, 2, u"%llu pieceClassPropertiesFromPieceClass( %s ) failed lookup of layoutClass - pieceClass unknown.",
         GameKitUll(doid_), pieceClass);
    return StringIdNull;
}

ScriptValue GameKitFramework1::layoutClassTableOfPieceClass(const WChar* pieceClass)
{
    const StringId layout = pieceClassPropertiesFromPieceClass(pieceClass);
    if (layout.isNull())
        return ScriptValue();
    return layoutClassTable(layout.chars());
}

const ScriptPathKey* GameKitFramework1::pieceClassKey(u32 componentId)
{
    if (componentId < GameKitFirstPieceBlockId || componentId > GameKitLastPieceBlockId)
        return nullptr;
    const u32 slot = componentId - GameKitFirstPieceBlockId;
    PixGamePiece* piece = pieces_[slot];
    if (!piece)
        return nullptr;
    const StringId pieceClass = piece->pieceClass();
    if (IsEmpty(pieceClass.chars()))
        return nullptr;
    if (!(classKeyOf_[slot] == pieceClass)) {
        classKey_[slot] = ScriptPathKey(ScriptUtf8Key(pieceClass.chars()).text());
        classKeyOf_[slot] = pieceClass;
    }
    return &classKey_[slot];
}

ScriptValue GameKitFramework1::piecePropertyValue(u32 componentId, const ScriptPathKey& key)
{
    const ScriptPathKey* pieceClass = pieceClassKey(componentId);
    if (!pieceClass)
        return ScriptValue();
    const ScriptPathKey* const path[3] = {&pieceClassesKey_, pieceClass, &key};
    return ScriptGetGlobalPath(scriptEngine_, path, 3);
}

ScriptValue GameKitFramework1::piecePropertyValue(u32 componentId, const char* key)
{
    return piecePropertyValue(componentId, ScriptPathKey(key));
}

ScriptValue GameKitFramework1::pieceLayoutClassValue(u32 componentId)
{
    return piecePropertyValue(componentId, layoutClassKey_);
}

void* GameKitFramework1::pieceProperty(u8 componentId, const StringId& key)
{
    if (key.isNull())
        return nullptr;
    std::string narrow;
    for (const WChar* c = key.chars(); *c; ++c)
        narrow.push_back(*c < 128 ? static_cast<char>(*c) : '?');
    lastPieceProperty_ = piecePropertyValue(componentId, narrow.c_str());
    return lastPieceProperty_.isNil() || !lastPieceProperty_.isValid() ? nullptr : &lastPieceProperty_;
}

bool GameKitFramework1::pieceNoDefault(u8 blockId)
{
    const ScriptValue value = piecePropertyValue(blockId, "noDefault");
    return value.isNumber() && static_cast<double>(value) != 0.0;
}

ScriptValue GameKitFramework1::layoutDescriptor(const WChar* layoutClass)
{
    const ScriptValue descriptors = scriptGlobal("LAYOUT_DESCRIPTORS");
    if (!descriptors.isTable()) {
        LogNoLayoutDescriptors(layoutClass);
        return ScriptValue();
    }
    if (!layoutClass)
        return ScriptValue();
    return scriptEngine_->getTableValue(descriptors, ScriptValue(layoutClass));
}

bool GameKitFramework1::layoutClassDroppable(const WChar* layoutClass)
{
    if (IsEmpty(layoutClass))
        return false;
    const ScriptUtf8Key key(layoutClass);
    const char* const path[3] = {"LAYOUT_DESCRIPTORS", key.text(), "droppable"};
    bool descriptors = false;
    const bool droppable = DescriptorDroppable(scriptEngine_, path, &descriptors);
    if (!descriptors)
        LogNoLayoutDescriptors(layoutClass);
    return droppable;
}

bool GameKitFramework1::readComponentDroppable(u32 componentId, bool* known)
{
    *known = false;
    const ScriptPathKey* pieceClass = pieceClassKey(componentId);
    if (!pieceClass)
        return false;
    const ScriptPathKey* const path[3] = {&pieceClassesKey_, pieceClass, &layoutClassKey_};
    std::string layout;
    ScriptGetGlobalPathText(scriptEngine_, path, 3, &layout);
    if (!IsAscii(layout.c_str())) {
        // Other texts go through their wide form, as a wide layout class is looked up.
        const std::u16string wide = GameKitText(pieceLayoutClassValue(componentId));
        if (wide.empty())
            return false;
        *known = true;
        return layoutClassDroppable(wide.c_str());
    }
    if (layout.empty())
        return false;
    *known = true;
    ScriptPathKey& layoutKey = layoutKey_[componentId - GameKitFirstPieceBlockId];
    if (!layoutKey.hasText(layout))
        layoutKey = ScriptPathKey(layout.c_str());
    const ScriptPathKey* const descriptorPath[3] = {&layoutDescriptorsKey_, &layoutKey, &droppableKey_};
    bool descriptors = false;
    const bool droppable = DescriptorDroppable(scriptEngine_, descriptorPath, &descriptors);
    if (!descriptors)
        LogNoLayoutDescriptors(std::u16string(layout.begin(), layout.end()).c_str());
    return droppable;
}

bool GameKitFramework1::componentDroppable(u32 componentId)
{
    if (componentId < GameKitFirstPieceBlockId || componentId > GameKitLastPieceBlockId)
        return false;
    u8& flags = slotFlags_[componentId - GameKitFirstPieceBlockId];
    if (flags & kDroppableCached)
        return (flags & kDroppableValue) != 0;
    bool known = false;
    const bool droppable = readComponentDroppable(componentId, &known);
    if (!known)
        return false;
    if (droppable)
        flags |= kDroppableValue;
    else
        flags &= static_cast<u8>(~kDroppableValue);
    flags |= kDroppableCached;
    return droppable;
}

StringId GameKitFramework1::className(const WChar* layoutClass, bool plural)
{
    const ScriptValue descriptor = layoutDescriptor(layoutClass);
    if (!descriptor.isTable())
        return GetStringId(layoutClass ? layoutClass : u"");
    const ScriptValue name = scriptEngine_->getTableValue(descriptor, ScriptValue(plural ? "pluralName" : "name"));
    return GetStringId(GameKitText(name).c_str());
}

u32 GameKitFramework1::dropSoundOfLayoutClass(const WChar* layoutClass)
{
    if (IsEmpty(layoutClass))
        return 0;
    const ScriptValue descriptor = layoutDescriptor(layoutClass);
    if (!descriptor.isTable())
        return 0;
    const ScriptValue sound = scriptEngine_->getTableValue(descriptor, ScriptValue("dropSound"));
    return sound.isNumber() ? static_cast<unsigned>(sound) : 0;
}

ScriptValue GameKitFramework1::nodeClassTable(const std::u16string& layoutClass, const std::u16string& pieceClass,
                                              bool* layoutKnown)
{
    const ScriptValue layoutTable = layoutClassTable(layoutClass.c_str());
    *layoutKnown = layoutTable.isTable();
    if (!*layoutKnown)
        return ScriptValue();
    return pieceClass.empty() ? scriptEngine_->getTableValue(layoutTable, ScriptValue("default"))
                              : pieceClassTable(pieceClass.c_str());
}

bool GameKitFramework1::resolveLayoutNode(const WChar* nodeName, GameKitResolvedNode* out)
{
    std::u16string layout, piece;
    SplitLayoutNodeName(nodeName, &layout, &piece);
    bool layoutKnown = false;
    const ScriptValue table = nodeClassTable(layout, piece, &layoutKnown);
    if (!layoutKnown)
        return false;
    if (!table.isTable()) {
        if (piece.empty())
            ZLOG(sLog, 2, u"node does not provide default piececlass for layout class '%s'", layout.c_str());
        else
            ZLOG(sLog, 2, u"node provides default piececlass '%s', but that does not appear in known piececlasses",
                 piece.c_str());
        ZLOG(sLog, 2, u"overall gamekit script '%s'", kitScriptName().chars() ? kitScriptName().chars() : u"");
        return false;
    }
    out->id = GameKitText(scriptEngine_->getTableValue(table, ScriptValue("id")));
    out->scriptName = GameKitText(scriptEngine_->getTableValue(table, ScriptValue("scriptName")));
    out->poid = scriptEngine_->getTableValue(table, ScriptValue("poid")).toUint64();
    return true;
}

StringId GameKitFramework1::defaultPieceOfBase(const WChar* basePieceClass, const WChar* layoutClass)
{
    const ScriptValue base = pieceClassTable(basePieceClass);
    if (!base.isTable() || !layoutClass)
        return StringIdNull;
    const ScriptValue defaults = scriptEngine_->getTableValue(base, ScriptValue("defaultPieces"));
    if (!defaults.isTable())
        return StringIdNull;
    const ScriptValue piece = scriptEngine_->getTableValue(defaults, ScriptValue(layoutClass));
    return piece.isString() ? GetStringId(GameKitText(piece).c_str()) : StringIdNull;
}

bool GameKitFramework1::freeStockOfClassTable(const ScriptValue& table, u32* count)
{
    if (!table.isTable() || !scriptEngine_)
        return false;
    const ScriptValue list = scriptEngine_->getTableValue(table, ScriptValue("pobList"));
    if (!list.isTable())
        return false;
    const int n = scriptEngine_->tableLength(list);
    for (int i = 1; i <= n; ++i) {
        const ScriptValue entry = scriptEngine_->getTableIndex(list, static_cast<unsigned>(i));
        if (!entry.isTable())
            continue;
        const ScriptValue poid = scriptEngine_->getTableValue(entry, ScriptValue("poid"));
        const ScriptValue stock = scriptEngine_->getTableValue(entry, ScriptValue("count"));
        if (poid.isNumber() && stock.isNumber() && static_cast<double>(poid) == 0.0) {
            *count = static_cast<unsigned>(stock);
            return true;
        }
    }
    return false;
}

bool GameKitFramework1::freeStockOfPieceClass(const WChar* pieceClass, u32* count)
{
    return freeStockOfClassTable(pieceClassTable(pieceClass), count);
}

template <class Visit>
void GameKitFramework1::walkFreeStockClasses(const WChar* layoutClass, bool checkInUse, Visit visit)
{
    const ScriptValue table = layoutClassTable(layoutClass);
    if (!table.isTable())
        return;
    PixEpobManager* epob = checkInUse && environment_ ? GetEpobManager(environment_) : nullptr;
    const int entries = scriptEngine_->tableLength(table);
    for (int i = 1; i <= entries; ++i) {
        const ScriptValue entry = scriptEngine_->getTableIndex(table, static_cast<unsigned>(i));
        u32 stock = 0;
        if (!entry.isTable() || !freeStockOfClassTable(entry, &stock))
            continue;
        const std::u16string pieceClass = GameKitText(scriptEngine_->getTableValue(entry, ScriptValue("i")));
        u64 owned = 0;
        if (epob && epob->ownedCount(pieceClass.c_str(), &owned))
            continue;
        if (visit(entry, pieceClass))
            return;
    }
}

u32 GameKitFramework1::countFreeStockClasses(const WChar* layoutClass, bool checkInUse)
{
    u32 counted = 0;
    walkFreeStockClasses(layoutClass, checkInUse, [&](const ScriptValue&, const std::u16string&) {
        ++counted;
        return false;
    });
    return counted;
}

bool GameKitFramework1::nthFreeStockClass(const WChar* layoutClass, u32 n, GameKitFreeStockClass* out,
                                          bool checkInUse)
{
    u32 seen = 0;
    bool filled = false;
    walkFreeStockClasses(layoutClass, checkInUse, [&](const ScriptValue& entry, const std::u16string& pieceClass) {
        if (seen++ != n)
            return false;
        const ScriptValue name = scriptEngine_->getTableValue(entry, ScriptValue("name"));
        if (name.isString()) {
            out->pieceClass = pieceClass;
            out->layoutClass = layoutClass ? layoutClass : u"";
            out->name = GameKitText(name);
            filled = true;
        }
        return true;
    });
    return filled;
}

void GameKitFramework1::readKitOptions()
{
    static const char* const kNames[3] = {"GameKitOptionDisableDecorateMenu", "GameKitOptionDisableLayoutMenu",
                                          "GameKitOptionDisableGearMenu"};
    bool* const flags[3] = {&disableDecorateMenu_, &disableLayoutMenu_, &disableGearMenu_};
    for (int i = 0; i < 3; ++i) {
        const ScriptValue v = scriptGlobal(kNames[i]);
        if (v.isNumber())
            *flags[i] = static_cast<double>(v) != 0.0;
    }
}

bool GameKitFramework1::thisPlaceZoneIsKitZone()
{
    if (!activityZone_ || !environment_)
        return false;
    PixThisPlaceManager* places = GetThisPlaceManager(environment_);
    return places && places->zoneOfPilot() == activityZone_;
}
