// A material as the renderers see it: the draw mode its passes use. Materials set their own state
// when the core draws a bundle with them.
#pragma once

class PixMaterial
{
public:
    // A draw mode (RenDrawMode...).
    virtual int drawMode() = 0;

protected:
    ~PixMaterial() = default;
};
