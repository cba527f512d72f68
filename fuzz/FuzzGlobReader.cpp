// Glob files from arbitrary bytes, read into a glob's layout edit with an operation log: the
// reader reads only within the data, a refused file adds no block, and an accepted file's blocks
// can all be undone and written back out.
#include "Glob/Glob.h"
#include "Glob/GlobWriter.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 80000)
        return 0;
    // An exact copy, so that the sanitizer sees any read past the input.
    const std::vector<u8> bytes(data, data + size);
    Glob* glob = NewGlob();
    std::vector<GlobLogEntry> log(glob->layoutLogLength());
    PixGlobLayout* layout = glob->beginLayoutEdit(log.data(), 0, false);
    PixGlobReader* reader = GetGlobReader();
    reader->setLayout(layout);
    reader->setData(bytes.data());
    reader->setLength(u32(bytes.size()));
    const u32 result = reader->read(false, nullptr);
    if (result != 0 && glob->numBlocks() != 0)
        std::abort();
    if (result == 0) {
        std::vector<u8> out(GlobWriterBufferSize);
        u32 written = 0;
        glob->writeGlob(out.data(), u32(out.size()), &written, nullptr);
        if (written > out.size())
            std::abort();
        layout->undo();
        if (glob->numBlocks() != 0)
            std::abort();
    }
    layout->endLayoutEdit(false);
    delete glob;
    return 0;
}
