#include "App/AppTaskServices.h"

#include "Causality/CausalityTaskRequestAdapter.h"
#include "Env/EnvAccessors.h"
#include "Fiber/PoolScheduler.h"
#include "Resource/PixResourceDispenser.h"

namespace {

constexpr unsigned DispenserNestingDepth = 10;
constexpr unsigned PoolSchedulerFibers = 100;

}  // namespace

void AppTaskServices::setCausalityFactory(PixEnvironment* env, PixCausalityFactory* factory, const WChar* label,
                                          PiTimeClock* clock, PixResourceReport** report)
{
    release();
    env_ = env;
    causalityFactory_ = factory;
    taskRequestAdapter_ = NewAutoCausalityTaskRequestAdapter(factory, label, nullptr);
    SetAutoCausalityTaskRequestAdapter(env_, taskRequestAdapter_);
    dispenser_ = NewPoolResourceDispenser(factory, clock, report, DispenserNestingDepth);
}

void AppTaskServices::setScheduler(PixScheduler* scheduler)
{
    if (poolScheduler_ != nullptr)
        poolScheduler_->deleteMe();
    poolScheduler_ = NewPoolScheduler(scheduler, causalityFactory_, dispenser_, PoolSchedulerFibers);
}

void AppTaskServices::release()
{
    if (poolScheduler_ != nullptr)
        poolScheduler_->deleteMe();
    poolScheduler_ = nullptr;
    if (dispenser_ != nullptr)
        dispenser_->deleteMe();
    dispenser_ = nullptr;
    if (taskRequestAdapter_ != nullptr) {
        SetAutoCausalityTaskRequestAdapter(env_, nullptr);
        taskRequestAdapter_->deleteMe();
    }
    taskRequestAdapter_ = nullptr;
}
