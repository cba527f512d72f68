/*
 * Registers the function that creates the hoverpack's factory, through a registrant object
 * constructed during static initialization.
 */
#include "Hoverpack/HoverpackRoot.h"

#include "Dira/DiraFactoryRegistrant.h"

namespace {

PiDiraFactory* NewHoverpackFactory()
{
    return NewAnimobFactory<HoverpackAnimobF>(kHoverpackTypeName, kHoverpackAconf, kHoverpackDomainSize);
}

DiraFactoryRegistrant sHoverpackRegistrant(NewHoverpackFactory);

}  // namespace
