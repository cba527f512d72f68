// The fade arrow drawn with 2-D renderer triangles and quads.
#pragma once

#include "Fx/PiFxFadeArrow.h"
#include "ZamtaBase/ZamtaBase.h"

class PixUISoundPlayer;

// One frame of the arrow in screen units: four white and seven black polygons, and the alpha.
struct FxFadeArrowShape
{
    struct Polygon
    {
        int points = 0;  // 3 or 4
        float x[4] = {};
        float y[4] = {};
        u32 rgb = 0;
    };
    double scale = 1.0;
    u8 alpha = 255;
    Polygon polygons[11];
};

class FxFadeArrow final : public PiFxFadeArrow
{
public:
    FxFadeArrow() = default;

    void startOperating() override { frame_ = column_ = row_ = 0; }

    void render() override;
    int frame() override { return frame_; }
    void setFrame(int frame) override { frame_ = frame; }
    // Below 2 it is raised to 2.
    void setFrameCount(int count) override { count_ = count < 2 ? 2 : count; }
    int frameCount() override { return count_; }
    int advanceFrame(int delta) override;
    bool isLastFrame() override { return frame_ == count_ - 1; }
    bool isFirstFrame() override { return frame_ == 0; }
    void goToLastFrame() override { frame_ = count_ - 1; }
    void goToFirstFrame() override { frame_ = 0; }
    void playStepSound(int a, int b) override;
    void playShowSound() override;
    void reservedOne() override {}
    void reservedTwo() override {}
    void setRenderer2d(TwodRenderer* renderer) override { renderer_ = renderer; }
    TwodRenderer* renderer2d() override { return renderer_; }
    void setGridSize(int size) override { grid_ = size; }
    int gridSize() override { return grid_; }
    void setSoundManager(PixSoundManager3* manager) override;
    PixSoundManager3* soundManager() override { return soundManager_; }
    void setColumn(int column) override { column_ = column; }
    int column() override { return column_; }
    void setRow(int row) override { row_ = row; }
    int row() override { return row_; }

    // The arrow of the current frame; a frame count below 2 counts as 2.
    FxFadeArrowShape shape() const;

private:
    PixSoundManager3* soundManager_ = nullptr;
    TwodRenderer* renderer_ = nullptr;
    int frame_ = 0;
    int column_ = 0;
    int row_ = 0;
    int grid_ = 0;
    PixUISoundPlayer* player_ = nullptr;
    int count_ = 0;
};
