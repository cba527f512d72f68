// The client's GUI command handler: runs the GUI commands of menus, windows, scripts and the
// server's system messages ("action" names the command, the other keys are its arguments). It
// opens browser windows on named pages, changes preferences, shows the message bar and starts
// instant messages; commands from outside the client that would change the user's settings or
// lists without asking are refused.
//
//     PoxGuiManGuiCommands* c = NewGuiManGuiCommands();
//     c->setEnvironment(env); c->setRunMode(RunModeOperating);  // publishes the facilitator
#pragma once

#include "AppApi/PixGuiManActionFacilitator.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

constexpr u32 GuiManMaxCallees = 20;

class PoxGuiManGuiCommands : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixGuiManActionFacilitator* actionFacilitator() = 0;
};

// Frozen.
PoxGuiManGuiCommands* NewGuiManGuiCommands();

// Whether a command (its action and, for the preference commands, the preference's name) may run
// when it comes from origin.
bool GuiManGuiCommandAllowedFrom(const WChar* action, const WChar* pref, const WChar* origin);
