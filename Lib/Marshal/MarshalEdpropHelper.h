// Shows an owner's marshalled state records as editable objects: the root "EDSEdpropHelper" has
// one child "EDSObjectTramp" per state record, whose edprops are the record's named fields of the
// kinds u, f, s, Q and D, read from and written into the record itself. The owner hears of every
// write, and of every read before it happens, through its listener.
#pragma once

#include "Editor/PixEditableObject.h"
#include "Marshal/PixMarshaller.h"

class PixMarshalEdpropListener
{
public:
    // After an edprop of the child was written into its record (the name is always null).
    virtual void edpropChanged(u32 childIndex, const StringId& edpropName) = 0;
    // Before an edprop of the child is read from its record.
    virtual void edpropWillBeRead(u32 childIndex, const StringId& edpropName) = 0;

protected:
    ~PixMarshalEdpropListener() = default;
};

class PixMarshalEdpropHelper
{
public:
    virtual void setListener(PixMarshalEdpropListener* listener) = 0;
    virtual void setEditableId(u64 id) = 0;
    virtual void setEdpropFlagging(bool flag) = 0;
    virtual u32 numStates() = 0;
    virtual u32 addState(const StringId& name) = 0;
    virtual void removeState(u32 index) = 0;
    // The record must stay at that address while the helper may touch it.
    virtual void setState(u32 index, PixMarshaller* marshaller, void* record) = 0;
    virtual PixEditableObject* editableObject() = 0;
    virtual PixEditableObjectDynamicChildren* dynamicChildren() = 0;
    virtual void clear() = 0;
    // Clears the helper, then frees it.
    virtual void deleteMe() = 0;

protected:
    ~PixMarshalEdpropHelper() = default;
};

// Null when allocation fails.
ZAMTA_NETCLIENT_API PixMarshalEdpropHelper* NewMarshalEdpropHelper();
