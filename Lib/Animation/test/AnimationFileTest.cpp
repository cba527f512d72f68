// The animation file's records and reader: byte layouts of the records, the version 5 track
// decoding against hand-computed values, clips of both versions read back, and the files that
// are refused.
#include "Animation/AnimationDasp.h"
#include "Animation/AnimationFile.h"

#include "AnimationTestWriter.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bits of a big-endian bit stream, most significant first.
u32 Bits(const u8* bytes, unsigned from, unsigned count)
{
    // Bit i sits in byte i / 8 at shift 7 - i % 8: bit 23 is the lowest bit of byte 2, so a field
    // may begin in the middle of a byte. The value holds 32 bits; a larger count would push the
    // first ones out. The caller keeps from + count within the bytes.
    u32 value = 0;
    for (unsigned i = from; i < from + count; ++i)
        value = (value << 1) | ((bytes[i / 8] >> (7 - i % 8)) & 1u);
    return value;
}

// q and -q are the same orientation; the packed form may carry either.
void ExpectOriNear(FastOri actual, const FastOri& expected, float tolerance, const std::string& what)
{
    // A negative dot product puts actual on the opposite side from expected, so all four parts are
    // negated. Without this, the same rotation with its signs turned would miss by up to 2 in a
    // component. actual is a copy, so the caller's value stays as it was.
    if (actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0.0f)
        actual = FastOri(-actual.x, -actual.y, -actual.z, -actual.w);
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

void ExpectTriplesNear(const std::vector<FastTriple>& actual, const std::vector<AnimationTriple>& expected,
                       const char* what)
{
    // The sizes must agree before the loop indexes both vectors by one count. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    // One step of the 23-bit quantisation over 1000 is 1.2e-4.
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x, expected[i].x, 1.2e-4) << what << " " << i;
        EXPECT_NEAR(actual[i].y, expected[i].y, 1.2e-4) << what << " " << i;
        EXPECT_NEAR(actual[i].z, expected[i].z, 1.2e-4) << what << " " << i;
    }
}

bool Read(const std::vector<u8>& file, AnimationFileContents* out, bool poses = true)
{
    // The path is not opened here. It is the name the reader puts into its log messages, and the
    // refusal tests match those messages with this very path in them, so the two must change
    // together.
    return AnimationFileRead(file.data(), file.size(), u"Resources/av/test.tani", poses, out);
}

TEST(AnimationRecords, HeaderBytesDecode)
{
    // Fields are big-endian and packed without padding: type 4 bytes, version 2, flags 1,
    // numFrames 2, numHierarchies 2, uncompressedDataSize 4, hierarchyDataOffset 4, which makes
    // 19. For example 00 00 01 00 reads as 256 and the last four bytes, 00 00 00 13, as 19.
    const u8 bytes[19] = {0x54, 0x41, 0x4E, 0x49, 0x00, 0x05, 0x04, 0x00, 0x0A, 0x00, 0x01,
                          0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x13};
    AnimationFileHeader header{};
    unsigned consumed = 0;
    ASSERT_EQ(AnimationFileHeaderDemarshal(bytes, sizeof bytes, &header, &consumed), Ok);
    EXPECT_EQ(consumed, 19u);
    EXPECT_EQ(header.type, 0x54414E49u);
    EXPECT_EQ(header.version, 5u);
    EXPECT_EQ(header.flags, 4u);
    EXPECT_EQ(header.numFrames, 10u);
    EXPECT_EQ(header.numHierarchies, 1u);
    EXPECT_EQ(header.uncompressedDataSize, 256u);
    EXPECT_EQ(header.hierarchyDataOffset, 19u);
    u32 version = 0;
    // Recognition works on the raw bytes and reports the version itself, without a decoded header.
    EXPECT_EQ(AnimationFileRecognize(bytes, sizeof bytes, &version), AnimationFileReadable);
    EXPECT_EQ(version, 5u);

    char text[256];
    AnimationFileHeaderPrettyPrintToBuffer(text, sizeof text, &header);
    // The type is printed as a decimal number: 0x54414E49 is 1413566025.
    EXPECT_STREQ(text, "AnimationFileHeader={type=1413566025 version=5 flags=4 numFrames=10 numHierarchies=1 "
                       "uncompressedDataSize=256 hierarchyDataOffset=19}\n");
    AnimationFileHeader parsed{};
    // The length passed leaves out the closing newline, and the parser returns the characters it
    // used, so the whole text up to the closing brace must have been consumed.
    EXPECT_EQ(AnimationFileHeaderPrettyParse(text, static_cast<unsigned>(std::strlen(text) - 1), &parsed),
              std::strlen(text) - 1);
    EXPECT_EQ(parsed.uncompressedDataSize, 256u);
    EXPECT_EQ(parsed.hierarchyDataOffset, 19u);
}

TEST(AnimationRecords, TripleQuantisation)
{
    struct Case
    {
        float value;
        u32 steps;
    };
    // The range -500 to 500 is spread over the steps 0 to 8388607 (2^23 - 1). Both ends are exact,
    // but 0 falls on 4194303.5, half way between two steps, and is expected at the upper one,
    // 0x400000.
    for (const Case& c : {Case{0.0f, 0x400000}, Case{-500.0f, 0}, Case{500.0f, 8388607}}) {
        const AnimationTriple triple{c.value, c.value, c.value};
        u8 bytes[9];
        // Three components of 23 bits take 69 bits, which fill 9 bytes with 3 bits over.
        ASSERT_EQ(AnimationTripleMarshal(triple, bytes, sizeof bytes), 9u);
        EXPECT_EQ(Bits(bytes, 0, 23), c.steps) << c.value;
        EXPECT_EQ(Bits(bytes, 23, 23), c.steps) << c.value;
        EXPECT_EQ(Bits(bytes, 46, 23), c.steps) << c.value;
        // The 3 bits left over at the end must be zero, so that equal triples give equal bytes.
        EXPECT_EQ(Bits(bytes, 69, 3), 0u) << c.value;
        AnimationTriple back{};
        unsigned consumed = 0;
        ASSERT_EQ(AnimationTripleDemarshal(bytes, sizeof bytes, &back, &consumed), Ok);
        // One step is 1000 / 8388607, about 1.2e-4. The value 0 therefore comes back as about
        // 6e-5, half a step off, which the tolerance of 1e-4 still admits.
        EXPECT_NEAR(back.x, static_cast<double>(c.steps) * (1000.0 / 8388607.0) - 500.0, 1e-4) << c.value;
    }
}

TEST(AnimationRecords, OneLetterHierarchyName)
{
    AnimationHierarchy hierarchy{};
    hierarchy.name = StringIdToStringIdLeaky(GetStringId(u"A"));
    hierarchy.skeletonID = 0x01020304;
    hierarchy.numNodes = 32;
    u8 bytes[68] = {};
    // The name comes first in the record and here takes two bytes, so skeletonID begins at byte 2,
    // most significant byte first: 01 in byte 2, 04 in byte 5. The low byte of numNodes lands in
    // byte 8.
    ASSERT_EQ(AnimationHierarchyMarshal(hierarchy, bytes, sizeof bytes), 35u);
    EXPECT_EQ(bytes[0], 0x06);
    EXPECT_EQ(bytes[1], 0x08);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[5], 0x04);
    EXPECT_EQ(bytes[7], 0x00);
    EXPECT_EQ(bytes[8], 32);
}

TEST(AnimationTrack, OneFrameIsNotTransformed)
{
    // x = 32767 decodes to 1 and leaves no room for w.
    const u8 full[6] = {0xFF, 0x7F, 0x00, 0x00, 0x00, 0x00};
    // The 9s are a value no decoded component can have, so a component the decoder failed to write
    // would show.
    FastOri o(9, 9, 9, 9);
    AnimationTrackDecode(1, full, &o);
    // Exact comparison holds here: 32767 / 32767 is 1 without rounding, and 1 - 1 leaves exactly 0
    // under the root for w.
    EXPECT_EQ(o.x, 1.0f);
    EXPECT_EQ(o.y, 0.0f);
    EXPECT_EQ(o.z, 0.0f);
    EXPECT_EQ(o.w, 0.0f);
    // x = -16384, z = 8192: w = sqrt(1 - x^2 - z^2).
    const u8 part[6] = {0x00, 0xC0, 0x00, 0x00, 0x00, 0x20};
    // Coefficients are signed 16-bit, low byte first, unlike the big-endian records: 00 C0 is
    // 0xC000, or -16384. That gives x of about -0.5, z of about 0.25 and w of about 0.829.
    AnimationTrackDecode(1, part, &o);
    const double x = -16384.0 / 32767.0, z = 8192.0 / 32767.0;
    EXPECT_NEAR(o.x, x, 1e-6);
    EXPECT_NEAR(o.z, z, 1e-6);
    EXPECT_NEAR(o.w, std::sqrt(1.0 - x * x - z * z), 1e-6);
    // Nothing for no frames.
    o = FastOri(9, 9, 9, 9);
    AnimationTrackDecode(0, full, &o);
    // With a count of 0 the output must not be touched, not even its first element.
    EXPECT_EQ(o.x, 9.0f);
}

TEST(AnimationTrack, ThreeFramesUndoTwoLevels)
{
    // x coefficients 16384, -4096, 8192; y 0, 3276, 0; z all 0. Level 1 pairs 0 and 2, level 0
    // pairs 0 and 1: x0 = c0 - c2 - c1, x1 = c0 - c2 + c1, x2 = c0 + c2.
    const u8 bytes[18] = {0x00, 0x40, 0x00, 0xF0, 0x00, 0x20, 0x00, 0x00, 0xCC, 0x0C, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    FastOri o[3];
    // The track is stored by component, not by frame: three x coefficients, then three y, then
    // three z. Reading it as x, y, z per frame would mix the components.
    AnimationTrackDecode(3, bytes, o);
    const double s = 1.0 / 32767.0;
    // Worked through, the x values are 12288, 4096 and 24576 steps, or about 0.375, 0.125 and
    // 0.75. For y only the middle coefficient is set, so frames 0 and 1 get -3276 and 3276 and
    // frame 2 gets 0.
    EXPECT_NEAR(o[0].x, (16384 - 8192 + 4096) * s, 1e-6);
    EXPECT_NEAR(o[1].x, (16384 - 8192 - 4096) * s, 1e-6);
    EXPECT_NEAR(o[2].x, (16384 + 8192) * s, 1e-6);
    EXPECT_NEAR(o[0].y, -3276 * s, 1e-6);
    EXPECT_NEAR(o[1].y, 3276 * s, 1e-6);
    EXPECT_NEAR(o[2].y, 0.0, 1e-6);
    for (const FastOri& r : o) {
        EXPECT_EQ(r.z, 0.0f);
        // w is not stored. It has to be rebuilt per frame from the finished x, y and z, after the
        // transform is undone; the coefficients themselves are not orientations. Frame 2 gives
        // sqrt(1 - 0.75^2), about 0.661.
        EXPECT_NEAR(r.w, std::sqrt(1.0 - r.x * r.x - r.y * r.y), 1e-6);
    }
}

TEST(AnimationFile, Recognition)
{
    struct Case
    {
        std::vector<u8> bytes;
        AnimationFileKind kind;
        const char16_t* message;
    };
    // The first case has a good type and version but only 6 bytes, and is not recognised; with 7
    // bytes the version decides. Versions 1 and 3 count as old, 6 as no animation at all. The last
    // case passes recognition and is refused only when its full header is read.
    const Case cases[] = {
        {{'T', 'A', 'N', 'I', 0, 5}, AnimationFileNotAnimation,
         u"ERROR. Attempting to load a file that is not a animation: Resources/av/test.tani\n"},
        {{'T', 'A', 'N', 'I', 0, 3, 0}, AnimationFileOldFormat,
         u"ERROR. discarding animation with old format: Resources/av/test.tani\n"},
        {{'T', 'A', 'N', 'I', 0, 1, 0}, AnimationFileOldFormat,
         u"ERROR. discarding animation with old format: Resources/av/test.tani\n"},
        {{'T', 'A', 'N', 'I', 0, 6, 0}, AnimationFileNotAnimation,
         u"ERROR. Attempting to load a file that is not a animation: Resources/av/test.tani\n"},
        {{'T', 'A', 'N', 'J', 0, 4, 0}, AnimationFileNotAnimation,
         u"ERROR. Attempting to load a file that is not a animation: Resources/av/test.tani\n"},
        {{'T', 'A', 'N', 'I', 0, 4, 0}, AnimationFileReadable,
         u"ERROR. discarding animation Resources/av/test.tani: shorter than its header\n"},
    };
    for (const Case& c : cases) {
        u32 version = 99;
        EXPECT_EQ(AnimationFileRecognize(c.bytes.data(), c.bytes.size(), &version), c.kind);
        // A new capture for each case keeps a message logged by an earlier case from satisfying
        // this one.
        TestLogCapture log(u"Animation");
        AnimationFileContents contents;
        EXPECT_FALSE(Read(c.bytes, &contents));
        EXPECT_TRUE(log.has(c.message)) << log.text().size();
    }
}

TEST(AnimationFile, BothVersionsReadBack)
{
    TestClip clip = MakeClip(10, 3);
    // The frame numbers are out of order and 7 appears twice, so the checks below show that
    // annotations come back in file order, neither sorted nor merged.
    clip.annotations = {{7, u"step", 1}, {3, u"lift", 2}, {7, u"toe", 0}};
    for (u32 version : {4u, 5u}) {
        const std::vector<u8> file = WriteTani(clip, version);
        AnimationFileContents read;
        ASSERT_TRUE(Read(file, &read)) << version;
        EXPECT_EQ(read.version, version);
        EXPECT_EQ(read.numFrames, 10u);
        EXPECT_EQ(read.numNodes, 3u);
        ASSERT_TRUE(read.posesRead);
        EXPECT_EQ(std::u16string(read.poses.name), u"Hips");
        EXPECT_EQ(read.poses.frameCount, 10u);
        EXPECT_EQ(read.poses.numNodes, 3u);
        ExpectTriplesNear(read.masterRootPositions, clip.masterRootPositions, "master root positions");
        ExpectTriplesNear(read.poses.rootOffsets, clip.rootOffsets, "root offsets");
        EXPECT_FALSE(read.poses.hasOffsetVectors);
        // Version 4: 23-bit components, the omitted one rebuilt through a root (which magnifies
        // the steps of small components); version 5: 16-bit coefficients over four levels.
        const float tolerance = version == 4 ? 2e-5f : 5e-4f;
        ASSERT_EQ(read.masterRootOris.size(), 10u);
        for (u32 k = 0; k < 10; ++k)
            ExpectOriNear(read.masterRootOris[k], clip.masterRootOris[k], tolerance,
                          "master root v" + std::to_string(version) + " frame " + std::to_string(k));
        // 10 frames of 3 joints give 30 orientations, frame after frame: index i is joint i % 3 of
        // frame i / 3.
        ASSERT_EQ(read.poses.jointOris.size(), 30u);
        for (u32 i = 0; i < 30; ++i)
            ExpectOriNear(read.poses.jointOris[i], clip.jointOris[i], tolerance,
                          "joint v" + std::to_string(version) + " pose " + std::to_string(i));
        ASSERT_EQ(read.annotations.size(), 3u);
        EXPECT_EQ(read.annotations[0].frameNumber, 7u);
        EXPECT_EQ(std::u16string(read.annotations[0].stringData.chars()), u"step");
        EXPECT_EQ(read.annotations[0].jointIndex, 1u);
        EXPECT_EQ(read.annotations[1].frameNumber, 3u);
        EXPECT_EQ(std::u16string(read.annotations[2].stringData.chars()), u"toe");
    }
}

TEST(AnimationFile, LongNamesAndAnnotationsAreReadToTheEndOfTheData)
{
    TestClip clip = MakeClip(2, 1);
    clip.name = u"ThisHierarchyNameIsLongerThanThirtyOneCh";
    // This text is far longer than the name's limit, and a second annotation follows it. Had the
    // reader cut the cue or stopped short of its end, "last" would not be found where it begins.
    const std::u16string cue(200, u'q');
    clip.annotations = {{1, cue, 0}, {0, u"last", 0}};
    for (u32 version : {4u, 5u}) {
        AnimationFileContents read;
        ASSERT_TRUE(Read(WriteTani(clip, version), &read)) << version;
        // The 40 characters written come back cut to the first 31. The rest is dropped without
        // refusing the file, and the data after the name are still read.
        EXPECT_EQ(std::u16string(read.poses.name), u"ThisHierarchyNameIsLongerThanTh");
        ASSERT_EQ(read.annotations.size(), 2u);
        EXPECT_EQ(std::u16string(read.annotations[0].stringData.chars()), cue);
        EXPECT_EQ(std::u16string(read.annotations[1].stringData.chars()), u"last");
    }
}

TEST(AnimationFile, OffsetVectorsNeedFlagAndOffset)
{
    struct Case
    {
        bool flag;
        bool written;
        bool read;
    };
    // Vectors are read only if the flag is set and they were written. Either one alone is not an
    // error: the file still reads, with hasOffsetVectors false and an empty list.
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        // 4 frames of 2 joints need one vector per joint and frame, hence the 8 written below.
        TestClip clip = MakeClip(4, 2);
        clip.flags = c.flag ? AnimationFlagOffsetVectors : 0;
        if (c.written)
            for (u32 i = 0; i < 8; ++i)
                clip.offsetVectors.push_back({1.0f * i, -2.0f, 0.5f});
        for (u32 version : {4u, 5u}) {
            AnimationFileContents read;
            ASSERT_TRUE(Read(WriteTani(clip, version), &read));
            EXPECT_EQ(read.poses.hasOffsetVectors, c.read) << c.flag << c.written << version;
            if (c.read)
                ExpectTriplesNear(read.poses.offsetVectors, clip.offsetVectors, "offset vectors");
            else
                EXPECT_TRUE(read.poses.offsetVectors.empty());
        }
    }
}

TEST(AnimationFile, WithoutPosesOnlyTheMasterRootIsRead)
{
    TestClip clip = MakeClip(5, 2);
    clip.annotations = {{1, u"cue", 0}};
    AnimationFileContents read;
    // The file does hold poses and an annotation, so the empty results below come from the false
    // argument and not from a file without them.
    ASSERT_TRUE(Read(WriteTani(clip, 5), &read, false));
    EXPECT_EQ(read.numFrames, 5u);
    EXPECT_EQ(read.masterRootPositions.size(), 5u);
    EXPECT_EQ(read.masterRootOris.size(), 5u);
    EXPECT_FALSE(read.posesRead);
    EXPECT_TRUE(read.poses.jointOris.empty());
    EXPECT_TRUE(read.annotations.empty());
}

TEST(AnimationFile, JointLimit)
{
    for (u32 version : {4u, 5u}) {
        AnimationFileContents read;
        EXPECT_TRUE(Read(WriteTani(MakeClip(1, AnimationJointsMax), version), &read)) << version;
        EXPECT_EQ(read.poses.jointOris.size(), AnimationJointsMax);
        TestLogCapture log(u"Animation");
        // The same contents object is used again after a successful read. The numNodes of 0 below
        // therefore also shows that a refused read clears what an earlier one left.
        EXPECT_FALSE(Read(WriteTani(MakeClip(1, AnimationJointsMax + 1), version), &read)) << version;
        EXPECT_TRUE(log.contains(std::string("more joints than a skeleton holds")));
        EXPECT_EQ(read.numNodes, 0u);
    }
}

TEST(AnimationFile, FaultyFilesAreRefused)
{
    // 6 frames of 4 joints make 24 poses, the count behind the 24 vectors here and the 24 * 9 and
    // 24 * 6 in the cases below.
    const TestClip clip = [] {
        TestClip c = MakeClip(6, 4);
        c.flags = AnimationFlagOffsetVectors;
        c.offsetVectors.assign(24, AnimationTriple{1.0f, 2.0f, 3.0f});
        c.annotations = {{2, u"cue", 1}, {4, u"end", 3}};
        return c;
    }();
    struct Case
    {
        const char* what;
        u32 version;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they
        // reach the file through the parts they are given.
        void (*change)(TaniParts*);
        const char* reason;
    };
    // Offsets in version 4 count from the start of the file, with 88 bytes before the body; in
    // version 5 they count within the inflated body. Most offset cases miss narrowly: 6 positions
    // of 9 bytes need 54 and 53 are left, 6 orientations of 6 bytes need 36 and 35 are left. The
    // offset 0xFFFFFFF0 tests for wrap-around, since adding 16 to it in 32 bits gives 0.
    const Case cases[] = {
        {"two hierarchies", 4, [](TaniParts* p) { p->header.numHierarchies = 2; }, "not exactly one hierarchy"},
        {"no hierarchy", 5, [](TaniParts* p) { p->header.numHierarchies = 0; }, "not exactly one hierarchy"},
        {"hierarchy past the file", 4, [](TaniParts* p) { p->header.hierarchyDataOffset = 100000; },
         "the hierarchy lies past the data"},
        {"master root positions past the data", 4,
         [](TaniParts* p) { p->hierarchy.masterRootPosDataOffset = 88 + static_cast<u32>(p->body.size()) - 53; },
         "data offsets or counts past the data"},
        {"master root orientations past the data", 5,
         [](TaniParts* p) { p->hierarchy.masterRootOriDataOffset = static_cast<u32>(p->body.size()) - 35; },
         "data offsets or counts past the data"},
        {"root offsets far past the data", 4, [](TaniParts* p) { p->hierarchy.rootOffsetDataOffset = 0xFFFFFFF0u; },
         "data offsets or counts past the data"},
        {"joint orientations one byte past the data", 4,
         [](TaniParts* p) { p->hierarchy.poseOriDataOffset = 88 + static_cast<u32>(p->body.size()) - 24 * 9 + 1; },
         "data offsets or counts past the data"},
        {"joint tracks one byte past the data", 5,
         [](TaniParts* p) { p->hierarchy.poseOriDataOffset = static_cast<u32>(p->body.size()) - 24 * 6 + 1; },
         "data offsets or counts past the data"},
        {"more frames than the data hold", 5, [](TaniParts* p) { p->header.numFrames = 60000; },
         "data offsets or counts past the data"},
        {"offset vectors past the data", 4,
         [](TaniParts* p) { p->hierarchy.poseVectorOffsetDataOffset = 88 + static_cast<u32>(p->body.size()); },
         "data offsets or counts past the data"},
        {"annotations past the data", 5,
         [](TaniParts* p) { p->hierarchy.stringDataOffset = static_cast<u32>(p->body.size()); },
         "annotations past the data"},
        {"more annotations than written", 4, [](TaniParts* p) { p->hierarchy.numAnnotations = 3; },
         "annotations past the data"},
        {"body size above 64 MiB", 5, [](TaniParts* p) { p->header.uncompressedDataSize = 64u * 1024u * 1024u + 1u; },
         "uncompressedDataSize out of bounds"},
        {"body size above 1024 times the compressed size", 5,
         [](TaniParts* p) { p->header.uncompressedDataSize = 1024u * 1024u; }, "uncompressedDataSize out of bounds"},
        {"body inflates to more", 5, [](TaniParts* p) { p->header.uncompressedDataSize -= 1; },
         "the body does not inflate to uncompressedDataSize bytes"},
        {"body inflates to less", 5, [](TaniParts* p) { p->header.uncompressedDataSize += 1; },
         "the body does not inflate to uncompressedDataSize bytes"},
    };
    for (const Case& c : cases) {
        TaniParts parts = MakeTaniParts(clip, c.version);
        // The change goes in between making the parts and assembling them, so the file is
        // otherwise well formed and is refused for the one altered field.
        c.change(&parts);
        const std::vector<u8> file = AssembleTani(parts);
        TestLogCapture log(u"Animation");
        AnimationFileContents read;
        EXPECT_FALSE(Read(file, &read)) << c.what;
        // The whole line is matched, so a refusal for another reason fails the case. Widening the
        // reason character by character works because the reasons are plain ASCII.
        EXPECT_TRUE(log.has(u"ERROR. discarding animation Resources/av/test.tani: " +
                            std::u16string(c.reason, c.reason + std::strlen(c.reason)) + u"\n"))
            << c.what;
        // A refusal must leave no partial contents, even when the fault is found after the header
        // has been decoded.
        EXPECT_EQ(read.numFrames, 0u) << c.what;
        EXPECT_TRUE(read.masterRootPositions.empty()) << c.what;
    }
    // Unchanged, the same clip reads.
    for (u32 version : {4u, 5u}) {
        AnimationFileContents read;
        EXPECT_TRUE(Read(AssembleTani(MakeTaniParts(clip, version)), &read)) << version;
    }
}

TEST(AnimationFile, DamagedBodiesAreRefused)
{
    const std::vector<u8> good = WriteTani(MakeClip(8, 2), 5);
    struct Case
    {
        const char* what;
        std::vector<u8> file;
        const char* reason;
    };
    // The file ends exactly where the compressed body would begin, so its header is whole and the
    // body is empty.
    std::vector<u8> noBody(good.begin(), good.begin() + AnimationBodyOffset);
    // A zlib stream ends in a 4-byte checksum, so cutting 10 bytes also takes the end of the
    // compressed data.
    std::vector<u8> cut(good.begin(), good.end() - 10);
    std::vector<u8> garbage = good;
    // Only the body is overwritten. The header stays valid, so the reader gets as far as
    // inflating.
    for (size_t i = AnimationBodyOffset; i < garbage.size(); ++i)
        garbage[i] = static_cast<u8>(i * 37);
    // One byte less than the 19 of the header.
    std::vector<u8> shortHeader(good.begin(), good.begin() + 18);
    const Case cases[] = {
        {"no body", noBody, "no compressed body"},
        {"cut body", cut, "the body does not inflate to uncompressedDataSize bytes"},
        {"not zlib", garbage, "the body does not inflate to uncompressedDataSize bytes"},
        {"18 bytes", shortHeader, "shorter than its header"},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Animation");
        AnimationFileContents read;
        EXPECT_FALSE(Read(c.file, &read)) << c.what;
        EXPECT_TRUE(log.contains(std::string(c.reason))) << c.what;
    }
}

} // namespace
