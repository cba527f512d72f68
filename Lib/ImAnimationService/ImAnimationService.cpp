/*
 * Wraps an animation asset manager as a messenger service and registers its factory during static
 * initialisation. The owner configures it with an environment, sets it operating, steps it and at
 * last releases it, which frees both the manager and the service. The environment kept from
 * configuration is the one the manager is later withdrawn from.
 */
#include "ImAnimationService/ImAnimationService.h"

#include "Animation/AnimationAssetManager.h"
#include "Im/ImServices.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

namespace {

class AnimationService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        // Without an environment nothing is set up, and a later call may still do it; after a
        // successful call, further ones are ignored.
        if (context.environment == nullptr || env_ != nullptr)
            return;
        env_ = context.environment;
        manager_->setEnvironment(env_);
        manager_->setFileSystem(context.resourcesFileSystem);
        manager_->setEventQueue(context.eventQueue);
        manager_->setMemoryBudget(AnimationMemoryBudgetDefault);
        manager_->setLoadPoses(true);
        SetAnimationAssetManager(manager_->userInterface(), env_);
    }
    void setOperating() override
    {
        if (manager_->runMode() != RunModeOperating)
            manager_->setRunMode(RunModeOperating);
    }
    void step() override { manager_->step(); }
    void release() override
    {
        // The entry is cleared only while it still names this manager, so one published by someone
        // else stays.
        if (env_ != nullptr && GetAnimationAssetManager(env_) == manager_->userInterface())
            SetAnimationAssetManager(nullptr, env_);
        if (manager_->runMode() == RunModeOperating)
            manager_->setRunMode(RunModeFrozen);
        manager_->deleteMe();
        delete this;
    }

private:
    PoxAnimationAssetManager* manager_ = NewAnimationAssetManager();
    PixEnvironment* env_ = nullptr;
};

[[maybe_unused]] const bool sRegistered = ImRegisterService(ImServiceAnimationAssetManager, &NewImAnimationService);

}  // namespace

PixImService* NewImAnimationService()
{
    return ZAMTA_NEW(AnimationService)();
}
