// The purgeable helper: a power-of-two raster and a provided texture while operating, nothing while
// stopped.
#include "Fid/Fid.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Tex/TexAssetManager.h"

#include "RecordingTextureFactory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace {

// Follows one helper from stopped to operating and back, using a recording factory to check which
// texture calls it causes. The queue and factory are declared first, so they outlive the manager
// that uses them.
TEST(PurgibleTexAssetHelperTest, HoldsMemoryOnlyWhileOperating)
{
    FidEnableFidsInThread();
    VirtualQueue vq;
    RecordingTextureFactory factory;
    PoxTexAssetManager* m = NewTexAssetManager();
    m->setEventQueue(vq.queue());
    m->setTextureFactory(&factory);
    m->setRunMode(RunModeOperating);

    PoxPurgibleTexAssetHelper* h = NewPurgibleTexAssetHelper("gui/Panel.cpp", 42);
    EXPECT_EQ(std::u16string(h->helperName()), u"gui/Panel.cpp:42:PurgibleTexAssetHelper");
    h->setTexAssetManager(m->manager());
    h->setWidth(100);
    h->setHeight(60);
    h->setFormat(GraFormatRgba);
    h->setFlagByte(1);
    h->setMipmaps(false);
    EXPECT_EQ(h->raster(), nullptr);
    h->setRunMode(RunModeOperating);
    ASSERT_NE(h->raster(), nullptr);
    // Each side grows to the next power of two, 100 to 128 and 60 to 64, while the view keeps the
    // requested size.
    EXPECT_EQ(h->rasterWidth(), 128);
    EXPECT_EQ(h->rasterHeight(), 64);
    EXPECT_EQ(h->view()->width, 100);
    EXPECT_EQ(h->view()->height, 60);
    ASSERT_NE(h->texAsset(), nullptr);
    EXPECT_EQ(h->texAsset()->settings()->width, 128);
    EXPECT_EQ(h->texAsset()->settings()->format, GraFormatRgba);
    EXPECT_TRUE(factory.has("createTexture 128x64 format 5 wrap 0 mip 1 -> #1"));
    EXPECT_EQ(m->providedCount(), 1);

    // Marks the corner of the updated rectangle, so the recorded first pixel shows that the upload
    // starts at 10,20 and not at the raster's origin.
    h->view()->pixel(10, 20)[0] = 0x5A;
    h->update(10, 20, 5, 5);
    EXPECT_EQ(factory.of(1).back(), "upload 10,20 5x5 to 10,20 format 5 first 0000005A");
    h->refresh();
    // A refresh sends the 100x60 view rather than the whole 128x64 raster, and its first pixel is
    // the untouched one at 0,0.
    EXPECT_EQ(factory.of(1).back(), "upload 0,0 100x60 to 0,0 format 5 first 00000000");

    h->setRunMode(RunModeFrozen);
    EXPECT_EQ(h->raster(), nullptr);
    EXPECT_EQ(h->texAsset(), nullptr);
    EXPECT_EQ(m->providedCount(), 0);
    // Freezing has already dropped the provided count to 0; the factory's release count is checked
    // only after this purge, which deletes released textures.
    m->checkPurge();
    EXPECT_EQ(factory.released, 1);
    h->deleteMe();
    m->deleteMe();
}

} // namespace
