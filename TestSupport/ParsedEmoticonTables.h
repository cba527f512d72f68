// The environment's chat-emotion tables for tests: every table asked for (its name written down)
// is one real emoticon parser over the table text given, read at once.
#pragma once

#include "AccCommon/PoxAccEmotionParser.h"
#include "Emoticon/EmoticonAssetManager.h"
#include "Tbuf/PoPrintableTbufChain.h"

#include <string>
#include <vector>

class ParsedEmoticonTables final : public PixEmoticonAssetManager, public PixEmoticonAsset
{
public:
    // Lines of the table file ("T :) smile 1.0 1.0 90 90 0 0 1 1 1 1 0 happy").
    explicit ParsedEmoticonTables(const std::u16string& lines)
    {
        parser_->setRunMode(RunModeOperating);
        PoPrintableTbufChain out(__FILE__, __LINE__);
        out.appendString(lines.c_str());
        PoTbufChain* chain = out.getTbufChain();
        parser_->parseEmoticons(chain);
        TbufChainDelete(chain, TBUF_HERE);
    }
    ~ParsedEmoticonTables() { parser_->deleteMe(); }
    ParsedEmoticonTables(const ParsedEmoticonTables&) = delete;
    ParsedEmoticonTables& operator=(const ParsedEmoticonTables&) = delete;

    PixEmoticonAsset* getEmoticonAsset(const WChar* name) override
    {
        std::string narrow;
        for (const WChar* c = name; c != nullptr && *c != 0; ++c)
            narrow += static_cast<char>(*c);
        names.push_back(narrow);
        return this;
    }
    bool isLoaded() override { return true; }
    const AccEmoticonNode* findEmoticon(const WChar* text, int unused, bool restricted) override
    {
        return parser_->pixAccEmotionParser()->findEmoticon(text, unused, restricted);
    }
    const AccEmotionSlot* emoticonTable(u32* count) override { return parser_->emotionSlots(count); }
    void releaseEmoticonAsset() override { ++released; }

    std::vector<std::string> names;
    int released = 0;

private:
    PoxAccEmotionParser* parser_ = NewAccEmotionParser();
};
