/*
 * Turns a Lua configuration script into typed settings for an object: seats, actions, pilot
 * triggers, sounds, carrying, cameras, balls and springs. RunAnimobAconf executes the text under
 * an optional statement budget and hands back the resulting table, which ReadAnimobAconf then
 * walks section by section. Values pass through small typed readers that leave the output's
 * default in place when a key is missing or has the wrong type, so a bad entry does not stop the
 * rest from being read. Camera settings are collected as optional numbers first and applied to
 * camera objects in a separate step. File names from the script are checked before they are joined
 * to the configuration's directory.
 */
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
    // An empty value instead of an error lets calls be chained: a field of a missing table simply
    // reads as missing.
    if (!table.isTable()) return ScriptValue();
    return e->getTableValue(table, ScriptValue(key));
}

// The values of a table's keys in the keys' order, read in one call (all nil for a value that is
// not a table).
template <size_t N>
struct Fields
{
    // N is deduced from the key array, and callers address the results by position. Inserting or
    // moving a key therefore shifts the indexes used after it, and these must be changed along
    // with the array.
    Fields(PixScriptEngine* e, const ScriptValue& table, const char* const (&keys)[N])
    {
        if (table.isTable()) e->getTableValues(table, keys, N, values);
    }
    const ScriptValue& operator[](size_t i) const { return values[i]; }
    ScriptValue values[N];
};

std::optional<double> NumberOf(const ScriptValue& v)
{
    // Keeps "absent or wrong type" apart from a real 0, which lets the Read functions leave a
    // default alone.
    if (!v.isNumber()) return std::nullopt;
    return static_cast<double>(v);
}

std::optional<std::u16string> TextOf(const ScriptValue& v)
{
    if (!v.isString()) return std::nullopt;
    // The text is copied into an owned string here, so the result does not depend on how long the
    // script value lives. A null pointer becomes an empty string, which still counts as text.
    const WChar* w = static_cast<const WChar*>(v);
    return std::u16string(w != nullptr ? w : u"");
}

// True for any value but nil, 0 and the empty string.
bool FlagOf(const ScriptValue& v)
{
    // An invalid value is treated like nil. Numbers and strings are judged by content below, so 0
    // is false, while the string "false" is true because it is not empty.
    if (v.isNil() || !v.isValid()) return false;
    if (v.isNumber()) return static_cast<double>(v) != 0.0;
    if (v.isString()) {
        const char* t = static_cast<const char*>(v);
        return t != nullptr && t[0] != 0;
    }
    // Whatever else is present, a table for instance, counts as set, even if it is empty.
    return true;
}

// A non-negative number kept as a double; other values leave the default.
void ReadUnsigned(const ScriptValue& v, double* out)
{
    // A negative number is ignored rather than clamped: with a default of 2, a value of -1 leaves
    // 2. NaN fails the comparison and is ignored as well.
    if (std::optional<double> n = NumberOf(v); n && *n >= 0.0) *out = *n;
}

template <class Out>
void ReadNumber(const ScriptValue& v, Out* out)
{
    // Writes on success only, so the caller's initial value in out serves as the default.
    if (std::optional<double> n = NumberOf(v)) *out = *n;
}

template <class Out>
void ReadNumber(PixScriptEngine* e, const ScriptValue& t, const char* key, Out* out)
{
    ReadNumber(Field(e, t, key), out);
}

void ReadText(const ScriptValue& v, std::u16string* out)
{
    if (std::optional<std::u16string> s = TextOf(v)) *out = std::move(*s);
}

void ReadText(PixScriptEngine* e, const ScriptValue& t, const char* key, std::u16string* out)
{
    ReadText(Field(e, t, key), out);
}

// A whole number within 32 bits, or nothing.
std::optional<s64> WholeOf(const ScriptValue& v)
{
    std::optional<double> n = NumberOf(v);
    // The test is written as a negated "within range" so that NaN, for which both comparisons are
    // false, is refused too. The range joins the signed minimum to the unsigned maximum, so
    // negative modes and full 32-bit masks both fit; checking first keeps the cast defined.
    if (!n || !(*n >= -2147483648.0 && *n <= 4294967295.0)) return std::nullopt;
    // The cast drops a fraction instead of refusing it: 2.7 gives 2 and -0.5 gives 0.
    return static_cast<s64>(*n);
}

// Walks a table's entries of table values in the engine's key order, numbering them; entries
// whose key is no string or whose value is no table are skipped. At most capacity are given to
// visit, the rest dropped with one log line naming what.
template <class Visit>
void WalkNamedTables(PixScriptEngine* e, const ScriptValue& table, u32 capacity, const char16_t* what, Visit visit)
{
    // A missing section is normal and ends the walk without a log line.
    if (!table.isTable()) return;
    u32 taken = 0;
    u32 dropped = 0;
    for (ScriptValue key = e->nextKey(table, ScriptValue()); !key.isNil() && key.isValid();
         key = e->nextKey(table, key)) {
        const ScriptValue value = e->getTableValue(table, key);
        std::optional<std::u16string> name = TextOf(key);
        // Numeric keys are refused here, so list-style entries without names are skipped. A
        // skipped entry does not use up a number.
        if (!name || !value.isTable()) {
            ZLOG(sLog, 4, u"AnimalRoot::readAconf: a %s entry that is not a named table is skipped\n", what);
            continue;
        }
        // The walk goes on past the capacity just to count the rest. With a capacity of 2 and the
        // named tables a, b, c and d, visit gets a as 0 and b as 1, and the log line reports 2
        // dropped.
        if (taken == capacity) {
            ++dropped;
            continue;
        }
        // The number passed on counts accepted entries without gaps, which callers use for codes
        // and for positions in their lists.
        visit(taken++, *name, value);
    }
    if (dropped != 0)
        ZLOG(sLog, 4, u"AnimalRoot::readAconf: %u %s beyond the first %u dropped\n", dropped, what, capacity);
}

void ReadPair(PixScriptEngine* e, const ScriptValue& pair, AnimobAconfAnimationPair* out)
{
    if (!pair.isTable()) return;
    // Set as soon as the table exists, even if neither animation name can be read from it.
    out->present = true;
    static const char* const kKeys[] = {"objectAnim", "userAnim"};
    const Fields f(e, pair, kKeys);
    ReadText(f[0], &out->objectAnim);
    ReadText(f[1], &out->userAnim);
}

// One value of a three-valued mode key mapped through its table; other values are ignored.
std::optional<u32> MappedMode(const ScriptValue& v, const u32 (&map)[3])
{
    std::optional<double> n = NumberOf(v);
    if (!n) return std::nullopt;
    // Only exactly 0, 1 or 2 match, so 1.5 is ignored rather than rounded.
    for (u32 i = 0; i < 3; ++i)
        if (*n == static_cast<double>(i)) return map[i];
    return std::nullopt;
}

// The "offset" value's items 1 to 3 (non-numbers 0); nothing when it is no table.
void ReadOffsetItems(PixScriptEngine* e, const ScriptValue& offset, Triple* out)
{
    if (!offset.isTable()) return;
    // Once the table exists, all three components are replaced: items 1, nil and 3 give (1, 0, 3),
    // whatever out held before.
    double xyz[3] = {0.0, 0.0, 0.0};
    for (u32 i = 0; i < 3; ++i)
        if (std::optional<double> n = NumberOf(e->getTableIndex(offset, i + 1))) xyz[i] = *n;
    *out = Triple(xyz[0], xyz[1], xyz[2]);
}

// The table's "offset" items 1 to 3 (non-numbers 0); nothing without an offset table.
void ReadOffset(PixScriptEngine* e, const ScriptValue& t, Triple* out) { ReadOffsetItems(e, Field(e, t, "offset"), out); }

// The caller must have set the seat's name already, since it becomes the default joint.
void ReadSeat(PixScriptEngine* e, const ScriptValue& t, AnimobAconfSeat* s)
{
    // The script table is kept with the seat next to the values read from it.
    s->table = t;
    // The f[...] indexes below follow this order, from 0 for teleblurDuration to 14 for getOff.
    static const char* const kKeys[] = {"teleblurDuration", "driver",     "autoKickOff", "getOnActionModeChange",
                                        "joint",            "offset",     "getOnTitle",  "getOffTitle",
                                        "lockedTitle",      "lockTitle",  "unlockTitle", "cameras",
                                        "allowedToolsGroups", "getOn",    "getOff"};
    const Fields f(e, t, kKeys);
    ReadUnsigned(f[0], &s->teleblurDuration);
    s->driver = FlagOf(f[1]);
    s->autoKickOff = FlagOf(f[2]);
    if (std::optional<s64> n = WholeOf(f[3])) s->getOnActionModeChange = static_cast<s32>(*n);
    // The default has to be set before the read that may replace it: a seat named "left" without a
    // joint key uses the joint "left".
    s->joint = s->name;
    ReadText(f[4], &s->joint);
    ReadOffsetItems(e, f[5], &s->offset);
    ReadText(f[6], &s->getOnTitle);
    ReadText(f[7], &s->getOffTitle);
    ReadText(f[8], &s->lockedTitle);
    ReadText(f[9], &s->lockTitle);
    ReadText(f[10], &s->unlockTitle);
    const ScriptValue& cameras = f[11];
    if (cameras.isTable()) {
        // Only the first entry the key order gives.
        const ScriptValue key = e->nextKey(cameras, ScriptValue());
        std::optional<std::u16string> name = TextOf(key);
        // If the first key is not text, or its value is not a table, the seat gets no camera;
        // later entries are not tried.
        if (name) {
            const ScriptValue camera = e->getTableValue(cameras, key);
            if (camera.isTable()) {
                s->hasCamera = true;
                s->cameraName = std::move(*name);
                ReadAnimobCameraTable(e, camera, &s->camera);
            }
        }
    }
    const ScriptValue& groups = f[12];
    if (groups.isTable()) {
        // The groups are a list counted from 1. Each entry is a bit mask merged with OR, so 1 and
        // 4 together contribute 5; negative entries and values that are not numbers are passed
        // over.
        const int n = e->tableLength(groups);
        for (int i = 1; i <= n; ++i)
            if (std::optional<s64> g = WholeOf(e->getTableIndex(groups, static_cast<unsigned>(i))); g && *g >= 0)
                s->allowedToolsGroups |= static_cast<u32>(*g);
    }
    ReadPair(e, f[13], &s->getOn);
    ReadPair(e, f[14], &s->getOff);
}

// The position in this array is the number stored as controlPoint, so the order must not change:
// "Head" is 4 and "Pelvis" is 13.
constexpr const char16_t* kControlPoints[14] = {u"LeftHand",     u"RightHand",     u"BackPack",     u"Neck",
                                                u"Head",         u"MasterRoot",    u"Chest",        u"Eyes",
                                                u"TopOfSpine",   u"LeftFingers2",  u"RightFingers2", u"LeftClavicle",
                                                u"RightClavicle", u"Pelvis"};

// Folds the letters A to Z only; other characters must match exactly.
bool SameIgnoringCase(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    // Both strings must end together, otherwise "Hand" would match the start of a longer name.
    return i == a.size() && b[i] == 0;
}

void ReadCarriable(PixScriptEngine* e, const ScriptValue& t, const std::u16string& directory,
                   AnimobAconfCarriable* c)
{
    if (!t.isTable()) return;
    c->present = true;
    static const char* const kKeys[] = {"icon",       "grabDropPerm",  "controlPoint", "carriableOnlyByOwner",
                                        "poseAdvice", "emotionSuffix", "emotionLib"};
    const Fields f(e, t, kKeys);
    // A refused file name comes back empty, so the icon is then set to an empty string rather than
    // left at its default.
    if (std::optional<std::u16string> icon = TextOf(f[0])) c->icon = AnimobAconfPath(directory, *icon);
    ReadText(f[1], &c->grabDropPerm);
    // A name that is not in the list leaves controlPoint at its default.
    if (std::optional<std::u16string> point = TextOf(f[2]))
        for (s32 i = 0; i < 14; ++i)
            if (SameIgnoringCase(*point, kControlPoints[i])) {
                c->controlPoint = i;
                break;
            }
    c->carriableOnlyByOwner = FlagOf(f[3]);
    ReadText(f[4], &c->poseAdvice);
    ReadText(f[5], &c->emotionSuffix);
    ReadText(f[6], &c->emotionLib);
}

void ReadObject(PixScriptEngine* e, const ScriptValue& t, bool sourceOfTruth, AnimobAconf* out)
{
    if (!t.isTable()) return;
    // The product name is taken over only when the caller declares this configuration the source
    // of truth; otherwise the value already in out stays.
    if (sourceOfTruth) ReadText(e, t, "productName", &out->productName);
    const ScriptValue controls = Field(e, t, "gameKitVehicleControls");
    if (controls.isTable()) {
        // The presence of the table alone switches the controls on; the class name is optional.
        out->gameKitVehicleControls = true;
        ReadText(e, controls, "class", &out->gameKitVehicleClass);
    }
    // Only a number changes this setting, so a missing key keeps the default, unlike FlagOf, which
    // would turn it into false.
    if (std::optional<double> n = NumberOf(Field(e, t, "constrainMotionToUp"))) out->constrainMotionToUp = *n != 0.0;
    const ScriptValue lod = Field(e, t, "lodTable");
    if (lod.isTable()) {
        out->lodTablePresent = true;
        static const char* const kLod[4] = {"lod0", "lod1", "lod2", "lod3"};
        const Fields f(e, lod, kLod);
        // Each level is read on its own, so a missing or negative one keeps its default while the
        // others are still taken.
        for (u32 i = 0; i < 4; ++i)
            ReadUnsigned(f[i], &out->lod[i]);
    }
}

// The run's statement count and budget; the hook is installed only around one run.
struct BudgetRun
{
    u32 statements = 0;
    u32 budget = 0;
};
// The hook's parameters have no room for the caller's data, so the current run is reached through
// this pointer. Being per thread, it keeps runs on different threads from counting into each
// other.
thread_local BudgetRun* tBudgetRun = nullptr;

void BudgetHook(lua_State* L, lua_Debug*)
{
    BudgetRun* run = tBudgetRun;
    // Exactly budget statements may run: with a budget of 3 the fourth call raises the error. The
    // count stays above the budget afterwards, so a script that catches the error hits it again at
    // its next statement.
    if (run == nullptr || ++run->statements <= run->budget) return;
    lua_error(L, "statement budget exceeded");
}

// Finds parts that would break a relative path: a zero character, a backslash, or a ".." between
// slashes. "a/../b" is caught, while "a..b" is not, because only a whole part counts.
bool HasBadPart(const std::u16string& name)
{
    if (name.find(u'\0') != std::u16string::npos || name.find(u'\\') != std::u16string::npos) return true;
    size_t start = 0;
    // The comparison includes the size so that the empty part after a trailing slash is still
    // visited; substr accepts a start equal to the size.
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

// Replaces the whole of out, so nothing from an earlier read survives. Balls and springs are
// independent: without a balls table the springs are still read.
void ReadAnimobMassConfig(PixScriptEngine* e, const ScriptValue& table, AnimobMassConfig* out)
{
    *out = AnimobMassConfig{};
    const ScriptValue balls = Field(e, table, "balls");
    if (balls.isTable()) {
        out->moveObjectAsWholeOnActorCollision = FlagOf(Field(e, balls, "moveObjectAsWholeOnActorCollision"));
        for (ScriptValue key = e->nextKey(balls, ScriptValue()); !key.isNil() && key.isValid();
             key = e->nextKey(balls, key)) {
            std::optional<std::u16string> name = TextOf(key);
            // This setting sits among the ball names in the same table, so it is left out here or
            // it would become a ball.
            if (!name || *name == u"moveObjectAsWholeOnActorCollision") continue;
            const ScriptValue v = e->getTableValue(balls, key);
            AnimobBallConfig c;
            c.name = *name;
            // A named entry that is not a table is still added, with isTable false and the other
            // settings at their defaults.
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
                // Three cases are told apart: no key gives Absent, the number 1 gives NilOrTrue,
                // and anything else, such as 0 or a table, gives Other.
                if (collision.isNil() || !collision.isValid())
                    c.collision = AnimobBallConfig::Collision::Absent;
                else if (collision.isNumber() && static_cast<double>(collision) == 1.0)
                    c.collision = AnimobBallConfig::Collision::NilOrTrue;
                else
                    c.collision = AnimobBallConfig::Collision::Other;
                // Without a volumeDesc table, volume is an empty value and the four reads below
                // leave their defaults alone.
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
    // Springs form a list counted from 1 that ends at the first item that is not a table, so with
    // items 1, 2 and 4 only the first two are read. Unlike the balls, they carry no names of their
    // own.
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

// The length limit counts UTF-16 units, not bytes or characters. A leading slash is refused
// because the name has to be relative.
bool AnimobAconfNameAcceptable(const std::u16string& name)
{
    return !name.empty() && name.size() <= kAnimobAconfNameMax && name[0] != u'/' && !HasBadPart(name);
}

std::u16string AnimobAconfDirectory(const std::u16string& name)
{
    // Cuts at the last slash and leaves it out: "cars/red/main" gives "cars/red", and a name
    // without a slash gives an empty directory.
    const size_t slash = name.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : name.substr(0, slash);
}

// Builds the full name of a file that the script mentions. An empty result means the name was
// refused, so callers need no separate error value.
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
    // Names are compared exactly, including case, and the first match wins. The pointer refers to
    // the entry inside seats, so it must not outlive that entry.
    for (const AnimobAconfSeat& s : seats)
        if (s.name == name) return &s;
    return nullptr;
}

const AnimobAconfAction* AnimobAconf::actionByName(const std::u16string& name) const
{
    // Works like seatByName: an exact match, and a pointer into the list itself.
    for (const AnimobAconfAction& a : actions)
        if (a.name == name) return &a;
    return nullptr;
}

const AnimobPilotTrigger* AnimobAconf::pilotTrigger(const std::u16string& name) const
{
    // Null tells the caller that no trigger has this exact name.
    for (const AnimobPilotTrigger& t : pilotTriggers)
        if (t.name == name) return &t;
    return nullptr;
}

// Runs the text and returns its table, or an error text with ok not set. A budget of 0 means no
// limit: no hook is installed and the count is not checked.
AnimobAconfRun RunAnimobAconf(PoxScriptLuaEngine1* lua, const std::string& text, u32 budget)
{
    AnimobAconfRun run;
    PixScriptEngine* engine = lua->myScriptEngine();
    lua_State* L = lua->luaState();
    BudgetRun counting{0, budget};
    // Saved so that a run started while another is active on this thread can restore the outer
    // run's counter.
    BudgetRun* previousRun = tBudgetRun;
    lua_Hook previousHook = nullptr;
    if (L != nullptr && budget != 0) {
        tBudgetRun = &counting;
        // The counter is published before the hook is installed, so the hook finds it from its
        // first call.
        previousHook = lua_setlinehook(L, BudgetHook);
    }
    ScriptValue result;
    const int status =
        engine->runBufferWithResult(&result, text.c_str(), static_cast<int>(text.size()), "aconf");
    if (L != nullptr && budget != 0) {
        // The hook goes first and the pointer second, the reverse of the setup. The pointer must
        // not keep referring to counting, which is a local variable.
        lua_setlinehook(L, previousHook);
        tBudgetRun = previousRun;
    }
    // Checked before the status and by the count itself, so the run fails with this message even
    // if the script caught the error and ended normally.
    if (budget != 0 && counting.statements > budget) {
        run.error = "statement budget exceeded";
        return run;
    }
    if (status != 0) {
        run.error = "the file did not run (status " + std::to_string(status) + ")";
        return run;
    }
    // A script that runs without error but returns something other than a table is a failure too,
    // as the readers need a table to start from.
    if (!result.isTable()) {
        run.error = "the file gave no table";
        return run;
    }
    run.ok = true;
    run.table = result;
    return run;
}

// Fills only what the table provides; numbers that are absent leave their optional fields as they
// were, and ApplyAnimobCameraTable makes no setter call for an empty one.
void ReadAnimobCameraTable(PixScriptEngine* e, const ScriptValue& t, AnimobCameraTable* c)
{
    if (!t.isTable()) return;
    using Number = std::optional<double> AnimobCameraTable::*;
    // The keys in the order they are read; the numbers among them go to their fields.
    static const char* const kKeys[] = {"upDistance",
                                        "backDistance",
                                        "focusPullTightness",
                                        "pitchFocusTightness",
                                        "userControlledPitchFocus",
                                        "positionPullTightness",
                                        "fovTightness",
                                        "tightnessTightness",
                                        "desiredFov",
                                        "desiredOrthographicWidth",
                                        "minNearDistance",
                                        "subjectNonclipRadius",
                                        "automaticTeleportDistance",
                                        "desiredProjectionType",
                                        "cameraMode",
                                        "visibilityEnsurerMode",
                                        "pitchThreshold",
                                        "pitchMax",
                                        "pitchSlope",
                                        "pitchSensitivity",
                                        "upThreshold",
                                        "upMax",
                                        "upSlope",
                                        "upSensitivity"};
    // The member lists match runs of kKeys: this one covers keys 2 and 3, kMiddle keys 5 to 12 and
    // kHeld keys 16 to 23. The gaps hold a flag and the three modes, which are read separately.
    static const Number kFirst[] = {&AnimobCameraTable::focusPullTightness, &AnimobCameraTable::pitchFocusTightness};
    static const Number kMiddle[] = {&AnimobCameraTable::positionPullTightness,
                                     &AnimobCameraTable::fovTightness,
                                     &AnimobCameraTable::tightnessTightness,
                                     &AnimobCameraTable::desiredFov,
                                     &AnimobCameraTable::desiredOrthographicWidth,
                                     &AnimobCameraTable::minNearDistance,
                                     &AnimobCameraTable::subjectNonclipRadius,
                                     &AnimobCameraTable::automaticTeleportDistance};
    static const Number kHeld[] = {&AnimobCameraTable::pitchThreshold, &AnimobCameraTable::pitchMax,
                                   &AnimobCameraTable::pitchSlope,     &AnimobCameraTable::pitchSensitivity,
                                   &AnimobCameraTable::upThreshold,    &AnimobCameraTable::upMax,
                                   &AnimobCameraTable::upSlope,        &AnimobCameraTable::upSensitivity};
    const Fields f(e, t, kKeys);
    auto readAll = [&](const auto& fields, size_t first) {
        // Field i takes the key at first + i, so each list must keep the same order as its stretch
        // of kKeys.
        for (size_t i = 0; i < std::size(fields); ++i)
            ReadNumber(f[first + i], &(c->*fields[i]));
    };
    ReadNumber(f[0], &c->upDistance);
    ReadNumber(f[1], &c->backDistance);
    readAll(kFirst, 2);
    c->userControlledPitchFocus = FlagOf(f[4]);
    readAll(kMiddle, 5);
    // The last entry is a marker for "no value": a script value of 2 leaves desiredProjectionType
    // untouched, just like an unknown one.
    static const u32 kProjection[3] = {0, 1, 0xFFFFFFFFu};
    if (std::optional<u32> p = MappedMode(f[13], kProjection); p && *p != 0xFFFFFFFFu) c->desiredProjectionType = *p;
    // The script's 0, 1 and 2 become 1, 2 and 5. The result is assigned directly, so a missing or
    // unknown mode clears the field, unlike the projection type above.
    static const u32 kCameraMode[3] = {1, 2, 5};
    c->cameraMode = MappedMode(f[14], kCameraMode);
    static const u32 kVisibility[3] = {0, 2, 4};
    c->visibilityEnsurerMode = MappedMode(f[15], kVisibility);
    readAll(kHeld, 16);
}

// Adds to out without clearing it, so it expects a fresh AnimobAconf; a second read into the same
// object would append to its lists. Sections may be missing in any combination.
void ReadAnimobAconf(PixScriptEngine* e, const ScriptValue& table, const std::u16string& directory,
                     bool sourceOfTruth, AnimobAconf* out)
{
    if (!table.isTable()) return;
    static const char* const kKeys[] = {"object", "seats", "actions", "pilot", "carriable", "Sounds3d"};
    const Fields root(e, table, kKeys);
    ReadObject(e, root[0], sourceOfTruth, out);
    WalkNamedTables(e, root[1], kAnimobMaxSeats, u"seats",
                    [&](u32 index, const std::u16string& name, const ScriptValue& t) {
                        AnimobAconfSeat seat;
                        seat.name = name;
                        // The code follows the number of accepted seats, so the third one gets
                        // kAnimobFirstSeatCode + 2, and a skipped entry leaves no gap.
                        seat.code = kAnimobFirstSeatCode + index;
                        // Comes after the name is set, because ReadSeat uses it as the default
                        // joint.
                        ReadSeat(e, t, &seat);
                        // If several seats are marked as driver, the last one in key order wins.
                        // The index matches the position in seats as long as the list was empty at
                        // the start.
                        if (seat.driver) out->driverSeat = static_cast<s32>(index);
                        out->seats.push_back(std::move(seat));
                    });
    WalkNamedTables(e, root[2], kAnimobMaxActions, u"actions",
                    [&](u32 index, const std::u16string& name, const ScriptValue& t) {
                        AnimobAconfAction action;
                        action.name = name;
                        // Actions are numbered from their own first code, independently of the
                        // seats.
                        action.code = kAnimobFirstActionCode + index;
                        static const char* const kAction[] = {"teleblurDuration", "beginActionTitle", "inAction"};
                        const Fields f(e, t, kAction);
                        ReadUnsigned(f[0], &action.teleblurDuration);
                        ReadText(f[1], &action.beginActionTitle);
                        ReadPair(e, f[2], &action.inAction);
                        out->actions.push_back(std::move(action));
                    });
    // Without a pilot table, Field gives an empty value and the walk ends at once.
    WalkNamedTables(e, Field(e, root[3], "animationTriggers"), kAnimobMaxPilotTriggers, u"pilot animation triggers",
                    [&](u32, const std::u16string& name, const ScriptValue& t) {
                        AnimobPilotTrigger trigger;
                        trigger.name = name;
                        static const char* const kTrigger[] = {"emotionName", "libName"};
                        const Fields f(e, t, kTrigger);
                        ReadText(f[0], &trigger.emotionName);
                        // The directory is the default library and must be set before the read,
                        // which replaces it if the script names one.
                        trigger.libName = directory;
                        ReadText(f[1], &trigger.libName);
                        out->pilotTriggers.push_back(std::move(trigger));
                    });
    ReadCarriable(e, root[4], directory, &out->carriable);
    WalkNamedTables(e, root[5], kAnimobMaxSounds, u"sounds",
                    [&](u32, const std::u16string& name, const ScriptValue& t) {
                        AnimobAconfSound sound;
                        sound.name = name;
                        static const char* const kSound[] = {"soundName", "volume",  "pitchBend",
                                                             "radius",    "looping", "ballSource"};
                        const Fields f(e, t, kSound);
                        // Goes through AnimobAconfPath like the carriable's icon, so a refused
                        // name leaves the sound in the list with an empty soundName.
                        if (std::optional<std::u16string> file = TextOf(f[0]))
                            sound.soundName = AnimobAconfPath(directory, *file);
                        ReadNumber(f[1], &sound.volume);
                        ReadNumber(f[2], &sound.pitchBend);
                        ReadNumber(f[3], &sound.radius);
                        sound.looping = FlagOf(f[4]);
                        ReadText(f[5], &sound.ballSource);
                        out->sounds.push_back(std::move(sound));
                    });
}

// Splits one table over two cameras: the pitch and up thresholds, maxima, slopes and sensitivities
// go to heldCamera, the rest to camera. Either pointer may be null, and its share is then skipped.
void ApplyAnimobCameraTable(const AnimobCameraTable& t, PixAnimobCameraAdvisable* camera,
                            PixAnimobCameraAdvisable* heldCamera)
{
    using Setter = void (PixAnimobCameraAdvisable::*)(double);
    // Calls a setter only for a value that is present, so a camera keeps its own setting for each
    // key the script left out.
    auto apply = [](PixAnimobCameraAdvisable* to, const std::optional<double>& v, Setter set) {
        if (to != nullptr && v) (to->*set)(*v);
    };
    if (camera != nullptr) {
        // The two distances are always set, since they go in as a pair and are not tested for
        // presence.
        camera->setUpBackDistance(t.upDistance, t.backDistance);
        apply(camera, t.focusPullTightness, &PixAnimobCameraAdvisable::setFocusPullTightness);
        apply(camera, t.pitchFocusTightness, &PixAnimobCameraAdvisable::setPitchFocusTightness);
        // Only ever switches this on; a false flag makes no call and leaves the camera's state as
        // it is.
        if (t.userControlledPitchFocus) camera->setUserControlledPitchFocusTightness(true);
        apply(camera, t.positionPullTightness, &PixAnimobCameraAdvisable::setPositionPullTightness);
        apply(camera, t.fovTightness, &PixAnimobCameraAdvisable::setFovTightness);
        apply(camera, t.tightnessTightness, &PixAnimobCameraAdvisable::setTightnessTightness);
        apply(camera, t.desiredFov, &PixAnimobCameraAdvisable::setDesiredFov);
        apply(camera, t.desiredOrthographicWidth, &PixAnimobCameraAdvisable::setDesiredOrthographicWidth);
        // Called directly because this setter takes a second argument and does not fit the Setter
        // type.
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

// Works out where something attaches: a joint's position plus the table's offset. Returns false if
// the joint cannot be found or queried, but position and orientation are filled in that case too.
// The position pointer is required, while orientation may be null.
bool AnimobAttachmentPoint(PixScriptEngine* e, const ScriptValue& table, PixAnimobJointSkeleton* joints,
                           const char16_t* defaultJoint, Triple* position, FastOri* orientation)
{
    *position = Triple(0.0, 0.0, 0.0);
    std::u16string joint = defaultJoint != nullptr ? defaultJoint : u"";
    // The table's joint replaces the default only if it is text.
    ReadText(e, table, "joint", &joint);
    Triple at(0.0, 0.0, 0.0);
    FastOri turn;
    turn.setIdentity();
    bool found = true;
    // The name "root" stands for the origin with no turn, so it needs no skeleton and always
    // counts as found.
    if (joint != u"root") {
        const s32 index = joints != nullptr ? joints->jointIndex(joint.c_str()) : -1;
        // The index is tested first, which also covers a null joints pointer, as that gives -1 and
        // the query is not reached.
        found = index >= 0 && joints->jointQuery(index, &at, &turn) == 0;
        if (!found) {
            // Resets both values in case a failed query had already written to them; the result is
            // then the plain offset.
            at = Triple(0.0, 0.0, 0.0);
            turn.setIdentity();
        }
    }
    // Without an offset table, position keeps the zero set at the start. An offset of (0, 0, 1) on
    // a joint at (2, 0, 3) gives (2, 0, 4).
    ReadOffset(e, table, position);
    *position = Triple(position->x() + at.x(), position->y() + at.y(), position->z() + at.z());
    if (orientation != nullptr) *orientation = turn;
    return found;
}
