// The physics root of a world object: it owns the object's physics state log, holds the object's
// bodies as components, computes each step (gathering colliders, the component events, the
// Runge-Kutta integration over substeps), keeps the object's reference frame, and detects and
// repairs numerical instability.
#pragma once

#include "Math/PixMathIntegrator.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivDasp.h"
#include "Roviv/RovivVsnCalc2.h"
#include "Roviv/RovivStateManImpl.h"

#include <algorithm>
#include <cstring>

class ContentVp1;
class PixRovivCompass;
class PixEnvironment;
class RovivContentVpRecordSink;
class PiWobPresence;
class WobPresenceNode;
class PixWobPresenceDirectory;
class WobClock;

constexpr int RovivRootMaxComponents = 32;
constexpr int RovivRootMaxColliders = 64;
constexpr int RovivRootMaxInteracting = 32;
constexpr int RovivRootMaxPeers = 10;
constexpr int RovivRootMaxPeerSources = 8;

// What positions the object: told every step and asked to repair after severe instability.
class PixRovivPositionSource
{
public:
    virtual void repair(s64 step, const Triple& position, const Triple& velocity) = 0;
    virtual void stepHook(s64 step) = 0;

protected:
    ~PixRovivPositionSource() = default;
};

// The object's reference frame as it travels: origin, parity and layer.
struct RovivGlobalRecord
{
    DobGlobalPos origin{};
    u32 parity = 0;
    s32 layer = 0;
};

// An object's own frame and state records, of its schema's shape (globalPos, globalParity and
// globalLayer; step, globalParity, posMode, hidden, carriedAndOut, carriedAndHidden and
// rovivState), as the root takes them.
template <class Global>
RovivGlobalRecord RovivGlobalRecordOf(const Global& from)
{
    RovivGlobalRecord g;
    g.origin.r = from.globalPos.r;
    g.origin.theta = from.globalPos.theta;
    g.origin.phi = from.globalPos.phi;
    g.parity = from.globalParity;
    g.layer = static_cast<s32>(from.globalLayer);
    return g;
}
template <class Local>
RovivDasp RovivLocalRecordOf(const Local& from)
{
    RovivDasp d{};
    d.code = 2;
    d.local.step = from.step;
    d.local.globalParity = from.globalParity;
    d.local.posMode = from.posMode;
    d.local.hidden.localPos = {from.hidden.localPos.localX, from.hidden.localPos.localY, from.hidden.localPos.localZ};
    d.local.carriedAndOut = from.carriedAndOut;
    d.local.carriedAndHidden = from.carriedAndHidden;
    d.local.rovivState.count = std::min<u32>(from.rovivState.count, sizeof d.local.rovivState.bytes);
    std::memcpy(d.local.rovivState.bytes, from.rovivState.bytes, d.local.rovivState.count);
    return d;
}

// Where the root sends the object's records.
class PixRovivRecordSink
{
public:
    virtual void sendGlobalRecord(const RovivGlobalRecord& record) = 0;
    virtual void sendLocalRecord(const RovivDasp& record) = 0;

protected:
    ~PixRovivRecordSink() = default;
};

// What carries the object (an avatar's hand, a vehicle): the carrier and the placement mode at a
// step (0 free, 1 hidden at a position, 2 carried and shown, 3 carried and hidden).
class PixRovivCarrierSource
{
public:
    virtual u64 carrierState(s64 step, u32* mode) = 0;
    // The position of a hidden object.
    virtual Triple carrierPosition(s64 step) = 0;

protected:
    ~PixRovivCarrierSource() = default;
};

// The root's own state in the log (user 0).
struct RovivRootState
{
    u64 carrier = 0;
    u32 placementMode = 0;
    u32 componentInfo = 0;
};

class PoxRovivRoot final : public PixRovivBallOwnerRoot,
                           public PixRovivStateManRoot,
                           public PixRovivStateManUser,
                           public RovivComponentStepper,
                           public PixRovivVsnPeerSource
{
public:
    void setName(const char* objectName);
    void setEnvironment(PixEnvironment* environment);
    void setDoid(u64 doid);
    void setDiraType(u32 type);
    // Operating from Reboot starts operating; any other mode leaves it.
    void setRunMode(RunMode mode);
    RunMode runMode() const { return runMode_; }
    // Appended and told its root; false (logged) beyond RovivRootMaxComponents.
    bool addComponent(PixRovivComponent* component);
    PixRovivComponent* componentAt(int index) const
    {
        return index >= 0 && index < componentCount_ ? components_[index] : nullptr;
    }
    // The main body: Local mode in the root's frame; its position places the object.
    void setPlacement(PoxRovivBallHelper* body);
    void setPositionSource(PixRovivPositionSource* source) { positionSource_ = source; }
    void setCarrierSource(PixRovivCarrierSource* source) { carrierSource_ = source; }
    // The last carrier record applied or made (its mode out) -> the carrier.
    u64 lastCarrierRecord(u32* mode) const
    {
        *mode = lastCarrierMode_;
        return lastCarrier_;
    }
    // The root's own state at the step, or null.
    const RovivRootState* ownStateAt(s64 step);
    void setPresenceDirectory(PixWobPresenceDirectory* directory) { directory_ = directory; }
    void setGatherMargin(double margin) { gatherMargin_ = margin; }
    void setCollisionClass(u32 c) { collisionClass_ = c; }
    void setSubsteps(int n);
    // The integrator to use (the previous one is released); the Runge-Kutta one when none is set.
    void setIntegrator(PixMathIntegrator* integrator);
    // Keeps the log's entry at the step aside (and the count of components) ...
    void preserve(s64 step);
    // ... and puts it back; components added since are set operating.
    void restore(s64 step);
    void setCollectInteracting(bool on) { collectInteracting_ = on; }
    // The class-3 testers of the last collection; 0 when its step has left the window.
    int interactingAt(s64 step, PixRovivCollTester** out);
    void initializeAt(s64 step);
    // Records go through the root's own content view provider (the object's dasp sender) unless
    // another sink is set.
    void setRecordSink(PixRovivRecordSink* sink) { sink_ = sink; }
    ContentVp1* contentVp() { return cvp_; }
    void receiveGlobalDasp(const RovivGlobalRecord& record);
    void receiveRovivLocal(const RovivDasp& record);
    // Marshals the step and sends it (the global record first after a frame change on the source
    // of truth).
    void sendAt(s64 step);
    void noteInteraction(s64 step)
    {
        if (step > lastInteraction_)
            lastInteraction_ = step;
    }
    void setSendSuppressed(bool first, bool second)
    {
        suppress1_ = first;
        suppress2_ = second;
    }
    bool readyToGoOperating();
    // Nothing when the peer is already listed; false (logged) when the table of 10 is full.
    bool addVsnPeer(PixRovivVsnPeer* peer);
    void removeVsnPeer(PixRovivVsnPeer* peer);
    // False (logged) beyond 8 sources.
    bool addVsnPeerSource(PixRovivPeerSource* source);
    PixRovivVsnCalc* vsnCalc() { return vsn_; }
    // The presence that places the object in the directory, and its radius.
    void setPresence(PiWobPresence* presence) { presence_ = presence; }
    void setPresenceRadius(double r) { presenceRadius_ = r; }
    void setRegisterInSpace(bool on) { registerInSpace_ = on; }
    WobPresenceNode* presenceNode() const { return presenceNode_; }
    // The calculator's smoothed step, with the placement body's position when the newest state
    // is shown.
    s64 presentationStep();
    // The presentation step when the object is shown at it, else 0; the root's own state there is
    // computed when the log lacks it.
    s64 visiblePresentationStep();
    // The same without computing: where the log lacks the root's own state at the presentation
    // step, the state that stepping would make there (from the carrier source) decides.
    s64 viewStep();
    // The k-th (from 0) collision tester around the placement body whose class meets the root's.
    PixRovivCollTester* findNearbyObject(s64 step, int skip);

    // PixRovivVsnPeerSource: the peer table, then what every peer source adds.
    s32 vsnLevelFloor() override { return 0; }
    u32 vsnPeers(PixRovivVsnPeer** out, u32 max) override;
    u32 parity() const { return parity_; }
    const DobRefFrame& frame() const { return frame_; }
    PixRovivStateManImpl* log() { return log_; }
    // Computes the log up to the clock's step (source of truth) or the oldest changeable step + 2.
    int step();
    void checkInstability(s64 previous);
    void deleteMe();

    // PixRovivBallOwnerRoot
    u64 rovivDoid() override { return doid_; }
    // The environment's compass at the start of operating; +y without one.
    Triple upAt(const Triple& position, s64 step) override;
    void markInstability() override { marked_ = true; }
    void setDobRefFrameOrigin(const Triple& origin, s32 layer) override;
    void setDobRefFrameLayer(s32 layer) override;
    void clearDobRefFrame() override;
    s32 layer() override { return layer_; }
    void ensureRootStateAt(s64 step) override;
    s64 clockStep() override;
    s32 windowLow() override;
    s32 windowHigh() override;
    PixRovivVsnPeer* rootPeer() override { return vsn_->vsnPeer(); }
    PixRovivStateMan* stateMan() override { return stateMan_; }
    void computeStep(s64 previous) override;
    const char* rootName() override { return name_; }

    // PixRovivStateManRoot
    bool acceptsOutOfWindowPosition() override { return false; }
    void recordValues(s64 step, u32 values[4]) override;
    void setCarrierRecord(s64 step, const u32 values[4]) override;
    void onStepComputed(s64) override {}
    PixRovivVsnPeer* rootVsnPeer() override { return vsn_->vsnPeer(); }
    bool addRootVsnPeer(PixRovivVsnPeer* peer) override { return addVsnPeer(peer); }
    bool addRootVsnPeerSource(PixRovivPeerSource* source) override { return addVsnPeerSource(source); }

    // PixRovivStateManUser (the root's own state)
    const char* rovivUserName() override { return "RovivRoot"; }
    void printState(const void* state) override;
    int marshalState(s64 step, const void* state, u8*, u32, u32* length) override;
    int demarshalState(s64, void*, const u8*, u32, u32* used) override
    {
        *used = 0;
        presentation_ = PresentationCache{};
        return 0;
    }
    void stepState(s64 step, const void* previous, void* state) override;
    void initState(s64 step, void* state) override;
    void releaseState(void*) override {}
    void onLatestStepNumberJump(s64) override { presentation_ = PresentationCache{}; }

    // RovivComponentStepper: every component in table order; the last one's answer.
    u32 sendEvent(RovivComponentEvent* event) override;

    // Instability bookkeeping, for the owner's view.
    int instabilityRepeats() const { return repeats_; }

private:
    friend PoxRovivRoot* NewRovivRoot();
    PoxRovivRoot();
    ~PoxRovivRoot();

    void refreshFallback(s64 step);
    void applyLocal();
    void place();
    bool shownAt(s64 step);
    // The root's own state at the step as the carrier source gives it.
    void makeOwnState(s64 step, RovivRootState* own);
    bool inWindow(s64 step) const;

    // The presentation step of one clock step, and whether the object is shown at it (found out
    // when first asked).
    enum class Shown : u8 { Unknown, No, Yes };
    struct PresentationCache
    {
        bool valid = false;
        s64 clockStep = 0;
        s64 step = 0;
        Shown shown = Shown::Unknown;
    };
    static bool ShownIn(const RovivRootState* own)
    {
        return own != nullptr && (own->placementMode == 0 || own->placementMode == 2);
    }

    char name_[128] = "(unknown).RovivRoot";
    RunMode runMode_ = RunModeReboot;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    PresentationCache presentation_;
    PixRovivStateManImpl* log_ = nullptr;
    PixRovivStateMan* stateMan_ = nullptr;
    u32 userIndex_ = RovivStateManNoUser;
    PixMathIntegrator* integrator_ = nullptr;
    PoxMathRungeKuttaIntegrator* ownIntegrator_ = nullptr;
    PixRovivComponent* components_[RovivRootMaxComponents] = {};
    int componentCount_ = 0;
    int preservedCount_ = 0;
    PoxRovivBallHelper* placement_ = nullptr;
    PixRovivPositionSource* positionSource_ = nullptr;
    PixRovivCarrierSource* carrierSource_ = nullptr;
    u64 lastCarrier_ = 0;
    u32 lastCarrierMode_ = 0;
    Triple hiddenPosition_{0, 0, 0};
    PixWobPresenceDirectory* directory_ = nullptr;
    WobClock* clock_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    double gatherMargin_ = 0.0;
    u32 collisionClass_ = 0;
    int substeps_ = 1;
    bool collectInteracting_ = false;
    PixRovivCollTester* interacting_[RovivRootMaxInteracting] = {};
    int interactingCount_ = 0;
    s64 interactingStep_ = 0;
    s64 computing_ = 0;
    bool isComputing_ = false;
    bool checked_ = false;
    s64 initStep_ = 0;
    DobRefFrame frame_;
    s32 layer_ = 0;
    bool frameChanged_ = false;
    PixRovivVsnCalc* vsn_ = nullptr;
    PixRovivVsnPeer* peers_[RovivRootMaxPeers] = {};
    PixRovivPeerSource* peerSources_[RovivRootMaxPeerSources] = {};
    PixRovivRecordSink* sink_ = nullptr;
    ContentVp1* cvp_ = nullptr;
    RovivContentVpRecordSink* ownSink_ = nullptr;
    PixRovivRecordSink* sink();
    PiWobPresence* presence_ = nullptr;
    WobPresenceNode* presenceNode_ = nullptr;
    double presenceRadius_ = 0.0;
    bool registerInSpace_ = true;
    RovivDasp sending_{};
    u32 parity_ = 0;
    RovivGlobalRecord global_;
    bool globalInitialized_ = false;
    bool globalReceived_ = false;
    RovivDasp local_{};
    bool localReceived_ = false;
    bool localInitialized_ = false;
    bool allComponentsInitialized_ = false;
    s64 localStep_ = 0;
    s64 lastConsidered_ = 0;
    int holdBack_ = 0;
    s64 lastInteraction_ = 0;
    bool suppress1_ = false;
    bool suppress2_ = false;
    bool marked_ = false;
    s64 lastInstability_ = 0;
    int repeats_ = 0;
    Triple fallback_{0, 0, 0};
    bool fallbackValid_ = false;
};

PoxRovivRoot* NewRovivRoot();
