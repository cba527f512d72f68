/*
 * Joins one physics root with one ball and passes settings, run mode and environment on to them.
 * The constructor wires the pair: the ball's helper becomes the root's placement, and the nested
 * presence answers position queries from that same helper, taking its step numbers from the root.
 * An owner arrives through setUser or setSimpleObjectUser and then supplies the root's position
 * source and the answers to interface queries.
 */
#include "Roviv/RovivSimpleObject.h"

#include "Fid/Fid.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

PoxRovivSimpleObject* NewRovivSimpleObject() { return new PoxRovivSimpleObject(); }

PoxRovivSimpleObject::PoxRovivSimpleObject() : root_(NewRovivRoot()), ball_(NewRovivBall())
{
    PoxRovivBallHelper* h = ball_->helper();
    h->setMass(1.0);
    h->setRadius(0.1);
    h->setDensity(0.25);
    h->setBounceFactor(0.5);
    h->setThinMediumDragGain(1.0);
    h->setDenseMediumDragGain(0.7);
    h->setKineticFrictionGain(0.1);
    h->setStaticFrictionGain(0.2);
    root_->addComponent(ball_->component());
    root_->setPlacement(h);
    // Equal to the radius set above, the pairing that setRadius keeps later.
    root_->setGatherMargin(0.1);
    root_->setPresence(&presence_);
}

Triple PoxRovivSimpleObject::Presence::presencePosition()
{
    Triple at(0, 0, 0);
    object_->ball_->helper()->positionAt(&at, object_->root_->presentationStep());
    return at;
}

u64 PoxRovivSimpleObject::Presence::presenceCurrentStep()
{
    const s64 step = object_->root_->clockStep();
    // A negative step becomes 0; cast straight to u64, -1 would turn into 18446744073709551615.
    return step > 0 ? static_cast<u64>(step) : 0;
}

u64 PoxRovivSimpleObject::Presence::presenceStep()
{
    const s64 step = object_->root_->presentationStep();
    return step > 0 ? static_cast<u64>(step) : 0;
}

int PoxRovivSimpleObject::Presence::presencePositionAt(u64 step, Triple* position, double* radius)
{
    *position = Triple(0, 0, 0);
    *radius = 0.0;
    return object_->ball_->helper()->positionAt(static_cast<s64>(step), position, radius) == 0 ? 0 : 1;
}

void PoxRovivSimpleObject::setRadius(double r)
{
    ball_->helper()->setRadius(r);
    root_->setGatherMargin(r);
}

void PoxRovivSimpleObject::attachSpring(PoxRovivBallHelper* other, PoxRovivSpring* spring)
{
    RovivAttachSpringToBalls(ball_->helper(), other, spring);
    spring->setRunMode(RunModeOperating);
}

void PoxRovivSimpleObject::setRunMode(int mode)
{
    // Any value but RunModeOperating falls back to RunModeReboot, and runMode() reports the
    // result.
    runMode_ = mode == RunModeOperating ? RunModeOperating : RunModeReboot;
    root_->setRunMode(static_cast<RunMode>(runMode_));
}

void PoxRovivSimpleObject::setEnvironment(PixEnvironment* environment)
{
    root_->setEnvironment(environment);
    ball_->setEnvironment(environment);
}

void PoxRovivSimpleObject::releaseSubthob()
{
    // The root was given a pointer to presence_, which lives inside this object, so it is dealt
    // with before the delete.
    root_->deleteMe();
    ball_->releaseStore();
    delete this;
}

void PoxRovivSimpleObject::setSimpleObjectUser(PixRovivSimpleObjectUser* user)
{
    user_ = user;
    PixRovivPositionSource* source = nullptr;
    if (user)
        FidGuardedCall(user, [&] { source = user->simpleObjectUserPart(); });
    // Without a user, or when the guarded call fails before assigning, source is still null and
    // the root gets null.
    root_->setPositionSource(source);
}

void PoxRovivSimpleObject::setUser(PixSubthobUser* user)
{
    // A null user, or one that offers no face, leaves the earlier owner in place;
    // setSimpleObjectUser(nullptr) clears it.
    if (!user)
        return;
    void* face = nullptr;
    FidGuardedCall(user, [&] {
        face = user->queryInterface(InterfaceStringIdFromTypeInfo(typeid(PixRovivSimpleObjectUser)), 0);
    });
    if (face)
        setSimpleObjectUser(static_cast<PixRovivSimpleObjectUser*>(face));
}

void* PoxRovivSimpleObject::queryInterface(const StringId& name, s32 index)
{
    void* face = nullptr;
    if (user_)
        FidGuardedCall(user_, [&] { face = user_->simpleObjectQueryInterface(name, index); });
    return face;
}
