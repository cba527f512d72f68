// A zone as the editor sees it: 68 edprops (the zone's settings, its twelve permissions, its
// scapes and its thirty named attributes) with their descriptors and defaults, checked and
// quantised to the record's precision when set, buffered, and synchronised with the zone's record
// in either direction.
#pragma once

#include "Editor/PixEditableObject.h"

class EdpropsBuffer;
class Zone;

constexpr u32 ZoneEdpropCount = 68;
// The first of the thirty named-attribute edprops.
constexpr u32 ZoneEdpropFirstNamedAttribute = 38;

// The descriptor table (built once, on first use).
const EdpropTypeDesc* ZoneEdpropTypeDescs();
// Checks a value against the edprop's type and bounds and rounds a real to the record's field;
// Ok, UnusableValue or UnidentifiableEdprop.
EdpropSetResult ZoneEdpropCheck(u32 index, EdpropValue* value);

class ZoneEditable final : public PixEditableObject
{
public:
    explicit ZoneEditable(Zone* zone);
    ~ZoneEditable();
    ZoneEditable(const ZoneEditable&) = delete;
    ZoneEditable& operator=(const ZoneEditable&) = delete;

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override { return u"Zone"; }
    u32 numEdprops() override { return ZoneEdpropCount; }
    const EdpropTypeDesc* edpropTypeDescs() override { return ZoneEdpropTypeDescs(); }
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }
    // MemberToBuffer copies the record into the buffer; BufferToMember copies buffered values
    // into the record and marks every changed part for sending. Zero values count as no value
    // unless the zone is read-only.
    void updateCustomTransferEdprops(EdpropUpdateDirection direction) override;

private:
    bool buffered(u32 index, EdpropValue* out);

    Zone* zone_;
    // Apart, so that this header stays clear of the buffer's types.
    EdpropsBuffer* buffer_;
};
