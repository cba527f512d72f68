/*
 * Moves a window over a texture laid out as a grid of frames (columns) and strips (rows), and
 * turns its position into a scale and offset for the renderer. make() picks a class by animation
 * type, and reset() loads the material's numbers into the shared fields, which some classes then
 * rescale. After that each step() moves u and v, counted in cells, and transform() converts them
 * to texture units without changing anything. A changed property takes effect only after another
 * reset(). Random choices draw on one generator shared by the whole module.
 */
#include "Material/ImpMaterialAnimation.h"

#include "Math/MathFunc.h"
#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderer.h"

#include <algorithm>

namespace {

constexpr float TwoPi = 6.2831855f;
constexpr float Pi = 3.14159265f;
// A speed property of 30 thus becomes 1 per step, which for the frame-by-frame types is one frame
// each step.
constexpr float OneThirtieth = 1.0f / 30.0f;

u32 sRandomState = 1;

float Radians(float degrees) { return degrees * Pi / 180.0f; }

float Floor(float x) { return static_cast<float>(MathFloor(x)); }

class Scrolling final : public ImpMaterialAnimation
{
public:
    void reset(PixMaterial* m) override
    {
        ImpMaterialAnimation::reset(m);
        if (loop == MaterialAnimationLoopValueReverse)
            speed = -speed;
        // The base reset has already divided by 30, so scrolling divides twice: a property of 9
        // becomes 0.3 and then 0.01 cells per step.
        speed *= OneThirtieth;
        const float a = firstArgument;
        // The axis directions are compared exactly so that the other component is a true zero;
        // sine and cosine would leave a small drift across the scroll.
        if (a == 0.0f) {
            du = 0;
            dv = speed;
        } else if (a == 90.0f) {
            du = speed;
            dv = 0;
        } else if (a == -90.0f) {
            du = -speed;
            dv = 0;
        } else if (a == 180.0f || a == -180.0f) {
            du = 0;
            dv = -speed;
        } else {
            const float angle = Radians(std::clamp(a, -180.0f, 180.0f));
            du = speed * MathSin(angle);
            dv = speed * MathCos(angle);
        }
        offsetSign = -1.0f;
    }
    void step() override
    {
        v += dv;
        u += du;
        wrap(v, dv, strips);
        wrap(u, du, frames);
    }
    float du = 0;
    float dv = 0;

private:
    void wrap(float& p, float& d, float period)
    {
        // The second argument shortens the travel before a wrap. With a period of 1 and an
        // argument of 0.25 the limit is 0.75.
        const float limit = period - secondArgument;
        if (!((d >= 0 && p >= limit) || (d < 0 && p < 0)))
            return;
        if (loop == MaterialAnimationLoopValueAlternating) {
            // Alternating reflects the overshoot at the edge: with a limit of 0.75, 0.76 becomes
            // 0.74 and the direction turns.
            p = d >= 0 ? 2 * limit - p : -p;
            d = -d;
        } else {
            // A whole period is taken off, not the limit, so 0.76 continues from -0.24. A negative
            // position moving forward passes the test above and climbs back through zero.
            p = d >= 0 ? p - period : p + period;
        }
    }
};

// OneStrip, AllStrips and RandomStrip: frames along a row.
class Strip final : public ImpMaterialAnimation
{
public:
    void reset(PixMaterial* m) override
    {
        ImpMaterialAnimation::reset(m);
        // OneStrip stays in the row given by the first argument, held to 0 to strips - 1; the
        // other two types start in row 0.
        v = type == MaterialAnimationTypeValueOneStrip ? std::clamp(Floor(firstArgument), 0.0f, strips - 1) : 0.0f;
        direction = loop == MaterialAnimationLoopValueReverse ? -1 : 1;
    }
    void step() override
    {
        // The fraction carries over between steps. A speed of 0.5 changes the frame every second
        // step, and a speed above 1 can advance several frames in one.
        accumulator += speed;
        while (accumulator >= 1) {
            accumulator -= 1;
            u += static_cast<float>(direction);
            if (!((direction >= 0 && u >= frames) || (direction < 0 && u < 0)))
                continue;
            u -= static_cast<float>(direction) * frames;
            if (loop == MaterialAnimationLoopValueAlternating) {
                // The wrapped column is mirrored, so the edge frame shows twice: with 4 frames, u
                // = 4 wraps to 0 and becomes 3, now running backwards.
                u = Floor(frames - u - 1);
                direction = -direction;
            }
            if (type == MaterialAnimationTypeValueAllStrips) {
                // In an alternating run the row moves on at each turn only when the first argument
                // is positive; otherwise it stays.
                if (loop != MaterialAnimationLoopValueAlternating || firstArgument > 0) {
                    v += 1;
                    if (v >= strips)
                        v = 0;
                }
            } else if (type == MaterialAnimationTypeValueRandomStrip) {
                // The direction has already been flipped here, so an alternating run picks a new
                // row only on returning to the first column.
                if (loop != MaterialAnimationLoopValueAlternating || direction > 0)
                    v = Floor(static_cast<float>(MaterialAnimationRand() & 0x7FFF) * strips / 32768.0f);
            }
        }
    }
    int direction = 1;
};

class BrownianMotion final : public ImpMaterialAnimation
{
public:
    void reset(PixMaterial* m) override
    {
        ImpMaterialAnimation::reset(m);
        du = dv = 0;
        // A single image drifts by fractions of itself and needs the smaller speed; a grid moves
        // by whole cells and keeps the base speed.
        if (frames == 1 && strips == 1)
            speed *= OneThirtieth;
        if (firstArgument < 1)
            firstArgument = 1;
    }
    void step() override
    {
        if (frames == 1 && strips == 1) {
            // Position moves by the drift of the previous step, and subtracting the floor keeps it
            // from 0 up to 1.
            u += du;
            u -= Floor(u);
            v += dv;
            v -= Floor(v);
            const float limit = firstArgument * speed;
            // The random term lies from -speed to just under speed. It changes the drift, not the
            // position, and the clamp stops the drift from growing past limit.
            du += static_cast<float>((MaterialAnimationRand() & 0x7FFF) - 0x4000) * speed / 16384.0f;
            du = std::clamp(du, -limit, limit);
            dv += static_cast<float>((MaterialAnimationRand() & 0x3FFF) - 0x2000) * speed / 8192.0f;
            dv = std::clamp(dv, -limit, limit);
            return;
        }
        accumulator += speed;
        while (accumulator >= 1) {
            accumulator -= 1;
            // Two bits of the random number choose one of the four neighbouring cells; the loops
            // below bring the result back into the grid.
            switch ((MaterialAnimationRand() >> 8) & 3) {
            case 0: u += 1; break;
            case 1: u -= 1; break;
            case 2: v += 1; break;
            default: v -= 1; break;
            }
        }
        while (u >= frames) u -= frames;
        while (u < 0) u += frames;
        while (v >= strips) v -= strips;
        while (v < 0) v += strips;
    }
    float du = 0;
    float dv = 0;
};

class RandomFrame final : public ImpMaterialAnimation
{
public:
    void step() override
    {
        accumulator += speed;
        if (accumulator < 1)
            return;
        // Drops all whole intervals at once, so 2.3 leaves 0.3 and a fast animation still jumps
        // only once per step.
        accumulator -= Floor(accumulator);
        if (frames == 1 && strips == 1) {
            // A single image gets a random offset from 0 to just below 1 minus the second
            // argument; a grid gets a whole cell.
            u = static_cast<float>(MaterialAnimationRand() & 0x7FFF) * (1 - secondArgument) / 32768.0f;
            v = static_cast<float>(MaterialAnimationRand() & 0x7FFF) * (1 - secondArgument) / 32768.0f;
        } else {
            u = Floor(static_cast<float>(MaterialAnimationRand() & 0x7FFF) * frames / 32768.0f);
            v = Floor(static_cast<float>(MaterialAnimationRand() & 0x7FFF) * strips / 32768.0f);
        }
    }
};

class Swaying final : public ImpMaterialAnimation
{
public:
    void reset(PixMaterial* m) override
    {
        ImpMaterialAnimation::reset(m);
        // The accumulator is a phase in radians here: a speed property of 1 makes one full sway in
        // 30 steps.
        speed *= TwoPi;
        // The second argument is the full width of the sway, so half of it goes to each side; zero
        // or less gives 0.25.
        const float amplitude = secondArgument <= 0 ? 0.25f : secondArgument * 0.5f;
        const float angle = Radians(std::clamp(firstArgument, -180.0f, 180.0f));
        // Scaled up by the grid size because transform() divides by it again, which keeps the sway
        // a share of the whole texture.
        amplitudeU = MathSin(angle) * frames * amplitude;
        amplitudeV = amplitude * MathCos(angle) * strips;
    }
    void step() override
    {
        accumulator += speed;
        if (accumulator >= Pi)
            accumulator -= TwoPi;
        u = MathSin(accumulator) * amplitudeU;
        v = MathSin(accumulator) * amplitudeV;
    }
    float amplitudeU = 0;
    float amplitudeV = 0;
};

class FrameLoop final : public ImpMaterialAnimation
{
public:
    void reset(PixMaterial* m) override
    {
        ImpMaterialAnimation::reset(m);
        direction = loop == MaterialAnimationLoopValueReverse ? -1 : 1;
        start = std::clamp(firstArgument, 0.0f, frames * strips - 1);
        end = std::clamp(secondArgument, 0.0f, frames * strips);
        // Frames are numbered along the rows, and end is exclusive. An empty or reversed range
        // collapses to 0, where a forward loop stays on frame 0.
        if (start >= end)
            start = end = 0;
    }
    void step() override
    {
        accumulator += speed;
        while (accumulator >= 1) {
            accumulator -= 1;
            u += static_cast<float>(direction);
            bool turned = false;
            if (direction > 0) {
                while (u >= frames) {
                    u -= frames;
                    v += 1;
                    if (v >= strips)
                        v = 0;
                }
                const float f = frames * v + u;
                if (f >= end) {
                    turned = true;
                    if (loop == MaterialAnimationLoopValueAlternating) {
                        direction = -direction;
                        u = 2 * end - f;
                    } else {
                        u = start;
                    }
                }
            } else {
                while (u < 0) {
                    u += frames;
                    v -= 1;
                    if (v < 0)
                        v = strips - 1;
                }
                const float f = frames * v + u;
                if (f < start) {
                    turned = true;
                    if (loop == MaterialAnimationLoopValueAlternating) {
                        direction = -direction;
                        u = 2 * start - f;
                    } else {
                        u = end - 1;
                    }
                }
            }
            if (turned) {
                // After a turn u holds a frame number counted over the whole grid and v is out of
                // date. With 4 frames per row, frame 5 splits into row 1 and column 1.
                v = Floor(u / frames);
                u -= v * frames;
                if (v < 0)
                    v += strips;
            }
        }
    }
    int direction = 1;
    float start = 0;
    float end = 0;
};

class SingleFrame final : public ImpMaterialAnimation
{
public:
    void reset(PixMaterial* m) override
    {
        ImpMaterialAnimation::reset(m);
        const int count = static_cast<int>(frames) * static_cast<int>(strips);
        // This type reads the loop property as a frame number: with 4 columns, 6 selects column 2
        // of row 1.
        const int index = std::clamp(loop, 0, count - 1);
        column = index % static_cast<int>(frames);
        row = index / static_cast<int>(frames);
        inset = m->floatProp(MaterialAnimSpeed) / 30.0f;
    }
    void step() override {}
    void transform(float out[4]) const override
    {
        // The arguments give the cell size in texture units directly, so the frame and strip
        // scales are not used. The inset shrinks the scale and shifts the offset.
        out[0] = firstArgument - inset;
        out[1] = secondArgument - inset;
        out[2] = static_cast<float>(column) * firstArgument + inset;
        out[3] = static_cast<float>(row) * secondArgument + inset;
    }
    int column = 0;
    int row = 0;
    float inset = 0;
};

} // namespace

void MaterialAnimationSeed(u32 seed) { sRandomState = seed; }

int MaterialAnimationRand()
{
    // The unsigned arithmetic wraps at 32 bits by design. The high bits are returned because the
    // low ones repeat quickly; from a seed of 1 the first value is 41.
    sRandomState = sRandomState * 214013u + 2531011u;
    return static_cast<int>((sRandomState >> 16) & 0x7FFF);
}

ImpMaterialAnimation* ImpMaterialAnimation::make(int type, PixMaterial* material)
{
    ImpMaterialAnimation* a = nullptr;
    switch (type) {
    case MaterialAnimationTypeValueScrolling: a = new Scrolling; break;
    case MaterialAnimationTypeValueOneStrip:
    case MaterialAnimationTypeValueAllStrips:
    case MaterialAnimationTypeValueRandomStrip: a = new Strip; break;
    case MaterialAnimationTypeValueBrownianMotion: a = new BrownianMotion; break;
    case MaterialAnimationTypeValueRandomFrame: a = new RandomFrame; break;
    case MaterialAnimationTypeValueSwaying: a = new Swaying; break;
    case MaterialAnimationTypeValueFrameLoop: a = new FrameLoop; break;
    case MaterialAnimationTypeValueSingleFrame: a = new SingleFrame; break;
    default: return nullptr;
    }
    // The type must be set before reset(), since Strip::reset() reads it. Resetting here rather
    // than in a constructor lets the virtual call reach the derived class.
    a->type = type;
    a->reset(material);
    return a;
}

void ImpMaterialAnimation::reset(PixMaterial* m)
{
    accumulator = u = v = 0;
    // At least one frame and one strip, so the divisions below never meet zero.
    frames = static_cast<float>(std::max(1, m->intProp(MaterialNumFrames)));
    frameScale = 1.0f / frames;
    strips = static_cast<float>(std::max(1, m->intProp(MaterialNumStrips)));
    stripScale = 1.0f / strips;
    speed = m->floatProp(MaterialAnimSpeed) * OneThirtieth;
    firstArgument = m->floatProp(MaterialAnimArg);
    secondArgument = m->floatProp(MaterialAnimArg2);
    offsetSign = 1.0f;
    loop = m->intProp(MaterialAnimLoop);
}

void ImpMaterialAnimation::transform(float out[4]) const
{
    out[0] = frameScale;
    out[1] = stripScale;
    // With 4 frames, u = 3 gives a scale of 0.25 and an offset of 0.75.
    out[2] = u * offsetSign * frameScale;
    out[3] = v * stripScale * offsetSign;
}

void ImpMaterialAnimation::configureRenderer(PixRenderer* renderer) const
{
    float t[4];
    transform(t);
    renderer->setTextureTransform(t);
}

void ImpMaterialAnimation::fillRenderState(RenRenderState* record) const { transform(record->textureTransform); }
