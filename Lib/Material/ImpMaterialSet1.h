// Material sets: the materials of one model instance by slot, each exposed to the editable-
// property editor as an editable material whose edits go to the slot's material (an empty slot
// is filled on the first edit with a copy of the slot's base material).
#pragma once

#include "Editor/PixEditableObject.h"
#include "Ren/PixMaterial.h"

class PixMaterialFactory;

// Where a set's base materials come from (a model asset).
class PixMaterialBaseSource
{
public:
    virtual PixMaterial* baseMaterial(int index) = 0;
    // The slot of a material name, or -1.
    virtual int slotOfName(const WChar* name) = 0;
    virtual int numBaseMaterials() = 0;

protected:
    ~PixMaterialBaseSource() = default;
};

class PixMaterialSet
{
public:
    virtual bool isSealed() = 0;
    virtual int numMaterials() = 0;
    // Null beyond the count.
    virtual PixMaterial* material(int index) = 0;
    // The first slot whose material has the name, else the source's answer, else -1.
    virtual int indexOfName(const WChar* name) = 0;
    // Takes the given reference (unless sealed or out of range) and releases the old material.
    virtual void setMaterial(int index, PixMaterial* material) = 0;
    // A copy of base material index, updated and stored in the slot; null when sealed.
    virtual PixMaterial* editableCopy(int index) = 0;
    virtual void releaseAll() = 0;
    virtual PixMaterialFactory* factory() = 0;

protected:
    ~PixMaterialSet() = default;
};

class PoxMaterialSet
{
public:
    virtual void setFactory(PixMaterialFactory* factory) = 0;
    virtual void destroy() = 0;
    virtual PixMaterialSet* materialSet() = 0;
    virtual void setNumMaterials(int count) = 0;
    virtual void seal() = 0;
    // The editable children (the editor's null object when sealed).
    virtual PixEditableObjectDynamicChildren* setMaterialSource(PixMaterialBaseSource* source) = 0;
    virtual void setExposeChildren(bool expose) = 0;
    virtual bool exposeChildren() = 0;
    // The dirty flag, cleared (with every editable material's changed flag when it was set).
    virtual bool takeDirty() = 0;
    // At most 10 characters, appended to the labels ("m%d%s").
    virtual void setLabelSuffix(const WChar* suffix) = 0;
    // Editable materials made so far (for tests and diagnostics).
    virtual int editableCount() = 0;
};

PoxMaterialSet* NewImpMaterialSet1();

// The descriptors of a material's 15 editable properties (built once).
const EdpropTypeDesc* MaterialEdpropTypeDescs();
constexpr u32 MaterialEdpropCount = 15;
