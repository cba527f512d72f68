/*
 * Runs one world object's physics around a state log. A call to step computes the log as far as
 * its role needs, updates the object's place in the directory and, when diraType_ is 1, sends the
 * newest suitable step through the record sink. computeStep gathers colliders, has the components
 * collide and integrates them, and checkInstability then restores or repairs the object if a
 * component marked trouble. Received records are kept until the object operates and the frame
 * parity fits, and applyLocal then feeds them to the log. The environment has to be set before
 * operating starts, because the compass is looked up at that moment.
 */
#include "Roviv/RovivRoot.h"
#include "ContentVp/ContentVp1.h"
#include "Roviv/RovivContentVpRecordSink.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Roviv/RovivSingleBall.h"
#include "World/PixWobPresenceDirectory.h"
#include "World/PixWorld.h"

#include <cstdio>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Roviv");

} // namespace

PoxRovivRoot* NewRovivRoot() { return new PoxRovivRoot(); }

// The root registers its own state while the log is still new, ahead of any component. It also
// makes itself the calculator's peer source, so the calculator gets its peers through vsnPeers.
PoxRovivRoot::PoxRovivRoot()
{
    log_ = NewRovivStateManImpl();
    log_->setName("RovivStateManImpl");
    stateMan_ = log_->stateMan();
    log_->setRoot(this);
    userIndex_ = stateMan_->registerUser(this, sizeof(RovivRootState));
    vsn_ = NewRovivVsnCalc2();
    vsn_->setPeerSource(this);
    cvp_ = NewContentVp1();
    ownSink_ = new RovivContentVpRecordSink(cvp_);
}

// ownSink_ was built on cvp_, so it goes first. Components, bodies and sources are held as plain
// pointers and are not deleted here.
PoxRovivRoot::~PoxRovivRoot()
{
    log_->deleteMe();
    vsn_->subthob()->releaseSubthob();
    if (ownIntegrator_)
        ownIntegrator_->deleteMe();
    delete ownSink_;
    cvp_->deleteMe();
}

void PoxRovivRoot::setDoid(u64 doid)
{
    doid_ = doid;
    cvp_->setDoid(doid);
    vsn_->subthob()->setDoid(doid);
}

PixRovivRecordSink* PoxRovivRoot::sink()
{
    return sink_ ? sink_ : ownSink_;
}

void PoxRovivRoot::deleteMe()
{
    // Leaving Operating takes the presence out of the directory and unlocks an integrator that was
    // set from outside. The destructor does neither.
    setRunMode(RunModeReboot);
    delete this;
}

void PoxRovivRoot::setName(const char* objectName)
{
    std::snprintf(name_, sizeof name_, "%s.RovivRoot", objectName ? objectName : "(unknown)");
}

void PoxRovivRoot::setEnvironment(PixEnvironment* environment)
{
    log_->setEnvironment(environment);
    vsn_->subthob()->setEnvironment(environment);
    clock_ = environment ? GetWobClock(environment) : nullptr;
    environment_ = environment;
    cvp_->setEnvironment(environment);
}

Triple PoxRovivRoot::upAt(const Triple& position, s64 step)
{
    Triple up(0, 1, 0);
    if (compass_)
        compass_->upAt(&up, position, step);
    return up;
}

void PoxRovivRoot::setDiraType(u32 type)
{
    diraType_ = type;
    // The cached presentation step was found under the former type, so it is dropped and asked for
    // again.
    presentation_ = PresentationCache{};
    log_->setDiraType(type);
    vsn_->subthob()->setDiraType(type);
}

void PoxRovivRoot::setSubsteps(int n)
{
    substeps_ = n > 0 ? n : 1;
}

// An integrator set from outside is held by a lock, while ownIntegrator_ belongs to the root and
// is freed with deleteMe, so it is left out of the unlocking. After a null, the start of operating
// fills the slot with the root's own.
void PoxRovivRoot::setIntegrator(PixMathIntegrator* integrator)
{
    if (integrator_ && integrator_ != ownIntegrator_)
        integrator_->unlockMe();
    if (integrator)
        integrator->lockMe();
    integrator_ = integrator;
}

void PoxRovivRoot::preserve(s64 step)
{
    if (runMode_ != RunModeOperating)
        return;
    preservedCount_ = componentCount_;
    log_->preserveEntry(step);
}

void PoxRovivRoot::restore(s64 step)
{
    if (runMode_ != RunModeOperating)
        return;
    // Components are appended, so those added since preserve start at the preserved count. With 2
    // preserved and 4 now, indices 2 and 3 are set operating.
    for (int i = preservedCount_; i < componentCount_; ++i)
        components_[i]->setComponentRunMode(RunModeOperating);
    log_->restorePreservedEntry(step);
    suppress1_ = false;
}

bool PoxRovivRoot::addComponent(PixRovivComponent* component)
{
    if (componentCount_ >= RovivRootMaxComponents) {
        ZLOG(sLog, 4, u"%s: component table full (%d), component refused\n", name_, RovivRootMaxComponents);
        return false;
    }
    components_[componentCount_++] = component;
    // The component learns its root before its run mode, so it can already reach the root when it
    // starts operating.
    component->setComponentRoot(this);
    if (runMode_ == RunModeOperating)
        component->setComponentRunMode(RunModeOperating);
    return true;
}

void PoxRovivRoot::setPlacement(PoxRovivBallHelper* body)
{
    placement_ = body;
    if (body) {
        body->setActiveMode(RovivBallActiveModeLocal);
        body->setDobRefFrame(&frame_);
    }
}

// Reboot to Operating is the one transition that starts the object; any other change of mode ends
// in Reboot and clears what belonged to the operating period. The root prepares its own members
// first, then tells the components, the log, the calculator and the content provider in that
// order.
void PoxRovivRoot::setRunMode(RunMode mode)
{
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating && runMode_ == RunModeReboot) {
        runMode_ = RunModeOperating;
        compass_ = environment_ ? static_cast<PixRovivCompass*>(environment_->variable(RovivCompassEnvName)) : nullptr;
        isComputing_ = marked_ = false;
        lastInstability_ = 0;
        repeats_ = 0;
        if (!integrator_) {
            if (!ownIntegrator_)
                ownIntegrator_ = NewMathRungeKuttaIntegrator();
            integrator_ = ownIntegrator_;
        }
    } else {
        // An integrator set from outside and the substep count last for one operating period.
        // After this they are back to none and 1, and must be set again before the next start if
        // the defaults do not suit.
        runMode_ = RunModeReboot;
        if (integrator_ && integrator_ != ownIntegrator_)
            integrator_->unlockMe();
        integrator_ = nullptr;
        if (ownIntegrator_) {
            ownIntegrator_->deleteMe();
            ownIntegrator_ = nullptr;
        }
        substeps_ = 1;
        presentation_ = PresentationCache{};
        if (registerInSpace_ && presenceNode_ && directory_)
            directory_->removePresence(presenceNode_);
        presenceNode_ = nullptr;
        interactingCount_ = 0;
        fallbackValid_ = false;
        // Records received for the last operating period are not applied in the next.
        globalInitialized_ = globalReceived_ = false;
        localInitialized_ = localReceived_ = false;
        allComponentsInitialized_ = false;
    }
    for (int i = 0; i < componentCount_; ++i)
        components_[i]->setComponentRunMode(runMode_);
    log_->setRunMode(runMode_);
    vsn_->subthob()->setRunMode(runMode_);
    // The provider forgets its environment and doid when it leaves Operating.
    if (runMode_ == RunModeOperating) {
        cvp_->setEnvironment(environment_);
        cvp_->setDoid(doid_);
    }
    cvp_->setRunMode(runMode_);
    if (runMode_ != RunModeOperating)
        return;
    // initializeAt called during Reboot just noted the step. It is repeated here so that the
    // root's first state gets into the log.
    if (allComponentsInitialized_) {
        initializeAt(localStep_);
    } else if (localReceived_) {
        // A record from before the window is applied at the current step.
        if (!inWindow(localStep_))
            localStep_ = clockStep();
        applyLocal();
    }
}

bool PoxRovivRoot::addVsnPeer(PixRovivVsnPeer* peer)
{
    // The whole table is searched before a slot is taken, because removals leave gaps and a listed
    // peer may stand behind a free one.
    for (PixRovivVsnPeer* p : peers_)
        if (p == peer)
            return true;
    for (PixRovivVsnPeer*& p : peers_) {
        if (!p) {
            p = peer;
            if (runMode_ == RunModeOperating)
                vsn_->refreshVsn();
            return true;
        }
    }
    ZLOG(sLog, 4, u"%s: peer table full (%d), peer refused\n", name_, RovivRootMaxPeers);
    return false;
}

void PoxRovivRoot::removeVsnPeer(PixRovivVsnPeer* peer)
{
    for (PixRovivVsnPeer*& p : peers_)
        if (p == peer)
            p = nullptr;
    if (runMode_ == RunModeOperating)
        vsn_->refreshVsn();
}

bool PoxRovivRoot::addVsnPeerSource(PixRovivPeerSource* source)
{
    for (PixRovivPeerSource*& s : peerSources_) {
        if (!s) {
            s = source;
            if (runMode_ == RunModeOperating)
                vsn_->refreshVsn();
            return true;
        }
    }
    ZLOG(sLog, 4, u"%s: peer source table full (%d), source refused\n", name_, RovivRootMaxPeerSources);
    return false;
}

// The root's own peers come first, and each source then gets the room that is left. With max 12
// and 3 own peers, the first source writes from out + 3 and may add 9. Peers beyond max are left
// out without a message.
u32 PoxRovivRoot::vsnPeers(PixRovivVsnPeer** out, u32 max)
{
    u32 n = 0;
    for (PixRovivVsnPeer* p : peers_)
        if (p && n < max)
            out[n++] = p;
    for (PixRovivPeerSource* s : peerSources_)
        if (s && n < max)
            n += static_cast<u32>(s->peers(out + n, static_cast<int>(max - n)));
    return n;
}

s64 PoxRovivRoot::clockStep() { return clock_ ? clock_->currentStepNumber : 0; }
s32 PoxRovivRoot::windowLow() { return clock_ ? clock_->stateWindowLow : 0; }
s32 PoxRovivRoot::windowHigh() { return clock_ ? clock_->stateWindowHigh : 0; }

void PoxRovivRoot::setDobRefFrameOrigin(const Triple& origin, s32 layer)
{
    ZLOG(sLog, 4, u"%s: dobRefFrame origin is now (%f,%f,%f) (layer %d)\n", name_, origin.x(), origin.y(), origin.z(),
         layer);
    // Marking the frame as changed makes the next marshalling on the source of truth toggle the
    // parity and send a global record. A layer of -1 keeps the present layer.
    frame_.setFromPos(origin);
    if (layer != -1)
        layer_ = layer;
    frameChanged_ = true;
}

void PoxRovivRoot::setDobRefFrameLayer(s32 layer)
{
    ZLOG(sLog, 4, u"%s: dobRefFrame layer is now %d (was %d)\n", name_, layer, layer_);
    layer_ = layer;
    frameChanged_ = true;
}

void PoxRovivRoot::clearDobRefFrame()
{
    frame_ = DobRefFrame();
    frameChanged_ = true;
}

void PoxRovivRoot::ensureRootStateAt(s64 step)
{
    if (!stateMan_->cachedStateAt(userIndex_, step))
        stateMan_->stateAt("RovivRoot", userIndex_, step);
}

void PoxRovivRoot::recordValues(s64 step, u32 values[4])
{
    // Zeroed first, so a step that is not in the log reads as no carrier and mode 0. The carrier
    // is split with its low half first, and setCarrierRecord joins it in the same order.
    std::memset(values, 0, 16);
    if (auto* s = static_cast<RovivRootState*>(stateMan_->stateAtIfPresent(userIndex_, step))) {
        values[0] = static_cast<u32>(s->carrier);
        values[1] = static_cast<u32>(s->carrier >> 32);
        values[2] = s->placementMode;
    }
}

void PoxRovivRoot::setCarrierRecord(s64 step, const u32 values[4])
{
    if (auto* s = static_cast<RovivRootState*>(stateMan_->stateAtIfPresent(userIndex_, step))) {
        s->carrier = values[0] | (static_cast<u64>(values[1]) << 32);
        s->placementMode = values[2];
    }
}

// Keeps a recent position for severe repairs when no centroid can be found. A valid one is renewed
// at multiples of 128, and then just when the last instability is more than 128 steps back: at
// step 1280, an instability at 1152 blocks the renewal and one at 1151 does not. While it is
// invalid, every call tries again.
void PoxRovivRoot::refreshFallback(s64 t)
{
    if (fallbackValid_ && (t % 128 != 0 || lastInstability_ >= t - 128))
        return;
    Triple p;
    if (placement_ && placement_->activeAt(t)) {
        placement_->positionAt(&p, t);
        fallback_ = p;
        fallbackValid_ = true;
    } else {
        fallbackValid_ = false;
    }
}

// The previous state is not used: the carrier source is asked afresh for the step, and without one
// the object is free.
void PoxRovivRoot::stepState(s64 step, const void*, void* state)
{
    auto* own = static_cast<RovivRootState*>(state);
    makeOwnState(step, own);
    if (ShownIn(own))
        refreshFallback(step);
}

void PoxRovivRoot::makeOwnState(s64 step, RovivRootState* own)
{
    *own = RovivRootState{};
    if (carrierSource_)
        own->carrier = carrierSource_->carrierState(step, &own->placementMode);
}

const RovivRootState* PoxRovivRoot::ownStateAt(s64 step)
{
    return static_cast<const RovivRootState*>(stateMan_->stateAt("RovivRoot", userIndex_, step));
}

void PoxRovivRoot::initState(s64 step, void* state)
{
    if (ShownIn(static_cast<const RovivRootState*>(state)))
        refreshFallback(step);
}

// A state already in the log is left alone; otherwise a free one without a carrier is written.
// initStep_ is also the earliest step that instability recovery may go back to.
void PoxRovivRoot::initializeAt(s64 step)
{
    allComponentsInitialized_ = true;
    localStep_ = step;
    initStep_ = step;
    if (runMode_ == RunModeOperating && !stateMan_->stateAtIfPresent(userIndex_, step)) {
        const RovivRootState s;
        stateMan_->setUserState(userIndex_, step, &s, sizeof s);
    }
}

bool PoxRovivRoot::inWindow(s64 step) const
{
    if (!clock_)
        return false;
    // The window's bounds are offsets from the clock's step, and both ends count as inside. With
    // offsets of -40 and 10 at clock step 1000, steps 960 to 1010 are in the window.
    const s64 now = clock_->currentStepNumber;
    return step >= now + clock_->stateWindowLow && step <= now + clock_->stateWindowHigh;
}

int PoxRovivRoot::step()
{
    if (runMode_ != RunModeOperating || !clock_)
        return 1;
    const s64 now = clock_->currentStepNumber;
    const s64 oldest = now + clock_->stateWindowLow;
    // Once every 16 steps, spread over the objects by their doids.
    if ((oldest & 0xf) == static_cast<s64>(doid_ & 0xf))
        vsn_->refreshVsn();
    // Computing comes first because placing and sending both read the log.
    log_->ensureComputedTo(diraType_ == 1 ? now : oldest + 2);
    if (registerInSpace_)
        place();
    if (diraType_ != 1)
        return 1;

    // Sending: the newest logged step, at most 16 steps back to the last one considered.
    s64 candidate = stateMan_->findLoggedStepNear(now + clock_->stateWindowHigh);
    // When the nearest logged step lies past the window's end, the clock's own step is computed
    // and considered instead.
    if (candidate > now + clock_->stateWindowHigh) {
        log_->ensureComputedTo(now);
        candidate = now;
    }
    if (lastConsidered_ < oldest - 1)
        lastConsidered_ = oldest - 1;
    // Counts the steps not yet considered: with candidate 1005 and last 1002, the loop looks at
    // 1005, 1004 and 1003. lastConsidered_ moves on before the checks, so after a gap of more than
    // 20 nothing is sent this time and the next call counts from the new candidate.
    s64 n = candidate - lastConsidered_;
    lastConsidered_ = candidate;
    if (n <= 0 || n > 20)
        return 1;
    if (n > 16)
        n = 16;
    for (s64 t = candidate; t > candidate - n; --t) {
        if (!stateMan_->stateAtIfPresent(userIndex_, t) || (frameChanged_ && t != candidate))
            continue;
        // Steps before the last noted interaction are held back, and the count carries over
        // between calls. After five held steps the next one is sent even so, which keeps a long
        // interaction from silencing the object.
        if (t >= lastInteraction_ || holdBack_ >= 5) {
            sendAt(t);
            holdBack_ = 0;
            lastInteraction_ = 0;
            break;
        }
        ++holdBack_;
    }
    return 1;
}

bool PoxRovivRoot::shownAt(s64 step)
{
    // Computed when the log does not hold it yet: an object whose parts are not stepped on this
    // world step is still shown at its presentation step.
    return ShownIn(ownStateAt(step));
}

// The result is cached for one clock step, so repeated calls within that step agree. Whether the
// object is shown there is left open until visiblePresentationStep or viewStep asks.
s64 PoxRovivRoot::presentationStep()
{
    const s64 now = clockStep();
    if (presentation_.valid && presentation_.clockStep == now)
        return presentation_.step;
    // The newest logged step is held, so reading it computes nothing.
    const s64 newest = stateMan_->findLoggedStepNear(now + windowHigh());
    Triple at;
    s64 step;
    // The calculator gets a position just when its level is 3 and the newest logged step is in the
    // window, shown, and has a placement position. The window test stands before shownAt, which
    // may compute a state.
    if (vsn_->currentVsnLevel() != 3 || !inWindow(newest) || !shownAt(newest) || !placement_ ||
        placement_->posVelAt(newest, &at, nullptr) != 0)
        step = vsn_->smoothedStep();
    else
        step = vsn_->smoothedStep(at);
    presentation_ = PresentationCache{true, now, step, Shown::Unknown};
    return step;
}

s64 PoxRovivRoot::visiblePresentationStep()
{
    const s64 p = presentationStep();
    if (presentation_.shown == Shown::Unknown)
        presentation_.shown = shownAt(p) ? Shown::Yes : Shown::No;
    return presentation_.shown == Shown::Yes ? p : 0;
}

s64 PoxRovivRoot::viewStep()
{
    const s64 p = presentationStep();
    if (presentation_.shown == Shown::Unknown) {
        const void* own = stateMan_->stateAtIfPresent(userIndex_, p);
        if (own == nullptr) {
            // Not computed there yet: the state as stepState would make it, from the carrier.
            RovivRootState made;
            // The state is made in a local variable and the answer is not cached, so the log stays
            // untouched and a later visiblePresentationStep still decides from the computed state.
            makeOwnState(p, &made);
            return ShownIn(&made) ? p : 0;
        }
        presentation_.shown = ShownIn(static_cast<const RovivRootState*>(own)) ? Shown::Yes : Shown::No;
    }
    return presentation_.shown == Shown::Yes ? p : 0;
}

void PoxRovivRoot::place()
{
    if (!directory_ || !presence_)
        return;
    const s64 visible = visiblePresentationStep();
    if (visible != 0) {
        Triple at;
        // If the body has no position at that step, the directory entry stays as it was.
        if (!placement_ || placement_->posVelAt(visible, &at, nullptr) != 0)
            return;
        if (!presenceNode_)
            presenceNode_ = directory_->addPresence(presence_);
        directory_->updatePresence(presenceNode_, at, presenceRadius_);
        return;
    }
    // Not shown at the presentation step: without a carrier the object leaves the directory.
    if (presenceNode_) {
        directory_->removePresence(presenceNode_);
        presenceNode_ = nullptr;
    }
}

PixRovivCollTester* PoxRovivRoot::findNearbyObject(s64 step, int skip)
{
    if (!directory_ || !placement_)
        return nullptr;
    Triple at;
    placement_->positionAt(&at, step);
    PixWobPresenceIterator* it = directory_->presencesInSphere(at, gatherMargin_);
    if (!it)
        return nullptr;
    PixRovivCollTester* found = nullptr;
    while (PiWobPresence* p = it->nextPresence()) {
        if (p->presenceDoid() == doid_)
            continue;
        auto* t = static_cast<PixRovivCollTester*>(p->presenceQueryInterface(InterfaceStringId<PixRovivCollTester>(), 0));
        if (!t || !RovivCollisionClassesCollide(collisionClass_, t->collisionClass()))
            continue;
        // Just the testers that passed the doid, interface and class checks use up the skip count,
        // so skip 2 returns the third match.
        if (skip-- > 0)
            continue;
        found = t;
        break;
    }
    it->releaseIterator();
    return found;
}

void PoxRovivRoot::printState(const void*)
{
    ZLOG(sLog, 5, u"     bummer, I don't yet print out my state\n");
}

// Adds no bytes of its own to the log's buffer. Its work is to fill sending_ as a side effect,
// which sendAt completes with the bytes of the whole log entry. The order matters: recentering may
// change the frame, the frame change toggles the parity, and the parity and local position are
// then taken from the result.
int PoxRovivRoot::marshalState(s64 step, const void* state, u8*, u32, u32* length)
{
    const auto* own = static_cast<const RovivRootState*>(state);
    sending_ = RovivDasp{};
    sending_.code = 2;
    // The low 12 bits travel, so step 5000 is sent as 904. receiveRovivLocal widens it again.
    sending_.local.step = static_cast<u32>(step & 0xfff);
    sending_.local.posMode = own->placementMode;
    if (own->placementMode == 1 && carrierSource_) {
        const Triple at = carrierSource_->carrierPosition(step);
        if (frame_.needsRecentering(at))
            setDobRefFrameOrigin(at, -1);
    }
    if (own->placementMode == 2)
        sending_.local.carriedAndOut = own->carrier;
    else if (own->placementMode == 3)
        sending_.local.carriedAndHidden = own->carrier;
    lastCarrier_ = own->carrier;
    lastCarrierMode_ = own->placementMode;
    // The parity flips between 0 and 1 with a new global record, and local records carry the same
    // value. A receiver can thus tell whether a local position belongs to the frame it holds.
    if (frameChanged_ && diraType_ == 1) {
        global_.origin = frame_.getDobGlobalPos();
        global_.layer = layer_;
        globalInitialized_ = globalReceived_ = true;
        parity_ ^= 1;
        global_.parity = parity_;
    }
    sending_.local.globalParity = parity_;
    if (own->placementMode == 1 && carrierSource_) {
        const Triple local = frame_.toLocal(carrierSource_->carrierPosition(step));
        sending_.local.hidden.localPos = RovivLocalPos{local.x(), local.y(), local.z()};
    }
    *length = 0;
    return 0;
}

void PoxRovivRoot::sendAt(s64 step)
{
    if (suppress1_ || suppress2_)
        return;
    u32 length = 0;
    u8 bytes[255];
    // marshalAt reaches marshalState, which fills sending_, so the byte count and bytes can be put
    // in only after it returns. On failure nothing is sent.
    if (log_->marshalAt(step, bytes, sizeof bytes, &length) != 0)
        return;
    sending_.local.rovivState.count = length;
    std::memcpy(sending_.local.rovivState.bytes, bytes, length);
    if (frameChanged_ && diraType_ == 1) {
        frameChanged_ = false;
        ZLOG(sLog, 5, u"%s: Parity toggled, at step %lld\n", name_, static_cast<long long>(step));
        // The global record goes out first, since the local record already carries the new parity
        // and would not match the receiver's old frame.
        sink()->sendGlobalRecord(global_);
    }
    sink()->sendLocalRecord(sending_);
    localInitialized_ = true;
}

void PoxRovivRoot::receiveGlobalDasp(const RovivGlobalRecord& record)
{
    ZLOG(sLog, 5, u"%s: received globalDasp (localStep=%lld)\n", name_, static_cast<long long>(localStep_));
    frameChanged_ = false;
    globalInitialized_ = true;
    global_ = record;
    globalReceived_ = true;
    // A local record that came before its global one may have been refused for its parity, so it
    // is tried again now.
    if (diraType_ == 1 || (localReceived_ && inWindow(localStep_)))
        applyLocal();
}

void PoxRovivRoot::receiveRovivLocal(const RovivDasp& record)
{
    // The 12-bit step widened to the step nearest the clock's.
    const s64 now = clockStep();
    // Example: at clock step 8190 a field of 3 first gives 4099, which is 4091 behind, so 4096 is
    // added and the result is 8195. In the other direction, a field of 4090 at step 8200 gives
    // 12282 and is brought down to 8186.
    s64 widened = (now & ~s64{0xfff}) | (record.local.step & 0xfff);
    if (widened - now > 0x800)
        widened -= 0x1000;
    else if (now - widened > 0x800)
        widened += 0x1000;
    local_ = record;
    localStep_ = widened;
    localReceived_ = true;
    localInitialized_ = true;
    ZLOG(sLog, 5, u"%s: received rovivLocal at %lld,  mode %d, now %lld\n", name_, static_cast<long long>(widened),
         static_cast<int>(record.local.posMode), static_cast<long long>(now));
    if (runMode_ == RunModeOperating)
        applyLocal();
}

void PoxRovivRoot::applyLocal()
{
    if (runMode_ != RunModeOperating || !localReceived_)
        return;
    const u32 mode = local_.local.posMode;
    const bool carried = mode == 2 || mode == 3;
    // A carried object takes its place from its carrier and needs no frame. For the other modes a
    // mismatch leaves the record stored, and receiveGlobalDasp retries it when the next global
    // record arrives.
    if (!carried && !(globalReceived_ && global_.parity == local_.local.globalParity)) {
        ZLOG(sLog, 4, u"%s: Parity mismatch, at step %lld\n", name_, static_cast<long long>(localStep_));
        return;
    }
    // The frame is updated before the hidden position is converted, because that position is
    // relative to the new origin.
    if (globalReceived_) {
        frame_.setDobGlobalPos(global_.origin);
        layer_ = global_.layer;
    }
    if (!carried && !frame_.isValid())
        return;
    const u64 carrier = mode == 2 ? local_.local.carriedAndOut : mode == 3 ? local_.local.carriedAndHidden : 0;
    lastCarrier_ = carrier;
    lastCarrierMode_ = mode;
    if (mode == 1) {
        const RovivLocalPos& h = local_.local.hidden.localPos;
        hiddenPosition_ = frame_.toGlobal(Triple(h.localX, h.localY, h.localZ));
    }
    const u32 values[4] = {static_cast<u32>(carrier), static_cast<u32>(carrier >> 32), mode, 0};
    u32 used = 0;
    const u32 length = local_.local.rovivState.count;
    const int r = log_->demarshalAt(localStep_, local_.local.rovivState.bytes, length, values, &used);
    if (r != 0 || used != length)
        ZLOG(sLog, 4, u"%s: cannot demarshal position update (localStep_=%lld, r=%d, lu=%d, length=%d)!\n", name_,
             static_cast<long long>(localStep_), r, static_cast<int>(used), static_cast<int>(length));
}

bool PoxRovivRoot::readyToGoOperating()
{
    // A carried object's record needs no global record; any other needs the matching one.
    const u32 mode = local_.local.posMode;
    const bool carried = localInitialized_ && (mode == 2 || mode == 3);
    const bool matched =
        carried || (globalInitialized_ && localInitialized_ && global_.parity == local_.local.globalParity);
    // During Reboot applyLocal returns early and frame_ has not taken the received origin yet, so
    // the origin's validity is tested on a temporary frame.
    DobRefFrame received;
    if (globalInitialized_)
        received.setDobGlobalPos(global_.origin);
    if (matched && (carried || frame_.isValid() || received.isValid())) {
        ZLOG(sLog, 5, u"%s: Reported ready to go op, parity matched, at step %lld\n", name_,
             static_cast<long long>(localStep_));
        return true;
    }
    if (matched)
        ZLOG(sLog, 4, u"%s: Parities matched, but position not valid.\n", name_);
    // An object initialized on the spot through initializeAt can operate without received records.
    if (allComponentsInitialized_)
        return true;
    ZLOG(sLog, 5,
         u"%s: not readyToGoOperating: allComponentsInitialized_ = %d, globalInitialized_ = %d, localInitialized_ = %d, parities = %d,%d\n",
         name_, allComponentsInitialized_ ? 1 : 0, globalInitialized_ ? 1 : 0, localInitialized_ ? 1 : 0,
         static_cast<int>(global_.parity), static_cast<int>(local_.local.globalParity));
    return false;
}

u32 PoxRovivRoot::sendEvent(RovivComponentEvent* event)
{
    u32 r = 0;
    for (int i = 0; i < componentCount_; ++i)
        r = components_[i]->handleComponentEvent(event);
    return r;
}

// The step asked for just makes sure that the root's state exists; the list is the one from the
// last collection, whatever its step. out needs room for RovivRootMaxInteracting entries.
int PoxRovivRoot::interactingAt(s64 step, PixRovivCollTester** out)
{
    ensureRootStateAt(step);
    if (!clock_)
        return 0;
    const s64 now = clock_->currentStepNumber;
    if (interactingStep_ < now + clock_->stateWindowLow || interactingStep_ > now + clock_->stateWindowHigh)
        return 0;
    for (int i = 0; i < interactingCount_; ++i)
        out[i] = interacting_[i];
    return interactingCount_;
}

// Computes step p + 1 from the state at p. Colliders are sought around the position at p, within
// one step's travel plus the margin: a speed of 6 moves 0.2 in a step, so a margin of 1 gives a
// radius of 1.2. Without a placement body the search is centred on the origin with the margin
// alone.
void PoxRovivRoot::computeStep(s64 p)
{
    checked_ = false;
    isComputing_ = true;
    computing_ = p + 1;
    if (collectInteracting_)
        interactingStep_ = p;
    Triple position(0, 0, 0), velocity(0, 0, 0);
    if (placement_)
        placement_->posVelAt(p, &position, &velocity);
    Triple motion = velocity;
    motion.scale(1.0 / 30.0);
    RovivColliderBuffer<RovivRootMaxColliders> gathered;
    PixRovivCollTester* class3[RovivRootMaxInteracting];
    if (collectInteracting_) {
        gathered.lists.class3 = class3;
        gathered.lists.class3Capacity = RovivRootMaxInteracting;
    }
    RovivGatherColliders(directory_, doid_, collisionClass_, position, motion.length() + gatherMargin_,
                         &gathered.lists);
    if (collectInteracting_) {
        interactingCount_ = gathered.lists.class3Count;
        // The gathered list lives on the stack, so its pointers are copied into the member for
        // interactingAt to read later.
        for (int i = 0; i < interactingCount_; ++i)
            interacting_[i] = class3[i];
    }
    collide(computing_, gathered.colliders, gathered.lists.colliderCount);
    if (positionSource_)
        positionSource_->stepHook(p + 1);
    // checkInstability also integrates. If the collision or the hook has already led to it,
    // checked_ keeps the step from being integrated twice.
    if (!checked_)
        checkInstability(p);
}

// Integrates the step, then acts if markInstability was called since the last check. A first
// answer is to restore the components to an earlier logged step; repeated trouble is handed to the
// position source as a repair.
void PoxRovivRoot::checkInstability(s64 p)
{
    const s64 s = p + 1;
    checked_ = true;
    integrate(s, integrator_, substeps_);
    isComputing_ = false;
    if (!marked_)
        return;
    marked_ = false;

    ZLOG(sLog, 4, u"%s: instability detected at time %lld\n", name_, static_cast<long long>(s));
    // Goes back about eight steps, to a state from before the trouble built up, but not before
    // initStep_. With p = 100 that is a step near 92, or 95 if the object was initialized at 95.
    s64 snapshot = stateMan_->findLoggedStepNear(p - 8);
    if (snapshot < initStep_)
        snapshot = initStep_;
    bool centroid = false;
    Triple centroidPosition(0, 0, 0), centroidVelocity(0, 0, 0);
    if (snapshot != 0 && snapshot < s && snapshot >= initStep_) {
        RovivComponentEvent c;
        c.kind = RovivComponentEvent::Centroid;
        c.step = snapshot;
        sendEvent(&c);
        // The event brings back sums weighted by mass, so dividing by the mass gives the centroid:
        // masses 1 at x = 0 and 3 at x = 4 give 12 / 4 = 3. The limit keeps a massless object from
        // being divided by zero.
        if (c.mass >= 1e-12) {
            centroid = true;
            centroidPosition = c.massPosition;
            centroidPosition.scale(1.0 / c.mass);
            centroidVelocity = c.massVelocity;
            centroidVelocity.scale(1.0 / c.mass);
        }
    }
    if (!centroid)
        ZLOG(sLog, 4, u"%s: could not calculate centroid; reverting to snapshot.\n", name_);
    const s64 apart = static_cast<s32>(static_cast<u32>(s - lastInstability_));
    // Instabilities at most 39 steps apart count as one series. At steps 100, 120, 150 and 180 the
    // count runs 1, 2, 3, 4, and the fourth is severe.
    repeats_ = (apart > 39 || apart < -39) ? 1 : repeats_ + 1;
    lastInstability_ = s;
    // A repair needs a position, so without a centroid or a valid fallback even a long series is
    // answered by restoring.
    if (repeats_ < 4 || (!centroid && !fallbackValid_)) {
        ZLOG(sLog, 4, u"%s: restoring object to time %lld velocity (%f,%f,%f)\n", name_,
             static_cast<long long>(snapshot), centroidVelocity.x(), centroidVelocity.y(), centroidVelocity.z());
        RovivComponentEvent r;
        r.kind = RovivComponentEvent::Restore;
        r.step = s;
        r.stepOffset = p - snapshot;
        r.restoreVelocity = centroidVelocity;
        sendEvent(&r);
        RovivComponentEvent round;
        round.kind = RovivComponentEvent::Round;
        // Rounding is a second pass, so every component has handled the restore before the first
        // one rounds.
        round.step = s;
        sendEvent(&round);
        return;
    }
    ZLOG(sLog, 4, u"%s: instability is severe (t=%d); notifying object to repair.\n", name_,
         static_cast<int>(s & 0xffff));
    // The series starts over after a repair, so three more restores may come before the next one.
    repeats_ = 0;
    if (positionSource_) {
        const Triple& at = centroid ? centroidPosition : fallback_;
        ZLOG(sLog, 4, u"Repairing to pos (%f,%f,%f) and vel (%f,%f,%f)\n", at.x(), at.y(), at.z(), centroidVelocity.x(),
             centroidVelocity.y(), centroidVelocity.z());
        positionSource_->repair(s, at, centroidVelocity);
    }
}
