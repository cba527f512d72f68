#include "ClientHealth/ClientHealthTags.h"

#define CLIENT_HEALTH_TAG(C, text) const StringId C(text);
#include "ClientHealth/ClientHealthTags.def"
