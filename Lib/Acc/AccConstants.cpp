// The chat module's environment names.
#include "Acc/AccConstants.h"

const StringId& AccGroupCamEnvName()
{
    static const StringId name(u"AccGroupCam");
    return name;
}

const StringId& AccGroupVisEnvName()
{
    static const StringId name(u"AccGroupVis");
    return name;
}
