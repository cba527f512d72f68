// The client's about-product assistant (its face is AppApi/PixClientAboutProductAssistant.h).
#pragma once

#include "AppApi/PixClientAboutProductAssistant.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"

class PixEnvironment;

// The owner sets the environment first, then the run mode, and publishes aboutProductAssistant();
// it withdraws that face again before deleteMe(), so nobody finds a dead assistant.
class PoxClientAboutProductAssistant : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixClientAboutProductAssistant* aboutProductAssistant() = 0;
};

PoxClientAboutProductAssistant* NewClientAboutProductAssistant();
