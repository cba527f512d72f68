/*
 * Sets up the descriptor for position-or-delete values and checks such values against the distance
 * limit.
 */
#include "Roviv/RovivPosOrDel.h"

void InitRovivPosOrDelEdpropTypeDesc(EdpropTypeDesc* desc)
{
    desc->type = EdpropTypePosOrDel;
    desc->posOrDel.maxDistance = RovivPosOrDelMinDistance;
}

bool CheckRovivPosOrDelEdpropValue(const EdpropValue& value)
{
    if (value.type != EdpropTypePosOrDel)
        return false;
    const EdpropPosOrDel& v = value.posOrDel;
    // The first byte is the delete flag.
    if (v.posMode != 0)
        return true;
    const Triple& p = v.position;
    // Comparing squares saves the root. The limit itself is refused: (3000000, 0, 0) gives 9e12,
    // which is not greater than 9e12.
    const double squared = p.x() * p.x() + p.y() * p.y() + p.z() * p.z();
    return squared > RovivPosOrDelMinDistance * RovivPosOrDelMinDistance;
}
