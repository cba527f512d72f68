// The client's "/client" subtree of the script-hook tree, for test and automation scripts:
// "simulateKeyPress" and "simulateButtonClick" send synthetic input through the UI event
// generator, "systemMessages" lists the messages posted on the message bar (their text, time-out,
// type and responses, and "respond" or "close"), and "windows" lists the GUI windows (their close
// button, minimised, title and visible states, and "close").
#pragma once

#include "ClientScreen/ClientScriptHookArguments.h"
#include "ZamtaBase/ZamtaBase.h"

class PiGuiWindowManager;
class PixEnvironment;
class PixUiEventGenerator;

class ClientScriptHooks
{
public:
    void setEnvironment(PixEnvironment* environment) { environment_ = environment; }
    void setUiEventGenerator(PixUiEventGenerator* generator) { generator_ = generator; }
    void setGuiWindowManager(PiGuiWindowManager* manager) { windowManager_ = manager; }
    // Builds the subtree and adds it under the root as "/client".
    void installScriptHooks();

private:
    PixEnvironment* environment_ = nullptr;
    PixUiEventGenerator* generator_ = nullptr;
    PiGuiWindowManager* windowManager_ = nullptr;
};

ClientScriptHooks* NewClientScriptHooks();
