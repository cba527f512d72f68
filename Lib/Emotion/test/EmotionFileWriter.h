// Builds emotion files record by record for the tests.
#pragma once

#include "Emotion/EmotionDasp.h"

#include <string>
#include <vector>

// Builds an emotion file in memory by marshalling one record per call and appending it to a
// growing byte vector. Calls return the writer, so a file is written as a chain: header, groups,
// then each group followed by its records. Nothing checks the order or the counts, so the caller
// must keep them right, or break them on purpose to make a file that should be refused.
inline StringIdLeaky EmotionTestName(const std::u16string& text)
{
    return StringIdToStringIdLeaky(GetStringId(text.c_str()));
}

class EmotionFileWriter
{
public:
    template <class R>
    EmotionFileWriter& put(const R& record, unsigned (*marshal)(const R&, void*, unsigned))
    {
        // Scratch space for a single record, names included; only the n bytes that the marshal
        // function reports are appended.
        u8 buffer[600];
        const unsigned n = marshal(record, buffer, sizeof buffer);
        bytes.insert(bytes.end(), buffer, buffer + n);
        return *this;
    }
    EmotionFileWriter& header(u32 version, u32 type = 0x454D4F54)
    {
        return put(EmotionFileHeader{type, version}, EmotionFileHeaderMarshal);
    }
    EmotionFileWriter& groups(u32 count, bool autoReplay = false)
    {
        // The last three totals stay 0 and the reader accepts that; a test that needs real totals
        // puts its own EmotionGroupHeader.
        return put(EmotionGroupHeader{autoReplay ? 1u : 0u, count, 0, 0, 0}, EmotionGroupHeaderMarshal);
    }
    EmotionFileWriter& group(const std::u16string& name, u32 expressions, u32 gestures, u32 moodiclouds,
                             float prob = 1.0f)
    {
        // Fields not set below stay zero, such as minTimeoutSteps. The three counts must match the
        // records added next.
        EmotionGroupData g{};
        g.groupName = EmotionTestName(name);
        g.probPlaying = prob;
        g.canImmediatelyReplay = 1;
        g.gazeEnabled = 1;
        g.maxTimeoutSteps = 4095;
        g.minPlayBackSpeed = 1.0f;
        g.maxPlayBackSpeed = 1.0f;
        g.numExpressions = expressions;
        g.numGestures = gestures;
        g.numMoodiclouds = moodiclouds;
        return put(g, EmotionGroupDataMarshal);
    }
    EmotionFileWriter& expression(const std::u16string& name, const std::u16string& skin)
    {
        EmotionExpressionData e{};
        e.expressionName = EmotionTestName(name);
        e.skinName = EmotionTestName(skin);
        e.minAmplitudeMult = 1.0f;
        e.maxAmplitudeMult = 1.0f;
        return put(e, EmotionExpressionDataMarshal);
    }
    EmotionFileWriter& gesture(const std::u16string& name, u32 type = 0)
    {
        EmotionGestureData g{};
        g.gestureName = EmotionTestName(name);
        g.baseGestureName = EmotionTestName(u"");
        g.type = type;
        // All 64 bits are set, so no part of the mask is left out.
        g.subSkeletonBitField = ~0ull;
        g.minAmplitudeMult = 1.0f;
        g.maxAmplitudeMult = 1.0f;
        return put(g, EmotionGestureDataMarshal);
    }
    // Call this right after a gesture of the grid type. It writes two axis sizes whatever axes
    // says, and expects rows1 * rows2 names with axis 1 running fastest: sizes 3 and 2 take a0,
    // a1, a2, b0, b1, b2.
    EmotionFileWriter& grid(u32 axes, u32 rows1, u32 rows2, const std::vector<std::u16string>& names)
    {
        put(EmotionGestureBlendDataHeader{axes}, EmotionGestureBlendDataHeaderMarshal);
        put(EmotionGestureBlendDataAxisHeader{rows1}, EmotionGestureBlendDataAxisHeaderMarshal);
        put(EmotionGestureBlendDataAxisHeader{rows2}, EmotionGestureBlendDataAxisHeaderMarshal);
        for (const std::u16string& n : names)
            put(EmotionGestureBlendDataAnimationName{EmotionTestName(n)}, EmotionGestureBlendDataAnimationNameMarshal);
        return *this;
    }
    EmotionFileWriter& moodicloud(const std::u16string& texture, u32 type = 1)
    {
        EmotionMoodicloudData m{};
        m.type = type;
        m.textureName = EmotionTestName(texture);
        m.cloudDuration = 60;
        m.moodiconDuration = 20;
        m.creationInterval = 5;
        m.width = 0.5f;
        m.height = 0.5f;
        m.launchControlPoint = EmotionTestName(u"head");
        return put(m, EmotionMoodicloudDataMarshal);
    }

    // The file so far; tests read it whole or cut it short.
    std::vector<u8> bytes;
};
