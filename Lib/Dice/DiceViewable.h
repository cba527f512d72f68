// The dice's viewable part: the result strip each client animates from the replicated state and,
// while the dice are on, draws above the body facing the camera.
#pragma once

#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobProductParts.h"
#include "Dice/DiceDisplay.h"
#include "Dice/DiceStripMesh.h"

#include <memory>

class PixAnimobAttachment;
class PixMaterial;
class PixRenderer;

class DiceViewableT final : public PixAnimobProductViewable
{
public:
    ~DiceViewableT();
    void setLinks(PixAnimobPartLinks* links) override { links_ = links; }
    void setHelper(ViewableHelper* helper) override { helper_ = helper; }
    void initialize() override;
    void step() override;
    void productOperation() override {}
    void release() override { delete this; }

    // The strip as this copy shows it; null until the configuration is known.
    const DiceDisplay* display() const { return display_.get(); }

private:
    void configure();
    void drawResults(PixRenderer* renderer);

    PixAnimobPartLinks* links_ = nullptr;
    ViewableHelper* helper_ = nullptr;
    std::unique_ptr<DiceDisplay> display_;
    double lift_ = 0;
    s64 lastStep_ = -1;
    DiceState lastState_;
    DiceStripMesh mesh_;
    PixMaterial* material_ = nullptr;
    // The root's attachment "roll", switched on as a new result starts cycling; null when none.
    PixAnimobAttachment* roll_ = nullptr;
    bool materialTried_ = false;
};
