// The built-in sphere mesh both render cores draw: the regular icosahedron of radius 1 with its
// poles on the y axis, rings of five at y = +-0.447 (the upper ring starting at (-0.894, 0.447, 0),
// the lower one turned by 36 degrees), normals equal to positions, 20 triangles wound
// counter-clockwise seen from outside.
//
// 22 vertices: each cap triangle has a pole vertex of its own (5 at the top, 5 at the bottom) and
// each ring repeats its first vertex at its end, so that spherical texture coordinates have no
// seam: u is the longitude from the first ring vertex (in fifths of a turn; the top poles sit
// between their ring vertices, the lower ring is half a fifth on, so its repeat is at u = 1.1 and
// the upper ring's at u = 1), v the latitude from 0 at the top pole to 1 at the bottom one.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRenBbuf;
class PixRenVbufFactory;

constexpr int RenSphereVertexCount = 22;
constexpr int RenSphereIndexCount = 60;

// Fills vertices with position and normal (six floats each) and indexes with the triangle list;
// writes no more than the capacities (in vertices and indexes) and sets the counts written.
void RenBuiltInMeshData(float* vertices, int vertexCapacity, int* vertexCount, u16* indexes, int indexCapacity,
                        int* indexCount);
// The texture coordinates (u, v) of the 22 vertices.
void RenBuiltInSphereTexCoords(float* uv, int vertexCapacity);

// The two-sided disk of radius 1 in the x-y plane: the centre twice (normals +z and -z), then for
// i = 0 to 11 the rim point (cos 30i degrees, sin 30i degrees, 0) twice; 72 indexes.
constexpr int RenDiskVertexCount = 26;
constexpr int RenDiskIndexCount = 72;
void RenBuiltInDiskData(float* vertices, u16* indexes);

// The sphere (position, normal and, when asked, texture coordinates) or the disk (position and
// normal) as a bundle copied through the factory, whose source buffers are released again.
PixRenBbuf* RenNewBuiltInMeshBbuf(PixRenVbufFactory* factory, bool sphere, bool sphereTexCoords);
