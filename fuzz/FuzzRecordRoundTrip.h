// One generated record family over arbitrary bytes and text: the decoder stays inside the data,
// whatever decodes marshals again into no more bytes than it consumed and prints, and the text
// parser stays inside the text.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"
#include "Tbuf/PoTbuf.h"

#include <cstdlib>
#include <vector>

template <class R>
void FuzzRecordRoundTrip(Result (*demarshal)(const void*, unsigned, R*, unsigned*),
                         unsigned (*marshal)(const R&, void*, unsigned), int (*print)(char*, unsigned, const R*),
                         unsigned (*parse)(const char*, unsigned, R*), const std::vector<u8>& bytes)
{
    const unsigned n = static_cast<unsigned>(bytes.size());
    R r{};
    unsigned consumed = 0;
    if (demarshal(bytes.data(), n, &r, &consumed) == Ok) {
        u8 again[1400];
        const unsigned written = marshal(r, again, sizeof again);
        if (consumed > n || written == 0 || written > consumed)
            std::abort();
        char text[8192];
        const int printed = print(text, sizeof text, &r);
        R back{};
        if (printed <= 0 || parse(text, static_cast<unsigned>(printed), &back) > static_cast<unsigned>(printed))
            std::abort();
    }
    R parsed{};
    if (parse(reinterpret_cast<const char*>(bytes.data()), n, &parsed) > n)
        std::abort();
}

// The family's registered text parser over arbitrary text; what it makes is freed.
template <class R>
void FuzzRecordPrettyParse(const std::vector<u8>& bytes)
{
    PoTbuf* out = nullptr;
    if (R::daspPrettyParse(&out, reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size())) &&
        out)
        out->deleteMe(__FILE__, __LINE__);
}
