#include "Client/ClientObjectServices.h"

namespace {

ClientObjectServicesMaker& Maker()
{
    static ClientObjectServicesMaker maker = nullptr;
    return maker;
}

}  // namespace

void SetClientObjectServicesMaker(ClientObjectServicesMaker maker)
{
    Maker() = maker;
}

ClientObjectServicesMaker GetClientObjectServicesMaker()
{
    return Maker();
}
