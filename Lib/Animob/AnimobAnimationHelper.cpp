/*
 * Reads animation triggers from a script table, turns requests by name into commands for an
 * emotion sink, and on each step feeds the blend axes of the active triggers. Triggers and
 * setAxisValue meet in axisValues_: a trigger's axes point at entries of that map, setAxisValue
 * writes them and step reads them. The default library has to be set before setAconfParentTable,
 * which copies it into the triggers. A trigger request made without a sink is dropped, not kept
 * for later.
 */
#include "Animob/AnimobAnimationHelper.h"

#include "Dira/PoxSubthobMan.h"

#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaCore/HashFunctions.h"

#include <algorithm>
#include <string_view>

namespace {

LogFacilityHandle sLog(u"Animal");

// A value that is not a string gives a null id, which SameName matches only with another null id.
StringIdLeaky Interned(const ScriptValue& v)
{
    if (!v.isString())
        return StringIdLeaky();
    return StringIdToStringIdLeaky(GetStringId(static_cast<const WChar*>(v)));
}

bool SameName(const StringIdLeaky& a, const StringId& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() && b.isNull();
    // Equal pointers settle it quickly; otherwise the text decides, so the same name stored at two
    // addresses still matches.
    return a.chars() == b.chars() || std::u16string_view(a.chars()) == b.chars();
}

const StringId& TagDefault()
{
    static const StringId tag(u"default");
    return tag;
}

}  // namespace

size_t AnimobAnimationHelper::AxisKeyHash::operator()(const AxisKey& k) const
{
    // Key equality compares name pointers, while the hash uses the text. Equal keys therefore hash
    // alike, but a name finds its entry only through the same interned string. A null name is
    // hashed as empty text.
    return static_cast<u32>(StringHash(k.name != nullptr ? k.name : u"") + static_cast<u32>(k.direction));
}

AnimobAnimationHelper::~AnimobAnimationHelper() { freeTriggers(); }

void AnimobAnimationHelper::freeTriggers()
{
    delete[] triggers_;
    triggers_ = nullptr;
    numAnimationTriggers_ = 0;
}

AnimationAxisValue* AnimobAnimationHelper::axisValue(const StringIdLeaky& name, s32 direction, bool create)
{
    const AxisKey key{name.chars(), direction};
    const auto it = axisValues_.find(key);
    if (it != axisValues_.end())
        return &it->second;
    if (!create)
        return nullptr;
    // Triggers keep the address of this entry. That works because unordered_map does not move its
    // elements when it grows, and entries are not erased here; erasing one would leave dangling
    // pointers in the triggers.
    AnimationAxisValue& v = axisValues_[key];
    v.axisName = name;
    v.direction = direction;
    v.value = 0.0f;
    return &v;
}

void AnimobAnimationHelper::setAconfParentTable(const ScriptValue& table)
{
    // The old triggers go first, along with their active flags, so a value that is not a table
    // leaves the helper with none.
    freeTriggers();
    const ScriptValue triggers = table.isTable() ? table["animationTriggers"] : ScriptValue();
    PixScriptEngine* engine = triggers.engine();
    ScriptValue list;
    if (triggers.isTable() && engine != nullptr) {
        // The script function has to return a list, numbered from 1, whose entries carry their
        // "name". If it is absent, list stays nil and no triggers are made.
        const ScriptValue annotate = engine->getGlobal("AnnotateTableWithName");
        if (annotate.isFunction())
            list = engine->callValue(annotate, triggers);
    }
    const int n = list.isTable() ? engine->tableLength(list) : 0;
    if (n > 0) {
        // The count is set only after the allocation, so if that throws, the helper is left with
        // no triggers instead of a count without an array.
        triggers_ = new AnimationTriggerInfo[n];
        numAnimationTriggers_ = static_cast<u32>(n);
    }
    for (u32 i = 0; i < numAnimationTriggers_; ++i) {
        AnimationTriggerInfo& t = triggers_[i];
        const ScriptValue entry = list[i + 1];
        // A skipped entry still counts as a trigger, with null names and no axes.
        if (!entry.isTable())
            continue;
        t.name = Interned(entry["name"]);
        t.emotionName = Interned(entry["emotionName"]);
        const ScriptValue lib = entry["libName"];
        // The default is copied now; a later setDefaultLibName does not reach triggers already
        // read.
        t.libName = lib.isString() ? Interned(lib) : StringIdToStringIdLeaky(defaultLibName_);
        const ScriptValue axes = entry["axes"];
        if (!axes.isTable())
            continue;
        // A trigger holds two axes; further entries of the configuration are not read.
        t.numAxes = std::min<u32>(static_cast<u32>(std::max(engine->tableLength(axes), 0)), 2);
        for (u32 k = 0; k < t.numAxes; ++k) {
            AnimationTriggerInfo::AxisInfo& a = t.axisInfo[k];
            const ScriptValue axis = axes[k + 1];
            const StringIdLeaky axisName = axis.isTable() ? Interned(axis["axisName"]) : StringIdLeaky();
            s32 direction = AnimobAxisLR;
            const ScriptValue d = axis.isTable() ? axis["direction"] : ScriptValue();
            if (d.isString()) {
                const std::u16string_view text(static_cast<const WChar*>(d));
                // Any other text counts as left-right, as does a missing direction.
                direction = text == u"UD" ? AnimobAxisUD : text == u"FB" ? AnimobAxisFB : AnimobAxisLR;
            }
            const ScriptValue scalar = axis.isTable() ? axis["axisScalar"] : ScriptValue();
            const ScriptValue blend = axis.isTable() ? axis["prevValueBlend"] : ScriptValue();
            a.axisScalar = scalar.isNumber() ? static_cast<float>(static_cast<double>(scalar)) : 1.0f;
            a.prevValueBlend = blend.isNumber() ? static_cast<float>(static_cast<double>(blend)) : 0.0f;
            a.value = 0.0f;
            if (a.axis != nullptr)
                ZLOG(sLog, 3,
                     u"AnimobAnimationHelper::setAconfParentTable blowing away existing axisInfo without releasing "
                     u"anything!\n");
            // Triggers that name the same axis and direction share one entry, so a single
            // setAxisValue moves them all. An existing entry is reused with its current value.
            a.axis = axisValue(axisName, direction, true);
        }
    }
    // Reset before reading, so settings of the previous table do not survive when the new one
    // lacks them.
    poseAdvice_ = StringId();
    ikLegsAfterPosing_ = false;
    if (table.isTable()) {
        const ScriptValue advice = table["poseAdvice"];
        if (advice.isString())
            poseAdvice_ = GetStringId(static_cast<const WChar*>(advice));
        const ScriptValue ik = table["ikLegsAfterPosing"];
        if (!ik.isNil())
            ikLegsAfterPosing_ = ik.isTrue();
    }
}

void AnimobAnimationHelper::setEmotionSink(PixEmotionSink* sink, PixAnimobStepSource* clock)
{
    clock_ = clock;
    // The stop has to be sent while the old sink is still known. It is sent only when detaching
    // with null, not when one sink replaces another.
    if (sink == nullptr && sink_ != nullptr)
        sink_->emotionCommandForAll(4, 2, true);
    sink_ = sink;
}

bool AnimobAnimationHelper::hasTrigger(const StringId& name) const
{
    for (u32 i = 0; i < numAnimationTriggers_; ++i)
        if (SameName(triggers_[i].name, name))
            return true;
    return false;
}

void AnimobAnimationHelper::triggerAnimation(const StringId& name, bool immediately)
{
    if (sink_ == nullptr)
        return;
    const u64 step = clock_ != nullptr ? clock_->currentStep() : 0;
    for (u32 i = 0; i < numAnimationTriggers_; ++i) {
        AnimationTriggerInfo& t = triggers_[i];
        if (!SameName(t.name, name))
            continue;
        // From here on step feeds this trigger's axes. Only the first trigger of the name is
        // started, whereas stopAnimation goes through all of them.
        t.active = true;
        EmotionStartInfo info;
        info.emotionName = t.emotionName;
        info.skeletonName = t.libName;
        info.requester = this;
        info.tag = t.name;
        info.startStep = step;
        info.loadDeadlineStep = 0;
        info.minDurationSteps = 0;
        info.command = 2;
        if (immediately)
            sink_->emotionCommandAtSlot(info, 0);
        else
            sink_->emotionCommand(info);
        return;
    }
}

void AnimobAnimationHelper::stopAnimation(const StringId& name, bool immediately)
{
    if (sink_ == nullptr)
        return;
    for (u32 i = 0; i < numAnimationTriggers_; ++i) {
        if (!SameName(triggers_[i].name, name))
            continue;
        EmotionStartInfo info;
        // Requester and tag are the same ones triggerAnimation sent; the emotion's name is not
        // filled in.
        info.requester = this;
        info.tag = triggers_[i].name;
        info.command = immediately ? 4 : 3;
        sink_->emotionCommand(info);
    }
}

bool AnimobAnimationHelper::isAnimationActive(const StringId& name)
{
    return sink_ != nullptr && sink_->isEmotionPlaying(0, name);
}

void AnimobAnimationHelper::setAxisValue(const StringId& axisName, s32 direction, double value)
{
    if (AnimationAxisValue* v = axisValue(StringIdToStringIdLeaky(axisName), direction, false))
        v->value = static_cast<float>(value);
}

void AnimobAnimationHelper::step()
{
    for (u32 i = 0; i < numAnimationTriggers_; ++i) {
        AnimationTriggerInfo& t = triggers_[i];
        if (!t.active)
            continue;
        for (u32 k = 0; k < t.numAxes; ++k) {
            AnimationTriggerInfo::AxisInfo& a = t.axisInfo[k];
            // Mixes the scaled control value with the previous result. With a control value of 1,
            // a scalar of 1 and a blend of 0.75, a start at 0 gives 0.25, then 0.4375. The mix
            // happens once per call, so the smoothing speed depends on how often step runs.
            if (a.axis != nullptr)
                a.value = a.axis->value * a.axisScalar * (1.0f - a.prevValueBlend) + a.prevValueBlend * a.value;
            // Without a sink the value above is still smoothed; only the sending is left out.
            if (sink_ == nullptr)
                continue;
            // Maps -1 to 1 onto 0 to 1: 0 becomes 0.5, and a value of 2 would give 1.5 and is held
            // at 1.
            const float blend = std::clamp((a.value + 1.0f) * 0.5f, 0.0f, 1.0f);
            // A true result ends the feeding from the next step on, until triggerAnimation sets
            // the flag again; the trigger's remaining axis is still sent in this pass.
            if (sink_->setEmotionBlendParameter(t.emotionName, static_cast<int>(k), blend))
                t.active = false;
        }
    }
    // Restarts the trigger named "default" whenever it is not playing; if none is configured, the
    // call finds no match and does nothing. As this comes after the loop, its axes are first fed
    // on the next step.
    if (sink_ != nullptr && !sink_->isEmotionPlaying(0, TagDefault()))
        triggerAnimation(TagDefault(), true);
}

void* AnimobAnimationHelper::queryInterface(const StringId& name, int depth)
{
    if (depth > 0 || name.isNull())
        return nullptr;
    // The null check above must stay ahead of this, since a string_view cannot be built from a
    // null pointer.
    if (std::u16string_view(name.chars()) == u"PixAnimationPoseSource")
        return static_cast<PixAnimationPoseSource*>(this);
    if (name == InterfaceStringId<PixHumanoidPoseAdvisor>())
        return static_cast<PixHumanoidPoseAdvisor*>(this);
    return nullptr;
}
