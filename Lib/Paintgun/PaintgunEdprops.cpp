/*
 * Fills the two static edprop tables, describes and checks the colour and effect-name types, and
 * reads and writes the object name in the standard cache. Each table is filled under its own once
 * flag from a local list of rows: Fill lets a row's init function set up the type, then writes the
 * row's names, category and flags. The tables hold no descriptions until their Init function has
 * run, so whoever reads a table calls that first. The check of a type and its description share
 * one constant and have to change together.
 */
#include "Paintgun/PaintgunEdprops.h"

#include "Paintgun/PaintgunAmmoHelperDasp.h"
#include "Roviv/RovivPosOrDel.h"
#include "Swob/SwobEdprops.h"

#include <mutex>
#include <string>

EdpropTypeDesc Paintgun4StandardEdpropTable[Paintgun4StandardEdpropCount];
EdpropTypeDesc PaintgunAmmoHelperEdpropTable[PaintgunAmmoHelperEdpropCount];

namespace {

constexpr u32 PaletteSize = 6;
constexpr u32 EffectNameLength = 32;

const WChar* const PaletteNames[PaletteSize] = {u"Green", u"Blue", u"Yellow", u"Pink", u"Cyan", u"Red"};

// One init can serve several rows, as InitSwobUint64EdpropTypeDesc does for retrieveStep and
// droppedStep; what tells such rows apart are the other three fields.
struct Entry
{
    const WChar* name;
    const WChar* category;
    void (*init)(EdpropTypeDesc*);
    u64 flags;
};

void Fill(EdpropTypeDesc* table, const Entry* entries, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        // init runs before the assignments, so the row's name, category and flags stand even if
        // init writes those fields too. The names are literals and outlive the local list they are
        // read from.
        entries[i].init(&table[i]);
        table[i].editableId = entries[i].name;
        table[i].name = entries[i].name;
        table[i].category = entries[i].category;
        table[i].flags = entries[i].flags;
    }
}

}  // namespace

void InitPaintgun4StandardEdprops()
{
    static std::once_flag once;
    // Threads that arrive together wait here until the first has filled the table, so none returns
    // to a half-filled one.
    std::call_once(once, [] {
        // A ninth row would not compile, but a missing one would leave a null init for Fill to
        // call, so the count in the header and the rows change together.
        const Entry entries[Paintgun4StandardEdpropCount] = {
            {u"objectName", u"Standard", InitSwobNameEdpropTypeDesc, 0},
            {u"posOrDel", u"Standard", InitRovivPosOrDelEdpropTypeDesc, EdpropFlagSetLocally},
            {u"productId", u"Product", InitSwobDoidEdpropTypeDesc, 0},
            {u"ownerDoid", u"Owner", InitSwobDoidEdpropTypeDesc, EdpropFlagClusterSpecific},
            {u"visClass", u"Standard", InitSwobVisClassEdpropTypeDesc, 0},
            {u"retrieveStep", u"Standard", InitSwobUint64EdpropTypeDesc, 0},
            {u"retainOldStep", u"Standard", InitSwobBooleanEdpropTypeDesc, 0},
            {u"droppedStep", u"Standard", InitSwobUint64EdpropTypeDesc, 0},
        };
        Fill(Paintgun4StandardEdpropTable, entries, Paintgun4StandardEdpropCount);
    });
}

void InitPaintgunAmmoHelperEdprops()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const WChar* const category = u"PaintgunAmmoHelper";
        const Entry entries[PaintgunAmmoHelperEdpropCount] = {
            {u"numAmmo", category, InitPaintgunAmmoHelperNumAmmoEdpropTypeDesc, 0},
            {u"maxAmmo", category, InitPaintgunAmmoHelperMaxAmmoEdpropTypeDesc, 0},
            {u"minDelay", category, InitPaintgunAmmoHelperMinDelayEdpropTypeDesc, 0},
            {u"dropsMultiplier", category, InitPaintgunAmmoHelperDropsMultiplierEdpropTypeDesc, 0},
            {u"initialVelocity", category, InitPaintgunAmmoHelperInitialVelocityEdpropTypeDesc, 0},
            {u"explodes", category, InitSwobBooleanEdpropTypeDesc, 0},
            {u"color", category, InitPaintgunAmmoHelperColorEdpropTypeDesc, 0},
            {u"forceMultiplier", category, InitSwobUnitFractionEdpropTypeDesc, 0},
            {u"effectName", category, InitPaintgunAmmoHelperEffectNameEdpropTypeDesc, 0},
            {u"effectMagnitude", category, InitSwobUnitFractionEdpropTypeDesc, 0},
        };
        Fill(PaintgunAmmoHelperEdpropTable, entries, PaintgunAmmoHelperEdpropCount);
    });
}

void InitPaintgunAmmoHelperColorEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeEnumeration;
    desc->filename = {};
    desc->enumeration.count = PaletteSize;
    desc->enumeration.names = PaletteNames;
}

bool CheckPaintgunAmmoHelperColorEdpropValue(const EdpropValue& value)
{
    // 5 (Red) passes and 6 does not, which keeps an accepted value usable as an index into
    // PaletteNames.
    return value.type == EdpropTypeEnumeration && value.enumeration < PaletteSize;
}

void InitPaintgunAmmoHelperEffectNameEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypeString;
    desc->filename = {};
    desc->string.maxLength = EffectNameLength;
}

bool CheckPaintgunAmmoHelperEffectNameEdpropValue(const EdpropValue& value)
{
    if (value.type != EdpropTypeString)
        return false;
    // A string without characters may give null here; it counts as length 0 and passes. 31
    // characters pass, 32 are refused.
    const WChar* chars = value.string.chars();
    return (chars ? std::char_traits<WChar>::length(chars) : 0) < EffectNameLength;
}

bool GetPaintgun4ObjectNameEdprop(const Paintgun4DaspStandardCache& cache, EdpropValue* value)
{
    value->type = EdpropTypeString;
    value->string = cache.name.name;
    return true;
}

EdpropSetResult SetPaintgun4ObjectNameEdprop(Paintgun4DaspStandardCache& cache, Paintgun4DaspStandardCacheUser* user,
                                             const EdpropValue& value)
{
    // The check comes before the store, so a refused name leaves the cache as it was and posts
    // nothing.
    if (!CheckSwobNameEdpropValue(value))
        return EdpropSetResultUnusableValue;
    cache.name.name = value.string;
    cache.postName(user, 1);
    return EdpropSetResultOk;
}
