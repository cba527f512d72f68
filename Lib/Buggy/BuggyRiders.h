// The buggy's riders: its four seats, each around a seat helper that runs the replicated rider
// states, and the driver control that reads the local driver's keys. It answers what the seats and
// the driver control ask of the buggy, gives the physics the driver's controls and seat state, and
// sends and takes the seat helpers' records as the buggy's own (codes 129, 130, 132 and 133).
// The driver control's keys travel in the buggy's own pilot input tunnel, whose pilot is the
// driver seat's rider on its host.
#pragma once

#include "Buggy/BuggyForceFeedback.h"
#include "Buggy/BuggySeat.h"
#include "Buggy/BuggyUi.h"

#include "Roviv/PixRovivPilotDoidSource.h"
#include "Roviv/PixRovivPilotHostAddrSource.h"

#include <memory>

class Buggy;
class PixSubthob;
class PoxRovivRoot;
class PiTbufSink;
class PixWobUiEventManager;
struct BuggyDeve;
struct BuggyDanim;
struct BuggyGetOff;

// The full step nearest `near` whose low 12 bits are `low`.
s64 BuggyWidenStep(u32 low, s64 near);

// The record codes of the seat helpers, by seat.
constexpr u32 BuggySeatRecordCodes[BuggySeatCount] = {129, 130, 132, 133};
// The updates and broadcasts of the driver's input tunnel.
constexpr u32 BuggyTunnelRecordCode = 6;

class BuggyRiders final : public PixBuggySeatOwner,
                          public PixBuggyUiOwner,
                          public PixBuggyControls,
                          public PixDswobPresenceLookup
{
public:
    explicit BuggyRiders(Buggy* buggy);
    ~BuggyRiders();
    BuggyRiders(const BuggyRiders&) = delete;
    BuggyRiders& operator=(const BuggyRiders&) = delete;

    // The seat helpers are made once the world clock is known.
    void makeSeats(WobClock* clock);
    bool seatsMade() const { return helpers_[0] != nullptr; }
    void setDiraType(u32 type);
    void setOperating(bool operating);
    // Where riders are found by doid.
    void setPresences(PixDswobPresenceLookup* presences) { presences_ = presences; }
    // Where the seat helpers' events go (to the source of truth) and their decisions (to every copy).
    void setRecordSinks(PiTbufSink* events, PiTbufSink* broadcasts)
    {
        events_ = events;
        broadcasts_ = broadcasts;
    }
    // The pilot input tunnel the driver's keys travel in: makes the driver control. The riders
    // make their own at construction; a test may give another (null: no driver control).
    void setInputTunnel(PoxSuiTunnel* tunnel);
    PoxSuiTunnel* inputTunnel() { return tunnel_; }
    // The own tunnel as a part of the buggy while it is the driver control's (null otherwise):
    // the buggy gives it its environment, doid and dira type.
    PixSubthob* inputTunnelPart();
    // With the physics operating: the driver control's controls and the tunnel's rows join the
    // physics log (once, for the buggy's life); the own tunnel takes the driver seat's rider and
    // host as its pilot, starts (its state cleared at the step) and joins the root's peers.
    void startInputTunnel(PoxRovivRoot* root, s64 step);
    // The tunnel leaves the root's peers; it keeps its place in the log for the next start.
    void stopInputTunnel(PoxRovivRoot* root);
    // A placement: fresh (all zero) controls in the log at the step.
    void resetControlsAt(s64 step);
    // One part step of the own tunnel: its pilot's blocks go out.
    void stepInputTunnel();
    // The local user's UI events, taken while the local user drives.
    void setUiEvents(PixWobUiEventManager* events) { uiEvents_ = events; }
    // The local user's force-feedback device: its effects are made while the local user drives.
    void setForceFeedbackDevice(PiForceFeedbackManager* device) { feedbackDevice_ = device; }
    BuggyForceFeedback& forceFeedback() { return feedback_; }
    // The seat helpers step to the world's step.
    void stepHelpers(s64 now);
    // At the buggy's current step (the step it is shown at; nothing while that is 0) the seats
    // step, then the local driver's keys are polled.
    void stepSeats();
    // A seat helper's record taken by the buggy; false when the code is not a seat's.
    // The seats' records, and the input tunnel's (code 6), which go to the tunnel's receiving face.
    bool takeDeve(u64 sender, const BuggyDeve& record);
    bool takeDanim(const BuggyDanim& record);
    // The source of truth passes a get-off request on to every copy as a decision.
    void passOnGetOff(const BuggyGetOff& request, s64 step);
    // A decided get-off: the seat's rider is let go at the step.
    void releaseAt(int seat, s64 step);
    // An event of the buggy's own for the source of truth.
    void sendEvent(const BuggyDeve& record);

    // Each seat reads its settings from the buggy's script.
    void readScriptSettings(PixScriptEngine* engine)
    {
        for (auto& seat : seats_)
            seat->readScriptSettings(engine);
    }
    BuggySeat& seat(int index) { return *seats_[index]; }
    DswobSeatHelper* seatHelper(int index) { return helpers_[index].get(); }
    BuggyUi* driverControl() { return ui_.get(); }
    // Whether any seat, the driver's or a passenger's, has a rider or a seat state at the step.
    bool anySeatInUseAt(s64 step);

    // PixBuggyControls
    BuggyUiDasp controlsAt(s64 step) override { return ui_ ? ui_->controlsAt(step) : BuggyUiDasp{}; }
    u32 driverSeatStateAt(s64 step) override;
    void invalidatedFrom(s64 step) override
    {
        if (ui_)
            ui_->invalidatedFrom(step);
    }

    // PixBuggySeatOwner
    u64 doid() override;
    s64 currentStep() override;
    bool ready() override;
    bool boardingClosed() override;
    bool sourceOfTruth() override;
    bool carriedAt(s64 step) override;
    double speedAt(s64 step) override;
    bool checksOrientation() override { return false; }
    bool upsideDownAt(s64) override { return false; }
    bool jointsLoaded() override { return true; }
    bool jointUsable(int) override { return true; }
    u64 riderAt(int seat, s64 step) override;
    u64 localAvatar() override { return localAvatar_; }
    void showLocalMessage(const char* text) override;
    double clockNow() override;
    PixDataWarehouseFactSender* factSender() override;
    void seatLog(const char* text) override;
    bool seatPose(int seat, s64 step, Triple* position, FastOri* orientation) override;
    void riderStateChanged(int seat, PiWobRider* rider, u8 state) override;

    // PixBuggyUiOwner
    const BuggyDaspUi& uiValues() override;
    u32 resetStep() override;
    bool heldAt(s64 step) override;
    u32 driverStateAt(s64 step) override { return driverSeatStateAt(step); }
    bool driverHasControlAt(s64) override { return true; }
    double driverGoalHeadingAt(s64) override { return 0.0; }
    int localSeatAt(s64 step) override;
    void letOff(int seat) override;
    void throwOff(int seat, s64 step) override;
    void cycleCameraView(int, bool) override {}
    void playSound(u32) override {}
    void requestDriverControl() override {}

    // PixDswobPresenceLookup
    PiWobPresence* findPresence(u64 doid) override
    {
        return presences_ != nullptr ? presences_->findPresence(doid) : nullptr;
    }
    // The seat machines watch their riders where the lookup finds them.
    PixDoidDiraMap* presenceDoidMap() override
    {
        return presences_ != nullptr ? presences_->presenceDoidMap() : nullptr;
    }

    struct Records final : PixDswobStateMachineSender
    {
        void sendDeve(const u8* bytes, u32 length) override;
        void sendDanim(const u8* bytes, u32 length) override;
        BuggyRiders* riders = nullptr;
        int seat = 0;
    };

    Buggy* buggy_;
    std::unique_ptr<BuggySeat> seats_[BuggySeatCount];
    std::unique_ptr<DswobSeatHelper> helpers_[BuggySeatCount];
    Records records_[BuggySeatCount];
    // The driver seat's rider is the tunnel's pilot, on the host its avatar names.
    struct DriverPilot final : PixRovivPilotDoidSource, PixRovivPilotHostAddrSource
    {
        u64 pilotDoid(s64 step) override;
        u64 pilotHostAddr(s64 step) override;
        DswobSeatHelper* seat = nullptr;
    };

    PoxSuiTunnel* ownTunnel_;
    DriverPilot driverPilot_;
    BuggyControlsLog controlsLog_;
    PixRovivStateMan* log_ = nullptr;
    u32 controlsPart_ = RovivStateManNoUser;
    bool tunnelSourced_ = false;
    bool tunnelPeer_ = false;
    std::unique_ptr<BuggyUi> ui_;
    PoxSuiTunnel* tunnel_ = nullptr;
    PixDswobPresenceLookup* presences_ = nullptr;
    PiTbufSink* events_ = nullptr;
    PiTbufSink* broadcasts_ = nullptr;
    PixWobUiEventManager* uiEvents_ = nullptr;
    PiForceFeedbackManager* feedbackDevice_ = nullptr;
    BuggyForceFeedback feedback_;
    bool localDriver_ = false;
    u64 localAvatar_ = 0;
    bool engaged_ = false;
    u32 diraType_ = 0;
};
