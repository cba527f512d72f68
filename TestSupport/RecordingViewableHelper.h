// An animob's viewable facade for tests of product parts and plug-ins: the body state, the
// configuration values (a script table), balls by name with their velocities, joints with rest
// offsets, the attachment status, the root's kept parameter block and the world's objects by doid
// are set by the test; played and stopped triggers and animation vectors are recorded.
#pragma once

#include "Animob/AnimobViewableHelper.h"

#include <map>
#include <string>
#include <vector>

// Answers a product part's queries from public fields that the test fills in, and logs the part's
// outgoing calls for the test to inspect. The two numeric configuration getters go through
// configScriptValue, so one table serves all three. Answers and logs are separate: playing a
// trigger does not make it active, and stopping one does not take it out of activeTriggers.
class RecordingViewableHelper final : public ViewableHelper
{
public:
    u64 contentId() override { return doid; }
    void position(Triple* out) override { *out = bodyPosition; }
    void orientation(FastOri* out) override { *out = bodyOrientation; }
    ScriptValue configScriptValue(const char* key, const ScriptValue& fallback) override
    {
        if (!config.isTable())
            return fallback;
        const ScriptValue v = config[key];
        // Only nil gives way to the fallback; a stored false or 0 is returned as it is.
        return v.isNil() ? fallback : v;
    }
    double configDouble(const char* key, double fallback) override
    {
        const ScriptValue v = configScriptValue(key, ScriptValue());
        // A value that is not a number yields the caller's fallback instead of being converted.
        return v.isNumber() ? double(v) : fallback;
    }
    s64 configInteger(const char* key, s64 fallback) override
    {
        const ScriptValue v = configScriptValue(key, ScriptValue());
        // The value passes through double, so a fraction is dropped toward zero (2.9 gives 2, -2.9
        // gives -2) and integers beyond 2^53 can lose their low bits.
        return v.isNumber() ? s64(double(v)) : fallback;
    }
    int attachmentStatus() override { return status; }
    s32 getRootStepValue() override { return 0; }
    void upAtPosition(const Triple&, Triple* out) override { *out = up; }
    PixRenSceneContext* currentRenderer() override { return nullptr; }
    PixEnvironment* environment() override { return env; }
    s64 currentStep() override { return step; }
    u32 ballByName(const char16_t* name) override
    {
        const auto it = balls.find(name);
        return it == balls.end() ? AnimobNoBall : it->second;
    }
    bool ballPositionVelocity(u32 ball, Triple* position, Triple* velocity) override
    {
        // Logged before the lookup, so askedBalls also holds balls that turn out to be unknown.
        askedBalls.push_back(ball);
        const auto it = ballVelocities.find(ball);
        // Only ballVelocities decides here: a ball listed in balls alone gets its number from
        // ballByName but false from this method, with both outputs untouched.
        if (it == ballVelocities.end())
            return false;
        // Every known ball reports the body's own position; only the velocity differs from ball to
        // ball. Either pointer may be null.
        if (position != nullptr)
            *position = bodyPosition;
        if (velocity != nullptr)
            *velocity = it->second;
        return true;
    }
    double ballRadius(u32) override { return 0.5; }
    void playTrigger(const StringId& name) override { triggers.emplace_back(name.isNull() ? u"" : name.chars()); }
    void setAnimationVector(const StringId& name, double x, double y, double z) override
    {
        vectors[name.isNull() ? u"" : name.chars()] = Triple(x, y, z);
    }
    bool isTriggerActive(const StringId& name) override
    {
        // The null test has to come before the comparison, since comparing a u16string with a null
        // pointer is undefined. A null id is therefore never active, even when the list holds an
        // empty string.
        for (const std::u16string& a : activeTriggers)
            if (!name.isNull() && a == name.chars())
                return true;
        return false;
    }
    void stopTrigger(const StringId& name, int flag) override
    {
        stoppedTriggers.emplace_back(name.isNull() ? u"" : name.chars(), flag);
    }
    int jointCount() override { return int(joints.size()); }
    int jointIndex(const char16_t* name) override
    {
        // A joint's index is its place in the vector, and the first of two equal names wins. The
        // -1 for an unknown name is refused by jointRestOffset.
        for (size_t i = 0; i < joints.size(); ++i)
            if (joints[i].first == name)
                return int(i);
        return -1;
    }
    bool jointRestOffset(int joint, Triple* out) override
    {
        if (joint < 0 || size_t(joint) >= joints.size())
            return false;
        *out = joints[size_t(joint)].second;
        return true;
    }
    const void* productConfig(u32* length) override
    {
        *length = static_cast<u32>(keptBlock.size());
        // The pointer leads into keptBlock itself, so a later keep can invalidate it. Before the
        // first keep the answer is null with length 0.
        return keptBlock.empty() ? nullptr : keptBlock.data();
    }
    PixDoidDiraMap* objectDirectory() override { return directory; }
    // Keeps a copy of a parameter block, as the root does.
    template <class Block>
    void keep(const Block& block)
    {
        // Copies the raw bytes, padding included, so Block should be trivially copyable; a pointer
        // inside it is copied as a pointer, not what it points to.
        const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
        keptBlock.assign(bytes, bytes + sizeof block);
    }

    u64 doid = 0x1234;
    PixEnvironment* env = nullptr;
    ScriptValue config;
    Triple bodyPosition{0, 0, 0};
    FastOri bodyOrientation = FastOri::identity();
    Triple up{0, 1, 0};
    int status = AnimobAttachmentFree;
    s64 step = 1;
    std::map<std::u16string, u32> balls;
    std::map<u32, Triple> ballVelocities;
    std::vector<std::pair<std::u16string, Triple>> joints;
    std::vector<u32> askedBalls;
    std::vector<std::u16string> triggers;
    std::map<std::u16string, Triple> vectors;
    std::vector<std::u16string> activeTriggers;
    std::vector<std::pair<std::u16string, int>> stoppedTriggers;
    std::vector<unsigned char> keptBlock;
    PixDoidDiraMap* directory = nullptr;
};
