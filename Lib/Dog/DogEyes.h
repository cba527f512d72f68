// The dog's eyes: two small black hexagons in front of the head, drawn facing the viewpoint, with a
// corner cut off each by attitude (1: the left eye's corner 4 and the right's 5; 3: swapped).
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

class PixRenderer;

// What the eye drawing asks of the renderer.
class DogEyeCanvas
{
public:
    virtual void saveState() = 0;
    virtual void restoreState() = 0;
    virtual void placeModel(const Triple& position) = 0;
    virtual void setColour(u8 red, u8 green, u8 blue) = 0;
    virtual void triangle(const Triple& a, const Triple& b, const Triple& c) = 0;

protected:
    ~DogEyeCanvas() = default;
};

// The canvas over the immediate renderer: state pushed and popped, the model placed unturned and
// unscaled, untextured two-sided triangles.
class DogRendererCanvas final : public DogEyeCanvas
{
public:
    explicit DogRendererCanvas(PixRenderer* renderer) : renderer_(renderer) {}
    void saveState() override;
    void restoreState() override;
    void placeModel(const Triple& position) override;
    void setColour(u8 red, u8 green, u8 blue) override;
    void triangle(const Triple& a, const Triple& b, const Triple& c) override;

private:
    PixRenderer* renderer_;
    struct RenStateSlot* slot_ = nullptr;
};

struct DogEyesToDraw
{
    Triple bodyPosition;
    FastOri bodyOrientation;
    Triple up;
    Triple leftEye, rightEye;  // in the body's frame
    bool shown, bound;
    int attitude;
    double radius;
    u8 colour[3];
};

// Corner k of a hexagon at the origin: (cos(k x 60 degrees), -sin(k x 60 degrees)).
void DogEyeCorner(int k, double* c, double* s);
void DogDrawEyes(DogEyeCanvas* canvas, const DogEyesToDraw& eyes);
