// The Direct3D 8 vertex shaders: the shader files' blocks and their table entries, the choice of a
// shader per draw, the device shader cache, the constant block and its uploads, and the required
// files.
#include "RenDx8/Dx8VertexShaders.h"

#include "Ren/RenVertexFormat.h"
#include "ZamtaCore/HashFunctions.h"

#include "RecordingDx8Device.h"
#include "RecordingDx8ShaderAssembler.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// The expected log messages below spell this name out, so changing it here means changing them as
// well.
constexpr char kFile[] = "shaders.cga";

// GoogleTest builds a fresh fixture for each test, so the shader table, the cache, the changed
// mask and the recorded calls start anew every time. Within one test they accumulate: a second
// parse adds to the same table and to the same assembler.texts.
class VertexShadersTest : public ::testing::Test
{
protected:
    void parse(int fileIndex, const std::string& text)
    {
        shaders.parseFile(&assembler, fileIndex, kFile, text.data(), text.size());
    }
    // The device's (fake) device for selection tests.
    PiRenDx8Device* device()
    {
        // The device is made on the first call and reused afterwards. Its creation may be recorded
        // too, so a test that compares the whole call list has to call device() before it clears
        // dx.calls.
        if (!dx.device) {
            Dx8PresentParameters p;
            PiRenDx8Device* made = nullptr;
            dx.create(220)->CreateDevice(0, Dx8DeviceHardware, nullptr, 0, &p, &made);
        }
        return dx.device;
    }

    RecordingDx8 dx;
    RecordingDx8ShaderAssembler assembler;
    Dx8VertexShaders shaders;
    TestLogCapture log{u"Graphics"};
};

TEST_F(VertexShadersTest, BlocksFillTheirEntries)
{
    // Entry = file base + 64 t + 32 c + 16 d + 4 p + s.
    EXPECT_EQ(Dx8VertexShaders::entryIndex(1, 2, 1, 1, 3, 0), 380);
    // The digits after the first one follow the order of entryIndex's arguments: 021130 is t 2, c
    // 1, d 1, p 3, s 0. In file 1 that gives 192 + 128 + 32 + 16 + 12 = 380, and 000000 lands on
    // the file's base, 192. A first digit of 1 makes the parser pass over the block.
    parse(1,
          "; comment\n"
          "## BEGIN_VS(021130) lit, 3 point lights\n"
          "vs.1.1\nmov oPos, v0\n"
          "## END_VS\n"
          "## BEGIN_VS(000000)\nunlit\n## END_VS\n"
          "## BEGIN_VS(121130)\nper pixel: skipped\n## END_VS\n");
    ASSERT_EQ(assembler.texts.size(), 2u);
    // The text is everything after the begin line up to the end marker, assembled with flags 2.
    EXPECT_EQ(assembler.texts[0], "vs.1.1\nmov oPos, v0\n");
    EXPECT_EQ(assembler.flags[0], 2u);
    EXPECT_EQ(shaders.entry(380).length, 1u);
    EXPECT_EQ(shaders.entry(380).code[0], RecordingDx8ShaderAssembler::token(1));
    EXPECT_EQ(shaders.entry(192).code[0], RecordingDx8ShaderAssembler::token(2));
    EXPECT_TRUE(log.has(u"Dx8RenderCore::shader(21130) sizes: 4 / 0\n", 4));
    int filled = 0;
    // Counting over the whole table also catches a block stored at a wrong index, which the two
    // lookups above would miss.
    for (int i = 0; i < Dx8ShaderTableSize; ++i) filled += shaders.entry(i).code != nullptr;
    EXPECT_EQ(filled, 2);
}

TEST_F(VertexShadersTest, MalformedBlocksAreSkippedWithTheirMessages)
{
    struct Case
    {
        const char* block;
        const char16_t* message;
    };
    // The first three cases break the range of a single digit. The next two have legal digits in a
    // forbidden combination: a positional light without a directional one, and 3 + 1 = 4 lights
    // where 3 is the limit. The last has a legal name but a body that the assembler refuses.
    const Case cases[] = {
        {"## BEGIN_VS(000200)\nx\n## END_VS\n", u"Mal-formed shader name in shaders.cga: 2 should be between 0 and 1\n"},
        {"## BEGIN_VS(030000)\nx\n## END_VS\n", u"Mal-formed shader name in shaders.cga: 3 should be between 0 and 2\n"},
        {"## BEGIN_VS(0x0000)\nx\n## END_VS\n", u"Mal-formed shader name in shaders.cga: x should be between 0 and 2\n"},
        {"## BEGIN_VS(000010)\nx\n## END_VS\n", u"Mal-formed shader name in shaders.cga: 1 pos 0 spot with no dir\n"},
        {"## BEGIN_VS(000131)\nx\n## END_VS\n",
         u"Mal-formed shader name in shaders.cga: expected no more than 3 non-directional lights; got 3 pos and 1 spot\n"},
        // Digits cut short by the end marker count as missing (-1).
        {"## BEGIN_VS(011## END_VS\n",
         u"Mal-formed shader name in shaders.cga: expected no more than 3 non-directional lights; got -1 pos and -1 spot\n"},
        {"## BEGIN_VS(01## END_VS\n", u"Mal-formed shader name in shaders.cga: dir is -1 should be 0 or 1\n"},
        {"## BEGIN_VS(000000)\nBROKEN\n## END_VS\n",
         u"D3DXAssembleShader() failed(0x80004005) for unlit 0 0 in shaders.cga: syntax error\n"},
    };
    for (const Case& c : cases) {
        // Clearing the log ties each message to its own block. The shader table is deliberately
        // not reset, so the check after the loop covers all the cases together.
        log.lines.clear();
        parse(0, c.block);
        EXPECT_TRUE(log.has(c.message, 1)) << c.block;
    }
    // Nothing reached the table; only the last block reached the assembler.
    for (int i = 0; i < Dx8ShaderTableSize; ++i) EXPECT_EQ(shaders.entry(i).code, nullptr) << i;
    EXPECT_EQ(assembler.texts.size(), 1u);
}

TEST_F(VertexShadersTest, AMalformedBeginOrAMissingEndStopsTheFile)
{
    // The second block is well formed, yet it is not assembled either: a bad begin marker ends the
    // parsing of the file, unlike a bad name, which costs only its own block.
    parse(0, "## BEGIN_VS[000000]\nx\n## END_VS\n## BEGIN_VS(000000)\ny\n## END_VS\n");
    EXPECT_TRUE(log.has(u"Mal-formed data in shaders.cga\n", 1));
    EXPECT_TRUE(assembler.texts.empty());

    // Blocks completed before the unterminated one stay assembled; only the open block is lost.
    parse(0, "## BEGIN_VS(000000)\nfirst\n## END_VS\n## BEGIN_VS(001000)\nno end\n");
    EXPECT_EQ(assembler.texts, std::vector<std::string>{"first\n"});
}

TEST_F(VertexShadersTest, ARedefinitionReplacesTheFirst)
{
    // The fake assembler hands these declaration tokens out with each shader it assembles. Two
    // tokens fill slots 0 and 1 of the entry, and the slots after them read as zero.
    assembler.constants = {0x11, 0x22};
    parse(0, "## BEGIN_VS(011000)\none\n## END_VS\n## BEGIN_VS(011000)\ntwo\n## END_VS\n");
    EXPECT_TRUE(log.has(u"Re-definition of shader in shaders.cga: 1 1 0 0 0\n", 1));
    const int index = Dx8VertexShaders::entryIndex(0, 1, 1, 0, 0, 0);
    // Tokens are numbered in the order of assembly, so token 2 shows that the later block won,
    // although the log reports the redefinition.
    EXPECT_EQ(shaders.entry(index).code[0], RecordingDx8ShaderAssembler::token(2));
    EXPECT_EQ(shaders.entry(index).constants[0], 0x11u);
    EXPECT_EQ(shaders.entry(index).constants[1], 0x22u);
    EXPECT_EQ(shaders.entry(index).constants[2], 0u);

    // A declaration longer than five tokens keeps five.
    assembler.constants = {1, 2, 3, 4, 5, 6, 7};
    parse(0, "## BEGIN_VS(000000)\nlong\n## END_VS\n");
    EXPECT_EQ(shaders.entry(0).constants[4], 5u);
    EXPECT_TRUE(log.contains(u"has 7 tokens; 5 kept"));
}

// Every lit and unlit shader of file 0 (directional only, or with the given lights).
std::string AllShaders(int points, int spots)
{
    std::string text;
    // This yields 3 x 2 x 2 = 12 blocks, unlit before lit for each pair. The order matters,
    // because the tests recognise a shader by its assembly number.
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 2; ++c) {
            text += "## BEGIN_VS(0" + std::to_string(t) + std::to_string(c) + "000)\nunlit\n## END_VS\n";
            // With one point light and two spots, t = 2 and c = 1 give the name 021112. Both
            // counts must be single digits and add up to at most 3, or the parser rejects the
            // block.
            text += "## BEGIN_VS(0" + std::to_string(t) + std::to_string(c) + "1" + std::to_string(points) +
                    std::to_string(spots) + ")\nlit\n## END_VS\n";
        }
    return text;
}

TEST_F(VertexShadersTest, SelectionFollowsLightingNormalsTexturesAndColour)
{
    // The light counts must match those given to buildFrameTables below; otherwise the frame
    // tables would point at lit entries that no block has filled.
    parse(0, AllShaders(1, 2));
    shaders.buildFrameTables(1, 2, false);
    struct Case
    {
        u32 format0;
        u32 format1;
        bool lighting;
        int entry;
    };
    const u32 pnt = RenVertexPosition | RenVertexNormal | RenVertexTexCoord0;
    const Case cases[] = {
        {pnt, 0, true, Dx8VertexShaders::entryIndex(0, 1, 0, 1, 1, 2)},
        {pnt, 0, false, Dx8VertexShaders::entryIndex(0, 1, 0, 0, 0, 0)},
        // Lighting without normals: unlit.
        {RenVertexPosition | RenVertexTexCoord0, 0, true, Dx8VertexShaders::entryIndex(0, 1, 0, 0, 0, 0)},
        // Second texture coordinates or colour on either stream.
        {pnt, RenVertexTexCoord1, true, Dx8VertexShaders::entryIndex(0, 2, 0, 1, 1, 2)},
        {RenVertexPosition, RenVertexColor, false, Dx8VertexShaders::entryIndex(0, 0, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        // The arguments are derived from the formats by the rule under test: lighting counts only
        // with a normal in stream 0, while texture coordinates and colour count from either
        // stream. The highest coordinate set decides, so pnt with RenVertexTexCoord1 gives 2 and
        // entry 128 + 16 + 4 + 2 = 150.
        EXPECT_EQ(shaders.frameEntry(c.lighting && (c.format0 & RenVertexNormal), 0,
                                     (c.format0 | c.format1) & RenVertexTexCoord1   ? 2
                                     : (c.format0 | c.format1) & RenVertexTexCoord0 ? 1
                                                                                    : 0,
                                     (c.format0 | c.format1) & RenVertexColor ? 1 : 0),
                  c.entry);
        // Each case differs from the earlier ones in its formats or its entry, so the cache cannot
        // answer it, and a creation must show up in the cleared list.
        dx.calls.clear();
        ASSERT_TRUE(shaders.select(device(), 0, c.format0, c.format1, c.lighting, false));
        // The created shader's code is the entry's.
        const int made = dx.find("CreateVertexShader");
        ASSERT_GE(made, 0);
        char code[32];
        std::snprintf(code, sizeof code, "code %x,", shaders.entry(c.entry).code[0]);
        EXPECT_NE(dx.calls[static_cast<size_t>(made)].find(code), std::string::npos) << dx.calls[static_cast<size_t>(made)];
    }
    // In depth read-back: no colour and no positional lights.
    shaders.buildFrameTables(1, 2, true);
    // The colour asked for is dropped, leaving 64 + 16 = 80. No block above fills that entry, so
    // only the index is checked and no shader is selected.
    EXPECT_EQ(shaders.frameEntry(true, 0, 1, 1), Dx8VertexShaders::entryIndex(0, 1, 0, 1, 0, 0));
}

TEST_F(VertexShadersTest, OneDeviceShaderPerKey)
{
    // The selection below needs two texture sets, colour and light. That is the last of the twelve
    // blocks, hence the code a000000c in the expected call.
    parse(0, AllShaders(0, 0));
    shaders.buildFrameTables(0, 0, false);
    const u32 format = RenVertexPosition | RenVertexNormal | RenVertexFourthFloat | RenVertexColor |
                       RenVertexTexCoord0;
    ASSERT_TRUE(shaders.select(device(), 0, format, RenVertexTexCoord1, true, true));
    // Declaration: five constant tokens, stream 0 (position, skip, normal, skip, colour, texture 0),
    // stream 1 (texture 1), end; software processing usage.
    EXPECT_EQ(dx.starting("CreateVertexShader"),
              std::vector<std::string>{"CreateVertexShader(code a000000c, usage 16) -> 257 [0 0 0 0 0 20000000 "
                                       "40020000 50010000 40020003 50010000 40040005 40010007 20000001 40010008 "
                                       "ffffffff]"});
    EXPECT_TRUE(log.has(u"Calling CreateVertexShader() 21...\n", 4));
    EXPECT_EQ(dx.starting("SetVertexShader("), std::vector<std::string>{"SetVertexShader(257)"});
    ASSERT_TRUE(shaders.select(device(), 0, format, RenVertexTexCoord1, true, true));
    EXPECT_EQ(dx.count("CreateVertexShader"), 1);
    EXPECT_EQ(dx.count("SetVertexShader("), 1);  // the same handle is not set again
    // Another layout is another shader.
    ASSERT_TRUE(shaders.select(device(), 0, format, 0, true, false));
    EXPECT_EQ(dx.count("CreateVertexShader"), 2);
    EXPECT_EQ(shaders.cachedShaders(), 2);
    // Three u32 values have no padding between them, so hashing the array covers exactly the
    // twelve bytes of the key.
    const u32 key[3] = {format, 7, 1};
    EXPECT_EQ(Dx8VertexShaders::cacheHash(format, 7, 1), PhongHash(sizeof key, key) + 25923u);

    // A refused shader leaves no cache entry and sets nothing.
    dx.script["CreateVertexShader"] = {Dx8OutOfVideoMemory};
    // A position-only format picks entry 0, which has been parsed, so the failure comes from the
    // device and not from an empty entry.
    EXPECT_FALSE(shaders.select(device(), 0, RenVertexPosition, 0, false, false));
    EXPECT_TRUE(log.has(u"CreateVertexShader( 0 ) for 0, 0x1, 0x0 failed! hr = 0x8876017c\n", 1));
    EXPECT_EQ(shaders.cachedShaders(), 2);

    // Freeing deletes every device shader.
    shaders.freeShaders(device());
    // Two creations succeeded and two handles are deleted; the refused creation left nothing to
    // delete. The table is emptied along with the cache, so the files must be parsed again before
    // select can succeed.
    EXPECT_EQ(dx.count("DeleteVertexShader"), 2);
    EXPECT_EQ(shaders.cachedShaders(), 0);
    EXPECT_EQ(shaders.entry(0).code, nullptr);
    EXPECT_FALSE(shaders.select(device(), 0, RenVertexPosition, 0, false, false));  // no table: no shader
}

TEST_F(VertexShadersTest, ASetFailureIsLoggedAndCounted)
{
    parse(0, AllShaders(0, 0));
    shaders.buildFrameTables(0, 0, false);
    dx.script["SetVertexShader"] = {Dx8InvalidCall, Dx8InvalidCall};
    // select still returns true when the device refuses the handle: the shader exists, and the
    // failure shows only in the log and in the counter.
    ASSERT_TRUE(shaders.select(device(), 0, RenVertexPosition, 0, false, false));
    EXPECT_TRUE(log.has(u"SetVertexShader( 0x101 ) failed! hr = 0x8876086c\n", 1));
    // The switch is set through a free function and so does not belong to this fixture's shaders
    // object. It is turned on again below, because other tests expect the message.
    Dx8SetVertexShaderFailureLogging(false);
    // Without this, a remembered handle could make the second select skip the device call, and the
    // second scripted failure would never be used.
    shaders.forgetCurrentHandle();
    log.lines.clear();
    ASSERT_TRUE(shaders.select(device(), 0, RenVertexPosition, 0, false, false));
    Dx8SetVertexShaderFailureLogging(true);
    EXPECT_FALSE(log.contains(u"SetVertexShader("));
    EXPECT_EQ(shaders.setFailures(), 2);
}

void ExpectRegister(const float* actual, float x, float y, float z, float w)
{
    // EXPECT_FLOAT_EQ allows four units in the last place and treats -0 and 0 as equal, which
    // matters for negated directions and computed quotients.
    EXPECT_FLOAT_EQ(actual[0], x);
    EXPECT_FLOAT_EQ(actual[1], y);
    EXPECT_FLOAT_EQ(actual[2], z);
    EXPECT_FLOAT_EQ(actual[3], w);
}

TEST_F(VertexShadersTest, TheConstantBlockAndItsUploads)
{
    // Construction values.
    const float third = 0.57735026919f;
    // Each component is 1 / sqrt(3), so the initial direction has unit length.
    ExpectRegister(shaders.constant(8), third, third, third, 0);
    ExpectRegister(shaders.constant(9), 0.8f, 0.7f, 0.5f, 0);
    ExpectRegister(shaders.constant(10), 0.2f, 0.2f, 0.4f, 1.0f);
    ExpectRegister(shaders.constant(29), 0.00001f, 0.00002f, 0, 0);
    ExpectRegister(shaders.pixelConstant(1), 0.8f, 0.7f, 0.5f, 0);
    // Everything starts as changed except bits 2 and 3. Bits 4 to 31 match the 28 vertex registers
    // of the first upload, and bits 0 and 1 match its two pixel registers.
    EXPECT_EQ(shaders.changedMask(), 0xFFFFFFF3u);

    // The first upload: registers 4 to 31 in one run, and both pixel registers.
    PiRenDx8Device* d = device();
    dx.calls.clear();
    shaders.sendChanged(d);
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"SetVertexShaderConstant(4, 28)", "SetPixelShaderConstant(0, 2)"}));
    // The recorded constants are one flat float array with four floats to a register, so register
    // 9's second component is at index 37.
    EXPECT_FLOAT_EQ(dx.vertexConstants[9 * 4 + 1], 0.7f);
    dx.calls.clear();
    shaders.sendChanged(device());
    EXPECT_TRUE(dx.calls.empty());

    // Perspective: 90 degrees (h' = 1), aspect 2, near 1, far 3, viewport 200 x 100, offset 10.
    shaders.setPerspective(90.0, 2.0f, 1.0f, 3.0f, 200, 100, 10);
    ExpectRegister(shaders.constant(4), 0.5f, 0, 0, -1.0f / 200);
    ExpectRegister(shaders.constant(5), 0, 1.0f, 0.1f, 0.01f);
    // Depth runs from 0 to 1. At z = -1 the row gives 1.5 - 1.5 = 0; at z = -3 it gives 4.5 - 1.5
    // = 3, which the divide by w = -z = 3 turns into 1.
    ExpectRegister(shaders.constant(6), 0, 0, -1.5f, -1.5f);
    ExpectRegister(shaders.constant(7), 0, 0, -1.0f, 0);
    // Orthographic box (-2, 2, -1, 1), near 0, far 4, 100 x 50.
    shaders.setOrthographic(-2.0f, 2.0f, -1.0f, 1.0f, 0.0f, 4.0f, 100, 50);
    // The scale is 2 / (2 - -2) = 0.5. The shift of -0.01 is half a pixel, since 100 pixels span a
    // clip range of 2.
    ExpectRegister(shaders.constant(4), 0.5f, 0, 0, -0.01f);
    ExpectRegister(shaders.constant(5), 0, 1.0f, 0, 0.02f);
    ExpectRegister(shaders.constant(6), 0, 0, -0.25f, 0);
    ExpectRegister(shaders.constant(7), 0, 0, 0, 1.0f);

    // Colours are bytes r, g, b, a in memory order over 255.
    shaders.setVertexColor(0xFF336699);
    // The low byte is red, as memory order means on a little-endian machine: 0x99 gives 0.6, 0x66
    // gives 0.4 and 0x33 gives 0.2.
    ExpectRegister(shaders.constant(11), 0x99 / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f, 1.0f);
    const float transform[4] = {2.0f, 3.0f, 0.25f, 0.5f};
    shaders.setTextureTransform(transform);
    // The input holds both scales first and then both offsets; each register becomes one row, so u
    // turns into 2u + 0.25.
    ExpectRegister(shaders.constant(12), 2.0f, 0, 0, 0.25f);
    ExpectRegister(shaders.constant(13), 0, 3.0f, 0, 0.5f);
    shaders.setFog(true, 10.0f, 110.0f);
    // The factor is 1.1 - 0.01 x distance: 1 at the start, 10, and 0 at the end, 110. Turning fog
    // off puts the construction values back.
    ExpectRegister(shaders.constant(29), 1.1f, -0.01f, 0, 0);
    shaders.setFog(false, 10.0f, 110.0f);
    ExpectRegister(shaders.constant(29), 0.00001f, 0.00002f, 0, 0);

    const float direction[3] = {0, 0, -1};
    shaders.setDirectional(direction, 0xFF0000FF, 0);
    // The direction is stored negated, pointing towards the light, and pixel register 0 gets the
    // same vector. Positional lights keep theirs as given, as register 24 shows further down.
    ExpectRegister(shaders.constant(8), 0, 0, 1.0f, 0);
    ExpectRegister(shaders.pixelConstant(0), 0, 0, 1.0f, 0);
    const float position[3] = {1, 2, 3};
    shaders.setPositional(1, 0xFFFFFFFF, position, 0.5f, 0.0f, direction);
    ExpectRegister(shaders.constant(21), 0.5f, 1000.0f, 0, 0);  // attenuation 0: 1000
    shaders.setPositional(2, 0xFFFFFFFF, position, -1.0f, 4.0f, direction);
    // The second component is the reciprocal of the attenuation, 1 / 4 = 0.25; the fixed 1000
    // above takes the place of a division by zero.
    ExpectRegister(shaders.constant(22), -1.0f, 0.25f, 0, 0);
    ExpectRegister(shaders.constant(18), 1, 2, 3, 1);
    ExpectRegister(shaders.constant(24), 0, 0, -1, 0);

    const float m[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    shaders.setModelView(m);
    // Each register takes a column of the matrix, so a dot product with (x, y, z, 1) gives x + 5y
    // + 9z + 13. The fourth column is not stored: register 29 belongs to fog.
    ExpectRegister(shaders.constant(26), 1, 5, 9, 13);
    ExpectRegister(shaders.constant(28), 3, 7, 11, 15);

    // Changed runs: 4-14 (projection, lights, colour, texture), 15-16 untouched, then 17-29 except
    // what was not written.
    dx.calls.clear();
    shaders.sendChanged(device());
    // Each unbroken run of changed registers costs one call. Lights 1 and 2 account for 15-16,
    // 18-19, 21-22 and 24-25; registers 14, 17, 20 and 23 stay out because light 0 was not set.
    // The model-view rows and fog extend the last run to 29.
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"SetVertexShaderConstant(4, 10)", "SetVertexShaderConstant(15, 2)",
                                                  "SetVertexShaderConstant(18, 2)", "SetVertexShaderConstant(21, 2)",
                                                  "SetVertexShaderConstant(24, 6)", "SetPixelShaderConstant(0, 2)"}));
    EXPECT_EQ(shaders.changedMask(), 0u);
}

TEST(VertexShaderFiles, AMissingShaderFileEndsTheProcess)
{
    RecordingDx8ShaderAssembler assembler;
    Dx8VertexShaders shaders;
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    // Only a regular exit with status 1 passes; a crash does not.
    EXPECT_EXIT(shaders.assemble(&assembler), ::testing::ExitedWithCode(1), "");
}

}  // namespace
