// A small downloadable-sounds (DLS Level 1) instrument set built in memory for tests: one melodic
// instrument (bank 0, program 0) with one region over every key and velocity, playing one 16-bit
// mono wave that loops over its whole length. The wave is a square wave of the given period.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

namespace dls_test_image_detail {

inline void Put16(std::string& out, u32 v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

inline void Put32(std::string& out, u32 v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A chunk: identifier, little-endian length, the body and a pad byte when the length is odd.
inline std::string Chunk(const char* id, const std::string& body)
{
    std::string out(id, 4);
    Put32(out, static_cast<u32>(body.size()));
    out += body;
    if (body.size() % 2 != 0)
        out += '\0';
    return out;
}

inline std::string List(const char* kind, const std::string& body)
{
    return Chunk("LIST", std::string(kind, 4) + body);
}

}  // namespace dls_test_image_detail

inline std::string DlsTestImage(u32 sampleRate = 22050, u32 samples = 2205, u32 period = 50, s16 amplitude = 16000)
{
    using namespace dls_test_image_detail;
    // wsmp: size 20, unity note 60, fine tune 0, attenuation 0, options 0, one forward loop.
    std::string wsmp;
    Put32(wsmp, 20);
    Put16(wsmp, 60);
    Put16(wsmp, 0);
    Put32(wsmp, 0);
    Put32(wsmp, 0);
    Put32(wsmp, 1);
    Put32(wsmp, 16);
    Put32(wsmp, 0);
    Put32(wsmp, 0);
    Put32(wsmp, samples);

    // rgnh: keys 0..127, velocities 0..127, options 0, key group 0.
    std::string rgnh;
    Put16(rgnh, 0);
    Put16(rgnh, 127);
    Put16(rgnh, 0);
    Put16(rgnh, 127);
    Put16(rgnh, 0);
    Put16(rgnh, 0);
    // wlnk: options 0, phase group 0, channel 1 (left), wave 0 of the pool table.
    std::string wlnk;
    Put16(wlnk, 0);
    Put16(wlnk, 0);
    Put32(wlnk, 1);
    Put32(wlnk, 0);
    const std::string region = List("rgn ", Chunk("rgnh", rgnh) + Chunk("wsmp", wsmp) + Chunk("wlnk", wlnk));

    // insh: one region, bank 0, program 0.
    std::string insh;
    Put32(insh, 1);
    Put32(insh, 0);
    Put32(insh, 0);
    const std::string instrument = List("ins ", Chunk("insh", insh) + List("lrgn", region));

    // fmt: PCM, mono, 16 bits.
    std::string fmt;
    Put16(fmt, 1);
    Put16(fmt, 1);
    Put32(fmt, sampleRate);
    Put32(fmt, sampleRate * 2);
    Put16(fmt, 2);
    Put16(fmt, 16);
    std::string data;
    for (u32 i = 0; i < samples; ++i)
        Put16(data, static_cast<u16>((i % period) < period / 2 ? amplitude : -amplitude));
    const std::string wave = List("wave", Chunk("fmt ", fmt) + Chunk("wsmp", wsmp) + Chunk("data", data));

    std::string colh;
    Put32(colh, 1);
    // ptbl: size 8, one cue at offset 0 of the pool.
    std::string ptbl;
    Put32(ptbl, 8);
    Put32(ptbl, 1);
    Put32(ptbl, 0);
    const std::string body = std::string("DLS ") + Chunk("colh", colh) + List("lins", instrument) +
                             Chunk("ptbl", ptbl) + List("wvpl", wave);
    std::string out("RIFF");
    Put32(out, static_cast<u32>(body.size()));
    return out + body;
}
