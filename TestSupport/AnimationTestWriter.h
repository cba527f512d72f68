// Writes animation files for the tests: the records through their marshal functions, version 4
// orientations as packed records, version 5 orientations through a wavelet encoder (the inverse of
// the reader's decoding) in a zlib body. The data of both versions start at byte 88.
#pragma once

#include "Animation/AnimationDasp.h"
#include "Animation/AnimationFile.h"
#include "Compression/Compression.h"
#include "Math/FastOri.h"
#include "Math/OriDasp.h"
#include "MathRecords/OriDaspRecords.h"
#include "ZamtaCore/StringId.h"

// Benchmarks define their own check; tests report through GoogleTest.
#ifndef ANIMATION_WRITER_CHECK
#include <gtest/gtest.h>
#define ANIMATION_WRITER_CHECK(condition) EXPECT_TRUE(condition)
#endif

#include <cmath>
#include <string>
#include <vector>

struct TestClip
{
    u32 numFrames = 0;
    u32 numNodes = 0;
    std::u16string name = u"Hips";
    u32 flags = 0;
    std::vector<AnimationTriple> masterRootPositions;
    std::vector<FastOri> masterRootOris;
    std::vector<AnimationTriple> rootOffsets;
    // Frame by frame.
    std::vector<FastOri> jointOris;
    // Frame by frame; written when not empty.
    std::vector<AnimationTriple> offsetVectors;
    struct Annotation
    {
        u32 frame;
        std::u16string text;
        u32 joint;
    };
    std::vector<Annotation> annotations;
};

// Encodes a track of orientations as 6 x count bytes: (x, y, z) of each orientation (negated
// when w < 0) as three sequences, each transformed level by level from the finest pairs up, then
// written as trunc(value x 32767), signed 16-bit, low byte first.
inline std::vector<u8> EncodeTrack(const std::vector<FastOri>& oris)
{
    const int n = static_cast<int>(oris.size());
    std::vector<float> v(3 * oris.size());
    for (int k = 0; k < n; ++k) {
        const float s = oris[k].w >= 0.0f ? 1.0f : -1.0f;
        v[k] = s * oris[k].x;
        v[n + k] = s * oris[k].y;
        v[2 * n + k] = s * oris[k].z;
    }
    int levels = 0;
    while ((1 << levels) < n)
        ++levels;
    for (int c = 0; c < 3; ++c) {
        float* seq = v.data() + c * n;
        for (int j = 0; j < levels; ++j) {
            const int b = 1 << j;
            for (int i = b; i < n; i += 2 * b) {
                const float a = seq[i - b];
                const float h = seq[i];
                seq[i - b] = (a + h) / 2.0f;
                seq[i] = h - (a + h) / 2.0f;
            }
        }
    }
    std::vector<u8> bytes;
    for (float value : v) {
        const s16 stored = static_cast<s16>(std::trunc(value * 32767.0f));
        const u16 bits = static_cast<u16>(stored);
        bytes.push_back(static_cast<u8>(bits & 0xFF));
        bytes.push_back(static_cast<u8>(bits >> 8));
    }
    return bytes;
}

inline void AppendTriples(std::vector<u8>* out, const std::vector<AnimationTriple>& triples)
{
    const size_t at = out->size();
    out->resize(at + 9 * triples.size());
    if (!triples.empty()) {
        ANIMATION_WRITER_CHECK(AnimationTripleMarshal(triples.data(), static_cast<unsigned>(triples.size()),
                                                      out->data() + at, static_cast<unsigned>(9 * triples.size())) ==
                               9 * triples.size());
    }
}

inline void AppendOrisV4(std::vector<u8>* out, const std::vector<FastOri>& oris)
{
    std::vector<OriAnimationDasp> records(oris.size());
    FastOri::marshalAnimationDaspArray(records.data(), oris.data(), static_cast<int>(oris.size()));
    const size_t at = out->size();
    out->resize(at + 9 * oris.size());
    if (!oris.empty()) {
        ANIMATION_WRITER_CHECK(OriAnimationDaspMarshal(records.data(), static_cast<unsigned>(records.size()),
                                                       out->data() + at, static_cast<unsigned>(9 * records.size())) ==
                               9 * records.size());
    }
}

// The pieces of a file before they are put together; tests change them to make faulty files.
struct TaniParts
{
    u32 version = 4;
    AnimationFileHeader header{};
    AnimationHierarchy hierarchy{};
    // The data: after byte 88 as they are (version 4) or deflated (version 5).
    std::vector<u8> body;
};

inline TaniParts MakeTaniParts(const TestClip& clip, u32 version)
{
    TaniParts parts;
    parts.version = version;
    // Version 4 offsets count from the file's start, version 5 offsets from the body's.
    const u32 base = version == 5 ? 0 : AnimationBodyOffset;
    std::vector<u8>& body = parts.body;
    AnimationHierarchy& h = parts.hierarchy;
    h.name = StringIdToStringIdLeaky(GetStringId(clip.name.c_str()));
    h.skeletonID = 77;
    h.flags = 0;
    h.numNodes = clip.numNodes;
    h.masterRootPosDataOffset = base + static_cast<u32>(body.size());
    AppendTriples(&body, clip.masterRootPositions);
    h.masterRootOriDataOffset = base + static_cast<u32>(body.size());
    if (version == 5) {
        const std::vector<u8> track = EncodeTrack(clip.masterRootOris);
        body.insert(body.end(), track.begin(), track.end());
    } else {
        AppendOrisV4(&body, clip.masterRootOris);
    }
    h.rootOffsetDataOffset = base + static_cast<u32>(body.size());
    AppendTriples(&body, clip.rootOffsets);
    h.poseOriDataOffset = base + static_cast<u32>(body.size());
    if (version == 5) {
        for (u32 j = 0; j < clip.numNodes; ++j) {
            std::vector<FastOri> track;
            for (u32 k = 0; k < clip.numFrames; ++k)
                track.push_back(clip.jointOris[k * clip.numNodes + j]);
            const std::vector<u8> bytes = EncodeTrack(track);
            body.insert(body.end(), bytes.begin(), bytes.end());
        }
    } else {
        AppendOrisV4(&body, clip.jointOris);
    }
    h.poseVectorOffsetDataOffset = 0;
    if (!clip.offsetVectors.empty()) {
        h.poseVectorOffsetDataOffset = base + static_cast<u32>(body.size());
        AppendTriples(&body, clip.offsetVectors);
    }
    h.stringDataOffset = base + static_cast<u32>(body.size());
    h.numAnnotations = static_cast<u32>(clip.annotations.size());
    for (const TestClip::Annotation& a : clip.annotations) {
        AnimationStringAnnotationData record{};
        record.frameNumber = a.frame;
        record.stringData = StringIdToStringIdLeaky(GetStringId(a.text.c_str()));
        record.jointIndex = a.joint;
        u8 bytes[300];
        const unsigned n = AnimationStringAnnotationDataMarshal(record, bytes, sizeof bytes);
        ANIMATION_WRITER_CHECK(n > 0u);
        body.insert(body.end(), bytes, bytes + n);
    }
    AnimationFileHeader& header = parts.header;
    header.type = AnimationFileSignature;
    header.version = version;
    header.flags = clip.flags;
    header.numFrames = clip.numFrames;
    header.numHierarchies = 1;
    header.uncompressedDataSize = version == 5 ? static_cast<u32>(body.size()) : 0;
    header.hierarchyDataOffset = AnimationFileHeaderWireSize;
    return parts;
}

// Header, hierarchy, zero fill up to byte 88, then the body (deflated for version 5).
inline std::vector<u8> AssembleTani(const TaniParts& parts)
{
    std::vector<u8> file(AnimationBodyOffset, 0);
    ANIMATION_WRITER_CHECK(AnimationFileHeaderMarshal(parts.header, file.data(), AnimationFileHeaderWireSize) ==
                           AnimationFileHeaderWireSize);
    const unsigned n = AnimationHierarchyMarshal(parts.hierarchy, file.data() + AnimationFileHeaderWireSize,
                                                 AnimationBodyOffset - AnimationFileHeaderWireSize);
    ANIMATION_WRITER_CHECK(n > 0u);
    if (parts.version != 5) {
        file.insert(file.end(), parts.body.begin(), parts.body.end());
        return file;
    }
    std::vector<u8> deflated(parts.body.size() + 1024);
    unsigned written = 0;
    ANIMATION_WRITER_CHECK(CompressBlock(parts.body.data(), static_cast<unsigned>(parts.body.size()), deflated.data(),
                                         static_cast<unsigned>(deflated.size()), &written) == CompressionSuccess);
    file.insert(file.end(), deflated.begin(), deflated.begin() + written);
    return file;
}

inline std::vector<u8> WriteTani(const TestClip& clip, u32 version)
{
    return AssembleTani(MakeTaniParts(clip, version));
}

inline FastOri Rotation(double x, double y, double z, double degrees)
{
    const double norm = std::sqrt(x * x + y * y + z * z);
    FastOri o;
    o.setAxisAngle(Triple(x / norm, y / norm, z / norm), degrees);
    return o;
}

// A clip of frames x nodes with orientations of w >= 0 and coordinates inside [-500, 500].
inline TestClip MakeClip(u32 frames, u32 nodes)
{
    TestClip clip;
    clip.numFrames = frames;
    clip.numNodes = nodes;
    for (u32 k = 0; k < frames; ++k) {
        clip.masterRootPositions.push_back({0.5f * k, -3.25f, 400.0f - k});
        clip.masterRootOris.push_back(Rotation(0.0, 1.0, 0.0, 10.0 * k));
        clip.rootOffsets.push_back({0.0f, 1.0f + 0.01f * k, -0.125f});
        for (u32 j = 0; j < nodes; ++j)
            clip.jointOris.push_back(Rotation(1.0 + j, 0.5, -0.25 * j, 5.0 * j + 7.0 * k - 30.0));
    }
    return clip;
}
