/*
 * Finds the one buffer pair that an aggregate copies from and gives up at the first missing link;
 * out is written only after the checks have passed, so a false return leaves it untouched.
 */
#include "Som/SomAggregate.h"

#include "Som/LoadedSomAsset1.h"
#include "Som/Som1.h"

bool SomAggregateSourceOf(PixSom* som, SomAggregateMesh* out)
{
    if (som == nullptr || !som->isLoaded())
        return false;
    PixSomGeometry* g = som->loadedGeometry();
    if (g == nullptr || g->numComponents() == 0)
        return false;
    // A negative entry marks an absent component, so the sign is tested before the casts to
    // unsigned.
    const s32 component = g->geometryIndex(0, 0);
    if (component < 0 || g->numVbufIbufs(static_cast<u32>(component)) == 0)
        return false;
    const SomVbufIbufDesc1* pair = g->vbufIbuf(static_cast<u32>(component), 0);
    if (pair == nullptr || pair->vbuf == nullptr || pair->ibuf == nullptr || pair->vbuf->data() == nullptr)
        return false;
    out->vertexCount = static_cast<u32>(pair->vbuf->numVertices());
    out->indexCount = static_cast<u32>(pair->ibuf->numIndexes());
    out->vertexFormat = pair->vbuf->format();
    out->primitiveType = pair->ibuf->primitiveType();
    out->vertices = pair->vbuf->data();
    out->indexes = pair->ibuf->indexes();
    return true;
}
