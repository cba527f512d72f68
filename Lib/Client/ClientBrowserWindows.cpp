#include "Client/ClientBrowserWindows.h"

namespace {

ClientBrowserWindowsMaker& Maker()
{
    static ClientBrowserWindowsMaker maker = nullptr;
    return maker;
}

} // namespace

void SetClientBrowserWindowsMaker(ClientBrowserWindowsMaker maker)
{
    Maker() = maker;
}

ClientBrowserWindowsMaker GetClientBrowserWindowsMaker()
{
    return Maker();
}
