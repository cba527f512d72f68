// The centerpiece's credits display: a box of six textured squares floating above the object,
// tumbling with the world-object clock, each face scrolling one credits text line by line (a ring
// of 16-pixel text rows in the face's texture), tinted with the colour of a point light at the
// object whose colour drifts with the same clock.
#pragma once

#include "Centerpiece/CenterpieceCredits.h"
#include "Gra/Graster.h"
#include "Math/FastOri.h"
#include "Ren/PixRenderCore.h"

#include <memory>
#include <string>
#include <vector>

class PixLightRegistrar;
class PixRenderer;
class PixRenMutableBbuf;
class PixRenTexture;
class PixRenTextureFactory;
class PixRenUpdatableIbuf;
class PixRenUpdatableVbuf;
class PixRenVbufFactory;

// What the display reaches of its object and the client.
class PixCenterpieceViewableLink
{
public:
    virtual const CenterpieceParams* parameters() = 0;
    virtual u64 objectDoid() = 0;
    // The world-object clock's current value.
    virtual u64 clock() = 0;
    virtual Triple position() = 0;
    virtual FastOri orientation() = 0;
    // The local up vector at the object's position.
    virtual Triple up() = 0;
    // The frame's renderer; null when the object is not drawn.
    virtual PixRenderer* renderContext() = 0;
    virtual PixRenVbufFactory* vbufFactory() = 0;
    virtual PixRenTextureFactory* textureFactory() = 0;
    // Null: no light.
    virtual PixLightRegistrar* lightRegistrar() = 0;

protected:
    ~PixCenterpieceViewableLink() = default;
};

// Vertex format 41: position, normal, texture coordinates.
struct CenterpieceVertex
{
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(CenterpieceVertex) == 32);

// The four vertices of face f (normals +x, -x, +y, -y, +z, -z), v before the scroller's update.
void CenterpieceFaceVertices(int face, double fullSize, double insetSize, CenterpieceVertex out[4]);

// A credits line's style prefix ("-" left aligned, "/" italic, "*" bold, "_" underline, in any
// order): the font attribute flags, whether left aligned, and the text after the prefix.
struct CenterpieceLineStyle
{
    int attributes = 0;
    bool left = false;
    std::u16string text;
};
CenterpieceLineStyle CenterpieceParseLineStyle(const std::u16string& line);

// Text effect 1 (runs of one offset) or 2 (an offset per pixel) on a 1-5-5-5 raster, seeded with
// the clock value the line was drawn at; other effects leave the raster as it is.
void CenterpieceTextEffect(GrasterDesc* raster, s32 effect, double effectAmount, u64 seed);

class CenterpieceViewable final
{
public:
    static constexpr int Faces = 6;

    explicit CenterpieceViewable(PixCenterpieceViewableLink* link);
    ~CenterpieceViewable();
    CenterpieceViewable(const CenterpieceViewable&) = delete;
    CenterpieceViewable& operator=(const CenterpieceViewable&) = delete;

    // Builds the buffers, textures and scrollers; false without parameters or renderer factories.
    bool initialize();
    void step() { render(); }
    // Takes the clock, gives the box's tumble and its offset above the object in the object's
    // frame, and places and colours the light.
    void pose(FastOri* orientation, float offset[3]);
    // Draws the box into the frame's render context, if there is one.
    void render();

    u64 clockValue() const { return clock_; }
    const LightDesc& light() const { return light_; }
    const TextureScroller* scroller(int face) const { return faces_[face].scroller.get(); }
    const std::vector<std::u16string>& lines(int face) const { return faces_[face].lines; }

private:
    class RowPainter;
    struct Face
    {
        PixRenUpdatableIbuf* ibuf = nullptr;
        PixRenMutableBbuf* node = nullptr;
        PixRenTexture* texture = nullptr;
        std::unique_ptr<RowPainter> painter;
        std::unique_ptr<TextureScroller> scroller;
        std::vector<std::u16string> lines;
    };

    void release();

    PixCenterpieceViewableLink* link_;
    CenterpieceParams params_;
    LightDesc light_;
    u64 clock_ = 0;
    u64 lightDoid_ = 0;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    Face faces_[Faces];
};
