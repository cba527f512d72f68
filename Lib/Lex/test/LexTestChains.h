// Chains of given bytes in chosen shapes, for the scanner tests.
#pragma once

#include "Tbuf/PoTbufChain.h"

#include <cstring>
#include <string>
#include <vector>

// A chain holding bytes, cut into blocks at the given offsets (ascending); a new buffer starts
// every blocksPerBuffer blocks. With skip > 0, the first block of each buffer starts with skip
// junk bytes that the buffer skips.
inline PoTbufChain* ChainOf(const std::string& bytes, const std::vector<size_t>& cuts = {}, int blocksPerBuffer = 9,
                            u32 skip = 0)
{
    PoTbufChain* chain = nullptr;
    PoTbuf* t = nullptr;
    size_t from = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t to = k < cuts.size() ? cuts[k] : bytes.size();
        bool fresh = false;
        if (!t || t->tailRoom() == 0 || t->blocks() >= blocksPerBuffer) {
            t = NewTbuf();
            fresh = true;
            if (chain)
                chain->append(t);
            else
                chain = MakeTbufChain(t);
        }
        const u32 junk = fresh ? skip : 0;
        PiTbufBlock* b = NewTbufBlock(static_cast<u32>(junk + to - from), TBUF_HERE);
        std::memset(b->rwData(), 'J', junk);
        if (to > from)
            std::memcpy(b->rwData() + junk, bytes.data() + from, to - from);
        t->addTail(b);
        if (junk)
            t->setBytesAtFrontToSkip(junk, TBUF_HERE);
        from = to;
    }
    return chain;
}

// UTF-16 text as bytes, low byte first.
inline std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}
