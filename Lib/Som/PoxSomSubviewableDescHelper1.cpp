/*
 * Waits for a viewer, a description and a model, then attaches the description to the model's
 * viewable, trying again on each attachStep call until the viewable accepts it.
 */
#include "Som/PoxSomSubviewableDescHelper1.h"

#include "Env/EnvAccessors.h"
#include "Som/Som1.h"

#include <new>

PoxSomSubviewableDescHelper1* NewPoxSomSubviewableDescHelper1()
{
    return new (std::nothrow) PoxSomSubviewableDescHelper1();
}

void PoxSomSubviewableDescHelper1::clearConfiguredState()
{
    env_ = nullptr;
    hasViewer_ = false;
    value_ = 0;
    model_ = nullptr;
    desc_ = nullptr;
    attached_ = false;
}

void PoxSomSubviewableDescHelper1::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    // Looked up once here, so a viewer that appears later counts only after another setEnvironment
    // call.
    hasViewer_ = env && GetViewer(env) != nullptr;
}

void PoxSomSubviewableDescHelper1::attachDesc(ViewerSubviewableDesc* desc)
{
    desc_ = desc;
    if (desc) {
        desc->detail = 0.01;
        desc->level = 1;
        desc->reserved0 = 0;
        desc->reserved1 = 0;
    }
    attached_ = false;
}

bool PoxSomSubviewableDescHelper1::attachStep()
{
    if (!hasViewer_)
        return false;
    if (!attached_ && desc_ && model_) {
        PixSomViewable* viewable = model_->viewable();
        if (viewable && viewable->attachDesc(desc_, value_))
            attached_ = true;
    }
    // Also true while the description or the model is still lacking.
    return !attached_;
}
