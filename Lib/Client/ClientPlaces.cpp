/*
 * Holds one maker pointer in a function-local static, usable even during other files' static
 * initialisation.
 */
#include "Client/ClientPlaces.h"

namespace {

ClientPlacesMaker& Maker()
{
    static ClientPlacesMaker maker = nullptr;
    return maker;
}

}  // namespace

void SetClientPlacesMaker(ClientPlacesMaker maker)
{
    Maker() = maker;
}

ClientPlacesMaker GetClientPlacesMaker()
{
    return Maker();
}
