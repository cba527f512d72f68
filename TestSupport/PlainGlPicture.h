// Reference pictures through fixed-function OpenGL on the rig's window: the camera at the origin
// looking down -z (60 degrees across, 0.5 to 200 m), white, unlit, untextured, two-sided, cleared
// to grey 64; the pixels a picture covers (anything but that grey); and a one-quad model to draw.
#pragma once

#include "RenReferenceRig.h"
#include "SomWrittenModel.h"

#include <cmath>
#include <string>
#include <vector>

// The caller then draws eye-relative triangles and reads the window with PlainGlPictureRead.
inline void BeginPlainGlPicture(RenReferenceRig& gl, int width, int height)
{
    gl.platform()->makeCurrent();
    RenGl.glViewport(0, 0, width, height);
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glLoadIdentity();
    const double tanX = std::tan(30.0 * 3.14159265358979 / 180.0), aspect = double(width) / height;
    RenGl.glFrustum(-tanX * 0.5, tanX * 0.5, -tanX / aspect * 0.5, tanX / aspect * 0.5, 0.5, 200.0);
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadIdentity();
    RenGl.glDisable(GL_LIGHTING);
    RenGl.glDisable(GL_CULL_FACE);
    RenGl.glDisable(GL_TEXTURE_2D);
    RenGl.glDisable(GL_BLEND);
    RenGl.glDisable(GL_FOG);
    RenGl.glEnable(GL_DEPTH_TEST);
    RenGl.glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    RenGl.glColor4ub(255, 255, 255, 255);
}

inline std::vector<u8> PlainGlPictureRead(RenReferenceRig& gl)
{
    RenGl.glFinish();
    return gl.readWindow();
}

inline bool PlainGlCovered(const std::vector<u8>& rgba, int width, int x, int y)
{
    const u8* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return !(p[0] == 64 && p[1] == 64 && p[2] == 64);
}

inline int PlainGlCoveredCount(const std::vector<u8>& rgba, int width, int height)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            n += PlainGlCovered(rgba, width, x, y);
    return n;
}

// Pixels covered in one picture and not the other.
inline int PlainGlDiffering(const std::vector<u8>& a, const std::vector<u8>& b, int width, int height)
{
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            n += PlainGlCovered(a, width, x, y) != PlainGlCovered(b, width, x, y);
    return n;
}

// The one-quad model's corners: a unit square in the x-y plane facing +z.
inline const Triple PlainGlQuad[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// That quad (sides scaled by side) as a model with one level (to 100 m) and the quad as its
// collision mesh.
inline std::string PlainGlQuadModel(double side = 1.0)
{
    return SomWrittenModel([side](PixSomWriter* w) {
        PixSomComponentWriter* c = w->beginComponent();
        c->beginTriangleList();
        c->setFileVertexFormat(41);
        c->setRenVertexFormat(41);
        for (const Triple& p : PlainGlQuad)
            c->addVertexPnt(Triple(p.x() * side, p.y() * side, p.z()), Triple(0, 0, 1), 0.0f, 0.0f);
        c->addTriangle(0, 1, 2);
        c->addTriangle(0, 2, 3);
        c->endTriangleList();
        w->endComponent();
        w->beginLod(100.0);
        w->addGeometry(0);
        w->endLod();
        PixSomCollisionMeshWriter* m = w->beginCollisionMesh(0);
        for (const Triple& p : PlainGlQuad)
            m->addCollisionVertex(Triple(p.x() * side, p.y() * side, p.z()));
        const u32 square[4] = {0, 1, 2, 3};
        m->addCollisionPolygon(4, square);
        w->endCollisionMesh();
    });
}
