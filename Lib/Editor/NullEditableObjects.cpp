#include "Editor/NullEditableObjects.h"

#include "Fid/Fid.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"

#include <new>

namespace {

// The size limit cuts a longer kind short, so buffer must have room for EditableObjectKindTextSize
// characters. Passing kind as an argument and not as the format keeps a percent sign in it
// literal.
WChar* CopyKind(WChar* buffer, const WChar* kind)
{
    SnprintfU(buffer, EditableObjectKindTextSize, u"%s", kind);
    return buffer;
}

// No method changes the object, so one instance can serve many callers.
class NullEditableObject final : public PixEditableObject
{
public:
    WChar* kindText(WChar* buffer) override { return CopyKind(buffer, u""); }
    u64 doid() override { return 0; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return RunModeOperating; }
    const WChar* name() override { return u""; }
    u32 numEdprops() override { return 0; }
    const EdpropTypeDesc* edpropTypeDescs() override { return nullptr; }
    bool getEdpropValue(u32, EdpropValue*) override { return false; }
    EdpropSetResult setEdpropValue(u32, const EdpropValue&) override { return EdpropSetResultUnidentifiableEdprop; }
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return u""; }
    const WChar* childEditableName(u32) override { return u""; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return word_; }

private:
    int word_ = 0;
};

// With a count of 0 every index is out of range. child still hands out the shared null editable
// object, so a caller that asks anyway gets something it can call, with names that show the
// mistake.
class NullEditableObjectDynamicChildren final : public PixEditableObjectDynamicChildren
{
public:
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return GetNullEditableObject(); }
    const WChar* childDisplayName(u32) override { return u"Index Out Of Range"; }
    const WChar* childEditableName(u32) override { return u"indexOutOfRange"; }
    u32 maxChildren() override { return 100; }
    const WChar* category(u32) override { return u"Uncategorized"; }
    int categoryWord(u32) override { return 0; }
};

}  // namespace

// The shared objects outlive the domains that first ask for them: they are the system domain's.
PixEditableObject* GetNullEditableObject()
{
    // The initialiser runs once, even when several threads arrive together, and the system scope
    // is open just for the allocation. If that allocation fails, the null is kept and later calls
    // return it too.
    static NullEditableObject* object = [] {
        FidSystemScope system;
        return new (std::nothrow) NullEditableObject;
    }();
    return object;
}

PixEditableObjectDynamicChildren* GetNullEditableObjectDynamicChildren()
{
    static NullEditableObjectDynamicChildren* object = [] {
        FidSystemScope system;
        return new (std::nothrow) NullEditableObjectDynamicChildren;
    }();
    return object;
}

PoxEmptyEditableObject* NewEmptyEditableObject()
{
    // Unlike the shared objects, each call gives a separate object that the caller has to release.
    return new (AllocTag{__FILE__, __LINE__, "EmptyEditableObject", SystemNew, false}) PoxEmptyEditableObject;
}

WChar* PoxEmptyEditableObject::kindText(WChar* buffer)
{
    FidInnerScope scope(this);
    return CopyKind(buffer, u"EmptyEditableObject");
}

u64 PoxEmptyEditableObject::doid()
{
    FidInnerScope scope(this);
    return 0;
}

void* PoxEmptyEditableObject::getInterface(const StringId& name, int index)
{
    FidInnerScope scope(this);
    // Index 0 and negative indexes are accepted, while 1 and above give null. The cast matters
    // because the class has two bases: the void pointer must hold the address of the
    // PixEditableObject part for the caller to convert it back.
    if (index <= 0 && name == InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)))
        return static_cast<PixEditableObject*>(this);
    return nullptr;
}

RunMode PoxEmptyEditableObject::runMode()
{
    FidInnerScope scope(this);
    // The base has to be named, since a plain runMode() would call this override again without
    // end.
    return RunModeMixIn::runMode();
}

const WChar* PoxEmptyEditableObject::name()
{
    FidInnerScope scope(this);
    return u"EmptyEditableObject";
}

u32 PoxEmptyEditableObject::numEdprops()
{
    FidInnerScope scope(this);
    return 0;
}

const EdpropTypeDesc* PoxEmptyEditableObject::edpropTypeDescs()
{
    FidInnerScope scope(this);
    return nullptr;
}

// The answer equals the interface's default; what the override adds is entering the object's
// domain. The same holds for editHint, editCommand, category and categoryWord.
u64 PoxEmptyEditableObject::edpropWord(u32)
{
    FidInnerScope scope(this);
    return 0;
}

bool PoxEmptyEditableObject::getEdpropValue(u32, EdpropValue*)
{
    FidInnerScope scope(this);
    return false;
}

EdpropSetResult PoxEmptyEditableObject::setEdpropValue(u32, const EdpropValue&)
{
    FidInnerScope scope(this);
    return EdpropSetResultUnidentifiableEdprop;
}

u32 PoxEmptyEditableObject::numChildren()
{
    FidInnerScope scope(this);
    return 0;
}

PixEditableObject* PoxEmptyEditableObject::child(u32)
{
    FidInnerScope scope(this);
    return nullptr;
}

const WChar* PoxEmptyEditableObject::childDescription(u32)
{
    FidInnerScope scope(this);
    // This is null where the shared null object gives an empty text, so callers must test it
    // before reading characters.
    return nullptr;
}

const WChar* PoxEmptyEditableObject::childEditableName(u32)
{
    FidInnerScope scope(this);
    return nullptr;
}

void PoxEmptyEditableObject::resetToDefaults(EdpropPosOrDel* position)
{
    FidInnerScope scope(this);
    // numChildren gives 0, so the loop ends at once and position goes unused. Both numChildren and
    // child open their own scope, nested in this one.
    const u32 children = numChildren();
    for (u32 c = 0; c < children; ++c)
        if (PixEditableObject* object = child(c))
            object->resetToDefaults(position);
}

bool PoxEmptyEditableObject::defaultEdpropValue(u32, EdpropValue*)
{
    FidInnerScope scope(this);
    return false;
}

int PoxEmptyEditableObject::editHint()
{
    FidInnerScope scope(this);
    return 0;
}

bool PoxEmptyEditableObject::editCommand(u32, u32, const void*, void*)
{
    FidInnerScope scope(this);
    return false;
}

int PoxEmptyEditableObject::objectWord()
{
    FidInnerScope scope(this);
    return word_;
}

const WChar* PoxEmptyEditableObject::category(u32)
{
    FidInnerScope scope(this);
    return u"Uncategorized";
}

int PoxEmptyEditableObject::categoryWord(u32)
{
    FidInnerScope scope(this);
    return 0;
}

// There are no members to exchange, so both directions leave everything as it is.
void PoxEmptyEditableObject::updateCustomTransferEdprops(EdpropUpdateDirection)
{
    FidInnerScope scope(this);
}
