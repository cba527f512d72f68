/*
 * Provides two services that own asset managers and lend them to the rest of the program through
 * variables of a shared environment. Both follow one life: configure makes and publishes,
 * setOperating switches the run mode, and release withdraws, freezes and deletes. Static
 * initialisers at the end enter their factory functions in the service registry.
 */
#include "ImSkinService/ImSkinService.h"

#include "Env/PixEnvironment.h"
#include "Expression/ExpressionAssetManager.h"
#include "Im/ImServices.h"
#include "Morph/MorphAssetManager.h"
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/ImpSkuteAggregateSkinFactory.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

namespace {

class SkinService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        PixEnvironment* env = context.environment;
        // env_ doubles as the mark of being configured: a second call changes nothing, and without
        // an environment the pointers stay null, which the other methods check for.
        if (env == nullptr || env_ != nullptr)
            return;
        env_ = env;
        factory_ = NewImpSkuteAggregateSkinFactory(context.resourcesFileSystem, nullptr, env);
        morphs_ = NewMorphAssetManager();
        morphs_->setEnvironment(env);
        // What is published is the interface the manager hands out; the manager itself stays with
        // this service, which deletes it.
        env->setVariable(MorphAssetManagerEnvName, morphs_->morphAssetManager(), true);
        expressions_ = NewExpressionAssetManager();
        expressions_->setEnvironment(env);
        env->setVariable(ExpressionAssetManagerEnvName, expressions_->expressionAssetManager(), true);
    }
    void setOperating() override
    {
        // Null when configure made nothing, and already operating when this is called twice. The
        // skin factory's run mode is not touched here.
        if (morphs_ && morphs_->runMode() != RunModeOperating)
            morphs_->setRunMode(RunModeOperating);
        if (expressions_ && expressions_->runMode() != RunModeOperating)
            expressions_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void release() override
    {
        // The names are cleared before the objects go, so a lookup made during the teardown finds
        // null and not a dying manager.
        if (env_) {
            env_->setVariable(ExpressionAssetManagerEnvName, nullptr, true);
            env_->setVariable(MorphAssetManagerEnvName, nullptr, true);
            env_->setVariable(SkuteAggregateSkinFactoryEnvName, nullptr, true);
        }
        // Reverse order of creation: expressions, then morphs, then the factory.
        for (RunModeMixIn* service : {static_cast<RunModeMixIn*>(expressions_), static_cast<RunModeMixIn*>(morphs_),
                                      static_cast<RunModeMixIn*>(factory_)}) {
            if (!service)
                continue;
            // Only an operating object is frozen first; a service released before setOperating
            // leaves this step out for any object not yet operating.
            if (service->runMode() == RunModeOperating)
                service->setRunMode(RunModeFrozen);
            service->deleteMe();
        }
        // The service ends itself, so the caller's pointer is dead once release returns.
        delete this;
    }

private:
    PixEnvironment* env_ = nullptr;
    ImpSkuteAggregateSkinFactory* factory_ = nullptr;
    MorphAssetManager* morphs_ = nullptr;
    ExpressionAssetManager* expressions_ = nullptr;
};

// The aggregate skin configurations, published before the manager is given its environment.
class AggregateSkinConfigService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        PixEnvironment* env = context.environment;
        if (env == nullptr || env_ != nullptr)
            return;
        env_ = env;
        manager_ = NewAggregateSkinConfigAssetManager();
        env->setVariable(AggregateSkinConfigAssetManagerEnvName, manager_->aggregateSkinConfigAssetManager(), true);
        manager_->setEnvironment(env);
        manager_->setMemoryBudget(500000000);
    }
    void setOperating() override
    {
        if (manager_ && manager_->runMode() != RunModeOperating)
            manager_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void release() override
    {
        if (env_)
            env_->setVariable(AggregateSkinConfigAssetManagerEnvName, nullptr, true);
        // Still null if configure had no environment; then only the service itself is left to
        // delete.
        if (manager_) {
            if (manager_->runMode() == RunModeOperating)
                manager_->setRunMode(RunModeFrozen);
            manager_->deleteMe();
        }
        delete this;
    }

private:
    PixEnvironment* env_ = nullptr;
    AggregateSkinConfigAssetManager* manager_ = nullptr;
};

// The initialisers run for their effect on the registry; the stored results are not read here.
[[maybe_unused]] const bool sRegistered = ImRegisterService(ImServiceExpressionAssetManager, &NewImSkinService);
[[maybe_unused]] const bool sConfigsRegistered =
    ImRegisterService(ImServiceAggregateSkinConfigAssetManager, &NewImAggregateSkinConfigService);

}  // namespace

PixImService* NewImSkinService()
{
    return ZAMTA_NEW(SkinService)();
}

PixImService* NewImAggregateSkinConfigService()
{
    return ZAMTA_NEW(AggregateSkinConfigService)();
}
