// A texture factory whose textures draw nothing: every creation and texture call is one line of
// text, uploads keep the first pixel of the region, the level count of new textures is settable,
// and byte sizes are those of level 0 (4 bytes a pixel; DXT1 half a byte, DXT3 and DXT5 one).
#pragma once

#include "Gra/Graster.h"
#include "Ren/PixRenderCore.h"

#include <cstdio>
#include <string>
#include <vector>

// Both create methods end in make, which numbers the texture, logs the creation and hands over a
// new object. Each texture writes its own calls back into the factory's list behind its "#n "
// prefix, and of, has and count search that list. Textures hold a raw pointer to the factory, so
// it has to outlive them; they are freed by releaseRenTexture, not by the factory.
class RecordingTextureFactory final : public PixRenTextureFactory
{
public:
    class Texture final : public PixRenTexture
    {
    public:
        Texture(RecordingTextureFactory* owner, int id, int levels, int bytes)
            : owner_(owner), id_(id), levels_(levels), bytes_(bytes)
        {
        }
        // The log line and the counter need members of this object, so they come before the
        // delete. The caller must not touch the pointer afterwards. made minus released gives the
        // textures still alive.
        void releaseRenTexture() override
        {
            log("release");
            ++owner_->released;
            delete this;
        }
        void setFilterMode(u8 mode) override { log("setFilterMode " + std::to_string(mode)); }
        void upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX, int dstY) override
        {
            char line[160];
            // Stays 0 when there is no source or the region is empty, so such an upload still
            // gives a complete line.
            unsigned first = 0;
            if (source != nullptr && width > 0 && height > 0) {
                const u8* p = source->pixel(srcX, srcY);
                // Packs the bytes lowest first and stops at four, which is what fits in 32 bits. A
                // three-byte pixel 11 22 33 (hex) prints as 00332211.
                for (int i = 0; i < source->bytesPerPixel && i < 4; ++i)
                    first |= unsigned(p[i]) << (8 * i);
            }
            // A missing source is logged as format -1.
            std::snprintf(line, sizeof line, "upload %d,%d %dx%d to %d,%d format %d first %08X", srcX, srcY, width,
                          height, dstX, dstY, source != nullptr ? source->format : -1, first);
            log(line);
        }
        void setUserFlag(bool flag) override
        {
            userFlag_ = flag;
            log(std::string("setUserFlag ") + (flag ? "1" : "0"));
        }
        bool userFlag() override { return userFlag_; }
        int levelCount() override { return levels_; }
        void setMaxLevel(int level) override { log("setMaxLevel " + std::to_string(level)); }
        void uploadLevel(const GrasterDesc*, int level, int, int, int, int, int, int) override
        {
            log("uploadLevel " + std::to_string(level));
        }
        void uploadCompressed(const void*, int bytes, int dxtKind, int level, int width, int height) override
        {
            char line[96];
            std::snprintf(line, sizeof line, "uploadCompressed level %d %dx%d kind %d bytes %d", level, width, height,
                          dxtKind, bytes);
            log(line);
        }
        int bitsPerPixel() override { return 32; }
        int byteSize() override { return bytes_; }
        void prepare(int) override {}
        void bind(u8) override {}
        bool isCompressed() override { return false; }

        bool userFlag_ = true;

    private:
        void log(const std::string& text) { owner_->calls.push_back("#" + std::to_string(id_) + " " + text); }
        RecordingTextureFactory* owner_;
        int id_;
        int levels_;
        int bytes_;
    };

    PixRenTexture* createTexture(int width, int height, int format, u8 wrap, bool mipmapped) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "createTexture %dx%d format %d wrap %d mip %d", width, height, format, wrap,
                      mipmapped ? 1 : 0);
        // Level 0 only, whether or not mipmapped is set: 64x32 gives 8192 bytes.
        return make(line, width * height * 4);
    }
    PixRenTexture* createCompressedTexture(int width, int height, int dxtKind, u8 wrap, bool mipmapped) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "createCompressedTexture %dx%d kind %d wrap %d mip %d", width, height,
                      dxtKind, wrap, mipmapped ? 1 : 0);
        // A refusal is logged but does not count in made, so the next texture takes the number
        // this one would have had.
        if (dxtKind < 1 || dxtKind > 3) {
            calls.push_back(std::string(line) + " refused");
            return nullptr;
        }
        // The division comes last, since 1 / 2 on its own would be zero in integers. An 8x8
        // texture takes 64 * 1 / 2 = 32 bytes for kind 1 and 64 * 2 / 2 = 64 for kinds 2 and 3.
        return make(line, width * height * (dxtKind == 1 ? 1 : 2) / 2);
    }
    int textureBytes(int width, int height, int format, bool mipmapped) override
    {
        char line[96];
        std::snprintf(line, sizeof line, "textureBytes %dx%d format %d mip %d", width, height, format,
                      mipmapped ? 1 : 0);
        calls.push_back(line);
        return width * height;
    }

    // The lines of one texture, without its "#n " prefix.
    std::vector<std::string> of(int id) const
    {
        // The space at the end keeps "#1 " from matching the lines of "#12 ". Creation lines start
        // with the method's name, so they are not among the results.
        const std::string prefix = "#" + std::to_string(id) + " ";
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c.substr(prefix.size()));
        return out;
    }
    // Compares the whole line, prefix included, whereas count matches only the start.
    bool has(const std::string& line) const
    {
        for (const std::string& c : calls)
            if (c == line)
                return true;
        return false;
    }
    int count(const std::string& start) const
    {
        // A start can cover several calls: "#1 upload" counts uploadLevel and uploadCompressed
        // lines of that texture too.
        int n = 0;
        for (const std::string& c : calls)
            n += c.compare(0, start.size(), start) == 0 ? 1 : 0;
        return n;
    }

    std::vector<std::string> calls;
    // Read when a texture is made; textures that already exist keep their count.
    int levels = 1;  // level count of new textures
    int made = 0;
    int released = 0;

private:
    PixRenTexture* make(const char* line, int bytes)
    {
        // Raised before it is used, so ids start at 1 and made is also the id of the newest
        // texture.
        ++made;
        calls.push_back(std::string(line) + " -> #" + std::to_string(made));
        return new Texture(this, made, levels, bytes);
    }
};
