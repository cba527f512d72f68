// The prop's model nodes as an experience sees them: the joints of a loaded model's skeleton.
#pragma once

#include "Experience/ExperienceServices.h"

class PixSom;

class ExperienceSomModel final : public PixExperienceModel
{
public:
    // The model stays the caller's; it answers once loaded.
    explicit ExperienceSomModel(PixSom* som) : som_(som) {}

    s32 findNode(const WChar* name) override;
    bool nodePose(s32 node, Triple* position, FastOri* orientation) override;
    s32 nodeCount() override;

private:
    PixSom* som_;
};
