/*
 * Passes the windows' drawing calls on to the renderer's 2-D overlay, picking the blend mode and
 * skipping textures that have no render texture yet. Colour and alpha live in the overlay itself,
 * so they are shared with its other users.
 */
#include "GuiWindow/GuiWindowTwodRenderer.h"

#include "Ren/PixRenderCore.h"
#include "Ren/TwodRenderer.h"
#include "Tex/PixTexAsset.h"

namespace {

// Lines (the minimise zoom) go over every window.
constexpr float LinePriority = 1.0f;

class GuiWindowTwodRenderer final : public PoGuiWindowTwodRenderer
{
public:
    // The overlay is borrowed and must outlive this object. The factory refuses null, so the
    // methods use it unchecked.
    explicit GuiWindowTwodRenderer(TwodRenderer* overlay) : overlay_(overlay) {}

    void setColor(u32 rgb) override { overlay_->setColor(rgb); }
    u32 color() override { return overlay_->color(); }
    void setAlpha(u8 alpha) override { overlay_->setAlpha(alpha); }
    u8 alpha() override { return overlay_->alpha(); }
    // The overlay has one line mode; the mode is kept for the caller to restore.
    void setDrawingMode(int mode) override { mode_ = mode; }
    int drawingMode() override { return mode_; }
    void drawLine(float x1, float y1, float x2, float y2) override
    {
        overlay_->drawLine(x1, y1, x2, y2, LinePriority, TwodPlain);
    }
    // The eight floats of c go through in order as the quad's corners. A null asset or one without
    // a render texture draws nothing.
    void drawTexturedQuad(PixTexAsset* texture, const float* c, float uExtent, float vExtent, float priority,
                          bool blended) override
    {
        PixRenTexture* ren = texture != nullptr ? texture->renTexture() : nullptr;
        if (ren == nullptr)
            return;
        overlay_->drawTexturedQuadPart(ren, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], uExtent, vExtent,
                                       priority, blended ? TwodBlended : TwodPlain);
    }
    void drawTexturedQuadRange(PixTexAsset* texture, const float* c, float u0, float v0, float u1, float v1,
                               float priority) override
    {
        PixRenTexture* ren = texture != nullptr ? texture->renTexture() : nullptr;
        // The whole texture is queued first, then the queued item is narrowed to the wanted range.
        RenOp* item = ren != nullptr ? overlay_->drawTexturedQuad(ren, c[0], c[1], c[2], c[3], c[4], c[5], c[6],
                                                                  c[7], priority, TwodBlended)
                                     : nullptr;
        if (item != nullptr && (u0 != 0.0f || v0 != 0.0f || u1 != 1.0f || v1 != 1.0f)) {
            // Scale goes in the first two slots and offset in the last two. For u0 0.25 and u1
            // 0.75 the scale is 0.5 and the offset 0.25, so 0 maps to 0.25 and 1 to 0.75. The full
            // range skips this and the flag stays unset.
            item->textureTransform[0] = u1 - u0;
            item->textureTransform[1] = v1 - v0;
            item->textureTransform[2] = u0;
            item->textureTransform[3] = v0;
            item->flags |= RenOpTextureTransform;
        }
    }
    // Same path as drawTexturedQuad, but always in the filter mode.
    void drawOverlayQuad(PixTexAsset* texture, const float* c, float uExtent, float vExtent, float priority) override
    {
        PixRenTexture* ren = texture != nullptr ? texture->renTexture() : nullptr;
        if (ren != nullptr)
            overlay_->drawTexturedQuadPart(ren, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], uExtent, vExtent,
                                           priority, TwodFilter);
    }
    void deleteMe() override { delete this; }

private:
    TwodRenderer* overlay_;
    int mode_ = 0;
};

}  // namespace

// A null overlay gives a null renderer, so callers must check the result.
PoGuiWindowTwodRenderer* NewGuiWindowTwodRenderer(TwodRenderer* overlay)
{
    return overlay != nullptr ? new GuiWindowTwodRenderer(overlay) : nullptr;
}
