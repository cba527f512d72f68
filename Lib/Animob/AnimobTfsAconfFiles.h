// Configuration files read through the kernel's file layer: one whole-file read per name, answered
// pending until the file system has called back (at once on a local file system). Names are
// relative to the script directory, when one is given. The file is released once its read has
// ended, so that nothing of the file system holds on to the reader when the object's domain ends.
#pragma once

#include "Animob/AnimobRoot.h"
#include "TfsApi/PiTfsFileSystem.h"

#include <string>
#include <utility>

class AnimobTfsAconfFiles final : public PixAnimalAconfFiles, public PiTfsFileUser
{
public:
    explicit AnimobTfsAconfFiles(PiTfsFileSystem* fileSystem, std::u16string directory = {})
        : fileSystem_(fileSystem), directory_(std::move(directory))
    {
    }
    ~AnimobTfsAconfFiles();
    AnimobTfsAconfFiles(const AnimobTfsAconfFiles&) = delete;
    AnimobTfsAconfFiles& operator=(const AnimobTfsAconfFiles&) = delete;

    AnimobAconfRead readAconf(const std::u16string& name, std::string* text, std::string* error) override;
    void cancelAconf() override { release(); }

    // PiTfsFileUser
    void onReadComplete(PiTfsFile* file, u32 offset, PoTbufChain* data) override;
    void onReadError(PiTfsFile* file, u32 offset, TfsResult result, const WChar* details) override;
    void onEndOfFile(PiTfsFile*) override;
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    void release();

    PiTfsFileSystem* fileSystem_;
    std::u16string directory_;
    PiTfsFile* file_ = nullptr;
    std::u16string name_;
    std::string text_;
    std::string error_;
    bool done_ = false;
    bool failed_ = false;
};
