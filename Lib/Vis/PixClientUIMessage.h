// The client UI message service, found under the environment pointer variable named
// ClientUIMessageEnvName: shows a message box in the client's window.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixClientUIMessage
{
public:
    // Shows text in a box of width x height; false when it was not shown (one is open already).
    virtual bool showClientUiMessage(const WChar* text, bool isError, int width, int height) = 0;

protected:
    ~PixClientUIMessage() = default;
};
