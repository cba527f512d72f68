// A recording Direct3D 8: the Direct3D object, the device and the surfaces, swap chains,
// textures and buffers it hands out. Every call is logged with its arguments
// ("SetRenderState(7, 1)"); objects are named by kind and number ("vb1", "surf3", "tex2") and
// logged by that name, null as "0". Results are scripted per operation (a queue of results taken
// one a call; an empty queue answers success); the display mode, the depth formats that match and
// the capabilities of the devices are fields. Surfaces and buffers keep real bytes, so that locks
// read and write memory. Everything handed out lives as long as the recording; reference counts
// are kept to check releases.
#pragma once

#include "Ren/PiRenDx8Device.h"
#include "Ren/PoDx8Platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class RecordingDx8
{
public:
    // --- the log
    std::vector<std::string> calls;

    bool has(const std::string& call) const
    {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
    // Calls that start with prefix.
    int count(const std::string& prefix) const
    {
        int n = 0;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }
    // Index of the first call at or after from that starts with prefix, or -1.
    int find(const std::string& prefix, size_t from = 0) const
    {
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
        return -1;
    }
    std::vector<std::string> starting(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }

    // --- scripted answers
    // Results of the named operation ("CreateDevice", "Present", "LockRect", "Lock", ...).
    std::map<std::string, std::deque<Dx8Result>> script;
    Dx8Result result(const std::string& operation)
    {
        auto found = script.find(operation);
        if (found == script.end() || found->second.empty()) return Dx8Ok;
        const Dx8Result r = found->second.front();
        found->second.pop_front();
        return r;
    }

    Dx8DisplayMode displayMode{1024, 768, 60, Dx8FormatX8R8G8B8};
    std::set<u32> depthFormats{Dx8FormatD24S8, Dx8FormatD15S1, Dx8FormatD16};
    Dx8AdapterIdentifier adapter;
    Dx8Caps hardwareCaps = DefaultCaps();
    // Capabilities of each device made, in order (the last one repeats); empty: hardwareCaps.
    std::vector<Dx8Caps> deviceCaps;
    // Added to the address of every buffer lock (a driver that answers unaligned addresses).
    u32 lockMisalign = 0;
    // Versions the create entry answers.
    std::set<u32> createVersions{220, 120};
    bool libraryLoads = true;
    bool createEntry = true;
    int clientWidth = 640;
    int clientHeight = 480;

    static Dx8Caps DefaultCaps()
    {
        Dx8Caps caps;
        caps.maxTextureBlendStages = 8;
        caps.maxSimultaneousTextures = 4;
        caps.maxStreams = 16;
        caps.vertexShaderVersion = 0xFFFE0101;
        caps.pixelShaderVersion = 0xFFFF0101;
        caps.maxVertexShaderConst = 96;
        return caps;
    }

    // --- objects
    class Object
    {
    public:
        Object(RecordingDx8* owner, std::string name) : owner_(owner), name_(std::move(name)) {}
        virtual ~Object() = default;
        const std::string& name() const { return name_; }
        int refs = 1;

    protected:
        u32 addRef()
        {
            return static_cast<u32>(++refs);
        }
        u32 release()
        {
            owner_->log("Release(" + name_ + ")");
            if (refs > 0) --refs;
            return static_cast<u32>(refs);
        }
        RecordingDx8* owner_;
        std::string name_;
    };

    class Surface final : public Object, public PiRenDx8Surface
    {
    public:
        Surface(RecordingDx8* owner, std::string name, Dx8SurfaceDesc desc) : Object(owner, std::move(name)), desc(desc)
        {
            const int bytes = Dx8FormatBits(desc.format) / 8;
            pitch = static_cast<int>(desc.width) * (bytes ? bytes : 4);
            if (desc.format == Dx8FormatDxt1 || desc.format == Dx8FormatDxt3 || desc.format == Dx8FormatDxt5)
                pitch = static_cast<int>((desc.width + 3) / 4 * (desc.format == Dx8FormatDxt1 ? 8 : 16));
            const u32 rows = desc.format >= Dx8FormatDxt1 ? (desc.height + 3) / 4 : desc.height;
            pixels.assign(static_cast<size_t>(pitch) * rows, 0);
        }
        u32 AddRef() override { return addRef(); }
        u32 Release() override { return release(); }
        Dx8Result GetDesc(Dx8SurfaceDesc* out) override
        {
            const Dx8Result r = owner_->result("GetDesc");
            if (!Dx8Failed(r)) *out = desc;
            return r;
        }
        Dx8Result LockRect(Dx8LockedRect* locked, const Dx8Rect* rect, u32 flags) override
        {
            char text[96];
            if (rect)
                std::snprintf(text, sizeof text, "LockRect(%s, %d, %d, %d, %d, 0x%x)", name_.c_str(), rect->left,
                              rect->top, rect->right, rect->bottom, flags);
            else
                std::snprintf(text, sizeof text, "LockRect(%s, all, 0x%x)", name_.c_str(), flags);
            owner_->log(text);
            const Dx8Result r = owner_->result("LockRect");
            if (Dx8Failed(r)) return r;
            const int bytes = pixels.empty() ? 0 : pitch / static_cast<int>(desc.width ? desc.width : 1);
            size_t offset = 0;
            if (rect && desc.format < Dx8FormatDxt1)
                offset = static_cast<size_t>(rect->top) * static_cast<size_t>(pitch) +
                         static_cast<size_t>(rect->left) * static_cast<size_t>(bytes);
            locked->bits = pixels.data() + offset;
            locked->pitch = pitch;
            lockedNow = true;
            return r;
        }
        Dx8Result UnlockRect() override
        {
            owner_->log("UnlockRect(" + name_ + ")");
            lockedNow = false;
            return owner_->result("UnlockRect");
        }
        Dx8SurfaceDesc desc;
        int pitch = 0;
        std::vector<u8> pixels;
        bool lockedNow = false;
    };

    class Texture final : public Object, public PiRenDx8Texture
    {
    public:
        Texture(RecordingDx8* owner, std::string name) : Object(owner, std::move(name)) {}
        u32 AddRef() override { return addRef(); }
        u32 Release() override { return release(); }
        u32 GetLevelCount() override { return static_cast<u32>(levels.size()); }
        Dx8Result GetSurfaceLevel(u32 level, PiRenDx8Surface** surface) override
        {
            owner_->log("GetSurfaceLevel(" + name_ + ", " + std::to_string(level) + ")");
            const Dx8Result r = owner_->result("GetSurfaceLevel");
            if (Dx8Failed(r) || level >= levels.size()) return Dx8Failed(r) ? r : Dx8InvalidCall;
            levels[level]->AddRef();
            *surface = levels[level];
            return r;
        }
        u32 format = 0;
        std::vector<Surface*> levels;
    };

    template <class Face>
    class Buffer final : public Object, public Face
    {
    public:
        Buffer(RecordingDx8* owner, std::string name, u32 length) : Object(owner, std::move(name)), bytes(length + 64, 0)
        {
        }
        u32 AddRef() override { return addRef(); }
        u32 Release() override { return release(); }
        Dx8Result Lock(u32 offset, u32 size, u8** data, u32 flags) override
        {
            char text[96];
            std::snprintf(text, sizeof text, "Lock(%s, %u, %u, 0x%x)", name_.c_str(), offset, size, flags);
            owner_->log(text);
            const Dx8Result r = owner_->result("Lock");
            if (Dx8Failed(r)) {
                *data = nullptr;
                return r;
            }
            // Aligned to 16 unless the recording says otherwise.
            const uintptr_t base = reinterpret_cast<uintptr_t>(bytes.data());
            const uintptr_t aligned = (base + 15) & ~uintptr_t{15};
            *data = bytes.data() + (aligned - base) + owner_->lockMisalign + offset;
            locked = true;
            return r;
        }
        Dx8Result Unlock() override
        {
            owner_->log("Unlock(" + name_ + ")");
            locked = false;
            return owner_->result("Unlock");
        }
        // The bytes as the device sees them.
        const u8* contents() const
        {
            const uintptr_t base = reinterpret_cast<uintptr_t>(bytes.data());
            const uintptr_t aligned = (base + 15) & ~uintptr_t{15};
            return bytes.data() + (aligned - base) + owner_->lockMisalign;
        }
        std::vector<u8> bytes;
        bool locked = false;
    };
    using VertexBuffer = Buffer<PiRenDx8VertexBuffer>;
    using IndexBuffer = Buffer<PiRenDx8IndexBuffer>;

    class SwapChain final : public Object, public PiRenDx8SwapChain
    {
    public:
        SwapChain(RecordingDx8* owner, std::string name) : Object(owner, std::move(name)) {}
        u32 AddRef() override { return addRef(); }
        u32 Release() override { return release(); }
        Dx8Result Present() override
        {
            owner_->log("Present(" + name_ + ")");
            return owner_->result("Present");
        }
        Dx8Result GetBackBuffer(u32, PiRenDx8Surface** surface) override
        {
            owner_->log("GetBackBuffer(" + name_ + ")");
            const Dx8Result r = owner_->result("GetBackBuffer");
            if (Dx8Failed(r)) return r;
            back->AddRef();
            *surface = back;
            return r;
        }
        Surface* back = nullptr;
    };

    class Device final : public Object, public PiRenDx8Device
    {
    public:
        Device(RecordingDx8* owner, std::string name, Dx8Caps caps) : Object(owner, std::move(name)), caps(caps) {}
        u32 AddRef() override { return addRef(); }
        u32 Release() override { return release(); }
        Dx8Result TestCooperativeLevel() override
        {
            owner_->log("TestCooperativeLevel()");
            return owner_->result("TestCooperativeLevel");
        }
        Dx8Result GetDeviceCaps(Dx8Caps* out) override
        {
            *out = caps;
            return Dx8Ok;
        }
        Dx8Result Reset(Dx8PresentParameters* p) override
        {
            owner_->log("Reset(" + std::to_string(p->backBufferWidth) + ", " + std::to_string(p->backBufferHeight) +
                        ", " + std::to_string(p->autoDepthStencilFormat) + ")");
            const Dx8Result r = owner_->result("Reset");
            if (!Dx8Failed(r)) makeSurfaces(*p);
            return r;
        }
        Dx8Result Present() override
        {
            owner_->log("Present()");
            return owner_->result("Present");
        }
        Dx8Result GetBackBuffer(u32, PiRenDx8Surface** surface) override
        {
            owner_->log("GetBackBuffer()");
            const Dx8Result r = owner_->result("GetBackBuffer");
            if (Dx8Failed(r)) return r;
            back->AddRef();
            *surface = back;
            return r;
        }
        Dx8Result GetDepthStencilSurface(PiRenDx8Surface** surface) override
        {
            owner_->log("GetDepthStencilSurface()");
            const Dx8Result r = owner_->result("GetDepthStencilSurface");
            if (Dx8Failed(r)) return r;
            depth->AddRef();
            *surface = depth;
            return r;
        }
        Dx8Result SetRenderTarget(PiRenDx8Surface* target, PiRenDx8Surface* depthSurface) override
        {
            owner_->log("SetRenderTarget(" + owner_->nameOf(target) + ", " + owner_->nameOf(depthSurface) + ")");
            return owner_->result("SetRenderTarget");
        }
        Dx8Result CreateAdditionalSwapChain(Dx8PresentParameters* p, PiRenDx8SwapChain** swapChain) override
        {
            owner_->log("CreateAdditionalSwapChain(" + std::to_string(p->backBufferWidth) + ", " +
                        std::to_string(p->backBufferHeight) + ")");
            const Dx8Result r = owner_->result("CreateAdditionalSwapChain");
            if (Dx8Failed(r)) return r;
            SwapChain* chain = owner_->make<SwapChain>("chain");
            chain->back = owner_->surface({p->backBufferFormat, 0, 0, p->backBufferWidth, p->backBufferHeight});
            chain->back->refs = 1;
            *swapChain = chain;
            return r;
        }
        Dx8Result CreateDepthStencilSurface(u32 width, u32 height, u32 format, u32, PiRenDx8Surface** surface) override
        {
            const Dx8Result r = owner_->result("CreateDepthStencilSurface");
            Surface* s = Dx8Failed(r) ? nullptr : owner_->surface({format, 0, 0, width, height});
            owner_->log("CreateDepthStencilSurface(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                        std::to_string(format) + ") -> " + owner_->nameOf(s));
            if (s) *surface = s;
            return r;
        }
        Dx8Result CreateRenderTarget(u32 width, u32 height, u32 format, u32, bool lockable,
                                     PiRenDx8Surface** surface) override
        {
            const Dx8Result r = owner_->result("CreateRenderTarget");
            Surface* s = Dx8Failed(r) ? nullptr : owner_->surface({format, Dx8UsageRenderTarget, 0, width, height});
            owner_->log("CreateRenderTarget(" + std::to_string(width) + ", " + std::to_string(height) + ", " +
                        std::to_string(format) + ", " + (lockable ? "lockable" : "-") + ") -> " + owner_->nameOf(s));
            if (s) *surface = s;
            return r;
        }
        Dx8Result CreateTexture(u32 width, u32 height, u32 levels, u32 usage, u32 format, u32 pool,
                                PiRenDx8Texture** texture) override
        {
            const Dx8Result r = owner_->result("CreateTexture");
            Texture* t = nullptr;
            if (!Dx8Failed(r)) {
                t = owner_->make<Texture>("tex");
                t->format = format;
                u32 w = width, h = height;
                for (u32 i = 0; i < (levels ? levels : 1); ++i) {
                    t->levels.push_back(owner_->surface({format, usage, pool, w, h}));
                    w = w > 1 ? (w + 1) / 2 : 1;
                    h = h > 1 ? (h + 1) / 2 : 1;
                }
            }
            char text[160];
            std::snprintf(text, sizeof text, "CreateTexture(%u, %u, %u, %u, 0x%x, %u) -> %s", width, height, levels,
                          usage, format, pool, owner_->nameOf(t).c_str());
            owner_->log(text);
            if (t) *texture = t;
            return r;
        }
        Dx8Result CreateVertexBuffer(u32 length, u32 usage, u32 fvf, u32 pool, PiRenDx8VertexBuffer** buffer) override
        {
            const Dx8Result r = owner_->result("CreateVertexBuffer");
            VertexBuffer* b = Dx8Failed(r) ? nullptr : owner_->make<VertexBuffer>("vb", length);
            char text[128];
            std::snprintf(text, sizeof text, "CreateVertexBuffer(%u, 0x%x, %u, %u) -> %s", length, usage, fvf, pool,
                          owner_->nameOf(b).c_str());
            owner_->log(text);
            if (b) *buffer = b;
            return r;
        }
        Dx8Result CreateIndexBuffer(u32 length, u32 usage, u32 format, u32 pool, PiRenDx8IndexBuffer** buffer) override
        {
            const Dx8Result r = owner_->result("CreateIndexBuffer");
            IndexBuffer* b = Dx8Failed(r) ? nullptr : owner_->make<IndexBuffer>("ib", length);
            char text[128];
            std::snprintf(text, sizeof text, "CreateIndexBuffer(%u, 0x%x, %u, %u) -> %s", length, usage, format, pool,
                          owner_->nameOf(b).c_str());
            owner_->log(text);
            if (b) *buffer = b;
            return r;
        }
        Dx8Result BeginScene() override
        {
            owner_->log("BeginScene()");
            return owner_->result("BeginScene");
        }
        Dx8Result EndScene() override
        {
            owner_->log("EndScene()");
            return owner_->result("EndScene");
        }
        Dx8Result Clear(u32, const Dx8Rect*, u32 flags, u32 color, float z, u32 stencil) override
        {
            char text[96];
            std::snprintf(text, sizeof text, "Clear(%u, 0x%08x, %g, %u)", flags, color, z, stencil);
            owner_->log(text);
            return owner_->result("Clear");
        }
        Dx8Result SetViewport(const Dx8Viewport* v) override
        {
            char text[96];
            std::snprintf(text, sizeof text, "SetViewport(%u, %u, %u, %u, %g, %g)", v->x, v->y, v->width, v->height,
                          v->minZ, v->maxZ);
            owner_->log(text);
            return owner_->result("SetViewport");
        }
        Dx8Result SetRenderState(u32 state, u32 value) override
        {
            owner_->log("SetRenderState(" + std::to_string(state) + ", " + std::to_string(value) + ")");
            return owner_->result("SetRenderState");
        }
        Dx8Result SetTextureStageState(u32 stage, u32 type, u32 value) override
        {
            owner_->log("SetTextureStageState(" + std::to_string(stage) + ", " + std::to_string(type) + ", " +
                        std::to_string(value) + ")");
            return owner_->result("SetTextureStageState");
        }
        Dx8Result SetTexture(u32 stage, PiRenDx8Texture* texture) override
        {
            owner_->log("SetTexture(" + std::to_string(stage) + ", " + owner_->nameOf(texture) + ")");
            return owner_->result("SetTexture");
        }
        Dx8Result ValidateDevice(u32* passes) override
        {
            owner_->log("ValidateDevice()");
            *passes = 1;
            return owner_->result("ValidateDevice");
        }
        Dx8Result SetStreamSource(u32 stream, PiRenDx8VertexBuffer* buffer, u32 stride) override
        {
            owner_->log("SetStreamSource(" + std::to_string(stream) + ", " + owner_->nameOf(buffer) + ", " +
                        std::to_string(stride) + ")");
            return owner_->result("SetStreamSource");
        }
        Dx8Result SetIndices(PiRenDx8IndexBuffer* buffer, u32 base) override
        {
            owner_->log("SetIndices(" + owner_->nameOf(buffer) + ", " + std::to_string(base) + ")");
            return owner_->result("SetIndices");
        }
        Dx8Result CreateVertexShader(const u32* declaration, const u32* function, u32* handle, u32 usage) override
        {
            std::string decl;
            for (const u32* d = declaration; d; ++d) {
                char token[16];
                std::snprintf(token, sizeof token, "%s%x", decl.empty() ? "" : " ", *d);
                decl += token;
                if (*d == 0xFFFFFFFF) break;
            }
            const Dx8Result r = owner_->result("CreateVertexShader");
            if (!Dx8Failed(r)) *handle = ++owner_->lastShaderHandle;
            char text[64];
            std::snprintf(text, sizeof text, "CreateVertexShader(code %x, usage %u) -> %u [", function ? function[0] : 0,
                          usage, Dx8Failed(r) ? 0 : *handle);
            owner_->log(text + decl + "]");
            return r;
        }
        Dx8Result DeleteVertexShader(u32 handle) override
        {
            owner_->log("DeleteVertexShader(" + std::to_string(handle) + ")");
            return owner_->result("DeleteVertexShader");
        }
        Dx8Result SetVertexShader(u32 handle) override
        {
            owner_->log("SetVertexShader(" + std::to_string(handle) + ")");
            return owner_->result("SetVertexShader");
        }
        Dx8Result SetVertexShaderConstant(u32 reg, const void* data, u32 count) override
        {
            owner_->log("SetVertexShaderConstant(" + std::to_string(reg) + ", " + std::to_string(count) + ")");
            const float* f = static_cast<const float*>(data);
            for (u32 i = 0; i < count * 4; ++i) owner_->vertexConstants[reg * 4 + i] = f[i];
            return owner_->result("SetVertexShaderConstant");
        }
        Dx8Result SetPixelShaderConstant(u32 reg, const void* data, u32 count) override
        {
            owner_->log("SetPixelShaderConstant(" + std::to_string(reg) + ", " + std::to_string(count) + ")");
            const float* f = static_cast<const float*>(data);
            for (u32 i = 0; i < count * 4; ++i) owner_->pixelConstants[reg * 4 + i] = f[i];
            return owner_->result("SetPixelShaderConstant");
        }
        Dx8Result DrawPrimitive(u32 type, u32 start, u32 count) override
        {
            owner_->log("DrawPrimitive(" + std::to_string(type) + ", " + std::to_string(start) + ", " +
                        std::to_string(count) + ")");
            return owner_->result("DrawPrimitive");
        }
        Dx8Result DrawIndexedPrimitive(u32 type, u32 minIndex, u32 numVertices, u32 startIndex, u32 count) override
        {
            owner_->log("DrawIndexedPrimitive(" + std::to_string(type) + ", " + std::to_string(minIndex) + ", " +
                        std::to_string(numVertices) + ", " + std::to_string(startIndex) + ", " +
                        std::to_string(count) + ")");
            return owner_->result("DrawIndexedPrimitive");
        }

        void makeSurfaces(const Dx8PresentParameters& p)
        {
            back = owner_->surface({p.backBufferFormat, Dx8UsageRenderTarget, 0, p.backBufferWidth, p.backBufferHeight});
            depth = owner_->surface({p.autoDepthStencilFormat, 0, 0, p.backBufferWidth, p.backBufferHeight});
        }
        Dx8Caps caps;
        Surface* back = nullptr;
        Surface* depth = nullptr;
    };

    class Direct3D final : public Object, public PiRenDx8Direct3D
    {
    public:
        Direct3D(RecordingDx8* owner, std::string name) : Object(owner, std::move(name)) {}
        u32 AddRef() override { return addRef(); }
        u32 Release() override { return release(); }
        Dx8Result GetAdapterIdentifier(u32, u32, Dx8AdapterIdentifier* out) override
        {
            *out = owner_->adapter;
            return owner_->result("GetAdapterIdentifier");
        }
        Dx8Result GetAdapterDisplayMode(u32, Dx8DisplayMode* mode) override
        {
            const Dx8Result r = owner_->result("GetAdapterDisplayMode");
            if (!Dx8Failed(r)) *mode = owner_->displayMode;
            return r;
        }
        Dx8Result CheckDepthStencilMatch(u32, u32, u32 adapterFormat, u32 targetFormat, u32 depthFormat) override
        {
            owner_->log("CheckDepthStencilMatch(" + std::to_string(adapterFormat) + ", " + std::to_string(targetFormat) +
                        ", " + std::to_string(depthFormat) + ")");
            return owner_->depthFormats.count(depthFormat) ? Dx8Ok : Dx8InvalidCall;
        }
        Dx8Result GetDeviceCaps(u32, u32, Dx8Caps* caps) override
        {
            *caps = owner_->hardwareCaps;
            return Dx8Ok;
        }
        Dx8Result CreateDevice(u32, u32, void*, u32 flags, Dx8PresentParameters* p, PiRenDx8Device** device) override
        {
            char text[128];
            std::snprintf(text, sizeof text, "CreateDevice(0x%x, %u, %u, %u)", flags, p->backBufferWidth,
                          p->backBufferHeight, p->autoDepthStencilFormat);
            owner_->log(text);
            const Dx8Result r = owner_->result("CreateDevice");
            if (Dx8Failed(r)) return r;
            Dx8Caps caps = owner_->hardwareCaps;
            if (!owner_->deviceCaps.empty()) {
                const size_t i = std::min(owner_->devicesMade, owner_->deviceCaps.size() - 1);
                caps = owner_->deviceCaps[i];
            }
            ++owner_->devicesMade;
            Device* made = owner_->make<Device>("dev", caps);
            made->makeSurfaces(*p);
            owner_->device = made;
            *device = made;
            return r;
        }
    };

    // The Direct3D object the create entry answers for a version (null when the version is not
    // among createVersions).
    PiRenDx8Direct3D* create(u32 version)
    {
        log("Direct3DCreate8(" + std::to_string(version) + ")");
        if (!createVersions.count(version)) return nullptr;
        direct3D = make<Direct3D>("d3d");
        return direct3D;
    }

    template <class T, class... A>
    T* make(const std::string& kind, A&&... args)
    {
        const std::string name = kind + std::to_string(++counts[kind]);
        auto object = std::make_unique<T>(this, name, std::forward<A>(args)...);
        T* raw = object.get();
        names[static_cast<const void*>(static_cast<const PiRenDx8Resource*>(raw))] = name;
        objects.push_back(std::move(object));
        return raw;
    }
    Surface* surface(Dx8SurfaceDesc desc) { return make<Surface>("surf", desc); }

    std::string nameOf(const PiRenDx8Resource* resource) const
    {
        if (!resource) return "0";
        auto found = names.find(static_cast<const void*>(resource));
        return found == names.end() ? "?" : found->second;
    }
    Object* object(const std::string& name) const
    {
        for (const auto& o : objects)
            if (o->name() == name) return o.get();
        return nullptr;
    }
    VertexBuffer* vertexBuffer(const std::string& name) const { return dynamic_cast<VertexBuffer*>(object(name)); }
    IndexBuffer* indexBuffer(const std::string& name) const { return dynamic_cast<IndexBuffer*>(object(name)); }
    Surface* surfaceNamed(const std::string& name) const { return dynamic_cast<Surface*>(object(name)); }
    Texture* texture(const std::string& name) const { return dynamic_cast<Texture*>(object(name)); }
    // Objects of a kind ("vb") whose references are not all given back.
    int live(const std::string& kind) const
    {
        int n = 0;
        for (const auto& o : objects)
            if (o->name().compare(0, kind.size(), kind) == 0 && o->refs > 0 &&
                std::isdigit(static_cast<unsigned char>(o->name()[kind.size()])))
                ++n;
        return n;
    }

    void log(const std::string& call) { calls.push_back(call); }

    Direct3D* direct3D = nullptr;
    Device* device = nullptr;
    size_t devicesMade = 0;
    u32 lastShaderHandle = 0x100;
    float vertexConstants[96 * 4] = {};
    float pixelConstants[8 * 4] = {};

private:
    std::vector<std::unique_ptr<Object>> objects;
    std::map<const void*, std::string> names;
    std::map<std::string, int> counts;
};

// Hands the Direct3D 8 platform a recording as its Direct3D while it lives (the source answers
// the recording's library, create entry, versions and client size); puts the installed source back.
class RecordingDx8Source
{
public:
    explicit RecordingDx8Source(RecordingDx8* recording,
                                PixRenderCore* (*makeCore)(PoDx8Platform*, PiRenDx8Device*, PixRenderSystem*) = nullptr)
    {
        active() = recording;
        source_.makeCore = makeCore;
        RenSetDx8Source(&source_);
    }
    ~RecordingDx8Source()
    {
        RenSetDx8Source(previous_);
        active() = nullptr;
    }
    RecordingDx8Source(const RecordingDx8Source&) = delete;
    RecordingDx8Source& operator=(const RecordingDx8Source&) = delete;

    static RecordingDx8*& active()
    {
        static RecordingDx8* current = nullptr;
        return current;
    }

private:
    RenDx8Source source_{
        [] { return active()->libraryLoads; },
        [] { return active()->createEntry; },
        [](u32 version) { return active()->create(version); },
        [](void*, int* width, int* height) {
            *width = active()->clientWidth;
            *height = active()->clientHeight;
        },
        nullptr,
    };
    const RenDx8Source* previous_ = RenCurrentDx8Source();
};
