#include "Obstacle/Obstacle.h"

#include "Activity/ActivobRoot.h"
#include "ActivityFlag/PoxActivityFlagAssistant.h"
#include "ContentVp/ContentVp1.h"
#include "Obstacle/ObstacleExperience.h"
#include "Obstacle/ObstacleGameKit.h"
#include "Obstacle/ObstacleSwobHelpers.h"
#include "Dira/PixDiraAdmin.h"
#include "Dob/DobPosition.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitFramework1.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKit/PixGamePiece.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Obstacle/ObstacleCarrying.h"
#include "Obstacle/ObstacleBoundaryRope.h"
#include "Obstacle/ObstacleDispersionListing.h"
#include "Obstacle/ObstacleZoneMenu.h"
#include "Obstacle/ObstacleTexts.h"
#include "Obstacle/ObstacleTrampoline.h"
#include "Obstacle/ParticleScriptHandler.h"
#include "Roviv/RovivSingleBall.h"
#include "Script/FidSafeScriptFactory.h"
#include "Som/Som1.h"
#include "Swob/SwobConfigurationSpider.h"
#include "SwobArt/SwobArtHelper.h"
#include "Tbuf/PoTbuf.h"
#include "Zone/Zone.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixZone.h"
#include "ZoneApi/PixZoneMan.h"
#include "ZoneDira/WobPlacement.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace {

// Set while one interface query delegates, so that a helper asking its owner back is answered by
// name only. Per thread: all obstacle code runs on the main thread, but a flag shared with other
// threads would be a data race.
thread_local bool tQueryDelegating = false;


const WChar* TextOf(const StringIdLeaky& s)
{
    return s.chars() != nullptr ? s.chars() : u"";
}

// The game kit's part of a record whose code byte is the kit's; false for any other record.
bool KitPart(PoTbuf* buffer, u32 offset, u32 length, std::vector<u8>* out)
{
    u8 code = 0;
    if (length == 0 || buffer->copyData(offset, &code, 1) != 1 || code != ObstacleGameKitCode)
        return false;
    out->resize(length - 1);
    if (length > 1)
        buffer->copyData(offset + 1, out->data(), length - 1);
    return true;
}

}  // namespace

Obstacle::Obstacle(bool lite)
{
    // 1: the edit buffer, the record store.
    warehouse_.clear();
    // 3: the creation hooks make the host link and set up the helpers every obstacle has.
    createHelpers();
    initMembers();
    // 4
    lite_ = 0;
    runMode_ = RunModeReboot;
    if (lite)
        lite_ = 1;
}

Obstacle::~Obstacle()
{
    deleteEdpropsBuffer(edprops_);
    delete refFrame_;
}

void Obstacle::createHelpers()
{
    edprops_ = newEdpropsBuffer(&editable_);
    refFrame_ = new DobRefFrame();
    cvp1_ = NewContentVp1();
    cvp1_->subthobMan()->setUser(&subthobUser_);
    swobHelpers_ = std::make_unique<ObstacleSwobHelpers>(this);
    gameKit_ = std::make_unique<ObstacleGameKit>(this);
    makeArtHelpers();
    largeDasp_ = NewSwobLargeDaspMan();
    largeDasp_->setSwobLargeDaspManUser(&largeDaspUser_);
    largeDasp_->useLargeDaspCode(ObstacleGlobOverrideCode);
    largeDasp_->setDaspCodePrefix(ObstacleLargeDaspCode);
}

void Obstacle::initMembers()
{
    refFrame_->setFromPos(Triple(0, 0, 100.0));
    posMode_ = ObstaclePosCarriedAndHidden;
    position_ = Triple(0, 0, ObstacleParkedHeight);
    orientation_ = FastOri::identity();
    lastLocal_ = Triple(0, 0, 0);
    previousCarrier_ = 0;
    digUseExperienceFramework_ = digUseActivob_ = digUseGameKit_ = 0;
    digUseMusicHelper_ = digUseMovieHelper_ = digIsMannequin_ = 0;
    useOriginForSink_ = stickToFloor_ = useFloorNormal_ = 0;
    floorOffsetsValid_ = floorRecomputeRequested_ = 0;
    floorOffsetRange_ = 0.0;
    viewRefresh_ = zoneRefresh_ = layoutRefresh_ = skeletonReload_ = scriptReload_ = 0;
    aggregateRebuild_ = torchRefresh_ = animatorRefresh_ = animatorWasWanted_ = 0;
    flagHostDoid_ = 0;
    label_[0] = 0;
    readyRefusals_ = 0;
    started_ = 0;
}

void Obstacle::deleteMe()
{
    setRunMode(RunModeReboot);
    release();
    delete this;
}

void Obstacle::release()
{
    if (released_)
        return;
    released_ = 1;
    setLightSourceMode(false);
    releaseFlames();
    releaseParticleScript();
    releaseAnimators();
    releaseMarkers();
    removeAllInstances();
    releaseAggregateMesh();
    releaseDustArc();
    releaseViewableHelper();
    releaseArtHelpers();
    if (largeDasp_ != nullptr) {
        largeDasp_->subthob()->releaseSubthob();
        largeDasp_ = nullptr;
    }
    releaseGlobRequest();
    releaseCarrying();
    releaseInteractions();
    releaseSignText();
    releaseInWorld();
    releaseMegaphoneGroup();
    releaseActivityFlag();
    unregisterLabel();
    if (zone_ != nullptr) {
        delete zone_;
        zone_ = nullptr;
    }
    for (PixRequest** r : {&ownerCheck_, &callPropsRequest_})
        if (*r != nullptr) {
            (*r)->cancelRequest();
            *r = nullptr;
        }
    // The host link's part manager frees the activity root with the other parts.
    forgetActivob();
    if (cvp1_ != nullptr) {
        cvp1_->deleteMe();
        cvp1_ = nullptr;
    }
    experience_.reset();
    gameKit_->forget();
    swobHelpers_->release();
    delete spider_;
    spider_ = nullptr;
}

// --- Run modes -------------------------------------------------------------------------------

void Obstacle::setRunMode(int mode)
{
    FidInnerScope inside(this);
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating) {
        startOperating();
        runMode_ = RunModeOperating;
        return;
    }
    if (mode == RunModeReboot) {
        if (runMode_ == RunModeOperating)
            stopOperating();
        resetHook();
    } else {
        stopOperating();
    }
    runMode_ = RunModeFrozen;
}

int Obstacle::runMode()
{
    FidInnerScope inside(this);
    return runMode_;
}

void Obstacle::startOperating()
{
    if (spider_ == nullptr)
        spider_ = NewSwobConfigurationSpider();
    spider_->setSpiderColor(0xFF0000);
    if (PixDiraAdmin* admin = ownAdmin())
        admin->setDaspDistType(1, 128);
    if (GameKitFramework1* kit = gameKit())
        if (PixEnvironment* env = cvp1_->environment())
            kit->setScriptEngine(MyFidScriptEngine(env, StringId()));
    cvp1_->setRunMode(RunModeOperating);
    started_ = 1;
    if (activob_ != nullptr && activob_->runMode() != RunModeOperating)
        activob_->setRunMode(RunModeOperating);
    setArtHelpersRunMode(RunModeOperating);
    largeDasp_->subthob()->setRunMode(RunModeOperating);
    if (flagAssistant_ != nullptr)
        flagAssistant_->setRunMode(RunModeOperating);
    makeViewableHelper();
    // A configuration read before the obstacle was shown.
    makeDustArc();
    if (zone_ != nullptr)
        zone_->setRunMode(RunModeOperating);
    // The first objects-in-the-world report comes soon after the start.
    scheduleNextObjectInWorldUpdate(true);
}

void Obstacle::stopOperating()
{
    started_ = 0;
    if (activob_ != nullptr)
        activob_->setRunMode(RunModeFrozen);
    setArtHelpersRunMode(RunModeFrozen);
    largeDasp_->subthob()->setRunMode(RunModeFrozen);
    if (flagAssistant_ != nullptr)
        flagAssistant_->setRunMode(RunModeFrozen);
    // The flames and the particles draw for the viewer.
    releaseFlames();
    releaseParticleScript();
    releaseDustArc();
    releaseViewableHelper();
    if (zone_ != nullptr)
        zone_->setRunMode(RunModeFrozen);
}

void Obstacle::resetHook()
{
    // The world's directory is reached through cvp1_, which forgets it below: the instances leave
    // it first, so that it keeps no presence of the models and glob freed with them.
    removePresenceEntries();
    // Leaving operation, the part manager releases its parts, the activity root among them. The
    // game kit stops first: it leaves the activity root's zone while the root is there.
    if (GameKitFramework1* kit = gameKit())
        kit->setRunMode(RunModeFrozen);
    if (cvp1_ != nullptr && cvp1_->runMode() == RunModeOperating)
        forgetActivob();
    if (cvp1_ != nullptr)
        cvp1_->setRunMode(RunModeReboot);
    // The parts' manager released the experience framework, the game kit, the jukebox and the
    // screen too.
    experience_.reset();
    gameKit_->forget();
    // The parts' manager released the glob with its other parts.
    releaseGlobRequest();
    glob_ = nullptr;
    hasGlob_ = globFileLoaded_ = globReady_ = 0;
    if (zone_ != nullptr)
        zone_->setRunMode(RunModeReboot);
    releaseMarkers();
    removeAllInstances();
    releaseAggregateMesh();
    setArtHelpersRunMode(RunModeReboot);
    largeDasp_->subthob()->setRunMode(RunModeReboot);
    globOverrides_.clear();
    globOverridesPending_ = 0;
    std::fill(std::begin(typeShown_), std::end(typeShown_), u8{0});
    releaseActivityFlag();
    // The members start again as when made, the records among them: a rebooted obstacle waits for
    // its records anew and answers from none meanwhile (no flag, no label).
    warehouse_.clear();
    initMembers();
}

// --- Identity --------------------------------------------------------------------------------

void Obstacle::setDoid(u64 doid)
{
    FidInnerScope inside(this);
    cvp1_->setDoid(doid);
    doid_ = doid;
    for (SwobArtHelper* h : artHelpers_)
        h->subthob()->setDoid(doid);
    largeDasp_->subthob()->setDoid(doid);
    if (zone_ != nullptr)
        zone_->setDoid(doid);
}

u64 Obstacle::doid()
{
    FidInnerScope inside(this);
    return doid_;
}

void Obstacle::setDiraType(u32 type)
{
    FidInnerScope inside(this);
    diraType_ = type;
    cvp1_->subthobMan()->setDiraType(type);
    for (SwobArtHelper* h : artHelpers_)
        h->subthob()->setDiraType(type);
    largeDasp_->subthob()->setDiraType(type);
    if (zone_ != nullptr)
        zone_->setDiraType(static_cast<int>(type));
    travelZoneCheckPending_ = 1;
    if (runMode_ == RunModeOperating)
        ++helperChanges_;
}

void Obstacle::setEnvironment(PixEnvironment* environment)
{
    FidInnerScope inside(this);
    environment_ = environment;
    cvp1_->setEnvironment(environment);
    for (SwobArtHelper* h : artHelpers_)
        h->subthob()->setEnvironment(environment);
    largeDasp_->subthob()->setEnvironment(environment);
    if (zone_ == nullptr && environment != nullptr) {
        if (PixZoneMan* man = GetZoneMan(environment)) {
            zone_ = man->newZone();
            if (zone_ != nullptr) {
                zone_->setDaspCodeBase(ObstacleZoneCode);
                // The zone forwards what it does not answer to the obstacle (the game kit among them).
                zone_->subthob()->setUser(&subthobUser_);
                zone_->setZoneChangeListener(&zoneListener_);
                zone_->setEnvironment(environment);
                zone_->setDoid(doid_);
                zone_->setDiraType(static_cast<int>(diraType_));
            }
        }
    }
}

Name Obstacle::name()
{
    FidInnerScope inside(this);
    if (!warehouse_.namePresent)
        return Name(u"");
    return Name(TextOf(warehouse_.name.name));
}

unsigned Obstacle::daspPrettyPrint(char* buffer, int size, PoTbuf* state)
{
    FidInnerScope inside(this);
    if (buffer == nullptr || size <= 0 || state == nullptr)
        return 0;
    const int n = ObstacleDaspPrettyPrintTbuf(buffer, static_cast<unsigned>(size), state);
    return n > 0 ? static_cast<unsigned>(n) : 0u;
}

unsigned Obstacle::daspPrettyParse(PoTbuf*& state, const char* text, int length)
{
    FidInnerScope inside(this);
    if (text == nullptr || length <= 0)
        return 0;
    PoTbuf* out = nullptr;
    const unsigned used = ObstacleDasp::daspPrettyParse(&out, text, static_cast<unsigned>(length));
    if (used != 0)
        state = out;
    return used;
}

PixDiraAdmin* Obstacle::ownAdmin()
{
    return cvp1_ != nullptr ? cvp1_->ownDira() : nullptr;
}

// --- The interface query ---------------------------------------------------------------------

void* Obstacle::getInterface(const StringId& name, int index)
{
    FidInnerScope inside(this);
    // Delegation by index to the parts: the sign (128), the experience framework (129-149), the
    // activity root (150-154), the game kit (above 155) and the instances' presences; the guard
    // keeps a part's query back from looping.
    if (!tQueryDelegating) {
        tQueryDelegating = true;
        void* found = nullptr;
        ExperienceFramework1* f = experienceFramework();
        if (f != nullptr && index >= 129 && index <= 149)
            found = f->queryPartInterface(name, index);
        if (activob_ != nullptr && index >= 150 && index <= 154)
            found = activob_->subthob()->queryInterface(name, index);
        if (GameKitFramework1* kit = gameKit(); kit != nullptr && index > 155)
            found = kit->queryInterface(name, index);
        tQueryDelegating = false;
        if (found != nullptr)
            return found;
    }
    const bool self = index <= 0;
    if (name == InterfaceStringId<PiWobInteractable>())
        return (index == 0 && notInteractable_) || tramps_[0] == nullptr ? nullptr
                                                                          : static_cast<PiWobInteractable*>(tramps_[0]);
    if (name == InterfaceStringId<PiWobPresence>())
        return nullptr;
    // A chat prop's group is the obstacle's own.
    if (self && name == InterfaceStringId<PixChatgroupProvider>()) {
        ExperienceFramework1* f = experienceFramework();
        return f != nullptr ? f->chatgroupProvider() : nullptr;
    }
    if (self && name == InterfaceStringId<PiDira>())
        return static_cast<PiDira*>(this);
    if (self && name == InterfaceStringId<PixActivityFlag>())
        return static_cast<PixActivityFlag*>(&activityFlag_);
    if (self && name == InterfaceStringId<PixEditableObject>())
        return static_cast<PixEditableObject*>(&editable_);
    if (self && name == InterfaceStringId<PixActivobServiceProvider>())
        return static_cast<PixActivobServiceProvider*>(&activobProvider_);
    if (self && name == InterfaceStringId<PixGlobUser>())
        return static_cast<PixGlobUser*>(&globUser_);
    if (self && name == InterfaceStringId<PixSubthobUser>())
        return static_cast<PixSubthobUser*>(&subthobUser_);
    if (name == InterfaceStringId<PixSom>())
        return index >= 0 ? modelType(static_cast<u32>(index)) : nullptr;
    if (self && name == InterfaceStringId<PixViewable>())
        return static_cast<PixViewable*>(&viewableFace_);
    if (self && name == InterfaceStringId<PixObstacletteManager>())
        return static_cast<PixObstacletteManager*>(&obstacletteManager_);
    if (self && name == InterfaceStringId<PixSignPainterHost>())
        return static_cast<PixSignPainterHost*>(&signPainterHost_);
    if (name == InterfaceStringId<PiWobCarriable>())
        return warehouse_.config.carriable != 0 ? static_cast<PiWobCarriable*>(&carriable_) : nullptr;
    if (name == InterfaceStringId<PixZone>())
        return zone_ != nullptr ? static_cast<PixZone*>(zone_) : nullptr;
    // The activity root's zone and arrival point while the obstacle uses it.
    const bool activob = activob_ != nullptr && digUseActivob_;
    if (name == InterfaceStringId<PixActivityZone>())
        return self && activob ? activob_->activityZone() : nullptr;
    if (self && activob && name == InterfaceStringId<PixTeleportServiceTeleportDestProvider>())
        return activob_->teleportDestProvider();
    // A neighbourhood is found by the zones as its activity zone, which names it and its owner.
    static const StringId* neighbourhood = new StringId(GetStringId(u"PiZoneNeighborhood"));
    if (self && activob && name == *neighbourhood && ObstacleIsNeighborhood(zoneType()))
        return activob_->activityZone();
    if (void* face = serviceFaces_.face(name, index))
        return face;
    // The host asks for its deletion notice by the plain name.
    if (self && dispersion_ &&
        (name == GetStringId(u"PixWobDeleteNotifiable") || name == InterfaceStringId<PixWobDeleteNotifiable>()))
        return static_cast<PixWobDeleteNotifiable*>(dispersion_.get());
    if (self && name == InterfaceStringId<PixGameKitFramework>())
        return digUseGameKit_ && gameKit() != nullptr ? gameKit()->gameKitFramework() : nullptr;
    return nullptr;
}

int Obstacle::zoneType()
{
    return zone_ != nullptr ? zone_->zoneType() : 0;
}

PixZone* Obstacle::ActivobProvider::activobZone()
{
    return o_->zone_ != nullptr ? static_cast<PixZone*>(o_->zone_) : nullptr;
}

// --- Records in ------------------------------------------------------------------------------

bool Obstacle::DaspSink::takeDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(o_);
    return o_->receiveDasp(buffer, offset, length);
}

bool Obstacle::DeveSink::takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(o_);
    return o_->receiveDeve(sender, buffer, offset, length);
}

bool Obstacle::DanimSink::takeDanim(PoTbuf* buffer, u32 offset, u32 length)
{
    FidInnerScope inside(o_);
    return o_->receiveDanim(buffer, offset, length);
}

bool Obstacle::receiveDasp(PoTbuf* buffer, u32 offset, u32 length)
{
    std::vector<u8> kitBytes;
    if (KitPart(buffer, offset, length, &kitBytes)) {
        makeGameKit();
        gameKit_->receiveDasp(kitBytes.data(), static_cast<u32>(kitBytes.size()));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // The record is large (it holds every arm); it lives on the heap for the call.
    auto* record = new ObstacleDasp{};
    unsigned used = 0;
    const bool ok = ObstacleDaspDemarshal(buffer, offset, length, record, &used) == Ok;
    if (ok) {
        const u32 code = record->code;
        if (code == ObstacleZoneCode) {
            if (zone_ != nullptr) {
                // The zone reads its member's code with the carrier's code above it.
                ZoneDasp member = record->zone;
                member.code += ObstacleZoneCode << 8;
                zone_->receiveMember(member);
            }
        } else if (code >= ObstacleArtHelperCode && code < ObstacleActivobCode) {
            if (SwobArtHelper* h = artHelper(code - ObstacleArtHelperCode))
                h->receiveDasp(record->artHelper);
        } else if (code == ObstacleLargeDaspCode) {
            largeDasp_->receiveDasp(record->largeDasp);
        } else if (code == ObstacleExperienceCode) {
            makeExperience();
            if (ExperienceFramework1* f = experienceFramework())
                f->daspSink(record->experience);
        } else if (code == ObstacleMusicHelperCode || code == ObstacleMovieHelperCode) {
            swobHelpers_->receiveDasp(*record);
        } else if (code == ObstacleActivobCode) {
            makeActivob();
            if (activob_ != nullptr)
                activob_->warehouseDasp(record->activob);
        } else {
            // The carrier in force stays until the new transition step (none for a copy that knew
            // no carrier yet).
            if (code == 32)
                previousCarrier_ = carrierNow();
            warehouse_.store(*record);
        }
        buffer->deleteMe(TBUF_HERE);
    }
    delete record;
    return ok;
}

bool Obstacle::receiveDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length)
{
    std::vector<u8> kitBytes;
    if (KitPart(buffer, offset, length, &kitBytes)) {
        gameKit_->receiveDeve(sender, kitBytes.data(), static_cast<u32>(kitBytes.size()));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    ObstacleDeve event{};
    unsigned used = 0;
    if (ObstacleDeveDemarshal(buffer, offset, length, &event, &used) != Ok)
        return false;
    // Carrying, flag, boundary and teleport events belong to their features; the sender is only ever
    // the doid the host passes, never one read from the record.
    if (event.code == 16)
        killMsg(sender, event.killMsg.num, event.killMsg.killFlag);
    if (event.code == 20)
        carriableMsg(sender, event.carriableMsg);
    if (event.code == 23)
        boundaryMsg(sender, event.showHideActivobBoundary != 0);
    if (event.code == 21)
        megaphoneGroupEvent(event.megaphoneGroupId);
    if (event.code == 22)
        endActivityFlagMsg(sender);
    if (event.code == 24)
        teleportMsg(sender, event.teleportFunZoneAvDoid, false);
    if (event.code == 25)
        teleportMsg(sender, event.teleportGenericAvDoid, true);
    if (event.code == ObstacleMusicHelperCode || event.code == ObstacleMovieHelperCode)
        swobHelpers_->receiveDeve(sender, event);
    if (event.code == ObstacleExperienceCode)
        if (ExperienceFramework1* f = experienceFramework())
            f->receiveExperienceFrameworkDeve(sender, event.experience);
    if (event.code == ObstacleActivobCode && activob_ != nullptr)
        activob_->receiveDeve(sender, event.activob);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

bool Obstacle::receiveDanim(PoTbuf* buffer, u32 offset, u32 length)
{
    std::vector<u8> kitBytes;
    if (KitPart(buffer, offset, length, &kitBytes)) {
        gameKit_->receiveDanim(kitBytes.data(), static_cast<u32>(kitBytes.size()));
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    ObstacleDanim event{};
    unsigned used = 0;
    if (ObstacleDanimDemarshal(buffer, offset, length, &event, &used) != Ok)
        return false;
    carriableDanim(event);
    if (event.code == ObstacleActivobCode && activob_ != nullptr)
        activob_->receiveDanim(event.activob);
    buffer->deleteMe(TBUF_HERE);
    return true;
}

// --- Readiness and the step ------------------------------------------------------------------

bool Obstacle::floorOffsetsSettled()
{
    if (!isSob() || !warehouse_.config.stickToFloor)
        return true;
    return warehouse_.config.yOffsets.valid != 0 && !floorRecomputeRequested_;
}

bool Obstacle::zoneReady()
{
    if (zoneRefresh_)
        return false;
    if (glob() == nullptr) {
        const u32 types = group_.typeCount();
        for (u32 t = 0; t < types && t < ObstacleMaxModelTypes; ++t) {
            PixSom* som = modelType(t);
            if (som == nullptr || !som->isLoaded())
                return false;
        }
    }
    return floorOffsetsSettled();
}

bool Obstacle::positionReady()
{
    if (isSob())
        return true;
    if (!warehouse_.configPresent)
        return false;
    return !warehouse_.config.stickToFloor || warehouse_.config.yOffsets.valid != 0;
}

const WChar* Obstacle::firstUnmetCondition()
{
    if (!warehouse_.globalPresent)
        return u"warehouse_.globalInitialized != true";
    if (!warehouse_.localPresent)
        return u"warehouse_.localInitialized != true";
    if (!warehouse_.configPresent)
        return u"warehouse_.configInitialized != true";
    if (!positionReady())
        return u"positionReady() != true";
    // The zone is shown by the zone helper only where no activity zone or coordinate polygon
    // draws it.
    if (zone_ != nullptr)
        zone_->setViewerVisible(!warehouse_.config.useActivob && !warehouse_.config.useCoordPoly);
    applyModelTypeVisibility();
    if (!cvp1_->subthobMan()->readyToGoOperating())
        return u"cvp1_->subthobMan()->readyToGoOperating() != true";
    return nullptr;
}

bool Obstacle::readyToGoOperating()
{
    FidInnerScope inside(this);
    const WChar* unmet = firstUnmetCondition();
    if (unmet == nullptr)
        return true;
    if (++readyRefusals_ >= ObstacleReadyLogEvery) {
        ObstacleLog(4, u"Obstacle: doid %llu, not readyToGoOperating %u more times: %s\n",
                    static_cast<unsigned long long>(doid_), ObstacleReadyLogEvery - 1, unmet);
        readyRefusals_ = 0;
    }
    return false;
}

int Obstacle::step()
{
    FidInnerScope inside(this);
    int again = 0;
    // The helpers stepped below are objects of their own, cold after the rest of the world's step:
    // their loads start now and overlap with the obstacle's own work.
    if (started_) {
        for (const SwobArtHelper* h : artHelpers_)
            h->prefetchForStep();
        PrefetchLargeDaspMan(largeDasp_);
    }
    // 1: a carried source of truth keeps its position mode in line with the carrier.
    if (isSob() && warehouse_.config.carriable && warehouse_.carriableDataPresent) {
        const u64 carrier = carrierNow();
        const u32 wanted = carrier != 0 ? ObstaclePosCarriedAndHidden : ObstaclePosOutAndAbout;
        if (warehouse_.local.local.posMode != wanted)
            setPositionAndCarrier(position_, carrier);
    }
    // 2: the changed records, in code order; then the helpers.
    if (warehouse_.anyChanged)
        warehouse_.notify(&tableUser_);
    // A fun spot keeps the price of more drop time current.
    pollRechargePrice();
    // A carriable obstacle goes with the carrier in force.
    trackCarrier();
    // Picked up, it leaves its owner's objects in the world; dropped, it joins them again.
    followInWorldState();
    if (layoutRefresh_ && started_)
        refreshLayout();
    // 8: the instances take their types' models as they load.
    if (started_ && pollModelTypes())
        again = 1;
    if (started_ && isSob() && stickToFloor_ && !floorOffsetsSettled() && posMode_ == ObstaclePosOutAndAbout &&
        !computeFloorOffsets())
        again = 1;
    const int parts = cvp1_->subthobMan()->step();
    int artSteps = 0;
    if (started_) {
        // The helpers' own record managers, one more level away.
        for (const SwobArtHelper* h : artHelpers_)
            PrefetchLargeDaspMan(h->largeDaspMan());
        for (SwobArtHelper* h : artHelpers_)
            artSteps = std::max(artSteps, h->subthob()->step());
        artSteps = std::max(artSteps, largeDasp_->subthob()->step());
    }
    if (hasGlob_ && started_ && loadGlob())
        again = 1;
    if (isSob() && started_ && globReady_)
        publishGlobOverrides();
    placePieceOverrides();
    sinkPendingPresences();
    if (skeletonReload_ && started_ && !loadSkeleton())
        again = 1;
    if (scriptReload_ && started_ && !skeletonReload_ && !layoutRefresh_)
        reloadParticleScript();
    if (particleScript_ != nullptr)
        particleScript_->step();
    if (started_)
        applyLodOverride();
    if (signReload_ && started_ && !skeletonReload_ && !layoutRefresh_ && !refreshSignText())
        again = 1;
    if (signText_ != nullptr && cvp1_->viewer() != nullptr)
        signTextStep();
    if (animatorRefresh_ && started_)
        refreshAnimators();
    if (started_)
        readAnimators();
    // The presence entries: at once when flagged, else once every 128 steps at the doid's phase.
    if (started_ && (viewRefresh_ || ((static_cast<u64>(cvp1_->currentStepNumber()) ^ doid_) & 0x7Fu) == 0))
        refreshPresences();
    if (torchMode_ && started_)
        updateTorch();
    if (started_ && stepDustArc())
        again = 1;
    if (lightMode_ && started_) {
        registerLight();
        again = 1;
    }
    if (zoneRefresh_ && started_) {
        refreshZone();
        onZoneHelperModified();
        if (cornerMarker(0) != nullptr)
            buildBoundaryRope();
    }
    giveCornerModel();
    if (rope_ && rope_->needsRebuild() && cornerMarker(0) != nullptr)
        buildBoundaryRope();
    if (zone_ != nullptr)
        zone_->step();
    // 13: the merged mesh of a shown group.
    if (aggregateRebuild_ && started_ && !layoutRefresh_ && cvp1_->viewer() != nullptr)
        rebuildAggregateMesh();
    if (isSob() && dispersion_)
        dispersion_->maybeSendRegistration();
    if (started_ && group_.megaphoneMode)
        maybeGetMegaphoneGroup();
    registerActivobZoneMenu();
    if (zoneMenu_ && started_)
        zoneMenu_->registerZoneMenu();
    // 14: the source of truth sends what changed.
    if (isSob() && warehouse_.anySendPending)
        warehouse_.flush(&stateOut_, &tableUser_, 0);
    if (isSob() && warehouse_.anySendPending)
        again = 1;
    return std::max({again, parts, artSteps});
}

bool Obstacle::StateOut::doTbuf(PoTbuf* tbuf)
{
    PiDobDaspSink* out = o_->cvp1_->daspSender();
    return out != nullptr && out->takeDasp(tbuf, 0, tbuf->length());
}

void Obstacle::TableUser::prompt()
{
    o_->cvp1_->ownDiraOperation(true, true);
}

// --- Digests ---------------------------------------------------------------------------------

void Obstacle::digest(u32 code)
{
    if (digestTrace_ != nullptr)
        digestTrace_->push_back(code);
    switch (code) {
    case 0:
        if (activob_ != nullptr) {
            activob_->setOwnerDoid(warehouse_.dStatic.ownerDoid);
            activob_->setHostId64(warehouse_.dStatic.productId);
        }
        layoutOwnerCheck();
        break;
    case 16:
        layoutOwnerCheck();
        break;
    case 1:
        digestGlobal();
        break;
    case 2:
        digestLocal();
        break;
    case 32:
        positionChanged(false);
        break;
    case 33:
    case 34:
    case 35:
    case 36:
    case 44:
        animatorRefresh_ = 1;
        break;
    case 37:
        zoneRefresh_ = 1;
        break;
    case 40:
        digestActivityFlag();
        break;
    case 42:
        digestConfig();
        break;
    case 43:
        torchRefresh_ = 1;
        scriptReload_ = 1;
        break;
    case 41:
        lodRefresh_ = 1;
        break;
    case 46:
        signReload_ = 1;
        break;
    case 47:
        digestGlob();
        break;
    case 48:
        digestLabel();
        break;
    case 100:
        lastLocal_ = Triple(warehouse_.lastLocal.local.xPos, warehouse_.lastLocal.local.yPos,
                            warehouse_.lastLocal.local.zPos);
        break;
    default:
        if (code >= 50 && code < 100) {
            const u32 slot = code - 50;
            // A shown sign paints its texts again.
            if (signText_ != nullptr)
                signTextSlotChanged();
            // A flag's label is made of slots 0 to 2; its assistant also reads slots 3 and 6.
            if (warehouse_.activityFlag.startTime != 0 && (slot <= 3 || slot == 6))
                digestActivityFlag();
        }
        break;
    }
}

// A label with a text is registered with the environment's tracker; an empty one is not.
void Obstacle::digestLabel()
{
    const WChar* text = warehouse_.label.text.chars();
    const bool wanted = text != nullptr && text[0] != 0;
    if (wanted && labelNode_ == nullptr && environment_ != nullptr) {
        labelTracker_ = static_cast<PixLabeledObjectTracker*>(environment_->variable(GetStringId(LabeledObjectTrackerEnvName)));
        if (labelTracker_ != nullptr)
            labelNode_ = labelTracker_->addLabeledObject(&labelFace_);
    } else if (!wanted) {
        unregisterLabel();
    }
}

void Obstacle::unregisterLabel()
{
    if (labelNode_ != nullptr && labelTracker_ != nullptr)
        labelTracker_->removeLabeledObject(labelNode_);
    labelNode_ = nullptr;
}

u32 Obstacle::LabelFace::labelPriority()
{
    FidInnerScope inside(o_);
    return o_->warehouse_.label.priority;
}

const WChar* Obstacle::LabelFace::labelText()
{
    FidInnerScope inside(o_);
    return TextOf(o_->warehouse_.label.text);
}

PiWobPresence* Obstacle::LabelFace::labelPresence()
{
    FidInnerScope inside(o_);
    return static_cast<PiWobPresence*>(o_->getInterface(InterfaceStringId<PiWobPresence>(), 0));
}

// A carriable fun spot's source of truth keeps the owner who laid it out.
void Obstacle::layoutOwnerCheck()
{
    const ObstacleDaspConfig& c = warehouse_.config;
    if (!isSob() || !c.useActivob || !c.carriable || !warehouse_.dStaticPresent ||
        !warehouse_.serverSecretActivobExtrasPresent)
        return;
    if (warehouse_.serverSecretActivobExtras.layoutOwner == warehouse_.dStatic.ownerDoid)
        return;
    warehouse_.serverSecretActivobExtras.layoutOwner = warehouse_.dStatic.ownerDoid;
    warehouse_.postServerSecretActivobExtras(&tableUser_, 1);
}

void Obstacle::digestGlobal()
{
    WobSetFrame(refFrame_, warehouse_.global);
    digestLocal();
}

void Obstacle::digestLocal()
{
    viewRefresh_ = 1;
    const ObstacleDaspLocalMode& l = warehouse_.local.local;
    posMode_ = l.posMode;
    if (posMode_ == ObstaclePosOutAndAbout) {
        if (l.globalParity != warehouse_.global.globalParity) {
            ObstacleLog(4, u"Obstacle %lld: global parity mismatch\n", static_cast<long long>(doid_));
            return;
        }
        const auto& p = l.outAndAbout.localPos;
        position_ = refFrame_->toGlobal(Triple(p.localX, p.localY, p.localZ));
        FastOri o = FastOri::identity();
        if (PixRovivCompass* compass = cvp1_->rovivCompass())
            compass->orientationAt(position_, &o);
        FastOri turn;
        turn.setHpr(warehouse_.local.heading, 0.0, 0.0);
        o.preApply(turn);
        orientation_ = o;
        aggregateRebuild_ = 1;
    }
    zoneRefresh_ = 1;
    layoutRefresh_ = 1;
    positionChanged(true);
}

void Obstacle::positionChanged(bool recomputeFloor)
{
    viewRefresh_ = 1;
    if (isSob() && recomputeFloor)
        floorRecomputeRequested_ = 1;
    zoneRefresh_ = 1;
    placeExperience();
    swobHelpers_->place(position_, posMode_ != ObstaclePosOutAndAbout);
    gameKit_->place(position_, orientation_, posMode_ != ObstaclePosOutAndAbout);
    enableActivob();
}

// --- The experience --------------------------------------------------------------------------

ExperienceFramework1* Obstacle::experienceFramework() const
{
    return experience_ != nullptr ? experience_->framework() : nullptr;
}

// A piece's model is the further presence whose index the piece reports as its presence id.
PixGamePiece* Obstacle::gamePieceOf(const ObstacleTrampoline* t) const
{
    GameKitFramework1* kit = gameKit();
    if (kit == nullptr || t == nullptr || !t->furtherPresence() || t->owner() == nullptr)
        return nullptr;
    for (u32 slot = 0; slot < GameKitPieceSlots; ++slot) {
        auto* piece = static_cast<PixGamePiece*>(kit->pieceObject(static_cast<u8>(GameKitFirstPieceBlockId + slot)));
        u8 id = 0;
        if (piece != nullptr && piece->presenceId(&id) && id == t->index())
            return piece;
    }
    return nullptr;
}

void Obstacle::placePieceOverrides()
{
    for (u32 i = group_.instanceCount(); i < presenceCount_ && i < ObstacleMaxInstances; ++i)
        if (ObstacleTrampoline* t = tramps_[i]; t != nullptr && t->furtherPresence() && t->positionSet())
            t->placeModel(false);
}

// Made once, in the obstacle's domain, the first time the configuration or a record asks for it.
void Obstacle::makeExperience()
{
    if (experience_ != nullptr || cvp1_ == nullptr)
        return;
    experience_ = std::make_unique<ObstacleExperience>(cvp1_, hostAddressKey(), warehouse_.dStatic.ownerDoid);
    if (experienceFramework() == nullptr)
        ObstacleLog(2, u"Obstacle %llu: no room for the experience among its parts\n",
                    static_cast<unsigned long long>(doid_));
    placeExperience();
    if (PixSom* som = modelType(0); som != nullptr && som->isLoaded())
        experience_->setModel(som);
    ++helperChanges_;
}

void Obstacle::useExperience(bool on)
{
    // Newly in use, the experience takes its seats from the model's skeleton once that loads.
    if (on && !digUseExperienceFramework_)
        skeletonReload_ = 1;
    digUseExperienceFramework_ = static_cast<u8>(on);
    if (on)
        makeExperience();
    if (ExperienceFramework1* f = experienceFramework())
        f->setEnabled(on);
}

u64 Obstacle::hostAddressKey() const
{
    const ObstacleDaspStatic& d = warehouse_.dStatic;
    return static_cast<u64>(d.zivozInetAddr) | static_cast<u64>(d.zivozPort & 0xFFFF) << 32;
}

// --- The game kit ----------------------------------------------------------------------------

GameKitFramework1* Obstacle::gameKit() const
{
    return gameKit_->kit();
}

// Made once, in the obstacle's domain, the first time the configuration or a record asks for it.
void Obstacle::makeGameKit()
{
    if (gameKit() != nullptr || !gameKit_->make(hostAddressKey()))
        return;
    gameKit_->place(position_, orientation_, posMode_ != ObstaclePosOutAndAbout);
    ++helperChanges_;
}

void Obstacle::useGameKit(bool on)
{
    digUseGameKit_ = static_cast<u8>(on);
    if (on)
        makeGameKit();
    if (GameKitFramework1* kit = gameKit()) {
        kit->setUseGameKit(on);
        ++helperChanges_;
    }
}

void Obstacle::useSwobHelper(ObstacleHelperKind kind, bool on)
{
    // A source of truth gives the helpers it makes for its configuration their defaults.
    switch (kind) {
    case ObstacleHelperKind::Jukebox:
        digUseMusicHelper_ = static_cast<u8>(on);
        if (on)
            swobHelpers_->makeMusic(isSob());
        break;
    case ObstacleHelperKind::MovieScreen:
        digUseMovieHelper_ = static_cast<u8>(on);
        if (on)
            swobHelpers_->makeMovie(isSob());
        break;
    case ObstacleHelperKind::Mannequin:
        digIsMannequin_ = static_cast<u8>(on);
        if (on)
            swobHelpers_->makeMannequin();
        break;
    }
}

// The experience follows the prop's pose and whether it is carried.
void Obstacle::placeExperience()
{
    if (experience_ == nullptr)
        return;
    const bool carried = warehouse_.config.carriable && warehouse_.carriableDataPresent &&
                         warehouse_.carriableData.carriedByAfterTransitionStep != 0;
    experience_->place(position_, orientation_, carried);
}

void Obstacle::digestConfig()
{
    const ObstacleDaspConfig& c = warehouse_.config;
    useOriginForSink_ = static_cast<u8>(c.useOriginForSink);
    stickToFloor_ = static_cast<u8>(c.stickToFloor);
    useFloorNormal_ = static_cast<u8>(c.useFloorNormal);
    useExperience(c.useExperienceFramework != 0);
    useActivob(c.useActivob != 0);
    if (digUseGameKit_ && !c.useGameKit)
        ObstacleLog(4, u"%llu warehouseDigestConfig changed digUseGameKit_ from 1 to 0.. highly suspicious\n",
                    static_cast<unsigned long long>(doid_));
    useGameKit(c.useGameKit != 0);
    useSwobHelper(ObstacleHelperKind::Jukebox, c.useMusicHelper != 0);
    useSwobHelper(ObstacleHelperKind::MovieScreen, c.useMovieHelper != 0);
    useSwobHelper(ObstacleHelperKind::Mannequin, c.isMannequin != 0);
    digestGroup();
    // The megaphone's started call has arrived in the configuration.
    if (pendingGroup_ != 0 && group_.megaphoneGroupId == pendingGroup_)
        pendingGroup_ = 0;
    aggregateRebuild_ = 1;
    makeDustArc();
    floorOffsetsValid_ = static_cast<u8>(c.yOffsets.valid);
    if (stickToFloor_)
        floorRecomputeRequested_ = floorOffsetsValid_ ? floorRecomputeRequested_ : 1;
    else
        floorOffsetsValid_ = 0;
    floorOffsetRange_ = floorOffsetsValid_ ? c.yOffsets.yes.maxYOffset - c.yOffsets.yes.minYOffset : 0.0;
    layoutRefresh_ = 1;
    zoneRefresh_ = 1;
    scriptReload_ = 1;
    ++helperChanges_;
}

// --- Position --------------------------------------------------------------------------------

u64 Obstacle::carrierNow()
{
    return carrierAt(cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0);
}

u64 Obstacle::carrierAt(s64 step)
{
    if (!warehouse_.carriableDataPresent)
        return 0;
    // The 12-bit transition step lies nearest the current step, whatever step is asked about.
    const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
    const s64 transition = ObstacleWidenStep(warehouse_.carriableData.transitionStep, now);
    return step >= transition ? warehouse_.carriableData.carriedByAfterTransitionStep : previousCarrier_;
}

void Obstacle::setPositionAndCarrier(const Triple& position, u64 carrier)
{
    if (carrier != 0)
        handToCarrier(carrier);
    else
        placeAt(position);
}

void Obstacle::handToCarrier(u64 carrier)
{
    ObstacleDaspGlobal& g = warehouse_.global;
    ObstacleDaspLocalMode& l = warehouse_.local.local;
    g.globalParity ^= 1u;
    refFrame_->setFromPos(Triple(0, 0, ObstacleParkedHeight));
    const DobGlobalPos gp = refFrame_->getDobGlobalPos();
    g.globalPos.r = gp.r;
    g.globalPos.theta = gp.theta;
    g.globalPos.phi = gp.phi;
    l.posMode = ObstaclePosCarriedAndHidden;
    l.carriedAndHidden = carrier;
    l.globalParity = g.globalParity;
    warehouse_.postGlobal(&tableUser_, 1);
    warehouse_.postLocal(&tableUser_, 1);
}

bool Obstacle::placeAt(const Triple& position)
{
    ObstacleDaspGlobal& g = warehouse_.global;
    const u32 oldMode = warehouse_.local.local.posMode;
    warehouse_.local.local.posMode = ObstaclePosOutAndAbout;
    // Coming back from a carrier: the parked frame is far away, so the move makes a new one.
    bool newFrame = false;
    if (WobPlace(refFrame_, &g, &warehouse_.local, position, g.globalLayer, false, &newFrame) != WobPlaceResult::Ok) {
        warehouse_.local.local.posMode = oldMode;
        return false;
    }
    if (newFrame)
        warehouse_.postGlobal(&tableUser_, 1);
    warehouse_.postLocal(&tableUser_, 1);
    posMode_ = ObstaclePosOutAndAbout;
    position_ = position;
    return true;
}

// --- The event adapter ---------------------------------------------------------------------

ObstacleEventHandlerTrampoline::~ObstacleEventHandlerTrampoline()
{
    setPendingRequest(nullptr);
}

void ObstacleEventHandlerTrampoline::setPendingRequest(PixRequest* request)
{
    if (pending_ != nullptr && pending_ != request)
        pending_->cancelRequest();
    pending_ = request;
}

void ObstacleEventHandlerTrampoline::onEvent(unsigned id)
{
    owner_->obstacleEvent(id);
}

void ObstacleEventHandlerTrampoline::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    pending_ = nullptr;
    owner_->retrieveAnswer(root);
}

void ObstacleEventHandlerTrampoline::onAvManClientXmlUserError(PixRequest*, const WChar* text)
{
    pending_ = nullptr;
    owner_->retrieveError(text);
}

void Obstacle::obstacleEvent(u32 id)
{
    FidInnerScope inside(this);
    // The in-the-world report is due: it is out of the world only while, from its transition step
    // on, a carrier is in force (a change still pending leaves it in).
    if (id == worldEvent_) {
        worldEvent_ = EventIdNull;
        const s64 now = cvp1_ != nullptr ? cvp1_->currentStepNumber() : 0;
        const bool carried = warehouse_.config.carriable && warehouse_.carriableDataPresent &&
                             now >= ObstacleWidenStep(warehouse_.carriableData.transitionStep, now) &&
                             carrierAt(now) != 0;
        updateInTheWorldStateOnAvatar(!carried);
    }
    // The owner's reminder before the paid time runs out.
    if (id == reminderEvent_) {
        reminderEvent_ = EventIdNull;
        sendDropTimeMessage(true, 0);
    }
    // The owner's copy reports the time its dropped fun spot has.
    if (id == dropReportEvent_) {
        dropReportEvent_ = EventIdNull;
        if (posMode_ == ObstaclePosOutAndAbout)
            sendDropTimeMessage(true, static_cast<s64>(dropReportPaid_));
    }
}


// --- Faces -----------------------------------------------------------------------------------

WChar* Obstacle::Editable::kindText(WChar* buffer)
{
    FidInnerScope inside(o_);
    const WChar* n = o_->warehouse_.namePresent ? TextOf(o_->warehouse_.name.name) : u"";
    size_t i = 0;
    for (; n[i] != 0 && i + 1 < EditableObjectKindTextSize; ++i)
        buffer[i] = n[i];
    buffer[i] = 0;
    return buffer;
}

char* Obstacle::Carriable::name(char* buffer, u32 length)
{
    FidInnerScope inside(o_);
    if (buffer == nullptr || length == 0)
        return buffer;
    const WChar* n = o_->warehouse_.namePresent ? TextOf(o_->warehouse_.name.name) : u"";
    u32 i = 0;
    for (; n[i] != 0 && i + 1 < length; ++i)
        buffer[i] = n[i] < 0x100 ? static_cast<char>(n[i]) : '?';
    buffer[i] = 0;
    return buffer;
}

s64 Obstacle::Carriable::presentationStep()
{
    FidInnerScope inside(o_);
    return o_->cvp1_->currentStepNumber();
}

bool Obstacle::Carriable::carrierDoidAtIfKnown(s64 step, u64* doid)
{
    FidInnerScope inside(o_);
    *doid = o_->warehouse_.config.carriable ? o_->carrierAt(step) : 0;
    return true;
}

bool Obstacle::ActivityFlagFace::isActivityFlag()
{
    FidInnerScope inside(o_);
    return o_->warehouse_.activityFlag.startTime != 0;
}

const WChar* Obstacle::ActivityFlagFace::topic()
{
    FidInnerScope inside(o_);
    return o_->warehouse_.activityFlag.startTime != 0 ? o_->label_ : u"";
}

u64 Obstacle::ActivityFlagFace::hostDoid()
{
    FidInnerScope inside(o_);
    return o_->warehouse_.activityFlag.startTime != 0 ? o_->warehouse_.activityFlag.hostDoid : 0;
}

Triple Obstacle::ActivityFlagFace::position()
{
    FidInnerScope inside(o_);
    // The centre of the model's sphere at the visible step; nowhere while carried.
    const s64 step = o_->cvp1_ != nullptr ? o_->cvp1_->currentStepNumber() : 0;
    Triple centre;
    double radius = 0.0;
    if (step != 0 && o_->posMode_ == ObstaclePosOutAndAbout && o_->carrierNow() == 0 &&
        o_->serviceFaces_.placementSphere(step, &centre, &radius))
        return centre;
    return Triple(0, 0, ObstacleParkedHeight);
}

double Obstacle::ActivityFlagFace::radius()
{
    FidInnerScope inside(o_);
    return o_->warehouse_.activityFlag.startTime != 0 ? o_->warehouse_.activityFlag.radius : 0.0;
}

double Obstacle::ActivityFlagFace::lifespan()
{
    FidInnerScope inside(o_);
    return o_->warehouse_.activityFlag.startTime != 0 ? o_->warehouse_.activityFlag.lifespan : 0.0;
}

double Obstacle::ActivityFlagFace::startTime()
{
    FidInnerScope inside(o_);
    return static_cast<double>(o_->warehouse_.activityFlag.startTime);
}

void Obstacle::ActivityFlagFace::setParticipantCount(u32 count)
{
    FidInnerScope inside(o_);
    if (!o_->isSob())
        return;
    WChar text[16];
    char narrow[16];
    const int n = std::snprintf(narrow, sizeof narrow, "%u", count);
    for (int i = 0; i <= n; ++i)
        text[i] = static_cast<WChar>(narrow[i]);
    o_->warehouse_.textSlot[6].text = StringIdToStringIdLeaky(GetStringId(text));
    o_->warehouse_.postTextSlot(&o_->tableUser_, 6, 1);
}

PixObstaclette* Obstacle::ObstacletteManager::addFurtherPresence(PixSubthobUser* owner)
{
    FidInnerScope inside(o_);
    const u32 slot = o_->allocateFurtherPresence(owner);
    return slot < ObstacleMaxInstances ? o_->tramps_[slot] : nullptr;
}

u32 Obstacle::ObstacletteManager::obstacletteCount()
{
    FidInnerScope inside(o_);
    return std::max(o_->presenceCount_, o_->group_.instanceCount());
}
