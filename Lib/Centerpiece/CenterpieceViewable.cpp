/*
 * Draws a box of six text squares above an object and drives the light that colours them. Building
 * copies the parameters and gives each face its own texture, row painter and scroller, while one
 * vertex buffer serves all six. Each pose then stores the clock value and the light's colour, and
 * the next render takes both from there, so tumble, scroll position and tint belong to the same
 * moment. While rendering, a scroller may ask its painter to draw a line into the face's texture,
 * and its answer moves the texture coordinates.
 */
#include "Centerpiece/CenterpieceViewable.h"

#include "Font/FontFunctions.h"
#include "Ren/LightManager1.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/RenVertexFormat.h"
#include "ZamtaText/Utf8Strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Must describe the fields of CenterpieceVertex in their order, because the buffer's memory is
// written through a cast to that struct.
constexpr u32 kVertexFormat = RenVertexPosition | RenVertexNormal | RenVertexTexCoord0;
constexpr int kRowHeight = static_cast<int>(TextureScroller::RowHeight);
constexpr int kTextureFormat = GraFormat1555;
constexpr size_t kMaxFontName = 63;
constexpr size_t kMaxLineChars = 99;
// The configuration may ask for sides up to 2^30; a face's texture stays within this.
constexpr int kMaxTextureSide = 2048;

// Corners run top left, bottom left, bottom right, top right as seen from outside the face; render
// counts on 0 and 3 being the top pair.
const float kNormals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const float kCorners[4][2] = {{-1, 1}, {-1, -1}, {1, -1}, {1, 1}};

u32 NextEffectState(u32 state)
{
    return state * 388174395u + 944186217u;
}

int EffectOffset(u32 state, int amount)
{
    // Gives -amount, 0 or +amount. Bits 17 and 16 cancel when equal, so two of their four
    // combinations leave the pixel's brightness alone.
    return (static_cast<int>((state >> 17) & 1) - static_cast<int>((state >> 16) & 1)) * amount;
}

// Kept within 0 to 255: a bright channel pushed past 255 would otherwise wrap to black.
// A 1-5-5-5 view of width x height pixels, rows packed.
GrasterDesc Raster1555(std::vector<u8>& pixels, int width, int height)
{
    // The raster points into the vector, so the vector must outlive it and must not be resized
    // meanwhile.
    GrasterDesc raster;
    raster.width = width;
    raster.height = height;
    raster.setFormat(kTextureFormat);
    raster.stride = width * 2;
    raster.data = pixels.data();
    raster.dataSize = static_cast<int>(pixels.size());
    return raster;
}

int Channel(int value)
{
    // Clearing the low three bits leaves a five-bit level in the top of the byte. Shift packs with
    // plain shifts, so leftover low bits of red would spill into green's field.
    return std::clamp(value, 0, 255) & 0xF8;
}

// Widens each five-bit channel to eight bits, adds the offset and packs it again. Level 10 is 80;
// with +8 it becomes 88, level 11. Masking rounds down, so +4 leaves level 10 as it is while -4
// gives 76, level 9. The top bit of the pixel comes out 0 in any case.
void Shift(u8* pixel, int offset)
{
    u16 p;
    std::memcpy(&p, pixel, 2);
    const int red = Channel((((p >> 10) & 31) << 3) + offset);
    const int green = Channel((((p >> 5) & 31) << 3) + offset);
    const int blue = Channel(((p & 31) << 3) + offset);
    p = static_cast<u16>((red << 7) | (green << 2) | (blue >> 3));
    std::memcpy(pixel, &p, 2);
}

}  // namespace

void CenterpieceFaceVertices(int face, double fullSize, double insetSize, CenterpieceVertex out[4])
{
    // The face's centre lies fullSize along its normal and the corners lie insetSize to each side,
    // so the sizes are half lengths. Corner 0 of face +x is (fullSize, insetSize, insetSize). The
    // signs taken from the normal keep the corners counterclockwise seen from outside on opposite
    // faces too; render culls back faces, so a flipped sign would hide a face.
    const float* n = kNormals[face];
    for (int i = 0; i < 4; ++i) {
        const double a = kCorners[i][0], b = kCorners[i][1];
        double w[3];
        if (n[0] != 0) {
            w[0] = 0;
            w[1] = b;
            w[2] = -n[0] * a;
        } else if (n[1] != 0) {
            w[0] = n[1] * a;
            w[1] = 0;
            w[2] = -b;
        } else {
            w[0] = n[2] * a;
            w[1] = b;
            w[2] = 0;
        }
        CenterpieceVertex& v = out[i];
        v.x = static_cast<float>(n[0] * fullSize + insetSize * w[0]);
        v.y = static_cast<float>(n[1] * fullSize + insetSize * w[1]);
        v.z = static_cast<float>(n[2] * fullSize + insetSize * w[2]);
        v.nx = n[0];
        v.ny = n[1];
        v.nz = n[2];
        v.u = static_cast<float>((a + 1) / 2);
        v.v = static_cast<float>(-(b + 1) / 2);
    }
}

CenterpieceLineStyle CenterpieceParseLineStyle(const std::u16string& line)
{
    // The first character that is no marker ends the prefix, and later markers are plain text:
    // "-*Face zero" gives left, bold and "Face zero", while "a-b" stays whole. A line of markers
    // alone gives an empty text.
    CenterpieceLineStyle style;
    size_t i = 0;
    for (; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == u'-')
            style.left = true;
        else if (c == u'/')
            style.attributes |= FontAttributesItalic;
        else if (c == u'*')
            style.attributes |= FontAttributesBold;
        else if (c == u'_')
            style.attributes |= FontAttributesUnderline;
        else
            break;
    }
    style.text = line.substr(i, kMaxLineChars);
    return style;
}

void CenterpieceTextEffect(GrasterDesc* raster, s32 effect, double effectAmount, u64 seed)
{
    if ((effect != 1 && effect != 2) || raster == nullptr || raster->bytesPerPixel != 2)
        return;
    // One unit of effectAmount is one five-bit colour level, 8 of 256. The fraction is cut, so
    // amounts below 0.125 shift nothing.
    const int amount = static_cast<int>(effectAmount * 8.0);
    // The low 32 bits of the seed fix the whole pattern: the same seed on a raster of the same
    // size repeats it.
    u32 state = static_cast<u32>(seed);
    int run = 0;
    int offset = 0;
    for (int y = 0; y < raster->height; ++y) {
        for (int x = 0; x < raster->width; ++x) {
            if (effect == 2) {
                state = NextEffectState(state);
                offset = EffectOffset(state, amount);
            } else {
                if (run == 0) {
                    state = NextEffectState(state);
                    offset = EffectOffset(state, amount);
                    run = static_cast<int>((state >> 3) & 63);
                }
                --run;
            }
            // Black pixels are shifted as well, so the noise also shows around the letters.
            Shift(raster->pixel(x, y), offset);
        }
    }
}

// Draws a credits line into one 16-pixel row of a face's texture.
class CenterpieceViewable::RowPainter final : public PixCenterpieceRowPainter
{
public:
    // Copies the text settings but only borrows the texture, which must outlive the painter. The
    // row buffer is allocated once, at two bytes per pixel, and reused for every line.
    RowPainter(PixRenTexture* texture, int width, int height, const CenterpieceParams& p)
        : texture_(texture), width_(width), height_(height), effect_(p.effect), effectAmount_(p.effectAmount),
          fontSize_(static_cast<int>(p.fontSize))
    {
        const WChar* font = p.font.chars() ? p.font.chars() : u"";
        font_ = U16ToUtf8String(font);
        if (font_.size() > kMaxFontName)
            font_.resize(kMaxFontName);
        row_.assign(static_cast<size_t>(width_) * kRowHeight * 2, 0);
    }

    void drawRow(u32 row, const std::u16string& line, u64 noiseSeed) override
    {
        GrasterDesc raster = Raster1555(row_, width_, kRowHeight);
        // The buffer still holds the line drawn before, which would otherwise show through the new
        // one.
        std::memset(row_.data(), 0, row_.size());
        const CenterpieceLineStyle style = CenterpieceParseLineStyle(line);
        FontDrawStringPrimitive(&raster, style.text.c_str(), 0, 0, width_, kRowHeight, -1, font_.c_str(),
                                style.attributes, fontSize_,
                                style.left ? FontAlignmentTopLeft : FontAlignmentTopCenter);
        CenterpieceTextEffect(&raster, effect_, effectAmount_, noiseSeed);
        // The last row of a texture whose height is no multiple of the row height is cut.
        const int y = static_cast<int>(row) * kRowHeight;
        // With a height of 100, row 6 starts at 96 and uploads 4 pixel rows; row 7 would start at
        // 112 and uploads nothing.
        const int rows = std::min(kRowHeight, height_ - y);
        if (rows > 0)
            texture_->upload(&raster, 0, 0, width_, rows, 0, y);
    }

private:
    PixRenTexture* texture_;
    int width_;
    int height_;
    s32 effect_;
    double effectAmount_;
    int fontSize_;
    std::string font_;
    std::vector<u8> row_;
};

// The link is borrowed and is used again in the destructor, so it must outlive the display.
// CenterpieceViewableT ensures this by declaring its link before the display.
CenterpieceViewable::CenterpieceViewable(PixCenterpieceViewableLink* link) : link_(link) {}

CenterpieceViewable::~CenterpieceViewable()
{
    // The registrar keeps the owner: the light goes with the display.
    if (lightDoid_ != 0)
        if (PixLightRegistrar* lights = link_->lightRegistrar())
            lights->unregisterLight(lightDoid_, 0);
    release();
}

// Frees users before what they use: the scroller holds the painter, the painter holds the texture,
// and the node refers to both buffers. Resetting each face to its defaults makes a second call
// harmless. The light registration is not touched here.
void CenterpieceViewable::release()
{
    for (Face& f : faces_) {
        f.scroller.reset();
        f.painter.reset();
        if (f.node != nullptr) {
            f.node->clearVbufs();
            f.node->clearIbufs();
            f.node->release();
        }
        if (f.ibuf != nullptr)
            f.ibuf->release();
        if (f.texture != nullptr)
            f.texture->releaseRenTexture();
        f = Face();
    }
    if (vbuf_ != nullptr)
        vbuf_->release();
    vbuf_ = nullptr;
}

bool CenterpieceViewable::initialize()
{
    release();
    const CenterpieceParams* p = link_->parameters();
    if (p == nullptr)
        return false;
    // A copy, so parameters that change later take effect only at the next initialize.
    params_ = *p;

    // Position and diffuse colour are left to pose, which sets them before it registers the light.
    light_ = LightDesc();
    light_.enabled = true;
    light_.ambient = 0;
    light_.specular = 0;
    light_.constantAttenuation = 0.0;
    light_.linearAttenuation = params_.lightAttenuation;
    light_.quadraticAttenuation = 0.0;
    light_.positional = true;
    light_.direction = Triple(1.0, 0.0, 0.0);
    light_.spotCutoff = 180.0;

    PixRenVbufFactory* vbufs = link_->vbufFactory();
    PixRenTextureFactory* textures = link_->textureFactory();
    if (vbufs == nullptr || textures == nullptr)
        return false;

    // Face f owns vertices 4f to 4f + 3. The buffer stays open for update across the whole loop,
    // since each face writes its corners through the same pointer.
    vbuf_ = vbufs->newVbuf(4 * Faces, kVertexFormat, __FILE__, __LINE__);
    if (vbuf_ == nullptr)
        return false;
    auto* vertices = static_cast<CenterpieceVertex*>(vbuf_->beginUpdate());
    vbuf_->setNumVertices(4 * Faces);
    const int width = std::clamp(params_.width, 8, kMaxTextureSide);
    const int height = std::clamp(params_.height, 8, kMaxTextureSide);
    std::vector<u8> noise(static_cast<size_t>(width) * height * 2);
    for (int f = 0; f < Faces; ++f) {
        Face& face = faces_[f];
        face.ibuf = vbufs->newIbuf(4, __FILE__, __LINE__);
        face.node = vbufs->newBbuf();
        face.texture = textures->createTexture(width, height, kTextureFormat, 1, false);
        // A face lacking a part gets no scroller and the others still go ahead; release frees
        // whatever was made for it.
        if (face.ibuf == nullptr || face.node == nullptr || face.texture == nullptr)
            continue;
        face.node->addVbuf(vbuf_->asVbuf());
        face.node->addIbuf(face.ibuf->asIbuf());
        face.texture->setFilterMode(1);
        // Rows no line has been drawn into yet show noise.
        for (u8& b : noise)
            b = static_cast<u8>(std::rand() & 0xFF);
        const GrasterDesc initial = Raster1555(noise, width, height);
        face.texture->upload(&initial, 0, 0, width, height, 0, 0);

        face.lines = CenterpieceCreditLines(params_.credits[f].chars());
        face.painter = std::make_unique<RowPainter>(face.texture, width, height, params_);
        // The start values 1 to 6 set the faces one clock tick apart, so they do not change lines
        // together. The scroller gets the clamped height, the one the texture really has, so that
        // its rows match the texture's.
        face.scroller = std::make_unique<TextureScroller>(face.painter.get(), face.lines, params_.stepsPerLine,
                                                          static_cast<u64>(f) + 1, static_cast<u32>(height));

        RenVertexIndex* indexes = face.ibuf->beginUpdate();
        face.ibuf->setNumIndexes(4);
        face.ibuf->setPrimitiveType(RenPrimitiveTriangleFan);
        CenterpieceFaceVertices(f, params_.fullSize, params_.insetSize, vertices + 4 * f);
        // Indexes count from the start of the shared buffer: face 2 uses 8 to 11, drawn as a fan
        // from 8.
        for (int i = 0; i < 4; ++i)
            indexes[i] = static_cast<RenVertexIndex>(4 * f + i);
        face.ibuf->endUpdate();
    }
    vbuf_->endUpdate();
    return true;
}

// Has to run before render for the frame to show the current clock, since render does not read the
// clock itself. Either output pointer may be null; the clock and the light are updated regardless.
void CenterpieceViewable::pose(FastOri* orientation, float offset[3])
{
    clock_ = link_->clock();
    if (orientation != nullptr)
        *orientation = CenterpieceTumble(clock_, params_.spinTime);
    Triple up = link_->up();
    up.scale(params_.floatingHeight);
    Triple local;
    // The lift is along the up vector at the object's position; undoing the object's orientation
    // expresses it in the object's own frame.
    FastOri::applyInverse(up, link_->orientation(), &local);
    if (offset != nullptr) {
        offset[0] = static_cast<float>(local.x());
        offset[1] = static_cast<float>(local.y());
        offset[2] = static_cast<float>(local.z());
    }
    light_.position = link_->position();
    light_.diffuse = CenterpieceLightColor(clock_, params_);
    if (PixLightRegistrar* lights = link_->lightRegistrar()) {
        // Remembered so that the destructor can unregister the light; 0 means none was registered.
        // The registrar is handed the address of a member, so the registration must not outlast
        // this object.
        lightDoid_ = link_->objectDoid();
        lights->registerLight(lightDoid_, this, &light_, 0);
    }
}

void CenterpieceViewable::render()
{
    PixRenderer* r = link_->renderContext();
    if (r == nullptr || vbuf_ == nullptr)
        return;
    // Everything that can return early comes before or at this push, so each successful push meets
    // its pop at the end.
    RenStateSlot* state = r->pushState(0);
    if (state == nullptr)
        return;
    FastOri orientation = CenterpieceTumble(clock_, params_.spinTime);
    orientation.postApply(link_->orientation());
    Triple up = link_->up();
    // The drawn box gets an extra lift that the offset given by pose does not include.
    up.scale(params_.floatingHeight + params_.upOffsetBecauseOfDogHack);
    Triple position = link_->position();
    position.add(up);
    r->setTransform(position, orientation, 1.0);
    // Light text on black rows: the box adds its text to what lies behind it.
    r->setDrawMode(RenDrawModeAdditive);
    // The tint swaps red and blue and takes any excess over 255 off all channels: 0xFF0A80FF at
    // scale 2 gives 510, 256 and 20, less 255 makes 0xFF0100.
    r->setColor(CenterpieceTintColor(light_.diffuse, params_.colorComponentScale));
    r->setCullBackFaces(true);
    r->setLightingMode(0);

    auto* vertices = static_cast<CenterpieceVertex*>(vbuf_->beginUpdate());
    for (int f = 0; f < Faces; ++f) {
        if (!faces_[f].scroller)
            continue;
        float top = 0, bottom = 0;
        // Besides giving the visible band, an update may draw a due text row into the texture, so
        // a fresh display fills over several frames. The band's edges go to the top and bottom
        // corner pairs.
        faces_[f].scroller->update(clock_, &top, &bottom);
        CenterpieceVertex* v = vertices + 4 * f;
        v[0].v = v[3].v = top;
        v[1].v = v[2].v = bottom;
    }
    // Closed before the first draw, so that the faces are drawn with this frame's coordinates.
    vbuf_->endUpdate();
    for (Face& face : faces_) {
        if (face.node == nullptr || face.texture == nullptr)
            continue;
        r->setTexture(face.texture);
        r->drawBbuf(face.node->asBbuf());
    }
    r->popState(state);
}
