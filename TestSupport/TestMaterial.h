// A material that only names its draw mode.
#pragma once

#include "Ren/PixMaterial.h"

class TestMaterial final : public PixMaterial
{
public:
    explicit TestMaterial(int mode) : mode_(mode) {}
    int drawMode() override { return mode_; }

private:
    int mode_;
};
