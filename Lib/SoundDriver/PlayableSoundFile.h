// Playable sound records: a SoundSampleDataInfo followed directly, in one block, by the data it
// points at. Sound files become records here: RIFF WAVE and Ogg Vorbis images become PCM data;
// anything else stays a named sample file.
#pragma once

#include "SoundDriver/PixSoundDriver.h"

struct PlayableSoundFile
{
    SoundSampleDataInfo info;
};

// The bytes in front of a record's data.
constexpr u32 PlayableSoundFileHeaderSize = (sizeof(PlayableSoundFile) + 15) / 16 * 16;

// Mode 1 makes a named-sample-file record; mode 2 decodes the image by the name's extension (the
// text after its first '.': "wav"/"WAV" or "ogg"/"OGG") and falls back to a named-sample-file
// record; other modes do nothing. *out is the record (free it with FreePlayableSoundFile) and
// *outLength its data length plus the header.
void NewPlayableSoundFileFromFileImageAndName(const void* image, u32 length, const StringId& fileName, u32 mode,
                                              PlayableSoundFile** out, u32* outLength);

// 0 and the PCM record, or 1 when the image is not usable Ogg Vorbis (one or two channels).
u32 NewPcmPlayableSoundFileFromVorbisFileImage(const void* image, u32 length, PlayableSoundFile** out,
                                               u32* outLength);

void FreePlayableSoundFile(PlayableSoundFile* record);

// The format and sample data of a RIFF WAVE image.
struct WaveImage
{
    u32 channels = 0;
    u32 bitsPerSample = 0;
    u32 sampleRate = 0;
    const u8* data = nullptr;
    u32 dataLength = 0;
};

// Walks the RIFF chunks (each padded to an even length) for "fmt " and "data". Accepts PCM
// (format 1, or the extensible format) of 8 or 16 bits, one or two channels. On failure returns
// false with *why telling what is wrong; nothing outside the image is read.
bool ReadWaveImage(const void* image, u32 length, WaveImage* out, const WChar** why);
