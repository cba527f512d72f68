// The dummies of one body type: 128 entries keyed by doid, the 8 x 128 colour texture that holds
// one row of palette colours per dummy, and the billboards of a frame gathered into one vertex
// buffer of 512 vertices drawn at once.
#pragma once

#include "DummyDira/DummyDiraData.h"

#include "Ren/PixRenderSystem.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "ZamtaBase/ZamtaBase.h"

#include <unordered_map>
#include <vector>

class ImpSkuteAssetNameInfoUserHelper1;
class PixAveAssetManager;
class PixRenMutableBbuf;
class PixRenTexture;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;
class PixRenTextureFactory;
class PixRenderer;

constexpr int DummyDiraTypeIndexNumIndices = 2;
constexpr int DummyDiraRenderCapacity = 128;
constexpr int DummyDiraBillboardVertices = 512;
constexpr int DummyDiraColorColumns = 8;
// A sphere of this radius around a dummy is tested against the view volume.
constexpr double DummyDiraCullRadius = 1.5;

// The folder of every dummy asset.
constexpr const WChar* DummyDiraAssetFolder = u"DummyDira";

struct DummyDiraTypeInfo
{
    float billboardHalfWidth;
    float billboardHalfHeight;
    double fullModelDistanceSquared;
    const WChar* billboardColorTexture;
    const WChar* billboardAlphaTexture;
    const WChar* modelName;
    const WChar* secondSkinPartName;
    const WChar* aggregateSkinConfigName;
    const WChar* morphAssetName;
};

// The names of the morphs in the morph asset, by DummyDiraMorph index.
extern const WChar* const DummyDiraMorphNames[DummyDiraMorphCount];

// Type 0 male, type 1 female.
const DummyDiraTypeInfo& DummyDiraTypeInfoOf(int typeIndex);

// A billboard vertex: position, normal, one texture coordinate pair.
struct DummyDiraBillboardVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};

class DummyDiraTypeRenderData final : private PixSkuteAssetNameInfo
{
public:
    explicit DummyDiraTypeRenderData(int typeIndex);
    ~DummyDiraTypeRenderData();
    DummyDiraTypeRenderData(const DummyDiraTypeRenderData&) = delete;
    DummyDiraTypeRenderData& operator=(const DummyDiraTypeRenderData&) = delete;

    int typeIndex() const { return typeIndex_; }
    // The names the body's skin asks for its files (each at most 64 units; 3 when one does not
    // fit); its users are kept by a helper of their own.
    PixSkuteAssetNameInfo* assetNameInfo() { return this; }
    void notifyAssetNameUsers();
    DummyDiraData& entry(int index) { return entries_[static_cast<size_t>(index)]; }
    // The entry of the doid, or null.
    DummyDiraData* find(u64 doid);

    // The doid's entry (taken anew, the lowest free one, when it has none), given the visual and one
    // more vis reference when visReference is set: its render index, or -1 when all are taken.
    int allocateRenderIndex(u64 doid, const DummyDiraVisual& visual, bool visReference, double now,
                            PixDummyDiraRandom* random);
    // Out of the table; the object-map registration is cancelled.
    void release(int index);

    // Writes the entry's palette colours into its row of the colour texture.
    void uploadColors(int index, PixAveAssetManager* aves);
    const u32* colorTexels() const { return colors_.data(); }
    bool colorTextureChanged() const { return colorsChanged_; }

    // The vertex and index buffers and the colour texture; false when they cannot be made.
    bool openDrawing(PixRenVbufFactory* vbufs, PixRenTextureFactory* textures);
    void closeDrawing();
    // Uploads the colour texture when it changed; false when there is none.
    bool bindColorTexture();

    // Starts a frame's billboards: the camera's vectors give the quads' sides and normal.
    void beginBillboards(const Triple& cameraPosition, const FastOri& cameraOrientation);
    // Adds the entry's billboard when it touches the view volume: the vertices used (0 or 4).
    int appendBillboard(const DummyDiraData& dummy, const RenViewVolume& volume);
    int verticesLeft() const { return DummyDiraBillboardVertices - static_cast<int>(vertices_.size()); }
    const std::vector<DummyDiraBillboardVertex>& billboardVertices() const { return vertices_; }
    // Draws the frame's billboards through the renderer, at the camera position.
    void drawBillboards(PixRenderer* renderer);

private:
    // --- PixSkuteAssetNameInfo ---
    int composeAssetName(const WChar* library, const WChar* animation, WChar* name, int variant) override;
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override;
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user) override;
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser* user, u32 key) override;
    int skuteFileName(const WChar* library, int skin, const WChar* skinName, WChar* name) override;
    int skeletonFileName(const WChar* library, WChar* name) override;
    int aggregateSkinConfigName(WChar* name) override;
    int morphFileName(const WChar* library, int skin, WChar* name) override;
    int animationFileName(const WChar* library, const WChar* format, WChar* name, bool shortName) override;
    int emotionFileName(const WChar* library, const WChar* emotion, WChar* name) override;
    int emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                        WChar* name) override;
    int emoticonFileName(const WChar* library, const WChar* format, WChar* name) override;
    int expressionFileName(const WChar* library, const WChar* expression, WChar* name) override;
    int textureFileName(const WChar* library, int skin, int unused, const WChar* texture, WChar* name) override;
    int libraryFileName(const WChar* library, const WChar* file, WChar* name) override;
    int scriptFileName(const WChar* library, u64 number, WChar* name) override;

    int typeIndex_;
    ImpSkuteAssetNameInfoUserHelper1* nameUsers_ = nullptr;
    std::vector<DummyDiraData> entries_;
    std::unordered_map<u64, int> byDoid_;
    // RGBA texels, row r for render index r.
    std::vector<u32> colors_;
    bool colorsChanged_ = true;

    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
    PixRenTexture* colorTexture_ = nullptr;
    std::vector<DummyDiraBillboardVertex> vertices_;
    Triple cameraPosition_ = Triple(0, 0, 0);
    Triple halfWidth_ = Triple(0, 0, 0), halfHeight_ = Triple(0, 0, 0), normal_ = Triple(0, 0, 1);
};
