/*
 * Keeps one process-wide maker pointer in a function-local static, so registering during another
 * module's static initialisation finds it ready.
 */
#include "Client/ClientControlPanelSubsystem.h"

namespace {

ClientControlPanelSubsystemMaker& Maker()
{
    static ClientControlPanelSubsystemMaker maker = nullptr;
    return maker;
}

} // namespace

void SetClientControlPanelSubsystemMaker(ClientControlPanelSubsystemMaker maker)
{
    Maker() = maker;
}

ClientControlPanelSubsystemMaker GetClientControlPanelSubsystemMaker()
{
    return Maker();
}
