/*
 * Turns the avatar script's list of animations into entries keyed by style and animation name, and
 * measures an entry when it is first found usable. The loaders have to be set before
 * setAnimations, which drops the old entries and then loads the listed files through them. Entries
 * handed out by find and lookup stay owned by the table and end with the next clear, reload or
 * replacement. Speed and turn angle mean something only after ready has returned true for the
 * entry.
 */
#include "Av3/Av3AnimationTable.h"

#include "Animation/PixAnimationAsset.h"
#include "Av3/PixAv3AnimationStyleSource.h"
#include "Graph/GraphAnimationAsset.h"
#include "Math/MathFunc.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/HashFunctions.h"

namespace {

const StringId& NormalStyle()
{
    static const StringId normal(u"normal");
    return normal;
}

// The text of a script value, or null when it is no text or empty; it lives as long as the value.
const WChar* TextOf(const ScriptValue& value)
{
    if (!value.isString())
        return nullptr;
    const WChar* text = value;
    return text != nullptr && text[0] != 0 ? text : nullptr;
}

// The same as an id (null for none).
StringId IdOf(const ScriptValue& value)
{
    const WChar* text = TextOf(value);
    return text != nullptr ? StringId(text) : StringId();
}

// Works on a copy so that callers can pass a const value.
int LengthOf(const ScriptValue& table)
{
    ScriptValue copy = table;
    return copy.getTableLength();
}

}  // namespace

// The exclusive or gives the same hash when style and name are swapped; such keys merely share a
// bucket, since equality still compares both parts.
size_t Av3AnimationTable::KeyHash::operator()(const Key& key) const
{
    return StringIdHash(key.style) ^ StringIdHash(key.animationName);
}

void Av3AnimationTable::clear()
{
    for (auto& [key, entry] : entries_)
        for (PixAnimationAsset*& asset : entry->assets)
            if (asset != nullptr) {
                asset->release();
                asset = nullptr;
            }
    entries_.clear();
}

// Each element carries an "animationName", an optional "backward" and a numbered list of styles
// with "name" and "files". Elements or styles without a usable name are skipped, and the result is
// still 0.
int Av3AnimationTable::setAnimations(const ScriptValue& table)
{
    clear();
    if (table.isNil() || !table.isTable())
        return 1;
    const int count = LengthOf(table);
    // Script tables count from 1, here and in both inner loops.
    for (int i = 1; i <= count; ++i) {
        const ScriptValue element = table[static_cast<unsigned>(i)];
        if (!element.isTable())
            continue;
        const StringId animationName = IdOf(element["animationName"]);
        if (animationName.isNull())
            continue;
        const ScriptValue backward = element["backward"];
        // Only the number 1 marks a backward animation; a boolean or any other number does not.
        const bool isBackward = backward.isNumber() && static_cast<double>(backward) == 1.0;
        const int styles = LengthOf(element);
        for (int k = 1; k <= styles; ++k) {
            const ScriptValue style = element[static_cast<unsigned>(k)];
            if (!style.isTable())
                continue;
            const StringId styleName = IdOf(style["name"]);
            if (styleName.isNull())
                continue;
            auto entry = std::make_unique<Av3BrainAnimAssetInfo>();
            entry->name = styleName;
            entry->animationName = animationName;
            entry->backward = isBackward;
            const ScriptValue files = style["files"];
            if (files.isTable()) {
                const int n = LengthOf(files);
                // The limit applies to slots filled, not files listed: with "", "a", "b" the empty
                // text is passed over and "a" and "b" take slots 0 and 1.
                for (int f = 1; f <= n && entry->numFiles < MaxFiles; ++f) {
                    const ScriptValue value = files[static_cast<unsigned>(f)];
                    const WChar* file = TextOf(value);
                    if (file == nullptr)
                        continue;
                    GetAnimationAssetForSkeleton(&entry->assets[entry->numFiles], manager_, nameInfo_, u"av", file, 0);
                    ++entry->numFiles;
                }
            }
            // The key copies both ids before the entry is moved into the map.
            Key key{entry->name, entry->animationName};
            auto it = entries_.find(key);
            if (it != entries_.end()) {
                // A later listing of the same style and name replaces the earlier one.
                for (PixAnimationAsset* asset : it->second->assets)
                    if (asset != nullptr)
                        asset->release();
                it->second = std::move(entry);
            } else {
                entries_.emplace(std::move(key), std::move(entry));
            }
        }
    }
    return 0;
}

Av3BrainAnimAssetInfo* Av3AnimationTable::find(const StringId& style, const StringId& animationName)
{
    auto it = entries_.find(Key{style, animationName});
    return it == entries_.end() ? nullptr : it->second.get();
}

// Falls back to "normal" in three cases: no style source, no style for the name, or a style the
// table has no entry for.
Av3BrainAnimAssetInfo* Av3AnimationTable::lookup(const StringId& animationName, PixAv3AnimationStyleSource* styles)
{
    if (styles != nullptr) {
        const StringId style = styles->animationStyle(animationName);
        if (!style.isNull())
            if (Av3BrainAnimAssetInfo* entry = find(style, animationName))
                return entry;
    }
    return find(NormalStyle(), animationName);
}

// Safe on null. An entry without a first asset, data, poses or frames is not ready and stays
// unmeasured, so it can be asked about again later.
bool Av3AnimationTable::ready(Av3BrainAnimAssetInfo* entry)
{
    PixAnimationAsset* first = entry != nullptr ? entry->assets[0] : nullptr;
    if (first == nullptr || !first->hasData() || !first->posesLoaded() || first->numFrames() == 0)
        return false;
    if (!entry->analysed)
        analyse(entry);
    return true;
}

void Av3AnimationTable::analyse(Av3BrainAnimAssetInfo* entry)
{
    PixAnimationAsset* first = entry->assets[0];
    PixRovivOrientedPointSource* root = first->masterRootSource();
    // Set before the root is looked at, so an asset without a root source keeps zeros and is not
    // analysed again on every use.
    entry->analysed = true;
    entry->speed = 0.0;
    entry->turnAngle = 0.0;
    if (root == nullptr)
        return;
    RovivOrientedPoint a, b;
    const u32 flags = RovivPointPosition | RovivPointOrientation;
    root->pointAt(0, flags, &a);
    // Frames count from 0, so the last is numFrames minus 1; ready has already ruled out zero
    // frames.
    root->pointAt(static_cast<s64>(first->numFrames()) - 1, flags, &b);
    Triple d;
    d.setToDifference(b.position, a.position);
    const double distance = d.length();
    entry->speed = distance < 1e-12 ? 0.0 : 30.0 * distance;
    double c = Triple::dotProduct(a.orientation.back(), b.orientation.back());
    // Rounding can push the product of two unit vectors slightly past 1, where the arc cosine has
    // no value. The angle has no sign: c = 0 gives 90 degrees for either side.
    c = c > 1.0 ? 1.0 : c < -1.0 ? -1.0 : c;
    entry->turnAngle = MathAcos(c) * (180.0 / 3.14159265358979323846);
}
