// Where the menus ask for the input while they are open: the source accepts a request and answers
// a handle that withdraws it. What the source does with the request is its own.
#pragma once

class PixUiFocusSource
{
public:
    // Null when refused.
    virtual void* requestUiFocus() = 0;
    virtual void withdrawUiFocus(void* handle) = 0;

protected:
    ~PixUiFocusSource() = default;
};
