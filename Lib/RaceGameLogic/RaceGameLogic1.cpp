/*
 * Runs the game of a race kit: recording a course, announcing, timing and ending races, keeping
 * results and ratings, and showing all this to the pilot. The same class runs as the source of
 * truth and on clients. A command goes from menu or prompt through request() to onLogicDeve on the
 * source of truth, which checks it and broadcasts; onLogicDanim then applies the broadcast. State
 * is held in pairs, a working value and a registered block (the Reg names), which publish
 * functions and update callbacks copy one way or the other. onStep drives the race states through
 * stateStep and refreshes the displays.
 */
#include "RaceGameLogic/RaceGameLogic1.h"

#include "AdaPages/GuiWindowTwoChoiceDialog.h"
#include "AppApi/PixGuiManMessageManager.h"
#include "AvManClient/PoxAvManClientFactory.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GameKit/GameKitStrayVehicles.h"
#include "GameKit/GameKitZoneAdvisor.h"
#include "GameKit/PixGameLogicUnit.h"
#include "GameKit/PixGamePiece.h"
#include "GameKit/GameKitSignCells.h"
#include "GameKitApi/GameKitEventResults.h"
#include "GameKitApi/PixGameKitControlPanel.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "GameKitApi/PixGamePieceIndicators.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermChecker.h"
#include "RaceGameLogic/RaceCommands.h"
#include "RaceGameLogic/RaceCourse.h"
#include "RaceGameLogic/RaceDisplays.h"
#include "RaceGameLogic/RaceKitBlocks.h"
#include "RaceGameLogic/RaceKitPayloads.h"
#include "RaceGameLogic/RaceRules.h"
#include "RaceGameLogic/RaceVehicleClassHelper.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"GameKit");

namespace {

constexpr u64 LaunchAhead = 600;       // racers are launched 20 s before the start
constexpr u64 TeleportEndAhead = 150;  // their teleport ends 5 s before it
// The teleport begins 12 s before the start and so fills the 7 s between the two marks; the
// parking brake is held from here to the start itself.
constexpr u64 TeleportStartAhead = 360;
constexpr u64 FinishingGrace = 1800;  // the race is over 60 s after the first finisher
constexpr u64 ResultsShown = 450;     // and ends 15 s later
// A closed track opens by itself 60 s after an operator was last seen in a racer slot.
constexpr u64 ArcadeAfterOperator = 1800;
// Someone who joins from the open track gets a race that starts 60 s later.
constexpr u64 ArcadeJoinAhead = 1800;

// Gives the %llu conversions in the log calls exactly the type they expect, whatever type u64 is.
unsigned long long Ull(u64 v)
{
    return v;
}

// The facts a race leaves in the data warehouse.
enum RaceFactCode : u32
{
    RaceFactJoin = 229,
    RaceFactLeave = 230,
    RaceFactStart = 231,
    RaceFactComplete = 232,
    RaceFactAbort = 233,
};

// The table is a local static, so the first call registers all five facts at once, whichever code
// is asked for. setEnvironment uses this with code 0, which matches no entry and answers null.
const RegisteredFactData* RaceFactType(u32 code)
{
    static RegisteredFactData* const types[] = {
        RegisterFactType(RaceFactJoin, u"RaceKit:RaceJoin", u"GameKitDoid=30100003&VehicleDoid=301000004",
                         DataWarehouseFactOriginClient),
        RegisterFactType(RaceFactLeave, u"RaceKit:RaceLeave", u"GameKitDoid=30100003", DataWarehouseFactOriginClient),
        RegisterFactType(RaceFactStart, u"RaceKit:RaceStart", u"GameKitDoid=30100003&NumRacers=8&NumLaps=3",
                         DataWarehouseFactOriginClient),
        RegisterFactType(RaceFactComplete, u"RaceKit:RaceComplete", u"GameKitDoid=30100003",
                         DataWarehouseFactOriginClient),
        RegisterFactType(RaceFactAbort, u"RaceKit:RaceAbort", u"GameKitDoid=30100003", DataWarehouseFactOriginClient),
    };
    // A registration that gave no handle is passed over, and the code then answers null like an
    // unknown one.
    for (RegisteredFactData* t : types) {
        if (t != nullptr && t->factCode == code)
            return t;
    }
    return nullptr;
}

struct FactValue
{
    const char16_t* key;
    u64 value;
};

std::u16string Wide(const char* text)
{
    // One char becomes one UTF-16 unit, so this suits ASCII text; the pointer must not be null.
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Everything known about one racer. The framework is given the addresses of reg and gateReg, while
// the logic computes on work and targetGate, so slots must not move in memory; a fixed array holds
// them. A doid of 0 in work marks a free slot. The place and distance values are refreshed by
// computeStanding and are not published.
struct RacerSlot
{
    RaceKitPlayer reg, work;
    RaceKitTargetGate gateReg;
    u32 targetGate = RaceKitNone;
    bool playerRegistered = false, gateRegistered = false;
    u32 place = 0, ranked = 0;
    double toGate = 0, toEndOfLap = 0, toFinish = 0;
    // Kept for RaceOutOfVehicleCheck, which uses it to time how long the racer has been out; 0
    // starts that afresh.
    u64 outSince = 0;
    u32 lastLap = 0, bestLap = 0;
    // Set when the racer was seen without a qualifying vehicle. lapPassage then treats the passage
    // as not qualified without asking again.
    bool vehicleFault = false;
};

// A race entry the unit added to the This Place menu: what choosing it does.
enum class RaceEntry
{
    Record,
    Erase,
    Setup,
    Start,
    Stop,
    Ratings,
    ArcadeStart,
    ArcadeStop,
    Results,
    Join,
    Leave,
};

// One heads-up window: its updated cells with the texts last written.
class RaceHud
{
public:
    PixGameKitHudWindow* window = nullptr;

    // A cell the window shows with that text.
    void cell(int element, const char16_t* text = u"")
    {
        // The order of cell() calls gives each cell the number that write() takes. For Race Info
        // that makes 0 the place, 1 the "of" text, 2 the lap and 3 the time, so makeHud and the
        // writers must change together.
        elements_.push_back(element);
        texts_.emplace_back(text);
    }
    // Sends a text to the window only when it differs from the last one, so callers may write
    // every cell on every step. Cell numbers not made yet are ignored, and since a closed record
    // has no cells, a null window is not reached either.
    void write(size_t cell, const std::u16string& text)
    {
        if (cell < texts_.size() && texts_[cell] != text) {
            texts_[cell] = text;
            window->setElementText(elements_[cell], text.c_str());
        }
    }
    void show(bool on)
    {
        // shownOnce_ lets the first call through even when it asks for a hidden window. Without
        // it, show(false) on a new window would match the initial visible_ and leave the window as
        // it was created.
        if (window != nullptr && (on != visible_ || !shownOnce_)) {
            shownOnce_ = true;
            visible_ = on;
            window->setVisible(on);
        }
    }
    // Releases the window and resets the whole record, so stepHuds finds a null window later and
    // builds a new one with fresh cells.
    void close()
    {
        if (window != nullptr)
            window->release();
        *this = RaceHud();
    }

private:
    std::vector<int> elements_;
    std::vector<std::u16string> texts_;
    bool visible_ = false, shownOnce_ = false;
};

enum RaceHudKind
{
    HudRaceInfo = 0,
    HudLeaders = 1,
    HudCourseStatus = 2,
    HudKinds = 3,
};

// Ties an entry of a menu to its command. Ids are looked up together with their menu, since
// entries are spread over the main menu and its submenus.
struct RaceMenuEntry
{
    PixGuiMenu* menu;
    u32 id;
    RaceEntry entry;
};

// The object registers itself as listener for menus, message bar, ratings requests, the erase
// dialog and the zone's permission questions. Whatever it signs up for must be withdrawn in the
// destructor.
class RaceGameLogic1 final : public PixGameLogicUnit,
                             public PixThisPlaceUser,
                             public PixGuiMenuUser,
                             public PiGuiWindowTwoChoiceDialogUser,
                             public PixAvManClientXmlUser,
                             public PixGuiManMessageUser,
                             public PixPermChecker
{
public:
    RaceGameLogic1() = default;
    ~RaceGameLogic1()
    {
        zoneAdvisor_.leave(kit_, this);
        // Nothing the displays handed out may call back into a logic that is gone.
        if (auto* panel = env_ != nullptr ? static_cast<PixGameKitControlPanel*>(
                                                env_->variable(StringId(GameKitControlPanelEnvName)))
                                          : nullptr)
            destroyHuds(panel);
        // destroyHuds has already done this and the dialogs and messages below when the panel was
        // found, leaving nulls and zeros behind. These steps cover the case where there is no
        // environment or no panel.
        for (RaceHud& h : huds_)
            h.close();
        if (eraseDialog_ != nullptr)
            eraseDialog_->deleteMe();
        if (pickUpDialog_ != nullptr)
            pickUpDialog_->deleteMe();
        if (PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr)
            for (u64 id : {hint_, racePrompt_})
                if (id != 0)
                    bar->cancelMessage(id);
        // This object is the listener of both requests, so an answer arriving later must not find
        // it.
        for (PixRequest* r : {avatarReport_, clubReport_})
            if (r != nullptr)
                r->cancelRequest();
        if (thisPlace_ != nullptr)
            thisPlace_->removeThisPlaceUser(this);
    }

    void setGameKitFramework(PixGameKitFramework* kit) override
    {
        kit_ = kit;
        ZLOG(sLog, 4, u"New Race GLU - sizeof(racers_) = %d\n", 17760);
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        RaceFactType(0);  // registers the fact types
        RegisterRaceTexts();
        classes_.start(environment);
    }
    // These calls hand out the registered blocks, not the working values. An arriving state takes
    // effect when an update callback copies it into the working value, and a local change goes out
    // when a publish function copies it back.
    const WChar* configFormat() override { return RaceKitConfigFormat; }
    void* configData() override { return &configReg_; }
    const WChar* runtimeFormat() override { return RaceKitRuntimeFormat; }
    void* runtimeData() override { return &runtimeReg_; }
    const WChar* historyFormat(u32 index) override { return RaceKitHistoryFormat(index); }
    // The numbering of the histories: 0 the last race's results, 1 the fastest laps, 2 the fastest
    // races. publishHistory and onHistoryStateUpdated rely on the same order.
    void* historyData(u32 index) override
    {
        switch (index) {
        case 0: return &resultsReg_;
        case 1: return &lapsReg_;
        case 2: return &racesReg_;
        default: return nullptr;
        }
    }

    // Id 0 is the kit's own config; the other ids handled are pieces, whose config is the link to
    // the next gate. A piece that is not ready yet just keeps its link, because validate() passes
    // over such pieces and onPieceReady runs it again.
    void onComponentConfigStateUpdated(u8 id) override
    {
        if (id == 0) {
            configUpdated();
        } else if (RacePieceIdInRange(id)) {
            RacePiece(pieces_, id).nextGate = static_cast<u8>(pieceReg_[id - RaceKitFirstPiece].nextGate);
            if (ready_[id - RaceKitFirstPiece])
                validate();
        }
    }
    void onComponentRuntimeStateUpdated(u8 id) override;
    void onHistoryStateUpdated(u32 index) override
    {
        if (index == 0)
            results_ = resultsReg_;
        else if (index == 1)
            laps_ = lapsReg_;
        else if (index == 2)
            races_ = racesReg_;
    }
    // Each racer slot owns two participant ids, told apart by parity: the even one carries the
    // player block, the odd one the target gate. Slots from RaceKitBlockSlots up have no blocks
    // and are turned away.
    void onParticipantDiscovered(u8 id) override
    {
        const int s = RaceSlotOfId(id);
        if (s < 0 || static_cast<u32>(s) >= RaceKitBlockSlots)
            return;
        if (id % 2 == 0)
            registerPlayer(static_cast<u32>(s));
        else
            registerGate(static_cast<u32>(s));
    }
    // Only the even id frees the slot. freeSlot withdraws both blocks, so nothing is left to do
    // for the odd one.
    void onParticipantForgotten(u8 id) override
    {
        const int s = RaceSlotOfId(id);
        if (s >= 0 && static_cast<u32>(s) < RaceKitBlockSlots && id % 2 == 0)
            freeSlot(static_cast<u32>(s));
    }
    // Starts the piece with no link and not ready, then registers its block. Until onPieceReady
    // comes, validate() leaves the piece out of the course.
    void onPieceCreated(u8 id) override
    {
        if (!RacePieceIdInRange(id))
            return;
        RacePiece(pieces_, id) = RaceGatePiece();
        ready_[id - RaceKitFirstPiece] = false;
        pieceReg_[id - RaceKitFirstPiece] = RaceKitPieceBlock();
        kit_->setGluConfigDesc(id, RaceKitPieceFormat, &pieceReg_[id - RaceKitFirstPiece]);
    }
    void onPieceReady(u8 id) override
    {
        if (!RacePieceIdInRange(id))
            return;
        ready_[id - RaceKitFirstPiece] = true;
        validate();
        warnOfPolesOutside(id);
    }
    void onPieceDestroyed(u8 id) override;
    u8 participantOfObject(u64 doid, u64 step) override;
    void onDetectorTriggered(u64 step, u8 piece, u32 detector, u8 by) override;
    // Gives the avatar a slot, or finds the one it has, and publishes both of its blocks. The
    // answer is the slot's player id, or RaceKitNone when no slot can be had.
    u8 notifyParticipantEnteredZone(u64 doid, u32) override
    {
        const int s = takeSlot(doid);
        if (s < 0)
            return RaceKitNone;
        publishPlayer(static_cast<u32>(s));
        publishGate(static_cast<u32>(s));
        return RacePlayerId(static_cast<u32>(s));
    }
    void notifyParticipantExitedZone(u64 doid) override
    {
        const int s = slotOf(doid);
        if (s < 0) {
            ZLOG(sLog, 3, u"RaceKit: notified about unknown participant %llu leaving zone\n", Ull(doid));
            return;
        }
        // The racer leaves the positions first, while the slot still has its registered blocks to
        // publish through; freeSlot then wipes the record.
        takeOutOfRace(static_cast<u32>(s));
        freeSlot(static_cast<u32>(s));
    }
    void deleteMe() override { delete this; }
    void* getInterface(const StringId&) override { return nullptr; }
    void onLogicDeve(u64 requester, u8 code, u32 size, const u8* bytes) override;
    void onLogicDanim(u8 code, u32 size, const u8* bytes) override;
    void onStep(u64 step) override;
    // The zone's permission questions ("av" is the asking avatar).
    ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                          const PermissionBinding* bindings) override;
    u64 doidOfParticipant(u8 id) override
    {
        const int s = RaceSlotOfId(id);
        return s >= 0 && static_cast<u32>(s) < RaceKitSlots ? racers_[s].work.doid : 0;
    }
    // Answers true for a piece that needs confirmation as well: the pick-up at hand is blocked,
    // and after an OK onPickUpChoice asks for it anew through requestPickUp.
    bool blocksPickUp(u8 id) override
    {
        const bool onCourse = RaceGateOnCourse(pieces_, course_.start, course_.finish, id);
        const RacePickUp answer = RacePickUpAnswer(runtime_.courseMode, onCourse, pickUpDialog_ != nullptr);
        switch (answer) {
        case RacePickUp::RefusedInRace: kit_->showPilotMessage(Wide(RacePickUpInRaceMessage).c_str()); break;
        case RacePickUp::AlreadyAsking:
            ZLOG(sLog, 3, u"User requested Pickup piece when confirmation dialog already open.\n");
            break;
        case RacePickUp::AskConfirmation: confirmPickUp(id); break;
        case RacePickUp::Allowed: break;
        }
        return answer != RacePickUp::Allowed;
    }
    bool blocksDrop(u8) override { return false; }
    void onEventGroupIds(const GameKitEventAnswer*) override {}
    StringId formatScore(const GameKitResultRecord* result) override
    {
        if (result == nullptr)
            return StringId();
        // A negative time is raised to 0, which RaceTimeText shows as "---".
        return StringId(RaceTimeText(static_cast<u32>(std::max<s32>(result->bestTime, 0))).c_str());
    }
    StringId scoreTitle() override { return StringId(u"Best Time"); }
    StringId detailText(const GameKitResultRecord* result) override
    {
        return result != nullptr ? result->text2 : StringId();
    }
    StringId detailTitle() override { return StringId(u"Vehicle"); }
    StringId summaryText() override
    {
        char text[64];
        std::snprintf(text, sizeof text, "Course length: %u meters", config_.courseLength);
        return StringId(Wide(text).c_str());
    }
    StringId sportTitle() override { return StringId(u"Races"); }
    // A faster time first; any record before an empty one.
    int compareScores(const GameKitResultRecord* a, const GameKitResultRecord* b) override
    {
        if (b == nullptr || b->doid == 0)
            return 1;
        if (a == nullptr)
            return -1;
        // A positive answer ranks a ahead: a time of 900 steps against 1000 gives 1.
        if (a->bestTime < b->bestTime)
            return 1;
        return a->bestTime == b->bestTime ? 0 : -1;
    }
    StringId showTagsLabel() override { return StringId(u"Show Tags"); }
    StringId hideTagsLabel() override { return StringId(u"Hide Tags"); }
    bool writeLayoutXml(PoXmlElement* element) override;
    bool readLayoutXml(PoXmlElement* element, const GameKitComponentRemap* remap) override;

    // The race entries of the This Place menu of the kit's zone.
    void addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool isPrimary) override;
    PixGuiMenuUser* thisPlaceMenuUser() override { return this; }
    bool claimsThisPlace(bool* exclusive) override
    {
        if (exclusive != nullptr)
            *exclusive = false;
        return false;
    }
    void activateChoice(PixGuiMenu* menu, u32 entryId) override;
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    // Forgets the entries of a menu that is going away, since refreshMenuStates writes through the
    // menu pointers they hold.
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        menuEntries_.erase(std::remove_if(menuEntries_.begin(), menuEntries_.end(),
                                          [&](const RaceMenuEntry& e) { return e.menu == menu; }),
                           menuEntries_.end());
    }
    void onMenuClosed(PixGuiMenu*) override {}
    // The erase confirmation's answer: OK erases.
    void onGuiWindowTwoChoiceDialogChoice(int choice) override;
    // The ratings service's answers to the league reports.
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;
    // The answers to the prompts on the message bar.
    void onMessageShown(u64) override {}
    void onMessageResponse(u64 id, int button) override;
    void onMessageTimedOut(u64 id) override;

private:
    // True on the source of truth, false on a client. Much of the code below runs on both and
    // branches on this.
    bool sob() { return kit_->diraType() == 1; }
    // The doid 0 stands for nobody and is refused before the kit is asked.
    bool isOperator(u64 doid) { return doid != 0 && kit_->playerCanManipulate(doid); }
    const char16_t* copyName() { return sob() ? u"SOB" : u"CLOB"; }

    // Blocks.
    void publishConfig()
    {
        configReg_ = config_;
        kit_->scheduleGluConfigRedigest(0);
    }
    // Just the source of truth copies its working value into the block. On a client the block
    // keeps the state last received, and updateCourseStatus compares it with the working state to
    // tell when the client has run ahead.
    void publishRuntime()
    {
        if (sob())
            runtimeReg_ = runtime_;
        kit_->scheduleGluRuntimeRedigest(0);
    }
    void publishPiece(u8 id)
    {
        pieceReg_[id - RaceKitFirstPiece].nextGate = RacePiece(pieces_, id).nextGate;
        kit_->scheduleGluConfigRedigest(id);
    }
    // May be called for a slot without a registered block; the values are then kept and no
    // redigest is asked for.
    void publishPlayer(u32 s)
    {
        if (sob())
            racers_[s].reg = racers_[s].work;
        if (racers_[s].playerRegistered)
            kit_->scheduleGluRuntimeRedigest(RacePlayerId(s));
    }
    // On a client the registered target stays as received. The lights and the guide arrow read it
    // there, so they show the confirmed gate and not the client's own forecast.
    void publishGate(u32 s)
    {
        if (sob())
            racers_[s].gateReg.targetGate = racers_[s].targetGate;
        if (racers_[s].gateRegistered)
            kit_->scheduleGluRuntimeRedigest(RaceTargetGateId(s));
    }
    void publishHistory(u32 index)
    {
        // The working lists of a client may differ, for instance after a lap it timed itself, but
        // they are not sent from there.
        if (!sob())
            return;
        if (index == 0)
            resultsReg_ = results_;
        else if (index == 1)
            lapsReg_ = laps_;
        else
            racesReg_ = races_;
        kit_->scheduleGluHistoryRedigest(static_cast<u8>(GameKitFirstHistoryBlockId + index));
    }
    // Does nothing on a client, so code that runs on every copy, such as lapPassage, can call it
    // without asking which copy it is on.
    void broadcast(u8 code, const std::vector<u8>& payload = {})
    {
        if (sob())
            kit_->sendLogicDanim(code, static_cast<u32>(payload.size()), payload.empty() ? nullptr : payload.data());
    }
    // Both takeSlot and onParticipantDiscovered lead here for the same slot, in either order. The
    // flag makes the second call do nothing.
    void registerPlayer(u32 s)
    {
        if (racers_[s].playerRegistered)
            return;
        racers_[s].playerRegistered = true;
        kit_->setGluRuntimeDesc(RacePlayerId(s), RaceKitPlayerFormat, &racers_[s].reg);
    }
    void registerGate(u32 s)
    {
        if (racers_[s].gateRegistered)
            return;
        racers_[s].gateRegistered = true;
        kit_->setGluRuntimeDesc(RaceTargetGateId(s), RaceKitTargetGateFormat, &racers_[s].gateReg);
    }
    void configUpdated();

    // Racer slots.
    int slotOf(u64 doid)
    {
        // Free slots carry the doid 0, so looking for 0 would find the first free slot and take
        // nobody for a racer.
        if (doid == 0)
            return -1;
        for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
            if (racers_[s].work.doid == doid)
                return static_cast<int>(s);
        }
        return -1;
    }
    int takeSlot(u64 doid);
    void freeSlot(u32 s);
    // Puts a racer back before the first gate. The time t becomes the lap start: 0 means no lap is
    // running, while announce() passes the start of the race. Publishing is left to the caller,
    // and the last and best lap are kept.
    void resetRacer(u32 s, u64 t)
    {
        RacerSlot& r = racers_[s];
        r.work.lapStartStep = t;
        r.work.lapNum = 0;
        r.work.totalRaceSteps = 0;
        r.targetGate = course_.start;
        r.vehicleFault = false;
    }
    // Covers the slots without blocks too, and publishes nothing.
    void resetAllRacers()
    {
        for (u32 s = 0; s < RaceKitSlots; ++s) {
            racers_[s].outSince = 0;
            resetRacer(s, 0);
        }
    }
    int positionOf(u32 s)
    {
        for (u32 i = 0; i < RaceKitPositions; ++i) {
            if (runtime_.pos[i] == RacePlayerId(s))
                return static_cast<int>(i);
        }
        return -1;
    }
    // The slots in use that hold a pole position, in position order.
    std::vector<u32> slotsInRace()
    {
        std::vector<u32> slots;
        for (u32 i = 0; i < RaceKitPositions; ++i) {
            // A position may name a slot whose racer is gone; it is skipped, so the list can be
            // shorter than the number of ids in the positions.
            const int s = RaceSlotOfId(runtime_.pos[i]);
            if (s >= 0 && racers_[s].work.doid != 0)
                slots.push_back(static_cast<u32>(s));
        }
        return slots;
    }
    void takeOutOfRace(u32 s);
    void addToRace(u32 s);
    void sortPositions();

    // Course.
    void validate();
    void eraseCourse(bool messages);
    void setFullCourse(u64 requester, const RaceCourseList& list);
    // Clears the last results and the fastest races, and with all set the fastest laps too. The
    // lists must be emptied before publishHistory, which copies them into the blocks. The results
    // of the zone event go with them, on the source of truth.
    void clearHistories(bool all)
    {
        results_ = RaceKitResults();
        boardResults_.clear();
        races_ = RaceKitTopTenList();
        if (all)
            laps_ = RaceKitTopTenList();
        if (sob()) {
            publishHistory(0);
            publishHistory(2);
            if (all)
                publishHistory(1);
            kit_->clearEventResults();
        }
    }

    // Race.
    void setState(u32 state)
    {
        // Changes state and restarts the message time. That brings the Course Status window back
        // to full view and makes a queued notice wait its duration from here.
        runtime_.courseMode = state;
        messageTime_ = now_;
        publishRuntime();
        kit_->reportPieceValue(RaceKitNone);
    }
    u32 laps() { return RaceLapsInForce(config_); }
    void stateStep();
    void announce(u64 requester, u64 start, bool racerStarted);
    u32 launchRacers();
    void cancelRace();
    void endRace();
    void raceOver();
    void storeResults();
    void computeStanding();
    void startArcade();
    void stopArcade();
    void recordingPassage(u32 s, u8 gate);
    void racingPassage(u32 s, u8 gate);
    void lapPassage(u32 s, bool finish);
    void vehicleCheck();
    void tellPositionsChanged(const RacePositionsChange& change);
    int followedSlot();
    void noticeRecord(const RaceRecordNotice& notice);
    void queueNotice(const RaceNotice& notice)
    {
        // A ring of four notices, read by takeNotice at its own index. When four are waiting, the
        // next one replaces the oldest.
        notices_[noticeWrite_] = notice;
        noticeWrite_ = (noticeWrite_ + 1) % 4;
    }
    PixGameKitVehicleControls* vehicleOf(u64 avatar) { return kit_->seatVehicleControls(avatar, now_); }
    bool qualifies(u64 avatar) { return classes_.qualifies(vehicleOf(avatar), avatar, now_, config_); }

    void sendFact(u32 code, u64 actor, std::initializer_list<FactValue> values);
    u64 seatVehicleDoid(u64 avatar);

    // Commands on a client.
    RaceCommandState commandState(u64 avatar);
    // The check's refusal for the pilot, with the error sound; answers whether the check passed.
    bool checked(const RaceCommandCheck& check);
    void errorMessage(const std::string& text);
    void errorMessage(const std::u16string& text);
    void refreshMenuStates();
    void request(u8 code, const std::vector<u8>& payload = {})
    {
        kit_->sendLogicDeve(code, static_cast<u32>(payload.size()), payload.empty() ? nullptr : payload.data());
    }
    void joinChoice();
    void openWindow(const WChar* mapping, const WChar* failure);
    void repossessStrays();
    void confirmErase();
    bool polePositionsInsideZone(u8 start);
    void warnOfPolesOutside(u8 piece);
    void confirmPickUp(u8 piece);
    void onPickUpChoice(int choice);

    // Prompts.
    static constexpr u32 MessageBarPlain = 2, MessageBarQuestion = 3;
    bool newcomer(u64 pilot);
    bool joinEntry(const RaceCommandState& c);
    u64 postPrompt(const StringId& text, bool answers);
    void vehiclePrompt();
    void stepPrompts();

    // League reports.
    void refreshRatings();
    void reportRaceToLeague();
    PixRequest* startReport(PixRequest* pending, const char16_t* stale, const char16_t* command,
                            const std::function<void(PoxHttpQuery*)>& keys);
    void handleUpdateRatingsResult(const PoXmlElement* root);

    // Displays on a client.
    // A race sound by its short name, on a racer's client.
    void playSound(const char* name, double volume = 1.0);
    void stepLights();
    void stepSign();
    void stepHuds();
    void makeHud(RaceHudKind kind);
    void destroyHuds(PixGameKitControlPanel* panel);
    void updateLeaders();
    void aimArrow(PixGameKitControlPanel* panel, int followed, bool inRace, bool finished);
    void updateCourseStatus(int followed, bool inRace);
    void takeNotice();
    void clearDisplay()
    {
        for (std::u16string& t : display_)
            t.clear();
    }

    PixGameKitFramework* kit_ = nullptr;
    PixEnvironment* env_ = nullptr;
    RaceVehicleClassHelper classes_;
    RaceKitConfig config_, configReg_;
    // False until the first config block arrives. Until then a difference from the defaults is no
    // change made by anyone, so it causes no sound and no clearing of histories, and the track
    // does not open by itself.
    bool configReceived_ = false;
    RaceKitRuntime runtime_, runtimeReg_;
    RaceKitResults results_, resultsReg_;
    // The results of the last race kept for the leader board: doid and race time in place order.
    std::vector<RaceKitTimeEntry> boardResults_;
    RaceKitTopTenList laps_, lapsReg_, races_, racesReg_;
    RaceKitPieceBlock pieceReg_[RaceKitSlots];
    // Whether onPieceReady has come for the piece; validate() reads the position and role names of
    // ready pieces only.
    bool ready_[RaceKitSlots] = {};
    RacePieceTable pieces_;
    RaceCourseCheck course_;
    RacerSlot racers_[RaceKitSlots];
    // The step the logic works at. onStep sets it, and a gate detector may move it forward between
    // steps.
    u64 now_ = 0;
    u64 scheduledStart_ = 0;
    // Who asked for the race, from the announcement. With racerStarted_ set this racer may stop
    // the race as an operator can.
    u64 raceRequester_ = 0;
    // True when the race came from a join on the open track. endRace then opens the track again
    // instead of closing it.
    bool racerStarted_ = false;
    // Set on the source of truth when a recording is accepted, and read when its broadcast comes
    // back.
    u64 recordingOperator_ = 0;
    u64 lastOperatorStep_ = 0;
    bool arcadeAsked_ = false;
    // Sorting waits for the next step, because configUpdated notices the new sort order before
    // config_ holds it.
    bool sortDue_ = false;
    // The pilot's own best lap times on this course, emptied when a recording begins or the course
    // is erased.
    u32 personalBests_[5] = {};
    RaceNotice notices_[4];
    u32 noticeWrite_ = 0;
    // Set once someone has finished in this race, and cleared at launch. Without it RaceOver
    // passes with no results stored.
    bool hadRacers_ = false;
    std::vector<RaceStandingEntry> standing_;
    // Doids in order of finishing, 0 for an unused place. The league report builds its list from
    // this.
    u64 finishers_[RaceKitPositions] = {};
    // The race type has to be worked out again. It starts true and waits until the vehicle classes
    // are loaded.
    bool typeDue_ = true;
    RaceType type_;
    PixThisPlaceManager* thisPlace_ = nullptr;
    GameKitZoneAdvisor zoneAdvisor_;   // this logic's permission opinion, registered with the zone
    bool menuDue_ = false;             // the menu entries are to be updated
    u32 confirmedGate_ = RaceKitNone;  // the gate last passed right by the racer this client watches
    std::vector<RaceMenuEntry> menuEntries_;
    PoGuiWindowTwoChoiceDialog* eraseDialog_ = nullptr;
    // The confirmation of picking up a course piece, answered apart from the erase confirmation.
    struct PickUpAnswer final : PiGuiWindowTwoChoiceDialogUser
    {
        RaceGameLogic1* logic = nullptr;
        void onGuiWindowTwoChoiceDialogChoice(int choice) override { logic->onPickUpChoice(choice); }
    };
    PickUpAnswer pickUpAnswer_;
    PoGuiWindowTwoChoiceDialog* pickUpDialog_ = nullptr;
    u8 pickUpPiece_ = RaceKitNone;
    std::vector<u8> gates_;  // the race and finish gates
    RaceHud huds_[HudKinds];
    bool hudsMade_ = false;  // since they were last destroyed
    bool arrowHeld_ = false;
    std::u16string display_[3];  // the display texts of the Course Status window
    u64 messageTime_ = 0;
    u32 noticeRead_ = 0;
    // Also keeps the countdown sound to once a second, since the sound goes with a change of this
    // value.
    u32 countdown_ = 0;      // the last second to the start shown
    u32 statusAlpha_ = 256;  // as last set; 256: not yet
    // Goes off at the pilot's first menu choice or when the hint's time is up, and is not turned
    // on again.
    bool hintOn_ = true;
    u64 hint_ = 0, racePrompt_ = 0;  // on the message bar
    bool hintShown_ = false, racePromptShown_ = false;
    PixRequest* avatarReport_ = nullptr;
    PixRequest* clubReport_ = nullptr;
    // Copied from the type at launch, so a change of the allowed vehicles during the race does not
    // change the league it counts for.
    RaceText raceLeague_, raceClubLeague_;  // of the race launched last
    u64 launched_[RaceKitPositions] = {};   // the racers launched, in launch order
    // The id the ratings service gave with its last answer, stored with the next results.
    u64 raceId_ = 0;
    u64 hintStart_ = 0;
};

void RaceGameLogic1::sendFact(u32 code, u64 actor, std::initializer_list<FactValue> values)
{
    // Just the source of truth reports, so that a race seen by several copies leaves one fact.
    // Elsewhere, or without a sender, the call does nothing.
    PixDataWarehouseFactSender* sender = sob() && env_ != nullptr ? GetDataWarehouseFactSender(env_) : nullptr;
    if (sender == nullptr)
        return;
    PoxHttpQuery query;
    query.setCaseSensitive(true);
    for (const FactValue& v : values)
        query.setNumericValue(v.key, v.value, true);
    Triple at;
    kit_->kitPosition(&at);
    const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
    sender->sendRegisteredFact(RaceFactType(code), actor, position, PlatformDefaultTimeClock()->time(), &query);
}

// --- Prompts on the message bar -------------------------------------------------------------

bool RaceGameLogic1::newcomer(u64 pilot)
{
    const int s = slotOf(pilot);
    // A rating of 0 means unknown. Someone without a slot is no newcomer, and neither is an
    // operator.
    return s >= 0 && !isOperator(pilot) && racers_[s].work.rating == 0;
}

bool RaceGameLogic1::joinEntry(const RaceCommandState& c)
{
    // Whether joining makes sense for the pilot now: on a valid course, not while recording, and
    // not from launch to the end of the race. On the open track even the holder of a position may
    // choose it, since there a join starts a race.
    const u32 state = c.raceState;
    return c.courseFlags == RaceCourseValid && state != RaceRecording && (state < RaceLaunched || state > RaceOver) &&
           (state == RaceOpen || !c.holdsPosition);
}

// Posts a plain message, or with answers set a question with the buttons Race and Watch. A new
// question replaces the one still open, so a single id is enough to remember. Answers 0 when there
// is no bar or no text.
u64 RaceGameLogic1::postPrompt(const StringId& text, bool answers)
{
    PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr;
    if (bar == nullptr || text.isNull())
        return 0;
    if (!answers)
        return bar->showMessage(MessageBarPlain, text.chars());
    PoxHttpQuery none;
    const StringId race =
        StringIdDataDrivenSprintf(RegisterDataDrivenSprintfHandle(u"RaceKit System Message Response: Race", u""), none);
    const StringId watch = StringIdDataDrivenSprintf(
        RegisterDataDrivenSprintfHandle(u"RaceKit System Message Response: Watch", u""), none);
    const WChar* const buttons[] = {race.chars(), watch.chars()};
    if (racePrompt_ != 0)
        bar->cancelMessage(racePrompt_);
    racePrompt_ = bar->showMessage(MessageBarQuestion, text.chars(), buttons, 2, 0.0, this);
    return racePrompt_;
}

void RaceGameLogic1::vehiclePrompt()
{
    PoxHttpQuery args;
    args.setCaseSensitive(true);
    args.setValue(u"vehicleType", RaceVehicleText(type_).c_str(), true);
    postPrompt(StringIdDataDrivenSprintf(RegisterDataDrivenSprintfHandle(
                                             u"RaceKit System Message: You must be driving a $vehicleType to race. "
                                             u"Please get in a $vehicleType and then press Race.",
                                             u"vehicleType=%s"),
                                         args),
               true);
}

void RaceGameLogic1::stepPrompts()
{
    PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr;
    const u64 pilot = kit_->pilotDoid();
    if (bar == nullptr || !kit_->pilotInZone() || pilot == 0)
        return;
    // Once the race has moved past the states in which one can join, the prompt may be shown again
    // for the next race. Leaving the place has the same effect below.
    const u32 state = runtime_.courseMode;
    if (state != RaceClosed && state != RaceOpen && state != RaceAnnounced)
        racePromptShown_ = false;
    const bool inPlace = thisPlace_ != nullptr && thisPlace_->zoneOfPilot() == kit_->activityZone();
    if (!inPlace)
        racePromptShown_ = false;
    const bool canJoin = inPlace && joinEntry(commandState(pilot));
    // The question is withdrawn as soon as its Race button would no longer lead to a join.
    if (racePrompt_ != 0 && !canJoin) {
        bar->cancelMessage(racePrompt_);
        racePrompt_ = 0;
    }
    if (!newcomer(pilot)) {
        // Having a slot and still being no newcomer means an operator or a rated racer, who needs
        // no hint. Without a slot the flag goes back to false, so the hint can come after
        // entering.
        hintShown_ = slotOf(pilot) >= 0;
        return;
    }
    // The hint comes before the race prompt: while its id is set, the test below holds the
    // question back, so a newcomer sees one of them at a time.
    if (!hintShown_ && hint_ == 0 && inPlace) {
        PoxHttpQuery none;
        const StringId text = StringIdDataDrivenSprintf(
            RegisterDataDrivenSprintfHandle(u"RaceKit System Message: See This Place menu for special race commands",
                                            u""),
            none);
        const WChar* const ok[] = {GuiConstantsCommonWordOk.text()};
        hint_ = bar->showMessage(MessageBarQuestion, text.chars(), ok, 1, 0.0, this);
        thisPlace_->setThisPlaceFlashing(this, true);
    }
    if (hint_ != 0 || racePromptShown_ || !canJoin)
        return;
    // Set before the state is looked at, so on the open track the prompt counts as dealt with
    // though nothing is posted.
    racePromptShown_ = true;
    if (state == RaceOpen)
        return;
    PoxHttpQuery args;
    args.setCaseSensitive(true);
    // A race limited to a vehicle type names it in the question; one open to all vehicles has its
    // own text with no argument.
    if (type_.name) {
        args.setValue(u"raceType", RaceTypeText(type_).c_str(), true);
        postPrompt(StringIdDataDrivenSprintf(RegisterRaceTexts(), args), true);
    } else {
        postPrompt(StringIdDataDrivenSprintf(
                       RegisterDataDrivenSprintfHandle(
                           u"RaceKit System Message: An all-vehicle race is about to start. Do you want to race or "
                           u"just watch?",
                           u""),
                       args),
                   true);
    }
}

void RaceGameLogic1::onMessageResponse(u64 id, int button)
{
    if (id != 0 && id == hint_) {
        hint_ = 0;
        hintShown_ = true;
        return;
    }
    if (id == 0 || id != racePrompt_)
        return;
    // Cleared before joinChoice, which may post a new question through vehiclePrompt and store its
    // id here. Clearing afterwards would lose that id.
    racePrompt_ = 0;
    if (button == 0) {
        joinChoice();
        return;
    }
    // The other button is Watch: the pilot stays out and is told where to join later.
    PoxHttpQuery none;
    postPrompt(StringIdDataDrivenSprintf(
                   RegisterDataDrivenSprintfHandle(
                       u"RaceKit System Message: In the future you can use the This Place menu to join a race.", u""),
                   none),
               false);
}

void RaceGameLogic1::onMessageTimedOut(u64 id)
{
    if (id != 0 && id == racePrompt_)
        racePrompt_ = 0;
    // hintShown_ stays false here, so stepPrompts posts the hint again while the pilot is still a
    // newcomer in the place; an answered hint does not return.
    if (id != 0 && id == hint_)
        hint_ = 0;
}

// --- League reports on the source of truth ------------------------------------------------------

void RaceGameLogic1::refreshRatings()
{
    if (!type_.league)
        return;
    const WChar* league = type_.league->c_str();
    for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
        RacerSlot& r = racers_[s];
        if (r.work.doid == 0)
            continue;
        // A rating of 0 is unknown, so the question is repeated on each call until a positive
        // rating comes. It is published only when it changes.
        if (r.work.rating == 0) {
            const s32 known = kit_->fetchRating(r.work.doid, league, false);
            const u32 rating = RaceStoredRating(known > 0 ? known : 0);
            if (rating != r.work.rating) {
                r.work.rating = rating;
                publishPlayer(s);
            }
        }
        // The answer is not used here. reportRaceToLeague and storeResults make the same call when
        // the race is over and use what it gives.
        kit_->fetchClubId(r.work.doid, league, false);
    }
}

// A decimal list of the doids, at most 800 characters; answers the number listed.
static u32 DoidList(const std::vector<u64>& doids, std::u16string* list)
{
    u32 n = 0;
    for (u64 doid : doids) {
        const std::string number = (n == 0 ? "" : ",") + std::to_string(doid);
        // The limit is tested with the comma included and before appending, so the list ends at a
        // whole number. Those after the cut are neither listed nor counted.
        if (list->size() + number.size() > 800)
            break;
        list->append(number.begin(), number.end());
        ++n;
    }
    return n;
}

// Starts one request to the ratings service and answers it for the caller to store, since answers
// are matched by that pointer. A request still pending is cancelled first. Without a client
// factory nothing changes and the pending one is handed back. The keys function adds the values
// that differ between reports.
PixRequest* RaceGameLogic1::startReport(PixRequest* pending, const char16_t* stale, const char16_t* command,
                                        const std::function<void(PoxHttpQuery*)>& keys)
{
    PoxAvManClientFactory* factory = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
    if (factory == nullptr)
        return pending;
    if (pending != nullptr) {
        ZLOG(sLog, 4, u"%s\n", stale);
        pending->cancelRequest();
    }
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"Ratings");
    client->setCommand(command);
    client->setAvManDoid(kit_->kitDoid());
    client->setXmlUser(this);
    client->setAuthDoid(1);
    PoxHttpQuery* query = client->httpQuery();
    keys(query);
    ZLOG(sLog, 4, u"starting reportRaceToLeague request (%s)\n",
         query->queryString() != nullptr ? query->queryString() : u"");
    PixRequest* request = client->avManClientRequest();
    request->startRequest();
    return request;
}

void RaceGameLogic1::reportRaceToLeague()
{
    if (!raceLeague_)
        return;
    if (config_.leagueReport == 0) {
        ZLOG(sLog, 4, u"%llu This race not reported to league - reporting turned off by operator.\n",
             Ull(kit_->kitDoid()));
        return;
    }
    // The order of this list is the outcome of the race: finishers as they came in, then the
    // launched racers who did not finish, in launch order. With finishers B, A and launched A, B,
    // C the list is B, A, C.
    std::vector<u64> field;
    for (u64 doid : finishers_)
        if (doid != 0)
            field.push_back(doid);
    // With no finisher there is no order to report, even if several racers were launched.
    if (field.empty()) {
        ZLOG(sLog, 4, u"Race completed with empty winners list, skipping the report to league.\n");
        return;
    }
    for (u64 doid : launched_)
        if (doid != 0 && std::find(field.begin(), field.end(), doid) == field.end())
            field.push_back(doid);
    std::u16string list;
    if (DoidList(field, &list) < 2) {
        ZLOG(sLog, 4, u"%llu Fewer than two players finished race, skipping league report\n", Ull(kit_->kitDoid()));
        return;
    }
    const std::u16string league = *raceLeague_;
    ZLOG(sLog, 4, u"%llu Reporting to avatar league %s.  doidlist = %s\n", Ull(kit_->kitDoid()), league.c_str(),
         list.c_str());
    // This league uses its own command and gets more values: laps, total distance, zone and
    // organizer. With 3 laps of 400 m the distance is 1200.
    const bool bug = league == u"BugRace";
    avatarReport_ = startReport(
        avatarReport_, bug ? u"canceling stale updateRatingsWithScoreRequest" : u"canceling stale updateRatingsRequest",
        bug ? u"UpdateRatingsWithScore" : u"updateRatings", [&](PoxHttpQuery* q) {
            q->setValue(u"SportId", league.c_str(), true);
            if (bug) {
                PixActivityZone* zone = kit_->activityZone();
                u64 event = 0, organizer = 0;
                kit_->eventIds(&event, &organizer);
                q->setNumericValue(u"NumLaps", laps(), true);
                q->setDoubleNumericValue(u"Distance", laps() * course_.length, true);
                q->setNumericValue(u"Zoneoid", zone != nullptr ? zone->doid() : 0, true);
                // Outside an event the owner of the zone stands in as organizer.
                q->setNumericValue(u"Organizer", event != 0 ? organizer : kit_->zoneOwnerDoid(), true);
            }
            q->setValue(u"Avoids", list.c_str(), true);
        });
    // Clubs follow the order of their racers. A racer without a club is left out, and a club with
    // two racers is listed twice.
    std::vector<u64> clubs;
    for (u64 doid : field)
        if (const u64 club = kit_->fetchClubId(doid, league.c_str(), false))
            clubs.push_back(club);
    std::u16string clubList;
    if (DoidList(clubs, &clubList) < 2) {
        ZLOG(sLog, 4, u"%llu Fewer than two clubs finished race, skipping league report\n", Ull(kit_->kitDoid()));
        return;
    }
    const std::u16string clubLeague = raceClubLeague_ ? *raceClubLeague_ : u"";
    ZLOG(sLog, 4, u"%llu Reporting to club league %s.  doidlist = %s\n", Ull(kit_->kitDoid()), clubLeague.c_str(),
         clubList.c_str());
    clubReport_ =
        startReport(clubReport_, u"canceling stale updateClubRatingsRequest_", u"updateRatings", [&](PoxHttpQuery* q) {
            q->setValue(u"SportId", clubLeague.c_str(), true);
            q->setValue(u"Avoids", clubList.c_str(), true);
        });
}

void RaceGameLogic1::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    // Requests are recognised by pointer, which is cleared before the answer is used. The answer
    // to the club report needs no further work. One that matches neither pointer is logged and
    // dropped.
    if (request != nullptr && request == avatarReport_) {
        avatarReport_ = nullptr;
        handleUpdateRatingsResult(root);
    } else if (request != nullptr && request == clubReport_) {
        clubReport_ = nullptr;
    } else {
        ZLOG(sLog, 3, u"RaceGameLogic1::onAvManClientXmlUserResult got called with unknown request 0x%x (%X)\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(request)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(request)));
    }
}

void RaceGameLogic1::onAvManClientXmlUserError(PixRequest* request, const WChar*)
{
    // A failed report is just forgotten, which frees the pointer for the next race; it is not sent
    // again.
    if (request != nullptr && request == avatarReport_)
        avatarReport_ = nullptr;
    else if (request != nullptr && request == clubReport_)
        clubReport_ = nullptr;
}

void RaceGameLogic1::handleUpdateRatingsResult(const PoXmlElement* root)
{
    std::vector<const PoXmlElement*> participants;
    // Walks the answer with a stack of its own instead of recursion, collecting Participant
    // elements at whatever depth they stand.
    std::vector<const PoXmlElement*> open = {root};
    while (!open.empty()) {
        const PoXmlElement* e = open.back();
        open.pop_back();
        if (e == nullptr)
            continue;
        if (e->tag() != nullptr && std::u16string_view(e->tag()) == u"Participant")
            participants.push_back(e);
        std::vector<const PoXmlElement*> children;
        for (const PoXmlElement* c = e->firstChild(); c != nullptr; c = c->nextSibling())
            children.push_back(c);
        open.insert(open.end(), children.rbegin(), children.rend());  // document order
    }
    // Also covers a null root: the walk skips it and finds no participants, so root is not used
    // below.
    if (participants.empty())
        return;
    const WChar* sport = root->searchTreeForStringValue(u"SportId", -1);
    // The answer may come after the vehicle type has changed. Ratings of another league would be
    // wrong for the racers now shown, so they are dropped.
    if (sport == nullptr || !type_.league || *type_.league != sport)
        return;
    u64 raceId = 0;
    if (root->searchTreeForNumericValue(u"RaceId", &raceId, -1))
        raceId_ = raceId;
    for (const PoXmlElement* p : participants) {
        u64 doid = 0;
        double before = 0, after = 0;
        // A participant lacking one of the three values is skipped, and the others are still
        // taken.
        if (!p->searchTreeForNumericValue(u"Avoid", &doid, -1)) {
            ZLOG(sLog, 3, u"handleUpdateRatingsResult missing doid\n");
            continue;
        }
        if (!p->searchTreeForDoubleNumericValue(u"OldRating", &before, -1)) {
            ZLOG(sLog, 3, u"handleUpdateRatingsResult missing old rating\n");
            continue;
        }
        if (!p->searchTreeForDoubleNumericValue(u"NewRating", &after, -1)) {
            ZLOG(sLog, 3, u"handleUpdateRatingsResult missing new rating\n");
            continue;
        }
        ZLOG(sLog, 4, u"handleUpdateRatingsResult doid %lld league rating went from %f --> %f\n", Ull(doid), before,
             after);
        // A racer who has left the zone meanwhile has no slot, and the new rating is then not
        // stored here.
        const int s = slotOf(doid);
        if (s < 0)
            continue;
        racers_[s].work.rating = RaceStoredRating(after);
        publishPlayer(static_cast<u32>(s));
        kit_->storeRating(doid, type_.league->c_str(), static_cast<s32>(racers_[s].work.rating));
    }
}

// --- Commands: the This Place menu on a client -------------------------------------------------

RaceCommandState RaceGameLogic1::commandState(u64 avatar)
{
    // Gathers what the command checks look at, so menu, prompts and commands judge by the same
    // facts. An avatar without a slot keeps the record's defaults. Whether the vehicle qualifies
    // is not filled in; joinChoice adds it.
    RaceCommandState c;
    c.courseFlags = course_.flags;
    c.courseLength = course_.length;
    c.raceState = runtime_.courseMode;
    c.mode = config_.mode;
    c.isOperator = isOperator(avatar);
    const int s = slotOf(avatar);
    if (s >= 0) {
        c.holdsPosition = positionOf(static_cast<u32>(s)) >= 0;
        c.disqualified = racers_[s].work.disqualified != 0;
        c.lapStarted = racers_[s].work.lapStartStep != 0;
    }
    c.racersInRace = static_cast<u32>(slotsInRace().size());
    c.racersInForce = RaceRacersInForce(config_);
    c.askedForRace = avatar != 0 && racerStarted_ && avatar == raceRequester_;
    return c;
}

void RaceGameLogic1::errorMessage(const std::string& text)
{
    errorMessage(std::u16string(text.begin(), text.end()));
}

void RaceGameLogic1::errorMessage(const std::u16string& wide)
{
    kit_->showPilotMessage(wide.c_str());
    if (PixSoundManager3* sounds = env_ != nullptr ? GetSoundManager3(env_) : nullptr)
        if (PixUISoundPlayer* ui = sounds->uiSoundPlayer())
            ui->playSpecial(4101, 1.0, false);
    ZLOG(sLog, 4, u"Gamekit errorMessage: %s\n", wide.c_str());
}

bool RaceGameLogic1::checked(const RaceCommandCheck& check)
{
    if (!check.passes && !check.message.empty())
        errorMessage(check.message);
    return check.passes;
}

void RaceGameLogic1::addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool)
{
    // The old entries point into the menu of an earlier build, so they go first, even when the
    // menu is for another zone and nothing is added.
    menuEntries_.clear();
    if (menu == nullptr || zone == nullptr || zone != kit_->activityZone())
        return;
    // The id given by addChoice, together with the menu, is the key by which activateChoice finds
    // the command.
    auto add = [&](PixGuiMenu* m, const WChar* text, RaceEntry entry) {
        menuEntries_.push_back({m, m->addChoice(text), entry});
    };
    // The three submenus are built for operators only. Each registers this object as its user, so
    // that choices in it and its destruction are heard of.
    if (isOperator(kit_->pilotDoid())) {
        u32 id = 0;
        if (PixGuiMenu* course = menu->addSubmenu(u"Course", id)) {
            add(course, u"Record", RaceEntry::Record);
            add(course, u"Erase", RaceEntry::Erase);
            course->addGuiMenuUser(this);
        }
        if (PixGuiMenu* race = menu->addSubmenu(u"Race", id)) {
            add(race, u"Setup", RaceEntry::Setup);
            add(race, u"Start", RaceEntry::Start);
            add(race, u"Stop", RaceEntry::Stop);
            add(race, u"Ratings", RaceEntry::Ratings);
            race->addGuiMenuUser(this);
        }
        if (PixGuiMenu* arcade = menu->addSubmenu(u"Arcade Mode", id)) {
            add(arcade, u"Start", RaceEntry::ArcadeStart);
            add(arcade, u"Stop", RaceEntry::ArcadeStop);
            arcade->addGuiMenuUser(this);
        }
    }
    add(menu, u"Race Results", RaceEntry::Results);
    add(menu, u"Join Race", RaceEntry::Join);
    add(menu, u"Leave Race", RaceEntry::Leave);
    menu->addGuiMenuUser(this);
    refreshMenuStates();
}

// Greys out what would be refused now, by the same checks that activateChoice makes. It is a help
// for the eye: the command is checked again when chosen, and once more on the source of truth.
void RaceGameLogic1::refreshMenuStates()
{
    const u64 pilot = kit_->pilotDoid();
    const RaceCommandState c = commandState(pilot);
    const u32 state = c.raceState;
    for (const RaceMenuEntry& e : menuEntries_) {
        bool enabled = true;
        switch (e.entry) {
        case RaceEntry::Record: enabled = c.isOperator && (state == RaceClosed || c.courseLength <= 0); break;
        case RaceEntry::Erase: enabled = RaceCheckErase(c).passes; break;
        case RaceEntry::Start: enabled = RaceCheckStart(c).passes; break;
        case RaceEntry::Stop: enabled = RaceCheckStop(c).passes; break;
        case RaceEntry::Ratings:
            // The report setting cannot be changed between launch and the end of the race. The
            // text carries a check mark while reporting is on.
            enabled = state < RaceLaunched || state > RaceOver;
            e.menu->setWidgetText(e.id, config_.leagueReport != 0 ? u"Ratings \u221a" : u"Ratings");
            break;
        case RaceEntry::ArcadeStart: enabled = RaceCheckArcadeStart(c).passes; break;
        case RaceEntry::ArcadeStop: enabled = RaceCheckArcadeStop(c).passes; break;
        case RaceEntry::Join: enabled = joinEntry(c); break;
        case RaceEntry::Leave: enabled = RaceCheckLeave(c).passes; break;
        case RaceEntry::Setup:
        case RaceEntry::Results: break;
        }
        e.menu->setTextGrayedOut(e.id, !enabled);
    }
}

void RaceGameLogic1::joinChoice()
{
    const u64 pilot = kit_->pilotDoid();
    RaceCommandState c = commandState(pilot);
    // Added here because it means looking at the vehicle the pilot sits in, which the frequent
    // calls for prompts and menu do without.
    c.qualifies = qualifies(pilot);
    const RaceCommandCheck check = RaceCheckJoin(c);
    if (!checked(check)) {
        // A refusal without a message on a valid course with a wrong vehicle gets its reason here.
        // A newcomer is asked by a prompt with buttons, so Race can be pressed once in the right
        // vehicle; others get the plain error.
        if (check.message.empty() && !c.qualifies && c.courseFlags == RaceCourseValid) {
            ZLOG(sLog, 4, u"%llu Av %llu not in qualifying vehicle: '%s'\n", Ull(kit_->kitDoid()), Ull(pilot),
                 RaceVehicleText(type_).c_str());
            if (newcomer(pilot)) {
                vehiclePrompt();
            } else {
                errorMessage(u"You must be driving a " + RaceVehicleText(type_) + u" to join this race.");
            }
        }
        return;
    }
    request(RaceRequestJoin, RaceEncodeStep(now_));
}

void RaceGameLogic1::activateChoice(PixGuiMenu* menu, u32 entryId)
{
    const auto it = std::find_if(menuEntries_.begin(), menuEntries_.end(),
                                 [&](const RaceMenuEntry& e) { return e.menu == menu && e.id == entryId; });
    if (it == menuEntries_.end())
        return;
    // Someone who finds the menu needs no hint about it any more.
    hintOn_ = false;
    const u64 pilot = kit_->pilotDoid();
    const RaceCommandState c = commandState(pilot);
    switch (it->entry) {
    case RaceEntry::Record: {
        const RaceCommandCheck check = RaceCheckRecord(c);
        if (!check.passes && !check.message.empty())
            ZLOG(sLog, 3, u"Gamekit cannot record course: %s \n", Wide(check.message.c_str()).c_str());
        if (checked(check))
            request(RaceRequestRecord);
        break;
    }
    case RaceEntry::Erase:
        if (checked(RaceCheckErase(c)))
            confirmErase();
        break;
    case RaceEntry::Setup:
        if (c.isOperator)
            openWindow(u"GameKitSetup",
                       u"tag=7f120d0c RaceGameLogic1::openRaceSetup - GenerateUrlWithDoid returned NULL.\n");
        break;
    case RaceEntry::Start: {
        const RaceCommandCheck check = RaceCheckStart(c);
        if (!check.passes && !check.message.empty() && c.isOperator && c.courseFlags != RaceCourseValid)
            ZLOG(sLog, 3, u"Gamekit can't start race: %s\n", Wide(check.message.c_str()).c_str());
        if (!checked(check))
            break;
        // Mode 2 is the open practice track, which has to be stopped first. Otherwise a start 750
        // steps or 25 s ahead is asked for; launching begins 600 steps before the start, so some 5
        // s are left for joining.
        if (config_.mode == 2)
            errorMessage("Please stop Practice mode first.");
        else
            request(RaceRequestStart, RaceEncodeStep(now_ + 750));
        break;
    }
    case RaceEntry::Stop:
        if (checked(RaceCheckStop(c)))
            request(RaceRequestStop);
        break;
    // Sends the opposite of the present setting. The menu text follows when the changed config
    // comes back and the menu is refreshed.
    case RaceEntry::Ratings: request(RaceRequestLeagueReport, RaceEncodeLeagueReport(config_.leagueReport == 0)); break;
    case RaceEntry::ArcadeStart:
        if (checked(RaceCheckArcadeStart(c)))
            request(RaceRequestArcadeStart);
        break;
    case RaceEntry::ArcadeStop:
        if (checked(RaceCheckArcadeStop(c)))
            request(RaceRequestArcadeStop);
        break;
    case RaceEntry::Join: joinChoice(); break;
    case RaceEntry::Leave:
        if (checked(RaceCheckLeave(c)))
            request(RaceRequestLeave);
        break;
    case RaceEntry::Results:
        openWindow(u"GameKitResults",
                   u"tag=082cd3df RaceGameLogic1::openRaceResults - GenerateUrlWithDoid returned NULL.\n");
        break;
    }
    refreshMenuStates();
}

void RaceGameLogic1::openWindow(const WChar* mapping, const WChar* failure)
{
    // The page address is made from a named mapping and the kit's doid. The window spawner and the
    // transition manager are looked up in the environment by name, and if one is absent its half
    // is left out.
    const StringId url = GenerateUrlWithDoid(mapping, kit_->kitDoid());
    if (url.isNull()) {
        ZLOG(sLog, 3, failure);
        return;
    }
    if (env_ == nullptr)
        return;
    if (auto* spawner = static_cast<PixOutZamtaWindowSpawner*>(env_->variable(StringId(u"outZamtaWindowSpawner"))))
        spawner->createOrReuseOutZamtaWindow(u"Zamta_GameKit", url.chars(), true);
    if (auto* transition =
            static_cast<PixOutZamtaTransitionManager*>(env_->variable(StringId(u"outZamtaTransitionManager"))))
        transition->requestSetOutZamtaClientState(OutZamtaClientStateOutZamta);
}

void RaceGameLogic1::confirmErase()
{
    // One erase dialog at a time. The request itself goes out when the dialog is answered with OK.
    if (eraseDialog_ != nullptr) {
        ZLOG(sLog, 3, u"User requested Erase Course when confirmation dialog already open.\n");
        return;
    }
    PoxHttpQuery none;
    const StringId title =
        StringIdDataDrivenSprintf(RegisterDataDrivenSprintfHandle(u"RaceKit Dialog Title: Erase Course?", u""), none);
    const StringId text = StringIdDataDrivenSprintf(
        RegisterDataDrivenSprintfHandle(u"RaceKit Dialog Text: Are you sure that you want to erase your course?", u""),
        none);
    eraseDialog_ = CreateTwoChoiceDialog(env_, this, title.chars(), text.chars(), GuiConstantsCommonWordOk.text(),
                                         GuiConstantsCommonWordCancel.text());
}

bool RaceGameLogic1::polePositionsInsideZone(u8 start)
{
    if (!RacePieceIdInRange(start)) {
        ZLOG(sLog, 2, u"polePositionsInsideZone() called with invalid component id %d\n", static_cast<int>(start));
        return false;
    }
    PixActivityZone* zone = kit_->activityZone();
    // The start gate carries an anchor for each pole position, named RaceStart1 upwards. Anchors
    // the gate does not have are skipped, so a gate with none passes; one anchor in another zone
    // is enough to fail.
    for (int n = 1; n <= static_cast<int>(RaceKitPositions); ++n) {
        char anchor[16];
        std::snprintf(anchor, sizeof anchor, "RaceStart%d", n);
        Triple position(0, 0, 0);
        FastOri orientation = FastOri::identity();
        if (kit_->pieceAnchorPosOri(start, Wide(anchor).c_str(), &position, &orientation) != 0)
            continue;  // no such anchor
        if (kit_->positionInActivityZone(position) != zone)
            return false;
    }
    return true;
}

// An operator who places the start gate so that a racer would start outside the zone is told.
void RaceGameLogic1::warnOfPolesOutside(u8 piece)
{
    if (kit_->pieceProperty(piece, StringId(RaceStartName)) == nullptr || kit_->activityZone() == nullptr ||
        !isOperator(kit_->pilotDoid()))
        return;
    PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr;
    if (bar == nullptr || polePositionsInsideZone(piece))
        return;
    ZLOG(sLog, 3,
         u"Operator has placed start gate %d too close to fence.  One or more pole positions outside of zone\n",
         static_cast<int>(piece));
    PoxHttpQuery none;
    const StringId text = StringIdDataDrivenSprintf(
        RegisterDataDrivenSprintfHandle(u"RaceKit Dialog Text: One or more of your pole positions are outside the "
                                        u"funzone.  Move your start gate further from the fence.",
                                        u""),
        none);
    bar->showMessage(MessageBarPlain, text.chars());
}

void RaceGameLogic1::confirmPickUp(u8 piece)
{
    pickUpAnswer_.logic = this;
    pickUpDialog_ = CreateTwoChoiceDialog(
        env_, &pickUpAnswer_, u"Piece is part of course",
        u"This piece is part of the recorded course.  Picking it up will clear the existing top ten lists.  Are "
        u"you sure you want to do this?",
        GuiConstantsCommonWordOk.text(), GuiConstantsCommonWordCancel.text());
    // The piece is remembered only if the dialog was really made, and the dialog pointer itself
    // serves blocksPickUp as the sign that a question is open.
    pickUpPiece_ = pickUpDialog_ != nullptr ? piece : RaceKitNone;
}

// Closes the dialog that answered; false when none was open or no button was chosen.
bool TakeDialogAnswer(PoGuiWindowTwoChoiceDialog*& dialog, int choice)
{
    if (choice < 0 || dialog == nullptr)
        return false;
    PoGuiWindowTwoChoiceDialog* answered = dialog;
    // The caller's pointer is cleared before the dialog is deleted, so a call coming back during
    // deletion finds no open dialog.
    dialog = nullptr;
    answered->deleteMe();
    return true;
}

void RaceGameLogic1::onPickUpChoice(int choice)
{
    if (!TakeDialogAnswer(pickUpDialog_, choice))
        return;
    const u8 piece = pickUpPiece_;
    pickUpPiece_ = RaceKitNone;
    // Choice 0 is the OK button. On a client this empties its working lists alone; the source of
    // truth clears and publishes its own in onPieceDestroyed, when the piece has gone.
    if (choice == 0 && piece != RaceKitNone) {
        clearHistories(true);
        kit_->requestPickUp(piece);
    }
}

void RaceGameLogic1::onGuiWindowTwoChoiceDialogChoice(int choice)
{
    if (TakeDialogAnswer(eraseDialog_, choice) && choice == 0)
        request(RaceRequestErase);
}

u64 RaceGameLogic1::seatVehicleDoid(u64 avatar)
{
    PixGameKitVehicleControls* vehicle = vehicleOf(avatar);
    u64 doid = 0;
    // Calls into a vehicle object are guarded, since the object may fault. A fault is logged and
    // answered with 0, the same as having no vehicle.
    if (vehicle != nullptr && !FidGuardedCall(vehicle, [&] { doid = vehicle->doid(); })) {
        ZLOG(sLog, 2, u"%llu calling doid() on avatar %llu's vehicle faulted\n", Ull(kit_->kitDoid()), Ull(avatar));
        doid = 0;
    }
    return doid;
}

// Finds the avatar's slot or takes the first free one, and answers -1 when there is none. All
// slots are searched for the avatar before a free one is taken, so nobody ends up with two.
int RaceGameLogic1::takeSlot(u64 doid)
{
    if (doid == 0)
        return -1;  // 0 marks an unused slot
    int found = -1;
    for (u32 s = 0; s < RaceKitSlots; ++s) {
        if (racers_[s].work.doid != doid || doid == 0)
            continue;
        // Should a doid stand in two slots, the first one found is used, as slotOf does.
        if (found >= 0)
            ZLOG(sLog, 2, u"Doid %llu has more than one index (%d and %d)\n", Ull(doid), found, static_cast<int>(s));
        else
            found = static_cast<int>(s);
    }
    if (found >= 0)
        return found;
    for (u32 s = 0; s < RaceKitSlots; ++s) {
        if (racers_[s].work.doid != 0)
            continue;
        // Free slots are taken in order, so reaching one without blocks means that all those with
        // blocks are in use.
        if (s >= RaceKitBlockSlots) {
            ZLOG(sLog, 2, u"RaceKit: no racer slot with blocks left for %llu\n", Ull(doid));
            return -1;
        }
        RacerSlot& r = racers_[s];
        // Clearing the record would lose the note that blocks are already registered for this
        // slot, and registerPlayer would then register them a second time.
        const bool player = r.playerRegistered, gate = r.gateRegistered;
        r = RacerSlot();
        r.playerRegistered = player;
        r.gateRegistered = gate;
        r.work.doid = doid;
        // Just the source of truth decides the target. A client keeps RaceKitNone until the gate
        // block arrives, and registers that block when the odd participant id is discovered.
        if (sob())
            r.targetGate = course_.start;
        ZLOG(sLog, 4, u"%llu %s addRacerParticipant( Doid: %lld, i: %d )\n", Ull(kit_->kitDoid()), copyName(),
             Ull(doid), static_cast<int>(s));
        registerPlayer(s);
        if (sob())
            registerGate(s);
        return static_cast<int>(s);
    }
    return -1;
}

void RaceGameLogic1::freeSlot(u32 s)
{
    RacerSlot& r = racers_[s];
    ZLOG(sLog, 4, u"%llu %s removeRacerParticipant( Doid: %llu, index: %d )\n", Ull(kit_->kitDoid()), copyName(),
         Ull(r.work.doid), static_cast<int>(s));
    // The reset also clears the registered flags, and the empty format with a null pointer
    // withdraws both blocks from the framework. The two belong together: the next taker of the
    // slot must register anew.
    r = RacerSlot();
    r.targetGate = course_.start;
    kit_->setGluRuntimeDesc(RacePlayerId(s), u"", nullptr);
    kit_->setGluRuntimeDesc(RaceTargetGateId(s), u"", nullptr);
}

void RaceGameLogic1::takeOutOfRace(u32 s)
{
    // The removal answers the position held, or a negative number when the racer was not in the
    // race. In that case nothing has changed and nothing is published.
    const int at = RaceRemoveFromPositions(runtime_.pos, RacePlayerId(s));
    if (at < 0)
        return;
    ZLOG(sLog, 4, u"%llu %s removeParticipantFromRace( idx: %d ): removing from position %d\n", Ull(kit_->kitDoid()),
         copyName(), static_cast<int>(s), at);
    resetRacer(s, 0);
    publishPlayer(s);
    publishGate(s);
    publishRuntime();
}

void RaceGameLogic1::addToRace(u32 s)
{
    if (positionOf(s) >= 0) {
        ZLOG(sLog, 4, u"%llu %s addParticipantToRace( id: %d ): already in race at position %d\n", Ull(kit_->kitDoid()),
             copyName(), static_cast<int>(RacePlayerId(s)), positionOf(s));
        return;
    }
    // Starts the out-of-vehicle timing afresh for a racer who was in an earlier race.
    racers_[s].outSince = 0;
    // The number of racers in force limits the positions. A racer who finds no room is left out
    // without a message.
    const RacePositionAdd add = RaceAddToPositions(runtime_.pos, RacePlayerId(s), RaceRacersInForce(config_));
    if (add.index < 0)
        return;
    ZLOG(sLog, 4, u"%llu %s addParticipantToRace( id: %d ): adding at position %d\n", Ull(kit_->kitDoid()), copyName(),
         static_cast<int>(RacePlayerId(s)), add.index);
    sortPositions();
}

void RaceGameLogic1::sortPositions()
{
    // Collects for each position what the sort methods may ask for: rating, time of joining, and
    // place in the fastest races and laps. Empty positions stay in the list, so it keeps its
    // length and can be written back index by index.
    std::vector<RacePoleRacer> list;
    for (u32 i = 0; i < RaceKitPositions; ++i) {
        RacePoleRacer r;
        r.playerId = runtime_.pos[i];
        const int s = RaceSlotOfId(r.playerId);
        if (s >= 0) {
            const RaceKitPlayer& p = racers_[s].work;
            r.joinStep = p.joinStep;
            r.rating = p.rating;
            for (u32 k = 0; k < RaceKitTopTen; ++k) {
                // Takes the first matching entry, which is the better place if a doid stands in
                // the list more than once.
                if (races_.entries[k].doid == p.doid && r.fastestRacePlace < 0)
                    r.fastestRacePlace = static_cast<int>(k);
                if (laps_.entries[k].doid == p.doid && r.fastestLapPlace < 0)
                    r.fastestLapPlace = static_cast<int>(k);
            }
        }
        list.push_back(r);
    }
    if (!RaceSortPositions(&list, config_.racerSortMethod, config_.racerSortReverse != 0, type_.league.has_value()))
        return;
    for (u32 i = 0; i < RaceKitPositions; ++i)
        runtime_.pos[i] = list[i].playerId;
    publishRuntime();
}

// Compares the arriving config with the one in use, so the tests must come before config_ is
// replaced. The clearing of histories comes after, when the new values hold.
void RaceGameLogic1::configUpdated()
{
    const RaceKitConfig& in = configReg_;
    if (in.mode != config_.mode && configReceived_) {
        playSound("race_announce");
        menuDue_ = true;
    }
    // The race type depends on the vehicles allowed. onStep works it out again once the vehicle
    // classes are loaded.
    if (!std::equal(in.vehiclesAllowed, in.vehiclesAllowed + 6, config_.vehiclesAllowed))
        typeDue_ = true;
    const bool lapsChanged = in.attModeNumLaps != config_.attModeNumLaps || in.opModeNumLaps != config_.opModeNumLaps;
    if (in.racerSortMethod != config_.racerSortMethod || in.racerSortReverse != config_.racerSortReverse)
        sortDue_ = sob();
    config_ = in;
    // Race times over a different number of laps cannot be compared, so results and fastest races
    // are cleared. Lap times still hold and stay.
    if (sob() && lapsChanged && configReceived_)
        clearHistories(false);
    configReceived_ = true;
}

void RaceGameLogic1::onComponentRuntimeStateUpdated(u8 id)
{
    if (id == 0) {
        // On the source of truth a block with other positions was changed from outside, as this
        // code keeps block and working value equal when it publishes. Reason 1 makes the clients
        // tell it as the operator's doing. It has to be found before runtime_ is replaced.
        if (sob() && !std::equal(runtimeReg_.pos, runtimeReg_.pos + 8, runtime_.pos)) {
            RacePositionsChange change;
            for (u32 i = 0; i < 8; ++i) {
                change.before[i] = static_cast<u8>(runtime_.pos[i]);
                change.after[i] = static_cast<u8>(runtimeReg_.pos[i]);
            }
            change.reason = 1;
            broadcast(RaceBroadcastPositions, RaceEncodePositions(change));
        }
        runtime_ = runtimeReg_;
        // Keeps the scheduled start in step with the block, so a copy that missed the announcement
        // still knows when the race begins.
        scheduledStart_ = runtime_.raceStartStep;
        menuDue_ = true;
        return;
    }
    const int s = RaceSlotOfId(id);
    if (s < 0 || static_cast<u32>(s) >= RaceKitBlockSlots)
        return;
    RacerSlot& r = racers_[s];
    if (id % 2 == 0) {
        r.work = r.reg;
        // An arriving disqualification takes the racer out once: after takeOutOfRace the racer
        // holds no position, so the same flag coming again does nothing.
        if (sob() && r.work.disqualified && positionOf(static_cast<u32>(s)) >= 0) {
            takeOutOfRace(static_cast<u32>(s));
            broadcast(RaceBroadcastDisqualified, RaceEncodeDisqualified(static_cast<u8>(s)));
        }
    } else {
        r.targetGate = r.gateReg.targetGate;
    }
}

// Rebuilds the course facts from the pieces as they stand: positions, roles, the list of gates for
// the lights, and then flags and length. It has to run after each change of a link or a piece,
// since the rest of the code trusts course_.
void RaceGameLogic1::validate()
{
    std::vector<RaceRoledPiece> roled;
    gates_.clear();
    for (u8 id = RaceKitFirstPiece; id <= RaceKitLastPiece; ++id) {
        if (!ready_[id - RaceKitFirstPiece])
            continue;
        RaceGatePiece& piece = RacePiece(pieces_, id);
        FastOri ori;
        piece.hasPosition = kit_->componentPosition(id, &piece.position, &ori);
        RaceRoledPiece p{id, {}};
        for (const WChar* name : {RaceStartName, RaceGateName, RaceFinishName, RaceLeaderBoardName}) {
            if (kit_->pieceProperty(id, StringId(name)) != nullptr)
                p.names.push_back(name);
        }
        for (const std::u16string& name : p.names)
            if (name == RaceGateName || name == RaceFinishName) {
                // A piece that carries both names is listed once, hence the break.
                gates_.push_back(id);
                break;
            }
        roled.push_back(p);
    }
    RaceCourseRoles roles = RaceRolesOf(roled);
    // Replaces the count of listed pieces with the kit's own number of used slots, which also
    // covers pieces that are not ready or have no role.
    roles.slotsUsed = kit_->slotsUsed();
    course_ = RaceValidateCourse(roles, &pieces_);
    // The length is part of the config, so other copies and the setup see it. A length already
    // stored there is not published again. The stored value is held to 32767 at most.
    if (course_.roundedLength() != config_.courseLength) {
        config_.courseLength = std::min<u32>(course_.roundedLength(), 32767);
        publishConfig();
    }
}

// Closes the track and removes every link. messages is false when erasing is part of something
// else, such as setting a full course or losing a piece, which has its own message.
void RaceGameLogic1::eraseCourse(bool messages)
{
    resetAllRacers();
    config_.mode = 1;
    runtime_.courseMode = RaceClosed;
    const std::vector<u8> erased = RaceEraseCourse(&pieces_);
    // Each piece that had a link has its own config block, so each is published by itself.
    for (u8 id : erased)
        publishPiece(id);
    ZLOG(sLog, 4, u"%s %lld Erased a total of %d gates from course\n", sob() ? u"Sob" : u"Clob", Ull(kit_->kitDoid()),
         static_cast<int>(erased.size()));
    runtime_.lastGate = RaceKitNone;
    publishRuntime();
    if (messages) {
        playSound("course_erased");
        kit_->showPilotMessage(u"Racecourse recording erased.");
        if (laps_.entries[0].doid != 0)
            kit_->showPilotMessage(u"Your race results may no longer be valid. Use \"Clear\" on Race Results page.");
    }
    // With the links gone this recomputes flags and length, and publishes the config if the length
    // has changed.
    validate();
}

void RaceGameLogic1::setFullCourse(u64 requester, const RaceCourseList& list)
{
    if (!isOperator(requester)) {
        ZLOG(sLog, 2, u"RaceKit: got request to set full course from non-operator %llu\n", Ull(requester));
        return;
    }
    // Old links have to go first: the new list sets links only for the gates it names, and a gate
    // left out would keep its old one. Erasing also validates, so course_.start is up to date for
    // the list, which must begin there.
    eraseCourse(false);
    for (u8 id : RaceApplyCourseList(&pieces_, course_.start, list.gates))
        publishPiece(id);
    validate();
}

bool RaceGameLogic1::writeLayoutXml(PoXmlElement* element)
{
    // Without a start gate there is no chain to write; the layout is then saved without a race
    // element.
    if (element == nullptr || !RacePieceIdInRange(course_.start))
        return true;
    const std::string gates = RaceCourseGatesText(pieces_, course_.start, course_.finish);
    AddCharSubElement(AddComplexSubElement(element, u"race"), u"Gates", gates.c_str());
    return true;
}

bool RaceGameLogic1::readLayoutXml(PoXmlElement* element, const GameKitComponentRemap* remap)
{
    ZLOG(sLog, 4, u"Racekit got xml: %llX\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(element)));
    PoXmlElement* race = element ? element->searchTreeForXmlElement(u"race", 1) : nullptr;
    const WChar* text = race ? race->searchTreeForStringValue(u"Gates", 1) : nullptr;
    if (text == nullptr)
        return false;
    // Pieces may get other ids when a layout is placed again. The remap turns each saved id into
    // its present one; without a remap the numbers are used as saved.
    std::map<u8, u8> renumbering;
    if (remap != nullptr) {
        for (u32 saved = 0; saved < std::size(remap->component); ++saved)
            renumbering[static_cast<u8>(saved)] = remap->component[saved];
    }
    std::string narrow;
    // The parser works on chars. A character outside ASCII becomes '?' so that it cannot turn into
    // a digit or comma by being cut to 8 bits.
    for (const WChar* c = text; *c != 0; ++c)
        narrow += *c < 0x80 ? static_cast<char>(*c) : '?';
    RaceCourseList list;
    const RaceParsedGates parsed = RaceParseGatesText(narrow, renumbering);
    if (parsed.cut)
        ZLOG(sLog, 2, u"RaceKit: saved course of more than %u gates cut to %u\n", RaceKitMaxCourseGates, RaceKitMaxCourseGates);
    list.gates = parsed.gates;
    // The course is not set here. It goes as a request to the source of truth, where setFullCourse
    // checks that the sender is an operator.
    request(RaceRequestFullCourse, RaceEncodeFullCourse(list));
    return true;
}

void RaceGameLogic1::onPieceDestroyed(u8 id)
{
    if (!RacePieceIdInRange(id))
        return;
    // Has to run while the piece still has its link, because both this test and the erasing follow
    // the links.
    if (RaceGateOnCourse(pieces_, course_.start, course_.finish, id)) {
        // Read before eraseCourse, which sets the state to closed.
        const bool racing = runtime_.courseMode != RaceClosed;
        eraseCourse(false);
        if (racing)
            kit_->showPilotMessage(u"Picking up a piece caused the course to be erased. You must record a new course.");
        if (sob())
            clearHistories(true);
    }
    RacePiece(pieces_, id) = RaceGatePiece();
    ready_[id - RaceKitFirstPiece] = false;
    kit_->setGluConfigDesc(id, u"", nullptr);
    // The piece is no longer ready, so this leaves it out of roles, gates and course.
    validate();
}

// Turns the object that met a detector into a racer. It has to be a vehicle, and the one who
// counts is its driver at that step; passengers do not pass gates. Without a driver in a slot the
// answer is RaceKitNone.
u8 RaceGameLogic1::participantOfObject(u64 doid, u64 step)
{
    PixGameKitVehicleControls* vehicle = kit_->vehicleControls(doid);
    if (vehicle == nullptr)
        return RaceKitNone;
    u64 driver = 0;
    if (!FidGuardedCall(vehicle, [&] { driver = vehicle->vehicleDriver(step); })) {
        ZLOG(sLog, 2, u"%llu calling vehicleDriver() on avatar %llu's vehicle faulted\n", Ull(kit_->kitDoid()),
             Ull(doid));
        return RaceKitNone;
    }
    const int s = slotOf(driver);
    return s >= 0 ? RacePlayerId(static_cast<u32>(s)) : RaceKitNone;
}

void RaceGameLogic1::onDetectorTriggered(u64 step, u8 piece, u32 detector, u8 by)
{
    ZLOG(sLog, 5, u"%s piece %d, detector %d, triggered by %d at step %llu\n", copyName(), static_cast<int>(piece),
         static_cast<int>(detector), static_cast<int>(by), Ull(step));
    if (!RacePieceIdInRange(piece))
        return;
    const bool gate = kit_->pieceProperty(piece, StringId(RaceGateName)) != nullptr ||
                      kit_->pieceProperty(piece, StringId(RaceStartName)) != nullptr ||
                      kit_->pieceProperty(piece, StringId(RaceFinishName)) != nullptr;
    // Only an even id with a used slot is a racer; the odd ids belong to target gates.
    const int s = RaceSlotOfId(by);
    if (!gate || s < 0 || by % 2 != 0 || racers_[s].work.doid == 0)
        return;
    // A passage is timed by its own step when that is later than the last onStep. An earlier one
    // does not turn the clock back.
    now_ = std::max(now_, step);
    if (runtime_.courseMode == RaceRecording)
        recordingPassage(static_cast<u32>(s), piece);
    else
        racingPassage(static_cast<u32>(s), piece);
}

void RaceGameLogic1::recordingPassage(u32 s, u8 gate)
{
    const u64 doid = racers_[s].work.doid;
    // The source of truth records for whichever operator drives. A client follows just its own
    // pilot, whose passages it can show at once, and gets those of others through the blocks.
    if (!isOperator(doid) || (!sob() && doid != kit_->pilotDoid()))
        return;
    // Works on a copy, so the comparison below can tell whether the last gate moved and the
    // runtime needs publishing.
    u32 last = runtime_.lastGate;
    const RaceRecordStep step = RaceRecordPassage(&pieces_, course_.start, course_.finish, &last, gate);
    const char* message = RaceRecordMessage(step.outcome);
    if (*message != 0)
        kit_->showPilotMessage(Wide(message).c_str());
    if (step.outcome == RaceRecordOutcome::WrongFirstGate)
        playSound("wrong_gate");
    else if (step.outcome != RaceRecordOutcome::AlreadyRecorded)
        playSound("right_gate");
    // A passage changes at most the link of the previous gate and, at a finish gate, the link from
    // there back to the start. Only those blocks are published.
    if (step.linkedPiece != RaceKitNone)
        publishPiece(step.linkedPiece);
    if (step.finishLinked)
        publishPiece(course_.finish);
    if (last != runtime_.lastGate) {
        runtime_.lastGate = last;
        publishRuntime();
    }
    if (step.outcome != RaceRecordOutcome::Completed)
        return;
    // The length in the message comes from here: the last link has just closed the course, and
    // course_ still describes it without that link.
    validate();
    playSound("course_record_stop");
    char text[96];
    std::snprintf(text, sizeof text, "Recording complete.  Racecourse is %1.1f M long.", course_.length);
    kit_->showPilotMessage(Wide(text).c_str());
    if (laps_.entries[0].doid != 0)
        kit_->showPilotMessage(u"Your race results may no longer be valid. Use \"Clear\" on Race Results page.");
    // Recording ends with a closed track and everybody aimed at the start gate, ready for a race
    // or for practice.
    resetAllRacers();
    config_.mode = 1;
    publishConfig();
    setState(RaceClosed);
    menuDue_ = true;
}

void RaceGameLogic1::racingPassage(u32 s, u8 gate)
{
    RacerSlot& r = racers_[s];
    const u32 state = runtime_.courseMode;
    const bool valid = course_.flags == RaceCourseValid;
    const bool open = state == RaceOpen;
    if (!valid)
        return;
    // On the open track every racer may run. In a race it takes a position and no finishing time
    // yet, so those who have finished can drive on through gates without effect.
    if (!open && !((state == RaceRacing || state == RaceFinishing) && positionOf(s) >= 0 && r.work.totalRaceSteps == 0))
        return;
    // Tested at each gate of a practice lap, so changing into another vehicle between two gates is
    // noticed too.
    if (open && sob() && !qualifies(r.work.doid))
        r.vehicleFault = true;
    const bool watched = r.work.doid == kit_->pilotDoid() || followedSlot() == static_cast<int>(s);
    if (gate == r.targetGate) {
        // The target moves on before the lap is handled. With the chain 16, 17, 18, 16, passing 16
        // sets the target to 17 and then counts the lap. A finish gate ends a run; the start gate
        // begins or ends a lap.
        r.targetGate = RacePiece(pieces_, gate).nextGate;
        if (gate == course_.finish)
            lapPassage(s, true);
        else if (gate == course_.start)
            lapPassage(s, false);
        publishGate(s);
        if (watched) {
            confirmedGate_ = gate;  // its detectors may fire again while the vehicle passes
            if (open)
                playSound("right_gate_local");
        }
    } else if (RacePiece(pieces_, gate).nextGate != RaceKitNone && watched && gate != confirmedGate_) {
        // Reached for a gate that belongs to the course but is not the target, and not the one
        // this client saw passed last. Gates without a link are no part of the course and give no
        // warning.
        kit_->showPilotMessage(u"Went through wrong gate.  Go through gate with green light.");
        playSound("wrong_gate");
    }
}

void RaceGameLogic1::lapPassage(u32 s, bool finish)
{
    RacerSlot& r = racers_[s];
    const bool open = runtime_.courseMode == RaceOpen;
    // Copies the racer's values into a record, lets RaceLapPassage apply the rules, and copies
    // them back. What the passage meant comes out in the outcome, which the rest of this method
    // turns into texts, sounds, lists and broadcasts.
    RaceLapRacer lap{r.work.lapStartStep, r.work.lapNum, r.work.totalRaceSteps, r.lastLap, r.bestLap, r.vehicleFault};
    const RaceLapRules rules{laps(), open, course_.finish != RaceKitNone, runtime_.raceStartStep, scheduledStart_};
    // A fault noted earlier in the lap decides without looking at the vehicle again.
    const bool qualified = !lap.vehicleFault && qualifies(r.work.doid);
    const RaceLapOutcome out = RaceLapPassage(&lap, rules, now_, finish, qualified);
    r.work.lapStartStep = lap.lapStartStep;
    r.work.lapNum = lap.lapNum;
    r.work.totalRaceSteps = lap.totalRaceSteps;
    r.lastLap = lap.lastLap;
    r.bestLap = lap.bestLap;
    r.vehicleFault = lap.vehicleFault;
    clearDisplay();
    if (r.work.doid == kit_->pilotDoid())
        menuDue_ = true;
    const bool racing = runtime_.courseMode == RaceRacing || runtime_.courseMode == RaceFinishing;
    if (r.work.doid == kit_->pilotDoid() && out.timed && !open && racing && r.work.totalRaceSteps == 0) {
        // With 3 laps a racer now on lap 2 reads "2nd lap", and on lap 3 "Final Lap!". The second
        // line is the time of the lap just done.
        if (r.work.lapNum == laps()) {
            display_[0] = u"Final Lap!";
        } else {
            const std::string n = std::to_string(r.work.lapNum) + RaceOrdinalSuffix(r.work.lapNum) + " lap";
            display_[0] = std::u16string(n.begin(), n.end());
        }
        display_[1] = RaceTimeText(r.lastLap);
        messageTime_ = now_;
    }
    if (r.work.doid == kit_->pilotDoid()) {
        if (racing && r.work.totalRaceSteps != 0 && out.finished)
            playSound("race_over");
        else if (!open && racing && r.work.lapNum == laps())
            playSound("last_lap");
    }
    if (out.enterFastestLaps) {
        // The list is updated on every copy, but just the source of truth publishes it and tells
        // the others. The lap number is cut to 255 to fit its byte.
        const int place = RaceInsertTopTen(&laps_, r.work.doid, r.lastLap);
        if (place >= 0 && sob()) {
            publishHistory(1);
            broadcast(RaceBroadcastRecord,
                      RaceEncodeRecord({static_cast<u8>(s), static_cast<u8>(place),
                                        static_cast<u8>(std::min<u32>(r.work.lapNum, 255)), 1, r.lastLap}));
        }
    }
    if (out.finished) {
        // Enters the racer at the first free place, which makes the array the order of finishing.
        // Meeting the own doid first means it is already entered.
        for (u64& f : finishers_) {
            if (f == r.work.doid)
                break;
            if (f == 0) {
                f = r.work.doid;
                break;
            }
        }
        // The first finisher starts the time the others have left; later ones find the state
        // already changed.
        if (runtime_.courseMode == RaceRacing) {
            runtime_.firstFinishStep = now_;
            setState(RaceFinishing);
        }
    }
    // Kind 2 tells of a plain timed lap, for the personal bests, and is sent whether or not kind 1
    // went out above.
    if (out.timed)
        broadcast(RaceBroadcastRecord,
                  RaceEncodeRecord(
                      {static_cast<u8>(s), 0, static_cast<u8>(std::min<u32>(r.work.lapNum, 255)), 2, r.lastLap}));
    publishPlayer(s);
}

void RaceGameLogic1::computeStanding()
{
    std::vector<RaceStandingEntry> ranked;
    for (u32 s : slotsInRace()) {
        RacerSlot& r = racers_[s];
        // Without a target gate no distance can be worked out, so such a racer is left out of the
        // standing.
        if (!RacePieceIdInRange(r.targetGate))
            continue;
        Triple at, gate;
        FastOri ori;
        kit_->componentPosition(RacePlayerId(s), &at, &ori);
        kit_->componentPosition(static_cast<u8>(r.targetGate), &gate, &ori);
        // Straight distance to the target gate, then along the course from there. At 40 m from a
        // gate with 300 m remaining the lap has 340 m to go, and the laps still ahead are added
        // for the distance to the finish.
        r.toGate = Triple::distance(at, gate);
        r.toEndOfLap = r.toGate + RacePiece(pieces_, static_cast<u8>(r.targetGate)).remaining;
        r.toFinish = RaceDistanceToFinish(r.toEndOfLap, r.work.lapNum, laps(), course_.length);
        ranked.push_back({s, RacePlayerId(s), r.work.totalRaceSteps, r.toFinish});
    }
    const auto standing = RaceStanding(ranked);
    // Places count from 1, in the order RaceStanding gives.
    for (u32 i = 0; i < standing.size(); ++i) {
        racers_[standing[i].slot].place = i + 1;
        racers_[standing[i].slot].ranked = static_cast<u32>(standing.size());
    }
    standing_ = standing;
}

void RaceGameLogic1::announce(u64 requester, u64 start, bool racerStarted)
{
    // The course may have changed since the request was checked, so it is validated again before
    // anyone is reset.
    validate();
    if (course_.flags != RaceCourseValid) {
        ZLOG(sLog, 2, u"RaceKit: AnnounceRace got request to race on course that's not ready\n");
        return;
    }
    // Resets everybody in the zone, not just those holding a position, since others can still join
    // before the launch. Earlier disqualifications end here.
    for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
        if (racers_[s].work.doid == 0)
            continue;
        resetRacer(s, start);
        racers_[s].work.disqualified = 0;
        publishPlayer(s);
        publishGate(s);
    }
    // The state does not change here; that happens when the broadcast is handled.
    broadcast(RaceBroadcastAnnounced, RaceEncodeAnnouncement({start, requester, racerStarted ? 1u : 0u}));
}

u32 RaceGameLogic1::launchRacers()
{
    const u64 S = scheduledStart_;
    // For a start at step 10000 the teleport runs from 9640 to 9850, and the brake holds from 9640
    // to 10000.
    const u64 t1 = S - TeleportEndAhead, t2 = S - TeleportStartAhead;
    hadRacers_ = false;
    // Everything kept for one race starts empty here, including notices still queued from practice
    // laps.
    std::fill(finishers_, finishers_ + RaceKitPositions, 0);
    std::fill(launched_, launched_ + RaceKitPositions, 0);
    raceLeague_ = type_.league;
    raceClubLeague_ = type_.clubLeague;
    std::fill(notices_, notices_ + 4, RaceNotice());
    noticeWrite_ = noticeRead_ = 0;
    noticeWrite_ = 0;
    u32 launched = 0;
    Triple lastPosition(0, 0, 0);
    FastOri lastOrientation = FastOri::identity();
    u32 examined = 0;
    // Taking a racer out moves the later ones up, so the index is stepped back and the same
    // position looked at again. At position 0 the unsigned index wraps and the increment brings it
    // back to 0. examined bounds the loop if positions should not move as expected.
    for (u32 i = 0; i < RaceKitPositions && examined < 100; ++i, ++examined) {
        const int s = RaceSlotOfId(runtime_.pos[i]);
        if (s < 0)
            continue;
        RacerSlot& r = racers_[s];
        r.work.vehicleDoid = 0;
        r.work.totalRaceSteps = 0;
        r.lastLap = r.bestLap = 0;
        r.vehicleFault = false;
        const u64 avatar = r.work.doid;
        PixGameKitVehicleControls* vehicle = vehicleOf(avatar);
        u64 driver = 0;
        if (vehicle != nullptr && !FidGuardedCall(vehicle, [&] { driver = vehicle->vehicleDriver(now_); }))
            ZLOG(sLog, 2, u"%llu calling vehicleDriver() on avatar %llu's vehicle faulted\n", Ull(kit_->kitDoid()),
                 Ull(avatar));
        // The racer must be at the wheel, not just aboard, and in a vehicle whose class is known.
        if (vehicle != nullptr && driver == avatar && classes_.lookupVehicle(vehicle)) {
            // Remembered for the race: vehicleCheck compares the racer's vehicle with this one,
            // and followedSlot takes it as the sign of racing oneself.
            r.work.vehicleDoid = vehicle->doid();
            char anchor[16];
            // Anchors are numbered by racers launched, not by position, so an empty position
            // leaves no gap at the line: if the second position is empty, the third racer starts
            // from RaceStart2.
            std::snprintf(anchor, sizeof anchor, "RaceStart%u", launched + 1);
            Triple position(0, 0, 0);
            FastOri orientation = FastOri::identity();
            // 0 when the start gate has the anchor; else the gate's own place.
            if (kit_->pieceAnchorPosOri(static_cast<u8>(course_.start), Wide(anchor).c_str(), &position,
                                        &orientation) != 0) {
                FastOri ignored;
                kit_->componentPosition(static_cast<u8>(course_.start), &position, &ignored);
                orientation = FastOri::identity();
            }
            kit_->teleportAvatar(avatar, t2, t1, position, orientation, true);
            vehicle->setVehicleParkingBrakeRange(t2, S);
            lastPosition = position;
            lastOrientation = orientation;
            ZLOG(sLog, 4,
                 u"RaceKit::launchRacers Pole position %d is avoid %llu, driving %llu and will be teleported to "
                 u"(%0.2f, %0.2f, %0.2f)\n",
                 static_cast<int>(i), Ull(avatar), Ull(r.work.vehicleDoid), position.x(), position.y(), position.z());
            launched_[launched] = avatar;
            if (avatar == kit_->pilotDoid())
                playSound("race_starting_soon");
            ++launched;
            publishPlayer(static_cast<u32>(s));
            continue;
        }
        ZLOG(sLog, 3,
             u"RaceKit::launchRacers Pole position %d, avoid %llu, is being removed from race for not driving a "
             u"vehicle\n",
             static_cast<int>(i), Ull(avatar));
        takeOutOfRace(static_cast<u32>(s));
        if (avatar == kit_->pilotDoid())
            kit_->showPilotMessage(u"You must be driving one of the permitted vehicles at start of race!");
        --i;  // the later positions moved up
    }
    kit_->reportMatchStarting();
    if (launched > 0) {
        kit_->setPilotTeleport(t2, t1, lastPosition, lastOrientation, 0, false);
        if (sob())
            repossessStrays();
        kit_->cancelPlacement();
        // A race set off by a join is put down to the kit itself, one started by command to the
        // operator who asked.
        sendFact(RaceFactStart, racerStarted_ ? kit_->kitDoid() : raceRequester_,
                 {{u"GameKitDoid", kit_->kitDoid()}, {u"NumRacers", launched}, {u"NumLaps", laps()}});
    }
    return launched;
}

// Sends away the vehicles in the zone that no racer on a pole position drives.
void RaceGameLogic1::repossessStrays()
{
    const auto strays = GameKitStrayVehicles(env_, kit_, [this](u64 driver, u64) {
        // A vehicle whose driver has no slot counts as stray; that includes a driver doid of 0,
        // which slotOf answers with -1.
        const int s = slotOf(driver);
        return s >= 0 && positionOf(static_cast<u32>(s)) >= 0;
    });
    for (const GameKitStrayVehicle& v : strays) {
        ZLOG(sLog, 3, u"Repossessing vehicle %llu (owned by %llu) in zone %s\n", Ull(v.doid), Ull(v.owner),
             kit_->zoneName().chars() != nullptr ? kit_->zoneName().chars() : u"");
        const std::u16string query = GameKitRequestRepossession(env_, v.doid, v.owner);
        ZLOG(sLog, 4, u"RaceGameLogic1::repossessVehicle starting repo request (%s) for vehicle %llu\n", query.c_str(),
             Ull(v.doid));
    }
}

void RaceGameLogic1::cancelRace()
{
    // The empty standing does two things: the status display reads it as a cancelled race, and
    // storeResults finds nothing to store. The race still passes through RaceOver, so the message
    // stays up before endRace cleans up.
    standing_.clear();
    kit_->showPilotMessage(u"Race cancelled.");
    if (runtime_.firstFinishStep == 0)
        runtime_.firstFinishStep = now_;
    runtime_.raceOverStep = now_;
    setState(RaceOver);
}

void RaceGameLogic1::raceOver()
{
    // Set when nobody has finished, so that the times of the race are complete; a real first
    // finish is kept.
    if (runtime_.firstFinishStep == 0)
        runtime_.firstFinishStep = now_;
    runtime_.raceOverStep = now_;
    setState(RaceOver);
}

void RaceGameLogic1::storeResults()
{
    // Nothing to store, so the earlier results stay where they are.
    if (standing_.empty())
        return;
    results_ = RaceKitResults();
    results_.raceid = raceId_;
    boardResults_.clear();
    // The board keeps each racer's time as counted, while the published block holds it in its
    // stored form and just for the first places.
    for (u32 i = 0; i < standing_.size(); ++i) {
        const RaceKitPlayer& p = racers_[standing_[i].slot].work;
        boardResults_.push_back({p.doid, p.totalRaceSteps});
        if (i < RaceKitPositions)
            results_.entries[i] = {p.doid, RaceStoredSteps(p.totalRaceSteps)};
    }
    publishHistory(0);
    bool entered = false;
    for (const RaceStandingEntry& e : standing_) {
        const RaceKitPlayer& p = racers_[e.slot].work;
        // A time of 0 means not finished, and such a racer must not enter the list of fastest
        // races.
        if (p.totalRaceSteps != 0 && RaceInsertTopTen(&races_, p.doid, p.totalRaceSteps) >= 0)
            entered = true;
    }
    if (entered)
        publishHistory(2);
    // The zone event's results: the finishers in place order.
    std::vector<GameKitResultRecord> records;
    auto text = [](const RaceText& t) { return t ? StringId(t->c_str()) : StringId(); };
    const StringId league = text(raceLeague_), clubLeague = text(raceClubLeague_), typeName = text(type_.name);
    for (const RaceStandingEntry& e : standing_) {
        const RaceKitPlayer& p = racers_[e.slot].work;
        // The event gets finishers only, and no more than there are pole positions. The standing
        // is in place order, so the records are too.
        if (p.totalRaceSteps == 0 || records.size() == RaceKitPositions)
            continue;
        GameKitResultRecord r;
        r.doid = p.doid;
        r.sport = league;
        r.clubDoid = raceLeague_ ? kit_->fetchClubId(p.doid, raceLeague_->c_str(), false) : 0;
        r.text1 = clubLeague;
        r.text2 = typeName;
        r.bestTime = static_cast<s32>(p.totalRaceSteps);
        records.push_back(r);
    }
    if (sob() && !records.empty())
        kit_->eventMatchResults(u"race", records.data(), static_cast<u32>(records.size()), 0);
}

void RaceGameLogic1::endRace()
{
    if (sob()) {
        // Positions and racers are cleared on the source of truth; clients receive that through
        // the blocks.
        std::fill(runtime_.pos, runtime_.pos + RaceKitPositions, RaceKitNone);
        for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
            if (racers_[s].work.doid == 0)
                continue;
            resetRacer(s, 0);
            publishPlayer(s);
            publishGate(s);
        }
    }
    kit_->showPilotMessage(u"Race Over");
    // After a race set off by a join the track goes back to open practice, mode 2. After an
    // operator's race it closes, mode 1.
    if (racerStarted_) {
        config_.mode = 2;
        runtime_.courseMode = RaceOpen;
    } else {
        config_.mode = 1;
        runtime_.courseMode = RaceClosed;
        resetAllRacers();
    }
    if (sob())
        publishConfig();
    scheduledStart_ = 0;
    runtime_.raceStartStep = runtime_.firstFinishStep = runtime_.raceOverStep = 0;
    standing_.clear();
    // The state is already set above; this call publishes it together with the cleared times and
    // restarts the message time.
    setState(runtime_.courseMode);
}

// Moves the race along, at most one state a step. Every copy runs it, so a client can change state
// at the right step without waiting for the block. Actions that belong to the source of truth are
// guarded here or in what they call.
void RaceGameLogic1::stateStep()
{
    switch (runtime_.courseMode) {
    case RaceRecording: standing_.clear(); break;
    case RaceAnnounced:
        // Waits until the start is less than 600 steps away. With nobody left on a position the
        // race is cancelled during the wait.
        if (now_ + LaunchAhead <= scheduledStart_) {
            if (RaceRacersInRace(runtime_.pos) == 0)
                cancelRace();
            break;
        }
        if (launchRacers() > 0) {
            setState(RaceLaunched);
            const std::u16string kind = course_.finish != RaceKitNone ? u"Drag Race" : u"Race";
            kit_->showPilotMessage(
                (RaceTypeNameOrOpen(type_) + u" " + kind +
                 u" starting soon.  You will not be able to drop objects until after the race is over.")
                    .c_str());
        } else {
            cancelRace();
        }
        break;
    case RaceLaunched:
        // The race runs from the first step after the scheduled start.
        if (now_ > scheduledStart_) {
            setState(RaceRacing);
            const int f = followedSlot();
            // A spectator, or someone following a racer outside the race, reads of the start. A
            // racer, or a passenger of one, gets the sound and the call to go.
            if (slotOf(kit_->pilotDoid()) < 0 || f < 0 || positionOf(static_cast<u32>(f)) < 0) {
                kit_->showPilotMessage(u"They're off!");
            } else {
                playSound("race_start");
                display_[0] = u"GO! GO! GO!";
                display_[1] = u"Punch it!";
                display_[2] = u"Drive across the green Start line!";
            }
        }
        break;
    case RaceRacing:
        computeStanding();
        // Nobody is left to race, for instance after all have left their vehicles, so the race
        // ends with no finisher.
        if (sob() && standing_.empty())
            raceOver();
        break;
    case RaceFinishing: {
        hadRacers_ = true;
        computeStanding();
        bool allDone = true;
        for (u32 i = 0; i < RaceKitPositions; ++i) {
            const int s = RaceSlotOfId(runtime_.pos[i]);
            if (s >= 0 && racers_[s].work.totalRaceSteps == 0)
                allDone = false;
        }
        // Waits until all have finished, or 1800 steps after the first did, whichever comes first.
        if (now_ <= runtime_.firstFinishStep + FinishingGrace && !allDone)
            break;
        raceOver();
        if (sob())
            reportRaceToLeague();
        sendFact(RaceFactComplete, standing_.empty() ? kit_->kitDoid() : racers_[standing_.front().slot].work.doid,
                 {{u"GameKitDoid", kit_->kitDoid()}});
        break;
    }
    case RaceOver:
        // The results stay up for 15 s. Storing must come before endRace, which resets the racers'
        // times and empties the standing.
        if (now_ > runtime_.raceOverStep + ResultsShown) {
            if (hadRacers_)
                storeResults();
            endRace();
        }
        break;
    default: break;
    }
}

void RaceGameLogic1::startArcade()
{
    // Coming here with practice already on skips the sound and the config, but still opens the
    // track and resets the racers.
    if (config_.mode != 2) {
        config_.mode = 2;
        playSound("race_announce");
        publishConfig();
    }
    setState(RaceOpen);
    validate();
    resetAllRacers();
}

void RaceGameLogic1::stopArcade()
{
    // Racers are published one by one here because a lap may be running, and the other copies have
    // to see it end.
    for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
        if (racers_[s].work.doid == 0)
            continue;
        resetRacer(s, 0);
        publishPlayer(s);
        publishGate(s);
    }
    config_.mode = 1;
    if (sob())
        publishConfig();
    setState(RaceClosed);
}

void RaceGameLogic1::vehicleCheck()
{
    std::vector<u32> boot;
    for (u32 s : slotsInRace()) {
        RacerSlot& r = racers_[s];
        // Whoever has finished may get out of the vehicle.
        if (r.work.totalRaceSteps != 0)
            continue;
        PixGameKitVehicleControls* vehicle = vehicleOf(r.work.doid);
        bool out = vehicle == nullptr, notQualifying = false;
        if (vehicle != nullptr) {
            u64 doid = 0;
            if (!FidGuardedCall(vehicle, [&] { doid = vehicle->doid(); })) {
                ZLOG(sLog, 2, u"%llu fault in handling stepParticipant( %llu )\n", Ull(kit_->kitDoid()),
                     Ull(r.work.doid));
                out = true;
            } else if (doid != r.work.vehicleDoid) {
                notQualifying = !qualifies(r.work.doid);
                if (notQualifying)
                    r.vehicleFault = true;
                // Before the launch no vehicle is remembered, so changing is fine as long as the
                // new one qualifies. Afterwards sitting in a different vehicle counts as being
                // out, even in a qualifying one.
                out = r.work.vehicleDoid != 0 || notQualifying;
            }
        }
        const u64 since = r.outSince;
        // Keeps the step since which the racer has been out and answers true when it is time to
        // remove them. The old value is saved first for the log.
        if (RaceOutOfVehicleCheck(&r.outSince, out, notQualifying, now_)) {
            ZLOG(sLog, 3,
                 u"RaceKit: noticed user %llu (id %d) was in different vehicle at step %llu, has been out since %llu, "
                 u"booting from race\n",
                 Ull(r.work.doid), static_cast<int>(RacePlayerId(s)), Ull(now_), Ull(since));
            boot.push_back(s);
        }
    }
    if (boot.empty())
        return;
    // Removal waits until all racers have been checked, so one broadcast can show the positions
    // before and after. Reason 2 stands for the vehicle, as reason 1 does for the operator.
    RacePositionsChange change;
    for (u32 i = 0; i < 8; ++i)
        change.before[i] = static_cast<u8>(runtime_.pos[i]);
    for (u32 s : boot)
        takeOutOfRace(s);
    for (u32 i = 0; i < 8; ++i)
        change.after[i] = static_cast<u8>(runtime_.pos[i]);
    change.reason = 2;
    broadcast(RaceBroadcastPositions, RaceEncodePositions(change));
}

void RaceGameLogic1::tellPositionsChanged(const RacePositionsChange& change)
{
    for (u8 before : change.before) {
        const int s = RaceSlotOfId(before);
        // Looks for ids that were there before and are gone after; moving up a place is no reason
        // for a message.
        if (s < 0 || std::find(change.after, change.after + 8, before) != change.after + 8)
            continue;
        const u64 doid = racers_[s].work.doid;
        // The racer has left the zone meanwhile, and there is no name to tell.
        if (doid == 0)
            continue;
        const bool pilot = doid == kit_->pilotDoid();
        const StringId name = kit_->avatarName(doid);
        const std::u16string who = name.chars() != nullptr ? name.chars() : u"";
        std::u16string text;
        if (change.reason == 1)
            text = pilot ? u"The operator has disqualified you from the race!"
                         : u"The operator has disqualified " + who + u" from the race!";
        else
            text = pilot ? u"You must be driving a " + RaceVehicleText(type_) + u" to participate in the race."
                         : who + u" is no longer in a qualifying vehicle.";
        kit_->showPilotMessage(text.c_str());
    }
}

// The three heads-up windows and the guide arrow of a racer's client in the kit's place.
void RaceGameLogic1::stepHuds()
{
    auto* panel = env_ != nullptr
                      ? static_cast<PixGameKitControlPanel*>(env_->variable(StringId(GameKitControlPanelEnvName)))
                      : nullptr;
    if (panel == nullptr)
        return;
    const u64 pilot = kit_->pilotDoid();
    const int own = slotOf(pilot);
    // The windows belong to racers who are in the zone and for whom This Place is the kit's zone.
    // Losing any of these takes the windows, dialogs and prompts down, and coming back builds them
    // anew.
    if (!kit_->pilotInZone() || own < 0 || thisPlace_ == nullptr || thisPlace_->zoneOfPilot() != kit_->activityZone()) {
        destroyHuds(panel);
        return;
    }
    // Once for each arrival: the hint's clock starts, on the first arrival only, and the menu is
    // rebuilt so that it gets the race entries.
    if (!hudsMade_) {
        hudsMade_ = true;
        if (hintOn_ && hintStart_ == 0)
            hintStart_ = now_;
        ZLOG(sLog, 4, u"%llu RaceGLU invoking thisPlaceManager_->rebuildMenu()\n", Ull(kit_->kitDoid()));
        thisPlace_->rebuildMenu();
    }
    for (int k = 0; k < HudKinds; ++k) {
        // A window the panel could not give now is asked for again on the next step.
        if (huds_[k].window == nullptr && (huds_[k].window = panel->newHudWindowFor(this)) != nullptr) {
            huds_[k].window->setEnvironment(env_);
            makeHud(static_cast<RaceHudKind>(k));
        }
    }
    const u32 state = runtime_.courseMode;
    const int f = followedSlot();
    const RacerSlot* followed = f >= 0 ? &racers_[f] : nullptr;
    const bool inRace = followed != nullptr && positionOf(static_cast<u32>(f)) >= 0;
    const bool finished = followed != nullptr && followed->work.totalRaceSteps != 0;
    const bool drag = course_.finish != RaceKitNone;

    bool info = false, leaders = false;
    switch (state) {
    case RaceClosed: leaders = course_.length > 0 && inRace; break;
    case RaceOpen:
        // Race Info shows while a practice lap runs. On a course with a finish gate it goes away
        // at lap number 2. The list of fastest laps takes its turn while no lap is running and
        // there is at least one lap to list.
        info = followed != nullptr && followed->work.lapStartStep != 0 && !(drag && followed->work.lapNum == 2);
        leaders = (followed == nullptr || followed->work.lapStartStep == 0) && laps_.entries[0].doid != 0;
        break;
    case RaceAnnounced:
    case RaceLaunched:
    case RaceOver: leaders = true; break;
    case RaceRacing:
    case RaceFinishing:
        // During a race the two windows exclude each other: those still racing see their own place
        // and time, finishers and spectators the leaders.
        info = inRace && !finished;
        leaders = !info;
        break;
    default: break;
    }

    if (followed != nullptr && huds_[HudRaceInfo].window != nullptr) {
        RaceInfoInput in;
        in.state = state;
        in.drag = drag;
        in.now = now_;
        in.lapStartStep = followed->work.lapStartStep;
        in.scheduledStart = scheduledStart_;
        in.lapNum = followed->work.lapNum;
        in.laps = laps();
        in.place = followed->place;
        in.ranked = followed->ranked;
        const RaceInfoCells cells = RaceInfoOf(in);
        RaceHud& h = huds_[HudRaceInfo];
        h.write(0, cells.place);
        h.write(1, cells.of);
        h.write(2, cells.lap);
        h.write(3, cells.time);
    }
    if (huds_[HudLeaders].window != nullptr)
        updateLeaders();
    huds_[HudRaceInfo].show(info);
    huds_[HudLeaders].show(leaders);
    if (huds_[HudCourseStatus].window != nullptr)
        updateCourseStatus(f, inRace);
    aimArrow(panel, f, inRace, finished);
}

void RaceGameLogic1::playSound(const char* name, double volume)
{
    // Sounds are for the client of a pilot who has a slot in this zone. The calls in shared code
    // therefore do nothing elsewhere.
    if (sob() || env_ == nullptr || !kit_->pilotInZone() || slotOf(kit_->pilotDoid()) < 0)
        return;
    PixSoundManager3* sounds = GetSoundManager3(env_);
    if (sounds == nullptr)
        return;
    const std::string file = std::string("GameKit/RaceKit/") + name + ".ogg";
    sounds->playOneShotDirect(StringId(std::u16string(file.begin(), file.end()).c_str()), volume, 0.0, 0.0, 0);
}

// A notice waits until its time after the last change of the display texts.
void RaceGameLogic1::takeNotice()
{
    RaceNotice& n = notices_[noticeRead_];
    // A duration of 0 marks a place in the ring with nothing waiting. With 90, the text now shown
    // gets at least three seconds before the notice replaces it.
    if (n.duration == 0 || now_ <= messageTime_ + n.duration)
        return;
    display_[0] = n.title;
    display_[1] = n.text;
    display_[2] = n.third;
    messageTime_ = now_;
    if (n.bestLapSound)
        playSound("best_lap");
    // Frees the place in the ring and moves on, so notices come out in the order they were queued.
    n.duration = 0;
    noticeRead_ = (noticeRead_ + 1) % 4;
}

void RaceGameLogic1::updateCourseStatus(int f, bool inRace)
{
    const u64 pilot = kit_->pilotDoid();
    const int own = slotOf(pilot);
    const u32 state = runtime_.courseMode;
    // The caller has made sure that the pilot has a slot; own would otherwise be -1.
    const RacerSlot& me = racers_[own];
    const bool lapStarted = me.work.lapStartStep != 0;
    // Waiting notices come out during a lap on the open track or a race, and wait in the ring at
    // other times.
    if ((state == RaceOpen && lapStarted) || state == RaceRacing)
        takeNotice();
    RaceStatusInput in;
    in.state = state;
    // The hint lasts 600 steps, 20 s, and is for pilots with no rating. Once the condition fails
    // it is off for good.
    in.hint = hintOn_ && me.work.rating == 0 && now_ < hintStart_ + 600;
    if (!in.hint)
        hintOn_ = false;
    in.hasCourse = course_.length > 0;
    in.isOperator = isOperator(pilot);
    in.typeName = RaceTypeNameOrOpen(type_);
    in.vehicleName = type_.name ? *type_.name : u"vehicle";
    in.drag = course_.finish != RaceKitNone;
    in.holdsPosition = positionOf(static_cast<u32>(own)) >= 0;
    // Following someone else who is in the race, while holding no position oneself, means riding
    // along.
    in.passenger = !in.holdsPosition && inRace && f != own;
    in.inVehicle = vehicleOf(pilot) != nullptr;
    in.lapStarted = lapStarted;
    in.nothingRecorded = runtime_.lastGate == RaceKitNone;
    in.noFinishGate = course_.finish == RaceKitNone;
    in.leagueReport = config_.leagueReport != 0;
    if (state == RaceAnnounced || state == RaceLaunched) {
        const u64 start = runtime_.raceStartStep;
        // Rounds up, so the count reaches 1 in the last second and 0 at the start: 89 steps before
        // it shows 3, 29 steps before it shows 1.
        const u32 seconds = start > now_ ? static_cast<u32>((start - now_) / 30 + 1) : 0;
        if (seconds != countdown_) {
            countdown_ = seconds;
            if (seconds >= 1 && seconds <= 3)
                playSound("race_countdown");
        }
    }
    in.seconds = countdown_;
    in.now = now_;
    in.firstFinishStep = runtime_.firstFinishStep;
    in.racersInRace = static_cast<u32>(standing_.size());
    if (!standing_.empty()) {
        const RacerSlot& first = racers_[standing_.front().slot];
        const StringId name = kit_->avatarName(first.work.doid);
        in.winner = name.isNull() ? u"" : name.chars();
        in.winnerSteps = standing_.front().totalRaceSteps;
    }
    // The client has moved to a state that the source of truth has not published yet.
    in.stale = !sob() && state != runtimeReg_.courseMode;
    for (int i = 0; i < 3; ++i)
        in.display[i] = display_[i];
    const RaceStatusLines lines = RaceCourseStatusOf(in);
    // Has to come before the alpha below, which is counted from the message time.
    if (lines.restart)
        messageTime_ = now_;
    RaceHud& h = huds_[HudCourseStatus];
    for (int i = 0; i < 3; ++i)
        h.write(static_cast<size_t>(i), lines.lines[i]);
    const u32 alpha = RaceStatusAlpha(lines, now_ >= messageTime_ ? now_ - messageTime_ : 0);
    if (alpha != statusAlpha_) {
        statusAlpha_ = alpha;
        // The window takes translucency, the opposite of alpha: 224 becomes 31, and 0 becomes 255.
        // It is set only when the value changes.
        h.window->setTranslucency(static_cast<int>(255 - alpha));
    }
    h.show(alpha != 0);
}

void RaceGameLogic1::aimArrow(PixGameKitControlPanel* panel, int followed, bool inRace, bool finished)
{
    u32 target = RaceKitNone;
    const u32 state = runtime_.courseMode;
    if (followed >= 0) {
        // The registered target is the one confirmed by the source of truth, not the client's own
        // forecast.
        const u32 gate = racers_[followed].gateReg.targetGate;
        // While recording, the arrow leads an operator to the start gate and stops once the first
        // gate is recorded, as the way from there is the operator's choice.
        if (state == RaceRecording && isOperator(kit_->pilotDoid()) && runtime_.lastGate == RaceKitNone)
            target = gate;
        else if (state == RaceOpen)
            target = gate;
        else if ((state == RaceRacing || state == RaceFinishing) && inRace && !finished)
            target = gate;
    }
    Triple position(0, 0, 0);
    FastOri orientation = FastOri::identity();
    const bool aimed =
        RacePieceIdInRange(target) && kit_->componentPosition(static_cast<u8>(target), &position, &orientation);
    panel->claimGuideArrow(this);
    arrowHeld_ = true;
    if (aimed) {
        panel->setGuideArrowSubject(kit_->pilotDoid());
        panel->setGuideArrowTarget(position);
    } else {
        // The arrow stays claimed without a target, but has no subject and is hidden, so it can be
        // aimed again on a later step.
        panel->setGuideArrowSubject(0);
    }
    panel->showGuideArrow(aimed);
}

void RaceGameLogic1::updateLeaders()
{
    const u32 state = runtime_.courseMode;
    RaceLeadersInput in;
    in.state = state;
    in.typeName = RaceTypeNameOrOpen(type_);
    in.leagueReport = config_.leagueReport != 0;
    in.laps = laps();
    // For 225 steps, 7.5 s, after the race is over the list shows times, then ratings. A
    // raceOverStep of 0 means the race is not over yet.
    in.timesShown = runtime_.raceOverStep == 0 || now_ < runtime_.raceOverStep + 225;
    auto name = [&](u64 doid) {
        const StringId n = doid != 0 ? kit_->avatarName(doid) : StringId();
        return std::u16string(n.isNull() ? u"" : n.chars());
    };
    if (state == RaceOpen) {
        for (const RaceKitTimeEntry& e : laps_.entries)
            in.racers.push_back({name(e.doid), 0, e.doid != 0 ? e.steps : 0, 0});
    } else if (state >= RaceRacing && state <= RaceOver) {
        for (const RaceStandingEntry& e : standing_) {
            const RacerSlot& r = racers_[e.slot];
            in.racers.push_back({name(r.work.doid), r.work.rating, e.totalRaceSteps, r.work.lapNum});
        }
    } else {
        for (u32 i = 0; i < RaceKitPositions; ++i) {
            const int s = RaceSlotOfId(runtime_.pos[i]);
            // An empty position still takes a row, so the racers after it keep their numbers.
            if (s < 0 || racers_[s].work.doid == 0)
                in.racers.push_back({});
            else
                in.racers.push_back({name(racers_[s].work.doid), racers_[s].work.rating, 0, 0});
        }
    }
    const RaceLeadersCells cells = RaceLeadersOf(in);
    RaceHud& h = huds_[HudLeaders];
    // Cell 0 is the title. The rows follow in pairs, name then value, in the order makeHud created
    // them: the third racer has cells 5 and 6.
    h.write(0, cells.title);
    for (size_t i = 0; i < cells.names.size(); ++i) {
        h.write(1 + 2 * i, cells.names[i]);
        h.write(2 + 2 * i, cells.values[i]);
    }
}

void RaceGameLogic1::stepSign()
{
    PixObstacleSwob* sign = kit_->hostSwob();
    // Without a leader board on the course there is nothing to write to.
    if (sign == nullptr || course_.leaderBoard == RaceKitNone)
        return;
    auto name = [&](u64 doid) {
        const StringId n = doid != 0 ? kit_->avatarName(doid) : StringId();
        return std::u16string(n.isNull() ? u"" : n.chars());
    };
    auto rating = [&](u64 doid) {
        const int s = slotOf(doid);
        return s < 0 ? 0u : racers_[s].work.rating;
    };
    RaceBoardInput in;
    const StringId zone = kit_->zoneName();
    if (!zone.isNull())
        in.zoneName = zone.chars();
    in.state = runtime_.courseMode;
    in.typeName = RaceTypeNameOrOpen(type_);
    in.drag = course_.finish != RaceKitNone;
    in.resultsStored = !boardResults_.empty();
    in.courseValid = course_.flags == RaceCourseValid;
    for (const RaceKitTimeEntry& e : laps_.entries) {
        // The entries are filled from the front, so the first empty one ends the list.
        if (e.doid == 0)
            break;
        in.fastestLaps.push_back({name(e.doid), e.steps, 0, 0});
    }
    // A standing exists during and just after a race and has the latest values. When it has been
    // cleared, the kept results take its place.
    if (!standing_.empty()) {
        for (const RaceStandingEntry& e : standing_) {
            const RaceKitPlayer& p = racers_[e.slot].work;
            in.ranked.push_back({name(p.doid), p.totalRaceSteps, p.lapNum, p.rating});
        }
    } else if (in.state == RaceClosed || in.state == RaceOver) {
        // After the race: the results kept, the racers' own times having been reset.
        for (const RaceKitTimeEntry& e : boardResults_)
            in.ranked.push_back({name(e.doid), e.steps, 0, rating(e.doid)});
    }
    GameKitShowSignCells(sign, RaceLeaderBoardCells(in));
}

void RaceGameLogic1::makeHud(RaceHudKind kind)
{
    RaceHud& h = huds_[kind];
    PixGameKitHudWindow* w = h.window;
    // Builds the fixed layout of a window. Labels that do not change are added to the window
    // alone; cells whose text changes also go through h.cell, and their order there is the
    // numbering used by the writers.
    switch (kind) {
    case HudRaceInfo: {
        const int rows[] = {5, 26, 26, 26, 5};
        const int columns[] = {1, 49, 5, 50, 40, 5};
        w->setGrid(5, rows, 6, columns);
        w->setPositionAndName(20, 20, u"Race Info");
        w->addTextCell(1, 1, u"Place:");
        w->addTextCell(2, 1, u"Lap:");
        w->addTextCell(3, 1, u"Time:");
        h.cell(w->addTextCell(1, 3, u""));  // place
        h.cell(w->addTextCell(1, 4, u""));  // of
        h.cell(w->addTextCell(2, 3, u""));  // lap
        h.cell(w->addTextCell(3, 3, u""));  // time
        break;
    }
    case HudLeaders: {
        const int rows[] = {28, 18, 18, 18, 18, 18, 18, 18, 18, 5};
        const int columns[] = {5, 30, 5, 95, 70, 10};
        w->setGrid(10, rows, 6, columns);
        w->setPositionAndName(20, -106, u"Leaders");
        w->addPictureRect(0, 0, 215, 8, u"GameKit/RaceKit/checker_strip.png");
        // The starting text is handed over twice so that the record matches the window; otherwise
        // a first write of that same text would be sent needlessly.
        h.cell(w->addTextRect(0, 0, 215, 26, u"Leader Info"), u"Leader Info");
        const char16_t* places[] = {u"1st:", u"2nd:", u"3rd:", u"4th:", u"5th:", u"6th:", u"7th:", u"8th:"};
        for (int row = 1; row <= 8; ++row) {
            w->addTextCell(row, 1, places[row - 1]);
            h.cell(w->addTextCell(row, 3, u""));
            h.cell(w->addTextCell(row, 4, u""));
        }
        break;
    }
    case HudCourseStatus: {
        const int rows[] = {5, 30, 25, 5, 57, 5};
        const int columns[] = {5, 250, 5};
        w->setGrid(6, rows, 3, columns);
        w->setPositionAndName(0, 0, u"Course Status");
        for (const char* sound :
             {"race_starting_soon", "race_countdown", "race_start", "right_gate", "right_gate_local",
              "right_gate_server", "wrong_gate", "best_lap", "last_lap", "race_over", "race_announce",
              "course_record_start", "course_record_stop", "course_erased"})
            playSound(sound, 0.0);
        for (const auto& [row, text] : {std::pair{1, u"Course Loading"}, std::pair{2, u"Please Wait..."},
                                        std::pair{4, u"Your patience is appreciated."}})
            h.cell(w->addTextCell(row, 1, text), text);
        break;
    }
    default: break;
    }
}

// Takes down all that a pilot outside the place should not see: windows, arrow, dialogs and
// messages. Pointers and ids are cleared on the way, so stepHuds can call this on every step while
// the pilot is away.
void RaceGameLogic1::destroyHuds(PixGameKitControlPanel* panel)
{
    for (RaceHud& h : huds_)
        h.close();
    if (arrowHeld_) {
        arrowHeld_ = false;
        panel->releaseGuideArrow(this);
    }
    if (eraseDialog_ != nullptr) {
        eraseDialog_->deleteMe();
        eraseDialog_ = nullptr;
    }
    if (pickUpDialog_ != nullptr) {
        pickUpDialog_->deleteMe();
        pickUpDialog_ = nullptr;
        pickUpPiece_ = RaceKitNone;
    }
    // Asked before hudsMade_ is cleared below, so the flashing is stopped once, on leaving.
    if (hudsMade_ && thisPlace_ != nullptr)
        thisPlace_->setThisPlaceFlashing(this, false);
    if (PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr) {
        for (u64* id : {&hint_, &racePrompt_}) {
            if (*id != 0)
                bar->cancelMessage(*id);
            *id = 0;
        }
    }
    hudsMade_ = false;
    // No real alpha reaches 256, so the first value for the next window is certain to be set.
    statusAlpha_ = 256;
}

// The lights of the gate pieces for a racer's client.
void RaceGameLogic1::stepLights()
{
    const u64 pilot = kit_->pilotDoid();
    const int own = slotOf(pilot);
    if (!kit_->pilotInZone() || own < 0)
        return;
    const int followed = followedSlot();
    // With nobody to follow, the pilot's own record is used, so the lights still work for someone
    // on foot.
    const RacerSlot& r = racers_[followed >= 0 ? followed : own];
    const u32 state = runtime_.courseMode;
    const bool inRace = followed >= 0 && positionOf(static_cast<u32>(followed)) >= 0;
    const bool racing = state == RaceRacing || state == RaceFinishing;
    RaceLightsInput in;
    in.state = state;
    in.operatorPilot = isOperator(pilot);
    in.lastGate = runtime_.lastGate;
    // The gates are shown on the open track or to those in the race, on a valid course, and no
    // longer to a racer who has finished.
    in.showing =
        (inRace || state == RaceOpen) && course_.flags == RaceCourseValid && !(racing && r.work.totalRaceSteps != 0);
    in.target = static_cast<u8>(r.gateReg.targetGate);
    in.lastLap = r.work.lapNum == laps();
    const u64 start = runtime_.raceStartStep;
    // Rounded up in the same way as the countdown text, so light and text change together.
    in.secondsToStart = start > now_ ? (start - now_) / 30 + 1 : 0;
    in.gates = gates_;
    const auto lights = RaceGateLights(pieces_, course_, in);
    const StringId face = InterfaceStringIdFromTypeInfo(typeid(PixGamePieceIndicators));
    for (u8 id = RaceKitFirstPiece; id <= RaceKitLastPiece; ++id) {
        auto* piece = static_cast<PixGamePiece*>(kit_->pieceObject(id));
        if (piece == nullptr)
            continue;
        const char16_t* name = RaceLightName(lights[id - RaceKitFirstPiece]);
        const StringId light = name != nullptr ? StringId(name) : StringId();
        // The call goes into a piece's own object, which may fault. One faulty piece is logged and
        // the others still get their lights.
        if (!FidGuardedCall(piece, [&] {
                if (auto* indicators = static_cast<PixGamePieceIndicators*>(piece->queryInterface(face, -1)))
                    indicators->setIndicatorState(0, light);
            }))
            ZLOG(sLog, 2, u"%llu calling setIndicatorState() faulted\n", Ull(kit_->kitDoid()));
    }
}

// The slot whose race this client shows. A pilot who was launched is followed themselves, even
// when out of the vehicle for a moment. Otherwise it is the driver of the vehicle the pilot sits
// in, which makes passengers follow their driver; -1 if there is none.
int RaceGameLogic1::followedSlot()
{
    const u64 pilot = kit_->pilotDoid();
    const int own = slotOf(pilot);
    if (own >= 0 && racers_[own].work.vehicleDoid != 0)
        return own;
    PixGameKitVehicleControls* vehicle = pilot != 0 ? vehicleOf(pilot) : nullptr;
    u64 driver = 0;
    if (vehicle != nullptr && !FidGuardedCall(vehicle, [&] { driver = vehicle->vehicleDriver(now_); })) {
        ZLOG(sLog, 2, u"%llu calling vehicleDriver() on avatar %llu's vehicle faulted\n", Ull(kit_->kitDoid()),
             Ull(pilot));
        driver = 0;
    }
    return slotOf(driver);
}

void RaceGameLogic1::noticeRecord(const RaceRecordNotice& notice)
{
    const int s = followedSlot();
    // Notices are for the racer followed and the lap now reached. One that arrives after the next
    // lap has begun is dropped.
    if (s < 0 || notice.slot != static_cast<u32>(s) || notice.lap != racers_[s].work.lapNum)
        return;
    const bool own = racers_[s].work.doid == kit_->pilotDoid();
    int personal = -1;
    // Entering the time changes the list, so it is done just for the pilot's own timed laps, not
    // when riding with another driver.
    if (notice.kind == 2 && own)
        personal = RaceInsertPersonalBest(personalBests_, notice.steps);
    const RaceNotice shown =
        RaceRecordNoticeOf(notice, runtime_.courseMode == RaceOpen, course_.finish != RaceKitNone, own, personal);
    if (shown.shown)
        queueNotice(shown);
}

void RaceGameLogic1::onStep(u64 step)
{
    now_ = step;
    // The manager may not exist yet when the logic starts, so it is looked for on each step until
    // found, and this object is then added once.
    if (thisPlace_ == nullptr && env_ != nullptr && (thisPlace_ = GetThisPlaceManager(env_)) != nullptr)
        thisPlace_->addThisPlaceUser(this, 5, nullptr);
    zoneAdvisor_.follow(kit_, this);
    if (typeDue_ && classes_.loaded()) {
        const RaceText league = type_.league;
        type_ = RaceTypeOf(classes_, config_);
        typeDue_ = false;
        // Ratings belong to a league. After a change they are set to 0, meaning unknown, and
        // refreshRatings asks again for each.
        if (sob() && type_.league != league) {
            // The next refresh fetches the ratings of the new league.
            for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
                if (racers_[s].work.doid != 0 && racers_[s].work.rating != 0) {
                    racers_[s].work.rating = 0;
                    publishPlayer(s);
                }
            }
        }
    }
    if (sortDue_) {
        sortDue_ = false;
        sortPositions();
    }
    // Comes after type and order are settled, so a launch in this step uses the new ones, and
    // before the displays, which then show the new state.
    stateStep();
    kit_->reportPieceValue(course_.leaderBoard);
    if (sob() && step % 32 == 0)
        stepSign();
    // Work that need not run on every step is done every 16, about twice a second: vehicles and
    // ratings on the source of truth, lights and prompts on clients.
    if (step % 16 == 0) {
        if (runtime_.courseMode == RaceOpen && course_.start != RaceKitNone) {
            for (u32 s = 0; s < RaceKitBlockSlots; ++s) {
                // A racer can have no target when the slot was taken before there was a start
                // gate; on the open track they are sent to the start.
                if (racers_[s].work.doid != 0 && racers_[s].targetGate == RaceKitNone) {
                    racers_[s].targetGate = course_.start;
                    publishGate(s);
                }
            }
        }
        if (sob()) {
            vehicleCheck();
            refreshRatings();
        } else {
            stepLights();
            stepPrompts();
        }
    }
    if (!sob())
        stepHuds();
    if (menuDue_ && kit_->pilotInZone()) {
        menuDue_ = false;
        refreshMenuStates();
    }
    // The first step counts as if an operator were there, so the 60 s before the track opens by
    // itself are counted from then and not from step 0.
    bool operatorHere = lastOperatorStep_ == 0;
    for (u32 s = 0; s < RaceKitBlockSlots && !operatorHere; ++s)
        operatorHere = isOperator(racers_[s].work.doid);
    if (operatorHere)
        lastOperatorStep_ = step;
    if (runtime_.courseMode != RaceClosed)
        arcadeAsked_ = false;
    // Opens a closed track to practice when no operator has been around for 1800 steps. It waits
    // for the config, since the mode is not known before.
    if (sob() && runtime_.courseMode == RaceClosed && configReceived_ &&
        step > lastOperatorStep_ + ArcadeAfterOperator && !arcadeAsked_) {
        arcadeAsked_ = true;  // once until the broadcast has opened the track
        broadcast(RaceBroadcastArcadeStarted);
    }
}

ScriptValue RaceGameLogic1::checkPerm(const WChar* action, const Triple&, int bindingCount,
                                      const PermissionBinding* bindings)
{
    // The answer 2 leaves the decision to others, which is right for a question without an action.
    if (action == nullptr)
        return ScriptValue(2.0);
    u64 avatar = 0;
    // If no avatar is given or reading it faults, avatar stays 0, finds no slot and counts as not
    // in the race.
    if (auto* av = static_cast<PixZsAvInfo*>(FindScriptHookArgAv(bindings, bindingCount)))
        FidGuardedCall(av, [&] { avatar = av->doid(); });
    const int s = slotOf(avatar);
    const bool inRace = s >= 0 && positionOf(static_cast<u32>(s)) >= 0;
    return ScriptValue(static_cast<double>(RaceZonePermission(runtime_.courseMode, action, inRace)));
}

void RaceGameLogic1::onLogicDeve(u64 r, u8 code, u32 size, const u8* bytes)
{
    if (!sob())
        return;
    // A course list of the wrong size is logged as such below.
    const auto expected = RaceRequestPayloadSize(code);
    if (expected && size != *expected && code != RaceRequestFullCourse) {
        ZLOG(sLog, 2, u"RaceKit: request %d of %u bytes from %llu ignored\n", static_cast<int>(code), size, Ull(r));
        return;
    }
    // Whoever has no slot gets -1. Joining, leaving and the report setting need a slot; the
    // operator commands do not.
    const int s = slotOf(r);
    switch (code) {
    case RaceRequestRecord:
        if (!RaceDecodeEmpty(bytes, size))
            break;
        if (!isOperator(r)) {
            ZLOG(sLog, 2, u"RaceKit: got request to record course from non-operator %llu\n", Ull(r));
            break;
        }
        validate();
        // A recording needs a course that is not recorded and has no other flag than the one for
        // no pieces: with a missing or second start gate nothing happens. It is also refused
        // outside the closed state while a course has a length.
        if ((course_.flags & RaceCourseNotRecorded) == 0 || (course_.flags & ~0x20u & ~0x2u) != 0 ||
            (runtime_.courseMode != RaceClosed && course_.length > 0))
            break;
        clearHistories(true);
        recordingOperator_ = r;
        broadcast(RaceBroadcastRecording);
        break;
    case RaceRequestErase:
        if (!RaceDecodeEmpty(bytes, size))
            break;
        if (isOperator(r))
            broadcast(RaceBroadcastErased);
        else
            ZLOG(sLog, 2, u"RaceKit: got request to erase course from non-operator %llu\n", Ull(r));
        break;
    case RaceRequestStart: {
        // The start is the client's wish. RaceAcceptedStartStep decides whether and how it fits
        // the present step, and the step it answers is the one announced.
        const auto start = RaceDecodeStep(bytes, size);
        if (!start)
            break;
        if (!isOperator(r)) {
            ZLOG(sLog, 2, u"RaceKit: got request to start race from non-operator %llu\n", Ull(r));
            break;
        }
        validate();
        if (course_.flags != RaceCourseValid) {
            ZLOG(sLog, 2, u"RaceKit: got request to race on course that's not ready\n");
            break;
        }
        const auto accepted = RaceAcceptedStartStep(*start, now_);
        if (!accepted) {
            ZLOG(sLog, 2, u"RaceKit: start step %llu of %llu not accepted at step %llu\n", Ull(*start), Ull(r),
                 Ull(now_));
            break;
        }
        // An operator's race ends practice, so that a join during it is not taken for a request to
        // start another race.
        if (config_.mode != 1) {
            config_.mode = 1;
            publishConfig();
        }
        announce(r, *accepted, false);
        break;
    }
    case RaceRequestStop:
        if (!RaceDecodeEmpty(bytes, size))
            break;
        // Besides operators, the racer whose join set the race off may stop it.
        if (isOperator(r) || (racerStarted_ && r == raceRequester_)) {
            broadcast(RaceBroadcastStopped);
            sendFact(RaceFactAbort, r, {{u"GameKitDoid", kit_->kitDoid()}});
        } else
            ZLOG(sLog, 2, u"RaceKit: got unacceptable request to stop race from %llu\n", Ull(r));
        break;
    case RaceRequestJoin:
        if (!RaceDecodeStep(bytes, size) || s < 0)
            break;
        // The step in the request is only checked for form. The broadcast carries the step of the
        // source of truth, so the order of joining does not depend on the clients' clocks.
        broadcast(RaceBroadcastJoined, RaceEncodeJoined({r, now_}));
        // On the open practice track the first join also sets off a race, 60 s ahead. Later joins
        // find the state changed and just add a racer.
        if (config_.mode == 2 && runtime_.courseMode == RaceOpen) {
            validate();
            if (course_.flags != RaceCourseValid) {
                ZLOG(sLog, 2, u"RaceKit: handleJoinRace got request to race on course that's not ready\n");
                break;
            }
            announce(r, now_ + ArcadeJoinAhead, true);
        }
        sendFact(RaceFactJoin, r, {{u"GameKitDoid", kit_->kitDoid()}, {u"VehicleDoid", seatVehicleDoid(r)}});
        break;
    case RaceRequestLeave:
        if (!RaceDecodeEmpty(bytes, size) || s < 0)
            break;
        // Each copy resets the racer when the broadcast comes; the position itself is given up
        // here and reaches the others with the runtime block.
        broadcast(RaceBroadcastLeft, RaceEncodeLeft(r));
        takeOutOfRace(static_cast<u32>(s));
        sendFact(RaceFactLeave, r, {{u"GameKitDoid", kit_->kitDoid()}});
        break;
    case RaceRequestArcadeStart:
    case RaceRequestArcadeStop:
        if (RaceDecodeEmpty(bytes, size) && isOperator(r))
            broadcast(code == RaceRequestArcadeStart ? RaceBroadcastArcadeStarted : RaceBroadcastArcadeStopped);
        break;
    case RaceRequestLeagueReport: {
        const auto on = RaceDecodeLeagueReport(bytes, size);
        if (!on || s < 0)
            break;
        // The menu offers this only to operators.
        if (!isOperator(r)) {
            ZLOG(sLog, 2, u"RaceKit: got request to change League reporting from non-operator %llu\n", Ull(r));
            break;
        }
        ZLOG(sLog, 4, u"%llu RaceKit got request from av%llu to turn League reporting %s\n", Ull(kit_->kitDoid()),
             Ull(r), *on ? u"ON" : u"OFF");
        config_.leagueReport = *on ? 1 : 0;
        publishConfig();
        break;
    }
    case RaceRequestFullCourse:
        if (const auto list = RaceDecodeFullCourse(bytes, size))
            setFullCourse(r, *list);
        else
            ZLOG(sLog, 2, u"RaceKit: course list of %u bytes from %llu ignored\n", size, Ull(r));
        break;
    default: break;
    }
}

// Applies what the source of truth has decided, on whichever copy receives it. Some cases act for
// everybody; in others a client acts early only for an operator or the racer concerned, and the
// rest follow the published blocks.
void RaceGameLogic1::onLogicDanim(u8 code, u32 size, const u8* bytes)
{
    const auto expected = RaceBroadcastPayloadSize(code);
    if (expected && size != *expected) {
        ZLOG(sLog, 2, u"RaceKit: broadcast %d of %u bytes ignored\n", static_cast<int>(code), size);
        return;
    }
    switch (code) {
    case RaceBroadcastRecording: {
        if (!RaceDecodeEmpty(bytes, size))
            break;
        // The source of truth uses the operator whose request it accepted, a client its own pilot
        // if that is an operator. Other clients get the state with the runtime block.
        const u64 op = sob() ? recordingOperator_ : (isOperator(kit_->pilotDoid()) ? kit_->pilotDoid() : 0);
        if (slotOf(op) >= 0) {
            setState(RaceRecording);
            playSound("course_record_start");
        }
        // Times on the old course mean nothing on the new one, and this holds for every pilot,
        // operator or not.
        std::fill(personalBests_, personalBests_ + 5, 0);
        break;
    }
    case RaceBroadcastErased:
        if (!RaceDecodeEmpty(bytes, size))
            break;
        if (sob() || isOperator(kit_->pilotDoid()))
            eraseCourse(true);
        std::fill(personalBests_, personalBests_ + 5, 0);
        break;
    case RaceBroadcastAnnounced: {
        const auto a = RaceDecodeAnnouncement(bytes, size);
        if (!a)
            break;
        validate();
        // Both are set together: the state machine works from scheduledStart_, while the countdown
        // and the lights read the runtime value.
        scheduledStart_ = runtime_.raceStartStep = a->startStep;
        raceRequester_ = a->requester;
        racerStarted_ = a->racerStarted != 0;
        runtime_.firstFinishStep = runtime_.raceOverStep = 0;
        ZLOG(sLog, 4, u"%s sees RaceKit race starting at step %lld\n", copyName(), Ull(a->startStep));
        // Forgets the last second shown, so the new countdown starts with a change and its sounds
        // play.
        countdown_ = 0;
        clearDisplay();
        setState(RaceAnnounced);
        playSound("race_announce");
        break;
    }
    case RaceBroadcastStopped: {
        if (!RaceDecodeEmpty(bytes, size) || runtime_.courseMode < RaceAnnounced)
            break;
        // Other clients follow the source of truth's runtime block.
        const u64 pilot = kit_->pilotDoid();
        const bool asker = racerStarted_ && pilot != 0 && pilot == raceRequester_;
        if (!sob() && !asker && !isOperator(pilot))
            break;
        endRace();
        kit_->showPilotMessage(asker ? u"You stopped the race." : u"Operator stopped the race.");
        break;
    }
    case RaceBroadcastJoined: {
        const auto j = RaceDecodeJoined(bytes, size);
        const int s = j ? slotOf(j->doid) : -1;
        if (s < 0)
            break;
        // No vehicle is tied to the racer before the launch. The step of joining is stored before
        // addToRace, whose sorting may go by it.
        racers_[s].work.vehicleDoid = 0;
        racers_[s].work.joinStep = j->step;
        publishPlayer(static_cast<u32>(s));
        addToRace(static_cast<u32>(s));
        break;
    }
    case RaceBroadcastLeft: {
        const auto doid = RaceDecodeLeft(bytes, size);
        const int s = doid ? slotOf(*doid) : -1;
        // Just the racer's lap values are reset here; the position was taken away where the
        // request was handled.
        if (s >= 0)
            resetRacer(static_cast<u32>(s), 0);
        break;
    }
    case RaceBroadcastArcadeStarted:
        if (RaceDecodeEmpty(bytes, size))
            startArcade();
        break;
    case RaceBroadcastArcadeStopped:
        if (RaceDecodeEmpty(bytes, size))
            stopArcade();
        break;
    case RaceBroadcastRecord:
        if (const auto notice = RaceDecodeRecord(bytes, size))
            noticeRecord(*notice);
        break;
    case RaceBroadcastPositions:
        if (const auto change = RaceDecodePositions(bytes, size))
            tellPositionsChanged(*change);
        break;
    case RaceBroadcastDisqualified: {
        const auto s = RaceDecodeDisqualified(bytes, size);
        // An unused slot has the doid 0, which must not match a client without a pilot.
        if (s && racers_[*s].work.doid != 0 && racers_[*s].work.doid == kit_->pilotDoid())
            kit_->showPilotMessage(u"The operator has disqualified you from the race!");
        break;
    }
    default: break;
    }
}

}  // namespace

_dataDrivenSprintfHandle* RegisterRaceTexts()
{
    // The initialiser runs once, on the first call, and registers all texts together; later calls
    // just answer the handle. stepPrompts uses that handle for the question about a race of a
    // given vehicle type.
    static _dataDrivenSprintfHandle* const racePrompt = [] {
        const WChar* const plain[] = {
            u"RaceKit Dialog Title: Erase Course?",
            u"RaceKit Dialog Text: Are you sure that you want to erase your course?",
            (u"RaceKit Dialog Text: One or more of your pole positions are outside the funzone.  Move your start gate "
             u"further from the fence."),
            u"RaceKit System Message: See This Place menu for special race commands",
            u"RaceKit System Message: In the future you can use the This Place menu to join a race.",
            u"RaceKit System Message: Do you want to race or just watch?",
            u"RaceKit System Message: An all-vehicle race is about to start. Do you want to race or just watch?",
            u"RaceKit System Message Response: Race",
            u"RaceKit System Message Response: Watch",
        };
        for (const WChar* text : plain)
            RegisterDataDrivenSprintfHandle(text, u"");
        RegisterDataDrivenSprintfHandle(u"RaceKit System Message: You must be driving a $vehicleType to race. Please "
                                        u"get in a $vehicleType and then press Race.",
                                        u"vehicleType=%s");
        return RegisterDataDrivenSprintfHandle(
            u"RaceKit System Message: A $raceType race is about to start. Do you want to race or just watch?",
            u"raceType=%s");
    }();
    return racePrompt;
}

PixGameLogicUnit* NewRaceGameLogic1()
{
    return ZAMTA_NEW_TAG("RaceGameLogic1", SystemNew, false) RaceGameLogic1;
}

namespace {

// A program with this module makes kits of type "race" run this logic; its texts are registered
// when a kit hands it the environment.
const bool sRaceLogicRegistered = RegisterGameLogicFactory(u"race", &NewRaceGameLogic1);

}  // namespace
