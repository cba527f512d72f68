// Skill rewards: limits of an avatar that depend on its skills, declared once by their question
// text and looked up per avatar through the service "SkillsService".
//
//     static const u32 sStoriesRewardId = DeclareSkillRewardId(u"How many stories can be active?", 1);
//     PixTaskRequest* r = NewSkillRewardRequest(avatar, sStoriesRewardId, &result, requester, env);
//     r->startRequest();
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <unordered_map>

class PixEnvironment;
class PoxAvManClientFactory;

enum SkillRewardReturnType : u32
{
    SkillRewardReturnTypeUnknown = 0,
    SkillRewardReturnTypeInteger = 1,
    SkillRewardReturnTypeNumber = 2,
    SkillRewardReturnTypeText = 3,
};

struct SkillReward
{
    u32 rewardId = 0;
    StringId question;
    SkillRewardReturnType returnType = SkillRewardReturnTypeUnknown;
    u32 reserved = 0;
};

struct ZAMTA_NETCLIENT_API SkillRewardResult
{
    SkillRewardReturnType returnType = SkillRewardReturnTypeUnknown;
    StringId textValue;
    double numberValue = 0.0;
    u32 rewardId = 0;
    u32 secondKey = 0;

    u32 hash() const;
    bool keyMatch(const SkillRewardResult& other) const
    {
        return rewardId == other.rewardId && secondKey == other.secondKey;
    }
};

using SkillRewardTable = std::unordered_map<u32, SkillReward>;

// The id is StringHashPortable of the question; 0 (logged) when the id is already declared.
ZAMTA_NETCLIENT_API u32 DeclareSkillRewardId(const WChar* question, SkillRewardReturnType returnType);
// The id of a question several kinds of object ask (StringHashPortable of it), declared here when
// none has declared it yet; never 0 for a question of its own.
ZAMTA_NETCLIENT_API u32 SharedSkillRewardId(const WChar* question, SkillRewardReturnType returnType);
ZAMTA_NETCLIENT_API SkillRewardReturnType GetSkillRewardReturnType(u32 rewardId);
ZAMTA_NETCLIENT_API SkillRewardTable& GlobalSkillRewardTable();

// "How many conversations can an avatar list?"
extern ZAMTA_NETCLIENT_API const u32 NumActivityFlagsRewardId;

class ZAMTA_NETCLIENT_API PixSkillsCache
{
public:
    // A lookup of the reward for the avatar; started by the caller. On completion result holds
    // the value and the requester is told; a death of the requester's or the result's domain ends
    // the lookup without a report.
    virtual PixTaskRequest* newSkillRewardRequest(u64 avatar, u32 rewardId, SkillRewardResult* result,
                                                  PixRequester* requester, const char* file, int line) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixSkillsCache() = default;
};

// Makes the cache in the system's domain and stores it in the environment ("skillsCacheEnvName").
ZAMTA_NETCLIENT_API PixSkillsCache* MakeSkillsCache(PixEnvironment* environment, PoxAvManClientFactory* factory);
ZAMTA_NETCLIENT_API PixSkillsCache* GetSkillsCache(PixEnvironment* environment);
// The environment's cache makes the lookup; null when the environment has none.
ZAMTA_NETCLIENT_API PixTaskRequest* NewSkillRewardRequest_(u64 avatar, u32 rewardId, SkillRewardResult* result,
                                                           PixRequester* requester, PixEnvironment* environment,
                                                           const char* file, int line);
#define NewSkillRewardRequest(avatar, rewardId, result, requester, environment) \
    NewSkillRewardRequest_((avatar), (rewardId), (result), (requester), (environment), __FILE__, __LINE__)
