// The graphic asset manager: per-domain references, user notifications, loading through the
// kernel's assets from an in-memory file system, and domain ends.
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"

#include "GraTestSupport.h"
#include "MemFileSystem.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <functional>
#include <png.h>
#include <string>

namespace {

// A 2 x 1 RGBA PNG written with libpng.
std::string PngFile()
{
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error jumps back here, and the helper then returns an empty string.
    if (setjmp(png_jmpbuf(png)) != 0)
        return {};
    // libpng hands over its output in pieces, and the callback appends each one to out through the
    // io pointer.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<char*>(data), n);
        },
        nullptr);
    png_set_IHDR(png, info, 2, 1, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Two pixels in R, G, B, A order, the first opaque and the second with alpha 0, so the tests
    // can tell whether channel order and alpha survive loading.
    u8 row[8] = {10, 20, 30, 255, 40, 50, 60, 0};
    png_write_row(png, row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A manager that is already operating, wired to a virtual queue and an in-memory file system
// holding one icon. The destructor body deletes the manager before vq and fs are destroyed, so the
// pointers it was given stay valid for its whole life.
struct Fixture
{
    Fixture()
    {
        FidEnableFidsInThread();
        manager = NewGraAssetManager();
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        manager->setName(u"IGM");
        manager->setRunMode(RunModeOperating);
        fs.putFile(u"/resources/icons/arrow.png", PngFile());
    }
    ~Fixture() { manager->deleteMe(); }
    PiGraAssetManager* m() { return manager->manager(); }

    VirtualQueue vq;
    MemFileSystem fs;
    PoGraAssetManager* manager;
};

// Records the notifications in the order they arrive. The onReady hook lets a test change the
// asset or its users in the middle of a notification.
struct User final : PiGraAssetUser
{
    void onGraAssetPurged(PiGraAsset*) override { calls.push_back("purged"); }
    void onGraAssetReady(PiGraAsset* asset) override
    {
        calls.push_back("ready");
        if (onReady)
            onReady(asset);
    }
    void onGraAssetChanged(PiGraAsset*) override { calls.push_back("changed"); }
    std::vector<std::string> calls;
    std::function<void(PiGraAsset*)> onReady;
};

TEST(GraAssetManager, LoadsThroughTheFileLayer)
{
    Fixture f;
    TestLogCapture log(u"Graphics");
    const StringId name = GetStringId(u"icons/arrow.png");
    PiGraAsset* a = f.m()->getAsset(name, 5, 7, GetStringId(u"menu"));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->runMode(), RunModeOperating);
    // The queue is not advanced before this check, so the load has finished by the time getAsset
    // returns. In these tests status 1 goes with a raster being there and 2 with none.
    EXPECT_EQ(a->status(), 1);
    EXPECT_EQ(a->userValue(), 7);
    const GrasterDesc& d = a->grasterDesc();
    EXPECT_EQ(d.width, 2);
    EXPECT_EQ(d.format, 5);
    // The file's bytes 10, 20, 30, 255 read as one word with red lowest: 0x0A, 0x14, 0x1E and 0xFF
    // from the bottom up.
    EXPECT_EQ(Word32(d, 0, 0), 0xFF1E140Au);
    EXPECT_EQ(Word32(d, 1, 0), 0x003C3228u);
    // Exactly one read, under the resource folder that the manager puts in front of the name.
    EXPECT_EQ(f.fs.reads(), std::vector<std::u16string>{u"/resources/icons/arrow.png"});
    bool pathLine = false;
    // Looks for a priority 5 line that starts with the asset prefix and contains the path. The
    // path is logged without the leading slash that the file system sees.
    for (const auto& l : log.lines)
        pathLine = pathLine || (l.message.find(u" is resources/icons/arrow.png\n") != std::u16string::npos &&
                                l.message.rfind(u"GraAsset ", 0) == 0 && l.priority == 5);
    EXPECT_TRUE(pathLine);
    // The same name and format finds it; another format makes a second asset (format 8 here).
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), a);
    PiGraAsset* b = f.m()->getAsset(name, 8, 0, StringIdNull);
    EXPECT_NE(b, a);
    EXPECT_EQ(b->grasterDesc().format, 8);
    // This was the only reference to the format-5 asset, so the lookup fails at once, while b
    // lives on under the same name in format 8.
    a->release();
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), nullptr);
    b->release();
}

TEST(GraAssetManager, MissingFileAndUnsafeNames)
{
    Fixture f;
    TestLogCapture log(u"Graphics");
    User u;
    PiGraAsset* a = f.m()->getAsset(GetStringId(u"icons/none.png"), 5, 0, StringIdNull);
    // The user is added after the load has already failed, and adding it does not replay anything,
    // so its call list stays empty.
    a->addUser(&u);
    EXPECT_EQ(a->status(), 2);
    EXPECT_TRUE(log.has(u"GraAsset::onFileNotFound: 'icons/none.png'\n", 3));
    EXPECT_TRUE(u.calls.empty());
    // Names from data cannot leave the resource folder.
    f.fs.putFile(u"/secret.png", PngFile());
    // The file does exist at the place this name would climb to. A status of 2 therefore shows
    // that the name was refused, not that nothing was there.
    PiGraAsset* up = f.m()->getAsset(GetStringId(u"../secret.png"), 5, 0, StringIdNull);
    EXPECT_EQ(up->status(), 2);
    // The list may be empty, and back() must not be called on an empty vector.
    EXPECT_TRUE(f.fs.reads().empty() || f.fs.reads().back() != u"/secret.png");
    // A name ending in a separator is logged and still served.
    PiGraAsset* folder = f.m()->getAsset(GetStringId(u"icons/"), 5, 0, StringIdNull);
    EXPECT_TRUE(log.has(u"tag=78e038ad Invalid attempt to create a graster of name: icons/\n", 2));
    folder->release();
    up->release();
    a->release();
}

TEST(GraAssetManager, OneReferencePerDomain)
{
    Fixture f;
    const StringId name = GetStringId(u"icons/arrow.png");
    const unsigned d1 = NewTestDomain(), d2 = NewTestDomain();
    PiGraAsset *a1, *a2;
    {
        DomainScope s(d1);
        a1 = f.m()->getAsset(name, 5, 0, GetStringId(u"one"));
    }
    {
        DomainScope s(d2);
        a2 = f.m()->getAsset(name, 5, 0, GetStringId(u"two"));
        // The second domain now holds two references to the asset, and addRef returns the asset
        // itself.
        EXPECT_EQ(a2->addRef(GetStringId(u"two")), a2);
    }
    // Both domains share one asset, because the name and format are the same.
    EXPECT_EQ(a1, a2);
    {
        DomainScope s(d1);
        // Drops the first domain's reference only; the lookup below still finds the asset through
        // the second domain.
        a1->release();
    }
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), a1);
    {
        // Both of the second domain's references go at once.
        DomainScope s(d2);
        a2->release();
    }
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), nullptr);
    EndTestDomain(d1);
    EndTestDomain(d2);
}

// Holders sharing an asset in one domain each drop their own reference: the asset stays while
// one of them holds it, whatever order they let go in; a domain holding none drops nothing.
TEST(GraAssetManager, ReleaseRefDropsOneReferenceOfTheCallingDomain)
{
    Fixture f;
    const StringId name = GetStringId(u"icons/arrow.png");
    const unsigned d1 = NewTestDomain(), d2 = NewTestDomain();
    PiGraAsset *first, *second, *third;
    {
        DomainScope s(d1);
        // Three references in one domain, two from getAsset and one from addRef. The three
        // pointers are equal, so the names only mark which holder lets go.
        first = f.m()->getAsset(name, 5, 0, StringIdNull);
        second = f.m()->getAsset(name, 5, 0, StringIdNull);
        third = second->addRef(StringIdNull);
    }
    ASSERT_EQ(first, second);
    ASSERT_EQ(second, third);
    {
        // The other domain holds none of them.
        DomainScope s(d2);
        // Had this counted against the first domain, the asset would vanish one step too early
        // below.
        third->releaseRef();
    }
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), first);
    {
        DomainScope s(d1);
        // From here the count in this domain goes 3, 2, 1, 0, and the asset has to be found until
        // the last step.
        second->releaseRef();
        EXPECT_EQ(f.m()->findAsset(name, 5, 0), first);
        first->releaseRef();
        EXPECT_EQ(f.m()->findAsset(name, 5, 0), third);
        EXPECT_EQ(third->status(), 1) << "the last holder still draws from it";
        EXPECT_EQ(third->grasterDesc().width, 2);
        third->releaseRef();
    }
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), nullptr);
    EndTestDomain(d1);
    EndTestDomain(d2);
}

TEST(GraAssetManager, RemovalDuringNotification)
{
    Fixture f;
    // Made without a name or format, which are set before start so that users can be added before
    // the load begins.
    PiGraAsset* a = f.m()->newAsset(0, StringIdNull);
    EXPECT_EQ(f.m()->findAsset(a->name(), 8, 0), nullptr); // never started
    a->setName(GetStringId(u"icons/arrow.png"));
    a->setTargetFormat(5);
    User first, second, third;
    // Users are told in reverse order of being added, so adding the third first makes it the last
    // to hear.
    GraAssetUserRecord* r3 = a->addUser(&third);
    GraAssetUserRecord* r2 = a->addUser(&second);
    GraAssetUserRecord* r1 = a->addUser(&first);
    (void)r3;
    // Newest first: first removes itself and second; third is still told.
    first.onReady = [&](PiGraAsset* asset) {
        // Removes the record being visited and the next one in line, the two removals that would
        // break a walk holding a plain pointer to its next record.
        asset->removeUser(r1);
        asset->removeUser(r2);
    };
    a->start();
    EXPECT_EQ(first.calls, std::vector<std::string>{"ready"});
    // The second user was removed before its turn, so it hears nothing.
    EXPECT_TRUE(second.calls.empty());
    EXPECT_EQ(third.calls, std::vector<std::string>{"ready"});
    a->release();
}

TEST(GraAssetManager, DeletionWhileNotifyingIsDeferred)
{
    Fixture f;
    PiGraAsset* a = f.m()->newAsset(0, StringIdNull);
    a->setName(GetStringId(u"icons/arrow.png"));
    a->setTargetFormat(5);
    User u, later;
    // Added first and so told last, which makes it the user the walk would reach after u.
    a->addUser(&later);
    a->addUser(&u);
    int statusInside = 0;
    u.onReady = [&](PiGraAsset* asset) {
        asset->release(); // the last reference
        // Reads the asset after its last reference is gone, which is valid only because the
        // deletion waits for the notification to end.
        statusInside = asset->status(); // still alive until the notification returns
    };
    a->start();
    EXPECT_EQ(statusInside, 1);
    // The walk ended with the deletion: the older user heard only the purge of the loaded raster.
    EXPECT_EQ(later.calls, std::vector<std::string>{"purged"});
    // The deferred deletion has happened by the time start returns.
    EXPECT_EQ(f.m()->findAsset(GetStringId(u"icons/arrow.png"), 5, 0), nullptr);
}

TEST(GraAssetManager, DomainEndDropsItsReferencesAndUsers)
{
    Fixture f;
    const StringId name = GetStringId(u"icons/arrow.png");
    const unsigned d = NewTestDomain();
    User inDomain;
    {
        DomainScope s(d);
        PiGraAsset* a = f.m()->getAsset(name, 5, 0, StringIdNull);
        // Added while the domain is active, so the record belongs to that domain and has to go
        // when it ends.
        a->addUser(&inDomain);
    }
    // Taken outside the domain's scope, this is a second reference to the asset loaded above, held
    // by the system domain.
    PiGraAsset* shared = f.m()->getAsset(name, 5, 0, StringIdNull);
    User outside;
    shared->addUser(&outside);
    EndTestDomain(d);
    // The system domain's reference keeps the asset; the ended domain's user is gone.
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), shared);
    GrasterPtr g = MakeGraster(1, 1, 5);
    shared->setSourceKind(GraAssetFromPixels);
    // Replacing the pixels notifies the users, which shows who is still registered after the
    // domain's end.
    shared->setGraster(&g->desc());
    // This user came after the load, so it has no ready call, only the change.
    EXPECT_EQ(outside.calls, std::vector<std::string>{"changed"});
    shared->release();
    // The ended domain's user heard neither the change nor the purge.
    EXPECT_TRUE(inDomain.calls.empty());

    // A domain that held the only reference takes the asset with it.
    const unsigned d2 = NewTestDomain();
    {
        DomainScope s(d2);
        // The result is dropped on purpose: only the end of the domain may remove this reference.
        f.m()->getAsset(name, 5, 0, StringIdNull);
    }
    EXPECT_NE(f.m()->findAsset(name, 5, 0), nullptr);
    EndTestDomain(d2);
    EXPECT_EQ(f.m()->findAsset(name, 5, 0), nullptr);
}

TEST(GraAssetManager, PixelsGivenDirectly)
{
    Fixture f;
    PiGraAsset* a = f.m()->newAsset(3, GetStringId(u"chat"));
    a->setSourceKind(GraAssetFromPixels);
    a->makeUniqueName();
    // The generated name starts with a dollar sign.
    EXPECT_EQ(a->name().chars()[0], u'$');
    a->start();
    // Starting an asset of this kind loads nothing, so it has no raster until setGraster supplies
    // one.
    EXPECT_EQ(a->status(), 2);
    User u;
    a->addUser(&u);
    // Every byte is filled with 0x11, so a 16-bit pixel reads 0x1111.
    GrasterPtr g = MakeGraster(3, 2, 8, 0x11);
    a->setGraster(&g->desc());
    EXPECT_EQ(a->status(), 1);
    // The asset keeps its own copy, so the test's raster can change or go without affecting it.
    EXPECT_NE(a->grasterDesc().data, g->desc().data);
    EXPECT_EQ(Word16(a->grasterDesc(), 2, 1), 0x1111);
    // Same size: copied in place; another size: replaced; null: dropped.
    u8* before = a->grasterDesc().data;
    SetWord16(g->desc(), 0, 0, 0x2222);
    a->setGraster(&g->desc());
    // The same address shows that the pixels were copied into the existing raster, so a view of it
    // taken earlier stays valid.
    EXPECT_EQ(a->grasterDesc().data, before);
    EXPECT_EQ(Word16(a->grasterDesc(), 0, 0), 0x2222);
    a->setGraster(nullptr);
    EXPECT_EQ(a->status(), 2);
    // One call for the first pixels, one for the copy in place and one for dropping them; the user
    // came after start.
    EXPECT_EQ(u.calls, (std::vector<std::string>{"changed", "changed", "changed"}));
    a->release();
}

TEST(GraAssetManager, StoppingTheManagerDeletesEverything)
{
    Fixture f;
    f.m()->getAsset(GetStringId(u"icons/arrow.png"), 5, 0, StringIdNull);
    // Neither asset is released by the test, and this one was never started, so stopping the
    // manager has to delete both kinds.
    f.m()->newAsset(0, StringIdNull);
    int blockValue = 0;
    GraAssetBlockDesc* b1 = f.manager->addBlockDesc(&blockValue);
    GraAssetBlockDesc* b2 = f.manager->addBlockDesc(nullptr);
    // New descriptors go to the front: the second one added points to the first, which points back
    // to it.
    EXPECT_EQ(b2->next, b1);
    EXPECT_EQ(b1->previous, b2);
    EXPECT_EQ(b1->block, &blockValue);
    EXPECT_EQ(std::u16string(f.manager->name()), u"IGM");
    // Leaving the operating mode is what empties the manager. The object itself lives on, can
    // still be queried below, and is deleted by the fixture.
    f.manager->setRunMode(RunModeReboot);
    EXPECT_EQ(f.manager->runMode(), RunModeReboot);
    // The name given by the fixture is gone too, and the manager is back to its default name and
    // folder.
    EXPECT_EQ(std::u16string(f.manager->name()), u"GenericGraAssetManager");
    EXPECT_EQ(f.manager->folder(), GetStringId(u"resources"));
    EXPECT_EQ(f.m()->findAsset(GetStringId(u"icons/arrow.png"), 5, 0), nullptr);

    PiGraAssetBlock* block = NewGraAssetBlock1();
    // A new block starts frozen and can be named and deleted without ever running.
    EXPECT_EQ(block->blockRunMode(), RunModeFrozen);
    block->setBlockName(u"MenuGraAssetManager");
    EXPECT_EQ(std::u16string(block->blockName()), u"MenuGraAssetManager");
    block->deleteBlock();
}

} // namespace
