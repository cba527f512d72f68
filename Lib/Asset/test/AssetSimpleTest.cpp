/*
 * Tests the asset that works without a manager: start() reads the file at once, and failed reads
 * are tried again by the event queue. Each test makes its asset through SimpleFixture, which joins
 * it to a virtual clock, an in-memory file system and a recording loader. The fixture does not
 * delete assets, so each test calls deleteMe() itself while those objects are still alive.
 */
#include "Asset/PoAssetSimple.h"
#include "AssetTestSupport.h"
#include "MemFileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct SimpleFixture
{
    PiAsset* make(const std::u16string& name)
    {
        PoAssetSimple* s = NewAssetSimple();
        s->setFileSystem(&fs);
        s->setEventQueue(vq.queue());
        PiAsset* a = s->asset();
        a->setName(name.c_str());
        a->setLoader(&loader);
        return a;
    }
    int reads(const std::u16string& name) const
    {
        return static_cast<int>(std::count(fs.reads().begin(), fs.reads().end(), name));
    }
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingLoader loader;
};

TEST(AssetSimple, StartLoadsAndDeletePurges)
{
    SimpleFixture f;
    f.fs.putFile(u"/Resources/a.bin", "hello");
    PiAsset* a = f.make(u"Resources/a.bin");
    a->start();
    EXPECT_EQ(a->runMode(), 3);
    EXPECT_EQ(a->actualState(), AssetStateLoaded);
    EXPECT_EQ(f.loader.bytes[u"Resources/a.bin"], 5);
    a->deleteMe();
    EXPECT_EQ(f.loader.purged.size(), 1u);
    EXPECT_EQ(f.fs.openFiles(), 0);
}

TEST(AssetSimple, RefusedDataIsPurged)
{
    SimpleFixture f;
    f.fs.putFile(u"/a", "x");
    f.loader.refuse = true;
    PiAsset* a = f.make(u"a");
    a->start();
    EXPECT_EQ(a->actualState(), AssetStatePurged);
    // Unlike a plain failure, a refusal is followed by a purgeAsset callback, so the loader can
    // drop what it kept.
    EXPECT_EQ(f.loader.purged.size(), 1u);
    a->deleteMe();
}

TEST(AssetSimple, ErrorsRetryOnTheQueueClock)
{
    struct Case
    {
        TfsResult result;
        double delay;
    };
    for (const Case& c : {Case{TfsResultHardError, 100.0}, Case{TfsResultSoftError, 10.0}}) {
        SimpleFixture f;
        if (c.result == TfsResultSoftError)
            f.fs.failReads(u"/x", c.result, u"busy");
        TestLogCapture log{u"Asset"};
        PiAsset* a = f.make(u"x");
        a->start();
        EXPECT_EQ(a->actualState(), AssetStateClosedWithError);
        EXPECT_EQ(log.count(u"tag=9d7fca80 Asset not found: x"), c.result == TfsResultHardError ? 1 : 0);
        EXPECT_EQ(log.count(u"AssetSimple Soft Error: busy"), c.result == TfsResultSoftError ? 1 : 0);
        // Brackets the due time: at 99.99 s (or 9.99 s) there is still one read, and 0.02 s later
        // there are two.
        f.vq.advance(c.delay - 0.01);
        EXPECT_EQ(f.reads(u"/x"), 1);
        f.vq.advance(0.02);
        EXPECT_EQ(f.reads(u"/x"), 2);
        // The file appears: the next retry loads it.
        f.fs.putFile(u"/x", "abc");
        f.vq.advance(c.delay + 0.01);
        // The soft case stays in error although the file now exists, because failReads() still
        // applies to its path.
        EXPECT_EQ(a->actualState(), c.result == TfsResultHardError ? AssetStateLoaded : AssetStateClosedWithError);
        a->deleteMe();
        // Longer than either delay, so a retry left in the queue would run here.
        f.vq.advance(200.0); // a removed retry never runs on a freed asset
        EXPECT_EQ(f.fs.openFiles(), 0);
    }
}

TEST(AssetSimple, EscapingNamesAreRefused)
{
    SimpleFixture f;
    PiAsset* a = f.make(u"ok.bin");
    EXPECT_EQ(a->setName(u"../../etc/passwd"), -1);
    EXPECT_EQ(a->setName(u"/etc/passwd"), -1);
    // A refused name leaves the earlier one in place.
    EXPECT_EQ(std::u16string(a->name()), u"ok.bin");
    a->deleteMe();
}

} // namespace
