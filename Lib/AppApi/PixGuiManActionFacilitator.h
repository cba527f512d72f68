// The GUI's action facilitator (published with SetGuiManActionFacilitator): runs a GUI command
// given as a query, such as "action" = "browse" with "url" = an address to open in a browser
// window.
#pragma once

class PoxHttpQuery;

class PixGuiManActionFacilitator
{
public:
    virtual void performQuery(const PoxHttpQuery* query) = 0;

protected:
    ~PixGuiManActionFacilitator() = default;
};
