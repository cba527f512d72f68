// The ground shadow: casts below the object through the presence directory and draws its own
// quad or grid.
#pragma once

#include "Fx/PiFxShadow.h"

#include <vector>

class PixRenUpdatableVbuf;
class PixRenUpdatableIbuf;
class PixRenMutableBbuf;
class PixRovivCompass;
class PixTexAsset;
class PixWobPresenceDirectory;
class WobClock;

// Settings that shape the buffers or the texture come first, then startOperating(), then update()
// followed by render() for each frame, and stopOperating() to release the buffers and the texture.
class FxShadow final : public PiFxShadow
{
public:
    FxShadow() = default;

    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    void update(s64 step, double size, const Triple& position, double headingDegrees) override;
    void render() override;
    bool getGroundPose(Triple* position, FastOri* orientation) override;
    // Not owned. update() writes the radius into it and liftAndFade() the centre; null turns both
    // off.
    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { record_ = record; }
    void setRenderSettings(const RenderSettingsBlock& settings) override { settings_ = settings; }
    void setEnvironment(PixEnvironment* env) override;
    void setTexture(const StringId& name) override { texture_ = name; }
    // Enters halfSize_ only when update() next casts its ray, not at once.
    void setSizeFactor(double factor) override { sizeFactor_ = factor; }
    void setLift(double minimum, double maximum, double perUnitOfCameraHeight) override;
    void setGridCells(u32 cells) override;
    void setIgnoredObject(u64 doid) override { ignored_ = doid; }

    // Inspection.
    double opacity() const { return opacity_; }
    bool hidden() const { return hidden_; }
    const Triple& centre() const { return centre_; }
    double lift() const { return lift_; }
    s64 lastProbedStep() const { return lastProbed_; }
    // Counts ray casts since construction; clearConfiguredState() does not reset it.
    u32 probes() const { return probes_; }
    u32 gridProbes() const { return gridProbes_; }
    double halfSize() const { return halfSize_; }
    const StringId& texture() const { return texture_; }
    // The vertices of the last render, relative to the object's position (x, y, z, colour, u, v).
    struct Vertex
    {
        float x, y, z;
        u32 color;
        float u, v;
    };
    // Empty after a render() in which the shadow was hidden or a grid point found no ground.
    const std::vector<Vertex>& lastVertices() const { return vertices_; }

private:
    // What the plain quad's vertices are made from.
    struct QuadInputs
    {
        Triple centre, position, normal;
        FastOri orientation;
        double halfSize;
        u32 colour;
        // Exact comparison is intended: the smallest change in an input rebuilds the quad, and a
        // still shadow repeats its values bit for bit.
        bool operator==(const QuadInputs& o) const
        {
            return Triple::equal(centre, o.centre) && Triple::equal(position, o.position) &&
                   Triple::equal(normal, o.normal) && orientation.x == o.orientation.x &&
                   orientation.y == o.orientation.y && orientation.z == o.orientation.z &&
                   orientation.w == o.orientation.w && halfSize == o.halfSize && colour == o.colour;
        }
    };

    bool probeGridPoint(u32 index);
    void liftAndFade(s64 step);
    void buildQuad(const QuadInputs& in);

    RenderSettingsBlock settings_;
    ViewerSubviewableDescNode* record_ = nullptr;
    StringId texture_;
    PixTexAsset* loaded_ = nullptr;
    u32 cells_ = 1;
    // Kept at cells_ + 1; the value 2 also selects the single-quad path throughout.
    u32 pointsPerSide_ = 2;
    PixRenUpdatableVbuf* vbuf_ = nullptr;
    PixRenUpdatableIbuf* ibuf_ = nullptr;
    PixRenMutableBbuf* bbuf_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    WobClock* clock_ = nullptr;
    PixRovivCompass* compass_ = nullptr;
    u64 ignored_ = 0;
    // Half the shadow's width with the size factor applied, not half the object's size.
    double halfSize_ = 0.0;
    FastOri orientation_ = FastOri::identity();
    Triple position_{0, 0, 0};
    // The ground point raised by lift_ along up_, which is where the quad is drawn.
    Triple centre_{0, 0, 0};
    double lift_ = 0.0;
    double sizeFactor_ = 1.3;
    double minLift_ = 0.04;
    double maxLift_ = 40.0;
    double liftPerUnit_ = 0.025;
    Triple groundNormal_{0, 1, 0};
    Triple up_{0, 1, 0};
    // World-space points, row by row; empty for a single quad. Entries hold their last hit until
    // probed again.
    std::vector<Triple> grid_;
    u32 probeIndex_ = 0;
    double opacity_ = 0.0;
    // Last step at which update() left the shadow visible, whether or not render() ran.
    s64 lastDrawn_ = 0;
    // Step of the last cast that hit, or 0 for none.
    s64 lastProbed_ = 0;
    // Starts below any real size, so the first update() cannot pass for a still one.
    double lastSize_ = -1.0;
    double lastHeading_ = 0.0;
    Triple lastPosition_{0, 0, 0};
    // The raw hit point without lift, kept apart from centre_ so that the lift can be redone
    // without another cast.
    Triple groundPoint_{0, 0, 0};
    bool probeAll_ = false;
    bool hidden_ = false;
    u32 probes_ = 0;
    u32 gridProbes_ = 0;
    std::vector<Vertex> vertices_;
    // The lift and fade last worked out, with what they came from (a still shadow under a still
    // camera keeps them).
    struct Fade
    {
        Triple camera, ground, up, position;
        double lift;
        Triple centre;
        double opacity;
        bool hidden;
    };
    Fade fade_{};
    bool fadeKnown_ = false;
    // The inputs of the quad in vertices_ (a still shadow keeps its vertices).
    QuadInputs quad_{};
    bool quadBuilt_ = false;
};
