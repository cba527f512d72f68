// Writing and reading a glob file of 150 blocks (each with both transforms, substitutions,
// groups, an id and attributes) beside protobuf's wire format carrying the same block fields
// (coded streams, one length-delimited message per block).
#include "Glob/Glob.h"
#include "Glob/GlobWriter.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <cstring>
#include <vector>

namespace {

// Both formats carry this many blocks, and BlockDesc spreads them over 15 columns, so 150 of them
// fill ten whole rows.
constexpr int kBlocks = 150;

// Everything here follows from i, so the glob and the protobuf benchmarks get identical blocks.
// For i = 37, elements (3, 0) and (3, 2) become 14 and 4 (37 % 15 = 7, 37 / 15 = 2), the group is
// 2 and the first attribute 111.
GlobBlockDesc BlockDesc(int i)
{
    GlobBlockDesc d = GlobDefaultBlockDesc();
    d.flags = GlobBlockFlagPlaceholder | GlobBlockFlagTwoTransforms;
    d.blockFamilyIndex = 0xFFFFFFFFu;
    d.transform1.setIdentity();
    d.transform1.setElement(3, 0, float(i % 15) * 2.0f);
    d.transform1.setElement(3, 2, float(i / 15) * 2.0f);
    // Copied after the offsets are set, so the second transform differs from the first in element
    // (3, 1) alone.
    d.transform2 = d.transform1;
    d.transform2.setElement(3, 1, 1.0f);
    d.groups[0] = u8(i % 7);
    d.groupAttributes[0] = u32(i);
    d.id = s16(i);
    d.attributes[0] = u16(i * 3);
    return d;
}

// Owns its glob from construction to destruction. Keep it a local and don't copy it, since a copy
// would delete the same pointer.
struct Layout
{
    Layout() : glob(NewGlob()) {}
    ~Layout() { delete glob; }
    void fill()
    {
        // The blocks go in through one operation inside one layout edit: begin the edit, begin the
        // operation, add, commit, then end the edit.
        PixGlobLayout* layout = glob->beginLayoutEdit(nullptr, 0, false);
        PixGlobLayoutOperation* op = layout->beginOperation();
        for (int i = 0; i < kBlocks; ++i)
            op->addBlock(BlockDesc(i), 0, nullptr, nullptr);
        op->commit();
        layout->endLayoutEdit(false);
    }
    Glob* glob;
};

void BM_GlobFileWrite(benchmark::State& state)
{
    Layout source;
    source.fill();
    // Allocated once before the loop, so the timing covers writeGlob and not the memory for its
    // output.
    std::vector<u8> buffer(GlobWriterBufferSize);
    u32 size = 0;
    for (auto _ : state) {
        source.glob->writeGlob(buffer.data(), u32(buffer.size()), &size, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = size;
}
BENCHMARK(BM_GlobFileWrite);

void BM_GlobFileRead(benchmark::State& state)
{
    Layout source;
    source.fill();
    std::vector<u8> file(GlobWriterBufferSize);
    u32 size = 0;
    source.glob->writeGlob(file.data(), u32(file.size()), &size, nullptr);
    Layout target;
    PixGlobReader* reader = GetGlobReader();
    for (auto _ : state) {
        // Opening the edit and committing the operation are part of the measured read. Checking,
        // clearing and ending the edit happen with the clock stopped.
        PixGlobLayout* layout = target.glob->beginLayoutEdit(nullptr, 0, false);
        PixGlobLayoutOperation* op = layout->beginOperation();
        const u32 result = reader->readGlob(layout, op, file.data(), size, false, nullptr);
        op->commit();
        state.PauseTiming();
        if (result != 0 || target.glob->numBlocks() != kBlocks)
            state.SkipWithError("read failed");
        // Runs whether or not the check passed, so the edit is closed and the next iteration
        // starts from a cleared glob.
        target.glob->clear();
        layout->endLayoutEdit(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GlobFileRead);

// The same fields in protobuf's wire format.
void EncodeBlock(google::protobuf::io::CodedOutputStream* out, const GlobBlockDesc& d)
{
    // A tag is the field number times 8 plus the wire type: 8 is field 1 as a varint, and 26 is
    // field 3 with a length in front. These tags are below 128, so one byte holds each.
    out->WriteTag(8);
    out->WriteVarint32(d.flags);
    out->WriteTag(16);
    // A varint carries seven bits a byte, so the 0xFFFFFFFF from BlockDesc takes five bytes.
    out->WriteVarint32(d.blockFamilyIndex);
    // Both matrices share one tag; their order alone tells DecodeBlock which transform is which.
    for (const Mat4Float* m : {&d.transform1, &d.transform2}) {
        out->WriteTag(26);
        // Four rows of three floats make 48 bytes, the one length DecodeBlock accepts. The fourth
        // column is not written.
        out->WriteVarint32(12 * 4);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                const float v = m->element(r, c);
                u32 bits;
                std::memcpy(&bits, &v, 4);
                out->WriteLittleEndian32(bits);
            }
    }
    out->WriteTag(34);
    out->WriteVarint32(GlobSubstitutionCount);
    out->WriteRaw(d.materialSubstitutions, GlobSubstitutionCount);
    out->WriteTag(42);
    out->WriteVarint32(GlobGroupCount);
    out->WriteRaw(d.groups, GlobGroupCount);
    // Repeated values are not packed: each has its own tag, zeros included, and the decoder places
    // them by counting.
    for (u32 a : d.groupAttributes) {
        out->WriteTag(48);
        out->WriteVarint32(a);
    }
    out->WriteTag(56);
    // Going through u16 stops sign extension: an id of -1 is written as 65535 in three bytes
    // instead of five. DecodeBlock casts back the same way.
    out->WriteVarint32(u16(d.id));
    for (u16 a : d.attributes) {
        out->WriteTag(64);
        out->WriteVarint32(a);
    }
}

size_t EncodeAll(const std::vector<GlobBlockDesc>& blocks, std::vector<u8>* buffer)
{
    google::protobuf::io::ArrayOutputStream array(buffer->data(), int(buffer->size()));
    google::protobuf::io::CodedOutputStream out(&array);
    // A block needs at most 228 bytes with the longest varints, 16 substitutions, 4 groups and 16
    // attributes, so 512 leaves room.
    std::vector<u8> one(512);
    for (const GlobBlockDesc& d : blocks) {
        google::protobuf::io::ArrayOutputStream oneArray(one.data(), int(one.size()));
        size_t n;
        {
            // The length must precede the message, so the block is encoded into scratch first.
            // ByteCount is taken while this stream exists, and the scope ends it before the bytes
            // are copied.
            google::protobuf::io::CodedOutputStream oneOut(&oneArray);
            EncodeBlock(&oneOut, d);
            n = size_t(oneOut.ByteCount());
        }
        out.WriteTag(10);
        out.WriteVarint32(u32(n));
        out.WriteRaw(one.data(), int(n));
    }
    return size_t(out.ByteCount());
}

// Overwrites fields in place without resetting them, so a false return can leave d partly filled.
// An unknown tag, a wrong length or too many repeated values gives false.
bool DecodeBlock(google::protobuf::io::CodedInputStream* in, GlobBlockDesc* d)
{
    int attributes = 0, groupAttributes = 0, matrix = 0;
    // ReadTag returns 0 at the limit the caller pushed, which ends the message.
    while (u32 tag = in->ReadTag()) {
        u32 v = 0;
        switch (tag) {
        case 8: if (!in->ReadVarint32(&d->flags)) return false; break;
        case 16: if (!in->ReadVarint32(&d->blockFamilyIndex)) return false; break;
        case 26: {
            if (!in->ReadVarint32(&v) || v != 48)
                return false;
            Mat4Float* m = matrix++ == 0 ? &d->transform1 : &d->transform2;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 3; ++c) {
                    u32 bits;
                    if (!in->ReadLittleEndian32(&bits))
                        return false;
                    float f;
                    std::memcpy(&f, &bits, 4);
                    m->setElement(r, c, f);
                }
            break;
        }
        // The length is compared before ReadRaw, so the fixed arrays cannot be overrun.
        case 34: if (!in->ReadVarint32(&v) || v != 16 || !in->ReadRaw(d->materialSubstitutions, 16)) return false; break;
        case 42: if (!in->ReadVarint32(&v) || v != 4 || !in->ReadRaw(d->groups, 4)) return false; break;
        case 48: if (!in->ReadVarint32(&v) || groupAttributes >= 4) return false; d->groupAttributes[groupAttributes++] = v; break;
        case 56: if (!in->ReadVarint32(&v)) return false; d->id = s16(u16(v)); break;
        case 64: if (!in->ReadVarint32(&v) || attributes >= 16) return false; d->attributes[attributes++] = u16(v); break;
        default: return false;
        }
    }
    return true;
}

void BM_ProtobufWrite(benchmark::State& state)
{
    std::vector<GlobBlockDesc> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(BlockDesc(i));
    std::vector<u8> buffer(GlobWriterBufferSize);
    size_t size = 0;
    for (auto _ : state) {
        size = EncodeAll(blocks, &buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_ProtobufWrite);

void BM_ProtobufRead(benchmark::State& state)
{
    std::vector<GlobBlockDesc> blocks;
    for (int i = 0; i < kBlocks; ++i)
        blocks.push_back(BlockDesc(i));
    std::vector<u8> buffer(GlobWriterBufferSize);
    const size_t size = EncodeAll(blocks, &buffer);
    std::vector<GlobBlockDesc> back(kBlocks, GlobDefaultBlockDesc());
    for (auto _ : state) {
        google::protobuf::io::CodedInputStream in(buffer.data(), int(size));
        int n = 0;
        while (in.ReadTag() == 10) {
            u32 length = 0;
            if (!in.ReadVarint32(&length) || n >= kBlocks)
                break;
            // Without this limit DecodeBlock would read on into the next block's tag 10 and reject
            // it. PopLimit then lets the outer loop see the following message.
            const auto limit = in.PushLimit(int(length));
            DecodeBlock(&in, &back[size_t(n++)]);
            in.PopLimit(limit);
        }
        if (n != kBlocks)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(back.data());
    }
}
BENCHMARK(BM_ProtobufRead);

} // namespace

BENCHMARK_MAIN();
