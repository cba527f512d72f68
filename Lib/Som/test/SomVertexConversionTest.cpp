// Render vertex conversion: file vertex sizes, scale, height shading, colours, the direct path, the
// code mappings, and every decoded layout into every model render format against buffers packed
// by an independent writer (data/som_vertex_packer.py).
#include "Som/SomVertexConversion.h"

#include "Math/Triple.h"
#include "Som/SomDasp.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The code is a set of channel bits: 1 position, 2 weight, 8 normal, 16 colour, 32 and 64 the two
// texture pairs. Uncompressed, 121 = 1 + 8 + 16 + 32 + 64 takes 12 + 12 + 4 + 8 + 8 = 44 bytes,
// and 123 adds two bytes of weight. A size of 0 means that the code has no such file layout.
TEST(SomVertexConversion, FileVertexSizes)
{
    struct Case
    {
        u32 code;
        bool compressed;
        int size;
    };
    const Case cases[] = {{121, false, 44}, {121, true, 21}, {1, true, 0}, {4, false, 0}, {1, false, 12},
                          {123, false, 46}, {43, true, 13},  {105, true, 17}, {9, true, 8}, {3, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.size, SomFileVertexSize(c.code, c.compressed)) << c.code << " " << c.compressed;
}

// Packs one position with the normal (0, 0, 1) into the eight bytes of compressed code 9. The
// check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<u8> compressedPn(double x, double y, double z)
{
    SomVertexPnC14 v{{x, y, z}, {0, 0, 1}};
    std::vector<u8> b(8);
    EXPECT_EQ(8u, SomVertexPnC14Marshal(v, b.data(), 8));
    return b;
}

// The last argument is an exponent: 32 leaves the positions at their packed scale and 31 halves
// them.
TEST(SomVertexConversion, ScaleExponentMultipliesCompressedPositions)
{
    const std::vector<u8> src = compressedPn(0.5, -0.25, 1.0);
    float out[6];
    unsigned read = 0, written = 0;
    SomVerticesToVbuf(9, 9, nullptr, 1, src.data(), 8, out, &read, &written, 0, 0, nullptr, nullptr, 32);
    EXPECT_EQ(8u, read);
    EXPECT_EQ(24u, written);
    // Packing is lossy, so 0.5 reads back as about 0.49997; the expected values are the decoded
    // ones, not the inputs.
    EXPECT_EQ(static_cast<float>(0.4999735701641943), out[0]);
    EXPECT_EQ(static_cast<float>(-0.2499558688884821), out[1]);
    SomVerticesToVbuf(9, 9, nullptr, 1, src.data(), 8, out, &read, &written, 0, 0, nullptr, nullptr, 31);
    EXPECT_EQ(static_cast<float>(0.4999735701641943) * 0.5f, out[0]);
    EXPECT_EQ(static_cast<float>(1.0000098272599645) * 0.5f, out[2]);
    EXPECT_EQ(1.0f, out[5]);  // the normal is not scaled
}

// Builds an uncompressed source of code 1, twelve bytes a vertex, in which only y varies.
std::vector<u8> fullP(const std::vector<double>& ys)
{
    std::vector<u8> b;
    for (double y : ys) {
        SomVertexP v{{0, y, 0}};
        u8 bytes[12];
        SomVertexPMarshal(v, bytes, 12);
        b.insert(b.end(), bytes, bytes + 12);
    }
    return b;
}

// The file has code 1 and the target code 3, so the weight has to be made from the height as 1 -
// (y - low) / (high - low). With bounds 0 and 10, y = 5 gives 1 - 5 / 10 = 0.5.
TEST(SomVertexConversion, HeightShadingAndTheHeightRangeOfTheBuffer)
{
    const std::vector<u8> src = fullP({0.0, 5.0, 10.0});
    struct Pw
    {
        float x, y, z, weight;
    } out[3];
    unsigned read = 0, written = 0;
    // 99 is none of the heights, so a bound left unwritten would fail the checks below.
    float lowest = 99, highest = 99;
    SomVerticesToVbuf(1, 3, nullptr, 3, src.data(), 36, out, &read, &written, 0.0, 10.0, &lowest, &highest, 0);
    EXPECT_EQ(36u, read);
    EXPECT_EQ(48u, written);
    // y reads back a little below 0, 5 and 10 (full coordinates step by 1/1073.7).
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(1.0 - 0.5 * i, out[i].weight, 1e-4) << i;
    EXPECT_FLOAT_EQ(out[0].y, lowest);
    EXPECT_FLOAT_EQ(out[2].y, highest);

    // Equal bounds, and bounds the wrong way round, give a range of 1.
    for (double high : {2.0, 1.0}) {
        // The weight is not clamped: y = 5 over a low bound of 2 and a range of 1 gives 1 - 3 =
        // -2.
        SomVerticesToVbuf(1, 3, nullptr, 3, src.data(), 36, out, &read, &written, 2.0, high, nullptr, nullptr, 0);
        EXPECT_FLOAT_EQ(static_cast<float>(1.0 - (out[1].y - 2.0)), out[1].weight);
    }
}

// The lowest point gets factor 1 and the highest 0; between 2 and 4, a height of 3 gives 1 - 1 / 2
// = 0.5.
TEST(SomVertexConversion, HeightFactorsOfCollisionVertices)
{
    const Triple p[3] = {Triple(0, 2, 0), Triple(0, 4, 0), Triple(0, 3, 0)};
    double low = 0, high = 0;
    SomHeightRange(p, 3, &low, &high);
    EXPECT_EQ(2.0, low);
    EXPECT_EQ(4.0, high);
    float factors[3];
    SomHeightFactors(p, factors, 3);
    EXPECT_EQ(1.0f, factors[0]);
    EXPECT_EQ(0.0f, factors[1]);
    EXPECT_EQ(0.5f, factors[2]);
    // The caller's bounds replace the points' own: height 2 within 0 to 8 gives 1 - 2 / 8 = 0.75.
    SomHeightFactorsInRange(p, factors, 3, 0.0, 8.0);
    EXPECT_EQ(0.75f, factors[0]);
    // All at one height: a range of 1, not a division by 0.
    const Triple flat[2] = {Triple(1, 7, 1), Triple(2, 7, 2)};
    SomHeightFactors(flat, factors, 2);
    EXPECT_EQ(1.0f, factors[0]);
    EXPECT_EQ(1.0f, factors[1]);
}

TEST(SomVertexConversion, ColourOrderAndTheColoursHandedOut)
{
    EXPECT_EQ(0x11443322u, SomColorToRen(0x11223344u));
    SomVertexPc v{{1, 2, 3}, {0x11223344u}};
    u8 src[16];
    SomVertexPcMarshal(v, src, 16);
    u32 colours[1] = {0};
    struct Pc
    {
        float x, y, z;
        u32 color;
    } out;
    unsigned read = 0, written = 0;
    SomVerticesToVbuf(17, 17, colours, 1, src, 16, &out, &read, &written, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(0x11443322u, out.color);
    // The colour handed out keeps the file's byte order but loses its top byte, unlike the one
    // written to the vertex.
    EXPECT_EQ(0x00223344u, colours[0]);
}

// The direct path applies when file and render codes are equal and no height bounds are asked for.
TEST(SomVertexConversion, DirectPathAndSizesOnly)
{
    const std::vector<u8> src = fullP({1.0, 2.0, 3.0, 4.0});
    std::vector<u8> out(12 * 4 + 4, 0xEE);
    unsigned read = 0, written = 0;
    SomVerticesToVbuf(1, 1, nullptr, 4, src.data(), 48, out.data(), &read, &written, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(48u, read);
    EXPECT_EQ(48u, written);
    EXPECT_EQ(0xEE, out[48]);  // nothing past 12 x n bytes
    float y3;
    // The fourth vertex starts at byte 36 and its y lies four bytes further on.
    std::memcpy(&y3, &out[36 + 4], 4);
    EXPECT_NEAR(4.0f, y3, 0.001f);

    // Without a target: the sizes, and the source is not read.
    SomVerticesToVbuf(121, 123, nullptr, 10, nullptr, 0, nullptr, &read, &written, 0, 0, nullptr, nullptr, 0);
    EXPECT_EQ(440u, read);
    // The render vertex takes 48 bytes, not 44, because its weight fills a whole float even when
    // the file has none.
    EXPECT_EQ(480u, written);
    // A non-zero exponent marks the source as compressed, so code 121 now counts 21 bytes a
    // vertex.
    SomVerticesToVbuf(121, 121, nullptr, 10, nullptr, 0, nullptr, &read, &written, 0, 0, nullptr, nullptr, 40);
    EXPECT_EQ(210u, read);
}

// Large buffers of every coordinate-only layout and of one with weight and colour, at an aligned
// and an unaligned target: each word w is the float of w x 0.0009313225748323197 - 2,000,000, the
// weight's 16 bits times 1/65,535's step, the colour with red and blue exchanged.
TEST(SomVertexConversion, LargeBuffersAlignedAndUnaligned)
{
    // The step spreads 32 bits over four million units: word 0 gives -2,000,000 and 0xFFFFFFFF
    // gives 2,000,000.
    const double step = 0.0009313225748323197;
    const double weightStep = 0.000015259021896696422;
    struct Case
    {
        u32 code;
        int words;  // per vertex, all coordinates
    };
    const Case cases[] = {{1, 3}, {9, 6}, {33, 5}, {41, 8}, {97, 7}, {105, 10}};
    const int count = 40000;  // more than a megabyte of words for the larger layouts
    // The fixed seed and the wrapping u32 arithmetic give the same words on every run, so a
    // failure can be repeated.
    u32 seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const Case& c : cases) {
        const size_t words = static_cast<size_t>(c.words) * count;
        std::vector<u8> src(4 * words);
        std::vector<u32> raw(words);
        for (size_t i = 0; i < words; ++i) {
            raw[i] = next();
            // File words are stored with the most significant byte first.
            for (int b = 0; b < 4; ++b)
                src[4 * i + static_cast<size_t>(b)] = static_cast<u8>(raw[i] >> (24 - 8 * b));
        }
        // With storage that starts on a 16-byte boundary, an offset of 4 still suits floats but
        // leaves that boundary.
        for (size_t offset : {size_t{0}, size_t{4}}) {
            SCOPED_TRACE(testing::Message() << "code " << c.code << " offset " << offset);
            // The 16 spare bytes take up the offset and leave at least twelve guard bytes behind
            // the last word.
            std::vector<u8> out(4 * words + 16, 0xEE);
            unsigned read = 0, written = 0;
            SomVerticesToVbuf(c.code, c.code, nullptr, count, src.data(), static_cast<unsigned>(src.size()),
                              out.data() + offset, &read, &written, 0, 0, nullptr, nullptr, 0);
            ASSERT_EQ(src.size(), read);
            ASSERT_EQ(src.size(), written);
            // Mismatches are counted and checked once, since the largest layout has 400,000 words
            // and could flood the output.
            size_t wrong = 0;
            for (size_t i = 0; i < words; ++i) {
                float v;
                std::memcpy(&v, &out[offset + 4 * i], 4);
                // The sum is done in double and rounded to float once. The comparison is exact, so
                // a converter that rounds at another point can fail here.
                if (v != static_cast<float>(static_cast<double>(raw[i]) * step - 2000000.0))
                    ++wrong;
            }
            EXPECT_EQ(0u, wrong);
            EXPECT_EQ(0xEE, out[offset + 4 * words]);
        }
    }

    // Pwnc: position, 16-bit weight, normal, colour (30 bytes) into 8 words.
    const int n = 1000;
    std::vector<u8> src(30u * n);
    // The weight gets a whole word here, so that index w matches the target's word although the
    // source vertex has only 30 bytes.
    std::vector<u32> raw(8u * n);
    for (int i = 0; i < n; ++i) {
        u8* r = &src[30u * static_cast<unsigned>(i)];
        for (int w = 0; w < 8; ++w) {
            u32 value = next();
            // Only 16 bits of the weight reach the source, so the remembered value has to be cut
            // in the same way.
            if (w == 3)
                value &= 0xFFFFu;
            raw[8u * static_cast<unsigned>(i) + static_cast<unsigned>(w)] = value;
            const int bytes = w == 3 ? 2 : 4;
            for (int b = 0; b < bytes; ++b)
                *r++ = static_cast<u8>(value >> (8 * (bytes - 1 - b)));
        }
    }
    std::vector<u8> out(32u * n);
    unsigned read = 0, written = 0;
    SomVerticesToVbuf(27, 27, nullptr, n, src.data(), static_cast<unsigned>(src.size()), out.data(), &read, &written,
                      0, 0, nullptr, nullptr, 0);
    ASSERT_EQ(src.size(), read);
    for (int i = 0; i < n; ++i) {
        for (int w = 0; w < 8; ++w) {
            const u32 value = raw[8u * static_cast<unsigned>(i) + static_cast<unsigned>(w)];
            u32 got;
            std::memcpy(&got, &out[32u * static_cast<unsigned>(i) + 4u * static_cast<unsigned>(w)], 4);
            float expected;
            // Floats and colours are both compared as bit patterns, so one check serves all eight
            // words.
            u32 bits;
            if (w == 3) {
                expected = static_cast<float>(static_cast<double>(value) * weightStep);
                std::memcpy(&bits, &expected, 4);
            } else if (w == 7) {
                // For 0x11223344 the three terms are 0x11003300, 0x22 and 0x440000, together
                // 0x11443322.
                bits = (value & 0xFF00FF00u) | ((value >> 16) & 0xFFu) | ((value & 0xFFu) << 16);
            } else {
                expected = static_cast<float>(static_cast<double>(value) * step - 2000000.0);
                std::memcpy(&bits, &expected, 4);
            }
            ASSERT_EQ(bits, got) << "vertex " << i << " word " << w;
        }
    }
}

// Three vertices need 36 bytes but the source has 17, one whole vertex and five bytes of the next.
// The reported read size is still the full 36, and the first vertex still converts.
TEST(SomVertexConversion, ShortSourcesAreNotReadPast)
{
    const std::vector<u8> src = fullP({1.0, 2.0});
    std::vector<u8> shortSource(src.begin(), src.begin() + 17);
    float out[3 * 3];
    unsigned read = 0, written = 0;
    TestLogCapture log(u"daspc");
    // Asking for the lowest height keeps the converter off the direct path although the codes are
    // equal, so both paths meet the short source.
    for (bool direct : {true, false}) {
        float lowest = 0;
        SomVerticesToVbuf(1, 1, nullptr, 3, shortSource.data(), 17, out, &read, &written, 0, 0,
                          direct ? nullptr : &lowest, nullptr, 0);
        EXPECT_EQ(36u, read);
        EXPECT_NEAR(1.0f, out[1], 0.001f);
    }
    EXPECT_FALSE(log.lines.empty());
}

// Types 5 to 7 come out one lower, while 0, 4, 8 and the all-ones value give 0. Draw mode 1
// returns the second argument, here 7 and then 99.
TEST(SomVertexConversion, IndexBufferTypesAndDrawModes)
{
    const u32 types[9] = {0, 1, 2, 3, 0, 4, 5, 6, 0};
    for (u32 t = 0; t < 9; ++t)
        EXPECT_EQ(types[t], SomIbufTypeToRen(t)) << t;
    EXPECT_EQ(0u, SomIbufTypeToRen(0xFFFFFFFFu));
    EXPECT_EQ(7u, SomDrawModeToRen(1, 7));
    const u32 modes[7] = {0, 99, 1, 2, 4, 3, 0};
    for (u32 m = 0; m < 7; ++m)
        EXPECT_EQ(modes[m], SomDrawModeToRen(m, 99)) << m;
}

// One buffer of the packer's file.
struct Layout
{
    u32 code = 0;
    bool compressed = false;
    // Handed to the converter as its last argument.
    u32 exponent = 0;
    std::vector<u8> bytes;
    // Per vertex: x y z weight nx ny nz colour u0 v0 u1 v1 (absent: nullopt).
    std::vector<std::vector<std::optional<u32>>> vertices;
};

// A "layout" line opens a buffer, and the "vertex" lines after it belong to that buffer until the
// next one. A file that cannot be opened gives an empty list, which the test's check for 30
// layouts catches.
std::vector<Layout> readLayouts()
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/vertex_buffers.txt");
    std::vector<Layout> layouts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "layout") {
            Layout l;
            int compressed = 0, count = 0;
            std::string hex;
            s >> l.code >> compressed >> l.exponent >> count >> hex;
            l.compressed = compressed != 0;
            // Two hex digits make a byte; the bound on i + 1 leaves out a lone last digit.
            for (size_t i = 0; i + 1 < hex.size(); i += 2)
                l.bytes.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            layouts.push_back(l);
        } else if (kind == "vertex" && !layouts.empty()) {
            // The fields are hex bit patterns, so the expected floats are compared without any
            // decimal rounding.
            std::vector<std::optional<u32>> v;
            std::string field;
            while (s >> field)
                v.push_back(field == "-" ? std::nullopt : std::optional<u32>(std::stoul(field, nullptr, 16)));
            layouts.back().vertices.push_back(v);
        }
    }
    return layouts;
}

float asFloat(u32 bits)
{
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Each mix of weight, normal and colour with no, one or two texture pairs: 2 x 2 x 2 x 3 = 24.
// Position is in all of them, and 64 comes only together with 32.
const u32 ModelFormats[] = {1,  3,  9,  11, 17, 19, 25,  27,  33,  35,  41,  43,
                            49, 51, 57, 59, 97, 99, 105, 107, 113, 115, 121, 123};

// Makes 30 x 24 = 720 conversions. A channel that the target has and the file lacks is not
// compared, except for the weight, which the converter computes.
TEST(SomVertexConversion, EveryDecodedLayoutIntoEveryModelFormat)
{
    const std::vector<Layout> layouts = readLayouts();
    ASSERT_EQ(30u, layouts.size());
    for (const Layout& l : layouts) {
        const int count = static_cast<int>(l.vertices.size());
        // A wrong vertex size would shift every later vertex, so the test stops before it converts
        // anything.
        ASSERT_EQ(static_cast<size_t>(SomFileVertexSize(l.code, l.compressed) * count), l.bytes.size()) << l.code;
        for (u32 ren : ModelFormats) {
            SCOPED_TRACE(testing::Message() << "file " << l.code << (l.compressed ? "c" : "") << " render " << ren);
            const int size = RenVertexSize(ren);
            std::vector<u8> out(static_cast<size_t>(size * count), 0);
            unsigned read = 0, written = 0;
            SomVerticesToVbuf(l.code, ren, nullptr, count, l.bytes.data(), static_cast<unsigned>(l.bytes.size()),
                              out.data(), &read, &written, 0.0, 0.0, nullptr, nullptr, l.exponent);
            EXPECT_EQ(l.bytes.size(), read);
            EXPECT_EQ(static_cast<unsigned>(size * count), written);
            const bool shading = (ren & 2) && !(l.code & 2);
            for (int i = 0; i < count; ++i) {
                const auto& e = l.vertices[static_cast<size_t>(i)];
                const u8* v = &out[static_cast<size_t>(size * i)];
                // The channel is given as its code bit, and the component counts four-byte words
                // within that channel.
                auto word = [&](int channel, int component) {
                    u32 w;
                    std::memcpy(&w, v + RenVertexComponentOffset(channel, ren) + 4 * component, 4);
                    return w;
                };
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(*e[static_cast<size_t>(c)], word(1, c));
                if (ren & 2) {
                    if (shading) {
                        // Bounds of 0 and 0 give a range of 1, so the weight is 1 - y: a height of
                        // 0.25 gives 0.75.
                        EXPECT_EQ(static_cast<float>(1.0 - static_cast<double>(asFloat(*e[1])) / 1.0),
                                  asFloat(word(2, 0)));
                    } else if (e[3]) {
                        EXPECT_EQ(*e[3], word(2, 0));
                    }
                }
                if ((ren & 8) && e[4]) {
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(*e[static_cast<size_t>(4 + c)], word(8, c));
                }
                if ((ren & 16) && e[7]) {
                    // The expected colour is in file order, so it is reordered before the
                    // comparison.
                    EXPECT_EQ(SomColorToRen(*e[7]), word(16, 0));
                }
                if ((ren & 32) && e[8]) {
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ(*e[static_cast<size_t>(8 + c)], word(32, c));
                }
                if ((ren & 64) && e[10]) {
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ(*e[static_cast<size_t>(10 + c)], word(64, c));
                }
            }
        }
    }
}

}  // namespace
