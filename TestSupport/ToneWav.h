// A test tone as a WAV file, for the MP3 encoder that makes the radio tests' and benchmarks'
// streams.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

// A WAV file of 16-bit mono PCM at 44,100 Hz: a 440 Hz and a 1,250 Hz tone, seconds long.
inline void WriteToneWav(const std::string& path, double seconds)
{
    const u32 rate = 44100;
    const u32 samples = static_cast<u32>(seconds * rate);
    std::vector<s16> pcm(samples);
    for (u32 i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / rate;
        pcm[i] = static_cast<s16>(9000.0 * std::sin(2 * M_PI * 440.0 * t) + 5000.0 * std::sin(2 * M_PI * 1250.0 * t));
    }
    std::ofstream f(path, std::ios::binary);
    auto u32le = [&](u32 v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16le = [&](u16 v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32le(36 + samples * 2);
    f.write("WAVEfmt ", 8);
    u32le(16);
    u16le(1);
    u16le(1);
    u32le(rate);
    u32le(rate * 2);
    u16le(2);
    u16le(16);
    f.write("data", 4);
    u32le(samples * 2);
    f.write(reinterpret_cast<const char*>(pcm.data()), samples * 2);
}
