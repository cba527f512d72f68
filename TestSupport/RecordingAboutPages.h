// The client's about-product assistant for tests: the objects whose pages it was asked to show.
#pragma once

#include "AppApi/PixClientAboutProductAssistant.h"

#include <vector>

struct RecordingAboutPages final : PixClientAboutProductAssistant
{
    void displayInfoAboutPoid(u64) override {}
    void displayInfoAboutDoid(u64 doid) override { doids.push_back(doid); }
    void displayInfoAboutEditable(PixEditableObject*) override {}
    void displayInfoAboutItem(PixClientAboutItem*) override {}
    void displayHelpForProduct(u64) override {}
    void displayHelpTopic(u64) override {}
    std::vector<u64> doids;
};
