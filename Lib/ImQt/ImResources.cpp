/*
 * Registers and unregisters the compiled-in imui resources with Qt's resource macros.
 */
#include "ImQt/ImResources.h"

#include <QtGlobal>

int ImRegisterResources()
{
    Q_INIT_RESOURCE(imui);
    return 1;
}

int ImUnregisterResources()
{
    Q_CLEANUP_RESOURCE(imui);
    return 1;
}
