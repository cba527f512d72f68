// What the event scheduler needs of the socket stack: waiting while serving socket traffic.
#pragma once

#include "Zamta/ZamtaBase.h"

class PiInetStack
{
public:
    // Serves socket traffic for at most timeout seconds; returns early when there was traffic.
    virtual void poll(double timeout) = 0;

protected:
    ~PiInetStack() = default;
};
