// Routes a container's mouse events to the topmost visible child under the pointer.
#pragma once

#include "Wig/Widgit.h"

class PiWidgitContainerUiEventDistributor
{
public:
    virtual PiUiEventSink* uiEventSink() = 0;
    virtual void setWidgit(PiWidgit* widgit) = 0;
    virtual void setFallbackUiEventSink(PiUiEventSink* sink) = 0;
    virtual void setRunMode(RunMode mode) = 0;
    virtual void deleteMe() = 0;
    virtual RunMode runMode() = 0;

protected:
    ~PiWidgitContainerUiEventDistributor() = default;
};

PiWidgitContainerUiEventDistributor* NewWidgitContainerUiEventDistributor();
