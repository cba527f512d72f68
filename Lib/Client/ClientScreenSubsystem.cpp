/*
 * Keeps the one registered maker in a function-local static, constructed on first use, so
 * registration during static initialisation works.
 */
#include "Client/ClientScreenSubsystem.h"

namespace {

ClientScreenSubsystemMaker& Maker()
{
    static ClientScreenSubsystemMaker maker = nullptr;
    return maker;
}

}  // namespace

void SetClientScreenSubsystemMaker(ClientScreenSubsystemMaker maker)
{
    Maker() = maker;
}

ClientScreenSubsystemMaker GetClientScreenSubsystemMaker()
{
    return Maker();
}
