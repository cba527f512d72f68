/*
 * Lua wrapper for the model material lookup. It checks the argument types, runs the lookup inside
 * a guarded call and returns two values to the script: the material and the name as the call left
 * it.
 */
#include "Experience/ExperienceControlsChecks.h"

#include "Tolua/Tolua.h"
#include "Tolua/ToluaGuard.h"

int ExperienceControlsModelMaterial(lua_State* L)
{
    const int controlsTag = tolua_tag(L, "PixExperienceControls");
    if (!tolua_istype(L, 1, controlsTag, 0) || !tolua_istype(L, 2, TOLUA_TNUMBER, 0) ||
        !tolua_istype(L, 3, TOLUA_TSTRING, 0) || !tolua_isnoobj(L, 4))
        tolua_error(L, "#ferror in function 'modelMaterial'. in func ExperienceControlsModelMaterial");
    auto* self = static_cast<PixExperienceControls*>(tolua_getusertype(L, 1, nullptr));
    const u32 model = ToluaInteger32<unsigned>(tolua_getnumber(L, 2, 0));
    StringId name = ToluaStringId(tolua_getstring(L, 3, nullptr));
    if (!self)
        tolua_error(L, "invalid 'self' in function 'modelMaterial' in func ExperienceControlsModelMaterial");
    PixMaterial* material = nullptr;
    // The lambda captures by reference, so material keeps its null start value if the guarded call
    // ends before the assignment.
    ToluaCall(L, self, "FID error calling from system into user space at ExperienceControlsModelMaterial",
              [&]() { material = self->modelMaterial(model, &name); });
    tolua_pushusertype(L, material, tolua_tag(L, "PixMaterial"));
    ToluaPushStringId(L, name);
    return 2;
}
