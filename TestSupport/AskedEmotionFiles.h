// An emotion engine for tests over emotion files that are only asked for: the asset manager writes
// down each file name asked (narrowed) and answers none, so that a started emotion stays waiting
// for its file; the engine is frozen and deleted with its holder.
#pragma once

#include "Emotion/EmotionAssetManager.h"
#include "Emotion/EmotionEngine.h"

#include <string>
#include <vector>

struct AskedEmotionFiles final : PixEmotionAssetManager
{
    PixEmotionAsset* getEmotionAsset(const StringId& name) override
    {
        std::string narrow;
        for (const WChar* c = name.isNull() ? u"" : name.chars(); *c != 0; ++c)
            narrow += static_cast<char>(*c);
        names.push_back(narrow);
        return nullptr;
    }
    PixEmotionAsset* getEmotionAsset(const StringId&, const StringId& fallback) override
    {
        return getEmotionAsset(fallback);
    }
    // How many names asked contain the text.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& name : names)
            n += name.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    std::vector<std::string> names;
};

// Goes after the objects whose players it made.
struct OwnedEmotionEngine
{
    OwnedEmotionEngine() = default;
    OwnedEmotionEngine(const OwnedEmotionEngine&) = delete;
    OwnedEmotionEngine& operator=(const OwnedEmotionEngine&) = delete;
    ~OwnedEmotionEngine()
    {
        made->setRunMode(RunModeFrozen);
        made->deleteMe();
    }
    EmotionEngine* operator->() const { return made; }
    EmotionEngine* made = NewEmotionEngine();
};
