/*
 * Runs a physical environment as one of the messenger's services and enters its factory in the
 * service registry during static initialization. The environment object exists from construction,
 * configure ties it to a PixEnvironment and publishes it, and setOperating switches it on. Release
 * undoes these steps in turn and ends by deleting the service.
 */
#include "ImPhysEnvService/ImPhysEnvService.h"

#include "Env/PixEnvironment.h"
#include "Im/ImServices.h"
#include "PhysEnv/PhysEnv1.h"
#include "PhysEnv/PhysEnvScriptEngineSource.h"
#include "ZamtaCore/RunMode.h"
#include "Script/PixScriptEngine.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

namespace {

class PhysEnvService final : public PixImService
{
public:
    void configure(const ImServiceContext& context) override
    {
        PixEnvironment* env = context.environment;
        // Only the first environment given counts: a repeated configure returns before it could
        // make a second script source.
        if (env == nullptr || env_ != nullptr)
            return;
        env_ = env;
        // Without an engine the scripts are not fetched and the settings keep their defaults.
        scripts_ = NewPhysEnvScriptEngineSource(static_cast<PixScriptEngine*>(env->variable(StringId(u"scriptEngine"))));
        physEnv_->setScriptSource(scripts_);
        PhysEnvPublish(env_, physEnv_);
    }
    void setOperating() override
    {
        if (physEnv_->runMode() != RunModeOperating)
            physEnv_->setRunMode(RunModeOperating);
    }
    void step() override {}
    void release() override
    {
        PhysEnvWithdraw(env_, physEnv_);
        if (physEnv_->runMode() == RunModeOperating)
            physEnv_->setRunMode(RunModeFrozen);
        // The environment releases its script request before the source goes.
        physEnv_->deleteMe();
        if (scripts_ != nullptr)
            scripts_->deleteMe();
        delete this;
    }

private:
    PoxPhysEnv* physEnv_ = NewPhysEnv1();
    PoxPhysEnvScriptSource* scripts_ = nullptr;
    PixEnvironment* env_ = nullptr;
};

// The constant exists for its initializer, whose call does the registering.
[[maybe_unused]] const bool sRegistered = ImRegisterService(ImServicePhysEnv, &NewImPhysEnvService);

}  // namespace

PixImService* NewImPhysEnvService()
{
    return ZAMTA_NEW(PhysEnvService)();
}
