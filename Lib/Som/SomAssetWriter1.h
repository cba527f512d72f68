// The model writer: builds a model file from calls (components of triangle lists, the
// level-of-detail table, collision meshes, the skeleton's joints, materials and settings) and saves
// it in the layout the loaded model reads; with source export on it writes instead a C text that
// describes the same model. Capacities are checked and refused with the error text.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Som/SomSettings.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixMaterialFactory;

constexpr u32 SomWriteBufferLengthMax = 60000000;
constexpr u32 SomWriteBuffer2LengthMax = 300000;
constexpr u32 SomWriteCollisionBufferLengthMax = 10000000;
constexpr u32 SomWriteMaxListsPerComponent = 256;
constexpr u32 SomWriteMaxMaterials = 256;
constexpr u32 SomWriteMaxIndexes = 32767;

class PixSomComponentWriter
{
public:
    virtual void beginTriangleList() = 0;
    // 0 stored; 1 refused (error text), the component then holds an empty pair in its place.
    virtual int endTriangleList() = 0;
    virtual void setNumJointIndexes(u32 n) = 0;
    virtual void setJointIndex(u32 i, u32 joint) = 0;
    virtual void setFileVertexFormat(u32 code) = 0;
    virtual void setRenVertexFormat(u32 code) = 0;
    virtual void setFileIbufType(u32 code) = 0;
    virtual void setMaterialIndex(u32 index) = 0;
    virtual void addVertexP(const Triple& p) = 0;
    virtual void addVertexPc(const Triple& p, u32 c) = 0;
    virtual void addVertexPct(const Triple& p, u32 c, float u, float v) = 0;
    virtual void addVertexPctt(const Triple& p, u32 c, float u, float v, float u1, float v1) = 0;
    virtual void addVertexPt(const Triple& p, float u, float v) = 0;
    virtual void addVertexPtt(const Triple& p, float u, float v, float u1, float v1) = 0;
    virtual void addVertexPw(const Triple& p, float w) = 0;
    virtual void addVertexPwc(const Triple& p, float w, u32 c) = 0;
    virtual void addVertexPwct(const Triple& p, float w, u32 c, float u, float v) = 0;
    virtual void addVertexPwctt(const Triple& p, float w, u32 c, float u, float v, float u1, float v1) = 0;
    virtual void addVertexPwt(const Triple& p, float w, float u, float v) = 0;
    virtual void addVertexPwtt(const Triple& p, float w, float u, float v, float u1, float v1) = 0;
    virtual void addVertexPn(const Triple& p, const Triple& n) = 0;
    virtual void addVertexPnc(const Triple& p, const Triple& n, u32 c) = 0;
    virtual void addVertexPnct(const Triple& p, const Triple& n, u32 c, float u, float v) = 0;
    virtual void addVertexPnctt(const Triple& p, const Triple& n, u32 c, float u, float v, float u1, float v1) = 0;
    virtual void addVertexPnt(const Triple& p, const Triple& n, float u, float v) = 0;
    virtual void addVertexPntt(const Triple& p, const Triple& n, float u, float v, float u1, float v1) = 0;
    virtual void addVertexPwn(const Triple& p, float w, const Triple& n) = 0;
    virtual void addVertexPwnc(const Triple& p, float w, const Triple& n, u32 c) = 0;
    virtual void addVertexPwnct(const Triple& p, float w, const Triple& n, u32 c, float u, float v) = 0;
    virtual void addVertexPwnctt(const Triple& p, float w, const Triple& n, u32 c, float u, float v, float u1,
                                 float v1) = 0;
    virtual void addVertexPwnt(const Triple& p, float w, const Triple& n, float u, float v) = 0;
    virtual void addVertexPwntt(const Triple& p, float w, const Triple& n, float u, float v, float u1, float v1) = 0;
    virtual void addIndex(u32 i) = 0;
    virtual void addTriangle(u32 a, u32 b, u32 c) = 0;
    virtual void addEdge(u32 a, u32 b) = 0;

protected:
    ~PixSomComponentWriter() = default;
};

class PixSomCollisionMeshWriter
{
public:
    virtual void addCollisionVertex(const Triple& position) = 0;
    // 0 added; 1 refused (error text): fewer than 3 or more than 255 corners, or a mesh full.
    virtual int addCollisionPolygon(u32 count, const u32* indexes) = 0;

protected:
    ~PixSomCollisionMeshWriter() = default;
};

class PixSomWriter
{
public:
    virtual void beginFile() = 0;
    virtual const WChar* errorText() = 0;
    // 0 saved; 1 when the file could not be completed or saved (error text).
    virtual Result endFile() = 0;
    virtual void abortFile() = 0;
    virtual void setPathName(const StringId& path) = 0;
    virtual void setSourceExport(bool on) = 0;
    // Held by the caller until endFile.
    virtual void setSkeleton(u32 numJoints, const Triple* positions) = 0;
    virtual void setJointArrays(u32 count, const WChar* const* names, const u32* parents, const FastOri* oris) = 0;
    virtual void setSettings(const SomSettings& settings) = 0;
    // -1 when the file already has the most materials.
    virtual s32 materialIndexForName(const WChar* name) = 0;
    virtual PixSomComponentWriter* beginComponent() = 0;
    virtual int endComponent() = 0;
    virtual void beginLod(double lodDistance) = 0;
    virtual void endLod() = 0;
    virtual void addGeometry(u32 componentIndex) = 0;
    virtual PixSomCollisionMeshWriter* beginCollisionMesh(u32 geometryFamilyIndex) = 0;
    virtual int endCollisionMesh() = 0;
    // Where materials are made (the process's material factory unless set).
    virtual void setMaterialFactory(PixMaterialFactory* factory) = 0;

protected:
    ~PixSomWriter() = default;
};

// The process's one writer.
PixSomWriter* GetSomAssetWriter();
// The scale exponent of a component whose largest coordinate magnitude is h: 33 for h up to 2,
// one more for each doubling above.
u32 SomWriterScaleExponent(double h);
