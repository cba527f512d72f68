/*
 * Connects the prop's viewable to the framework: questions about the model, the holder and the
 * effects go through the link to the helper and part links, with a neutral answer when those are
 * not set. The holder's avatar is looked up in holderSkeleton, and the control point calls then
 * work on what that lookup left in holder_. The viewable wrapper holds back binding and posing
 * until the node definitions can be read.
 */
#include "Prop/PropRoot.h"

#include "Animob/AnimobViewableHelper.h"
#include "Av3/PixAv3AnimatableSkeleton.h"
#include "Dira/PoxSubthobMan.h"
#include "ScriptService/PixDoidDiraMap.h"

const PropNodeDefs* PropFrameworkLink::nodeDefs()
{
    if (helper_ == nullptr)
        return nullptr;
    u32 length = 0;
    const void* kept = helper_->productConfig(&length);
    // A block of any other length counts as absent, so the cast only sees one the size of
    // PropNodeDefs.
    return kept != nullptr && length == sizeof(PropNodeDefs) ? static_cast<const PropNodeDefs*>(kept) : nullptr;
}

s32 PropFrameworkLink::modelJointIndex(const StringIdLeaky& name)
{
    return helper_ != nullptr && !name.isNull() ? helper_->jointIndex(name.chars()) : -1;
}

PixSkeletonControlPoints* PropFrameworkLink::holderSkeleton()
{
    // Cleared first, so that after a failed lookup the control point calls answer -1 or false
    // instead of using the previous holder.
    holder_ = nullptr;
    const u64 holder = links_ != nullptr ? links_->holderDoid() : 0;
    PixDoidDiraMap* directory = helper_ != nullptr ? helper_->objectDirectory() : nullptr;
    if (holder == 0 || directory == nullptr)
        return nullptr;
    holder_ = static_cast<PixAv3AnimatableSkeleton*>(
        directory->interfaceOfDoid(holder, InterfaceStringId<PixAv3AnimatableSkeleton>(), 0));
    return holder_ != nullptr ? static_cast<PixSkeletonControlPoints*>(this) : nullptr;
}

int PropFrameworkLink::controlPointIndex(const StringId& name)
{
    return holder_ != nullptr && !name.isNull() ? holder_->humanoidPointIndex(name.chars()) : -1;
}

bool PropFrameworkLink::controlPointPlacement(int index, Triple* position, FastOri* orientation)
{
    return holder_ != nullptr && index >= 0 && holder_->humanoidPointWorld(index, position, orientation);
}

Triple PropFrameworkLink::position()
{
    Triple at(0, 0, 0);
    if (helper_ != nullptr)
        helper_->position(&at);
    return at;
}

FastOri PropFrameworkLink::orientation()
{
    FastOri ori = FastOri::identity();
    if (helper_ != nullptr)
        helper_->orientation(&ori);
    return ori;
}

void PropFrameworkLink::hideEntry(u32 index)
{
    if (links_ != nullptr)
        links_->retitleInteraction(index, 0, u"");
}

bool PropFrameworkLink::startBackgroundEffect()
{
    return fx_.start(links_, helper_, GetStringId(u"backgroundFx"));
}

void PropFrameworkLink::stepEffects() { fx_.update(); }

void PropViewableT::initialize()
{
    started_ = link_.nodeDefs() != nullptr;
    if (started_)
        viewable_.initialize();
}

void PropViewableT::step()
{
    // If the definitions appear before the third step, the first two return here and the third
    // both initializes and steps.
    if (!started_) {
        if (link_.nodeDefs() == nullptr)
            return;
        viewable_.initialize();
        started_ = true;
    }
    viewable_.step();
}

namespace {

PiDiraFactory* NewPropFactory() { return NewAnimobFactory<PropAnimobF>(kPropTypeName, kPropAconf, kPropDomainSize); }

DiraFactoryRegistrant sPropRegistrant(NewPropFactory);

}  // namespace
