/*
 * Turns the bytes of an animation file into an AnimationFileContents. ReadFile() checks the
 * signature and version, reads the plain header and hierarchy, inflates the body of a version 5
 * file and checks the ranges of the frame arrays before reading them. Version 4 stores whole
 * orientation records, version 5 compressed tracks that AnimationTrackDecode() rebuilds. The
 * master root track is read first, the poses and annotations on request. A failed read leaves the
 * result empty.
 */
#include "Animation/AnimationFile.h"

#include "Compression/Compression.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/OriDasp.h"
#include "MathRecords/OriDaspRecords.h"

namespace {

LogFacilityHandle sLog(u"Animation");

constexpr u32 kTripleSize = AnimationTripleWireSize;
constexpr u32 kOriV4Size = OriAnimationDaspWireSize;
// Three components of 16 bits; the fourth is worked out from them.
constexpr u32 kOriV5Size = 6;
constexpr float kTrackScale = 1.0f / 32767.0f;

bool Refuse(const WChar* name, const WChar* reason)
{
    ZLOG(sLog, 3, u"ERROR. discarding animation %s: %s\n", name, reason);
    return false;
}

// Whether count items of size bytes at offset lie within length bytes.
bool Fits(u64 offset, u64 count, u64 size, u64 length)
{
    // The offset is tested first so that length - offset can't wrap. With 100 bytes, 5 items of 12
    // at offset 40 just fit, since 60 <= 60; at 41 they don't.
    return offset <= length && count * size <= length - offset;
}

// The caller must have checked the range with Fits(), as length - offset and the allocation rely
// on it. A count of 0 empties the output and succeeds.
bool ReadTriples(const u8* data, u32 length, u32 offset, u32 count, std::vector<FastTriple>* out)
{
    out->assign(count, FastTriple(0.0f, 0.0f, 0.0f));
    if (count == 0)
        return true;
    std::vector<AnimationTriple> records(count);
    unsigned consumed = 0;
    if (AnimationTripleDemarshal(data + offset, length - offset, records.data(), kTripleSize, count, &consumed) != Ok)
        return false;
    for (u32 i = 0; i < count; ++i)
        (*out)[i] = FastTriple(records[i].x, records[i].y, records[i].z);
    return true;
}

// Writes into storage that the caller has already sized to count entries.
bool ReadOrisV4(const u8* data, u32 length, u32 offset, u32 count, FastOri* out)
{
    if (count == 0)
        return true;
    std::vector<OriAnimationDasp> records(count);
    unsigned consumed = 0;
    if (OriAnimationDaspDemarshal(data + offset, length - offset, records.data(), kOriV4Size, count, &consumed) != Ok)
        return false;
    FastOri::demarshalAnimationDaspArray(out, records.data(), static_cast<int>(count));
    return true;
}

} // namespace

// The version is reported once the first 7 bytes parse, even if the signature doesn't match.
// Versions 1 to 3 get their own answer so that the log can tell an old animation from a foreign
// file.
AnimationFileKind AnimationFileRecognize(const u8* data, size_t length, u32* version)
{
    *version = 0;
    if (length < 7)
        return AnimationFileNotAnimation;
    AnimationFileTypeVersion typeVersion{};
    unsigned consumed = 0;
    if (AnimationFileTypeVersionDemarshal(data, 7, &typeVersion, &consumed) != Ok)
        return AnimationFileNotAnimation;
    *version = typeVersion.version;
    if (typeVersion.type != AnimationFileSignature)
        return AnimationFileNotAnimation;
    if (typeVersion.version >= 1 && typeVersion.version <= 3)
        return AnimationFileOldFormat;
    if (typeVersion.version == 4 || typeVersion.version == 5)
        return AnimationFileReadable;
    return AnimationFileNotAnimation;
}

// Rebuilds count orientations from 6 x count bytes: all x, then all y, then all z, each a series
// of coefficients. An inverse Haar transform undoes each series in place, and w follows from unit
// length.
void AnimationTrackDecode(int count, const u8* bytes, FastOri* out)
{
    if (count <= 0)
        return;
    const int n = count;
    std::vector<float> values(static_cast<size_t>(3) * static_cast<size_t>(n));
    for (size_t i = 0; i < values.size(); ++i) {
        // Low byte first: 0x00 0x40 gives 16384, which scales to about 0.5.
        const s16 stored = static_cast<s16>(static_cast<u16>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        values[i] = static_cast<float>(stored) * kTrackScale;
    }
    // Finds the smallest power of two that covers n: 5 frames take 3 levels, while 1 frame takes
    // none and keeps its value.
    int levels = 0;
    while ((1 << levels) < n)
        ++levels;
    for (int c = 0; c < 3; ++c) {
        float* v = values.data() + static_cast<size_t>(c) * static_cast<size_t>(n);
        // Runs from the widest spacing to the narrowest, since each pass needs the averages made
        // by the one before. An average a and a difference d become a - d and a + d. The series
        // 10, 4, 2, 1 turns into 8, 4, 12, 1 with b = 2, then into 4, 12, 11, 13 with b = 1.
        for (int j = levels - 1; j >= 0; --j) {
            const int b = 1 << j;
            for (int i = b; i < n; i += 2 * b) {
                const float a = v[i - b];
                const float d = v[i];
                v[i - b] = a - d;
                v[i] = 2.0f * d + v[i - b];
            }
        }
    }
    for (int k = 0; k < n; ++k) {
        const float x = values[k];
        const float y = values[n + k];
        const float z = values[2 * n + k];
        // Rounding can push x, y and z slightly past unit length; the clamp then keeps the square
        // root from giving NaN. A w that is never negative loses no rotation, as q and -q turn
        // alike.
        const float radicand = 1.0f - x * x - y * y - z * z;
        out[k] = FastOri(x, y, z, radicand < 0.0f ? 0.0f : MathSqrtf(radicand));
    }
}

namespace {

bool ReadOrisV5(const u8* data, u32 offset, u32 count, FastOri* out)
{
    AnimationTrackDecode(static_cast<int>(count), data + offset, out);
    return true;
}

bool ReadBody(const u8* file, u32 length, const AnimationFileHeader& header, const WChar* name, std::vector<u8>* body)
{
    if (length <= AnimationBodyOffset)
        return Refuse(name, u"no compressed body");
    const u64 compressed = length - AnimationBodyOffset;
    const u64 size = header.uncompressedDataSize;
    // Both limits come before the allocation, so a small file can't claim a huge body.
    if (size > AnimationBodyMaxSize || size > compressed * AnimationBodyMaxRatio)
        return Refuse(name, u"uncompressedDataSize out of bounds");
    body->assign(size, 0);
    unsigned written = 0;
    const CompressionError result = DecompressBlock(file + AnimationBodyOffset, static_cast<unsigned>(compressed),
                                                    body->data(), static_cast<unsigned>(size), &written);
    if (result != CompressionSuccess || written != size)
        return Refuse(name, u"the body does not inflate to uncompressedDataSize bytes");
    return true;
}

bool ReadFile(const u8* file, u32 fileLength, const WChar* name, bool readPoses, AnimationFileContents* out)
{
    u32 version = 0;
    switch (AnimationFileRecognize(file, fileLength, &version)) {
    case AnimationFileOldFormat:
        ZLOG(sLog, 3, u"ERROR. discarding animation with old format: %s\n", name);
        return false;
    case AnimationFileNotAnimation:
        ZLOG(sLog, 3, u"ERROR. Attempting to load a file that is not a animation: %s\n", name);
        return false;
    default:
        break;
    }
    AnimationFileHeader header{};
    unsigned consumed = 0;
    if (fileLength < AnimationFileHeaderWireSize ||
        AnimationFileHeaderDemarshal(file, fileLength, &header, &consumed) != Ok)
        return Refuse(name, u"shorter than its header");
    if (header.numHierarchies != 1)
        return Refuse(name, u"not exactly one hierarchy");
    // Its own offset counts from the start of the file in both versions. The offsets inside it
    // count from the start of the inflated body in version 5.
    AnimationHierarchy hierarchy{};
    if (header.hierarchyDataOffset >= fileLength ||
        AnimationHierarchyDemarshal(file + header.hierarchyDataOffset, fileLength - header.hierarchyDataOffset,
                                    &hierarchy, &consumed) != Ok)
        return Refuse(name, u"the hierarchy lies past the data");
    if (hierarchy.numNodes > AnimationJointsMax)
        return Refuse(name, u"more joints than a skeleton holds");

    std::vector<u8> body;
    const u8* data = file;
    u32 length = fileLength;
    if (version == 5) {
        if (!ReadBody(file, fileLength, header, name, &body))
            return false;
        data = body.data();
        length = static_cast<u32>(body.size());
    }

    const u32 frames = header.numFrames;
    const u32 nodes = hierarchy.numNodes;
    // Widened before multiplying: 2^31 frames of 4 joints would wrap to 0 in 32 bits.
    const u64 poseCount = static_cast<u64>(frames) * nodes;
    const u32 oriSize = version == 5 ? kOriV5Size : kOriV4Size;
    const bool vectors = hierarchy.poseVectorOffsetDataOffset != 0 && (header.flags & AnimationFlagOffsetVectors) != 0;
    // Pose ranges are checked even when the poses aren't wanted. In version 5, 100 frames of 20
    // joints need 2000 x 6 = 12000 bytes. Passing also shows that poseCount fits 32 bits, which
    // the casts below rely on.
    if (!Fits(hierarchy.masterRootPosDataOffset, frames, kTripleSize, length) ||
        !Fits(hierarchy.masterRootOriDataOffset, frames, oriSize, length) ||
        !Fits(hierarchy.rootOffsetDataOffset, frames, kTripleSize, length) ||
        !Fits(hierarchy.poseOriDataOffset, poseCount, oriSize, length) ||
        (vectors && !Fits(hierarchy.poseVectorOffsetDataOffset, poseCount, kTripleSize, length)))
        return Refuse(name, u"data offsets or counts past the data");

    out->version = version;
    out->numFrames = frames;
    out->numNodes = nodes;
    out->masterRootOris.assign(frames, FastOri());
    if (!ReadTriples(data, length, hierarchy.masterRootPosDataOffset, frames, &out->masterRootPositions) ||
        !(version == 5 ? ReadOrisV5(data, hierarchy.masterRootOriDataOffset, frames, out->masterRootOris.data())
                       : ReadOrisV4(data, length, hierarchy.masterRootOriDataOffset, frames, out->masterRootOris.data())))
        return Refuse(name, u"data offsets or counts past the data");
    // The permanent layer ends here, with posesRead still false and no annotations.
    if (!readPoses)
        return true;

    AnimationPoseData& poses = out->poses;
    poses.frameCount = frames;
    poses.numNodes = nodes;
    const WChar* hierarchyName = hierarchy.name.chars();
    // Stops one unit short and writes no terminator, so it relies on AnimationFileRead() having
    // reset the name.
    for (int i = 0; hierarchyName != nullptr && i < AnimationPoseNameUnits - 1 && hierarchyName[i] != 0; ++i)
        poses.name[i] = hierarchyName[i];
    poses.jointOris.assign(poseCount, FastOri());
    if (!ReadTriples(data, length, hierarchy.rootOffsetDataOffset, frames, &poses.rootOffsets))
        return Refuse(name, u"data offsets or counts past the data");
    if (version == 5) {
        // Tracks come joint by joint; the poses are kept frame by frame.
        std::vector<FastOri> tracks(poseCount);
        for (u32 j = 0; j < nodes; ++j)
            AnimationTrackDecode(static_cast<int>(frames), data + hierarchy.poseOriDataOffset + static_cast<u64>(j) * frames * kOriV5Size,
                                 tracks.data() + static_cast<u64>(j) * frames);
        // With 2 frames of 3 joints, joint 1 at frame 1 moves from tracks[1 x 2 + 1], index 3, to
        // jointOris[1 x 3 + 1], index 4.
        for (u32 j = 0; j < nodes; ++j)
            for (u32 k = 0; k < frames; ++k)
                poses.jointOris[static_cast<u64>(k) * nodes + j] = tracks[static_cast<u64>(j) * frames + k];
    } else if (!ReadOrisV4(data, length, hierarchy.poseOriDataOffset, static_cast<u32>(poseCount), poses.jointOris.data())) {
        return Refuse(name, u"data offsets or counts past the data");
    }
    poses.hasOffsetVectors = vectors;
    if (vectors && !ReadTriples(data, length, hierarchy.poseVectorOffsetDataOffset, static_cast<u32>(poseCount),
                                &poses.offsetVectors))
        return Refuse(name, u"data offsets or counts past the data");

    // Each annotation starts where the one before ended; every read is bounded by the data's end.
    u64 at = hierarchy.stringDataOffset;
    out->annotations.reserve(hierarchy.numAnnotations);
    for (u32 i = 0; i < hierarchy.numAnnotations; ++i) {
        AnimationStringAnnotationData annotation{};
        if (at >= length ||
            AnimationStringAnnotationDataDemarshal(data + at, static_cast<unsigned>(length - at), &annotation, &consumed) != Ok)
            return Refuse(name, u"annotations past the data");
        out->annotations.push_back(annotation);
        at += consumed;
    }
    // Set last, so that it stands for a complete read of poses and annotations.
    out->posesRead = true;
    return true;
}

} // namespace

bool AnimationFileRead(const u8* data, size_t length, const WChar* name, bool readPoses, AnimationFileContents* out)
{
    *out = AnimationFileContents{};
    // ReadFile() works with 32-bit lengths, and the cast below would cut a longer one short.
    if (length > 0xFFFFFFFFu) {
        ZLOG(sLog, 3, u"ERROR. discarding animation %s: %s\n", name, u"larger than 4 GiB");
        return false;
    }
    if (ReadFile(data, static_cast<u32>(length), name, readPoses, out))
        return true;
    *out = AnimationFileContents{};
    return false;
}
