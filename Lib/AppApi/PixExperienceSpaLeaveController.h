// Leaving a spa: the controller (published as the environment's "spaLeaveAdvisor") that the
// experience holding the pilot's seat registers with, and what it calls back.
#pragma once

// What the spa leave controller calls back: a leave of the pilot's seat, and a looks-change
// camera cut with its value.
class PixExperienceSpaLeaveControllerUser
{
public:
    virtual void spaLeave() = 0;
    virtual void spaLooksChangeCameraCut(int value) = 0;

protected:
    ~PixExperienceSpaLeaveControllerUser() = default;
};

// The spa leave controller: it takes the user (null ends the registration), and leaves the spa
// for it, calling back when done.
class PixExperienceSpaLeaveController
{
public:
    virtual void setSpaLeaveControllerUser(PixExperienceSpaLeaveControllerUser* user) = 0;
    virtual void leaveSpa() = 0;

protected:
    ~PixExperienceSpaLeaveController() = default;
};
