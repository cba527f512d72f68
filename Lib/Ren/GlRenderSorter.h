// The OpenGL core's render sorter: the sorted and overlay lists, the grouped list that keeps the
// ops of one texture together (and within a texture those of one bundle), and the frame arena.
#pragma once

#include "Ren/PixRenderCore.h"

#include <memory>
#include <vector>

class GlRenderSorter final : public PixRenderSorter
{
public:
    GlRenderSorter();
    GlRenderSorter(const GlRenderSorter&) = delete;
    GlRenderSorter& operator=(const GlRenderSorter&) = delete;
    ~GlRenderSorter();

    void attach(PixRenderSystem* system, PixRenderCore* core) override;
    void addSorted(RenOp* op) override;
    void addOverlay(RenOp* op) override;
    void addGrouped(RenOp* op) override;
    // Aligned to 8 bytes (a pointer's alignment), counting the bytes requested.
    void* allocate(u32 bytes) override;
    void reset() override;
    void trackHighWater() override;
    RenOp* groupedOps() override { return grouped_; }
    RenOp* sortedOps() override { return sorted_; }
    RenOp* overlayOps() override { return overlay_; }

    PixRenderSystem* renderSystem() const { return system_; }
    PixRenderCore* renderCore() const { return core_; }
    u32 requestedBytes() const { return requested_; }
    u32 highWater() const { return highWater_; }

private:
    struct PairEntry
    {
        void* texture;
        PixRenBbuf* bbuf;
        RenOp* first;
        int next;
    };
    struct TextureEntry
    {
        void* texture;
        RenOp* last;
        int next;
    };
    static constexpr int PairBuckets = 256;
    static constexpr int TextureBuckets = 128;

    static void insertSorted(RenOp** head, RenOp* op);
    PairEntry* findPair(void* texture, PixRenBbuf* bbuf, int bucket);
    TextureEntry* findTexture(void* texture, int bucket);

    PixRenderSystem* system_ = nullptr;
    PixRenderCore* core_ = nullptr;
    RenOp* grouped_ = nullptr;
    RenOp* sorted_ = nullptr;
    RenOp* overlay_ = nullptr;
    int pairHeads_[PairBuckets];
    int textureHeads_[TextureBuckets];
    std::vector<PairEntry> pairs_;
    std::vector<TextureEntry> textures_;
    std::unique_ptr<u8[]> arena_;
    u32 cursor_ = 0;
    u32 requested_ = 0;
    u32 highWater_ = 0;
};
