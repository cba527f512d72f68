// The gun kit's logic unit: the match on the source of truth (requests, launch, weapons, hits,
// scores, goal zones, reports, histories) and its view on clients (menu entries, windows, HUDs,
// sounds, piece indicators), kept alike on every copy through the blocks and broadcasts.
#include "GunGameLogic/GunGameLogic1.h"

#include "GunGameLogic/GunGameRules.h"
#include "GunGameLogic/GunHudTexts.h"
#include "GunGameLogic/GunKitBlocks.h"
#include "GunGameLogic/GunKitPayloads.h"
#include "GunGameLogic/GunMatchMenu.h"
#include "GunGameLogic/GunRulesHelper.h"

#include "AppApi/PixGuiManMessageManager.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKit/GameComponentIndexHelper.h"
#include "GameKit/GameKitLog.h"
#include "GameKit/GameKitStrayVehicles.h"
#include "GameKit/GameKitZoneAdvisor.h"
#include "GameKit/PixGamePiece.h"
#include "GameKit/GameKitSignCells.h"
#include "GameKitApi/PixGameKitControlPanel.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "GameKitApi/PixGameKitWeaponControls.h"
#include "GameKitApi/PixGameKitWeaponMonitor.h"
#include "GameKitApi/PixGamePieceIndicators.h"
#include "GameKitApi/PixGamePieceZones.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/PixSysMesgSender.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Perm/PermMan.h"
#include "Perm/PixPermChecker.h"
#include "Script/ScriptValue.h"
#include "SoundDriver/PixSoundManager3.h"
#include "TxmlSources/PoXmlElement.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "ZsAvInfo/PixZsAvInfoManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <typeinfo>
#include <vector>

static LogFacilityHandle sLog(u"GameKit");

namespace {

// Each participant slot owns two neighbouring block ids, the record at an even offset and the
// scores at the odd one after it. Slot 0 has the first player block id and the one above it; slot
// 3 has offsets 6 and 7. The cast to u8 means the whole range must fit in a byte.
constexpr u8 RecordId(u32 i)
{
    return static_cast<u8>(GameKitFirstPlayerBlockId + 2 * i);
}
constexpr u8 ScoresId(u32 i)
{
    return static_cast<u8>(GameKitFirstPlayerBlockId + 2 * i + 1);
}
// The range is half open: two ids a participant, so the first id past the last slot's scores block
// is refused. Callers test this before ParticipantOf, which does no checking of its own.
constexpr bool IsPlayerId(u32 id)
{
    return id >= GameKitFirstPlayerBlockId && id < GameKitFirstPlayerBlockId + 2 * GunKitParticipants;
}
// Integer division folds both ids of a slot onto the same index: offsets 6 and 7 both give 3. To
// tell which of the two blocks an id names, callers compare it with RecordId of the result.
constexpr u32 ParticipantOf(u32 id)
{
    return (id - GameKitFirstPlayerBlockId) / 2;
}
// Unlike the player range, this one includes its last id.
constexpr bool IsPieceId(u32 id)
{
    return id >= GameKitFirstPieceBlockId && id <= GameKitLastPieceBlockId;
}

// How long an avatar can neither be hit nor shoot after its start or respawn step; see
// invulnerable. knockOutBroadcast uses the same length to refuse a respawn whose protection could
// reach the end of the match.
constexpr u64 InvulnerableSteps = 450;
// Steps from a knock-out to the respawn. The teleport takes the last 150 of them, and weaponWatch
// gives back the hit points once they are over.
constexpr u64 RespawnDelay = 300;
// The launch runs this many steps before the start. It has to stay above 360, because
// launchPlayers schedules teleports and parking brakes from start - 360, which must still lie
// ahead when it runs.
constexpr u64 LaunchLead = 600;
// How long the results stay up after gameOverStep before matchStep writes the histories and clears
// the match.
constexpr u64 ResultsSteps = 450;
// In arcade mode the first accepted join sets the start this far ahead, which leaves 1200 steps
// for others to join before the launch at 600 steps to go.
constexpr u64 ArcadeLead = 1800;
// Steps without an operator after which an idle kit turns to arcade mode; onStep measures them
// from presenceStep_.
constexpr u64 OperatorAbsence = 1800;
// A start step is accepted up to this far ahead of now (30 minutes).
constexpr u64 LatestStartAhead = 30 * GunKitStepsPerMinute;

// The facts a match leaves: code, name, sample values of its keys.
enum GunFactCode : u32
{
    GunFactJoin = 254,
    GunFactLeave = 255,
    GunFactStart = 256,
    GunFactComplete = 257,
    GunFactAbort = 258,
    GunFactShotOpponent = 301,
};

// The table is a function-local static, so the types are registered once, on the first call,
// whatever code is asked for. setEnvironment relies on that by calling with 0, which matches no
// entry and gives null. A registration that returned null is passed over in the search.
const RegisteredFactData* GunFactType(u32 code)
{
    static RegisteredFactData* const types[] = {
        RegisterFactType(GunFactJoin, u"GunKit:GameJoin", u"GameKitDoid=30100003&WeaponDoid=301000004",
                         DataWarehouseFactOriginNone),
        RegisterFactType(GunFactLeave, u"GunKit:GameLeave", u"GameKitDoid=30100003", DataWarehouseFactOriginNone),
        RegisterFactType(GunFactStart, u"GunKit:GameStart", u"GameKitDoid=30100003&NumPlayers=8",
                         DataWarehouseFactOriginNone),
        RegisterFactType(GunFactComplete, u"GunKit:GameComplete", u"GameKitDoid=30100003", DataWarehouseFactOriginNone),
        RegisterFactType(GunFactAbort, u"GameKit:GameAbort", u"GameKitDoid=30100003", DataWarehouseFactOriginNone),
        RegisterFactType(GunFactShotOpponent, u"GameKit:ShotOpponent",
                         u"GameKitDoid=30100003&WeaponDoid=30100004&Shooter=30100005&Target=30100006&Distance=1234",
                         DataWarehouseFactOriginNone),
    };
    for (RegisteredFactData* t : types)
        if (t != nullptr && t->factCode == code)
            return t;
    return nullptr;
}

// One key and number of a fact. sendFact turns a list of these into query values, so the keys
// should agree with the sample string given when the fact type was registered.
struct FactValue
{
    const char16_t* key;
    u64 value;
};

// The state of one participant slot; a slot is free when its current record has doid 0. The
// framework is given the addresses of record[0] and scores[0], so slots live in a fixed array and
// are reset in place. Index 0 is the copy that travels and index 1 the one the logic works on:
// updateRuntime copies 1 to 0 before a send, and the update callbacks copy 0 to 1 after an
// arrival.
struct Player
{
    GunKitRecord record[2];  // received, current
    GunKitScores scores[2];
    // The hit points that went out with the last scores block. computeScores compares it with the
    // current value to decide whether a new send is due.
    u32 hitPointsSent = 0;
    // The step at which the current stay in each goal zone began, or 0 while outside or while the
    // stay doesn't count. The index is the zone's place in zones_, which scanCourse keeps below
    // GunKitGoalZones.
    u64 zoneEntry[GunKitGoalZones] = {};
    // Points of the stays already closed, each its length in steps times the zone's weight. A stay
    // still open is not in here; computeScores adds it on the fly.
    u64 zoneTimePoints = 0;
    // The step of a pending respawn, 0 when none is due. While it is set, weaponWatch takes
    // vehicle teleports as the kit's own.
    u64 respawnStep = 0;
    u32 respawnHitPoints = 0;
    // Still taking part in the running match. It is separate from having a position: an avatar
    // knocked out for good keeps its position and its rank, but no longer counts when matchStep
    // asks whether enough players are left.
    bool inMatch = false;
    // The vehicle the avatar was last seen seated in, noted by weaponWatch, so that a hit on the
    // vehicle counts as a hit on its driver.
    u64 vehicleDoid = 0;
    // Where the protected time begins: the match start, or the step of the last respawn. 0 means
    // no protection.
    u64 startStep = 0;
    // The weapon this unit is registered with as a monitor. It must be unregistered before the
    // pointer is dropped or the slot is reset, or the weapon would go on holding a pointer to this
    // unit for a slot that no longer knows it.
    PixGameKitWeaponControls* weapon = nullptr;
    // 0 whenever no weapon is registered. addToTeam reads it after registerWeapon to learn whether
    // the avatar holds a gun.
    u64 weaponDoid = 0;
    u32 rank = 0;
    u32 of = 0;
};

// One goal zone piece and who has it. With teams, holder and teamsInside carry the state; without
// them, occupant does. In piece and occupant 255 stands for none, in holder and lastCapture 0
// does.
struct GoalZone
{
    u8 piece = 255;
    u32 weight = 100;
    // How many teams were inside at the last check, capped at 2 by stepGoalZones, so it reads as
    // empty, held or disputed.
    u8 teamsInside = 0;
    u8 holder = 0;
    // The team that last earned the capture bonus here. It outlives the loss of the zone, so a
    // team that leaves and returns isn't paid twice in a row.
    u8 lastCapture = 0;
    u8 occupant = 255;
};

struct SpawnPad
{
    u8 piece = 255;
    u8 team = 0;
};

constexpr const char16_t* AvatarSport = u"PntGun";
constexpr const char16_t* ClubSport = u"clPntGun";

// Walks the tree in document order: siblings in the loop, children by recursion, so the call depth
// follows the depth of the tree and not its width. Matches inside a matching element are collected
// too. A null element simply ends the walk, and an element without a tag is not collected though
// its children are still searched.
void CollectElements(const PoXmlElement* element, const char16_t* tag, std::vector<const PoXmlElement*>* out)
{
    for (; element != nullptr; element = element->nextSibling()) {
        const WChar* t = element->tag();
        if (t != nullptr && std::u16string_view(t) == tag)
            out->push_back(element);
        CollectElements(element->firstChild(), tag, out);
    }
}

// A menu entry the unit added: what choosing it does.
enum class GunEntry
{
    Setup,
    Start,
    Stop,
    Ratings,
    InviteAll,
    RepeatLastMatch,
    ArcadeStart,
    ArcadeStop,
    Results,
    Join,
    Leave,
};

// One heads-up window and the texts last written to its elements.
struct Hud
{
    PixGameKitHudWindow* window = nullptr;
    std::vector<int> elements;
    std::vector<std::u16string> texts;
    bool visible = false;
    u32 lines = 0;  // the Leaders window's line count

    // Stores the text the element already shows, so that set can tell a change from a repeat. The
    // two vectors grow together and share the slot index.
    int add(int element, const std::u16string& text)
    {
        elements.push_back(element);
        texts.push_back(text);
        return static_cast<int>(elements.size()) - 1;
    }
    // Only a changed text reaches the window, which lets updateHuds run on every step. A slot past
    // the end is ignored. Callers make sure that a window exists, as this method doesn't check it.
    void set(size_t slot, const std::u16string& text)
    {
        if (slot < texts.size() && texts[slot] != text) {
            texts[slot] = text;
            window->setElementText(elements[slot], text.c_str());
        }
    }
    void show(bool on)
    {
        if (window != nullptr && on != visible) {
            visible = on;
            window->setVisible(on);
        }
    }
    // Resetting the whole object also drops slots, texts, visibility and line count, so that a new
    // window starts from nothing. The null window that remains is what makes stepHuds build it
    // again.
    void release()
    {
        if (window != nullptr)
            window->release();
        *this = Hud{};
    }
};

// One ticker entry of the Course Status window: three lines shown for a while.
struct TickerEntry
{
    std::u16string lines[3];
    u64 delay = 0;
};

// The values index huds_ and the table of visibility in stepHuds, so the order here and there must
// stay the same.
enum GunHudKind
{
    HudMatchInfo = 0,
    HudStats = 1,
    HudLeaders = 2,
    HudCourseStatus = 3,
    HudCount = 4,
};

// Ties an entry of the menu to an action. The menu pointer is part of the key, since
// activateChoice looks for both menu and id. The pointers are not owned and are dropped when the
// menu is destroyed or built again.
struct MenuEntry
{
    PixGuiMenu* menu;
    u32 id;
    GunEntry entry;
    u8 team;
};

// A request from a client arrives on the SOB in onLogicDeve, is checked there, and goes out as a
// broadcast that onLogicDanim applies on each copy it reaches. Results that need one judge (hits,
// scores, zones, mode changes during a match) are worked out on the SOB and travel in the blocks;
// clients take them over in the update callbacks and draw menu, HUDs and sounds from them. onStep
// drives both sides, with matchStep as the clock of the match.
class GunGameLogic1 final : public PixGameLogicUnit,
                            public PixGameKitWeaponMonitor,
                            public PixAvManClientXmlUser,
                            public PixThisPlaceUser,
                            public PixGuiMenuUser,
                            public PixGuiManMessageUser,
                            public PixPermChecker
{
public:
    GunGameLogic1();

    // --- PixGameLogicUnit ---
    void setGameKitFramework(PixGameKitFramework* kit) override;
    void setEnvironment(PixEnvironment* environment) override;
    const WChar* configFormat() override { return GunKitConfigFormat; }
    // The framework is given the travelling copy; the logic reads index 1. New data therefore has
    // no effect until onComponentConfigStateUpdated has compared the two copies and taken it over.
    void* configData() override { return &config_[0]; }
    const WChar* runtimeFormat() override { return GunKitRuntimeFormat; }
    void* runtimeData() override { return &runtime_[0]; }
    // Two histories are kept: index 0 is the last match and index 1 the high scores. Other indexes
    // get an empty format and null data.
    const WChar* historyFormat(u32 index) override { return index < 2 ? GunKitHistoryFormat : u""; }
    void* historyData(u32 index) override { return index < 2 ? &history_[index][0] : nullptr; }
    void onComponentConfigStateUpdated(u8 id) override;
    void onComponentRuntimeStateUpdated(u8 id) override;
    void onHistoryStateUpdated(u32 index) override;
    void onParticipantDiscovered(u8 id) override;
    void onParticipantForgotten(u8 id) override;
    void onPieceCreated(u8 id) override;
    void onPieceReady(u8 id) override;
    void onPieceDestroyed(u8 id) override;
    u8 participantOfObject(u64 doid, u64 step) override;
    void onDetectorTriggered(u64 step, u8 piece, u32 detector, u8 by) override;
    u8 notifyParticipantEnteredZone(u64 doid, u32 flag) override;
    void notifyParticipantExitedZone(u64 doid) override;
    // The destructor is private, so this is the way for an owner to end the unit.
    void deleteMe() override { delete this; }
    void* getInterface(const StringId& name) override;
    void onLogicDeve(u64 requester, u8 type, u32 size, const u8* bytes) override;
    void onLogicDanim(u8 type, u32 size, const u8* bytes) override;
    void onStep(u64 step) override;

    // --- PixPermChecker: the zone's permission questions ("av" is the asking avatar) ---
    ScriptValue checkPerm(const WChar* action, const Triple& position, int bindingCount,
                          const PermissionBinding* bindings) override;
    void repossessStrays();
    u64 doidOfParticipant(u8 id) override;
    bool blocksPickUp(u8 id) override;
    bool blocksDrop(u8 id) override;
    void onEventGroupIds(const GameKitEventAnswer* answer) override;
    StringId formatScore(const GameKitResultRecord* result) override;
    StringId scoreTitle() override { return StringId(u"High Score"); }
    StringId detailText(const GameKitResultRecord* result) override;
    StringId detailTitle() override { return StringId(u"Mode"); }
    StringId summaryText() override { return StringId(); }
    StringId sportTitle() override { return StringId(u"Matches"); }
    int compareScores(const GameKitResultRecord* a, const GameKitResultRecord* b) override;
    StringId showTagsLabel() override { return StringId(u"Show Tags"); }
    StringId hideTagsLabel() override { return StringId(u"Hide Tags"); }
    bool writeLayoutXml(PoXmlElement*) override { return false; }
    bool readLayoutXml(PoXmlElement*, const GameKitComponentRemap*) override { return false; }

    // --- PixGameKitWeaponMonitor ---
    void notifyWeaponFired(PixGameKitWeaponControls* weapon) override;
    void notifyTargetHit(PixGameKitWeaponControls* weapon, const GameKitWeaponHit& hit, void* hitObject) override;
    bool isTriggerLocked(PixGameKitWeaponControls* weapon, u64 step) override;

    // --- PixThisPlaceUser and PixGuiMenuUser: the match entries of the This Place menu ---
    void addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool isPrimary) override;
    PixGuiMenuUser* thisPlaceMenuUser() override { return this; }
    // The unit only adds entries to the menu and doesn't claim the place. The out value is
    // optional, but is written when a pointer is given.
    bool claimsThisPlace(bool* exclusive) override
    {
        if (exclusive != nullptr)
            *exclusive = false;
        return false;
    }
    void activateChoice(PixGuiMenu* menu, u32 entryId) override;
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    // The entries hold raw menu pointers, so they go as soon as a menu does; activateChoice then
    // finds nothing to act on.
    void onMenuDestroyed(PixGuiMenu*) override { menuEntries_.clear(); }
    void onMenuClosed(PixGuiMenu*) override {}

    // --- PixGuiManMessageUser: the answers to the Play / Watch prompts ---
    void onMessageShown(u64) override {}
    void onMessageResponse(u64 id, int button) override;
    void onMessageTimedOut(u64 id) override;

    // --- PixAvManClientXmlUser: the ratings service's answers ---
    void onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root) override;
    void onAvManClientXmlUserError(PixRequest* request, const WChar* text) override;

private:
    ~GunGameLogic1();

    const WChar* role() const { return sob_ ? u"SOB" : u"CLOB"; }
    unsigned long long kitDoid() const { return GameKitUll(kit_ ? kit_->kitDoid() : 0); }
    // This and the four accessors below give the working copy. A change made through them reaches
    // nobody until the matching update method copies it to the travelling side and schedules the
    // block.
    GunKitConfig& config() { return config_[1]; }
    GunKitRuntime& runtime() { return runtime_[1]; }
    GunKitRecord& rec(u32 i) { return players_[i].record[1]; }
    GunKitScores& sco(u32 i) { return players_[i].scores[1]; }
    u32 courseMode() const { return runtime_[1].courseMode; }
    // Solo rules hold for 0 and also for 1 team; in both cases joiners end up with team index 0.
    bool multiTeam() const { return config_[1].numTeams >= 2; }

    // Participants.
    int participantOfDoid(u64 doid) const;
    int addPlayerParticipant(u64 doid);
    void removePlayerParticipant(u32 i);
    int position(u32 i) const;
    bool inGame(u32 i) const { return position(i) >= 0; }
    std::vector<u32> avatarsInMatch() const;
    bool invulnerable(u32 i, u64 now) const;
    bool sameTeam(u32 a, u32 b) const;

    // Blocks.
    void updateConfig();
    void updateRuntime(u8 id);
    void updateHistory(u32 index);
    void sendParticipant(u32 i);

    // Course.
    void scanCourse();
    void buildSpawns(u64 seed);
    bool anchor(u8 pad, u32 slot, Triple* position, FastOri* orientation);

    // Match control.
    void setCourseMode(u32 mode);
    void setMode(u32 mode);
    GunStartCondition startCondition() const;
    void announce(u64 announcer, u64 start, bool arcade);
    bool addToTeam(u64 requester, u32 i, u32 team);
    void addParticipantToGame(u32 i);
    void removeParticipantFromGame(u32 i);
    void launchPlayers();
    void matchStep(u64 now);
    void endMatch();
    void matchOver();
    void tellAvatar(u64 doid, const WChar* text);
    void broadcast(u8 type, const std::vector<u8>& bytes);

    void handleStart(u64 requester, u32 size, const u8* bytes);
    void handleJoin(u64 requester, u32 size, const u8* bytes);

    // Combat and scoring.
    void registerWeapon(u32 i);
    void unregisterWeapon(u32 i);
    int participantOfWeapon(PixGameKitWeaponControls* weapon) const;
    void knockOutBroadcast(u32 target, u32 shooter);
    void onKnockOut(const GunKnockOut& k);
    void weaponWatch();
    void computeScores();
    void computeRanks();
    void stepGoalZones();
    void awardCapture(GoalZone& zone, u32 zoneIndex, u8 team, u32 inside);
    void onGoalZone(const GunGoalZoneEvent& g);
    void stepIndicators();
    // The unit's own sounds ("GameKit/GunKit/game_<name>.ogg"), on a client whose pilot is in the
    // zone and a known participant.
    void playSound(const char16_t* name, double volume = 1.0);
    void stepSounds();
    int pilotIndex() const;
    GunMenuState menuState();
    void stepHuds();
    void stepLeaderboard();
    void destroyHuds();
    void makeHud(GunHudKind kind);
    void updateHuds();
    // A ticker entry: each given line (null keeps the line now shown) after delay steps.
    void addTicker(const char16_t* title, const std::u16string* line2, const std::u16string* line3, u64 delay);
    void openWindow(const WChar* mapping, const WChar* failure);
    void refreshMenuStates();

    // Results.
    void updateHistories();
    void sendFact(u32 code, u64 actor, std::initializer_list<FactValue> values);
    void reportGameToLeague();
    void handleUpdateRatingsResult(const PoXmlElement* root);

    PixGameKitFramework* kit_ = nullptr;
    PixEnvironment* env_ = nullptr;
    // Set from the framework's diraType. It decides who judges: code behind it changes the match,
    // while the other side draws and plays sounds.
    bool sob_ = false;
    GunRulesHelper rules_;
    GameComponentIndexHelper index_;
    // The step of the last onStep. Callbacks that get no step of their own, such as hits and
    // requests, take this as the present.
    u64 now_ = 0;

    // Config, runtime, histories and pieces follow the same pair rule as the player blocks: index
    // 0 travels, index 1 is in use.
    GunKitConfig config_[2];
    GunKitRuntime runtime_[2];
    GunKitHistory history_[2][2];
    Player players_[GunKitParticipants];
    GunKitPieceBlock pieces_[GameKitPieceSlots][2];
    bool pieceReady_[GameKitPieceSlots] = {};
    // Becomes true with the first logic configuration. Until then onStep won't turn the kit to
    // arcade mode, as it can't yet know the stored settings.
    bool configReceived_ = false;

    bool courseSetUp_ = false;
    u8 leaderboard_ = 255;
    // Rebuilt by scanCourse; the position in the vector is also the index into each player's
    // zoneEntry.
    std::vector<GoalZone> zones_;
    std::vector<SpawnPad> pads_;
    std::vector<GunSpawnPoint> spawns_;
    // One place in the spawn list for each team, index 0 serving solo matches, so that avatars
    // launched one after another get different spawns. buildSpawns resets them.
    u32 spawnCursor_[GunKitTeams] = {};
    u32 respawnCursor_ = 0;

    u64 announcedStart_ = 0;
    u64 announcer_ = 0;
    // True from the announcement to the end of an arcade match. matchOver reads it to choose
    // between waiting for the next arcade round and going idle.
    bool arcade_ = false;
    // Guards launchPlayers, which must run once a match on each copy even though matchStep passes
    // its condition on many steps.
    bool launched_ = false;
    // Counts avatars that really got a spawn point, not those in the match. With 0 the match is
    // cancelled instead of launched.
    u32 launchedCount_ = 0;
    // Raised only on the SOB when the match finishes, and lowered again if nobody scored or nobody
    // is left. It gates both the league report and the histories.
    bool reportFlag_ = false;
    bool almostOver_ = false;
    // Who was launched last, with their teams. It outlives the match: the invitation to repeat it
    // and the league report, which adds those who left early, both read it.
    u64 rosterDoid_[GunKitPositions] = {};
    u8 rosterTeam_[GunKitPositions] = {};
    u32 rosterCount_ = 0;
    // Participant slots from first place down, at most GunKitPositions of them. It holds slot
    // numbers and not avatars, so it is meaningful only while the slots keep their owners.
    std::vector<u8> ranking_;
    u32 rankedCount_ = 0;
    std::vector<u8> teamRanking_;
    s64 teamScores_[GunKitTeams] = {};
    // 0 while undecided. It is set either by stepGoalZones, when one team holds all zones, or by
    // computeRanks from the teams still playing.
    u8 winningTeam_ = 0;
    u32 scoredCount_ = 0;
    // The step at which an operator was last seen, or from which the wait for one is counted.
    u64 presenceStep_ = 0;
    bool presenceTaken_ = false;
    std::u16string matchSport_;
    // Requests under way, null when none. Answers are matched against these pointers, and the
    // destructor cancels what is left because each request names this unit as its receiver.
    PixRequest* ratingsRequest_ = nullptr;
    PixRequest* clubRequest_ = nullptr;
    // The team to join if the pilot answers Play, 255 for any. An invitation sets it and a new
    // prompt resets it.
    u8 invitedTeam_ = 255;
    u64 almostDeadPlayed_ = 0;
    u64 inZonePlayed_ = 0;
    PixThisPlaceManager* thisPlace_ = nullptr;
    GameKitZoneAdvisor zoneAdvisor_;  // this logic's permission opinion, registered with the zone
    // The callbacks only raise this flag; the rebuild itself happens in onStep, once the menu
    // manager is known.
    bool menuRebuild_ = false;
    std::vector<MenuEntry> menuEntries_;
    Hud huds_[HudCount];
    // A ring of four entries: addTicker writes at tickerWrite_, updateHuds reads at tickerRead_,
    // and both wrap from 3 to 0.
    TickerEntry ticker_[4];
    u32 tickerWrite_ = 0;
    u32 tickerRead_ = 0;
    std::u16string shownLines_[3];
    // When the lines in the status window last changed; the delay of the next ticker entry counts
    // from here.
    u64 statusClock_ = 0;
    bool hudZoneSeen_ = false;
    u64 hintStart_ = 0;
    bool hintOver_ = false;
    // The Play / Watch prompts.
    void stepPrompts();
    u64 hintMessage_ = 0, promptMessage_ = 0;
    bool hintSeen_ = false, prompted_ = false;
    // Steps left in which a pilot in the match still sees the Leaders window after a knock-out.
    // stepHuds counts it down by one a call.
    u32 knockOutDisplay_ = 0;
};

// The index helper finds pieces by these four names. scanCourse asks it for the board, the zones
// and the pads, so a name must be listed here before it can be found there.
GunGameLogic1::GunGameLogic1()
{
    const StringId names[] = {StringId(u"leaderBoard"), StringId(u"gate"), StringId(u"spawnPad"),
                              StringId(u"goalZone")};
    index_.registerComponentNames(names, 4);
}

// Everything that may still call back into this unit is detached first: the zone's advisor, open
// messages, the This Place menu, pending requests and weapon monitors. A message id of 0 means
// that no message is open, and the message manager is only looked up when an environment was set.
GunGameLogic1::~GunGameLogic1()
{
    zoneAdvisor_.leave(kit_, this);
    destroyHuds();
    if (PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr)
        for (u64 id : {hintMessage_, promptMessage_})
            if (id != 0)
                bar->cancelMessage(id);
    if (thisPlace_ != nullptr)
        thisPlace_->removeThisPlaceUser(this);
    if (ratingsRequest_ != nullptr)
        ratingsRequest_->cancelRequest();
    if (clubRequest_ != nullptr)
        clubRequest_->cancelRequest();
    for (u32 i = 0; i < GunKitParticipants; ++i)
        if (players_[i].weapon != nullptr)
            players_[i].weapon->unregisterWeaponMonitor(this);
}

void GunGameLogic1::setGameKitFramework(PixGameKitFramework* kit)
{
    kit_ = kit;
    sob_ = kit_ != nullptr && kit_->diraType() == 1;
    index_.setGameKitFramework(kit);
    ZLOG(sLog, 4, u"New Gun GLU - sizeof(players_) = %d\n", static_cast<int>(sizeof players_));
}

// The three registrations happen here because this is where the unit first gets its environment.
// Fact types and texts are registered once a program; the rules helper is started for each unit.
void GunGameLogic1::setEnvironment(PixEnvironment* environment)
{
    env_ = environment;
    GunFactType(0);  // registers the fact types
    RegisterGunTexts();
    rules_.start(environment);
}

// Does nothing on a client, without an environment or without a sender, so callers needn't test
// any of these. The fact is placed at the kit's position, narrowed to float, whoever the actor is.
void GunGameLogic1::sendFact(u32 code, u64 actor, std::initializer_list<FactValue> values)
{
    PixDataWarehouseFactSender* sender = sob_ && env_ != nullptr ? GetDataWarehouseFactSender(env_) : nullptr;
    if (sender == nullptr)
        return;
    PoxHttpQuery query;
    for (const FactValue& v : values)
        query.setNumericValue(v.key, v.value, true);
    Triple at;
    kit_->kitPosition(&at);
    const float position[3] = {static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.z())};
    sender->sendRegisteredFact(GunFactType(code), actor, position, 0.0, &query);
}

// --- Participants -------------------------------------------------------------------------------

int GunGameLogic1::participantOfDoid(u64 doid) const
{
    // Free slots carry doid 0, so without this test a lookup of 0 would find the first free slot
    // and treat it as a participant.
    if (doid == 0)
        return -1;
    for (u32 i = 0; i < GunKitParticipants; ++i)
        if (players_[i].record[1].doid == doid)
            return static_cast<int>(i);
    return -1;
}

// Returns the slot the avatar already has, or takes the first free one; -1 means that all are
// taken. Calling it again for a known avatar changes nothing. If an avatar is found in several
// slots, this is logged and the lowest one is used.
int GunGameLogic1::addPlayerParticipant(u64 doid)
{
    int found = -1;
    for (u32 i = 0; i < GunKitParticipants && doid != 0; ++i) {
        if (rec(i).doid != doid)
            continue;
        if (found < 0)
            found = static_cast<int>(i);
        else
            ZLOG(sLog, 2, u"Doid %llu has more than one index (%d and %d)\n", GameKitUll(doid), found,
                 static_cast<int>(i));
    }
    if (found >= 0)
        return found;
    for (u32 i = 0; i < GunKitParticipants; ++i) {
        if (rec(i).doid != 0)
            continue;
        Player& p = players_[i];
        // The whole slot is reset, so nothing of its former owner (weapon, zone stays, respawn)
        // carries over. Both copies of the record then start with the new doid, so that the first
        // digest already names the avatar.
        p = Player{};
        p.record[1].doid = doid;
        p.record[0] = p.record[1];
        kit_->setGluRuntimeDesc(RecordId(i), GunKitRecordFormat, &p.record[0]);
        // Only the SOB describes the scores block at this point. A client does so in
        // onParticipantDiscovered, when the block is announced to it.
        if (sob_)
            kit_->setGluRuntimeDesc(ScoresId(i), GunKitScoresFormat, &p.scores[0]);
        ZLOG(sLog, 4, u"%llu %s addPlayerParticipant( Doid: %lld, i: %d )\n", kitDoid(), role(), GameKitUll(doid),
             static_cast<int>(i));
        return static_cast<int>(i);
    }
    return -1;
}

// The weapon must go first, as resetting the slot forgets the pointer needed to unregister it. The
// empty format and null data then take the two blocks away from the framework. Positions in the
// match are not touched; onParticipantForgotten clears those before it calls this.
void GunGameLogic1::removePlayerParticipant(u32 i)
{
    ZLOG(sLog, 4, u"%llu %s removePlayerParticipant( Doid: %llu, index: %d )\n", kitDoid(), role(),
         GameKitUll(rec(i).doid), static_cast<int>(i));
    if (players_[i].weapon != nullptr)
        unregisterWeapon(i);
    players_[i] = Player{};
    kit_->setGluRuntimeDesc(RecordId(i), u"", nullptr);
    kit_->setGluRuntimeDesc(ScoresId(i), u"", nullptr);
}

// Finds the place in the match by record id; -1 means known to the kit but not in the match. The
// list in the runtime block is the single authority on this, and inGame is built on it.
int GunGameLogic1::position(u32 i) const
{
    for (u32 p = 0; p < GunKitPositions; ++p)
        if (runtime_[1].pos[p] == RecordId(i))
            return static_cast<int>(p);
    return -1;
}

// Gives the slots in the order of their positions. The result is a copy, so a caller can remove
// participants inside its loop although removal shifts the positions. Entries that are no record
// id, such as empty positions, are left out.
std::vector<u32> GunGameLogic1::avatarsInMatch() const
{
    std::vector<u32> out;
    for (u32 p = 0; p < GunKitPositions; ++p) {
        const u32 id = runtime_[1].pos[p];
        if (IsPlayerId(id) && (id - GameKitFirstPlayerBlockId) % 2 == 0)
            out.push_back(ParticipantOf(id));
    }
    return out;
}

// Both ends are open. With a start at step 1000 the avatar is protected from 1001 through 1449; at
// 1000 itself and at 1450 it isn't. Before the start it isn't either, but then the course mode
// keeps hits from counting.
bool GunGameLogic1::invulnerable(u32 i, u64 now) const
{
    const u64 start = players_[i].startStep;
    return start != 0 && start < now && now < start + InvulnerableSteps;
}

// Never true in a solo match, where everyone shares team index 0 and would otherwise look like a
// teammate.
bool GunGameLogic1::sameTeam(u32 a, u32 b) const
{
    return multiTeam() && players_[a].record[1].teamIndex == players_[b].record[1].teamIndex;
}

// Resolves a vehicle to its driver at the given step, not to its owner. Anything without a known
// driver gives GameKitNoBlockId.
u8 GunGameLogic1::participantOfObject(u64 doid, u64 step)
{
    PixGameKitVehicleControls* vehicle = kit_ != nullptr ? kit_->vehicleControls(doid) : nullptr;
    const int i = vehicle != nullptr ? participantOfDoid(vehicle->vehicleDriver(step)) : -1;
    return i < 0 ? GameKitNoBlockId : RecordId(static_cast<u32>(i));
}

// Returns the record id that stands for the avatar from now on, or GameKitNoBlockId when no slot
// is free. Both blocks are sent at once, so that other copies learn of the participant.
u8 GunGameLogic1::notifyParticipantEnteredZone(u64 doid, u32)
{
    const int i = addPlayerParticipant(doid);
    if (i < 0)
        return GameKitNoBlockId;
    sendParticipant(static_cast<u32>(i));
    return RecordId(static_cast<u32>(i));
}

void GunGameLogic1::notifyParticipantExitedZone(u64 doid)
{
    const int i = participantOfDoid(doid);
    if (i < 0) {
        ZLOG(sLog, 3, u"GunKit: notified about unknown participant %llu leaving zone\n", GameKitUll(doid));
        return;
    }
    removePlayerParticipant(static_cast<u32>(i));
}

// The SOB described its blocks when it added the participant, so only clients act here. The block
// is described onto the travelling copy; its contents come into use in
// onComponentRuntimeStateUpdated.
void GunGameLogic1::onParticipantDiscovered(u8 id)
{
    if (sob_ || !IsPlayerId(id))
        return;
    const u32 i = ParticipantOf(id);
    Player& p = players_[i];
    if (id == RecordId(i))
        kit_->setGluRuntimeDesc(id, GunKitRecordFormat, &p.record[0]);
    else
        kit_->setGluRuntimeDesc(id, GunKitScoresFormat, &p.scores[0]);
}

// A participant has two block ids and may be reported for both, so only the record id leads to
// removal. The match position is given up first, while the slot still holds the weapon and doid
// that this needs.
void GunGameLogic1::onParticipantForgotten(u8 id)
{
    if (!IsPlayerId(id) || id != RecordId(ParticipantOf(id)))
        return;
    const u32 i = ParticipantOf(id);
    if (inGame(i))
        removeParticipantFromGame(i);
    removePlayerParticipant(i);
}

void GunGameLogic1::onEventGroupIds(const GameKitEventAnswer* answer)
{
    if (!sob_ || answer == nullptr || answer->count != 0)
        return;  // an event's groups are invited through the group service, which is not reached here
    // No event: every known participant not in the match, to any team, ten at a time.
    GunInvitation inv;
    // Sends what has been gathered and starts a new list; an empty list sends nothing. With 23
    // avatars to invite, the loop sends two lists of ten and the last call sends the remaining
    // three.
    auto flush = [&]() {
        if (inv.count == 0)
            return;
        ZLOG(sLog, 4, u"%llu Inviting %d members of funzone to join match\n", kitDoid(), static_cast<int>(inv.count));
        broadcast(GunBroadcastInvitation, GunEncodeInvitation(inv));
        inv = GunInvitation{};
    };
    for (u32 i = 0; i < GunKitParticipants; ++i) {
        if (rec(i).doid == 0 || inGame(i))
            continue;
        inv.records[inv.count] = RecordId(i);
        // 255 leaves the choice of team to handleJoin.
        inv.teams[inv.count] = 255;
        if (++inv.count == 10)
            flush();
    }
    flush();
}

u64 GunGameLogic1::doidOfParticipant(u8 id)
{
    return IsPlayerId(id) ? rec(ParticipantOf(id)).doid : 0;
}

// --- Blocks -------------------------------------------------------------------------------------

void GunGameLogic1::updateConfig()
{
    ZLOG(sLog, 5, u"GunKit: %s updateComponentConfigState %d\n", role(), 0);
    config_[0] = config_[1];
    kit_->scheduleGluConfigRedigest(GameKitLogicBlockId);
}

// On the SOB the working copy is moved to the travelling one before the block is scheduled. A
// client skips the copy, so its local changes don't overwrite what it received. Change all fields
// of a block before calling this, or the send will miss the later ones.
void GunGameLogic1::updateRuntime(u8 id)
{
    ZLOG(sLog, 5, u"GunKit: %s updateComponentRuntimeState %d\n", role(), static_cast<int>(id));
    if (sob_) {
        if (id == GameKitLogicBlockId) {
            runtime_[0] = runtime_[1];
        } else if (IsPlayerId(id)) {
            Player& p = players_[ParticipantOf(id)];
            if (id == RecordId(ParticipantOf(id)))
                p.record[0] = p.record[1];
            else
                p.scores[0] = p.scores[1];
        }
    }
    kit_->scheduleGluRuntimeRedigest(id);
}

// Accepts indexes up to 3, but only the two histories kept here have data to copy.
void GunGameLogic1::updateHistory(u32 index)
{
    ZLOG(sLog, 5, u"GunKit: %s updateHistoryState( %d )\n", role(), static_cast<int>(index));
    if (index > 3)
        return;
    if (index < 2)
        history_[index][0] = history_[index][1];
    kit_->scheduleGluHistoryRedigest(static_cast<u8>(GameKitFirstHistoryBlockId + index));
}

void GunGameLogic1::sendParticipant(u32 i)
{
    updateRuntime(RecordId(i));
    updateRuntime(ScoresId(i));
}

// Compares the arriving configuration with the one in use before taking it over, because sounds,
// the emptying of the match and the menu rebuild all hang on the difference. Assigning config_[1]
// earlier would make these tests see no change.
void GunGameLogic1::onComponentConfigStateUpdated(u8 id)
{
    ZLOG(sLog, 5, u"GunKit: %s onComponentConfigStateUpdated %d\n", role(), static_cast<int>(id));
    if (IsPieceId(id)) {
        const u32 piece = id - GameKitFirstPieceBlockId;
        pieces_[piece][1] = pieces_[piece][0];
        // A piece's settings may arrive before the piece is ready. The scan then waits for
        // onPieceReady.
        if (pieceReady_[piece])
            scanCourse();
        return;
    }
    if (id != GameKitLogicBlockId)
        return;
    const GunKitConfig& in = config_[0];
    if (in.mode != config_[1].mode || in.numTeams != config_[1].numTeams)
        playSound(u"announce");
    // Teams chosen under the old number of teams no longer fit, so the SOB empties the match and
    // avatars have to join again.
    if (in.numTeams != config_[1].numTeams && sob_) {
        ZLOG(sLog, 4, u"%llu removing all gunkit players from match.\n", kitDoid());
        config_[1].numTeams = in.numTeams;
        for (u32 i : avatarsInMatch())
            removeParticipantFromGame(i);
    }
    // The Join Match submenu has an entry for each team, so it must be built anew when their
    // number changes.
    if (!sob_ && in.numTeams != config_[1].numTeams)
        menuRebuild_ = true;
    config_[1] = in;
    if (!configReceived_) {
        // The minute without an operator counts from the configuration's arrival.
        presenceTaken_ = true;
        presenceStep_ = now_;
    }
    configReceived_ = true;
}

// Taking over the logic block, the record or the scores of one participant. In each case old and
// new values are compared first, since sounds and messages belong to the change and not to the
// state.
void GunGameLogic1::onComponentRuntimeStateUpdated(u8 id)
{
    ZLOG(sLog, 5, u"GunKit: %s onComponentRuntimeStateUpdated %d\n", role(), static_cast<int>(id));
    if (id == GameKitLogicBlockId) {
        const u32 before = runtime_[1].courseMode;
        // Copied before the pilot's place is looked up, so inGame answers from the new positions.
        runtime_[1] = runtime_[0];
        announcedStart_ = runtime_[1].gameStartStep;
        const u32 after = runtime_[1].courseMode;
        const int pilot = pilotIndex();
        if (before != after)
            kit_->reportPieceValue(255);
        if (before != after && after == GunCoursePlaying) {
            if (pilot >= 0 && inGame(static_cast<u32>(pilot))) {
                playSound(u"start");
                // Written straight into the shown lines instead of through the ticker, so that the
                // start message appears at once. Setting statusClock_ makes queued entries count
                // their delay from here.
                shownLines_[0] = u"GO! GO! GO!";
                shownLines_[1] = u"Get your guns!";
                shownLines_[2] = u"Start shooting each other!";
                statusClock_ = now_;
            } else {
                kit_->showPilotMessage(u"They're off!");
            }
        }
        if (before == GunCoursePlaying && (after == GunCourseFinished || after == GunCourseResults))
            playSound(u"over");
        return;
    }
    if (!IsPlayerId(id))
        return;
    const u32 i = ParticipantOf(id);
    Player& p = players_[i];
    if (id == RecordId(i)) {
        p.record[1] = p.record[0];
        // A disqualification arrives through the record block. The SOB takes the avatar out of the
        // match and then tells the other copies, where only the avatar's own client shows a
        // message.
        if (sob_ && p.record[1].disqualified && inGame(i)) {
            removeParticipantFromGame(i);
            broadcast(GunBroadcastDisqualified, {static_cast<u8>(i)});
        }
    } else {
        // The gain and the hit are heard only for the pilot's own scores, and must be tested
        // before the assignment below makes both copies equal.
        if (static_cast<int>(i) == pilotIndex()) {
            if (p.scores[0].score > p.scores[1].score)
                playSound(u"gotPoints");
            if (p.scores[0].hitPoints < p.scores[1].hitPoints)
                playSound(u"gotHit");
        }
        p.scores[1] = p.scores[0];
    }
}

void GunGameLogic1::onHistoryStateUpdated(u32 index)
{
    if (index < 2)
        history_[index][1] = history_[index][0];
}

// --- Pieces and course --------------------------------------------------------------------------

void GunGameLogic1::onPieceCreated(u8 id)
{
    if (!IsPieceId(id))
        return;
    const u32 piece = id - GameKitFirstPieceBlockId;
    pieceReady_[piece] = false;
    kit_->setGluConfigDesc(id, GunKitPieceFormat, &pieces_[piece][0]);
}

// The index has to learn of the piece before the scan, since scanCourse finds pieces only through
// it. A leaderboard that appears also asks for its value to be reported again.
void GunGameLogic1::onPieceReady(u8 id)
{
    if (!IsPieceId(id))
        return;
    pieceReady_[id - GameKitFirstPieceBlockId] = true;
    index_.onComponentReady(id);
    scanCourse();
    if (kit_->pieceProperty(id, StringId(u"leaderBoard")) != nullptr)
        kit_->reportPieceValue(255);
}

// Mirrors onPieceReady: the index forgets the piece first, so that the scan which follows no
// longer finds it.
void GunGameLogic1::onPieceDestroyed(u8 id)
{
    if (!IsPieceId(id))
        return;
    pieceReady_[id - GameKitFirstPieceBlockId] = false;
    index_.onComponentDestroyed(id);
    kit_->setGluConfigDesc(id, u"", nullptr);
    // The course forgets the piece (its leaderboard, zones and pads).
    scanCourse();
}

void GunGameLogic1::onDetectorTriggered(u64 step, u8 piece, u32 detector, u8 by)
{
    ZLOG(sLog, 5, u"%s piece %d, detector %d, triggered by %d at step %llu\n", role(), static_cast<int>(piece),
         static_cast<int>(detector), static_cast<int>(by), GameKitUll(step));
}

namespace {

// A property that is missing or isn't a number gives the fallback, so a piece without the setting
// still works.
double NumberProperty(PixGameKitFramework* kit, u8 piece, const char16_t* name, double fallback)
{
    auto* value = static_cast<ScriptValue*>(kit->pieceProperty(piece, StringId(name)));
    return value != nullptr && value->isNumber() ? static_cast<double>(*value) : fallback;
}

}  // namespace

// Rebuilds the view of the course from the pieces that are ready now. Zones and pads are numbered
// from 0 and the search ends at the first number the index can't find. It runs again with each
// piece that changes, at the announcement and at the launch, so it has to keep the state of zones
// that persist.
void GunGameLogic1::scanCourse()
{
    courseSetUp_ = true;
    const StringId board(u"leaderBoard"), goal(u"goalZone"), pad(u"spawnPad");
    leaderboard_ = index_.componentWithName(board, 0);
    std::vector<GoalZone> zones;
    for (u32 n = 0; n < GunKitGoalZones; ++n) {
        const u8 piece = index_.componentWithName(goal, n);
        if (piece == 255)
            break;
        GoalZone z;
        z.piece = piece;
        // Clamped before the cast, because turning a negative double into an unsigned integer is
        // undefined. A setting of -5 gives weight 0, and a missing one gives 100.
        z.weight = static_cast<u32>(std::max(0.0, NumberProperty(kit_, piece, u"goalZonePoints", 100)));
        // A zone that stays keeps its state.
        for (const GoalZone& old : zones_)
            if (old.piece == piece)
                z = {piece, z.weight, old.teamsInside, old.holder, old.lastCapture, old.occupant};
        zones.push_back(z);
    }
    zones_ = zones;
    pads_.clear();
    for (u32 n = 0; n < GunKitGoalZones; ++n) {
        const u8 piece = index_.componentWithName(pad, n);
        if (piece == 255)
            break;
        const double team = NumberProperty(kit_, piece, u"teamIndex", 0);
        // A team index outside the valid range turns the pad into one for team 0 rather than
        // indexing past the per-team arrays later.
        pads_.push_back({piece, static_cast<u8>(team >= 0 && team < GunKitTeams ? team : 0)});
    }
}

// Slots count from 0 but anchor names from 1, so slot 0 asks for RaceStart1. The name is plain
// ASCII, which is why widening it character by character is enough. A result of 0 from the
// framework means that the anchor was found.
bool GunGameLogic1::anchor(u8 pad, u32 slot, Triple* position, FastOri* orientation)
{
    const std::string name = "RaceStart" + std::to_string(slot + 1);
    const std::u16string wide(name.begin(), name.end());
    return kit_->pieceAnchorPosOri(pad, wide.c_str(), position, orientation) == 0;
}

// Lists each anchor that exists on the pads, trying ten slots a pad. The first slot of each team 0
// pad is added once more at the end, and the shuffle is told how many such extras there are. One
// team 0 pad with three anchors gives four entries, one of them extra. The seed is the start step
// from the announcement, which the copies share.
void GunGameLogic1::buildSpawns(u64 seed)
{
    spawns_.clear();
    std::vector<GunSpawnPoint> extras;
    for (const SpawnPad& pad : pads_) {
        for (u8 slot = 0; slot < 10; ++slot) {
            Triple p;
            FastOri o;
            if (!anchor(pad.piece, slot, &p, &o))
                continue;
            spawns_.push_back({pad.piece, slot, pad.team});
            if (pad.team == 0 && slot == 0)
                extras.push_back({pad.piece, slot, pad.team});
        }
    }
    spawns_.insert(spawns_.end(), extras.begin(), extras.end());
    GunShuffleSpawns(&spawns_, static_cast<u32>(extras.size()), seed);
    std::fill(std::begin(spawnCursor_), std::end(spawnCursor_), 0u);
}

// --- Requests and broadcasts --------------------------------------------------------------------

void GunGameLogic1::broadcast(u8 type, const std::vector<u8>& bytes)
{
    kit_->sendLogicDanim(type, static_cast<u32>(bytes.size()), bytes.data());
}

void GunGameLogic1::tellAvatar(u64 doid, const WChar* text)
{
    if (PixSysMesgSender* sender = kit_->sysMesgSender())
        sender->sendSysMesg(doid, 0, text);
}

// The single entry for clients' requests, obeyed only on the SOB. Each case does its own check of
// who asks, because the menu merely hides or grays what a pilot may not do. Undecodable requests
// are dropped, and accepted ones take effect mainly through a broadcast.
void GunGameLogic1::onLogicDeve(u64 requester, u8 type, u32 size, const u8* bytes)
{
    if (!sob_ || kit_ == nullptr)
        return;
    const int who = participantOfDoid(requester);
    switch (type) {
    case GunRequestStart: handleStart(requester, size, bytes); return;
    case GunRequestStop:
        // Besides an operator, the avatar whose join started an arcade match may stop it. The test
        // against 0 keeps an empty announcer from matching an empty requester.
        if (kit_->playerCanManipulate(requester) || (arcade_ && announcer_ == requester && requester != 0)) {
            broadcast(GunBroadcastStop, {});
            sendFact(GunFactAbort, requester, {{u"GameKitDoid", kit_->kitDoid()}});
            return;
        }
        ZLOG(sLog, 3, u"GunKit: got unacceptable request to stop game from %llu\n", GameKitUll(requester));
        return;
    case GunRequestJoin: handleJoin(requester, size, bytes); return;
    case GunRequestLeave:
        // The avatar must be known to the kit but needn't be in the match: the broadcast and the
        // fact go out either way, and only the removal depends on a position.
        if (who < 0)
            return;
        ZLOG(sLog, 4, u"%llu GunKit got request from av%llu to leave game\n", kitDoid(), GameKitUll(requester));
        broadcast(GunBroadcastLeft, GunPayloadWriter().u64Of(requester).bytes());
        if (inGame(static_cast<u32>(who)))
            removeParticipantFromGame(static_cast<u32>(who));
        sendFact(GunFactLeave, requester, {{u"GameKitDoid", kit_->kitDoid()}});
        return;
    case GunRequestArcadeStart:
    case GunRequestArcadeStop:
        if (kit_->playerCanManipulate(requester))
            broadcast(type == GunRequestArcadeStart ? GunBroadcastArcadeOn : GunBroadcastArcadeOff, {});
        return;
    case GunRequestInvite: {
        const auto flag = GunDecodeFlag(bytes, size);
        if (who < 0 || !flag)
            return;
        ZLOG(sLog, 4, u"%llu GunKit got request from av%llu to invite %s\n", kitDoid(), GameKitUll(requester),
             *flag == 1 ? u"event teams" : u"last match again");
        // Flag 1 invites everyone through onEventGroupIds, which answers later. Any other value
        // invites the roster of the last launch at once, each to its former team, leaving out
        // those who are gone or already in.
        if (*flag == 1) {
            kit_->requestEventGroupIds();
            return;
        }
        GunInvitation inv;
        for (u32 r = 0; r < rosterCount_; ++r) {
            const int i = participantOfDoid(rosterDoid_[r]);
            if (i < 0 || inGame(static_cast<u32>(i)))
                continue;
            inv.records[inv.count] = RecordId(static_cast<u32>(i));
            inv.teams[inv.count] = rosterTeam_[r];
            ++inv.count;
        }
        ZLOG(sLog, 4, u"%llu Gunkit Inviting %d members of previous match to join game.\n", kitDoid(),
             static_cast<int>(inv.count));
        broadcast(GunBroadcastInvitation, GunEncodeInvitation(inv));
        return;
    }
    case GunRequestLeagueReport: {
        const auto flag = GunDecodeFlag(bytes, size);
        if (who < 0 || !flag)
            return;
        // The menu offers this only to those who may manipulate the kit.
        if (!kit_->playerCanManipulate(requester)) {
            ZLOG(sLog, 3, u"GunKit: got request to change League reporting from non-operator %llu\n",
                 GameKitUll(requester));
            return;
        }
        ZLOG(sLog, 4, u"%llu GunKit got request from av%llu to turn League reporting %s\n", kitDoid(),
             GameKitUll(requester), *flag ? u"ON" : u"OFF");
        config().leagueReport = *flag ? 1 : 0;
        updateConfig();
        return;
    }
    default:
        ZLOG(sLog, 3, u"GunKit: unknown request %d (%d bytes) from %llu\n", static_cast<int>(type),
             static_cast<int>(size), GameKitUll(requester));
        return;
    }
}

// Checks run from the asker to the course to the step, and only then does the kit change. The
// match is announced when the teams are complete; otherwise the requester is told what is missing.
void GunGameLogic1::handleStart(u64 requester, u32 size, const u8* bytes)
{
    if (!kit_->playerCanManipulate(requester)) {
        ZLOG(sLog, 3, u"GunKit: got request to start game from non-operator %llu\n", GameKitUll(requester));
        return;
    }
    if (!courseSetUp_) {
        ZLOG(sLog, 3, u"GunKit: got request to play on course that's not ready\n");
        return;
    }
    const auto start = GunDecodeStep(bytes, size);
    if (!start) {
        ZLOG(sLog, 3, u"GunKit: start request of %d bytes ignored\n", static_cast<int>(size));
        return;
    }
    // The start must lie after the present and at most LatestStartAhead later. The present step
    // itself is refused.
    if (*start <= now_ || *start > now_ + LatestStartAhead) {
        ZLOG(sLog, 3, u"GunKit: start step %llu from %llu refused at step %llu\n", GameKitUll(*start),
             GameKitUll(requester), GameKitUll(now_));
        return;
    }
    // An operator's start takes the kit out of arcade mode. It happens before the teams are
    // checked, so the mode stays changed even if the start is then refused.
    if (config().mode != 1)
        setMode(1);
    const GunStartCondition condition = startCondition();
    if (condition == GunStartReady) {
        announce(requester, *start, false);
        return;
    }
    // Indexed by GunStartCondition, so the order must follow that enum. The first text belongs to
    // the ready case, which has already returned.
    static const WChar* const messages[] = {
        u"",
        u"GunKit System Message: Cannot start match until enough players have joined.",
        u"GunKit System Message: Cannot start match until each team has at least one player.",
        u"GunKit System Message: Cannot start match until enough Blue Team players have joined.",
        u"GunKit System Message: Cannot start match until enough Green Team players have joined.",
    };
    tellAvatar(requester, messages[condition]);
}

// Settles the team, then lets addToTeam check the gun. 254 asks for the last team and 255 for any;
// both come from the Join Match submenu. In arcade mode the first successful join also announces
// the match.
void GunGameLogic1::handleJoin(u64 requester, u32 size, const u8* bytes)
{
    const int who = participantOfDoid(requester);
    const auto join = GunDecodeJoin(bytes, size);
    if (who < 0 || !join)
        return;
    const u32 i = static_cast<u32>(who);
    ZLOG(sLog, 4, u"%llu GunKit got request from av%llu to join teamIndex %d\n", kitDoid(), GameKitUll(requester),
         static_cast<int>(join->team));
    u32 team = join->team;
    if (!multiTeam()) {
        team = 0;
    } else if (team == 254 || team == 255) {
        // An avatar that never had a team still has index 0 and falls through to the automatic
        // choice.
        if (team == 254 && rec(i).teamIndex != 0) {
            team = rec(i).teamIndex;
        } else {
            s64 sums[GunKitTeams] = {};
            for (u32 a : avatarsInMatch())
                if (rec(a).teamIndex < GunKitTeams)
                    sums[rec(a).teamIndex] += GunMatchScore(sco(a).score);
            // The joiner goes to the side with the lower score, so sums of 30 and 50 give team 1.
            // A tie, including an empty match, gives team 2.
            team = sums[1] < sums[2] ? 1 : 2;
        }
    } else if (team >= GunKitTeams) {
        ZLOG(sLog, 3, u"GunKit: join request for team %d ignored\n", static_cast<int>(team));
        return;
    }
    if (!addToTeam(requester, i, team))
        return;
    if (config().mode == 2 && courseMode() == GunCourseWaiting) {
        if (!courseSetUp_) {
            ZLOG(sLog, 3, u"GunKit: handleJoinGame got request to play on course that's not ready\n");
            return;
        }
        announce(requester, now_ + ArcadeLead, true);
    }
    sendFact(GunFactJoin, requester, {{u"GameKitDoid", kit_->kitDoid()}, {u"WeaponDoid", players_[i].weaponDoid}});
}

// Judged from the current positions and teams, so it is asked again at the launch: players may
// have left since the announcement.
GunStartCondition GunGameLogic1::startCondition() const
{
    std::vector<u32> teams;
    for (u32 i : avatarsInMatch())
        teams.push_back(players_[i].record[1].teamIndex);
    return GunCheckStart(config_[1].numTeams, teams);
}

// Disqualifications hold for one match, so they are lifted for each known participant, in the
// match or not, before the announcement goes out. The state itself changes in onLogicDanim when
// the broadcast arrives.
void GunGameLogic1::announce(u64 announcer, u64 start, bool arcade)
{
    if (!courseSetUp_) {
        ZLOG(sLog, 3, u"GunKit: AnnounceGame got request to play on course that's not ready\n");
        return;
    }
    for (u32 i = 0; i < GunKitParticipants; ++i) {
        if (rec(i).doid == 0)
            continue;
        rec(i).disqualified = 0;
        sendParticipant(i);
    }
    broadcast(GunBroadcastAnnounce, GunEncodeAnnounce({announcer, start, static_cast<u8>(arcade ? 1 : 0)}));
}

bool GunGameLogic1::addToTeam(u64 requester, u32 i, u32 team)
{
    ZLOG(sLog, 4, u"%llu GunKit adding av%llu to teamIndex %d\n", kitDoid(), GameKitUll(rec(i).doid),
         static_cast<int>(team));
    // Registering is also the test: weaponDoid is still 0 afterwards when the avatar holds no gun,
    // and then nothing has been broadcast yet.
    registerWeapon(i);
    if (players_[i].weaponDoid == 0) {
        tellAvatar(requester,
                   u"GunKit System Message: You must be holding a paintgun in your hand before you join the match.");
        return false;
    }
    broadcast(GunBroadcastJoined, GunEncodeJoined({rec(i).doid, now_, static_cast<u8>(team)}));
    if (multiTeam() && team != 0)
        kit_->setTeamUniform(rec(i).doid, team - 1);
    return true;
}

// Takes the first empty position. An avatar already in the match, or a match that has reached
// maxPlayers, leaves the list as it is, so a repeated join does no harm to the order.
void GunGameLogic1::addParticipantToGame(u32 i)
{
    const int at = position(i);
    if (at >= 0) {
        ZLOG(sLog, 4, u"%llu %s addParticipantToGame( id: %d ): already in game at position %d\n", kitDoid(), role(),
             static_cast<int>(i), at);
        return;
    }
    if (avatarsInMatch().size() >= config().maxPlayers)
        return;
    for (u32 p = 0; p < GunKitPositions; ++p) {
        if (runtime().pos[p] != GunKitEmptyPosition)
            continue;
        runtime().pos[p] = RecordId(i);
        ZLOG(sLog, 4, u"%llu %s addParticipantToGame( id: %d ): adding at position %d\n", kitDoid(), role(),
             static_cast<int>(i), static_cast<int>(p));
        updateRuntime(GameKitLogicBlockId);
        return;
    }
}

// The weapon is released even when the avatar has no position. The positions behind it move up by
// one, so A B C D without B becomes A C D and an empty last place; the order of joining is kept
// and the list has no gaps.
void GunGameLogic1::removeParticipantFromGame(u32 i)
{
    const int at = position(i);
    if (players_[i].weapon != nullptr)
        unregisterWeapon(i);
    if (at < 0)
        return;
    for (u32 p = static_cast<u32>(at); p + 1 < GunKitPositions; ++p)
        runtime().pos[p] = runtime().pos[p + 1];
    runtime().pos[GunKitPositions - 1] = GunKitEmptyPosition;
    ZLOG(sLog, 4, u"%llu %s removeParticipantFromGame( idx: %d ): removing from position %d\n", kitDoid(), role(),
         static_cast<int>(i), at);
    sendParticipant(i);
    updateRuntime(GameKitLogicBlockId);
}

// Applies a broadcast on whichever copy receives it. In this switch return means that the message
// was dealt with or is of no concern here, while break means that it was malformed or unknown and
// leads to the log line at the end. Messages without a payload must have size 0.
void GunGameLogic1::onLogicDanim(u8 type, u32 size, const u8* bytes)
{
    if (kit_ == nullptr)
        return;
    switch (type) {
    case GunBroadcastAnnounce: {
        const auto a = GunDecodeAnnounce(bytes, size);
        if (!a)
            break;
        scanCourse();
        announcedStart_ = a->startStep;
        announcer_ = a->announcer;
        arcade_ = a->arcade != 0;
        launched_ = false;
        launchedCount_ = 0;
        // The steps are filled in before setCourseMode, which copies and schedules the whole
        // runtime block; the other order would send the new mode with old times.
        runtime().gameStartStep = a->startStep;
        runtime().firstFinishStep = 0;
        runtime().gameOverStep = 0;
        setCourseMode(GunCourseAnnounced);
        ZLOG(sLog, 4, u"%s sees GunKit game starting at step %lld\n", role(), GameKitUll(a->startStep));
        playSound(u"announce");
        return;
    }
    case GunBroadcastStop:
        if (size != 0)
            break;
        // A client ends the match by itself only for a pilot who could have stopped it. Other
        // clients learn of the end from the runtime block.
        if (sob_ || kit_->playerCanManipulate(kit_->pilotDoid()) || (arcade_ && announcer_ == kit_->pilotDoid())) {
            if (!sob_)
                kit_->showPilotMessage(u"Operator stopped the match.");
            // Stopping does nothing when no match has been announced, which covers a second stop
            // arriving after the first.
            if (courseMode() >= GunCourseAnnounced)
                matchOver();
        }
        return;
    // The SOB and the clients add the avatar alike, so the list of positions changes on a client
    // before the runtime block confirms it. The step in the message, not the local one, becomes
    // joinStep.
    case GunBroadcastJoined: {
        const auto j = GunDecodeJoined(bytes, size);
        if (!j)
            break;
        const int i = participantOfDoid(j->avatar);
        if (i < 0 || j->team >= GunKitTeams)
            return;
        rec(i).weaponDoid = 0;
        rec(i).joinStep = j->step;
        rec(i).teamIndex = j->team;
        updateRuntime(RecordId(static_cast<u32>(i)));
        addParticipantToGame(static_cast<u32>(i));
        return;
    }
    case GunBroadcastLeft: {
        const auto doid = GunDecodeLeft(bytes, size);
        if (!doid)
            break;
        const int i = participantOfDoid(*doid);
        ZLOG(sLog, 4, u"%llu GunKit leaveGame( av%llu, ) playerIndex = %d\n", kitDoid(), GameKitUll(*doid), i);
        // Only the weapon is let go here. The place in the match was given up by the request
        // handler on the SOB and reaches clients with the runtime block.
        if (sob_ && i >= 0 && players_[i].weapon != nullptr)
            unregisterWeapon(static_cast<u32>(i));
        return;
    }
    case GunBroadcastArcadeOn:
        if (size != 0)
            break;
        setMode(2);
        setCourseMode(GunCourseWaiting);
        return;
    case GunBroadcastArcadeOff:
        if (size != 0)
            break;
        for (u32 i = 0; i < GunKitParticipants; ++i)
            if (rec(i).doid != 0)
                sendParticipant(i);
        setMode(1);
        setCourseMode(GunCourseIdle);
        return;
    case GunBroadcastDisqualified: {
        const auto index = GunDecodeDisqualified(bytes, size);
        if (!index || *index >= GunKitParticipants)
            break;
        if (!sob_ && rec(*index).doid != 0 && rec(*index).doid == kit_->pilotDoid())
            kit_->showPilotMessage(u"The operator has disqualified you from the game!");
        return;
    }
    case GunBroadcastKnockedOut: {
        const auto k = GunDecodeKnockOut(bytes, size);
        if (!k || k->target >= GunKitParticipants || k->shooter >= GunKitParticipants)
            break;
        onKnockOut(*k);
        return;
    }
    case GunBroadcastGoalZone: {
        const auto g = GunDecodeGoalZone(bytes, size);
        if (!g)
            break;
        onGoalZone(*g);
        return;
    }
    case GunBroadcastInvitation: {
        const auto inv = GunDecodeInvitation(bytes, size);
        if (!inv)
            break;
        const int pilot = participantOfDoid(kit_->pilotDoid());
        if (sob_ || pilot < 0)
            return;
        for (u8 n = 0; n < inv->count; ++n) {
            // The list names record ids, so each client looks for its own pilot and ignores the
            // rest.
            if (inv->records[n] != RecordId(static_cast<u32>(pilot)))
                continue;
            const u8 team = inv->teams[n];
            // Solo matches turn any team into 0. With teams a valid index or 255 is kept, and
            // anything else, such as 254, becomes 255.
            invitedTeam_ = !multiTeam() ? 0 : (team < GunKitTeams || team == 255 ? team : 255);
            ZLOG(sLog, 4, u"%llu gunkit pilot has been invited to join team: %d\n", kitDoid(),
                 static_cast<int>(invitedTeam_));
        }
        return;
    }
    default: break;
    }
    ZLOG(sLog, 3, u"%llu %s GunKit ignored broadcast %d of %d bytes\n", kitDoid(), role(), static_cast<int>(type),
         static_cast<int>(size));
}

// --- Match state --------------------------------------------------------------------------------

void GunGameLogic1::setCourseMode(u32 mode)
{
    runtime().courseMode = mode;
    updateRuntime(GameKitLogicBlockId);
    kit_->reportPieceValue(255);
}

void GunGameLogic1::setMode(u32 mode)
{
    config().mode = mode;
    updateConfig();
}

// Prepares each avatar in the match: clean record, full hit points, weapon, spawn point, teleport
// and held vehicle. Clients run it too, so that teleports and state agree, but only the SOB sends
// blocks and clears strays. It must run while start - 360 still lies ahead.
void GunGameLogic1::launchPlayers()
{
    launched_ = true;
    launchedCount_ = 0;
    almostOver_ = false;
    reportFlag_ = false;
    respawnCursor_ = 0;
    winningTeam_ = 0;
    kit_->cancelPlacement();
    scanCourse();
    const u64 start = runtime().gameStartStep;
    // After the scan, since the spawns are read from the pads it found, and before the loop, which
    // draws from the list.
    buildSpawns(start);
    rosterCount_ = 0;
    for (GoalZone& z : zones_)
        z = {z.piece, z.weight, 0, 0, 0, 255};
    for (u32 i : avatarsInMatch()) {
        Player& p = players_[i];
        GunKitRecord& r = p.record[1];
        const u64 doid = r.doid;
        const u32 team = r.teamIndex;
        const u64 join = r.joinStep;
        const u32 rating = r.rating;
        // Resetting the whole record clears the counters, the winner mark and whatever field is
        // added later. Identity, team, join step and rating are not part of a match's tally and
        // are carried across.
        r = GunKitRecord{};
        r.doid = doid;
        r.teamIndex = team;
        r.joinStep = join;
        r.rating = rating;
        p.scores[1] = GunKitScores{10000, config().startingHP, 0};
        p.hitPointsSent = 0;
        std::fill(std::begin(p.zoneEntry), std::end(p.zoneEntry), u64{0});
        p.zoneTimePoints = 0;
        p.respawnStep = 0;
        p.inMatch = true;
        rosterDoid_[rosterCount_] = doid;
        rosterTeam_[rosterCount_] = static_cast<u8>(team);
        ++rosterCount_;
        if (PixGameKitWeaponControls* gun = kit_->weaponControls(doid))
            r.weaponDoid = gun->doid();
        // Solo players draw from team 0 with cursor 0. A negative result means that no spawn fits;
        // the avatar then stays where it is and isn't counted as launched.
        const int spawn = GunNextSpawn(spawns_, static_cast<u8>(multiTeam() ? team : 0),
                                       &spawnCursor_[multiTeam() && team < GunKitTeams ? team : 0]);
        if (spawn >= 0) {
            Triple position;
            FastOri orientation;
            if (anchor(spawns_[spawn].pad, spawns_[spawn].slot, &position, &orientation)) {
                // With a start at step 10000 the avatar moves between steps 9640 and 9850, and its
                // vehicle is held from 9640 until the start.
                kit_->teleportAvatar(doid, start - 360, start - 150, position, orientation, false);
                ++launchedCount_;
            }
        }
        p.startStep = start;
        if (PixGameKitVehicleControls* vehicle = kit_->vehicleControls(doid)) {
            vehicle->setVehicleParkingBrakeRange(start - 360, start);
            // The kit has just moved the avatar itself. Without forgetting that, weaponWatch could
            // take the move for an illegal teleport and remove the player.
            vehicle->resetVehicleTeleportWatch();
        }
        if (sob_)
            sendParticipant(i);
    }
    matchSport_ = AvatarSport;
    const int pilot = pilotIndex();
    if (pilot >= 0 && inGame(static_cast<u32>(pilot)))
        playSound(u"starting_soon");
    if (launchedCount_ > 0) {
        kit_->reportMatchStarting();
        if (sob_)
            repossessStrays();
        // An arcade match has no operator behind it, so the kit itself is named as the actor.
        sendFact(GunFactStart, arcade_ ? kit_->kitDoid() : announcer_,
                 {{u"GameKitDoid", kit_->kitDoid()}, {u"NumPlayers", launchedCount_}});
    }
}

// Sends away the owned vehicles in the zone that no avatar in the match drives.
void GunGameLogic1::repossessStrays()
{
    const auto strays = GameKitStrayVehicles(env_, kit_, [this](u64 driver, u64 owner) {
        const int i = participantOfDoid(driver);
        return owner == 0 || (i >= 0 && inGame(static_cast<u32>(i)));
    });
    const StringId zone = kit_->zoneName();
    for (const GameKitStrayVehicle& v : strays) {
        ZLOG(sLog, 3, u"Repossessing vehicle %llu (owned by %llu) in zone %s\n", GameKitUll(v.doid),
             GameKitUll(v.owner), zone.chars() != nullptr ? zone.chars() : u"");
        const std::u16string query = GameKitRequestRepossession(env_, v.doid, v.owner);
        ZLOG(sLog, 4, u"starting repo request (%s)\n", query.c_str());
    }
}

// The state machine of the match, called once a step: announced, launched, playing, finished,
// results. Only the SOB moves it on. Clients launch and rank locally, but otherwise wait for the
// mode in the runtime block.
void GunGameLogic1::matchStep(u64 now)
{
    const u64 start = runtime().gameStartStep;
    switch (courseMode()) {
    case GunCourseAnnounced:
        // With a start at 10000 the last waiting step is 9399, and at 9400 the launch begins.
        // Until then the SOB also cancels a match that everybody has left.
        if (now + LaunchLead < start) {
            if (sob_ && avatarsInMatch().empty()) {
                kit_->showPilotMessage(u"Match cancelled.");
                endMatch();
            }
            return;
        }
        if (!launched_)
            launchPlayers();
        if (!sob_)
            return;
        // Checked after the launch, when it is known who got a spawn point. If the teams are no
        // longer complete or nobody could be placed, the match goes straight to its results.
        if (startCondition() == GunStartReady && launchedCount_ > 0) {
            setCourseMode(GunCourseLaunched);
        } else {
            kit_->showPilotMessage(u"Match cancelled.");
            endMatch();
        }
        return;
    case GunCourseLaunched:
        // A copy that learns of the launch only from the runtime launches now.
        if (!launched_)
            launchPlayers();
        if (now >= start && sob_)
            setCourseMode(GunCoursePlaying);
        return;
    case GunCoursePlaying: {
        // True on one step in 32, when the low five bits of the step and of the kit's doid are the
        // same. A kit whose doid ends in 5 by this measure works on steps 5, 37, 69, so several
        // kits don't all do it on the same step.
        if (sob_ && ((now ^ kit_->kitDoid()) & 31) == 0)
            computeScores();
        computeRanks();
        if (!sob_) {
            const u64 end = start + u64{config().matchMinutes} * GunKitStepsPerMinute;
            // The first comparison must come before the subtraction, since the steps are unsigned
            // and end - now would wrap once the time is up.
            if (!almostOver_ && now < end && end - now < 450) {
                almostOver_ = true;
                playSound(u"almostOver");
                addTicker(u"Match Almost Over!", nullptr, nullptr, 150);
            }
            return;
        }
        // Counts those still taking part, not those with a position, so players knocked out for
        // good no longer keep the match going.
        u32 playing = 0;
        bool teamsPlaying[GunKitTeams] = {};
        for (u32 i : avatarsInMatch()) {
            if (!players_[i].inMatch)
                continue;
            ++playing;
            if (rec(i).teamIndex < GunKitTeams)
                teamsPlaying[rec(i).teamIndex] = true;
        }
        u32 teams = 0;
        for (u32 t = 1; t < GunKitTeams; ++t)
            teams += teamsPlaying[t];
        const u64 end = start + u64{config().matchMinutes} * GunKitStepsPerMinute;
        const bool zonesHeld =
            multiTeam() && config().zoneEnding && winningTeam_ != 0 && !zones_.empty() &&
            std::all_of(zones_.begin(), zones_.end(), [&](const GoalZone& z) { return z.holder == winningTeam_; });
        // The match ends with fewer than two players, with fewer than two teams in a team match,
        // when the winning team holds all zones and the rules allow that ending, or when time is
        // up.
        if (playing < 2 || (multiTeam() && teams < 2) || zonesHeld || now >= end) {
            setCourseMode(GunCourseFinished);
            return;
        }
        // No test for now < end is needed here, because the return above has already dealt with a
        // match whose time is over.
        if (!almostOver_ && end - now < 450) {
            almostOver_ = true;
            playSound(u"almostOver");
        }
        return;
    }
    // Lasts for a single pass on the SOB: the final tally, the report and endMatch all happen in
    // one call, and the mode goes on to the results.
    case GunCourseFinished: {
        if (!sob_)
            return;
        reportFlag_ = true;
        const std::vector<u32> in = avatarsInMatch();
        bool allZones = multiTeam() && winningTeam_ != 0 && !zones_.empty();
        for (const GoalZone& z : zones_)
            allZones = allZones && z.holder == winningTeam_;
        for (u32 i : in) {
            // Winners are marked before the scores are computed, since the mark is one of the
            // inputs of the score.
            rec(i).isWinner = allZones && rec(i).teamIndex == winningTeam_ ? 1 : 0;
            updateRuntime(RecordId(i));
        }
        computeScores();
        computeRanks();
        // computeScores has just counted who scored. Neither a match without points nor one
        // without players is reported or entered in the histories.
        if (scoredCount_ == 0) {
            ZLOG(sLog, 4, u"%llu Gunkit not reporting match since no points were scored\n", kitDoid());
            reportFlag_ = false;
        }
        if (in.empty()) {
            ZLOG(sLog, 4, u"%llu Gunkit not reporting match since no players were left at end of game.\n", kitDoid());
            reportFlag_ = false;
        }
        if (reportFlag_)
            reportGameToLeague();
        endMatch();
        sendFact(GunFactComplete, ranking_.empty() ? kit_->kitDoid() : rec(ranking_[0]).doid,
                 {{u"GameKitDoid", kit_->kitDoid()}});
        return;
    }
    case GunCourseResults:
        computeRanks();
        if (now >= runtime().gameOverStep + ResultsSteps) {
            // reportFlag_ is only set on the SOB, so the histories are written there. matchOver
            // then leaves the results mode, which keeps this from running a second time.
            if (reportFlag_)
                updateHistories();
            if (sob_)
                matchOver();
        }
        return;
    default: return;
    }
}

// Also the way out for a cancelled match, so it may run before anyone has played. An earlier
// finish step is kept. gameOverStep is set before the mode goes out, because the display time of
// the results counts from it.
void GunGameLogic1::endMatch()
{
    if (runtime().firstFinishStep == 0)
        runtime().firstFinishStep = now_;
    runtime().gameOverStep = now_;
    setCourseMode(GunCourseResults);
}

// Returns the kit to waiting or idle. It runs on the SOB after the results or on a stop, and on
// the client of whoever may stop the match.
void GunGameLogic1::matchOver()
{
    if (sob_) {
        // Weapons are released before the positions are emptied, because avatarsInMatch reads
        // those positions and would find nobody afterwards.
        for (u32 i : avatarsInMatch())
            if (players_[i].weapon != nullptr)
                unregisterWeapon(i);
        for (u32& p : runtime().pos)
            p = GunKitEmptyPosition;
        for (u32 i = 0; i < GunKitParticipants; ++i) {
            players_[i].inMatch = false;
            if (rec(i).doid != 0)
                sendParticipant(i);
        }
    }
    kit_->showPilotMessage(u"Match Over");
    // The flag is read here and cleared only below; the other order would send an arcade kit to
    // idle after each match.
    if (arcade_) {
        setMode(2);
        runtime().courseMode = GunCourseWaiting;
    } else {
        setMode(1);
        runtime().courseMode = GunCourseIdle;
    }
    kit_->reportPieceValue(255);
    arcade_ = false;
    launched_ = false;
    announcedStart_ = 0;
    runtime().gameStartStep = runtime().firstFinishStep = runtime().gameOverStep = 0;
    // Scheduled last, so that mode, positions and cleared steps leave in one block.
    updateRuntime(GameKitLogicBlockId);
}

// now_ is set first, as nearly everything called from here reads it. The match advances before the
// slower jobs, so these see the mode of this step. Those jobs run at intervals of 16 or 32 steps,
// while the HUDs run on each one because their counters rely on it.
void GunGameLogic1::onStep(u64 step)
{
    if (kit_ == nullptr)
        return;
    now_ = step;
    if (leaderboard_ != 255)
        kit_->reportPieceValue(leaderboard_);
    // The manager may not exist yet when the unit is made, so it is looked for on each step until
    // it is found, and the unit registers itself once, at that moment.
    if (thisPlace_ == nullptr && env_ != nullptr && (thisPlace_ = GetThisPlaceManager(env_)) != nullptr)
        thisPlace_->addThisPlaceUser(this, 5, nullptr);
    zoneAdvisor_.follow(kit_, this);
    matchStep(step);
    if (sob_ && (step & 31) == 0)
        stepLeaderboard();
    if (sob_ && courseMode() == GunCoursePlaying && ((step ^ kit_->kitDoid()) & 31) == 0)
        stepGoalZones();
    if (sob_ && (step & 15) == 0)
        weaponWatch();
    if (!sob_ && (step & 15) == 0) {
        stepIndicators();
        stepSounds();
        stepPrompts();
    }
    if (!sob_)
        stepHuds();
    if (menuRebuild_ && thisPlace_ != nullptr) {
        menuRebuild_ = false;
        ZLOG(sLog, 4, u"%llu GunKitGLU invoking thisPlaceManager_->rebuildMenu()\n", kitDoid());
        thisPlace_->rebuildMenu();
    }
    if (!sob_)
        return;
    // The operator's presence: without one, an idle kit goes to arcade mode after a minute.
    bool operatorHere = !presenceTaken_;
    for (u32 i = 0; i < GunKitParticipants && !operatorHere; ++i)
        operatorHere = rec(i).doid != 0 && kit_->playerCanManipulate(rec(i).doid);
    // On the very first step no time has been taken yet, so the step counts as if an operator had
    // been there and starts the clock.
    if (operatorHere) {
        presenceStep_ = step;
        presenceTaken_ = true;
    }
    // With the clock at 5000 the change happens at step 6801. It applies only to an idle kit, so a
    // running match or a kit already waiting in arcade mode isn't affected.
    if (courseMode() == GunCourseIdle && configReceived_ && step > presenceStep_ + OperatorAbsence) {
        ZLOG(sLog, 4, u"%llu Gunkit reverting to arcade mode after %d second absence of operator\n", kitDoid(),
             static_cast<int>((step - presenceStep_) / GunKitStepsPerSecond));
        presenceStep_ = step;
        setMode(2);
        setCourseMode(GunCourseWaiting);
    }
}

// The avatar is read from the bindings inside a guarded call. If there is none or the call fails,
// the doid stays 0, which matches no participant, and the question is answered as for an outsider.
// A negative answer from the rules becomes nil, so the logic offers no number of its own.
ScriptValue GunGameLogic1::checkPerm(const WChar* action, const Triple&, int bindingCount,
                                     const PermissionBinding* bindings)
{
    u64 avatar = 0;
    if (auto* av = static_cast<PixZsAvInfo*>(FindScriptHookArgAv(bindings, bindingCount)))
        FidGuardedCall(av, [&] { avatar = av->doid(); });
    GunPermissionAsker asker;
    if (const int i = participantOfDoid(avatar); i >= 0 && inGame(static_cast<u32>(i))) {
        asker.inMatch = true;
        // Having no hit points counts as being out only when the rules don't allow a respawn;
        // otherwise the avatar will be back shortly.
        asker.outOfHits = sco(static_cast<u32>(i)).hitPoints == 0 && !config().respawn;
        asker.carriesOther = kit_->carriesNonVehicle(avatar);
    }
    const int answer = GunZonePermission(courseMode(), action, asker);
    return answer < 0 ? ScriptValue::nil() : ScriptValue(static_cast<double>(answer));
}

// The range test relies on the order of the course modes: launched, playing, finished and results
// lie together. The message is part of the refusal, so each call that blocks also shows it.
// blocksDrop follows the same rule.
bool GunGameLogic1::blocksPickUp(u8)
{
    if (courseMode() < GunCourseLaunched || courseMode() > GunCourseResults)
        return false;
    kit_->showPilotMessage(u"You are not allowed to pick up pieces during a match.");
    return true;
}

bool GunGameLogic1::blocksDrop(u8)
{
    if (courseMode() < GunCourseLaunched || courseMode() > GunCourseResults)
        return false;
    kit_->showPilotMessage(u"You are not allowed to drop pieces during a match.");
    return true;
}

void* GunGameLogic1::getInterface(const StringId& name)
{
    // The cast must come before the conversion to void*. With several base classes the monitor
    // part has its own address, and a caller that treats the bare this pointer as a monitor would
    // use the wrong one.
    if (!name.isNull() && std::u16string_view(name.chars()) == u"PixGameKitWeaponMonitor")
        return static_cast<PixGameKitWeaponMonitor*>(this);
    return nullptr;
}

StringId GunGameLogic1::formatScore(const GameKitResultRecord* result)
{
    if (result == nullptr)
        return StringId();
    const std::string text = std::to_string(result->highScore);
    return StringId(std::u16string(text.begin(), text.end()).c_str());
}

StringId GunGameLogic1::detailText(const GameKitResultRecord* result)
{
    return result != nullptr ? result->text2 : StringId();
}

// Negative means that a scored less than b: 40 against 55 gives -1 and equal scores give 0. A
// missing record on either side, or a b without a doid, gives 1.
int GunGameLogic1::compareScores(const GameKitResultRecord* a, const GameKitResultRecord* b)
{
    if (a == nullptr || b == nullptr || b->doid == 0)
        return 1;
    if (b->highScore > a->highScore)
        return -1;
    return b->highScore == a->highScore ? 0 : 1;
}

// --- Weapons and hits ---------------------------------------------------------------------------

void GunGameLogic1::registerWeapon(u32 i)
{
    Player& p = players_[i];
    if (p.weapon != nullptr)
        unregisterWeapon(i);
    PixGameKitWeaponControls* gun = kit_->weaponControls(rec(i).doid);
    if (gun == nullptr)
        return;
    p.weapon = gun;
    p.weaponDoid = gun->doid();
    rec(i).weaponDoid = p.weaponDoid;
    ZLOG(sLog, 4, u"GunKit %llu registering weapon %llu for player %d, doid %llu\n", kitDoid(),
         GameKitUll(p.weaponDoid), static_cast<int>(i), GameKitUll(rec(i).doid));
    gun->registerWeaponMonitor(this);
    if (p.weaponDoid != 0)
        updateRuntime(RecordId(i));
}

// Ends with both fields empty even if no weapon was registered. The doid in the record stays, as
// that belongs to the block the other copies see.
void GunGameLogic1::unregisterWeapon(u32 i)
{
    Player& p = players_[i];
    ZLOG(sLog, 4, u"GunKit %llu unregistering weapon monitor for player %d, doid %llu\n", kitDoid(),
         static_cast<int>(i), GameKitUll(rec(i).doid));
    if (p.weapon != nullptr)
        p.weapon->unregisterWeaponMonitor(this);
    p.weapon = nullptr;
    p.weaponDoid = 0;
}

// Only avatars with a position in the match are searched, so shots from a bystander's gun have no
// owner here, even when the avatar is known to the kit.
int GunGameLogic1::participantOfWeapon(PixGameKitWeaponControls* weapon) const
{
    if (weapon == nullptr)
        return -1;
    for (u32 i : avatarsInMatch())
        if (players_[i].weapon == weapon)
            return static_cast<int>(i);
    return -1;
}

// Shots count while playing and in the finished mode. The record goes out with each shot, as the
// number of shots is part of it.
void GunGameLogic1::notifyWeaponFired(PixGameKitWeaponControls* weapon)
{
    if (!sob_ || (courseMode() != GunCoursePlaying && courseMode() != GunCourseFinished))
        return;
    const int i = participantOfWeapon(weapon);
    if (i < 0) {
        ZLOG(sLog, 4, u"GunKit %llu got notifyWeaponFired from unregistered weapon %llu\n", kitDoid(),
             GameKitUll(weapon ? weapon->doid() : 0));
        return;
    }
    ++rec(i).numShotsFired;
    ZLOG(sLog, 5, u"GunKit %llu got notifyWeaponFired from registered weapon %llu (avatar %llu) (pole %d)\n", kitDoid(),
         GameKitUll(players_[i].weaponDoid), GameKitUll(rec(i).doid), position(static_cast<u32>(i)));
    updateRuntime(RecordId(static_cast<u32>(i)));
}

// Decides on the SOB whether a hit counts and what it changes. First shooter and target are found,
// then the rules may reject the hit, then the counters and hit points move. Hit points belong to
// the scores block, which computeScores sends later; the records are sent from here or from
// knockOutBroadcast.
void GunGameLogic1::notifyTargetHit(PixGameKitWeaponControls* weapon, const GameKitWeaponHit& hit, void*)
{
    if (!sob_ || (courseMode() != GunCoursePlaying && courseMode() != GunCourseFinished))
        return;
    const int s = participantOfWeapon(weapon);
    if (s < 0) {
        ZLOG(sLog, 4, u"GunKit %llu got notifyTargetHit from unregistered weapon %llu\n", kitDoid(),
             GameKitUll(weapon ? weapon->doid() : 0));
        return;
    }
    const u32 shooter = static_cast<u32>(s);
    ZLOG(sLog, 5,
         u"GunKit %llu got notifyTargetHit from registered weapon %llu (avatar %llu) (pole %d) (shooter: %llu  tgt: "
         u"%llu)\n",
         kitDoid(), GameKitUll(players_[shooter].weaponDoid), GameKitUll(rec(shooter).doid), position(shooter),
         GameKitUll(rec(shooter).doid), GameKitUll(hit.hitDoid));
    int t = -1;
    for (u32 i : avatarsInMatch()) {
        // A hit on the vehicle the avatar was last seen in counts as well. The test against 0
        // matters because avatars never seen in a vehicle have vehicleDoid 0.
        if (hit.hitDoid != 0 && (rec(i).doid == hit.hitDoid || players_[i].vehicleDoid == hit.hitDoid)) {
            t = static_cast<int>(i);
            break;
        }
    }
    if (t < 0)
        return;
    const u32 target = static_cast<u32>(t);
    ZLOG(sLog, 5, u"GunKit %llu Avatar %llu (pole %d) shot avatar %llu (pole %d) with weapon %llu \n", kitDoid(),
         GameKitUll(rec(shooter).doid), position(shooter), GameKitUll(rec(target).doid), position(target),
         GameKitUll(players_[shooter].weaponDoid));
    const bool teammate = sameTeam(shooter, target);
    // Nothing happens if either side is out of hit points or protected, or if it would hit a
    // teammate while the rules forbid that. The check on the target also keeps the unsigned hit
    // points from being lowered below 0.
    if (sco(shooter).hitPoints == 0 || sco(target).hitPoints == 0 || invulnerable(shooter, now_) ||
        invulnerable(target, now_) || (teammate && !config().fragAllowed))
        return;
    if (!teammate) {
        Triple from, to;
        double distance = 0;
        // The distance needs both positions; if one isn't known, 0 is sent. Otherwise it is the
        // straight line, cut to a whole number: offsets of 3, 4 and 12 give 13.
        if (kit_->avatarPosition(rec(shooter).doid, &from, nullptr) &&
            kit_->avatarPosition(rec(target).doid, &to, nullptr))
            distance = std::sqrt((from.x() - to.x()) * (from.x() - to.x()) + (from.y() - to.y()) * (from.y() - to.y()) +
                                 (from.z() - to.z()) * (from.z() - to.z()));
        sendFact(GunFactShotOpponent, rec(shooter).doid != 0 ? rec(shooter).doid : kit_->kitDoid(),
                 {{u"GameKitDoid", kit_->kitDoid()},
                  {u"WeaponDoid", players_[shooter].weaponDoid},
                  {u"Shooter", rec(shooter).doid},
                  {u"Target", rec(target).doid},
                  {u"Distance", static_cast<u64>(distance)}});
    }
    // A permitted hit on a teammate counts as a hit and as a frag as well, so the score can treat
    // the two differently.
    ++rec(shooter).numPlayersHit;
    if (teammate)
        ++rec(shooter).numFrags;
    ++rec(target).numTimesHit;
    --sco(target).hitPoints;
    if (sco(target).hitPoints == 0) {
        ++rec(shooter).numKills;
        ++rec(target).numDeaths;
        // Without respawn the knock-out is final and matchStep stops counting the player. The
        // position stays, so the avatar keeps its place in the ranking.
        if (!config().respawn) {
            ZLOG(sLog, 4, u"%llu Gunkit Player %llu has been permanently knocked out\n", kitDoid(),
                 GameKitUll(rec(target).doid));
            players_[target].inMatch = false;
        }
        // Everyone still standing on another side is credited with a survival, the shooter
        // included. In a solo match of four with one already out, a second knock-out credits the
        // remaining two.
        for (u32 i : avatarsInMatch()) {
            if (i == target || rec(i).doid == 0 || sco(i).hitPoints == 0)
                continue;
            if (multiTeam() && rec(i).teamIndex == rec(target).teamIndex)
                continue;
            ++rec(i).numSurvivals;
            updateRuntime(RecordId(i));
        }
        // This sends both records itself, hence the return before the two updates below.
        knockOutBroadcast(target, shooter);
        return;
    }
    updateRuntime(RecordId(shooter));
    updateRuntime(RecordId(target));
}

// Between launch and start, and once finished, no gun fires. While playing, a gun is locked if its
// holder isn't in the match, is out of hit points or is still protected. In the other modes the
// kit doesn't interfere.
bool GunGameLogic1::isTriggerLocked(PixGameKitWeaponControls* weapon, u64 step)
{
    switch (courseMode()) {
    case GunCourseLaunched:
    case GunCourseFinished: return true;
    case GunCoursePlaying: {
        const int i = participantOfWeapon(weapon);
        return i < 0 || sco(i).hitPoints == 0 || invulnerable(static_cast<u32>(i), step);
    }
    default: return false;
    }
}

// Chooses between respawn and the end for the target, then tells all copies. The decision is made
// here alone; step, pad and slot travel in the message so that each copy moves the avatar to the
// same place.
void GunGameLogic1::knockOutBroadcast(u32 target, u32 shooter)
{
    GunKnockOut k;
    k.target = static_cast<u8>(target);
    k.shooter = static_cast<u8>(shooter);
    const u64 end = runtime().gameStartStep + u64{config().matchMinutes} * GunKitStepsPerMinute;
    // A respawn is granted only if more than 450 steps are left. Otherwise the avatar would come
    // back after 300 steps and be protected until about the end.
    if (config().respawn && now_ + InvulnerableSteps < end) {
        k.respawnStep = now_ + RespawnDelay;
        if (!spawns_.empty()) {
            // The place follows from the step, changing every 16 steps. A respawn at step 16000
            // with seven spawns gives 1000 % 7, so entry 6.
            u32 entry = static_cast<u32>((k.respawnStep / 16) % spawns_.size());
            if (k.respawnStep == 0)
                entry = respawnCursor_ % static_cast<u32>(spawns_.size());
            respawnCursor_ = entry + 1;
            k.spawnPad = spawns_[entry].pad;
            k.spawnSlot = spawns_[entry].slot;
        }
    } else {
        players_[target].inMatch = false;
    }
    updateRuntime(RecordId(target));
    updateRuntime(RecordId(shooter));
    broadcast(GunBroadcastKnockedOut, GunEncodeKnockOut(k));
}

// Runs on each copy that gets the broadcast. Respawn step 0 means out for good. Otherwise the
// avatar is moved during the 150 steps before its respawn, and the new hit points are only noted
// here; weaponWatch hands them over when the step is reached.
void GunGameLogic1::onKnockOut(const GunKnockOut& k)
{
    knockOutDisplay_ = 150;
    playSound(u"knockout");
    const std::u16string target =
        kit_->avatarName(rec(k.target).doid).chars() ? kit_->avatarName(rec(k.target).doid).chars() : u"";
    const std::u16string shooter =
        kit_->avatarName(rec(k.shooter).doid).chars() ? kit_->avatarName(rec(k.shooter).doid).chars() : u"";
    if (!sob_) {
        const std::u16string down = target + u" knocked out!", by = target + u" knocked out by " + shooter;
        addTicker(u"Player Down!", &down, &by, 150);
    }
    if (k.respawnStep == 0) {
        players_[k.target].inMatch = false;
        ZLOG(sLog, 4, u"%llu gunkit player '%s' has been knocked out of the game by '%s'.\n", kitDoid(), target.c_str(),
             shooter.c_str());
        return;
    }
    ZLOG(sLog, 4, u"%llu gunkit player '%s' has been knocked out by '%s' but is being respawned at id %d, slot %d.\n",
         kitDoid(), target.c_str(), shooter.c_str(), static_cast<int>(k.spawnPad), static_cast<int>(k.spawnSlot));
    Player& p = players_[k.target];
    Triple position;
    FastOri orientation;
    if (k.spawnPad != 255 && anchor(k.spawnPad, k.spawnSlot, &position, &orientation)) {
        kit_->teleportAvatar(p.record[1].doid, k.respawnStep - 150, k.respawnStep, position, orientation, false);
        // On the pilot's own client the pilot has to be moved as well, over the same steps as the
        // avatar.
        if (p.record[1].doid == kit_->pilotDoid())
            kit_->setPilotTeleport(k.respawnStep - 150, k.respawnStep, position, orientation, k.respawnStep, false);
    } else if (k.spawnPad != 255) {
        ZLOG(sLog, 3, u"%llu Gunkit asked to teleport avatar %llu to non-existent spawn point: id=%d, slot=%d\n",
             kitDoid(), GameKitUll(p.record[1].doid), static_cast<int>(k.spawnPad), static_cast<int>(k.spawnSlot));
    }
    // The protected time starts anew with the respawn. Until then the avatar needs none, since
    // hits on a player without hit points are ignored.
    p.startStep = k.respawnStep;
    p.respawnStep = k.respawnStep;
    p.respawnHitPoints = config().startingHP;
}

// A check by the SOB every 16 steps. For each known participant it fetches a missing rating and
// notes the vehicle; for those in the match it finishes respawns, follows weapon changes and looks
// for teleports that the kit didn't make.
void GunGameLogic1::weaponWatch()
{
    for (u32 i = 0; i < GunKitParticipants; ++i) {
        if (rec(i).doid == 0)
            continue;
        // A rating of 0 means not known yet, so the question is repeated on each pass until a
        // positive number comes back.
        if (rec(i).rating == 0) {
            const s32 rating = kit_->fetchRating(rec(i).doid, AvatarSport, false);
            if (rating > 0) {
                rec(i).rating = GunStoredRating(rating);
                updateRuntime(RecordId(i));
            }
            kit_->fetchClubId(rec(i).doid, AvatarSport, false);
        }
        if (PixGameKitVehicleControls* seat = kit_->seatVehicleControls(rec(i).doid, now_))
            players_[i].vehicleDoid = seat->doid();
    }
    std::vector<u32> teleported;
    for (u32 i : avatarsInMatch()) {
        Player& p = players_[i];
        const u64 doid = p.record[1].doid;
        PixGameKitVehicleControls* vehicle = kit_->vehicleControls(doid);
        // The respawn teleport is the kit's own move: the watch forgets it until the respawn is done.
        const bool respawning = p.respawnStep != 0;
        if (respawning && now_ >= p.respawnStep) {
            ZLOG(sLog, 4, u"%llu recharging av %lld to %d health points (had %d)\n", kitDoid(), GameKitUll(doid),
                 static_cast<int>(p.respawnHitPoints), static_cast<int>(sco(i).hitPoints));
            sco(i).hitPoints = p.respawnHitPoints;
            p.respawnStep = 0;
        }
        if (respawning && vehicle != nullptr && vehicle->lastVehicleTeleportStep() != 0)
            vehicle->resetVehicleTeleportWatch();
        PixGameKitWeaponControls* gun = kit_->weaponControls(doid);
        // Three changes are told apart: no gun any more, another gun, or the same gun behind a new
        // control object. The last one needs registering again too, because the monitor was
        // registered with the old object.
        if (gun == nullptr) {
            if (p.weapon != nullptr) {
                ZLOG(sLog, 4, u"Gunkit player avatar %llu put away his gun in mid-game.\n", GameKitUll(doid));
                unregisterWeapon(i);
            }
        } else if (gun->doid() != p.weaponDoid) {
            ZLOG(sLog, 4, u"%llu Gunkit player av %llu has change weapons to %llu\n", kitDoid(), GameKitUll(doid),
                 GameKitUll(gun->doid()));
            registerWeapon(i);
        } else if (gun != p.weapon) {
            ZLOG(sLog, 4, u"Gunkit player avatar %llu pulled out his gun in mid-game.\n", GameKitUll(doid));
            registerWeapon(i);
        }
        // The kit's own moves were forgotten at launch or a few lines above, so a step recorded
        // here comes from somewhere else and costs the avatar its place.
        if (vehicle != nullptr && vehicle->lastVehicleTeleportStep() != 0) {
            vehicle->resetVehicleTeleportWatch();
            ZLOG(sLog, 3, u"Gunkit player avatar %llu has teleported illegally and is being removed from match.\n",
                 GameKitUll(doid));
            teleported.push_back(i);
        }
    }
    // Removal waits until each avatar has been looked at, as it shifts positions and sends the
    // runtime block.
    for (u32 i : teleported)
        removeParticipantFromGame(i);
}

// Recomputes each score from the counters instead of adding to it, so a missed or repeated pass
// can't make it drift. It also refreshes the team sums and the number of players who have scored,
// which decides on reporting the match.
void GunGameLogic1::computeScores()
{
    scoredCount_ = 0;
    std::fill(std::begin(teamScores_), std::end(teamScores_), s64{0});
    for (u32 i : avatarsInMatch()) {
        Player& p = players_[i];
        const GunKitRecord& r = p.record[1];
        if (r.doid == 0)
            continue;
        // Stays not yet closed, so that the score grows while an avatar is still in the zone.
        // Entry at step 1000, now 1320 and weight 100 add 32000; the same stay will be moved to
        // zoneTimePoints when it ends.
        u64 open = 0;
        for (u32 z = 0; z < zones_.size(); ++z)
            if (p.zoneEntry[z] != 0 && now_ > p.zoneEntry[z])
                open += (now_ - p.zoneEntry[z]) * zones_[z].weight;
        GunScoreInputs in;
        in.zoneTimePoints = p.zoneTimePoints;
        in.openStayPoints = open;
        in.isWinner = r.isWinner;
        in.numSurvivals = r.numSurvivals;
        in.numDeaths = r.numDeaths;
        in.numFrags = r.numFrags;
        in.numTimesHit = r.numTimesHit;
        in.numKills = r.numKills;
        in.numPlayersHit = r.numPlayersHit;
        in.zoneCapPts = r.zoneCapPts;
        const s32 score = GunScore(config(), in);
        const u32 stored = GunStoredScore(score);
        // Derived from the open points, so a zone of weight 0 doesn't mark the player as being in
        // one.
        const u32 inZone = open > 0 ? 1 : 0;
        // The block is sent only if score, hit points or zone mark differ from what last went out.
        // This is also how a hit's loss of hit points reaches the clients.
        if (stored != p.scores[0].score || p.hitPointsSent != p.scores[1].hitPoints ||
            inZone != p.scores[0].inGoalZone) {
            p.scores[1].score = stored;
            p.scores[1].inGoalZone = inZone;
            p.hitPointsSent = p.scores[1].hitPoints;
            updateRuntime(ScoresId(i));
        } else {
            p.scores[1].score = stored;
            p.scores[1].inGoalZone = inZone;
        }
        if (GunHasScored(r))
            ++scoredCount_;
        if (multiTeam() && r.teamIndex < GunKitTeams)
            teamScores_[r.teamIndex] += score;
    }
}

// Runs on every copy, on clients from the scores they received. For players the entry also says
// whether the avatar is still standing, which counts only when there is no respawn. Places start
// at 1. The team part is skipped in a solo match, which leaves the team ranking untouched.
void GunGameLogic1::computeRanks()
{
    std::vector<GunRankEntry> entries;
    std::vector<u32> in = avatarsInMatch();
    for (u32 i : in) {
        if (rec(i).doid == 0)
            continue;
        entries.push_back({static_cast<u8>(i), GunMatchScore(sco(i).score), !config().respawn && sco(i).hitPoints > 0});
    }
    const std::vector<u8> order = GunRankPlayers(entries);
    for (u32 place = 0; place < order.size(); ++place) {
        players_[order[place]].rank = place + 1;
        players_[order[place]].of = static_cast<u32>(order.size());
    }
    ranking_.assign(order.begin(), order.begin() + std::min<size_t>(order.size(), GunKitPositions));
    rankedCount_ = static_cast<u32>(order.size());
    if (!multiTeam())
        return;
    s64 sums[GunKitTeams] = {};
    bool present[GunKitTeams] = {};
    bool playing[GunKitTeams] = {};
    for (u32 i : in) {
        const u32 t = rec(i).teamIndex;
        if (t == 0 || t >= GunKitTeams)
            continue;
        sums[t] += GunMatchScore(sco(i).score);
        // A team is present if it has anyone in the match and playing if one of them isn't out
        // yet. Presence decides who is ranked, playing decides who can still win.
        present[t] = true;
        playing[t] = playing[t] || players_[i].inMatch;
    }
    std::vector<GunTeamEntry> teams;
    for (u8 t = 1; t < GunKitTeams; ++t)
        if (present[t])
            teams.push_back({t, sums[t]});
    teamRanking_ = GunRankTeams(teams, winningTeam_);
    // The SOB has its team sums from computeScores; a client must build them from the received
    // scores, as they don't come in a block of their own.
    if (!sob_)
        std::copy(std::begin(sums), std::end(sums), std::begin(teamScores_));
    // Limited to these two modes, so that the winner can't change while the results are on display
    // and players are leaving.
    if (courseMode() == GunCoursePlaying || courseMode() == GunCourseFinished)
        winningTeam_ = GunWinningTeamLeft(winningTeam_, config().numTeams, playing);
}

// --- Goal zones ---------------------------------------------------------------------------------

void GunGameLogic1::stepGoalZones()
{
    const std::vector<u32> in = avatarsInMatch();
    for (u32 z = 0; z < zones_.size(); ++z) {
        GoalZone& zone = zones_[z];
        auto* piece = static_cast<PixGamePiece*>(kit_->pieceObject(zone.piece));
        auto* faces = piece != nullptr ? static_cast<PixGamePieceZones*>(piece->queryInterface(
                                             InterfaceStringIdFromTypeInfo(typeid(PixGamePieceZones)), -1))
                                       : nullptr;
        // A piece without the zone interface, or without zone 0, is passed over; stays in it are
        // then neither opened nor closed.
        if (faces == nullptr || !faces->isZoneDefined(0))
            continue;
        std::vector<u32> inside;
        bool teamInside[GunKitTeams] = {};
        for (u32 i : in) {
            Triple position;
            // Being inside isn't enough: an avatar that is out, still protected or carrying
            // something other than a vehicle doesn't count.
            if (!kit_->avatarPosition(rec(i).doid, &position, nullptr) || sco(i).hitPoints == 0 ||
                invulnerable(i, now_) || kit_->carriesNonVehicle(rec(i).doid) || !faces->isPointInZone(0, position))
                continue;
            inside.push_back(i);
            if (rec(i).teamIndex < GunKitTeams)
                teamInside[rec(i).teamIndex] = true;
        }
        u8 occupant = 255;
        // Slots in the list are distinct, so all of them can equal the first only if there is just
        // one. Two players inside leave the zone without an occupant.
        if (!inside.empty() && std::all_of(inside.begin(), inside.end(), [&](u32 i) { return i == inside[0]; }))
            occupant = static_cast<u8>(inside[0]);
        u8 teams = 0, team = 0;
        if (multiTeam()) {
            for (u8 t = 0; t < GunKitTeams; ++t) {
                if (!teamInside[t])
                    continue;
                ++teams;
                team = t;
            }
            // More than two teams are treated like two, so a third one entering a disputed zone
            // causes no new event.
            if (teams > 2)
                teams = 2;
            if (teams != zone.teamsInside) {
                ZLOG(sLog, 4, u"%llu goal zone id %d is now occupied by %d teams (was %d)\n", kitDoid(),
                     static_cast<int>(zone.piece), static_cast<int>(teams), static_cast<int>(zone.teamsInside));
                GunGoalZoneEvent e;
                e.piece = zone.piece;
                e.teamCount = teams;
                // Read before the holder changes further down, because the message must name the
                // team that had the zone until now.
                e.previousTeam = zone.holder;
                e.team = teams == 1 ? team : 0;
                e.inside = static_cast<u8>(inside.size());
                e.previousOccupant = 0;
                e.occupant = 0;
                zone.teamsInside = teams;
                broadcast(GunBroadcastGoalZone, GunEncodeGoalZone(e));
                // A single team becomes the holder and may earn the bonus. With no team or with
                // several, nobody holds the zone.
                if (teams == 1) {
                    zone.holder = team;
                    awardCapture(zone, z, team, static_cast<u32>(inside.size()));
                } else {
                    zone.holder = 0;
                }
            }
        } else if (occupant != zone.occupant) {
            ZLOG(sLog, 4, u"%llu goal zone id %d is now occupied by player %d (was %d)\n", kitDoid(),
                 static_cast<int>(zone.piece), static_cast<int>(occupant), static_cast<int>(zone.occupant));
            GunGoalZoneEvent e;
            e.piece = zone.piece;
            e.inside = static_cast<u8>(inside.size());
            e.previousOccupant = zone.occupant;
            e.occupant = occupant;
            zone.occupant = occupant;
            broadcast(GunBroadcastGoalZone, GunEncodeGoalZone(e));
        }
        // Under this rule nobody earns time while the zone is disputed: by a second team in a team
        // match, by a second player otherwise.
        const bool contested = config().soloGoalZone && (multiTeam() ? teams > 1 : inside.size() > 1);
        for (u32 i : in) {
            Player& p = players_[i];
            const bool isInside = std::find(inside.begin(), inside.end(), i) != inside.end();
            if (!isInside || contested) {
                // Closing a stay moves its points to zoneTimePoints and sets the entry back to 0,
                // so they aren't counted as open too. Entry at 1000 and exit at 1640 with weight
                // 100 bring 64000.
                if (p.zoneEntry[z] != 0) {
                    const u64 stay = now_ > p.zoneEntry[z] ? now_ - p.zoneEntry[z] : 0;
                    p.zoneTimePoints += stay * zone.weight;
                    ZLOG(sLog, 5, u"%llu Av %llu left goal zone id %d after %llu steps\n", kitDoid(),
                         GameKitUll(rec(i).doid), static_cast<int>(zone.piece), GameKitUll(stay));
                    p.zoneEntry[z] = 0;
                }
            } else if (p.zoneEntry[z] == 0) {
                p.zoneEntry[z] = now_;
                ZLOG(sLog, 5, u"%llu Av %llu entered goal zone id %d\n", kitDoid(), GameKitUll(rec(i).doid),
                     static_cast<int>(zone.piece));
            }
        }
    }
    // Only a rule set that allows this ending looks for it. matchStep sees winningTeam_ on its
    // next pass and finishes the match.
    if (multiTeam() && config().zoneEnding && !zones_.empty()) {
        const u8 holder = zones_[0].holder;
        const bool all = holder != 0 && std::all_of(zones_.begin(), zones_.end(),
                                                    [&](const GoalZone& z) { return z.holder == holder; });
        if (all) {
            ZLOG(sLog, 4, u"%llu team index %d now controls all zones (of %d checked)\n", kitDoid(),
                 static_cast<int>(holder), static_cast<int>(zones_.size()));
            winningTeam_ = holder;
        }
    }
}

// Pays a team for taking a zone, unless the last bonus for that zone was already its own. If team
// 1 leaves and returns, it gets nothing; once team 2 has captured the zone in between, it does.
// The capture is credited to all of the team in the match, the points only to those inside.
void GunGameLogic1::awardCapture(GoalZone& zone, u32 zoneIndex, u8 team, u32 inside)
{
    if (team == 0 || zone.lastCapture == team)
        return;
    zone.lastCapture = team;
    ZLOG(sLog, 4, u"%llu Awarding zone capture bonus to team %d for zone %d (%d players in zone)\n", kitDoid(),
         static_cast<int>(team), static_cast<int>(zoneIndex), static_cast<int>(inside));
    auto* piece = static_cast<PixGamePiece*>(kit_->pieceObject(zone.piece));
    auto* faces = piece != nullptr ? static_cast<PixGamePieceZones*>(piece->queryInterface(
                                         InterfaceStringIdFromTypeInfo(typeid(PixGamePieceZones)), -1))
                                   : nullptr;
    const u32 share = GunCaptureShare(config().zoneCaptureBonus, inside);
    for (u32 i : avatarsInMatch()) {
        if (rec(i).teamIndex != team)
            continue;
        ++rec(i).numZoneCaptures;
        Triple position;
        // The bonus is divided by the number inside, so a share goes only to members who are
        // standing in the zone with hit points left. The sum is capped at 65535.
        if (share != 0 && faces != nullptr && sco(i).hitPoints > 0 &&
            kit_->avatarPosition(rec(i).doid, &position, nullptr) && faces->isPointInZone(0, position)) {
            rec(i).zoneCapPts = std::min<u32>(rec(i).zoneCapPts + share, 65535);
            ZLOG(sLog, 4,
                 u"%llu Awarding %d point share of %d point zone capture bonus to player %llu for zone %d (%d players "
                 u"in zone)\n",
                 kitDoid(), static_cast<int>(share), static_cast<int>(config().zoneCaptureBonus),
                 GameKitUll(rec(i).doid), static_cast<int>(zoneIndex), static_cast<int>(inside));
        }
        updateRuntime(RecordId(i));
    }
}

// Turns the event into sound, ticker text and zone state. A solo event is recognised by its team
// fields all being 0. In it, occupant 255 after 4 reads as abandoned, 4 after 255 as taken, and 7
// after 4 as taken from one by the other.
void GunGameLogic1::onGoalZone(const GunGoalZoneEvent& g)
{
    const bool solo = g.teamCount == 0 && g.team == 0 && g.previousTeam == 0;
    if ((solo && g.occupant != 255) || (!solo && g.teamCount == 1))
        playSound(u"zoneKing");
    auto who = [&](u8 participant) {
        const StringId n = participant < GunKitParticipants ? kit_->avatarName(rec(participant).doid) : StringId();
        return std::u16string(n.isNull() ? u"" : n.chars());
    };
    std::u16string text;
    const char16_t* title = nullptr;
    if (solo) {
        if (g.previousOccupant == 255 && g.occupant != 255) {
            title = u"Goal Taken!";
            text = u"Goal taken by " + who(g.occupant) + u"!";
        } else if (g.occupant == 255 && g.previousOccupant != 255) {
            title = u"Goal Lost!";
            text = who(g.previousOccupant) + u" has abandoned goal!";
        } else if (g.occupant != 255) {
            title = u"Goal Taken!";
            text = u"Goal taken from " + who(g.previousOccupant) + u" by " + who(g.occupant) + u"!";
        }
    } else if (g.teamCount == 0) {
        title = u"Goal Lost!";
        text = std::u16string(GunTeamName(g.previousTeam)) + u" has abandoned goal!";
    } else if (g.teamCount == 1) {
        title = u"Goal Taken!";
        text = u"Goal taken by " + std::u16string(g.team < GunKitTeams ? GunTeamName(g.team) : u"") + u"!";
    } else if (g.previousTeam != 0) {
        title = u"Goal Invaded!";
        text =
            std::u16string(GunTeamName(g.previousTeam < GunKitTeams ? g.previousTeam : 0)) + u" goal is being invaded!";
    }
    if (title != nullptr && !sob_)
        addTicker(title, &text, nullptr, 150);
    // The SOB already changed its zone before it broadcast; this brings a client's copy in line,
    // from which stepIndicators takes the colours.
    for (GoalZone& zone : zones_) {
        if (zone.piece != g.piece)
            continue;
        if (g.teamCount == 0 && g.team == 0 && g.previousTeam == 0) {
            if (g.occupant < GunKitParticipants || g.occupant == 255)
                zone.occupant = g.occupant;
        } else {
            zone.holder = g.teamCount == 1 ? g.team : 0;
        }
    }
}

// --- Play / Watch prompts on the message bar -----------------------------------------------------

}  // namespace

// The static initialiser runs on the first call only, so each new unit can call this freely. Two
// of the texts contain a variable and are registered with its format.
void RegisterGunTexts()
{
    static const bool registered = [] {
        const WChar* const plain[] = {
            u"GunKit System Message: See This Place menu for special match commands",
            u"GunKit System Message: In the future you can use the This Place menu to join a match.",
            u"GunKit System Message: There is no match in progress. Do you want to play or just watch?",
            u"GunKit System Message: An all-weapon game is about to start. Do you want to play or just watch?",
            u"GunKit System Message Response: Play",
            u"GunKit System Message Response: Watch",
            u"GunKit System Message: You must be holding a paintgun in your hand before you join the match.",
            (u"GunKit System Message: Match starting soon, would you like to play or watch? (Be sure you are holding a "
             u"paintgun when you press 'play')"),
            u"GunKit System Message: Cannot start match until each team has at least one player.",
            u"GunKit System Message: Cannot start match until enough players have joined.",
            u"GunKit System Message: Cannot start match until enough Green Team players have joined.",
            u"GunKit System Message: Cannot start match until enough Blue Team players have joined.",
        };
        for (const WChar* text : plain)
            RegisterDataDrivenSprintfHandle(text, u"");
        RegisterDataDrivenSprintfHandle(
            u"GunKit System Message: A $gameType game is about to start. Do you want to play or just watch?",
            u"gameType=%s");
        RegisterDataDrivenSprintfHandle(u"GunKit System Message: You must be holding a $weaponType to play. Please "
                                        u"get out a $weaponType and then press Play.",
                                        u"weaponType=%s");
        return true;
    }();
    static_cast<void>(registered);
}

namespace {

// For texts without variables: an empty value format and an empty query. Registration is repeated
// here, so the function doesn't depend on RegisterGunTexts having run.
StringId GunText(const WChar* description)
{
    PoxHttpQuery none;
    return StringIdDataDrivenSprintf(RegisterDataDrivenSprintfHandle(description, u""), none);
}

constexpr u32 MessageBarPlain = 2;
constexpr u32 MessageBarQuestion = 3;

// Leads a newcomer through two messages: first a hint about the menu, then, once that has been
// answered, the question whether to play or watch. It runs every 16 steps on a client, and the
// stored message ids keep it from showing either one twice.
void GunGameLogic1::stepPrompts()
{
    PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr;
    if (bar == nullptr)
        return;
    const u64 pilot = kit_->pilotDoid();
    const bool inZone = kit_->pilotInZone() && pilot != 0;
    const GunMenuState state = menuState();
    const bool mayJoin = GunMenuItemStates(state).join;
    // The question is withdrawn as soon as its answer would have no use, because joining is no
    // longer possible or the pilot has left.
    if (promptMessage_ != 0 && (!mayJoin || !inZone)) {
        bar->cancelMessage(promptMessage_);
        promptMessage_ = 0;
    }
    // Ready to ask again on the next visit, or for the next match once this one is past its
    // announcement.
    if (!inZone || courseMode() > GunCourseAnnounced)
        prompted_ = false;
    if (!inZone)
        return;
    const int i = pilotIndex();
    // Operators and pilots who already have a rating aren't newcomers and get neither message.
    // Marking the hint as seen keeps it from turning up if that changes later.
    if (i < 0 || state.mayManipulate || rec(static_cast<u32>(i)).rating != 0) {
        hintSeen_ = i >= 0;
        return;
    }
    if (!hintSeen_ && hintMessage_ == 0) {
        const StringId text = GunText(u"GunKit System Message: See This Place menu for special match commands");
        const WChar* const ok[] = {GuiConstantsCommonWordOk.text()};
        hintMessage_ = bar->showMessage(MessageBarQuestion, text.chars(), ok, 1, 0.0, this);
        if (thisPlace_ != nullptr)
            thisPlace_->setThisPlaceFlashing(this, true);
    }
    if (!hintSeen_ || prompted_ || !mayJoin || promptMessage_ != 0)
        return;
    prompted_ = true;
    // An invitation from before this question no longer counts; only one that arrives while it is
    // open decides the team.
    invitedTeam_ = 255;
    const StringId text = GunText(
        courseMode() == GunCourseWaiting
            ? u"GunKit System Message: There is no match in progress. Do you want to play or just watch?"
            : u"GunKit System Message: An all-weapon game is about to start. Do you want to play or just watch?");
    const StringId play = GunText(u"GunKit System Message Response: Play");
    const StringId watch = GunText(u"GunKit System Message Response: Watch");
    // The order fixes the button numbers: onMessageResponse takes 0 as Play.
    const WChar* const answers[] = {play.chars(), watch.chars()};
    promptMessage_ = bar->showMessage(MessageBarQuestion, text.chars(), answers, 2, 0.0, this);
}

// Each id is cleared before acting, so a later message isn't blocked by it. Any button confirms
// the hint. Ids of 0 are refused, since 0 also means that no message is open.
void GunGameLogic1::onMessageResponse(u64 id, int button)
{
    if (id != 0 && id == hintMessage_) {
        hintMessage_ = 0;
        hintSeen_ = true;
        if (thisPlace_ != nullptr)
            thisPlace_->setThisPlaceFlashing(this, false);
        return;
    }
    if (id == 0 || id != promptMessage_)
        return;
    promptMessage_ = 0;
    if (button == 0) {
        GunRunChoice(kit_, menuState(), GunChoice::Join, now_, invitedTeam_);
        return;
    }
    if (PixGuiManMessageManager* bar = env_ != nullptr ? GetGuiManMessageManager(env_) : nullptr)
        bar->showMessage(
            MessageBarPlain,
            GunText(u"GunKit System Message: In the future you can use the This Place menu to join a match.").chars());
}

// Only forgets the ids. As the hint isn't marked as seen, stepPrompts will show it again, whereas
// prompted_ stays set and the question isn't repeated for the same match.
void GunGameLogic1::onMessageTimedOut(u64 id)
{
    if (id != 0 && id == hintMessage_)
        hintMessage_ = 0;
    if (id != 0 && id == promptMessage_)
        promptMessage_ = 0;
}

// --- Client view: indicators, menu, windows, HUDs, sounds ---------------------------------------

void GunGameLogic1::stepIndicators()
{
    const u64 pilot = kit_->pilotDoid();
    if (!kit_->pilotInZone() || participantOfDoid(pilot) < 0)
        return;
    const bool during = courseMode() >= GunCourseLaunched && courseMode() <= GunCourseResults;
    const StringId fallback = kit_->playerCanManipulate(pilot) ? StringId(u"default") : StringId();
    for (u8 id = GameKitFirstPieceBlockId; id <= GameKitLastPieceBlockId; ++id) {
        auto* piece = static_cast<PixGamePiece*>(kit_->pieceObject(id));
        auto* indicators = piece != nullptr ? static_cast<PixGamePieceIndicators*>(piece->queryInterface(
                                                  InterfaceStringIdFromTypeInfo(typeid(PixGamePieceIndicators)), -1))
                                            : nullptr;
        if (indicators == nullptr)
            continue;
        StringId state = fallback;
        if (during) {
            const bool pad = std::any_of(pads_.begin(), pads_.end(), [&](const SpawnPad& p) { return p.piece == id; });
            const auto zone =
                std::find_if(zones_.begin(), zones_.end(), [&](const GoalZone& z) { return z.piece == id; });
            if (pad)
                state = StringId();
            if (zone != zones_.end()) {
                state = StringId();
                if (multiTeam() && zone->holder == 1)
                    state = StringId(u"blue");
                else if (multiTeam() && zone->holder == 2)
                    state = StringId(u"green");
                else if (!multiTeam() && zone->occupant != 255)
                    state = StringId(u"gold");
            }
        }
        indicators->setIndicatorState(0, state);
    }
}

// A snapshot from which menu, prompts and choices are decided, so that all three follow the same
// rules. A pilot the kit doesn't know gets false for each question about its own record.
GunMenuState GunGameLogic1::menuState()
{
    GunMenuState m;
    const u64 pilot = kit_->pilotDoid();
    const int i = pilotIndex();
    m.courseMode = courseMode();
    m.mode = config().mode;
    m.courseSetUp = courseSetUp_;
    m.mayManipulate = kit_->playerCanManipulate(pilot);
    m.known = i >= 0;
    m.inMatch = i >= 0 && inGame(static_cast<u32>(i));
    m.disqualified = i >= 0 && rec(i).disqualified != 0;
    m.announcedArcade = arcade_ && announcer_ == pilot && pilot != 0;
    m.inMatchCount = static_cast<u32>(avatarsInMatch().size());
    m.maxPlayers = config().maxPlayers;
    m.numTeams = config().numTeams;
    m.leagueReport = config().leagueReport != 0;
    m.hasRoster = rosterCount_ > 0;
    return m;
}

void GunGameLogic1::addThisPlaceMenuItems(PixGuiMenu* menu, PixActivityZone* zone, bool)
{
    // Cleared before any early return, since the old entries point to a menu that is being
    // replaced. The menu is built for other zones as well, and there the unit adds nothing.
    menuEntries_.clear();
    if (menu == nullptr || kit_ == nullptr || zone == nullptr || zone != kit_->activityZone())
        return;
    auto add = [&](PixGuiMenu* m, const WChar* text, GunEntry entry, u8 team = 0) {
        menuEntries_.push_back({m, m->addChoice(text), entry, team});
    };
    if (kit_->playerCanManipulate(kit_->pilotDoid())) {
        u32 id = 0;
        if (PixGuiMenu* match = menu->addSubmenu(u"Match", id)) {
            add(match, u"Setup", GunEntry::Setup);
            add(match, u"Start", GunEntry::Start);
            add(match, u"Stop", GunEntry::Stop);
            add(match, u"Ratings", GunEntry::Ratings);
            add(match, u"Invite All", GunEntry::InviteAll);
            add(match, u"Repeat Last Match", GunEntry::RepeatLastMatch);
        }
        if (PixGuiMenu* arcade = menu->addSubmenu(u"Arcade Mode", id)) {
            add(arcade, u"Start", GunEntry::ArcadeStart);
            add(arcade, u"Stop", GunEntry::ArcadeStop);
        }
    }
    add(menu, u"Match Results", GunEntry::Results);
    // Without teams a single entry joins with team 0. With teams a submenu offers any team, the
    // last one, and each by name.
    if (config().numTeams == 0) {
        add(menu, u"Join Match", GunEntry::Join);
    } else {
        u32 id = 0;
        if (PixGuiMenu* join = menu->addSubmenu(u"Join Match", id)) {
            // The submenu's own heading is recorded too, so that refreshMenuStates can gray it
            // together with its contents.
            menuEntries_.push_back({menu, id, GunEntry::Join, 255});
            add(join, u"Any Team", GunEntry::Join, 255);
            add(join, u"Last Team", GunEntry::Join, 254);
            for (u32 t = 1; t <= config().numTeams && t < GunKitTeams; ++t)
                add(join, GunTeamName(t), GunEntry::Join, static_cast<u8>(t));
        }
    }
    add(menu, u"Leave Match", GunEntry::Leave);
    menu->addGuiMenuUser(this);
    refreshMenuStates();
}

// Entries stay in the menu and are only grayed, so a menu that is open can follow the match. The
// ratings entry also changes its text, to show whether reporting is on.
void GunGameLogic1::refreshMenuStates()
{
    const GunMenuItems items = GunMenuItemStates(menuState());
    for (const MenuEntry& e : menuEntries_) {
        bool enabled = true;
        switch (e.entry) {
        case GunEntry::Setup: enabled = items.setup; break;
        case GunEntry::Start: enabled = items.start; break;
        case GunEntry::Stop: enabled = items.stop; break;
        case GunEntry::Ratings:
            enabled = items.ratings;
            e.menu->setWidgetText(e.id, items.ratingsChecked ? u"Ratings \u221a" : u"Ratings");
            break;
        case GunEntry::InviteAll: enabled = items.inviteAll; break;
        case GunEntry::RepeatLastMatch: enabled = items.repeatLastMatch; break;
        case GunEntry::ArcadeStart: enabled = items.arcadeStart; break;
        case GunEntry::ArcadeStop: enabled = items.arcadeStop; break;
        case GunEntry::Results: enabled = true; break;
        case GunEntry::Join: enabled = items.join; break;
        case GunEntry::Leave: enabled = items.leave; break;
        }
        e.menu->setTextGrayedOut(e.id, !enabled);
    }
}

// The state is taken anew at the moment of the choice, as the menu may have been open for a while.
// Setup and results open a window here; everything else is handed to GunRunChoice. The entries are
// refreshed afterwards.
void GunGameLogic1::activateChoice(PixGuiMenu* menu, u32 entryId)
{
    const auto it = std::find_if(menuEntries_.begin(), menuEntries_.end(),
                                 [&](const MenuEntry& e) { return e.menu == menu && e.id == entryId; });
    if (it == menuEntries_.end() || kit_ == nullptr)
        return;
    const GunMenuState state = menuState();
    switch (it->entry) {
    case GunEntry::Setup:
        if (state.mayManipulate)
            openWindow(u"GameKitGunSetup",
                       u"tag=8f423282 GunGameLogic1::openGameSetup - GenerateUrlWithDoid returned NULL.\n");
        break;
    case GunEntry::Results:
        openWindow(u"GameKitGunResults",
                   u"tag=bc0d6139 GunGameLogic1::openGameResults - GenerateUrlWithDoid returned NULL.\n");
        break;
    case GunEntry::Start: GunRunChoice(kit_, state, GunChoice::Start, now_); break;
    case GunEntry::Stop: GunRunChoice(kit_, state, GunChoice::Stop, now_); break;
    case GunEntry::Ratings: GunRunChoice(kit_, state, GunChoice::Ratings, now_); break;
    case GunEntry::InviteAll: GunRunChoice(kit_, state, GunChoice::InviteAll, now_); break;
    case GunEntry::RepeatLastMatch: GunRunChoice(kit_, state, GunChoice::RepeatLastMatch, now_); break;
    case GunEntry::ArcadeStart: GunRunChoice(kit_, state, GunChoice::ArcadeStart, now_); break;
    case GunEntry::ArcadeStop: GunRunChoice(kit_, state, GunChoice::ArcadeStop, now_); break;
    case GunEntry::Join: GunRunChoice(kit_, state, GunChoice::Join, now_, it->team); break;
    case GunEntry::Leave: GunRunChoice(kit_, state, GunChoice::Leave, now_); break;
    }
    refreshMenuStates();
}

// Setup and results use the same window name, so the second one reuses the window of the first.
// Without a URL the given text is logged and nothing opens.
void GunGameLogic1::openWindow(const WChar* mapping, const WChar* failure)
{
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

// Lines passed as null are filled with what is shown now, at the time of queueing and not when the
// entry appears. An entry can thus bring back a line that has changed in the meantime.
void GunGameLogic1::addTicker(const char16_t* title, const std::u16string* line2, const std::u16string* line3,
                              u64 delay)
{
    TickerEntry& e = ticker_[tickerWrite_];
    for (int l = 0; l < 3; ++l)
        e.lines[l] = shownLines_[l];
    if (title != nullptr)
        e.lines[0] = title;
    if (line2 != nullptr)
        e.lines[1] = *line2;
    if (line3 != nullptr)
        e.lines[2] = *line3;
    e.delay = delay;
    tickerWrite_ = (tickerWrite_ + 1) % 4;
}

void GunGameLogic1::destroyHuds()
{
    for (Hud& h : huds_)
        h.release();
}

// Creates, fills and shows the pilot's windows on each step. Outside the zone or without a
// participant slot they are all destroyed, which also guarantees updateHuds a valid pilot index.
void GunGameLogic1::stepHuds()
{
    auto* panel = env_ != nullptr
                      ? static_cast<PixGameKitControlPanel*>(env_->variable(StringId(GameKitControlPanelEnvName)))
                      : nullptr;
    if (panel == nullptr)
        return;
    if (knockOutDisplay_ > 0)
        --knockOutDisplay_;
    if (thisPlace_ == nullptr || !kit_->pilotInZone() || pilotIndex() < 0 ||
        thisPlace_->zoneOfPilot() != kit_->activityZone()) {
        destroyHuds();
        return;
    }
    // On the first step with windows the menu is rebuilt and the time for the newcomer's hint
    // begins to run.
    if (!hudZoneSeen_) {
        hudZoneSeen_ = true;
        menuRebuild_ = true;
        hintStart_ = now_;
    }
    const u32 mode = courseMode();
    const bool inMatch = inGame(static_cast<u32>(pilotIndex()));
    // One entry a window, in the order of GunHudKind. Match Info is for players during play. Stats
    // shows the rules before a match and the pilot's own numbers after it. Leaders is hidden from
    // those playing, except just after a knock-out, and when there is nobody to list. Course
    // Status is always up.
    const bool shown[HudCount] = {
        (mode == GunCoursePlaying || mode == GunCourseFinished) && inMatch,
        mode <= GunCourseAnnounced || (mode == GunCourseResults && inMatch),
        mode == GunCourseIdle                                   ? inMatch
        : mode == GunCourseWaiting                              ? history_[1][1].entries[0].doid != 0
        : mode == GunCoursePlaying || mode == GunCourseFinished ? !inMatch || knockOutDisplay_ > 0
                                                                : true,
        true,
    };
    for (int k = 0; k < HudCount; ++k) {
        if (huds_[k].window == nullptr) {
            huds_[k].window = panel->newHudWindowFor(this);
            // No window now means another attempt on the next step; updateHuds skips kinds that
            // have none.
            if (huds_[k].window == nullptr)
                continue;
            huds_[k].window->setEnvironment(env_);
            makeHud(static_cast<GunHudKind>(k));
            huds_[k].visible = shown[k];
            huds_[k].window->setVisible(shown[k]);
        }
    }
    updateHuds();
    for (int k = 0; k < HudCount; ++k)
        huds_[k].show(shown[k]);
}

// Lays out the grid and adds the cells. Only cells passed to add get a slot, and updateHuds writes
// to these slots by number, so a cell added or moved here must be matched there.
void GunGameLogic1::makeHud(GunHudKind kind)
{
    Hud& h = huds_[kind];
    PixGameKitHudWindow* w = h.window;
    switch (kind) {
    case HudMatchInfo: {
        const int rows[] = {5, multiTeam() ? 50 : 1, 26, 26, 26, 26, 5};
        const int columns[] = {5, 55, 5, 50, 40, 5};
        w->setGrid(7, rows, 6, columns);
        w->setPositionAndName(20, 20, u"Match Info");
        const char16_t* labels[] = {u"Rank", u"Score", u"Time", u"Health"};
        for (int r = 0; r < 4; ++r)
            w->addTextCell(2 + r, 1, labels[r]);
        for (int r = 0; r < 4; ++r)
            h.add(w->addTextCell(2 + r, 3, u""), u"");
        // Added after the four values, so it is slot 4 although it stands in the first row of
        // them.
        h.add(w->addTextCell(2, 4, u""), u"");  // "of n"
        break;
    }
    case HudStats: {
        const int rows[] = {5, 33, 5, 170, 5};
        const int columns[] = {10, 239, 5};
        w->setGrid(5, rows, 3, columns);
        w->setPositionAndName(-20, -106, u"Stats");
        w->setTranslucency(192);
        h.add(w->addTextCell(1, 1, u""), u"");
        h.add(w->addTextCell(3, 1, u""), u"");
        break;
    }
    case HudLeaders: {
        const std::vector<u32> in = avatarsInMatch();
        u32 entries = static_cast<u32>(in.size());
        if (courseMode() == GunCourseWaiting) {
            entries = 0;
            for (const GunKitHistoryEntry& e : history_[1][1].entries)
                entries += e.doid != 0;
        }
        // The number of lines is fixed with the window. updateHuds compares it with what it needs
        // and replaces the window if they differ.
        h.lines = GunLeadersLines(entries);
        std::vector<int> rows = {28};
        // One header row, a row for each line and a bottom margin: five lines make seven rows.
        // Slot 0 is the header, and line n, counted from 0, has its name in slot 1 + 2n and its
        // value in slot 2 + 2n.
        rows.insert(rows.end(), h.lines, 18);
        rows.push_back(5);
        const int columns[] = {5, 30, 5, 95, 70, 10};
        w->setGrid(static_cast<int>(rows.size()), rows.data(), 6, columns);
        w->setPositionAndName(20, -106, u"Leaders");
        w->addPictureRect(0, 0, 215, 8, u"GameKit/GunKit/checker_strip.png");
        h.add(w->addTextCell(0, 3, u"Leader Info"), u"Leader Info");
        for (u32 line = 0; line < h.lines; ++line) {
            const std::u16string ordinal = [&] {
                const std::string n = std::to_string(line + 1);
                return std::u16string(n.begin(), n.end()) + GunOrdinalSuffix(line + 1);
            }();
            w->addTextCell(static_cast<int>(line + 1), 1, ordinal.c_str());
            h.add(w->addTextCell(static_cast<int>(line + 1), 3, u""), u"");
            h.add(w->addTextCell(static_cast<int>(line + 1), 4, u""), u"");
        }
        break;
    }
    case HudCourseStatus: {
        const int rows[] = {5, 30, 25, 5, 57, 5};
        const int columns[] = {5, 250, 5};
        w->setGrid(6, rows, 3, columns);
        w->setPositionAndName(0, 0, u"Course Status");
        h.add(w->addTextCell(1, 1, u"Course Loading"), u"Course Loading");
        h.add(w->addTextCell(2, 1, u"Please Wait..."), u"Please Wait...");
        h.add(w->addTextCell(4, 1, u"Your patience is appreciated."), u"Your patience is appreciated.");
        // Volume 0 means that nothing is heard when the window is made.
        for (const char16_t* sound : {u"announce", u"countdown", u"start", u"over"})
            playSound(sound, 0.0);
        break;
    }
    default: break;
    }
}

// Needs a pilot with a participant slot, as it indexes the players with it; stepHuds has checked
// that. It computes the texts afresh on each step and leaves it to Hud::set to write only the
// changed ones.
void GunGameLogic1::updateHuds()
{
    const u32 mode = courseMode();
    const int pilot = pilotIndex();
    const bool inMatch = inGame(static_cast<u32>(pilot));
    const u64 end = runtime().gameStartStep + u64{config().matchMinutes} * GunKitStepsPerMinute;
    // Clamped at 0, because the unsigned difference would wrap to a huge time after the end.
    const u64 remaining = end > now_ ? end - now_ : 0;
    auto name = [&](u64 doid) {
        const StringId n = kit_->avatarName(doid);
        return std::u16string(n.isNull() ? u"" : n.chars());
    };
    auto number = [](s64 v) {
        const std::string n = std::to_string(v);
        return std::u16string(n.begin(), n.end());
    };

    if (Hud& info = huds_[HudMatchInfo]; info.window != nullptr) {
        const Player& p = players_[pilot];
        const GunMatchInfo m =
            GunMatchInfoCells(mode, p.rank, p.of, GunMatchScore(p.scores[1].score), p.scores[1].hitPoints,
                              invulnerable(static_cast<u32>(pilot), now_), remaining);
        info.set(0, m.rank);
        info.set(1, m.score);
        info.set(2, m.time);
        info.set(3, m.health);
        info.set(4, m.of);
    }
    if (Hud& stats = huds_[HudStats]; stats.window != nullptr) {
        if (mode <= GunCourseAnnounced) {
            const std::u16string ruleName = rules_.titleName(config().ruleIndex);
            const GunRulesText t = GunMatchRulesText(config(), ruleName.c_str(), !zones_.empty());
            stats.set(0, t.title);
            stats.set(1, t.body);
        } else if (mode == GunCourseResults && inMatch) {
            stats.set(0, u"Your Match Stats");
            stats.set(1, GunMatchStatsText(config(), rec(pilot), GunMatchScore(sco(pilot).score), teamScores_));
        }
    }
    // Lists high scores while waiting for an arcade match, the ranking from the start of play
    // through the results, and otherwise those who have joined, with their ratings if the match is
    // to be reported.
    if (Hud& leaders = huds_[HudLeaders]; leaders.window != nullptr) {
        std::vector<std::pair<std::u16string, std::u16string>> lines;
        if (mode == GunCourseWaiting) {
            for (const GunKitHistoryEntry& e : history_[1][1].entries)
                if (e.doid != 0)
                    lines.push_back({name(e.doid), number(static_cast<s64>(e.score))});
        } else if (mode >= GunCoursePlaying && mode <= GunCourseResults) {
            // The results show scores for the first 225 of their 450 steps and ratings for the
            // rest, which leaves time for new ratings to arrive.
            const bool ratings = mode == GunCourseResults && now_ >= runtime().gameOverStep + 225;
            for (u8 i : ranking_)
                lines.push_back(
                    {name(rec(i).doid), ratings ? number(rec(i).rating) : number(GunMatchScore(sco(i).score))});
        } else {
            for (u32 i : avatarsInMatch())
                lines.push_back({name(rec(i).doid), rec(i).rating != 0 && config().leagueReport ? number(rec(i).rating)
                                                                                                : std::u16string()});
        }
        // A window's grid can't grow, so a different line count calls for a new window. Releasing
        // clears the visibility too, hence the copy taken before it. If no new window can be had,
        // the method returns here and stepHuds tries again.
        if (GunLeadersLines(static_cast<u32>(lines.size())) != leaders.lines) {
            const bool wasVisible = leaders.visible;
            leaders.release();
            auto* panel = static_cast<PixGameKitControlPanel*>(env_->variable(StringId(GameKitControlPanelEnvName)));
            leaders.window = panel != nullptr ? panel->newHudWindowFor(this) : nullptr;
            if (leaders.window == nullptr)
                return;
            leaders.window->setEnvironment(env_);
            makeHud(HudLeaders);
            leaders.visible = wasVisible;
            leaders.window->setVisible(wasVisible);
        }
        leaders.set(0, GunLeadersHeader(mode, inMatch, remaining));
        for (u32 line = 0; line < leaders.lines; ++line) {
            leaders.set(1 + 2 * line, line < lines.size() ? lines[line].first : u"");
            leaders.set(2 + 2 * line, line < lines.size() ? lines[line].second : u"");
        }
    }
    if (Hud& status = huds_[HudCourseStatus]; status.window != nullptr) {
        GunCourseStatus c;
        switch (mode) {
        case GunCourseIdle:
        case GunCourseWaiting:
            c = GunCourseStatusIdle(mode, kit_->playerCanManipulate(kit_->pilotDoid()), inMatch);
            break;
        case GunCourseAnnounced:
        case GunCourseLaunched: {
            const GunStartCondition condition = startCondition();
            c = GunCourseStatusCountdown(mode, inMatch, config().leagueReport != 0, runtime().gameStartStep, now_,
                                         condition == GunStartReady ? u"" : GunStartConditionText(condition));
            break;
        }
        case GunCoursePlaying:
            if (!inMatch) {
                c = {u"Match in Progress", u"(" + number(static_cast<s64>(avatarsInMatch().size())) + u" players)",
                     u"After this match finishes, use This Place menu to join next one."};
            } else if (invulnerable(static_cast<u32>(pilot), now_)) {
                c = {u"Invulnerable!", u"", u""};
            } else {
                TickerEntry& next = ticker_[tickerRead_];
                // An entry appears when the lines before it have been up for its delay: after a
                // change at step 2000, one with delay 150 shows at 2150. Setting the delay to 0
                // marks it as used, so the reader stops there when it comes round again.
                if (next.delay != 0 && now_ >= statusClock_ + next.delay) {
                    for (int l = 0; l < 3; ++l)
                        shownLines_[l] = next.lines[l];
                    statusClock_ = now_;
                    next.delay = 0;
                    tickerRead_ = (tickerRead_ + 1) % 4;
                }
                c = {shownLines_[0], shownLines_[1], shownLines_[2]};
            }
            break;
        default:
            if (avatarsInMatch().empty()) {
                c = {u"Match Cancelled!", u"", u""};
            } else if (multiTeam() && !teamRanking_.empty()) {
                c = {std::u16string(GunTeamName(teamRanking_[0])) + u" wins!",
                     number(teamScores_[teamRanking_[0]]) + u" points", u""};
            } else if (!ranking_.empty()) {
                const s32 best = GunMatchScore(sco(ranking_[0]).score);
                // If even the first in the ranking has only the lowest score, nobody is named as
                // the winner.
                c = best == GunKitLowestScore
                        ? GunCourseStatus{u"No Winners!", u"", u""}
                        : GunCourseStatus{name(rec(ranking_[0]).doid) + u" wins!", number(best) + u" points", u""};
            }
            break;
        }
        // The first visit: a hint for a pilot without a rating, for 600 steps, once.
        if (!hintOver_ && now_ < hintStart_ + 600 && rec(pilot).rating == 0)
            c.line3 = u"Look in This Place menu for special game commands.";
        else
            hintOver_ = true;
        status.set(0, c.title);
        status.set(1, c.line2);
        status.set(2, c.line3);
    }
}

int GunGameLogic1::pilotIndex() const
{
    return kit_ != nullptr ? participantOfDoid(kit_->pilotDoid()) : -1;
}

// The conditions are tested here so that callers can ask for a sound from code that runs on all
// copies. On the SOB, outside the zone or for a pilot without a slot, nothing is played.
void GunGameLogic1::playSound(const char16_t* name, double volume)
{
    if (sob_ || env_ == nullptr || !kit_->pilotInZone() || pilotIndex() < 0)
        return;
    PixSoundManager3* sounds = GetSoundManager3(env_);
    if (sounds == nullptr)
        return;
    const std::u16string file = u"GameKit/GunKit/game_" + std::u16string(name) + u".ogg";
    sounds->playOneShotDirect(StringId(file.c_str()), volume, 0.0, 0.0, 0);
}

// Repeating sounds for a pilot in a running match; the stored steps space them out.
void GunGameLogic1::stepSounds()
{
    const int pilot = pilotIndex();
    if (pilot < 0 || !inGame(static_cast<u32>(pilot)) || courseMode() != GunCoursePlaying)
        return;
    const u32 hitPoints = sco(pilot).hitPoints;
    // The fewer hit points, the more often it sounds: the gap must exceed 20 steps for each one
    // left. As this runs every 16 steps, one hit point gives a sound every 32 steps and four give
    // one every 96.
    if (hitPoints >= 1 && hitPoints <= 4 && now_ > almostDeadPlayed_ + u64{hitPoints} * 20) {
        almostDeadPlayed_ = now_;
        playSound(u"almostDead");
    }
    if (sco(pilot).inGoalZone && now_ >= inZonePlayed_ + 60) {
        inZonePlayed_ = now_;
        playSound(u"inZone");
    }
}

// --- Results ------------------------------------------------------------------------------------

void GunGameLogic1::reportGameToLeague()
{
    if (!sob_ || matchSport_.empty())
        return;
    if (!config().leagueReport) {
        ZLOG(sLog, 4, u"%llu This match not reported to league - reporting turned off by operator.\n", kitDoid());
        return;
    }
    std::u16string list;
    std::vector<u64> listed;
    u32 entries = 0;
    auto add = [&](u64 doid) {
        const std::string n = std::to_string(doid);
        std::u16string entry = (entries == 0 ? u"" : u",") + std::u16string(n.begin(), n.end());
        // The list is kept to 799 characters. An avatar that doesn't fit is left out of listed as
        // well, so its club isn't reported either.
        if (list.size() + entry.size() > 799)
            return;
        list += entry;
        listed.push_back(doid);
        ++entries;
    };
    for (u8 i : ranking_)
        add(rec(i).doid);
    // Those who were launched but have since left the match follow after everyone ranked, so
    // leaving early counts as finishing behind the others.
    for (u32 r = 0; r < rosterCount_; ++r) {
        const int i = participantOfDoid(rosterDoid_[r]);
        if (i < 0 || !inGame(static_cast<u32>(i)))
            add(rosterDoid_[r]);
    }
    if (entries < 2) {
        ZLOG(sLog, 4, u"%llu Fewer than two players finished match, skipping league report\n", kitDoid());
        return;
    }
    ZLOG(sLog, 4, u"%llu GunKit Reporting to avatar league %s.  doidlist = %s\n", kitDoid(), matchSport_.c_str(),
         list.c_str());
    PoxAvManClientFactory* factory = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
    if (factory == nullptr)
        return;
    // An answer still awaited from an earlier match is given up. Its pointer must not be lost, as
    // answers are recognised by it and the destructor has to cancel it.
    if (ratingsRequest_ != nullptr) {
        ZLOG(sLog, 4, u"canceling stale updateRatingsRequest\n");
        ratingsRequest_->cancelRequest();
        ratingsRequest_ = nullptr;
    }
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setService(u"Ratings");
    client->setCommand(u"updateRatings");
    client->setXmlUser(this);
    client->setAvManDoid(kit_->kitDoid());
    PoxHttpQuery* query = client->httpQuery();
    query->setValue(u"SportId", matchSport_.c_str(), true);
    query->setValue(u"Avoids", list.c_str(), true);
    ZLOG(sLog, 4, u"starting reportGameToLeague request (%s)\n", query->queryString() ? query->queryString() : u"");
    ratingsRequest_ = client->avManClientRequest();
    ratingsRequest_->startRequest();

    // The club league: the clubs of the listed avatars, in the same order.
    std::u16string clubs;
    u32 clubCount = 0;
    for (u64 doid : listed) {
        // An avatar without a club is skipped; the order of the others is kept. With fewer than
        // two entries there is nothing to compare and the second request isn't made.
        const u64 club = kit_->fetchClubId(doid, matchSport_.c_str(), false);
        if (club == 0)
            continue;
        const std::string n = std::to_string(club);
        clubs += (clubCount++ == 0 ? u"" : u",") + std::u16string(n.begin(), n.end());
    }
    ZLOG(sLog, 4, u"%llu reporting club ratings results for sport %s, winning clubs: %s\n", kitDoid(), ClubSport,
         clubs.c_str());
    if (clubCount < 2) {
        ZLOG(sLog, 4, u"%llu Fewer than two clubs finished race, skipping league report\n", kitDoid());
        return;
    }
    ZLOG(sLog, 4, u"%llu Gunkit Reporting to club league %s.  doidlist = %s\n", kitDoid(), ClubSport, clubs.c_str());
    if (clubRequest_ != nullptr) {
        ZLOG(sLog, 4, u"canceling stale updateClubRatingsRequest_\n");
        clubRequest_->cancelRequest();
        clubRequest_ = nullptr;
    }
    PixAvManClient* club = factory->newAvManClient(__FILE__, __LINE__);
    club->setService(u"Ratings");
    club->setCommand(u"updateRatings");
    club->setXmlUser(this);
    club->setAvManDoid(kit_->kitDoid());
    PoxHttpQuery* clubQuery = club->httpQuery();
    clubQuery->setValue(u"SportId", ClubSport, true);
    clubQuery->setValue(u"Avoids", clubs.c_str(), true);
    ZLOG(sLog, 4, u"starting reportRaceToLeague request (%s)\n",
         clubQuery->queryString() ? clubQuery->queryString() : u"");
    clubRequest_ = club->avManClientRequest();
    clubRequest_->startRequest();
}

// Both requests answer here and are told apart by their pointers. The club answer needs no work
// beyond forgetting the request. The pointer is cleared before the ratings are handled, so the
// unit no longer counts that request as pending.
void GunGameLogic1::onAvManClientXmlUserResult(PixRequest* request, PoXmlElement* root)
{
    if (request != nullptr && request == clubRequest_) {
        clubRequest_ = nullptr;
        return;
    }
    if (request != ratingsRequest_ || request == nullptr) {
        ZLOG(sLog, 3, u"Unknown Xml Result\n");
        return;
    }
    ratingsRequest_ = nullptr;
    handleUpdateRatingsResult(root);
}

// A failed report is not repeated; clearing the pointer keeps the unit from cancelling a request
// that is already over.
void GunGameLogic1::onAvManClientXmlUserError(PixRequest* request, const WChar*)
{
    if (request == ratingsRequest_)
        ratingsRequest_ = nullptr;
    if (request == clubRequest_)
        clubRequest_ = nullptr;
}

// Takes the new ratings of the avatar league. A participant element that lacks one of the three
// numbers is skipped without affecting the rest, as is an avatar that has left the kit. The rating
// is written to the record, sent, and handed to the kit in its stored form.
void GunGameLogic1::handleUpdateRatingsResult(const PoXmlElement* root)
{
    const WChar* sport = root != nullptr ? root->searchTreeForStringValue(u"SportId", -1) : nullptr;
    if (sport == nullptr || std::u16string_view(sport) != AvatarSport)
        return;
    std::vector<const PoXmlElement*> participants;
    CollectElements(root, u"Participant", &participants);
    for (const PoXmlElement* p : participants) {
        u64 doid = 0;
        double oldRating = 0, newRating = 0;
        if (!p->searchTreeForNumericValue(u"Avoid", &doid, -1)) {
            ZLOG(sLog, 3, u"handleUpdateRatingsResult missing doid\n");
            continue;
        }
        if (!p->searchTreeForDoubleNumericValue(u"OldRating", &oldRating, -1)) {
            ZLOG(sLog, 3, u"handleUpdateRatingsResult missing old rating\n");
            continue;
        }
        if (!p->searchTreeForDoubleNumericValue(u"NewRating", &newRating, -1)) {
            ZLOG(sLog, 3, u"handleUpdateRatingsResult missing new rating\n");
            continue;
        }
        ZLOG(sLog, 4, u"handleUpdateRatingsResult doid %lld league rating went from %f --> %f\n", GameKitUll(doid),
             oldRating, newRating);
        const int i = participantOfDoid(doid);
        if (i < 0)
            continue;
        rec(i).rating = GunStoredRating(newRating);
        updateRuntime(RecordId(static_cast<u32>(i)));
        kit_->storeRating(doid, AvatarSport, static_cast<s32>(rec(i).rating));
    }
}

// Fills the sign on the SOB with up to five rows: high scores while waiting for an arcade match,
// the live ranking from play through results, the last match when idle. In the remaining modes the
// rows stay empty and the board depends on the other fields.
void GunGameLogic1::stepLeaderboard()
{
    PixObstacleSwob* sign = kit_->hostSwob();
    if (sign == nullptr || leaderboard_ == 255)
        return;
    auto name = [&](u64 doid) {
        const StringId n = kit_->avatarName(doid);
        return std::u16string(n.isNull() ? u"" : n.chars());
    };
    const u32 mode = courseMode();
    const GunKitHistory& last = history_[0][1];
    GunBoardInput in;
    const StringId zone = kit_->zoneName();
    if (!zone.isNull())
        in.zoneName = zone.chars();
    in.courseMode = mode;
    in.lastMatchRanked = mode == GunCourseResults ? !ranking_.empty() : last.entries[0].doid != 0;
    in.courseSetUp = courseSetUp_;
    if (mode == GunCourseWaiting) {
        for (const GunKitHistoryEntry& e : history_[1][1].entries)
            if (e.doid != 0 && in.rows.size() < 5)
                in.rows.push_back({name(e.doid), static_cast<s64>(e.score), 0});
    } else if (mode >= GunCoursePlaying && mode <= GunCourseResults) {
        for (u8 i : ranking_)
            if (in.rows.size() < 5)
                in.rows.push_back({name(rec(i).doid), GunMatchScore(sco(i).score), rec(i).rating});
    } else if (mode == GunCourseIdle) {
        for (const GunKitHistoryEntry& e : last.entries) {
            if (e.doid == 0 || in.rows.size() == 5)
                continue;
            const int i = participantOfDoid(e.doid);
            // The last match's players may have left the zone, in which case there is no record to
            // read and the rating is given as 0.
            in.rows.push_back({name(e.doid), static_cast<s64>(e.score), i < 0 ? 0u : rec(static_cast<u32>(i)).rating});
        }
    }
    GameKitShowSignCells(sign, GunLeaderboardCells(in));
}

// Writes the final ranking into the last match's history, enters each score among the high scores,
// and passes the results to the event system. It relies on the ranking and the slots still
// belonging to this match, so it has to come before matchOver.
void GunGameLogic1::updateHistories()
{
    bool topChanged = false;
    if (!ranking_.empty()) {
        history_[0][1] = GunKitHistory{};
        for (u32 place = 0; place < ranking_.size(); ++place) {
            const u32 i = ranking_[place];
            const s32 score = GunMatchScore(sco(i).score);
            // The insertion stands first in the expression on purpose: with topChanged in front,
            // the short circuit would skip the remaining players after the first new high score.
            topChanged = GunInsertHighScore(&history_[1][1], rec(i).doid, score) || topChanged;
            history_[0][1].entries[place] = {rec(i).doid, static_cast<double>(score)};
        }
    }
    if (!sob_)
        return;
    updateHistory(0);
    // The high scores are sent only if at least one of them changed, while the last match differs
    // each time.
    if (topChanged)
        updateHistory(1);
    // The event system's results: one entry a ranked player.
    std::vector<GameKitResultRecord> results;
    const StringId ruleName(rules_.titleName(config().ruleIndex).c_str());
    for (u8 i : ranking_) {
        GameKitResultRecord r;
        r.doid = rec(i).doid;
        r.sport = StringId(AvatarSport);
        r.clubDoid = kit_->fetchClubId(r.doid, AvatarSport, false);
        r.text1 = StringId(ClubSport);
        r.text2 = ruleName;
        r.highScore = GunMatchScore(sco(i).score);
        results.push_back(r);
    }
    if (!results.empty())
        kit_->eventMatchResults(u"gun", results.data(), static_cast<u32>(results.size()), 1);
}

}  // namespace

// Given to the logic factory below as the maker for kits of type "gun". The unit it returns ends
// itself through deleteMe.
PixGameLogicUnit* NewGunGameLogic1()
{
    return ZAMTA_NEW_TAG("GunGameLogic1", SystemNew, false) GunGameLogic1;
}

namespace {

// A program with this module makes kits of type "gun" run this unit.
const bool sGunLogicRegistered = RegisterGameLogicFactory(u"gun", &NewGunGameLogic1);

}  // namespace
