// The live side of one installed part: loads the part's script (named after the part model's id
// only), reads the part's class, the chassis it fits, whether it is single use, its paint
// templates and its eight boosts, checks the fit, claims the class in its framework and has a
// single-use part validated; makes the part's models, paints them with the chassis paint and
// places them on the chassis while the vehicle draws.
#pragma once

#include "Script/PixScriptEngine.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Som/Som1.h"
#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PartsFramework;
class PixRenderer;
class PixTaskRequest;

constexpr u32 PartSlotBoostCount = 8;
// Models a part places on nodes of the chassis.
constexpr u32 PartSlotNodeCount = 4;

// One model of a part: the chassis node (or key) it goes on, its file, offset, scale, the pose it
// is placed by (-1: by the node's name) and its material settings.
struct PartSlotNode
{
    StringId nodeName;
    StringId modelName;
    Triple offset{0, 0, 0};
    double scale = 1.0;
    s32 poseIndex = -1;
    ScriptValue settings;
};
// Entries of the vehicle's pose table the parts are placed by, and the map that turns a part's pose
// index (0-10) into an entry.
constexpr u32 PartsPoseMapSize = 11;
struct PartsPoseEntry
{
    Triple position{0, 0, 0};
    FastOri orientation = FastOri::identity();
};
struct PartsPose
{
    const PartsPoseEntry* entries = nullptr;
    u32 count = 0;
    s32 map[PartsPoseMapSize] = {};
};

// A paint's colour map name: the part's template with its one integer conversion ("%d", "%i",
// "%u", optionally zero-padded to a width below 100) given the paint index; "%%" is a percent sign
// and anything else is copied as it stands.
void PartSlotFormatPaintMap(WChar* out, size_t size, const WChar* format, s32 paintIndex);

// The part script of a part model: "parts/pids/zs<pid>def.zs".
StringId PartSlotScriptName(u64 pid);

class PartSlot final : private PixScriptEngineUser, private PixSomReadyListener
{
public:
    PartSlot() = default;
    ~PartSlot();
    PartSlot(const PartSlot&) = delete;
    PartSlot& operator=(const PartSlot&) = delete;

    void configure(PartsFramework* framework, u32 index, u32 partClass, u64 poid, u64 pid, s32 paintIndex);
    // Releases the script request and frees the slot.
    void releaseSlot();
    void step();
    // Reads the part's description from the loaded script's globals.
    void processScript(const StringId& scriptName);
    void loadScript(u64 pid);
    // The script was handled and the pid is not 0.
    bool isActive() const { return scriptHandled_ && pid_ != 0; }
    // A different index repaints the models.
    void setPaintIndex(s32 index);
    // Places each ready model on the chassis: by its node of the chassis skeleton or by its pose
    // entry, offset, then by the vehicle's position and orientation, and draws it.
    void draw(PixRenderer* renderer, u32, u32, const Triple& position, const FastOri& orientation, double distance,
              const PartsPose& pose);
    bool isChassisCompatible() const;
    void reportIncompatible();
    void removeFromFramework();
    void maybeClaimPoid();

    u32 index() const { return index_; }
    u32 partClass() const { return class_; }
    u64 poid() const { return poid_; }
    u64 pid() const { return pid_; }
    s32 paintIndex() const { return paintIndex_; }
    double boost(u32 index) const { return index < PartSlotBoostCount ? boosts_[index] : 1.0; }
    bool scriptHandled() const { return scriptHandled_; }
    bool configured() const { return configured_; }
    bool singleUse() const { return singleUse_; }
    bool loading() const { return scriptRequest_ != nullptr; }
    const StringId& partId() const { return id_; }
    const StringId& partChassisId() const { return chassisId_; }
    const StringId& partName() const { return name_; }
    const StringId& templateMaterialName() const { return templateMaterialName_; }
    const StringId& templateColorMap() const { return templateColorMap_; }
    const StringId& templateGrayColorMap() const { return templateGrayColorMap_; }
    s32 chassisPaintIndex() const { return chassisPaintIndex_; }
    const ScriptValue& chassisModelSettings() const { return chassisModelSettings_; }
    bool chassisSettingsPending() const { return chassisSettingsPending_; }
    const PartSlotNode& node(u32 n) const { return nodes_[n < PartSlotNodeCount ? n : 0]; }
    u32 nodeCount() const { return nodesRead_; }
    PixSom* model(u32 n) const { return n < PartSlotNodeCount ? models_[n] : nullptr; }
    bool modelApplied(u32 n) const { return n < PartSlotNodeCount && applied_[n]; }

private:
    // PixScriptEngineUser: the part script's load.
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;
    void releaseRequest();
    void releaseModels();
    void stepModels();
    // The paint on a model's settings: the template colour map for paint 1 and up, the grey map
    // for paint 0.
    void paint(const ScriptValue& settings);
    // PixSomReadyListener: model n loaded.
    void somReady(PixSom* model, u32 n) override;

    PartsFramework* framework_ = nullptr;
    u32 index_ = 0;
    u32 class_ = 0;
    u64 poid_ = 0;
    u64 pid_ = 0;
    s32 paintIndex_ = -1;
    StringId templateMaterialName_;
    StringId templateColorMap_;
    StringId templateGrayColorMap_;
    bool scriptHandled_ = false;
    bool configured_ = false;
    bool singleUse_ = false;
    double boosts_[PartSlotBoostCount] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    StringId id_;
    StringId chassisId_;
    StringId name_;
    s32 chassisPaintIndex_ = -1;
    ScriptValue chassisModelSettings_;
    bool chassisSettingsPending_ = false;
    PartSlotNode nodes_[PartSlotNodeCount];
    u32 nodesRead_ = 0;
    PixSom* models_[PartSlotNodeCount] = {};
    bool applied_[PartSlotNodeCount] = {};
    bool loaded_[PartSlotNodeCount] = {};
    PixTaskRequest* scriptRequest_ = nullptr;
};
