/*
 * Joins the buggy to its four seats, their replicated state machines and the local driver's
 * controls. Incoming records are routed by code to a seat helper or the input tunnel; outgoing
 * ones are wrapped in the buggy's own record and handed to the event or broadcast sink. Seats
 * exist from construction, but their helpers wait for makeSeats, so much of the code tolerates
 * null helpers. The driver control depends on the tunnel and, once startInputTunnel has run, on
 * the physics log. riderStateChanged decides when the local user's keys and force feedback are
 * attached.
 */
#include "Buggy/BuggyRiders.h"

#include "Buggy/Buggy.h"
#include "Env/EnvAccessors.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"
#include "HostApi/PixWobUiSource.h"
#include "Dira/PoxSubthobMan.h"
#include "LogApi/Log.h"
#include "Roviv/RovivRoot.h"
#include "Sui/PixSuiTunnelDupSink.h"
#include "Sui/PoxSuiTunnel.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/TimeClock.h"
#include "Zamta/InterfaceStringId.h"

namespace {

LogFacilityHandle sLog(u"Buggy");

// The avatar that this client pilots.
constexpr int LocalPilotMode = 2;

PiWobAvatar* AvatarOf(PiWobRider* rider)
{
    PiWobPresence* presence = rider != nullptr ? rider->riderPresence() : nullptr;
    return presence != nullptr
               ? static_cast<PiWobAvatar*>(presence->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), -1))
               : nullptr;
}

// Takes over the buffer in every case: a sink that returns true has accepted it, while a missing
// or refusing sink leaves it to be deleted here. Callers must not touch the buffer afterwards.
void Hand(PiTbufSink* sink, PoTbuf* buffer)
{
    if (buffer == nullptr)
        return;
    if (sink == nullptr || !sink->doTbuf(buffer))
        buffer->deleteMe(TBUF_HERE);
}

}  // namespace

s64 BuggyWidenStep(u32 low, s64 near)
{
    // The first guess borrows the high bits of near, which can be a whole 0x1000 off around a
    // wrap. With near 0x1FF0 and low 0x005 the guess is 0x1005, which lies 0xFEB behind, so it
    // moves up to 0x2005.
    s64 step = (near & ~static_cast<s64>(0xFFF)) | static_cast<s64>(low & 0xFFF);
    if (step - near > 0x800)
        step -= 0x1000;
    else if (near - step > 0x800)
        step += 0x1000;
    return step;
}

BuggyRiders::BuggyRiders(Buggy* buggy) : buggy_(buggy), ownTunnel_(NewSuiTunnel())
{
    for (int i = 0; i < BuggySeatCount; ++i) {
        seats_[i] = std::make_unique<BuggySeat>(this, i);
        // Each record sender keeps a pointer back to this object and its seat number, so that a
        // state machine's bytes go out under the right code.
        records_[i].riders = this;
        records_[i].seat = i;
    }
    setInputTunnel(ownTunnel_);
}

BuggyRiders::~BuggyRiders()
{
    // The order matters: the controls are disengaged while they still exist, the log then drops
    // its pointer to them, and the tunnel they were built on is released last. The own tunnel is
    // released even if another one was set in its place.
    setOperating(false);
    controlsLog_.setDriverControl(nullptr);
    ui_.reset();
    ownTunnel_->subthob()->releaseSubthob();
}

void BuggyRiders::makeSeats(WobClock* clock)
{
    if (seatsMade() || clock == nullptr)
        return;
    for (int i = 0; i < BuggySeatCount; ++i) {
        helpers_[i] = std::make_unique<DswobSeatHelper>(seats_[i].get(), clock, this);
        helpers_[i]->setCodeBase(BuggySeatRecordCodes[i]);
        // The type may have been set before the helpers existed, so the stored one is applied
        // here; setDiraType reaches just the helpers already made.
        helpers_[i]->setDiraType(diraType_);
        helpers_[i]->action().stateMachine().setSender(&records_[i]);
        seats_[i]->setSeatHelper(helpers_[i].get());
    }
    // Until this is set, the tunnel's pilot doid and host address both read as 0.
    driverPilot_.seat = helpers_[0].get();
}

void BuggyRiders::setDiraType(u32 type)
{
    diraType_ = type;
    for (auto& h : helpers_)
        if (h)
            h->setDiraType(type);
}

void BuggyRiders::setOperating(bool operating)
{
    // Turning off detaches the keys and the feedback at once, without waiting for a rider state
    // change. Turning on attaches neither; that happens in riderStateChanged when the local driver
    // is seated.
    if (!operating && engaged_ && ui_) {
        ui_->uiHelper().disengage();
        engaged_ = false;
    }
    if (!operating && localDriver_) {
        feedback_.release();
        localDriver_ = false;
    }
    for (auto& h : helpers_)
        if (h)
            h->setOperating(operating);
}

void BuggyRiders::setInputTunnel(PoxSuiTunnel* tunnel)
{
    tunnel_ = tunnel;
    // The log must let go of the old driver control first, because the assignment to ui_ below
    // destroys it.
    controlsLog_.setDriverControl(nullptr);
    ui_ = tunnel != nullptr ? std::make_unique<BuggyUi>(this, tunnel) : nullptr;
    controlsLog_.setDriverControl(ui_.get());
    // A new control has not been engaged with any event manager, whatever the old one was.
    engaged_ = false;
    if (!ui_)
        return;
    ui_->uiHelper().startOperating();
    // If the log was joined earlier, the new control takes over the same part of it instead of
    // joining again.
    if (log_ != nullptr)
        ui_->setStateManager(log_, controlsPart_);
}

PixSubthob* BuggyRiders::inputTunnelPart()
{
    // A tunnel given from outside yields null, so startInputTunnel and stepInputTunnel leave its
    // running to whoever gave it.
    return tunnel_ == ownTunnel_ ? ownTunnel_->subthob() : nullptr;
}

void BuggyRiders::startInputTunnel(PoxRovivRoot* root, s64 step)
{
    if (root == nullptr)
        return;
    // A log user cannot be taken back: the controls and the tunnel join the log once, and the
    // tunnel stays operating.
    if (log_ == nullptr) {
        log_ = root->stateMan();
        controlsPart_ = controlsLog_.join(log_);
        if (ui_)
            ui_->setStateManager(log_, controlsPart_);
    }
    PixSubthob* part = inputTunnelPart();
    if (part == nullptr)
        return;
    // The pilot sources are set a single time, since driverPilot_ lives as long as this object and
    // follows the seat by itself.
    if (!tunnelSourced_) {
        tunnel_->setRovivPilotHostAddrSource(&driverPilot_);
        tunnel_->setRovivPilotDoidSource(&driverPilot_);
        tunnelSourced_ = true;
    }
    // The tunnel's state is cleared on each start, before the part may go operating, so that a
    // restart does not carry on from the previous run.
    tunnel_->resetTunnelState(static_cast<u64>(step));
    if (part->runMode() != RunModeOperating && part->readyToGoOperating())
        part->setRunMode(RunModeOperating);
    // The result is kept as the flag, so a failed add is tried again at the next start and a
    // successful one is not repeated.
    if (!tunnelPeer_)
        tunnelPeer_ = root->addVsnPeer(tunnel_->vsnPeer());
}

void BuggyRiders::stopInputTunnel(PoxRovivRoot* root)
{
    // The own tunnel is named here and not tunnel_, because it is the one startInputTunnel adds
    // and tunnel_ may have been replaced since.
    if (tunnelPeer_ && root != nullptr)
        root->removeVsnPeer(ownTunnel_->vsnPeer());
    tunnelPeer_ = false;
}

void BuggyRiders::resetControlsAt(s64 step)
{
    // Before startInputTunnel has joined the log there is no row to write, so the call does
    // nothing.
    if (log_ == nullptr || controlsPart_ == RovivStateManNoUser)
        return;
    const BuggyControlsEntry fresh{};
    log_->setUserState(controlsPart_, step, &fresh, sizeof fresh);
}

void BuggyRiders::stepInputTunnel()
{
    if (PixSubthob* part = inputTunnelPart())
        part->step();
}

u64 BuggyRiders::DriverPilot::pilotDoid(s64 step)
{
    return seat != nullptr ? seat->riderDoidSource()->riderDoidAtStep(step) : 0;
}

u64 BuggyRiders::DriverPilot::pilotHostAddr(s64 step)
{
    return seat != nullptr ? seat->pilotHostAddrSource()->pilotHostAddr(step) : 0;
}

void BuggyRiders::stepHelpers(s64 now)
{
    // Testing the first helper is enough, as makeSeats fills all four in one go.
    if (!seatsMade())
        return;
    for (auto& h : helpers_) {
        h->action().stateMachine().stepState(now, nullptr, nullptr);
        h->step(now);
    }
}

void BuggyRiders::stepSeats()
{
    if (!seatsMade() || currentStep() == 0)
        return;
    // Every seat gets the whole set, so that it can take the other seats into account while
    // stepping.
    BuggySeat* const seats[BuggySeatCount] = {seats_[0].get(), seats_[1].get(), seats_[2].get(), seats_[3].get()};
    for (auto& s : seats_)
        s->step(seats);
    if (ui_)
        ui_->pollKeys();
}

// The result tells whether the code belongs to the riders, not whether the record was delivered: a
// tunnel record without a receiving face, or a seat record before makeSeats, is dropped and still
// gives true.
bool BuggyRiders::takeDeve(u64 sender, const BuggyDeve& record)
{
    if (record.code == BuggyTunnelRecordCode) {
        if (PixSuiTunnelDupSink* in = tunnel_ != nullptr ? tunnel_->dupSink() : nullptr) {
            SuiTunnelDeve deve{};
            deve.type = record.suiTunnel.type;
            deve.raw.raw = record.suiTunnel.raw.raw;
            in->receiveDeve(sender, deve);
        }
        return true;
    }
    // The order must match BuggySeatRecordCodes, as one index serves both: code 132 is at index 2
    // and so takes seatHelper3 to the third seat.
    const DswobStateMachineDeve* const parts[BuggySeatCount] = {&record.seatHelper, &record.seatHelper2,
                                                                &record.seatHelper3, &record.seatHelper4};
    for (int i = 0; i < BuggySeatCount; ++i)
        if (record.code == BuggySeatRecordCodes[i]) {
            if (helpers_[i])
                helpers_[i]->receiveDeve(sender, *parts[i]);
            return true;
        }
    return false;
}

// Routes by code just as takeDeve does, with the same meaning of the result, but carries no sender
// and also copies the tunnel's timing statistics.
bool BuggyRiders::takeDanim(const BuggyDanim& record)
{
    if (record.code == BuggyTunnelRecordCode) {
        if (PixSuiTunnelDupSink* in = tunnel_ != nullptr ? tunnel_->dupSink() : nullptr) {
            SuiTunnelDanim danim{};
            danim.type = record.suiTunnel.type;
            danim.raw.raw = record.suiTunnel.raw.raw;
            danim.stats.timeInterval = record.suiTunnel.stats.timeInterval;
            danim.stats.blocksReceivedOnTime = record.suiTunnel.stats.blocksReceivedOnTime;
            danim.stats.blocksReceivedLate = record.suiTunnel.stats.blocksReceivedLate;
            danim.stats.blocksReceivedEarly = record.suiTunnel.stats.blocksReceivedEarly;
            in->receiveDanim(danim);
        }
        return true;
    }
    const DswobStateMachineDanim* const parts[BuggySeatCount] = {&record.seatHelper, &record.seatHelper2,
                                                                 &record.seatHelper3, &record.seatHelper4};
    for (int i = 0; i < BuggySeatCount; ++i)
        if (record.code == BuggySeatRecordCodes[i]) {
            if (helpers_[i])
                helpers_[i]->receiveDanim(*parts[i]);
            return true;
        }
    return false;
}

void BuggyRiders::Records::sendDeve(const u8* bytes, u32 length)
{
    BuggyDeve r{};
    r.code = BuggySeatRecordCodes[seat];
    DswobStateMachineDeve* const parts[BuggySeatCount] = {&r.seatHelper, &r.seatHelper2, &r.seatHelper3,
                                                          &r.seatHelper4};
    unsigned used = 0;
    // The first byte is skipped and the rest decoded into this seat's member. The length test
    // comes first because length - 1 would wrap to a huge unsigned value for an empty input. Bytes
    // that do not decode are dropped without sending.
    if (length < 1 || DswobStateMachineDeveDemarshal(bytes + 1, length - 1, parts[seat], &used) != Ok)
        return;
    Hand(riders->events_, BuggyDeveMarshal(r));
}

void BuggyRiders::sendEvent(const BuggyDeve& record)
{
    Hand(events_, BuggyDeveMarshal(record));
}

void BuggyRiders::Records::sendDanim(const u8* bytes, u32 length)
{
    BuggyDanim r{};
    r.code = BuggySeatRecordCodes[seat];
    DswobStateMachineDanim* const parts[BuggySeatCount] = {&r.seatHelper, &r.seatHelper2, &r.seatHelper3,
                                                           &r.seatHelper4};
    unsigned used = 0;
    if (length < 1 || DswobStateMachineDanimDemarshal(bytes + 1, length - 1, parts[seat], &used) != Ok)
        return;
    // Decisions go to the broadcast sink, whereas sendDeve uses the event sink.
    Hand(riders->broadcasts_, BuggyDanimMarshal(r));
}

u32 BuggyRiders::driverSeatStateAt(s64 step)
{
    // Approaching the seat is not yet riding it.
    const u8 state = seats_[0]->riderStateAt(step);
    return state >= BuggyRiderGettingIn ? state : 0;
}

u64 BuggyRiders::doid()
{
    return buggy_->doid();
}

s64 BuggyRiders::currentStep()
{
    return buggy_->viewStep();
}

bool BuggyRiders::ready()
{
    return buggy_->runMode() == BuggyOperating;
}

bool BuggyRiders::sourceOfTruth()
{
    // The type starts at 0, so this is false until setDiraType has given 1.
    return diraType_ == 1;
}

bool BuggyRiders::carriedAt(s64)
{
    // Nothing carries the buggy yet.
    return false;
}

double BuggyRiders::speedAt(s64 step)
{
    return buggy_->physics().forwardSpeedAt(step);
}

bool BuggyRiders::anySeatInUseAt(s64 step)
{
    // A state below BuggyRiderGettingIn counts as use here, although driverSeatStateAt reports it
    // as 0.
    for (int i = 0; i < BuggySeatCount; ++i)
        if (seats_[i]->riderAt(step) != 0 || seats_[i]->riderStateAt(step) != 0)
            return true;
    return false;
}

u64 BuggyRiders::riderAt(int seat, s64 step)
{
    return seat >= 0 && seat < BuggySeatCount ? seats_[seat]->riderAt(step) : 0;
}

void BuggyRiders::showLocalMessage(const char* text)
{
    ZLOG(sLog, 3, u"%s\n", text);
}

double BuggyRiders::clockNow()
{
    return PlatformDefaultTimeClock()->time();
}

PixDataWarehouseFactSender* BuggyRiders::factSender()
{
    PixEnvironment* environment = buggy_->environment();
    return environment != nullptr ? GetDataWarehouseFactSender(environment) : nullptr;
}

void BuggyRiders::seatLog(const char* text)
{
    ZLOG(sLog, 3, u"%s\n", text);
}

bool BuggyRiders::boardingClosed()
{
    // Judged at the world's step, unlike currentStep, which gives the step the buggy is shown at.
    return buggy_->boardingClosedAt(buggy_->worldStep());
}

bool BuggyRiders::seatPose(int, s64 step, Triple* position, FastOri* orientation)
{
    // On false, position and orientation are left as the caller had them.
    if (!ready())
        return false;
    const BuggyPose pose = buggy_->physics().poseAt(step);
    *position = pose.presence;
    *orientation = FastOri::identity();
    return true;
}

void BuggyRiders::riderStateChanged(int seat, PiWobRider* rider, u8 state)
{
    PiWobAvatar* avatar = AvatarOf(rider);
    const bool local = avatar != nullptr && avatar->pilotMode() == LocalPilotMode;
    // Remembered for any seat, passenger seats included, and not cleared on getting out.
    // localSeatAt therefore compares it with the riders at the step instead of trusting it alone.
    if (local && state >= BuggyRiderGettingIn && state <= BuggyRiderSeated)
        localAvatar_ = rider->riderDoid();
    if (seat != 0)
        return;
    // The local driver's keys are read and its force feedback made while seated.
    const bool driving = local && state == BuggyRiderSeated;
    // Both branches act on a change alone, so repeated seated states do not set up the feedback
    // twice. localDriver_ is updated after them because they need its old value.
    if (driving && !localDriver_ && feedbackDevice_ != nullptr)
        feedback_.driverGotIn(feedbackDevice_);
    else if (!driving && localDriver_)
        feedback_.release();
    localDriver_ = driving;
    if (ui_ == nullptr)
        return;
    // The keys come from the manager the host gives, else from the driving avatar's own.
    PixWobUiEventManager* events = uiEvents_;
    if (events == nullptr && driving && rider != nullptr && rider->riderPresence() != nullptr)
        events = static_cast<PixWobUiEventManager*>(
            rider->riderPresence()->presenceQueryInterface(InterfaceStringId<PixWobUiEventManager>(), -1));
    // Kept apart from localDriver_, since the driver can be seated while no event manager is
    // found; a later call with one then still engages the keys.
    if (driving && events != nullptr && !engaged_) {
        ui_->uiHelper().engage(events);
        engaged_ = true;
    } else if (!driving && engaged_) {
        ui_->uiHelper().disengage();
        engaged_ = false;
    }
}

const BuggyDaspUi& BuggyRiders::uiValues()
{
    return buggy_->tuning().ui;
}

u32 BuggyRiders::resetStep()
{
    return buggy_->tuning().physProps.resetStep;
}

bool BuggyRiders::heldAt(s64 step)
{
    return buggy_->holdWindowAt(step);
}

int BuggyRiders::localSeatAt(s64 step)
{
    // Without this test a doid of 0, meaning no local avatar yet, would match an empty seat.
    if (localAvatar_ == 0)
        return -1;
    for (int i = 0; i < BuggySeatCount; ++i)
        if (seats_[i]->riderAt(step) == localAvatar_)
            return i;
    return -1;
}

void BuggyRiders::letOff(int seat)
{
    DswobSeatHelper* helper = seat >= 0 && seat < BuggySeatCount ? helpers_[seat].get() : nullptr;
    const s64 s = currentStep();
    PiWobRider* rider = helper != nullptr ? helper->riderAt(s) : nullptr;
    // The stop is requested for the step after the current one, and needs the rider's presence, so
    // an empty seat or a missing helper does nothing.
    if (rider != nullptr)
        helper->action().requestStop(s + 1, rider->riderPresence());
}

// Sends the request as an event and changes no seat itself; the rider is let go through releaseAt
// once the get-off is decided.
void BuggyRiders::throwOff(int seat, s64 step)
{
    BuggyDeve r{};
    r.code = 16;
    r.getOff.seat = static_cast<u32>(seat);
    r.getOff.thrown = 1;
    r.getOff.thrownStep = static_cast<u32>(step);
    Hand(events_, BuggyDeveMarshal(r));
}

void BuggyRiders::passOnGetOff(const BuggyGetOff& request, s64 step)
{
    BuggyDanim r{};
    r.code = 32;
    r.getOff = request;
    // Just the low 12 bits travel, so 0x12345 is sent as 0x345. BuggyWidenStep can rebuild the
    // full step from a near step less than 0x800 away, for instance 0x12400.
    r.getOff.thrownStep = static_cast<u32>(step) & 0xFFF;
    Hand(broadcasts_, BuggyDanimMarshal(r));
}

void BuggyRiders::releaseAt(int seat, s64 step)
{
    // The null presence empties the seat at the step. The range test comes first because it guards
    // the array access that follows.
    if (seat >= 0 && seat < BuggySeatCount && helpers_[seat])
        helpers_[seat]->forceRiderFromPresence(step, nullptr);
}
