// Releasing a bundle made of one vertex and one index buffer together with the two buffers.
#pragma once

#include "Ren/RenVbuf.h"

// Every pointer may be null and is null afterwards.
inline void RenReleaseBundle(PixRenMutableBbuf*& bbuf, PixRenUpdatableVbuf*& vbuf, PixRenUpdatableIbuf*& ibuf)
{
    if (bbuf != nullptr) {
        bbuf->clearVbufs();
        bbuf->clearIbufs();
        bbuf->release();
    }
    if (vbuf != nullptr)
        vbuf->release();
    if (ibuf != nullptr)
        ibuf->release();
    bbuf = nullptr;
    vbuf = nullptr;
    ibuf = nullptr;
}
