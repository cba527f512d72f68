/*
 * Answers colour and number lookups from three fixed arrays. On the first lookup in an array its
 * entries are copied into a hash table keyed by the address of the interned name, and later
 * lookups compare that address instead of the text. The three public functions differ just in the
 * array they pass to the shared lookup.
 */
#include "GuiMenu/GuiColourNames.h"

#include "Fid/Fid.h"

#include <unordered_map>

namespace {

template <class V>
struct NamedValue
{
    const WChar* name;
    V value;
};

constexpr NamedValue<u32> Colours[] = {
    {u"returnToZamta", 0xCC0000},
    {u"body", 0xCC0000},
    {u"hand", 0x669900},
    {u"callUserToUser", 0x669900},
    {u"callSystemWarning", 0xFF0000},
    {u"callUserHint", 0xCCCCCC},
    {u"MenuText", 0x000000},
    {u"MenuBackground", 0xD6CFC6},
    {u"MenuSelectedText", 0xF3FAFF},
    {u"MenuSelectedBackground", 0x184984},
    {u"MenuGrayedOutText", 0x777777},
    {u"MenuDialogueBackground", 0xEEEEEE},
    {u"MenuDarkBorder", 0x7B7D7B},
    {u"DialogFaceColor", 0xD6D6CE},
    {u"ButtonFaceColor", 0xD4D0C8},
    {u"callWhoMessageForeColor", 0x777777},
    {u"callMessageForeColor", 0xFFFFFF},
    {u"callMessageShadowColor", 0x000000},
    {u"callCallNumberForeColor", 0x97EFFF},
    {u"callTabMessageForeColor", 0xFFFF00},
    {u"callTitleMessageForeColor", 0x000000},
    {u"callTitleMessageBackColor", 0xFF9900},
    {u"callInZamtaButtonForeColor", 0x000000},
    {u"callInZamtaButtonBackColor", 0x66CCFF},
    {u"callEditBoxBackgroundColor", 0xFFFFCE},
    {u"MenuLightBorder", 0xBDAEB5},
};

constexpr NamedValue<u32> AlphaColours[] = {
    {u"callBackgroundColor", 0x7FFFFFFF},
    {u"megaphoneBackgroundColor", 0xC81A1A1A},
};

// Names such as "body" stand in the colour array as well; the tables are separate, so the same
// name can carry a colour and a number.
constexpr NamedValue<u64> Numbers[] = {
    {u"body", 15}, {u"hand", 15}, {u"callUserToUser", 10}, {u"callSystemWarning", 20}, {u"callUserHint", 20},
};

// The table keyed by the interned names; made on first use and kept for the process.
template <class V, size_t N>
const std::unordered_map<const void*, V>& Table(const NamedValue<V> (&entries)[N])
{
    // This static belongs to the instantiation, that is to V and N. Two arrays with the same value
    // type and length would share one table, so their lengths must differ, as 26 and 2 do for the
    // u32 arrays.
    static const auto* table = [&] {
        FidSystemScope system;
        auto* t = new std::unordered_map<const void*, V>();
        for (const NamedValue<V>& e : entries)
            t->emplace(StringIdToStringIdLeaky(StringId(e.name)).chars(), e.value);
        return t;
    }();
    return *table;
}

template <class V, size_t N>
bool Lookup(const NamedValue<V> (&entries)[N], const StringId& name, V* out)
{
    // A null name has no interned text to look up.
    if (name.isNull())
        return false;
    const auto& table = Table(entries);
    auto it = table.find(name.chars());
    if (it == table.end())
        return false;
    *out = it->second;
    return true;
}

}  // namespace

bool LookupGuiColour(const StringId& name, u32* colour)
{
    return Lookup(Colours, name, colour);
}

bool LookupGuiAlphaColour(const StringId& name, u32* colour)
{
    return Lookup(AlphaColours, name, colour);
}

bool LookupGuiNumber(const StringId& name, u64* number)
{
    return Lookup(Numbers, name, number);
}
