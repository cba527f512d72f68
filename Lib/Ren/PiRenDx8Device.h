// The Direct3D 8 device as the renderer's Direct3D 8 path uses it: the Direct3D object, the device,
// its surfaces, swap chains, textures and buffers, with the operations the path calls and the
// values it passes and reads. The renderer's own types; no run-time device exists on Linux (the
// platform finds none), tests drive a recording one.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

using Dx8Result = s32;

// Codes with the top bit set become negative in the signed type, and that sign is what Dx8Failed
// tests.
constexpr Dx8Result Dx8Ok = 0;
constexpr Dx8Result Dx8Fail = static_cast<Dx8Result>(0x80004005u);
constexpr Dx8Result Dx8OutOfMemory = static_cast<Dx8Result>(0x8007000Eu);
constexpr Dx8Result Dx8OutOfVideoMemory = static_cast<Dx8Result>(0x8876017Cu);
constexpr Dx8Result Dx8InvalidCall = static_cast<Dx8Result>(0x8876086Cu);
// While the device is lost it cannot be reset yet; the not-reset code means that Reset may now be
// tried.
constexpr Dx8Result Dx8DeviceLost = static_cast<Dx8Result>(0x88760868u);
constexpr Dx8Result Dx8DeviceNotReset = static_cast<Dx8Result>(0x88760869u);

// Positive codes count as success too, so comparing with Dx8Ok is a stricter test than this one.
inline bool Dx8Failed(Dx8Result result)
{
    return result < 0;
}

// Surface, texture and buffer formats.
enum Dx8Format : u32
{
    // An X in a name marks bits that are present but unused, so X8R8G8B8 takes 32 bits like
    // A8R8G8B8 but stores no alpha.
    Dx8FormatUnknown = 0,
    Dx8FormatR8G8B8 = 20,
    Dx8FormatA8R8G8B8 = 21,
    Dx8FormatX8R8G8B8 = 22,
    Dx8FormatR5G6B5 = 23,
    Dx8FormatX1R5G5B5 = 24,
    Dx8FormatA1R5G5B5 = 25,
    Dx8FormatD16Lockable = 70,
    Dx8FormatD32 = 71,
    Dx8FormatD15S1 = 73,
    Dx8FormatD24S8 = 75,
    Dx8FormatD24X8 = 77,
    Dx8FormatD24X4S4 = 79,
    Dx8FormatD16 = 80,
    Dx8FormatIndex16 = 101,
    // The compressed formats are four characters packed with the first in the lowest byte: 0x44,
    // 0x58, 0x54, 0x31 spell DXT1.
    Dx8FormatDxt1 = 0x31545844,  // "DXT1"
    Dx8FormatDxt3 = 0x33545844,  // "DXT3"
    Dx8FormatDxt5 = 0x35545844,  // "DXT5"
};

// Bits of a colour or depth-stencil format (0 for others).
int Dx8FormatBits(u32 format);

constexpr u32 Dx8DeviceHardware = 1;

// CreateDevice behaviour flags.
constexpr u32 Dx8CreateFpuPreserve = 0x02;
constexpr u32 Dx8CreateMultithreaded = 0x04;
// A pure device goes together with hardware vertex processing, never with the software flag.
constexpr u32 Dx8CreatePureDevice = 0x10;
constexpr u32 Dx8CreateSoftwareVertexProcessing = 0x20;
constexpr u32 Dx8CreateHardwareVertexProcessing = 0x40;

// Resource usage, pools and lock flags.
constexpr u32 Dx8UsageRenderTarget = 0x1;
constexpr u32 Dx8UsageWriteOnly = 0x8;
constexpr u32 Dx8UsageSoftwareProcessing = 0x10;
constexpr u32 Dx8UsageDynamic = 0x200;
// Resources in the default pool must be released before Reset and created again afterwards;
// managed ones survive it.
constexpr u32 Dx8PoolDefault = 0;
constexpr u32 Dx8PoolManaged = 1;
constexpr u32 Dx8LockReadOnly = 0x10;
constexpr u32 Dx8LockNoSystemLock = 0x800;
// Promises not to touch data that earlier draws still use, so the lock need not wait. Discard
// instead gives up the whole old content; both are meant for dynamic buffers.
constexpr u32 Dx8LockNoOverwrite = 0x1000;
constexpr u32 Dx8LockDiscard = 0x2000;

// Clear targets.
constexpr u32 Dx8ClearTarget = 1;
// The clear flags combine by OR, so colour, depth and stencil together are 7. Asking for stencil
// needs a depth format that has stencil bits.
constexpr u32 Dx8ClearZBuffer = 2;
constexpr u32 Dx8ClearStencil = 4;

// Present: copy with vertical sync.
constexpr u32 Dx8SwapEffectCopyVsync = 4;

// The formats start as unknown and must be filled in before use. The copying swap effect goes with
// the single back buffer set here, and a windowed size of 0 takes the window's client area.
struct Dx8PresentParameters
{
    u32 backBufferWidth = 0;
    u32 backBufferHeight = 0;
    u32 backBufferFormat = Dx8FormatUnknown;
    u32 backBufferCount = 1;
    u32 multiSampleType = 0;
    u32 swapEffect = Dx8SwapEffectCopyVsync;
    void* deviceWindow = nullptr;
    bool windowed = true;
    bool enableAutoDepthStencil = true;
    u32 autoDepthStencilFormat = Dx8FormatUnknown;
    bool lockableBackBuffer = true;
};

struct Dx8DisplayMode
{
    u32 width = 0;
    u32 height = 0;
    u32 refreshRate = 0;
    u32 format = Dx8FormatUnknown;
};

struct Dx8AdapterIdentifier
{
    char driver[512] = {};
    char description[512] = {};
    u64 driverVersion = 0;
    u32 vendorId = 0;
    u32 deviceId = 0;
    u32 subSysId = 0;
    u32 revision = 0;
    u8 deviceIdentifier[16] = {};
    u32 whqlLevel = 0;
};

// The capability fields the path reads and logs.
struct Dx8Caps
{
    // Apart from the device type everything starts at zero, so a record that was never filled
    // claims no capability.
    u32 deviceType = Dx8DeviceHardware;
    u32 caps = 0;
    u32 caps2 = 0;
    u32 devCaps = 0;
    u32 primitiveMiscCaps = 0;
    u32 rasterCaps = 0;
    u32 textureCaps = 0;
    u32 maxTextureWidth = 0;
    u32 maxTextureHeight = 0;
    u32 maxTextureBlendStages = 0;
    u32 maxSimultaneousTextures = 0;
    u32 maxStreams = 0;
    u32 vertexShaderVersion = 0;  // 0xFFFE0000 | major << 8 | minor
    u32 maxVertexShaderConst = 0;
    u32 pixelShaderVersion = 0;  // 0xFFFF0000 | major << 8 | minor
};

// The mask drops the upper tag, so this serves vertex and pixel shader versions alike: 0xFFFE0101
// shifted right by 8 ends in 01, giving major 1. A version of 0 gives 0.
inline int Dx8ShaderMajor(u32 version)
{
    return static_cast<int>(version >> 8 & 0xFF);
}
inline int Dx8ShaderMinor(u32 version)
{
    return static_cast<int>(version & 0xFF);
}

struct Dx8SurfaceDesc
{
    u32 format = Dx8FormatUnknown;
    u32 usage = 0;
    u32 pool = Dx8PoolDefault;
    u32 width = 0;
    u32 height = 0;
};

// The pitch is the distance in bytes between rows and can exceed the pixels' own size, so rows
// must be stepped by it. With a pitch of 12, row 2 starts at byte 24 even if a row holds only 10
// bytes of pixels. For the DXT formats a row is a row of 4 by 4 blocks.
struct Dx8LockedRect
{
    int pitch = 0;
    void* bits = nullptr;
};

// Right and bottom lie just outside the area, so 0, 0, 64, 32 covers 64 by 32 pixels. The members
// have no defaults and must all be set.
struct Dx8Rect
{
    s32 left, top, right, bottom;
};

struct Dx8Viewport
{
    u32 x, y, width, height;
    float minZ, maxZ;
};

// Render states, texture-stage states and their values that the path sends.
enum Dx8RenderStateType : u32
{
    // Depth writing works only while the depth test is enabled, so drawing that must write depth
    // without testing needs the test on with a function that always passes.
    Dx8RsZEnable = 7,
    Dx8RsFillMode = 8,
    Dx8RsZWriteEnable = 14,
    Dx8RsAlphaTestEnable = 15,
    Dx8RsSrcBlend = 19,
    Dx8RsDestBlend = 20,
    Dx8RsCullMode = 22,
    Dx8RsZFunc = 23,
    Dx8RsAlphaRef = 24,
    Dx8RsAlphaFunc = 25,
    Dx8RsDitherEnable = 26,
    Dx8RsAlphaBlendEnable = 27,
    Dx8RsFogEnable = 28,
    Dx8RsFogColor = 34,
    Dx8RsStencilEnable = 52,
    // The three outcomes exclude each other: the stencil test fails, it passes but depth fails, or
    // both pass.
    Dx8RsStencilFail = 53,
    Dx8RsStencilZFail = 54,
    Dx8RsStencilPass = 55,
    Dx8RsStencilFunc = 56,
    Dx8RsStencilRef = 57,
    Dx8RsStencilMask = 58,
    Dx8RsStencilWriteMask = 59,
    Dx8RsLighting = 137,
    Dx8RsFogVertexMode = 140,
};

// Addressing and filtering are set per stage here, through the same call as the colour and alpha
// operations.
enum Dx8TextureStageStateType : u32
{
    Dx8TssColorOp = 1,
    Dx8TssColorArg1 = 2,
    Dx8TssColorArg2 = 3,
    Dx8TssAlphaOp = 4,
    Dx8TssAlphaArg1 = 5,
    Dx8TssAlphaArg2 = 6,
    Dx8TssAddressU = 13,
    Dx8TssAddressV = 14,
    Dx8TssMagFilter = 16,
    Dx8TssMinFilter = 17,
    Dx8TssMipFilter = 18,
};

// Draw calls count primitives, not vertices. Twelve vertices make 4 triangles as a list but 10 as
// a strip or fan, and 6 lines as a list but 11 as a strip.
enum Dx8PrimitiveType : u32
{
    Dx8PrimitivePointList = 1,
    Dx8PrimitiveLineList = 2,
    Dx8PrimitiveLineStrip = 3,
    Dx8PrimitiveTriangleList = 4,
    Dx8PrimitiveTriangleStrip = 5,
    Dx8PrimitiveTriangleFan = 6,
};

// Lifetime goes by reference count. The protected destructors keep callers from deleting through
// an interface, so each reference held must be given back with Release.
class PiRenDx8Resource
{
public:
    virtual u32 AddRef() = 0;
    virtual u32 Release() = 0;

protected:
    ~PiRenDx8Resource() = default;
};

class PiRenDx8Surface : public PiRenDx8Resource
{
public:
    virtual Dx8Result GetDesc(Dx8SurfaceDesc* desc) = 0;
    // A null rect locks the whole surface.
    virtual Dx8Result LockRect(Dx8LockedRect* locked, const Dx8Rect* rect, u32 flags) = 0;
    // The pointer obtained from LockRect must not be used after this.
    virtual Dx8Result UnlockRect() = 0;

protected:
    ~PiRenDx8Surface() = default;
};

class PiRenDx8Texture : public PiRenDx8Resource
{
public:
    // Level 0 is the largest and each next one halves both sides, down to 1. A full chain for 64
    // by 16 has 7 levels, ending with 4x1, 2x1 and 1x1.
    virtual u32 GetLevelCount() = 0;
    // The level's surface, with a reference the caller releases.
    virtual Dx8Result GetSurfaceLevel(u32 level, PiRenDx8Surface** surface) = 0;

protected:
    ~PiRenDx8Texture() = default;
};

class PiRenDx8VertexBuffer : public PiRenDx8Resource
{
public:
    // Offset and size are in bytes, and 0 for both locks the whole buffer.
    virtual Dx8Result Lock(u32 offset, u32 size, u8** data, u32 flags) = 0;
    virtual Dx8Result Unlock() = 0;

protected:
    ~PiRenDx8VertexBuffer() = default;
};

class PiRenDx8IndexBuffer : public PiRenDx8Resource
{
public:
    // With the 16-bit format, index n lies at byte 2n.
    virtual Dx8Result Lock(u32 offset, u32 size, u8** data, u32 flags) = 0;
    virtual Dx8Result Unlock() = 0;

protected:
    ~PiRenDx8IndexBuffer() = default;
};

class PiRenDx8SwapChain : public PiRenDx8Resource
{
public:
    virtual Dx8Result Present() = 0;
    // The surface comes with a reference that the caller must release; one still held makes a
    // later Reset fail.
    virtual Dx8Result GetBackBuffer(u32 index, PiRenDx8Surface** surface) = 0;

protected:
    ~PiRenDx8SwapChain() = default;
};

class PiRenDx8Device : public PiRenDx8Resource
{
public:
    virtual Dx8Result TestCooperativeLevel() = 0;
    virtual Dx8Result GetDeviceCaps(Dx8Caps* caps) = 0;
    // Render states return to their defaults, so any cached copy of them must be dropped or sent
    // again.
    virtual Dx8Result Reset(Dx8PresentParameters* parameters) = 0;
    virtual Dx8Result Present() = 0;
    virtual Dx8Result GetBackBuffer(u32 index, PiRenDx8Surface** surface) = 0;
    virtual Dx8Result GetDepthStencilSurface(PiRenDx8Surface** surface) = 0;
    // A null target keeps the current colour target, while a null depth surface turns depth
    // buffering off. The viewport goes back to the full target, so a smaller one must be set after
    // this call.
    virtual Dx8Result SetRenderTarget(PiRenDx8Surface* target, PiRenDx8Surface* depth) = 0;
    virtual Dx8Result CreateAdditionalSwapChain(Dx8PresentParameters* parameters, PiRenDx8SwapChain** swapChain) = 0;
    virtual Dx8Result CreateDepthStencilSurface(u32 width, u32 height, u32 format, u32 multiSample,
                                                PiRenDx8Surface** surface) = 0;
    virtual Dx8Result CreateRenderTarget(u32 width, u32 height, u32 format, u32 multiSample, bool lockable,
                                         PiRenDx8Surface** surface) = 0;
    // Zero levels asks for the full chain down to 1 by 1, and 1 for the top level alone.
    virtual Dx8Result CreateTexture(u32 width, u32 height, u32 levels, u32 usage, u32 format, u32 pool,
                                    PiRenDx8Texture** texture) = 0;
    virtual Dx8Result CreateVertexBuffer(u32 length, u32 usage, u32 fvf, u32 pool, PiRenDx8VertexBuffer** buffer) = 0;
    virtual Dx8Result CreateIndexBuffer(u32 length, u32 usage, u32 format, u32 pool, PiRenDx8IndexBuffer** buffer) = 0;
    // Drawing belongs between this call and EndScene, and Present comes after the scene has ended.
    virtual Dx8Result BeginScene() = 0;
    virtual Dx8Result EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport, not necessarily the whole target.
    virtual Dx8Result Clear(u32 count, const Dx8Rect* rects, u32 flags, u32 color, float z, u32 stencil) = 0;
    virtual Dx8Result SetViewport(const Dx8Viewport* viewport) = 0;
    virtual Dx8Result SetRenderState(u32 state, u32 value) = 0;
    virtual Dx8Result SetTextureStageState(u32 stage, u32 type, u32 value) = 0;
    // The device keeps a reference to a texture that is set; passing null for the stage lets it
    // go.
    virtual Dx8Result SetTexture(u32 stage, PiRenDx8Texture* texture) = 0;
    virtual Dx8Result ValidateDevice(u32* passes) = 0;
    virtual Dx8Result SetStreamSource(u32 stream, PiRenDx8VertexBuffer* buffer, u32 stride) = 0;
    // The base is added to every index when drawing, so index 5 with a base of 100 reads vertex
    // 105.
    virtual Dx8Result SetIndices(PiRenDx8IndexBuffer* buffer, u32 baseVertexIndex) = 0;
    virtual Dx8Result CreateVertexShader(const u32* declaration, const u32* function, u32* handle, u32 usage) = 0;
    virtual Dx8Result DeleteVertexShader(u32 handle) = 0;
    // A handle from CreateVertexShader, or a fixed-function vertex format.
    virtual Dx8Result SetVertexShader(u32 handle) = 0;
    // The count is in registers of four floats, so a 4 by 4 matrix takes 4 registers and 64 bytes
    // of data.
    virtual Dx8Result SetVertexShaderConstant(u32 reg, const void* data, u32 count) = 0;
    virtual Dx8Result SetPixelShaderConstant(u32 reg, const void* data, u32 count) = 0;
    virtual Dx8Result DrawPrimitive(u32 type, u32 startVertex, u32 primitiveCount) = 0;
    // The vertex range is given before the base index is added. Two listed triangles using indices
    // 10 to 13 pass a minIndex of 10, 4 vertices and 2 primitives, and read 6 indices.
    virtual Dx8Result DrawIndexedPrimitive(u32 type, u32 minIndex, u32 numVertices, u32 startIndex,
                                           u32 primitiveCount) = 0;

protected:
    ~PiRenDx8Device() = default;
};

class PiRenDx8Direct3D : public PiRenDx8Resource
{
public:
    virtual Dx8Result GetAdapterIdentifier(u32 adapter, u32 flags, Dx8AdapterIdentifier* identifier) = 0;
    virtual Dx8Result GetAdapterDisplayMode(u32 adapter, Dx8DisplayMode* mode) = 0;
    // Asks whether a depth format works with a given target format, which has to be settled before
    // the device is created with that pair.
    virtual Dx8Result CheckDepthStencilMatch(u32 adapter, u32 deviceType, u32 adapterFormat, u32 renderTargetFormat,
                                             u32 depthStencilFormat) = 0;
    virtual Dx8Result GetDeviceCaps(u32 adapter, u32 deviceType, Dx8Caps* caps) = 0;
    virtual Dx8Result CreateDevice(u32 adapter, u32 deviceType, void* window, u32 behaviourFlags,
                                   Dx8PresentParameters* parameters, PiRenDx8Device** device) = 0;

protected:
    ~PiRenDx8Direct3D() = default;
};
