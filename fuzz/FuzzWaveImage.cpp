// Sound files: the RIFF WAVE chunk walk and the Ogg Vorbis decoder never read past the image, and a
// PCM record's data lies inside its block.
#include "SoundDriver/PlayableSoundFile.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // An exact-size copy, so that any read past the end is caught.
    const std::vector<u8> image(data, data + size);
    const u32 length = static_cast<u32>(image.size());
    WaveImage wave;
    const WChar* why = nullptr;
    if (ReadWaveImage(image.data(), length, &wave, &why) &&
        (wave.data < image.data() || wave.data + wave.dataLength > image.data() + image.size()))
        std::abort();
    for (const char16_t* name : {u"f.wav", u"f.ogg"}) {
        PlayableSoundFile* record = nullptr;
        u32 recordLength = 0;
        NewPlayableSoundFileFromFileImageAndName(image.data(), length, StringId(name), 2, &record, &recordLength);
        if (record == nullptr || recordLength != PlayableSoundFileHeaderSize + record->info.length)
            std::abort();
        FreePlayableSoundFile(record);
    }
    return 0;
}
