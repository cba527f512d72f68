#include "Animob/AnimobFxBank.h"

#include "Env/PixEnvironment.h"

#include <atomic>

namespace {

std::atomic<PixAnimobFxBankMaker*>& ProcessMaker()
{
    static std::atomic<PixAnimobFxBankMaker*> maker{nullptr};
    return maker;
}

}  // namespace

PixAnimobFxBankMaker* FindAnimobFxBankMaker(PixEnvironment* env)
{
    if (env != nullptr)
        if (void* published = env->variable(GetStringId(u"animobFxBankMaker")))
            return static_cast<PixAnimobFxBankMaker*>(published);
    return ProcessMaker().load();
}

void SetAnimobFxBankMaker(PixEnvironment* env, PixAnimobFxBankMaker* maker)
{
    if (env != nullptr)
        env->setVariable(GetStringId(u"animobFxBankMaker"), maker, true);
}

void RegisterAnimobFxBankMaker(PixAnimobFxBankMaker* maker) { ProcessMaker().store(maker); }
