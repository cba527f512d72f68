/*
 * Fills in, writes and reads a model's settings, and does the arithmetic of float boxes. Settings
 * travel through an intermediate SomFileSettings1: writing copies them field by field into the
 * record and lets its marshaller make the bytes, reading decodes the record first and then
 * rebuilds the settings from it. Both directions copy array entries only up to the counts and
 * leave the rest 0. A box is cleared, widened by one or more sets of points, and then turned into
 * corners or a matrix; the box functions keep no state between calls.
 */
#include "Som/SomSettings.h"

#include "LogApi/Log.h"
#include "Math/Mat4Float.h"
#include "Som/SomDasp.h"

#include <cstring>

static LogFacilityHandle sLog(u"Graphics");

void SomSettingsDefaults(SomSettings* s)
{
    // The clear gives 0 to whatever is not set below: both texture flags, the blur iterations, the
    // two alpha deltas and the unused array entries. The cast to void* marks the bytewise clear of
    // a struct with Triple members as intended.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->numLightSources = 2;
    s->lightVectorArray[0] = Triple(7.0, 10.0, -3.0);
    s->lightVectorArray[1] = Triple(-10.0, 1.0, 0.0);
    for (int i = 0; i < 2; ++i) {
        s->lightColorArray[i] = 0xFF606060u;
        s->lightTypeArray[i] = 1;
    }
    s->ambient = 0xFF808080u;
    s->insideEdgeLineMaxAngle = 135.0;
    s->insideEdgeLineIterations = 1;
    s->insideEdgeLineCompositeColor = 0xFF000000u;
    s->insideEdgeLineCompositeAlpha = 255;
    s->outsideEdgeLineMinAngle = 270.0;
    s->outsideEdgeLineIterations = 1;
    s->outsideEdgeLineCompositeColor = 0xFF000000u;
    s->outsideEdgeLineCompositeAlpha = 255;
    s->numColorMapColors = 1;
    s->fromColorsArray[0] = 0xFFFF0000u;
    s->toColorsArray[0] = 0xFFFF0080u;
}

unsigned SomSettingsMarshal(const SomSettings& s, void* bytes, unsigned capacity)
{
    // Zeroed first, so that entries past the counts go out as 0 and not as leftover stack
    // contents.
    SomFileSettings1 r{};
    r.generateFallbackTextures = s.generateFallbackTextures ? 1 : 0;
    r.ignoreReferencedTextures = s.ignoreReferencedTextures ? 1 : 0;
    // The clamped count also bounds the loop below: with 12 lights in the settings, 8 are written
    // and the record says 8.
    r.numLightSources = s.numLightSources < SomSettingsMaxLights ? s.numLightSources : SomSettingsMaxLights;
    for (u32 i = 0; i < r.numLightSources; ++i) {
        r.lightVectorArray[i] = {s.lightVectorArray[i].x(), s.lightVectorArray[i].y(), s.lightVectorArray[i].z()};
        r.lightColorArray[i].externalRgb8 = s.lightColorArray[i];
        r.lightTypeArray[i] = s.lightTypeArray[i];
    }
    r.ambient.externalRgb8 = s.ambient;
    r.lightMapBlurIterations = s.lightMapBlurIterations;
    r.insideEdgeLineMaxAngle = s.insideEdgeLineMaxAngle;
    r.insideEdgeLineIterations = s.insideEdgeLineIterations;
    r.insideEdgeLineCompositeColor.externalRgb8 = s.insideEdgeLineCompositeColor;
    r.insideEdgeLineCompositeAlpha = s.insideEdgeLineCompositeAlpha;
    r.insideEdgeLineAlphaDeltaPerDegreeInsideThreshold = s.insideEdgeLineAlphaDeltaPerDegreeInsideThreshold;
    r.outsideEdgeLineMinAngle = s.outsideEdgeLineMinAngle;
    r.outsideEdgeLineIterations = s.outsideEdgeLineIterations;
    r.outsideEdgeLineCompositeColor.externalRgb8 = s.outsideEdgeLineCompositeColor;
    r.outsideEdgeLineCompositeAlpha = s.outsideEdgeLineCompositeAlpha;
    r.outsideEdgeLineAlphaDeltaPerDegreeInsideThreshold = s.outsideEdgeLineAlphaDeltaPerDegreeInsideThreshold;
    r.numColorMapColors =
        s.numColorMapColors < SomSettingsMaxColorMapColors ? s.numColorMapColors : SomSettingsMaxColorMapColors;
    for (u32 i = 0; i < r.numColorMapColors; ++i) {
        r.fromColorsArray[i].externalRgba8 = s.fromColorsArray[i];
        r.toColorsArray[i].externalRgba8 = s.toColorsArray[i];
    }
    return SomFileSettings1Marshal(r, bytes, capacity);
}

Result SomSettingsDemarshal(const void* bytes, unsigned length, SomSettings* s, unsigned* used)
{
    // Decoded into a local record, so that a failure returns before the caller's settings are
    // touched.
    SomFileSettings1 r;
    if (SomFileSettings1Demarshal(bytes, length, &r, used) != Ok)
        return Error;
    // Clears what an earlier use left behind, since the loops below fill entries only up to the
    // counts.
    std::memset(static_cast<void*>(s), 0, sizeof *s);
    s->generateFallbackTextures = r.generateFallbackTextures != 0;
    s->ignoreReferencedTextures = r.ignoreReferencedTextures != 0;
    s->numLightSources = r.numLightSources;  // the record holds at most 8
    for (u32 i = 0; i < r.numLightSources; ++i) {
        s->lightVectorArray[i] = Triple(r.lightVectorArray[i].x, r.lightVectorArray[i].y, r.lightVectorArray[i].z);
        s->lightColorArray[i] = r.lightColorArray[i].externalRgb8;
        s->lightTypeArray[i] = r.lightTypeArray[i];
    }
    s->ambient = r.ambient.externalRgb8;
    s->lightMapBlurIterations = r.lightMapBlurIterations;
    s->insideEdgeLineMaxAngle = r.insideEdgeLineMaxAngle;
    s->insideEdgeLineIterations = r.insideEdgeLineIterations;
    s->insideEdgeLineCompositeColor = r.insideEdgeLineCompositeColor.externalRgb8;
    // The cast keeps the low 8 bits, so 255 stays 255 while 256 would become 0.
    s->insideEdgeLineCompositeAlpha = static_cast<u8>(r.insideEdgeLineCompositeAlpha);
    s->insideEdgeLineAlphaDeltaPerDegreeInsideThreshold = r.insideEdgeLineAlphaDeltaPerDegreeInsideThreshold;
    s->outsideEdgeLineMinAngle = r.outsideEdgeLineMinAngle;
    s->outsideEdgeLineIterations = r.outsideEdgeLineIterations;
    s->outsideEdgeLineCompositeColor = r.outsideEdgeLineCompositeColor.externalRgb8;
    s->outsideEdgeLineCompositeAlpha = static_cast<u8>(r.outsideEdgeLineCompositeAlpha);
    s->outsideEdgeLineAlphaDeltaPerDegreeInsideThreshold = r.outsideEdgeLineAlphaDeltaPerDegreeInsideThreshold;
    // Clamped before it is stored, as the count both bounds the copy into the 8-entry arrays and
    // tells later readers how many pairs to use.
    u32 colors = r.numColorMapColors;
    if (colors > SomSettingsMaxColorMapColors) {
        ZLOG(sLog, 4, u"SomSettings: %d colour-map pairs, the first %d kept\n", static_cast<int>(colors),
             static_cast<int>(SomSettingsMaxColorMapColors));
        colors = SomSettingsMaxColorMapColors;
    }
    s->numColorMapColors = colors;
    for (u32 i = 0; i < colors; ++i) {
        s->fromColorsArray[i] = r.fromColorsArray[i].externalRgba8;
        s->toColorsArray[i] = r.toColorsArray[i].externalRgba8;
    }
    return Ok;
}

// Until a point widens it the box is inside out, minimum above maximum; SomBoxToMatrix would give
// it extents of -2,000,000 around a centre of 0.
void SomBoxClear(SomBox* box)
{
    box->minX = box->minY = box->minZ = 1000000.0f;
    box->maxX = box->maxY = box->maxZ = -1000000.0f;
}

void SomBoxExtend(const SomBox& box, const Triple* positions, int count, SomBox* result)
{
    // Working on a copy lets box and result be the same object. A count of 0 or less just copies
    // the box.
    SomBox b = box;
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(positions[i].x());
        const float y = static_cast<float>(positions[i].y());
        const float z = static_cast<float>(positions[i].z());
        // Minimum and maximum are tested independently, not with an else: the first point put into
        // a cleared box has to set both. A NaN coordinate fails both tests and changes nothing.
        if (x < b.minX)
            b.minX = x;
        if (x > b.maxX)
            b.maxX = x;
        if (y < b.minY)
            b.minY = y;
        if (y > b.maxY)
            b.maxY = y;
        if (z < b.minZ)
            b.minZ = z;
        if (z > b.maxZ)
            b.maxZ = z;
    }
    *result = b;
}

void SomBoxCorners(const SomBox& b, Triple corners[8])
{
    // The first four corners go round the face at max z and the last four round the face at min z;
    // neighbours within a face differ in one coordinate, so they share an edge.
    corners[0] = Triple(b.maxX, b.maxY, b.maxZ);
    corners[1] = Triple(b.minX, b.maxY, b.maxZ);
    corners[2] = Triple(b.minX, b.minY, b.maxZ);
    corners[3] = Triple(b.maxX, b.minY, b.maxZ);
    corners[4] = Triple(b.minX, b.maxY, b.minZ);
    corners[5] = Triple(b.maxX, b.maxY, b.minZ);
    corners[6] = Triple(b.maxX, b.minY, b.minZ);
    corners[7] = Triple(b.minX, b.minY, b.minZ);
}

void SomUnitBoxCorners(Triple corners[8])
{
    // The initializer follows the member order, minimum then maximum for x, y and z in turn.
    const SomBox unit = {-0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f};
    SomBoxCorners(unit, corners);
}

void SomBoxToMatrix(const SomBox& b, Mat4Float* matrix)
{
    // The translation sits in the last four values, for points multiplied as rows. With x from 2
    // to 6 the scale is 4 and the centre 4, so -0.5 maps to 2 and 0.5 to 6.
    const float m[16] = {
        b.maxX - b.minX, 0, 0, 0,
        0, b.maxY - b.minY, 0, 0,
        0, 0, b.maxZ - b.minZ, 0,
        (b.minX + b.maxX) * 0.5f, (b.minY + b.maxY) * 0.5f, (b.minZ + b.maxZ) * 0.5f, 1,
    };
    matrix->set(m);
}

void SomCopyWord(u32 source, u32 record[2])
{
    // record[0] is left as it was.
    record[1] = source;
}
