// Edit session files: a header record, then one block record per block with edit data.
#pragma once

#include "TerrainEditor/TerrainEditTree.h"

#include <cstdint>
#include <vector>

// Blocks written: all when xmax is not above 0, else those touching the rectangle (face units).
struct TerrainSaveRegion
{
    int32_t xmin = 0;
    int32_t ymin = 0;
    int32_t xmax = 0;
    int32_t ymax = 0;
};

// Whether a block passes the save region.
bool TerrainBlockInSaveRegion(const TerrainBlockAddr& block, const TerrainSaveRegion& region);

// The file image of the tree with its status. False (logged, nothing written) when the status,
// face or level does not fit its field.
bool WriteTerrainEditSession(const TerrainEditTree& tree, uint32_t status, const TerrainSaveRegion& region,
                             std::vector<u8>* out);

// Reads a file image into a tree that holds no undo point and is not registered. The header sets the
// status, the session's block and its id; every block record gives its block new data. Reading
// stops (logged, false) at a record that does not decode or a block outside the session's block;
// what was read before it is kept.
bool ReadTerrainEditSession(const u8* data, size_t length, TerrainEditTree* tree, uint32_t* status);
