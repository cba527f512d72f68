// The animated object's root as an editable object: its eleven edprops (lock, name, placement,
// configuration file, product, owner, visibility class and retrieval bookkeeping) and three
// children (the grab helper, the persistent simulator state and the brain-only state).
#pragma once

#include "Editor/EdpropFunctions.h"
#include "Editor/PixEditableObject.h"
#include "ZamtaBase/ZamtaBase.h"

class AnimalRoot;
class PixDiraAdmin;

// What the editable face asks of the root object.
class PixAnimobEditableRoot
{
public:
    virtual AnimalRoot* editedRoot() = 0;
    virtual u64 editedDoid() = 0;
    virtual RunMode editedRunMode() = 0;
    // The root's mode word.
    virtual int editedModeWord() = 0;
    // The placement: false when it cannot be read.
    virtual bool placement(EdpropPosOrDel* out) = 0;
    // Sets the placement; false (nothing kept) for a bad posMode.
    virtual bool setPlacement(const EdpropPosOrDel& value) = 0;
    // The reset of every part at the current step, placed by the value.
    virtual void resetAtCurrentStep(const EdpropPosOrDel& value) = 0;
    // The object's record in the dira manager (null when none), which owns the product, owner,
    // visibility class and retrieval values.
    virtual PixDiraAdmin* hostRecord() = 0;
    // The children; null stands for the root's empty editable object.
    virtual PixEditableObject* grabHelperEditable() = 0;
    virtual PixEditableObject* simulatorStateEditable() = 0;
    virtual PixEditableObject* brainOnlyStateEditable() = 0;

protected:
    ~PixAnimobEditableRoot() = default;
};

class AnimobRootEditable final : public PixEditableObject
{
public:
    explicit AnimobRootEditable(PixAnimobEditableRoot* root);
    ~AnimobRootEditable();
    AnimobRootEditable(const AnimobRootEditable&) = delete;
    AnimobRootEditable& operator=(const AnimobRootEditable&) = delete;

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override { return u"AnimalRoot"; }
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 3; }
    PixEditableObject* child(u32 index) override;
    const WChar* childDescription(u32 index) override;
    const WChar* childEditableName(u32 index) override;
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override;

private:
    PixEditableObject* empty();

    PixAnimobEditableRoot* root_;
    PixEditableObject* empty_ = nullptr;
};
