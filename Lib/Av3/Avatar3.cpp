/*
 * Runs one avatar: it owns the brain, physics body, looks, accoutrements and helpers, and passes
 * identity, environment and run mode on to them. Received records are unpacked by the Dasp, Deve
 * and Danim takers, and table_ holds the shared members, whose changes reach TableUser. The source
 * of truth (diraType_ 1) posts changes to table_ and flushes them in step(), while the pilot's
 * host (pilotMode_ 2) asks for changes by sending events. Brain and body are released at a stop
 * and made anew unless the avatar is ending, so pointers into them must not be kept across one.
 */
#include "Av3/Avatar3.h"
#include "Av3/Avatar3Accoutrements.h"
#include "Av3/Avatar3Edprops.h"
#include "Av3/Avatar3PobTasks.h"
#include "Av3/Avatar3LooksFace.h"
#include "Av3/Avatar3Looks.h"
#include "Acc/PixAccManager.h"

#include "Av3/Av3Brain.h"
#include "Emoticon/EmoticonAssetManager.h"
#include "Av3/Av3Skeleton.h"
#include "Av3/AvatarUi1.h"
#include "Av3/PixAv3Expressions.h"
#include "Av3/PixAv3Gaze.h"
#include "Material/PixMaterialFactory.h"
#include "CallClient/PixCallManager.h"
#include "ContentVp/ContentVp1.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Av3/Avatar3Texts.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "TeleportFx/TeleportEffectsManager.h"
#include "Dira/PixDiraAdmin.h"
#include "Emotion/EmotionEngine.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobCarrier.h"
#include "LogApi/Log.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Roviv/RovivDasp.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSimpleObject.h"
#include "Roviv/RovivSingleBall.h"
#include "World/PixWobPresenceDirectory.h"
#include "Script/FidSafeScriptFactory.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Sui/PixSuiTunnelDupSink.h"
#include "Sui/PoxSuiTunnel.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Viewer/ViewableHelper1.h"
#include "ZamtaRequestApi/Request.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"
#include "Ui/UiDistributor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

static LogFacilityHandle sLog(u"Avatar3");

namespace {

// The input tunnel's receiving face of the avatar's brain; null before the brain is made.
PixSuiTunnelDupSink* TunnelSinkOf(Av3Brain* brain)
{
    AvatarUi1* controls = brain != nullptr ? brain->avatarUi() : nullptr;
    return controls != nullptr && controls->tunnel() != nullptr ? controls->tunnel()->dupSink() : nullptr;
}

// The tunnel's input block as the avatar's records and the tunnel's own records carry it.
void CopySuiRaw(const Avatar3SuiRaw& from, SuiTunnelRaw* to)
{
    // The count is cut to the capacity of the destination before the copy, so a longer source
    // block loses its tail instead of running past to->raw.bytes.
    to->raw.count = std::min<u32>(from.raw.count, sizeof to->raw.bytes);
    std::memcpy(to->raw.bytes, from.raw.bytes, to->raw.count);
}

class Avatar3FactoryImpl final : public PiDiraFactory
{
public:
    StringId typeName() override
    {
        static const StringId name = GetStringId(Avatar3TypeName);
        return name;
    }
    unsigned diraHeapSize() override { return 0x78000; }
    unsigned diraLowWaterFids() override { return 0; }
    PiDira* createDira() override { return new Avatar3(); }
};

PiDiraFactory* MakeAvatar3Factory()
{
    // Built on the first call, so it exists when the registrant below or Avatar3Factory asks for
    // it, whatever order static objects are initialised in. Both get the same instance.
    static Avatar3FactoryImpl factory;
    return &factory;
}

const DiraFactoryRegistrant sRegistrant(MakeAvatar3Factory);

const char* const sHookNames[] = {
    "looksEvent", "activatablePob", "looksChangeFocus", "looksMember", "everythingLoaded",
};
// A new hook needs its name at the matching position in sHookNames: the assertion catches a
// differing count but not a changed order.
static_assert(sizeof(sHookNames) / sizeof(sHookNames[0]) == static_cast<size_t>(Avatar3Hook::Count));

}  // namespace

const char* Avatar3HookName(Avatar3Hook hook)
{
    const auto i = static_cast<size_t>(hook);
    return i < static_cast<size_t>(Avatar3Hook::Count) ? sHookNames[i] : "";
}

PiDiraFactory* Avatar3Factory()
{
    return MakeAvatar3Factory();
}

// The state table's user: the reactions to changed members and the table's questions.
class Avatar3::TableUser final : public Avatar3DaspTableUser
{
public:
    explicit TableUser(Avatar3* a) : a_(a) {}

    void dStaticChanged() override {}
    // Each maySend method here returns true, so this user holds no member back; an empty Changed
    // method means that a new value calls for no immediate reaction.
    bool maySendDStatic() override { return true; }
    void globalChanged() override {}
    bool maySendGlobal() override { return true; }
    void localChanged() override {}
    bool maySendLocal() override { return true; }
    void privilegesChanged() override { a_->privilegesMemberChanged(); }
    bool maySendPrivileges() override { return true; }
    void netLodChanged() override {}
    bool maySendNetLod() override { return true; }
    void retrieveChanged() override {}
    bool maySendRetrieve() override { return true; }
    void teleportingStateChanged() override {}
    bool maySendTeleportingState() override { return true; }
    void loginStateChanged() override {}
    bool maySendLoginState() override { return true; }
    void suspensionsChanged() override { a_->suspensionsMemberChanged(); }
    bool maySendSuspensions() override { return true; }
    void forcefieldChanged() override { a_->forcefieldMemberChanged(); }
    bool maySendForcefield() override { return true; }
    void oriAdvisorTuningDaspChanged() override {}
    bool maySendOriAdvisorTuningDasp() override { return true; }
    void uiTuningDaspChanged() override
    {
        // Without a brain there is nothing to tune. Otherwise the record is split: speeds, decay
        // and turn values go to the controls, turn reduction, run limit and jump strength to the
        // brain. turningScale goes to both, so the two blocks have to be filled from the same
        // record.
        if (a_->brain_ == nullptr)
            return;
        const Avatar3DaspUiTuning& t = a_->table_.uiTuningDasp;
        AvatarUi1Tuning ui;
        ui.keyUpDelay = t.keyUpDelay;
        ui.sprintingSpeed = t.sprintingSpeed;
        ui.runningSpeed = t.runningSpeed;
        ui.walkingSpeed = t.walkingSpeed;
        ui.backwardSpeed = t.backwardSpeed;
        ui.strafeSpeed = t.strafeSpeed;
        ui.stepsBeforeMovementDecay = t.stepsBeforeMovementDecay;
        ui.forwardConstantDecay = t.forwardConstantDecay;
        ui.forwardPercentDecay = t.forwardPercentDecay;
        ui.backwardConstantDecay = t.backwardConstantDecay;
        ui.backwardPercentDecay = t.backwardPercentDecay;
        ui.maxTurnValue = t.maxTurnValue;
        ui.turningScale = t.turningScale;
        Av3BrainTuning brain;
        brain.turningScale = t.turningScale;
        brain.turnReductionStart = t.turnReductionStart;
        brain.turnReductionPercent = t.turnReductionPercent;
        brain.runSpeedMax = t.runSpeedMax;
        brain.jumpStrengthFactor = t.jumpStrengthFactor;
        a_->brain_->setUiTuning(ui, brain);
    }
    bool maySendUiTuningDasp() override { return true; }
    void commDisplayChanged() override {}
    bool maySendCommDisplay() override { return true; }
    void afwDisplayChanged() override
    {
        // The gaze looks while the user is at the keyboard.
        if (a_->gaze_ != nullptr)
            a_->gaze_->setEnabled(a_->table_.afwDisplay == 0);
    }
    bool maySendAfwDisplay() override { return true; }
    void colorSchemeChanged() override
    {
        // The scheme is completed before the hook runs, so code reached through the hook sees the
        // finished record in table_.
        a_->completeColorScheme();
        a_->hook(Avatar3Hook::LooksMember);
    }
    bool maySendColorScheme() override { return true; }
    void accoutrementsChanged() override
    {
        a_->hook(Avatar3Hook::LooksMember);
        a_->looks_->accoutrementsChanged();
    }
    bool maySendAccoutrements() override { return true; }
    void intrinsicHairChanged() override { a_->intrinsicChanged(); }
    bool maySendIntrinsicHair() override { return true; }
    void autoChatGroupChanged() override { a_->autoChatGroupMemberChanged(); }
    bool maySendAutoChatGroup() override { return true; }
    void intrinsicHeadChanged() override { a_->intrinsicChanged(); }
    bool maySendIntrinsicHead() override { return true; }
    void skinHeaderChanged() override { a_->skinHeaderChanged(); }
    bool maySendSkinHeader() override { return true; }
    void skinChanged(u32 skin) override { a_->skinChanged(skin); }
    bool maySendSkin(u32) override { return true; }
    u32 runMode() override { return static_cast<u32>(a_->runMode_); }
    void updateHostEntry() override
    {
        if (a_->contentVp_ != nullptr)
            a_->contentVp_->ownDiraOperation(true, true);
    }

private:
    Avatar3* a_;
};

Avatar3::Avatar3() : contentVp_(NewContentVp1())
{
    FidInnerScope inside(this);
    // The order matters: the faces exist before they are linked to one another, pobTasks_ before
    // it is handed to the accoutrements, and skeleton_ before makeBrainAndBody, which gives it to
    // the brain. A new part that the brain or body needs has to be made above that call.
    tableUser_ = new TableUser(this);
    looks_ = new Avatar3LooksFace(*this);
    edprops_ = new Avatar3Edprops(*this);
    accoutrements_ = new Avatar3Accoutrements(*this);
    pobTasks_ = new Avatar3PobTasks(*this);
    accoutrements_->setPobVerbs(pobTasks_);
    looks_->setSafeLookset(accoutrements_);
    table_.clear();
    skeleton_ = NewAv3Skeleton();
    skeleton_->setPoseSource(this, 2);
    permHelper_ = NewPermAvatarHelper();
    permHelper_->setDanimPrefix(132);
    accHelper_ = NewAccAvatarHelper();
    makeGazeAndExpressions();
    makeBrainAndBody();
    inventory_ = NewSwobInventory();
    inventory_->setUser(&inventoryUser_);
    vsn_ = NewRovivVsnCalc2();
    vsn_->setPeerSource(&vsnPeers_);
    for (DinSlaveTemplateHelper& c : channels_)
        c.setUser(this);
    // The faces and request details carry the avatar and their channel number, because a call that
    // arrives through one of them has no other way to tell which channel it is for.
    for (int n = 0; n < Avatar3ControlChannels; ++n) {
        channelFaces_[n].a = this;
        channelFaces_[n].channel = n;
        requestDetails_[n].a = this;
        requestDetails_[n].channel = n;
    }
}

// The balls forget their root and log slot when they stop, and the brain builds its tracker balls
// and springs on its body once: each operating period after a stop has a brain and a body of its own.
void Avatar3::makeBrainAndBody()
{
    brain_ = NewAv3Brain(nullptr);
    brain_->setSkeleton(skeleton_);
    makeBody();
    giveEnvironmentToBrainAndBody(environment_);
    // Zero means that the doid or type is not known yet; setDoid and setDiraType pass it on when
    // it comes. After a stop the new body, brain and tunnel would otherwise lack the identity that
    // the avatar already has.
    if (doid_ != 0) {
        body_->setDoid(doid_);
        brain_->setDoid(doid_);
        uiTunnel()->setDoid(doid_);
    }
    if (diraType_ != 0) {
        body_->setDiraType(diraType_);
        uiTunnel()->setDiraType(diraType_);
    }
}

void Avatar3::releaseBrainAndBody()
{
    // releaseBody still calls brain_ to take the ball away from it, so the brain has to outlive
    // the body.
    releaseBody();
    brain_->release();
    brain_ = nullptr;
}

void Avatar3::giveEnvironmentToBrainAndBody(PixEnvironment* environment)
{
    // A null environment is passed on too, with a null presence directory and null animation
    // loaders, so the body and the gait table are not left with services of the former one.
    body_->setEnvironment(environment);
    body_->setPresenceDirectory(environment != nullptr ? GetWobPresenceDirectory(environment) : nullptr);
    brain_->setEnvironment(environment);
    uiTunnel()->setEnvironment(environment);
    brain_->avatarUi()->setLocalHostAddr(contentVp_->localHostAddr());
    auto* animations = environment != nullptr
                           ? static_cast<PixAnimationAssetManager*>(contentVp_->animationAssetManager())
                           : nullptr;
    brain_->gait().table().setLoaders(animations, &assetNames_);
}

void Avatar3::makeBody()
{
    // Needs brain_ to exist, since the brain and the orientation are tied to the new body's log
    // and root here. releaseBody undoes the ties to the ball, the log and the root; a further tie
    // from something that outlives the body has to be undone there as well.
    body_ = NewRovivSimpleObject();
    body_->setMass(70.0);
    body_->setRadius(0.3);
    body_->setBounceFactor(0.0);
    body_->ball()->helper()->setMinHitRadius(1.0);
    body_->root()->setSubsteps(4);
    body_->setCollisionClass(Avatar3CollisionClass);
    // The brain walks the ball, keeps its state in the body's log and registers its tracker balls
    // with the body's root when it starts operating.
    brain_->setRovivBody(this);
    brain_->setBrainUser(this);
    brain_->setRovivObject(body_->root()->stateMan(), body_->ball()->helper(), body_->root());
    brain_->setHumanoid(&humanoid_);
    // The orientation follows the brain in the log: each step the brain's turn is known first.
    orientation_.setStateMan(body_->root()->stateMan());
    brain_->avatarUi()->setRovivPilotHostAddrSource(this);
    // The avatar steps the ball: the whole-avatar controller places it, else the brain walks it.
    body_->ball()->helper()->setCollisionHandler(&collisions_);
    body_->setSimpleObjectUser(&collisions_);
}

void Avatar3::releaseBody()
{
    // The brain lets go of the ball first; the body's log still calls the brain while it is cleared.
    PoxRovivBallHelper* ball = body_->ball()->helper();
    ball->setCollisionHandler(nullptr);
    ball->setContactResponder(nullptr);
    brain_->setRovivObject(nullptr, nullptr, nullptr);
    orientation_.setStateMan(nullptr);
    body_->releaseSubthob();
    body_ = nullptr;
}

Avatar3::~Avatar3()
{
    FidInnerScope inside(this);
    // Set before the run mode changes, so that stopOperation releases brain and body without
    // making new ones. This is why brain_ is tested further down: it is null if the avatar was
    // operating, and still the idle one if it was not.
    ending_ = true;
    experienceControls_.leave();
    setRunMode(RunModeReboot);
    withdrawChatEmotions(false);
    cancelMessageRequest();
    releaseTeleportRequest();
    releaseLoginRequest();
    diraType_ = 0;
    makeOrReleaseTravelHelper();
    releasePreferences();
    while (notifyList_ != nullptr)
        removePrivilegesNotify(nullptr);
    if (brain_ != nullptr)
        releaseBrainAndBody();
    releaseLoading();
    releaseNetLod();
    releaseGazeAndExpressions();
    // Goes after the brain, which was given this skeleton, and after the loading state.
    skeleton_->release();
    delete pobTasks_;
    delete accoutrements_;
    delete edprops_;
    delete looks_;
    delete static_cast<TableUser*>(tableUser_);
    permHelper_->subthob()->releaseSubthob();
    accHelper_->subthob()->releaseSubthob();
    if (chatEmotions_ != nullptr) {
        // The member is cleared before the call, so code reached from releaseEmoticonAsset no
        // longer finds the table here.
        PixEmoticonAsset* table = chatEmotions_;
        chatEmotions_ = nullptr;
        FidGuardedCall(table, [&] { table->releaseEmoticonAsset(); });
    }
    inventory_->deleteMe();
    vsn_->subthob()->releaseSubthob();
    contentVp_->deleteMe();
}

// --- Run modes, identity, environment ---------------------------------------------------------

void Avatar3::setRunMode(int mode)
{
    FidInnerScope inside(this);
    // Asking for the current mode skips start, stop and reset but still passes the mode to the
    // helpers below. When operation ends, the stop comes before the reset, because stopOperation
    // works with the doid, type and member table that reset clears. Whatever non-operating mode
    // was asked for, runMode_ records 1.
    if (mode != runMode_) {
        if (mode == RunModeOperating) {
            startOperation();
            runMode_ = RunModeOperating;
        } else {
            if (runMode_ == RunModeOperating)
                stopOperation();
            reset();
            runMode_ = 1;
        }
    }
    if (contentVp_ != nullptr)
        contentVp_->subthobMan()->setRunMode(mode);
    setPermHelperRunMode(mode);
    setAccHelperRunMode(mode);
    vsn_->subthob()->setRunMode(mode);
    inventory_->setEnvironment(environment_);
    inventory_->setRunMode(static_cast<RunMode>(mode));
}

// The permission helper forgets its configuration whenever it stops: it is given it again before
// it operates.
void Avatar3::setPermHelperRunMode(int mode)
{
    PixSubthob* helper = permHelper_->subthob();
    if (mode == RunModeOperating && helper->runMode() != RunModeOperating) {
        helper->setUser(&permHelperUser_);
        helper->setEnvironment(environment_);
        helper->setDoid(doid_);
        helper->setDiraType(diraType_);
        permHelper_->setPilotMode(pilotMode_);
    }
    helper->setRunMode(mode);
}

void Avatar3::startOperation()
{
    ++startCount_;
    teleportEffects_ = environment_ != nullptr
                           ? static_cast<PixTeleportEffects*>(environment_->variable(StringId(TeleportEffectsEnvName)))
                           : nullptr;
    // Remembered for the whole operating period: stepEverythingLoaded waits for the cover-up
    // material just when this is set, as makeMaterials runs in no other case.
    shownAtStart_ = contentVp_->viewer() != nullptr;
    if (shownAtStart_) {
        static const StringId loading(u"Loading");
        if (PixDiraAdmin* admin = contentVp_->ownDira())
            admin->setLabel(loading);
        makeViewable();
        makeMaterials();
        makeEmotionInstance();
        gaze_->setEnvironment(environment_);
    }
    linkSoundManager();
    // The body comes first: the collision helper is attached to it, and the brain walks its ball
    // and keeps its state in its log.
    body_->setRunMode(RunModeOperating);
    // The ball forgets its collision responder at a stop: each operating period has a helper of its own.
    collisions_.attach(body_, environment_, doid_, diraType_);
    collisions_.helper()->subthob()->setRunMode(RunModeOperating);
    brain_->setRunMode(3);
    // The body's log holds steps of the world clock's window only.
    if (contentVp_->wobClock() != nullptr)
        brain_->resetStateAtStep(worldStep());
    uiTunnel()->setRunMode(RunModeOperating);
    // The tracker finds the avatar's doid through the interactable's presence.
    if (PixAccAvatarTracker* tracker = avatarTracker())
        tracker->addAvatar(&interactions_);
    // setDiraType makes this check only while operating, so a type of 1 that was set before the
    // start is caught up on here.
    if (diraType_ == 1)
        accoutrements_->checkAllAccoutrementOwnership();
    // The node is kept because stopOperation needs it to remove the listener again.
    broadcastNode_ = NewBroadcaster1()->addListener(this);
}

PixSubthob* Avatar3::uiTunnel()
{
    return brain_->avatarUi()->tunnel()->subthob();
}

void Avatar3::stopOperation()
{
    experienceControls_.leave();
    if (broadcastNode_ != nullptr)
        NewBroadcaster1()->removeListener(broadcastNode_);
    broadcastNode_ = nullptr;
    cancelMessageRequest();
    looks_->freeLeftOverRequests();
    looks_->unregisterLooksDocument();
    accoutrements_->cancelSafeLookset();
    if (PixDiraAdmin* admin = contentVp_->ownDira())
        admin->setLabel(GetStringId(u"Stopped"));
    // The tunnel forgets its log and host source when it stops; it keeps operating (unstepped) until
    // the brain releases its controls.
    brain_->setRunMode(1);
    body_->setRunMode(RunModeReboot);
    // The helper goes after the body: the body's log keeps calling it until the log is gone.
    releaseBrainAndBody();
    collisions_.detach();
    releaseViewable();
    releaseEmotionInstance();
    withdrawChatEmotions(false);
    releaseLoading();
    releaseMaterials();
    releaseSounds();
    // An avatar that lives on gets its new brain and body at once, because setters such as setDoid
    // and setEnvironment use them without a test between operating periods.
    if (!ending_)
        makeBrainAndBody();
}

void Avatar3::makeMaterials()
{
    PixMaterialFactory* factory = GetMaterialFactory(environment_);
    // Without a factory both materials stay null, and stepEverythingLoaded then starts a rebuild
    // without waiting for the cover-up.
    if (factory == nullptr)
        return;
    coverUpMaterial_ = factory->newMaterial(u"AvCoverUp", GetStringId(u"Avatar3:CoverUp"));
    if (coverUpMaterial_ != nullptr) {
        coverUpMaterial_->setBoolProp(0, false);
        coverUpMaterial_->setBoolProp(1, true);
        coverUpMaterial_->setMapProp(0, u"Av/censored.jpg");
        coverUpMaterial_->setMapProp(2, u"Av/censored_chroma.png");
        coverUpMaterial_->updateMaterial();
    }
    shadowMaterial_ = factory->newMaterial(u"AvShadow", GetStringId(u"AvShadowMaterial"));
    if (shadowMaterial_ != nullptr) {
        shadowMaterial_->setBoolProp(0, false);
        shadowMaterial_->setBoolProp(1, false);
        shadowMaterial_->setMapProp(0, u"Av/shadow.dds");
        shadowMaterial_->setBoolProp(7, true);
        shadowMaterial_->setIntProp(0, 3);
        shadowMaterial_->updateMaterial();
    }
}

void Avatar3::makeEmotionInstance()
{
    auto* factory = environment_ != nullptr
                        ? static_cast<PixEmotionInstanceFactory*>(environment_->variable(EmotionInstanceFactoryEnvName()))
                        : nullptr;
    if (factory == nullptr)
        return;
    emotion_ = factory->newEmotionInstance();
    if (emotion_ == nullptr)
        return;
    emotion_->setMoodicloudSkeleton(this);
    emotion_->setAssetNameProvider(&assetNames_, 1);
    // Render record and settings of the mood cloud come from part 2 of the viewable, so
    // makeViewable has to run before this method. Without a viewable the emotion instance is still
    // made and still feeds the expressions.
    if (viewable_ != nullptr) {
        emotion_->setMoodicloudRenderRecord(viewable_->subviewable(2));
        RenderSettingsBlock settings;
        viewable_->renderSettings(&settings);
        emotion_->setMoodicloudRenderContext(settings);
        viewable_->setSubviewableEnabled(2, 1);
    }
    expressions_->setMorphIndexProvider(emotion_->morphIndexProvider());
    if (PixEmotionTimeVaryingWeights* weights = emotion_->timeVaryingWeights())
        blushIndex_ = weights->timeVaryingWeightIndex(u"blush");
}

void Avatar3::releaseEmotionInstance()
{
    // The morph index provider was obtained from the emotion instance, so the expressions let go
    // of it before the delete. The blush index comes from the same instance and loses its meaning
    // with it.
    if (expressions_ != nullptr)
        expressions_->setMorphIndexProvider(nullptr);
    blushIndex_ = -1;
    delete emotion_;
    emotion_ = nullptr;
}

void Avatar3::releaseMaterials()
{
    // Both go with the operating period that made them: a new start makes new ones.
    for (PixMaterial** material : {&coverUpMaterial_, &shadowMaterial_})
        if (*material != nullptr) {
            (*material)->releaseMaterial();
            *material = nullptr;
        }
}

void Avatar3::cancelMessageRequest()
{
    if (messageRequest_ != nullptr) {
        // The answer would reach an avatar that is stopped or gone.
        PixRequest* request = messageRequest_;
        // Cleared before the cancel, so code that cancelRequest might call back into finds no
        // pending request and does not cancel it twice.
        messageRequest_ = nullptr;
        request->cancelRequest();
    }
}

void Avatar3::reset()
{
    ++resetCount_;
    orientation_.reset();
    cancelMessageRequest();
    releaseTeleportRequest();
    releaseLoginRequest();
    loggedIn_ = false;
    loginTime_ = 0.0;
    hideDummyDira_ = false;
    inWorld_ = true;
    shownForcefield_ = 0;
    lastForcefieldSoundStep_ = 0;
    pendingTeleport_ = false;
    migrationHoldStep_ = 0;
    arrivalSound_ = false;
    teleportOutHoldStep_ = 0;
    lastTeleportRequestStep_ = 0;
    layer_ = 0;
    callStatus_ = 0;
    looks_->reset();
    doid_ = 0;
    diraType_ = 0;
    diraTypeChanged_ = false;
    makeOrReleaseTravelHelper();
    zoneRules_.reset();
    // A piloted avatar is taken through setPilotMode first, which gives back the keyboard,
    // withdraws the chat emotions and drops the preferences listener. It needs uiDistributor_ for
    // that, so the plain assignments to the pilot members have to stay below it.
    if (pilotMode_ == 2)
        setPilotMode(Avatar3UnknownPilotHostAddr, nullptr);
    pilotMode_ = 1;
    pilotHostAddr_ = Avatar3UnknownPilotHostAddr;
    uiDistributor_ = nullptr;
    teleportEffects_ = nullptr;
    guiWindowManager_ = nullptr;
    avCustManager_ = nullptr;
    avatarDirectory_ = nullptr;
    parkingBrakeStart_ = 0;
    parkingBrakeEnd_ = 0;
    table_.clear();
    drawState_.reset();
    ignored_ = false;
    loadedCountdown_ = 0;
    everythingLoaded_ = false;
    // With the name forgotten, the next rebuild in stepEverythingLoaded sees a non-empty skeleton
    // name as changed and releases the skeleton asset.
    rememberedSkeleton_.clear();
    releaseLoading();
    description_ = Av3SkeletonDescription{};
    // With no applied header or skins known, the first records after a reset take the rebuild path
    // in skinHeaderChanged and skinChanged and not the in-place one.
    appliedHeaderKnown_ = false;
    for (bool& known : appliedSkinKnown_)
        known = false;
    hideSpeech_ = false;
    sectorGrid_ = 0;
    sectorGridHeight_ = 0;
    commDisplayTime_ = 0.0;
    afwDisplayCount_ = 0;
    commRequestTime_ = 0.0;
    commOffSent_ = false;
    afwRequestCount_ = 0;
    afwOffSent_ = false;
    speaking_ = false;
    lotPreVis_ = false;
    lotPreVisFlash_ = false;
    lotPreVisValue_ = 0.0;
    lotPreVisExtra_ = 0;
    for (PixDinDetailsLookup*& d : channelDetails_)
        d = nullptr;
    camera_.reset();
    collisions_.reset();
    controlledMotion_.reset();
    if (scriptRequest_ != nullptr) {
        scriptRequest_->cancelRequest();
        scriptRequest_ = nullptr;
    }
    speech_ = ScriptValue::nil();
    posingStep_ = 0;
    headControlled_ = false;
    upperBodyAllowed_ = false;
    drawnPose_ = SkeletonPoseResult{};
    presenceKnown_ = false;
    if (gaze_ != nullptr)
        gaze_->reset();
}

void Avatar3::setDoid(u64 doid)
{
    FidInnerScope inside(this);
    doid_ = doid;
    contentVp_->setDoid(doid);
    vsn_->subthob()->setDoid(doid);
    permHelper_->subthob()->setDoid(doid);
    accHelper_->subthob()->setDoid(doid);
    body_->setDoid(doid);
    // The collision helper belongs to an operating period, so there may be none to tell.
    // startOperation hands the doid, type and environment held at that time to the next one
    // through attach.
    if (DswobCollidingActorHelper* helper = collisions_.helper())
        helper->subthob()->setDoid(doid);
    brain_->setDoid(doid);
    uiTunnel()->setDoid(doid);
}

void Avatar3::setDiraType(u32 type)
{
    FidInnerScope inside(this);
    if (runMode_ == RunModeOperating)
        ZLOG(sLog, 4, u"Avatar3::setDiraType Doid %llu changing to %s while operating\n",
             static_cast<unsigned long long>(doid_), type == 1 ? u"sob" : u"clob");
    // The former type is kept because the ownership check at the end is due on a change to 1, not
    // when 1 is set again.
    const u32 before = diraType_;
    diraType_ = type;
    contentVp_->subthobMan()->setDiraType(type);
    vsn_->subthob()->setDiraType(type);
    permHelper_->subthob()->setDiraType(type);
    accHelper_->subthob()->setDiraType(type);
    body_->setDiraType(type);
    if (DswobCollidingActorHelper* helper = collisions_.helper())
        helper->subthob()->setDiraType(type);
    uiTunnel()->setDiraType(type);
    inventory_->setDiraType(type);
    // The travel helper is made or released later, at the end of the next step(), which clears
    // this flag.
    diraTypeChanged_ = true;
    // What a source of truth wears is checked against what its user owns.
    if (runMode_ == RunModeOperating && type == 1 && before != 1)
        accoutrements_->checkAllAccoutrementOwnership();
}

void Avatar3::setEnvironment(PixEnvironment* environment)
{
    FidInnerScope inside(this);
    environment_ = environment;
    contentVp_->setEnvironment(environment);
    vsn_->subthob()->setEnvironment(environment);
    permHelper_->subthob()->setEnvironment(environment);
    accHelper_->subthob()->setEnvironment(environment);
    // Services fetched from the former environment are dropped before the null test, so after a
    // null environment none of these six is left set. With a new environment they are fetched
    // again below.
    sysMesg_ = nullptr;
    factSender_ = nullptr;
    callManager_ = nullptr;
    permMan_ = nullptr;
    scriptEngine_ = nullptr;
    requests_ = nullptr;
    giveEnvironmentToBrainAndBody(environment);
    if (DswobCollidingActorHelper* helper = collisions_.helper())
        helper->subthob()->setEnvironment(environment);
    if (environment == nullptr)
        return;
    for (DinSlaveTemplateHelper& c : channels_)
        c.setEnvironment(environment);
    factSender_ = GetDataWarehouseFactSender(environment);
    sysMesg_ = GetSysMesgSender(environment);
    permMan_ = environment->variable(GetStringId(u"permMan"));
    callManager_ = GetCallManager(environment);
    requests_ = GetAvManClientFactory(environment);
    scriptEngine_ = MyFidScriptEngine(environment, StringIdNull);
}

Name Avatar3::name()
{
    FidInnerScope inside(this);
    if (!table_.namePresent)
        return Name(u"");
    const WChar* text = table_.name.name.chars() != nullptr ? table_.name.name.chars() : u"";
    // Room for 128 characters and the terminator: a name of 200 characters comes back as its first
    // 128.
    WChar cut[129];
    size_t i = 0;
    for (; i < 128 && text[i] != 0; ++i)
        cut[i] = text[i];
    cut[i] = 0;
    return Name(cut);
}

unsigned Avatar3::daspPrettyPrint(char* buffer, int size, PoTbuf* state)
{
    FidInnerScope inside(this);
    if (buffer == nullptr || size <= 0 || state == nullptr)
        return 0;
    const int n = Avatar3DaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
    // The printed count is signed; zero or less is returned as 0, since a negative one would turn
    // into a huge unsigned length.
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

unsigned Avatar3::daspPrettyParse(PoTbuf*& state, const char* text, int length)
{
    FidInnerScope inside(this);
    if (text == nullptr || length <= 0)
        return 0;
    PoTbuf* out = nullptr;
    const unsigned used = Avatar3Dasp::daspPrettyParse(&out, text, static_cast<unsigned>(length));
    // The caller's buffer pointer is replaced only when some text was consumed; after a failed
    // parse it still names what it named before.
    if (used != 0)
        state = out;
    return used;
}

bool Avatar3::readyToGoOperating()
{
    FidInnerScope inside(this);
    if (!contentVp_->subthobMan()->readyToGoOperating())
        return false;
    const Avatar3DaspTable& t = table_;
    // These four members must have arrived before the avatar can start, and so must the skins that
    // the header announces, at most 8 of them: with numSkins 3 the avatar waits for skins 0 to 2.
    if (!t.colorSchemePresent || !t.accoutrementsPresent || !t.skinHeaderPresent || !t.forcefieldPresent)
        return false;
    const u32 skins = t.skinHeader.numSkins < 8 ? t.skinHeader.numSkins : 8;
    for (u32 i = 0; i < skins; ++i)
        if (!t.skinPresent[i])
            return false;
    return true;
}

// --- Interface look-up -------------------------------------------------------------------------

void* Avatar3::getInterface(const StringId& name, int index)
{
    FidInnerScope inside(this);
    // The brain asks for the skeleton face on every physics step: answered first.
    if (InterfaceQueryMatches<PixAnimatableSkeleton>(name, index))
        return static_cast<PixAnimatableSkeleton*>(&skeletonFace_);
    if (InterfaceQueryMatches<PiDira>(name, index))
        return static_cast<PiDira*>(this);
    if (InterfaceQueryMatches<PiWobAvatar>(name, index))
        return static_cast<PiWobAvatar*>(this);
    if (static const StringId permHelperName(PermAvatarHelperInterfaceName); name == permHelperName)
        return permHelper_->permAvatarHelper();
    if (InterfaceQueryMatches<PixAccAvatarHelperUser>(name, index))
        return static_cast<PixAccAvatarHelperUser*>(&accHelperUser_);
    if (InterfaceQueryMatches<PixAccAvatarHelper>(name, index))
        return accHelper_->avatarHelper();
    if (InterfaceQueryMatches<PixAccAvatarChat>(name, index))
        return accHelper_->chat();
    if (InterfaceQueryMatches<PixAccExperienceControls>(name, index))
        return static_cast<PixAccExperienceControls*>(&experienceControls_);
    // The chat manager and the balloons tell the helper of the avatar's chat.
    if (InterfaceQueryMatches<PixAccInterestedChatAuthor>(name, index))
        return accHelper_->subthob()->queryInterface(name, index);
    if (InterfaceQueryMatches<PiWobRider>(name, index))
        return static_cast<PiWobRider*>(&riderFace_);
    if (InterfaceQueryMatches<PixChatgroupParticipant>(name, index))
        return static_cast<PixChatgroupParticipant*>(&participantFace_);
    if (InterfaceQueryMatches<PixActivityParticipant>(name, index))
        return static_cast<PixActivityParticipant*>(&activityParticipant_);
    // The places manager asks by the plain name.
    if (static const StringId placesSink(u"PixPlacesNotifierSink"); name == placesSink)
        return static_cast<PixPlacesNotifierSink*>(&activityParticipant_);
    if (InterfaceQueryMatches<PixAccEmotionParser>(name, index))
        return static_cast<PixAccEmotionParser*>(&chatEmotionParser_);
    if (InterfaceQueryMatches<PixEmotionAdvisable>(name, index))
        return static_cast<PixEmotionAdvisable*>(&emotionAdvisable_);
    if (InterfaceQueryMatches<PixSkuteAssetNameInfo>(name, index))
        return static_cast<PixSkuteAssetNameInfo*>(&assetNames_);
    if (InterfaceQueryMatches<PixRovivPilotHostAddrSource>(name, index))
        return static_cast<PixRovivPilotHostAddrSource*>(this);
    if (InterfaceQueryMatches<PixCameraAdvisor>(name, index))
        return static_cast<PixCameraAdvisor*>(&camera_);
    if (InterfaceQueryMatches<PixAvatarViewControls>(name, index))
        return static_cast<PixAvatarViewControls*>(&camera_);
    if (InterfaceQueryMatches<PixAv3AnimatableSkeleton>(name, index))
        return static_cast<PixAv3AnimatableSkeleton*>(this);
    if (InterfaceQueryMatches<PixAv3Gaze>(name, index))
        return gaze_;
    if (InterfaceQueryMatches<PixSuiGoalOrientationSource>(name, index))
        return static_cast<PixSuiGoalOrientationSource*>(&orientation_);
    if (InterfaceQueryMatches<PixHumanoid>(name, index))
        return static_cast<PixHumanoid*>(&humanoid_);
    if (name == InterfaceStringId<PiWobCarrier>())
        return inventory_->carrier();
    if (InterfaceQueryMatches<PixWobHumanoidAim>(name, index))
        return static_cast<PixWobHumanoidAim*>(&humanoidAim_);
    if (InterfaceQueryMatches<PixEditableObject>(name, index))
        return static_cast<PixEditableObject*>(edprops_);
    if (InterfaceQueryMatches<PixAvatarLooks>(name, index))
        return static_cast<PixAvatarLooks*>(looks_);
    // For an avatar that is not the logged-in user's own the query ends here with null; it does
    // not go on to the collision faces or the controller.
    if (InterfaceQueryMatches<PixZsPilotAvatarInfo>(name, index))
        return isLoginPilot() ? static_cast<PixZsPilotAvatarInfo*>(looks_) : nullptr;
    if (InterfaceQueryMatches<PixAccGaze>(name, index))
        return static_cast<PixAccGaze*>(&accGaze_);
    if (InterfaceQueryMatches<PixWobUiEventManager>(name, index))
        return static_cast<PixWobUiEventManager*>(&input_);
    if (InterfaceQueryMatches<PixWobToolUser>(name, index))
        return static_cast<PixWobToolUser*>(&input_);
    if (InterfaceQueryMatches<PixVoiceWob>(name, index))
        return static_cast<PixVoiceWob*>(&voiceFace_);
    if (InterfaceQueryMatches<PixGameKitVehicleControls>(name, index))
        return static_cast<PixGameKitVehicleControls*>(&vehicleFace_);
    if (InterfaceQueryMatches<PixWobClickable>(name, index))
        return static_cast<PixWobClickable*>(&clickFace_);
    if (InterfaceQueryMatches<PixOptimisticDummyDiraProvider>(name, index))
        return static_cast<PixOptimisticDummyDiraProvider*>(&dummyFace_);
    if (InterfaceQueryMatches<PixSkeletonJointPlacement>(name, index))
        return static_cast<PixSkeletonJointPlacement*>(&jointPlacementFace_);
    if (InterfaceQueryMatches<PixGuiManNotifierSource>(name, index))
        return static_cast<PixGuiManNotifierSource*>(&notifierSource_);
    if (InterfaceQueryMatches<PiWobInteractable>(name, index))
        return static_cast<PiWobInteractable*>(&interactions_);
    // This name and the next can match and still answer null: there may be no emotion instance,
    // and there is no brain once an ending avatar has stopped.
    if (InterfaceQueryMatches<PixEmotionSink>(name, index))
        return emotion_ != nullptr ? emotion_->emotionSink() : nullptr;
    if (name == InterfaceStringId<PixControllableSkeleton>())
        return brain_ != nullptr ? brain_->controllableSkeleton() : nullptr;
    // A name that nothing above has answered goes to the collision faces and then to the details
    // of control channel 0 at the current physics step. A controller therefore cannot replace a
    // face that is listed above.
    if (void* face = collisions_.face(name, index))
        return face;
    return controllerInterface(name, index);
}

void Avatar3::zoomRequest(s32 value) { camera_.requestZoom(value); }

int Avatar3::outOfWorldTransitionState()
{
    auto* transitions = environment_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                                      environment_->variable(OutZamtaTransitionManagerEnvName))
                                                : nullptr;
    // Minus one stands for a missing transition manager; stepInWorld counts it as being in the
    // world.
    return transitions != nullptr ? static_cast<int>(transitions->outZamtaClientState()) : -1;
}

PixAvatarDirectory* Avatar3::interactionsDirectory()
{
    return contentVp_ != nullptr ? contentVp_->avatarDirectory() : nullptr;
}

// The logged-in user's own avatar: its doid is the environment's "pilotDoid".
bool Avatar3::isLoginPilot()
{
    const u64 pilot =
        environment_ != nullptr ? static_cast<u64>(environment_->integerVariable(GetStringId(u"pilotDoid"), 0)) : 0;
    // A pilot doid of 0 is refused, because an avatar that has no doid yet would otherwise match
    // an environment that names no pilot.
    return pilot != 0 && pilot == doid_;
}

void* Avatar3::controllerInterface(const StringId& name, int index)
{
    return channelInterface(0, static_cast<s64>(physicsStep()), name, index);
}

void* Avatar3::channelInterface(int channel, s64 step, const StringId& name, int index)
{
    PixDinDetailsLookup* lookup = channelDetails_[channel];
    if (lookup == nullptr)
        return nullptr;
    PixDinDetails* details = nullptr;
    // A channel without a lookup, a failed guarded call and missing details all give null, so
    // callers have one value to test.
    if (!FidGuardedCall(lookup, [&] { details = lookup->detailsAt(step); }) || details == nullptr)
        return nullptr;
    void* answer = nullptr;
    if (!FidGuardedCall(details, [&] { answer = details->detailsQueryInterface(name, index); }))
        return nullptr;
    return answer;
}

// --- Pilot mode ----------------------------------------------------------------------------------

void Avatar3::setPilotMode(u64 pilotHostAddr, void* uiDistributor)
{
    FidInnerScope inside(this);
    // The keys are given back while uiDistributor_ still names the former distributor, since
    // releasePilotKeys looks there for the keyboard sink it has to clear.
    releasePilotKeys();
    uiDistributor_ = nullptr;
    pilotHostAddr_ = pilotHostAddr;
    const u64 local = contentVp_->localHostAddr();
    // Mode 2 means that the pilot is on this host. A local address of 0 is not known yet, so it
    // matches nobody, not even a pilot address of 0.
    pilotMode_ = (local != 0 && pilotHostAddr == local) ? 2 : 1;
    // The controls compare the pilot's host with this host's address as it is now (the host may
    // have learnt its address after the avatar got its environment).
    if (brain_ != nullptr)
        brain_->avatarUi()->setLocalHostAddr(local);
    ZLOG(sLog, 4, u"Avatar3::setPilotMode: doid %llu, pilot mode %d\n", static_cast<unsigned long long>(doid_),
         pilotMode_);
    permHelper_->setPilotMode(pilotMode_);
    accHelper_->avatarHelper()->setPilotMode(pilotMode_);
    if (pilotMode_ == 2) {
        uiDistributor_ = uiDistributor;
        takePilotKeys();
        if (environment_ != nullptr) {
            guiWindowManager_ = GetGuiWindowManager(environment_);
            avCustManager_ = environment_->variable(GetStringId(u"avCustManager"));
            avatarDirectory_ = GetAvatarDirectory(environment_);
            // Setting mode 2 again finds preferences_ in place, so the avatar is not added as a
            // listener a second time. releasePreferences is the counterpart.
            if (preferences_ == nullptr) {
                preferences_ = GetClientPreferencesManager(environment_);
                if (preferences_ != nullptr)
                    preferences_->addClientPreferencesNotify(this);
            }
        }
        requestPilotOidprops();
        registerChatEmotions();
    } else {
        withdrawChatEmotions(false);
        releasePreferences();
        guiWindowManager_ = nullptr;
        avCustManager_ = nullptr;
        avatarDirectory_ = nullptr;
    }
}

// The viewport's keyboard goes to the avatar's input router, and the controls read the movement
// keys through the keys' helper registered there.
void Avatar3::takePilotKeys()
{
    if (auto* distributor = static_cast<PoUiDistributor*>(uiDistributor_))
        distributor->setKeyboardSink(&input_);
    pilotKeys_.attach(&input_);
    // A controller handed to the controls by someone else stays theirs.
    AvatarUi1* controls = brain_ != nullptr ? brain_->avatarUi() : nullptr;
    if (controls != nullptr && controls->keyController() == nullptr)
        controls->setKeyController(&pilotKeys_);
}

void Avatar3::releasePilotKeys()
{
    AvatarUi1* controls = brain_ != nullptr ? brain_->avatarUi() : nullptr;
    // Key controller and keyboard sink are taken back only if they are still the avatar's own;
    // what someone else has put there since stays. The controls can be missing here, as reset also
    // runs for an ending avatar whose brain is gone.
    if (controls != nullptr && controls->keyController() == &pilotKeys_)
        controls->setKeyController(nullptr);
    pilotKeys_.detach();
    auto* distributor = static_cast<PoUiDistributor*>(uiDistributor_);
    if (distributor != nullptr && distributor->keyboardSink() == static_cast<PiUiEventSink*>(&input_))
        distributor->setKeyboardSink(nullptr);
}

void Avatar3::setAvatarIsBeingIgnore(bool flag)
{
    FidInnerScope inside(this);
    ignored_ = flag;
    // With a viewer the same countdown starts as in scheduleSkinRebuild, so the avatar is rebuilt
    // whichever way the flag was set.
    if (contentVp_->viewer() != nullptr)
        loadedCountdown_ = 6;
}

// --- Records received ----------------------------------------------------------------------------

bool Avatar3::DaspIn::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(a_);
    Avatar3Dasp record{};
    unsigned used = 0;
    // The result settles who owns the buffer: true means that it was consumed and deleted here,
    // false that it still belongs to the caller. The event and danim takers below keep the same
    // rule, and the senders in this file count on it when they delete a buffer that was not taken.
    if (buffer == nullptr || Avatar3DaspDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    a_->receiveDasp(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

bool Avatar3::DeveIn::takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(a_);
    Avatar3Deve record{};
    unsigned used = 0;
    if (buffer == nullptr || Avatar3DeveDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    a_->receiveDeve(sender, record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

bool Avatar3::DanimIn::takeDanim(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(a_);
    Avatar3Danim record{};
    unsigned used = 0;
    if (buffer == nullptr || Avatar3DanimDemarshal(buffer, offset, length, &record, &used) != Ok)
        return false;
    a_->receiveDanim(record);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

void Avatar3::receiveDasp(const Avatar3Dasp& record)
{
    // Stored before the switch, because the completing functions work on the copies in table_.
    // Those copies are also what TableUser's reactions read when step() calls notify. Global and
    // local records go on to the physics body right away.
    table_.store(record);
    switch (record.code) {
    case 1:
        receiveGlobal(record.global);
        break;
    case 2:
        receiveLocal(record.local);
        break;
    case 41:
        Avatar3CompleteIntrinsic(table_.intrinsicHair);
        break;
    case 43:
        Avatar3CompleteIntrinsic(table_.intrinsicHead);
        break;
    case 50:
        Avatar3CompleteSkinHeader(table_.skinHeader, doid_);
        break;
    default:
        // Codes 51 to 58 stand for skins 0 to 7: code 53 completes table_.skin[2].
        if (record.code >= 51 && record.code <= 58)
            Avatar3CompleteSkin(table_.skin[record.code - 51], static_cast<int>(record.code - 51));
        break;
    }
}

// The global position goes to the physics body's root as the frame of its local records.
void Avatar3::receiveGlobal(const Avatar3DaspGlobal& global)
{
    body_->root()->receiveGlobalDasp(RovivGlobalRecordOf(global));
}

// The local state goes to the physics body; the pilot's own avatar logs how far it moved the
// position its physics held for that step.
void Avatar3::receiveLocal(const Avatar3DaspLocal& local)
{
    // The record carries the low 12 bits of its step. They are joined to the upper bits of the
    // current step, and a result more than half a cycle (0x800) away is moved by one cycle of
    // 0x1000. With now 0x12005 and local.step 0xffe the first guess is 0x12ffe, which lies 0xff9
    // ahead, so the step becomes 0x11ffe, seven steps back.
    const s64 now = static_cast<s64>(body_->root()->clockStep());
    s64 step = (now & ~s64{0xfff}) | static_cast<s64>(local.step & 0xfff);
    if (step - now > 0x800)
        step -= 0x1000;
    else if (now - step > 0x800)
        step += 0x1000;
    ZLOG(sLog, 8, u"Avatar3 %lld received local dasp for step %lld\n", static_cast<long long>(doid_),
         static_cast<long long>(step));
    Triple before(0, 0, 0), velocity(0, 0, 0);
    bool noted = false;
    // The old position is noted only on the pilot's own host and for a step inside the clock's
    // state window; otherwise no distance is logged. Both reads use the same step, one before and
    // one after receiveRovivLocal, so their difference is what the record moved.
    if (runMode_ == RunModeOperating && pilotMode_ == 2 && environment_ != nullptr) {
        const WobClock* clock = GetWobClock(environment_);
        if (clock != nullptr && step >= static_cast<s64>(clock->currentStepNumber) + clock->stateWindowLow &&
            step <= static_cast<s64>(clock->currentStepNumber) + clock->stateWindowHigh)
            noted = bodyAt(step, &before, &velocity);
    }
    body_->root()->receiveRovivLocal(RovivLocalRecordOf(local));
    Triple after(0, 0, 0);
    if (noted && bodyAt(step, &after, &velocity)) {
        after.subtract(before);
        ZLOG(sLog, 5, u"Avatar3 %lld roviv corrected by %f meters\n", static_cast<long long>(doid_), after.length());
    }
}

// --- Looks members -------------------------------------------------------------------------------

void Avatar3::completeColorScheme()
{
    Avatar3CompleteColorScheme(table_.colorScheme, table_.skinHeader, doid_);
}

void Avatar3::intrinsicChanged()
{
    // Hair and head share this reaction, so both records are completed whichever of them changed.
    Avatar3CompleteIntrinsic(table_.intrinsicHair);
    Avatar3CompleteIntrinsic(table_.intrinsicHead);
    hook(Avatar3Hook::LooksMember);
}

bool Avatar3::fillMissingNames(u32 skin)
{
    const WChar* skeleton = assetSkeletonName();
    // The default clothing is picked by skeleton name and doid, so without a name nothing can be
    // filled in. The skin is posted only if Avatar3FillMissingNames reports a change, so a
    // complete record causes no post.
    if (skeleton == nullptr || skeleton[0] == 0)
        return false;
    Avatar3CompleteIntrinsic(table_.intrinsicHair);
    Avatar3CompleteIntrinsic(table_.intrinsicHead);
    const Avatar3DefaultClothing& clothing = Avatar3DefaultClothingFor(skeleton, doid_);
    if (!Avatar3FillMissingNames(table_.skin[skin], static_cast<int>(skin), clothing, &table_.intrinsicHead,
                                 &table_.intrinsicHair))
        return false;
    table_.postSkin(tableUser_, skin, 1);
    return true;
}

// The same version, skeleton and counts: the skin can take the change in place.
static bool SameShape(const Avatar3DaspSkinHeader& a, const Avatar3DaspSkinHeader& b)
{
    // Sibling weights and colour values are left out: a difference in those alone is what the
    // in-place path of skinHeaderChanged deals with.
    return a.version == b.version && a.skeletonName.filename == b.skeletonName.filename &&
           a.numFeatureColors == b.numFeatureColors && a.numSkins == b.numSkins;
}

void Avatar3::skinHeaderChanged()
{
    const Avatar3DaspSkinHeader& header = table_.skinHeader;
    // In place, the sibling weights (at most 15) are set anew, and a feature colour only where it
    // differs from appliedHeader_, so that copy has to match what the skin shows. On the other
    // path the names of each skin are filled in again before the rebuild, as a new skeleton name
    // can lead to other defaults.
    if (skin_ != nullptr && appliedHeaderKnown_ && SameShape(header, appliedHeader_)) {
        skin_->setSiblingWeights(header.siblingWeights, std::min<u32>(header.numSiblingWeights, 15));
        for (u32 i = 0; i < header.numFeatureColors && i < std::size(header.featureColors); ++i)
            if (header.featureColors[i].color != appliedHeader_.featureColors[i].color)
                skin_->setFeatureColor(i, header.featureColors[i].color);
    } else {
        Avatar3CompleteSkinHeader(table_.skinHeader, doid_);
        for (u32 s = 0; s < Avatar3Skins; ++s)
            fillMissingNames(s);
        scheduleSkinRebuild();
    }
    // Copied from table_ after both paths, so it includes whatever Avatar3CompleteSkinHeader
    // filled in, and the next change is compared with the completed header.
    appliedHeader_ = table_.skinHeader;
    appliedHeaderKnown_ = true;
    looks_->looksChanged();
    reloadNetLod();
    hook(Avatar3Hook::LooksMember);
}

static bool SameNames(const Avatar3DaspSkin& a, const Avatar3DaspSkin& b)
{
    if (!(a.skuteName.filename == b.skuteName.filename))
        return false;
    for (u32 j = 0; j < std::size(a.textureNames); ++j)
        if (!(a.textureNames[j].filename == b.textureNames[j].filename))
            return false;
    return true;
}

static bool SameSkin(const Avatar3DaspSkin& a, const Avatar3DaspSkin& b)
{
    if (!SameNames(a, b) || a.numPhenomorphWeights != b.numPhenomorphWeights)
        return false;
    for (u32 j = 0; j < a.numPhenomorphWeights && j < std::size(a.phenomorphWeights); ++j)
        if (a.phenomorphWeights[j] != b.phenomorphWeights[j])
            return false;
    return true;
}

void Avatar3::skinChanged(u32 skin)
{
    if (skin >= Avatar3Skins)
        return;
    // Equal names mean that the loaded skute and textures still fit, so the phenomorph weights
    // alone go to the skin. Otherwise missing names are filled in first and the result is compared
    // with the applied record; if that makes the two equal, no rebuild is scheduled.
    if (skin_ != nullptr && appliedSkinKnown_[skin] && SameNames(table_.skin[skin], appliedSkins_[skin])) {
        skin_->setPhenomorphWeights(skin, table_.skin[skin].phenomorphWeights);
    } else {
        fillMissingNames(skin);
        if (!appliedSkinKnown_[skin] || !SameSkin(table_.skin[skin], appliedSkins_[skin]))
            scheduleSkinRebuild();
    }
    appliedSkins_[skin] = table_.skin[skin];
    appliedSkinKnown_[skin] = true;
    looks_->looksChanged();
    reloadNetLod();
    hook(Avatar3Hook::LooksMember);
}

void Avatar3::clothingNotFound(int skin)
{
    FidInnerScope inside(this);
    if (skin < 0 || skin >= Avatar3Skins)
        return;
    const Avatar3DefaultClothing& clothing = Avatar3DefaultClothingFor(assetSkeletonName(), doid_);
    Avatar3DaspSkin& record = table_.skin[skin];
    const Avatar3DaspSkin* head = &table_.intrinsicHead;
    const Avatar3DaspSkin* hair = &table_.intrinsicHair;
    const u32 textures = std::min<u32>(record.numTextureNames, std::size(record.textureNames));
    const auto isDefault = [&](const Avatar3DaspFile& file, const WChar* name) {
        // A null text is compared as an empty one, because a std::u16string cannot be made from a
        // null pointer.
        return std::u16string(file.filename.chars() != nullptr ? file.filename.chars() : u"") == name;
    };
    // If the record already names the default skute and textures, the defaults themselves were not
    // found. The method gives up then, since posting them again would start one rebuild after
    // another with the same outcome.
    if (isDefault(record.skuteName, Avatar3DefaultSkute(clothing, 0, skin, head, hair))) {
        bool texturesDefault = true;
        for (u32 j = 0; j < textures; ++j)
            texturesDefault = texturesDefault &&
                isDefault(record.textureNames[j], Avatar3DefaultTexture(clothing, 0, skin, static_cast<int>(j), head, hair));
        if (texturesDefault) {
            ZLOG(sLog, 1, u"Cannot find any suitable clothing for skin index %d -- don't know what to do!\n", skin);
            hook(Avatar3Hook::LooksMember);
            return;
        }
    }
    ZLOG(sLog, 3, u"Cannot find requested clothing for skin index %d (%s) -- trying defaults.\n", skin,
         record.skuteName.filename.chars() != nullptr ? record.skuteName.filename.chars() : u"");
    // Skute and textures are replaced together, so a default skute is not paired with textures
    // chosen for the missing one. Only the numTextureNames entries in use are touched.
    Avatar3SetName(record.skuteName, Avatar3DefaultSkute(clothing, 0, skin, head, hair));
    for (u32 j = 0; j < textures; ++j)
        Avatar3SetName(record.textureNames[j], Avatar3DefaultTexture(clothing, 0, skin, static_cast<int>(j), head, hair));
    table_.postSkin(tableUser_, static_cast<u32>(skin), 1);
    scheduleSkinRebuild();
    hook(Avatar3Hook::LooksMember);
}

void Avatar3::onBroadcastMessage(u32 a, u32)
{
    static const u32 reloadAssets = BroadcastTextWord(u"reloadAssets");
    if (a == reloadAssets)
        scheduleSkinRebuild();
}

void Avatar3::scheduleSkinRebuild()
{
    ZLOG(sLog, 5, u"Doid %lld starting to reload skin (%s).\n", static_cast<long long>(doid_),
         diraType_ == 1 ? u"Sob" : u"Not Sob");
    // Each call puts the countdown back to 6, so changes close together end in one rebuild.
    // Changes that notify reports in steps 10, 11 and 12 lead to a single rebuild in step 17, as
    // the step that sets the countdown also takes the first 1 off.
    loadedCountdown_ = 6;
}

bool Avatar3::PilotOnlyEvent(u32 code)
{
    // These codes act in the pilot's name, and receiveDeve drops them unless acceptFromPilot
    // agrees. A new event of this kind has to be added here as well as to the switch in
    // receiveDeve.
    switch (code) {
    case 7:
    case 32:
    case 33:
    case 70:
    case 101:
    case 102:
    case 103:
        return true;
    default:
        return false;
    }
}

bool Avatar3::acceptFromPilot(u64 sender, u32 code)
{
    // Let through are codes outside the pilot list, events that this avatar is sending at this
    // moment, and events whose sender is the avatar's own doid. Sender 0 needs its own test
    // because doid_ is 0 as well until the avatar has one.
    if (!PilotOnlyEvent(code) || sendingOwnDeve_ || (sender != 0 && sender == doid_))
        return true;
    constexpr size_t kLoggedSenders = 64;
    // A refused sender is logged at its first event, and up to 64 of them are remembered. Further
    // events are dropped without a log line, so neither the list nor the log grows with their
    // number.
    if (refusedSenders_.size() < kLoggedSenders &&
        std::find(refusedSenders_.begin(), refusedSenders_.end(), sender) == refusedSenders_.end()) {
        refusedSenders_.push_back(sender);
        ZLOG(sLog, 3, u"Avatar3 doid %llu: dropping event %u from doid %llu, which is not its pilot\n",
             static_cast<unsigned long long>(doid_), code, static_cast<unsigned long long>(sender));
    }
    return false;
}

void Avatar3::receiveDeve(u64 sender, const Avatar3Deve& record)
{
    if (!acceptFromPilot(sender, record.code))
        return;
    switch (record.code) {
    case 6:
        if (PixSuiTunnelDupSink* tunnel = TunnelSinkOf(brain_)) {
            SuiTunnelDeve inner{};
            inner.type = record.suiTunnel.type;
            CopySuiRaw(record.suiTunnel.raw, &inner.raw);
            tunnel->receiveDeve(sender, inner);
        }
        break;
    case 7: {
        // The event carries six bits of option number; the member keeps 32 options.
        if (diraType_ != 1 || record.dobOptions.option >= 32)
            break;
        // Option 5 is bit 0x20: a value other than 0 sets it, 0 clears it. A missing member counts
        // as having no options set and is posted even if the bit stays the same, so that it
        // becomes present.
        const u32 bit = 1u << record.dobOptions.option;
        const u32 old = table_.privilegesPresent ? table_.privileges.optionbits : 0;
        const u32 now = record.dobOptions.value != 0 ? (old | bit) : (old & ~bit);
        if (now != old || !table_.privilegesPresent) {
            if (!table_.privilegesPresent)
                table_.privileges.privilegebits = 0;
            table_.privileges.optionbits = now;
            table_.postPrivileges(tableUser_, 1);
        }
        break;
    }
    case 32: {
        const u32 asked = record.forcefield.on != 0 ? 1 : 0;
        // The permission is tested for switching on; switching off goes through without it. step()
        // repeats the test while the forcefield is on.
        if (asked != 0 && !canUseForcefield(static_cast<s64>(physicsStep())))
            break;
        const u32 old = table_.forcefieldPresent ? table_.forcefield.on : 0;
        table_.forcefield.on = asked;
        table_.postForcefield(tableUser_, 1);
        // The member is posted for each request that gets this far, but the fact goes out only
        // when the value changed, so repeated requests add no facts.
        if (old != asked) {
            PoxHttpQuery query;
            query.setNumericValue(u"avatardoid", doid_, true);
            sendFact(asked != 0 ? Avatar3ForcefieldOnFact : Avatar3ForcefieldOffFact, &query);
        }
        break;
    }
    case 33: {
        const u32 asked = record.autoChatGroup.on != 0 ? 1 : 0;
        const u32 old = table_.autoChatGroupPresent ? table_.autoChatGroup.on : 0;
        table_.autoChatGroup.on = asked;
        table_.postAutoChatGroup(tableUser_, 1);
        if (old != asked) {
            PoxHttpQuery query;
            query.setNumericValue(u"avatardoid", doid_, true);
            sendFact(asked != 0 ? Avatar3AutoChatGroupsOnFact : Avatar3AutoChatGroupsOffFact, &query);
        }
        break;
    }
    case 70: {
        // The focus is not kept in table_: it is passed on as danim 35, which receiveDanim applies
        // where pilotMode_ is not 2.
        Avatar3Danim out{};
        out.code = 35;
        out.looksChangeFocus = record.looksChangeFocus;
        sendDanim(out);
        break;
    }
    case 101:
        table_.commDisplay = record.commDisplayRequest;
        table_.postCommDisplay(tableUser_, 1);
        // Counted down by stepDisplayTimers, one per step. The pilot repeats its request every 30
        // steps while it speaks, so the display goes out by itself when 120 steps pass without a
        // repeat. The away display of code 103 works the same way.
        commDisplayTime_ = record.commDisplayRequest == 1 ? 120.0 : 0.0;
        break;
    case 102: {
        // Items act only on the source of truth; a copy never applies a verb.
        hook(Avatar3Hook::ActivatablePob);
        if (diraType_ != 1)
            break;
        const WChar* verb = record.activatablePob.verb.verb.chars();
        ZLOG(sLog, 3, u"Avatar received activepob verb %s for poid %llu\n", verb != nullptr ? verb : u"",
             static_cast<unsigned long long>(record.activatablePob.poid));
        pobTasks_->performVerbOnPob(record.activatablePob.poid, verb);
        break;
    }
    case 103:
        table_.afwDisplay = record.afwDisplayRequest;
        table_.postAfwDisplay(tableUser_, 1);
        afwDisplayCount_ = record.afwDisplayRequest == 1 ? 120 : 0;
        break;
    case 127:
        // Only the source of truth applies a looks change; elsewhere it is not ours to apply.
        hook(Avatar3Hook::LooksEvent);
        if (diraType_ == 1)
            looks_->receiveLooksEvent(sender, record.looks);
        break;
    case 129:
        if (DswobCollidingActorHelper* helper = collisions_.helper())
            helper->receiveDeve(sender, record.collidingActorHelper);
        break;
    case 131:
        if (brain_ != nullptr)
            brain_->deveSink(record.brain);
        break;
    default:
        break;
    }
}

void Avatar3::receiveDanim(const Avatar3Danim& record)
{
    switch (record.code) {
    case 6:
        if (PixSuiTunnelDupSink* tunnel = TunnelSinkOf(brain_)) {
            SuiTunnelDanim inner{};
            inner.type = record.suiTunnel.type;
            // Type 0 carries a raw block, other types the statistics. The part that does not
            // belong to the type stays zeroed from inner{}.
            if (inner.type == 0) {
                CopySuiRaw(record.suiTunnel.raw, &inner.raw);
            } else {
                inner.stats.timeInterval = record.suiTunnel.stats.timeInterval;
                inner.stats.blocksReceivedOnTime = record.suiTunnel.stats.blocksReceivedOnTime;
                inner.stats.blocksReceivedLate = record.suiTunnel.stats.blocksReceivedLate;
                inner.stats.blocksReceivedEarly = record.suiTunnel.stats.blocksReceivedEarly;
            }
            tunnel->receiveDanim(inner);
        }
        break;
    case 32:
        handleTeleportingInDanim();
        showTeleportEffect(TeleportEffectArrival);
        break;
    case 33:
        handleTeleportingOutDanim(record);
        showTeleportEffect(TeleportEffectDeparture);
        break;
    case 34:
        handleLoginStateDanim(record);
        break;
    case 35:
        if (pilotMode_ != 2) {
            hook(Avatar3Hook::LooksChangeFocus);
            looks_->setBodyFocus(record.looksChangeFocus);
            looks_->applyPendingBodyFocus();
        }
        break;
    case 129:
        if (DswobCollidingActorHelper* helper = collisions_.helper())
            helper->receiveDanim(record.collidingActorHelper);
        break;
    case 131:
        if (brain_ != nullptr)
            brain_->danimSink(record.brain);
        break;
    case 132: {
        // The helper reads its record from its own selector on.
        u8 bytes[32];
        // The helper takes bytes and not a record, so its part is packed again into a local
        // buffer. A length of 0 means that there is nothing to pass on.
        const unsigned n = PermAvatarHelperDanimMarshal(record.permHelper, bytes, sizeof bytes);
        if (n != 0)
            permHelper_->onDanim(bytes, n);
        break;
    }
    default:
        break;
    }
}

// The swirl and sound of an arrival or departure by teleport where the avatar stands.
void Avatar3::showTeleportEffect(int type)
{
    // The service is looked up when operation starts and dropped by reset, so a record that comes
    // before the first start, or in a world without the service, shows no effect.
    if (teleportEffects_ == nullptr)
        return;
    auto* presence = static_cast<PiWobPresence*>(getInterface(InterfaceStringId<PiWobPresence>(), 0));
    if (presence != nullptr)
        FidGuardedCall(teleportEffects_, [&] { teleportEffects_->startEffect(presence, type); });
}

// --- Records sent ----------------------------------------------------------------------------

bool Avatar3::doTbuf(PoTbuf* tbuf)
{
    PiDobDaspSink* out = contentVp_->daspSender();
    // A sink that returns true has taken the buffer over; otherwise it is deleted here. The answer
    // is true in both cases, so the caller must treat the buffer as gone.
    if (out != nullptr && out->takeDasp(tbuf, 0, tbuf->length()))
        return true;
    tbuf->deleteMe(TBUF_HERE);
    return true;
}

void Avatar3::sendDeve(const Avatar3Deve& record)
{
    PoTbuf* tbuf = Avatar3DeveMarshal(record);
    if (tbuf == nullptr)
        return;
    PiDobDeveSink* out = contentVp_->deveSender();
    // A source of truth's host hands its own events straight back to it.
    const bool wasSending = sendingOwnDeve_;
    // Lets acceptFromPilot recognise an event that comes back to receiveDeve from inside takeDeve.
    // The former value is restored afterwards, and not simply false, so that a send nested in this
    // one does not clear the flag for the outer send.
    sendingOwnDeve_ = diraType_ == 1;
    const bool taken = out != nullptr && out->takeDeve(doid_, tbuf, 0, tbuf->length());
    sendingOwnDeve_ = wasSending;
    if (!taken)
        tbuf->deleteMe(TBUF_HERE);
}

void Avatar3::sendActivatablePobDeve(u64 poid, const WChar* verb)
{
    FidInnerScope inside(this);
    Avatar3Deve e{};
    e.code = 102;
    e.activatablePob.poid = poid;
    e.activatablePob.verb.verb = StringIdToStringIdLeaky(GetStringId(verb != nullptr ? verb : u""));
    sendDeve(e);
}

void Avatar3::onActivePobRequestsAction(const WChar* verb, const ScriptValue& item, u64 poid)
{
    FidInnerScope inside(this);
    ZLOG(sLog, 4, u"Avatar3::onActivePobRequestsAction doid=%llu, verb=%s, poid=%llu", static_cast<unsigned long long>(doid_),
         verb != nullptr ? verb : u"", static_cast<unsigned long long>(poid));
    // The source of truth acts at once and has the item at hand. A copy sends event 102, which
    // carries verb and poid but no item, and the source of truth performs the verb through
    // pobTasks_ when it arrives. With type 0, not assigned yet, nothing happens.
    if (diraType_ == 1)
        accoutrements_->doVerbForActivePobResult(verb, item, poid);
    else if (diraType_ != 0)
        sendActivatablePobDeve(poid, verb);
}

void Avatar3::onActivePobRequestsActionSobHack(const WChar* verb, const ScriptValue& item, u64 poid)
{
    FidInnerScope inside(this);
    ZLOG(sLog, 4, u"Avatar3::onActivePobRequestsAction doid=%llu, verb=%s, poid=%llu", static_cast<unsigned long long>(doid_),
         verb != nullptr ? verb : u"", static_cast<unsigned long long>(poid));
    if (diraType_ != 1)
        return;
    sendActivatablePobDeve(poid, verb);
    accoutrements_->doVerbForActivePobResult(verb, item, poid);
}

void Avatar3::onProductAction(u64 step, const WChar* verb, u64 pid, u32 length)
{
    pobTasks_->onProductAction(step, verb, pid, length);
}

void Avatar3::onPobOwnershipLost(u64 poid)
{
    accoutrements_->removeUnknownAccoutrement(poid);
}

void Avatar3::sendDanim(const Avatar3Danim& record)
{
    PoTbuf* tbuf = Avatar3DanimMarshal(record);
    if (tbuf == nullptr)
        return;
    PiDobDanimSink* out = contentVp_->danimSender();
    // Short-circuit order matters: without a sink, takeDanim is not called and the buffer is still
    // ours to delete.
    if (out == nullptr || !out->takeDanim(tbuf, 0, tbuf->length()))
        tbuf->deleteMe(TBUF_HERE);
}

void Avatar3::setForcefield(bool on)
{
    FidInnerScope inside(this);
    // Nothing in table_ changes here, even on the source of truth: the request goes out as an
    // event and takes effect when receiveDeve handles it. setAutoChatGroup and setOption work the
    // same way.
    Avatar3Deve e{};
    e.code = 32;
    e.forcefield.on = on ? 1 : 0;
    sendDeve(e);
}

void Avatar3::setAutoChatGroup(bool on)
{
    FidInnerScope inside(this);
    Avatar3Deve e{};
    e.code = 33;
    e.autoChatGroup.on = on ? 1 : 0;
    sendDeve(e);
}

void Avatar3::setOption(u32 n, bool value)
{
    FidInnerScope inside(this);
    Avatar3Deve e{};
    e.code = 7;
    // The event has six bits for the option, hence the mask; receiveDeve acts on options 0 to 31
    // and passes over the rest.
    e.dobOptions.option = n & 63;
    e.dobOptions.value = value ? 1 : 0;
    sendDeve(e);
}

// --- Step ----------------------------------------------------------------------------------------

bool Avatar3::PeriodDue(u64 doid, s64 step, u32 n)
{
    const u64 s = static_cast<u64>(step);
    // n has to be a power of two for the mask to work. For 16, 32 and 64 the doid is mixed in,
    // which spreads the avatars' periodic work over the steps: with n 16, doid 5 is due in steps
    // 5, 21 and 37, doid 6 in steps 6, 22 and 38. With other periods, such as 4 and 128, avatars
    // are due in the same step.
    if (n == 16 || n == 32 || n == 64)
        return ((doid ^ s) & (n - 1)) == 0;
    return (s & (n - 1)) == 0;
}

s64 Avatar3::worldStep() const
{
    WobClock* clock = contentVp_->wobClock();
    return clock != nullptr ? clock->currentStepNumber : 0;
}

u64 Avatar3::physicsStep() const
{
    // Zero stands for no physics step, and callers test for it before they ask for a position. A
    // clock at or below 0 gives 0 as well, since a negative step would become a huge unsigned one.
    if (runMode_ != RunModeOperating || body_ == nullptr)
        return 0;
    // The body's current step, unless a step source was handed in.
    const s64 p = physicsSteps_ != nullptr ? physicsSteps_->newestLoggedStep() : body_->root()->clockStep();
    return p > 0 ? static_cast<u64>(p) : 0;
}

bool Avatar3::bodyAt(s64 step, Triple* position, Triple* velocity)
{
    // While operating the body's history is computed when needed up to its current step; a step
    // beyond it, or any step of a body not running, gives only what the history already holds.
    const bool computable = step > 0 && static_cast<u64>(step) <= physicsStep();
    const RovivBallState* state = computable ? body_->ball()->stateAt(step) : body_->ball()->stateAtIfPresent(step);
    if (state == nullptr)
        return false;
    *position = state->position;
    *velocity = state->velocity;
    return true;
}

void Avatar3::setSkeletonDescription(const Av3SkeletonDescription& description)
{
    FidInnerScope inside(this);
    description_ = description;
    bodyLength_ = Avatar3BodyLength(description);
}

bool Avatar3::bodyShapeAt(s64 step, Avatar3BodyShape* shape)
{
    Triple velocity;
    // If the body has no state for the step, the shape is left as it was.
    if (!bodyAt(step, &shape->position, &velocity))
        return false;
    shape->orientation = orientation_.orientationAt(step);
    shape->length = bodyLength_;
    return true;
}

void Avatar3::pointAt(s64 step, u32, RovivOrientedPoint* out)
{
    FidInnerScope inside(this);
    // The orientation is filled in regardless; position and velocity are added, with their flags,
    // when the body has a state for the step. valid becomes true either way, so a reader learns
    // from the flags, not from valid, whether there is a position.
    out->flags = RovivPointOrientation;
    out->orientation = orientation_.orientationAt(step);
    if (bodyAt(step, &out->position, &out->velocity))
        out->flags |= RovivPointPosition | RovivPointVelocity;
    out->valid = true;
}

bool Avatar3::placementAt(s64 step, Triple* position, FastOri* orientation)
{
    RovivOrientedPoint p;
    // Both outputs are written even when false is returned. The position is then just what a fresh
    // point holds, so callers may use it on true only.
    pointAt(step, RovivPointPosition | RovivPointOrientation, &p);
    *position = p.position;
    *orientation = p.orientation;
    return (p.flags & RovivPointPosition) != 0;
}

// --- Orientation ---------------------------------------------------------------------------------

void Avatar3::orientationAdvice()
{
    FidInnerScope inside(this);
    if (pilotMode_ == 2 && runMode_ == RunModeOperating)
        orientation_.advise();
}

bool Avatar3::orientationPositionAt(s64 step, Triple* position)
{
    Triple velocity;
    return body_ != nullptr && bodyAt(step, position, &velocity);
}

Triple Avatar3::orientationUpAt(const Triple& position, s64 step)
{
    // Straight up is the answer without a compass and the value that the compass starts from.
    Triple up(0, 1, 0);
    if (PixRovivCompass* compass = contentVp_->rovivCompass())
        compass->upAt(&up, position, step);
    return up;
}

bool Avatar3::orientationUpVaries()
{
    return contentVp_->rovivCompass() != nullptr;
}

void Avatar3::orientationBodyStep(s64 step)
{
    // Called for its effect: asking for the state makes the body compute its history up to the
    // step. The result is not needed.
    if (body_ != nullptr)
        body_->ball()->stateAt(step);
}

double Avatar3::orientationDisplayTurnRate(s64 step)
{
    return brain_ != nullptr ? brain_->displayTurnRate(step) : 0.0;
}

AvatarUi1* Avatar3::orientationControls()
{
    return brain_ != nullptr ? brain_->avatarUi() : nullptr;
}

s64 Avatar3::orientationClockLead()
{
    WobClock* clock = contentVp_->wobClock();
    return clock != nullptr ? clock->uiLead : 0;
}

// Runs the avatar's step in an order that later parts depend on: changed members are reported
// first, then come loading and looks, then tunnel, brain and body, and after the body the checks
// that need its position. Members posted on the way are flushed after that. The conditions say who
// does a part: diraType_ 1 the source of truth, pilotMode_ 2 the pilot's host, the operating mode
// the physics, and PeriodDue spaces out work that is not needed in each step.
int Avatar3::step()
{
    FidInnerScope inside(this);
    const s64 h = worldStep();
    table_.notify(tableUser_);
    if (diraType_ == 1) {
        stepPendingTeleport(h);
        stepTeleportingState(h);
        if (PeriodDue(doid_, h, 32))
            stepDummyUpdate(h);
    }
    stepEverythingLoaded();
    if (diraType_ == 1)
        accoutrements_->step(static_cast<u64>(h));
    // Only the pilot's avatar and the source of truth register the looks document.
    if (pilotMode_ == 2 || diraType_ == 1)
        looks_->registerLooksDocument();
    if (PeriodDue(doid_, h, 16))
        vsn_->refreshVsn();
    // The three settings are read again every 16 steps, so a change in the environment takes hold
    // within that time and costs no look-up in the steps between.
    if (PeriodDue(doid_, h, 16) && environment_ != nullptr) {
        static const StringId hideSpeech(u"hideSpeech");
        static const StringId sectorGrid(u"sectorGrid");
        static const StringId sectorGridHeight(u"sectorGridHeight");
        hideSpeech_ = environment_->integerVariable(hideSpeech, 0) == 1;
        sectorGrid_ = environment_->integerVariable(sectorGrid, 0);
        sectorGridHeight_ = environment_->integerVariable(sectorGridHeight, 0);
    }
    if (pilotMode_ == 2 && physicsStep() != 0)
        camera_.step();
    // Tunnel, brain and body also exist outside operation but are stepped only here. The collision
    // helper is used without a test because startOperation has attached it before the mode became
    // operating.
    if (runMode_ == RunModeOperating) {
        uiTunnel()->step();
        brain_->step();
        body_->step();
        collisions_.helper()->subthob()->step();
        if (emotion_ != nullptr)
            emotion_->step(physicsStep());
        stepGaze();
    }
    if (pilotMode_ == 2 && runMode_ == RunModeOperating && PeriodDue(doid_, h, 64))
        reportPilotZone(static_cast<s64>(physicsStep()));
    if (pilotMode_ == 2 && runMode_ == RunModeOperating && PeriodDue(doid_, h, 128)) {
        const u64 p = physicsStep();
        Triple at(0, 0, 0), velocity(0, 0, 0);
        if (p != 0 && bodyAt(static_cast<s64>(p), &at, &velocity))
            ZLOG(sLog, 5, u"Pilot avatar %llu pos at step %llu is (%f,%f,%f)\n", static_cast<unsigned long long>(doid_),
                 static_cast<unsigned long long>(p), at.x(), at.y(), at.z());
    }
    // The travel-zone rules, once the body has its position for the step.
    if (diraType_ == 1 && runMode_ == RunModeOperating && PeriodDue(doid_, h, 16) && physicsStep() != 0)
        zoneRules_.check(physicsStep());
    // Checked once the body has its position for the step.
    if (diraType_ == 1 && table_.forcefieldPresent && table_.forcefield.on != 0 && PeriodDue(doid_, h, 32) &&
        !canUseForcefield(static_cast<s64>(physicsStep()))) {
        // This is already the source of truth, so the member is changed directly: no event goes
        // out, and no fact is sent for a switch-off made this way.
        table_.forcefield.on = 0;
        table_.postForcefield(tableUser_, 1);
    }
    contentVp_->subthobMan()->step();
    permHelper_->step();
    if (runMode_ == RunModeOperating)
        accHelper_->subthob()->step();
    // Placed after the teleport and forcefield parts, which post members, so that their changes go
    // out in this step.
    flushState();
    if (pilotMode_ == 2)
        placeSoundListener();
    if (pilotMode_ == 2 && PeriodDue(doid_, h, 4))
        stepInWorld();
    // setPilotMode makes the first attempt; while chatEmotionsPending_ stays set it is repeated
    // here in each operating step.
    if (pilotMode_ == 2 && chatEmotionsPending_ && runMode_ == RunModeOperating)
        registerChatEmotions();
    refreshVoiceListener();
    stepDisplayTimers(h);
    if (diraTypeChanged_) {
        // Cleared before the call, so a type change made during it is picked up in the next step
        // and not lost.
        diraTypeChanged_ = false;
        makeOrReleaseTravelHelper();
    }
    return 0;
}

void Avatar3::stepInWorld()
{
    const int state = outOfWorldTransitionState();
    // State 2 and a missing manager (-1) count as in the world. The input is told of changes
    // alone, and since reset sets inWorld_ to true, an avatar that starts in the world causes no
    // notice.
    const bool inWorld = state < 0 || state == 2;
    if (inWorld == inWorld_)
        return;
    inWorld_ = inWorld;
    input_.notify(Avatar3InWorldBit, inWorld);
}

void Avatar3::flushState()
{
    FidInnerScope inside(this);
    // A copy holds what it has received and does not send it on, so the flush is for the source of
    // truth alone.
    if (diraType_ == 1)
        table_.flush(this, tableUser_, 0);
}

void Avatar3::stepTeleportingState(s64 h)
{
    u64& until = table_.teleportingState.playTeleportInAnimationAfterStep;
    // Holds the step after which the arrival is announced, 0 meaning none. With 500 nothing
    // happens up to step 500; in step 501 the member is set to 0 and posted, and danim 32 goes out
    // once.
    if (!table_.teleportingStatePresent || until == 0 || h <= static_cast<s64>(until))
        return;
    until = 0;
    table_.postTeleportingState(tableUser_, 1);
    Avatar3Danim in{};
    in.code = 32;
    in.teleportIn.dummy = 0;
    sendDanim(in);
}

void Avatar3::stepEverythingLoaded()
{
    if (loadedCountdown_ > 0 && --loadedCountdown_ == 0) {
        if (shownAtStart_ && coverUpMaterial_ != nullptr && !coverUpMaterial_->isLoaded()) {
            // The cover-up has to be ready to hide the skin being rebuilt: the test repeats next step.
            loadedCountdown_ = 1;
        } else {
            // The skin goes before the skeleton asset. That asset is kept if its name, cut to 128
            // characters, is the remembered one, so a mere change of clothing does not load it
            // again. The skin configuration is dropped either way.
            releaseSkinObjects();
            const WChar* skeleton = assetSkeletonName();
            std::u16string name = skeleton != nullptr ? skeleton : u"";
            if (name.size() > 128)
                name.resize(128);
            if (name != rememberedSkeleton_) {
                rememberedSkeleton_ = name;
                releaseSkeletonAsset();
            }
            releaseSkinConfig();
            // From here on loadingWork runs, in this step already and in the following ones, for
            // as long as the flag stays false.
            everythingLoaded_ = false;
            ZLOG(sLog, 5, u"Avatar %lld set everythingNecessaryLoaded_ false\n", static_cast<long long>(doid_));
            drawState_.startCoverUp(drawState_.coverUpForced());
        }
    }
    if (!everythingLoaded_) {
        static const StringId loading(u"Loading");
        if (PixDiraAdmin* admin = contentVp_->ownDira())
            admin->setLabel(loading);
        loadingWork();
    }
}

void Avatar3::stepDisplayTimers(s64)
{
    if (diraType_ == 1) {
        if (commDisplayTime_ > 0.0) {
            commDisplayTime_ -= 1.0;
            if (commDisplayTime_ <= 0.0) {
                commDisplayTime_ = 0.0;
                // Posted only if the display is still on, so one that was switched off in the
                // meantime causes no further post.
                if (table_.commDisplayPresent && table_.commDisplay == 1) {
                    table_.commDisplay = 0;
                    table_.postCommDisplay(tableUser_, 1);
                }
            }
        }
        if (afwDisplayCount_ > 0) {
            --afwDisplayCount_;
            if (afwDisplayCount_ == 0 && table_.afwDisplayPresent && table_.afwDisplay == 1) {
                table_.afwDisplay = 0;
                table_.postAfwDisplay(tableUser_, 1);
            }
        }
    }
    if (pilotMode_ == 2)
        stepDisplayRequests();
}

bool Avatar3::callManagerSpeaking()
{
    // Voice activity alone is not enough: without a call that numNonZoneCalls counts, the answer
    // is false.
    return callManager_ != nullptr && callManager_->numNonZoneCalls() > 0 && voiceActive_;
}

bool Avatar3::userIdle()
{
    if (environment_ == nullptr)
        return false;
    auto* transitions = static_cast<PixOutZamtaTransitionManager*>(environment_->variable(OutZamtaTransitionManagerEnvName));
    if (transitions == nullptr)
        return false;
    if (transitions->clientIdle())
        return true;
    if (preferences_ == nullptr)
        return false;
    const StringId busy = preferences_->preference(GetStringId(u"ShowWhenImBusy"));
    // The preference counts as on unless it is missing, empty or begins with 0: "1" and "true"
    // switch it on, "0" does not. It matters for a busy request alone, because an idle client has
    // returned true above whatever the preference says.
    const bool showBusy = busy.chars() != nullptr && busy.chars()[0] != 0 && busy.chars()[0] != u'0';
    return showBusy && transitions->busyRequest();
}

void Avatar3::stepDisplayRequests()
{
    if (commRequestTime_ > 0.0)
        commRequestTime_ = commRequestTime_ > 1.0 ? commRequestTime_ - 1.0 : 0.0;
    Avatar3Deve e{};
    if (callManagerSpeaking()) {
        // While the user speaks, a request goes out every 30 steps and keeps the 120-step timer of
        // the source of truth from running out. When speaking ends, one off event is sent, and
        // commOffSent_ keeps it from being repeated in each step. The away display below follows
        // the same pattern.
        commOffSent_ = false;
        if (commRequestTime_ == 0.0) {
            e.code = 101;
            e.commDisplayRequest = 1;
            sendDeve(e);
            commRequestTime_ = 30.0;
        }
    } else if (!commOffSent_) {
        e.code = 101;
        e.commDisplayRequest = 0;
        sendDeve(e);
        commOffSent_ = true;
    }
    if (afwRequestCount_ > 0)
        --afwRequestCount_;
    if (userIdle()) {
        afwOffSent_ = false;
        if (afwRequestCount_ == 0) {
            e.code = 103;
            e.afwDisplayRequest = 1;
            sendDeve(e);
            afwRequestCount_ = 30;
        }
    } else if (!afwOffSent_) {
        e.code = 103;
        e.afwDisplayRequest = 0;
        sendDeve(e);
        afwOffSent_ = true;
    }
}

// --- Voice ---------------------------------------------------------------------------------------

void Avatar3::setVoiceListener(PixVoicePositionListener* listener)
{
    FidInnerScope inside(this);
    voiceListener_ = listener;
    // A new listener gets its first position at once and does not wait for the next step. A null
    // listener ends the notices.
    refreshVoiceListener();
}

// Every step, in view or not, so that a voice follows its speaker also behind the camera.
void Avatar3::refreshVoiceListener()
{
    PixVoicePositionListener* listener = voiceListener_;
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    if (listener == nullptr || !cameraSubjectAt(&position, &orientation))
        return;
    FidGuardedCall(listener, [&] { listener->onVoicePosition(position, orientation, 0.5); });
}

// --- Camera subject ------------------------------------------------------------------------------

bool Avatar3::cameraSubjectAt(Triple* position, FastOri* orientation)
{
    const u64 p = physicsStep();
    PiWobPresence* shown = displayedPresence();
    if (p == 0)
        return false;
    double radius = 0.0;
    // Both presence calls report success as 0, and the orientation is asked for only after the
    // position succeeded. On false the outputs may be partly written, so callers must not use
    // them.
    return shown->presencePositionAt(p, position, &radius) == 0 && shown->presenceOrientationAt(p, orientation) == 0;
}

Triple Avatar3::worldUpAt(const Triple& position)
{
    if (PixRovivCompass* compass = contentVp_->rovivCompass()) {
        Triple up(0, 1, 0);
        compass->upAt(&up, position, static_cast<s64>(physicsStep()));
        return up;
    }
    return Triple(0, 1, 0);
}

FastOri Avatar3::cameraGoalOrientation()
{
    FastOri o = FastOri::identity();
    const u64 p = physicsStep();
    // Identity stays the answer while there is no physics step, that is, outside operation.
    if (p != 0)
        displayedPresence()->presenceOrientationAt(p, &o);
    return o;
}

// --- Asset names ---------------------------------------------------------------------------------

const WChar* Avatar3::assetSkeletonName()
{
    // Null means that the header, and with it the skeleton's name, has not arrived; callers have
    // to expect it.
    return table_.skinHeaderPresent ? table_.skinHeader.skeletonName.filename.chars() : nullptr;
}

const WChar* Avatar3::assetHeadSkuteName()
{
    return table_.skinPresent[0] ? table_.skin[0].skuteName.filename.chars() : nullptr;
}

// --- Preferences ---------------------------------------------------------------------------------

void Avatar3::releasePreferences()
{
    // The manager was given this avatar as a listener in setPilotMode, so it has to be told before
    // the pointer to it is forgotten.
    if (preferences_ != nullptr)
        preferences_->removeClientPreferencesNotify(this);
    preferences_ = nullptr;
}

static bool NoText(const StringId& value)
{
    return value.chars() == nullptr || value.chars()[0] == 0;
}

void Avatar3::onPreferenceChanged(const StringId& name, const StringId& value, int)
{
    FidInnerScope inside(this);
    if (name != GetStringId(u"VoiceToggle"))
        return;
    // Option 0 is set when the voice is off. An empty value and a number equal to 0, such as "0"
    // or "00", count as off; "1" counts as on, and so does text that is not a number, such as
    // "on".
    bool off = NoText(value);
    if (!off) {
        u64 n = 0;
        bool digits = true;
        for (const WChar* c = value.chars(); *c != 0; ++c) {
            if (*c < u'0' || *c > u'9') {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<u64>(*c - u'0');
        }
        off = digits && n == 0;
    }
    setOption(0, off);
}

void Avatar3::onPreferencesReady(bool ready)
{
    FidInnerScope inside(this);
    if (ready || preferences_ == nullptr)
        return;
    setOption(0, NoText(preferences_->preference(GetStringId(u"VoiceToggle"))));
}

// --- The inventory's user ------------------------------------------------------------------------

char* Avatar3::InventoryUser::name(char* buffer, u32 length)
{
    // snprintf cuts the name to the given length and ends it with a zero. A null buffer or a
    // length of 0 is handed back untouched.
    if (buffer != nullptr && length > 0)
        std::snprintf(buffer, length, "Avatar3");
    return buffer;
}

PiWobPresence* Avatar3::avatarMainPresence()
{
    return &collisions_;
}

PiWobPresence* Avatar3::InventoryUser::presence()
{
    return &a->collisions_;
}

bool Avatar3::InventoryUser::proposeDropPose(PiWobCarriable*, s64 step, Triple* position, FastOri* orientation,
                                             u32)
{
    FidInnerScope inside(a);
    // The drop point lies 3.0 in front of the body: for a body at (10, 0, 5) facing along (1, 0,
    // 0) it is (13, 0, 5), with the avatar's own orientation. If the body has no state for the
    // step, false is returned and the outputs stay unwritten.
    Triple at, velocity;
    if (!a->bodyAt(step, &at, &velocity))
        return false;
    const FastOri facing = a->orientation_.orientationAt(step);
    Triple ahead = facing.front();
    ahead.scale(3.0);
    *position = at;
    position->add(ahead);
    *orientation = facing;
    return true;
}
