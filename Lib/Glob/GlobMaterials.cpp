// The glob's custom material table and its models' material overrides.
#include "Glob/Glob.h"

#include "Glob/GlobOverrideBuffer.h"

#include "LogApi/Log.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixMaterial.h"

#include <algorithm>
#include <cstring>

static LogFacilityHandle sLog(u"Glob");

namespace {

// Gives the text after the last slash, the whole text when there is no slash, and an empty string
// for a null path.
std::u16string BaseName(const StringId& path)
{
    std::u16string s = path.chars() ? std::u16string(path.chars()) : std::u16string();
    const size_t slash = s.rfind(u'/');
    return slash == std::u16string::npos ? s : s.substr(slash + 1);
}

// The distinct substitution values other than 255, in slot order.
u32 NamedIndices(const GlobBlockDesc& desc, u8 out[GlobSubstitutionCount])
{
    // Most blocks name no custom material: all sixteen bytes are 255.
    u64 words[2];
    static_assert(sizeof words == sizeof desc.materialSubstitutions);
    std::memcpy(words, desc.materialSubstitutions, sizeof words);
    // The AND of the two words has all bits set only if every one of the sixteen bytes is 255, so
    // one comparison settles the common case.
    if ((words[0] & words[1]) == ~u64{0})
        return 0;
    u32 n = 0;
    for (u8 s : desc.materialSubstitutions) {
        if (s == GlobNoMaterial)
            continue;
        // Keeps the first appearance of each value: 3, 3, 255, 1 gives 3, 1. Reference counting
        // depends on this, as a description counts once per material however many slots name it.
        if (std::find(out, out + n, s) == out + n)
            out[n++] = s;
    }
    return n;
}

} // namespace

// Builds the name from both file names and the settings. Colours "a/brick" and opacity "a/hole"
// with combiner mode 1 and flags 1 give "brick_hole_BL1".
std::u16string Glob::customMaterialName(const GlobCustomMaterialDesc& desc)
{
    std::u16string colours = BaseName(desc.colorsLibAndFilename).substr(0, 24);
    // The two file names share 24 characters and the colours come first, so a colours name of 20
    // leaves 4 for the opacity.
    std::u16string opacity = BaseName(desc.opacityLibAndFilename).substr(0, 24 - colours.size());
    char16_t combiner = u'?';
    switch (desc.combinerMode) {
    case 1: combiner = u'B'; break;
    case 2: combiner = u'O'; break;
    case 3: combiner = u'C'; break;
    default: break;
    }
    std::u16string name = colours + u"_" + opacity + u"_";
    name += combiner;
    name += (desc.flags & 1) ? u'L' : u'U';
    name += (desc.flags & 2) ? u'2' : u'1';
    return name;
}

StringId Glob::customMaterialKey(const GlobCustomMaterialDesc& desc)
{
    return GetStringId(customMaterialName(desc).c_str());
}

// Tells whether acquireMaterials() would find room, without changing anything. Only names that are
// not yet in the table need a slot: if a block names three descriptions, one already in the table
// and two sharing a new name, one free slot is enough.
bool Glob::materialsFit(u32 count, const GlobCustomMaterialDesc* descs, const GlobBlockDesc& desc) const
{
    u8 noted[GlobSubstitutionCount];
    const u32 n = NamedIndices(desc, noted);
    const StringId* counted[GlobSubstitutionCount];
    u32 needed = 0;
    for (u32 i = 0; i < n; ++i) {
        if (noted[i] >= count)
            continue;
        const StringId& name = descs[noted[i]].name;
        bool known = false;
        for (u32 k = 0; k < GlobCustomMaterialSlots && !known; ++k)
            known = custom_[k].references != 0 && custom_[k].name == name;
        // Two descriptions with the same new name will share a slot, so the second is not counted
        // again.
        for (u32 k = 0; k < needed && !known; ++k)
            known = *counted[k] == name;
        if (!known)
            counted[needed++] = &name;
    }
    if (needed == 0)
        return true;
    u32 free = 0;
    for (const GlobCustomMaterial& e : custom_)
        free += e.references == 0;
    return free >= needed;
}

// On entry the substitutions index descs; on return those below count hold slots of custom_. Call
// materialsFit() first. The references taken here are given back by releaseMaterials() with the
// rewritten description.
void Glob::acquireMaterials(u32 count, const GlobCustomMaterialDesc* descs, GlobBlockDesc* desc)
{
    u8 noted[GlobSubstitutionCount];
    const u32 n = NamedIndices(*desc, noted);
    if (n == 0)
        return; // names no custom material: the table stays as it is
    // Matching against the untouched copy keeps new slots from being mistaken for old indices. If
    // index 0 becomes slot 1 and index 1 becomes slot 5, searching the rewritten bytes would turn
    // the first result into 5 as well.
    u8 original[GlobSubstitutionCount];
    std::memcpy(original, desc->materialSubstitutions, sizeof original);
    u32 named[GlobSubstitutionCount];
    u32 namedCount = 0;
    for (u32 i = 0; i < n; ++i) {
        const u8 p = noted[i];
        if (p >= count)
            continue;
        const GlobCustomMaterialDesc& d = descs[p];
        u32 entry = GlobCustomMaterialSlots;
        // A slot with no references is free whatever else it holds, so the name is compared only
        // for slots in use.
        for (u32 k = 0; k < GlobCustomMaterialSlots && entry == GlobCustomMaterialSlots; ++k)
            if (custom_[k].references != 0 && custom_[k].name == d.name)
                entry = k;
        if (entry == GlobCustomMaterialSlots) {
            for (u32 k = 0; k < GlobCustomMaterialSlots && entry == GlobCustomMaterialSlots; ++k)
                if (custom_[k].references == 0)
                    entry = k;
            if (entry == GlobCustomMaterialSlots)
                continue; // full: callers check the fit first
            GlobCustomMaterial& e = custom_[entry];
            e.desc = d;
            e.desc.name = StringId();
            e.name = d.name;
            // The material stays null if there is no factory or it makes none. The slot is still
            // taken and counted, so the block's indices remain valid.
            e.material = nullptr;
            if (materialFactory_) {
                // The first model of the block names the material's owner.
                PixMaterial* m = materialFactory_->newMaterial(customMaterialName(d).c_str(), desc->bublName);
                if (m) {
                    m->setBoolProp(0, d.flags & 1);
                    m->setBoolProp(1, d.flags & 2);
                    m->setMapProp(0, d.colorsLibAndFilename.chars() ? d.colorsLibAndFilename.chars() : u"");
                    const WChar* opacity = d.opacityLibAndFilename.chars();
                    if (opacity && *opacity) {
                        if (d.combinerMode == 1)
                            m->setMapProp(1, opacity);
                        else if (d.combinerMode == 3)
                            m->setMapProp(2, opacity);
                    }
                    // Comes last, after all the properties and maps have been set.
                    m->updateMaterial();
                }
                e.material = m;
            }
        }
        for (int k = 0; k < GlobSubstitutionCount; ++k)
            if (original[k] == p)
                desc->materialSubstitutions[k] = u8(entry);
        // Two indices with the same name lead to one slot. It gets a single reference, to match
        // the single one that releaseMaterials() takes away for this description.
        if (std::find(named, named + namedCount, entry) == named + namedCount) {
            named[namedCount++] = entry;
            ++custom_[entry].references;
        }
    }
    rebuildMaterialTable();
}

// Expects a description whose substitutions are already table slots. It does not refresh
// materials_, so callers must follow it with rebuildMaterialTable(), or drawing would go on using
// a released material.
void Glob::releaseMaterials(const GlobBlockDesc& desc)
{
    u8 noted[GlobSubstitutionCount];
    const u32 n = NamedIndices(desc, noted);
    for (u32 i = 0; i < n; ++i) {
        if (noted[i] >= GlobCustomMaterialSlots)
            continue;
        GlobCustomMaterial& e = custom_[noted[i]];
        // Skipping slots without references keeps the count from going below zero.
        if (e.references == 0)
            continue;
        if (--e.references == 0)
            freeCustomMaterial(&e);
    }
}

void Glob::freeCustomMaterial(GlobCustomMaterial* entry)
{
    if (entry->material)
        entry->material->releaseMaterial();
    entry->material = nullptr;
    entry->name = StringId();
    entry->desc = GlobCustomMaterialDesc();
    // Zero references make the slot available to acquireMaterials() again.
    entry->references = 0;
}

// Empty slots stay as null holes, because blocks store slot numbers and the materials may not
// move. With materials in slots 0 and 3 the count is 4, not 2.
void Glob::rebuildMaterialTable()
{
    materialCount_ = 0;
    for (u32 i = 0; i < GlobCustomMaterialSlots; ++i) {
        materials_[i] = custom_[i].material;
        if (materials_[i])
            materialCount_ = i + 1;
    }
}

void Glob::printCustomMaterials()
{
    ZLOG(sLog, 3, u"Custom Texture references\n");
    for (u32 i = 0; i < GlobCustomMaterialSlots; ++i)
        if (custom_[i].references)
            ZLOG(sLog, 3, u"Custom Texture %d: refs = %d; name = %s\n", int(i), int(custom_[i].references),
                 custom_[i].name.chars() ? custom_[i].name.chars() : u"");
}

// Writes a signature byte, a count byte and then, per model, a two-byte length followed by that
// model's data. Returns 0 when done, 1 when the buffer is too small, or the model's own error;
// length is set only on success.
u32 Glob::extractMaterialOverrides(u8* buffer, u32 size, u32* length)
{
    ZLOG(sLog, 5, u"Glob::extractMaterialOverrides() 0x%x:%llu:%s\n", unsigned(uintptr_t(this)),
         (unsigned long long)doid_, firstModelName());
    u32 position = 2;
    u32 count = 0;
    for (u32 i = 0; i < models_.members(); ++i) {
        const SomUsage& u = modelAt(i);
        // The first test keeps the subtraction from wrapping around. Four bytes are asked for: two
        // for the length and at least two for data.
        if (size < position || size - position < 4)
            return 1;
        u32 written = 0;
        const int result = u.model->extractMaterialOverrides(buffer + position + 2, size - position - 2, &written);
        if (result != 0) {
            ZLOG(sLog, 4, u"Could not extract materials from %s\n", u.model->name().chars());
            return u32(result);
        }
        // The length is stored low byte first, after the data is written and its size known: 300
        // becomes 44 and 1.
        buffer[position] = u8(written & 0xFF);
        buffer[position + 1] = u8(written >> 8);
        ++count;
        position += written + 2;
    }
    // Matters when there are no models, since the loop then checked nothing and the two header
    // bytes still need room.
    if (size < 2)
        return 1;
    buffer[1] = u8(count);
    *length = position;
    buffer[0] = GlobOverrideSignature;
    return 0;
}

bool Glob::setMaterialOverrides(const u8* buffer, u32 length)
{
    ZLOG(sLog, 5, u"Glob::setMaterialOverrides(0x%x, %d) 0x%x:%llu:%s\n", unsigned(uintptr_t(buffer)), int(length),
         unsigned(uintptr_t(this)), (unsigned long long)doid_, firstModelName());
    // Checked before anything is stored, so a refused buffer leaves the earlier overrides in
    // force.
    if (!GlobOverrideBufferWellFormed(buffer, length)) {
        ZLOG(sLog, 2, u"Glob::setMaterialOverrides: entries run past the %d bytes; refused\n", int(length));
        return false;
    }
    overrides_.assign(buffer, buffer + length);
    // Every loaded model is cleared before the first one gets new overrides, so nothing from the
    // old buffer lingers on a model that the new one does not cover.
    for (u32 i = 0; i < models_.members(); ++i)
        if (modelAt(i).model->isLoaded())
            modelAt(i).model->clearMaterialOverrides();
    for (u32 i = 0; i < models_.members(); ++i)
        if (modelAt(i).model->isLoaded())
            applyOverrides(modelAt(i).model);
    return true;
}

void Glob::clearMaterialOverrides()
{
    ZLOG(sLog, 5, u"Glob::clearMaterialOverrides() 0x%x:%llu:%s\n", unsigned(uintptr_t(this)),
         (unsigned long long)doid_, firstModelName());
    // Drops only the stored copy; the models themselves are not touched here.
    overrides_.clear();
    overrides_.shrink_to_fit();
}

// Offers the stored entries to the model in order and stops at the first for which it returns 1.
// With fewer than two bytes there is no header, and so nothing to apply.
void Glob::applyOverrides(PixSom* model)
{
    if (overrides_.size() < 2)
        return;
    // The buffer was checked when it was set.
    u32 at = 2;
    for (u32 i = 0; i < overrides_[1]; ++i) {
        const u8* data = nullptr;
        u32 l = 0;
        if (!GlobNextOverrideEntry(overrides_.data(), u32(overrides_.size()), &at, &data, &l) ||
            model->applyMaterialOverridesFromBuffer(data, l) == 1)
            return;
    }
}
