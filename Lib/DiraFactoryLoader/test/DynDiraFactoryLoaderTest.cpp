// The plug-in loader with two small real plug-ins: registration, the creators, and the refusal of
// untrusted files and folders.
#include "DiraFactoryLoader/DiraPlugin.h"
#include "DiraFactoryLoader/DynDiraFactoryLoader.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Os/OsClock.h"
#include "Os/OsLibrary.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct PluginRoot : ::testing::Test
{
    PluginRoot()
    {
        root = fs::temp_directory_path() / ("zamta-plugins-" + std::to_string(OsMonotonicNanoseconds()));
        dlls = root / "resources" / "dlls";
        fs::create_directories(dlls);
        fs::permissions(root, fs::perms(0755));
        fs::permissions(dlls, fs::perms(0755));
    }
    ~PluginRoot() override
    {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void put(const char* source, const std::string& name, unsigned mode = 0755)
    {
        fs::copy_file(source, dlls / name, fs::copy_options::overwrite_existing);
        fs::permissions(dlls / name, fs::perms(mode));
    }

    std::vector<std::string> scanned(DynDiraFactoryLoader& loader)
    {
        std::vector<std::string> names;
        for (int i = 0; i < loader.count(); ++i)
            names.push_back(loader.dll(i)->path());
        return names;
    }

    static int RegistrantsOf(const char16_t* type)
    {
        int n = 0;
        for (DiraFactoryRegistrant* r = DiraFactoryRegistrant::firstFactory(); r; r = r->nextFactory())
            if (r->factory() != nullptr && r->typeName() == GetStringId(type))
                ++n;
        return n;
    }

    fs::path root;
    fs::path dlls;
};

TEST_F(PluginRoot, FactoryPluginIsRegisteredSettersPluginAddsNone)
{
    TestLogCapture log(u"DiraFactoryLoader");
    put(ZAMTA_FACTORY_PLUGIN, "b-factory.so");
    put(ZAMTA_SETTERS_PLUGIN, "a-setters.so");
    put(ZAMTA_SETTERS_PLUGIN, "readme.txt");
    DynDiraFactoryLoader loader;
    loader.setFolder(root.c_str());
    ASSERT_TRUE(loader.scanFolder());
    EXPECT_EQ(scanned(loader), (std::vector<std::string>{"a-setters.so", "b-factory.so"}));
    const int before = RegistrantsOf(u"PluginTestThing");
    EXPECT_EQ(loader.loadAll(), 1);
    EXPECT_EQ(RegistrantsOf(u"PluginTestThing"), before + 1);

    DiraDll* setters = loader.dll(0);
    ASSERT_TRUE(setters->isLoaded());
    EXPECT_EQ(setters->makeDiraFactory(), nullptr);
    EXPECT_EQ(setters->makeDiraFactoryFunction(), nullptr);
    // Both setters ran, in order, and the creators answered null with their log lines.
    DiraDll* factory = loader.dll(1);
    ASSERT_NE(factory->makeDiraFactory(), nullptr);
    EXPECT_EQ(factory->makeDiraFactory()->typeName(), GetStringId(u"PluginTestThing"));
    OsTrust trust;
    void* again = OsLibraryOpenBelow(root.c_str(), "resources/dlls/a-setters.so", &trust, nullptr, 0);
    ASSERT_NE(again, nullptr);
    auto calls = reinterpret_cast<int (*)()>(OsLibrarySymbol(again, "PluginSetterCalls"));
    auto answers = reinterpret_cast<void* (*)(int)>(OsLibrarySymbol(again, "PluginCreatorAnswers"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls(), 11);
    EXPECT_EQ(answers(0), nullptr);
    EXPECT_EQ(answers(1), nullptr);
    EXPECT_EQ(log.count(u"none can be made yet", 3), 2);
    OsLibraryClose(again);
    // Loading logs nothing else.
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(PluginRoot, UntrustedFilesAndFoldersAreRefused)
{
    struct Case
    {
        const char* name;
        unsigned fileMode;
        unsigned folderMode;
        const char16_t* line;  // null: loaded
    };
    const Case cases[] = {
        {"ok.so", 0755, 0755, nullptr},
        {"group-writable.so", 0775, 0755, u"DynDiraFactoryLoader: refusing plug-in group-writable.so: writable by group or others\n"},
        {"other-writable.so", 0757, 0755, u"DynDiraFactoryLoader: refusing plug-in other-writable.so: writable by group or others\n"},
        {"in-open-folder.so", 0755, 0775, u"writable by group or others\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dlls);
        fs::create_directories(dlls);
        put(ZAMTA_SETTERS_PLUGIN, c.name, c.fileMode);
        fs::permissions(dlls, fs::perms(c.folderMode));
        TestLogCapture log(u"DiraFactoryLoader");
        DynDiraFactoryLoader loader;
        loader.setFolder(root.c_str());
        const bool listed = loader.scanFolder();
        EXPECT_EQ(listed, c.folderMode == 0755);
        if (listed)
            loader.loadAll();
        if (c.line == nullptr) {
            ASSERT_EQ(loader.count(), 1);
            EXPECT_TRUE(loader.dll(0)->isLoaded());
        } else {
            EXPECT_TRUE(log.contains(std::u16string(c.line), 3));
            EXPECT_TRUE(loader.count() == 0 || !loader.dll(0)->isLoaded());
        }
        if (c.folderMode != 0755) {
            EXPECT_TRUE(log.contains(u"refusing the plug-in folder"));
        }
    }
}

TEST_F(PluginRoot, LinksLeavingTheFolderAndOtherEntriesAreRefused)
{
    const fs::path outside = root.parent_path() / (root.filename().string() + "-outside.so");
    fs::copy_file(ZAMTA_FACTORY_PLUGIN, outside, fs::copy_options::overwrite_existing);
    fs::create_symlink(outside, dlls / "link-out.so");
    fs::create_symlink("../../inside.so", dlls / "link-up.so");
    fs::copy_file(ZAMTA_SETTERS_PLUGIN, root / "inside.so");
    fs::create_directory(dlls / "folder.so");
    put(ZAMTA_SETTERS_PLUGIN, "z-setters.so");
    TestLogCapture log(u"DiraFactoryLoader");
    DynDiraFactoryLoader loader;
    loader.setFolder(root.c_str());
    ASSERT_TRUE(loader.scanFolder());
    loader.loadAll();
    EXPECT_EQ(scanned(loader), (std::vector<std::string>{"folder.so", "link-out.so", "link-up.so", "z-setters.so"}));
    EXPECT_TRUE(log.has(u"DynDiraFactoryLoader: refusing plug-in link-out.so: missing or outside\n", 3));
    EXPECT_TRUE(log.has(u"DynDiraFactoryLoader: refusing plug-in folder.so: not a regular file\n", 3));
    EXPECT_FALSE(loader.dll(1)->isLoaded());
    // A link that stays below the root is followed.
    EXPECT_TRUE(loader.dll(2)->isLoaded());
    EXPECT_TRUE(loader.dll(3)->isLoaded());
    std::error_code ignored;
    fs::remove(outside, ignored);
}

TEST_F(PluginRoot, AtMostTheFirst128InSortedOrder)
{
    for (int i = 129; i >= 0; --i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.so", i);
        std::FILE* f = std::fopen((dlls / name).c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    TestLogCapture log(u"DiraFactoryLoader");
    DynDiraFactoryLoader loader;
    loader.setFolder(root.c_str());
    ASSERT_TRUE(loader.scanFolder());
    ASSERT_EQ(loader.count(), 128);
    EXPECT_EQ(loader.dll(0)->path(), "p000.so");
    EXPECT_EQ(loader.dll(127)->path(), "p127.so");
    EXPECT_TRUE(log.has(u"DynDiraFactoryLoader: 130 plug-ins found; only the first 128 are loaded\n", 3));
    // A second scan keeps what the first found.
    EXPECT_TRUE(loader.scanFolder());
    EXPECT_EQ(loader.count(), 128);
    loader.stopOperating();
    EXPECT_EQ(loader.count(), 0);
}

TEST_F(PluginRoot, MissingFolderOrRootListsNothingQuietly)
{
    TestLogCapture log(u"DiraFactoryLoader");
    DynDiraFactoryLoader loader;
    EXPECT_FALSE(loader.scanFolder());
    fs::remove_all(root / "resources");
    loader.setFolder(root.c_str());
    EXPECT_FALSE(loader.scanFolder());
    EXPECT_EQ(loader.count(), 0);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PluginRoot, ProgramLoadRunsOnceFromTheInstallationRoot)
{
    put(ZAMTA_FACTORY_PLUGIN, "factory.so");
    const std::string narrow = root.string();
    ASSERT_TRUE(SetZamtaRootPath(std::u16string(narrow.begin(), narrow.end()).c_str()));
    const int before = RegistrantsOf(u"PluginTestThing");
    EXPECT_EQ(LoadPluginDiraFactories(), 1);
    EXPECT_EQ(LoadPluginDiraFactories(), 1);
    EXPECT_EQ(RegistrantsOf(u"PluginTestThing"), before + 1);
    ReferenceBuiltInDiraFactories();
}

}  // namespace
