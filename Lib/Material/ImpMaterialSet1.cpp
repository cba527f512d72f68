/*
 * Keeps a numbered set of material slots over a source of base materials, and shows the slots to
 * an editor as objects with one fixed table of properties. Reads fall through to the base material
 * while a slot is empty; the first accepted write has the factory copy the base into the slot, and
 * later writes go to that copy. The set releases its slot materials and deletes its editor
 * objects, but only borrows the factory, the source and the base materials. Editor objects are
 * built by refresh, and only once a source is set. A dirty flag reports property edits, while a
 * separate counter reports changes of the slot list.
 */
#include "Material/ImpMaterialSet1.h"

#include "Editor/NullEditableObjects.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Material/PixMaterialFactory.h"
#include "Math/MathFunc.h"
#include "UnicodeApi/StdlibU.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The setter demands a length strictly below this, so a map name of 47 UTF-16 units is accepted
// and one of 48 is refused.
constexpr u32 MapTextLimit = 48;
constexpr size_t SuffixLimit = 10;
constexpr size_t LabelLimit = 12;
constexpr size_t NameLimit = 128;

// In these tables a name's position is the value exchanged with the material: 1 in kLit means the
// lit property is true, and 2 in kDrawModes is passed on as draw mode 2. Reordering a table
// changes the meaning of stored values.
const WChar* const kLit[] = {u"Unlit", u"Lit"};
const WChar* const kSided[] = {u"OneSided", u"TwoSided"};
const WChar* const kDrawModes[] = {u"Default", u"Opaque", u"Blended", u"Filter", u"Chromakey", u"Additive"};
const WChar* const kAnimTypes[] = {u"None",          u"Scrolling",      u"OneStrip",    u"AllStrips",
                                   u"RandomStrip",   u"BrownianMotion", u"RandomFrame", u"Swaying",
                                   u"FrameLoop",     u"SingleFrame"};
const WChar* const kLoops[] = {u"Forward", u"Reverse", u"Alternating"};

// The position in this array is the property index used by the switches in getEdpropValue,
// setEdpropValue and defaultEdpropValue, and by the ids and labels below. Inserting or moving a
// property means changing all of them together.
EdpropTypeDesc* BuildDescs()
{
    FidSystemScope system;
    auto* d = new EdpropTypeDesc[MaterialEdpropCount];
    // Keeps the pointer to the name table rather than copying it, so the table must live as long
    // as the descriptors. The count is passed by hand and must match the table, because the setter
    // accepts any value below it.
    auto enumeration = [](EdpropTypeDesc& x, u32 count, const WChar* const* names) {
        x.type = EdpropTypeEnumeration;
        x.enumeration.count = count;
        x.enumeration.names = names;
    };
    auto text = [](EdpropTypeDesc& x, bool file) {
        if (file) {
            x.type = EdpropTypeFilename;
            x.filename = {};
            x.filename.maxLength = MapTextLimit;
            x.filename.directoryVariable = StringIdToStringIdLeaky(TexAssetDirectoryEnvName);
            x.filename.patternVariable = StringIdToStringIdLeaky(TexAssetExpectedFilePatternEnvName);
        } else {
            x.type = EdpropTypeString;
            x.string.maxLength = MapTextLimit;
        }
    };
    auto integer = [](EdpropTypeDesc& x) {
        x.type = EdpropTypeIntegerRange;
        x.integerRange = {0, 32, 1, {0, 0}};
    };
    enumeration(d[0], 2, kLit);
    enumeration(d[1], 2, kSided);
    enumeration(d[2], 6, kDrawModes);
    text(d[3], true);
    text(d[4], true);
    text(d[5], false);
    text(d[6], false);
    text(d[7], false);
    enumeration(d[8], 10, kAnimTypes);
    enumeration(d[9], 3, kLoops);
    EdpropSetFloatRange(&d[10], 0, 100, 0.01);
    EdpropSetFloatRange(&d[11], -512, 512, 0.01);
    EdpropSetFloatRange(&d[12], -512, 512, 0.01);
    integer(d[13]);
    integer(d[14]);
    // Same order as the descriptors above. The arrays are local, but the literals they point to
    // last for the whole run.
    const WChar* ids[] = {u"lit",       u"twoSided",        u"drawMode", u"colorMap", u"opacityMap",
                          u"cutoutMap", u"detailMap",       u"reflectivityMap", u"animType", u"animLoop",
                          u"animSpd",   u"animArg",         u"animArg2", u"animFrames", u"animStrips"};
    const WChar* labels[] = {u"Illumination",          u"2-sided",
                             u"Draw Mode",             u"Color Texture Map",
                             u"Opacity Texture Map",   u"Cut-out Texture Map",
                             u"Detail Texture Map",    u"Reflectivity Texture Map",
                             u"Animation Type",        u"Loop Type",
                             u"Animation Speed (fps)", u"Argument 1 (angle)",
                             u"Argument 2 (inset)",    u"Num Frames (X)",
                             u"Num Strips (Y)"};
    for (u32 i = 0; i < MaterialEdpropCount; ++i) {
        d[i].editableId = ids[i];
        d[i].name = labels[i];
        // Indices 0 to 7 end with the reflectivity map; the animation type at 8 starts the second
        // category.
        d[i].category = i < 8 ? u"Material" : u"Animation";
    }
    return d;
}

StringIdLeaky Leaky(const WChar* text) { return StringIdToStringIdLeaky(GetStringId(text != nullptr ? text : u"")); }

// Counts UTF-16 units up to the first zero, and treats a null id as empty text.
size_t Length(const StringIdLeaky& text) { return text.isNull() ? 0 : std::u16string(text.chars()).size(); }

// floor(value x 100 + 0.5) x 0.01 in single precision.
float Hundredths(float value) { return static_cast<float>(MathFloor(value * 100.0f + 0.5f)) * 0.01f; }

class ImpMaterialSet1;

// Editor view of one slot. It owns neither material: edited_ is the slot's own one or null, base_
// is the source's, and the owning set calls assign again whenever the slot list is refreshed or
// the slot is replaced.
class ImpMaterialEditableObject1 final : public PixEditableObject
{
public:
    ImpMaterialEditableObject1(ImpMaterialSet1* owner) : owner_(owner) {}

    void assign(PixMaterial* edited, PixMaterial* base, int index, const std::u16string& label)
    {
        edited_ = edited;
        base_ = base;
        index_ = index;
        label_ = label;
    }
    const std::u16string& label() const { return label_; }
    // Rearms the report in setEdpropValue, so that the next edit marks the set dirty again.
    void clearChanged() { changed_ = false; }

    WChar* kindText(WChar* buffer) override
    {
        SnprintfU(buffer, EditableObjectKindTextSize, u"%s", u"ImpMaterialEditableObject1");
        return buffer;
    }
    u64 doid() override { return 0; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override
    {
        PixMaterial* m = readable();
        // The text is kept in name_ so that the returned pointer outlives the call; the next call
        // to name() replaces it.
        name_ = std::u16string(m != nullptr ? m->name() : u"").substr(0, NameLimit);
        return name_.c_str();
    }
    u32 numEdprops() override { return MaterialEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return MaterialEdpropTypeDescs(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return u""; }
    const WChar* childEditableName(u32) override { return u""; }
    // Writes the fixed defaults, not the base material's values, through the normal setter. A slot
    // that was empty therefore ends up with its own copy and counts as edited.
    void resetToDefaults(EdpropPosOrDel*) override
    {
        for (u32 i = 0; i < MaterialEdpropCount; ++i) {
            EdpropValue v;
            if (defaultEdpropValue(i, &v))
                setEdpropValue(i, v);
        }
    }
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    PixMaterial* readable();
    PixMaterial* editable();

    ImpMaterialSet1* owner_;
    PixMaterial* edited_ = nullptr;
    PixMaterial* base_ = nullptr;
    int index_ = 0;
    std::u16string label_;
    std::u16string name_;
    bool changed_ = false;
};

// Slots and editor objects run in parallel by index once a source is set. A null slot means that
// the base material at that index is still in use.
class ImpMaterialSet1 final : public PoxMaterialSet, public PixMaterialSet, public PixEditableObjectDynamicChildren
{
public:
    ~ImpMaterialSet1()
    {
        for (ImpMaterialEditableObject1* e : editables_)
            delete e;
        for (PixMaterial* m : slots_)
            if (m != nullptr)
                m->releaseMaterial();
    }

    // --- PoxMaterialSet ---
    void setFactory(PixMaterialFactory* factory) override { factory_ = factory; }
    void destroy() override { delete this; }
    PixMaterialSet* materialSet() override { return this; }
    // Shrinking releases the materials at the tail, growing adds empty slots, and the slots that
    // remain keep their materials. The refresh at the end drops the editor objects that still
    // point at released materials.
    void setNumMaterials(int count) override
    {
        if (sealed_ || count < 0)
            return;
        while (static_cast<int>(slots_.size()) > count) {
            if (slots_.back() != nullptr)
                slots_.back()->releaseMaterial();
            slots_.pop_back();
        }
        slots_.resize(static_cast<size_t>(count), nullptr);
        refresh();
    }
    void seal() override { sealed_ = true; }
    PixEditableObjectDynamicChildren* setMaterialSource(PixMaterialBaseSource* source) override
    {
        if (sealed_)
            return GetNullEditableObjectDynamicChildren();
        // Compared before source_ is overwritten. The source must be stored before
        // setNumMaterials, whose refresh already reads base materials from it.
        const bool changed = source != source_;
        source_ = source;
        setNumMaterials(source != nullptr ? source->numBaseMaterials() : 0);
        if (changed)
            refresh();
        return this;
    }
    void setExposeChildren(bool expose) override { expose_ = expose; }
    bool exposeChildren() override { return expose_; }
    // Returns the flag and clears it, so one batch of edits is reported once. The editor objects
    // are rearmed too; otherwise their later edits would never set the flag again.
    bool takeDirty() override
    {
        const bool was = dirty_;
        dirty_ = false;
        if (was)
            for (ImpMaterialEditableObject1* e : editables_)
                e->clearChanged();
        return was;
    }
    // Existing labels keep the old suffix until refresh or setMaterial builds them anew.
    void setLabelSuffix(const WChar* suffix) override
    {
        suffix_ = std::u16string(suffix != nullptr ? suffix : u"").substr(0, SuffixLimit);
    }
    int editableCount() override { return static_cast<int>(editables_.size()); }

    // --- PixMaterialSet ---
    bool isSealed() override { return sealed_; }
    int numMaterials() override { return static_cast<int>(slots_.size()); }
    // Gives only the slot's own material: null for a slot still on its base as well as for an
    // index out of range.
    PixMaterial* material(int index) override
    {
        return index >= 0 && index < numMaterials() ? slots_[static_cast<size_t>(index)] : nullptr;
    }
    // Searches the slots first, lowest index winning, and asks the source only when none matches.
    // A null name is compared as empty text.
    int indexOfName(const WChar* name) override
    {
        const std::u16string wanted = name != nullptr ? name : u"";
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i] != nullptr && wanted == slots_[i]->name())
                return static_cast<int>(i);
        return source_ != nullptr ? source_->slotOfName(name) : -1;
    }
    // On success the set takes over the caller's reference and will release it later. If the set
    // is sealed or the index is out of range, the material is neither stored nor released.
    void setMaterial(int index, PixMaterial* m) override
    {
        if (sealed_ || index < 0 || index >= numMaterials())
            return;
        PixMaterial*& slot = slots_[static_cast<size_t>(index)];
        // Setting the material that is already there must not release it, since the slot goes on
        // holding it.
        if (slot != nullptr && slot != m)
            slot->releaseMaterial();
        slot = m;
        // Without a source there may be slots but no editor objects yet.
        if (static_cast<size_t>(index) < editables_.size())
            editables_[static_cast<size_t>(index)]->assign(m, baseOf(index), index, labelOf(index));
    }
    // Replaces whatever the slot held with a fresh copy of the base material. The set keeps
    // ownership of the returned pointer.
    PixMaterial* editableCopy(int index) override
    {
        if (sealed_ || index < 0 || index >= numMaterials() || factory_ == nullptr)
            return nullptr;
        PixMaterial* copy = factory_->newMaterialCopy(baseOf(index));
        copy->updateMaterial();
        setMaterial(index, copy);
        return copy;
    }
    void releaseAll() override
    {
        if (sealed_)
            return;
        for (PixMaterial*& m : slots_) {
            if (m != nullptr)
                m->releaseMaterial();
            m = nullptr;
        }
        // Hands null to the editor objects as their edited material, so they read the base again
        // instead of a released copy.
        refresh();
    }
    PixMaterialFactory* factory() override { return factory_; }

    // --- PixEditableObjectDynamicChildren ---
    u32 numChildren() override { return expose_ ? static_cast<u32>(slots_.size()) : 0; }
    // Answers by index even while children are not exposed; only numChildren depends on that
    // setting.
    PixEditableObject* child(u32 index) override
    {
        return index < editables_.size() ? static_cast<PixEditableObject*>(editables_[index])
                                         : GetNullEditableObject();
    }
    const WChar* childDisplayName(u32 index) override
    {
        PixMaterial* m = material(static_cast<int>(index));
        return m != nullptr ? m->name() : u"";
    }
    const WChar* childEditableName(u32 index) override
    {
        return index < editables_.size() ? editables_[index]->label().c_str() : u"";
    }
    // The change counter, in the slot every such interface gives it.
    u32 maxChildren() override { return changes_; }
    const WChar* category(u32) override { return u"Uncategorized"; }
    int categoryWord(u32) override { return 0; }

    // --- For the editable materials ---
    void reportChange() { dirty_ = true; }

private:
    PixMaterial* baseOf(int index) { return source_ != nullptr ? source_->baseMaterial(index) : nullptr; }
    // Index 3 with suffix "ab" gives "m3ab". Index 12 with a ten-character suffix makes 13
    // characters, so the last one is cut. The buffer has room for the longest index and suffix.
    std::u16string labelOf(int index)
    {
        WChar text[32];
        SnprintfU(text, 32, u"m%d%s", index, suffix_.c_str());
        return std::u16string(text).substr(0, LabelLimit);
    }
    // Counts a change of the slot list, then matches the editor objects to the slots. Surviving
    // objects are reused and reassigned, so pointers obtained from child() stay valid for them;
    // those beyond the new size are deleted.
    void refresh()
    {
        FidInnerScope entry(this);
        ++changes_;
        if (sealed_ || source_ == nullptr)
            return;
        while (editables_.size() > slots_.size()) {
            delete editables_.back();
            editables_.pop_back();
        }
        while (editables_.size() < slots_.size())
            editables_.push_back(new ImpMaterialEditableObject1(this));
        for (size_t i = 0; i < slots_.size(); ++i)
            editables_[i]->assign(slots_[i], baseOf(static_cast<int>(i)), static_cast<int>(i),
                                  labelOf(static_cast<int>(i)));
    }

    PixMaterialFactory* factory_ = nullptr;
    PixMaterialBaseSource* source_ = nullptr;
    std::vector<PixMaterial*> slots_;
    std::vector<ImpMaterialEditableObject1*> editables_;
    std::u16string suffix_;
    // Set by seal and never cleared; from then on the slot list, its materials and the source stay
    // as they are.
    bool sealed_ = false;
    bool dirty_ = false;
    bool expose_ = false;
    u32 changes_ = 0;

    friend class ImpMaterialEditableObject1;
};

PixMaterial* ImpMaterialEditableObject1::readable() { return edited_ != nullptr ? edited_ : base_; }

// Copy on first write. editableCopy already assigns this object through setMaterial, and the
// result is the same pointer. It is null when the set is sealed or has no factory.
PixMaterial* ImpMaterialEditableObject1::editable()
{
    if (edited_ == nullptr)
        edited_ = owner_->editableCopy(index_);
    return edited_;
}

// Reads the slot's material or else its base, and fails when there is neither. It never creates a
// copy.
bool ImpMaterialEditableObject1::getEdpropValue(u32 index, EdpropValue* out)
{
    PixMaterial* m = readable();
    if (index >= MaterialEdpropCount || m == nullptr || out == nullptr)
        return false;
    out->type = MaterialEdpropTypeDescs()[index].type;
    switch (index) {
    case 0: out->enumeration = m->boolProp(MaterialLit) ? 1 : 0; break;
    case 1: out->enumeration = m->boolProp(MaterialTwoSided) ? 1 : 0; break;
    case 2: out->enumeration = static_cast<u32>(m->intProp(MaterialDrawModeProp)); break;
    // Property indices 3 to 7 are map numbers 0 to 4: colour, opacity, cut-out, detail,
    // reflectivity. The first two travel as filenames, the rest as strings, matching their
    // descriptors.
    case 3: case 4: out->filename = Leaky(m->mapProp(static_cast<int>(index) - 3)); break;
    case 5: case 6: case 7: out->string = Leaky(m->mapProp(static_cast<int>(index) - 3)); break;
    case 8: out->enumeration = static_cast<u32>(m->intProp(MaterialAnimType)); break;
    case 9: out->enumeration = static_cast<u32>(m->intProp(MaterialAnimLoop)); break;
    case 10: out->floatRange = m->floatProp(MaterialAnimSpeed); break;
    case 11: out->floatRange = m->floatProp(MaterialAnimArg); break;
    case 12: out->floatRange = m->floatProp(MaterialAnimArg2); break;
    case 13: out->integerRange = m->intProp(MaterialNumFrames); break;
    default: out->integerRange = m->intProp(MaterialNumStrips); break;
    }
    return true;
}

// Checks the index, type and range before touching any material, so a refused value neither makes
// a copy nor marks the set dirty.
EdpropSetResult ImpMaterialEditableObject1::setEdpropValue(u32 index, const EdpropValue& value)
{
    if (index >= MaterialEdpropCount)
        return EdpropSetResultUnidentifiableEdprop;
    const EdpropTypeDesc& d = MaterialEdpropTypeDescs()[index];
    // The types must match exactly: a plain string is refused for the colour map, which expects a
    // filename.
    if (value.type != d.type)
        return EdpropSetResultUnusableValue;
    bool ok = true;
    switch (d.type) {
    case EdpropTypeEnumeration: ok = value.enumeration < d.enumeration.count; break;
    case EdpropTypeFilename: ok = Length(value.filename) < MapTextLimit; break;
    case EdpropTypeString: ok = Length(value.string) < MapTextLimit; break;
    case EdpropTypeFloatRange: ok = EdpropFloatInRange(value, d.floatRange.minimum, d.floatRange.maximum); break;
    case EdpropTypeIntegerRange:
        ok = value.integerRange >= d.integerRange.minimum && value.integerRange <= d.integerRange.maximum;
        break;
    default: ok = false; break;
    }
    if (!ok)
        return EdpropSetResultUnusableValue;
    PixMaterial* m = editable();
    if (m == nullptr)
        return EdpropSetResultUnusableValue;
    switch (index) {
    case 0: m->setBoolProp(MaterialLit, value.enumeration == 1); break;
    case 1: m->setBoolProp(MaterialTwoSided, value.enumeration == 1); break;
    case 2: m->setIntProp(MaterialDrawModeProp, static_cast<int>(value.enumeration)); break;
    case 3: case 4:
        m->setMapProp(static_cast<int>(index) - 3, value.filename.isNull() ? u"" : value.filename.chars());
        break;
    case 5: case 6: case 7:
        m->setMapProp(static_cast<int>(index) - 3, value.string.isNull() ? u"" : value.string.chars());
        break;
    case 8: m->setIntProp(MaterialAnimType, static_cast<int>(value.enumeration)); break;
    case 9: m->setIntProp(MaterialAnimLoop, static_cast<int>(value.enumeration)); break;
    // Rounds to two decimals with halves going up: 1.234 becomes 123.9 before the floor, then 123
    // and about 1.23, while -0.125 gives about -0.12.
    case 10: m->setFloatProp(MaterialAnimSpeed, Hundredths(value.floatRange)); break;
    case 11: m->setFloatProp(MaterialAnimArg, Hundredths(value.floatRange)); break;
    case 12: m->setFloatProp(MaterialAnimArg2, Hundredths(value.floatRange)); break;
    case 13: m->setIntProp(MaterialNumFrames, value.integerRange); break;
    default: m->setIntProp(MaterialNumStrips, value.integerRange); break;
    }
    // Reports only the first edit since the last takeDirty. Writing a value equal to the current
    // one counts as an edit too.
    if (!changed_) {
        changed_ = true;
        owner_->reportChange();
    }
    return EdpropSetResultOk;
}

// Needs no material, so it also works for a slot that has neither its own nor a base one.
bool ImpMaterialEditableObject1::defaultEdpropValue(u32 index, EdpropValue* out)
{
    if (index >= MaterialEdpropCount || out == nullptr)
        return false;
    out->type = MaterialEdpropTypeDescs()[index].type;
    switch (index) {
    case 0: case 1: out->enumeration = 1; break;
    case 2: case 8: case 9: out->enumeration = 0; break;
    case 3: case 4: out->filename = Leaky(u""); break;
    case 5: case 6: case 7: out->string = Leaky(u""); break;
    case 10: out->floatRange = 1.0f; break;
    case 11: case 12: out->floatRange = 0.0f; break;
    // Frame and strip counts, indices 13 and 14, start at 1.
    default: out->integerRange = 1; break;
    }
    return true;
}

} // namespace

// Built once on first use, even with several threads calling, and never freed, so callers may keep
// the pointer.
const EdpropTypeDesc* MaterialEdpropTypeDescs()
{
    static std::once_flag once;
    static EdpropTypeDesc* descs = nullptr;
    std::call_once(once, [] { descs = BuildDescs(); });
    return descs;
}

// The caller owns the result and ends it with destroy().
PoxMaterialSet* NewImpMaterialSet1() { return new ImpMaterialSet1; }
