// The Direct3D 8 core's vertex shaders: the shader files and their table of assembled shaders, the
// per-frame choice of lit and unlit shaders, the cache of device shaders made per vertex layout, and
// the block of shader constants uploaded in runs of changed registers.
#pragma once

#include "Ren/PiRenDx8Device.h"

#include <string>
#include <vector>

// Assembles a vertex shader's text (flags 2) into code and constant declaration tokens, or fails
// with an error text.
struct Dx8AssembledShader
{
    std::vector<u32> code;
    std::vector<u32> constants;
    std::string errors;
};

class PiRenDx8ShaderAssembler
{
public:
    virtual Dx8Result D3DXAssembleShader(const char* text, u32 length, u32 flags, Dx8AssembledShader* output) = 0;

protected:
    ~PiRenDx8ShaderAssembler() = default;
};

// Shader declaration tokens.
constexpr u32 Dx8DeclEnd = 0xFFFFFFFF;
inline constexpr u32 Dx8DeclStream(u32 stream)
{
    return 0x20000000u | stream;
}
constexpr u32 Dx8DeclFloat2 = 1;
constexpr u32 Dx8DeclFloat3 = 2;
constexpr u32 Dx8DeclColor = 4;
inline constexpr u32 Dx8DeclRegister(u32 reg, u32 type)
{
    return 0x40000000u | type << 16 | reg;
}
inline constexpr u32 Dx8DeclSkip(u32 words)
{
    return 0x50000000u | words << 16;
}

constexpr int Dx8ShaderTableSize = 384;
constexpr int Dx8ShaderFileCount = 2;
// The fixed-function vertex format that stands for "no shader": position only.
constexpr u32 Dx8FixedFunctionPosition = 0x002;

class Dx8VertexShaders
{
public:
    Dx8VertexShaders();
    ~Dx8VertexShaders();
    Dx8VertexShaders(const Dx8VertexShaders&) = delete;
    Dx8VertexShaders& operator=(const Dx8VertexShaders&) = delete;

    struct Entry
    {
        u32 constants[5] = {};
        u32* code = nullptr;
        u32 length = 0;  // in tokens
    };

    // Clears the table and reads both shader files from the resource folder. A file that cannot
    // be read whole ends the process (exit code 1).
    void assemble(PiRenDx8ShaderAssembler* assembler);
    // One file's text into the table (fileIndex 0 or 1); name is for messages.
    void parseFile(PiRenDx8ShaderAssembler* assembler, int fileIndex, const char* name, const char* text,
                   size_t length);
    // Frees the table's code, deletes every device shader and empties the cache.
    void freeShaders(PiRenDx8Device* device);
    // Deletes every device shader and empties the cache; the table stays.
    void deleteDeviceShaders(PiRenDx8Device* device);

    static int entryIndex(int fileIndex, int texSets, int color, int directional, int points, int spots)
    {
        return fileIndex * 192 + texSets * 64 + color * 32 + directional * 16 + points * 4 + spots;
    }
    const Entry& entry(int index) const { return table_[index]; }

    // The frame's lit and unlit tables for its numbers of point and spot lights.
    void buildFrameTables(int pointLights, int spotLights, bool depthReadback);
    // The table entry a draw uses, or -1 before the frame tables are made.
    int frameEntry(bool lit, int fileIndex, int texSets, int color) const;
    void forgetFrameTables();

    // Chooses and sets the shader for a draw and sends the changed constants. False when the draw
    // gets no shader (no entry, or the device refused it).
    bool select(PiRenDx8Device* device, int fileIndex, u32 format0, u32 format1, bool lighting, bool software);
    // The handle set last (forgotten: 0xFFEFEFFE).
    u32 currentHandle() const { return currentHandle_; }
    void forgetCurrentHandle() { currentHandle_ = 0xFFEFEFFE; }
    // The cache's hash of a key.
    static u32 cacheHash(u32 format0, u32 format1, int fileIndex);
    int cachedShaders() const;
    // Failed SetVertexShader calls.
    int setFailures() const { return setFailures_; }

    // The constant block.
    const float* constant(int reg) const { return c_[reg]; }
    const float* pixelConstant(int reg) const { return pixel_[reg]; }
    u32 changedMask() const { return mask_; }
    // Every register from 4 up changed.
    void markAllChanged() { mask_ = 0xFFFFFFF0; }
    void sendChanged(PiRenDx8Device* device);

    void setPerspective(double fieldOfView, float aspect, float nearPlane, float farPlane, int width, int height,
                        int heightOffset);
    void setOrthographic(float x0, float x1, float y0, float y1, float nearPlane, float farPlane, int width, int height);
    // direction in camera space (towards where the light shines); colours four bytes r, g, b, a.
    void setDirectional(const float direction[3], u32 diffuse, u32 ambient);
    void setVertexColor(u32 color);
    void setTextureTransform(const float transform[4]);
    // Positional light slot 0 to 2: colour, position, cone cosine (-1 for point lights), the
    // attenuation value and the spot direction.
    void setPositional(int slot, u32 color, const float position[3], float coneCosine, float attenuation,
                       const float direction[3]);
    // m[row][column].
    void setModelView(const float m[4][4]);
    void setFog(bool on, float start, float end);

private:
    void setRegister(int reg, float x, float y, float z, float w);
    u32* declarationOf(u32 format, u32* out) const;

    struct Cached
    {
        u32 format0;
        u32 format1;
        int fileIndex;
        int entry;
        u32 handle;
    };

    Entry table_[Dx8ShaderTableSize];
    int lit_[12];
    int unlit_[12];
    std::vector<Cached> cache_[256];
    u32 currentHandle_ = 0xFFEFEFFE;
    int setFailures_ = 0;

    float c_[32][4] = {};
    float pixel_[2][4] = {};
    u32 mask_ = 0xFFFFFFF3;
    u8 flag_ = 0;
};

// SetVertexShader failures are logged unless switched off process-wide.
void Dx8SetVertexShaderFailureLogging(bool on);
