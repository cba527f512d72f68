/*
 * Checks how a frame left in a slot's back buffer ends up in a texture. The fixture wires an asset
 * manager to a virtual event queue, a hashing environment and a factory that records texture calls
 * as text. publish plays the decoding side, step picks the frame up, and the test reads the
 * recorded calls to see whether a texture was created or reused.
 */
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Movie/MovieTexture.h"
#include "Tex/PixTexAsset.h"
#include "Tex/TexAssetManager.h"

#include "RecordingTextureFactory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

namespace
{
class MovieTextureTest : public ::testing::Test
{
protected:
    MovieTextureTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        manager = NewTexAssetManager();
        manager->setEventQueue(vq.queue());
        manager->setTextureFactory(&factory);
        manager->setEnvironment(henv->environment());
        manager->setRunMode(RunModeOperating);
    }
    ~MovieTextureTest() override
    {
        // The manager goes before the environment it was given. The counts are compared last, when
        // the manager has had its chance to release the textures it still held.
        manager->checkPurge();
        manager->deleteMe();
        henv->deleteMe();
        EXPECT_EQ(factory.made, factory.released);
    }
    // Publishes a frame as the decoding thread does.
    void publish(int width, int height, u32 first)
    {
        MovieFrame frame;
        frame.width = width;
        frame.height = height;
        frame.pixels.assign(static_cast<size_t>(width * height), 0xFF000000u);
        // A marker in the first pixel tells one frame from the next in the recorded uploads; width
        // and height must therefore be at least 1.
        frame.pixels[0] = first;
        // The frame is built before the lock is taken, so the lock covers just the swap and the
        // flag. The old back buffer moves into frame and is freed after the lock is released.
        std::lock_guard<std::mutex> hold(slot.frameMutex);
        std::swap(slot.back, frame);
        slot.backFresh = true;
    }

    PoxHashingEnvironment* henv;
    VirtualQueue vq;
    RecordingTextureFactory factory;
    PoxTexAssetManager* manager;
    MovieSlot slot;
};

TEST_F(MovieTextureTest, FramesAreUploadedIntoOneTextureOfTheirSize)
{
    {
        // The inner scope destroys the texture before the provided count is checked below.
        MovieTexture texture(manager->manager());
        EXPECT_FALSE(texture.step(slot));
        EXPECT_EQ(texture.renTexture(), nullptr);

        publish(4, 2, 0xFF102030u);
        ASSERT_TRUE(texture.step(slot));
        ASSERT_NE(texture.asset(), nullptr);
        EXPECT_EQ(texture.asset()->width(), 4);
        EXPECT_EQ(texture.asset()->height(), 2);
        EXPECT_TRUE(factory.has("createTexture 4x2 format 6 wrap 0 mip 1 -> #1"));
        // The first pixel's bytes in memory: blue, green, red, alpha.
        EXPECT_EQ(factory.of(1).front(), "upload 0,0 4x2 to 0,0 format 6 first FF102030");
        PixRenTexture* first = texture.renTexture();
        EXPECT_NE(first, nullptr);

        // Nothing new: nothing uploaded.
        EXPECT_FALSE(texture.step(slot));
        publish(4, 2, 0xFF405060u);
        ASSERT_TRUE(texture.step(slot));
        // Same size, same texture object: the new pixels replace the old ones in place.
        EXPECT_EQ(texture.renTexture(), first);
        EXPECT_EQ(factory.of(1).back(), "upload 0,0 4x2 to 0,0 format 6 first FF405060");

        // Another size: a new texture.
        publish(8, 8, 0xFF000001u);
        ASSERT_TRUE(texture.step(slot));
        EXPECT_EQ(texture.asset()->width(), 8);
        EXPECT_TRUE(factory.has("createTexture 8x8 format 6 wrap 0 mip 1 -> #2"));
    }
    EXPECT_EQ(manager->providedCount(), 0);
}
}  // namespace
