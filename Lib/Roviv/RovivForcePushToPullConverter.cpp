/*
 * Stores forces by step as they are pushed and hands them out when the physics asks for a step.
 * One object implements the subthob, the sink, the source and the converter itself, so the
 * accessors return different faces of the same instance. The store needs the environment for its
 * clock and the state manager as its sink; both are passed straight through.
 */
#include "Roviv/RovivForcePushToPullConverter.h"

#include "Roviv/RovivPushToPullTemplateHelper.h"
#include "ZamtaCore/RunMode.h"

namespace {

// Plain doubles, so that an entry can be stored and copied as raw bytes.
struct Force
{
    double x, y, z;
};

class RovivForcePushToPullConverter final : public PixSubthob,
                                            public PixRovivForcePushToPullConverter,
                                            public PixRovivForceSink,
                                            public PixRovivForceSource
{
public:
    // Subthob face.
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    // Ends the life of the whole object, so pointers obtained from forceSink, forceSource and
    // subthob become invalid together.
    void releaseSubthob() override { delete this; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    void setUser(PixSubthobUser*) override {}
    void setEnvironment(PixEnvironment* environment) override { forces_.helper().setEnvironment(environment); }
    void setDoid(u64 doid) override { doid_ = doid; }
    void setDiraType(u32) override {}
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }

    // Primary face.
    PixSubthob* subthob() override { return this; }
    PixRovivForceSink* forceSink() override { return this; }
    PixRovivForceSource* forceSource() override { return this; }
    void setStateMan(PixRovivStateMan* stateMan) override { forces_.helper().setSink(stateMan); }

    void pushForce(s64 step, u32, u32, const Triple& force) override
    {
        forces_.addData(step, Force{force.x(), force.y(), force.z()});
    }
    void forceAtStep(Triple* out, s64 step) override
    {
        // No stored entry reads as zero force, so the caller cannot tell it from a pushed force of
        // (0, 0, 0).
        const Force* f = forces_.dataAtStep(step);
        *out = f ? Triple(f->x, f->y, f->z) : Triple(0, 0, 0);
    }

private:
    // Only remembered for runMode(); pushing and pulling forces do not depend on it.
    int runMode_ = RunModeFrozen;
    u64 doid_ = 0;
    RovivPushToPullTemplate<Force> forces_;
};

}  // namespace

PixRovivForcePushToPullConverter* NewRovivForcePushToPullConverter()
{
    return new RovivForcePushToPullConverter();
}
