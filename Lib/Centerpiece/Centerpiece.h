// The centerpiece: its parameter block (credits texts and display settings, menu texts, air drag),
// its replicated lock state, and three parts: the simulator that applies lock messages and holds
// the ball at the lock position while locked, the brain that turns a lock or unlock choice into a
// lock message, and the interactable whose menu offers the choice to the owner and administrators.
#pragma once

#include "Animob/AnimobProductParts.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include <vector>

class SimulatorHelper;

struct CenterpieceParams
{
    StringIdLeaky credits[6];
    s32 width = 256;
    s32 height = 512;
    s32 lineHeight = 16;
    u32 spinTime = 9;
    u32 stepsPerLine = 18;
    s32 lightTime = 6;
    u32 midColor = 100;
    u32 strokeColor = 100;
    s32 effect = 0;
    double exaggerateColor = 0.5;
    double colorComponentScale = 1.5;
    double upOffsetBecauseOfDogHack = static_cast<double>(0.05f);
    double floatingHeight = 1.0;
    double fullSize = static_cast<double>(1.003f);
    double insetSize = static_cast<double>(0.9f);
    double lightAttenuation = 0.25;
    double effectAmount = 1.0;
    StringIdLeaky font;
    u32 fontSize = 14;
    StringIdLeaky enabledText;
    StringIdLeaky disabledText;
    StringIdLeaky lockText;
    StringIdLeaky unlockText;
    double airDragTerm = -0.002;
};

// The persistent, replicated lock state (the marshaller pads the record to 8 bytes).
struct CenterpieceLockState
{
    Triple position{0, 0, 0};
    u8 locked = 0;
    u8 padding[7] = {};
};

enum CenterpieceMessageKind : u32
{
    CenterpieceInteractMessage = 0,
    CenterpieceLockMessage = 1,
};

enum CenterpieceInteraction : s32
{
    CenterpieceLock = 100,
    CenterpieceUnlock = 101,
};

extern const WChar* const CenterpieceLockFormat;
// The built-in credits text every unconfigured face shows.
const WChar* CenterpieceDefaultCredits();

// Reads and normalises the block from the configuration.
CenterpieceParams ReadCenterpieceParams(SimulatorHelper* helper);

// The object's messages of the current step: kind and payload bytes.
class PixCenterpieceMessages
{
public:
    virtual u32 messageCount() = 0;
    virtual u32 messageKind(u32 index) = 0;
    virtual const void* messagePayload(u32 index) = 0;

protected:
    ~PixCenterpieceMessages() = default;
};

// What the brain and the interactable reach of their object beyond the step's messages.
class PixCenterpieceLink : public PixCenterpieceMessages
{
public:
    virtual u64 objectDoid() = 0;
    virtual u64 ownerDoid() = 0;
    // The avatar whose menu is being built.
    virtual u64 requesterDoid() = 0;
    // The root's physical-mass-at-step answer.
    virtual bool physicalMassAtStep() = 0;
    virtual Triple position() = 0;
    virtual void sendMessage(u32 kind, const void* payload) = 0;
    virtual const CenterpieceLockState* lockState() = 0;
    virtual const CenterpieceParams* parameters() = 0;
    // The chosen interaction (-1: none); one handed back goes to the framework's own handling.
    virtual s32 pendingInteraction() = 0;
    virtual void handBackInteraction(s32 code) = 0;
    virtual void setMenuTitle(const WChar* title) = 0;
    virtual void addMenuEntry(s32 code, const WChar* label, u32 kind, u32 flag) = 0;

protected:
    ~PixCenterpieceLink() = default;
};

class CenterpieceSimulator final : public PixAnimobProductSimulator
{
public:
    explicit CenterpieceSimulator(PixCenterpieceMessages* messages) : messages_(messages) {}

    ~CenterpieceSimulator();
    void setHelper(SimulatorHelper* helper) override { helper_ = helper; }
    // Set where the helper does not free the formats it is handed (the framework's own helper).
    void setOwnsFormats(bool owns) { ownsFormats_ = owns; }
    void preinitialize() override;
    void initialize() override;
    void step() override;
    void release() override { delete this; }

    const CenterpieceParams& parameters() const { return params_; }

private:
    PixMarshaller* keptFormat(PixMarshaller* m);

    SimulatorHelper* helper_ = nullptr;
    bool ownsFormats_ = false;
    std::vector<PixMarshaller*> formats_;
    PixCenterpieceMessages* messages_;
    CenterpieceParams params_;
    u32 rootBall_ = 0;
};

// A permission question about one avatar.
struct CenterpiecePermissionRequest
{
    u64 doid = 0;
};

// Whether that avatar may lock and unlock: the owner, the object itself or an administrator.
bool CenterpieceMayLock(u64 requester, u64 objectDoid, u64 ownerDoid);

class CenterpieceBrain final : public PixAnimobProductBrain
{
public:
    explicit CenterpieceBrain(PixCenterpieceLink* link) : link_(link) {}

    void preinitialize() override {}
    void initialize() override {}
    void step() override;
    // request: a CenterpiecePermissionRequest; answer set to 1 when that avatar may lock.
    void permission(const void* request, u8* answer) override;
    void release() override { delete this; }

private:
    void interact(s32 code);

    PixCenterpieceLink* link_;
};

class CenterpieceInteractable final : public PixAnimobProductInteractable
{
public:
    explicit CenterpieceInteractable(PixCenterpieceLink* link) : link_(link) {}

    void initialize() override;
    void step() override;
    void updateInteractions() override;
    void release() override { delete this; }

private:
    PixCenterpieceLink* link_;
    CenterpieceParams params_;
};
