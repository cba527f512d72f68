/*
 * Finds the maker of effects banks, first in the environment's variables and then in a
 * process-wide slot, and drives a single background effect on a bank. The bank is made by the
 * first start() that can make one, reused by later starts and released by the destructor.
 */
#include "Animob/AnimobFxBank.h"

#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobViewableHelper.h"
#include "Env/PixEnvironment.h"

#include <atomic>

namespace {

std::atomic<PixAnimobFxBankMaker*>& ProcessMaker()
{
    // Being local to the function, the slot is constructed on first use, so a static registration
    // in another module can store into it before this file's own statics are set up.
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

AnimobBackgroundFx::~AnimobBackgroundFx()
{
    if (bank_ != nullptr)
        bank_->release();
}

bool AnimobBackgroundFx::start(PixAnimobPartLinks* links, ViewableHelper* helper, const StringId& name)
{
    if (bank_ == nullptr) {
        if (links == nullptr || helper == nullptr || !helper->configScriptValue("fxDefs", ScriptValue()).isTable())
            return false;
        bank_ = links->newFxBank(helper);
        if (bank_ == nullptr)
            return false;
    }
    effect_ = bank_->findEffect(name);
    // The negative index stays in effect_, which turns stop() into a no-op.
    if (effect_ < 0)
        return false;
    bank_->setEffectActive(effect_, true);
    return true;
}

void AnimobBackgroundFx::stop()
{
    if (bank_ != nullptr && effect_ >= 0)
        bank_->setEffectActive(effect_, false);
}

void AnimobBackgroundFx::update()
{
    if (bank_ != nullptr)
        bank_->updateShown();
}
