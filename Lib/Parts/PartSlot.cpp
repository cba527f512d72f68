/*
 * Turns one attachment entry into a working part. PartsFramework creates the slot, calls configure
 * and then step repeatedly: the first steps request the part's script, its callback runs
 * processScript to copy the description out of the script engine's globals, and the next step
 * checks the chassis fit, claims the part class and has a single-use part validated. Later steps
 * make the models, wait until they are loaded and put the painted material settings on them, while
 * draw places them from the pose on each call. scriptHandled_ and configured_ carry the stage from
 * one call to the next. The slot deletes itself in releaseSlot, so nothing may touch it after
 * releaseSlot or removeFromFramework.
 */
#include "Parts/PartSlot.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Parts/PartsFramework.h"
#include "Parts/PartsMaterialReport.h"
#include "Script/ScriptGetOrDefault.h"
#include "Ren/PixRenderer.h"
#include "Som/SomAssetManager.h"
#include "Som/SomRenderable.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"
#include "UnicodeApi/StdlibU.h"

#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Parts");

// The log formats use %llu, which needs exactly unsigned long long, whatever type u64 is on the
// platform.
unsigned long long Ull(u64 value)
{
    return static_cast<unsigned long long>(value);
}

// Gives the %s formats an empty text for a null id.
const WChar* Chars(const StringId& id)
{
    return id.isNull() ? u"" : id.chars();
}

// The position in this list is the boost's index, both in boosts_ and in the framework's
// updateBoosts, so the order must not change.
const char* const kBoostKeys[PartSlotBoostCount] = {"engineBoost", "suspensionBoost", "turboBoost", "wheelBoost",
                                                    "boost4",      "boost5",          "boost6",     "boost7"};

// A missing field and one of another type both give a null StringId, so callers test isNull and
// need no type check of their own.
StringId StringField(const ScriptValue& table, const char* key)
{
    const ScriptValue v = table[key];
    return v.isString() ? StringId(static_cast<const WChar*>(v)) : StringId();
}

double NumberField(const ScriptValue& table, const char* key, double fallback)
{
    const ScriptValue v = table[key];
    return v.isNumber() ? static_cast<double>(v) : fallback;
}

} // namespace

void PartSlotFormatPaintMap(WChar* out, size_t size, const WChar* format, s32 paintIndex)
{
    // With a size of 0 there is no room even for the terminator, so out is left untouched.
    if (size == 0)
        return;
    size_t n = 0;
    // Drops what doesn't fit and keeps the last place for the terminator: with size 4 at most
    // three characters are stored.
    auto put = [&](WChar c) {
        if (n + 1 < size)
            out[n++] = c;
    };
    bool used = false;
    for (const WChar* c = format; *c != 0; ++c) {
        if (*c != u'%') {
            put(*c);
            continue;
        }
        // Reading c[1] stays inside the text, because *c is not the terminator here.
        if (c[1] == u'%') {
            put(u'%');
            ++c;
            continue;
        }
        // "%d", "%i", "%u" with an optional zero flag and width of up to two digits.
        const WChar* spec = c + 1;
        const bool zero = *spec == u'0';
        if (zero)
            ++spec;
        int width = 0;
        // Stops after two digits, so "%123d" reads width 12, finds '3' where the letter should be
        // and is copied as it stands.
        for (int digits = 0; digits < 2 && *spec >= u'0' && *spec <= u'9'; ++digits, ++spec)
            width = width * 10 + (*spec - u'0');
        // Only the first conversion takes the number. For a second one, or an unknown letter, just
        // the percent sign is put here and the loop copies the rest as plain text.
        if (used || (*spec != u'd' && *spec != u'i' && *spec != u'u')) {
            put(*c);
            continue;
        }
        used = true;
        WChar number[24];
        const int digits = SnprintfU(number, 24, u"%d", static_cast<int>(paintIndex));
        // Pads by hand up to the width: "%03d" with paint 7 has one digit, so two zeros go in
        // front and "007" comes out; "%3d" gives two spaces and "7".
        for (int pad = digits; pad < width; ++pad)
            put(zero ? u'0' : u' ');
        for (const WChar* d = number; *d != 0; ++d)
            put(*d);
        // Leaves c on the conversion letter, and the loop's own increment then steps past it.
        c = spec;
    }
    out[n] = 0;
}

// For pid 1060047 the name is "parts/pids/zs1060047def.zs". The longest u64 has 20 digits, which
// makes 39 characters and a terminator, so both buffers of 64 hold it.
StringId PartSlotScriptName(u64 pid)
{
    char name[64];
    std::snprintf(name, sizeof name, "parts/pids/zs%lludef.zs", Ull(pid));
    WChar wide[64];
    int i = 0;
    for (; name[i] != '\0'; ++i)
        wide[i] = static_cast<WChar>(name[i]);
    wide[i] = 0;
    return StringId(wide);
}

// The engine and the models hold this object as their listener, so the request and the callbacks
// must be gone before its memory is.
PartSlot::~PartSlot()
{
    releaseRequest();
    releaseModels();
}

// Only stores the values; the script is requested by the first step. partClass is provisional,
// since processScript replaces it with the class the script names.
void PartSlot::configure(PartsFramework* framework, u32 index, u32 partClass, u64 poid, u64 pid, s32 paintIndex)
{
    framework_ = framework;
    index_ = index;
    class_ = partClass;
    poid_ = poid;
    pid_ = pid;
    paintIndex_ = paintIndex;
}

void PartSlot::releaseRequest()
{
    if (scriptRequest_ == nullptr)
        return;
    PixTaskRequest* request = scriptRequest_;
    // Cleared before the cancel, so code reached from cancelRequest already finds no request here.
    scriptRequest_ = nullptr;
    request->cancelRequest();
}

void PartSlot::releaseModels()
{
    for (u32 n = 0; n < PartSlotNodeCount; ++n) {
        if (PixSom* model = models_[n]) {
            models_[n] = nullptr;
            // The callback is taken off before the release, so a model that outlives this slot
            // can't call somReady on it.
            model->setReadyCallback(nullptr, 0);
            model->releaseSom();
        }
        applied_[n] = false;
        loaded_[n] = false;
    }
}

// Only notes the load; stepModels does the work on a later step. n is the index that was handed to
// setReadyCallback.
void PartSlot::somReady(PixSom*, u32 n)
{
    if (n < PartSlotNodeCount)
        loaded_[n] = true;
}

// The slot must come from the heap, and its holder must drop its pointer first. The destructor
// repeats both releases, which then find nothing to do.
void PartSlot::releaseSlot()
{
    releaseRequest();
    releaseModels();
    scriptHandled_ = false;
    configured_ = false;
    delete this;
}

void PartSlot::loadScript(u64 pid)
{
    releaseRequest();
    PixScriptEngine* engine = framework_ != nullptr ? framework_->scriptEngine() : nullptr;
    // Without an engine no request is made and scriptHandled_ stays false, so step tries again on
    // its next call.
    if (pid == 0 || engine == nullptr)
        return;
    PixTaskRequest* request = engine->newGetAndExecuteScriptRequest(PartSlotScriptName(pid), this, this);
    if (request == nullptr)
        return;
    // Stored before the start: if the request completes inside startRequest, the callback clears
    // the member, and a later store would bring back a finished request.
    scriptRequest_ = request;
    request->startRequest();
}

void PartSlot::onGetAndExecuteScriptComplete(StringId name, void*, ScriptValue)
{
    // The request is finished, so it is forgotten and not cancelled. With scriptRequest_ null and
    // scriptHandled_ set by processScript, step moves on to the next stage.
    scriptRequest_ = nullptr;
    ZLOG(sLog, 4, u"PART script (%s) load complete for obj %llu, slot %d\n", Chars(name),
         Ull(framework_ != nullptr ? framework_->doid() : 0), static_cast<int>(index_));
    processScript(name);
}

void PartSlot::onGetAndExecuteScriptError(StringId name, void*, int, const WChar* text)
{
    scriptRequest_ = nullptr;
    ZLOG(sLog, 3, u"PART script (%s) load failed for obj %llu, slot %d (err:%s)\n", Chars(name),
         Ull(framework_ != nullptr ? framework_->doid() : 0), static_cast<int>(index_), text != nullptr ? text : u"");
    // Not retried while the slot lives: the part keeps the class of its entry and boosts of 1.
    scriptHandled_ = true;
}

// Takes the same path as a first load. A successful read sets configured_ again, so the next step
// repeats the fit check, the class claim and the single-use request.
void PartSlot::onScriptReload(StringId name, void*, ScriptValue result)
{
    ZLOG(sLog, 4, u"PART script (%s) re-loaded for obj %llu, slot %d\n", Chars(name),
         Ull(framework_ != nullptr ? framework_->doid() : 0), static_cast<int>(index_));
    onGetAndExecuteScriptComplete(name, this, result);
}

// Clears the old description, then follows pid_ through PIDS_TABLE to a key and through that key
// to the part's table in PARTS_TABLE. Each lookup that fails logs and returns before configured_
// is set, so on a first load such a part claims no class and makes no models.
void PartSlot::processScript(const StringId& scriptName)
{
    PixScriptEngine* engine = framework_ != nullptr ? framework_->scriptEngine() : nullptr;
    if (engine == nullptr) {
        ZLOG(sLog, 2, u"script engine or frame missing in PartsFramework.. panic!\n");
        return;
    }
    const unsigned long long doid = Ull(framework_->doid());
    const WChar* script = Chars(scriptName);
    for (PartSlotNode& n : nodes_)
        n = PartSlotNode();
    chassisModelSettings_ = ScriptValue();
    nodesRead_ = 0;
    class_ = 0;
    id_ = StringId();
    chassisId_ = StringId();
    name_ = StringId();
    chassisPaintIndex_ = -1;
    // Set before the checks, so a script with missing or wrong tables counts as handled and step
    // doesn't request it again.
    scriptHandled_ = true;

    const ScriptValue newPid = engine->getGlobal("newPartPid");
    if (!newPid.isNumber()) {
        ZLOG(sLog, 3, u"%llu newPartPid is NULL after loading script %s\n", doid, script);
        return;
    }
    // Globals belong to the engine and not to one script, so this comparison ties the values read
    // below to this slot's pid.
    if (newPid.toUint64() != pid_) {
        ZLOG(sLog, 3, u"%llu newPartPid %llu doesn't match expected pid %llu after loading PART script %s\n", doid,
             Ull(newPid.toUint64()), Ull(pid_), script);
        return;
    }
    const ScriptValue parts = engine->getGlobal("PARTS_TABLE");
    const ScriptValue pids = engine->getGlobal("PIDS_TABLE");
    if (!parts.isTable() || !pids.isTable()) {
        ZLOG(sLog, 3, u"%llu PARTS_TABLE or PIDS_TABLE missing after trying to load pid %llu from script %s\n", doid,
             Ull(pid_), script);
        return;
    }
    const ScriptValue key = pids[ScriptValue(pid_)];
    if (!key.isString()) {
        ZLOG(sLog, 3, u"%llu PIDS_TABLE entry for pid %llu is missing after loading part script %s\n", doid, Ull(pid_),
             script);
        return;
    }
    const ScriptValue part = parts[key];
    if (!part.isTable()) {
        ZLOG(sLog, 3, u"%llu Unable to find PARTS_TABLE[ %s ] for pid %llu after loading part script %s\n", doid,
             static_cast<const WChar*>(key), Ull(pid_), script);
        return;
    }
    id_ = StringField(part, "id");
    name_ = StringField(part, "name");
    chassisId_ = StringField(part, "chassisId");
    class_ = static_cast<u32>(static_cast<s64>(NumberField(part, "partClass", 0.0)));
    singleUse_ = NumberField(part, "singleUse", 0.0) != 0.0;
    templateMaterialName_ = StringField(part, "templateMaterialName");
    // paint looks for a material of this name, so a part that names none has its material called
    // "paint" recoloured.
    if (templateMaterialName_.isNull())
        templateMaterialName_ = StringId(u"paint");
    templateColorMap_ = StringField(part, "templateColorMap");
    templateGrayColorMap_ = StringField(part, "templateGrayColorMap");
    // A boost the part leaves out becomes 1, which changes nothing when updateBoosts multiplies
    // the slots together.
    for (u32 i = 0; i < PartSlotBoostCount; ++i)
        boosts_[i] = NumberField(part, kBoostKeys[i], 1.0);
    // Class 1 is the part that restyles the chassis itself. The fit is tested here as well as in
    // step, because the paint index set below reaches all slots of the framework.
    if (class_ == 1 && isChassisCompatible()) {
        chassisPaintIndex_ = static_cast<s32>(static_cast<s64>(NumberField(part, "paintIndex", -1.0)));
        chassisModelSettings_ = part["modelSettings"];
        if (chassisModelSettings_.isTable()) {
            PartsMaterialReport(engine, chassisModelSettings_, u"");
            // The chassis model may not be ready yet, so the settings wait for stepModels to apply
            // them.
            chassisSettingsPending_ = true;
            framework_->setPaintIndex(chassisPaintIndex_);
        }
    }
    const ScriptValue nodes = part["nodes"];
    if (nodes.isTable()) {
        u32 n = 0;
        for (ScriptValue key = engine->nextKey(nodes, ScriptValue::nil());
             key.isValid() && !key.isNil() && n < PartSlotNodeCount; key = engine->nextKey(nodes, key)) {
            const ScriptValue value = nodes[key];
            // An entry that isn't a table is passed over without using up one of the four places.
            if (!value.isTable())
                continue;
            PartSlotNode& node = nodes_[n++];
            // A node under a key that isn't a string gets a null name, and draw skips models
            // without a node name.
            node.nodeName = key.isString() ? StringId(static_cast<const WChar*>(key)) : StringId();
            node.modelName = StringField(value, "model");
            node.offset = ScriptGetTripleOrDefault(value["nodeOffset"], Triple(0, 0, 0));
            // Without a poseIndex the fallback 4294967295 becomes -1 as an s32, which makes draw
            // place the model by node name.
            node.poseIndex = static_cast<s32>(static_cast<u32>(NumberField(value, "poseIndex", 4294967295.0)));
            node.scale = NumberField(value, "scale", 1.0);
            node.settings = value["modelSettings"];
            PartsMaterialReport(engine, node.settings, u"");
        }
        nodesRead_ = n;
    }
    configured_ = true;
}

void PartSlot::setPaintIndex(s32 index)
{
    if (index == paintIndex_)
        return;
    paintIndex_ = index;
    // Models stay loaded; clearing the flags makes stepModels paint them and apply their settings
    // once more.
    for (bool& a : applied_)
        a = false;
}

// Writes the colour map into the settings table itself, which stepModels then hands to the model,
// so it has to run before the overrides are applied. With a negative paint index, or without the
// needed template, the settings stay as the script gave them.
void PartSlot::paint(const ScriptValue& settings)
{
    PixScriptEngine* engine = framework_->scriptEngine();
    const WChar* colorMap = nullptr;
    // Declared outside the branch because colorMap may point into it until the end of the method.
    WChar painted[1000];
    if (paintIndex_ >= 1 && !templateMaterialName_.isNull() && templateMaterialName_.chars()[0] != 0 &&
        !templateColorMap_.isNull() && templateColorMap_.chars()[0] != 0) {
        PartSlotFormatPaintMap(painted, 1000, templateColorMap_.chars(), paintIndex_);
        colorMap = painted;
    } else if (paintIndex_ == 0 && !templateMaterialName_.isNull() && templateMaterialName_.chars()[0] != 0 &&
               !templateGrayColorMap_.isNull() && templateGrayColorMap_.chars()[0] != 0) {
        colorMap = templateGrayColorMap_.chars();
    }
    if (colorMap == nullptr)
        return;
    // Script lists start at 1 and end at the first nil. Only the first material with the
    // template's name is changed.
    for (unsigned i = 1;; ++i) {
        const ScriptValue material = settings[i];
        if (!material.isValid() || material.isNil())
            break;
        if (!material.isTable())
            continue;
        const ScriptValue name = material["name"];
        if (!name.isString() || StringId(static_cast<const WChar*>(name)) != templateMaterialName_)
            continue;
        material.set(ScriptValue("colormap"), ScriptValue(colorMap));
        break;
    }
    if (paintIndex_ >= 1)
        PartsMaterialReport(engine, settings, u"PartSlot::step (after applying templateColorMap)");
}

// Advances each model by as much as its load allows: make it, wait for it, then paint and apply
// its settings once. What isn't ready is tried again on the next step.
void PartSlot::stepModels()
{
    auto* factory = static_cast<PixSomFactory*>(framework_->somAssetManager());
    if (factory == nullptr)
        return;
    // A class 1 part has no models of its own here; its settings go to the framework's chassis
    // model, once that is ready.
    if (class_ == 1) {
        PixPartsChassisModel* chassis = framework_->chassisModel();
        if (chassisSettingsPending_ && chassis != nullptr && chassis->isReady()) {
            PartsMaterialReport(framework_->scriptEngine(), chassisModelSettings_, u"");
            chassis->applyModelSettings(chassisModelSettings_);
            chassisSettingsPending_ = false;
        }
        return;
    }
    for (u32 n = 0; n < PartSlotNodeCount; ++n) {
        const PartSlotNode& node = nodes_[n];
        if (node.modelName.isNull() || node.modelName.chars()[0] == 0)
            continue;
        if (models_[n] == nullptr) {
            models_[n] = factory->makeSom(node.modelName);
            loaded_[n] = false;
            applied_[n] = false;
            if (models_[n] == nullptr)
                continue;
            models_[n]->setReadyCallback(this, n);
            // A model that was loaded before the callback was set is caught here, so nothing
            // depends on a later callback.
            if (models_[n]->isLoaded())
                loaded_[n] = true;
        }
        if (applied_[n] || !loaded_[n] || !models_[n]->readyToDraw() || !node.settings.isTable())
            continue;
        PartsMaterialReport(framework_->scriptEngine(), node.settings, u"PartSlot::step");
        paint(node.settings);
        models_[n]->applyMaterialOverridesFromScriptValue(node.settings);
        applied_[n] = true;
    }
}

void PartSlot::draw(PixRenderer* renderer, u32, u32, const Triple& position, const FastOri& orientation, double,
                    const PartsPose& pose)
{
    if (renderer == nullptr || framework_ == nullptr)
        return;
    static const StringId root(u"root");
    for (u32 n = 0; n < PartSlotNodeCount; ++n) {
        const PartSlotNode& node = nodes_[n];
        PixSom* model = models_[n];
        if (model == nullptr || !model->readyToDraw() || node.nodeName.isNull() || node.nodeName.chars()[0] == 0)
            continue;
        if (node.poseIndex >= static_cast<s32>(PartsPoseMapSize))
            return;
        Triple p;
        FastOri o;
        // A negative poseIndex combines the named skeleton node with the pose entry at map[4];
        // otherwise the entry chosen by map[poseIndex] places the model alone.
        if (node.poseIndex < 0) {
            Triple at(0, 0, 0);
            FastOri turn = FastOri::identity();
            bool found = false;
            if (PixPartsChassisSkeleton* skeleton = framework_->chassisSkeleton()) {
                const u32 count = skeleton->nodeCount();
                for (u32 i = 0; i < count && !found; ++i) {
                    const WChar* name = skeleton->nodeName(i);
                    if (name == nullptr)
                        continue;
                    WChar cut[41];
                    u32 k = 0;
                    for (; name[k] != 0 && k < 40; ++k)
                        cut[k] = name[k];
                    cut[k] = 0;
                    if (StringId(cut) == node.nodeName) {
                        found = true;
                        at = skeleton->nodePosition(i);
                        turn = skeleton->nodeOrientation(i);
                    }
                }
            }
            const s32 k = pose.map[4];
            // The map comes from the caller, so an entry outside the table skips this model and
            // the others are still drawn.
            if (pose.entries == nullptr || k < 0 || static_cast<u32>(k) >= pose.count)
                continue;
            FastOri::apply(turn, pose.entries[k].orientation, &o);
            p = Triple(at.x() + pose.entries[k].position.x() + node.offset.x(),
                       at.y() + pose.entries[k].position.y() + node.offset.y(),
                       at.z() + pose.entries[k].position.z() + node.offset.z());
            // A node the skeleton lacks leaves the model at the pose entry, raised by 2: entry
            // (0,1,0) and offset (0,0,1) give (0,3,1). The name "root" is exempt and needs no
            // skeleton node.
            if (!found && node.nodeName != root)
                p = Triple(p.x(), p.y() + 2.0, p.z());
        } else {
            const s32 k = pose.map[node.poseIndex];
            if (pose.entries == nullptr || k < 0 || static_cast<u32>(k) >= pose.count)
                continue;
            p = Triple(pose.entries[k].position.x() + node.offset.x(), pose.entries[k].position.y() + node.offset.y(),
                       pose.entries[k].position.z() + node.offset.z());
            o = pose.entries[k].orientation;
        }
        Triple world;
        // The local position is turned by the vehicle's orientation first and moved by its
        // position after; the other order would swing the vehicle's position around the origin.
        FastOri::apply(p, orientation, &world);
        world = Triple(world.x() + position.x(), world.y() + position.y(), world.z() + position.z());
        FastOri placed;
        FastOri::apply(o, orientation, &placed);
        renderer->setTransform(world, placed, node.scale);
        PixSomRenderable* drawable = model->renderable();
        if (drawable == nullptr)
            continue;
        model->requestDetail(0.0, 2);
        SomDrawParams params;
        // Detail and drawing use distance 0 whatever the camera's distance is; the framework's
        // drawParts has already dropped vehicles too far away.
        params.distance = 0.0;
        params.visible = true;
        drawable->render(renderer, params);
    }
}

// A part fits when it names the framework's chassis or "all". Without a framework nothing fits.
bool PartSlot::isChassisCompatible() const
{
    if (framework_ == nullptr)
        return false;
    static const StringId all(u"all");
    return chassisId_ == framework_->chassisId() || chassisId_ == all;
}

void PartSlot::reportIncompatible()
{
    if (framework_ == nullptr || framework_->diraType() != 1 || framework_->requester() == 0)
        return;
    WChar text[1000];
    SnprintfU(text, 1000, u"Sorry, this part is not compatible with your '%s' chassis.  It goes with the '%s' chassis.",
              Chars(framework_->chassisId()), Chars(chassisId_));
    framework_->tellRequester(text, 0);
}

void PartSlot::removeFromFramework()
{
    // Taken into a local because removeSlot ends in releaseSlot, which deletes this object. The
    // caller must return at once.
    PartsFramework* framework = framework_;
    if (framework != nullptr)
        framework->removeSlot(index_);
    else
        releaseSlot();
}

// Default parts carry poid 0, so they never cause a request even when their script says single
// use.
void PartSlot::maybeClaimPoid()
{
    if (!singleUse_ || poid_ == 0 || framework_ == nullptr || framework_->diraType() != 1)
        return;
    ZLOG(sLog, 4, u"car %llu PartSlot::maybeClaimPoid() poid=%llu, pid=%llu\n", Ull(framework_->doid()), Ull(poid_),
         Ull(pid_));
    framework_->startPobmanRequest(u"validatePart", poid_, true);
}

// Runs one stage per call: request the script, wait for it, settle the fit and the class once,
// then keep the models going.
void PartSlot::step()
{
    if (pid_ == 0)
        return;
    if (!scriptHandled_) {
        if (scriptRequest_ == nullptr)
            loadScript(pid_);
        return;
    }
    if (configured_ && framework_ != nullptr) {
        if (!isChassisCompatible()) {
            reportIncompatible();
            removeFromFramework();
            // The slot no longer exists here, so no member may be read after this.
            return;
        }
        framework_->claimPartsClass(index_, class_);
        maybeClaimPoid();
        // Makes the claim and the validation happen once for each successful read of the script.
        configured_ = false;
    }
    if (framework_ != nullptr)
        stepModels();
}
