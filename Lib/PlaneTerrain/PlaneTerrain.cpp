/*
 * Puts the flat ground into the world as one object that is both a presence and a host object. The
 * caller sets the environment, then the run mode; Operating enters the presence in the directory
 * and publishes the embedded ground as compass. Physics reaches the ground's collision and target
 * testers by asking the presence for an interface by name, and contacts made by the ground point
 * back to this presence. Step numbers come from the ground, which reads the environment's clock
 * when it has one.
 */
#include "PlaneTerrain/PlaneTerrain.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "PlaneTerrain/PlaneTerrainRenderer.h"
#include "TimeApi/WobClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"

#include <new>

namespace {

// The same number as the ground's collTesterId(); keep the two equal.
constexpr u64 PlaneTerrainDoid = 8;

class PlaneTerrain final : public PoxPlaneTerrain, public PiWobPresence, public PixHostObject
{
public:
    PlaneTerrain() { ground_.setPresence(this); }

    // --- Terrain object ---
    void setRunMode(int mode) override
    {
        if (mode == mode_)
            return;
        // The environment must be set by now. Without it neither presence nor compass is
        // published, and a repeated Operating call returns above without trying again.
        if (mode == RunModeOperating) {
            addPresence();
            if (env_ != nullptr)
                env_->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(&ground_), true);
            mode_ = RunModeOperating;
            return;
        }
        if (mode == RunModeReboot) {
            if (mode_ == RunModeOperating)
                removePresence();
            env_ = nullptr;
            // Without a clock the ground falls back to the step given to setCurrentStep().
            ground_.setWobClock(nullptr);
        } else {
            removePresence();
        }
        // Reboot and unknown modes are also stored as Frozen, so runMode() reports either
        // Operating or Frozen.
        mode_ = RunModeFrozen;
    }
    int runMode() override { return mode_; }
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        delete this;
    }
    PixHostObject* hostObject() override { return this; }
    void setEnvironment(PixEnvironment* env) override
    {
        // The clock is fetched here, but the directory only on entering Operating.
        env_ = env;
        ground_.setWobClock(env != nullptr ? GetWobClock(env) : nullptr);
    }
    PixTerrainRenderer* newRenderer() override { return NewPlaneTerrainRenderer(); }
    PiWobPresence* presence() override { return this; }
    PlaneTerrainGround* ground() override { return &ground_; }

    // --- Presence ---
    void* presenceQueryInterface(const StringId& name, s32 index) override { return face(name, index); }
    u64 presenceDoid() override { return PlaneTerrainDoid; }
    u8 presenceKind() override { return 0; }
    u64 presenceCurrentStep() override { return static_cast<u64>(ground_.wobStep()); }
    u64 presenceStep() override { return presenceCurrentStep(); }
    // Step-independent: a sphere about the origin whose top, at y = 6,000,000, just touches the
    // ground plane.
    int presencePositionAt(u64, Triple* position, double* radius) override
    {
        *position = Triple(0, 0, 0);
        *radius = PlaneTerrainRadius;
        return 0;
    }
    // Returns 1 and leaves the output unwritten, unlike presencePositionAt(), which fills its
    // outputs and returns 0.
    int presenceOrientationAt(u64, FastOri*) override { return 1; }
    Triple presencePosition() override { return Triple(0, 0, 0); }

    // --- Object face for the host ---
    const WChar* hostObjectName() override { return u"PlaneTerrain"; }
    int hostObjectKind() override { return static_cast<int>(PlaneTerrainDoid); }
    void* hostObjectInterface(const StringId& name, int version) override { return face(name, version); }

private:
    // Each result is cast to the exact base asked for, because the caller gets an untyped pointer
    // and the bases lie at different addresses. Versions above 0 and unknown names give null.
    void* face(const StringId& name, int version)
    {
        if (version > 0)
            return nullptr;
        if (name == InterfaceStringIdFromTypeInfo(typeid(PiWobPresence)))
            return static_cast<PiWobPresence*>(this);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixRovivCollTester)))
            return static_cast<PixRovivCollTester*>(&ground_);
        if (name == InterfaceStringIdFromTypeInfo(typeid(PixRovivTargetTester)))
            return static_cast<PixRovivTargetTester*>(&ground_);
        return nullptr;
    }

    void addPresence()
    {
        directory_ = env_ != nullptr ? GetWobPresenceDirectory(env_) : nullptr;
        if (directory_ == nullptr)
            return;
        presenceId_ = directory_->addPresence(this);
        if (presenceId_ != nullptr)
            directory_->updatePresence(presenceId_, Triple(0, 0, 0), PlaneTerrainDirectoryRadius);
    }

    // Uses the directory remembered by addPresence(), not the current environment's. Both pointers
    // are cleared, so a second call does nothing.
    void removePresence()
    {
        if (directory_ != nullptr && presenceId_ != nullptr)
            directory_->removePresence(presenceId_);
        directory_ = nullptr;
        presenceId_ = nullptr;
    }

    int mode_ = RunModeFrozen;
    PixEnvironment* env_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    WobPresenceNode* presenceId_ = nullptr;
    // Held by value, so pointers to its faces are valid only while the terrain lives.
    PlaneTerrainGround ground_;
};

} // namespace

PoxPlaneTerrain* NewPlaneTerrain()
{
    return new (std::nothrow) PlaneTerrain();
}
