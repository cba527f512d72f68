/*
 * Draws both eyes as flat triangle fans around points computed from the body's frame. DogDrawEyes
 * works against the DogEyeCanvas interface, so the geometry does not depend on the renderer;
 * DogRendererCanvas passes the calls on. The vertices are relative to the body position, which
 * placeModel must have set before the first triangle.
 */
#include "Dog/DogEyes.h"

#include "Ren/PixRenderer.h"

#include <cmath>

void DogRendererCanvas::saveState()
{
    // One slot is kept, so a save must be followed by its restore before the next save. The
    // texture and culling changes come after the push, so that the pop undoes them.
    slot_ = renderer_->pushState(255);
    renderer_->setTexture(nullptr);
    renderer_->setCullBackFaces(false);
}

void DogRendererCanvas::restoreState()
{
    renderer_->popState(slot_);
}

void DogRendererCanvas::placeModel(const Triple& position)
{
    renderer_->setTransform(position, FastOri::identity(), 1, 1, 1);
}

void DogRendererCanvas::setColour(u8 red, u8 green, u8 blue)
{
    renderer_->setColorRgb(red, green, blue);
}

void DogRendererCanvas::triangle(const Triple& a, const Triple& b, const Triple& c)
{
    renderer_->drawTriangle(a, b, c);
}

void DogEyeCorner(int k, double* c, double* s)
{
    // With y up, the minus sign runs the corners clockwise from the right: corner 1 is (0.5,
    // -0.866), corner 4 the upper left at (-0.5, 0.866) and corner 5 the upper right.
    const double a = (k % 6) * 2 * 3.14159265358979323846 / 6;
    *c = std::cos(a);
    *s = -std::sin(a);
}

namespace {

// The viewpoint is fixed at the origin, unturned: its right, up and back axes are x, y and z.
Triple corner(const Triple& centre, double r, int k, const Triple& e1, const Triple& e2)
{
    double c, s;
    DogEyeCorner(k, &c, &s);
    Triple p = centre;
    p.addScaled(e1, r * c);
    p.addScaled(e2, r * s);
    return p;
}

void hexagon(DogEyeCanvas* canvas, const Triple& centre, double r)
{
    const Triple back(0, 0, 1);
    Triple n1;
    n1.setToAnyVectorNormalTo(back);
    n1.normalize();
    Triple n2;
    n2.setToCrossProduct(back, n1);
    // Starting from corner 5 makes the first triangle close the ring between corners 5 and 0.
    Triple previous = corner(centre, r, 5, n1, n2);
    for (int k = 0; k < 6; ++k) {
        const Triple next = corner(centre, r, k, n1, n2);
        canvas->triangle(centre, previous, next);
        previous = next;
    }
}

void sector(DogEyeCanvas* canvas, const Triple& centre, double r, int i, int j)
{
    // Fixed axes are needed here, since it matters which corner is missing; the full hexagon can
    // take any normal.
    const Triple right(1, 0, 0), up(0, 1, 0);
    // Going from 5 to 3 wraps to 9, so the fan covers 5-0, 0-1, 1-2 and 2-3. The last triangle
    // joins 5 straight to 3, which cuts off corner 4.
    if (j < i)
        j += 6;
    for (int k = i + 1; k <= j; ++k)
        canvas->triangle(centre, corner(centre, r, k - 1, right, up), corner(centre, r, k, right, up));
    canvas->triangle(centre, corner(centre, r, i, right, up), corner(centre, r, j, right, up));
}

}  // namespace

void DogDrawEyes(DogEyeCanvas* canvas, const DogEyesToDraw& e)
{
    // State is saved and restored even when no eye is drawn, so the calls stay paired.
    canvas->saveState();
    canvas->placeModel(e.bodyPosition);
    if (e.shown && e.bound) {
        Triple rel[2];
        const Triple* points[2] = {&e.leftEye, &e.rightEye};
        for (int side = 0; side < 2; ++side) {
            // The eye in the world, raised 0.05 along up, relative to the body position.
            FastOri::apply(*points[side], e.bodyOrientation, &rel[side]);
            rel[side].addScaled(e.up, 0.05);
        }
        canvas->setColour(e.colour[0], e.colour[1], e.colour[2]);
        if (e.attitude == 1) {
            sector(canvas, rel[0], e.radius, 5, 3);
            sector(canvas, rel[1], e.radius, 0, 4);
        } else if (e.attitude == 3) {
            sector(canvas, rel[0], e.radius, 0, 4);
            sector(canvas, rel[1], e.radius, 5, 3);
        } else {
            hexagon(canvas, rel[0], e.radius);
            hexagon(canvas, rel[1], e.radius);
        }
    }
    canvas->restoreState();
}
