// The client window's UI events as other parts watch them (published with SetUiEventManager by
// the client's screen): a spy sees every event before the window's own sinks, and takes none.
#pragma once

class PiUiEventSink;

class PixUiEventManager
{
public:
    virtual void addUiEventSpy(PiUiEventSink* spy) = 0;
    virtual void removeUiEventSpy(PiUiEventSink* spy) = 0;

protected:
    ~PixUiEventManager() = default;
};
