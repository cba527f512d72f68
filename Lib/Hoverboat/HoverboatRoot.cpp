/*
 * Registers the factory function through a namespace-scope object, whose constructor runs during
 * static initialisation.
 */
#include "Hoverboat/HoverboatRoot.h"

#include "Dira/DiraFactoryRegistrant.h"

namespace {

PiDiraFactory* NewHoverboatFactory()
{
    return NewAnimobFactory<HoverboatAnimobF>(kHoverboatTypeName, kHoverboatAconf, kHoverboatDomainSize);
}

DiraFactoryRegistrant sHoverboatRegistrant(NewHoverboatFactory);

}  // namespace
