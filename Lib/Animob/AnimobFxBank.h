// The effects bank a product's viewable part makes for itself (named flames, smoke trails and
// kick-ups of the configuration's "fxDefs", kept on the body): made by a maker the plug-in module
// offers, found through the environment ("animobFxBankMaker") or, without one there, the one the
// plug-in module registered for the process. The framework itself does not depend on the plug-ins.
//
//     PixAnimobFxBank* bank = links->newFxBank(helper);   // null without a maker
//     if (bank) bank->setEffectActive(bank->findEffect(name), true);
//     ...
//     bank->release();
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixAnimobPartLinks;
class PixEnvironment;
class ViewableHelper;

class PixAnimobFxBank
{
public:
    // The first effect of that name, or -1.
    virtual int findEffect(const StringId& name) = 0;
    // Switching an effect on shows the bank; an index out of range is ignored (false when asked).
    virtual void setEffectActive(int index, bool on) = 0;
    virtual bool isEffectActive(int index) = 0;
    virtual void setShown(bool on) = 0;
    virtual void updateShown() = 0;
    // Stops the bank and frees it with its effects.
    virtual void release() = 0;

protected:
    ~PixAnimobFxBank() = default;
};

class PixAnimobFxBankMaker
{
public:
    // A bank operating on the host (the viewable part's facade); null when none can be made.
    virtual PixAnimobFxBank* newFxBank(ViewableHelper* host) = 0;

protected:
    ~PixAnimobFxBankMaker() = default;
};

// The environment's maker, else the process's; null when neither is set.
PixAnimobFxBankMaker* FindAnimobFxBankMaker(PixEnvironment* env);
void SetAnimobFxBankMaker(PixEnvironment* env, PixAnimobFxBankMaker* maker);
// The plug-in module's maker for the whole process, set by its static registration.
void RegisterAnimobFxBankMaker(PixAnimobFxBankMaker* maker);

// A product viewable's bank with one effect of its own (a background effect): the bank is made
// once, over the viewable's facade, when the configuration defines effects ("fxDefs"), and is
// released with this.
class AnimobBackgroundFx
{
public:
    AnimobBackgroundFx() = default;
    ~AnimobBackgroundFx();
    AnimobBackgroundFx(const AnimobBackgroundFx&) = delete;
    AnimobBackgroundFx& operator=(const AnimobBackgroundFx&) = delete;

    // Starts the effect of that name; false when there is no bank or no such effect.
    bool start(PixAnimobPartLinks* links, ViewableHelper* helper, const StringId& name);
    void stop();
    // The bank's step (nothing without a bank).
    void update();

    PixAnimobFxBank* bank() const { return bank_; }

private:
    PixAnimobFxBank* bank_ = nullptr;
    int effect_ = -1;
};
