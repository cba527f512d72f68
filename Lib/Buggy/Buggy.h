// The buggy world object: a dira of the object host made by the "Buggy" factory. It keeps its
// state record in the member table, tunes its physics from the tuning members, becomes ready when
// every tuning member has arrived, steps its physics (idle buggies every 16 world steps, staggered
// by the doid), routes its event and broadcast records, and takes editable positions; its editor
// face reads, writes and resets its edprops and lists its editable children. Its riders
// (four seats and the driver control) give the physics the driver's controls unless other controls
// are set.
#pragma once

#include "Buggy/BuggyAntenna.h"
#include "Buggy/BuggyChassis.h"
#include "Buggy/BuggyCollisions.h"
#include "Buggy/BuggyContext.h"
#include "Buggy/BuggyDasp.h"
#include "Buggy/BuggyEffects.h"
#include "Buggy/BuggyInteractions.h"
#include "Buggy/BuggyPhysics.h"
#include "Buggy/BuggyPresentation.h"
#include "Buggy/BuggyRiders.h"
#include "Buggy/BuggySounds.h"
#include "Buggy/BuggyTuning.h"
#include "Dira/PiDira.h"
#include "Edprop/EdpropValue.h"
#include "Editor/PixEditableObject.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobHostFaces.h"
#include "Math/FastOri.h"
#include "Script/PixScriptEngine.h"
#include "Som/SomViewable.h"
#include "VersionedXmlService/VersionedXmlService.h"
#include "Viewer/PixViewer.h"

class PartsFramework;
class PixDiraAdmin;
class PiDiraFactory;
class PiTbufSink;
class PixRenderer;
class PixTaskRequest;
class PoxViewableHelper1;

constexpr const char16_t* BuggyTypeName = u"Buggy";
// The buggy's kind of speed gauge panel.
constexpr u32 BuggySpeedPanelKind = 5;
// Run modes of the buggy.
constexpr int BuggyFrozen = 1;
constexpr int BuggyOperating = 3;
// Steps after the last occupied one during which the buggy keeps stepping every world step.
constexpr s64 BuggyActiveAfterOccupied = 60;
// The record code under which the buggy's records carry its parts framework's items.
constexpr u32 BuggyPartsRecordCode = 134;
// The script the buggy runs while its script member names none.
constexpr const char16_t* BuggyDefaultScript = u"bg/buggy.zs";
// The parts framework's tuning levels the buggy follows (engine, chassis, nitro, wheels).
constexpr u32 BuggyPartsLevelCount = 4;

PiDiraFactory* NewBuggyFactory();

class Buggy final : public PiDira,
                    public PiDobDaspSink,
                    public PiDobDeveSink,
                    public PiDobDanimSink,
                    public PixBuggyControls,
                    public PixGameKitVehicleControls,
                    public PiWobPresence,
                    public PixWobClickable,
                    public PixVersionedXmlUser,
                    public PixBuggyInteractionsOwner,
                    public PixWobAutoRepossessable,
                    public PixScriptEngineUser
{
public:
    Buggy();
    ~Buggy();
    Buggy(const Buggy&) = delete;
    Buggy& operator=(const Buggy&) = delete;

    // Where the source of truth sends its changed members (the host record's state sink).
    void setStateSink(PiTbufSink* sink) { stateSink_ = sink; }
    // The physics scene the buggy's balls meet.
    void setPresenceDirectory(PixWobPresenceDirectory* directory) { physics_.setPresenceDirectory(directory); }
    // The driver's controls and seat states: the buggy's own riders unless set; none: an empty buggy.
    void setControls(PixBuggyControls* controls) { controls_ = controls; }
    // The seats and the driver control.
    BuggyRiders& riders() { return riders_; }
    // The parts framework of the buggy's exchangeable parts, owned by the buggy (null: none); its
    // part operations answer the PiPartsFramework query while the physProps member's useParts is
    // set. The buggy makes it when useParts comes on or when its first record arrives (code 134),
    // hands it every record of that code, steps it with its other parts and releases it with itself.
    void setPartsFramework(PartsFramework* framework);
    PartsFramework* partsFramework() const { return partsFramework_; }
    bool partsInUse() const { return cache_.physProps.useParts != 0; }
    PixEnvironment* environment() { return environment_; }
    // The script's tables have been read: the members of the tables found (BuggyTuningTable bits)
    // are set from them.
    void scriptTuned(const BuggyTuning& tuning, u32 tables = ~0u);
    // Whether the buggy's script has run in its domain's script engine, and that engine (null
    // until the script is asked for).
    bool scriptRan() const { return scriptRan_; }
    PixScriptEngine* scriptEngine() const { return scriptEngine_; }
    // The script asset the buggy asked for (null while none).
    StringId scriptName() const { return scriptName_; }
    // The chassis model and its skeleton: loaded from the res member (bg/m001bg.model when none)
    // through the environment's model factory at the start of operation and when the member
    // names another model, released when operation ends. Once the skeleton is built its joints are
    // looked up and the parts framework is handed the model and the skeleton.
    BuggyChassis& chassis() { return chassis_; }
    // Draws the frame at the current step: the chassis model placed by the chassis ball and
    // frame, posed with its wheel joints at the wheel balls, then, while parts are in use, the
    // framework's parts on the joints. Nothing without a current step or a bound chassis.
    void drawFrame(PixRenderer* renderer, double distance);
    // The viewable helper made at the start of operation where the environment has a viewer (11
    // subviewables, 0 and 10 enabled) and released when operation ends; null otherwise. The
    // viewer calls the buggy's viewable face, which draws the frame with the helper's renderer at
    // the viewer's distance.
    PoxViewableHelper1* viewableHelper() const { return viewableHelper_; }
    // The spin angle of a wheel (front left, front right, rear left, rear right; degrees), grown
    // once a step by the wheel's displacement along its back axis.
    double wheelSpin(u32 wheel) const { return wheel < 4 ? motion_.wheelSpin[wheel] : 0.0; }
    // The chassis joints' pose of a frame at the step with the pose P there: each wheel at its
    // ball, spun, the front wheels steered by the driver's heading, rolled by its suspension (not
    // while the buggy has a parts framework); the running engine's shake; the steering wheel turned
    // three times the front wheels' steering; the hood and the doors opened by a hard jolt.
    BuggyChassisPose chassisPose(s64 step, const BuggyPose& pose);
    // A value in 0..1 for the doors' chance (the system's random numbers unless set).
    void setRandom(std::function<double()> random) { random_ = std::move(random); }
    // The exhaust smoke and nitro flames, made with the viewable (null without one); each drawn
    // frame sets them from the pose.
    BuggyEffects* effects() const { return effects_.get(); }
    BuggyAntenna* antenna() const { return antenna_.get(); }
    // The sounds, made with the viewable where the environment has a sound manager (null
    // otherwise); each drawn frame sets them and the local driver's force feedback from the pose.
    BuggySounds* sounds() const { return sounds_.get(); }
    // The editable position: posMode 0 or 1 placed, 3 carried and hidden (2 taken as 3); false for
    // any other posMode.
    bool setEdpropPosOrDel(const EdpropPosOrDel& position);
    // The position record as the editor reads it: carried and hidden with the carrier's doid as
    // given, else placed (posMode as given) at the presence's position.
    EdpropPosOrDel edpropPosOrDel();
    // The editor's face: the 77 edprops over the state record, the children and their resets.
    PixEditableObject* editable() { return &editable_; }
    // Raised whenever the chassis model is loaded or becomes ready (its editable children change).
    u32 edpropChanges() const { return edpropChanges_; }

    BuggyPhysics& physics() { return physics_; }
    BuggyDaspCache& state() { return cache_; }
    const BuggyTuning& tuning() const { return tuning_; }
    // World steps on which the parts were stepped.
    u64 partSteps() const { return partSteps_; }
    // Updates the member table asked of the host.
    int updateRequests() const { return updateRequests_; }
    // Whether the buggy counts as in use at the step (occupied now or within the last 60 steps).
    bool activeAt(s64 step);
    s64 worldStep();
    // The step the buggy is shown at, as its physics already knows it (0 while not operating or
    // not shown): its seats, its driver control and the in-use test go by it. Computes nothing, so
    // an idle buggy still computes its physics on one world step in 16.
    s64 viewStep();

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
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool readyToGoOperating() override;
    int step() override;
    Name name() override;

    // The record sinks.
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override;
    bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override;
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override;

    // What the member table reports: the tuning members retune the physics once set up.
    void tuningMemberChanged();

    // PixGameKitVehicleControls: the hold window brakes the wheels fully and zeroes the driver's
    // inputs (start <= step < end); a placement is applied when its step is within the clock's
    // state window.
    void setVehicleTuning(u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32, u32) override {}
    void setVehicleParkingBrakeRange(u64 fromStep, u64 untilStep) override;
    void setVehicleStepRange(u64 fromStep, u64 untilStep) override;
    u64 vehicleDriver(u64 step) override;
    u64 vehicleOwner(u64 step) override;
    StringId getVehicleClassIndex() override;
    u64 lastVehicleTeleportStep() override { return teleported_; }
    void resetVehicleTeleportWatch() override { teleported_ = 0; }
    void setVehiclePosOri(u64 step, const Triple& position, const FastOri& orientation) override;
    // Whether nobody may get on at the step.
    bool holdWindowAt(s64 step) const
    {
        return step >= static_cast<s64>(holdFrom_) && step < static_cast<s64>(holdUntil_);
    }
    bool boardingClosedAt(s64 step) const
    {
        return step >= static_cast<s64>(noBoardingFrom_) && step < static_cast<s64>(noBoardingUntil_);
    }

    // PiWobPresence: the physics root places it in the world's directory while the buggy is shown.
    // Its position at a step is the mean of the wheels, its radius half the chassis length and its
    // orientation the chassis frame's.
    void* presenceQueryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    u64 presenceDoid() override { return doid_; }
    // The physics root's view step; 0 while there is none.
    u64 presenceCurrentStep() override;
    u64 presenceStep() override { return presenceCurrentStep(); }
    int presencePositionAt(u64 step, Triple* position, double* radius) override;
    int presenceOrientationAt(u64 step, FastOri* orientation) override;
    Triple presencePosition() override;
    // PixWobClickable: the segment meets or lies in the presence's sphere at the current step.
    bool clickTest(const Triple& a, const Triple& b, Triple* point) override;

    // PixWobAutoRepossessable: in use while occupied and for 59 steps after (at the presence's
    // step); the idle time is the skill reward "Zaruv idle return to inventory (minutes)" at 1800
    // steps a minute; postponed (true, with the buggy's name) while it has no presence step or
    // while it stands in an activity zone that lets its owner manipulate.
    bool inUse() override { return activeAt(viewStep()); }
    void retrieveParameters(int* rewardNumber, int* multiplier) override;
    bool postpone(s64* delaySteps, StringId* objectName) override;
    bool flag() override { return false; }
    void setFlag(int) override {}
    // Each rider is told that the owner took the buggy back.
    void repossessedNotice() override;

    // PixVersionedXmlUser: "onRepossession" for the buggy tells the riders, then answers the
    // request as done.
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand* command,
                        VersionedXmlOpenRequest* request, u64 doid, PoxHttpQuery* query) override;

    // PixBuggyInteractionsOwner
    DswobSeatHelper* interactionSeat(int seat) override
    {
        return seat >= 0 && seat < BuggySeatCount ? riders_.seatHelper(seat) : nullptr;
    }
    u64 interactionRiderAt(int seat, s64 step) override { return riders_.riderAt(seat, step); }
    s64 interactionStep() override { return worldStep(); }
    bool locked() override { return cache_.physProps.isLocked != 0; }
    bool doesUnlock() override { return cache_.ui.doesUnlock != 0; }
    bool inOwnerZone() override { return ownerZone_; }
    u64 ownerDoid() override { return cache_.dStatic.ownerDoid; }
    u64 productId() override { return cache_.dStatic.productId; }
    void requestLock(bool lock) override;
    PixEnvironment* interactionEnvironment() override { return environment_; }
    PartsFramework* interactionParts() override { return partsFramework_; }
    // Whether the buggy stands in an activity zone of its owner's: found every 32 world steps
    // (staggered by the doid) where the world has zones, else kept as set.
    void setInOwnerZone(bool on) { ownerZone_ = on; }
    const Triple& zoneCheckPosition() const { return zoneCheckPosition_; }

    // PixBuggyControls, as the physics reads them
    BuggyUiDasp controlsAt(s64 step) override;
    u32 driverSeatStateAt(s64 step) override;
    bool heldAt(s64 step) override;
    bool carriedAt(s64 step) override;
    void invalidatedFrom(s64 step) override
    {
        if (controls_ != nullptr)
            controls_->invalidatedFrom(step);
    }

    // PixScriptEngineUser: the buggy's script has run (again, after a reload) or failed.
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

private:
    void resetFields();
    // The script member changed: the running request is dropped and the named script asked for.
    void scriptMemberChanged();
    void dropScriptRequest();
    // The seats' settings and the tuning tables are read from the script that ran.
    void readScript();
    // The framework is handed the engine and told the script has run, while parts are in use.
    void tellFrameworkScript();
    // The source of truth follows the framework's tuning levels into the tuned tables.
    void applyPartsLevels();
    // Loads the model the res member names unless it is loaded; a new model is bound again.
    void loadChassis();
    void releaseChassis();
    // Once the skeleton is built: the joints are looked up and the framework handed the chassis.
    void bindChassis();
    void handChassisToFramework();
    void makeViewable();
    void releaseViewable();
    // The viewer's frame: the helper's sphere at the presence, then the drawing.
    void prepareView();
    void renderView();
    // Once a step: the chassis velocity and the wheel positions and velocities of the pose with
    // their changes since the last update (zero on the first), and the wheels' spin.
    void updateMotion(s64 step, const BuggyPose& pose);
    // A drawn frame's exhaust smoke and flames at the posed exhaust joints.
    void frameEffects(s64 step, const BuggyPose& pose, const FastOri& orientation);
    // A drawn frame's sounds and force feedback.
    void frameSounds(s64 step, const BuggyPose& pose);
    // The antenna hanging from its joint at the chassis ball, in the frame the renderer is in.
    void frameAntenna(PixRenderer* renderer, const BuggyPose& pose, const FastOri& orientation);
    // The local driver's speed gauge: the buggy's panel shows the gas pedal's level.
    void frameGauge(s64 step);
    void checkOwnerZone(s64 step);
    // Whether an activity zone at the position lets the owner manipulate; false without zones.
    bool ownersZoneAt(const Triple& position);
    void registerRepossession();
    void unregisterRepossession();
    void applyPlacement();
    void setUp();
    void applyTuning();
    // The tuning with the tuning members that are present.
    BuggyTuning memberTuning() const;
    bool tuningPresent() const;
    // The parts framework, made and configured when missing.
    PartsFramework* makePartsFramework();
    void usePartsChanged();
    void ownerChanged();

    PixEnvironment* environment_ = nullptr;
    // The object context; its sinks and presence lookup serve unless the host gives others.
    BuggyContext context_;
    PiTbufSink* stateSink_ = context_.states();
    PixBuggyControls* controls_ = nullptr;
    int runMode_ = BuggyFrozen;
    u32 diraType_ = 0;
    u64 doid_ = 0;
    BuggyDaspCache cache_{};
    BuggyTuning tuning_;
    BuggyPhysics physics_;
    BuggyCollisions collisions_{this, &physics_, this};
    BuggyRiders riders_{this};
    PartsFramework* partsFramework_ = nullptr;
    PixScriptEngine* scriptEngine_ = nullptr;
    PixTaskRequest* scriptRequest_ = nullptr;
    StringId scriptName_;
    bool scriptRan_ = false;
    double partsLevels_[BuggyPartsLevelCount] = {1.0, 1.0, 1.0, 1.0};
    bool setUp_ = false;
    // The gauge was switched on for the present local driver.
    bool gaugeOn_ = false;
    u64 partSteps_ = 0;
    s64 lastOccupied_ = 0;
    bool occupiedKnown_ = false;
    int updateRequests_ = 0;
    u64 holdFrom_ = 0;
    u64 holdUntil_ = 0;
    u64 noBoardingFrom_ = 0;
    u64 noBoardingUntil_ = 0;
    bool placementPending_ = false;
    s64 placementStep_ = 0;
    Triple placementPosition_{0, 0, 0};
    FastOri placementOri_{0, 0, 0, 1};
    u64 teleported_ = 0;
    bool ownerZone_ = false;
    Triple zoneCheckPosition_{0, 0, 6000000.0};
    BuggyInteractions interactions_{this};
    BuggyChassis chassis_;
    PoxViewableHelper1* viewableHelper_ = nullptr;
    std::unique_ptr<BuggySounds> sounds_;
    std::unique_ptr<BuggyEffects> effects_;
    // Made with the one-time set-up; none once the script hides it.
    std::unique_ptr<BuggyAntenna> antenna_;
    struct Motion
    {
        s64 step = 0;
        bool first = true;
        Triple chassisVelocity{0, 0, 0};
        Triple chassisChange{0, 0, 0};
        Triple wheelPosition[4]{};
        Triple wheelMoved[4]{};
        Triple wheelVelocity[4]{};
        Triple wheelChange[4]{};
        double wheelSpin[4] = {};  // degrees
    } motion_;
    BuggyLids lids_;
    std::function<double()> random_;

    class Viewable final : public PixViewable
    {
    public:
        explicit Viewable(Buggy* buggy) : buggy_(buggy) {}
        void* getInterface(const StringId& name, int index) override { return buggy_->getInterface(name, index); }
        void prerender(const Triple&) override { buggy_->prepareView(); }
        void render(u8*) override { buggy_->renderView(); }
        void onShownNotified() override {}

    private:
        Buggy* buggy_;
    };
    Viewable viewable_{this};
    PixVersionedXmlServiceMan* repossessionXml_ = nullptr;
    VersionedXmlCommand* repossessionCommand_ = nullptr;
    // The last editable position applied (posMode 0 until one is).
    EdpropPosOrDel placedAs_{};
    u32 edpropChanges_ = 0;

    class Editable final : public PixEditableObject
    {
    public:
        explicit Editable(Buggy* buggy) : buggy_(buggy) {}
        WChar* kindText(WChar* buffer) override;
        u64 doid() override { return buggy_->doid_; }
        void* getInterface(const StringId& name, int index) override { return buggy_->getInterface(name, index); }
        RunMode runMode() override { return static_cast<RunMode>(buggy_->runMode_); }
        const WChar* name() override { return BuggyTypeName; }
        u32 numEdprops() override;
        const EdpropTypeDesc* edpropTypeDescs() override;
        bool getEdpropValue(u32 index, EdpropValue* out) override;
        // Ok when stored or taken by the host record; UnusableValue for a value of another kind,
        // one its check refuses or one the host refuses; UnidentifiableEdprop past the table.
        EdpropSetResult setEdpropValue(u32 index, const EdpropValue& value) override;
        // 3 fixed children (the large records, the grab helper, the parts framework), then the
        // chassis model's.
        u32 numChildren() override;
        PixEditableObject* child(u32 index) override;
        const WChar* childDescription(u32 index) override;
        const WChar* childEditableName(u32 index) override;
        // Every edprop to its default with the placement given, then the children, then the grab
        // helper's icon "Icon/ico_buggy.png" where a grab helper answers the path.
        void resetToDefaults(EdpropPosOrDel* position) override;
        bool defaultEdpropValue(u32 index, EdpropValue* out) override;
        int editHint() override { return 1; }
        // The change counter, plus the chassis model's version shifted 16 bits while it exists.
        int objectWord() override;
        const WChar* category(u32 index) override;
        int categoryWord(u32 index) override;

    private:
        EdpropSetResult setOwn(u32 index, const EdpropValue& value);
        // The chassis model's editable object: the shared null object (the models have none).
        PixEditableObject* model();
        PixDiraAdmin* hostRecord();

        Buggy* buggy_;
    };
    Editable editable_{this};

    // The member table's owner face (its run mode reader differs from the dira's).
    class StateUser final : public BuggyDaspCacheUser
    {
    public:
        explicit StateUser(Buggy* buggy) : buggy_(buggy) {}
        void dStaticChanged() override { buggy_->ownerChanged(); }
        bool maySendDStatic() override { return true; }
        void globalChanged() override {}
        bool maySendGlobal() override { return true; }
        void localChanged() override {}
        bool maySendLocal() override { return true; }
        void retrieveChanged() override {}
        bool maySendRetrieve() override { return true; }
        void physPropsChanged() override
        {
            buggy_->tuningMemberChanged();
            buggy_->usePartsChanged();
        }
        bool maySendPhysProps() override { return true; }
        void frontWheelsChanged() override { buggy_->tuningMemberChanged(); }
        bool maySendFrontWheels() override { return true; }
        void rearWheelsChanged() override { buggy_->tuningMemberChanged(); }
        bool maySendRearWheels() override { return true; }
        void engineChanged() override { buggy_->tuningMemberChanged(); }
        bool maySendEngine() override { return true; }
        void resChanged() override
        {
            if (buggy_->runMode_ == BuggyOperating)
                buggy_->loadChassis();
        }
        bool maySendRes() override { return true; }
        void uiChanged() override {}
        bool maySendUi() override { return true; }
        void scriptChanged() override { buggy_->scriptMemberChanged(); }
        bool maySendScript() override { return true; }
        u32 runMode() override { return static_cast<u32>(buggy_->runMode_); }
        void updateHostEntry() override { ++buggy_->updateRequests_; }

    private:
        Buggy* buggy_;
    };
    StateUser stateUser_{this};
};
