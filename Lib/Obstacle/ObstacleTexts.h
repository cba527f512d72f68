// The obstacle's log facility and the user-visible texts obstacles use, registered when the
// program starts: data-driven formats, data-driven system messages and skill reward ids.
#pragma once

#include "DataDriven/DataDrivenSprintf.h"
#include "LogApi/Log.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "ZamtaBase/ZamtaBase.h"

LogFacilityHandle& ObstacleLogFacility();

template <class... A>
void ObstacleLog(int priority, const WChar* format, const A&... args)
{
    ZLOG(ObstacleLogFacility(), priority, format, args...);
}

// Counts of the registered texts.
constexpr int ObstacleFormatCount = 23;
constexpr int ObstacleSysMesgCount = 12;
constexpr int ObstacleSkillRewardCount = 5;

// The handles, in the order registered.
const _dataDrivenSprintfHandle* ObstacleFormat(int index);
_dataDrivenSysMesgHandle* ObstacleSysMesg(int index);
u32 ObstacleSkillRewardId(int index);
