/*
 * Turns sound file images into records that own their sample data. The entry point picks a decoder
 * by the file name: WAVE images are parsed in place and their samples copied out, Vorbis images
 * are decoded by libvorbisfile reading from memory. When neither applies or the decoder rejects
 * the image, its bytes are kept undecoded under the file name. Header and data share one
 * allocation, so a record must go back through FreePlayableSoundFile and not through a plain
 * delete.
 */
#include "SoundDriver/PlayableSoundFile.h"

#include "LogApi/Log.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <new>

namespace {

LogFacilityHandle sLog(u"Sound");

// Largest decoded sound accepted (bytes of PCM).
constexpr u64 MaxPcmBytes = 0x7fffffffu - PlayableSoundFileHeaderSize;

u32 ReadU32(const u8* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

u32 ReadU16(const u8* p)
{
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8;
}

// The record is built at the very start of the block, so its address is also the one to free. The
// data bytes are left uninitialised for the caller to fill; a dataLength of 0 still gives a valid
// record.
PlayableSoundFile* NewRecord(u32 dataLength)
{
    u8* block = new u8[PlayableSoundFileHeaderSize + static_cast<size_t>(dataLength)];
    auto* record = new (block) PlayableSoundFile;
    record->info.data = block + PlayableSoundFileHeaderSize;
    record->info.length = dataLength;
    return record;
}

// The extension starts after the first dot: "door.wav" matches, but "door.1.wav" yields "1.wav"
// and does not. Only the two spellings passed in count, so "Wav" fails too.
bool HasExtension(const WChar* name, const char16_t* lower, const char16_t* upper)
{
    if (name == nullptr)
        return false;
    const WChar* dot = name;
    while (*dot != 0 && *dot != u'.')
        ++dot;
    if (*dot == 0)
        return false;
    const std::u16string_view extension(dot + 1);
    return extension == lower || extension == upper;
}

// Vorbis reads over an image in memory.
struct MemoryImage
{
    const u8* bytes;
    size_t length;
    // Stays within 0 .. length, which keeps length - at in ReadMemory from wrapping.
    size_t at;
};

size_t ReadMemory(void* to, size_t size, size_t count, void* source)
{
    auto* m = static_cast<MemoryImage*>(source);
    if (size == 0)
        return 0;
    const size_t left = m->length - m->at;
    // Whole items only, as fread counts them. Dividing what is left avoids the overflow count *
    // size could have: with 10 bytes left and a size of 4, at most 2 items are copied.
    const size_t items = count < left / size ? count : left / size;
    if (items == 0)
        return 0;  // an empty image has no bytes to copy from
    std::memcpy(to, m->bytes + m->at, items * size);
    m->at += items * size;
    return items;
}

int SeekMemory(void* source, ogg_int64_t offset, int whence)
{
    auto* m = static_cast<MemoryImage*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(m->at);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(m->length);
    else if (whence != SEEK_SET)
        return -1;
    const ogg_int64_t to = base + offset;
    // Seeking exactly to the end is allowed; a refused seek leaves the position as it was.
    if (to < 0 || to > static_cast<ogg_int64_t>(m->length))
        return -1;
    m->at = static_cast<size_t>(to);
    return 0;
}

// Nothing to release: the image belongs to the caller.
int CloseMemory(void*)
{
    return 0;
}

long TellMemory(void* source)
{
    return static_cast<long>(static_cast<MemoryImage*>(source)->at);
}

}  // namespace

bool ReadWaveImage(const void* image, u32 length, WaveImage* out, const WChar** why)
{
    const u8* bytes = static_cast<const u8*>(image);
    *out = WaveImage();
    if (bytes == nullptr || length < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0) {
        *why = u"not a RIFF WAVE image";
        return false;
    }
    // The RIFF size leaves out its own 8-byte header. The sum is taken in 64 bits because a size
    // near 0xffffffff would wrap in 32. Bytes after riffEnd are ignored.
    const u64 riffEnd = 8 + static_cast<u64>(ReadU32(bytes + 4));
    if (riffEnd > length) {
        *why = u"the RIFF chunk runs past the end of the image";
        return false;
    }
    const u8* format = nullptr;
    u32 formatLength = 0;
    u64 at = 12;
    bool dataFound = false;
    // With a 16-byte "fmt " chunk followed by 100 bytes of samples, riffEnd is 144: "fmt " sits at
    // 12, "data" at 36, the samples at 44 to 143, and the walk stops at 144.
    while (at + 8 <= riffEnd) {
        const u8* chunk = bytes + at;
        const u64 size = ReadU32(chunk + 4);
        if (at + 8 + size > riffEnd) {
            *why = u"a chunk runs past the end of the image";
            return false;
        }
        // The first chunk of each kind wins, in either order; the format is decoded only after the
        // walk.
        if (std::memcmp(chunk, "fmt ", 4) == 0 && format == nullptr) {
            format = chunk + 8;
            formatLength = static_cast<u32>(size);
        } else if (std::memcmp(chunk, "data", 4) == 0 && !dataFound) {
            out->data = chunk + 8;
            out->dataLength = static_cast<u32>(size);
            dataFound = true;
        }
        // An odd chunk is followed by a pad byte its size leaves out: a 5-byte chunk advances by
        // 14.
        at += 8 + size + (size & 1);
    }
    if (format == nullptr) {
        *why = u"no \"fmt \" chunk";
        return false;
    }
    if (formatLength < 16) {
        *why = u"the \"fmt \" chunk is too short";
        return false;
    }
    const u32 tag = ReadU16(format);
    out->channels = ReadU16(format + 2);
    out->sampleRate = ReadU32(format + 4);
    out->bitsPerSample = ReadU16(format + 14);
    if (tag != 1 && tag != 0xfffe) {
        *why = u"not PCM data";
        return false;
    }
    if (out->bitsPerSample != 8 && out->bitsPerSample != 16) {
        *why = u"not 8 or 16 bits per sample";
        return false;
    }
    if (out->channels != 1 && out->channels != 2) {
        *why = u"not one or two channels";
        return false;
    }
    if (out->sampleRate == 0) {
        *why = u"a sample rate of 0";
        return false;
    }
    if (!dataFound) {
        *why = u"no \"data\" chunk";
        return false;
    }
    return true;
}

u32 NewPcmPlayableSoundFileFromVorbisFileImage(const void* image, u32 length, PlayableSoundFile** out, u32* outLength)
{
    MemoryImage source{static_cast<const u8*>(image), image != nullptr ? length : 0u, 0};
    const ov_callbacks callbacks{ReadMemory, SeekMemory, CloseMemory, TellMemory};
    OggVorbis_File file;
    if (ov_open_callbacks(&source, &file, nullptr, 0, callbacks) != 0)
        return 1;
    const vorbis_info* info = ov_info(&file, -1);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    // Checked before anything is allocated: the limit keeps header plus data within 0x7fffffff
    // bytes, so the u32 lengths below cannot overflow.
    if (info == nullptr || (info->channels != 1 && info->channels != 2) || info->rate <= 0 || total < 0 ||
        static_cast<u64>(total) * static_cast<u64>(info->channels) * 2 > MaxPcmBytes) {
        ov_clear(&file);
        return 1;
    }
    // Copied now because info points into storage that ov_clear releases before the record's
    // fields are set.
    const u32 channels = static_cast<u32>(info->channels);
    const u32 rate = static_cast<u32>(info->rate);
    // One second of stereo at 44,100 Hz takes 44,100 * 2 * 2 = 176,400 bytes.
    const u32 capacity = static_cast<u32>(static_cast<u64>(total) * channels * 2);
    PlayableSoundFile* record = NewRecord(capacity);
    u8* data = const_cast<u8*>(record->info.data);
    u32 filled = 0;
    int section = 0;
    while (filled < capacity) {
        const u32 want = capacity - filled < 4096 ? capacity - filled : 4096;
        // The arguments 0, 2, 1 ask for little-endian, two-byte, signed samples, as the 16-bit PCM
        // formats require. A call may return less than want, hence the loop.
        const long got = ov_read(&file, reinterpret_cast<char*>(data + filled), static_cast<int>(want), 0, 2, 1, &section);
        // A gap in the stream is not fatal; the next read goes on behind it.
        if (got == OV_HOLE)
            continue;
        // The end of the stream or an error: what was decoded so far is kept.
        if (got <= 0)
            break;
        filled += static_cast<u32>(got);
    }
    ov_clear(&file);
    record->info.dataFormat = SoundSampleDataFormatPcmData;
    record->info.pcmFormat = channels == 1 ? SoundPcmSampleFormat16BitMono : SoundPcmSampleFormat16BitStereo;
    record->info.sampleRate = rate;
    // Cuts the length to what was really decoded; the rest of the block stays allocated but
    // unused.
    record->info.length = filled;
    *out = record;
    *outLength = PlayableSoundFileHeaderSize + filled;
    return 0;
}

void NewPlayableSoundFileFromFileImageAndName(const void* image, u32 length, const StringId& fileName, u32 mode,
                                              PlayableSoundFile** out, u32* outLength)
{
    // The outputs stay untouched here, so a caller must have set them beforehand.
    if (mode != 1 && mode != 2)
        return;
    if (image == nullptr)
        length = 0;
    if (mode == 2 && HasExtension(fileName.chars(), u"wav", u"WAV")) {
        WaveImage wave;
        const WChar* why = u"";
        if (ReadWaveImage(image, length, &wave, &why)) {
            PlayableSoundFile* record = NewRecord(wave.dataLength);
            std::memcpy(const_cast<u8*>(record->info.data), wave.data, wave.dataLength);
            record->info.dataFormat = SoundSampleDataFormatPcmData;
            if (wave.bitsPerSample == 8)
                record->info.pcmFormat = wave.channels == 1 ? SoundPcmSampleFormat8BitMono : SoundPcmSampleFormat8BitStereo;
            else
                record->info.pcmFormat = wave.channels == 1 ? SoundPcmSampleFormat16BitMono : SoundPcmSampleFormat16BitStereo;
            record->info.sampleRate = wave.sampleRate;
            *out = record;
            *outLength = PlayableSoundFileHeaderSize + wave.dataLength;
            return;
        }
        ZLOG(sLog, 3, u"Sound file %s is not a usable WAVE file: %s.\n", fileName, why);
    } else if (mode == 2 && HasExtension(fileName.chars(), u"ogg", u"OGG")) {
        // A failed decode writes neither output, so the fallback below still sets both.
        if (NewPcmPlayableSoundFileFromVorbisFileImage(image, length, out, outLength) == 0)
            return;
        ZLOG(sLog, 3, u"Vorbis file failed to parse\n");
    }
    PlayableSoundFile* record = NewRecord(length);
    if (length > 0)
        std::memcpy(const_cast<u8*>(record->info.data), image, length);
    record->info.dataFormat = SoundSampleDataFormatNamedSampleFile;
    record->info.fileName = StringIdToStringIdLeaky(fileName);
    *out = record;
    *outLength = PlayableSoundFileHeaderSize + length;
}

void FreePlayableSoundFile(PlayableSoundFile* record)
{
    if (record == nullptr)
        return;
    // The memory came from new u8[], so the destructor runs by hand and the block is freed as
    // bytes.
    record->~PlayableSoundFile();
    delete[] reinterpret_cast<u8*>(record);
}
