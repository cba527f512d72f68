// The MP3 sink of internet radio decoding a 128 kbit/s stream (its GStreamer pipeline, fed in
// network-sized pieces, PCM handed to a player that always has room) beside a bare libmpg123 feed
// loop over the same bytes giving the same mono 16-bit PCM at 44,100 Hz. The stream is a
// 20-second tone made with lame when the program starts. Wall-clock times: the pipeline decodes
// on its own threads.
#include "Music/Mp3Sink.h"
#include "Sound/PixSoundAssetManager2.h"
#include "Tbuf/PoTbuf.h"
#include "ToneWav.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double Seconds = 20.0;
constexpr size_t Piece = 4096;

std::string MakeStream()
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench-mp3-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav = (dir / "tone.wav").string(), mp3 = (dir / "tone.mp3").string();
    WriteToneWav(wav, Seconds);
    const char* argv[] = {"lame", "--quiet", "-b", "128", "-m", "m", wav.c_str(), mp3.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "lame", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return {};
    int status = 0;
    waitpid(child, &status, 0);
    std::ifstream in(mp3, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? bytes : std::string();
}

const std::string& Stream()
{
    static const std::string s = MakeStream();
    return s;
}

// Always has room; counts what it is given.
struct CountingPlayer final : PiStreamingSoundPlayer
{
    void set3d(const Triple&, const Triple&, double, double) override {}
    void setVolumeAndPan(double, double) override {}
    int write(PoTbuf* pcm) override
    {
        bytes += pcm->length();
        return 0;
    }
    double bufferedTime() override { return 0.0; }
    double finish() override { return 0.0; }
    u64 bytes = 0;
};

// The bare decode of the whole stream: its PCM bytes.
u64 PeerDecode(const std::string& mp3, std::vector<unsigned char>* out)
{
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    mpg123_format_none(h);
    mpg123_format(h, 44100, MPG123_MONO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    u64 total = 0;
    for (size_t at = 0; at < mp3.size(); at += Piece) {
        const size_t n = std::min(Piece, mp3.size() - at);
        size_t done = 0;
        int r = mpg123_decode(h, reinterpret_cast<const unsigned char*>(mp3.data() + at), n, out->data(), out->size(), &done);
        total += done;
        while (r != MPG123_ERR && r != MPG123_NEED_MORE) {
            r = mpg123_decode(h, nullptr, 0, out->data(), out->size(), &done);
            total += done;
        }
    }
    mpg123_delete(h);
    return total;
}

void Run(benchmark::State& state, bool makeUntimed)
{
    const std::string& mp3 = Stream();
    if (mp3.empty()) {
        state.SkipWithError("lame is needed to make the stream");
        return;
    }
    mpg123_init();
    // The sink's pipeline decodes on its own thread: the run ends when the stream has ended and
    // all of its PCM has reached the player.
    u64 pcm = 0;
    for (auto _ : state) {
        CountingPlayer player;
        if (makeUntimed)
            state.PauseTiming();
        Mp3Sink* sink = NewMp3Sink(&player);
        if (makeUntimed)
            state.ResumeTiming();
        for (size_t at = 0; at < mp3.size(); at += Piece) {
            const u32 n = static_cast<u32>(std::min(Piece, mp3.size() - at));
            PoTbuf* t = NewTbuf();
            std::memcpy(t->extend(n, TBUF_HERE), mp3.data() + at, n);
            sink->receiveMp3Data(t);
            sink->decode();
        }
        sink->endOfStream();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sink->finished() && std::chrono::steady_clock::now() < limit)
            sink->decode();
        delete sink;
        pcm = player.bytes;
    }
    state.counters["pcm_bytes"] = static_cast<double>(pcm);
}

void Ours(benchmark::State& state)
{
    Run(state, false);
}

// The same with the pipeline made before the clock starts: decoding alone.
void OursDecodeOnly(benchmark::State& state)
{
    Run(state, true);
}

void Peer(benchmark::State& state)
{
    const std::string& mp3 = Stream();
    if (mp3.empty()) {
        state.SkipWithError("lame is needed to make the stream");
        return;
    }
    mpg123_init();
    u64 pcm = 0;
    std::vector<unsigned char> out(65536);
    for (auto _ : state)
        pcm = PeerDecode(mp3, &out);
    state.counters["pcm_bytes"] = static_cast<double>(pcm);
}

BENCHMARK(Ours)->Name("MusicMp3/ours: MP3 sink, 20 s at 128 kbit/s")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursDecodeOnly)->Name("MusicMp3/ours: MP3 sink, pipeline made untimed")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Peer)->Name("MusicMp3/peer: bare libmpg123 feed loop, same bytes")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
