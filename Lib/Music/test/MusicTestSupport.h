// Shared pieces of the music tests: programs run to their end (lame, mpg123), the loopback peers
// of data/music_peer.py, a recording streaming player and a recording stream listener.
#pragma once

#include "HttpTestSupport.h"
#include "ToneWav.h"
#include "Music/PixStreamingMusicListener.h"
#include "PeerSkip.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PoTbuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

inline std::string MusicPeerScript()
{
    return std::string(ZAMTA_TEST_DATA_DIR) + "/music_peer.py";
}

inline std::string MusicTempDir()
{
    char pattern[] = "/tmp/zamta-music-XXXXXX";
    return mkdtemp(pattern) != nullptr ? std::string(pattern) : std::string();
}

// Runs the program to its end (at most seconds): true when it exited with 0; its standard output
// in out.
inline bool RunToEnd(const std::vector<std::string>& args, std::string* out, double seconds = 60.0)
{
    ChildPeer child;
    if (!child.start(args))
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!child.pump()) {
        if (std::chrono::steady_clock::now() > end) {
            child.stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (out != nullptr)
        *out = child.out;
    return child.status == 0;
}

inline bool HaveProgram(const char* path)
{
    return std::filesystem::exists(path);
}

// A 128 kbps mono MP3 of the tone made with lame in dir; empty when lame is missing or failed.
inline std::string MakeToneMp3(const std::string& dir, double seconds = 3.0)
{
    if (!HaveProgram("/usr/bin/lame"))
        return "";
    const std::string wav = dir + "/tone.wav";
    const std::string mp3 = dir + "/tone.mp3";
    WriteToneWav(wav, seconds);
    if (!RunToEnd({"/usr/bin/lame", "--quiet", "-b", "128", "-m", "m", wav, mp3}, nullptr))
        return "";
    return mp3;
}

inline std::string ReadFileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Both decoders may trim the encoder's delay differently: the offset at which ours[i] lines up with
// reference[i + offset], found over 2,000 samples after the first 4,000.
inline long AlignedOffset(const std::vector<s16>& ours, const std::vector<s16>& reference)
{
    auto difference = [&](long offset, size_t count) {
        long long sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += std::abs(static_cast<int>(ours[i + 4000]) - reference[static_cast<size_t>(4000 + offset) + i]);
        return sum;
    };
    long best = 0;
    long long bestSum = -1;
    for (long offset = -3000; offset <= 3000; ++offset) {
        const long long sum = difference(offset, 2000);
        if (bestSum < 0 || sum < bestSum) {
            bestSum = sum;
            best = offset;
        }
    }
    return best;
}

// The largest sample difference over ours[from, to) against the reference at offset.
inline int LargestDifference(const std::vector<s16>& ours, const std::vector<s16>& reference, long offset, size_t from,
                      size_t to)
{
    int largest = 0;
    for (size_t i = from; i < to; ++i)
        largest = std::max(largest, std::abs(static_cast<int>(ours[i]) -
                                             reference[static_cast<size_t>(static_cast<long>(i) + offset)]));
    return largest;
}

// mpg123's own mono 44,100 Hz decode of the file.
inline bool Mpg123Decode(const std::string& file, std::vector<s16>* reference)
{
    std::string raw;
    if (!RunToEnd({"/usr/bin/mpg123", "-q", "-m", "-r", "44100", "-e", "s16", "-s", file}, &raw))
        return false;
    reference->resize(raw.size() / 2);
    std::memcpy(reference->data(), raw.data(), reference->size() * 2);
    return true;
}


// One of the peers of music_peer.py ("icy" or "http") over dir, for at most lifetime seconds.
class MusicPeer
{
public:
    bool start(const std::string& mode, const std::string& dir, double lifetime = 60.0)
    {
        const std::string portFile = dir + "/" + mode + ".port";
        std::filesystem::remove(portFile);
        if (!child_.start({"/usr/bin/python3", MusicPeerScript(), mode, dir, portFile, std::to_string(lifetime)}))
            return false;
        for (int i = 0; i < 1000; ++i) {
            if (std::filesystem::exists(portFile)) {
                port = std::stoi(ReadFileBytes(portFile));
                return port > 0;
            }
            if (child_.pump())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    int port = 0;

private:
    ChildPeer child_;
};

// Keeps what is written as 16-bit samples; buffered is what bufferedTime() answers.
class RecordingPlayer final : public PiStreamingSoundPlayer
{
public:
    void set3d(const Triple&, const Triple&, double, double) override {}
    void setVolumeAndPan(double, double) override {}
    int write(PoTbuf* pcm) override
    {
        const u32 length = pcm->length();
        largestPiece = std::max(largestPiece, length);
        ++pieces;
        const size_t at = samples.size();
        samples.resize(at + length / 2);
        pcm->copyData(0, samples.data() + at, length & ~1u);
        return 0;
    }
    double bufferedTime() override { return buffered; }
    double finish() override { return 0; }

    std::vector<s16> samples;
    u32 largestPiece = 0;
    int pieces = 0;
    double buffered = 0;
};

// The events of a stream as texts: "error <text>", "started <station>|<genre>|<url>|<kbps>",
// "metadata <song>|<url>" ("(null)" for a null text), "stopped".
class RecordingListener final : public PixStreamingMusicListener
{
public:
    void onStreamingMusicError(PixRequest* request, const WChar* text) override
    {
        requests.push_back(request);
        events.push_back("error " + Narrow(text));
    }
    void onStreamingMusicStarted(PixRequest* request, const WChar* station, const WChar* genre, const WChar* url,
                                 int kbps) override
    {
        requests.push_back(request);
        events.push_back("started " + Narrow(station) + "|" + Narrow(genre) + "|" + Narrow(url) + "|" +
                         std::to_string(kbps));
    }
    void onStreamingMusicStopped(PixRequest* request) override
    {
        requests.push_back(request);
        events.push_back("stopped");
        ++stops;
    }
    void onStreamingMusicMetadata(PixRequest* request, const WChar* song, const WChar* url) override
    {
        requests.push_back(request);
        events.push_back("metadata " + (song ? Narrow(song) : std::string("(null)")) + "|" +
                         (url ? Narrow(url) : std::string("(null)")));
        if (song != nullptr)
            songs.emplace_back(song);
    }
    std::vector<std::string> events;
    std::vector<PixRequest*> requests;
    std::vector<std::u16string> songs;
    int stops = 0;
};

#include "Dns/PiDnsResolver.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TextSysMesgSender.h"
#include "ZamtaRequestApi/Request.h"

// Records the data-driven messages sent: their short names, targets, initiators and types.
class RecordingSysMesgSender final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter*, u64 target, u64 initiator,
                               int type) override
    {
        sent.push_back(Narrow(handle->shortName.chars()) + " " + std::to_string(target) + " " +
                       std::to_string(initiator) + " " + std::to_string(type));
    }
    std::vector<std::string> sent;
};

// Answers names at once: "nowhere" fails, "garbage" gives an unparsable text, others 127.0.0.1.
class InstantDnsResolver final : public PiDnsResolver
{
public:
    class Query final : public PixRequest
    {
    public:
        Query(InstantDnsResolver* owner, std::u16string name, PiDnsSingleResultRequester* requester)
            : owner_(owner), name_(std::move(name)), requester_(requester)
        {
        }
        void startRequest() override
        {
            owner_->names.push_back(Narrow(name_));
            PiDnsSingleResultRequester* requester = requester_;
            const std::u16string name = name_;
            delete this;
            if (name == u"nowhere")
                requester->onDnsError(this, 3, u"name not found");
            else if (name == u"garbage")
                requester->onDnsResult(this, u"not an address");
            else
                requester->onDnsResult(this, u"127.0.0.1");
        }
        void cancelRequest() override { delete this; }

    private:
        InstantDnsResolver* owner_;
        std::u16string name_;
        PiDnsSingleResultRequester* requester_;
    };
    PixRequest* newSingleResultDnsRequest(const WChar* name, PiDnsSingleResultRequester* requester, int) override
    {
        return new Query(this, name, requester);
    }
    PixRequest* newSetResultDnsRequest(const WChar*, PiDnsSetResultRequester*) override { return nullptr; }
    std::vector<std::string> names;
};

// A JSON string of bytes (each byte one code unit).
inline std::string JsonText(const std::string& bytes)
{
    std::string out = "\"";
    for (unsigned char c : bytes) {
        char escaped[8];
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

inline std::string Hex(const std::string& bytes)
{
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

// A metadata block of the ICY peer; length < 0: the length byte that fits the text.
struct IcyBlock
{
    std::string text;
    int length = -1;
};

// Writes dir/name.json for the ICY peer; chunk > 0 paces the answer in pieces, delay seconds apart.
inline void WriteIcyScenario(const std::string& dir, const std::string& name, const std::string& head,
                             const std::string& audio, int metaint, int audioBytes,
                             const std::vector<IcyBlock>& blocks = {}, int chunk = 0, double delay = 0)
{
    std::string json = "{\"head\": " + JsonText(head) + ", \"audio\": " + JsonText(audio) +
                       ", \"metaint\": " + std::to_string(metaint) +
                       ", \"audio_bytes\": " + std::to_string(audioBytes) + ", \"blocks\": [";
    for (size_t i = 0; i < blocks.size(); ++i) {
        json += (i ? ", " : "") + std::string("{\"hex\": \"") + Hex(blocks[i].text) + "\"";
        if (blocks[i].length >= 0)
            json += ", \"length\": " + std::to_string(blocks[i].length);
        json += "}";
    }
    json += "], \"chunk\": " + std::to_string(chunk) + ", \"delay\": " + std::to_string(delay);
    std::ofstream(dir + "/" + name + ".json") << json << "}";
}
