// The viewable helper a provider makes on first use.
#include "ContentVp/ContentVp1.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

namespace {

TEST(ContentVp1ViewableHelper, IsMadeOnceAndJoinsTheHelperManager)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    ContentVp1* cvp = NewContentVp1();
    cvp->setEnvironment(store->environment());
    cvp->setDoid(77);
    PixSubthob* helper = cvp->viewableHelper();
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(cvp->viewableHelper(), helper);
    // The helper manager holds it and gives it its run mode.
    cvp->setRunMode(3);
    EXPECT_EQ(helper->runMode(), 3);
    // Leaving Operating releases the manager's parts; the next use makes a new helper.
    cvp->setRunMode(1);
    cvp->setEnvironment(store->environment());
    EXPECT_NE(cvp->viewableHelper(), nullptr);
    cvp->deleteMe();
    store->deleteMe();
}

}  // namespace
