#include "Prop/PropRoot.h"

namespace {

PiDiraFactory* NewPropFactory() { return NewAnimobFactory<PropAnimobF>(kPropTypeName, kPropAconf, kPropDomainSize); }

DiraFactoryRegistrant sPropRegistrant(NewPropFactory);

}  // namespace
