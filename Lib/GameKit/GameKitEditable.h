// The kit's editable face: seven properties of the kit (its std record and its zone) and six
// named children, for world editors and the host's configuration.
#pragma once

#include "Editor/PixEditableObject.h"
#include "GameKit/GameKitFrameworkDasp.h"
#include "Marshal/MarshalEdpropHelper.h"

#include <map>
#include <string>

class GameKitFramework1;

constexpr u32 GameKitEditableChildren = 6;
// Nodes of the "pieceStdCfg" child: one per piece slot.
constexpr u32 GameKitEditablePieceNodes = 111;

// One component's standard configuration as an editor sees it ("piece<i>"): the ten properties of
// the piece table, read from the component record and the component's resting entry.
class GameKitStandardPieceConfigTrampoline final : public PixEditableObject
{
public:
    void init(GameKitFramework1* kit, u32 component);
    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override;
    const WChar* name() override { return name_; }
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    // Values of the wrong type or outside the table's range are refused; the rest are stored and the
    // component's record is flagged (applied at once instead for a class set while not operating).
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return 0; }
    PixEditableObject* child(u32) override { return nullptr; }
    const WChar* childDescription(u32) override { return nullptr; }
    const WChar* childEditableName(u32) override { return nullptr; }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }
    // Member to buffer keeps the record's poid, heading, position, script and class; buffer to
    // member takes them back in that order and flags the record when any of them changed.
    void updateCustomTransferEdprops(EdpropUpdateDirection direction) override;

private:
    struct Held
    {
        u64 poid = 0;
        double heading = 0.0;
        GamePieceLocalPos pos = {};
        StringIdLeaky script;
        StringIdLeaky pieceClass;
    };
    GameKitFramework1* kit_ = nullptr;
    u32 component_ = 0;
    WChar name_[16] = {};
    Held held_;
    bool holding_ = false;
};

// A child of the kit: a named set of the kit's replicated blocks.
class GameKitEditableChild final : public PixEditableObject
{
public:
    void init(GameKitFramework1* kit, const WChar* id, const WChar* displayName);
    // The piece nodes the child lists (the piece standard configurations).
    void setNodes(GameKitStandardPieceConfigTrampoline* nodes, u32 count)
    {
        nodes_ = nodes;
        nodeCount_ = count;
    }
    // The block entries the child lists instead (the data-block children).
    void setBlocks(PixEditableObject* blocks) { blocks_ = blocks; }
    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId&, int) override { return nullptr; }
    RunMode runMode() override;
    const WChar* name() override { return id_; }
    u32 numEdprops() override { return 0; }
    const EdpropTypeDesc* edpropTypeDescs() override { return nullptr; }
    bool getEdpropValue(u32, EdpropValue*) override { return false; }
    EdpropSetResult setEdpropValue(u32, const EdpropValue&) override { return EdpropSetResultUnidentifiableEdprop; }
    u32 numChildren() override { return blocks_ ? blocks_->numChildren() : nodeCount_; }
    PixEditableObject* child(u32 index) override
    {
        if (blocks_)
            return blocks_->child(index);
        return index < nodeCount_ ? &nodes_[index] : nullptr;
    }
    const WChar* childDescription(u32 index) override { return childEditableName(index); }
    const WChar* childEditableName(u32 index) override
    {
        if (blocks_)
            return blocks_->childEditableName(index);
        return index < nodeCount_ ? nodes_[index].name() : nullptr;
    }
    void resetToDefaults(EdpropPosOrDel*) override {}
    bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
    int objectWord() override { return 0; }
    const WChar* displayName() const { return displayName_; }

private:
    PixEditableObject* blocks_ = nullptr;
    GameKitStandardPieceConfigTrampoline* nodes_ = nullptr;
    u32 nodeCount_ = 0;
    GameKitFramework1* kit_ = nullptr;
    const WChar* id_ = u"";
    const WChar* displayName_ = u"";
};

class GameKitEditable final : public PixEditableObject
{
public:
    explicit GameKitEditable(GameKitFramework1* kit);
    ~GameKitEditable();
    GameKitEditable(const GameKitEditable&) = delete;
    GameKitEditable& operator=(const GameKitEditable&) = delete;

    // A block described to the kit, shown by the data-block child (1 "pieceCfg", 2 "gluPieceCfg",
    // 3 "gluPieceRt", 4 "gluPlayerRt", 5 "gluHistory") at its entry; an empty format shows the
    // entry without fields. The child's list grows up to the entry, each new entry named.
    void describeBlock(u32 child, u32 entry, const WChar* format, void* data);
    // The logic's blocks go with the logic: their entries show no fields.
    void forgetLogicBlocks();

    WChar* kindText(WChar* buffer) override;
    u64 doid() override;
    void* getInterface(const StringId& name, int index) override;
    RunMode runMode() override;
    const WChar* name() override { return u"GameKit"; }
    u32 numEdprops() override;
    const EdpropTypeDesc* edpropTypeDescs() override;
    bool getEdpropValue(u32 index, EdpropValue* out) override;
    EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
    u32 numChildren() override { return GameKitEditableChildren; }
    PixEditableObject* child(u32 index) override;
    const WChar* childDescription(u32 index) override;
    const WChar* childEditableName(u32 index) override;
    void resetToDefaults(EdpropPosOrDel* position) override;
    bool defaultEdpropValue(u32 index, EdpropValue* out) override;
    int objectWord() override { return 0; }

private:
    // An editor changed an entry of a data-block child: the kit re-reads that block.
    class BlockListener final : public PixMarshalEdpropListener
    {
    public:
        void init(GameKitFramework1* kit, u32 child)
        {
            kit_ = kit;
            child_ = child;
        }
        void edpropChanged(u32 entry, const StringId&) override;
        void edpropWillBeRead(u32, const StringId&) override {}

    private:
        GameKitFramework1* kit_ = nullptr;
        u32 child_ = 0;
    };

    PixMarshaller* marshallerFor(const WChar* format);

    GameKitFramework1* kit_;
    GameKitEditableChild children_[GameKitEditableChildren];
    PixMarshalEdpropHelper* blocks_[GameKitEditableChildren] = {};
    BlockListener listeners_[GameKitEditableChildren];
    // One marshaller per format text, kept while the kit lives (the entries point at them).
    std::map<std::u16string, PixMarshaller*> marshallers_;
    GameKitStandardPieceConfigTrampoline pieceNodes_[GameKitEditablePieceNodes];
};
