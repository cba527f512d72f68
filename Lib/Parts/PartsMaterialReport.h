// Writes a model settings table (a list of material tables) to the "Parts" log at priority 4:
// "Material Info - <heading> (<n> mats)", then each material's name and its keys with their values.
#pragma once

#include "Script/ScriptValue.h"
#include "ZamtaBase/ZamtaBase.h"

class PixScriptEngine;

void PartsMaterialReport(PixScriptEngine* engine, const ScriptValue& settings, const WChar* heading);
