/*
 * Decodes an expression file in one pass: a header, then for each channel its record followed
 * directly by its weights. The offset moves on by the bytes each record used, so the order of
 * reads is the file's layout. The first damaged record ends the read with null, and size is
 * written only on success.
 */
#include "Expression/ExpressionFile.h"

#include "Expression/ExpressionDasp.h"

ExpressionData* ExpressionFileRead(const u8* data, u32 length, u32* size)
{
    static const u8 none = 0;
    // Null input becomes an empty file with a valid pointer, and is then refused at the header.
    if (!data)
        data = &none, length = 0;
    ExpressionFileHeader header;
    unsigned used = 0;
    if (ExpressionFileHeaderDemarshal(data, length, &header, &used) != Ok || used > 7 ||
        header.type != ExpressionFileType || header.version != ExpressionFileVersion)
        return nullptr;
    // Held by a unique_ptr so that each early return below frees the channels and weights read so
    // far.
    std::unique_ptr<ExpressionData> expression(new ExpressionData());
    expression->numChannels = header.numChannels;
    expression->channels.reset(new ExpressionChannelData[header.numChannels]);
    u32 offset = used;
    u64 entries = 0;
    for (u32 c = 0; c < header.numChannels; ++c) {
        ExpressionChannel record;
        if (ExpressionChannelDemarshal(data + offset, length - offset, &record, &used) != Ok)
            return nullptr;
        offset += used;
        ExpressionChannelData& channel = expression->channels[c];
        const WChar* name = record.name.isNull() ? u"" : record.name.chars();
        int n = 0;
        for (; n < ExpressionChannelNameUnits - 1 && name[n]; ++n)
            channel.name[n] = name[n];
        channel.name[n] = 0;
        // Two bytes per weight must be there before anything is allocated for them.
        if (record.numEntries > (length - offset) / 2)
            return nullptr;
        channel.numEntries = record.numEntries;
        channel.temporalResolution = static_cast<u8>(record.temporalResolution);
        channel.spatialResolution = static_cast<u8>(record.spatialResolution);
        channel.weights.reset(new float[record.numEntries]);
        for (u32 i = 0; i < record.numEntries; ++i) {
            ExpressionChannelWeight weight;
            if (ExpressionChannelWeightDemarshal(data + offset, length - offset, &weight, &used) != Ok)
                return nullptr;
            offset += used;
            channel.weights[i] = static_cast<float>(weight.value);
        }
        // Only the total over all channels enters the size: two channels with four weights between
        // them count 8 + 280 + 16 = 304.
        entries += record.numEntries;
    }
    *size = static_cast<u32>(8u + 140u * header.numChannels + 4u * entries);
    return expression.release();
}
