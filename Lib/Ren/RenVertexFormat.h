// Vertex format codes: sets of component bits whose order in memory is fixed, the size and offset
// queries over them, the flexible vertex record that holds any model vertex, and small helpers
// that producers of vertex data share.
//
// Components, in memory order: position (0x1), weight (0x2), the further 4-byte components
// 0x1000, 0x4, 0x2000, 0x400, 0x4000, 0x800, 0x8000, normal (0x8), colour (0x10) and the texture
// coordinate sets 0x20, 0x40, 0x80, 0x100. Bit 0x200 gives position and normal a fourth float.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class Triple;
class PixEnvironment;
class PixRenGeometryAggregator;
class PixRenVbufFactory;

constexpr u32 RenVertexPosition = 0x0001;
constexpr u32 RenVertexWeight = 0x0002;
constexpr u32 RenVertexNormal = 0x0008;
constexpr u32 RenVertexColor = 0x0010;
constexpr u32 RenVertexTexCoord0 = 0x0020;
constexpr u32 RenVertexTexCoord1 = 0x0040;
constexpr u32 RenVertexTexCoord2 = 0x0080;
constexpr u32 RenVertexTexCoord3 = 0x0100;
// Position and normal carry a fourth float that the cores do not read.
constexpr u32 RenVertexFourthFloat = 0x0200;
// Not a component: its offset is the vertex size.
constexpr int RenVertexSizeComponent = 12927;
// Answer of an offset query for an id that is not a component.
constexpr int RenVertexUnknownComponent = 255;

// Byte offset of component inside a vertex of format: the sizes of the present components that
// precede it, whether or not format has it. RenVertexSizeComponent gives the vertex size; any
// other id that is not a component gives 255.
int RenVertexComponentOffset(int component, u32 format);
int RenVertexSize(u32 format);
// 4, 3, 2, 1 or 0 by the highest texture-coordinate bit of format.
int RenVertexNumTexCoordSets(u32 format);
// By the low byte of set: 1 -> 0x40, 2 -> 0x80, 3 -> 0x100, anything else 0x20.
u32 RenVertexTexCoordSetBit(int set);
// True for the twenty-four model formats (SomVertex.h).
bool RenIsModelVertexFormat(u32 format);

// Any model vertex, seventeen 32-bit fields. Conversions from and to model formats touch position
// x, y, z, weight, normal x, y, z, colour and the two texture sets; the others keep their values.
struct RenFlexibleVertex
{
    float x, y, z, w;
    float weight;
    u32 further[3];
    float nx, ny, nz, nw;
    u32 color;
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(RenFlexibleVertex) == 68);

// Copies the components of one packed vertex of a model format into out; any other format copies
// nothing.
void RenFlexibleVertexFromVbuf(const void* vertex, u32 modelFormat, RenFlexibleVertex* out);
// Packs the record into one vertex of a model format (the reverse); any other format writes nothing.
void RenFlexibleVertexToVbuf(const RenFlexibleVertex* in, void* vertex, u32 modelFormat);

// Skinned vertex with two weights and joints: format bits 0x1, 0x2, 0x1000, 0x4, 0x2000, 0x8, 0x20.
struct RenFlexibleVertexPwiwint
{
    float x, y, z;
    float weight0;
    u32 joint0;
    float weight1;
    u32 joint1;
    float nx, ny, nz;
    float u, v;
};
static_assert(sizeof(RenFlexibleVertexPwiwint) == 48);
constexpr u32 RenFlexibleVertexPwiwintFormat = 0x302F;

// Position and normal with their fourth floats (morph deltas): format 0x209.
struct RenFlexibleVertexPn4
{
    float x, y, z, w;
    float nx, ny, nz, nw;
};
static_assert(sizeof(RenFlexibleVertexPn4) == 32);
constexpr u32 RenFlexibleVertexPn4Format = 0x0209;

using RenVertexIndex = u16;

// Writes six indices per quad (a, a+1, a+2, a, a+2, a+3), a = firstVertex + 4 x quad.
void RenFillQuadIndices(RenVertexIndex* indices, int firstVertex, int quadCount);

// Gnomonic projection of the vertices (model format) from centre along axis, with up fixing the
// v direction: writes u, v into the first texture set, or the second when useSecondSet. Returns
// 0 on success and 1 when a vertex cannot be projected (behind or on the centre, or a degenerate
// range); on failure no vertex is changed.
int RenProjectTextureCoordinates(void* vertices, int count, u32 format, const Triple& centre, const Triple& axis,
                                 const Triple& up, double offsetU, double offsetV, double scaleU, double scaleV,
                                 bool useSecondSet);

// 2 x atan(tan(verticalFovDegrees x pi / 360) x aspect), in degrees.
double RenHorizontalFov(double verticalFovDegrees, double aspect);
// detail x 10 / (distance + 1).
double LodDetailFactor(double distance, int detail);

// The environment's pointer variables "renGeometryAggregator" and "renVbufFactory".
PixRenGeometryAggregator* GetRenGeometryAggregator(PixEnvironment* env);
void SetRenGeometryAggregator(PixEnvironment* env, PixRenGeometryAggregator* aggregator);
PixRenVbufFactory* GetRenVbufFactory(PixEnvironment* env);
