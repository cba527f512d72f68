// What the controls' script bindings check before a call: a slot number below the experience's
// number of slots, a camera number that names no camera beyond the procedural ones (0 is the null
// camera, which the controls ignore), and the model-material wrapper with its in-and-out name.
#pragma once

#include "Experience/ExperienceCameras.h"
#include "Experience/PixExperienceController.h"

struct lua_State;

template <typename... Rest>
bool ExperienceControlsSlot(PixExperienceControls* controls, unsigned slot, const Rest&...)
{
    return controls && slot < controls->numSlots();
}

inline bool ExperienceControlsCameraId(u64 id)
{
    return id < ExperienceFirstProceduralCamera + ExperienceProceduralCameraCount;
}

template <typename... Rest>
bool ExperienceControlsCamera(PixExperienceControls*, u64 id, const Rest&...)
{
    return ExperienceControlsCameraId(id);
}

template <typename... Rest>
bool ExperienceControlsCameraAndSlot(PixExperienceControls* controls, u64 id, unsigned slot, const Rest&...)
{
    return ExperienceControlsCameraId(id) && ExperienceControlsSlot(controls, slot);
}

// controls:modelMaterial(model, name): the material (nil when none) and the name after the call.
int ExperienceControlsModelMaterial(lua_State* L);
