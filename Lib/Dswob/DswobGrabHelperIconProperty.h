// The grab helper's one editable property, the object's icon file: edited on any copy, sent by
// the source of truth in the helper's state record, taken from received records.
#pragma once

#include "Dswob/DswobGrabHelperDasp.h"
#include "Editor/PixEditableObject.h"

#include <functional>

class DswobGrabHelperIconProperty final : public PixEditableObject
{
public:
    DswobGrabHelperIconProperty();

    // Told at once when the icon is set while the helper operates.
    void setChangeNotice(std::function<void()> notice) { changeNotice_ = std::move(notice); }
    void setOperating(bool operating) { operating_ = operating; }
    void setDoid(u64 doid) { doid_ = doid; }
    // Set whenever the icon becomes changed or dirty, so that a stepper need not look otherwise.
    void setPendingFlag(bool* flag) { pending_ = flag; }

    // The current file name (null: none).
    const StringIdLeaky& filename() const { return filename_; }
    bool changed() const { return changed_; }
    bool dirty() const { return dirty_; }
    // A received state record: the icon arm's name is taken; nothing is to be sent.
    void receiveDasp(const DswobGrabHelperDasp& record);
    // Once per step: the dirty flag is cleared.
    void step() { dirty_ = false; }
    // The record to send for helper code (0..255) when the icon changed, clearing the change.
    bool takeChange(u8 helperCode, DswobGrabHelperDasp* record);

    // PixEditableObject
    WChar* kindText(WChar* buffer) override;
    u64 doid() override { return doid_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override { return operating_ ? RunModeOperating : RunModeReboot; }
    const WChar* name() override { return u"DswobGrabHelper"; }
    u32 numEdprops() override { return 1; }
    const EdpropTypeDesc* edpropTypeDescs() override { return &desc_; }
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
    // The flags first: the helper reads them every step.
    bool changed_ = false;
    bool dirty_ = false;
    bool operating_ = false;
    u64 doid_ = 0;
    EdpropTypeDesc desc_;
    StringIdLeaky filename_;
    std::function<void()> changeNotice_;
    bool* pending_ = nullptr;
    void markPending()
    {
        if (pending_)
            *pending_ = true;
    }
};

// The icon's default file.
extern const WChar DswobGrabHelperDefaultIcon[];
