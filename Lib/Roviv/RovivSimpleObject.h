// A ready-made physics helper for small items that are thrown, dropped or pushed: one ball inside
// its own physics root, with the settings of a light, slightly bouncy item.
#pragma once

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobPresence.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSpring.h"

// The owner of a simple object, found through the helper's user.
class PixRovivSimpleObjectUser
{
public:
    // The owner's faces, asked through the simple object.
    virtual void* simpleObjectQueryInterface(const StringId& name, s32 index) = 0;
    virtual u64 simpleObjectDoid() = 0;
    virtual const char* simpleObjectName() = 0;
    // What positions the object; it becomes the root's position source.
    virtual PixRovivPositionSource* simpleObjectUserPart() = 0;

protected:
    ~PixRovivSimpleObjectUser() = default;
};

class PoxRovivSimpleObject final : public PixSubthob
{
public:
    PixSubthob* subthob() { return this; }
    // What places the object in the presence directory (given to the root): the object's doid,
    // the ball's position at the presentation step, and the object's faces.
    PiWobPresence* presence() { return &presence_; }
    PoxRovivRoot* root() { return root_; }
    PoxRovivBall* ball() { return ball_; }
    PixRovivPosVelSource* posVelSource() { return ball_->helper()->posVelSource(); }
    void setMass(double m) { ball_->helper()->setMass(m); }
    // The ball's radius, also the root's gather margin.
    void setRadius(double r);
    void setBounceFactor(double v) { ball_->helper()->setBounceFactor(v); }
    void setStaticFrictionGain(double v) { ball_->helper()->setStaticFrictionGain(v); }
    void setKineticFrictionGain(double v) { ball_->helper()->setKineticFrictionGain(v); }
    void setDenseMediumDragGain(double v) { ball_->helper()->setDenseMediumDragGain(v); }
    void setThinMediumDragGain(double v) { ball_->helper()->setThinMediumDragGain(v); }
    void setDensity(double v) { ball_->helper()->setDensity(v); }
    void setDenseMediumFactor(double v) { ball_->helper()->setDenseMediumFactor(v); }
    void setCollisionClass(u32 c) { root_->setCollisionClass(c); }
    void setPresenceDirectory(PixWobPresenceDirectory* d) { root_->setPresenceDirectory(d); }
    void setPosVel(s64 step, const Triple& position, const Triple& velocity)
    {
        ball_->helper()->setPosVel(step, position, velocity, -1);
    }
    void setInactive(s64 step) { ball_->helper()->setInactive(step, 0, -1); }
    // The owner (or none): its part becomes the root's position source.
    void setSimpleObjectUser(PixRovivSimpleObjectUser* user);
    PixRovivSimpleObjectUser* simpleObjectUser() const { return user_; }
    // Joins this object's ball (end 1) and another's (end 2) and sets the spring operating.
    void attachSpring(PoxRovivBallHelper* other, PoxRovivSpring* spring);

    // PixSubthob
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    void releaseSubthob() override;
    // Asked of the owner, inside its domain; null without an owner or when it faults.
    void* queryInterface(const StringId& name, s32 index) override;
    // Asks the user for its simple-object owner face and takes it when offered.
    void setUser(PixSubthobUser* user) override;
    void setEnvironment(PixEnvironment* environment) override;
    void setDoid(u64 doid) override
    {
        doid_ = doid;
        root_->setDoid(doid);
    }
    void setDiraType(u32 type) override { root_->setDiraType(type); }
    bool readyToGoOperating() override { return root_->readyToGoOperating(); }
    int step() override { return root_->step(); }

private:
    friend PoxRovivSimpleObject* NewRovivSimpleObject();
    PoxRovivSimpleObject();
    ~PoxRovivSimpleObject() = default;

    int runMode_ = RunModeReboot;
    PoxRovivRoot* root_ = nullptr;
    PoxRovivBall* ball_ = nullptr;
    PixRovivSimpleObjectUser* user_ = nullptr;
    u64 doid_ = 0;

    class Presence final : public PiWobPresence
    {
    public:
        explicit Presence(PoxRovivSimpleObject* object) : object_(object) {}
        Triple presencePosition() override;
        u64 presenceDoid() override { return object_->doid_; }
        u64 presenceCurrentStep() override;
        u64 presenceStep() override;
        // The ball's logged position at the step; its orientation is always the identity.
        int presencePositionAt(u64 step, Triple* position, double* radius) override;
        int presenceOrientationAt(u64, FastOri* orientation) override
        {
            *orientation = FastOri::identity();
            return 0;
        }
        void* presenceQueryInterface(const StringId& name, s32 index) override
        {
            return object_->queryInterface(name, index);
        }

    private:
        PoxRovivSimpleObject* object_;
    } presence_{this};
};

PoxRovivSimpleObject* NewRovivSimpleObject();
