// A graphics platform: binds the renderer to one window through one graphics interface, makes the
// render core, off-screen buffers (pbuffers) and presents frames.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixRenderCore;
class PixRenderSystem;

class PixRenPbuffer
{
public:
    virtual int width() = 0;
    virtual int height() = 0;
    virtual bool isValid() = 0;
    virtual void makeCurrent() = 0;
    // Invalidates, unlinks from the platform and deletes.
    virtual void release() = 0;
    virtual ~PixRenPbuffer() = default;
};

// Platform flags, from the compatibility rules.
constexpr u32 RenPlatformSwapByCopy = 0x002;
constexpr u32 RenPlatformColor32 = 0x004;
constexpr u32 RenPlatformDepth24 = 0x008;
constexpr u32 RenPlatformNoPbuffers = 0x020;
constexpr u32 RenPlatformSleepAfterPbuffers = 0x040;
constexpr u32 RenPlatformDxt1Opaque = 0x100;
constexpr u32 RenPlatformNoBufferObjects = 0x200;

class PixRenPlatform
{
public:
    virtual void makeCurrent() = 0;
    virtual void swapBuffers() = 0;
    virtual int colorBits() = 0;
    virtual int depthBits() = 0;
    virtual bool allowVertexBufferObjects() = 0;
    virtual bool allowPbuffers() = 0;
    // 0x83F0 (opaque) with RenPlatformDxt1Opaque, else 0x83F1.
    virtual int dxt1Format() = 0;
    virtual void* getProcAddress(const char* name) = 0;
    // The window-system extension string, or null.
    virtual const char* extensionsString() = 0;
    // Null when pbuffers are not possible.
    virtual PixRenPbuffer* makePbuffer(int width, int height) = 0;
    virtual PixRenderCore* makeRenderCore(PixRenderSystem* system) = 0;
    virtual void releasePbuffers() = 0;
    virtual void clearCurrentContext() = 0;
    virtual void appendName(WChar* buffer, int size) = 0;
    virtual void* direct3DDevice() = 0;
    virtual ~PixRenPlatform() = default;
};
