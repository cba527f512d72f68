/*
 * Lets the avatar's controls poll the pilot's movement keys through a vehicle UI helper. The
 * constructor sets the helper up and starts it operating, but keys are read only once attach has
 * engaged it with a manager. keyDown then answers from the helper's held state.
 */
#include "Av3/Avatar3PilotKeys.h"

#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"Avatar3");

}  // namespace

Avatar3PilotKeys::Avatar3PilotKeys()
{
    // The avatar's settings: no alternate action, no option, level 6, no cruise control.
    helper_.setUser(this);
    helper_.setAlternateAction(false);
    helper_.setOption(false);
    helper_.setLevel(6);
    helper_.setCruiseMode(0);
    helper_.startOperating();
}

void Avatar3PilotKeys::attach(PixWobUiEventManager* manager)
{
    if (manager == manager_)
        return;
    // The old manager is left before the new one is engaged, so the helper is not engaged with
    // both; a null manager stops after the first half.
    if (manager_ != nullptr)
        helper_.disengage();
    manager_ = manager;
    if (manager_ != nullptr)
        helper_.engage(manager_);
}

bool Avatar3PilotKeys::keyDown(Av3MovementKey key)
{
    if (manager_ == nullptr)
        return false;
    switch (key) {
    case Av3KeyForward:
        return helper_.forwardHeld();
    case Av3KeyBackward:
        return helper_.backHeld();
    case Av3KeyTurnLeft:
        return helper_.leftHeld();
    case Av3KeyTurnRight:
        return helper_.rightHeld();
    case Av3KeyStrafeLeft:
        return helper_.alternateLeftHeld();
    case Av3KeyStrafeRight:
        return helper_.alternateRightHeld();
    }
    return false;
}

void Avatar3PilotKeys::logKey(const WChar* key, bool down)
{
    ZLOG(sLog, 4, u"Avatar3PilotKeys: the pilot's %s key %s\n", key, down ? u"down" : u"up");
}
