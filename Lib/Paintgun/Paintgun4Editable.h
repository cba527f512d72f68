// The paintgun as an editable object: its eight standard edprops over the standard-member store
// and its host record, and three children (the ammunition, the art and the grab helper); and the
// ammunition's own editable part over the helper's ten edprops.
#pragma once

#include "Editor/PixEditableObject.h"
#include "Paintgun/Paintgun4Dasp.h"
#include "ZamtaBase/ZamtaBase.h"

class PaintgunAmmoHelper;
class PixDiraAdmin;

// What the editable part asks of the gun.
class PixPaintgun4EditableOwner
{
public:
    virtual u64 editedDoid() = 0;
    virtual RunMode editedRunMode() = 0;
    virtual Paintgun4DaspStandardCache& editedStandardCache() = 0;
    virtual Paintgun4DaspStandardCacheUser* editedCacheUser() = 0;
    virtual bool editedPlacement(EdpropPosOrDel* out) = 0;
    virtual bool setEditedPlacement(const EdpropPosOrDel& value) = 0;
    // The gun's record with its host (null when none): product, owner, visibility class and the
    // retrieval values are set there.
    virtual PixDiraAdmin* editedHostRecord() = 0;
    // 0 the ammunition's editable part, 1 the art helper's, 2 the grab helper's.
    virtual PixEditableObject* editedChild(u32 index) = 0;
    // After a reset to defaults: the ammunition refilled at the current step.
    virtual void resyncAfterEdit() = 0;

protected:
    ~PixPaintgun4EditableOwner() = default;
};

class Paintgun4Editable final : public PixEditableObject
{
public:
    explicit Paintgun4Editable(PixPaintgun4EditableOwner* owner) : owner_(owner) {}
    Paintgun4Editable(const Paintgun4Editable&) = delete;
    Paintgun4Editable& operator=(const Paintgun4Editable&) = delete;

    WChar* kindText(WChar* buffer) override;
    u64 doid() override { return owner_->editedDoid(); }
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override { return owner_->editedRunMode(); }
    const WChar* name() override { return u"Paintgun4"; }
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    // Ok when applied; UnusableValue for a value of another type, one its check refuses or one the
    // host refuses; UnidentifiableEdprop past the table.
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 3; }
    PixEditableObject* child(u32 index) override;
    const WChar* childDescription(u32 index) override;
    const WChar* childEditableName(u32 index) override;
    // Every edprop to its default (the placement to the one given), then the children, the model
    // "Paintgun/paintgun2.model" and the icon "Icon/ico_paintgun.png", then the gun's resync.
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    PixPaintgun4EditableOwner* owner_;
};

class PaintgunAmmoHelperEditable final : public PixEditableObject
{
public:
    PaintgunAmmoHelperEditable(PaintgunAmmoHelper* helper, PixPaintgun4EditableOwner* owner)
        : helper_(helper), owner_(owner)
    {
    }
    PaintgunAmmoHelperEditable(const PaintgunAmmoHelperEditable&) = delete;
    PaintgunAmmoHelperEditable& operator=(const PaintgunAmmoHelperEditable&) = delete;

    WChar* kindText(WChar* buffer) override;
    u64 doid() override { return owner_->editedDoid(); }
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override { return owner_->editedRunMode(); }
    const WChar* name() override { return u"PaintgunAmmoHelper"; }
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    PaintgunAmmoHelper* helper_;
    PixPaintgun4EditableOwner* owner_;
};
