/*
 * Reads nested ratings into a graph, then widens each rating's children to everything beneath it,
 * so that contains needs only two lookups. Entries belong to owned_, one per identifier, and the
 * child maps hold plain pointers to them. A rating named in several places therefore shares one
 * entry and gathers the children of all of them.
 */
#include "Movie/MovieRatings.h"

#include "LogApi/Log.h"
#include "Movie/MovieText.h"
#include "Movie/MovieXml.h"

namespace
{
LogFacilityHandle sLog(u"MovieManager");

// Ratings nest at most this deep.
constexpr int MaxDepth = 32;
}  // namespace

void MovieRatings::clear()
{
    owned_.clear();
    root_.children.clear();
    root_.flattened = false;
    parsed_ = false;
}

void MovieRatings::parse(const PoXmlElement* root)
{
    clear();
    // Set even for a null root: contains then still accepts equal ratings, while before a parse it
    // refuses everything.
    parsed_ = true;
    if (root == nullptr)
        return;
    parseTree(root, &root_, 0);
    flatten(&root_, 0);
}

void MovieRatings::parseTree(const PoXmlElement* element, Entry* entry, int depth)
{
    ZLOG(sLog, 4, u"parseRatingsTree: entering for MovieManager 0x%x currentEntry->rating_ = %s", MovieLogId(this),
         entry == &root_ ? u"(null)" : entry->rating.c_str());
    if (depth >= MaxDepth)
        return;
    for (const PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (!MovieXmlIs(child, u"Rating"))
            continue;
        Entry* made = nullptr;
        for (const PoXmlElement* part = child->firstChild(); part != nullptr; part = part->nextSibling()) {
            if (MovieXmlIs(part, u"Identifier")) {
                const std::u16string rating = MovieXmlText(part);
                auto& slot = owned_[rating];
                if (!slot) {
                    slot = std::make_unique<Entry>();
                    slot->rating = rating;
                }
                made = slot.get();
                entry->children[rating] = made;
                ZLOG(sLog, 4, u"parseRatingsTree: adding child %s to currentEntry->rating_ %s for MovieManager 0x%x",
                     rating.c_str(), entry == &root_ ? u"(null)" : entry->rating.c_str(), MovieLogId(this));
            }
        }
        // Nested ratings are read after all parts, so Identifier may follow them. With several
        // identifiers the last one gets the nested ratings; without one, the whole branch is
        // skipped.
        if (made != nullptr)
            parseTree(child, made, depth + 1);
    }
}

void MovieRatings::flatten(Entry* entry, int depth)
{
    ZLOG(sLog, 4, u"flattenRatings: entering for MovieManager 0x%x currentEntry->rating_ = %s", MovieLogId(this),
         entry == &root_ ? u"(null)" : entry->rating.c_str());
    // Marked first: a rating named twice in its own line cannot recurse for ever.
    entry->flattened = true;
    if (depth >= MaxDepth)
        return;
    // Iterates over a copy because the loop inserts into entry->children. Children are flattened
    // first: for A over B over C, B holds {C}, A becomes {B, C} and the root {A, B, C}.
    const auto direct = entry->children;
    for (const auto& [name, child] : direct) {
        if (!child->flattened)
            flatten(child, depth + 1);
        for (const auto& [grandName, grandChild] : child->children)
            entry->children[grandName] = grandChild;
    }
}

// True when rating2 equals rating1 or lies beneath it: with A over B over C, (A, C) holds and (C,
// A) does not. Equal ratings match even if the file names neither.
bool MovieRatings::contains(const std::u16string& rating1, const std::u16string& rating2) const
{
    if (!parsed_)
        return false;
    if (rating1 == rating2)
        return true;
    const auto found = root_.children.find(rating1);
    if (found == root_.children.end())
        return false;
    if (found->second == nullptr) {
        ZLOG(sLog, 2, u"rating1ContainsRating2: rating1 %s node found, but no entry for MovieManager 0x%x",
             rating1.c_str(), MovieLogId(this));
        return false;
    }
    return found->second->children.count(rating2) != 0;
}
