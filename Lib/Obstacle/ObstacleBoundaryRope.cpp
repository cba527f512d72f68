/*
 * Turns four posts into a drawable triangle strip: the vertices are computed in a local array,
 * copied to a vertex buffer and joined with an index buffer in one render item. Later builds
 * rewrite both buffers in place and keep the objects already made, so the item, which gets its
 * buffers only once, draws the new shape. The rebuild flag clears only when a build reaches its
 * end.
 */
#include "Obstacle/ObstacleBoundaryRope.h"

#include "Material/PixMaterialFactory.h"
#include "Obstacle/Obstacle.h"
#include "Obstacle/ObstacleTexts.h"
#include "Ren/PixMaterial.h"
#include "Ren/RenVbufFactory.h"

#include <cstring>

ObstacleBoundaryRope::~ObstacleBoundaryRope()
{
    // A build that stopped early leaves some of these null, hence the separate tests.
    if (item_ != nullptr)
        item_->release();
    if (vbuf_ != nullptr)
        vbuf_->release();
    if (ibuf_ != nullptr)
        ibuf_->release();
    if (material_ != nullptr)
        material_->releaseMaterial();
}

bool ObstacleBoundaryRope::build(PixRenVbufFactory* buffers, PixMaterialFactory* materials, const Triple posts[4],
                                 const Triple& obstacle, const Triple& up, const ObstacleRopeSettings& settings,
                                 const char16_t* texture)
{
    if (buffers == nullptr)
        return false;
    if (vbuf_ == nullptr)
        vbuf_ = buffers->newVbuf(ObstacleRopeVertexCount, ObstacleRopeVertexFormat, __FILE__, __LINE__);
    if (vbuf_ == nullptr)
        return false;
    ObstacleRopeVertex rope[ObstacleRopeVertexCount];
    ObstacleRopeVertices(posts, obstacle, up, settings, rope);
    void* at = vbuf_->beginUpdate();
    std::memcpy(at, rope, sizeof rope);
    vbuf_->setNumVertices(ObstacleRopeVertexCount);
    vbuf_->endUpdate();
    if (ibuf_ == nullptr)
        ibuf_ = buffers->newIbuf(ObstacleRopeVertexCount, __FILE__, __LINE__);
    if (ibuf_ == nullptr)
        return false;
    ibuf_->setPrimitiveType(RenPrimitiveTriangleStrip);
    RenVertexIndex* ix = ibuf_->beginUpdate();
    // The indexes simply count up, so the strip takes the vertices in the order they were written:
    // triangle 0-1-2, then 1-2-3, and so on.
    for (int i = 0; i < ObstacleRopeVertexCount; ++i)
        ix[i] = static_cast<RenVertexIndex>(i);
    ibuf_->setNumIndexes(ObstacleRopeVertexCount);
    ibuf_->endUpdate();
    if (item_ == nullptr) {
        item_ = buffers->newBbuf();
        if (item_ == nullptr)
            return false;
        item_->addIbuf(ibuf_->asIbuf());
        item_->addVbuf(vbuf_->asVbuf());
    }
    // A rope without a material still counts as built; while material_ is null, the next build
    // tries again.
    if (material_ == nullptr && materials != nullptr) {
        const char16_t* name = texture != nullptr && texture[0] != 0 ? texture : ObstacleDefaultRopeTexture;
        // Texture names come from the object's data: they stay below the texture root.
        if (ObstacleNameStaysBelowRoot(name))
            material_ = materials->newMaterialFromTextureFile(name, 0, StringId(u"Obstacle::boundaryRope"));
        else
            ObstacleLog(2, u"Obstacle::boundaryRope: texture name leaves its root; no material\n");
    }
    rebuild_ = false;
    return true;
}
