// The animated texture: its own quads, one per active sequence, in one vertex buffer.
#pragma once

#include "Fx/PiFxAnimatedTexture.h"

#include <vector>

class PixRenMutableBbuf;
class PixRenTexture;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixTexAsset;

// Keeps the configuration apart from what is built from it. Texture, cell table and buffers can be
// dropped and made again from the stored name, counts and settings.
class FxAnimatedTexture final : public PiFxAnimatedTexture
{
public:
    // One cell: u from, v from, u to, v to.
    struct TextureUV
    {
        // The values are fractions of the texture, already pulled in by half a texel where its
        // size is known.
        float u0, v0, u1, v1;
    };
    // One quad's place in the animation; the two numbers index table_ as table_[sequence][cell].
    struct ActiveSequence
    {
        int sequence;
        int cell;
    };
    // Copied byte for byte into the vertex buffer, so the order and size of the members are part
    // of the buffer format.
    struct Vertex
    {
        float x, y, z;
        u32 color;
        float u, v;
    };

    FxAnimatedTexture() = default;

    // Sizes the buffers for the count set so far. With no active sequences none are made, and a
    // later setNumActiveSequences() makes them.
    void startOperating() override { buildGeometry(); }
    void stopOperating() override;
    void clearConfiguredState() override;

    void setSubviewableDesc(ViewerSubviewableDescNode* record) override;
    void setRenderSettings(const RenderSettingsBlock& settings) override;
    void setAnimation(const StringId& name, u32 cellsPerRow, u32 cellsInSequences, u32 sequences,
                      const TexSettings* loadParameter) override;
    bool isLoaded() override;
    void setAlpha(u8 alpha) override { alpha_ = alpha; }
    void setFaceCameraAroundUp(bool on) override { faceAroundUp_ = on; }
    // Has an effect only together with setFaceScreen(true), which also takes precedence over
    // setFaceCameraAroundUp().
    void setKeepOrientationOnScreen(bool on) override { keepOnScreen_ = on; }
    void setFaceScreen(bool on) override { faceScreen_ = on; }
    void setAdditive(bool on) override { additive_ = on; }
    void setFadeWithDistance(bool on) override { fade_ = on; }
    void setCentred(bool on) override { centred_ = on; }
    void setMirrored(bool on) override { mirrored_ = on; }
    void setNumActiveSequences(u32 count) override;
    void play() override { playing_ = true; }
    // Freezes the current cells; render() goes on drawing them.
    void stop() override { playing_ = false; }
    void chooseRandomSequences() override;
    bool isPlaying() override { return playing_; }
    void setPosition(const Triple& position) override { position_ = position; }
    void setOrientation(const FastOri& ori) override { orientation_ = ori; }
    void setSize(double width, double height) override;
    void render() override;
    void step() override;

    // Inspection.
    const std::vector<std::vector<TextureUV>>& cellTable() const { return table_; }
    const std::vector<ActiveSequence>& activeSequences() const { return active_; }
    // Positions are relative to the effect's position, and the list is filled even when there is
    // no buffer to upload to.
    const std::vector<Vertex>& lastVertices() const { return vertices_; }
    bool isMovie() const { return movie_ != nullptr; }

private:
    void load(const TexSettings* loadParameter);
    void release();
    void buildTable();
    void buildGeometry();
    void releaseGeometry();
    int randomSequence() const;

    // Not owned; render() writes the current position into it once the texture is loaded.
    ViewerSubviewableDescNode* record_ = nullptr;
    RenderSettingsBlock settings_;
    bool hasSettings_ = false;
    PixTexAsset* texture_ = nullptr;
    // load() fills either this or texture_, depending on the name, and render() prefers this one.
    PixRenTexture* movie_ = nullptr;
    StringId name_;
    // The name that the current texture was fetched for, as opposed to name_, which is the one
    // asked for.
    StringId loadedName_;
    const TexSettings* loadParameter_ = nullptr;
    u32 sequences_ = 0;
    u32 cellsInSequences_ = 0;
    // Kept at 1 or more, because buildTable() divides by it.
    u32 cellsPerRow_ = 1;
    // Empty means it has yet to be built; render() does that after loading.
    std::vector<std::vector<TextureUV>> table_;
    std::vector<ActiveSequence> active_;
    // Opacity before the distance fade, which render() multiplies in.
    u8 alpha_ = 255;
    bool faceAroundUp_ = false;
    bool faceScreen_ = false;
    bool keepOnScreen_ = false;
    bool playing_ = false;
    bool additive_ = false;
    bool fade_ = true;
    bool centred_ = false;
    bool mirrored_ = false;
    double width_ = 0.0;
    double height_ = 0.0;
    Triple position_{0, 0, 0};
    FastOri orientation_ = FastOri::identity();
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
    // Axes of the last quad that render() worked out, used again when the view direction leaves an
    // axis undefined.
    Triple lastRight_{1, 0, 0};
    Triple lastUp_{0, 1, 0};
    // Kept as a member so that its storage is reused from frame to frame.
    std::vector<Vertex> vertices_;
};
