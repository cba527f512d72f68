// The processor decoder of DXT1, DXT3 and DXT5 blocks into 32-bit words (alpha in bits 31-24,
// then red, green, blue) for render cores whose card cannot take compressed textures.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

enum RenDxtKind
{
    RenDxt1 = 1,
    RenDxt3 = 2,
    RenDxt5 = 3,
};

// Decodes width by height pixels (sides below 4 count as 4) block by block. DXT1 rows are width
// words apart, DXT3 and DXT5 rows rowLength words apart. With skipDxt1 a DXT1 call does nothing.
// The caller guarantees the sizes; sourceBytes is not read.
void RenDecompressDxt(const void* source, unsigned sourceBytes, int width, int height, int kind, u32* destination,
                      int rowLength, bool skipDxt1);

// The same after checking that source holds every block and destination (destinationWords
// words) every written pixel; false, writing nothing, otherwise.
bool RenDecompressDxtChecked(const void* source, size_t sourceBytes, int width, int height, int kind,
                             u32* destination, size_t destinationWords, int rowLength, bool skipDxt1);
