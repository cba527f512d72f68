#include "Script/PixScriptEngine.h"

const char* ScriptStatusText(int status)
{
    static const char* const kTexts[] = {"",
                                         "Lua Runtime Error",
                                         "Error opening file",
                                         "Syntax error parsing file",
                                         "Lua out of memory error",
                                         "Error while attempting to run error handler",
                                         "Non-fatal try-again error"};
    if (status < 0 || status >= static_cast<int>(ZAMTA_ARRAY_COUNT(kTexts))) return "Unknown error";
    return kTexts[status];
}
