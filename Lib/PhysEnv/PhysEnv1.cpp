/*
 * Keeps a zone's fog, light, sun, sky and related settings and tells registered listeners when
 * they change. A script name given to the controller is checked and requested from the script
 * source under the zone folder; the table that comes back is read into the settings and the
 * listeners are called once at the end. The controller's single setters change a value without
 * telling anyone, so their caller ends with notifyListeners. The script source and the weather
 * have to be set before the script name, and again after a reboot, which clears them along with
 * the listeners. Two free functions put the reader and the controller into an environment and take
 * them out again.
 */
#include "PhysEnv/PhysEnv1.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "LogApi/Log.h"
#include "ZamtaCore/RunMode.h"

#include <cmath>
#include <string>

namespace {

LogFacilityHandle sLog(u"PhysEnv");

const WChar* const DefaultScript = u"DefaultPhysEnv.zs";
// Put before the name only for the request; the stored name and the comparison with it go without
// the folder.
const WChar* const ZoneFolder = u"Zone/";

// Folds only A to Z; other letters must match exactly. The loop stops at the end of the shorter
// string, and the last comparison is then true only if both ended: "ab" and "abc" compare 0 with
// 'c' and differ.
bool SameIgnoringCase(const WChar* a, const WChar* b)
{
    auto lower = [](WChar c) { return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c - u'A' + u'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

// A name that stays inside the zone folder: not absolute, no ".." component.
bool StaysInFolder(const std::u16string& name)
{
    // An empty name, a leading slash of either kind and a drive such as "c:" are turned down
    // before the components are looked at.
    if (name.empty() || name[0] == u'/' || name[0] == u'\\' || (name.size() > 1 && name[1] == u':'))
        return false;
    size_t start = 0;
    // Takes the name apart at both kinds of slash. The end of the string counts as a last
    // separator, so start becomes size + 1 after the last component and the loop ends. For
    // "a/../b" the components are "a" and then "..", which is refused.
    while (start <= name.size()) {
        size_t end = name.find_first_of(u"/\\", start);
        if (end == std::u16string::npos)
            end = name.size();
        // Compares the whole component, so a name like "a..b" passes.
        if (name.compare(start, end - start, u"..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

// The low 8 bits of a script number's whole part; a number without one (NaN, infinite) keeps the
// current value.
u8 LowByte(double v, u8 current)
{
    if (!std::isfinite(v))
        return current;
    // fmod keeps the sign of its argument, so -1 gives -1 and becomes 255 below, while 300 gives
    // 44. The reduction is done on the double because converting a value outside the target's
    // range to an integer is undefined.
    double r = std::fmod(std::trunc(v), 256.0);
    if (r < 0)
        r += 256.0;
    return static_cast<u8>(r);
}

// A StringId that was never set may have no characters; the empty string keeps a null pointer out
// of the log's %s.
const WChar* Chars(const StringId& id)
{
    const WChar* c = id.chars();
    return c ? c : u"";
}

// The defaults that hold until a script or a setter replaces them. reset assigns a fresh Settings,
// so a field added here needs its default here and nowhere else.
struct Settings
{
    PhysEnvRgb fog{165, 231, 239};
    double fogStart = 50.0;
    double fogEnd = 4500.0;
    PhysEnvLight ambient{220, 220, 220, 220};
    PhysEnvLight diffuse{35, 255, 255, 255};
    PhysEnvLight sun{255, 255, 255, 255};
    // The sun position starts from single-precision constants, so it is 0.1f widened, about
    // 0.1000000015, and doesn't compare equal to the double 0.1.
    double sunX = static_cast<double>(0.1f);
    double sunY = static_cast<double>(0.4f);
    double sunZ = static_cast<double>(0.7f);
    u8 customLighting = 1;
    StringId skyDome = GetStringId(u"Terrain/skydome.model");
    StringId sunLight;
    StringId water;
    StringId audioControl;
    StringId climate;
    u32 blendSteps = 15;
    double skyDomeRotation = 0.0;
    u32 avatarStyle = 0;
};

// One object behind four interfaces: the owner's face, the reader, the controller and the receiver
// of script loads. physEnv and controller return the same object through different bases.
class PhysEnv1 final : public PoxPhysEnv,
                       public PixPhysEnv,
                       public PixPhysEnvController,
                       public PixPhysEnvScriptLoadListener
{
public:
    // Main face.
    void setRunMode(int mode) override
    {
        // Only a reboot has an effect beyond the stored number: it resets first and then records
        // the mode.
        if (mode == RunModeReboot)
            reset();
        runMode_ = mode;
    }
    int runMode() override { return runMode_; }
    void deleteMe() override
    {
        // reset gives an open script request back to its source, which would otherwise still have
        // this object as its listener after the delete.
        reset();
        delete this;
    }
    // Only stores the pointer; a script name given earlier isn't requested now.
    void setScriptSource(PixPhysEnvScriptSource* source) override { source_ = source; }
    void setWeather(PixPhysEnvWeather* weather) override { weather_ = weather; }
    PixPhysEnv* physEnv() override { return this; }
    PixPhysEnvController* controller() override { return this; }
    StringId scriptFileName() override { return scriptName_; }

    // Reader.
    void addListener(PixPhysEnvListener* listener) override
    {
        // Takes the first free slot and calls the listener at once, so it starts from the current
        // settings without waiting for a change. With all PhysEnvMaxListeners slots taken, the
        // listener is neither stored nor called. One that is added twice takes two slots and is
        // called twice.
        for (auto*& slot : listeners_)
            if (!slot) {
                slot = listener;
                listener->physEnvChanged(this);
                return;
            }
    }
    void removeListener(PixPhysEnvListener* listener) override
    {
        // Clears the first matching slot and moves nothing, so a listener may remove itself while
        // notifyListeners is running. One that was added twice has to be removed twice.
        for (auto*& slot : listeners_)
            if (slot == listener) {
                slot = nullptr;
                return;
            }
    }
    PhysEnvRgb fogColor() override { return s_.fog; }
    double fogStart() override { return s_.fogStart; }
    double fogEnd() override { return s_.fogEnd; }
    PhysEnvLight worldAmbient() override { return s_.ambient; }
    PhysEnvLight worldDiffuse() override { return s_.diffuse; }
    PhysEnvLight sunIntensity() override { return s_.sun; }
    u8 customLighting() override { return s_.customLighting; }
    double sunPosX() override { return s_.sunX; }
    double sunPosY() override { return s_.sunY; }
    double sunPosZ() override { return s_.sunZ; }
    StringId skyDomeFileName() override { return s_.skyDome; }
    StringId sunLightFileName() override { return s_.sunLight; }
    StringId waterFileName() override { return s_.water; }
    StringId audioControlFile() override { return s_.audioControl; }
    StringId climateName() override { return s_.climate; }
    double timeForSkyDomeRotation() override { return s_.skyDomeRotation; }
    u32 avatarStyle() override { return s_.avatarStyle; }
    u32 numBlendSteps() override { return s_.blendSteps; }

    // Controller.
    void setScriptFileName(const WChar* name, const StringId& secondName) override;
    // Reads a table the source already has, found by the two numbers, through the same path as a
    // loaded script. Without a source or a value nothing changes and nobody is notified.
    void applyScriptValue(u32 a, u32 b) override
    {
        if (PixPhysEnvScriptTable* value = source_ ? source_->scriptValue(a, b) : nullptr)
            extractScriptSettings(value);
    }
    void notifyListeners() override
    {
        // Removed listeners leave null slots between the others, so each slot is tested.
        for (auto* l : listeners_)
            if (l)
                l->physEnvChanged(this);
    }
    void setFogColor(PhysEnvRgb color) override { s_.fog = color; }
    void setFogStart(double value) override { s_.fogStart = value; }
    void setFogEnd(double value) override { s_.fogEnd = value; }
    void setWorldAmbient(PhysEnvLight light) override { s_.ambient = light; }
    void setWorldDiffuse(PhysEnvLight light) override { s_.diffuse = light; }
    void setSunIntensity(PhysEnvLight light) override { s_.sun = light; }
    void setSunPos(double x, double y, double z) override
    {
        s_.sunX = x;
        s_.sunY = y;
        s_.sunZ = z;
    }
    void setCustomLighting(u8 value) override { s_.customLighting = value; }
    void setSkyDomeFileName(const StringId& name) override { s_.skyDome = name; }
    void setSunLightFileName(const StringId& name) override { s_.sunLight = name; }
    void setWaterFileName(const StringId& name) override { s_.water = name; }
    // Keeps the count between 1 and PhysEnvMaxBlendSteps. Scripts pass through here too, so
    // readers never see 0.
    void setNumBlendSteps(u32 steps) override
    {
        if (steps == 0) {
            ZLOG(sLog, 4, u"PhysEnv1::setNumBlendSteps - provided blend steps is 0, setting to 1.\n");
            steps = 1;
        } else if (steps > PhysEnvMaxBlendSteps) {
            ZLOG(sLog, 4, u"PhysEnv1::setNumBlendSteps - provided blend steps larger than 600, setting to 600.\n");
            steps = PhysEnvMaxBlendSteps;
        }
        s_.blendSteps = steps;
    }
    void setTimeForSkyDomeRotation(double seconds) override { s_.skyDomeRotation = seconds; }
    void setAvatarStyle(u32 style) override { s_.avatarStyle = style; }

    // Script loads.
    void scriptLoaded(PixPhysEnvScriptTable* value) override { extractScriptSettings(value); }
    // A reload is laid over the current settings, not over the defaults: a key dropped from the
    // script keeps its last value, apart from avatarStyle.
    void scriptReloaded(PixPhysEnvScriptTable* value) override { extractScriptSettings(value); }
    // Only logs. The settings stay as they were and the listeners aren't called.
    void scriptFailed(const WChar* name, const WChar* error) override
    {
        ZLOG(sLog, 3, u"tag=1a2eed6c Could not load in the Physical Environment script '%s'.  Error: %s.\n",
             name ? name : u"", error ? error : u"");
    }

private:
    void reset()
    {
        // The request can be released only through its source, so this has to come before source_
        // is cleared below.
        if (request_ && source_)
            source_->releaseRequest(request_);
        request_ = nullptr;
        s_ = Settings();
        // With the name forgotten, the same script can be requested again after a reboot instead
        // of being ignored as already current.
        scriptName_ = StringId();
        source_ = nullptr;
        weather_ = nullptr;
        for (auto*& l : listeners_)
            l = nullptr;
    }
    void extractScriptSettings(PixPhysEnvScriptTable* value);

    int runMode_ = RunModeFrozen;
    // The source's handle for the current request, null when there is none. It has to be released
    // before it is replaced or forgotten.
    void* request_ = nullptr;
    StringId scriptName_;
    PixPhysEnvScriptSource* source_ = nullptr;
    PixPhysEnvWeather* weather_ = nullptr;
    PixPhysEnvListener* listeners_[PhysEnvMaxListeners] = {};
    Settings s_;
};

// Chooses the zone's script and starts loading it; the settings change only when the source
// delivers the table. Null or empty stands for the default script.
void PhysEnv1::setScriptFileName(const WChar* name, const StringId& secondName)
{
    if (!name || !*name) {
        name = DefaultScript;
        ZLOG(sLog, 5, u"PhysEnv1::setScriptFileName - no scriptFileName provided so using: %s.\n", name);
    }
    // Comes before the checks below, so the weather gets its name even when the script is
    // unchanged or refused.
    if (weather_)
        weather_->setWeatherName(secondName);
    // chars() is null until a first name is set, and then there is nothing to compare with.
    if (scriptName_.chars() && SameIgnoringCase(name, scriptName_.chars())) {
        ZLOG(sLog, 5, u"PhysEnv1::setScriptFileName - scriptFileName '%s' is same as current '%s', ignoring", name,
             scriptName_.chars());
        return;
    }
    const std::u16string text(name);
    const std::u16string asset = std::u16string(ZoneFolder) + text;
    // The limit applies to the whole asset name, so the five characters of "Zone/" count. A
    // refused name leaves the current script, its request and the settings untouched.
    if (!StaysInFolder(text) || asset.size() > PhysEnvMaxAssetName) {
        ZLOG(sLog, 3, u"PhysEnv1::setScriptFileName - refusing scriptFileName '%s'.\n", name);
        return;
    }
    ZLOG(sLog, 5, u"PhysEnv1::setScriptFileName - old scriptFileName '%s', new scriptFileName '%s'.\n",
         Chars(scriptName_), name);
    // Stored before the request is made, so scriptFileName already gives the new name if the
    // source answers from within requestScript.
    scriptName_ = GetStringId(name);
    // The old request is given back first, since the next assignment overwrites its handle.
    // Without a source the name is still stored but nothing is loaded.
    if (request_ && source_)
        source_->releaseRequest(request_);
    request_ = source_ ? source_->requestScript(asset.c_str(), this) : nullptr;
}

// Reads every known key; one that is missing or of the wrong kind leaves its field alone, except
// for avatarStyle. Listeners are called after the last field is set, so they see the whole new
// state in one call.
void PhysEnv1::extractScriptSettings(PixPhysEnvScriptTable* value)
{
    // LowByte wraps instead of limiting: a script's 256 becomes 0, not 255.
    auto byte = [&](const char* key, u8 current) -> u8 {
        double v;
        return value->number(key, &v) ? LowByte(v, current) : current;
    };
    auto real = [&](const char* key, double current) {
        double v;
        return value->number(key, &v) ? v : current;
    };
    auto name = [&](const char* key, StringId* field) {
        StringId v;
        if (value->text(key, &v))
            *field = v;
    };
    s_.fog = {byte("fogRed", s_.fog.red), byte("fogGreen", s_.fog.green), byte("fogBlue", s_.fog.blue)};
    s_.fogStart = real("fogStart", s_.fogStart);
    s_.fogEnd = real("fogEnd", s_.fogEnd);
    s_.ambient = {byte("worldAmbientMaster", s_.ambient.master), byte("worldAmbientRed", s_.ambient.red),
                  byte("worldAmbientGreen", s_.ambient.green), byte("worldAmbientBlue", s_.ambient.blue)};
    s_.diffuse = {byte("worldDiffuseMaster", s_.diffuse.master), byte("worldDiffuseRed", s_.diffuse.red),
                  byte("worldDiffuseGreen", s_.diffuse.green), byte("worldDiffuseBlue", s_.diffuse.blue)};
    s_.sun = {byte("sunIntensityMaster", s_.sun.master), byte("sunIntensityRed", s_.sun.red),
              byte("sunIntensityGreen", s_.sun.green), byte("sunIntensityBlue", s_.sun.blue)};
    s_.sunX = real("sunPosX", s_.sunX);
    s_.sunY = real("sunPosY", s_.sunY);
    s_.sunZ = real("sunPosZ", s_.sunZ);
    bool custom;
    if (value->boolean("customLighting", &custom))
        s_.customLighting = custom ? 1 : 0;
    double steps;
    // The range is cut before the cast, which would be undefined outside u32. For example, -3
    // becomes 0 and then 1 in setNumBlendSteps, and 1e12 becomes 0xFFFFFFFF and then the maximum.
    // A NaN keeps the current count.
    if (value->number("numBlendSteps", &steps) && !std::isnan(steps))
        setNumBlendSteps(steps <= 0 ? 0u : steps >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<u32>(steps));
    setTimeForSkyDomeRotation(real("timeForSkyDomeRotation", s_.skyDomeRotation));
    double style;
    // Unlike the other settings this one falls back to 0, not to its current value, so a script
    // without the key clears a style set earlier. A NaN fails both comparisons and gives 0 as
    // well; 2.9 gives 2.
    setAvatarStyle(value->number("avatarStyle", &style) && style > 0 && style < 4294967296.0 ? static_cast<u32>(style)
                                                                                             : 0u);
    name("skyDomeFileName", &s_.skyDome);
    name("sunLightFileName", &s_.sunLight);
    name("waterFileName", &s_.water);
    name("audioControlFile", &s_.audioControl);
    name("climateName", &s_.climate);
    // The weather is told on every read, with the current climate if the script names none.
    if (weather_)
        weather_->setClimateName(s_.climate);

    // Widens the byte to the unsigned that %u expects in a variable argument list.
    auto u = [](u8 v) { return static_cast<unsigned>(v); };
    const WChar* rule = u"PhysEnv1::extractScriptSettings ---------------------------------------\n";
    ZLOG(sLog, 5, rule);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - fogRed: %u\n", u(s_.fog.red));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - fogGreen: %u\n", u(s_.fog.green));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - fogBlue: %u\n", u(s_.fog.blue));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - fogStart: %4.1f\n", s_.fogStart);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - fogEnd: %4.1f\n", s_.fogEnd);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world ambient master: %u\n", u(s_.ambient.master));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world ambient red: %u\n", u(s_.ambient.red));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world ambient green: %u\n", u(s_.ambient.green));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world ambient blue: %u\n", u(s_.ambient.blue));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world diffuse master: %u\n", u(s_.diffuse.master));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world diffuse red: %u\n", u(s_.diffuse.red));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world diffuse green: %u\n", u(s_.diffuse.green));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - world diffuse blue: %u\n", u(s_.diffuse.blue));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun intensity master: %u\n", u(s_.sun.master));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun intensity red: %u\n", u(s_.sun.red));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun intensity green: %u\n", u(s_.sun.green));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun intensity blue: %u\n", u(s_.sun.blue));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun pos x: %4.3f\n", s_.sunX);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun pos y: %4.3f\n", s_.sunY);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - sun pos z: %4.3f\n", s_.sunZ);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - custom lighting: %u\n", u(s_.customLighting));
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - numBlendSteps: %u\n", s_.blendSteps);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - timeForSkydomeRotation: %f\n", s_.skyDomeRotation);
    ZLOG(sLog, 5, u"PhysEnv1::extractScriptSettings - avatarStyle: %u\n", s_.avatarStyle);
    ZLOG(sLog, 5, rule);
    notifyListeners();
}

}  // namespace

// The new object is frozen, holds the default settings and has no source. It deletes itself
// through deleteMe.
PoxPhysEnv* NewPhysEnv1()
{
    return new PhysEnv1();
}

void PhysEnvPublish(PixEnvironment* env, PoxPhysEnv* physEnv)
{
    if (!env || !physEnv)
        return;
    // The environment gets each face under its own name. These are the pointers that
    // PhysEnvWithdraw compares with, so both functions have to use the same faces.
    env->setVariable(StringId(PhysEnvEnvName), physEnv->physEnv(), true);
    env->setVariable(PhysEnvControllerEnvName, physEnv->controller(), true);
}

// Takes out only what is still this object's, so if another one has been published since, its
// entries stay. It calls into physEnv and therefore belongs before deleteMe.
void PhysEnvWithdraw(PixEnvironment* env, PoxPhysEnv* physEnv)
{
    if (!env || !physEnv)
        return;
    const StringId reader(PhysEnvEnvName);
    const StringId& controller = PhysEnvControllerEnvName;
    // Compared as void* through the same base that was published; the address of another base of
    // the same object could differ and the entry would stay behind.
    if (env->variable(reader) == static_cast<void*>(physEnv->physEnv()))
        env->setVariable(reader, nullptr, true);
    // Tested apart from the reader, because either name may have been given to another object on
    // its own.
    if (env->variable(controller) == static_cast<void*>(physEnv->controller()))
        env->setVariable(controller, nullptr, true);
}
