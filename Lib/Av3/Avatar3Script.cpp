// The avatar's per-skeleton script configuration: the brain's animations, five camera sets and
// the speech configuration.
#include "Av3/Avatar3.h"

#include "Av3/Av3Brain.h"
#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

// Turns a skeleton name into a script path, has the script engine fetch and run that script, and
// copies the resulting table into the brain, the avatar helper, the camera sets and the speech
// value. scriptRequest_ holds the one outstanding request; completion and error both clear it. A
// first load and a later reload share applyScriptConfiguration, which overwrites just the parts
// the script supplies.
static LogFacilityHandle sLog(u"Avatar3");

namespace {

// The camera table keys and their places in a set.
const std::pair<const char*, int> CameraKeys[] = {
    {"cameraUp", Avatar3CameraUp},
    {"cameraBack", Avatar3CameraBack},
    {"subjectUp", Avatar3SubjectUp},
    {"positionPullTightness", Avatar3PositionPull},
    {"tightnessTightness", Avatar3TightnessTightness},
    {"focusPullTightness", Avatar3FocusPull},
    {"tightenPosUp", Avatar3TightenPosUp},
    {"tightenPosBack", Avatar3TightenPosBack},
    {"tightenPosRight", Avatar3TightenPosRight},
    {"minPitch", Avatar3MinPitch},
    {"maxPitch", Avatar3MaxPitch},
};

// The order is the set number: entry i fills camera_.set(i), so a reordered or added table must
// match both the sets and the loop's bound of 5.
const char* const CameraTables[] = {"standardCamera", "firstPersonCamera", "facingCamera", "faceMirrorCamera",
                                    "bodyMirrorCamera"};

}  // namespace

// "fox" gives av/fox/avtuningconstsfox.zs. A null name counts as empty, and a name over 128 code
// units is cut before it is used twice in the path.
std::u16string Avatar3::ScriptPath(const WChar* skeletonName)
{
    std::u16string name = skeletonName != nullptr ? skeletonName : u"";
    if (name.size() > 128)
        name.resize(128);
    return u"av/" + name + u"/avtuningconsts" + name + u".zs";
}

void Avatar3::requestScriptConfiguration(const WChar* skeletonName)
{
    FidInnerScope inside(this);
    if (scriptEngine_ == nullptr)
        return;
    // An earlier request is cancelled and forgotten first, so a result for the previous skeleton
    // does not compete with the new one.
    if (scriptRequest_ != nullptr) {
        scriptRequest_->cancelRequest();
        scriptRequest_ = nullptr;
    }
    const std::u16string path = ScriptPath(skeletonName);
    scriptRequest_ = scriptEngine_->newGetAndExecuteScriptRequest(GetStringId(path.c_str()), this, nullptr);
    // The request is stored before it starts, so a callback arriving inside startRequest clears
    // the slot instead of having its null overwritten afterwards.
    if (scriptRequest_ != nullptr)
        scriptRequest_->startRequest();
}

void Avatar3::onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result)
{
    FidInnerScope inside(this);
    scriptRequest_ = nullptr;
    applyScriptConfiguration(result);
}

// Unlike completion, a reload leaves scriptRequest_ alone, since a fetch may still be outstanding.
void Avatar3::onScriptReload(StringId, void*, ScriptValue result)
{
    FidInnerScope inside(this);
    applyScriptConfiguration(result);
}

void Avatar3::onGetAndExecuteScriptError(StringId name, void*, int, const WChar*)
{
    FidInnerScope inside(this);
    scriptRequest_ = nullptr;
    ZLOG(sLog, 4, u"Avatar %llu could not load script %s.\n", static_cast<unsigned long long>(doid_),
         name.chars() != nullptr ? name.chars() : u"");
}

void Avatar3::applyScriptConfiguration(const ScriptValue& result)
{
    FidInnerScope inside(this);
    PixScriptEngine* engine = result.engine();
    if (!result.isTable() || engine == nullptr)
        return;
    auto get = [&](const ScriptValue& table, const char* key) { return engine->getTableValue(table, ScriptValue(key)); };
    // "version" is read and not used.
    (void)get(result, "version");
    const ScriptValue animations = get(result, "animations");
    if (!animations.isNil() && brain_ != nullptr)
        brain_->gait().setAnimations(animations);
    const ScriptValue mood = get(result, "moodconstants");
    if (mood.isTable())
        accHelper_->avatarHelper()->setMoodInterestTable(mood);
    const ScriptValue emotions = get(result, "emotions");
    if (emotions.isTable())
        accHelper_->avatarHelper()->setEmotionTable(emotions);
    for (int set = 0; set < 5; ++set) {
        const ScriptValue camera = get(result, CameraTables[set]);
        if (!camera.isTable())
            continue;
        // A key that is absent or not a number keeps its present value. After a reload, a setting
        // deleted from the script therefore stays as it last was rather than returning to a
        // default.
        for (const auto& [key, place] : CameraKeys) {
            const ScriptValue v = get(camera, key);
            if (v.isNumber())
                camera_.set(set).v[place] = static_cast<double>(v);
        }
    }
    const ScriptValue speech = get(result, "speech");
    if (!speech.isNil())
        speech_ = speech;
}
