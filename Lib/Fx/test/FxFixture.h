// Effects over a recording renderer, a system-memory vertex buffer factory and a fixed camera,
// with reseeded random numbers.
#pragma once

#include "RecordingRenderSettings.h"
#include "Viewer/PixViewer.h"

#include <gtest/gtest.h>

class FxFixture : public ::testing::Test, protected RecordingRenderSettings
{
};
