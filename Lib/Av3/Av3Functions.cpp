// The avatar's script functions.
#include "Av3/Av3Functions.h"

#include "Editor/EdpropsBuffer.h"
#include "Editor/PixEditableObject.h"
#include "Fid/Fid.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>

ScriptValue Av3EdpropValueAsScriptValue(PiWobAvatar* avatar, const WChar* path)
{
    // Stays as constructed on the paths that read nothing: a null argument, an object without the
    // editable interface, or a fault inside the guarded call before the assignment is reached.
    ScriptValue result;
    if (avatar == nullptr || path == nullptr)
        return result;
    FidGuardedCall(avatar, [&] {
        auto* editable = static_cast<PixEditableObject*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixEditableObject)), 0));
        if (editable != nullptr)
            result = EditorEdpropValueAsScriptValue(editable, path);
    });
    return result;
}
