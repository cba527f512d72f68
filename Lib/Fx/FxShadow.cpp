/*
 * Finds the ground under an object with a ray cast and draws a blended, textured shadow there, as
 * one quad or as a grid of separately probed points. update() casts the ray, liftAndFade() raises
 * the shadow off the ground and sets its opacity, and render() turns that state into vertices and
 * draws them. The cell count and the texture name must be set before startOperating(), which sizes
 * the buffers and loads the texture from them. Unchanged inputs let it reuse the last cast of a
 * single quad, the last fade and the last quad's vertices.
 */
#include "Fx/FxShadow.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenVbufFactory.h"
#include "Roviv/RovivContact.h"
#include "Roviv/RovivSingleBall.h"
#include "Tex/PixTexAsset.h"
#include "TimeApi/WobClock.h"

#include <algorithm>
#include <cmath>

namespace {

// Has to agree with the layout of FxShadow::Vertex, because render() copies those structs straight
// into the buffer.
constexpr u32 VertexFormat = 49;
constexpr double Reach = 30.0;
constexpr double RadToDeg = 57.29577951308232;

// The fraction is cut off: opacity 0.5 gives alpha 34 and the colour 0x220f0f0f. Red and blue are
// equal, so their order in the word does not matter.
u32 ShadowColour(double opacity)
{
    // Red, green and blue 15; alpha 68 x opacity.
    const u32 alpha = static_cast<u32>(68.0 * opacity);
    return alpha << 24 | 15u << 16 | 15u << 8 | 15u;
}

}  // namespace

PiFxShadow* NewFxShadow()
{
    auto* shadow = new FxShadow;
    shadow->clearConfiguredState();
    return shadow;
}

// Leaves the buffers, the loaded texture and the grid alone; those belong to startOperating() and
// stopOperating(). The zero in lastProbed_ makes the next update() cast a ray.
void FxShadow::clearConfiguredState()
{
    record_ = nullptr;
    texture_ = StringId(u"Fx/basicRoundShadow2.png");
    cells_ = 1;
    pointsPerSide_ = 2;
    env_ = nullptr;
    directory_ = nullptr;
    clock_ = nullptr;
    compass_ = nullptr;
    ignored_ = 0;
    sizeFactor_ = 1.3;
    minLift_ = 0.04;
    maxLift_ = 40.0;
    liftPerUnit_ = 0.025;
    probeIndex_ = 0;
    opacity_ = 0.0;
    lastDrawn_ = lastProbed_ = 0;
    lastSize_ = -1.0;
    probeAll_ = false;
    hidden_ = false;
    fadeKnown_ = false;
    quadBuilt_ = false;
}

// The directory, clock and compass are looked up once here and kept, so a change of environment
// has to come through this call. Null clears all of them.
void FxShadow::setEnvironment(PixEnvironment* env)
{
    env_ = env;
    directory_ = env != nullptr ? GetWobPresenceDirectory(env) : nullptr;
    clock_ = env != nullptr ? GetWobClock(env) : nullptr;
    compass_ = env != nullptr ? static_cast<PixRovivCompass*>(env->variable(RovivCompassEnvName, nullptr)) : nullptr;
}

void FxShadow::setLift(double minimum, double maximum, double perUnitOfCameraHeight)
{
    minLift_ = minimum;
    maxLift_ = maximum;
    liftPerUnit_ = perUnitOfCameraHeight;
    // The limits are not among the inputs that liftAndFade() compares, so the kept result has to
    // be thrown away here.
    fadeKnown_ = false;
}

// Needs at least 1, since cells_ is a divisor later. A grid of 2 cells has 3 points per side, 9 in
// all.
void FxShadow::setGridCells(u32 cells)
{
    cells_ = cells;
    pointsPerSide_ = cells + 1;
}

void FxShadow::startOperating()
{
    const u32 points = pointsPerSide_ * pointsPerSide_;
    if (pointsPerSide_ != 2)
        grid_.assign(points, Triple(0, 0, 0));
    PixRenVbufFactory* factory = settings_.vertexBufferFactory;
    if (factory != nullptr) {
        vbuf_ = factory->newVbuf(static_cast<int>(points), VertexFormat, __FILE__, __LINE__);
        ibuf_ = factory->newIbuf(static_cast<int>(6 * cells_ * cells_), __FILE__, __LINE__);
        ibuf_->setPrimitiveType(RenPrimitiveTriangleList);
        RenVertexIndex* out = ibuf_->beginUpdate();
        for (u32 j = 0; j < cells_; ++j)
            for (u32 i = 0; i < cells_; ++i) {
                // Corners of one cell: with 2 cells per side the first has a 0, b 1, c 3 and d 4,
                // giving the triangles 0, 1, 4 and 0, 4, 3. For a single cell this is the corner
                // order that buildQuad() writes.
                const auto a = static_cast<RenVertexIndex>(j * pointsPerSide_ + i);
                const auto b = static_cast<RenVertexIndex>(a + 1);
                const auto c = static_cast<RenVertexIndex>(a + pointsPerSide_);
                const auto d = static_cast<RenVertexIndex>(c + 1);
                const RenVertexIndex quad[6] = {a, b, d, a, d, c};
                std::copy(quad, quad + 6, out);
                out += 6;
            }
        ibuf_->setNumIndexes(static_cast<int>(6 * cells_ * cells_));
        ibuf_->endUpdate();
        bbuf_ = factory->newBbuf();
        bbuf_->addVbuf(vbuf_->asVbuf());
        bbuf_->addIbuf(ibuf_->asIbuf());
    }
    auto* textures = static_cast<PixTexAssetManager*>(settings_.textureService);
    // The name is read only here, so a later setTexture() shows after the next start.
    if (textures != nullptr && texture_.chars() != nullptr)
        loaded_ = textures->getOrMakeTexAsset(texture_.chars(), textures->presetSettings0());
}

void FxShadow::stopOperating()
{
    grid_.clear();
    // The bundle goes before the vertex and index buffers that were added to it. Clearing the
    // pointers afterwards makes a second stop release nothing.
    if (bbuf_ != nullptr)
        bbuf_->release();
    if (vbuf_ != nullptr)
        vbuf_->release();
    if (ibuf_ != nullptr)
        ibuf_->release();
    bbuf_ = nullptr;
    vbuf_ = nullptr;
    ibuf_ = nullptr;
    if (loaded_ != nullptr)
        loaded_->release();
    loaded_ = nullptr;
}

void FxShadow::update(s64 step, double size, const Triple& position, double headingDegrees)
{
    position_ = position;
    const bool plain = pointsPerSide_ == 2;
    const bool still = size == lastSize_ && headingDegrees == lastHeading_ &&
                       position.x() == lastPosition_.x() && position.y() == lastPosition_.y() &&
                       position.z() == lastPosition_.z();
    // A still single quad keeps its ground point for 59 steps: a cast at step 100 serves until
    // 159, and step 160 casts again in case the ground has changed. A grid never skips, because
    // this branch also moves probeIndex_ on.
    if (!(plain && lastProbed_ != 0 && step - lastProbed_ <= 59 && still)) {
        halfSize_ = size * sizeFactor_;
        // The width of one cell: size 1 with factor 1.3 gives a half size of 1.3, and 4 cells make
        // each 0.65 wide.
        const double probeRadius = halfSize_ * 2.0 / cells_;
        if (compass_ != nullptr) {
            compass_->upAt(&up_, position, step);
            compass_->orientationAt(position, &orientation_);
        } else {
            up_.set(0, 1, 0);
            orientation_ = FastOri::identity();
        }
        FastOri turn;
        turn.setAxisAngle(up_, headingDegrees);
        orientation_.postApply(turn);
        const u32 points = pointsPerSide_ * pointsPerSide_;
        // One grid point is renewed per update, so a grid of 9 points takes 9 updates to go round.
        probeIndex_ = (probeIndex_ + 1) % points;
        // After more than 10 steps without a visible shadow the stored grid points are stale, so
        // render() is told to renew them all.
        probeAll_ = step - lastDrawn_ > 10;
        if (record_ != nullptr)
            record_->radius = halfSize_;
        Triple down = up_;
        down.negate();
        RovivHitRecord hit;
        bool found = false;
        const double at = clock_ != nullptr ? static_cast<double>(clock_->currentStepNumber) : 0.0;
        ++probes_;
        RovivRayCast(directory_, nullptr, position, down, &hit, &found, at, at, Reach, probeRadius);
        if (!found) {
            // Zero means no usable cast, which makes the next update() try again even if the
            // object has not moved.
            lastProbed_ = 0;
            hidden_ = true;
            return;
        }
        groundPoint_ = hit.point;
        centre_ = hit.point;
        groundNormal_ = hit.normal;
        // A zero normal is left as it is, since it cannot be scaled to unit length.
        if (groundNormal_.lengthSquared() > 0.0)
            groundNormal_.normalize();
        lastProbed_ = step;
        lastSize_ = size;
        lastHeading_ = headingDegrees;
        lastPosition_ = position;
    }
    liftAndFade(step);
}

// Runs on every update that has ground below, even when the cast was skipped, because the camera
// may have moved while the object stood still.
void FxShadow::liftAndFade(s64 step)
{
    Triple camera(0, 0, 0);
    if (settings_.currentViewProvider != nullptr) {
        CameraView view;
        settings_.currentViewProvider->cameraView(view);
        camera = view.position;
    } else if (settings_.rendererHandle != nullptr) {
        settings_.rendererHandle->cameraPosition(&camera);
    }
    if (fadeKnown_ && Triple::equal(camera, fade_.camera) && Triple::equal(groundPoint_, fade_.ground) &&
        Triple::equal(up_, fade_.up) && Triple::equal(position_, fade_.position)) {
        // All four values are put back, because update() may since have set centre_ to the bare
        // hit point, or hidden_ to true after a miss.
        lift_ = fade_.lift;
        centre_ = fade_.centre;
        opacity_ = fade_.opacity;
        hidden_ = fade_.hidden;
    } else {
        Triple toCamera;
        toCamera.setToDifference(camera, groundPoint_);
        // The camera's height above the ground along up_ sets the lift: with the defaults, 10
        // units give 0.25, while 1 unit gives 0.025 and is raised to 0.04. A camera below the
        // ground gets the minimum too.
        lift_ = std::clamp(Triple::dotProduct(toCamera, up_) * liftPerUnit_, minLift_, maxLift_);
        centre_ = groundPoint_;
        centre_.addScaled(up_, lift_);
        // Full opacity up to 20 units between shadow and object, 0.5 at 25 and none from 30 on.
        opacity_ = std::clamp((30.0 - Triple::distance(centre_, position_)) * 0.1, 0.0, 1.0);
        hidden_ = opacity_ < 1e-12;
        // The values follow the member order of Fade, so a change there has to be made here too.
        fade_ = {camera, groundPoint_, up_, position_, lift_, centre_, opacity_, hidden_};
        fadeKnown_ = true;
    }
    if (record_ != nullptr)
        record_->centre = centre_;
    if (!hidden_)
        lastDrawn_ = step;
}

// Tilts the shadow's orientation onto the slope. With a normal whose y is exactly 1 it returns
// false and leaves both outputs untouched; when hidden it also returns false, but has written
// them.
bool FxShadow::getGroundPose(Triple* position, FastOri* orientation)
{
    if (groundNormal_.y() == 1.0)
        return false;
    const Triple u = orientation_.up();
    // The turn that brings the shadow's up onto the ground normal (FastOri turns right-handed).
    Triple axis;
    axis.setToCrossProduct(u, groundNormal_);
    if (axis.lengthSquared() > 0.0)
        axis.normalize();
    FastOri tilt;
    // Rounding can push the dot product of two unit vectors just above 1, where acos gives NaN,
    // hence the min. An up of (0, 1, 0) and a normal of (0.6, 0.8, 0) give about 36.9 degrees.
    tilt.setAxisAngle(axis, std::acos(std::min(Triple::dotProduct(u, groundNormal_), 1.0)) * RadToDeg);
    tilt.postApply(orientation_);
    *orientation = tilt;
    *position = centre_;
    return !hidden_;
}

bool FxShadow::probeGridPoint(u32 index)
{
    const u32 i = index % pointsPerSide_;
    const u32 j = index / pointsPerSide_;
    // Maps the point's column and row to -1 to 1 and scales by the half size: with 2 cells,
    // columns 0, 1 and 2 land at minus half size, 0 and plus half size.
    Triple local((2.0 * i / cells_ - 1.0) * halfSize_, 0.0, (2.0 * j / cells_ - 1.0) * halfSize_);
    Triple point;
    FastOri::apply(local, orientation_, &point);
    point.add(position_);
    const s64 step = clock_ != nullptr ? clock_->currentStepNumber : 0;
    ++gridProbes_;
    // A miss leaves the old grid_ entry in place and makes render() drop the whole shadow for this
    // frame.
    if (!RovivSweptSphereHit(compass_, directory_, step, ignored_, lift_, &point, Reach))
        return false;
    grid_[index] = point;
    return true;
}

void FxShadow::buildQuad(const QuadInputs& in)
{
    vertices_.clear();
    Triple right = in.orientation.right();
    // Taking out the part along the normal lays the right vector in the ground plane, so the quad
    // follows the slope while keeping its heading.
    right.subtractScaled(in.normal, Triple::dotProduct(right, in.normal));
    if (right.lengthSquared() > 0.0)
        right.normalize();
    Triple forward;
    forward.setToCrossProduct(right, in.normal);
    for (int k = 0; k < 4; ++k) {
        Triple p = in.centre;
        p.addScaled(right, (k % 2 == 1 ? 1.0 : -1.0) * in.halfSize);
        p.addScaled(forward, (k < 2 ? -1.0 : 1.0) * in.halfSize);
        // Vertices are kept relative to the object, which leaves small numbers for the floats;
        // render() adds position_ back through the transform.
        p.subtract(in.position);
        vertices_.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()),
                             in.colour, static_cast<float>(k % 2), static_cast<float>(k / 2)});
    }
    quad_ = in;
    quadBuilt_ = true;
}

void FxShadow::render()
{
    if (hidden_) {
        vertices_.clear();
        // The vertices are gone, so the next visible frame must rebuild even if its inputs equal
        // those in quad_.
        quadBuilt_ = false;
        return;
    }
    const u32 colour = ShadowColour(opacity_);
    if (pointsPerSide_ == 2) {
        const QuadInputs in{centre_, position_, groundNormal_, orientation_, halfSize_, colour};
        if (!quadBuilt_ || !(in == quad_))
            buildQuad(in);
    } else {
        vertices_.clear();
        quadBuilt_ = false;
        const u32 points = pointsPerSide_ * pointsPerSide_;
        for (u32 n = 0; n < points; ++n) {
            // Returning on a miss skips the reset of probeAll_ below, so a pending full probe is
            // tried again in the next render().
            if ((probeAll_ || n == probeIndex_) && !probeGridPoint(n)) {
                vertices_.clear();
                return;
            }
        }
        probeAll_ = false;
        for (u32 n = 0; n < points; ++n) {
            Triple p = grid_[n];
            p.subtract(position_);
            vertices_.push_back({static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()),
                                 colour, static_cast<float>(n % pointsPerSide_) / cells_,
                                 static_cast<float>(n / pointsPerSide_) / cells_});
        }
    }
    PixRenderer* renderer = settings_.rendererHandle;
    // Tested only after the vertices are made, so lastVertices() is filled even without a
    // renderer.
    if (vbuf_ == nullptr || renderer == nullptr || loaded_ == nullptr)
        return;
    auto* out = static_cast<Vertex*>(vbuf_->beginUpdate());
    std::copy(vertices_.begin(), vertices_.end(), out);
    vbuf_->setNumVertices(static_cast<int>(vertices_.size()));
    vbuf_->endUpdate();
    renderer->resetState();
    renderer->setLightingMode(0);
    renderer->setDrawMode(RenDrawModeBlended);
    // The vertices already lie along world axes, so only the position is applied and no rotation.
    renderer->setTransform(position_, FastOri::identity(), 1.0);
    renderer->setCullBackFaces(false);
    renderer->setTexture(loaded_->renTexture());
    renderer->drawBbuf(bbuf_->asBbuf());
}
