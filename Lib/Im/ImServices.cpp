/*
 * Keeps one process-wide table of service factories, indexed by service id, and builds each
 * owner's set of services from it. A module registers its factory, make() later calls it and
 * stores the result, and the other set methods forward to what was stored. The set also records
 * the order of making, which setPilotDoid follows forwards and releaseAll backwards.
 */
#include "Im/ImServices.h"

#include "LogApi/Log.h"

namespace {

// Zero before any static initialiser runs, so that registrations may come in any order.
constinit ImServiceFactory gFactories[ImServiceCount] = {};

// Indexed by ImServiceId, so the order must match the enum; a name left out would leave a null
// pointer at the end, not a compile error.
const WChar* const kNames[ImServiceCount] = {
    u"scriptAssetManager",
    u"perfKnobManager",
    u"physEnv",
    u"animationAssetManager",
    u"aveAssetManager",
    u"aggregateSkinConfigAssetManager",
    u"emotionAssetManager",
    u"expressionAssetManager",
    u"emoticonAssetManager",
    u"graAssetManager",
    u"scriptEngine",
    u"sound",
    u"binaryAssetLoader",
    u"windows",
    u"sysMesgManager",
    u"uiSounds",
    u"avCustGroups",
    u"avCustResources",
    u"whosOnlineClient",
    u"organizerStorage",
    u"briefcase",
    u"oidpropDatabase",
    u"ovpClient",
};

bool Valid(ImServiceId id)
{
    return id >= 0 && id < ImServiceCount;
}

}  // namespace

bool ImRegisterService(ImServiceId id, ImServiceFactory factory, ImServiceFactory* previous)
{
    if (!Valid(id))
        return false;
    if (previous != nullptr)
        *previous = gFactories[id];
    gFactories[id] = factory;
    return true;
}

ImServiceFactory ImServiceFactoryOf(ImServiceId id)
{
    return Valid(id) ? gFactories[id] : nullptr;
}

const WChar* ImServiceName(ImServiceId id)
{
    return Valid(id) ? kNames[id] : u"?";
}

PixImService* ImServiceSet::make(ImServiceId id)
{
    if (!Valid(id))
        return nullptr;
    if (services_[id] != nullptr)
        return services_[id];
    const ImServiceFactory factory = gFactories[id];
    if (factory == nullptr) {
        if (!absentLogged_[id]) {
            absentLogged_[id] = true;
            ZLOG(log_, 3, u"%s: %s not in this build\n", logPrefix_, kNames[id]);
        }
        return nullptr;
    }
    // A factory that returns null leaves the slot empty and unrecorded, so the next make() calls
    // it again.
    services_[id] = factory();
    if (services_[id] != nullptr)
        made_[madeCount_++] = id;
    return services_[id];
}

void ImServiceSet::configure(ImServiceId id, const ImServiceContext& context)
{
    if (PixImService* s = Valid(id) ? services_[id] : nullptr)
        s->configure(context);
}

void ImServiceSet::setOperating(ImServiceId id)
{
    if (PixImService* s = Valid(id) ? services_[id] : nullptr)
        s->setOperating();
}

void ImServiceSet::step(ImServiceId id)
{
    if (PixImService* s = Valid(id) ? services_[id] : nullptr)
        s->step();
}

void ImServiceSet::setPilotDoid(u64 doid)
{
    for (int i = 0; i < madeCount_; ++i)
        if (PixImService* s = services_[made_[i]])
            s->setPilotDoid(doid);
}

void ImServiceSet::release(ImServiceId id)
{
    if (!Valid(id) || services_[id] == nullptr)
        return;
    PixImService* s = services_[id];
    // The slot and the order are updated before the service's own release runs, so a nested
    // release() of this id finds nothing to do. Releasing 7 from the made order 3, 7, 9 leaves 3,
    // 9 and a count of 2.
    services_[id] = nullptr;
    int kept = 0;
    for (int i = 0; i < madeCount_; ++i)
        if (made_[i] != id)
            made_[kept++] = made_[i];
    madeCount_ = kept;
    s->release();
}

void ImServiceSet::releaseAll()
{
    // Ends because release() drops the entry from made_ and so lowers madeCount_ on each pass.
    while (madeCount_ > 0)
        release(static_cast<ImServiceId>(made_[madeCount_ - 1]));
}
