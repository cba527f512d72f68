// The ratings tree of the movie manager: each rating contains itself and every rating below it.
// Until a ratings file has been parsed no rating contains any other, not even itself.
#pragma once

#include <map>
#include <memory>
#include <string>

class PoXmlElement;

class MovieRatings
{
public:
    // Reads "Rating" elements, each with an "Identifier" and the "Rating" elements below it.
    void parse(const PoXmlElement* root);
    bool parsed() const { return parsed_; }
    bool contains(const std::u16string& rating1, const std::u16string& rating2) const;
    // Forgets the tree (a failed ratings request asks again later).
    void clear();

private:
    struct Entry
    {
        std::u16string rating;
        std::map<std::u16string, Entry*> children;
        bool flattened = false;
    };
    void parseTree(const PoXmlElement* element, Entry* entry, int depth);
    void flatten(Entry* entry, int depth);

    std::map<std::u16string, std::unique_ptr<Entry>> owned_;
    Entry root_;
    bool parsed_ = false;
};
