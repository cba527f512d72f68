// Operations of the request binding packages that do more than forward to one member.
#pragma once

#include "AvManClient/PoxAvManClientFactory.h"

// Delivers an answer's root, which scripts hold read-only, to a receiver (receivers read the tree;
// the request keeps it unless the receiver was told to own it).
inline void AvManScriptDeliverXmlResult(PixAvManClientXmlUser* user, PixRequest* request, const PoXmlElement* result)
{
    user->onAvManClientXmlUserResult(request, const_cast<PoXmlElement*>(result));
}
