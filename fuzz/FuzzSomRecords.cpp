// Model file records over arbitrary bytes: the section records and the skeleton records stay inside
// the data and whatever they read writes back to a record that reads the same; a vertex buffer of
// each decoded layout converts into render vertices without reading past the data. The first byte
// picks what the rest is read as.
#include "Som/SomDasp.h"
#include "Som/SomVertexConversion.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<u8> gOut(70000);

template <class R>
void one(const u8* data, unsigned size, Result (*demarshal)(const void*, unsigned, R*, unsigned*),
         unsigned (*marshal)(const R&, void*, unsigned))
{
    auto r = std::make_unique<R>();
    unsigned used = 0;
    if (demarshal(data, size, r.get(), &used) != Ok)
        return;
    if (used > size)
        std::abort();
    const unsigned n = marshal(*r, gOut.data(), static_cast<unsigned>(gOut.size()));
    if (n == 0)
        return;  // a name its field cannot carry
    auto again = std::make_unique<R>();
    if (demarshal(gOut.data(), n, again.get(), &used) != Ok || used != n)
        std::abort();
}

#define SOM_FUZZ_RECORDS(X)                                                                                          \
    X(SomFileHeader1) X(SomFilePreComponents2) X(SomFilePreComponents10) X(SomFileComponentHeader1)                  \
    X(SomFileComponentHeader9) X(SomFileVbufIbufHeader2) X(SomFileVbufIbufHeader10) X(SomFileSettings1)              \
    X(SomFileLodDistance) X(SomFileGenericIndex) X(SomFileCollisionsHeader) X(SomFileCollisionMeshHeader)            \
    X(SomFileCollisionVertex) X(SomFileCollisionPolygonHeader) X(SomFileCollisionIndex) X(SomVertexIndex)            \
    X(SomVertexIndexArray4) X(SomVertexIndexArray8) X(SomVertexIndexArray9) X(SomVertexIndexArray15)                 \
    X(SomSkeletonJointParentIndex) X(SomSkeletonJointMaxWorldOri) X(SomSkeletonJointName)

using Reader = void (*)(const u8*, unsigned);

#define SOM_FUZZ_READER(R) [](const u8* d, unsigned n) { one<R>(d, n, R##Demarshal, R##Marshal); },
const Reader Readers[] = {SOM_FUZZ_RECORDS(SOM_FUZZ_READER)};
#undef SOM_FUZZ_READER

const u32 Codes[] = {1,  3,  9,  11, 17, 19, 25, 27,  33,  35,  41,  43,  49,  51,  57,
                     59, 97, 99, 105, 107, 113, 115, 121, 123, 9, 41, 43, 57, 105, 121};

void vertices(const u8* data, unsigned size, unsigned pick)
{
    const unsigned layout = pick % 30;
    const u32 code = Codes[layout];
    const u32 exponent = layout >= 24 ? 20 + pick % 30 : 0;
    const u32 ren = Codes[(pick / 30) % 24];
    const int count = static_cast<int>(size / 8 + 1);
    std::vector<u8> target(static_cast<size_t>(RenVertexSize(ren) * count));
    u32 colours[64];
    float low = 0, high = 0;
    unsigned read = 0, written = 0;
    const bool extras = (pick & 1) != 0 && count <= 64;
    SomVerticesToVbuf(code, ren, extras ? colours : nullptr, count, data, size, target.data(), &read, &written, 0.0,
                      2.0, extras ? &low : nullptr, extras ? &high : nullptr, exponent);
    if (written != target.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size < 2 || size > 4096)
        return 0;
    const unsigned kinds = sizeof Readers / sizeof Readers[0];
    // An exact copy, so that a read past the data is caught.
    const unsigned n = static_cast<unsigned>(size - 2);
    std::unique_ptr<u8[]> rest(new u8[n ? n : 1]);
    std::memcpy(rest.get(), data + 2, n);
    const unsigned pick = data[0] | (data[1] << 8);
    if (pick % 2 == 0)
        Readers[(pick / 2) % kinds](rest.get(), n);
    else
        vertices(rest.get(), n, pick / 2);
    return 0;
}
