/*
 * Thin wrappers over setenv and unsetenv; any failure becomes -1.
 */
#include "Os/OsEnvironment.h"

#include <stdlib.h>

int OsSetenv(const char* name, const char* value)
{
    return setenv(name, value, 1) == 0 ? 0 : -1;
}

int OsUnsetenv(const char* name)
{
    return unsetenv(name) == 0 ? 0 : -1;
}
