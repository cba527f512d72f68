// Where the sun stands on the screen and how much of it is visible: the projection of the
// direction towards the sun, the edge fade, an occlusion test, and the visibility eased toward
// the measured value by at most one step per update.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"

// Answers whether anything hides the segment from the camera towards the sun.
class PixSunOcclusion
{
public:
    virtual bool hidesSegment(const Triple& from, const Triple& to) = 0;

protected:
    ~PixSunOcclusion() = default;
};

struct SunlightViewInput
{
    Triple eye;
    FastOri orientation = FastOri::identity();  // camera space looks down -z
    double nearDistance = 1;                    // the flare scale
    double fovDegrees = 60;                     // vertical field of view
    double verticalLimit = 1;                   // |y| of the screen's top edge
};

class SunlightTracker
{
public:
    // The direction the light travels; the tracker keeps its negation (towards the sun).
    void setSunDirection(double x, double y, double z) { towardsSun_ = Triple(-x, -y, -z); }
    void update(const SunlightViewInput& view, PixSunOcclusion* occlusion);

    float x() const { return x_; }
    float y() const { return y_; }
    bool onScreen() const { return onScreen_; }
    bool nearScreen() const { return nearScreen_; }
    float visibility() const { return visibility_; }
    float measured() const { return measured_; }
    float tangent() const { return tangent_; }
    double flareScale() const { return flareScale_; }
    void setVisibility(float v) { visibility_ = v; }

private:
    Triple towardsSun_{0, 0, 1};
    double fov_ = -1;
    float tangent_ = 1;
    float inverseTangent_ = 1;
    float x_ = 0;
    float y_ = 0;
    bool onScreen_ = false;
    bool nearScreen_ = false;
    float visibility_ = 0;
    float measured_ = 0;
    float step_ = 0.1f;
    double flareScale_ = 1;
};
