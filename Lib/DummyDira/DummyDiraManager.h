// The dummy manager: per vis session a trampoline that takes the dummy server's records into 112
// slots, two tables of 128 dummies (one per body type) keyed by the person's doid, the rules that
// show, hide and release dummies, and the billboards drawn for the viewer once per frame.
// Registered in the environment as "dummyDiraManager".
#pragma once

#include "DummyDira/DummyDiraTypeRenderData.h"

#include "Fid/Fid.h"
#include "HostApi/PixDobDupSink.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Vis/PixDummyDiraManager.h"
#include "ZamtaCore/RunMode.h"

#include <memory>
#include <unordered_set>
#include <vector>

class PixAveAssetManager;
class PixDoidDiraMap;
class PixEnvironment;
class PixPerfKnobManager;
class PixRenderer;
class PixRenderSystem;
class PixRovivCompass;
class PiTimeClock;

constexpr int DummyDiraSlotCount = 112;
// Slot codes run from 16 (slot 0) to 127 (slot 111).
constexpr u32 DummyDiraSlotCodeBase = 16;
constexpr u32 DummyDiraDummiesCode = 144;
constexpr u32 DummyDiraPositionsCode = 16;
// The skeleton joint whose placement stands for a person (the viewer's focus point).
constexpr int DummyDiraFocusJoint = 5;
// Seconds a dummy without a vis slot lives on without a position update.
constexpr double DummyDiraOrphanTimeout = 6.0;

// A real object that can stand as a dummy (the avatar).
class PixOptimisticDummyDiraProvider
{
public:
    virtual bool wantsDummy() = 0;
    // Fills type index, object state, number of colours and the colours; 0 when filled.
    virtual int fillDummyVisual(DummyDiraVisual* visual) = 0;

protected:
    ~PixOptimisticDummyDiraProvider() = default;
};

// The world placement of a joint of a real object's skeleton at the current step.
class PixSkeletonJointPlacement
{
public:
    // False while the object has no position or pose, or the joint is out of range.
    virtual bool jointPlacement(int joint, Triple* position, FastOri* orientation) = 0;

protected:
    ~PixSkeletonJointPlacement() = default;
};

class PixDummyDiraRenderer
{
public:
    // Draws every dummy for this frame.
    virtual void render(const Triple& cameraPosition, const FastOri& cameraOrientation,
                        const RenViewVolume& volume) = 0;
    struct VisibleDummy
    {
        u64 doid;
        Triple position;
    };
    // Up to n ready, visible dummies whose sphere touches the volume and that lie nearer to its
    // position than the square root of distanceSquared: their count.
    virtual int listVisibleDummies(int n, VisibleDummy* out, const RenViewVolume& volume, double distanceSquared) = 0;

protected:
    ~PixDummyDiraRenderer() = default;
};

class DummyDiraManager;

struct DummyDiraSlot
{
    DummyDiraVisual visual{};
    Triple lastPosition = Triple(0, 0, 0);
    FastOri orientation = FastOri::identity();
    int parity = -1;
    int renderIndex = -1;
};

// One vis session's sink of the dummy server's records.
class DummyDiraManagerUserTrampoline final : public PixDobDupSink
{
public:
    DummyDiraManagerUserTrampoline(DummyDiraManager* manager, PixVisTvpDoidMap* tvpDoids, u32 cookie);

    // kind 1: a state record; any other: a step record. The block's hold is released.
    void receive(int kind, u32 code, PiTbufBlock* block);
    DummyDiraSlot& slot(int index) { return slots_[static_cast<size_t>(index)]; }
    u32 cookie() const { return cookie_; }

    // --- PixDobDupSink ---
    void receiveDup(DobDup dup) override;
    void noteDaspDigest(u64, u32, u32, u64) override {}
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}

private:
    friend class DummyDiraManager;
    void receiveLook(u32 code, const u8* data, u32 length);
    void receivePositions(const u8* data, u32 length);
    // The slot's render index goes; its dummy loses the slot's vis reference.
    void releaseRenderIndex(int slot);
    void takeRenderIndex(int slot);
    void feedPosition(int slot);

    DummyDiraManager* manager_;
    PixVisTvpDoidMap* tvpDoids_;
    u32 cookie_;
    std::vector<DummyDiraSlot> slots_;
};

class DummyDiraManager final : public RunModeMixIn,
                               public PixDummyDiraManager,
                               public PixDummyDiraRenderer,
                               public PixDoidDiraMapRequester,
                               public PixDummyDiraRandom,
                               private PixFidTerminationNotify
{
public:
    DummyDiraManager();
    ~DummyDiraManager() override;

    void setEnvironment(PixEnvironment* env) { env_ = env; }
    void setRenderer(PixRenderer* renderer) { renderer_ = renderer; }
    void setRenderSystem(PixRenderSystem* system) { renderSystem_ = system; }
    // The clock of the motion (the platform's when none is set).
    void setTimeClock(PiTimeClock* clock) { clock_ = clock; }
    PixDummyDiraManager* dummyDiraManager() { return this; }
    PixDummyDiraRenderer* dummyDiraRenderer() { return this; }

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    // The stand-in of a real object for the doid: made, moved to the object's joint or released as
    // the object wants.
    void updateOptimisticDummy(u64 doid);
    // The type's table (made when missing); null for a type other than 0 and 1.
    DummyDiraTypeRenderData* typeData(int typeIndex);
    bool hasRenderData() const { return renderData_[0] != nullptr; }
    // Ends the tables (they and their domain go); the next use makes them anew.
    void dropRenderData();
    // The fault-isolation domain the tables live in (0 without domains or tables).
    unsigned renderDataFid() const { return renderFid_; }
    // The table entry's readiness (and the steps towards it: colours, object-map registration).
    bool readyToDraw(DummyDiraData& dummy);
    int trampolineCount() const { return static_cast<int>(trampolines_.size()); }
    DummyDiraManagerUserTrampoline* trampoline(u32 cookie);

    // --- PixDummyDiraManager ---
    u32 registerTvpDoidMap(PixVisTvpDoidMap* map) override;
    void releaseRegistration(u32 cookie) override;
    void forgetObjects(u32 cookie) override;
    PixDobDupSink* dupSink(u32 cookie) override;
    void objectInvisible(u32 cookie, u64 doid) override;
    void setLoginDoid(u64 doid) override { focusDoid_ = doid; }

    // --- PixDummyDiraRenderer ---
    void render(const Triple& cameraPosition, const FastOri& cameraOrientation, const RenViewVolume& volume) override;
    int listVisibleDummies(int n, VisibleDummy* out, const RenViewVolume& volume, double distanceSquared) override;

    // --- PixDoidDiraMapRequester: a real object came up or ended for a dummy's doid ---
    void onDoidInterface(u64 doid, void* face) override;

    // --- PixDummyDiraRandom ---
    double nextUnit() override;

private:
    friend class DummyDiraManagerUserTrampoline;
    double now();
    PixDoidDiraMap* doidDiraMap();
    PixAveAssetManager* aves();
    void allocateRenderData();
    void releaseEntry(DummyDiraData& dummy);
    // One type's pass: release rules, motion and billboards (inside the tables' domain).
    void renderType(DummyDiraTypeRenderData* t, const Triple& cameraPosition, const FastOri& cameraOrientation,
                    const RenViewVolume& volume, const Triple& focusPosition, const FastOri& focusOrientation,
                    double at, double scale);
    // The drawing pass's release rules for one entry: true when it went.
    bool releaseIfStale(DummyDiraData& dummy, double now);
    bool hasActiveObject(u64 doid);
    void* objectFace(u64 doid, const StringId& name);
    // Runs code inside the tables' domain under a fault guard: false when a fault ended the
    // domain (the tables are then forgotten).
    template <class F>
    bool inRenderData(F&& code);
    // The tables' domain ended: they are gone with it; the slots forget their indices.
    void fidTerminated(unsigned fidId, void* handle) override;
    void forgetRenderData();

    PixEnvironment* env_ = nullptr;
    PixRenderer* renderer_ = nullptr;
    PixRenderSystem* renderSystem_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    PixDoidDiraMap* doidDiraMap_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    PixPerfKnobManager* knobs_ = nullptr;
    u64 focusDoid_ = 0;
    // The two tables, made in a fault-isolation domain of their own (renderFid_) and forgotten
    // when it ends.
    DummyDiraTypeRenderData* renderData_[DummyDiraTypeIndexNumIndices] = {};
    unsigned renderFid_ = 0;
    void* renderWatch_ = nullptr;
    // The dummies' object-map registrations, kept here so that they can be cancelled when the
    // tables' domain ends.
    std::unordered_set<PixRequest*> registrations_;
    // Newest first.
    std::vector<std::unique_ptr<DummyDiraManagerUserTrampoline>> trampolines_;
    u32 nextCookie_ = 1;
    u64 random_ = 0x9E3779B97F4A7C15ull;
};

// A new manager, Frozen.
DummyDiraManager* NewDummyDiraManager();

// True when a dummy this far (squared) from the focus point is near enough for its full body, the
// performance knob scaling the distance.
bool DummyDiraWantsFullModel(double distanceSquared, double scale, int typeIndex);
