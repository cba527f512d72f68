// The skute decoder on files written by the test writer: what it builds from skinned meshes and
// morph files, the scale, block skipping, joint influences, index widths, and every file it must
// refuse.
#include "Skute/SkuteDecoder.h"

#include "SkuteTestWriter.h"
#include "TestLogCapture.h"

#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Quantisation steps of the record tables.
constexpr double TripleC16Step = 3.123521782253757e-05;
// Comparisons of positions, normals and uvs allow one whole step, so they hold whether a stored
// value was rounded or cut off to its level.
constexpr double TripleC8Step = 0.008027450980392157;
constexpr double UvStep = 0.001953035591668574;
constexpr double NormalDeltaStep = 0.016058823529411768;
// Equal to 1/255. A weight written as k/255 lies exactly on a level, which is why the weight
// checks allow just half a step.
constexpr double WeightStep = 0.00392156862745098;

// Returns null when the decoder refuses the bytes. The skin outlives the decoder, which is local
// here, and is deleted directly instead of through releaseSkin, so a made-up factory address can
// be passed in as long as nothing dereferences it.
std::unique_ptr<SkuteStaticSkin1> Decode(const std::vector<u8>& bytes, const char16_t* name = u"test.skute",
                                         ImpSkuteAggregateSkinFactory* factory = nullptr)
{
    SkuteDecoder decoder(factory);
    return std::unique_ptr<SkuteStaticSkin1>(
        decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), GetStringId(name)));
}

// The periods 17, 13 and 7 share no factor, so a position repeats only after 1547 vertices and a
// vertex decoded into the wrong slot shows up. Vertex 17, for example, has x = -0.4 (17 % 17 = 0),
// y = 4/15 - 0.5 and z = 0.3.
SkuteTestVertexBuffer Grid(u32 n)
{
    SkuteTestVertexBuffer vb;
    vb.numVertices = n;
    for (u32 i = 0; i < n; ++i) {
        vb.positions.push_back({(i % 17) / 20.0 - 0.4, (i % 13) / 15.0 - 0.5, (i % 7) / 10.0});
        vb.normals.push_back({0.0, 1.0, 0.0});
        // The second coordinate runs from -2.5 to 1.5, which covers negative values and values
        // beyond 1.
        vb.uvs.push_back({(i % 11) / 10.0, -2.5 + (i % 5)});
    }
    return vb;
}

// Makes one position delta and one normal delta for each index, so the counts agree unless a test
// spoils them. The x delta grows by 0.01 per entry, which tells the entries apart; an empty index
// list gives a morph without deltas.
SkuteTestMorph Morph(const std::u16string& name, std::vector<u32> indices)
{
    SkuteTestMorph m;
    m.name = name;
    for (size_t i = 0; i < indices.size(); ++i) {
        m.positions.push_back({0.01 * static_cast<double>(i + 1), -0.02, 0.5});
        m.normals.push_back({1.5, -0.5, 0.0});
    }
    // Moved from after the loop, because the loop condition still reads the size of the list.
    m.indices = std::move(indices);
    return m;
}

// A skinned mesh of n vertices (at least 8), 20 joints, two index buffers, a weld list and all
// three morph sets.
SkuteTestFile FullMesh(u32 n = 300)
{
    SkuteTestFile f;
    f.materials = {u"skin", u"cloth"};
    SkuteTestLod lod;
    lod.maxVisDistance = 250.0;
    lod.vertexBuffer = Grid(n);
    std::vector<double> weights;
    std::vector<u32> joints;
    for (u32 i = 0; i < n; ++i) {
        // From 256 vertices on, this runs through each of the 256 weight levels and then starts
        // again at 0.
        weights.push_back((i % 256) / 255.0);
        joints.push_back(i % 20);
    }
    lod.vertexBuffer.weightBlocks.push_back({weights, joints});
    // Index 7 is the reason for the minimum of 8 vertices, and n - 1 is the highest index the mesh
    // allows. The buffers name their materials in reverse order, so a material index taken from
    // the buffer's position would be noticed.
    lod.vertexBuffer.indexBuffers = {{1, {0, 1, 2, 2, 1, n - 1}}, {0, {5, 6, 7}}};
    lod.vertexBuffer.weldList = true;
    // For 300 vertices these are 3, 150 and 299; for 8 vertices they are 3, 4 and 7, still
    // distinct and in range.
    lod.vertexBuffer.weldVertices = {3, n / 2, n - 1};
    lod.vertexBuffer.weldAggregates = {0, 0, 1};
    lod.vertexBuffer.weldReferences = {6, 15, 0};
    // Morph indices are bounded by this width and not by the vertex count: "nose" uses 1023, the
    // largest 10-bit value, and the mesh still decodes with 300 or even 8 vertices.
    lod.indexBitsMax = 10;
    lod.phenomorphs = {Morph(u"nose", {1, 1023})};
    SkuteTestMorph sibling = Morph(u"sibling", {4});
    // One sub-morph has a delta and the other has none, so the nested set covers both the
    // allocated and the empty form.
    sibling.subMorphs = {Morph(u"sub_a", {9}), Morph(u"sub_b", {})};
    lod.siblings = {sibling, Morph(u"other", {8})};
    lod.morphs = {Morph(u"smile", {10, 20, 30})};
    f.lods.push_back(lod);
    return f;
}

TEST(SkuteDecoder, SkinnedMesh)
{
    const SkuteTestFile f = FullMesh();
    // An address that is only compared. The decoder has to store the factory without calling it,
    // or this test would touch memory it does not own.
    auto* factory = reinterpret_cast<ImpSkuteAggregateSkinFactory*>(uintptr_t{0x1000});
    auto skin = Decode(SkuteTestWriter::write(f), u"av/body.skute", factory);
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->name(), GetStringId(u"av/body.skute"));
    EXPECT_EQ(skin->fileType(), 0x534B5554u);
    EXPECT_EQ(skin->factory(), factory);
    ASSERT_EQ(skin->numMaterials(), 2u);
    EXPECT_EQ(skin->materialName(1), GetStringId(u"cloth"));
    ASSERT_EQ(skin->numLods(), 1u);
    const ImpSkuteLod& lod = skin->lod(0);
    EXPECT_NEAR(lod.maxVisDistance, 250.0, 0.0313);

    const SkuteVertexData& v = lod.archetype->vertexData_;
    ASSERT_EQ(v.numVertices, 300u);
    // 0x1002 is what a single weight block contributes, as JointInfluences sees it alone. The
    // other three bits appear when the buffer also carries positions, normals and uvs.
    EXPECT_EQ(v.vertexFormat, 0x1u | 0x8u | 0x20u | 0x1002u);
    // The first vertex, the one where the x pattern starts over, and the last one, which would
    // expose a count or stride that is slightly off.
    for (u32 i : {0u, 17u, 299u}) {
        const SkuteTestTriple& p = f.lods[0].vertexBuffer.positions[i];
        EXPECT_NEAR(v.vertices[i].x, p.x, TripleC16Step) << i;
        EXPECT_NEAR(v.vertices[i].y, p.y, TripleC16Step) << i;
        EXPECT_NEAR(v.vertices[i].z, p.z, TripleC16Step) << i;
        EXPECT_NEAR(v.vertices[i].ny, 1.0, TripleC8Step) << i;
        EXPECT_NEAR(v.vertices[i].u, f.lods[0].vertexBuffer.uvs[i][0], UvStep) << i;
        EXPECT_NEAR(v.vertices[i].v, f.lods[0].vertexBuffer.uvs[i][1], UvStep) << i;
        // Vertex 299 has wrapped around: 299 % 256 = 43 gives the weight 43/255, and 299 % 20 = 19
        // gives the last joint.
        EXPECT_NEAR(v.vertices[i].weight0, (i % 256) / 255.0, WeightStep / 2) << i;
        EXPECT_EQ(v.vertices[i].joint0, i % 20) << i;
    }
    ASSERT_EQ(v.numIndexBuffers, 2u);
    EXPECT_EQ(v.indexBuffers[0].materialIndex, 1u);
    ASSERT_EQ(v.indexBuffers[0].numIndices, 6u);
    EXPECT_EQ(v.indexBuffers[0].indices[5], 299);
    EXPECT_EQ(v.indexBuffers[1].indices[2], 7);

    const SkuteWeldingInfo& weld = lod.archetype->weldingInfo_;
    ASSERT_EQ(weld.numWeldableVerts, 3u);
    EXPECT_EQ(weld.weldableVertices[1], 150);
    EXPECT_EQ(weld.weldAggregateIndices[2], 1);
    EXPECT_EQ(weld.numReferencingIndices[1], 15);

    ASSERT_TRUE(lod.archetype->phenomorphs);
    const SkuteMorph& nose = lod.archetype->phenomorphs->morph(0);
    EXPECT_EQ(std::u16string(nose.name), u"nose");
    ASSERT_EQ(nose.deltaData_.numVertices, 2u);
    EXPECT_EQ(nose.deltaData_.vertexIndices[1], 1023);
    // The second delta, so 0.01 * 2. The first would be 0.01, which is far more than the tolerance
    // away.
    EXPECT_NEAR(nose.deltaData_.deltas[1].x, 0.02, TripleC16Step);
    EXPECT_NEAR(nose.deltaData_.deltas[1].nx, 1.5, NormalDeltaStep);
    EXPECT_NEAR(nose.deltaData_.deltas[1].ny, -0.5, NormalDeltaStep);
    // Deltas and indices share one block, each starting on a 64-byte boundary.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nose.deltaData_.deltas) % 64, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(nose.deltaData_.vertexIndices) % 64, 0u);
    // The indices may begin later than the end of the two deltas because of the padding up to the
    // boundary, hence "at or after" and not "equal". Starting earlier would mean that the arrays
    // overlap.
    EXPECT_GE(reinterpret_cast<const u8*>(nose.deltaData_.vertexIndices),
              reinterpret_cast<const u8*>(nose.deltaData_.deltas + 2));

    ASSERT_TRUE(lod.siblings);
    ASSERT_EQ(lod.siblings->numMorphs(), 2u);
    const SkuteMorph& sibling = lod.siblings->morph(0);
    ASSERT_TRUE(sibling.subMorphs);
    ASSERT_EQ(sibling.subMorphs->numMorphs(), 2u);
    EXPECT_EQ(std::u16string(sibling.subMorphs->morph(0).name), u"sub_a");
    EXPECT_EQ(sibling.subMorphs->morph(0).deltaData_.vertexIndices[0], 9);
    // A morph without deltas has no block.
    EXPECT_EQ(sibling.subMorphs->morph(1).deltaData_.numVertices, 0u);
    EXPECT_FALSE(sibling.subMorphs->morph(1).deltaData_.block);
    // A morph without sub-morphs has a null set, not an empty one, so code that walks the tree
    // must test the pointer first.
    EXPECT_FALSE(lod.siblings->morph(1).subMorphs);
    ASSERT_TRUE(lod.morphs);
    EXPECT_EQ(lod.morphs->morph(0).deltaData_.vertexIndices[2], 30);
}

TEST(SkuteDecoder, ThroughABufferChain)
{
    const std::vector<u8> bytes = SkuteTestWriter::write(FullMesh());
    // The chain stays with the test: both decode calls below read it and leave it usable, and the
    // test deletes it at the end.
    PoTbufChain* chain = PoTbufChain::fromTbuf(NewTbuf());
    const u8 prefix[3] = {1, 2, 3};
    // Three bytes in front give the file an odd start, so the decoder has to honour the offset and
    // cannot count on aligned records.
    std::memcpy(chain->extend(3, __FILE__, __LINE__), prefix, 3);
    // The file goes in as pieces of 1000 bytes with a shorter last one, so records can straddle
    // two pieces and no piece holds the whole file.
    for (size_t at = 0; at < bytes.size(); at += 1000) {
        const u32 n = static_cast<u32>(std::min<size_t>(1000, bytes.size() - at));
        std::memcpy(chain->extend(n, __FILE__, __LINE__), bytes.data() + at, n);
    }
    SkuteDecoder decoder;
    std::unique_ptr<SkuteStaticSkin1> skin(decoder.decodeSkute(chain, 3, GetStringId(u"chain.skute")));
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->lod(0).archetype->vertexData_.numVertices, 300u);
    // A second decode from the same offset succeeds only if the first one consumed nothing from
    // the chain.
    std::unique_ptr<SkuteStaticSkin1> unnamed(decoder.decodeUnnamedSkute(chain, 3));
    ASSERT_TRUE(unnamed);
    EXPECT_TRUE(unnamed->name().isNull());
    // Both skins are destroyed after this, at the end of the scope, so they must not keep pointers
    // into the chain's memory.
    chain->deleteMe(__FILE__, __LINE__);
}

TEST(SkuteDecoder, Versions)
{
    struct Case
    {
        u32 version;
        bool decodes;
    };
    // 3 and 4 sit on either side of the limit: 4 is accepted and 3 is refused with a log line.
    for (const Case& c : {Case{3, false}, Case{4, true}, Case{7, true}}) {
        SkuteTestFile f = FullMesh();
        f.version = c.version;
        // Made anew in each round and before decoding, so the line count below belongs to one
        // version alone.
        TestLogCapture log(u"Skute");
        EXPECT_EQ(static_cast<bool>(Decode(SkuteTestWriter::write(f), u"old.skute")), c.decodes) << c.version;
        EXPECT_EQ(log.has(u"tag=db04090b Attempt to load an old Skute: old.skute\n", 2), !c.decodes);
        EXPECT_EQ(log.lines.size(), c.decodes ? 0u : 1u);
    }
    SkuteTestFile other = FullMesh();
    // A file type that is neither the mesh's nor the morph file's is refused without a log line,
    // unlike an old version.
    other.fileType = 0x41424344;
    TestLogCapture log(u"Skute");
    EXPECT_FALSE(Decode(SkuteTestWriter::write(other)));
    EXPECT_TRUE(log.lines.empty());
}

TEST(SkuteDecoder, ScaleOfPositionsAndDeltas)
{
    struct Case
    {
        u32 scale;
        double factor;
    };
    // 0 and 32 both leave values as stored. The other two cases follow 2^(scale - 32): 33 doubles,
    // and 30 gives 2^-2 = 0.25.
    for (const Case& c : {Case{0, 1.0}, Case{32, 1.0}, Case{33, 2.0}, Case{30, 0.25}}) {
        SkuteTestFile f;
        f.scale = c.scale;
        SkuteTestLod lod;
        lod.vertexBuffer.numVertices = 1;
        lod.vertexBuffer.positions = {{0.5, -0.25, 0.75}};
        lod.morphs = {Morph(u"m", {0})};
        f.lods.push_back(lod);
        // The writer divides by the file's scale; write the stored values directly.
        std::vector<u8> bytes = SkuteTestWriter::write(f);
        // A file written at scale 33 would store 0.25 for 0.5 and decode back to 0.5, which hides
        // the factor. With scale 32 the stored values equal the given ones, so putting another
        // scale into those bytes must change the result.
        SkuteTestFile stored = f;
        stored.scale = 32;
        const std::vector<u8> reference = SkuteTestWriter::write(stored);
        // Same records except the scale field (first byte of the file information).
        ASSERT_EQ(bytes.size(), reference.size());
        std::vector<u8> patched = reference;
        patched[10] = bytes[10];
        patched[11] = bytes[11];
        auto skin = Decode(patched);
        ASSERT_TRUE(skin) << c.scale;
        const RenFlexibleVertexPwiwint& p = skin->lod(0).archetype->vertexData_.vertices[0];
        // Quantisation comes before scaling, so its error is multiplied too: at scale 33 one step
        // of tolerance becomes two.
        EXPECT_NEAR(p.x, 0.5 * c.factor, TripleC16Step * c.factor) << c.scale;
        EXPECT_NEAR(p.y, -0.25 * c.factor, TripleC16Step * c.factor) << c.scale;
        const RenFlexibleVertexPn4& d = skin->lod(0).morphs->morph(0).deltaData_.deltas[0];
        EXPECT_NEAR(d.z, 0.5 * c.factor, TripleC16Step * c.factor) << c.scale;
        // Normal deltas are not scaled.
        EXPECT_NEAR(d.nx, 1.5, NormalDeltaStep) << c.scale;
    }
}

TEST(SkuteDecoder, UnknownBlocksAreSkipped)
{
    SkuteTestFile f;
    SkuteTestLod lod;
    lod.vertexBuffer = Grid(4);
    // The block in front makes the decoder skip by the stated size before it reaches the vertex
    // data; the one behind tests what follows the known blocks.
    lod.vertexBuffer.leadingBlocks = {{0x5858, {9, 9, 9}}};
    lod.vertexBuffer.trailingBlocks = {{0x5A5A, {7, 7}}};
    f.lods.push_back(lod);
    TestLogCapture log(u"Skute");
    auto skin = Decode(SkuteTestWriter::write(f));
    ASSERT_TRUE(skin);
    EXPECT_TRUE(log.has(u"Skipping unrecognized skute block header type: 0x5858 ", 3));
    // Blocks of other types after "VI" are skipped silently.
    EXPECT_EQ(log.lines.size(), 1u);
    // Vertex 3 has y = 3/15 - 0.5 = -0.3. It comes out right only if the skip ended exactly where
    // the next block starts.
    EXPECT_NEAR(skin->lod(0).archetype->vertexData_.vertices[3].y, 3 / 15.0 - 0.5, TripleC16Step);
}

TEST(SkuteDecoder, JointInfluences)
{
    struct Case
    {
        int blocks;
        u32 format;
    };
    // The second weight block adds 0x2004 to the 0x1002 of the first. No positions, normals or uvs
    // are given, so the format holds nothing else.
    for (const Case& c : {Case{1, 0x1002}, Case{2, 0x3006}}) {
        SkuteTestFile f;
        f.numJoints = 20;
        SkuteTestLod lod;
        lod.vertexBuffer.numVertices = 2;
        // Joint 19 is the last of the 20 declared, so it tests the upper end of the accepted
        // range.
        lod.vertexBuffer.weightBlocks.push_back({{1.0, 0.25}, {19, 3}});
        if (c.blocks == 2)
            lod.vertexBuffer.weightBlocks.push_back({{0.0, 0.75}, {0, 18}});
        f.lods.push_back(lod);
        auto skin = Decode(SkuteTestWriter::write(f));
        ASSERT_TRUE(skin) << c.blocks;
        const SkuteVertexData& v = skin->lod(0).archetype->vertexData_;
        EXPECT_EQ(v.vertexFormat, c.format);
        EXPECT_EQ(v.vertices[0].joint0, 19u);
        EXPECT_NEAR(v.vertices[1].weight0, 0.25, WeightStep / 2);
        if (c.blocks == 2) {
            // The second block fills the second influence of the same vertices: vertex 1 ends with
            // joint 3 at 0.25 and joint 18 at 0.75.
            EXPECT_EQ(v.vertices[1].joint1, 18u);
            EXPECT_NEAR(v.vertices[1].weight1, 0.75, WeightStep / 2);
        }
    }
}

TEST(SkuteDecoder, IndexWidthsFollowTheContext)
{
    // 300 vertices: 9-bit triangle indices; 20 joints: 5-bit joint indices. A stream of other
    // widths would misread: the widths are checked by writing with the wrong one.
    SkuteTestFile f = FullMesh();
    const std::vector<u8> bytes = SkuteTestWriter::write(f);
    ASSERT_TRUE(Decode(bytes));
    SkuteTestWriter nine;
    // The second argument sets the entry width: 299 lies between 256 and 511 and takes 9 bits. The
    // list is that of the first index buffer in the mesh above.
    nine.indexArray({0, 1, 2, 2, 1, 299}, 299);
    // Two bytes of header, then 6 entries of 9 bits: 54 bits, rounded up by the + 7 to 7 bytes, so
    // 9 bytes in total.
    EXPECT_EQ(nine.bytes_.size(), 2u + (9u * 6u + 7u) / 8u);
    SkuteTestWriter five;
    // The bound 19 sets the width to 5 bits. The writer does not check entries against it: 31 goes
    // through because it fits, which lets other tests write indices that are out of range.
    five.indexArray({1, 2, 31}, 19);
    // The last two bytes hold the entries, highest bit first: 00001, 00010 and 11111 followed by
    // one zero bit make 00001000 10111110, that is 08 BE.
    EXPECT_EQ(five.bytes_, (std::vector<u8>{0x00, 0x0C, 0x08, 0xBE}));
    EXPECT_EQ(SkuteTestWriter::indexBits(1023), 10);
    // The joint block of 300 entries as 5-bit entries occupies exactly its bytes: a 12-bit
    // reading would need more than the file holds.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), nine.bytes_.begin(), nine.bytes_.end()), bytes.end());
}

TEST(SkuteDecoder, IndexesPastWhatTheyCountAreRefused)
{
    // Eight vertices and 20 joints: 4- and 5-bit entries hold values up to 15 and 31, past the
    // last vertex (7) and joint (19).
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this pointer type. Each one changes a single list of
        // an otherwise valid level, so a refusal can be traced to that list.
        void (*spoil)(SkuteTestLod&);
    };
    const Case cases[] = {
        {"triangle index", [](SkuteTestLod& l) { l.vertexBuffer.indexBuffers[1].indices = {5, 6, 12}; }},
        {"weld vertex", [](SkuteTestLod& l) { l.vertexBuffer.weldVertices = {3, 4, 12}; }},
        {"weld aggregate", [](SkuteTestLod& l) { l.vertexBuffer.weldAggregates = {0, 0, 9}; }},
        {"joint", [](SkuteTestLod& l) { l.vertexBuffer.weightBlocks[0].second[2] = 25; }},
    };
    SkuteTestFile good = FullMesh(8);
    // The unspoilt mesh has to decode first; otherwise the refusals below could have some other
    // cause and would prove nothing.
    ASSERT_TRUE(Decode(SkuteTestWriter::write(good)));
    for (const Case& c : cases) {
        // Built afresh for each case, so that damage from an earlier case does not carry over.
        SkuteTestFile f = FullMesh(8);
        c.spoil(f.lods[0]);
        EXPECT_FALSE(Decode(SkuteTestWriter::write(f))) << c.name;
    }
}

TEST(SkuteDecoder, StoredJointsAddOneHeader)
{
    SkuteTestFile f = FullMesh();
    // The field adds a record to the file. If the decoder did not step over it, what follows would
    // be read from the wrong position, so the test checks a name as well as success.
    f.numStoredJoints = 1;
    auto skin = Decode(SkuteTestWriter::write(f));
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->materialName(0), GetStringId(u"skin"));
}

TEST(SkuteDecoder, LevelWithoutVertexBuffer)
{
    SkuteTestFile f;
    SkuteTestLod lod;
    lod.hasVertexBuffer = false;
    // The same level twice: the second one decodes only if the first, without its vertex buffer,
    // was passed over by the right number of bytes.
    f.lods = {lod, lod};
    auto skin = Decode(SkuteTestWriter::write(f));
    ASSERT_TRUE(skin);
    ASSERT_EQ(skin->numLods(), 2u);
    // The archetype exists even when the level has no vertex buffer; it is merely empty, with zero
    // counts.
    EXPECT_EQ(skin->lod(1).archetype->vertexData_.numVertices, 0u);
    EXPECT_EQ(skin->lod(1).archetype->vertexData_.numIndexBuffers, 0u);
    EXPECT_EQ(skin->numMaterials(), 0u);
}

SkuteTestFile MorphFile()
{
    SkuteTestFile f;
    f.fileType = 0x4D525048;
    SkuteTestLod lod;
    lod.hasVertexBuffer = false;
    // 12 bits is the widest morph index the decoder takes, as RefusedFiles shows with 13, and 4095
    // below is the largest value that fits.
    lod.indexBitsMax = 12;
    lod.morphs = {Morph(u"brow_up", {4095, 0}), Morph(u"brow_down", {7})};
    f.lods.push_back(lod);
    // Group entries are positions in the level's morph list, so 0 and 1 mean brow_up and
    // brow_down. A group may also be empty.
    f.groups = {{u"brows", 2, {0, 1}}, {u"empty", 0, {}}};
    return f;
}

TEST(SkuteDecoder, MorphFile)
{
    auto* factory = reinterpret_cast<ImpSkuteAggregateSkinFactory*>(uintptr_t{0x1000});
    auto skin = Decode(SkuteTestWriter::write(MorphFile()), u"av/face.morph", factory);
    ASSERT_TRUE(skin);
    EXPECT_EQ(skin->fileType(), 0x4D525048u);
    // The factory passed in is dropped for morph files. Such a skin stands outside the cache, and
    // releasing it deletes it.
    EXPECT_EQ(skin->factory(), nullptr);
    const ImpSkuteLod& lod = skin->lod(0);
    ASSERT_EQ(lod.numMorphGroups_, 2u);
    EXPECT_EQ(lod.morphGroups[0].groupName, GetStringId(u"brows"));
    EXPECT_EQ(lod.morphGroups[0].type, 2u);
    EXPECT_EQ(lod.morphGroups[0].indexArray[1], 1u);
    EXPECT_EQ(lod.morphGroups[1].numMorphs, 0u);
    EXPECT_EQ(lod.morphs->morph(0).deltaData_.vertexIndices[0], 4095);
}

TEST(SkuteDecoder, MorphNameLength)
{
    SkuteTestFile f = MorphFile();
    // 31 characters is the longest name accepted, and it must come back whole. One more makes the
    // decoder refuse the file instead of shortening the name.
    f.lods[0].morphs[0].name = std::u16string(31, u'n');
    auto skin = Decode(SkuteTestWriter::write(f));
    ASSERT_TRUE(skin);
    EXPECT_EQ(std::u16string(skin->lod(0).morphs->morph(0).name), std::u16string(31, u'n'));
    f.lods[0].morphs[0].name = std::u16string(32, u'n');
    EXPECT_FALSE(Decode(SkuteTestWriter::write(f)));
}

TEST(SkuteDecoder, RefusedFiles)
{
    struct Case
    {
        const char* what;
        SkuteTestFile file;
    };
    std::vector<Case> cases;
    {
        SkuteTestFile f;
        SkuteTestLod lod;
        // Index 4096 is legal among 4097 vertices, but it needs 13 bits, one more than 4095 does.
        lod.vertexBuffer.numVertices = 4097;
        lod.vertexBuffer.indexBuffers = {{0, {0, 1, 4096}}};
        f.lods.push_back(lod);
        cases.push_back({"index array needing 4096", f});
    }
    {
        SkuteTestFile f;
        SkuteTestLod lod;
        lod.vertexBuffer.numVertices = 1;
        lod.vertexBuffer.weldList = true;
        lod.vertexBuffer.weldVertices = {0};
        lod.vertexBuffer.weldAggregates = {0};
        lod.vertexBuffer.weldReferences = {1};
        // Replaces the count of 1 set above, so the file has a weld list with one entry but no
        // vertex for it to name.
        lod.vertexBuffer.numVertices = 0;
        f.lods.push_back(lod);
        cases.push_back({"weld list without vertices", f});
    }
    {
        SkuteTestFile f = FullMesh();
        f.lods[0].vertexBuffer.storedIndexCountDelta = -1;
        cases.push_back({"stored count below the expected one", f});
        // The case above already holds its own copy, so changing f again leaves that one at -1.
        f.lods[0].vertexBuffer.storedIndexCountDelta = 1;
        cases.push_back({"stored count above the expected one", f});
    }
    {
        SkuteTestFile f = FullMesh();
        // The weight block stays in the mesh, but with no joints there is no index it could
        // validly hold.
        f.numJoints = 0;
        cases.push_back({"weights without joints", f});
    }
    {
        SkuteTestFile f = MorphFile();
        f.lods[0].hasVertexBuffer = true;
        f.lods[0].vertexBuffer.numVertices = 1;
        f.lods[0].vertexBuffer.weightBlocks.push_back({{1.0}, {0}});
        cases.push_back({"joint weights in a morph file", f});
    }
    {
        SkuteTestFile f = MorphFile();
        f.lods.clear();
        cases.push_back({"morph file without levels", f});
    }
    {
        SkuteTestFile f = FullMesh();
        f.lods[0].vertexBuffer.sizeDelta = 100000;
        cases.push_back({"vertex buffer past the data", f});
    }
    {
        SkuteTestFile f = FullMesh();
        // Three bytes too few, so the stated size ends inside the buffer's blocks although the
        // bytes themselves are present.
        f.lods[0].vertexBuffer.sizeDelta = -3;
        cases.push_back({"vertex buffer shorter than its blocks", f});
    }
    {
        SkuteTestFile f = FullMesh();
        // Written as a valid empty block; the loop at the end enlarges its size in the finished
        // bytes.
        f.lods[0].vertexBuffer.leadingBlocks = {{0x5858, {}}};
        cases.push_back({"skipped block past the data", f});
    }
    {
        SkuteTestFile f = FullMesh();
        // "smile" has three deltas, so a fourth index would have no delta to go with.
        f.lods[0].morphs[0].storedIndexCount = 4;
        cases.push_back({"morph with more indices than deltas", f});
    }
    {
        SkuteTestFile f = FullMesh();
        f.lods[0].indexBitsMax = 13;
        cases.push_back({"morph indices wider than 12 bits", f});
    }
    {
        SkuteTestFile f = FullMesh();
        // The file announces two levels, but the list holds one.
        f.numLodsInFile = 2;
        cases.push_back({"more levels than the file holds", f});
    }
    {
        SkuteTestFile f = FullMesh();
        f.materials = {std::u16string(32, u'm')};
        cases.push_back({"material name of 32 characters", f});
    }
    for (const Case& c : cases) {
        std::vector<u8> bytes = SkuteTestWriter::write(c.file);
        if (std::string(c.what) == "skipped block past the data") {
            // The skipped block claims more bytes than the file holds.
            const std::vector<u8> marker = {0x58, 0x58, 0x10, 0x00, 0x00};
            auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
            // Without this stop, a marker that is not found would lead to writes past the end of
            // the vector.
            ASSERT_NE(at, bytes.end());
            // The three bytes after the type go from 10 00 00 to 1F FF FF: the top half-byte stays
            // and the twenty bits below it are all set.
            at[2] = 0x1F;
            at[3] = 0xFF;
            at[4] = 0xFF;
        }
        EXPECT_FALSE(Decode(bytes)) << c.what;
    }
}

TEST(SkuteDecoder, EveryTruncationIsRefused)
{
    // Each length is decoded separately, so the work grows with the square of the file size; 16
    // vertices keep it small while the mesh still has its weights, weld list and morphs.
    for (const SkuteTestFile& f : {FullMesh(16), MorphFile()}) {
        const std::vector<u8> bytes = SkuteTestWriter::write(f);
        ASSERT_TRUE(Decode(bytes));
        // Starts at length 0, where the vector's data pointer may be null, and stops one byte
        // short of the whole file.
        for (size_t n = 0; n < bytes.size(); ++n) {
            // An exact copy of the prefix, so that the sanitizers see every read beyond it.
            std::vector<u8> prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            SkuteDecoder decoder;
            std::unique_ptr<SkuteStaticSkin1> skin(
                decoder.decodeSkuteBytes(prefix.data(), static_cast<u32>(n), StringIdNull));
            EXPECT_FALSE(skin) << n << " of " << bytes.size();
        }
    }
}

}  // namespace

namespace {

// Small files for the decoder's fuzz target; with ZAMTA_WRITE_FUZZ_SEEDS set to a folder they are
// written there.
TEST(SkuteDecoder, FuzzSeeds)
{
    SkuteTestFile mesh;
    mesh.materials = {u"m"};
    SkuteTestLod lod;
    lod.vertexBuffer.numVertices = 4;
    lod.vertexBuffer.positions = {{0, 0, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {0.5, 0.5, 0.5}};
    lod.vertexBuffer.weightBlocks.push_back({{1.0, 0.5, 0.5, 1.0}, {0, 1, 2, 3}});
    lod.vertexBuffer.indexBuffers = {{0, {0, 1, 2, 2, 1, 3}}};
    lod.vertexBuffer.weldList = true;
    lod.vertexBuffer.weldVertices = {1, 2};
    lod.vertexBuffer.weldAggregates = {0, 0};
    lod.vertexBuffer.weldReferences = {2, 2};
    lod.indexBitsMax = 4;
    lod.morphs = {Morph(u"m", {3})};
    mesh.numJoints = 4;
    mesh.lods.push_back(lod);
    SkuteTestFile morphs;
    morphs.fileType = 0x4D525048;
    SkuteTestLod morphLod;
    morphLod.hasVertexBuffer = false;
    morphLod.indexBitsMax = 4;
    morphLod.morphs = {Morph(u"a", {1}), Morph(u"b", {})};
    morphs.lods.push_back(morphLod);
    morphs.groups = {{u"g", 1, {0, 1}}};
    // A copy of the mesh with the newest refused version, so the seeds also cover the early way
    // out.
    SkuteTestFile old = mesh;
    old.version = 3;
    const std::pair<const char*, const SkuteTestFile*> seeds[] = {{"mesh", &mesh}, {"morph", &morphs}, {"old", &old}};
    // Null when the variable is not set. The seeds are then still built, measured and decoded, but
    // nothing is written.
    const char* folder = std::getenv("ZAMTA_WRITE_FUZZ_SEEDS");
    for (const auto& seed : seeds) {
        const std::vector<u8> bytes = SkuteTestWriter::write(*seed.second);
        EXPECT_LE(bytes.size(), 256u) << seed.first;
        // The address tells which seed this is: "old" must be refused, and the other two must
        // decode.
        EXPECT_EQ(static_cast<bool>(Decode(bytes)), seed.second != &old) << seed.first;
        if (folder) {
            // The folder has to exist already, since fopen does not create it. Binary mode keeps
            // line-end bytes unchanged on platforms that would translate them.
            FILE* out = std::fopen((std::string(folder) + "/" + seed.first).c_str(), "wb");
            ASSERT_TRUE(out);
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
}

}  // namespace
