// Registry keys on a temporary per-user store: the cut path, the buffer's last byte, writing,
// deleting and swapping values, reopening, the read-only machine store and the link operations.
#include "Client/RegistryLinks.h"

#include "Os/OsRegistry.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

struct RegistryFixture : ::testing::Test
{
    RegistryFixture()
    {
        folder = std::filesystem::temp_directory_path() / ("zamta-reg-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        OsRegistrySetLocations(folder.c_str(), folder.c_str());
        factory = NewRegistryKeyFactory();
    }
    ~RegistryFixture() override
    {
        factory->release();
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    PixRegistryKeyFactory* factory = nullptr;
};

TEST_F(RegistryFixture, LongPathIsCutTo255)
{
    const std::string path = "SOFTWARE\\ZamtaWorks\\" + std::string(280, 'k');
    ASSERT_EQ(path.size(), 300u);
    PixRegistryKey* key = factory->openKey(RegistryRootCurrentUser, path.c_str(), true);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(std::string(key->path()), path.substr(0, 255));
    key->release();
}

TEST_F(RegistryFixture, StringOfTheBufferSizeKeepsTheLastByteZero)
{
    PixRegistryKey* key = factory->openKey(RegistryRootCurrentUser, "SOFTWARE\\ZamtaWorks\\Zamta\\LocalSettings", true);
    ASSERT_NE(key, nullptr);
    std::string big(2048, 'x');
    ASSERT_EQ(key->writeValue("Big", big.data(), 2048, OsRegistryTypeString), 0); // no terminator of its own
    const char* text = key->readString("Big");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 2047u);
    u32 size = 0, type = 0;
    EXPECT_EQ(key->queryValue("Big", &size, &type), 0);
    EXPECT_EQ(size, 2048u);
    EXPECT_EQ(type, OsRegistryTypeString);
    char small[16];
    EXPECT_EQ(key->readValue("Big", small, sizeof small, &type), 3);
    EXPECT_EQ(key->readValue("Missing", small, sizeof small, &type), 1);
    EXPECT_EQ(key->queryValue("Missing", &size, &type), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(type, 0u);
    key->release();
}

TEST_F(RegistryFixture, WriteDeleteAndDefaultValue)
{
    PixRegistryKey* key = factory->openKey(RegistryRootCurrentUser, "SOFTWARE\\Test", true);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->writeString("C:/zamta", nullptr));
    EXPECT_TRUE(key->writeString("1.2", "CurrentVersion"));
    EXPECT_STREQ(key->readString(nullptr), "C:/zamta");
    EXPECT_STREQ(key->readString("CurrentVersion"), "1.2");
    EXPECT_EQ(key->deleteValue("CurrentVersion"), 0);
    EXPECT_EQ(key->readString("CurrentVersion"), nullptr);
    EXPECT_EQ(key->deleteValue("CurrentVersion"), 1);
    EXPECT_TRUE(key->writeString(nullptr, "CurrentVersion")); // deleting a missing value is fine
    EXPECT_EQ(key->reopen(), 0);
    EXPECT_STREQ(key->readString(nullptr), "C:/zamta");
    key->release();

    // Without create a missing key is not opened; an existing one is.
    EXPECT_EQ(factory->openKey(RegistryRootCurrentUser, "SOFTWARE\\Nothing", false), nullptr);
    PixRegistryKey* again = factory->openKey(RegistryRootCurrentUser, "software\\test", false);
    ASSERT_NE(again, nullptr);
    EXPECT_STREQ(again->readString(nullptr), "C:/zamta");
    again->release();
}

TEST_F(RegistryFixture, SwapPresentWithMissing)
{
    PixRegistryKey* a = factory->openKey(RegistryRootCurrentUser, "SOFTWARE\\ZamtaWorks\\Zamta", true);
    PixRegistryKey* b = factory->openKey(RegistryRootCurrentUser, "SOFTWARE\\ZamtaWorks\\Zamta1", true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->writeString("https://example.test/login", "LoginUrl"));
    EXPECT_TRUE(a->swapValue("LoginUrl", b, "LoginUrl"));
    EXPECT_EQ(a->readString("LoginUrl"), nullptr);
    EXPECT_STREQ(b->readString("LoginUrl"), "https://example.test/login");
    // Two present values change places.
    ASSERT_TRUE(a->writeString("A", "GroupName"));
    ASSERT_TRUE(b->writeString("B", "GroupName"));
    EXPECT_TRUE(a->swapValue("GroupName", b, "GroupName"));
    EXPECT_STREQ(a->readString("GroupName"), "B");
    EXPECT_STREQ(b->readString("GroupName"), "A");
    a->release();
    b->release();
}

TEST_F(RegistryFixture, MachineStoreIsReadOnlyAndUnknownRootsFail)
{
    EXPECT_EQ(factory->openKey(RegistryRootLocalMachine, "SOFTWARE\\ZamtaWorks\\Zamta\\LocalSettings", true), nullptr);
    EXPECT_EQ(factory->openKey(7, "SOFTWARE", true), nullptr);
    EXPECT_EQ(factory->openKey(-1, "SOFTWARE", true), nullptr);
    // The application's fallback: the current user's store.
    PixRegistryKey* key = factory->openKey(RegistryRootCurrentUser, "SOFTWARE\\ZamtaWorks\\Zamta\\LocalSettings", true);
    ASSERT_NE(key, nullptr);
    key->release();
}

TEST_F(RegistryFixture, LinkOperationsAnswerFalse)
{
    EXPECT_FALSE(factory->archiveLinks(1));
    EXPECT_FALSE(factory->archiveLinks(0));
    EXPECT_FALSE(factory->restoreLinks(1, true));
    EXPECT_FALSE(factory->restoreLinks(1, true));
    EXPECT_FALSE(factory->restoreLinks(0, true));
}

} // namespace
