/*
 * Turns a piece class from the zone's script into a live piece with a model, collision polygons,
 * zones and an experience. configure() reads the class table and requests the model, which arrives
 * separately through somReady() and onModelLoaded(). stepPiece() repeats a configuration that had
 * to wait and, once configuration and model are both there, spawns further pieces on the model's
 * nodes. A pose set from outside goes on to the presence, the geometry, the effects and those node
 * pieces. The kit supplies the script engine and the host, and the piece reports back to it by
 * component id or slot.
 */
#include "GamePiece/GamePiece1.h"

#include "Collision/CollisionModelGeometryInstance.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GameKitApi/PixGameKitFramework.h"
#include "GameKit/GameKitPieceClasses.h"
#include "GamePiece/GamePieceNodes.h"
#include "GamePiece/GamePieceScript.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Material/ImpMaterialSet1.h"
#include "Ren/PixMaterial.h"
#include "ObstacleApi/PixObstacleDiraBase.h"
#include "ObstacleApi/PixObstaclette.h"
#include "Script/PixScriptEngine.h"
#include "Som/PixSkeletonAssetQuery.h"
#include "Som/SomAssetManager.h"
#include "UnicodeApi/StdlibU.h"
#include "Zamta/InterfaceStringId.h"
#include "ZoneApi/PixActivityZone.h"

#include <string>

static LogFacilityHandle sLog(u"GameKit");

namespace {

// A component id is the kit's slot plus this: slot 0 is component 16. Calls that take a slot
// subtract it again.
constexpr u32 kFirstPieceComponent = 16;
constexpr u32 kSob = 1;

// Keeps null pointers away from the %s arguments of the log and from calls that expect text.
const WChar* Chars(const StringId& s)
{
    return s.isNull() ? u"" : s.chars();
}

bool IsNullOrEmpty(const StringId& s)
{
    return s.isNull() || s.chars()[0] == 0;
}

// A format string cannot convert its arguments, so each must have exactly the type its specifier
// names, whatever u64 is built from. This one serves %llu, Ll() serves %lld.
unsigned long long Ull(u64 v)
{
    return v;
}

long long Ll(u64 v)
{
    return static_cast<long long>(v);
}

// Text of a script string, or null.
const WChar* ScriptText(const ScriptValue& v)
{
    return v.isString() ? static_cast<const WChar*>(v) : nullptr;
}

}  // namespace

GamePiece1::GamePiece1(u8 componentId) : componentId_(componentId)
{
    pieceClass_ = StringIdEmpty;
    scriptName_ = StringIdEmpty;
    orientation_.setIdentity();
    overrideOrientation_.setIdentity();
}

GamePiece1::~GamePiece1() = default;

PixScriptEngine* GamePiece1::engine()
{
    return kit_ ? kit_->scriptEngine() : nullptr;
}

// Answers a default ScriptValue when the engine, the name or PIECE_CLASSES is missing, so callers
// need only one isTable() test.
ScriptValue GamePiece1::pieceClassTable(const WChar* pieceClass)
{
    PixScriptEngine* e = engine();
    if (!e || !pieceClass)
        return ScriptValue();
    const ScriptValue classes = e->getGlobal("PIECE_CLASSES");
    if (!classes.isTable())
        return ScriptValue();
    return e->getTableValue(classes, ScriptValue(pieceClass));
}

// The three done flags take the same value: suspending marks these stages as already done,
// resuming marks them as still to do.
void GamePiece1::setSuspended(bool suspended)
{
    suspended_ = suspended;
    lightsDone_ = particlesDone_ = experienceDone_ = suspended;
}

// Only marks the piece as unconfigured; the work waits for notifyScriptLoaded(). A pending retry
// is dropped because it belonged to the previous class. Setting the same class again changes
// nothing and keeps the model.
void GamePiece1::setPieceClass(const StringId& pieceClass)
{
    if (pieceClass == pieceClass_)
        return;
    pieceClass_ = pieceClass;
    configured_ = false;
    retryConfiguration_ = false;
}

void GamePiece1::setScriptName(const StringId& script)
{
    if (script == scriptName_)
        return;
    scriptName_ = script;
    configured_ = false;
    retryConfiguration_ = false;
}

// Without an obstaclette the source is only remembered; createModel() hands it over once there is
// one.
void GamePiece1::setRovivPosVelOriAveSource(PixPoseSource* source)
{
    if (source == motionSource_)
        return;
    motionSource_ = source;
    polygons_.updateRegistration();
    if (obstaclette_)
        obstaclette_->setRovivPosVelOriAveSource(source);
}

void GamePiece1::reloadScript()
{
    // notifyScriptLoaded() returns at once on a configured piece, so the flag has to fall first.
    configured_ = false;
    notifyScriptLoaded();
}

u32 GamePiece1::modelMaterialCount()
{
    PixMaterialSet* set = som_ && som_->isLoaded() ? som_->overrides() : nullptr;
    return set && set->numMaterials() > 0 ? static_cast<u32>(set->numMaterials()) : 0;
}

StringId GamePiece1::modelMaterialName(u32 index)
{
    // This also guards the pointers below: the count is 0 unless the model is loaded and has
    // overrides.
    if (index >= modelMaterialCount())
        return StringId();
    PixMaterial* material = som_->overrides()->material(static_cast<int>(index));
    const WChar* name = material ? material->name() : nullptr;
    return name ? StringId(name) : StringId();
}

void GamePiece1::setPosOri(const Triple& position, const FastOri& orientation)
{
    position_ = position;
    orientation_ = orientation;
    hasPose_ = true;
    if (obstaclette_) {
        // A pose set directly ends the following of a motion source. The source is detached before
        // setPosition(), so that it no longer competes with the fixed pose.
        if (motionSource_) {
            motionSource_ = nullptr;
            providedPose_.provider = nullptr;
            polygons_.updateRegistration();
            obstaclette_->setRovivPosVelOriAveSource(nullptr);
        }
        obstaclette_->setPosition(position, orientation);
    }
    if (geometry_)
        geometry_->setFixedPose(position, orientation);
    moveEffects(position, orientation);
    reportNodePoses();
}

// Keeps the pieces standing on this model's nodes in place when the model moves. Until the model
// is loaded there are no nodes to report, and spawnNodePiece() later works from the pose current
// at that time.
void GamePiece1::reportNodePoses()
{
    if (!kit_ || !modelLoaded_)
        return;
    GamePieceNodes* n = nodes();
    if (!n)
        return;
    const u32 count = n->nodeCount();
    for (u32 i = 0; i < count; ++i) {
        Triple p, wp;
        FastOri o, wo;
        n->nodePoseAt(i, &p, &o);
        GamePieceNodeWorldPose(position_, orientation_, p, o, &wp, &wo);
        kit_->movePieceToPose(u8(componentId_ - kFirstPieceComponent), u8(i), wp, wo);
    }
}

// Returns 0 on success and 1 when there is neither a pose nor an override, leaving the outputs
// untouched. An override wins over the real pose, and either pointer may be null.
int GamePiece1::posOri(Triple* position, FastOri* orientation)
{
    if (!hasPose_ && !hasOverride_)
        return 1;
    if (position)
        *position = hasOverride_ ? overridePosition_ : position_;
    if (orientation)
        *orientation = hasOverride_ ? overrideOrientation_ : orientation_;
    return 0;
}

// Changes only what posOri() answers. The presence, the zones and the node poses go on using
// position_ and orientation_, so clearing the override brings the real pose back without any
// restoring.
void GamePiece1::setOverridePosOri(const Triple& position, const FastOri& orientation)
{
    overridePosition_ = position;
    overrideOrientation_ = orientation;
    hasOverride_ = true;
}

void GamePiece1::clearOverridePosOri()
{
    hasOverride_ = false;
}

// Reopens sinking, which onSunk() closes. If the obstaclette or the configuration is still
// missing, the flag stays up and configure() makes the request when it gets there.
void GamePiece1::applySinkToGround(bool suppress)
{
    sinkAllowed_ = true;
    if (obstaclette_ && configured_ && sinkAllowed_)
        obstaclette_->requestSinkToFloor(!suppress && sinkToGround_ != 0, suppress ? 0 : sinkToGround_);
}

bool GamePiece1::overridePosOri(Triple* position, FastOri* orientation)
{
    if (!hasOverride_)
        return false;
    posOri(position, orientation);
    return true;
}

void GamePiece1::onSunk(const GamePieceSinkResult& sunk)
{
    FidInnerScope inside(this);
    // Closed so that a later configure() does not ask the piece to sink a second time;
    // applySinkToGround() opens it again.
    sinkAllowed_ = false;
    lastSink_ = sunk;
    // The zone adjusts the stored copy before the kit hears of it, so the kit and lastSink() see
    // the same position.
    if (PixZoneQuery* query = zoneQuery())
        query->adjustSinkPosition(&lastSink_.position);
    hasSunk_ = true;
    if (kit_)
        kit_->rehashPieceHeight(componentId_, lastSink_);
    createEffects();
}

bool GamePiece1::lastSink(GamePieceSinkResult* out) const
{
    if (hasSunk_ && out)
        *out = lastSink_;
    return hasSunk_;
}

bool GamePiece1::presenceId(u8* id)
{
    if (!obstaclette_)
        return false;
    *id = u8(obstaclette_->obstacletteIndex());
    return true;
}

void GamePiece1::configDesc(const WChar** format, void** data)
{
    *format = u"";
    *data = configBytes_;
}

// Positive component ids belong to the experience, 0 and below to the piece itself. Each face is
// cast to its exact type because the result travels as void*: with several base classes the faces
// can lie at different addresses, and the caller casts straight back to the face it named.
void* GamePiece1::queryInterface(const StringId& name, s32 componentId)
{
    if (ownsComponentId(u8(componentId)) && experience_ && componentId > 0) {
        void* face = nullptr;
        inExperience([&](PixGamePieceExperience* e) { face = e->getInterface(name, componentId); });
        return face;
    }
    // A positive id that the experience did not take must not fall through to the piece's own
    // faces.
    if (componentId > 0)
        return nullptr;
    if (name == InterfaceStringId<PixGamePieceIndicators>())
        return static_cast<PixGamePieceIndicators*>(this);
    if (name == InterfaceStringId<PixGamePieceZones>())
        return static_cast<PixGamePieceZones*>(this);
    // Offered only while the piece can be swapped, so the answer to the same query may change over
    // the piece's life.
    if (name == InterfaceStringId<PiWobInteractable>())
        return isSwappable() ? static_cast<PiWobInteractable*>(this) : nullptr;
    return nullptr;
}

bool GamePiece1::isZoneDefined(u32 zone)
{
    FidInnerScope inside(this);
    return zones_.isZoneDefined(zone);
}

bool GamePiece1::isPointInZone(u32 zone, const Triple& world)
{
    FidInnerScope inside(this);
    return zones_.isPointInZone(zone, world, position_, orientation_);
}

bool GamePiece1::isModelReady()
{
    return som_ && som_->isLoaded();
}

GamePieceNodes* GamePiece1::nodes()
{
    return modelLoaded_ ? loadedNodes_ : nullptr;
}

// The return value and found say different things: 1 means the model is not loaded and found was
// not written, 0 means the lookup took place and found holds its result.
int GamePiece1::modelNode(const WChar* name, bool* found, Triple* position, FastOri* orientation)
{
    GamePieceNodes* n = nodes();
    if (!n)
        return 1;
    *found = n->nodePose(name, position, orientation);
    return 0;
}

bool GamePiece1::highPoint(Triple* out) const
{
    if (hasHighPoint_)
        *out = highPoint_;
    return hasHighPoint_;
}

void GamePiece1::somReady(PixSom* som, u32)
{
    // Only the model held now counts; a report about one that has been replaced or released is
    // ignored.
    if (som != som_ || !som)
        return;
    // Kept in a member because loadedNodes_ goes on pointing at it after this call.
    skeletonNodes_ = GamePieceSkeletonNodes(som->skeleton(0));
    onModelLoaded(&skeletonNodes_);
}

// The order matters. nodes() answers null until modelLoaded_ is set, so the builders get the nodes
// as an argument, and the flag rises before the settings and effects, which may ask for them. The
// kit is told last, when the piece can answer its questions.
void GamePiece1::onModelLoaded(GamePieceNodes* n)
{
    loadedNodes_ = n;
    polygons_.build(n, Chars(pieceClass_));
    readIndicatorCorners(n);
    hasHighPoint_ = n->nodePose(u"objhigh", &highPoint_, nullptr);
    zones_.build(n, kit_ ? kit_->kitDoid() : 0, componentId_);
    modelLoaded_ = true;
    applyModelSettings();
    createEffects();
    if (kit_)
        kit_->onComponentReady(componentId_);
}

u8 GamePiece1::colliderParticipant(u64 doid, u64 step)
{
    return kit_ ? kit_->participantOfObject(doid, step, 0, 0) : GamePieceNoParticipant;
}

void GamePiece1::colliderReport(u64 step, u32 detector, u8 participant)
{
    if (kit_)
        kit_->reportDetectorTrigger(step, componentId_, detector, participant);
}

void GamePiece1::stepPiece()
{
    if (retryConfiguration_) {
        // Cleared before the call, since configure() may raise it again for the next step.
        retryConfiguration_ = false;
        notifyScriptLoaded();
    }
    createEffects();
    inParticles([](PixGamePieceParticles* p) { p->step(); });
    stepExperience();
    // configure() raises the first flag and the model's arrival the second, in either order.
    // spawnNodePieces() lowers the first, so one configuration spawns once.
    if (checkNodePieces_ && modelLoaded_)
        spawnNodePieces();
}

void GamePiece1::notifyScriptLoaded()
{
    if (configured_)
        return;
    configure();
}

// On failure the reason is logged and the earlier layout class stays as it was.
bool GamePiece1::readLayoutClass(const ScriptValue& classTable, const WChar* failure)
{
    const ScriptValue layout = GamePieceField(classTable, "layoutClass");
    if (layout.isString()) {
        layoutClass_ = StringId(ScriptText(layout));
        return true;
    }
    ZLOG(sLog, 3, failure, Ll(kit_->kitDoid()), Chars(pieceClass_));
    return false;
}

// Replaces the table of a piece mod by its merge with a base piece. Resting on nothing, a mod of
// layout class chair takes the base named by DEFAULT_PIECES.chair; resting on another piece, it
// takes the one named by that piece's defaultPieces.chair. False means that something needed is
// not there yet: the retry flag is up and stepPiece() tries again.
bool GamePiece1::resolvePieceMod(ScriptValue* classTable)
{
    PixScriptEngine* e = engine();
    StringId restingOn;
    if (!kit_->pieceLayoutClass(u8(componentId_ - kFirstPieceComponent), &restingOn)) {
        retryConfiguration_ = true;
        return false;
    }
    ScriptValue base;
    if (IsNullOrEmpty(restingOn)) {
        readLayoutClass(*classTable, u"%lld notifyScriptLoaded PIECEMOD did not get valid layout class from (%s), classConf:");
        const ScriptValue defaults = e->getGlobal("DEFAULT_PIECES");
        base = defaults.isTable() ? e->getTableValue(defaults, ScriptValue(Chars(layoutClass_))) : ScriptValue();
        if (!base.isString()) {
            ZLOG(sLog, 3, u"%lld default piece for layout class '%s' is not string.  Default table:", Ll(kit_->kitDoid()),
                 Chars(layoutClass_));
            if (base.isNil()) {
                retryConfiguration_ = true;
                return false;
            }
        }
    } else {
        const ScriptValue restingTable = pieceClassTable(restingOn.chars());
        // The piece below may belong to a script that has not been loaded yet, so this is a reason
        // to wait and not an error.
        if (!restingTable.isTable()) {
            ZLOG(sLog, 5, u"%lld piece %s is not yet defined, retrying", Ll(kit_->kitDoid()), restingOn.chars());
            retryConfiguration_ = true;
            return false;
        }
        const ScriptValue layout = GamePieceField(*classTable, "layoutClass");
        if (layout.isString())
            layoutClass_ = StringId(ScriptText(layout));
        const ScriptValue defaults = GamePieceField(restingTable, "defaultPieces");
        base = defaults.isTable() ? e->getTableValue(defaults, layout) : ScriptValue();
    }
    const ScriptValue baseTable = base.isString() ? pieceClassTable(ScriptText(base)) : ScriptValue();
    *classTable = e->callGlobal("MergeTableIntoTableWithRet", baseTable, *classTable);
    return true;
}

void GamePiece1::configure()
{
    // Leaves configured_ down, so a later notification can still do the work once there is a kit.
    // Everything below relies on kit_ being set.
    if (!kit_)
        return;
    // An empty class is a valid state, a piece that shows nothing, so what the earlier class built
    // is taken down.
    if (IsNullOrEmpty(pieceClass_)) {
        configured_ = true;
        polygons_.release();
        releaseModel();
        zones_.clearPresence();
        return;
    }
    ScriptValue classTable = pieceClassTable(pieceClass_.chars());
    if (!classTable.isTable()) {
        // Counts as configured so that further notifications do not repeat the lookup and the log
        // line. reloadScript() or a new class or script name opens it again.
        configured_ = true;
        ZLOG(sLog, 2, u"tag=3dc4d59c %lld %s Missing piece '%s' for component %d in script '%s' of zone '%s'\n",
             Ll(kit_->kitDoid()), diraType_ == kSob ? u"SOB" : u"CLOB", Chars(pieceClass_), int(componentId_),
             Chars(scriptName_), Chars(kit_->zoneName()));
        return;
    }
    if (GamePieceField(classTable, "isPieceMod").isNil()) {
        readLayoutClass(classTable, u"%lld notifyScriptLoaded PIECE did not get valid layout class from (%s) classConf:");
        configured_ = true;
    } else if (!resolvePieceMod(&classTable)) {
        return;
    }
    const ScriptValue model = GamePieceField(classTable, "model");
    polygons_.configure(classTable, model.isString() ? ScriptText(model) : u"");
    createModel(classTable);
    checkNodePieces_ = true;
    const ScriptValue sink = GamePieceField(classTable, "sinkToGround");
    // A missing or non-numeric field gives 0, which means no sinking.
    sinkToGround_ = sink.isNumber() ? GamePieceLowWord(double(sink)) : 0;
    if (obstaclette_ && configured_ && sinkAllowed_)
        obstaclette_->requestSinkToFloor(sinkToGround_ != 0, sinkToGround_);
    zones_.configure(classTable);
    // A piece refused by the drop limit gets no experience; the model requested above is not taken
    // back here.
    if (!checkDropSlots(classTable))
        return;
    readExperience(classTable);
    createExperience();
}

void GamePiece1::sendDeployer(const WChar* text)
{
    if (PixSysMesgSender* sender = kit_->sysMesgSender())
        sender->sendSysMesg(deployer_, 2, text);
}

// consumed counts the piece itself, reserved counts places for others. With consumed 3 and
// reserved 2, extraSlots_ becomes 2 + 2 = 4 and need 5. Both values are cut to a byte. A class
// with neither field passes without a look at the limit.
bool GamePiece1::checkDropSlots(const ScriptValue& classTable)
{
    extraSlots_ = 0;
    hasConsumed_ = hasReserved_ = false;
    const ScriptValue consumed = GamePieceField(classTable, "consumed");
    if (consumed.isNumber()) {
        hasConsumed_ = true;
        consumed_ = GamePieceLowByte(double(consumed));
        if (consumed_ > 1)
            extraSlots_ = u8(extraSlots_ + consumed_ - 1);
    } else {
        consumed_ = 1;
    }
    const ScriptValue reserved = GamePieceField(classTable, "reserved");
    if (reserved.isNumber()) {
        hasReserved_ = true;
        reserved_ = GamePieceLowByte(double(reserved));
        extraSlots_ = u8(extraSlots_ + reserved_);
    } else {
        reserved_ = 0;
    }
    if (!hasConsumed_ && !hasReserved_)
        return true;
    const s64 need = (hasConsumed_ ? consumed_ : 0) + (hasReserved_ ? reserved_ : 0);
    const s64 free = s64(kit_->maxPiecesAllowed()) - s64(kit_->slotsUsed());
    // One slot of the need is the piece's own and is not asked for again. With need 5 and 10
    // allowed, 6 used leaves 4 and passes, while 7 used leaves 3 and is refused.
    if (need - 1 > free) {
        // Only the SOB side tells the deployer and schedules the deletion; the other side just
        // stops configuring.
        if (diraType_ == kSob) {
            sendDeployer(u"Not enough free slots to deploy this piece.\n");
            kit_->scheduleDeletePiece(componentId_);
        }
        return false;
    }
    if (need > 1 && deployer_ != 0 && kit_->sysMesgSender()) {
        WChar text[256];
        SnprintfU(text, 256, u"As a reminder, this piece takes up %d slots in your zone's drop limit!", int(need));
        sendDeployer(text);
    }
    return true;
}

void GamePiece1::readExperience(const ScriptValue& classTable)
{
    const ScriptValue framework = GamePieceField(classTable, "expFramework");
    const ScriptValue skeleton = GamePieceField(classTable, "expSkeleton");
    const ScriptValue model = GamePieceField(classTable, "model");
    // An experience needs a framework and something to show: expSkeleton when given, otherwise the
    // model. Without them the earlier values stay unchanged.
    if (!framework.isString() || !(model.isString() || skeleton.isString()))
        return;
    PixEnvironment* env = kit_->environment();
    extentX_ = env ? env->doubleVariable(StringId(u"extentBuffX"), 1.8) : 1.8;
    extentZ_ = env ? env->doubleVariable(StringId(u"extentBuffZ"), 1.8) : 1.8;
    experienceScript_ = StringId(ScriptText(framework));
    experienceModel_ = StringId(ScriptText(skeleton.isString() ? skeleton : model));
    experienceWatch_.setContext(this);
}

void GamePiece1::createModel(const ScriptValue& classTable)
{
    const ScriptValue model = GamePieceField(classTable, "model");
    if (!model.isString())
        return;
    modelName_ = StringId(ScriptText(model));
    releaseModel();
    PixObstacleDira* dira = kit_->hostDira();
    PixObstacletteManager* manager = dira ? dira->obstacletteManager() : nullptr;
    obstaclette_ = manager ? manager->addFurtherPresence(this) : nullptr;
    if (!obstaclette_) {
        // The piece stays without model, as every operation treats a piece without obstaclette;
        // the next configuration tries again.
        if (!modelMissingLogged_)
            ZLOG(sLog, 3, u"%llu GamePiece id %d got no obstaclette for model %s\n", Ull(kit_->kitDoid()),
                 int(componentId_), modelName_.chars());
        // Limits the message to one per run of failures, as each new configuration comes through
        // here; a success lowers the flag again.
        modelMissingLogged_ = true;
        return;
    }
    modelMissingLogged_ = false;
    // Kept for later, because the model they apply to arrives only with onModelLoaded().
    modelSettings_ = GamePieceField(classTable, "modelSettings");
    lightSettings_ = GamePieceField(classTable, "lightSettings");
    particleSettings_ = GamePieceField(classTable, "particleSettings");
    PixEnvironment* env = kit_->environment();
    PixSomFactory* factory = GetSomAssetManager(env);
    som_ = factory ? factory->makeSom(modelName_) : nullptr;
    if (som_) {
        som_->setReadyCallback(this, 0);
        obstaclette_->setModelObject(som_);
        geometry_ = MakeCollisionModelGeometryInstance(som_);
        polygons_.setHost(geometry_);
    }
    // Any pose or source set before now found no obstaclette to receive it, so it is handed over
    // here. A motion source takes precedence over a fixed pose.
    if (motionSource_)
        obstaclette_->setRovivPosVelOriAveSource(motionSource_);
    else if (hasPose_)
        setPosOri(position_, orientation_);
}

void GamePiece1::releaseModel()
{
    // createModel() makes the other model parts only after it has an obstaclette, so without one
    // there is nothing else to release.
    if (!obstaclette_)
        return;
    obstaclette_->removeObstaclette();
    obstaclette_ = nullptr;
    if (som_) {
        // The callback goes first, so the asset cannot report to this piece after it has been let
        // go.
        som_->setReadyCallback(nullptr, 0);
        som_->releaseSom();
        som_ = nullptr;
    }
    // The polygons let go of the geometry before it is unlocked.
    polygons_.setHost(nullptr);
    if (geometry_) {
        geometry_->unlockGeometry();
        geometry_ = nullptr;
    }
    modelLoaded_ = false;
    loadedNodes_ = nullptr;
}

// Finds the class by the node's name. If it splits into chair and armchair, the table is
// PIECE_CLASSES.armchair; a plain table node uses the default entry of LAYOUT_CLASSES.table. The
// answer is that table's id field and not the name itself; null means that nothing belongs on the
// node.
StringId GamePiece1::nodePieceClass(u32 node)
{
    GamePieceNodes* n = nodes();
    PixScriptEngine* e = engine();
    if (!n || !e || node >= n->nodeCount())
        return StringId();
    std::u16string layout, piece;
    SplitLayoutNodeName(n->nodeName(node), &layout, &piece);
    ScriptValue table;
    if (!piece.empty()) {
        table = pieceClassTable(piece.c_str());
    } else {
        const ScriptValue layouts = e->getGlobal("LAYOUT_CLASSES");
        const ScriptValue entry = layouts.isTable() ? e->getTableValue(layouts, ScriptValue(layout.c_str())) : ScriptValue();
        if (!entry.isTable())
            return StringId();
        table = GamePieceField(entry, "default");
    }
    const ScriptValue id = GamePieceField(table, "id");
    return id.isString() ? StringId(ScriptText(id)) : StringId();
}

bool GamePiece1::spawnNodePiece(u32 node)
{
    const StringId cls = nodePieceClass(node);
    if (cls.isNull())
        return false;
    Triple p, wp;
    FastOri o, wo;
    // nodes() cannot be null here, since nodePieceClass() would then have answered null.
    nodes()->nodePoseAt(node, &p, &o);
    GamePieceNodeWorldPose(position_, orientation_, p, o, &wp, &wo);
    kit_->addPieceAtPose(cls.chars(), Chars(scriptName_), poid_, wp, wo, u8(componentId_ - kFirstPieceComponent),
                         u8(node));
    return true;
}

void GamePiece1::spawnNodePieces()
{
    GamePieceNodes* n = nodes();
    const u32 count = n ? n->nodeCount() : 0;
    u32 spawned = 0;
    for (u32 i = 0; i < count; ++i) {
        // The limit counts spawned pieces, not nodes, and applies only when the class states one.
        // With reserved 2 and five usable nodes, nodes 0 and 1 get pieces and the loop ends at
        // node 2.
        if (hasReserved_ && spawned >= reserved_) {
            ZLOG(sLog, 2, u"model for piece '%s' has more nodes then allowed by reserve", Chars(pieceClass_));
            break;
        }
        if (spawnNodePiece(i))
            ++spawned;
    }
    // Lowered even when nothing was spawned, or each step would run the whole pass again.
    checkNodePieces_ = false;
    kit_->requestSlotRecount();
}

void GamePiece1::releaseEverything()
{
    polygons_.release();
    releaseModel();
    destroyEffects();
    releaseIndicatorTextures();
    modelSettings_ = ScriptValue();
    lightSettings_ = ScriptValue();
    particleSettings_ = ScriptValue();
}

// The object destroys itself, so it must come from new, as in NewGamePiece1(), and the caller must
// not use the pointer afterwards.
void GamePiece1::deleteMe()
{
    releaseEverything();
    delete this;
}

PixGamePiece* NewGamePiece1(PixGameKitFramework* kit, u32 slot, const WChar* pieceClass)
{
    (void)kit;
    (void)pieceClass;
    // Slot 110 becomes component 126, the highest id made here; slot 111 and above get null.
    if (slot > 110)
        return nullptr;
    return new GamePiece1(u8(slot + kFirstPieceComponent));
}

namespace {

// Registers the factory during static initialisation; the comma expression supplies the bool. It
// takes effect only if this object file is linked into the program.
[[maybe_unused]] const bool sRegistered = (SetGamePieceFactory(&NewGamePiece1), true);

}  // namespace
