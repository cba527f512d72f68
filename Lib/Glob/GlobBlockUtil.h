// Small functions the glob, its reader and its writer share: the bounds of a block's transformed
// box, block description set-up, the joint scaling of blocks without a model, the fit of a
// description into the file's ranges and where glob files live.
#pragma once

#include "Glob/GlobBlockDesc.h"
#include "Math/Triple.h"

struct GlobFileJoint;

// Corners 0, 1, 4 and 5 by matrix2, corners 2, 3, 6 and 7 by matrix1.
void GlobTransformBoxCorners(const FastTriple corners[8], FastTriple out[8], const Mat4Float& matrix1,
                             const Mat4Float& matrix2);
// Size and centre of the axis-aligned bounds of eight points.
void GlobBoxOfPoints(const FastTriple points[8], FastTriple* size, FastTriple* centre);
// Half the diagonal of the bounds of eight points; their centre goes to centre.
double GlobRadiusOfPoints(const FastTriple points[8], FastTriple* centre);

void GlobInitBlockDesc(GlobBlockDesc* desc);
// Multiplies the nine rotation elements of each joint by factor (10 reading, 0.1 writing).
void GlobScaleJointRotations(GlobFileJoint* joints, u32 count, double factor);
// Whether the description's transforms fit the file's joint ranges (a NaN passes).
bool GlobBlockDescFitsFile(const GlobBlockDesc& desc);

// "*.glob"
const WChar* GlobExpectedFilePattern();
// The full path of "Resources", made once.
StringId GlobAssetDirectory();
