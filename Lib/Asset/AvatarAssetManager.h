// The cache behind a manager of one kind of avatar asset: files of one extension under
// "Resources/" of the environment's resource file system, read on its event queue, with the two
// avatar folders "Av/ft0/" and "Av/mt0/" preloaded.
#pragma once

#include "Asset/PoxNonPurgableAssetManager.h"

// Operating, named name, converting files through loader. Made in the system domain.
ZAMTA_KERNEL_API PoxNonPurgableAssetManager* NewAvatarAssetCache(PixEnvironment* env, PiNonPurgableAssetLoader* loader,
                                                                 const WChar* name, const WChar* extension);
// Stops and deletes a cache made above; null does nothing.
ZAMTA_KERNEL_API void EndAvatarAssetCache(PoxNonPurgableAssetManager* cache);
