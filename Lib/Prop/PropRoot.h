// The prop as a product of the animated-object framework, registered as "Prop": its simulator reads
// the node definitions on every copy; the joints follow the holder only once the framework hands
// product parts the model's joints and the holder's skeleton, so the viewable and the interactable
// are the framework's own.
#pragma once

#include "Animob/TAnimob.h"
#include "Animob/TAnimobFactory.h"
#include "Prop/Prop.h"

using PropAnimob = TAnimob<PropSimulator, PropBrain, AnimobPlainViewable, AnimobPlainInteractable>;
using PropAnimobF = TAnimobFactory<PropAnimob>;

constexpr const char16_t* kPropTypeName = u"Prop";
constexpr const char16_t* kPropAconf = u"prop/prop.aconf";
constexpr unsigned kPropDomainSize = 0x78000;
