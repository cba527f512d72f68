// The GUI command client: an Etp service on control id GuiPuppet whose frames each carry a small
// XML document naming a GUI command ("GuiCommand"); the command goes to the handlers registered
// for that name, in registration order.
//
//     PoxGuiPuppetClient* c = NewGuiPuppetClient();
//     c->setEnvironment(env);               // its Etp service manager
//     c->setRunMode(RunModeOperating);
//     SetGuiPuppetClient(env, c->commandClient());
//     c->commandClient()->addGuiCommandHandler(StringId(u"returnZamta"), handler);
#pragma once

#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixGuiCommandClient;
class StringId;
class PixGuiCommandHandler;

// Handlers kept at most; further ones are dropped.
constexpr int GuiPuppetClientMaxHandlers = 32;

class PoxGuiPuppetClient : public RunModeMixIn
{
public:
    virtual void addGuiCommandHandler(const StringId& command, PixGuiCommandHandler* handler) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The face published as GuiPuppetClientEnvName.
    virtual PixGuiCommandClient* commandClient() = 0;
};

PoxGuiPuppetClient* NewGuiPuppetClient();
