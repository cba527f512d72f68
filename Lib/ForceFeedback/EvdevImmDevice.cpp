/*
 * Turns spring, damper, constant, ramp and sine requests into evdev effect records, then uploads
 * and plays them through one descriptor. A caller gets a numeric handle from newEffect; an
 * initialise or change call fills that slot's record with the conversions at the top and uploads
 * it, and only after that can start and stop act on it. The descriptor comes from initialize, so
 * an upload attempted before that succeeds returns 0. System access goes through a PixEvdevCalls,
 * which a caller may replace with its own.
 */
#include "ForceFeedback/EvdevImmDevice.h"

#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "ZamtaCore/Heap.h"

#include <vector>

static LogFacilityHandle sLog(u"ForceFeedback");

s16 ImmLevelToEvdev(s32 level)
{
    // Limiting comes before scaling, so the result stays symmetric and -0x8000 never appears. For
    // example 5000 gives 5000 * 32767 / 10000 = 16383, and -20000 gives -32767.
    const s64 l = level < -10000 ? -10000 : level > 10000 ? 10000 : level;
    return static_cast<s16>(l * 0x7FFF / 10000);
}

u16 ImmSaturationToEvdev(s32 level)
{
    // Widened before the sign change, because negating the lowest s32 would overflow. For example
    // -5000 gives 32767 and 10000 gives 65535.
    s64 l = level < 0 ? -static_cast<s64>(level) : level;
    if (l > 10000)
        l = 10000;
    return static_cast<u16>(l * 0xFFFF / 10000);
}

u16 ImmAngleToEvdev(s64 hundredths)
{
    // The remainder of a negative number is negative in C++, so a turn is added and the remainder
    // taken again. For example -9000 becomes 27000, which is 27000 * 65536 / 36000 = 49152, three
    // quarters of a turn. The largest input left, 35999, gives 65534, so the cast never wraps; its
    // product needs more than 31 bits, hence s64.
    const s64 a = ((hundredths % 36000) + 36000) % 36000;
    return static_cast<u16>(a * 0x10000 / 36000);
}

u16 ImmTimeToEvdev(s64 milliseconds)
{
    // The sentinel is tested before the upper limit, otherwise a large positive one would be cut
    // to 0xFFFF and play for about 65 seconds instead of until stopped.
    if (milliseconds == ImmInfinite || milliseconds < 0)
        return 0;
    return static_cast<u16>(milliseconds > 0xFFFF ? 0xFFFF : milliseconds);
}

namespace {

class OsCalls final : public PixEvdevCalls
{
public:
    int open() override { return OsEvdevOpenForceFeedback(); }
    bool upload(int fd, OsFfEffect* effect) override { return OsEvdevUpload(fd, effect); }
    bool play(int fd, s16 id, s32 count) override { return OsEvdevPlay(fd, id, count); }
    bool remove(int fd, s16 id) override { return OsEvdevRemove(fd, id); }
    void close(int fd) override { OsEvdevClose(fd); }
};

// The direction of a pair (x, y): 0 for (0, -1), a quarter turn for (1, 0).
s64 pairAngle(s32 x, s32 y)
{
    // A pair without direction needs its own answer: y is negated below, and a standard atan2 of 0
    // and negative zero is half a turn, not 0.
    if (x == 0 && y == 0)
        return 0;
    // Swapping the arguments and negating y measures clockwise from up when y points down. (-1, 0)
    // comes out near -9000, and ImmAngleToEvdev wraps that to 27000.
    const double degrees = MathAtan2(static_cast<double>(x), static_cast<double>(-y)) * 180.0 / 3.14159265358979323846;
    return static_cast<s64>(degrees * 100.0);
}

s16 clamp16(s64 v)
{
    return static_cast<s16>(v < -0x7FFF ? -0x7FFF : v > 0x7FFF ? 0x7FFF : v);
}

class EvdevImmDevice final : public PiImmDevice
{
public:
    // A caller's object is borrowed: it is never deleted here and must outlive the device. The
    // default points at a member of this very object, so the device must not be copied or moved.
    explicit EvdevImmDevice(PixEvdevCalls* calls) : calls_(calls ? calls : &osCalls_) {}

    int initialize(void*, void*, u32, u32) override
    {
        // Opens only while no descriptor is held. A failed open can therefore be repeated by
        // calling again, and a call after success returns 1 without opening twice.
        if (fd_ < 0)
            fd_ = calls_->open();
        return fd_ >= 0 ? 1 : 0;
    }
    void switchToAbsoluteMode(bool) override {}

    u32 newEffect(ImmEffectKind kind) override
    {
        Slot slot{};
        slot.kind = kind;
        slot.live = true;
        // An id of -1 asks evdev for a new effect on the first upload; a valid id there means an
        // update of that effect.
        slot.effect.id = -1;
        slots_.push_back(slot);
        // The handle is the index plus one, so the first effect is 1 and 0 can stand for none.
        // Slots are never erased or reused, which keeps older handles pointing at their own slot.
        return static_cast<u32>(slots_.size());
    }

    void deleteEffect(u32 e) override
    {
        Slot* s = slot(e);
        if (!s)
            return;
        removeUploaded(*s);
        s->live = false;
    }

    // Only the x part of the point reaches the effect, as its centre. The kind and the pair are
    // ignored, and this form uses direction 0 while the polar form passes its angle.
    int springInitialize(u32 e, s32 l1, s32 l2, s32 v3, s32, ImmPoint p, s32, s32, s32, s32) override
    {
        return condition(e, OsFfType::Spring, l1, l2, v3, p.x, 0);
    }
    int springInitializePolar(u32 e, s32 l1, s32 l2, s32 v3, ImmPoint p, s32 polar, s32, s32) override
    {
        return condition(e, OsFfType::Spring, l1, l2, v3, p.x, polar);
    }
    int springChangeParameters(u32 e, ImmPoint p, s32 l1, s32 l2, s32 v3, s32, s32) override
    {
        return condition(e, OsFfType::Spring, l1, l2, v3, p.x, 0);
    }
    int springChangeParametersPolar(u32 e, ImmPoint p, s32 l1, s32 l2, s32 v3, s32 polar) override
    {
        return condition(e, OsFfType::Spring, l1, l2, v3, p.x, polar);
    }
    int rampInitializePolar(u32 e, s32 polar, s32 time, s32 l1, s32 l2, const void*, s32) override
    {
        return ramp(e, polar, time, l1, l2);
    }
    int rampChangeParametersPolar(u32 e, s32 polar, s32 time, s32 l1, s32 l2, const void*) override
    {
        return ramp(e, polar, time, l1, l2);
    }
    int periodicInitialize(u32 e, s32 l1, u32 v2, u32 v3, s32 px, s32 py, s32 l2, s32 v4, const void*, s32) override
    {
        Slot* s = slot(e);
        if (!s)
            return 0;
        // Direction, offset and phase are kept in the slot because periodicChangeParameters does
        // not read them from its arguments; a change uploads these stored values again.
        s->pairAngle = pairAngle(px, py);
        s->offset = l2;
        s->phase = v4;
        return periodic(*s, l1, v2, v3);
    }
    int periodicChangeParameters(u32 e, s32 l1, u32 v2, u32 v3, u32, u32, u32, u32, const void*) override
    {
        Slot* s = slot(e);
        return s ? periodic(*s, l1, v2, v3) : 0;
    }
    int constantInitialize(u32 e, s32 px, s32 py, s32 time, s32 l1, const void*, s32) override
    {
        return constant(e, pairAngle(px, py), time, l1);
    }
    int constantInitializePolar(u32 e, s32 polar, s32 time, s32 l1, const void*, s32) override
    {
        return constant(e, polar, time, l1);
    }
    int constantChangeParameters(u32 e, s32 px, s32 py, s32 time, s32 l1, const void*) override
    {
        return constant(e, pairAngle(px, py), time, l1);
    }
    int constantChangeParametersPolar(u32 e, s32 polar, s32 time, s32 l1, const void*) override
    {
        return constant(e, polar, time, l1);
    }
    // The damper's first level is its centre, the second its strength, the third its dead band.
    int damperInitialize(u32 e, s32 l2, s32 l1, s32 l3, s32, s32, s32, s32) override { return damper(e, l2, l1, l3); }
    int damperChangeParameters(u32 e, s32 l2, s32 l1, s32 l3, s32, s32) override { return damper(e, l2, l1, l3); }

    int start(u32 e, u32 iterations, u32, u32) override
    {
        Slot* s = slot(e);
        if (!s || !s->uploaded)
            return 0;
        // The default, 0 and counts beyond the s32 range become a single play. A count of 0 must
        // not get through, because evdev takes it as stop, which is what stop() sends.
        const s32 count = iterations == ImmDefault || iterations == 0 || iterations > 0x7FFFFFFF
                              ? 1
                              : static_cast<s32>(iterations);
        return calls_->play(fd_, s->effect.id, count) ? 1 : 0;
    }
    int stop(u32 e) override
    {
        Slot* s = slot(e);
        if (!s || !s->uploaded)
            return 0;
        return calls_->play(fd_, s->effect.id, 0) ? 1 : 0;
    }
    int getStatus(u32, u32*) override { return 0; }

    void deleteMe() override
    {
        // Effects are removed while the descriptor is still open, since the remove call needs it.
        // Deleted slots were already removed by deleteEffect.
        for (Slot& s : slots_)
            if (s.live)
                removeUploaded(s);
        if (fd_ >= 0)
            calls_->close(fd_);
        delete this;
    }

private:
    struct Slot
    {
        ImmEffectKind kind;
        bool live;
        bool uploaded;
        OsFfEffect effect;
        s64 pairAngle;
        s32 offset;
        s32 phase;
    };

    // Gives null for 0, for a handle past the end and for a deleted effect, so the callers need
    // one test. The pointer holds only until the next newEffect, whose push_back may move the
    // slots.
    Slot* slot(u32 e)
    {
        if (e == 0 || e > slots_.size() || !slots_[e - 1].live)
            return nullptr;
        return &slots_[e - 1];
    }

    void removeUploaded(Slot& s)
    {
        if (!s.uploaded)
            return;
        calls_->remove(fd_, s.effect.id);
        s.uploaded = false;
        // Back to -1, so that a later upload would create a new effect instead of updating an id
        // that is gone.
        s.effect.id = -1;
    }

    // Uploads the slot's effect (a first upload, or an update of the uploaded one).
    int upload(Slot& s)
    {
        if (fd_ < 0)
            return 0;
        // The record is passed by pointer so that the id given by the system can come back in it;
        // start, stop and remove use that id. After a refusal the uploaded flag keeps its earlier
        // value.
        if (!calls_->upload(fd_, &s.effect)) {
            ZLOG(sLog, 3, u"ForceFeedback: the device refused an effect of kind %d\n", static_cast<int>(s.kind));
            return 0;
        }
        s.uploaded = true;
        return 1;
    }

    int condition(u32 e, OsFfType type, s32 coefficient, s32 saturation, s32 deadband, s32 center, s32 polar)
    {
        Slot* s = slot(e);
        if (!s)
            return 0;
        s->effect.type = type;
        s->effect.coefficient = ImmLevelToEvdev(coefficient);
        s->effect.saturation = ImmSaturationToEvdev(saturation);
        // The dead band is taken in device units and only limited here, unlike the damper's, which
        // is scaled from x10000.
        s->effect.deadband = static_cast<u16>(deadband < 0 ? 0 : deadband > 0xFFFF ? 0xFFFF : deadband);
        s->effect.center = clamp16(center);
        s->effect.direction = ImmAngleToEvdev(polar);
        // A replay length of 0 means no time limit: a spring acts until it is stopped.
        s->effect.length = 0;
        return upload(*s);
    }

    int damper(u32 e, s32 center, s32 strength, s32 deadband)
    {
        Slot* s = slot(e);
        if (!s)
            return 0;
        s->effect.type = OsFfType::Damper;
        s->effect.coefficient = ImmLevelToEvdev(strength);
        // The damper has no saturation argument, so the full range is used. Its dead band is
        // scaled by magnitude: 5000 gives 32767.
        s->effect.saturation = 0xFFFF;
        s->effect.deadband = ImmSaturationToEvdev(deadband);
        s->effect.center = ImmLevelToEvdev(center);
        s->effect.length = 0;
        return upload(*s);
    }

    int constant(u32 e, s64 angle, s32 time, s32 level)
    {
        Slot* s = slot(e);
        if (!s)
            return 0;
        s->effect.type = OsFfType::Constant;
        s->effect.direction = ImmAngleToEvdev(angle);
        s->effect.length = ImmTimeToEvdev(time);
        s->effect.level = ImmLevelToEvdev(level);
        return upload(*s);
    }

    int ramp(u32 e, s32 polar, s32 time, s32 from, s32 to)
    {
        Slot* s = slot(e);
        if (!s)
            return 0;
        s->effect.type = OsFfType::Ramp;
        s->effect.direction = ImmAngleToEvdev(polar);
        s->effect.length = ImmTimeToEvdev(time);
        s->effect.level = ImmLevelToEvdev(from);
        // The force moves from level to endLevel over the length. From 0 to 10000, for example, is
        // uploaded as 0 to 32767.
        s->effect.endLevel = ImmLevelToEvdev(to);
        return upload(*s);
    }

    // value2: the period, value3: how long it plays (ImmInfinite: until stopped), both in ms.
    int periodic(Slot& s, s32 magnitude, u32 period, u32 length)
    {
        s.effect.type = OsFfType::Sine;
        s.effect.direction = ImmAngleToEvdev(s.pairAngle);
        s.effect.level = ImmLevelToEvdev(magnitude);
        // A sine has no end level, so the record's endLevel field carries its offset instead.
        s.effect.endLevel = ImmLevelToEvdev(s.offset);
        s.effect.period = static_cast<u16>(period > 0xFFFF ? 0xFFFF : period);
        s.effect.phase = ImmAngleToEvdev(s.phase);
        // Widening from u32 keeps long lengths positive, so they are cut to 0xFFFF; read as s32
        // they could turn negative and mean endless.
        s.effect.length = ImmTimeToEvdev(length == ImmInfinite ? static_cast<s64>(ImmInfinite) : static_cast<s64>(length));
        return upload(s);
    }

    OsCalls osCalls_;
    PixEvdevCalls* calls_;
    int fd_ = -1;
    std::vector<Slot> slots_;
};

}  // namespace

// Nothing is opened here; that waits for initialize. The caller ends the device with deleteMe,
// which also frees it.
PiImmDevice* NewEvdevImmDevice(PixEvdevCalls* calls)
{
    return ZAMTA_NEW(EvdevImmDevice)(calls);
}
