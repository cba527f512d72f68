/*
 * Copies the display's quads into renderer buffers and draws them. update() has to succeed before
 * draw() shows anything: it makes the buffers when there are none or the quad count changed, then
 * uploads the vertices if the display's emit count moved. A failed update leaves the mesh empty,
 * and the next one tries again.
 */
#include "Dice/DiceStripMesh.h"

#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"

#include <cstring>

bool DiceStripMesh::update(PixRenVbufFactory* factory, const DiceDisplay& display)
{
    if (bbuf_ == nullptr || quads_ != display.quadCount()) {
        release();
        if (factory == nullptr) return false;
        const u32 quads = display.quadCount();
        // Two quads, for example, take 8 vertices and 12 indices.
        vbuf_ = factory->newVbuf(static_cast<int>(4 * quads), DiceVertexFormat, __FILE__, __LINE__);
        ibuf_ = factory->newIbuf(static_cast<int>(6 * quads), __FILE__, __LINE__);
        bbuf_ = factory->newBbuf();
        if (vbuf_ == nullptr || ibuf_ == nullptr || bbuf_ == nullptr) {
            release();
            return false;
        }
        ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
        RenVertexIndex* out = ibuf_->beginUpdate();
        std::memcpy(out, display.indices().data(), display.indices().size() * sizeof(RenVertexIndex));
        ibuf_->setNumIndexes(static_cast<int>(display.indices().size()));
        ibuf_->endUpdate();
        bbuf_->addVbuf(vbuf_->asVbuf());
        bbuf_->addIbuf(ibuf_->asIbuf());
        quads_ = quads;
        // One off the current count, so that the new vertex buffer is filled below; a count of 0
        // wraps and still differs.
        uploadedEmits_ = display.emits() - 1;
    }
    if (uploadedEmits_ != display.emits()) {
        void* out = vbuf_->beginUpdate();
        std::memcpy(out, display.vertices().data(), display.vertices().size() * sizeof(DiceVertex));
        vbuf_->setNumVertices(static_cast<int>(display.vertices().size()));
        vbuf_->endUpdate();
        uploadedEmits_ = display.emits();
    }
    return true;
}

void DiceStripMesh::draw(PixRenderer* renderer, PixMaterial* material)
{
    if (bbuf_ == nullptr) return;
    if (material != nullptr)
        renderer->drawBbuf(bbuf_->asBbuf(), material);
    else
        renderer->drawBbuf(bbuf_->asBbuf());
}

void DiceStripMesh::release()
{
    if (bbuf_ != nullptr) bbuf_->release();
    if (vbuf_ != nullptr) vbuf_->release();
    if (ibuf_ != nullptr) ibuf_->release();
    // Cleared so that a repeated release, such as the destructor's, does nothing.
    bbuf_ = nullptr;
    vbuf_ = nullptr;
    ibuf_ = nullptr;
    quads_ = 0;
}
