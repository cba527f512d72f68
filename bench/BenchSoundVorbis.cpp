// An Ogg Vorbis image to a PCM record: our decoder beside a bare libvorbisfile ov_read loop over
// the same image in memory. The image (ten seconds of a stereo tone at 44,100 Hz) is encoded at
// start with libvorbisenc.
#include "SoundDriver/PlayableSoundFile.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets up the encoder state in the order libvorbis requires, writes the three header packets, then
// feeds the tone block by block and collects the finished Ogg pages in image.
std::string EncodeTone()
{
    constexpr int Rate = 44100;
    constexpr int Frames = Rate * 10;
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, Rate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::string image;
    // With all set, even a partly filled page is forced out. Otherwise only pages that Ogg
    // considers full are taken.
    auto flushPages = [&](bool all) {
        ogg_page page;
        while (all ? ogg_stream_flush(&os, &page) != 0 : ogg_stream_pageout(&os, &page) != 0) {
            image.append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
            image.append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
        }
    };
    ogg_packet header, comments, codebooks;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &codebooks);
    // Vorbis requires audio to begin on a new page, so the headers are flushed before the first
    // audio packet.
    flushPages(true);
    // The condition admits done == Frames for one extra pass with n = 0, which ends the stream.
    // The 441,000 frames go in as 430 blocks of 1,024, one of 680 and then the empty one.
    for (int done = 0; done <= Frames;) {
        const int n = done < Frames ? std::min(1024, Frames - done) : 0;
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i) {
                // Time is taken from the position in the whole tone, so the phase continues across
                // block borders.
                const double t = static_cast<double>(done + i) / Rate;
                buffer[0][i] = static_cast<float>(0.4 * std::sin(2 * 3.14159265358979 * 440 * t));
                buffer[1][i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 660 * t));
            }
        }
        // A count of zero tells the encoder that the input has ended, which lets the loop below
        // drain its last blocks.
        vorbis_analysis_wrote(&vd, n);
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // With no packet given, the encoded block goes through the bitrate manager, and
            // packets are fetched from there.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                flushPages(false);
            }
        }
        // Tested only after the drain, so packets released by the end mark are still written.
        if (n == 0)
            break;
        done += n;
    }
    flushPages(true);
    ogg_stream_clear(&os);
    // The block and the analysis state depend on the info structure, so that one is cleared last.
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return image;
}

// The encoding is done once, on first use, and both benchmarks fetch it before their timed loops.
const std::string& Image()
{
    static const std::string image = EncodeTone();
    return image;
}

void BM_OurVorbisRecord(benchmark::State& state)
{
    const std::string& image = Image();
    for (auto _ : state) {
        PlayableSoundFile* record = nullptr;
        u32 length = 0;
        if (NewPcmPlayableSoundFileFromVorbisFileImage(image.data(), static_cast<u32>(image.size()), &record, &length) != 0) {
            state.SkipWithError("not decoded");
            return;
        }
        benchmark::DoNotOptimize(record);
        // Each pass frees its record, so the release is part of the measured time.
        FreePlayableSoundFile(record);
    }
}
BENCHMARK(BM_OurVorbisRecord)->Unit(benchmark::kMillisecond);

struct Memory
{
    const std::string* image;
    // Read position, kept between 0 and the image size by the callbacks.
    size_t at;
};

// Follows fread: it copies what is left when less remains than asked for, and returns whole items.
// At the end it returns 0.
size_t ReadMemory(void* out, size_t size, size_t count, void* source)
{
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->image->size() - m->at);
    std::memcpy(out, m->image->data() + m->at, n);
    m->at += n;
    return size != 0 ? n / size : 0;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<Memory*>(source);
    const ogg_int64_t base = whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? static_cast<ogg_int64_t>(m->at) : static_cast<ogg_int64_t>(m->image->size()));
    const ogg_int64_t to = base + offset;
    // The end itself is a valid position. A target outside the image leaves the position unchanged
    // and reports failure.
    if (to < 0 || to > static_cast<ogg_int64_t>(m->image->size()))
        return -1;
    m->at = static_cast<size_t>(to);
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<Memory*>(source)->at);
}

// The plain loop: open over memory, read 4,096-byte pieces into a buffer sized from ov_pcm_total.
void BM_BareOvReadLoop(benchmark::State& state)
{
    const std::string& image = Image();
    for (auto _ : state) {
        Memory m{&image, 0};
        OggVorbis_File vf;
        // There is nothing to close, so that callback is null. Seeking and telling are supplied
        // because ov_pcm_total needs a seekable source.
        const ov_callbacks callbacks{ReadMemory, SeekMemory, nullptr, TellMemory};
        if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("not opened");
            return;
        }
        const vorbis_info* info = ov_info(&vf, -1);
        // Samples per channel times channels times two bytes: 441,000 * 2 * 2 = 1,764,000 for this
        // image.
        const size_t bytes = static_cast<size_t>(ov_pcm_total(&vf, -1)) * static_cast<size_t>(info->channels) * 2;
        std::vector<char> pcm(bytes);
        size_t at = 0;
        int section = 0;
        for (;;) {
            // Asks for little-endian, 16-bit, signed samples. A call may deliver less than
            // requested, so the position advances by what was returned.
            const long n = ov_read(&vf, pcm.data() + at, static_cast<int>(std::min<size_t>(4096, bytes - at)), 0, 2, 1, &section);
            // Zero marks the end of the stream and a negative value an error, and either one ends
            // the loop.
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        benchmark::DoNotOptimize(pcm.data());
        ov_clear(&vf);
    }
}
BENCHMARK(BM_BareOvReadLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
