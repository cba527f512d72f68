// The GUI's action facilitator (published with SetGuiManActionFacilitator): runs a GUI command
// given as a query, such as "action" = "browse" with "url" = an address to open in a browser
// window.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoxHttpQuery;

// Where a GUI command comes from: the client's own menus, windows and scripts, or outside the
// client (the server's system messages and their answers).
inline constexpr const WChar* GuiCommandOriginClient = u"client";
inline constexpr const WChar* GuiCommandOriginOutside = u"outside";

class PixGuiManActionFacilitator
{
public:
    // A command of the client itself.
    virtual void performQuery(const PoxHttpQuery* query) = 0;
    // A command from the named origin; from outside, commands that change the user's settings or
    // lists without asking are refused.
    virtual void performQueryFrom(const PoxHttpQuery* query, const WChar* origin) = 0;

protected:
    ~PixGuiManActionFacilitator() = default;
};
