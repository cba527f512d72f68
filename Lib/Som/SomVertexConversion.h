// Vertex buffers of model files into render vertices: the file vertex layouts by format code, one
// vertex into the flexible render vertex, whole buffers (with shading from the height and the
// colours handed out apart), and the mappings of index-buffer types and draw modes.
#pragma once

#include "Ren/RenVertexFormat.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class Triple;

// Bytes of one vertex record of the format code in a file, compressed or full precision; 0 for a
// code without such a record.
int SomFileVertexSize(u32 code, bool compressed);

// Decodes the vertex record of code at bytes (length available) into vertex: position (times
// scale for compressed records, picked when scale is not 0), weight, normal, colour and texture
// coordinates as far as the record has them; the other fields keep their values. *used is the
// record's size. The record read's result (Error, logged, when the bytes do not hold it).
Result SomFileVertexToFlexible(const void* bytes, unsigned length, RenFlexibleVertex* vertex, unsigned* used, u32 code,
                               float scale);

// Converts count vertex records of fileCode at source into render vertices of renCode at target.
// With target null only the sizes are given: *read = the file size of count records, *written = the
// render size. Otherwise, when renCode has the weight bit and fileCode does not, the weight is
// 1 - (y - lowHeight) / range (a range of 0 or less counts as 1); lowestY and highestY (each may be
// null) get the lowest and highest y; colours (may be null) gets each vertex's colour in the file's
// channel order with its top byte cleared. A compressed buffer has a scaleExponent e of 1 to 63
// (positions times 2^(e - 32)); 0 is full precision. Records the source cannot hold are logged and
// passed over; nothing is read beyond sourceLength.
void SomVerticesToVbuf(u32 fileCode, u32 renCode, u32* colours, int count, const void* source, unsigned sourceLength,
                       void* target, unsigned* read, unsigned* written, double lowHeight, double highHeight,
                       float* lowestY, float* highestY, u32 scaleExponent);

// File colour to render colour: bits 16-23 and 0-7 exchanged.
u32 SomColorToRen(u32 colour);

// The lowest and highest y of count (at least 1) positions.
void SomHeightRange(const Triple* positions, int count, double* low, double* high);
// factors[i] = 1 - (y_i - low) / (high - low) over the positions' own range (a range of 0 counts as 1).
void SomHeightFactors(const Triple* positions, float* factors, int count);
// The same over a given range.
void SomHeightFactorsInRange(const Triple* positions, float* factors, int count, double low, double high);

// The renderer's index-buffer type of a file's; 0 for unknown types.
u32 SomIbufTypeToRen(u32 fileIbufType);
// The renderer's draw mode of a file's: 1 gives defaultMode; unknown modes 0.
u32 SomDrawModeToRen(u32 fileDrawMode, u32 defaultMode);
