// A named set of small images addressed by emoticon name, loaded from a list file: the count on
// the first line, then one "name file" line per emoticon, the file below "Resources/".
#pragma once

#include "Font/FontFunctions.h"
#include "ZamtaCore/RunMode.h"

#include <string>
#include <vector>

class PoxEmoticonFont final : public RunModeMixIn, public PiFontEmoticons
{
public:
    PoxEmoticonFont();

    // Replaces the set with the list file's emoticons. A list that cannot be read, a count above
    // the lines that follow or an image that cannot be read keeps what was read before it.
    void loadEmoticons(const char* setName, const WChar* listPath);
    const char* emoticonSetName() const { return setName_.c_str(); }
    // The image of the first emoticon with exactly this name, or null.
    const GrasterDesc* emoticonRaster(const WChar* name) const;
    int numEmoticons() const { return static_cast<int>(names_.size()); }

    bool hasEmoticon(const WChar* name) const override { return emoticonRaster(name) != nullptr; }

    void stopOperating() override { freeSet(); }
    void clearConfiguredState() override { freeSet(); }

private:
    ~PoxEmoticonFont() override;
    void freeSet();

    std::string setName_;
    std::vector<std::u16string> names_;
    std::vector<PoGraster*> images_;
};

PoxEmoticonFont* NewEmoticonFont();
