// The vector terrain modification world object: explicit samples (a height and an attribute each)
// over one block, laid over the terrain database while the object is operating. Its state records
// give the block; its samples come as a large record through the object's large record manager.
// The sandbox kind packages one edited block of the terrain editor into an object-creation request
// and is never registered.
#pragma once

#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Editor/PixEditableObject.h"
#include "HostApi/PiWobPresence.h"
#include "Math/Triple.h"
#include "Swob/SwobLargeDaspMan.h"
#include "TerrainModifications/VectorThreedTerrainModificationDasp.h"
#include "TerrainModifications/VtmTerrainSamples.h"

#include <memory>
#include <vector>

class ContentVp1;
class PixDallocManRequest;
class PixTerrainDb;
class PoTbufChain;

constexpr const char16_t* VectorThreedTerrainModificationTypeName = u"VectorThreedTerrainModification";
constexpr const char16_t* SandboxVectorThreedTerrainModificationTypeName = u"SandboxVectorThreedTerrainModification";
constexpr unsigned VectorThreedTerrainModificationHeapSize = 0x20000;
constexpr unsigned VectorThreedTerrainModificationLowWaterFids = 100;
// The large record index (code) that carries the samples, and the objects' record code prefix.
constexpr u32 VtmLargeDaspCode = 3;
constexpr u32 VtmLargeDaspPrefix = 128;
// Bytes of each state record's text block.
constexpr unsigned VtmStateRecordTextSize = 5000;

// What the terrain editor calls on a sandbox object.
class PoxSandboxVectorThreedTerrainModification
{
public:
    // Keeps the block, extent, step number and the editor's arrays (not copies): the 256-bit mask
    // of edited samples, heights and attributes.
    virtual void configure(const TerrainBlockAddr& block, int columns, int rows, const u32* editedMask,
                           const TerrainHeight* heights, const TerrainAttrId* attributes, u32 stepLow,
                           u32 stepHigh) = 0;
    // Appends the global, local and header records in their text form, one buffer each.
    virtual void writeStateRecords(PoTbufChain** chain) = 0;
    // Adds the samples of the first block to the request as its large record file.
    virtual void addLargeDaspFile(PixDallocManRequest* request) = 0;
    // Stops the object and frees it.
    virtual void release() = 0;

protected:
    ~PoxSandboxVectorThreedTerrainModification() = default;
};

class VectorThreedTerrainModification final : public PiDira,
                                              public PiWobPresence,
                                              public PoxSandboxVectorThreedTerrainModification,
                                              public PixSwobLargeDaspManUser,
                                              private PiDobDaspSink
{
public:
    explicit VectorThreedTerrainModification(bool sandbox);
    ~VectorThreedTerrainModification();
    VectorThreedTerrainModification(const VectorThreedTerrainModification&) = delete;
    VectorThreedTerrainModification& operator=(const VectorThreedTerrainModification&) = delete;

    // PiDira
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    void* getInterface(const StringId& name, int index) override;
    void setDoid(u64 doid) override;
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override;
    void setEnvironment(PixEnvironment* environment) override;
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override;
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override;
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override;
    int step() override;
    Name name() override;

    // A decoded record: the standard members and the header are kept until the object starts,
    // the large record's time goes to the manager, others are ignored.
    void receive(const VtmDasp& record);

    // PiWobPresence
    void* presenceQueryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    u64 presenceDoid() override { return doid_; }
    u8 presenceKind() override { return 255; }
    u64 presenceCurrentStep() override;
    u64 presenceStep() override { return presenceCurrentStep(); }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    Triple presencePosition() override { return position_; }

    // PoxSandboxVectorThreedTerrainModification
    void configure(const TerrainBlockAddr& block, int columns, int rows, const u32* editedMask,
                   const TerrainHeight* heights, const TerrainAttrId* attributes, u32 stepLow,
                   u32 stepHigh) override;
    void writeStateRecords(PoTbufChain** chain) override;
    void addLargeDaspFile(PixDallocManRequest* request) override;
    void release() override;

    // PixSwobLargeDaspManUser
    void receiveLargeDasp(PixSwobLargeDaspMan* manager, u32 code) override;

    bool isSandbox() const { return sandbox_; }
    bool registered() const { return registered_; }
    const Triple& position() const { return position_; }
    double radius() const { return radius_; }
    // The samples laid over the terrain (null until the object starts).
    const VtmTerrainSamples* samples() const { return samples_.get(); }
    PixSwobLargeDaspMan* largeDaspMan() const { return largeDaspMan_; }
    ContentVp1* contentVp() const { return contentVp_; }
    PixEditableObject* editableObject() { return &editable_; }

private:
    // PiDobDaspSink: a marshalled record from the host.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;

    // The editable face: no edprops of its own, the manager as its one child.
    class Editable final : public PixEditableObject
    {
    public:
        explicit Editable(VectorThreedTerrainModification* owner) : owner_(owner) {}
        WChar* kindText(WChar* buffer) override;
        u64 doid() override { return owner_->doid_; }
        void* getInterface(const StringId& name, int index) override { return owner_->getInterface(name, index); }
        RunMode runMode() override { return static_cast<RunMode>(owner_->runMode_); }
        const WChar* name() override { return VectorThreedTerrainModificationTypeName; }
        u32 numEdprops() override { return 0; }
        const EdpropTypeDesc* edpropTypeDescs() override { return nullptr; }
        bool getEdpropValue(u32, EdpropValue*) override { return false; }
        EdpropSetResult setEdpropValue(u32, const EdpropValue&) override { return EdpropSetResultUnidentifiableEdprop; }
        u32 numChildren() override { return 1; }
        PixEditableObject* child(u32 index) override;
        const WChar* childDescription(u32 index) override { return index == 0 ? u"largeDaspMan" : nullptr; }
        const WChar* childEditableName(u32 index) override { return index == 0 ? u"largeDaspMan" : nullptr; }
        void resetToDefaults(EdpropPosOrDel* position) override;
        bool defaultEdpropValue(u32, EdpropValue*) override { return false; }
        int objectWord() override { return 0; }

    private:
        VectorThreedTerrainModification* owner_;
    };

    void makeLargeDaspMan();
    void start();
    void stop();
    void clearState();
    void applyLargeDasp();
    void computePosition(const TerrainBlockAddr& block);

    const bool sandbox_;
    ContentVp1* contentVp_;
    Editable editable_{this};
    PixSwobLargeDaspMan* largeDaspMan_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixTerrainDb* terrainDb_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    int runMode_ = RunModeReboot;
    std::unique_ptr<VtmDaspWarehouse> warehouse_;
    std::unique_ptr<VtmTerrainSamples> samples_;
    bool largeDaspArrived_ = false;
    std::vector<u8> largeDasp_;
    bool registered_ = false;
    Triple position_{0, 0, 0};
    double radius_ = 0.0;
    // The sandbox's block and the editor's arrays.
    TerrainBlockAddr block_{};
    int columns_ = 0;
    int rows_ = 0;
    u64 stepNumber_ = 0;
    const u32* mask_ = nullptr;
    const TerrainHeight* heights_ = nullptr;
    const TerrainAttrId* attributes_ = nullptr;
};
