/*
 * Presents marshalled state records as a root object with one child per state, the values staying
 * in the records themselves. Setting a state finds or builds a description of its marshaller, by
 * walking it once with a visitor, and gives the child that description and the record address.
 * Reads and writes go through the child, which locates a field by its stored offset and involves
 * the listener. States with the same marshaller share one description, owned by the helper. A
 * state has to be added before a record can be set on it.
 */
#include "Marshal/MarshalEdpropHelper.h"

#include "Editor/EdpropFunctions.h"
#include "Editor/NullEditableObjects.h"
#include "Fid/Fid.h"
#include "Math/Triple.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

const WChar* const Uncategorized = u"Uncategorized";

// The edprops of the records one marshaller describes.
struct MarshalEdpropSet
{
    // Runs parallel to offsets: edprop i is described by descs[i] and starts offsets[i] bytes into
    // the record.
    std::vector<EdpropTypeDesc> descs;
    std::vector<u32> offsets;
    std::vector<StringId> names;  // keeps the descriptors' name texts
};

// Describes a marshaller: the exposed fields (named, of kinds u, f, s, Q, D) with their offsets.
class MarshalEdpropSetBuilder final : public PixMarshallerVisitor
{
public:
    MarshalEdpropSetBuilder(MarshalEdpropSet* set, u64 flags) : set_(set), flags_(flags) {}
    void begin() override {}
    void end(int) override {}
    void field(WChar kind, int, const double* params, const StringId& name) override
    {
        // Rounds up to the kind's alignment, for hidden fields too, since later offsets build on
        // them. With an alignment of 4, offset 5 becomes (5 + 3) / 4 * 4 = 8.
        offset_ = (offset_ + MarshalKindAlignment(kind) - 1) / MarshalKindAlignment(kind) * MarshalKindAlignment(kind);
        const u32 at = offset_;
        // Bytes the field takes in the record; a string of maximum length 10 takes 20. These sizes
        // must agree with how far the codec moves its cursor, or the edprops that follow would
        // point at the wrong bytes. The closing 32 covers Q: a flag byte, padding up to 8, then
        // three doubles.
        offset_ += kind == u's'                   ? 2u * static_cast<u32>(params[0])
                   : kind == u'u' || kind == u'L' ? 4u
                   : kind == u'B'                 ? 1u
                   : kind == u'O'                 ? 20u
                   : kind == u'D' || kind == u'f' ? 8u
                                                  : 32u;
        // The offset has already moved past the field, so leaving here hides it without shifting
        // its successors.
        if (name.isNull() || name.chars()[0] == 0)
            return;
        EdpropTypeDesc d;
        switch (kind) {
        case u'u':
            d.type = EdpropTypeIntegerRange;
            d.integerRange = {MarshalTruncateToInt32(params[0]), MarshalTruncateToInt32(params[1]), 1, {0, 0}};
            break;
        case u'f':
            d.type = EdpropTypeFloatRange;
            d.floatRange = {
                static_cast<float>(params[0]), static_cast<float>(params[1]), static_cast<float>(params[2]), {0, 0}};
            break;
        case u's':
            d.type = EdpropTypeString;
            d.string.maxLength = static_cast<u32>(params[0]);
            break;
        case u'Q': d.type = EdpropTypeCartesianPos; break;
        case u'D': d.type = EdpropTypeDoid; break;
        // The remaining kinds take up space in the record but get no edprop.
        default: return;
        }
        // From here on nothing returns early, so the three lists grow together and their indices
        // keep matching.
        set_->names.push_back(name);
        d.editableId = name.chars();
        d.name = name.chars();
        d.category = Uncategorized;
        d.flags = flags_;
        set_->descs.push_back(d);
        set_->offsets.push_back(at);
    }

private:
    MarshalEdpropSet* set_;
    u64 flags_;
    // Bytes laid out so far from the start of the record. It carries over between fields and is
    // not reset, so a builder describes a single marshaller.
    u32 offset_ = 0;
};

// Declared ahead because the state object keeps a pointer to the helper; its methods that call the
// helper are defined after both classes.
class PoxMarshalEdpropHelper;

// One state record as an editable object.
class MarshalDobStateEditableObjectTrampoline final : public PixEditableObject
{
public:
    MarshalDobStateEditableObjectTrampoline(const StringId& name, u32 index, PoxMarshalEdpropHelper* helper)
        : name_(name), index_(index), helper_(helper)
    {
    }

    // Borrows both pointers. Before the first call set_ is null, and the object reports no edprops
    // and refuses reads and writes.
    void setState(const MarshalEdpropSet* set, u8* record)
    {
        set_ = set;
        record_ = record;
    }
    const StringId& stateName() const { return name_; }

    WChar* kindText(WChar* buffer) override
    {
        // The size includes the terminator, so the caller's buffer must hold at least 15 units.
        std::memcpy(buffer, u"EDSObjectTramp", sizeof(u"EDSObjectTramp"));
        return buffer;
    }
    u64 doid() override;
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return static_cast<RunMode>(3); }
    const WChar* name() override { return u"EDSObjectTramp"; }
    u32 numEdprops() override { return set_ ? static_cast<u32>(set_->descs.size()) : 0; }
    const EdpropTypeDesc* edpropTypeDescs() override
    {
        return set_ && !set_->descs.empty() ? set_->descs.data() : nullptr;
    }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }

private:
    StringId name_;
    // The object's slot in the helper's child list, passed to the listener to say which state is
    // meant.
    u32 index_;
    // Not owned. The helper owns this object and so outlives it.
    PoxMarshalEdpropHelper* helper_;
    const MarshalEdpropSet* set_ = nullptr;
    u8* record_ = nullptr;
};

class PoxMarshalEdpropHelper final : public PixMarshalEdpropHelper,
                                     public PixEditableObject,
                                     public PixEditableObjectDynamicChildren
{
public:
    PoxMarshalEdpropHelper() : empty_(NewEmptyEditableObject()) {}
    ~PoxMarshalEdpropHelper() { clear(); }

    // The owner's face.
    void setListener(PixMarshalEdpropListener* listener) override { listener_ = listener; }
    void setEditableId(u64 id) override { editableId_ = id; }
    void setEdpropFlagging(bool flag) override { flagging_ = flag; }
    u32 numStates() override { return static_cast<u32>(children_.size()); }
    u32 addState(const StringId& name) override
    {
        // Takes the first freed slot before growing the list. With 0 and 2 in use and 1 removed,
        // the next state gets 1 and the one after it 3.
        u32 index = 0;
        while (index < children_.size() && children_[index])
            ++index;
        if (index == children_.size())
            children_.emplace_back();
        children_[index].reset(ZAMTA_NEW(MarshalDobStateEditableObjectTrampoline)(name, index, this));
        return index;
    }
    void removeState(u32 index) override
    {
        // Empties the slot but keeps it, because erasing it would shift the higher indices that
        // the owner and the other children hold. numStates() goes on counting it.
        if (index < children_.size())
            children_[index].reset();
    }
    void setState(u32 index, PixMarshaller* marshaller, void* record) override
    {
        // An index out of range or a removed state is ignored without a report.
        if (index >= children_.size() || !children_[index])
            return;
        // The lookup inserts an empty entry for a marshaller address not met before, which the
        // test below then fills. Later calls with the same marshaller reuse the description
        // without another walk.
        std::unique_ptr<MarshalEdpropSet>& set = sets_[marshaller];
        if (!set) {
            set.reset(ZAMTA_NEW(MarshalEdpropSet));
            // The flag is read when the description is built, so setEdpropFlagging() has to come
            // before the first setState() with this marshaller to affect it.
            MarshalEdpropSetBuilder builder(set.get(), flagging_ ? EdpropFlagTransient : 0);
            MarshallerDescribe(marshaller, &builder);
        }
        children_[index]->setState(set.get(), static_cast<u8*>(record));
    }
    PixEditableObject* editableObject() override { return this; }
    PixEditableObjectDynamicChildren* dynamicChildren() override { return this; }
    void clear() override
    {
        // The destructor runs this again after an explicit call, so the pointer is nulled below to
        // keep the placeholder from being released twice. The descriptions in sets_ stay until the
        // helper itself goes.
        if (empty_)
            empty_->deleteMe();
        empty_ = nullptr;
        children_.clear();
    }

    void deleteMe() override { delete this; }

    PixMarshalEdpropListener* listener() const { return listener_; }
    u64 editableId() const { return editableId_; }

    // The root editable object.
    WChar* kindText(WChar* buffer) override
    {
        std::memcpy(buffer, u"EDSEdpropHelper", sizeof(u"EDSEdpropHelper"));
        return buffer;
    }
    u64 doid() override { return editableId_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return static_cast<RunMode>(3); }
    const WChar* name() override { return u"EDSEdpropHelper"; }
    u32 numEdprops() override { return 0; }
    const EdpropTypeDesc* edpropTypeDescs() override { return nullptr; }
    bool getEdpropValue(u32, EdpropValue*) override { return false; }
    EdpropSetResult setEdpropValue(u32, const EdpropValue&) override { return EdpropSetResultUnidentifiableEdprop; }
    u32 numChildren() override { return static_cast<u32>(children_.size()); }
    PixEditableObject* child(u32 index) override
    {
        if (index >= children_.size())
            return nullptr;
        // A removed state still has an index, so the placeholder answers for it; null is the
        // answer for an index past the end.
        return children_[index] ? static_cast<PixEditableObject*>(children_[index].get()) : empty_;
    }
    const WChar* childDescription(u32) override { return u""; }
    const WChar* childEditableName(u32 index) override
    {
        if (index >= children_.size())
            return nullptr;
        return children_[index] ? children_[index]->stateName().chars() : u"empty";
    }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }
    const WChar* category(u32) override { return Uncategorized; }

    // The dynamic-children face.
    const WChar* childDisplayName(u32) override { return u""; }
    u32 maxChildren() override { return 0; }
    int categoryWord(u32) override { return 0; }

private:
    // Stands in for removed states. It is released through its deleteMe(), hence the raw pointer.
    PoxEmptyEditableObject* empty_;
    // Children point into these descriptions. Holding them by pointer keeps their addresses fixed
    // when the map rehashes, and declaring the map before children_ means the children are
    // destroyed first.
    std::unordered_map<PixMarshaller*, std::unique_ptr<MarshalEdpropSet>> sets_;
    std::vector<std::unique_ptr<MarshalDobStateEditableObjectTrampoline>> children_;
    PixMarshalEdpropListener* listener_ = nullptr;
    u64 editableId_ = 0;
    bool flagging_ = false;
};

u64 MarshalDobStateEditableObjectTrampoline::doid()
{
    // A state has no id of its own and answers with the one the root gives.
    return helper_->editableId();
}

bool MarshalDobStateEditableObjectTrampoline::getEdpropValue(u32 index, EdpropValue* out)
{
    FidInnerScope guard(this);
    if (!set_ || index >= set_->descs.size())
        return false;
    // Called before the record is touched, so whatever the listener writes into it now is what
    // gets read below.
    if (PixMarshalEdpropListener* listener = helper_->listener())
        listener->edpropWillBeRead(index_, StringId());
    const EdpropType type = set_->descs[index].type;
    // The pointer type passed on below picks how the bytes are read, so it must match the field's
    // storage: a float range, for one, is stored as a double.
    u8* at = record_ + set_->offsets[index];
    out->type = type;
    Result r = Error;
    switch (type) {
    case EdpropTypeIntegerRange: r = EdpropTypeAndBufferToValue(type, reinterpret_cast<const s32*>(at), out); break;
    case EdpropTypeFloatRange: r = EdpropTypeAndBufferToValue(type, reinterpret_cast<const double*>(at), out); break;
    case EdpropTypeString: r = EdpropTypeAndBufferToValue(type, reinterpret_cast<const WChar*>(at), out); break;
    case EdpropTypeCartesianPos:
        // The coordinates start 8 bytes into the field, after the flag byte and its padding.
        r = EdpropTypeAndBufferToValue(type, reinterpret_cast<const Triple*>(at + 8), out);
        break;
    case EdpropTypeDoid: r = EdpropTypeAndBufferToValue(type, reinterpret_cast<const u64*>(at), out); break;
    default: break;
    }
    return r == Ok;
}

EdpropSetResult MarshalDobStateEditableObjectTrampoline::setEdpropValue(u32 index, const EdpropValue& value)
{
    FidInnerScope guard(this);
    if (!set_ || index >= set_->descs.size())
        return EdpropSetResultUnidentifiableEdprop;
    const EdpropTypeDesc& desc = set_->descs[index];
    // No conversion is tried. A value of another type is refused before the record or the listener
    // is touched.
    if (value.type != desc.type)
        return EdpropSetResultUnusableValue;
    u8* at = record_ + set_->offsets[index];
    switch (desc.type) {
    case EdpropTypeIntegerRange: std::memcpy(at, &value.integerRange, 4); break;
    case EdpropTypeFloatRange: {
        // Widened first, because the record holds 8 bytes here and the value is a float.
        const double v = value.floatRange;
        std::memcpy(at, &v, 8);
        break;
    }
    case EdpropTypeCartesianPos: {
        // The flag byte is set along with the coordinates, which start at byte 8; bytes 1 to 7 are
        // left as they were.
        at[0] = 1;
        const double xyz[3] = {value.cartesianPos.x(), value.cartesianPos.y(), value.cartesianPos.z()};
        std::memcpy(at + 8, xyz, sizeof xyz);
        break;
    }
    case EdpropTypeString: {
        // At most the maximum length in units, terminator included.
        const u32 max = desc.string.maxLength;
        // There is no room even for a terminator, so nothing is stored.
        if (max == 0)
            break;
        const WChar* text = value.string.isNull() ? u"" : value.string.chars();
        u32 n = 0;
        // Leaves one unit for the terminator. With a maximum of 5, "abcdefg" stops at n = 4: 8
        // bytes of text are copied and the terminator fills bytes 8 and 9.
        while (n + 1 < max && text[n])
            ++n;
        std::memcpy(at, text, 2u * n);
        const WChar zero = 0;
        std::memcpy(at + 2u * n, &zero, 2);
        break;
    }
    case EdpropTypeDoid: std::memcpy(at, &value.doid, 8); break;
    default: return EdpropSetResultUnusableValue;
    }
    // Refused values have returned by now, and the record already holds the new value when the
    // listener looks at it.
    if (PixMarshalEdpropListener* listener = helper_->listener())
        listener->edpropChanged(index_, StringId());
    return EdpropSetResultOk;
}

}  // namespace

PixMarshalEdpropHelper* NewMarshalEdpropHelper()
{
    return ZAMTA_NEW(PoxMarshalEdpropHelper);
}
