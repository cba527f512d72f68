#include "Animob/AnimobAconf.h"

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobFocusComponent.h"
#include "LogApi/Log.h"
#include "Lua/Lua.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"

namespace {

LogFacilityHandle sLog(u"Animal");

// --- Typed reads: each checks the value's type before converting it --------------------------

ScriptValue Field(PixScriptEngine* e, const ScriptValue& table, const char* key)
{
    if (!table.isTable()) return ScriptValue();
    return e->getTableValue(table, ScriptValue(key));
}

std::optional<double> NumberOf(const ScriptValue& v)
{
    if (!v.isNumber()) return std::nullopt;
    return static_cast<double>(v);
}

std::optional<std::u16string> TextOf(const ScriptValue& v)
{
    if (!v.isString()) return std::nullopt;
    const WChar* w = static_cast<const WChar*>(v);
    return std::u16string(w != nullptr ? w : u"");
}

// True for any value but nil, 0 and the empty string.
bool FlagOf(const ScriptValue& v)
{
    if (v.isNil() || !v.isValid()) return false;
    if (v.isNumber()) return static_cast<double>(v) != 0.0;
    if (v.isString()) {
        const char* t = static_cast<const char*>(v);
        return t != nullptr && t[0] != 0;
    }
    return true;
}

// A non-negative number kept as a double; other values leave the default.
void ReadUnsigned(PixScriptEngine* e, const ScriptValue& t, const char* key, double* out)
{
    if (std::optional<double> n = NumberOf(Field(e, t, key)); n && *n >= 0.0) *out = *n;
}

void ReadNumber(PixScriptEngine* e, const ScriptValue& t, const char* key, double* out)
{
    if (std::optional<double> n = NumberOf(Field(e, t, key))) *out = *n;
}

void ReadNumber(PixScriptEngine* e, const ScriptValue& t, const char* key, std::optional<double>* out)
{
    if (std::optional<double> n = NumberOf(Field(e, t, key))) *out = *n;
}

void ReadText(PixScriptEngine* e, const ScriptValue& t, const char* key, std::u16string* out)
{
    if (std::optional<std::u16string> s = TextOf(Field(e, t, key))) *out = *s;
}

// A whole number within 32 bits, or nothing.
std::optional<s64> WholeOf(const ScriptValue& v)
{
    std::optional<double> n = NumberOf(v);
    if (!n || !(*n >= -2147483648.0 && *n <= 4294967295.0)) return std::nullopt;
    return static_cast<s64>(*n);
}

// Walks a table's entries of table values in the engine's key order, numbering them; entries
// whose key is no string or whose value is no table are skipped. At most capacity are given to
// visit, the rest dropped with one log line naming what.
template <class Visit>
void WalkNamedTables(PixScriptEngine* e, const ScriptValue& table, u32 capacity, const char16_t* what, Visit visit)
{
    if (!table.isTable()) return;
    u32 taken = 0;
    u32 dropped = 0;
    for (ScriptValue key = e->nextKey(table, ScriptValue()); !key.isNil() && key.isValid();
         key = e->nextKey(table, key)) {
        const ScriptValue value = e->getTableValue(table, key);
        std::optional<std::u16string> name = TextOf(key);
        if (!name || !value.isTable()) {
            ZLOG(sLog, 4, u"AnimalRoot::readAconf: a %s entry that is not a named table is skipped\n", what);
            continue;
        }
        if (taken == capacity) {
            ++dropped;
            continue;
        }
        visit(taken++, *name, value);
    }
    if (dropped != 0)
        ZLOG(sLog, 4, u"AnimalRoot::readAconf: %u %s beyond the first %u dropped\n", dropped, what, capacity);
}

void ReadPair(PixScriptEngine* e, const ScriptValue& t, const char* key, AnimobAconfAnimationPair* out)
{
    const ScriptValue pair = Field(e, t, key);
    if (!pair.isTable()) return;
    out->present = true;
    ReadText(e, pair, "objectAnim", &out->objectAnim);
    ReadText(e, pair, "userAnim", &out->userAnim);
}

// One value of a three-valued mode key mapped through its table; other values are ignored.
std::optional<u32> MappedMode(PixScriptEngine* e, const ScriptValue& t, const char* key, const u32 (&map)[3])
{
    std::optional<double> n = NumberOf(Field(e, t, key));
    if (!n) return std::nullopt;
    for (u32 i = 0; i < 3; ++i)
        if (*n == static_cast<double>(i)) return map[i];
    return std::nullopt;
}

// The table's "offset" items 1 to 3 (non-numbers 0); nothing without an offset table.
void ReadOffset(PixScriptEngine* e, const ScriptValue& t, Triple* out)
{
    const ScriptValue offset = Field(e, t, "offset");
    if (!offset.isTable()) return;
    double xyz[3] = {0.0, 0.0, 0.0};
    for (u32 i = 0; i < 3; ++i)
        if (std::optional<double> n = NumberOf(e->getTableIndex(offset, i + 1))) xyz[i] = *n;
    *out = Triple(xyz[0], xyz[1], xyz[2]);
}

void ReadSeat(PixScriptEngine* e, const ScriptValue& t, AnimobAconfSeat* s)
{
    s->table = t;
    ReadUnsigned(e, t, "teleblurDuration", &s->teleblurDuration);
    s->driver = FlagOf(Field(e, t, "driver"));
    s->autoKickOff = FlagOf(Field(e, t, "autoKickOff"));
    if (std::optional<s64> n = WholeOf(Field(e, t, "getOnActionModeChange")))
        s->getOnActionModeChange = static_cast<s32>(*n);
    s->joint = s->name;
    ReadText(e, t, "joint", &s->joint);
    ReadOffset(e, t, &s->offset);
    ReadText(e, t, "getOnTitle", &s->getOnTitle);
    ReadText(e, t, "getOffTitle", &s->getOffTitle);
    ReadText(e, t, "lockedTitle", &s->lockedTitle);
    ReadText(e, t, "lockTitle", &s->lockTitle);
    ReadText(e, t, "unlockTitle", &s->unlockTitle);
    const ScriptValue cameras = Field(e, t, "cameras");
    if (cameras.isTable()) {
        // Only the first entry the key order gives.
        const ScriptValue key = e->nextKey(cameras, ScriptValue());
        std::optional<std::u16string> name = TextOf(key);
        if (name) {
            const ScriptValue camera = e->getTableValue(cameras, key);
            if (camera.isTable()) {
                s->hasCamera = true;
                s->cameraName = *name;
                ReadAnimobCameraTable(e, camera, &s->camera);
            }
        }
    }
    const ScriptValue groups = Field(e, t, "allowedToolsGroups");
    if (groups.isTable()) {
        const int n = e->tableLength(groups);
        for (int i = 1; i <= n; ++i)
            if (std::optional<s64> g = WholeOf(e->getTableIndex(groups, static_cast<unsigned>(i))); g && *g >= 0)
                s->allowedToolsGroups |= static_cast<u32>(*g);
    }
    ReadPair(e, t, "getOn", &s->getOn);
    ReadPair(e, t, "getOff", &s->getOff);
}

constexpr const char16_t* kControlPoints[14] = {u"LeftHand",     u"RightHand",     u"BackPack",     u"Neck",
                                                u"Head",         u"MasterRoot",    u"Chest",        u"Eyes",
                                                u"TopOfSpine",   u"LeftFingers2",  u"RightFingers2", u"LeftClavicle",
                                                u"RightClavicle", u"Pelvis"};

bool SameIgnoringCase(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

void ReadCarriable(PixScriptEngine* e, const ScriptValue& t, const std::u16string& directory,
                   AnimobAconfCarriable* c)
{
    if (!t.isTable()) return;
    c->present = true;
    if (std::optional<std::u16string> icon = TextOf(Field(e, t, "icon"))) c->icon = AnimobAconfPath(directory, *icon);
    ReadText(e, t, "grabDropPerm", &c->grabDropPerm);
    if (std::optional<std::u16string> point = TextOf(Field(e, t, "controlPoint")))
        for (s32 i = 0; i < 14; ++i)
            if (SameIgnoringCase(*point, kControlPoints[i])) {
                c->controlPoint = i;
                break;
            }
    c->carriableOnlyByOwner = FlagOf(Field(e, t, "carriableOnlyByOwner"));
    ReadText(e, t, "poseAdvice", &c->poseAdvice);
    ReadText(e, t, "emotionSuffix", &c->emotionSuffix);
    ReadText(e, t, "emotionLib", &c->emotionLib);
}

void ReadObject(PixScriptEngine* e, const ScriptValue& t, bool sourceOfTruth, AnimobAconf* out)
{
    if (!t.isTable()) return;
    if (sourceOfTruth) ReadText(e, t, "productName", &out->productName);
    const ScriptValue controls = Field(e, t, "gameKitVehicleControls");
    if (controls.isTable()) {
        out->gameKitVehicleControls = true;
        ReadText(e, controls, "class", &out->gameKitVehicleClass);
    }
    if (std::optional<double> n = NumberOf(Field(e, t, "constrainMotionToUp"))) out->constrainMotionToUp = *n != 0.0;
    const ScriptValue lod = Field(e, t, "lodTable");
    if (lod.isTable()) {
        out->lodTablePresent = true;
        static const char* const kLod[4] = {"lod0", "lod1", "lod2", "lod3"};
        for (u32 i = 0; i < 4; ++i)
            ReadUnsigned(e, lod, kLod[i], &out->lod[i]);
    }
}

// The run's statement count and budget; the hook is installed only around one run.
struct BudgetRun
{
    u32 statements = 0;
    u32 budget = 0;
};
thread_local BudgetRun* tBudgetRun = nullptr;

void BudgetHook(lua_State* L, lua_Debug*)
{
    BudgetRun* run = tBudgetRun;
    if (run == nullptr || ++run->statements <= run->budget) return;
    lua_error(L, "statement budget exceeded");
}

bool HasBadPart(const std::u16string& name)
{
    if (name.find(u'\0') != std::u16string::npos || name.find(u'\\') != std::u16string::npos) return true;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find(u'/', start);
        const std::u16string part = name.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part == u"..") return true;
        if (end == std::u16string::npos) break;
        start = end + 1;
    }
    return false;
}

}  // namespace

void ReadAnimobMassConfig(PixScriptEngine* e, const ScriptValue& table, AnimobMassConfig* out)
{
    *out = AnimobMassConfig{};
    const ScriptValue balls = Field(e, table, "balls");
    if (balls.isTable()) {
        out->moveObjectAsWholeOnActorCollision = FlagOf(Field(e, balls, "moveObjectAsWholeOnActorCollision"));
        for (ScriptValue key = e->nextKey(balls, ScriptValue()); !key.isNil() && key.isValid();
             key = e->nextKey(balls, key)) {
            std::optional<std::u16string> name = TextOf(key);
            if (!name || *name == u"moveObjectAsWholeOnActorCollision") continue;
            const ScriptValue v = e->getTableValue(balls, key);
            AnimobBallConfig c;
            c.name = *name;
            c.isTable = v.isTable();
            if (c.isTable) {
                c.local = FlagOf(Field(e, v, "local"));
                ReadOffset(e, v, &c.offset);
                ReadNumber(e, v, "mass", &c.mass);
                ReadNumber(e, v, "radius", &c.radius);
                ReadNumber(e, v, "density", &c.density);
                ReadNumber(e, v, "restitution", &c.restitution);
                ReadNumber(e, v, "nearbyCollisionRadius", &c.nearbyCollisionRadius);
                ReadNumber(e, v, "staticSurfaceFriction", &c.staticSurfaceFriction);
                ReadNumber(e, v, "dynamicSurfaceFriction", &c.dynamicSurfaceFriction);
                ReadNumber(e, v, "airFriction", &c.airFriction);
                ReadNumber(e, v, "waterFriction", &c.waterFriction);
                ReadNumber(e, v, "volumeInWaterScaleFactor", &c.volumeInWaterScaleFactor);
                // A true "collision" reads as the number 1.
                const ScriptValue collision = Field(e, v, "collision");
                if (collision.isNil() || !collision.isValid())
                    c.collision = AnimobBallConfig::Collision::Absent;
                else if (collision.isNumber() && static_cast<double>(collision) == 1.0)
                    c.collision = AnimobBallConfig::Collision::NilOrTrue;
                else
                    c.collision = AnimobBallConfig::Collision::Other;
                const ScriptValue volume = Field(e, v, "volumeDesc");
                ReadNumber(e, volume, "fluidDensity", &c.fluidDensity);
                ReadNumber(e, volume, "fluidTemperature", &c.fluidTemperature);
                ReadNumber(e, volume, "fluidViscosity", &c.fluidViscosity);
                ReadNumber(e, volume, "gravityAcceleration", &c.gravityAcceleration);
                ReadNumber(e, v, "collisionRadius", &c.collisionRadius);
            }
            out->balls.push_back(std::move(c));
        }
    }
    const ScriptValue springs = Field(e, table, "springs");
    if (!springs.isTable()) return;
    for (u32 i = 1;; ++i) {
        const ScriptValue v = e->getTableIndex(springs, i);
        if (!v.isTable()) break;
        AnimobSpringConfig sc;
        ReadText(e, v, "ball1", &sc.ball1);
        ReadText(e, v, "ball2", &sc.ball2);
        ReadNumber(e, v, "idealLength", &sc.idealLength);
        ReadNumber(e, v, "contractionForce", &sc.contractionForce);
        ReadNumber(e, v, "expansionForce", &sc.expansionForce);
        ReadNumber(e, v, "dampingCoefficient", &sc.dampingCoefficient);
        out->springs.push_back(std::move(sc));
    }
}

bool AnimobAconfNameAcceptable(const std::u16string& name)
{
    return !name.empty() && name.size() <= kAnimobAconfNameMax && name[0] != u'/' && !HasBadPart(name);
}

std::u16string AnimobAconfDirectory(const std::u16string& name)
{
    const size_t slash = name.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : name.substr(0, slash);
}

std::u16string AnimobAconfPath(const std::u16string& directory, const std::u16string& name)
{
    if (name.empty() || name[0] == u'/' || HasBadPart(name)) {
        ZLOG(sLog, 4, u"AnimalRoot: the file name \"%s\" is refused\n", name.c_str());
        return {};
    }
    return directory + u"/" + name;
}

const AnimobAconfSeat* AnimobAconf::seatByName(const std::u16string& name) const
{
    for (const AnimobAconfSeat& s : seats)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimobAconfAction* AnimobAconf::actionByName(const std::u16string& name) const
{
    for (const AnimobAconfAction& a : actions)
        if (a.name == name) return &a;
    return nullptr;
}

const AnimobPilotTrigger* AnimobAconf::pilotTrigger(const std::u16string& name) const
{
    for (const AnimobPilotTrigger& t : pilotTriggers)
        if (t.name == name) return &t;
    return nullptr;
}

AnimobAconfRun RunAnimobAconf(PoxScriptLuaEngine1* lua, const std::string& text, u32 budget)
{
    AnimobAconfRun run;
    PixScriptEngine* engine = lua->myScriptEngine();
    lua_State* L = lua->luaState();
    BudgetRun counting{0, budget};
    BudgetRun* previousRun = tBudgetRun;
    lua_Hook previousHook = nullptr;
    if (L != nullptr && budget != 0) {
        tBudgetRun = &counting;
        previousHook = lua_setlinehook(L, BudgetHook);
    }
    ScriptValue result;
    const int status =
        engine->runBufferWithResult(&result, text.c_str(), static_cast<int>(text.size()), "aconf");
    if (L != nullptr && budget != 0) {
        lua_setlinehook(L, previousHook);
        tBudgetRun = previousRun;
    }
    if (budget != 0 && counting.statements > budget) {
        run.error = "statement budget exceeded";
        return run;
    }
    if (status != 0) {
        run.error = "the file did not run (status " + std::to_string(status) + ")";
        return run;
    }
    if (!result.isTable()) {
        run.error = "the file gave no table";
        return run;
    }
    run.ok = true;
    run.table = result;
    return run;
}

void ReadAnimobCameraTable(PixScriptEngine* e, const ScriptValue& t, AnimobCameraTable* c)
{
    if (!t.isTable()) return;
    using Number = std::optional<double> AnimobCameraTable::*;
    struct Key
    {
        const char* name;
        Number field;
    };
    static const Key kFirst[] = {{"focusPullTightness", &AnimobCameraTable::focusPullTightness},
                                 {"pitchFocusTightness", &AnimobCameraTable::pitchFocusTightness}};
    static const Key kMiddle[] = {{"positionPullTightness", &AnimobCameraTable::positionPullTightness},
                                  {"fovTightness", &AnimobCameraTable::fovTightness},
                                  {"tightnessTightness", &AnimobCameraTable::tightnessTightness},
                                  {"desiredFov", &AnimobCameraTable::desiredFov},
                                  {"desiredOrthographicWidth", &AnimobCameraTable::desiredOrthographicWidth},
                                  {"minNearDistance", &AnimobCameraTable::minNearDistance},
                                  {"subjectNonclipRadius", &AnimobCameraTable::subjectNonclipRadius},
                                  {"automaticTeleportDistance", &AnimobCameraTable::automaticTeleportDistance}};
    static const Key kHeld[] = {{"pitchThreshold", &AnimobCameraTable::pitchThreshold},
                                {"pitchMax", &AnimobCameraTable::pitchMax},
                                {"pitchSlope", &AnimobCameraTable::pitchSlope},
                                {"pitchSensitivity", &AnimobCameraTable::pitchSensitivity},
                                {"upThreshold", &AnimobCameraTable::upThreshold},
                                {"upMax", &AnimobCameraTable::upMax},
                                {"upSlope", &AnimobCameraTable::upSlope},
                                {"upSensitivity", &AnimobCameraTable::upSensitivity}};
    auto readAll = [&](const auto& keys) {
        for (const Key& k : keys)
            ReadNumber(e, t, k.name, &(c->*k.field));
    };
    ReadNumber(e, t, "upDistance", &c->upDistance);
    ReadNumber(e, t, "backDistance", &c->backDistance);
    readAll(kFirst);
    c->userControlledPitchFocus = FlagOf(Field(e, t, "userControlledPitchFocus"));
    readAll(kMiddle);
    static const u32 kProjection[3] = {0, 1, 0xFFFFFFFFu};
    if (std::optional<u32> p = MappedMode(e, t, "desiredProjectionType", kProjection); p && *p != 0xFFFFFFFFu)
        c->desiredProjectionType = *p;
    static const u32 kCameraMode[3] = {1, 2, 5};
    c->cameraMode = MappedMode(e, t, "cameraMode", kCameraMode);
    static const u32 kVisibility[3] = {0, 2, 4};
    c->visibilityEnsurerMode = MappedMode(e, t, "visibilityEnsurerMode", kVisibility);
    readAll(kHeld);
}

void ReadAnimobAconf(PixScriptEngine* e, const ScriptValue& table, const std::u16string& directory,
                     bool sourceOfTruth, AnimobAconf* out)
{
    if (!table.isTable()) return;
    ReadObject(e, Field(e, table, "object"), sourceOfTruth, out);
    WalkNamedTables(e, Field(e, table, "seats"), kAnimobMaxSeats, u"seats",
                    [&](u32 index, const std::u16string& name, const ScriptValue& t) {
                        AnimobAconfSeat seat;
                        seat.name = name;
                        seat.code = kAnimobFirstSeatCode + index;
                        ReadSeat(e, t, &seat);
                        if (seat.driver) out->driverSeat = static_cast<s32>(index);
                        out->seats.push_back(std::move(seat));
                    });
    WalkNamedTables(e, Field(e, table, "actions"), kAnimobMaxActions, u"actions",
                    [&](u32 index, const std::u16string& name, const ScriptValue& t) {
                        AnimobAconfAction action;
                        action.name = name;
                        action.code = kAnimobFirstActionCode + index;
                        ReadUnsigned(e, t, "teleblurDuration", &action.teleblurDuration);
                        ReadText(e, t, "beginActionTitle", &action.beginActionTitle);
                        ReadPair(e, t, "inAction", &action.inAction);
                        out->actions.push_back(std::move(action));
                    });
    WalkNamedTables(e, Field(e, Field(e, table, "pilot"), "animationTriggers"), kAnimobMaxPilotTriggers,
                    u"pilot animation triggers", [&](u32, const std::u16string& name, const ScriptValue& t) {
                        AnimobPilotTrigger trigger;
                        trigger.name = name;
                        ReadText(e, t, "emotionName", &trigger.emotionName);
                        trigger.libName = directory;
                        ReadText(e, t, "libName", &trigger.libName);
                        out->pilotTriggers.push_back(std::move(trigger));
                    });
    ReadCarriable(e, Field(e, table, "carriable"), directory, &out->carriable);
    WalkNamedTables(e, Field(e, table, "Sounds3d"), kAnimobMaxSounds, u"sounds",
                    [&](u32, const std::u16string& name, const ScriptValue& t) {
                        AnimobAconfSound sound;
                        sound.name = name;
                        if (std::optional<std::u16string> file = TextOf(Field(e, t, "soundName")))
                            sound.soundName = AnimobAconfPath(directory, *file);
                        ReadNumber(e, t, "volume", &sound.volume);
                        ReadNumber(e, t, "pitchBend", &sound.pitchBend);
                        ReadNumber(e, t, "radius", &sound.radius);
                        sound.looping = FlagOf(Field(e, t, "looping"));
                        ReadText(e, t, "ballSource", &sound.ballSource);
                        out->sounds.push_back(std::move(sound));
                    });
}

void ApplyAnimobCameraTable(const AnimobCameraTable& t, PixAnimobCameraAdvisable* camera,
                            PixAnimobCameraAdvisable* heldCamera)
{
    using Setter = void (PixAnimobCameraAdvisable::*)(double);
    auto apply = [](PixAnimobCameraAdvisable* to, const std::optional<double>& v, Setter set) {
        if (to != nullptr && v) (to->*set)(*v);
    };
    if (camera != nullptr) {
        camera->setUpBackDistance(t.upDistance, t.backDistance);
        apply(camera, t.focusPullTightness, &PixAnimobCameraAdvisable::setFocusPullTightness);
        apply(camera, t.pitchFocusTightness, &PixAnimobCameraAdvisable::setPitchFocusTightness);
        if (t.userControlledPitchFocus) camera->setUserControlledPitchFocusTightness(true);
        apply(camera, t.positionPullTightness, &PixAnimobCameraAdvisable::setPositionPullTightness);
        apply(camera, t.fovTightness, &PixAnimobCameraAdvisable::setFovTightness);
        apply(camera, t.tightnessTightness, &PixAnimobCameraAdvisable::setTightnessTightness);
        apply(camera, t.desiredFov, &PixAnimobCameraAdvisable::setDesiredFov);
        apply(camera, t.desiredOrthographicWidth, &PixAnimobCameraAdvisable::setDesiredOrthographicWidth);
        if (t.minNearDistance) camera->setMinNearDistance(*t.minNearDistance, true);
        apply(camera, t.subjectNonclipRadius, &PixAnimobCameraAdvisable::setSubjectNonclipRadius);
        apply(camera, t.automaticTeleportDistance, &PixAnimobCameraAdvisable::setAutomaticTeleportDistance);
        if (t.desiredProjectionType) camera->setDesiredProjectionType(*t.desiredProjectionType);
        if (t.cameraMode) camera->setCameraMode(*t.cameraMode);
        if (t.visibilityEnsurerMode) camera->setVisibilityEnsurerMode(*t.visibilityEnsurerMode);
    }
    apply(heldCamera, t.pitchThreshold, &PixAnimobCameraAdvisable::setSubjectPitchThreshold);
    apply(heldCamera, t.pitchMax, &PixAnimobCameraAdvisable::setSubjectPitchSpeedMax);
    apply(heldCamera, t.pitchSlope, &PixAnimobCameraAdvisable::setSubjectPitchSlope);
    apply(heldCamera, t.pitchSensitivity, &PixAnimobCameraAdvisable::setSubjectPitchSensitivity);
    apply(heldCamera, t.upThreshold, &PixAnimobCameraAdvisable::setSubjectPosUpThreshold);
    apply(heldCamera, t.upMax, &PixAnimobCameraAdvisable::setSubjectPosUpSpeedMax);
    apply(heldCamera, t.upSlope, &PixAnimobCameraAdvisable::setSubjectPosUpSlope);
    apply(heldCamera, t.upSensitivity, &PixAnimobCameraAdvisable::setSubjectPosUpSensitivity);
}

bool AnimobAttachmentPoint(PixScriptEngine* e, const ScriptValue& table, PixAnimobJointSkeleton* joints,
                           const char16_t* defaultJoint, Triple* position, FastOri* orientation)
{
    *position = Triple(0.0, 0.0, 0.0);
    std::u16string joint = defaultJoint != nullptr ? defaultJoint : u"";
    ReadText(e, table, "joint", &joint);
    Triple at(0.0, 0.0, 0.0);
    FastOri turn;
    turn.setIdentity();
    bool found = true;
    if (joint != u"root") {
        const s32 index = joints != nullptr ? joints->jointIndex(joint.c_str()) : -1;
        found = index >= 0 && joints->jointQuery(index, &at, &turn) == 0;
        if (!found) {
            at = Triple(0.0, 0.0, 0.0);
            turn.setIdentity();
        }
    }
    ReadOffset(e, table, position);
    *position = Triple(position->x() + at.x(), position->y() + at.y(), position->z() + at.z());
    if (orientation != nullptr) *orientation = turn;
    return found;
}
