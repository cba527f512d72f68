// Operations of the material binding packages that do more than forward to one function.
#pragma once

#include "Material/PixMaterialAnimation.h"
#include "Ren/PixMaterial.h"

struct GraPointRect;

// An animation type or loop mode as a script holds it: an opaque copy of its own.
struct MaterialAnimationTypeValue
{
    int value;
};
struct MaterialAnimationLoopValue
{
    int value;
};

// Map sides as unsigned numbers; a side the material does not write comes back as given.
inline int MaterialScriptGetMapSize(PixMaterial* material, int index, u32* width, u32* height)
{
    int w = static_cast<int>(*width), h = static_cast<int>(*height);
    const int status = material->getMapSize(index, &w, &h);
    *width = static_cast<u32>(w);
    *height = static_cast<u32>(h);
    return status;
}
// The rectangle is accepted for the script's sake; the material unlocks the whole map.
inline void MaterialScriptUnlockMap(PixMaterial* material, int index, const GraPointRect*)
{
    material->unlockMapGrasterDesc(index);
}
inline u32 MaterialScriptMarshal(PixMaterial* material, void* buffer, u32 capacity)
{
    return material->marshal(static_cast<u8*>(buffer), capacity);
}
inline int MaterialScriptDemarshal(PixMaterial* material, void* bytes, u32 length, u32* used)
{
    int n = static_cast<int>(*used);
    const int status = material->demarshal(static_cast<const u8*>(bytes), length, &n);
    *used = static_cast<u32>(n);
    return status;
}

inline MaterialAnimationTypeValue MaterialScriptType(PixMaterialAnimation* animation)
{
    return {animation->type()};
}
inline void MaterialScriptSetType(PixMaterialAnimation* animation, MaterialAnimationTypeValue type)
{
    animation->setType(type.value);
}
inline MaterialAnimationLoopValue MaterialScriptLoop(PixMaterialAnimation* animation)
{
    return {animation->loop()};
}
inline void MaterialScriptSetLoop(PixMaterialAnimation* animation, MaterialAnimationLoopValue loop)
{
    animation->setLoop(loop.value);
}
