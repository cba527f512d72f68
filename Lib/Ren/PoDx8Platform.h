// The Direct3D 8 platform. No Direct3D 8 library exists on Linux: the platform never opens, so the
// window painter falls back to OpenGL.
#pragma once

#include "Ren/PixRenPlatform.h"

class PoDx8Platform final : public PixRenPlatform
{
public:
    // Fails at loading the library: 1, with the reason "DirectX 8 or higher is required".
    int openPlatform(void* window, char* errorText, int errorTextSize, u32 flags);
    // 1: never open.
    int closePlatform() { return 1; }

    void makeCurrent() override {}
    void swapBuffers() override {}
    int colorBits() override { return 0; }
    int depthBits() override { return 0; }
    bool allowVertexBufferObjects() override { return false; }
    bool allowPbuffers() override { return false; }
    int dxt1Format() override { return 0; }
    void* getProcAddress(const char*) override { return nullptr; }
    const char* extensionsString() override { return nullptr; }
    PixRenPbuffer* makePbuffer(int, int) override { return nullptr; }
    PixRenderCore* makeRenderCore(PixRenderSystem*) override { return nullptr; }
    void releasePbuffers() override {}
    void clearCurrentContext() override {}
    // " (DX8)".
    void appendName(WChar* buffer, int size) override;
    void* direct3DDevice() override { return nullptr; }

private:
    u32 flags_ = 0;
};

PoDx8Platform* NewDx8Platform();

// Appends suffix to the UTF-16 text in buffer (size units, terminator included), cut to fit.
void RenAppendPlatformName(WChar* buffer, int size, const WChar* suffix);
