// A logic unit of kit type "action": the kit and its controller run the game.
#include "GameKit/EmptyGameLogic.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

static LogFacilityHandle sLog(u"GameKit");

namespace {

class ActionGameLogic1 final : public EmptyGameLogic
{
};

}  // namespace

PixGameLogicUnit* NewActionGameLogic1()
{
    return ZAMTA_NEW(ActionGameLogic1);
}
