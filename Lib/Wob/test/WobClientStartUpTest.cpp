#include "Client/ClientObjectServices.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Wob/WobSelectionService.h"
#include "Wob/WobViewerScreenPick.h"

#include <gtest/gtest.h>

namespace {

TEST(WobClientStartUp, TheStartUpMakesThePublishedServicesAndStopsThem)
{
    FidEnableFidsInThread();
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    ClientObjectServicesMaker make = GetClientObjectServicesMaker();
    ASSERT_NE(make, nullptr);
    PixClientObjectServices* services = make(env);
    ASSERT_NE(services, nullptr);
    auto* selection = static_cast<PixWobSelectionService*>(env->variable(StringId(WobSelectionServiceEnvName)));
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(env->variable(StringId(WobScreenPickEnvName)), static_cast<void*>(WobViewerScreenPick()));
    PixWobSelectionRequest* request = selection->newSelectionRequest();
    ASSERT_NE(request, nullptr);
    services->setPilotDoid(0);
    services->stop();
    EXPECT_EQ(env->variable(StringId(WobSelectionServiceEnvName)), nullptr);
    EXPECT_EQ(env->variable(StringId(WobScreenPickEnvName)), nullptr);
    store->deleteMe();
}

}  // namespace
