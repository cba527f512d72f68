// Small pieces both ends of a vis connection use: a block copied from bytes, and the clides that
// mark an object's static record as a deletion.
#pragma once

#include "Tbuf/PiTbufBlock.h"
#include "ZamtaCore/StringId.h"

#include <cstring>
#include <string_view>

// A new block (the caller's hold) with a copy of length bytes.
inline PiTbufBlock* VisCopyBlock(const u8* data, u32 length)
{
    PiTbufBlock* b = NewTbufBlockAnySize(length > 0 ? length : 1, TBUF_HERE);
    if (length > 0)
        std::memcpy(b->rwData(), data, length);
    b->setLength(length);
    return b;
}

// "corpse" marks a dead body.
inline bool VisIsCorpseClide(const StringIdLeaky& clide)
{
    const WChar* text = clide.chars();
    return text != nullptr && std::u16string_view(text) == u"corpse";
}

// An empty clide or "corpse": the object is gone.
inline bool VisIsDeadClide(const StringIdLeaky& clide)
{
    const WChar* text = clide.chars();
    return text == nullptr || text[0] == 0 || VisIsCorpseClide(clide);
}
