// The script-side avatar information.
#include "ZsAvInfoManager/ZsAvInfoManager.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Group/Group.h"
#include "Group/PoxGroupManager.h"
#include "HostApi/PiWobAvatar.h"
#include "Script/ScriptValue.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

namespace {

using NameMaker = WChar* (*)(u64, WChar*);

// Writes the group's name into a stack buffer with make, then has the group manager fill result,
// passing the doid as the group's owner. The name lasts only for this call. Without a group
// manager the answer is a default-made ScriptValue.
ScriptValue GroupOf(PixGroupManager* groups, NameMaker make, u64 doid, PixScriptEngine* engine)
{
    ScriptValue result;
    if (groups == nullptr)
        return result;
    WChar name[GroupNameMaxLength];
    make(doid, name);
    groups->scriptGroup(&result, name, doid, engine);
    return result;
}

}  // namespace

void ZsAvInfo::clearConfiguredState()
{
    environment_ = nullptr;
    doid_ = 0;
    groups_ = nullptr;
    objects_ = nullptr;
}

void ZsAvInfo::setEnvironment(PixEnvironment* environment)
{
    environment_ = environment;
    // The map is read from the environment once, here, so one published later is not seen by this
    // info.
    objects_ = environment != nullptr ? static_cast<PixDoidDiraMap*>(environment->variable(DoidDiraMapEnvName)) : nullptr;
}

ScriptValue ZsAvInfo::buddies(PixScriptEngine* engine)
{
    return GroupOf(groups_, GenerateBuddyGroupName, doid_, engine);
}

ScriptValue ZsAvInfo::ignores(PixScriptEngine* engine)
{
    return GroupOf(groups_, GenerateIgnoreGroupName, doid_, engine);
}

bool ZsAvInfo::hasPrivilege(int n)
{
    // The privilege set holds bits 0 to 63.
    if (n < 0 || n >= 64 || objects_ == nullptr)
        return false;
    // The avatar is looked up on every call and not kept, so the answer follows what the map knows
    // at that moment.
    auto* avatar = static_cast<PiWobAvatar*>(objects_->interfaceOfDoid(doid_, InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar)), 0));
    if (avatar == nullptr)
        return false;
    u32 words[2] = {0, 0};
    bool held = false;
    FidGuardedCall(avatar, [&] {
        avatar->privileges(words);
        // Bit n is bit n % 32 of word n / 32: n = 40 reads bit 8 of words[1]. held starts false,
        // so a call that ends before this line answers false.
        held = ((words[n / 32] >> (n % 32)) & 1) != 0;
    });
    return held;
}

void ZsAvInfoManager::startOperating()
{
    infos_.clear();
    infos_.rehash(32);
}

void ZsAvInfoManager::stopOperating()
{
    // The infos live on; only the references go.
    infos_.clear();
}

void ZsAvInfoManager::clearConfiguredState()
{
    environment_ = nullptr;
    groups_ = nullptr;
}

// A new info copies the manager's group manager and environment as they are now; setting others
// later does not reach infos already made. Once infos_ is cleared, the same doid gets a new
// object, while pointers handed out earlier stay valid through made_ until the manager is
// destroyed.
PixZsAvInfo* ZsAvInfoManager::getZsAvInfo(u64 doid)
{
    FidInnerScope inside(this);
    const auto it = infos_.find(doid);
    if (it != infos_.end())
        return it->second;
    ZsAvInfo* info = nullptr;
    {
        // The info belongs to no calling script's domain.
        FidSystemScope system;
        info = new ZsAvInfo();
    }
    info->setDoid(doid);
    info->setGroupManager(groups_);
    info->setEnvironment(environment_);
    infos_[doid] = info->zsAvInfo();
    made_.push_back(info);
    return info->zsAvInfo();
}

ZsAvInfoManager::~ZsAvInfoManager()
{
    FidSystemScope system;
    for (ZsAvInfo* info : made_)
        info->deleteMe();
}

ZsAvInfoManager* NewZsAvInfoManager()
{
    FidSystemScope system;
    return new ZsAvInfoManager();
}
