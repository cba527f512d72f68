// Sound fixtures made by the tests: RIFF WAVE images, and the mix a voice must give, worked out
// frame by frame from the mixing rules (linear interpolation on a 32.32 position, gains from the
// left share (1 - pan) / 2, round to nearest, clamp).
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace soundtest {

inline void PutU32(std::string* s, u32 v)
{
    for (int i = 0; i < 4; ++i)
        s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

inline void PutU16(std::string* s, u32 v)
{
    s->push_back(static_cast<char>(v & 0xff));
    s->push_back(static_cast<char>((v >> 8) & 0xff));
}

inline std::string Chunk(const char* id, const std::string& body)
{
    std::string c(id, 4);
    PutU32(&c, static_cast<u32>(body.size()));
    c += body;
    if (body.size() % 2 != 0)
        c.push_back('\0');
    return c;
}

inline std::string FormatBody(u32 channels, u32 rate, u32 bits, u32 tag = 1)
{
    std::string f;
    PutU16(&f, tag);
    PutU16(&f, channels);
    PutU32(&f, rate);
    PutU32(&f, rate * channels * bits / 8);
    PutU16(&f, channels * bits / 8);
    PutU16(&f, bits);
    return f;
}

// "RIFF" size "WAVE" followed by the chunks given.
inline std::string Riff(const std::string& chunks)
{
    std::string w("RIFF");
    PutU32(&w, static_cast<u32>(4 + chunks.size()));
    return w + "WAVE" + chunks;
}

// n samples from, from + by, ...
inline std::vector<s16> Ramp(u32 n, int from, int by)
{
    std::vector<s16> v;
    for (u32 i = 0; i < n; ++i)
        v.push_back(static_cast<s16>(from + by * static_cast<int>(i)));
    return v;
}

inline std::string Samples16(const std::vector<s16>& samples)
{
    std::string d;
    for (s16 v : samples)
        PutU16(&d, static_cast<u16>(v));
    return d;
}

inline std::string Wave16(u32 channels, u32 rate, const std::vector<s16>& samples)
{
    return Riff(Chunk("fmt ", FormatBody(channels, rate, 16)) + Chunk("data", Samples16(samples)));
}

// A voice as the rules describe it, mixed on its own into sums (left, right per frame).
struct ExpectedVoice
{
    std::vector<float> left;   // source samples as float, per frame
    std::vector<float> right;
    double volume = 1;
    double pan = 0;
    double baseRate = 44100;
    double pitchBend = 0;
    // 0 for ever, n plays n times.
    u32 plays = 1;

    void addTo(std::vector<float>* sums, u32 frames) const
    {
        const double leftShare = (1.0 - pan) / 2.0;
        const float gl = static_cast<float>(leftShare * volume);
        const float gr = static_cast<float>((1.0 - leftShare) * volume);
        const u32 rate = static_cast<u32>(std::exp2(pitchBend) * baseRate);
        const u64 step = (static_cast<u64>(rate) << 32) / 44100;
        const u64 n = left.size();
        u64 position = 0;
        u32 played = 1;
        for (u32 f = 0; f < frames; ++f) {
            while ((position >> 32) >= n) {
                if (plays != 0 && played >= plays)
                    return;
                ++played;
                position -= n << 32;
            }
            const u64 i = position >> 32;
            const bool again = plays == 0 || played < plays;
            const u64 j = i + 1 < n ? i + 1 : (again ? 0 : i);
            const float frac = static_cast<float>(static_cast<u32>(position & 0xffffffffu)) / 4294967296.0f;
            const float vl = left[i] + (left[j] - left[i]) * frac;
            const float vr = right[i] + (right[j] - right[i]) * frac;
            (*sums)[2 * f] += gl * vl;
            (*sums)[2 * f + 1] += gr * vr;
            position += step;
        }
    }
};

inline std::vector<s16> Rounded(const std::vector<float>& sums)
{
    std::vector<s16> out;
    for (float s : sums)
        out.push_back(static_cast<s16>(std::clamp<long>(std::lrint(s), -32768, 32767)));
    return out;
}

inline ExpectedVoice MonoVoice(const std::vector<s16>& samples)
{
    ExpectedVoice v;
    for (s16 s : samples) {
        v.left.push_back(static_cast<float>(s));
        v.right.push_back(static_cast<float>(s));
    }
    return v;
}

// A mixer stream as the rules describe it: a ring of mono samples at a rate, played round and
// round with the gains given, its position carried from one mix to the next.
struct ExpectedStream
{
    std::vector<float> ring;
    float leftGain = 1;
    float rightGain = 1;
    u32 rate = 44100;
    u64 position = 0;

    void addTo(std::vector<float>* sums, u32 frames)
    {
        const u64 step = (static_cast<u64>(rate) << 32) / 44100;
        const u64 n = ring.size();
        for (u32 f = 0; f < frames; ++f) {
            const u64 i = position >> 32;
            const u64 j = i + 1 < n ? i + 1 : 0;
            const float frac = static_cast<float>(static_cast<u32>(position & 0xffffffffu)) / 4294967296.0f;
            const float v = ring[i] + (ring[j] - ring[i]) * frac;
            (*sums)[2 * f] += leftGain * v;
            (*sums)[2 * f + 1] += rightGain * v;
            position = (position + step) % (n << 32);
        }
    }
    std::vector<s16> mix(u32 frames)
    {
        std::vector<float> sums(static_cast<size_t>(frames) * 2, 0.0f);
        addTo(&sums, frames);
        return Rounded(sums);
    }
};

// The largest magnitude among the samples.
inline int Peak(const std::vector<s16>& samples)
{
    int peak = 0;
    for (s16 v : samples)
        peak = std::max(peak, std::abs(static_cast<int>(v)));
    return peak;
}

}  // namespace soundtest
