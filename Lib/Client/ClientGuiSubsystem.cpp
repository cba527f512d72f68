/*
 * Holds the registered maker in a function-local static, usable from other modules' static
 * initialisers; null until set.
 */
#include "Client/ClientGuiSubsystem.h"

namespace {

ClientGuiSubsystemMaker& Maker()
{
    static ClientGuiSubsystemMaker maker = nullptr;
    return maker;
}

} // namespace

void SetClientGuiSubsystemMaker(ClientGuiSubsystemMaker maker)
{
    Maker() = maker;
}

ClientGuiSubsystemMaker GetClientGuiSubsystemMaker()
{
    return Maker();
}
