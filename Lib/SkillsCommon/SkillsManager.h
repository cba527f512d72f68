// Skill sets: the values of the declared skill rewards for one avatar, loaded at once and read
// without waiting.
//
//     PixSkillsManager* skills = GetSkillsManager(env);
//     PixSkillSet* set = nullptr;
//     fiber->wait(skills->newLoadSkillSetRequest(avatar, &set, nullptr, __FILE__, __LINE__));
//     SkillRewardResult limit;
//     skills->rewardValue(&limit, sStoriesRewardId, set);
//     skills->releaseSkillSet(set);
#pragma once

#include "Env/EnvAccessors.h"
#include "SkillsCommon/SkillsCommon.h"

class ZAMTA_NETCLIENT_API PixSkillSet
{
public:
    virtual u64 avatar() const = 0;

protected:
    ~PixSkillSet() = default;
};

class ZAMTA_NETCLIENT_API PixSkillsManager
{
public:
    // Looks up every reward declared so far for the avatar; on completion *set holds them (the
    // caller releases it). The first failed lookup fails the load, and *set stays untouched.
    virtual PixTaskRequest* newLoadSkillSetRequest(u64 avatar, PixSkillSet** set, PixRequester* requester,
                                                   const char* file, int line) = 0;
    // The reward's value in the set; a reward the set does not hold (or no set) gives the
    // declared return type and 0.
    virtual SkillRewardResult* rewardValue(SkillRewardResult* record, u32 rewardId, const PixSkillSet* set) = 0;
    virtual void releaseSkillSet(PixSkillSet* set) = 0;

protected:
    ~PixSkillsManager() = default;
};

// The environment's skills cache is also its skills manager, found with the environment's
// `GetSkillsManager` (null where there is no cache).
