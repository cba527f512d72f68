// The editable properties of an automatic chat-group object, the world object that hosts a
// conversation's local 3-D view.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

// A new "edprops" element (the caller owns it) with the model, the experience script and the
// chat-group settings.
PoXmlElement* MakeChatgroupEdprops(const WChar* modelName, const WChar* experienceScript);
