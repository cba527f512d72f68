/*
 * Builds a networked paintgun that an avatar can pick up, aim, fire, reload and put away. One
 * class owns the helpers for carrying, aiming, ammunition, artwork and physics and gives them
 * small inner adapters that call back into it. step() drives the world side: it steps the helpers'
 * machines, looks in the shot log for a shot at the current step, launches a ball and moves the
 * balls in flight. Prerender and render calls draw the result and play frame sounds. Incoming
 * records are routed by code; shots and hit requests count on the source of truth, type 1.
 */
#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4Editable.h"

#include "Paintgun/Paintgun4AimHelper.h"
#include "Paintgun/Paintgun4BulletBall.h"
#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/Paintgun4Fire.h"
#include "Paintgun/Paintgun4Pilot.h"
#include "Paintgun/Paintgun4Reload.h"
#include "Paintgun/Paintgun4Texts.h"
#include "Paintgun/Paintgun4Replica.h"
#include "Paintgun/Paintgun4SobDeves.h"
#include "Paintgun/Paintgun4WeaponControls.h"
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/PaintgunAmmoHelperBullet.h"
#include "Paintgun/PixPaintgun4Holding.h"

#include "AppApi/PixClientAboutProductAssistant.h"
#include "Camera/PixCameraAdvisor.h"
#include "ContentVp/ContentVp1.h"
#include "ControlPanel/ControlPanelCounter.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PoxSubthobMan.h"
#include "Dob/DobFunctions.h"
#include "Dira/PixDiraAdmin.h"
#include "Dswob/DswobGrabHelper.h"
#include "Dswob/DswobGrabHelperStates.h"
#include "Fx/PiFxDustArc.h"
#include "Fid/Fid.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMenuApi/PixGuiManNotifierSource.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PixWobUiSource.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PixWobHostFaces.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Env/EnvAccessors.h"
#include "ForceFeedback/PiForceFeedback.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Material/PixMaterialFactory.h"
#include "Math/MathGeometry.h"
#include "Ren/PixMaterial.h"
#include "Ren/PixRenderer.h"
#include "Roviv/RovivDanimLog.h"
#include "Roviv/RovivVsnCalc2.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivStateManImpl.h"
#include "SkillsCommon/SkillsCommon.h"
#include "Skel/Skeleton.h"
#include "Som/SomViewable.h"
#include "SoundDriver/PixSoundManager3.h"
#include "AppApi/PixGuiManCursorPreferences.h"
#include "Swob/SwobToolUiHelper.h"
#include "SwobArt/SwobArtHelper.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TimeApi/WobClock.h"
#include "Ui/PiUiWindow.h"
#include "UnicodeApi/StdlibU.h"
#include "Viewer/PixViewer.h"
#include "Viewer/ViewableHelper1.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"Paintgun");

long long Ll(u64 v) { return static_cast<long long>(v); }

// Fills format with the key names to make a sample query string and registers the fact with it.
// The fourth name is optional: a null d selects the print with three names, so the number of %s in
// format must match the names given. For the shoot fact the sample reads
// ProjectileDoidKey=30100003&shooter=69101&distance=23.
RegisteredFactData* RegisterFact(u32 code, const WChar* name, const WChar* format, const WChar* a, const WChar* b,
                                 const WChar* c, const WChar* d = nullptr)
{
    const std::u16string sample =
        d != nullptr ? StaticBufPrintfU(format, a, b, c, d) : StaticBufPrintfU(format, a, b, c);
    return RegisterFactType(code, name, sample.c_str(), DataWarehouseFactOriginClient);
}

// Registered during static initialisation, before a gun is made, so fire() has the handle ready.
// The keys named here are the ones that fire() and sendShotFact() put into the query; a renamed
// key has to change in both places.
RegisteredFactData* const sShootFact = RegisterFact(10, u"Paintgun:shoot", u"%s=30100003&%s=69101&%s=23",
                                                    u"ProjectileDoidKey", u"shooter", u"distance");
RegisteredFactData* const sHitFact = RegisterFact(11, u"Paintgun:hit", u"%s=30100003&%s=69201&%s=69101&%s=23",
                                                  u"ProjectileDoidKey", u"ProjectileVictimDoidKey", u"shooter",
                                                  u"distance");
_dataDrivenSprintfHandle* const sNoFire =
    RegisterDataDrivenSprintfHandle(u"System Message: No fire while forcefield on.", u"");
_dataDrivenSprintfHandle* const sAimingHelp = RegisterDataDrivenSprintfHandle(
    u"System Message: After you click OK, move mouse to aim and click to fire. Hold the Ctrl key to see the "
    u"cursor. Click Cancel now to put the paintgun away.",
    u"");
// Registered at the first step of any paintgun.
RegisteredFactData* sUserDurationFact = nullptr;

// These codes tell apart the records of the helpers that share the gun's channels. The ammunition,
// grab and art codes are handed to the helpers in the constructor for what they send, and
// takeDasp(), takeDeve() and takeDanim() test the same numbers on arrival. Changing one breaks the
// exchange with hosts that still use the old number.
constexpr u32 kAmmoCode = 132;
constexpr u8 kGrabCode = 128;
constexpr u8 kArtCode = 131;
constexpr u32 kAimCode = 129;
// The body's records: its frame and its state at a step.
constexpr u32 kBodyFrameCode = 1;
constexpr u32 kBodyCorrectionCode = 2;
// Where the gun hangs from the hand until its model's skeleton says otherwise.
const Triple kDefaultGunAnchor{0, 0.1, -0.2};
// The grab helper's machine records travel under this arm of its own records.
constexpr u8 kGrabMachineArm = 128;
// The state machines' transition broadcast, and how far back a late one is replayed.
constexpr u32 kMachineTransitionArm = 32;
constexpr s64 kMachineReplaySteps = 64;

Triple TripleOf(const Paintgun4Vector& v) { return Triple(v.xPos, v.yPos, v.zPos); }

// The clock of a gun without an environment: step 0, nothing in flight.
class StoppedClock final : public WobClock
{
public:
    s64 stepNumberForPosition(const Triple&, double) override { return 0; }
};

// The gun goes through setters, a start, steps, a stop and release(). Stopping runs reset(), which
// clears the doid and the type, so a later period depends on the setters being called again. Step
// 0 is treated as having no step: firing, drawing the gun and looking up its carrier are skipped
// for it. The questions about who holds and aims go to holding_, which is the aim helper unless
// setHolding() names another; a null there brings the aim helper back.
class Paintgun4 final : public PoxPaintgun4,
                        public PiDira,
                        public PixRovivStateManRoot,
                        public Paintgun4PilotUser,
                        public Paintgun4SobDevesUser,
                        public Paintgun4ReplicaUser,
                        public Paintgun4BallHitsUser,
                        public PixSubthobUser,
                        public PixRovivSimpleObjectUser,
                        public PixDswobGrabHelperUser,
                        public PixPaintgun4AimHelperOwner,
                        public PixPaintgun4BulletBallUser,
                        public PixSwobArtReadyObserver,
                        public PixPaintgun4EditableOwner
{
public:
    // Members are initialised in the order of their declaration, not in the order written here.
    // The declarations must keep grab_ and body_ before aim_, art_ before gunSkeletonAsset_, and
    // controls_ before sobDeves_ and replica_, since monitors() is called on it. Of doid_ and
    // shots_ just the address is passed on, as these are initialised later.
    Paintgun4()
        : cvp_(NewContentVp1()), stateLog_(NewRovivStateManImpl()), grab_(NewDswobGrabHelper()),
          art_(NewSwobArtHelper()), body_(makeBody()),
          aim_(this, grab_, body_), controls_(this, &doid_), sobDeves_(this, &shots_, &controls_.monitors()),
          replica_(this, &shots_, &controls_.monitors()), balls_(this, &shots_)
    {
        FidInnerScope inside(this);
        art_->setContentVp1(cvp_);
        art_->setDaspCodeBase(kArtCode);
        art_->setArtName(u"Paintgun");
        art_->setReadyObserver(this);
        grab_->setUser(this);
        grab_->setUsesPossessorUpdater(true);
        grab_->setHelperCode(kGrabCode);
        grab_->setDropClearance(0.3);
        grab_->setCarriedText(u"In hand");
        // The grab helper sends by two paths. Its state records leave through grabDaspOut_ as they
        // are, while the records of its state machine go through grabMachineOut_, which inserts
        // the arm byte that takeDanim() looks for on the other side.
        grab_->setDaspSender(&grabDaspOut_);
        grab_->stateMachine().setSender(&grabMachineOut_);
        tool_.setUser(&toolUser_);
        // Engaging asks for Action Mode with the aiming help as its confirmation; this gun's own
        // copy of the text.
        {
            DataDrivenFormatter formatter(sAimingHelp);
            WChar text[256];
            formatter.format(text, 256);
            tool_.setCursorPreference(GuiManCursorModeAction, text, false);
        }
        body_->subthob()->setUser(this);
        // The default holder of the answers about aiming, so that holding_ is set before anything
        // can ask, and it stays until setHolding() replaces it.
        holding_ = &aim_;
        stateLog_->setName("Paintgun");
        stateLog_->setRoot(this);
        ammo_.setUser(&ammoUser_);
        ammo_.setDaspCodeBase(kAmmoCode);
        ammo_.setStateManager(stateLog_->stateMan());
        danimLog_.setSink(stateLog_->stateMan());
        // Gives a new gun the same doid, type, offsets and counters that a stopped one has. It
        // comes last because it writes to aim_, controls_, the cache and the shot table.
        reset();
    }
    ~Paintgun4()
    {
        // The stop has to come first, because it still calls the body, the grab helper, the art,
        // the state log and cvp_ that are released below. For a gun that is stopped already it
        // returns at once, so the skeleton is released separately; doing that twice does no harm,
        // as the pointer is null after the first time.
        setRunMode(1);
        releaseGunSkeleton();
        body_->subthob()->releaseSubthob();
        grab_->subthob()->releaseSubthob();
        art_->subthob()->releaseSubthob();
        stateLog_->deleteMe();
        cvp_->deleteMe();
    }

    // PoxPaintgun4
    PiDira* dira() override { return this; }
    void setHolding(PixPaintgun4Holding* holding) override { holding_ = holding != nullptr ? holding : &aim_; }
    DswobGrabHelper* grabHelper() override { return grab_; }
    SwobArtHelper* artHelper() override { return art_; }
    Paintgun4AimHelper* aimHelper() override { return &aim_; }
    PoxRovivSimpleObject* body() override { return body_; }
    Triple gunAnchor() override { return gunAnchor_; }
    Triple gripOffset() override { return gripOffset_; }
    bool setEdpropPosOrDel(const EdpropPosOrDel& value) override
    {
        // Places the gun from outside: posMode 0 and 1 lay it in the world at rest, 2 puts it in
        // the hand of posDelegate and 3 in that carrier's possessions. Body and grab helper change
        // at the same step, so a carried gun has no active body. With the machines stepped to 100
        // and the clock at 100 the change goes in at 101; with the clock at 103 it goes in at 103.
        FidInnerScope inside(this);
        // The helpers' machines take a pushed state when they step it: a step they have stepped
        // already takes it at their next.
        const s64 now = std::max(clock().currentStepNumber, machinesSteppedTo_ + 1);
        posLayer_ = value.layer;
        // The aiming action's holder from now: the carrier for a gun in the hand, nobody else. A
        // step's state is pushed once: a second, different push of the same step would end the gun.
        const bool inHand = value.posMode == 2;
        aim_.setHolderFromStep(now, inHand ? value.posDelegate : 0, inHand);
        switch (value.posMode) {
        case 0:
        case 1:
            body_->setPosVel(now, value.position, Triple::zero());
            grab_->forceState(now, 0, false);
            return true;
        case 2:
        case 3:
            body_->setInactive(now);
            grab_->forceState(now, value.posDelegate, value.posMode == 3);
            return true;
        default:
            // Any posMode outside 0 to 3 ends here and is reported to the caller with false.
            ZLOG(sLog, 3, u"Paintgun4::setEdpropPosOrDel: doid %llu, bad posMode %d\n",
                 static_cast<unsigned long long>(doid_), static_cast<int>(value.posMode));
            return false;
        }
    }
    bool getEdpropPosOrDel(EdpropPosOrDel* value) override
    {
        // Gives the placement in the form that setEdpropPosOrDel() takes. Carry mode 1 becomes
        // posMode 2, the hand, and another carry mode becomes 3; posDelegate is then filled and
        // position is left as the caller had it. A gun in the world is answered with posMode 0 and
        // the body's position, or zero while the body is inactive.
        FidInnerScope inside(this);
        const s64 step = cvp_->currentStepNumber();
        value->layer = posLayer_;
        const u8 mode = DswobGrabCarryMode(grab_->stateAt(step, nullptr));
        if (mode != 0 && grab_->carrierDoidAt(step) != 0) {
            value->posMode = mode == 1 ? 2 : 3;
            value->posDelegate = grab_->carrierDoidAt(step);
            return true;
        }
        value->posMode = 0;
        value->position = Triple::zero();
        if (body_->posVelSource()->activeAt(step))
            body_->posVelSource()->positionAt(&value->position, step);
        return true;
    }
    PaintgunAmmoHelper* ammoHelper() override { return &ammo_; }
    Paintgun4ShotTable* shots() override { return &shots_; }
    PixGameKitWeaponControls* weaponControls() override { return &controls_; }
    void requestFire() override
    {
        // Starts the request and launches nothing. Through the pilot callbacks further down, the
        // shot can be logged in danimLog_ and sent to the source of truth; the ball leaves in
        // step(), once the logged step is reached and shouldFireAtStep() agrees.
        FidInnerScope inside(this);
        Paintgun4RequestFire(this);
    }
    void onBallHit(int index, u64 step, u64 shadowStep, bool authoritative, const Paintgun4BallHit& hit) override
    {
        FidInnerScope inside(this);
        // The index is tested before the slot table is read with it. After that, an authoritative
        // hit takes the place of the expected one, so the bullet's expectation is dropped before
        // balls_ deals with the hit.
        if (index < 0 || index >= Paintgun4ShotTable::SlotCount)
            return;
        if (Paintgun4Bullet* b = shots_.slot(index).bullet.get(); b != nullptr && authoritative)
            b->hasExpectedHit = false;
        balls_.onBallHit(index, step, shadowStep, authoritative, hit);
    }
    bool isPilotedAtStep(u64 step) override
    {
        // Tells whether the holder at step is driven from this host. A local address of 0 means
        // that it is not known and gives false; without that test two unknown addresses of 0 would
        // compare equal and the gun would look piloted here.
        const u64 here = cvp_->localHostAddr();
        return holding_ != nullptr && here != 0 && holding_->pilotHostAddrAtStep(static_cast<s64>(step)) == here;
    }
    void setTimeClock(PiTimeClock* clock) override { timeClock_ = clock; }
    // The gun deletes itself, so no pointer to it or to one of its interfaces may be used after
    // this call.
    void release() override { delete this; }

    // PiDira
    void setRunMode(int mode) override
    {
        // A call with the present mode changes nothing, and the start is taken only from mode 1.
        // Whatever else gets past these two tests ends in reset() and leaves the gun in mode 1;
        // the long release in the middle runs just when it was operating.
        FidInnerScope inside(this);
        if (mode == runMode_)
            return;
        if (mode == RunModeOperating && runMode_ == 1) {
            // cvp_ starts first because later lines read from it: the local host address for the
            // grab helper, the viewer in makeView() and the current step in startViewEffects().
            // makeView() in turn has to come before startViewEffects(), which draws on view_ and
            // its settings.
            cvp_->setRunMode(RunModeOperating);
            stateLog_->setRunMode(RunModeOperating);
            body_->subthob()->setRunMode(RunModeOperating);
            grab_->subthob()->setRunMode(RunModeOperating);
            aim_.subthob()->setRunMode(RunModeOperating);
            // Loaded again once a holder's skeleton is known.
            aim_.clearFireAnimations();
            art_->subthob()->setRunMode(RunModeOperating);
            // The grab helper tells this host's pilot by the host address it pilots from.
            grab_->setLocalHostAddr(cvp_->localHostAddr());
            tool_.startOperating();
            makeView();
            ammo_.setRunMode(RunModeOperating);
            makeSounds();
            startViewEffects();
            // Set at the end, so code that asks for the run mode during the start still reads 1.
            runMode_ = RunModeOperating;
            return;
        }
        if (runMode_ == RunModeOperating) {
            // Sounds, counter and the holder's input are let go while the helpers behind them
            // still run. The shots are cleared before releaseView() gives up the view on which
            // they are drawn.
            releaseSounds();
            counter_.reset();
            tool_.disengage();
            tool_.stopOperating();
            reload_.forget();
            ammo_.setRunMode(1);
            art_->subthob()->setRunMode(1);
            aim_.subthob()->setRunMode(1);
            grab_->subthob()->setRunMode(1);
            stateLog_->setRunMode(1);
            cvp_->setRunMode(1);
            shots_.clearAll();
            releaseView();
            // A physics body does not operate again once stopped: the next period gets a new one.
            body_->subthob()->setRunMode(1);
            body_->subthob()->releaseSubthob();
            // The new body has its mass and radius from makeBody() and gets the gun as its user
            // here. aim_ keeps a pointer of its own to the body, so it must be told of the new
            // one, or it would go on using the released object.
            body_ = makeBody();
            body_->subthob()->setUser(this);
            aim_.setBody(body_);
        }
        reset();
        runMode_ = 1;
    }
    int runMode() override { return runMode_; }
    // Answers with the part of the gun or of a helper that serves name, or null. The result
    // travels as void*, so it has to be cast to the exact interface first: with this many base
    // classes, a PiDira* and a PoxPaintgun4* to the same gun can hold different addresses. Where
    // the name alone is compared, index plays no part in the choice.
    void* getInterface(const StringId& name, int index) override
    {
        if (InterfaceQueryMatches<PiDira>(name, index))
            return static_cast<PiDira*>(this);
        if (InterfaceQueryMatches<PoxPaintgun4>(name, index))
            return static_cast<PoxPaintgun4*>(this);
        if (InterfaceQueryMatches<PixPaintgunAmmoHelperUser>(name, index))
            return static_cast<PixPaintgunAmmoHelperUser*>(&ammoUser_);
        if (name == InterfaceStringId<PixSuiGoalOrientationAdvisor>())
            return aim_.goalAdvisor();
        if (InterfaceQueryMatches<PixEditableObject>(name, index))
            return static_cast<PixEditableObject*>(&editable_);
        if (InterfaceQueryMatches<PixPaintgunAmmoUser>(name, index))
            return static_cast<PixPaintgunAmmoUser*>(&ammoUser_);
        if (InterfaceQueryMatches<PixDswobGrabHelperUser>(name, index))
            return static_cast<PixDswobGrabHelperUser*>(this);
        if (InterfaceQueryMatches<PixViewable>(name, index))
            return static_cast<PixViewable*>(&viewable_);
        if (InterfaceQueryMatches<PixWobClickable>(name, index))
            return static_cast<PixWobClickable*>(&clickable_);
        if (InterfaceQueryMatches<PiWobInteractable>(name, index))
            return static_cast<PiWobInteractable*>(&interactable_);
        if (name == InterfaceStringId<PixRovivStateMan>())
            return stateLog_->stateMan();
        // The body's presence is handed out for index 0 alone; a query with another index, -1
        // included, is not answered here.
        if (InterfaceQueryMatches<PiWobPresence>(name, index) && index == 0)
            return body_->presence();
        if (name == InterfaceStringId<PixDswobCarrierDelegate>())
            return grab_->delegateCarrierSource();
        if (name == InterfaceStringId<PixRovivVsnPeer>())
            return body_->root()->rootPeer();
        if (name == InterfaceStringId<PiWobCarriable>())
            return grab_->carriable();
        if (name == InterfaceStringId<PixRovivPilotHostAddrSource>())
            return grab_->pilotHostAddrSource();
        if (name == InterfaceStringId<PixGuiManNotifierSource>())
            return index == 0 ? grab_->notifierSource() : nullptr;
        if (InterfaceQueryMatches<PixGameKitWeaponControls>(name, index))
            return static_cast<PixGameKitWeaponControls*>(&controls_);
        if (InterfaceQueryMatches<PixWobAutoRepossessable>(name, index))
            return static_cast<PixWobAutoRepossessable*>(&autoReturn_);
        return nullptr;
    }
    void setDoid(u64 doid) override
    {
        FidInnerScope inside(this);
        doid_ = doid;
        cvp_->setDoid(doid);
        body_->subthob()->setDoid(doid);
        grab_->subthob()->setDoid(doid);
        aim_.subthob()->setDoid(doid);
        art_->subthob()->setDoid(doid);
        tool_.setDoid(doid);
        ammo_.setDoid(doid);
    }
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override
    {
        FidInnerScope inside(this);
        // A ball is built with the gun's type at its launch, so the balls in flight belong to the
        // old role and are dropped when the type changes during operation. Setting the same type
        // again keeps them.
        if (type != diraType_ && runMode_ == RunModeOperating)
            shots_.clearAll();
        diraType_ = type;
        stateLog_->setDiraType(type);
        body_->subthob()->setDiraType(type);
        grab_->subthob()->setDiraType(type);
        aim_.subthob()->setDiraType(type);
        art_->subthob()->setDiraType(type);
        ammo_.setDiraType(type);
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        FidInnerScope inside(this);
        // cvp_ must have the environment first: the ammunition's clock and the fact sender are
        // read from it at the end. With a null environment the lookup of the presence directory is
        // skipped.
        cvp_->setEnvironment(environment);
        stateLog_->setEnvironment(environment);
        environment_ = environment;
        body_->subthob()->setEnvironment(environment);
        grab_->subthob()->setEnvironment(environment);
        aim_.subthob()->setEnvironment(environment);
        art_->subthob()->setEnvironment(environment);
        tool_.setEnvironment(environment);
        if (PixWobPresenceDirectory* directory = environment != nullptr ? GetWobPresenceDirectory(environment) : nullptr)
            body_->setPresenceDirectory(directory);
        danimLog_.setEnvironment(environment);
        ammo_.setEnvironment(environment);
        ammo_.setClock(cvp_->wobClock());
        factSender_ = cvp_->dataWarehouseFactSender();
    }
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) override
    {
        if (buffer == nullptr || size <= 0)
            return 0;
        // The printer's count is signed and the result is not, so a negative count is turned into
        // 0; passed on as it is, -1 would become a huge length.
        const int n = Paintgun4DaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
        return n > 0 ? static_cast<unsigned>(n) : 0;
    }
    unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) override
    {
        // The parser writes to a local pointer, and state is changed only when something was read.
        // On a result of 0 the caller still has the pointer it came with. A length of 0 or less is
        // not given to the parser, since it would turn into a large unsigned number.
        PoTbuf* out = nullptr;
        const unsigned n = length > 0 ? Paintgun4Dasp::daspPrettyParse(&out, text, static_cast<unsigned>(length)) : 0;
        if (n != 0)
            state = out;
        return n;
    }
    PiDobDaspSink* daspSink() override { return &daspIn_; }
    PiDobDeveSink* deveSink() override { return &deveIn_; }
    PiDobDanimSink* danimSink() override { return &danimIn_; }
    bool readyToGoOperating() override { return true; }
    int step() override
    {
        // Runs one step in an order that matters. The grab helper's machine goes first, because
        // its events reach transitionEvent() and settle who aims; pushDueAimHolder() hands that on
        // before the aiming machine runs. The test for a shot follows, so it sees the aim state of
        // this step, and updateShots() then moves a ball launched just now along with the others.
        FidInnerScope inside(this);
        const u64 v = currentStep();
        standardCache_.notify(&cacheUser_);
        body_->subthob()->step();
        // The helpers' machines keep their own logs, stepped here with the world.
        grab_->stateMachine().stepState(static_cast<s64>(v), nullptr, nullptr);
        pushDueAimHolder();
        grab_->subthob()->step();
        aim_.actionHelper()->stateMachine().stepState(static_cast<s64>(v), nullptr, nullptr);
        aim_.subthob()->step();
        art_->subthob()->step();
        if (v != 0)
            applyGunSkeleton(static_cast<s64>(v));
        // Moved on only after pushDueAimHolder(), which needs the previous value. With 100 stepped
        // and 101 running, a holder due at 101 goes in at max(101, 100 + 1) = 101 and is taken in
        // this same step; with the value set earlier it would slip to 102.
        machinesSteppedTo_ = static_cast<s64>(v);
        // The ammunition gets an outlet for its records on the source of truth and null on a
        // clone.
        ammo_.step(diraType_ == 1 ? &daspOut_ : nullptr);
        if (v != 0 && counter_)
            updateCounter(v);
        if (v != 0)
            if (PixPaintgunAmmo* ammo = shouldFireAtStep(v))
                fire(v, ammo);
        if (cameraAdvisable_ != nullptr)
            updateAimingCamera(v);
        if (sUserDurationFact == nullptr)
            sUserDurationFact = RegisterFact(215, u"Paintgun:userDuration", u"%s=30100003&%s=69101&%s=1.2",
                                             u"paintgunDoid", u"userDoid", u"durationInMinutes");
        const u64 w = currentStep();
        updateShots(w);
        if (diraType_ == 1) {
            // Spells of holding are reported and the cached records flushed by the source of truth
            // alone, so a fact or a record does not go out once per host.
            userDuration(v);
            standardCache_.flush(&daspOut_, &cacheUser_, 0);
        }
        // The aiming help cancelled: put away by this host's pilot.
        if (putAwayPending_) {
            // Cleared before acting on it, so a cancel that arrives when this host no longer
            // pilots the gun is dropped and does not put the gun away in some later spell.
            putAwayPending_ = false;
            if (isPilotedAtStep(w))
                toolUser_.putAway();
        }
        return 1;
    }
    Name name() override
    {
        Name n;
        // A null text is printed as an empty one, because %s needs a pointer to characters.
        const WChar* stored = standardCache_.name.name.chars();
        n.sprintf(u"%s", stored != nullptr ? stored : u"");
        return n;
    }


    // PixRovivStateManRoot: the ammunition's count is the only state the gun's log keeps.
    u64 rovivDoid() override { return doid_; }
    bool acceptsOutOfWindowPosition() override { return false; }
    void recordValues(s64, u32 values[4]) override { std::memset(values, 0, 4 * sizeof(u32)); }
    void setCarrierRecord(s64, const u32[4]) override {}
    void onStepComputed(s64) override {}

    // Paintgun4PilotUser
    WobClock& pilotClock() override { return clock(); }
    u64 pilotCurrentStep() override { return currentStep(); }
    bool pilotHolderPoseStep(u64 step, u64* poseStep) override
    {
        // Fails when nobody aims, which is aim state 0, or when the holding knows no pose step.
        // *poseStep is then left untouched, so the caller has to look at the result before using
        // it.
        s64 pose = 0;
        if (holding_ == nullptr || holding_->aimStateAtStep(static_cast<s64>(step)) == 0 ||
            !holding_->holderPoseStepAt(static_cast<s64>(step), &pose))
            return false;
        *poseStep = static_cast<u64>(pose);
        return true;
    }
    bool pilotForcefieldOn(u64 step) override
    {
        return holding_ != nullptr && holding_->holderForcefieldOnAt(static_cast<s64>(step));
    }
    bool pilotHolderIsOwnAvatar(u64 step) override
    {
        return holding_ != nullptr && holding_->holderIsOwnAvatarAt(static_cast<s64>(step));
    }
    void pilotNoFireMessage() override
    {
        // The message goes to this host's user through the environment's sender. Without an
        // environment or a sender it is dropped, and the text is not formatted.
        PixEnvironment* env = cvp_->environment();
        PixSysMesgSender* sender = env != nullptr ? GetSysMesgSender(env) : nullptr;
        if (sender == nullptr)
            return;
        DataDrivenFormatter formatter(sNoFire);
        WChar text[256];
        formatter.format(text, 256);
        sender->sendSysMesg(0, 0, text);
    }
    void pilotScheduleShot(u64 step, const Paintgun4Shot& shot) override { scheduleShot(step, shot); }
    void pilotSendShot(const Paintgun4Shot& shot) override
    {
        // The codes pair up with the receiving side. 16 is a shot and 17 a hit request on their
        // way to the source of truth, tested in takeDeve(); 32 and 33 are the broadcasts of a shot
        // and of a hit response, tested in takeDanim(). The code also says which part of the
        // zeroed record is filled.
        Paintgun4Deve r{};
        r.code = 16;
        r.shot = shot;
        sendDeve(r);
    }

    // Paintgun4SobDevesUser
    WobClock& sobClock() override { return clock(); }
    u64 sobGunDoid() override { return doid_; }
    u64 sobPilotDoidAtStep(u64 step) override
    {
        return holding_ != nullptr ? holding_->holderDoidAtStep(static_cast<s64>(step)) : 0;
    }
    bool sobShooterMayFireAtStep(u64 step) override
    {
        // The shooter may fire when a pose step is known for it at step and its forcefield is off.
        // The pose step is needed for the call, but its value is not used.
        s64 pose = 0;
        return holding_ != nullptr && holding_->holderPoseStepAt(static_cast<s64>(step), &pose) &&
               !holding_->holderForcefieldOnAt(static_cast<s64>(step));
    }
    PiWobPresence* sobPresenceFromDoid(u64 doid, u32 presenceId) override { return presenceFromDoid(doid, presenceId); }
    void sobBroadcastShot(const Paintgun4Shot& shot) override
    {
        Paintgun4Danim r{};
        r.code = 32;
        r.shot = shot;
        sendDanim(r);
    }
    void sobExpectHit(int index, u64 pilotStep, u64 shadowStep, PiWobPresence* victim, bool now) override
    {
        // With no bullet in the slot nothing is noted here. The victim kept in the slot table is
        // passed on by makeBullet() when the bullet is made.
        if (Paintgun4Bullet* b = shots_.slot(index).bullet.get())
            expectHit(*b, pilotStep, shadowStep, victim, now);
    }

    // Paintgun4ReplicaUser
    WobClock& replicaClock() override { return clock(); }
    bool replicaIsSourceOfTruth() override { return diraType_ == 1; }
    bool replicaPilotedAtStep(u64 step) override { return isPilotedAtStep(step); }
    PiWobPresence* replicaHolderAtStep(u64 step) override { return holderAtStep(step); }
    PiWobPresence* replicaPresenceFromDoid(u64 doid, u32 presenceId) override
    {
        return presenceFromDoid(doid, presenceId);
    }
    void replicaScheduleShot(u64 step, const Paintgun4Shot& shot) override { scheduleShot(step, shot); }
    // The order of the && matters: explodes() is asked only when the ammunition's configuration is
    // complete.
    bool replicaAmmoExplodes() override { return ammo_.configurationComplete() && ammo_.explodes(); }
    void replicaHitReported(int index, u64 step, PiWobPresence* shooter, PiWobPresence* victim, const Triple& pos,
                            const Triple& vel) override
    {
        if (PaintgunAmmoHelperBullet* e = effectOf(index))
            e->hitReported(static_cast<s64>(step), shooter, victim, pos, vel);
    }
    bool replicaEffectSticks(int index) override { return sticks(index); }
    void replicaPaint(int index, PiWobPresence* shooter, PiWobPresence* victim, const Triple& pos, const Triple& vel,
                      const Triple& normal) override
    {
        paint(index, shooter, victim, pos, vel, normal);
    }
    void replicaHitFact(u64 victimDoid, const Triple& pos) override
    {
        PoxHttpQuery query;
        query.setNumericValue(u"ProjectileDoidKey", doid_, true);
        query.setNumericValue(u"ProjectileVictimDoidKey", victimDoid, true);
        sendShotFact(sHitFact, &query, &pos);
    }

    // Paintgun4BallHitsUser
    bool ballsSourceOfTruth() override { return diraType_ == 1; }
    bool ballsPilotedAtStep(u64 step) override { return isPilotedAtStep(step); }
    PiWobPresence* ballsHolderAtStep(u64 step) override { return holderAtStep(step); }
    Triple ballsVelocityAtStep(int index, u64 step) override
    {
        // For a ball in flight the velocity is taken one step earlier: a question about step 50 is
        // answered with the velocity at 49. A bullet that has no ball gives its launch velocity,
        // and an empty slot gives zero.
        const Paintgun4Bullet* b = shots_.slot(index).bullet.get();
        if (b != nullptr && b->ball)
            return b->ball->velocityAt(static_cast<s64>(step) - 1);
        return b != nullptr ? b->launchVel : Triple::zero();
    }
    bool ballsAcceptTarget(int index, PiWobPresence* target) override
    {
        PaintgunAmmoHelperBullet* e = effectOf(index);
        // Refusing a target is up to the effect, so a slot without one accepts whatever it is
        // asked about.
        return e == nullptr || e->acceptsTarget(target);
    }
    bool ballsStick(int index) override { return sticks(index); }
    void ballsPaint(int index, PiWobPresence* shooter, PiWobPresence* target, const Triple& pos, const Triple& vel,
                    const Triple& normal) override
    {
        paint(index, shooter, target, pos, vel, normal);
    }
    void ballsHitReported(int index, u64 step, PiWobPresence* shooter, PiWobPresence* target, const Triple& pos,
                          const Triple& vel) override
    {
        replicaHitReported(index, step, shooter, target, pos, vel);
    }
    void ballsSendHitRequest(const Paintgun4HitRequest& request) override
    {
        Paintgun4Deve r{};
        r.code = 17;
        r.hitRequest = request;
        sendDeve(r);
    }
    void ballsBroadcastHitResponse(const Paintgun4HitResponse& response) override
    {
        Paintgun4Danim r{};
        r.code = 33;
        r.hitResponse = response;
        sendDanim(r);
    }

    // PixSubthobUser, PixRovivSimpleObjectUser: the body asks the gun's faces.
    void* queryInterface(const StringId& name, s32 index) override
    {
        // The simple object's user interface is answered here and not in getInterface(), so the
        // body can find it while a caller of getInterface() can't. The other names go the common
        // way.
        if (InterfaceQueryMatches<PixRovivSimpleObjectUser>(name, index))
            return static_cast<PixRovivSimpleObjectUser*>(this);
        return getInterface(name, index);
    }
    void* simpleObjectQueryInterface(const StringId& name, s32 index) override { return getInterface(name, index); }
    u64 simpleObjectDoid() override { return doid_; }
    const char* simpleObjectName() override { return "Paintgun4"; }
    PixRovivPositionSource* simpleObjectUserPart() override { return nullptr; }

    // PixDswobGrabHelperUser
    char* name(char* buffer, u32 length) override
    {
        // A buffer of length 0 is returned as it came, since there is no room even for the closing
        // zero.
        if (length > 0)
            std::snprintf(buffer, length, "Paintgun4");
        return buffer;
    }
    // In its carrier's possessions the gun is out of the world and has no step to act at: the grab
    // helper then offers taking it to the hand ("Aim") instead of putting it away.
    s64 actionStep() override
    {
        // A step of 0 tells the grab helper that there is nothing to act on. It results from carry
        // mode 2, the possessions, and also from a clock that gives no step; in the hand or in the
        // world the current step is returned.
        const s64 now = cvp_->currentStepNumber();
        return now != 0 && DswobGrabCarryMode(grab_->stateAt(now, nullptr)) == 2 ? 0 : now;
    }
    s64 presentationStep() override { return cvp_->currentStepNumber(); }
    s64 danimHoldStep() override { return 0; }
    void updateObject() override {}
    bool mayPickUp(s64, PiWobCarrier*) override { return true; }
    bool mayDrop(s64, PiWobCarrier*) override { return true; }
    bool mayPutAway(s64, PiWobCarrier*) override { return true; }
    bool mayTakeToHand(s64, PiWobCarrier*) override { return true; }
    bool dropPositionKnown(s64) override { return false; }
    // Forced into a carrier's possessions, the body leaves the world from that step and nobody
    // aims it. Without a carrier the gun stays where it lies.
    void forcedIntoPossessions(s64 step, u64 carrierDoid) override
    {
        FidInnerScope inside(this);
        // A gun that comes from a hand has an inactive body already, so the test leaves it alone.
        // Carrier 0 does not touch the body either, but the aim holder is cleared in both cases.
        if (carrierDoid != 0 && body_->posVelSource()->activeAt(step))
            body_->setInactive(step);
        aimHolderDue(step, 0);
    }
    // Reaching the hand (event 4), the carrier aims it from that step; any other change of carrying
    // leaves nobody aiming. Taken from the world the body leaves it; back in the world it lies at
    // the drop place, at rest.
    void transitionEvent(s64 step, int event, u64 carrierDoid) override
    {
        FidInnerScope inside(this);
        // Runs for every event, before the branches. An event other than 4 asks for holder 0, and
        // the request waits in aimHolderDue_ until step() pushes it to the aiming action.
        aimHolderDue(step, event == 4 ? carrierDoid : 0);
        if (event == 0) {
            if (body_->posVelSource()->activeAt(step)) {
                // The place is read while the body is still active. positionAndSize() answers from
                // takenFrom_ once the body has left the world, and setInactive() makes that happen
                // from this step.
                body_->posVelSource()->positionAt(&takenFrom_, step);
                takenFromKnown_ = true;
                body_->setInactive(step);
            }
        } else if (event == 1) {
            Triple at;
            FastOri o;
            // Without a valid drop pose the body's state is not changed here. The orientation is
            // filled by the call but not used, as the body gets a position and zero velocity.
            if (grab_->validDropPose(&at, &o))
                body_->setPosVel(step, at, Triple::zero());
        }
    }
    void localStateChanged(u8 state, PiWobCarrier* carrier, bool) override { onGrabStateChanged(state, carrier); }
    // The label of the carried gun, with the shots left.
    const WChar* statusText(u32, const WChar* text) override
    {
        // The text lives in label_ and holds until the next call rebuilds it, so a caller that
        // needs it longer has to copy it. The count is read only with complete ammunition;
        // otherwise 0 goes along with hasAmmo false.
        const bool hasAmmo = ammo_.configurationComplete();
        label_ = Paintgun4CarriedLabel(text != nullptr ? text : u"", hasAmmo,
                                       hasAmmo ? ammo_.ammoAtStep(cvp_->currentStepNumber()) : 0);
        return label_.c_str();
    }
    // Taken from the world, the gun is where it lay when taken: its pick-up arc starts there.
    int positionAndSize(s64 step, Triple* position, double* size) override
    {
        *size = kBodyRadius;
        // The result is 0 when a position could be given. It is 1 when the body is inactive and no
        // earlier place is known, and position is then zero; size is filled either way.
        if (!body_->posVelSource()->activeAt(step)) {
            *position = takenFromKnown_ ? takenFrom_ : Triple::zero();
            return takenFromKnown_ ? 0 : 1;
        }
        body_->posVelSource()->positionAt(position, step);
        return 0;
    }
    // The privilege an avatar needs to take the gun.
    StringId carryPrivilegeName() override { return GetStringId(u"canUseGun"); }

    // PixPaintgun4AimHelperOwner
    u64 aimGunDoid() override { return doid_; }
    s64 aimCurrentStep() override { return cvp_->currentStepNumber(); }
    PixAnimationAssetManager* aimAnimationAssets() override
    {
        return static_cast<PixAnimationAssetManager*>(cvp_->animationAssetManager());
    }
    WobClock* aimClock() override { return cvp_->wobClock(); }
    PixWobPresenceDirectory* aimPresenceDirectory() override
    {
        return environment_ != nullptr ? GetWobPresenceDirectory(environment_) : nullptr;
    }
    bool aimPilotedAtStep(s64 step) override { return isPilotedAtStep(static_cast<u64>(step)); }
    PixEnvironment* aimEnvironment() override { return environment_; }
    // On a host that draws: the camera follows the barrel while this host's user raises the gun
    // until it is lowered.
    void aimStateChanged(u8 state, PiWobPresence* actor) override
    {
        // A host without a viewer leaves here, so the aim trail, the two sounds and the camera are
        // handled only where the gun can be seen.
        if (cvp_->viewer() == nullptr)
            return;
        auto* avatar = actor != nullptr ? static_cast<PiWobAvatar*>(
                                              actor->presenceQueryInterface(InterfaceStringId<PiWobAvatar>(), -1))
                                        : nullptr;
        const u64 v = currentStep();
        const bool hasAmmo = ammo_.configurationComplete();
        if (state == Paintgun4AimHelper::Raising) {
            // The ammunition's aim trail follows the raised gun.
            if (hasAmmo)
                ammo_.setAimState(0);
            // Aim changes can be reported for a step the clock has moved far away from. The sound
            // is then left out, since inClockWindow() answers whether the step still lies in the
            // kept range.
            if (v != 0 && inClockWindow(v))
                playSoundAtBody(SoundGrab, v, 15.0);
            // The camera is taken only for an avatar whose pilotMode() is 2. Lowering gives it
            // back without asking for the mode, because stopCameraAdvisor() changes nothing for a
            // gun that did not take it.
            if (avatar != nullptr && avatar->pilotMode() == 2)
                startCameraAdvisor();
        } else if (state == Paintgun4AimHelper::Lowering) {
            if (hasAmmo)
                ammo_.setAimState(1);
            if (v != 0 && inClockWindow(v))
                playSoundAtBody(SoundPutAway, v, 15.0);
            stopCameraAdvisor();
        }
    }

    // PixPaintgun4BulletBallUser
    void bulletBallHit(int slotIndex, u64 step, u64 shadowStep, bool authoritative, const Paintgun4BallHit& hit) override
    {
        onBallHit(slotIndex, step, shadowStep, authoritative, hit);
    }

    ControlPanelCounter* shotCounter() override { return counter_.get(); }
    PoxViewableHelper1* viewableHelper() override { return view_; }
    PixMaterial* reticle() override { return reticle_; }

private:
    // In metres. The physics body, the size told to the grab helper and the bounds of the drawn
    // gun are taken from it; clickTest() states its own 0.3.
    static constexpr double kBodyRadius = 0.3;
    // kInHand and kPutAway are values of the grab helper's state, as stateAt() and
    // localStateChanged() deliver them. They are a different scale from DswobGrabCarryMode(),
    // where 1 is the hand and 2 the possessions, so the two must not be compared with each other.
    static constexpr u8 kInHand = 2;
    static constexpr u8 kPutAway = 5;
    static constexpr double kHideDelay = 5.0;

    // Engaged in the hand of this host's user: the holder's input and the shot counter; any other
    // state lets both go.
    void onGrabStateChanged(u8 state, PiWobCarrier* carrier)
    {
        // Put away, the gun is hidden after five seconds; any other state shows it at once (and
        // cancels a pending hiding).
        if (view_ != nullptr)
            view_->setShown(state != kPutAway, state == kPutAway ? kHideDelay : 0.0);
        // The carrier is asked for its interfaces by name and either answer may be null. Input is
        // engaged only when the event manager is there and the avatar is driven from this host; a
        // local address of 0 counts as not known and fails the test.
        PiWobAvatar* avatar = carrier != nullptr ? static_cast<PiWobAvatar*>(carrier->queryInterface(
                                                       InterfaceStringId<PiWobAvatar>(), -1))
                                                 : nullptr;
        auto* input = carrier != nullptr ? static_cast<PixWobUiEventManager*>(carrier->queryInterface(
                                               InterfaceStringId<PixWobUiEventManager>(), -1))
                                         : nullptr;
        const bool here = avatar != nullptr && cvp_->localHostAddr() != 0 &&
                          avatar->pilotHostAddr() == cvp_->localHostAddr();
        if (state == kInHand && input != nullptr && here) {
            ZLOG(sLog, 4, u"***Paintgun4 %lld engaging UI\n", Ll(doid_));
            tool_.engage(input);
        } else {
            ZLOG(sLog, 4, u"***Paintgun4 %lld disengaging UI\n", Ll(doid_));
            tool_.disengage();
        }
        if (state == kInHand && here && cvp_->viewer() != nullptr) {
            // A counter that exists is kept, so a repeated report of the same state does not build
            // the window anew. Leaving the hand, or a host without a viewer, drops it.
            if (!counter_)
                makeCounter();
        } else {
            counter_.reset();
        }
        // The aim helper is told in every state. With no avatar it gets null, so it does not keep
        // the skeleton of a holder who is gone.
        aim_.onHolderSkeletonChanged(avatar != nullptr ? static_cast<PixSkuteAssetNameInfo*>(carrier->queryInterface(
                                                             InterfaceStringId<PixSkuteAssetNameInfo>(), -1))
                                                       : nullptr);
    }
    void makeCounter()
    {
        counter_ = std::make_unique<ControlPanelCounter>();
        PixEnvironment* env = cvp_->environment();
        counter_->setEnvironment(env);
        counter_->setBackground(u"Paintgun/shot_status.png", 76, 46, 23);
        counter_->setWarningThreshold(10);
        counter_->setTimeFormat(false);
        PiUiWindow* viewport = env != nullptr ? GetViewportWindow(env) : nullptr;
        // The counter sits near the right edge: with a viewport 800 wide, x is 800 - 79 = 721.
        // Without a viewport the width counts as 0 and x becomes -79.
        counter_->setPosition((viewport != nullptr ? viewport->clientWidth() : 0) - 79, 3);
        counter_->setWindowName(u"Zamta_PaintGunCounter");
        counter_->setTitleText(u"Shots");
        counter_->setRunMode(RunModeOperating);
    }
    // The shots left at v, "Unlimited", or 0 without ammunition.
    void updateCounter(u64 v)
    {
        if (!ammo_.configurationComplete()) {
            counter_->setValue(0);
            return;
        }
        // This is the count at v itself, whereas the test for firing reads the one at v - 1. On a
        // step with a shot, the display can therefore already be one lower than the count that
        // allowed the shot.
        const u32 count = ammo_.ammoAtStep(static_cast<s64>(v));
        if (count == Paintgun4UnlimitedCount)
            counter_->setStatusText(u"Unlimited");
        else
            counter_->setValue(count);
    }

    // The holder's input while the gun is engaged: a press fires, the action key puts the gun
    // away, the next key drops it.
    class ToolUser final : public PixSwobToolUiHelperUser
    {
    public:
        explicit ToolUser(Paintgun4* gun) : gun_(gun) {}
        void onPointerEvent(bool pressed, bool consumed) override
        {
            // A release fires nothing, and neither does a press that was reported as consumed.
            if (pressed && !consumed)
                gun_->requestFire();
        }
        // Cancel in the aiming help's confirmation: the gun is put away at the next step.
        void onCursorModeRefused() override { gun_->putAwayPending_ = true; }
        void onActionKey() override { putAway(); }
        void putAway() { holderInteraction(2); }
        void reserved3() override { holderInteraction(1); }
        void onEngaged() override {}

    private:
        void holderInteraction(int index)
        {
            // The indices are those of the gun's own menu, which passes 1 and 2 on to the grab
            // helper: 1 drops the gun and 2 puts it away. At step 0 the avatar handed over is
            // null.
            FidInnerScope inside(gun_);
            gun_->interactable_.executeNthInteraction(index, gun_->carrierAvatarAt(gun_->cvp_->currentStepNumber()));
        }
        Paintgun4* gun_;
    };

    // The gun's menu: the grab helper's three, "Aim" while the grab helper offers its fourth, the
    // aim helper's two and "Click in" by index only, "Reload" for the holder while fewer than 250
    // shots are left, and "About" for a product.
    class Interactable final : public PiWobInteractable
    {
    public:
        // Callers pass these indices back to executeNthInteraction(), so they must keep their
        // meaning. Count has to be one more than the last index, because defaultInteraction()
        // loops up to it. The aim helper's two constants share a switch with 0 to 3 and 6 to 8 and
        // must differ from them.
        static constexpr int Count = 9;
        static constexpr int ClickIn = 6;
        static constexpr int Reload = 7;
        static constexpr int About = 8;
        // Metres above the gun where its interactions are placed.
        static constexpr double kAnchorLift = 0.4;

        explicit Interactable(Paintgun4* gun) : gun_(gun) {}
        int numInteractions(PiWobAvatar*) override { return Count; }
        StringId interaction(int index, PiWobAvatar* avatar, bool* shown) override
        {
            FidInnerScope inside(gun_);
            *shown = false;
            // shown starts as false and stays so for entries that do not set it. The aim helper's
            // two and "Click in" therefore have a name but are passed over by
            // defaultInteraction().
            PiWobInteractable* grab = gun_->grab_->interactable();
            switch (index) {
            case 0:
            case 1:
            case 2:
                return grab->interaction(index, avatar, shown);
            case 3:
                // The grab helper decides whether its fourth entry is shown. The name it returns
                // is dropped and replaced by "Aim".
                grab->interaction(3, avatar, shown);
                return GetStringId(u"Aim");
            case Paintgun4AimHelper::AimInteraction:
                return GetStringId(u"Aim");
            case Paintgun4AimHelper::UnaimInteraction:
                return GetStringId(u"Unaim");
            case ClickIn:
                return GetStringId(u"Click in");
            case Reload:
                *shown = reloadOffered(avatar);
                return GetStringId(u"Reload");
            case About:
                *shown = gun_->standardCache_.dStatic.productId != 0;
                return GuiConstantsCommonWordAbout.stringId();
            default:
                return GuiConstantsCommonWordUnknown.stringId();
            }
        }
        bool executeNthInteraction(int index, PiWobAvatar* avatar) override
        {
            FidInnerScope inside(gun_);
            // The result says whether something was done for the index. Reload needs an avatar,
            // since the purchase goes by its doid; "Click in" has no action of its own and gives
            // false like an unknown index.
            switch (index) {
            case 0:
            case 1:
            case 2:
            case 3:
                return gun_->grab_->interactable()->executeNthInteraction(index, avatar);
            case Paintgun4AimHelper::AimInteraction:
            case Paintgun4AimHelper::UnaimInteraction:
                return gun_->aim_.executeNthInteraction(index, avatar);
            case Reload:
                return avatar != nullptr && gun_->reload_.doReload(avatar->doid());
            case About:
                showAbout();
                return true;
            default:
                return false;
            }
        }
        bool executeNamedInteraction(const StringId& name, PiWobAvatar* avatar) override
        {
            // "use" is the same as choosing entry 3 of the menu. The true that follows means that
            // the name was recognised; the grab helper's own result is not passed on.
            if (name == GetStringId(u"use")) {
                executeNthInteraction(3, avatar);
                return true;
            }
            if (name == GuiConstantsCommonWordAbout.stringId()) {
                showAbout();
                return true;
            }
            ZLOG(sLog, 3, u"Paintgun4::executeNamedInteraction does not take interaction %s\n",
                 name.chars() != nullptr ? name.chars() : u"");
            return false;
        }
        int interactionState(PiWobAvatar* avatar) override
        {
            return gun_->grab_->interactable()->interactionState(avatar);
        }
        void* interactableQueryInterface(const StringId& name, s32 index) override
        {
            return gun_->getInterface(name, index);
        }
        StringId objectName(bool flag) override { return flag ? StringId() : GetStringId(u"Paintgun"); }
        bool canPutAway(PiWobAvatar* avatar) override { return gun_->grab_->interactable()->canPutAway(avatar); }
        // Where an interaction takes place: kind 1 at the gun; kind 0 0.4 m above it, while a plain
        // click of this host's user does something there (the asker names no avatar: this host's
        // user is the gun's holder when this host pilots it, else an avatar the gun offers only
        // what it offers everybody).
        bool highlightAnchor(int kind, PixWobHighlightContext*, Triple* point) override
        {
            // The holding is asked for the gun's position, so the anchor is right in the hand as
            // well as in the world. point is written only when the answer is true.
            const u64 v = gun_->currentStep();
            Triple at;
            if (point == nullptr || v == 0 || gun_->holding_ == nullptr ||
                !gun_->holding_->gunPositionAt(static_cast<s64>(v), &at))
                return false;
            if (kind == 1) {
                *point = at;
                return true;
            }
            // With a null user, the entries that ask for the carrier, such as Reload, are not
            // offered. defaultInteraction() then gives what is left, and -1 means that a click
            // would do nothing, so there is no anchor of kind 0.
            PiWobAvatar* user = gun_->isPilotedAtStep(v) ? gun_->carrierAvatarAt(static_cast<s64>(v)) : nullptr;
            if (kind != 0 || defaultInteraction(user) == -1)
                return false;
            // Lifted along the local up direction and not along a fixed axis. With the gun at
            // height 1 and up (0, 1, 0) the anchor is at 1.4 for kind 0, against 1 for kind 1.
            Triple up = gun_->upAt(at, v);
            up.scale(kAnchorLift);
            at.add(up);
            *point = at;
            return true;
        }
        // Held, the first entry offered; otherwise the grab helper's.
        int defaultInteraction(PiWobAvatar* avatar) override
        {
            FidInnerScope inside(gun_);
            const s64 step = gun_->cvp_->currentStepNumber();
            if (step == 0 || gun_->grab_->stateAt(step, nullptr) != kInHand)
                return gun_->grab_->interactable()->defaultInteraction(avatar);
            // Entries are tried in the order of their index and the first one shown wins. If the
            // grab helper offers nothing, a holder with few shots left gets Reload, 7, and About,
            // 8, comes up only when Reload is not offered.
            for (int i = 0; i < Count; ++i) {
                bool shown = false;
                interaction(i, avatar, &shown);
                if (shown)
                    return i;
            }
            return -1;
        }

    private:
        bool reloadOffered(PiWobAvatar* avatar)
        {
            const s64 step = gun_->cvp_->currentStepNumber();
            PiWobCarrier* carrier = step != 0 ? gun_->grab_->carrierAt(step) : nullptr;
            // Compared by doid, because the two pointers are to different interfaces and need not
            // be equal even when they belong to the same object.
            const bool carries = carrier != nullptr && avatar != nullptr && carrier->doid() == avatar->doid();
            const bool hasAmmo = gun_->ammo_.configurationComplete();
            return Paintgun4ReloadOffered(hasAmmo, hasAmmo ? gun_->ammo_.ammoAtStep(step) : 0, carries);
        }
        void showAbout()
        {
            PixEnvironment* env = gun_->cvp_->environment();
            // Without an environment or an assistant the request has no effect, yet the callers
            // still report it as handled.
            if (PixClientAboutProductAssistant* about = env != nullptr ? GetClientAboutProductAssistant(env) : nullptr)
                about->displayInfoAboutDoid(gun_->doid_);
        }
        Paintgun4* gun_;
    };

    // What the purchase reads of the gun.
    class ReloadUser final : public Paintgun4ReloadUser
    {
    public:
        explicit ReloadUser(Paintgun4* gun) : gun_(gun) {}
        PixEnvironment* reloadEnvironment() override { return gun_->cvp_->environment(); }
        bool reloadHasAmmo() override { return gun_->ammo_.configurationComplete(); }
        u32 reloadAmmoCount() override { return gun_->ammo_.ammoAtStep(gun_->cvp_->currentStepNumber()); }
        u32 reloadMaxAmmo() override { return gun_->ammo_.maxAmmo(); }
        u64 reloadProductId() override { return gun_->standardCache_.dStatic.productId; }
        u64 reloadGunDoid() override { return gun_->doid_; }
        u64 reloadHolderDoid() override
        {
            const s64 step = gun_->cvp_->currentStepNumber();
            // At step 0 there is nobody to name, so 0 is returned and the holding is not asked.
            return step != 0 ? gun_->holding_->holderDoidAtStep(step) : 0;
        }
        void onReloadDone() override
        {
            const u64 v = gun_->currentStep();
            if (v != 0)
                gun_->playSoundAtBody(SoundReload, v, 30.0);
        }

    private:
        Paintgun4* gun_;
    };

    static PoxRovivSimpleObject* makeBody()
    {
        // Both the constructor and the stop in setRunMode() get their body here, so a restarted
        // gun has the same mass and radius as a new one.
        PoxRovivSimpleObject* body = NewRovivSimpleObject();
        body->setMass(1.0);
        body->setRadius(kBodyRadius);
        return body;
    }

    // The grab helper's state records (its icon) go out as the gun's, under their code.
    class GrabDaspOut final : public PixDswobGrabDaspSender
    {
    public:
        explicit GrabDaspOut(Paintgun4* gun) : gun_(gun) {}
        bool sendDasp(const u8* bytes, u32 length) override
        {
            // The bytes are copied into a buffer made here. If the sink takes it, the sink owns it
            // from then on; if not, it is still ours and has to be deleted. Without a sink, or
            // with nothing to send, no buffer is made at all.
            PiDobDaspSink* sink = gun_->cvp_->daspSender();
            if (sink == nullptr || length == 0)
                return false;
            PoTbuf* buffer = NewTbuf();
            std::memcpy(buffer->extend(length, TBUF_HERE), bytes, length);
            if (sink->takeDasp(buffer, 0, length))
                return true;
            buffer->deleteMe(TBUF_HERE);
            return false;
        }

    private:
        Paintgun4* gun_;
    };

    // The grab helper's machine records go out as the gun's: the gun's code and the helper's
    // machine arm before the machine's own record (whose first byte is the gun's code too).
    class GrabMachineOut final : public PixDswobStateMachineSender
    {
    public:
        explicit GrabMachineOut(Paintgun4* gun) : gun_(gun) {}
        void sendDeve(const u8* bytes, u32 length) override
        {
            // The sink is looked up before wrap() makes a buffer, so none is left over without a
            // taker. A refused buffer is deleted here, as in sendDanim() below.
            PiDobDeveSink* sink = gun_->cvp_->deveSender();
            if (PoTbuf* buffer = sink != nullptr ? wrap(bytes, length) : nullptr)
                if (!sink->takeDeve(gun_->doid_, buffer, 0, buffer->length()))
                    buffer->deleteMe(TBUF_HERE);
        }
        void sendDanim(const u8* bytes, u32 length) override
        {
            PiDobDanimSink* sink = gun_->cvp_->danimSender();
            if (PoTbuf* buffer = sink != nullptr ? wrap(bytes, length) : nullptr)
                if (!sink->takeDanim(buffer, 0, buffer->length()))
                    buffer->deleteMe(TBUF_HERE);
        }

    private:
        static PoTbuf* wrap(const u8* bytes, u32 length)
        {
            // The record grows by one byte: 128, a, b with length 3 becomes 128, 128, a, b. The
            // first byte is written afresh, the second is the arm, and the remaining length - 1
            // bytes move up by one. A record shorter than two bytes, or one that does not begin
            // with the grab code, gives null and is not sent.
            if (length < 2 || bytes[0] != kGrabCode)
                return nullptr;
            PoTbuf* buffer = NewTbuf();
            u8* out = static_cast<u8*>(buffer->extend(length + 1, TBUF_HERE));
            out[0] = kGrabCode;
            out[1] = kGrabMachineArm;
            std::memcpy(out + 2, bytes + 1, length - 1);
            return buffer;
        }
        Paintgun4* gun_;
    };

    // The ammunition's view of the gun: the gun uses its own ammunition at every step.
    class AmmoUser final : public PixPaintgunAmmoHelperUser, public PixPaintgunAmmoUser
    {
    public:
        explicit AmmoUser(Paintgun4* gun) : gun_(gun) {}
        u64 thirdStepNumber() override { return gun_->currentStep(); }
        s64 viewStepNumber() override { return static_cast<s64>(gun_->currentStep()); }
        const char* name() override { return "Paintgun4"; }
        // The gun is its own user of the ammunition whatever step is asked for, so the step is
        // ignored.
        PixPaintgunAmmoUser* ammoUser(s64) override { return this; }
        u64 doid() override { return gun_->doid_; }
        // The count is left out here: the ammunition counts a shot only while it has shots.
        bool hasShotAt(s64 step) override { return step > 0 && gun_->fireAllowedAt(static_cast<u64>(step)); }

    private:
        Paintgun4* gun_;
    };

    // The questions of the automatic return to the owner's inventory: in use while held, back after
    // the owner's idle-return minutes, put off while the gun lies in an activity zone its owner may
    // manipulate in.
    class AutoReturn final : public PixWobAutoRepossessable
    {
    public:
        explicit AutoReturn(Paintgun4* gun) : gun_(gun) {}
        bool inUse() override
        {
            FidInnerScope inside(gun_);
            const s64 step = gun_->cvp_->currentStepNumber();
            return step != 0 && gun_->grab_->carrierAt(step) != nullptr;
        }
        void retrieveParameters(int* rewardNumber, int* multiplier) override
        {
            // The lookup happens at the first call and its result is kept in a static, so the guns
            // of a process share one reward id.
            static const u32 idleReward = SharedSkillRewardId(kIdleReward, SkillRewardReturnTypeInteger);
            *rewardNumber = static_cast<int>(idleReward);
            *multiplier = kIdleStepsPerMinute;
        }
        bool postpone(s64*, StringId* name) override
        {
            if (name != nullptr)
                *name = GetStringId(gun_->name().text());
            // At step 0 the gun's place can't be known, so the return is put off. Without a zone
            // manager or a position it is not put off, and then a zone decides by the owner's
            // right to manipulate there. The name is filled before these tests, so the caller gets
            // it in each case.
            const s64 step = gun_->cvp_->currentStepNumber();
            if (step == 0)
                return true;
            PixZoneMan* zones = gun_->environment_ != nullptr ? GetZoneMan(gun_->environment_) : nullptr;
            Triple at(0, 0, 0);
            if (zones == nullptr || !gun_->aim_.gunPositionAt(step, &at))
                return false;
            auto* zone = static_cast<PixActivityZone*>(zones->interfaceAt(at, "PixActivityZone"));
            return zone != nullptr && zone->canManipulate(gun_->standardCache_.dStatic.ownerDoid);
        }
        bool flag() override { return false; }
        void setFlag(int) override {}

    private:
        static constexpr const WChar* kIdleReward = u"Zaruv idle return to inventory (minutes)";
        // 1800 steps to a minute make 30 steps to a second.
        static constexpr int kIdleStepsPerMinute = 1800;
        Paintgun4* gun_;
    };

    class Clickable final : public PixWobClickable
    {
    public:
        explicit Clickable(Paintgun4* gun) : gun_(gun) {}
        // The segment meets or lies inside a sphere of 0.3 m around the gun at the current step.
        bool clickTest(const Triple& a, const Triple& b, Triple* point) override
        {
            FidInnerScope inside(gun_);
            const u64 v = gun_->currentStep();
            Triple at;
            // The position comes from the holding, so a gun in the hand can be clicked where it is
            // held. point may be null, and it is written only on a hit.
            if (v == 0 || gun_->holding_ == nullptr || !gun_->holding_->gunPositionAt(static_cast<s64>(v), &at))
                return false;
            Triple hit;
            if (!MathLineIntersectsOrContainedBySphere(a, b, at, 0.3, &hit))
                return false;
            if (point != nullptr)
                *point = hit;
            return true;
        }

    private:
        Paintgun4* gun_;
    };

    class CacheUser final : public Paintgun4DaspStandardCacheUser
    {
    public:
        explicit CacheUser(Paintgun4* gun) : gun_(gun) {}
        // The grab helper's permission check binds the gun's product and owner.
        void dStaticChanged() override
        {
            const auto& s = gun_->standardCache_.dStatic;
            gun_->grab_->setProductAndOwner(s.productId, s.ownerDoid);
        }
        bool maySendDStatic() override { return true; }
        void globalChanged() override {}
        bool maySendGlobal() override { return true; }
        void localChanged() override {}
        bool maySendLocal() override { return true; }
        void retrieveChanged() override {}
        bool maySendRetrieve() override { return true; }
        u32 runMode() override { return static_cast<u32>(gun_->runMode_); }
        void updateHostEntry() override { gun_->cvp_->ownDiraOperation(false, true); }

    private:
        Paintgun4* gun_;
    };

    // State records sent by the standard members and the ammunition go to the host entry.
    class DaspOut final : public PiTbufSink
    {
    public:
        explicit DaspOut(Paintgun4* gun) : gun_(gun) {}
        bool doTbuf(PoTbuf* tbuf) override
        {
            // A false answer leaves the tbuf with the caller. Nothing is deleted here, unlike in
            // GrabDaspOut, which made its buffer itself.
            PiDobDaspSink* sink = gun_->cvp_->daspSender();
            return sink != nullptr && tbuf != nullptr && sink->takeDasp(tbuf, 0, tbuf->length());
        }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override
        {
            Name n;
            n.sprintf(u"%s", u"Paintgun4 state");
            return n;
        }

    private:
        Paintgun4* gun_;
    };

    class DaspIn final : public PiDobDaspSink
    {
    public:
        explicit DaspIn(Paintgun4* gun) : gun_(gun) {}
        bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidInnerScope inside(gun_);
            // The record is read into r first and the buffer deleted before r is used, so r must
            // not depend on the buffer's memory. The result also tells who owns the buffer: after
            // false it is still the caller's, after true it is gone. takeDeve() and takeDanim()
            // keep to the same rule.
            Paintgun4Dasp r{};
            unsigned used = 0;
            if (buffer == nullptr || Paintgun4DaspDemarshal(buffer, offset, length, &r, &used) != Ok)
                return false;
            buffer->deleteMe(TBUF_HERE);
            // Records with a helper's code go straight to that helper and the body's two go to its
            // root. The rest is stored in the standard cache, and step() lets the cache report it
            // through notify().
            if (r.code == kAmmoCode)
                gun_->ammo_.applyDasp(r.ammoHelper);
            else if (r.code == kGrabCode)
                gun_->grab_->receiveDasp(r.grabHelper);
            else if (r.code == kArtCode)
                gun_->art_->receiveDasp(r.artHelper);
            else if (r.code == kBodyFrameCode)
                gun_->receiveBodyFrame(r.global);
            else if (r.code == kBodyCorrectionCode)
                gun_->receiveBodyCorrection(r.local);
            else
                gun_->standardCache_.store(r);
            return true;
        }

    private:
        Paintgun4* gun_;
    };

    class DeveIn final : public PiDobDeveSink
    {
    public:
        explicit DeveIn(Paintgun4* gun) : gun_(gun) {}
        bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidInnerScope inside(gun_);
            Paintgun4Deve r{};
            unsigned used = 0;
            if (buffer == nullptr || Paintgun4DeveDemarshal(buffer, offset, length, &r, &used) != Ok)
                return false;
            buffer->deleteMe(TBUF_HERE);
            // The helpers' records are passed on whatever the gun's type is. A clone then stops at
            // the test for type 1 and still answers true, because the buffer has been deleted by
            // now and must not be used again by the caller.
            if (r.code == kGrabCode)
                gun_->grab_->receiveDeve(sender, r.grabHelper);
            else if (r.code == kAimCode)
                gun_->aim_.actionHelper()->receiveDeve(sender, r.aimHelper);
            // Shots and hit requests reach the source of truth only.
            if (gun_->diraType_ != 1)
                return true;
            if (r.code == 16)
                gun_->sobDeves_.onShotDeve(sender, r.shot);
            else if (r.code == 17)
                gun_->sobDeves_.onHitRequestDeve(sender, r.hitRequest);
            return true;
        }

    private:
        Paintgun4* gun_;
    };

    class DanimIn final : public PiDobDanimSink
    {
    public:
        explicit DanimIn(Paintgun4* gun) : gun_(gun) {}
        bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidInnerScope inside(gun_);
            Paintgun4Danim r{};
            unsigned used = 0;
            if (buffer == nullptr || Paintgun4DanimDemarshal(buffer, offset, length, &r, &used) != Ok)
                return false;
            buffer->deleteMe(TBUF_HERE);
            if (r.code == kGrabCode) {
                // The helper takes the transition first and the machine is stepped again
                // afterwards; the other way round the replay would run without the new transition.
                gun_->grab_->receiveDanim(r.grabHelper);
                // The low byte of the code is the arm. Only records under the machine's arm hold a
                // transition, so the grab helper's other records cause no replay. The aim helper's
                // record is handed over whole, since it has no such arm in front.
                if ((r.grabHelper.code & 0xFF) == kGrabMachineArm)
                    gun_->replayMachine(gun_->grab_->stateMachine(), r.grabHelper.stateMachine);
            } else if (r.code == kAimCode) {
                gun_->aim_.actionHelper()->receiveDanim(r.aimHelper);
                gun_->replayMachine(gun_->aim_.actionHelper()->stateMachine(), r.aimHelper);
            } else if (r.code == 32)
                gun_->replica_.onShotDanim(r.shot);
            else if (r.code == 33)
                gun_->replica_.onHitResponseDanim(r.hitResponse, TripleOf(r.hitResponse.hitPos),
                                                  TripleOf(r.hitResponse.hitVel));
            return true;
        }

    private:
        Paintgun4* gun_;
    };

    // What the viewer draws of the gun: subviewables 0 to 7 are the shots' balls, 9 the gun, 10
    // the ammunition's splash and 11 the grab helper's dust arc.
    static constexpr unsigned kSubviewables = 12;
    // A ball's subviewable has the number of its slot, as updateBulletRenders() uses one for the
    // other. The slot count must therefore not grow past 9, or a ball would take the gun's number.
    static constexpr unsigned kGunView = 9;
    static constexpr unsigned kSplashView = 10;
    static constexpr unsigned kDustArcView = 11;

    class Viewable final : public PixViewable
    {
    public:
        explicit Viewable(Paintgun4* gun) : gun_(gun) {}
        void* getInterface(const StringId& name, int index) override { return gun_->getInterface(name, index); }
        void prerender(const Triple& viewPosition) override
        {
            FidInnerScope inside(gun_);
            gun_->prepareFrame(viewPosition);
        }
        void render(u8*) override
        {
            FidInnerScope inside(gun_);
            gun_->renderFrame();
        }
        void onShownNotified() override {}

    private:
        Paintgun4* gun_;
    };

    // On a host with a viewer, from the start of operation: the gun is drawn, and the ammunition
    // draws with the viewable's render settings.
    void makeView()
    {
        // A view that exists is kept. On a host without a viewer view_ stays null, and the frame
        // methods test for that before they draw.
        if (view_ != nullptr || cvp_->viewer() == nullptr)
            return;
        view_ = NewPoxViewableHelper1();
        view_->setName(u"Paintgun");
        view_->setNumSubviewables(kSubviewables);
        view_->setViewable(&viewable_);
        view_->setViewer(cvp_->viewer());
        view_->subthob()->setEnvironment(environment_);
        view_->subthob()->setRunMode(RunModeOperating);
        view_->setSubviewableEnabled(kGunView, 1);
        ammo_.setViewableHelper(view_);
    }
    // The dust arc of a pick-up and, where the render settings carry a force-feedback device, the
    // shakers of holding and firing.
    void startViewEffects()
    {
        // playFrameSounds() compares the present frame with the step of the last one, so the count
        // starts from now and not from 0.
        lastRenderStep_ = currentStep();
        reticle_ = nullptr;
        cameraUpdated_ = false;
        if (view_ == nullptr)
            return;
        const RenderSettingsBlock settings = viewSettings();
        view_->setSubviewableEnabled(kDustArcView, 1);
        grab_->startArc(view_->subviewable(kDustArcView), settings);
        if (auto* feedback = static_cast<PiForceFeedbackManager*>(settings.forceFeedbackManager)) {
            // In the order p0 to p6, holding has level p0 = 0.4 and p2 = 0.25, firing p0 = 0.95
            // and p2 = 2.0; the other values are the same. Either pointer may stay null, and those
            // who start a shaker test for that.
            holdShaker_ = makeShaker(feedback, {0.4, 0.2, 0.25, 0.0, 1.0, 0.0, 0.0});
            fireShaker_ = makeShaker(feedback, {0.95, 0.2, 2.0, 0.0, 1.0, 0.0, 0.0});
        }
    }
    // A periodic effect with its seven parameters (p0 to p6) set in the order 3, 4, 2, 0, 5, 1, 6,
    // then operating; null when the device makes none.
    static PiForceFeedbackPeriodic* makeShaker(PiForceFeedbackManager* feedback, const double (&p)[7])
    {
        PiForceFeedbackPeriodic* e = feedback->newPeriodic();
        if (e == nullptr)
            return nullptr;
        e->setPairX(p[3]);
        e->setPairY(p[4]);
        e->setValue3(p[2]);
        e->setLevel1(p[0]);
        e->setLevel2(p[5]);
        e->setValue2(p[1]);
        e->setValue4(p[6]);
        e->setRunMode(RunModeOperating);
        return e;
    }
    void releaseView()
    {
        // Safe to run when little or nothing was made, because the shakers, the reticle and the
        // view are tested first and set to null afterwards. The ammunition is given a null view
        // before view_ is released, so it does not keep a pointer to an object that is gone.
        for (PiForceFeedbackPeriodic** shaker : {&holdShaker_, &fireShaker_}) {
            if (*shaker != nullptr)
                (*shaker)->deleteMe();
            *shaker = nullptr;
        }
        if (reticle_ != nullptr)
            reticle_->releaseMaterial();
        reticle_ = nullptr;
        ammo_.setViewableHelper(nullptr);
        if (view_ != nullptr)
            view_->subthob()->releaseSubthob();
        view_ = nullptr;
    }
    RenderSettingsBlock viewSettings()
    {
        RenderSettingsBlock settings;
        if (view_ != nullptr)
            view_->renderSettings(&settings);
        return settings;
    }

    // Where slot index's ball is drawn at u: where it struck, else where it flies.
    void bulletPosVel(const Paintgun4Bullet& b, u64 u, Triple* position, Triple* velocity)
    {
        // The order of the tests matters: a ball that has struck may still have its ball object,
        // so hit comes first and holds the ball at the place of impact. A bullet without a ball is
        // shown where it was launched.
        if (b.hit) {
            *position = b.hitPos;
            *velocity = Triple::zero();
        } else if (b.ball) {
            *position = b.ball->positionAt(static_cast<s64>(u));
            *velocity = b.ball->velocityAt(static_cast<s64>(u));
        } else {
            *position = b.launchPos;
            *velocity = b.launchVel;
        }
    }
    // Each visible ball's subviewable shows it where it is at u; the others are switched off.
    void updateBulletRenders(u64 u)
    {
        for (int i = 0; i < Paintgun4ShotTable::SlotCount; ++i) {
            Paintgun4Bullet* b = shots_.slot(i).bullet.get();
            // Needs view_, which prepareFrame() has tested. effectOf() may create the effect, so
            // it is asked for visible balls and not for empty or hidden slots.
            const bool visible = b != nullptr && shots_.isShotVisible(i, u);
            view_->setSubviewableEnabled(static_cast<unsigned>(i), visible ? 1 : 0);
            PaintgunAmmoHelperBullet* e = visible ? effectOf(i) : nullptr;
            if (e == nullptr)
                continue;
            Triple at;
            Triple vel;
            bulletPosVel(*b, u, &at, &vel);
            e->setRenderPosition(view_->subviewable(static_cast<unsigned>(i)), at);
        }
    }
    // Calls f (bullet, position, velocity) for each visible ball that has an effect, where it is at u.
    template <typename F>
    void forEachShownEffect(u64 u, F f)
    {
        for (int i = 0; i < Paintgun4ShotTable::SlotCount; ++i) {
            Paintgun4Bullet* b = shots_.slot(i).bullet.get();
            // The field is tested here and effectOf() is not called, so nothing is created on the
            // way. This runs in every step as well as in every frame.
            if (b == nullptr || b->effect == nullptr || !shots_.isShotVisible(i, u))
                continue;
            Triple at;
            Triple vel;
            bulletPosVel(*b, u, &at, &vel);
            f(*b, at, vel);
        }
    }
    // Each visible ball's trail follows it from where it was launched.
    void updateBulletEffects(u64 u)
    {
        forEachShownEffect(u, [](Paintgun4Bullet& b, const Triple& at, const Triple& vel) {
            b.effect->updateTrail(b.launchPos, b.launched, at, vel);
        });
    }
    // Each visible ball's effect moves with it.
    void moveBulletEffects(u64 u)
    {
        forEachShownEffect(u, [](Paintgun4Bullet& b, const Triple& at, const Triple& vel) { b.effect->moveTo(at, vel); });
    }

    // Where the gun is drawn at step: in the holder's hand, else where its body lies, unturned.
    bool gunPoseAt(u64 step, Triple* position, FastOri* orientation)
    {
        // On false neither output has been written, and renderFrame() then leaves the gun out. A
        // carrier has precedence over the body, and the orientation in the world is the identity
        // because the body has no turn of its own here.
        const s64 at = static_cast<s64>(step);
        if (grab_->carrierAt(at) != nullptr) {
            grab_->carriedPose(at, position, orientation);
            return true;
        }
        if (!body_->posVelSource()->activeAt(at))
            return false;
        body_->posVelSource()->positionAt(position, at);
        *orientation = FastOri::identity();
        return true;
    }

    void prepareFrame(const Triple& eye)
    {
        // Runs in the prerender call and keeps the eye for renderFrame(), which falls back on it.
        // While the gun's position is unknown, its node keeps the centre and radius of an earlier
        // frame.
        eye_ = eye;
        if (view_ == nullptr)
            return;
        const u64 v = currentStep();
        updateBulletRenders(v);
        Triple at;
        if (v != 0 && holding_ != nullptr && holding_->gunPositionAt(static_cast<s64>(v), &at)) {
            ViewerSubviewableDescNode* node = view_->subviewable(kGunView);
            node->centre = at;
            node->radius = kBodyRadius;
        }
        view_->setSubviewableEnabled(kSplashView, ammo_.splatterActive() ? 1 : 0);
        ammo_.setUpSplatter(view_->subviewable(kSplashView), viewSettings());
    }

    void renderFrame()
    {
        if (view_ == nullptr)
            return;
        drawDustArc();
        const RenderSettingsBlock settings = viewSettings();
        PixRenderer* renderer = settings.rendererHandle;
        Triple eye = eye_;
        // The renderer's own camera position is preferred; eye keeps the value from the prerender
        // call when there is no renderer.
        if (renderer != nullptr)
            renderer->cameraPosition(&eye);
        const u64 v = currentStep();
        Triple at;
        FastOri o;
        if (v != 0 && renderer != nullptr && gunPoseAt(v, &at, &o)) {
            view_->beginSubviewable(kGunView);
            art_->drawModel(renderer, at, o, Triple(1, 1, 1), Triple::distance(at, eye));
            view_->endSubviewable(kGunView);
        }
        if (v != 0) {
            // Has to run before the sounds and the reticle, as both read barrelBlocked() for this
            // frame.
            aim_.updateBarrelBlocked(static_cast<s64>(v), eye);
            playFrameSounds(v);
        }
        updateBulletEffects(v);
        // Tried again in each frame until there is a material factory to make it from.
        if (reticle_ == nullptr)
            makeReticle();
        if (cameraUpdated_ && !aim_.barrelBlocked() && renderer != nullptr && reticle_ != nullptr)
            drawReticle(renderer, v, eye);
        // Set after playFrameSounds(), which needs the step of the previous frame to notice that a
        // moment lay between the two.
        lastRenderStep_ = v;
        ammo_.drawSplatter();
    }

    // The grab helper's dust arc of a pick-up, while it runs.
    void drawDustArc()
    {
        PiFxDustArc* arc = grab_->dustArcEffect();
        if (arc == nullptr || !arc->isOn())
            return;
        view_->beginSubviewable(kDustArcView);
        arc->render();
        view_->endSubviewable(kDustArcView);
    }

    // A shot at v into a blocked barrel is refused aloud; a gun that has just become ready to fire
    // again loads a ball (and shakes in its pilot's hand); a shot without ammunition fires dry.
    void playFrameSounds(u64 v)
    {
        // The three cases exclude each other in this order: a shot into a blocked barrel is
        // refused, with shots left the loading sound is considered, and a shot with no count or no
        // ammunition fires dry.
        const bool shotNow = danimLog_.danimAtStep(static_cast<s64>(v)) != nullptr;
        const bool hasAmmo = ammo_.configurationComplete();
        if (aim_.barrelBlocked() && shotNow) {
            if (PixUISoundPlayer* ui = soundManager_ != nullptr ? soundManager_->uiSoundPlayer() : nullptr)
                ui->playUiSound(kPermissionDeniedSound, 1.0, 0);
        } else if (hasAmmo && ammo_.ammoAtStep(static_cast<s64>(v) - 1) > 0) {
            const u64 latest = shots_.latestBulletShotStepBefore(v);
            const u64 delay = ammo_.minDelay();
            // True in just the frame in which the delay runs out. With the latest shot at 100 and
            // a delay of 10, frames at 108 and 111 give 11 >= 10 and 8 < 10, so the sound plays at
            // 111; in the next frame lastRenderStep_ is 111, 11 < 10 fails and it stays silent.
            if (v - latest >= delay && lastRenderStep_ - latest < delay) {
                playSoundAtBody(SoundBulletLoad, v, 30.0);
                if (holdShaker_ != nullptr && isPilotedAtStep(v))
                    holdShaker_->start();
            }
        } else if (shotNow) {
            playSoundAtBody(SoundDryFire, v - 1, 30.0);
        }
    }

    void makeReticle()
    {
        PixMaterialFactory* factory = environment_ != nullptr ? GetMaterialFactory(environment_) : nullptr;
        if (factory == nullptr)
            return;
        reticle_ = factory->newMaterial(u"paintgunReticle", GetStringId(u"paintgunReticle"));
        reticle_->setMapProp(MaterialColorMap, u"gn/t011gn_targetreticle001.png");
        reticle_->setMapProp(MaterialOpacityMap, u"gn/t011gnxx_retcl001cutout.png");
        reticle_->setBoolProp(MaterialLit, false);
        reticle_->setBoolProp(MaterialTwoSided, false);
        reticle_->updateMaterial();
    }
    // A 0.1 m square facing the camera 2 % of the way to the aim point, 5 cm below the line of
    // sight.
    void drawReticle(PixRenderer* renderer, u64 v, const Triple& eye)
    {
        Triple aim;
        // Left before pushState(), so that each push has its popState() at the end.
        if (!aim_.aimPoint(static_cast<s64>(v), &aim))
            return;
        RenStateSlot* saved = renderer->pushState(0);
        renderer->setLightingMode(0);
        reticle_->configureRenderer(renderer);
        Triple d = aim;
        d.subtract(eye);
        Triple q = d;
        // d is the way from the eye to the aim point. With the point 50 m away, 2 % puts the
        // square 1 m in front of the eye, and it is then lowered by 0.05 m along the local up.
        q.scale(0.02);
        q.add(eye);
        Triple up = upAt(q, v);
        up.scale(0.05);
        q.subtract(up);
        // Up is asked again for the lowered place, as it depends on the position. The square is
        // turned by d, the full direction, and not by the shortened q.
        up = upAt(q, v);
        FastOri o;
        MathLookAt(d, Triple::zero(), up, &o);
        renderer->setTransform(q, o, 1.0);
        renderer->setDrawMode(RenDrawModeBlended);
        renderer->setAlpha(kReticleAlpha);
        renderer->drawQuad(Triple(-0.05, 0.05, 0), Triple(-0.05, -0.05, 0), Triple(0.05, -0.05, 0),
                           Triple(0.05, 0.05, 0));
        renderer->popState(saved);
    }
    // The compass's up at a position; +y without a compass.
    Triple upAt(const Triple& position, u64 step)
    {
        Triple up(0, 1, 0);
        cvp_->compassUpAt(&up, position, static_cast<s64>(step));
        return up;
    }
    // The sound manager's own "permission_denied".
    static constexpr int kPermissionDeniedSound = 4101;
    static constexpr u8 kReticleAlpha = 180;

    // The sound table, made when the gun starts operating where a sound manager is.
    enum SoundIndex
    {
        // The numbers are the rows of the table in makeSounds(), so the two must change together.
        // Rows 2 to 4, the three fire sounds, have no enumerator: fire() gets its row from
        // Paintgun4FireSoundIndex().
        SoundDryFire = 0,
        SoundBulletLoad = 1,
        SoundGrab = 5,
        SoundPutAway = 6,
        SoundReload = 7,
        SoundCount = 8,
    };
    void makeSounds()
    {
        PixSoundManager3* manager = environment_ != nullptr ? GetSoundManager3(environment_) : nullptr;
        // Kept because playFrameSounds() needs it for the refusal sound. Without a manager the
        // sound entries stay null and the gun is silent.
        soundManager_ = manager;
        if (manager == nullptr)
            return;
        struct Entry
        {
            const WChar* name;
            double volume;
        };
        static constexpr Entry table[SoundCount] = {
            {u"Paintgun/dryfire.ogg", 1.0},    {u"Paintgun/bulletLoad.ogg", 0.4},
            {u"Paintgun/fire_small.ogg", 0.7}, {u"Paintgun/fire_med.ogg", 0.7},
            {u"Paintgun/fire_big.ogg", 0.7},   {u"Paintgun/grab_gun.ogg", 0.45},
            {u"Paintgun/put_away_gun.ogg", 0.25}, {u"Paintgun/reload.ogg", 0.5},
        };
        for (int i = 0; i < SoundCount; ++i)
            sounds_[i] = i == SoundReload ? MakeSoundSampleSourceDirect(manager, GetStringId(table[i].name), table[i].volume)
                                          : MakeSoundSampleSource3d(manager, GetStringId(table[i].name), table[i].volume);
    }
    void releaseSounds()
    {
        // The loop variable is a reference to the pointer in the array, so setting it to null
        // clears the entry itself and a late playSoundAtBody() finds nothing to play.
        for (PixSoundSampleSource*& sound : sounds_) {
            if (sound != nullptr) {
                sound->stop();
                sound->releaseSource();
            }
            sound = nullptr;
        }
        soundManager_ = nullptr;
    }
    // Plays a sound of the table where the gun's body is at step, still, audible to range.
    void playSoundAtBody(int index, u64 step, double range)
    {
        // index must be a row of the sound table, 0 to 7. A null entry means that there are no
        // sounds on this host.
        PixSoundSampleSource* sound = sounds_[index];
        if (sound == nullptr)
            return;
        Triple at(0, 0, 0);
        body_->posVelSource()->positionAt(&at, static_cast<s64>(step));
        sound->set3dPositionAndRange(at, Triple(0, 0, 0), range);
        sound->play();
    }
    // The step lies in the clock's window, both ends included.
    bool inClockWindow(u64 step)
    {
        const WobClock& c = clock();
        // The subtraction is done unsigned and then read as signed, so earlier steps come out
        // negative. With the clock at 100, step 97 gives -3 and step 102 gives 2, and both are
        // compared with the window's two ends.
        const s64 d = static_cast<s64>(step - static_cast<u64>(c.currentStepNumber));
        return d >= c.stateWindowLow && d <= c.stateWindowHigh;
    }

    PixCameraAdvisorManager* cameraAdvisors()
    {
        PixViewer* viewer = cvp_->viewer();
        PixCameraAdvisable* view = viewer != nullptr ? viewer->advisableView() : nullptr;
        return view != nullptr ? view->advisorManager() : nullptr;
    }
    void startCameraAdvisor()
    {
        // cameraAdvisors_ doubles as the mark that the camera part is registered, so raising the
        // gun twice registers it once. It keeps the very manager that was used, and removal goes
        // to that one even if the viewer has changed since.
        if (cameraAdvisors_ != nullptr)
            return;
        if (PixCameraAdvisorManager* advisors = cameraAdvisors()) {
            advisors->addCameraAdvisor(&camera_, 3, 1);
            cameraAdvisors_ = advisors;
        }
    }
    void stopCameraAdvisor()
    {
        // Also forgets the camera itself, so step() stops placing it and renderFrame() stops
        // drawing the reticle.
        if (cameraAdvisors_ != nullptr)
            cameraAdvisors_->removeCameraAdvisor(&camera_);
        cameraAdvisors_ = nullptr;
        cameraAdvisable_ = nullptr;
        cameraUpdated_ = false;
    }
    // Each step while the gun has the camera: it looks along the barrel from 2.5 m behind it.
    void updateAimingCamera(u64 v)
    {
        // Called only while cameraAdvisable_ is set; step() tests it. The tightness values are
        // given even when the barrel can't be placed, but position and orientation need the
        // barrel.
        PixCameraAdvisable* c = cameraAdvisable_;
        PixCameraAdvisor* me = &camera_;
        c->setFocusPullTightness(me, 0.3);
        c->setPositionPullTightness(me, 0.25);
        c->setMinNearDistance(me, 0.1, true);
        Triple barrel;
        FastOri o;
        if (aim_.gunBarrelPosOriWhileAiming(static_cast<s64>(v), &barrel, &o) != 0)
            return;
        c->setUpBackDistance(me, 0, 2.5);
        Triple back;
        // The offset is turned with the gun and then taken away from the barrel. With no turn, a
        // barrel at (2, 1, 5) and a barrel offset of 0.5 along z, back is (0, -1, 0.5) and the
        // subject is (2, 2, 4.5): 1 m above the barrel and moved back along it.
        FastOri::apply(Triple(0, -1.0, aim_.geometry().barrelOffset.z()), o, &back);
        Triple subject = barrel;
        subject.subtract(back);
        c->setSubjectPos(me, subject);
        c->setSubjectOri(me, o);
        // Set once the camera has really been placed. The reticle waits for it, so it is not drawn
        // before the view follows the barrel.
        cameraUpdated_ = true;
    }

    class CameraPart final : public PixCameraAdvisor
    {
    public:
        explicit CameraPart(Paintgun4* gun) : gun_(gun) {}
        void startControllingCamera(PixCameraAdvisable* camera, int) override
        {
            FidInnerScope inside(gun_);
            // Being registered is not the same as having the camera. From this call on the pointer
            // is set, and it switches on the updates in step() and the jolt in fire();
            // stopControllingCamera() takes both back.
            gun_->cameraAdvisable_ = camera;
            camera->setDesiredProjectionType(this, 0);
            camera->setCameraMode(this, 2);
            camera->setVisibilityEnsurerMode(this, 2);
            camera->setTightnessTightness(this, 0.3);
            PixEnvironment* env = gun_->environment_;
            const double fov = env != nullptr ? env->doubleVariable(GetStringId(u"paintgunCameraFov"), 0.0) : 0.0;
            // A variable that is missing reads as 0.0 and, like a value below 1e-12, gives the
            // 75.0 used by default.
            camera->setDesiredFov(this, fov < 1e-12 ? 75.0 : fov);
        }
        void stopControllingCamera(PixCameraAdvisable*, int) override
        {
            FidInnerScope inside(gun_);
            gun_->cameraAdvisable_ = nullptr;
            gun_->cameraUpdated_ = false;
        }
        const WChar* cameraViewName(int) override { return u"PaintGun"; }

    private:
        Paintgun4* gun_;
    };

    // The aiming action's holder the grab helper's last change of carrying asks for. One change
    // may report several events at one step; the last one counts, and the action takes one state
    // per step.
    void aimHolderDue(s64 step, u64 holderDoid)
    {
        // Overwrites what was due before. Two calls for step 50, first with holder 0 and then with
        // 7, leave 7 to be pushed.
        aimHolderDue_ = {step, holderDoid};
    }
    // A step the aiming action has stepped already takes the holder at its next.
    void pushDueAimHolder()
    {
        // Step 0 marks that nothing is due. The entry is copied and cleared before the call, so a
        // change noted during the call is kept for the next time and not wiped.
        if (aimHolderDue_.step == 0)
            return;
        const AimHolderDue due = aimHolderDue_;
        aimHolderDue_ = {};
        aim_.setHolderFromStep(std::max(due.step, machinesSteppedTo_ + 1), due.holderDoid, due.holderDoid != 0);
    }

    // PixSwobArtReadyObserver: a model with joints gives the gun its skeleton, taken up at the
    // next step.
    void onArtReady(SwobArtHelper*) override
    {
        // A model without joints leaves the default anchor and grip in use. A skeleton that exists
        // is used again, and clearing the flag makes the next step take over the joints of a
        // changed model.
        if (art_->modelSkeleton() == nullptr)
            return;
        if (gunSkeleton_ == nullptr)
            gunSkeleton_ = NewSkeleton();
        gunSkeleton_->setAssetProvider(&gunSkeletonAsset_);
        gunSkeletonApplied_ = false;
    }
    void applyGunSkeleton(s64 step)
    {
        // Tried in each step until the skeleton could be built, then done once for the model. The
        // flag is set before the pose is looked at, so a pose with fewer than two joints is not
        // tried again and the offsets stay as they were.
        if (gunSkeleton_ == nullptr || gunSkeletonApplied_ || !gunSkeleton_->ensureBuilt())
            return;
        gunSkeletonApplied_ = true;
        const SkeletonPoseResult* pose = gunSkeleton_->poseSource()->skeletonPoseAtStep(step);
        if (pose == nullptr || pose->count < 2)
            return;
        const Triple a = pose->positions[0];
        // The anchor is the first joint's position with its sign turned, and the grip is the way
        // from the first joint to the second. Joints at (0, -0.1, 0.2) and (0, -0.15, 0.25) give
        // an anchor of (0, 0.1, -0.2) and a grip of (0, -0.05, 0.05).
        gunAnchor_ = Triple(-a.x(), -a.y(), -a.z());
        gripOffset_ = Triple(pose->positions[1].x() - a.x(), pose->positions[1].y() - a.y(),
                             pose->positions[1].z() - a.z());
        aim_.setGripOffset(gripOffset_);
    }
    // On a clone, a transition broadcast for a step a machine has stepped already: the machine
    // steps again from there, so that the step's events reach the gun (the machines are stepped
    // here, not by a state log that would replay them). The source of truth made the transition
    // itself; its broadcasts coming back change nothing.
    void replayMachine(DswobStateMachine& machine, const DswobStateMachineDanim& danim)
    {
        if (diraType_ == 1 || (danim.code & 0xFF) != kMachineTransitionArm || machinesSteppedTo_ <= 0)
            return;
        // The record carries the low 12 bits of the step, which are expanded to a full step with
        // the help of the current one.
        const s64 at = static_cast<s64>(DobExpandStepNumber(danim.transition.step & 0xFFF, currentStep()));
        // A step still to come needs no replay, since step() will reach it. With the machine
        // stepped to 500, steps 437 to 500 are replayed, while 436 is too far back.
        if (at > machinesSteppedTo_ || at <= machinesSteppedTo_ - kMachineReplaySteps)
            return;
        // Both ends are included: a transition at 498 runs 498, 499 and 500 again, so the machine
        // ends at the step where it stood before.
        for (s64 step = at; step <= machinesSteppedTo_; ++step)
            machine.stepState(step, nullptr, nullptr);
    }
    // PixPaintgun4EditableOwner
    u64 editedDoid() override { return doid_; }
    RunMode editedRunMode() override { return static_cast<RunMode>(runMode_); }
    Paintgun4DaspStandardCache& editedStandardCache() override { return standardCache_; }
    Paintgun4DaspStandardCacheUser* editedCacheUser() override { return &cacheUser_; }
    bool editedPlacement(EdpropPosOrDel* out) override { return getEdpropPosOrDel(out); }
    bool setEditedPlacement(const EdpropPosOrDel& value) override { return setEdpropPosOrDel(value); }
    PixDiraAdmin* editedHostRecord() override { return cvp_->ownDira(); }
    PixEditableObject* editedChild(u32 index) override
    {
        // The index is the child's place in a list that ends at the first null. A new child
        // belongs after the last one, so the present ones keep their numbers.
        switch (index) {
        case 0:
            return &ammoEditable_;
        case 1:
            return art_->editableObject();
        case 2:
            return grab_->editable();
        default:
            return nullptr;
        }
    }
    // The ammunition refilled to its most from the current step, or from the next when the gun has
    // stepped it already (the reset's own count for that step is kept; a second is not taken).
    void resyncAfterEdit() override
    {
        ammo_.refillAtStep(std::max(clock().currentStepNumber, machinesSteppedTo_ + 1));
    }

    void releaseGunSkeleton()
    {
        // Clearing the flag together with the pointer lets a skeleton made later be applied.
        // gunAnchor_ and gripOffset_ are not touched; reset() puts them back.
        if (gunSkeleton_ != nullptr)
            gunSkeleton_->release();
        gunSkeleton_ = nullptr;
        gunSkeletonApplied_ = false;
    }

    void reset()
    {
        // Runs at the end of the constructor and of a stop. The offsets go back to their defaults
        // because the next model may have no joints, and aim_ is told as well since it keeps its
        // own grip offset. Doid, type and fact sender are cleared here and come back only through
        // setDoid(), setDiraType() and setEnvironment().
        stopCameraAdvisor();
        releaseGunSkeleton();
        gunAnchor_ = kDefaultGunAnchor;
        gripOffset_ = Triple(0, Paintgun4GripOffsetY, Paintgun4GripOffsetZ);
        takenFromKnown_ = false;
        putAwayPending_ = false;
        aim_.setGripOffset(gripOffset_);
        aimHolderDue_ = {};
        factSender_ = nullptr;
        doid_ = 0;
        diraType_ = 0;
        controls_.monitors().clear();
        lastFireStep_ = 0;
        lastFireSoundStep_ = 0;
        machinesSteppedTo_ = 0;
        lastUser_ = 0;
        userSince_ = 0;
        standardCache_.clear();
        shots_.clearAll();
    }

    WobClock& clock()
    {
        // Gives a usable reference before the environment is set: noClock_ stands in, so callers
        // need no test for null.
        WobClock* c = cvp_->wobClock();
        return c != nullptr ? *c : noClock_;
    }
    u64 currentStep() { return static_cast<u64>(cvp_->currentStepNumber()); }
    // The avatar that carries the gun at step, or null.
    PiWobAvatar* carrierAvatarAt(s64 step)
    {
        // Step 0 is answered with null before the grab helper is asked. A carrier is not
        // necessarily an avatar, so the result has to be tested even when the gun is carried.
        PiWobCarrier* carrier = step != 0 ? grab_->carrierAt(step) : nullptr;
        return carrier != nullptr
                   ? static_cast<PiWobAvatar*>(carrier->queryInterface(InterfaceStringId<PiWobAvatar>(), -1))
                   : nullptr;
    }

    // The source of truth's body records: its frame, and its state at a step (a correction).
    void receiveBodyFrame(const Paintgun4DaspGlobal& from) { body_->root()->receiveGlobalDasp(RovivGlobalRecordOf(from)); }
    void receiveBodyCorrection(const Paintgun4DaspLocal& from)
    {
        // The full step is worked out for the log line alone; the record is passed on with the
        // step it came with.
        ZLOG(sLog, 5, u"***Paintgun %lld receive roviv correction for step %lld\n", Ll(doid_),
             Ll(DobExpandStepNumber(from.step & 0xFFF, currentStep())));
        body_->root()->receiveRovivLocal(RovivLocalRecordOf(from));
    }

    PiWobPresence* presenceFromDoid(u64 doid, u32 presenceId)
    {
        ZLOG(sLog, 5, u"Paintgun %lld: ::presenceFromDoid d=%lld id=%d\n", Ll(doid_), Ll(doid),
             static_cast<int>(presenceId));
        // Doid 0 means nobody and is answered without a lookup.
        if (doid == 0)
            return nullptr;
        return static_cast<PiWobPresence*>(
            cvp_->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), static_cast<int>(presenceId)));
    }
    PiWobPresence* holderAtStep(u64 step)
    {
        const u64 holder = holding_ != nullptr ? holding_->holderDoidAtStep(static_cast<s64>(step)) : 0;
        return holder != 0 ? presenceFromDoid(holder, 0) : nullptr;
    }

    void scheduleShot(u64 step, const Paintgun4Shot& shot)
    {
        // The shot's bytes are stored as one record of the log, which was set up for records of
        // sizeof(Paintgun4Shot). Readers cast them back to that type, so no other type may be
        // logged here. The log is also what step() consults: a shot fires when its step is
        // reached.
        danimLog_.addDanim(static_cast<s64>(step), 0, &shot, sizeof shot);
    }

    void sendDeve(const Paintgun4Deve& r)
    {
        // The record is marshalled only when there is a sink to take it. A buffer the sink accepts
        // is the sink's; a refused one is deleted here. sendDanim() works the same way.
        PiDobDeveSink* sink = cvp_->deveSender();
        PoTbuf* buffer = sink != nullptr ? Paintgun4DeveMarshal(r) : nullptr;
        if (buffer != nullptr && !sink->takeDeve(doid_, buffer, 0, buffer->length()))
            buffer->deleteMe(TBUF_HERE);
    }
    void sendDanim(const Paintgun4Danim& r)
    {
        PiDobDanimSink* sink = cvp_->danimSender();
        PoTbuf* buffer = sink != nullptr ? Paintgun4DanimMarshal(r) : nullptr;
        if (buffer != nullptr && !sink->takeDanim(buffer, 0, buffer->length()))
            buffer->deleteMe(TBUF_HERE);
    }

    // Every condition of a shot at v but the count before it.
    bool fireAllowedAt(u64 v)
    {
        // A count of 1 is put in place of the real one, so the count can't be the reason for a
        // refusal. hasShotAt() uses this for the ammunition, which keeps the count itself; asking
        // it for the count from there would go round in a circle.
        Paintgun4FireState s = fireState(v);
        s.countBefore = 1;
        return Paintgun4ShouldFire(v, s);
    }
    Paintgun4FireState fireState(u64 v)
    {
        // Gathers the conditions at v and leaves countBefore to the caller. What depends on
        // ammunition is read only when its configuration is complete, and the ammunition's holder
        // is taken at v - 1, the step before the shot.
        Paintgun4FireState s;
        s.aimState = holding_ != nullptr ? holding_->aimStateAtStep(static_cast<s64>(v)) : 0;
        s.hasAmmo = ammo_.configurationComplete();
        s.shotScheduled = danimLog_.danimAtStep(static_cast<s64>(v)) != nullptr;
        // The ray is cast only for a shot that could leave.
        s.barrelBlocked = s.aimState == 3 && s.hasAmmo && s.shotScheduled && holding_ != nullptr &&
                          holding_->barrelBlockedAt(static_cast<s64>(v));
        s.ammoHolderBefore = s.hasAmmo ? ammo_.holderDoidAtStep(static_cast<s64>(v) - 1) : 0;
        s.gunDoid = doid_;
        s.latestShotBefore = shots_.latestBulletShotStepBefore(v);
        s.minDelay = s.hasAmmo ? ammo_.minDelay() : 0;
        return s;
    }
    PixPaintgunAmmo* shouldFireAtStep(u64 v)
    {
        Paintgun4FireState s = fireState(v);
        // The three cheap conditions come first, so most steps end here and the count is not read
        // without ammunition.
        if (s.aimState != 3 || !s.hasAmmo || !s.shotScheduled)
            return nullptr;
        // The count before the shot is the one at v - 1. With one shot left at 99, a shot at 100
        // is allowed even though the count at 100 may already be 0.
        s.countBefore = ammo_.ammoAtStep(static_cast<s64>(v) - 1);
        if (!Paintgun4ShouldFire(v, s))
            return nullptr;
        aim_.noteFired(v);
        return &ammo_;
    }

    void fire(u64 v, PixPaintgunAmmo* ammo)
    {
        // The bullet comes first: without it there is no sound, shake, jolt or report of a shot.
        if (makeBullet(v, true) == nullptr) {
            ZLOG(sLog, 3, u"Was unable to make a new bullet at step %llu, ammo = %x\n",
                 static_cast<unsigned long long>(v), static_cast<unsigned>(reinterpret_cast<uintptr_t>(ammo)));
            return;
        }
        const int fireSound = Paintgun4FireSoundIndex(ammo->initVel());
        // Sounds have their own spacing, counted from lastFireSoundStep_ and the minimum delay. A
        // step whose sound is not due still fires; it just stays silent and does not shake.
        if (Paintgun4FireSoundDue(v, lastFireSoundStep_, ammo->minDelay())) {
            playSoundAtBody(fireSound, v, 120.0);
            lastFireSoundStep_ = v;
            if (fireShaker_ != nullptr && isPilotedAtStep(v))
                fireShaker_->start();
        }
        lastFireStep_ = v;
        aim_.noteFiredAt(v);
        if (cameraAdvisable_ != nullptr)
            cameraAdvisable_->jolt(&camera_, 0.4);
        // The rest reports the shot, which is done once, by the source of truth. The distance in
        // the fact is 0, because no place of impact is handed over.
        if (diraType_ != 1)
            return;
        PoxHttpQuery query;
        query.setNumericValue(u"ProjectileDoidKey", doid_, true);
        sendShotFact(sShootFact, &query, nullptr);
        controls_.monitors().notifyShot();
    }

    // The source of truth and the pilot aim a shot as the shooter saw it: the shooter's step of the
    // shot logged at step (0 when none is logged, or on a clone); false when that step has left the
    // clock's window.
    bool shooterStepOfShot(u64 step, s64* shooterStep)
    {
        *shooterStep = 0;
        // A clone that does not pilot the gun uses no shooter step and leaves it at 0, which is a
        // valid answer and not a failure.
        if (diraType_ != 1 && !isPilotedAtStep(step))
            return true;
        const auto* shot = static_cast<const Paintgun4Shot*>(danimLog_.danimAtStep(static_cast<s64>(step)));
        if (shot == nullptr)
            return true;
        const WobClock& c = clock();
        const u64 now = static_cast<u64>(c.currentStepNumber);
        const u64 t = DobExpandStepNumber(shot->shotStepShooter, now);
        // The signed distance between the shooter's step and now must lie between the window's two
        // ends. With a window from -60 to 10, a shooter step 45 back is accepted and one 70 back
        // makes the shot fail.
        const s64 d = static_cast<s64>(t - now);
        if (d < c.stateWindowLow || d > c.stateWindowHigh)
            return false;
        *shooterStep = static_cast<s64>(t);
        return true;
    }

    Paintgun4Bullet* makeBullet(u64 s, bool launched)
    {
        Triple pos = Triple::zero();
        Triple vel = Triple::zero();
        s64 shooterStep = 0;
        // For a launch, position and velocity come from the holding. If there is none, if the
        // shooter's step has left the window or if the start can't be found, no slot is touched
        // and null is returned.
        if (launched && (holding_ == nullptr || !shooterStepOfShot(s, &shooterStep) ||
                         !holding_->shotStartAt(static_cast<s64>(s), shooterStep, ammo_.initVel(), &pos, &vel))) {
            ZLOG(sLog, 3, u"localShotPosVel returns an Error\n");
            return nullptr;
        }
        const int i = shots_.findShotSlot(s, true);
        Paintgun4ShotSlot& slot = shots_.slot(i);
        // A bullet that was only prepared gives way to the launched one. A launched bullet already
        // in the slot is kept, so a second call for the same shot makes no second ball.
        if (slot.bullet && !slot.bullet->launched && launched)
            slot.bullet.reset();
        if (!slot.bullet) {
            slot.bullet = std::make_unique<Paintgun4Bullet>(s, i, launched, pos);
            slot.bullet->launchVel = vel;
            slot.effectShown = false;
            if (launched) {
                auto ball = std::make_unique<Paintgun4BulletBall>(this, i, doid_, diraType_, environment_);
                // The ammunition sets the ball's properties before the launch, so the flight
                // starts with them. The slot owns the ball through its bullet from the next lines
                // on.
                ammo_.adviseBall(ball->propsSink());
                ball->launch(static_cast<s64>(s), pos, vel);
                slot.bullet->ball = std::move(ball);
            }
        }
        // The hit can be known before the bullet exists. The slot then holds a victim whose
        // response has not been dealt with, and the new bullet is told what to expect.
        if (slot.victim != nullptr && !slot.responseReceived)
            expectHit(*slot.bullet, slot.hitStepPilot, slot.hitStep, slot.victim, false);
        return slot.bullet.get();
    }

    static void expectHit(Paintgun4Bullet& b, u64 pilotStep, u64 shadowStep, PiWobPresence* victim, bool now)
    {
        // Kept on the bullet in any case and passed to the ball when there is one, so a bullet
        // without a ball still knows its hit.
        b.hasExpectedHit = true;
        b.expected = {pilotStep, shadowStep, victim, now};
        if (b.ball)
            b.ball->expectHit(static_cast<s64>(pilotStep), static_cast<s64>(shadowStep), victim, now);
    }

    // The effect of slot index's ball, made when first needed; null without ammunition.
    PaintgunAmmoHelperBullet* effectOf(int index)
    {
        Paintgun4Bullet* b = shots_.slot(index).bullet.get();
        if (b == nullptr)
            return nullptr;
        // Made at the first need and then kept on the bullet. While the configuration is
        // incomplete the result stays null and a later call tries again, so callers have to test
        // for null.
        if (b->effect == nullptr && ammo_.configurationComplete())
            b->effect = ammo_.newBulletEffect(viewSettings());
        return b->effect;
    }
    bool sticks(int index)
    {
        PaintgunAmmoHelperBullet* e = effectOf(index);
        return e != nullptr && e->sticks();
    }
    void paint(int index, PiWobPresence* shooter, PiWobPresence* victim, const Triple& pos, const Triple& vel,
               const Triple& normal)
    {
        if (PaintgunAmmoHelperBullet* e = effectOf(index))
            e->paint(shooter, victim, pos, vel, normal);
    }

    void updateShots(u64 u)
    {
        // Each ball flies to the step shown, meeting what lies on its path on the way.
        for (int i = 0; i < Paintgun4ShotTable::SlotCount; ++i)
            if (Paintgun4Bullet* b = shots_.slot(i).bullet.get(); b != nullptr && b->ball && u >= b->shotStep)
                b->ball->advanceTo(static_cast<s64>(u));
        // The shooter is looked up once for the step, after the balls have flown and before the
        // slot table paints; the paint calls below share it. It may be null.
        PiWobPresence* shooter = holderAtStep(u);
        shots_.updateShots(u, [&](int i, PiWobPresence* victim, const Triple& pos, const Triple& vel,
                                  const Triple& normal) { paint(i, shooter, victim, pos, vel, normal); });
        moveBulletEffects(u);
    }

    // The shooter's doid and its distance to hitPos (0 without one) added, the fact is sent with
    // the shooter as subject at the shooter's position.
    void sendShotFact(const RegisteredFactData* fact, PoxHttpQuery* query, const Triple* hitPos)
    {
        const u64 v = currentStep();
        PiWobPresence* shooter = v != 0 ? holderAtStep(v) : nullptr;
        // Without a fact sender or a known shooter nothing is sent, since both the subject and the
        // position of the fact come from the shooter.
        if (factSender_ == nullptr || shooter == nullptr)
            return;
        Triple at = Triple::zero();
        double radius = 0;
        shooter->presencePositionAt(v, &at, &radius);
        u64 distance = 0;
        if (hitPos != nullptr) {
            Triple d = *hitPos;
            d.subtract(at);
            // The square root is cut to whole metres: a difference of (3, 0, 4) gives 5, and 23.7
            // m is reported as 23.
            distance = static_cast<u64>(std::sqrt(d.lengthSquared()));
        }
        query->setNumericValue(u"shooter", shooter->presenceDoid(), true);
        query->setNumericValue(u"distance", distance, true);
        const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
        factSender_->sendRegisteredFact(fact, shooter->presenceDoid(), position, now(), query);
    }
    // In seconds, from the clock given by setTimeClock() or else the platform's; userDuration()
    // divides by 60 to get minutes.
    double now() { return (timeClock_ != nullptr ? timeClock_ : PlatformDefaultTimeClock())->time(); }

    // Each spell of holding the gun is reported when it ends.
    void userDuration(u64 v)
    {
        if (factSender_ == nullptr || holding_ == nullptr)
            return;
        const u64 u = v != 0 ? holding_->holderDoidAtStep(static_cast<s64>(v)) : 0;
        // Most steps end here, because nothing is due while the holder stays the same. Step 0
        // counts as having no holder.
        if (u == lastUser_)
            return;
        const double t = now();
        if (lastUser_ != 0) {
            PoxHttpQuery query;
            query.setNumericValue(u"paintgunDoid", doid_, true);
            query.setNumericValue(u"userDoid", lastUser_, true);
            // Held from second 100 to second 190, the gun is reported with 90 / 60 = 1.5 minutes.
            // The fact goes under the user who has just let go, not under the new one.
            query.setDoubleNumericValue(u"durationInMinutes", (t - userSince_) / 60.0, true);
            const float origin[3] = {0.0f, 0.0f, 0.0f};
            factSender_->sendRegisteredFact(sUserDurationFact, lastUser_, origin, t, &query);
        }
        // A change from one holder straight to another ends the first spell and starts the second
        // at the same moment t.
        if (u != 0)
            userSince_ = t;
        lastUser_ = u;
    }

    // These five are released by hand in the destructor. They stand first because members below
    // are built from them; body_ is also replaced at a stop, so a pointer to it kept elsewhere has
    // to be renewed.
    ContentVp1* cvp_;
    PixRovivStateManImpl* stateLog_;
    DswobGrabHelper* grab_;
    SwobArtHelper* art_;
    PoxRovivSimpleObject* body_;
    // The gun's own skeleton, made when the model reports one: its first joint is the anchor the
    // gun hangs from, the second its grip.
    struct GunSkeletonAsset final : PixSkeletonAssetProvider
    {
        explicit GunSkeletonAsset(SwobArtHelper* art) : art_(art) {}
        PixSkeletonAssetQuery* skeletonAsset() override { return art_->modelSkeleton(); }
        SwobArtHelper* art_;
    } gunSkeletonAsset_{art_};
    PixSkeleton* gunSkeleton_ = nullptr;
    bool gunSkeletonApplied_ = false;
    Triple gunAnchor_ = kDefaultGunAnchor;
    Triple gripOffset_{0, Paintgun4GripOffsetY, Paintgun4GripOffsetZ};
    Paintgun4AimHelper aim_;
    CameraPart camera_{this};
    // The manager that camera_ is registered with, or null. cameraAdvisable_ below is the camera
    // under its control, which can be null while the registration stands.
    PixCameraAdvisorManager* cameraAdvisors_ = nullptr;
    PixCameraAdvisable* cameraAdvisable_ = nullptr;
    // True once the camera has been placed along the barrel; the reticle is drawn only then.
    bool cameraUpdated_ = false;
    GrabDaspOut grabDaspOut_{this};
    GrabMachineOut grabMachineOut_{this};
    SwobToolUiHelper tool_;
    ToolUser toolUser_{this};
    Interactable interactable_{this};
    Paintgun4Editable editable_{this};
    PaintgunAmmoHelperEditable ammoEditable_{&ammo_, this};
    ReloadUser reloadUser_{this};
    Paintgun4Reload reload_{&reloadUser_};
    std::unique_ptr<ControlPanelCounter> counter_;
    std::u16string label_;
    PixEnvironment* environment_ = nullptr;
    // Stored from setEdpropPosOrDel() and returned by getEdpropPosOrDel(); the gun does nothing
    // else with it.
    u8 posLayer_ = 0;
    // The last step for which the grab and aiming machines have run. Changes from outside go in at
    // the step after it at the earliest, and replayMachine() repeats steps up to it.
    s64 machinesSteppedTo_ = 0;
    struct AimHolderDue
    {
        s64 step = 0;
        u64 holderDoid = 0;
    };
    AimHolderDue aimHolderDue_;
    PaintgunAmmoHelper ammo_;
    // Holds shots by the step at which they are to fire, as raw Paintgun4Shot bytes. fireState(),
    // playFrameSounds() and shooterStepOfShot() read the same log.
    RovivDanimLog danimLog_{sizeof(Paintgun4Shot)};
    Paintgun4ShotTable shots_;
    Paintgun4WeaponControls controls_;
    Paintgun4SobDeves sobDeves_;
    Paintgun4Replica replica_;
    Paintgun4BallHits balls_;
    Paintgun4DaspStandardCache standardCache_{};
    AmmoUser ammoUser_{this};
    Clickable clickable_{this};
    AutoReturn autoReturn_{this};
    CacheUser cacheUser_{this};
    DaspOut daspOut_{this};
    DaspIn daspIn_{this};
    DeveIn deveIn_{this};
    DanimIn danimIn_{this};
    StoppedClock noClock_;
    // Not owned. The constructor points it at aim_, and whoever sets another through setHolding()
    // has to keep it alive or reset it with null.
    PixPaintgun4Holding* holding_ = nullptr;
    PixDataWarehouseFactSender* factSender_ = nullptr;
    PiTimeClock* timeClock_ = nullptr;
    int runMode_ = 1;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    u64 lastFireStep_ = 0;
    u64 lastFireSoundStep_ = 0;
    // Indexed by SoundIndex and by the row that Paintgun4FireSoundIndex() gives; filled at the
    // start and emptied at the stop.
    PixSoundSampleSource* sounds_[SoundCount] = {};
    PixSoundManager3* soundManager_ = nullptr;
    PoxViewableHelper1* view_ = nullptr;
    Viewable viewable_{this};
    PixMaterial* reticle_ = nullptr;
    PiForceFeedbackPeriodic* holdShaker_ = nullptr;
    PiForceFeedbackPeriodic* fireShaker_ = nullptr;
    u64 lastRenderStep_ = 0;
    Triple eye_ = Triple::zero();
    // Set by the refusal of the cursor mode and used up by the next step(), so the gun is put away
    // from its step and not from within the tool helper's callback.
    bool putAwayPending_ = false;
    // Where the body lay when it was last taken from the world.
    Triple takenFrom_ = Triple::zero();
    bool takenFromKnown_ = false;
    // The holder whose spell is running, 0 for none, with its start in userSince_. The time has a
    // meaning only while lastUser_ is not 0.
    u64 lastUser_ = 0;
    double userSince_ = 0;
};

class Paintgun4Factory final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        // The id is made at the first call and kept for later ones, so the string is turned into
        // an id once.
        static const StringId name = GetStringId(Paintgun4TypeName);
        return name;
    }
    unsigned diraHeapSize() override { return Paintgun4DiraHeapSize; }
    unsigned diraLowWaterFids() override { return Paintgun4DiraLowWaterFids; }
    // Hands out the PiDira part of a new gun. The gun is not kept here; the way to free it is
    // release() of its PoxPaintgun4 interface.
    PiDira* createDira() override { return NewPaintgun4()->dira(); }
};

PiDiraFactory* MakePaintgun4Factory()
{
    return ZAMTA_NEW_TAG("Paintgun4Factory", SystemNew, true) Paintgun4Factory;
}

// A static object, so the maker is registered while the program loads. Linking this unit in is
// what makes the type known; no other call is needed here.
const DiraFactoryRegistrant sRegistrant(MakePaintgun4Factory);

}  // namespace

PoxPaintgun4* NewPaintgun4()
{
    // The gun starts in mode 1 without doid, type or environment. The caller owns it and ends it
    // with release().
    return new Paintgun4;
}

PoxPaintgun4* Paintgun4OfDira(PiDira* dira)
{
    // Asks the object itself, so a null dira or an object of another kind without this interface
    // gives null. The index -1 names no particular instance, and the result is another view of the
    // same object, not a new one to be released separately.
    return dira != nullptr ? static_cast<PoxPaintgun4*>(dira->getInterface(InterfaceStringId<PoxPaintgun4>(), -1))
                           : nullptr;
}
