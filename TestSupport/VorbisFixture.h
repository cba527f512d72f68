// Ogg Vorbis images for tests: a short mono tone written as 16-bit WAVE and encoded by oggenc
// (vorbis-tools), the way a sound designer's files are made.
#pragma once

#include "Os/OsChildProcess.h"
#include "ZamtaBase/ZamtaBase.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

struct VorbisTone
{
    std::string image;  // the .ogg file's bytes; empty when oggenc failed
    u32 sampleRate = 0;
    u32 frames = 0;     // mono 16-bit frames encoded
};

// frames of a sine tone at hz, mono, at sampleRate.
inline VorbisTone MakeVorbisTone(u32 frames, u32 sampleRate = 22050, double hz = 440)
{
    VorbisTone tone;
    tone.sampleRate = sampleRate;
    tone.frames = frames;
    char pattern[] = "/tmp/zamta-vorbis-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return tone;
    const std::filesystem::path dir(pattern);
    const std::filesystem::path wav = dir / "tone.wav", ogg = dir / "tone.ogg";
    {
        auto le = [](u32 v, int bytes) {
            std::string s;
            for (int i = 0; i < bytes; ++i)
                s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
            return s;
        };
        std::string data;
        for (u32 i = 0; i < frames; ++i) {
            const auto v = static_cast<s16>(std::lrint(8000.0 * std::sin(2 * M_PI * hz * i / sampleRate)));
            data += le(static_cast<u16>(v), 2);
        }
        const std::string fmt = le(1, 2) + le(1, 2) + le(sampleRate, 4) + le(sampleRate * 2, 4) + le(2, 2) + le(16, 2);
        const std::string chunks = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" + le(static_cast<u32>(data.size()), 4) + data;
        std::ofstream out(wav, std::ios::binary);
        out << "RIFF" << le(static_cast<u32>(chunks.size()), 4) << chunks;
    }
    int pid = 0, status = -1;
    if (OsSpawnDetached({"oggenc", "-Q", "-o", ogg.string(), wav.string()}, &pid) == 0) {
        bool reaped = false;
        for (int i = 0; i < 6000 && !(reaped = OsTryReapChild(pid, &status)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!reaped) {
            OsEndChild(pid, 1000);
            status = -1;
        }
    }
    if (status == 0) {
        std::ifstream in(ogg, std::ios::binary);
        tone.image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return tone;
}
