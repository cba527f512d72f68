// Operations of the edprop script package that do more than forward to one function.
#pragma once

#include "Editor/EdpropsBuffer.h"
#include "Script/ScriptValue.h"

// The value comes as a script value object; without one (nil) nothing is set.
inline void ToluaEditorSetEdpropValueAsScriptValue(PixEditableObject* object, const WChar* path, const ScriptValue* value)
{
    if (value != nullptr)
        EditorSetEdpropValueAsScriptValue(object, path, *value);
}
