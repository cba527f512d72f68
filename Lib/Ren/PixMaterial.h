// A material as the renderers and the geometry aggregator see it: the draw mode its passes use,
// the renderer state it sets before a bundle is drawn with it, and the references that keep it.
#pragma once

class PixRenderer;

class PixMaterial
{
public:
    // A draw mode (RenDrawMode...).
    virtual int drawMode() = 0;
    // Sets the renderer's state for drawing with this material.
    virtual void configureRenderer(PixRenderer* renderer) = 0;
    virtual void holdMaterial() = 0;
    virtual void releaseMaterial() = 0;

protected:
    ~PixMaterial() = default;
};
