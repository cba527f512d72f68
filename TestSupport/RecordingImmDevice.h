// A force-feedback device for tests: records every call as text in the effect layer's terms, for
// example "CImmDamper::Initialize(device, 0, 10000, 0, 3, 1, 1, 0)"; the initialisation result
// and the status query's result and status are settable.
#pragma once

#include "ForceFeedback/PiImmDevice.h"

#include <string>
#include <vector>

// Turns each device call into a line of text and returns a preset result, so a test can compare
// whole call sequences as strings. Effects are known by one-based ids: newEffect stores the kind,
// and later calls use the id to find the class name that starts their text. The effect methods
// pass through call, which adds that name, and then through note, which appends to the log.
class RecordingImmDevice final : public PiImmDevice
{
public:
    int initialize(void*, void* window, u32 mode, u32 flags) override
    {
        // The window appears as a word and not as an address, so the text is the same on every
        // run.
        return note("CImmMouse::Initialize(instance, " + std::string(window ? "window" : "null") + ", " + n(mode) +
                    ", " + n(flags) + ")",
                    initializeResult);
    }
    void switchToAbsoluteMode(bool absolute) override
    {
        note(std::string("CImmMouse::SwitchToAbsoluteMode(") + (absolute ? "true" : "false") + ")", 0);
    }
    u32 newEffect(ImmEffectKind kind) override
    {
        // Stored first, because the new size is the id and the name lookup below needs the entry.
        // A damper made first is logged as "CImmDamper::CImmDamper()" and gets id 1, which leaves
        // 0 free of any effect.
        kinds.push_back(kind);
        note(cls(static_cast<u32>(kinds.size())) + "::" + cls(static_cast<u32>(kinds.size())) + "()", 0);
        return static_cast<u32>(kinds.size());
    }
    // The kind stays in the list, so the ids of other effects don't shift and a call on a deleted
    // effect is still logged under its class.
    void deleteEffect(u32 e) override { note(cls(e) + "::~" + cls(e) + "()", 0); }

    int springInitialize(u32 e, s32 l1, s32 l2, s32 v3, s32 kind, ImmPoint p, s32 px, s32 py, s32 a, s32 b) override
    {
        return call(e, "Initialize(device, " + list({l1, l2, v3, kind, p.x, p.y, px, py, a, b}) + ")");
    }
    int springInitializePolar(u32 e, s32 l1, s32 l2, s32 v3, ImmPoint p, s32 polar, s32 a, s32 b) override
    {
        return call(e, "InitializePolar(device, " + list({l1, l2, v3, p.x, p.y, polar, a, b}) + ")");
    }
    int springChangeParameters(u32 e, ImmPoint p, s32 l1, s32 l2, s32 v3, s32 px, s32 py) override
    {
        // Arguments are written in the order of the signature, here with the point first, whereas
        // springInitialize has it after the kind.
        return call(e, "ChangeParameters(" + list({p.x, p.y, l1, l2, v3, px, py}) + ")");
    }
    int springChangeParametersPolar(u32 e, ImmPoint p, s32 l1, s32 l2, s32 v3, s32 polar) override
    {
        return call(e, "ChangeParametersPolar(" + list({p.x, p.y, l1, l2, v3, polar}) + ")");
    }
    int rampInitializePolar(u32 e, s32 polar, s32 time, s32 l1, s32 l2, const void* env, s32 a) override
    {
        return call(e, "InitializePolar(device, " + list({polar, time, l1, l2}) + ", " + envelope(env) + ", " + n(a) + ")");
    }
    int rampChangeParametersPolar(u32 e, s32 polar, s32 time, s32 l1, s32 l2, const void* env) override
    {
        return call(e, "ChangeParametersPolar(" + list({polar, time, l1, l2}) + ", " + envelope(env) + ")");
    }
    int periodicInitialize(u32 e, s32 l1, u32 v2, u32 v3, s32 px, s32 py, s32 l2, s32 v4, const void* env,
                           s32 a) override
    {
        // The unsigned values go through n, which widens to 64 bits, because list takes signed
        // 32-bit ones. 4294967295 is thus printed as such and not as -1.
        return call(e, "Initialize(device, " + n(l1) + ", " + n(v2) + ", " + n(v3) + ", " + list({px, py, l2, v4}) +
                           ", " + envelope(env) + ", " + n(a) + ")");
    }
    int periodicChangeParameters(u32 e, s32 l1, u32 v2, u32 v3, u32 a, u32 b, u32 c, u32 d, const void* env) override
    {
        return call(e, "ChangeParameters(" + n(l1) + ", " + n(v2) + ", " + n(v3) + ", " + n(a) + ", " + n(b) + ", " +
                           n(c) + ", " + n(d) + ", " + envelope(env) + ")");
    }
    int constantInitialize(u32 e, s32 px, s32 py, s32 time, s32 l1, const void* env, s32 a) override
    {
        return call(e, "Initialize(device, " + list({px, py, time, l1}) + ", " + envelope(env) + ", " + n(a) + ")");
    }
    int constantInitializePolar(u32 e, s32 polar, s32 time, s32 l1, const void* env, s32 a) override
    {
        return call(e, "InitializePolar(device, " + list({polar, time, l1}) + ", " + envelope(env) + ", " + n(a) + ")");
    }
    int constantChangeParameters(u32 e, s32 px, s32 py, s32 time, s32 l1, const void* env) override
    {
        return call(e, "ChangeParameters(" + list({px, py, time, l1}) + ", " + envelope(env) + ")");
    }
    int constantChangeParametersPolar(u32 e, s32 polar, s32 time, s32 l1, const void* env) override
    {
        return call(e, "ChangeParametersPolar(" + list({polar, time, l1}) + ", " + envelope(env) + ")");
    }
    int damperInitialize(u32 e, s32 l2, s32 l1, s32 l3, s32 kind, s32 px, s32 py, s32 a) override
    {
        return call(e, "Initialize(device, " + list({l2, l1, l3, kind, px, py, a}) + ")");
    }
    int damperChangeParameters(u32 e, s32 l2, s32 l1, s32 l3, s32 px, s32 py) override
    {
        return call(e, "ChangeParameters(" + list({l2, l1, l3, px, py}) + ")");
    }
    int start(u32 e, u32 iterations, u32 flags, u32 c) override
    {
        return call(e, "Start(" + n(iterations) + ", " + n(flags) + ", " + n(c) + ")");
    }
    int stop(u32 e) override { return call(e, "Stop()"); }
    // The status is written whatever result is returned, so a test can pair a failing result with
    // any status. The pointer must not be null.
    int getStatus(u32 e, u32* status) override
    {
        *status = statusValue;
        return call(e, "GetStatus()", statusResult);
    }
    // Counts the request without freeing anything; the test still owns the object and can read its
    // log afterwards.
    void deleteMe() override { ++deleted; }

    // The calls since the last take.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        // Swapping empties the log, so a second take straight after returns nothing. The kinds are
        // kept and ids carry on.
        out.swap(calls);
        return out;
    }

    int initializeResult = 1;
    int statusResult = 1;
    u32 statusValue = 0;
    int deleted = 0;
    std::vector<std::string> calls;
    std::vector<ImmEffectKind> kinds;

private:
    static std::string n(s64 v) { return std::to_string(v); }
    static std::string list(std::initializer_list<s32> values)
    {
        std::string out;
        // The separator goes in front of every value but the first: 1, 2, 3 gives "1, 2, 3", and
        // an empty list an empty string.
        for (s32 v : values)
            out += (out.empty() ? "" : ", ") + std::to_string(v);
        return out;
    }
    static std::string envelope(const void* e)
    {
        // Compares the pointer alone and never reads the envelope, so any address will do for
        // "other".
        return e == nullptr ? "none" : e == ImmEnvelopeSentinel() ? "sentinel" : "other";
    }
    std::string cls(u32 e) const
    {
        // Indexed by the numeric value of the kind, so the names must stay in the order of
        // ImmEffectKind. An id of 0 or beyond the last effect gives "?".
        static const char* const names[] = {"CImmSpring", "CImmRamp", "CImmPeriodic", "CImmConstant", "CImmDamper"};
        return e >= 1 && e <= kinds.size() ? names[kinds[e - 1]] : "?";
    }
    // Results default to 1; getStatus passes its own settable one.
    int call(u32 e, const std::string& what, int result = 1) { return note(cls(e) + "::" + what, result); }
    int note(const std::string& text, int result)
    {
        calls.push_back(text);
        return result;
    }
};
