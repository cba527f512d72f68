// Doubles for the emotion tests: an in-memory emotion asset manager, an asset name provider that
// names files after the emotion, and a requester that logs what it is told.
#pragma once

#include "Emotion/EmotionFile.h"
#include "Emotion/EmotionInstance.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Each UTF-16 unit is cut to its low byte, so only ASCII text keeps its meaning. A null pointer
// gives an empty string.
inline std::string EmotionTestUtf8(const WChar* text)
{
    std::string out;
    for (; text && *text; ++text)
        out.push_back(static_cast<char>(*text));
    return out;
}

// Emotions by file name; a name listed in neverLoads stays unloaded.
class MemoryEmotionAssets final : public PixEmotionAssetManager
{
public:
    // A view on data that the manager's files map owns, so it must be released before that entry
    // is replaced or the manager goes. Ask isLoaded first: the other getters read data_ without a
    // null check.
    class Asset final : public PixEmotionAsset
    {
    public:
        Asset(const EmotionAssetData* data, bool loaded) : data_(data), loaded_(loaded) {}
        bool isLoaded() override { return loaded_ && data_; }
        u32 numGroups() override { return data_->numGroups; }
        bool autoReplay() override { return data_->autoReplay; }
        const EmotionAssetGroupData* group(u32 i) override { return &data_->groups[i]; }
        // The returned array still belongs to the asset data. A group without gestures gives a
        // count of 0, and then the pointer must not be read.
        const EmotionGestureBlendData* gestures(u32 i, u32* n) override
        {
            *n = static_cast<u32>(data_->groups[i].gestures.size());
            return data_->groups[i].gestures.data();
        }
        const EmotionExpressionData* expressions(u32 i, u32* n) override
        {
            *n = static_cast<u32>(data_->groups[i].expressions.size());
            return data_->groups[i].expressions.data();
        }
        const EmotionMoodicloudData* moodiclouds(u32 i, u32* n) override
        {
            *n = static_cast<u32>(data_->groups[i].moodiclouds.size());
            return data_->groups[i].moodiclouds.data();
        }
        // Each getEmotionAsset call makes a new Asset with new, and this call ends it. It may be
        // made once, and the object must not be touched afterwards.
        void releaseEmotionAsset() override { delete this; }

    private:
        const EmotionAssetData* data_;
        bool loaded_;
    };

    // Adding a name a second time frees the earlier data, which leaves any Asset still viewing it
    // with a dead pointer.
    void add(const std::string& name, const std::vector<u8>& bytes)
    {
        u32 size = 0;
        files[name].reset(EmotionFileRead(bytes.data(), static_cast<u32>(bytes.size()), &size));
    }
    // An unknown name still gives an Asset, not null, and its isLoaded is false. The name is noted
    // before the search, so failed requests show up in requests too.
    PixEmotionAsset* getEmotionAsset(const StringId& name) override
    {
        const std::string n = EmotionTestUtf8(name.chars());
        requests.push_back(n);
        auto it = files.find(n);
        // Only the presence of the key in neverLoads counts; the number stored with it is not
        // read.
        return new Asset(it == files.end() ? nullptr : it->second.get(), !neverLoads.count(n));
    }
    // The choice depends on files alone: a name that is in files and also in neverLoads does not
    // switch to the fallback. Only the chosen name reaches requests.
    PixEmotionAsset* getEmotionAsset(const StringId& name, const StringId& fallback) override
    {
        const std::string n = EmotionTestUtf8(name.chars());
        return getEmotionAsset(files.count(n) ? name : fallback);
    }

    std::map<std::string, std::unique_ptr<EmotionAssetData>> files;
    std::map<std::string, int> neverLoads;
    std::vector<std::string> requests;
};

// Emotions are "<emotion><suffix>.emotion", morphs "skin<index>.morph", and animations and
// expressions keep their names; a name "unknown" has no file name.
class EmotionTestNames final : public PixSkuteAssetNameInfo
{
public:
    // Here and below, 3 is the same answer that write gives for a name without a file, and the
    // name buffer stays untouched.
    int composeAssetName(const WChar*, const WChar*, WChar*, int) override { return 3; }
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32 key) override
    {
        registrations.push_back("add " + std::to_string(key));
    }
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*) override { registrations.push_back("remove"); }
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    int skuteFileName(const WChar*, int, const WChar*, WChar*) override { return 3; }
    int skeletonFileName(const WChar*, WChar*) override { return 3; }
    int aggregateSkinConfigName(WChar*) override { return 3; }
    int morphFileName(const WChar*, int skin, WChar* name) override
    {
        // One character is made from the index, so skin must be 0 to 9: skin 3 gives
        // "skin3.morph".
        return write((u"skin" + std::u16string(1, static_cast<char16_t>(u'0' + skin))).c_str(), u".morph", name);
    }
    int animationFileName(const WChar* library, const WChar* format, WChar* name, bool) override
    {
        note(library);
        return write(format, u"", name);
    }
    int emotionFileName(const WChar* library, const WChar* emotion, WChar* name) override
    {
        note(library);
        return write(emotion, u".emotion", name);
    }
    int emotionFileName(const WChar* library, const WChar* emotion, const SkuteVariantPair* variant,
                        WChar* name) override
    {
        note(library);
        // variant must not be null, but its suffix may be. Emotion "wave" with suffix "_b" gives
        // "wave_b.emotion", and with a null suffix "wave.emotion".
        return write(emotion, (variant->suffix ? std::u16string(variant->suffix) : u"") + u".emotion", name);
    }
    int emoticonFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int expressionFileName(const WChar*, const WChar* expression, WChar* name) override
    {
        return write(expression, u"", name);
    }
    int textureFileName(const WChar*, int, int, const WChar*, WChar*) override { return 3; }
    int libraryFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int scriptFileName(const WChar*, u64, WChar*) override { return 3; }

    std::vector<std::string> registrations;
    // The library each emotion and animation name was asked for ("-" for none), in order.
    std::vector<std::string> libraries;

private:
    void note(const WChar* library) { libraries.push_back(library != nullptr ? EmotionTestUtf8(library) : "-"); }
    static int write(const WChar* base, const std::u16string& suffix, WChar* name)
    {
        // base must not be null. For "unknown" the buffer keeps its old content, so callers have
        // to look at the result before reading name.
        if (std::u16string(base) == u"unknown")
            return 3;
        const std::u16string text = std::u16string(base) + suffix;
        // No length is passed in, so the caller's buffer must hold the whole text and the closing
        // zero.
        std::copy(text.begin(), text.end(), name);
        name[text.size()] = 0;
        return 0;
    }
};

// Turns each callback into one text such as "started wave @3". Several requesters can share one
// log, which then shows the order of events among them.
class LoggingRequester final : public PixEmotionRequester
{
public:
    LoggingRequester(std::vector<std::string>* log, u64* step) : log_(log), step_(step) {}
    void emotionStarted(const EmotionStartInfo& info) override { add("started", info); }
    void emotionAnnotation(const EmotionStartInfo& info, const StringId& annotation) override
    {
        add(("annotation " + EmotionTestUtf8(annotation.chars())).c_str(), info);
    }
    void emotionStopped(const EmotionStartInfo& info) override
    {
        add("stopped", info);
        // The log entry is made first, so events caused by reenter come after the "stopped" that
        // led to them. An empty reenter is skipped.
        if (reenter)
            reenter(info);
    }
    std::function<void(const EmotionStartInfo&)> reenter;

private:
    void add(const char* what, const EmotionStartInfo& info)
    {
        // The step is read through the pointer at the time of the event, so the test can advance
        // its own counter between updates.
        log_->push_back(std::string(what) + " " + EmotionTestUtf8(info.emotionName.chars()) + " @" +
                        std::to_string(*step_));
    }
    // Both pointers belong to the test and must outlive the requester.
    std::vector<std::string>* log_;
    u64* step_;
};
