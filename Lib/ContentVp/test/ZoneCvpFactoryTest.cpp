// The zones' provider factory: each call makes a new, independent provider in Reboot.
#include "ContentVp/ZoneCvpFactory.h"

#include "ContentVp/ContentVp1.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>

TEST(ZoneCvpFactoryTest, MakesNewProvidersInReboot)
{
    EXPECT_EQ(std::string(ZoneCvpFactoryTypeName), "ZoneCvpFactory");
    ZoneCvpFactory* factory = NewZoneCvpFactory();
    ContentVp1* first = factory->newContentVp();
    ContentVp1* second = factory->newContentVp();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->runMode(), RunModeReboot);
    EXPECT_EQ(first->probeDistance(), 10.0);
    EXPECT_EQ(first->doid(), 0u);
    first->setProbeDistance(3.0);
    first->setDoid(42);
    EXPECT_EQ(second->probeDistance(), 10.0);
    EXPECT_EQ(second->doid(), 0u);
    // The providers outlive the factory.
    factory->deleteMe();
    EXPECT_EQ(first->doid(), 42u);
    first->deleteMe();
    second->deleteMe();
}
