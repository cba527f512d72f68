// A logic unit of kit type "party": the kit and its controller run the game.
#include "GameKit/EmptyGameLogic.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

class PartyGameLogic1 final : public EmptyGameLogic
{
};

}  // namespace

PixGameLogicUnit* NewPartyGameLogic1()
{
    return ZAMTA_NEW(PartyGameLogic1);
}
