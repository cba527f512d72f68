/*
 * Animates and draws the puffs and the voice line at a speaking avatar's mouth. Starting speech
 * takes the next of four streams in a ring; stopping only marks it, so it can fade while a newer
 * one grows. step() moves and sizes the streams relative to the camera that draw() last stored,
 * and draw() paints the offsets step() left, so nothing shows until a draw, a step and another
 * draw have run. The texture source and the content view provider must be set before run mode 3 is
 * entered, because the puff and the chat balloons are fetched at that moment.
 */
#include "Acc/PixAccChatBalloons.h"
#include "VoiceVisualizer/VoiceVisualizer.h"

#include "ContentVp/ContentVp1.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "Roviv/RovivSingleBall.h"
#include "Tex/PixTexAsset.h"

#include <cmath>
#include <numbers>

namespace {

// A puff's size on step n of its growth is n / 15 of the full size.
constexpr double GrowSteps = 15.0;
constexpr double FullWidth = 0.55;
constexpr double FullHeight = 0.25;
// At this distance from the camera or beyond, a puff is neither stepped nor drawn.
constexpr double FarAway = 40.0;
// Serves twice: as the height a stopped puff loses per step and as the height at or below which
// draw() skips it.
constexpr double MinHeight = 0.002;
// Moves the line's points off the plane of the puff, towards the viewer.
constexpr double TowardsCamera = 0.2;

Triple Sum(const Triple& a, const Triple& b)
{
    return Triple(a.x() + b.x(), a.y() + b.y(), a.z() + b.z());
}

Triple Diff(const Triple& a, const Triple& b)
{
    return Triple(a.x() - b.x(), a.y() - b.y(), a.z() - b.z());
}

Triple Scaled(const Triple& a, double s)
{
    return Triple(a.x() * s, a.y() * s, a.z() * s);
}

// Three tables of ten points (oldest, middle, newest) shared by every visualizer of style 3.
Triple sDiscTables[3][10];

}  // namespace

VoiceVisualizer::VoiceVisualizer()
{
    reset();
}

VoiceVisualizer::~VoiceVisualizer()
{
    reset();
}

// Also drops the texture source, the provider, the speaker and the style, so the owner must set
// them again before the next run mode 3. The run mode itself is left to setRunMode.
void VoiceVisualizer::reset()
{
    // Only the puff is released; the other pointers are merely forgotten.
    if (puff_)
        puff_->release();
    puff_ = nullptr;
    up_.set(0, 0, 0);
    cameraKnown_ = false;
    camera_.set(0, 0, 0);
    cameraOri_ = FastOri::identity();
    doid_ = 0;
    balloons_ = nullptr;
    balloon_ = nullptr;
    level_ = 0;
    scale_ = 1.0;
    textures_ = nullptr;
    provider_ = nullptr;
    speaking_ = false;
    current_ = 0;
    style_ = -1;
    variant_ = -1;
    mouth_.set(0, 0, 0);
    facing_.set(0, 0, 0);
    for (VoiceVisualizerStream& s : streams_)
        s = VoiceVisualizerStream();
}

void VoiceVisualizer::setRunMode(int mode)
{
    // Repeating a mode does nothing, so the puff is not fetched a second time without a release.
    if (mode == runMode_)
        return;
    if (mode == 3) {
        if (textures_)
            puff_ = textures_->getOrMakeTexAsset(u"voiceVisualizer/white_puff_texture.png", textures_->presetSettings0());
        up_.set(0, 1, 0);
        PixEnvironment* env = provider_ ? provider_->environment() : nullptr;
        balloons_ = env ? static_cast<PixAccChatBalloons*>(env->variable(AccChatBalloonsEnvName)) : nullptr;
        // The speaker may be set before or after this mode: a doid already known gets its handle
        // here, a later one in setSpeaker.
        balloon_ = balloons_ && doid_ ? balloons_->balloonHandle(doid_) : nullptr;
    } else {
        reset();
    }
    runMode_ = mode;
}

void VoiceVisualizer::setSpeaker(u64 doid)
{
    doid_ = doid;
    balloon_ = balloons_ ? balloons_->balloonHandle(doid) : nullptr;
}

void VoiceVisualizer::startSpeaking()
{
    if (speaking_)
        return;
    // The balloon is given extra room only while the avatar speaks; stopSpeaking sets it back to
    // zero.
    if (balloon_) {
        PixEnvironment* env = provider_ ? provider_->environment() : nullptr;
        const double extra3d = env ? env->doubleVariable(StringId(u"ChatExtra3d"), 0.2) : 0.2;
        const double extra2d = env ? env->doubleVariable(StringId(u"ChatExtra2d"), 0.1) : 0.1;
        balloon_->setExtraSpace(extra3d, extra2d);
    }
    // The index moves before use, so after a reset the first speech takes stream 1, then 2, 3 and
    // 0.
    current_ = (current_ + 1) % VoiceVisualizerStreams;
    speaking_ = true;
    VoiceVisualizerStream& s = streams_[current_];
    s.stopped = false;
    s.width = s.height = 0;
    s.brightness = 0.9;
    s.steps = 0;
    s.position = mouth_;
    // Has no effect while the puff is held at the mouth; it is the forward push the puff leaves
    // with once speech stops.
    s.velocity = Scaled(facing_, 0.06);
}

void VoiceVisualizer::stopSpeaking()
{
    if (!speaking_)
        return;
    if (balloon_)
        balloon_->setExtraSpace(0, 0);
    streams_[current_].stopped = true;
    speaking_ = false;
}

void VoiceVisualizer::step()
{
    // Without a balloon the record keeps its default scale and colour.
    AccBalloonMouthRecord mouth;
    if (balloon_)
        balloon_->mouthPoint(&mouth);
    scale_ = mouth.scale;
    // Distances need a camera, so until the first draw() no puff grows or fades.
    if (!cameraKnown_)
        return;
    for (VoiceVisualizerStream& s : streams_) {
        // Stopped puffs get the colour too, so they follow a change of the balloon's colour while
        // fading.
        for (int k = 0; k < 4; ++k)
            s.colour[k] = mouth.colour[k];
        PixRovivCompass* compass = provider_ ? provider_->rovivCompass() : nullptr;
        if (compass)
            compass->upAt(&up_, camera_, 0);
        // Taken before this step moves the puff, so draw() shows the place it had when the step
        // began.
        s.offset = Diff(s.position, camera_);
        s.distance = s.offset.length();
        // A distant puff is frozen, not ended: it goes on from the same state when the camera
        // comes near.
        if (s.distance >= FarAway)
            continue;
        if (!s.stopped) {
            // On step 3, f is 0.2: the puff is 0.11 wide and 0.05 high and moves a fifth of the
            // way to the mouth. On step 15, f is 1 and it sits on the mouth, where later steps
            // keep it.
            if (s.steps <= static_cast<u64>(GrowSteps)) {
                const double f = static_cast<double>(s.steps) / GrowSteps;
                s.width = FullWidth * f;
                s.height = FullHeight * f;
                s.position = Sum(s.position, Scaled(Diff(mouth_, s.position), f));
                ++s.steps;
            } else {
                s.width = FullWidth;
                s.height = FullHeight;
                s.position = mouth_;
            }
            // Both sizes were set afresh above, so the scale does not build up from step to step.
            s.width *= mouth.scale;
            // A stream never started still has its position at the origin and is left alone.
            s.height *= mouth.scale;
        } else if (s.position.lengthSquared() != 0) {
            s.velocity = Sum(s.velocity, Scaled(up_, 0.001));
            s.height -= MinHeight;
            if (s.height < MinHeight)
                s.height = MinHeight * mouth.scale;
            // From 0.9 the puff is fully faded after about 90 steps, before a full-size puff at
            // scale 1 has shrunk away, which takes about 124.
            s.brightness -= 0.01;
            if (s.brightness < 0)
                s.brightness = 0;
            // The damping uses up the forward push of 0.06 after about 0.27 units in all, while
            // the upward pull settles at a steady rise of about 0.0046 per step.
            s.velocity = Scaled(s.velocity, 0.82);
            s.position = Sum(s.position, s.velocity);
        }
    }
}

void VoiceVisualizer::draw(PixRenderer* renderer)
{
    // Kept for the next step(), which measures distances from it.
    renderer->cameraPosition(&camera_);
    renderer->cameraOrientation(&cameraOri_);
    cameraKnown_ = true;
    // The origin is put at the camera, so the corners below are camera-relative offsets and not
    // world positions.
    renderer->setTransform(camera_, FastOri::identity(), 1.0);
    renderer->setDrawMode(RenDrawModeBlended);
    renderer->setLightingMode(0);
    renderer->setCullBackFaces(false);
    const Triple right = cameraOri_.right();
    const Triple upward = cameraOri_.up();
    for (const VoiceVisualizerStream& s : streams_) {
        // Written as negated comparisons so that a NaN is skipped too. The lower limit on the
        // distance also keeps the normalize in drawVoiceLine from a zero vector.
        if (!(s.height > MinHeight) || !(s.distance > 1e-12) || !(s.distance < FarAway))
            continue;
        // Built from the camera's own right and up, so the puff always faces the viewer.
        const Triple halfW = Scaled(right, s.width / 2);
        const Triple halfH = Scaled(upward, s.height / 2);
        const Triple bottomLeft = Diff(Diff(s.offset, halfW), halfH);
        const Triple bottomRight = Diff(Sum(s.offset, halfW), halfH);
        const Triple topRight = Sum(Sum(s.offset, halfW), halfH);
        const Triple topLeft = Sum(Diff(s.offset, halfW), halfH);
        renderer->setColorRgb(s.colour[0], s.colour[1], s.colour[2]);
        // Brightness stays between 0 and 0.9, so the product fits a byte: 255 * 0.9 gives 229.
        renderer->setAlpha(static_cast<u8>(s.colour[3] * s.brightness));
        // Set for each puff, because drawVoiceLine clears the texture and changes the colour.
        renderer->setTexture(puff_ ? puff_->renTexture() : nullptr);
        renderer->drawQuad(bottomLeft, bottomRight, topRight, topLeft);
        if (!s.stopped)
            drawVoiceLine(renderer, s, right, upward);
    }
}

void VoiceVisualizer::drawVoiceLine(PixRenderer* renderer, const VoiceVisualizerStream& s, const Triple& h,
                                    const Triple& v)
{
    const double W = s.width;
    const double H = s.height;
    // The offset runs from camera to puff, so its negative points back at the viewer.
    Triple c = Scaled(s.offset, -1.0);
    c.normalize();
    // The line starts a tenth of the width in from the left edge and spans 0.8 of it, leaving the
    // same margin on the right.
    const Triple start = Sum(Diff(Diff(s.offset, Scaled(h, W / 2)), Scaled(v, H / 2)), Scaled(h, 0.1 * W));
    // Picked anew on every draw, between 10 and 40, which makes the line wiggle even at a constant
    // level.
    const double frequency = 10.0 + 30.0 * LxRandom::getRandomDouble();
    renderer->setTexture(nullptr);
    renderer->setAlpha(255);
    renderer->setColorRgb(255, 255, 255);
    // The second sine is zero at q = 0, 0.5 and 1, which pins both ends and the middle of the line
    // to the centre height.
    auto wave = [&](double q, double amplitude) {
        return std::sin(q * frequency) * std::sin(2.0 * std::numbers::pi * q) * amplitude;
    };
    auto point = [&](double q, double w, double towards) {
        return Sum(Sum(Sum(start, Scaled(h, 0.8 * W * q)), Scaled(v, w + H / 2)), Scaled(c, towards));
    };
    switch (style_) {
    case 0: {
        // At level 1 and the full height of 0.25 the wave reaches at most 0.05 from the centre.
        const double amplitude = H * level_ * 0.2;
        Triple points[40];
        double waves[40];
        for (int i = 0; i < 40; ++i) {
            const double q = i / 39.0;
            waves[i] = wave(q, amplitude);
            points[i] = point(q, waves[i], TowardsCamera);
        }
        for (int i = 1; i < 40; ++i)
            renderer->drawLine(points[i - 1], points[i]);
        if (level_ > 1.2) {
            for (int i = 1; i < 40; ++i) {
                // About four in ten points get a red bar, which runs from the centre height to
                // twice the wave's height at that point.
                if (LxRandom::getRandomDouble() > 0.6) {
                    renderer->setColorRgb(160, 0, 0);
                    renderer->setLineWidth(3);
                    renderer->drawLine(Diff(points[i], Scaled(v, waves[i])), Sum(points[i], Scaled(v, waves[i])));
                    renderer->setLineWidth(1);
                }
            }
            renderer->setColorRgb(255, 255, 255);
        }
        break;
    }
    case 1: {
        const double amplitude = H * level_ * 0.2 * LxRandom::getRandomDouble();
        Triple previous = point(0, wave(0, amplitude), 0);
        for (int i = 1; i < 10; ++i) {
            const double q = i / 9.0;
            const Triple next = point(q, wave(q, amplitude), 0);
            // The step of 0.08 is not scaled by the width. At full width the points are about
            // 0.049 apart, so the knee lies beyond the next point and the line doubles back in a
            // zigzag.
            const Triple knee = Sum(previous, Scaled(h, 0.08));
            renderer->drawLine(previous, knee);
            renderer->drawLine(knee, next);
            previous = next;
        }
        break;
    }
    case 2: {
        const double amplitude = H * level_ * 0.2 * LxRandom::getRandomDouble();
        renderer->setLineWidth(2);
        for (int i = 0; i < 15; ++i) {
            const double q = i / 14.0;
            const Triple p = point(q, wave(q, amplitude), TowardsCamera);
            const double pick = LxRandom::getRandomDouble();
            // White comes up with chance 1/3. The rest draws again, giving yellow 4/9 and red 2/9.
            if (pick < 1.0 / 3.0)
                renderer->setColorRgb(255, 255, 255);
            else if (LxRandom::getRandomDouble() < 2.0 / 3.0)
                renderer->setColorRgb(255, 255, 50);
            else
                renderer->setColorRgb(255, 90, 90);
            renderer->drawLine(p, Sum(p, Scaled(v, 0.1 * H)));
        }
        renderer->setLineWidth(1);
        break;
    }
    case 3: {
        const double amplitude = H * level_ * 0.2 * LxRandom::getRandomDouble();
        const double radius = 0.05 * H;
        // The oldest points are drawn smallest, before the tables move along, which leaves a
        // shrinking trail behind the newest wave.
        for (const Triple& p : sDiscTables[0])
            renderer->drawDisk(p, c, radius * 0.33333, 7);
        for (int i = 0; i < 10; ++i) {
            // Oldest takes from middle before middle takes from newest below; the other order
            // would overwrite the middle points before they were passed on.
            sDiscTables[0][i] = sDiscTables[1][i];
            renderer->drawDisk(sDiscTables[0][i], c, radius * 0.66666, 7);
        }
        for (int i = 0; i < 10; ++i) {
            sDiscTables[1][i] = sDiscTables[2][i];
            const double q = i / 9.0;
            sDiscTables[2][i] = point(q, wave(q, amplitude), TowardsCamera);
            renderer->drawDisk(sDiscTables[2][i], c, radius, 5);
        }
        break;
    }
    // Covers the style of -1 left by a reset: the puff is drawn without a line.
    default:
        break;
    }
}

// The caller owns the result and ends it with deleteMe().
VoiceVisualizer* NewVoiceVisualizer()
{
    return new VoiceVisualizer();
}
