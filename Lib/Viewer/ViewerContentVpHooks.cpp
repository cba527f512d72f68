// Gives the content view providers their viewable helpers.
#include "ContentVp/ContentVp1.h"
#include "Dira/PoxSubthobMan.h"
#include "Viewer/ViewableHelper1.h"

namespace {

// Hands back null if there is no helper or it yields no subthob; otherwise environment and doid
// are set before the caller sees it.
PixSubthob* NewHelperSubthob(PixEnvironment* environment, u64 doid)
{
    PoxViewableHelper1* helper = NewPoxViewableHelper1();
    PixSubthob* subthob = helper != nullptr ? helper->subthob() : nullptr;
    if (subthob != nullptr) {
        subthob->setEnvironment(environment);
        subthob->setDoid(doid);
    }
    return subthob;
}

// Never read: its initialiser runs for the side effect of registering the factory.
[[maybe_unused]] const bool Registered = [] {
    ContentVpSetViewableHelperFactory(&NewHelperSubthob);
    return true;
}();

}  // namespace
