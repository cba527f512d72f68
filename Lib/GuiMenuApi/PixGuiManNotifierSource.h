// A floating action the GUI manager shows over a world object for the user (the avatar's headset
// prompt, a seat's join or leave): what it shows and what a click on it does. The record's fields
// are the GUI manager's own; an object only fills them in.
#pragma once

#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PiWobAvatar;

struct GuiManNotifierRecord
{
    int kind = 0;
    double range = 0.0;
    int style = 0;
    u8 flag = 0;
    u8 secondFlag = 0;
    StringId text;
};

class PixGuiManNotifierSource
{
public:
    // False when nothing is shown for the user.
    virtual bool notifier(PiWobAvatar* user, GuiManNotifierRecord* record) = 0;
    virtual void clicked(PiWobAvatar* user) = 0;
    // Where it floats.
    virtual Triple notifierPosition() = 0;

protected:
    ~PixGuiManNotifierSource() = default;
};
