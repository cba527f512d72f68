/*
 * Turns the shader source files into a table of assembled code and, for each draw, picks, creates
 * and sets the matching device shader. assemble() fills the table, buildFrameTables() notes the
 * entries that fit the frame's light counts, and select() looks them up by vertex format; it fails
 * until both have run. The setters only write a copy of the constant registers and mark them in
 * mask_; sendChanged(), the last step of a successful select(), uploads what is marked. Device
 * shaders are cached apart from the table, so they can be deleted and made again without
 * assembling.
 */
#include "RenDx8/Dx8VertexShaders.h"

#include "LogApi/Log.h"
#include "Os/OsDialog.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalFile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

LogFacilityHandle sLog(u"Graphics");

// Silences only the message; setFailures_ goes on counting.
bool gLogSetFailures = true;

// The marker is followed by "(" and six digits: a per-pixel flag, texture sets, vertex colour,
// directional, point and spot lights. "(011121" means one texture set, a vertex colour, the
// directional light, two point lights and one spot.
const char kBegin[] = "## BEGIN_VS";
const char kEnd[] = "## END_VS";
constexpr size_t kBeginLength = sizeof kBegin - 1;
constexpr size_t kEndLength = sizeof kEnd - 1;
// The width, in world units, of fog that starts where it ends.
constexpr float kFogStepWidth = 0.001f;

// The largest value allowed for each of the last five digits of a shader name.
const int kLargest[5] = {2, 1, 1, 3, 3};

struct ShaderFile
{
    const WChar* path;
    const char* name;
};
const ShaderFile kFiles[Dx8ShaderFileCount] = {
    {u"resources/ren/vshaders.cga", "resources/ren/vshaders.cga"},
    {u"resources/ren/vtoons.cga", "resources/ren/vtoons.cga"},
};

// Works by length alone, so the text needs no terminating zero.
const char* Find(const char* from, const char* end, const char* marker, size_t length)
{
    for (const char* p = from; p + length <= end; ++p)
        if (std::memcmp(p, marker, length) == 0) return p;
    return nullptr;
}

// The lowest byte comes first: 0xFF000080 gives 0.502, 0, 0, 1.
void ColorToFloats(u32 color, float out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(color >> (8 * i) & 0xFF) / 255.0f;
}

}  // namespace

void Dx8SetVertexShaderFailureLogging(bool on)
{
    gLogSetFailures = on;
}

Dx8VertexShaders::Dx8VertexShaders()
{
    const float third = 1.0f / std::sqrt(3.0f);
    setRegister(8, third, third, third, 0.0f);
    setRegister(9, 0.8f, 0.7f, 0.5f, 0.0f);
    setRegister(10, 0.2f, 0.2f, 0.4f, 1.0f);
    setRegister(11, 1.0f, 1.0f, 1.0f, 1.0f);
    setRegister(12, 1.0f, 0.0f, 0.0f, 0.0f);
    setRegister(13, 0.0f, 1.0f, 0.0f, 0.0f);
    // The same pair setFog() writes when fog is off.
    setRegister(29, 0.00001f, 0.00002f, 0.0f, 0.0f);
    std::memcpy(pixel_[0], c_[8], sizeof pixel_[0]);
    std::memcpy(pixel_[1], c_[9], sizeof pixel_[1]);
    // Bits 4 to 31 stand for the vertex registers of the same number, bits 0 and 1 for the two
    // pixel registers. Marking them all makes the first sendChanged() write the full set.
    mask_ = 0xFFFFFFF3;
    flag_ = 0;
    forgetFrameTables();
}

Dx8VertexShaders::~Dx8VertexShaders()
{
    // Frees only the code in memory. The device's shaders need the device to be deleted, which
    // freeShaders() is given.
    for (Entry& e : table_) delete[] e.code;
}

void Dx8VertexShaders::assemble(PiRenDx8ShaderAssembler* assembler)
{
    for (Entry& e : table_) {
        delete[] e.code;
        e = Entry();
    }
    for (int file = 0; file < Dx8ShaderFileCount; ++file) {
        u64 length = 0;
        std::unique_ptr<u8[]> text(LocalFileBloadAsObjectName(kFiles[file].path, &length));
        if (!text || length == 0) {
            ZLOG(sLog, 1, u"Could not open required resource file %s\n", kFiles[file].name);
            const std::string message = std::string("Could not open required resource file ") + kFiles[file].name;
            // A missing or empty file ends the process once the message is closed.
            OsDialogProvider()->show("Zamta", message.c_str(), OsDialogButtons::Ok);
            std::exit(1);
        }
        parseFile(assembler, file, kFiles[file].name, reinterpret_cast<const char*>(text.get()),
                  static_cast<size_t>(length));
    }
}

void Dx8VertexShaders::parseFile(PiRenDx8ShaderAssembler* assembler, int fileIndex, const char* name,
                                 const char* text, size_t length)
{
    if (fileIndex < 0 || fileIndex >= Dx8ShaderFileCount || !text) return;
    const char* const end = text + length;
    const char* p = text;
    for (;;) {
        const char* begin = Find(p, end, kBegin, kBeginLength);
        if (!begin) return;
        const char* after = begin + kBeginLength;
        const char* stop = Find(after, end, kEnd, kEndLength);
        if (!stop) return;
        // Moved past the block before any check, so that every "continue" below goes on with the
        // next block.
        p = stop + kEndLength;
        if (after >= stop || *after != '(') {
            ZLOG(sLog, 1, u"Mal-formed data in %s\n", name);
            // A marker without its "(" gives up the rest of the file, while a bad name further
            // down costs only its own block.
            return;
        }
        const char* q = after + 1;
        if (q < stop && *q == '1') continue;  // per-pixel lighting: not used
        ++q;
        int digits[5];
        bool bad = false;
        for (int i = 0; i < 5; ++i) {
            if (q >= stop) {
                // A name cut short by the end marker leaves -1 here, which the range check below
                // refuses.
                digits[i] = -1;
                continue;
            }
            const char ch = *q++;
            if (ch < '0' || ch > '9' || ch - '0' > kLargest[i]) {
                ZLOG(sLog, 1, u"Mal-formed shader name in %s: %c should be between %d and %d\n", name,
                     static_cast<int>(static_cast<u8>(ch)), 0, kLargest[i]);
                bad = true;
                break;
            }
            digits[i] = ch - '0';
        }
        if (bad) continue;
        const int directional = digits[2];
        const int points = digits[3];
        const int spots = digits[4];
        // The unlit frame tables only ever ask for zero point and spot lights, so such a shader
        // could not be selected.
        if (directional == 0 && (points != 0 || spots != 0)) {
            ZLOG(sLog, 1, u"Mal-formed shader name in %s: %d pos %d spot with no dir\n", name, points, spots);
            continue;
        }
        if (directional < 0) ZLOG(sLog, 1, u"Mal-formed shader name in %s: dir is %d should be 0 or 1\n", name, directional);
        // Each digit may be in range while the sum is not: 3 points and 1 spot make four lights,
        // but setPositional() has three slots.
        if (points < 0 || spots < 0 || points + spots > 3 || digits[0] < 0 || digits[1] < 0 || directional < 0) {
            ZLOG(sLog, 1,
                 u"Mal-formed shader name in %s: expected no more than 3 non-directional lights; got %d pos and %d spot\n",
                 name, points, spots);
            continue;
        }
        // The shader text starts on the line after the begin marker.
        const char* body = after;
        while (body < stop && *body != '\n') ++body;
        if (body < stop) ++body;
        Dx8AssembledShader out;
        // With no assembler every block fails here, the table stays empty and select() returns
        // false for every draw.
        const Dx8Result hr =
            assembler ? assembler->D3DXAssembleShader(body, static_cast<u32>(stop - body), 2, &out) : Dx8Fail;
        if (Dx8Failed(hr)) {
            ZLOG(sLog, 1, u"D3DXAssembleShader() failed(0x%x) for %s %d %d in %s: %a\n", static_cast<u32>(hr),
                 directional ? "lit" : "unlit", points, spots, name, out.errors.c_str());
            continue;
        }
        const int index = entryIndex(fileIndex, digits[0], digits[1], directional, points, spots);
        Entry& entry = table_[index];
        if (entry.code) {
            // The later definition wins; the old code is freed first because the entry owns it.
            ZLOG(sLog, 1, u"Re-definition of shader in %s: %d %d %d %d %d\n", name, digits[0], digits[1], directional,
                 points, spots);
            delete[] entry.code;
            entry = Entry();
        }
        ZLOG(sLog, 4, u"Dx8RenderCore::shader(%d%d%d%d%d) sizes: %d / %d\n", digits[0], digits[1], directional, points,
             spots, static_cast<int>(out.code.size() * 4), static_cast<int>(out.constants.size() * 4));
        // One word more than the code, for a closing zero that length does not count: 40 tokens
        // take 41 words and give length 40.
        entry.code = new (AllocTag{__FILE__, __LINE__, "totalSize malloc", SystemNew, false}) u32[out.code.size() + 1];
        if (!out.code.empty()) std::memcpy(entry.code, out.code.data(), out.code.size() * 4);
        entry.code[out.code.size()] = 0;
        entry.length = static_cast<u32>(out.code.size());
        // select() puts these tokens at the head of its declaration, where it reserves room for
        // five.
        const size_t kept = out.constants.size() < 5 ? out.constants.size() : 5;
        if (kept < out.constants.size())
            ZLOG(sLog, 1, u"Constant declaration of shader %d%d%d%d%d in %s has %d tokens; 5 kept\n", digits[0],
                 digits[1], directional, points, spots, name, static_cast<int>(out.constants.size()));
        if (kept) std::memcpy(entry.constants, out.constants.data(), kept * 4);
    }
}

// After this select() fails until assemble() and buildFrameTables() have both run again. The
// current handle is forgotten too, or a new shader given the same number would be taken as already
// set.
void Dx8VertexShaders::freeShaders(PiRenDx8Device* device)
{
    for (Entry& e : table_) {
        delete[] e.code;
        e = Entry();
    }
    deleteDeviceShaders(device);
    forgetFrameTables();
    forgetCurrentHandle();
}

// Keeps the assembled code, so the next select() can create the shaders again. With a null device
// the handles are merely dropped. The current handle is left alone; freeShaders() forgets it
// separately.
void Dx8VertexShaders::deleteDeviceShaders(PiRenDx8Device* device)
{
    for (std::vector<Cached>& bucket : cache_) {
        for (const Cached& c : bucket)
            if (device) device->DeleteVertexShader(c.handle);
        bucket.clear();
    }
}

void Dx8VertexShaders::forgetFrameTables()
{
    // Twelve slots are 2 files by 3 texture-set counts by 2 colour choices; -1 makes select()
    // refuse the draw.
    for (int i = 0; i < 12; ++i) lit_[i] = unlit_[i] = -1;
}

// Resolves the light counts once so that a draw only has to index by file, texture sets and
// colour. File 1 with one texture set and a colour uses slot 1 * 6 + 1 * 2 + 1 = 9. For depth
// read-back both colour slots hold the colourless entry, and lit entries keep just the directional
// light.
void Dx8VertexShaders::buildFrameTables(int pointLights, int spotLights, bool depthReadback)
{
    if (depthReadback) pointLights = spotLights = 0;
    for (int file = 0; file < 2; ++file)
        for (int t = 0; t < 3; ++t)
            for (int c = 0; c < 2; ++c) {
                const int color = depthReadback ? 0 : c;
                lit_[file * 6 + t * 2 + c] = entryIndex(file, t, color, 1, pointLights, spotLights);
                unlit_[file * 6 + t * 2 + c] = entryIndex(file, t, color, 0, 0, 0);
            }
}

// Only the file index is checked; texSets must be 0 to 2 and color 0 or 1, as select() ensures.
int Dx8VertexShaders::frameEntry(bool lit, int fileIndex, int texSets, int color) const
{
    if (fileIndex < 0 || fileIndex > 1) return -1;
    return (lit ? lit_ : unlit_)[fileIndex * 6 + texSets * 2 + color];
}

// The hash just picks one of 256 buckets. select() compares the formats, file and entry
// themselves, so a collision costs time and not correctness.
u32 Dx8VertexShaders::cacheHash(u32 format0, u32 format1, int fileIndex)
{
    const u32 key[3] = {format0, format1, static_cast<u32>(fileIndex)};
    return PhongHash(sizeof key, key) + 25923u * static_cast<u32>(fileIndex);
}

int Dx8VertexShaders::cachedShaders() const
{
    int n = 0;
    for (const std::vector<Cached>& bucket : cache_) n += static_cast<int>(bucket.size());
    return n;
}

// Appends the tokens for one stream and returns the new end. Offsets follow from token order, so
// the order here has to be the order of the fields in the vertex. Bit 0x200 means each three-float
// vector is padded to 16 bytes, hence the skip of one word. Format 0x229 gives position, skip,
// normal, skip, one texture set: five tokens.
u32* Dx8VertexShaders::declarationOf(u32 format, u32* out) const
{
    if (format & 0x001) {
        *out++ = Dx8DeclRegister(0, Dx8DeclFloat3);
        if (format & 0x200) *out++ = Dx8DeclSkip(1);
    }
    if (format & 0x008) {
        *out++ = Dx8DeclRegister(3, Dx8DeclFloat3);
        if (format & 0x200) *out++ = Dx8DeclSkip(1);
    }
    if (format & 0x010) *out++ = Dx8DeclRegister(5, Dx8DeclColor);
    if (format & 0x020) *out++ = Dx8DeclRegister(7, Dx8DeclFloat2);
    if (format & 0x040) *out++ = Dx8DeclRegister(8, Dx8DeclFloat2);
    return out;
}

// Returns false, with nothing set or uploaded, when the frame has no assembled entry for the
// layout or the device refuses to create the shader. Texture sets and colour may come from either
// stream, but lighting needs the normal in the first: formats 0x29 and 0x40 with lighting on
// select the lit entry with two texture sets and no colour.
bool Dx8VertexShaders::select(PiRenDx8Device* device, int fileIndex, u32 format0, u32 format1, bool lighting,
                              bool software)
{
    const u32 both = format0 | format1;
    const int t = (both & 0x40) ? 2 : (both & 0x20) ? 1 : 0;
    const int c = (both & 0x10) ? 1 : 0;
    const bool lit = lighting && (format0 & 0x008);
    const int index = frameEntry(lit, fileIndex, t, c);
    if (index < 0 || !table_[index].code) return false;

    std::vector<Cached>& bucket = cache_[cacheHash(format0, format1, fileIndex) & 255];
    // The entry is part of the match because the same formats lead to another shader when lighting
    // or the light counts change.
    const Cached* found = nullptr;
    for (const Cached& cached : bucket)
        if (cached.format0 == format0 && cached.format1 == format1 && cached.fileIndex == fileIndex &&
            cached.entry == index)
            found = &cached;
    if (!found) {
        // Room for the constant tokens, two streams and the end token. A stream needs at most
        // eight: its own token and seven from declarationOf().
        u32 declaration[5 + 2 * 9 + 1];
        u32* d = declaration;
        for (u32 token : table_[index].constants) *d++ = token;
        *d++ = Dx8DeclStream(0);
        d = declarationOf(format0, d);
        if (format1) {
            *d++ = Dx8DeclStream(1);
            d = declarationOf(format1, d);
        }
        *d = Dx8DeclEnd;
        ZLOG(sLog, 4, u"Calling CreateVertexShader() %d%d...\n", t, c);
        u32 handle = 0;
        const Dx8Result hr = device->CreateVertexShader(declaration, table_[index].code, &handle,
                                                        software ? Dx8UsageSoftwareProcessing : 0);
        if (Dx8Failed(hr)) {
            ZLOG(sLog, 1, u"CreateVertexShader( %d ) for %d, 0x%x, 0x%x failed! hr = 0x%x\n", index, fileIndex, format0,
                 format1, static_cast<u32>(hr));
            // The failure is not cached, so the next draw with this layout tries again.
            return false;
        }
        bucket.push_back({format0, format1, fileIndex, index, handle});
        // Taken after push_back(), which may move the bucket's elements.
        found = &bucket.back();
    }
    if (found->handle != currentHandle_) {
        const Dx8Result hr = device->SetVertexShader(found->handle);
        if (Dx8Failed(hr)) {
            ++setFailures_;
            if (gLogSetFailures)
                ZLOG(sLog, 1, u"SetVertexShader( 0x%x ) failed! hr = 0x%x\n", found->handle, static_cast<u32>(hr));
        }
        currentHandle_ = found->handle;
    }
    // Also needed when the shader stays the same, since registers may have changed between two
    // draws.
    sendChanged(device);
    return true;
}

// Sends each run of neighbouring marked registers in one call. With bits 4 to 7 and 11 marked, it
// sends four registers from 4 and then one from 11.
void Dx8VertexShaders::sendChanged(PiRenDx8Device* device)
{
    if (mask_ == 0) return;
    int reg = 4;
    while (reg < 32) {
        if (!(mask_ >> reg & 1)) {
            ++reg;
            continue;
        }
        int last = reg;
        while (last + 1 < 32 && (mask_ >> (last + 1) & 1)) ++last;
        device->SetVertexShaderConstant(static_cast<u32>(reg), c_[reg], static_cast<u32>(last - reg + 1));
        reg = last + 1;
    }
    // Either bit sends both pixel registers.
    if (mask_ & 3) device->SetPixelShaderConstant(0, pixel_, 2);
    mask_ = 0;
}

// Marks the register even if the value is unchanged. The register number must be 0 to 31, the
// width of mask_.
void Dx8VertexShaders::setRegister(int reg, float x, float y, float z, float w)
{
    c_[reg][0] = x;
    c_[reg][1] = y;
    c_[reg][2] = z;
    c_[reg][3] = w;
    mask_ |= 1u << reg;
}

// The near and far planes must differ and the aspect must not be zero, as both are divided by. A
// zero width or height counts as 1.
void Dx8VertexShaders::setPerspective(double fieldOfView, float aspect, float nearPlane, float farPlane, int width,
                                      int height, int heightOffset)
{
    // The angle is the full vertical one in degrees, and dividing by 360 halves it on the way to
    // radians: 90 degrees gives tan 45 and h = 1.
    const double h = 1.0 / std::tan(fieldOfView * 3.14159265358979323846 / 360.0);
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float hh = static_cast<float>(height > 0 ? height : 1);
    const float depth = farPlane - nearPlane;
    setRegister(4, static_cast<float>(h / aspect), 0.0f, 0.0f, -1.0f / w);
    setRegister(5, 0.0f, static_cast<float>(h), static_cast<float>(heightOffset) / hh, 1.0f / hh);
    // With register 7 making w = -z, depth runs from 0 at z = -near to 1 at z = -far after the
    // division by w.
    setRegister(6, 0.0f, 0.0f, -farPlane / depth, -nearPlane * farPlane / depth);
    setRegister(7, 0.0f, 0.0f, -1.0f, 0.0f);
}

// Maps x0 to -1 and x1 to 1, and y likewise, so swapping y0 and y1 turns the picture upside down.
// The two ends of each range must differ.
void Dx8VertexShaders::setOrthographic(float x0, float x1, float y0, float y1, float nearPlane, float farPlane,
                                       int width, int height)
{
    const float sx = 2.0f / (x1 - x0);
    const float sy = 2.0f / (y1 - y0);
    const float w = static_cast<float>(width > 0 ? width : 1);
    const float h = static_cast<float>(height > 0 ? height : 1);
    const float depth = farPlane - nearPlane;
    // Clip space is 2 wide, so 1 / w is half a pixel; it moves the picture so that texels meet
    // Direct3D 8 pixel centres. For x from 0 to 640 on 640 pixels, sx is 0.003125 and the offset
    // is -1 - 1/640.
    setRegister(4, sx, 0.0f, 0.0f, -1.0f / w - (x0 * sx + 1.0f));
    setRegister(5, 0.0f, sy, 0.0f, 1.0f / h - (y0 * sy + 1.0f));
    setRegister(6, 0.0f, 0.0f, -1.0f / depth, -nearPlane / depth);
    setRegister(7, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The direction is stored negated, pointing back towards where the light comes from.
void Dx8VertexShaders::setDirectional(const float direction[3], u32 diffuse, u32 ambient)
{
    setRegister(8, -direction[0], -direction[1], -direction[2], 0.0f);
    float color[4];
    ColorToFloats(diffuse, color);
    setRegister(9, color[0], color[1], color[2], color[3]);
    ColorToFloats(ambient, color);
    setRegister(10, color[0], color[1], color[2], color[3]);
    // The pixel registers mirror vertex registers 8 and 9, so the copy has to come after both are
    // written.
    std::memcpy(pixel_[0], c_[8], sizeof pixel_[0]);
    std::memcpy(pixel_[1], c_[9], sizeof pixel_[1]);
    mask_ |= 3;
}

void Dx8VertexShaders::setVertexColor(u32 color)
{
    float f[4];
    ColorToFloats(color, f);
    setRegister(11, f[0], f[1], f[2], f[3]);
}

// Takes two scales and then two offsets: {2, 1, 0.5, 0} doubles u and adds 0.5, and leaves v as it
// is.
void Dx8VertexShaders::setTextureTransform(const float transform[4])
{
    setRegister(12, transform[0], 0.0f, 0.0f, transform[2]);
    setRegister(13, 0.0f, transform[1], 0.0f, transform[3]);
}

// Each property has a block of three registers, one per slot: slot 1 uses 15 for colour, 18 for
// position, 21 for cone and attenuation and 24 for direction. Other slots are ignored.
void Dx8VertexShaders::setPositional(int slot, u32 color, const float position[3], float coneCosine, float attenuation,
                                     const float direction[3])
{
    if (slot < 0 || slot > 2) return;
    float f[4];
    ColorToFloats(color, f);
    setRegister(14 + slot, f[0], f[1], f[2], f[3]);
    setRegister(17 + slot, position[0], position[1], position[2], 1.0f);
    // The attenuation is stored as its reciprocal, 0.25 as 4; zero becomes 1000 instead of a
    // division by zero.
    setRegister(20 + slot, coneCosine, attenuation == 0.0f ? 1000.0f : 1.0f / attenuation, 0.0f, 0.0f);
    setRegister(23 + slot, direction[0], direction[1], direction[2], 0.0f);
}

// Each register takes one column, which puts the translation from row 3 into its w. The fourth
// column is not sent, so the matrix must be affine.
void Dx8VertexShaders::setModelView(const float m[4][4])
{
    for (int column = 0; column < 3; ++column) setRegister(26 + column, m[0][column], m[1][column], m[2][column], m[3][column]);
}

void Dx8VertexShaders::setFog(bool on, float start, float end)
{
    if (on) {
        // The shader's fog factor is c29.x + c29.y * depth. Fog that starts where it ends is a
        // step at the end, given a width too small to see instead of a division by zero.
        float width = end - start;
        // Written as a negated comparison so that a width that is not a number is replaced too. A
        // clearly negative width passes and reverses the ramp.
        if (!(std::fabs(width) >= kFogStepWidth))
            width = kFogStepWidth;
        // Fog from 10 to 110 gives 1.1 and -0.01, so the factor is 1 at depth 10 and 0 at depth
        // 110.
        setRegister(29, end / width, -1.0f / width, 0.0f, 0.0f);
    } else
        setRegister(29, 0.00001f, 0.00002f, 0.0f, 0.0f);
}
