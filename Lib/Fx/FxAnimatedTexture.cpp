/*
 * Draws a flipbook texture, cut into a grid of cells, or a movie texture, on one quad per active
 * sequence. render() does the deferred work: it loads the texture, builds the cell table once the
 * texture has loaded, turns the quads towards the camera and uploads them. step() advances the
 * cells separately from drawing. active_ ties these parts together, since its entries index table_
 * and its size fixes the size of the buffers. Render settings have to arrive before a texture can
 * load, and before startOperating() if buffers are to be made then.
 */
#include "Fx/FxAnimatedTexture.h"

#include "Camera/PixAnimoCam.h"
#include "Particle/ParticleManager.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Rnd/LxRandom.h"
#include "Tex/PixTexAsset.h"

#include <cstring>
#include <string_view>

namespace {

// Buffers of this format are filled by a raw copy of FxAnimatedTexture::Vertex, so the format and
// that struct have to change together.
constexpr u32 VertexFormat = 49;

// The match is case-sensitive and looks anywhere in the name, not just at its end. A StringId
// without characters counts as no movie.
bool IsMovieName(const StringId& name)
{
    const WChar* chars = name.chars();
    if (chars == nullptr)
        return false;
    return std::u16string_view(chars).find(u".mov") != std::u16string_view::npos;
}

// v minus its component along axis, normalised; false when too short.
bool Flatten(Triple* v, const Triple& axis)
{
    // The axis must have unit length for this to remove the whole component. v is overwritten even
    // when the result is false, so the caller then has to replace it.
    v->subtractScaled(axis, Triple::dotProduct(*v, axis));
    if (v->lengthSquared() < 1e-24)
        return false;
    v->normalize();
    return true;
}

}  // namespace

PiFxAnimatedTexture* NewFxAnimatedTexture()
{
    auto* a = new FxAnimatedTexture;
    a->clearConfiguredState();
    return a;
}

// Texture and buffers are left alone here; stopOperating() gives those back. Clearing hasSettings_
// blocks load() until setRenderSettings() is called again.
void FxAnimatedTexture::clearConfiguredState()
{
    record_ = nullptr;
    hasSettings_ = false;
    name_ = StringId();
    sequences_ = cellsInSequences_ = 0;
    cellsPerRow_ = 1;
    table_.clear();
    active_.clear();
    alpha_ = 255;
    faceAroundUp_ = faceScreen_ = keepOnScreen_ = playing_ = additive_ = centred_ = mirrored_ = false;
    fade_ = true;
    width_ = height_ = 0.0;
    position_.clear();
    orientation_ = FastOri::identity();
    lastRight_.set(1, 0, 0);
    lastUp_.set(0, 1, 0);
}

void FxAnimatedTexture::stopOperating()
{
    // When the object is still in operating mode this drops the buffers through buildGeometry(),
    // which releases first and then stops at zero quads. The explicit releaseGeometry() below
    // covers the remaining cases, such as a count that was already zero. name_ survives, so a
    // later render() can load the texture again.
    setNumActiveSequences(0);
    release();
    table_.clear();
    releaseGeometry();
}

void FxAnimatedTexture::setSubviewableDesc(ViewerSubviewableDescNode* record)
{
    record_ = record;
    if (record == nullptr)
        return;
    record->centre.clear();
    record->particleWord = 1;
    record->particleByte = 0;
}

void FxAnimatedTexture::setRenderSettings(const RenderSettingsBlock& settings)
{
    settings_ = settings;
    hasSettings_ = true;
}

void FxAnimatedTexture::setAnimation(const StringId& name, u32 cellsPerRow, u32 cellsInSequences, u32 sequences,
                                     const TexSettings* loadParameter)
{
    // The old texture has to go before name_ changes hands. If no settings have arrived yet,
    // load() does nothing here and render() tries again with the stored loadParameter_.
    if (!(name == name_)) {
        release();
        name_ = name;
        loadParameter_ = loadParameter;
        load(loadParameter);
    }
    if (cellsInSequences != cellsInSequences_ || sequences != sequences_) {
        // An empty table is the signal for render() to rebuild it from the new counts.
        table_.clear();
        cellsInSequences_ = cellsInSequences;
        sequences_ = sequences;
        // buildTable() divides by this value and takes remainders with it, so zero is turned into
        // a single column.
        cellsPerRow_ = cellsPerRow == 0 ? 1 : cellsPerRow;
    }
}

void FxAnimatedTexture::load(const TexSettings* loadParameter)
{
    if (!hasSettings_ || name_.chars() == nullptr)
        return;
    // render() calls load() on each frame, and this test keeps the repeated calls from fetching
    // the texture again.
    if (loadedName_ == name_ && (texture_ != nullptr || movie_ != nullptr))
        return;
    release();
    auto* textures = static_cast<PixTexAssetManager*>(settings_.textureService);
    if (textures == nullptr)
        return;
    if (IsMovieName(name_))
        movie_ = textures->movieTexture(name_);
    else
        texture_ = textures->getOrMakeTexAsset(name_.chars(),
                                               loadParameter != nullptr ? loadParameter : textures->presetSettings0());
    loadedName_ = name_;
}

void FxAnimatedTexture::release()
{
    // Only texture_ is given back with a release call; the movie pointer is simply dropped.
    // Clearing loadedName_ lets the same name load again.
    if (texture_ != nullptr)
        texture_->release();
    texture_ = nullptr;
    movie_ = nullptr;
    loadedName_ = StringId();
}

bool FxAnimatedTexture::isLoaded()
{
    return movie_ != nullptr || (texture_ != nullptr && texture_->isLoaded());
}

void FxAnimatedTexture::buildTable()
{
    // The same step serves both directions, so a cell spans equal fractions of the texture's width
    // and height. With 4 cells per row, index 5 starts at u = 0.25 and v = 0.25.
    const double cell = 1.0 / cellsPerRow_;
    const int w = texture_ != nullptr ? texture_->width() : 0;
    const int h = texture_ != nullptr ? texture_->height() : 0;
    // Half a texel is taken off each side so that filtering doesn't pull in the neighbouring cell.
    // A 256 texel wide texture gives 0.5 / 256, about 0.00195. A movie has no texture_ to ask for
    // a size, so its cells get no inset.
    const double du = w > 0 ? 0.5 / w : 0.0;
    const double dv = h > 0 ? 0.5 / h : 0.0;
    table_.assign(sequences_, std::vector<TextureUV>(cellsInSequences_));
    for (u32 s = 0; s < sequences_; ++s)
        for (u32 c = 0; c < cellsInSequences_; ++c) {
            // Each cell's own rectangle, row by row.
            const u32 index = s * cellsInSequences_ + c;
            const double u = (index % cellsPerRow_) * cell;
            const double v = (index / cellsPerRow_) * cell;
            table_[s][c] = {static_cast<float>(u + du), static_cast<float>(v + dv), static_cast<float>(u + cell - du),
                            static_cast<float>(v + cell - dv)};
        }
}

int FxAnimatedTexture::randomSequence() const
{
    // The cast truncates towards zero. With 4 sequences a draw of 0.9 gives 3.1 and so 3, while a
    // draw of 0.1 gives -0.1 and so 0.
    const int s = static_cast<int>(LxRandom::getRandomDouble() * sequences_ - 0.5);
    return s < 0 ? 0 : s;
}

void FxAnimatedTexture::chooseRandomSequences()
{
    for (ActiveSequence& a : active_)
        a = {randomSequence(), 0};
}

void FxAnimatedTexture::setNumActiveSequences(u32 count)
{
    // An unchanged count leaves the running sequences where they are instead of restarting them.
    if (count == active_.size())
        return;
    // active_ is resized before buildGeometry(), which takes the number of quads from it. Outside
    // operating mode only the count is kept, and startOperating() makes the buffers.
    active_.assign(count, ActiveSequence{0, 0});
    if (runMode() == RunModeOperating)
        buildGeometry();
    if (count != 0)
        chooseRandomSequences();
}

void FxAnimatedTexture::setSize(double width, double height)
{
    width_ = width;
    height_ = height;
}

void FxAnimatedTexture::step()
{
    if (!playing_)
        return;
    for (ActiveSequence& a : active_) {
        // With 8 cells, cell 7 becomes 8, which is past the end, so the quad moves on to the first
        // cell of a newly drawn sequence. Each quad does this on its own.
        if (++a.cell >= static_cast<int>(cellsInSequences_))
            a = {randomSequence(), 0};
    }
}

void FxAnimatedTexture::releaseGeometry()
{
    // The bundle goes before the two buffers that were added to it. The pointers are nulled below,
    // so a second call in a row does nothing.
    if (bbuf_ != nullptr)
        bbuf_->release();
    if (vbuf_ != nullptr)
        vbuf_->release();
    if (ibuf_ != nullptr)
        ibuf_->release();
    bbuf_ = nullptr;
    vbuf_ = nullptr;
    ibuf_ = nullptr;
}

void FxAnimatedTexture::buildGeometry()
{
    releaseGeometry();
    PixRenVbufFactory* factory = settings_.vertexBufferFactory;
    const u32 quads = static_cast<u32>(active_.size());
    // Without a factory or quads the buffers stay null, and render() checks vbuf_ before it uses
    // them.
    if (factory == nullptr || quads == 0)
        return;
    vbuf_ = factory->newVbuf(static_cast<int>(4 * quads), VertexFormat, __FILE__, __LINE__);
    ibuf_ = factory->newIbuf(static_cast<int>(6 * quads), __FILE__, __LINE__);
    ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
    RenVertexIndex* out = ibuf_->beginUpdate();
    for (u32 q = 0; q < quads; ++q) {
        const auto b = static_cast<RenVertexIndex>(4 * q);
        // render() writes the corners as upper left, upper right, lower left, lower right, so the
        // two triangles are 0, 1, 3 and 0, 3, 2. The second quad starts at 4 and gets 4, 5, 7, 4,
        // 7, 6. The indices depend only on the quad count and are written once, while the vertices
        // are written on each draw.
        const RenVertexIndex quad[6] = {b, static_cast<RenVertexIndex>(b + 1), static_cast<RenVertexIndex>(b + 3), b,
                                        static_cast<RenVertexIndex>(b + 3), static_cast<RenVertexIndex>(b + 2)};
        std::memcpy(out + 6 * q, quad, sizeof quad);
    }
    ibuf_->setNumIndexes(static_cast<int>(6 * quads));
    ibuf_->endUpdate();
    bbuf_ = factory->newBbuf();
    bbuf_->addVbuf(vbuf_->asVbuf());
    bbuf_->addIbuf(ibuf_->asIbuf());
}

void FxAnimatedTexture::render()
{
    // Cleared before the early returns, so lastVertices() is empty after a frame that builds no
    // quads.
    vertices_.clear();
    load(loadParameter_);
    if (!isLoaded())
        return;
    if (table_.empty())
        buildTable();
    if (record_ != nullptr)
        record_->centre = position_;
    PixRenderer* renderer = settings_.rendererHandle;
    if (renderer == nullptr || active_.empty())
        return;
    // Without a view provider the camera is taken to sit at the origin with identity orientation.
    Triple cameraPosition(0, 0, 0);
    FastOri cameraOri = FastOri::identity();
    if (settings_.currentViewProvider != nullptr) {
        CameraView view;
        settings_.currentViewProvider->cameraView(view);
        cameraPosition = view.position;
        cameraOri = view.orientation;
    }
    Triple right = orientation_.right();
    Triple up = orientation_.up();
    if (faceScreen_) {
        // Here the object's own axes are projected onto the plane of the screen, so its roll stays
        // visible. right is flattened a second time, against up, to keep the quad's corners
        // square. An axis that points along the view has no projection and falls back to the last
        // usable one.
        if (keepOnScreen_) {
            const Triple back = cameraOri.back();
            if (!Flatten(&up, back))
                up = lastUp_;
            if (!Flatten(&right, back) || !Flatten(&right, up))
                right = lastRight_;
        } else {
            right = cameraOri.right();
            up = cameraOri.up();
        }
    } else if (faceAroundUp_) {
        // The quad turns about its own up axis only. Seen straight along that axis the cross
        // product vanishes, and the previous right vector keeps the quad from collapsing.
        right.setToCrossProduct(up, cameraOri.back());
        if (right.lengthSquared() < 1e-24)
            right = lastRight_;
        else
            right.normalize();
    }
    // Stored before the fade can return, so the fallback axes stay current while the quad is too
    // faint to draw.
    lastRight_ = right;
    lastUp_ = up;
    double opacity = alpha_;
    if (fade_) {
        const double f = ParticleApparentSizeFade(cameraPosition, position_, width_, 1.0f);
        if (f < 1e-12)
            return;
        opacity *= f;
    }
    // Opacity is cut to a whole number and placed in the top byte over white: 127.5 becomes 127,
    // giving 0x7fffffff.
    const u32 colour = static_cast<u32>(opacity) << 24 | 0xffffffu;
    for (const ActiveSequence& a : active_) {
        const TextureUV& cell = table_[a.sequence][a.cell];
        for (int k = 0; k < 4; ++k) {
            const double across = width_ * (k % 2 == 1 ? 0.5 : -0.5);
            // A centred quad of height 2 reaches from -1 to 1 along up; otherwise it stands on the
            // position and reaches from 0 to 2.
            const double along = centred_ ? height_ * (k < 2 ? 0.5 : -0.5) : height_ * (k < 2 ? 1.0 : 0.0);
            Triple p;
            p.setToScaled(right, across);
            p.addScaled(up, along);
            // Corners are relative to position_, which setTransform() adds below. The axes are
            // already worked into them, hence the identity orientation there. Mirroring swaps only
            // the u values.
            vertices_.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()),
                                 colour, (k % 2 == 1) != mirrored_ ? cell.u1 : cell.u0, k > 1 ? cell.v1 : cell.v0});
        }
    }
    if (vbuf_ == nullptr)
        return;
    auto* out = static_cast<Vertex*>(vbuf_->beginUpdate());
    // Four vertices per active sequence is also what buildGeometry() sized the buffer for, so
    // active_ must not change size without a rebuild.
    std::memcpy(out, vertices_.data(), vertices_.size() * sizeof(Vertex));
    vbuf_->setNumVertices(static_cast<int>(vertices_.size()));
    vbuf_->endUpdate();
    // The renderer is shared with other drawing, so its draw mode is put back at the end.
    const int savedMode = renderer->drawMode();
    renderer->setTransform(position_, FastOri::identity(), 1.0);
    renderer->setDrawMode(additive_ ? 5 : RenDrawModeBlended);
    renderer->setTexture(movie_ != nullptr ? movie_ : texture_->renTexture());
    renderer->setColorRgb(255, 255, 255);
    renderer->setAlpha(255);
    renderer->drawBbuf(bbuf_->asBbuf());
    renderer->setDrawMode(savedMode);
}
