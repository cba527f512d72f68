// The interface of an object with edprops: a table of edprop descriptors, reads and sets by
// index, and named editable children, so that one world object forms a tree of editable parts.
//
// The operations keep their slot order (the first four are shared with the other interfaces of
// world objects). Callers enter the object's fault-isolation domain around every call.
#pragma once

#include "Editor/EdpropFunctions.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Characters of the buffer that kindText writes into.
constexpr size_t EditableObjectKindTextSize = 128;

// What updateCustomTransferEdprops copies.
enum EdpropUpdateDirection : u32
{
    EdpropUpdateDirectionBufferToMember = 0,
    EdpropUpdateDirectionMemberToBuffer = 1,
};

class PixEditableObject
{
public:
    // 0: writes the object's kind name into buffer (EditableObjectKindTextSize characters).
    virtual WChar* kindText(WChar* buffer) = 0;
    // 1: the object's doid (0 for objects without one).
    virtual u64 doid() = 0;
    // 2: the interface of that name (InterfaceStringIdFromTypeInfo) and index, or null.
    virtual void* getInterface(const StringId& name, int index) = 0;
    // 3.
    virtual RunMode runMode() = 0;
    // 4: names the object's kind.
    virtual const WChar* name() = 0;
    // 5, 6: the descriptor table and its length.
    virtual u32 numEdprops() = 0;
    virtual const EdpropTypeDesc* edpropTypeDescs() = 0;
    // 7: a word kept per edprop (0 in the library's objects).
    virtual u64 edpropWord(u32) { return 0; }
    // 8: false when the value is not readable.
    virtual bool getEdpropValue(u32 index, EdpropValue* out) = 0;
    // 9: UnidentifiableEdprop for an index outside the table, UnusableValue for a value of another
    // type or outside the descriptor's limits.
    virtual EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) = 0;
    // 10 to 13: the editable children; the editable name is the child's token in paths.
    virtual u32 numChildren() = 0;
    virtual PixEditableObject* child(u32 index) = 0;
    virtual const WChar* childDescription(u32 index) = 0;
    virtual const WChar* childEditableName(u32 index) = 0;
    // 14: prepares the object for a new set of edprops (every edprop to its default, passed on
    // to the children).
    virtual void resetToDefaults(EdpropPosOrDel* position) = 0;
    // 15: the default value of an edprop.
    virtual bool defaultEdpropValue(u32 index, EdpropValue* out) = 0;
    // 16, 17: hooks the world objects may use.
    virtual int editHint() { return 0; }
    virtual bool editCommand(u32, u32, const void*, void*) { return false; }
    // 18: an integer kept by the object.
    virtual int objectWord() = 0;
    // 19, 20: display category and a per-index word.
    virtual const WChar* category(u32) { return u"Uncategorized"; }
    virtual int categoryWord(u32) { return 0; }
    // 21: direction 1 copies the object's members into its edprops buffer, 0 copies buffered
    // edprops back into the members.
    virtual void updateCustomTransferEdprops(EdpropUpdateDirection) {}

protected:
    ~PixEditableObject() = default;
};

// An object whose editable children change at run time.
class PixEditableObjectDynamicChildren
{
public:
    virtual u32 numChildren() = 0;
    virtual PixEditableObject* child(u32 index) = 0;
    virtual const WChar* childDisplayName(u32 index) = 0;
    virtual const WChar* childEditableName(u32 index) = 0;
    virtual u32 maxChildren() = 0;
    virtual const WChar* category(u32 index) = 0;
    virtual int categoryWord(u32 index) = 0;

protected:
    ~PixEditableObjectDynamicChildren() = default;
};
