// Emoticons of chat text: the table read from "/Resources/Av/mt0/chatEmotions.smi" and the lookup
// of a chat word in it, with the two character classes the chat code shares.
//
// The table file holds one emoticon a line (CR or LF ends a line; empty lines and lines starting
// "//" are skipped), its fields separated by blanks or tabs:
//
//     FLAGS TEXT EXPANSION REALMIN REALMAX INTMIN INTMAX E1 E2 E5 E6 E3 E4 KIND EMOTION
//
// FLAGS (absent when the line starts with a blank): "-"/"N" clear the variants, "1".."9" the digit,
// "B" "F" "G" "U" their flags, "C" adds the upper- and lower-case forms of the text, "T" adds the
// text followed by a backquote (a word ended by a terminator). Apostrophes in texts and words
// become backquotes. EMOTION "-" is none.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTfsFileSystem;
class PoTbufChain;

// Units 32 to 126.
inline bool AccPrintableCharacter(WChar c) { return c >= 32 && c <= 126; }
// Space, "!", ",", "." and "?".
inline bool AccWordTerminator(WChar c) { return c == u' ' || c == u'!' || c == u',' || c == u'.' || c == u'?'; }

struct AccEmoticonNode
{
    static constexpr u32 kTextMax = 15;
    static constexpr u32 kExpansionMax = 127;

    WChar text[kTextMax + 1] = {};
    WChar expansion[kExpansionMax + 1] = {};
    float realRangeMin = 1.0f;
    float realRangeMax = 1.0f;
    s32 intRangeMin = 90;
    s32 intRangeMax = 90;
    s32 kind = 0;
    u8 flagF = 0;
    u8 flagB = 0;
    u8 flagG = 0;
    u8 flagU = 0;
    u8 digit = 0;
    float extra1 = 0.0f;
    float extra2 = 0.0f;
    float extra3 = 1.0f;
    float extra4 = 1.0f;
    float extra5 = 1.0f;
    float extra6 = 1.0f;
};

// The entries of one named emotion (copies of the table's, at most kMaxEntries).
struct AccEmotionSlot
{
    static constexpr u32 kMaxEntries = 20;

    bool used = false;
    StringId emotion;
    u32 count = 0;
    AccEmoticonNode entries[kMaxEntries];
};

class PixAccEmotionParser
{
public:
    // The entry a chat word matches, or null. The second argument is not used; a restricted
    // lookup never answers an entry flagged "U".
    virtual const AccEmoticonNode* findEmoticon(const WChar* word, int unused, bool restricted) = 0;

protected:
    ~PixAccEmotionParser() = default;
};

class PoxAccEmotionParser : public RunModeMixIn, public PixAccEmotionParser
{
public:
    static constexpr u32 kMaxSlots = 5;

    // The slots (kMaxSlots of them; *count gets that number).
    virtual const AccEmotionSlot* emotionSlots(u32* count) = 0;
    // Reads the table file through the file system and parses it when it arrives.
    virtual void loadEmoticons() = 0;
    // Parses the UTF-16 table text of the chain (the caller keeps the chain).
    virtual void parseEmoticons(PoTbufChain* chain) = 0;
    virtual PixAccEmotionParser* pixAccEmotionParser() = 0;
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
};

inline constexpr const WChar* AccEmoticonFileName = u"/Resources/Av/mt0/chatEmotions.smi";

ZAMTA_NETCLIENT_API PoxAccEmotionParser* NewAccEmotionParser();
