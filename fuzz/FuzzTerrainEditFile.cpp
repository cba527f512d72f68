// Edit session files over arbitrary bytes: the reader stays inside the data, keeps its tree
// consistent (every block under the session's block, the counts those of its data) and frees it.
#include "TerrainEditor/TerrainEditFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const std::vector<u8> bytes(data, data + size);
    // Not registered: the reader never reaches the database.
    TerrainEditTree tree(nullptr, TerrainBlockAddr{1, 2, 8, 3}, 1);
    uint32_t status = 0;
    ReadTerrainEditSession(bytes.data(), bytes.size(), &tree, &status);
    uint32_t blocks = 0;
    tree.walk([&](TerrainEditBlock* b) {
        ++blocks;
        if (b->addr.level < tree.blockAddr().level || b->addr.face != tree.blockAddr().face)
            std::abort();
        if (b->editedCount != (b->data ? uint32_t(b->data->editedCount()) : 0u))
            std::abort();
    });
    if (blocks != tree.blockCount())
        std::abort();
    return 0;
}
