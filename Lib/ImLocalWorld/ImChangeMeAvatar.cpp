#include "ImLocalWorld/ImChangeMeAvatar.h"

#include "LogApi/Log.h"

namespace {

LogFacilityHandle sLog(u"ImChangeMeWindow");

}  // namespace

void ImChangeMeAvatar::onEdprops(u64 doid, const std::u16string& edprops)
{
    if (doid != doid_)
        return;
    ZLOG(sLog, 4, u"::onAvMapClientXmlUserResult: edprops fetched for avatar %lld\n", static_cast<long long>(doid));
    if (!viewReady_)
        world_->repaint();
    // The look changes on the avatar that is there: adding it again would make a second one.
    if (world_->hasObject(doid)) {
        if (!world_->applyEdprops(doid, edprops))
            ZLOG(sLog, 3, u"could not apply the edprops of avatar %lld\n", static_cast<long long>(doid));
    } else {
        world_->addObject(u"Avatar3", doid, position(), edprops);
    }
    world_->setView(0);
}
