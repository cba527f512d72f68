/*
 * Draws an arrow that grows and fades out as its frame number advances. shape() turns the frame,
 * frame count, grid size, column and row into polygons and an alpha, and render() passes them to
 * the 2-D renderer. No shape is kept between draws, so a changed setting shows at the next
 * render(). The sound methods use a player fetched from the sound manager and stay silent without
 * one.
 */
#include "Fx/FxFadeArrow.h"

#include "Math/MathGeometry.h"
#include "Ren/TwodRenderer.h"
#include "SoundDriver/PixSoundManager3.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr float Depth = 0.99f;

struct Point
{
    float x;
    float y;
};

Point Plus(Point p, double dx, double dy)
{
    return {static_cast<float>(p.x + dx), static_cast<float>(p.y + dy)};
}

}  // namespace

PiFxFadeArrow* NewFxFadeArrow()
{
    auto* arrow = new FxFadeArrow;
    arrow->clearConfiguredState();
    return arrow;
}

FxFadeArrowShape FxFadeArrow::shape() const
{
    // Keeps the divisor below at 1 or more, as count_ is 0 until setFrameCount() is called.
    const int count = std::max(count_, 2);
    const double t = std::min(static_cast<double>(frame_) / (count - 1), 1.0);
    FxFadeArrowShape out;
    out.scale = MathInterpolateNthDegree(0.0, count - 1, 1.0, 400.0, t * (count - 1), 7.0);
    const double s = out.scale;
    const float L = static_cast<float>(0.018 * s);
    const float w = static_cast<float>(0.00612 * s);
    const float m = static_cast<float>(0.0126 * s);
    const float h = static_cast<float>(0.00144 * s);
    // The outline lies h outside the white shape. k, r, e and f place each outer corner at
    // distance h from both edges that meet there; at the 45 degree tip p0, k is h / tan(22.5
    // degrees), about 2.41 h.
    const float k = static_cast<float>(h * std::cos(Pi / 8) / std::sin(Pi / 8));
    const float r = static_cast<float>(h / std::sin(3 * Pi / 16));
    const float e = static_cast<float>(h * std::sin(Pi / 8) / std::cos(Pi / 4));
    const float f = static_cast<float>(h * std::cos(Pi / 8) / std::cos(Pi / 4));
    const double c = std::cos(Pi / 4);
    const double n = grid_;
    // The tip does not depend on the scale, so the arrow grows away from a fixed point. Column 3
    // and row 5 on a grid of 8 give (0.5, 0.75); the grid size must not be zero.
    const Point p0{static_cast<float>((column_ + 1) / n), static_cast<float>((row_ + 1) / n)};
    const Point p1 = Plus(p0, 0, L);
    const Point pc = Plus(p0, L * c, L * c);
    const Point a = Plus(p0, w * c, L - w * c);
    const Point b = Plus(p0, L * c - w, L * c);
    const Point d = Plus(a, m * std::sin(Pi / 8), m * std::cos(Pi / 8));
    const Point pe = Plus(b, m * std::sin(Pi / 8), m * std::cos(Pi / 8));
    const Point o1 = Plus(p0, -h, -k);
    const Point o2 = Plus(p0, -h, L + k);
    const Point o3 = Plus(a, -r * std::sin(Pi / 16), r * std::cos(Pi / 16));
    const Point o4 = Plus(d, -e, f);
    const Point o5 = Plus(pe, f, e);
    const Point o6 = Plus(b, std::sqrt(static_cast<double>(r) * r - static_cast<double>(h) * h), h);
    const Point o7 = Plus(pc, k, h);
    // Frame 0 gives 255, the halfway point 255 - 127 = 128 and the last frame 0.
    out.alpha = static_cast<u8>(255 - static_cast<int>(t * 255));
    // A null fourth corner marks a triangle. The white entries must stay first, because the colour
    // below is chosen by index.
    const Point* polygons[11][4] = {
        {&p0, &p1, &a, nullptr}, {&p0, &a, &b, nullptr}, {&p0, &b, &pc, nullptr}, {&a, &d, &pe, &b},
        {&p0, &o1, &o2, &p1},    {&a, &p1, &o2, &o3},    {&a, &o3, &o4, &d},      {&d, &o4, &o5, &pe},
        {&b, &pe, &o5, &o6},     {&pc, &b, &o6, &o7},    {&p0, &pc, &o7, &o1},
    };
    for (int i = 0; i < 11; ++i) {
        FxFadeArrowShape::Polygon& poly = out.polygons[i];
        poly.points = polygons[i][3] == nullptr ? 3 : 4;
        poly.rgb = i < 4 ? 0xffffff : 0;
        for (int j = 0; j < poly.points; ++j) {
            poly.x[j] = polygons[i][j]->x;
            poly.y[j] = polygons[i][j]->y;
        }
    }
    return out;
}

void FxFadeArrow::render()
{
    if (renderer_ == nullptr)
        return;
    const FxFadeArrowShape arrow = shape();
    renderer_->setAlpha(arrow.alpha);
    for (const FxFadeArrowShape::Polygon& p : arrow.polygons) {
        renderer_->setColor(p.rgb);
        if (p.points == 3)
            renderer_->drawTriangle(p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], Depth, TwodBlended);
        else
            renderer_->drawQuad(p.x[0], p.y[0], p.x[1], p.y[1], p.x[2], p.y[2], p.x[3], p.y[3], Depth, TwodBlended);
    }
    // Later drawing with the same renderer would otherwise inherit the fade.
    renderer_->setAlpha(255);
}

// Stores the clamped frame but returns the unclamped one, so the caller can tell that an end was
// passed: with 10 frames, frame 8 and a delta of 3 store 9 and return 11.
int FxFadeArrow::advanceFrame(int delta)
{
    const int wanted = frame_ + delta;
    frame_ = std::clamp(wanted, 0, std::max(count_ - 1, 0));
    return wanted;
}

void FxFadeArrow::playStepSound(int a, int b)
{
    if (player_ != nullptr)
        player_->playUiSound(a != 0 || b != 0 ? 4100 : 4098, 1.0, 0);
}

void FxFadeArrow::playShowSound()
{
    if (player_ != nullptr)
        player_->playUiSound(4099, 1.0, 0);
}

void FxFadeArrow::setSoundManager(PixSoundManager3* manager)
{
    soundManager_ = manager;
    player_ = manager != nullptr ? manager->uiSoundPlayer() : nullptr;
}
