#include "Client/ClientMachineTexts.h"

#include <cctype>

std::string ClientTrimText(const std::string& text)
{
    const size_t b = text.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return std::string();
    const size_t e = text.find_last_not_of(" \t\r");
    return text.substr(b, e - b + 1);
}

ClientMeminfo ParseMeminfoText(const std::string& text)
{
    ClientMeminfo m;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string key = line.substr(0, colon);
        u64* slot = key == "MemTotal" ? &m.memTotal
                  : key == "SwapTotal" ? &m.swapTotal
                  : key == "MemAvailable" ? &m.memAvailable
                  : key == "SwapFree" ? &m.swapFree
                  : nullptr;
        if (slot == nullptr)
            continue;
        u64 value = 0;
        size_t i = colon + 1;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        bool digits = false;
        // Values beyond 2^50 kB are not memory sizes: the line is ignored.
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) && value < (u64(1) << 50); ++i) {
            value = value * 10 + static_cast<u64>(line[i] - '0');
            digits = true;
        }
        if (digits && value < (u64(1) << 50))
            *slot = value;
    }
    return m;
}

std::string ParseOsReleaseValue(const std::string& text, const char* key)
{
    const std::string prefix = std::string(key) + "=";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string value = ClientTrimText(line.substr(prefix.size()));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        std::string out;
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            out.push_back(value[i]);
        }
        return out;
    }
    return std::string();
}

std::vector<std::string> ParseAsoundCardsText(const std::string& text)
{
    std::vector<std::string> cards;
    size_t pos = 0;
    while (pos < text.size() && cards.size() < 64) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t i = line.find_first_not_of(' ');
        if (i == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[i])))
            continue;
        const size_t dash = line.find(" - ", i);
        if (dash == std::string::npos)
            continue;
        const std::string name = ClientTrimText(line.substr(dash + 3));
        if (!name.empty())
            cards.push_back(name);
    }
    return cards;
}

void ParseTrailingVersion(const std::string& text, s32 out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = 0;
    // The last run of digits and dots.
    size_t end = text.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(text[end - 1])))
        --end;
    size_t begin = end;
    while (begin > 0 && (std::isdigit(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '.'))
        --begin;
    int part = 0;
    u32 value = 0;
    bool any = false;
    for (size_t i = begin; i < end && part < 4; ++i) {
        if (text[i] == '.') {
            if (any)
                out[part++] = static_cast<s32>(value);
            value = 0;
            any = false;
        } else if (value < 100000000u) {
            value = value * 10 + static_cast<u32>(text[i] - '0');
            any = true;
        }
    }
    if (any && part < 4)
        out[part] = static_cast<s32>(value);
}

