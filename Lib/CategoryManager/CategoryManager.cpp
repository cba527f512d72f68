/*
 * Turns category XML into a hash table, answers questions about the category tree and writes the
 * tree back as XML. The manager owns no table: it fetches the current one through table(), which
 * gives null when the data source has nothing and drops remembered ancestor answers when the load
 * time changes. The tree exists only as parent ids, so questions about children scan the members,
 * while walks to the root look up one parent after another. Category pointers in the answers point
 * at the table's own members and must not be kept past its replacement.
 */
#include "CategoryManager/PiCategoryManager.h"

#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaCore/HashFunctions.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <unordered_set>

namespace {

LogFacilityHandle sLog(u"CategoryManager");

// Compares unit by unit up to the first difference or the end of the first name. A name that is
// the start of another sorts before it, since its terminating 0 is the smaller unit: Art against
// Arts gives 0 - 115. nameText never returns null, so neither name is checked.
int CompareNames(const Category* a, const Category* b)
{
    const WChar* x = a->nameText();
    const WChar* y = b->nameText();
    for (; *x != 0 && *x == *y; ++x, ++y) {
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

class CategoryManager final : public PoCategoryManager, public PiCategoryManager
{
public:
    void setCategoryManagerData(PixCategoryManagerData* data) override { data_ = data; }
    PiCategoryManager* categoryManager() override { return this; }
    void setTimeClock(PiTimeClock* clock) override { clock_ = clock; }

    // A parent id of 0 marks a top-level category. The result keeps the table's order, whereas
    // childCategories(0) gives the same categories sorted by id.
    CategoryVector topLevelCategories() override
    {
        CategoryVector out;
        CategoryHash* t = table();
        for (unsigned i = 0; t != nullptr && i < t->members(); ++i)
            if (t->nthMember(i)->parentId == 0)
                out.push_back(t->nthMember(i));
        return out;
    }
    CategoryVector publicCategories() override
    {
        CategoryVector out;
        CategoryHash* t = table();
        if (t == nullptr)
            return out;
        Category* root = nullptr;
        // There is no break, so with several top-level categories the last in table order is taken
        // as the root.
        for (unsigned i = 0; i < t->members(); ++i)
            if (t->nthMember(i)->parentId == 0)
                root = t->nthMember(i);
        if (root == nullptr)
            return out;
        for (unsigned i = 0; i < t->members(); ++i) {
            Category* c = t->nthMember(i);
            if (c->parentId != root->categoryId)
                continue;
            const std::u16string name = c->nameText();
            // The names must match exactly, and only the category itself is left out: its own
            // children can still be had through childCategories.
            if (name == u"Zamta Corporate" || name == u"Staff Only")
                continue;
            out.push_back(c);
        }
        sortById(out);
        return out;
    }
    CategoryVector childCategories(u64 parentId) override
    {
        CategoryVector out;
        CategoryHash* t = table();
        for (unsigned i = 0; t != nullptr && i < t->members(); ++i)
            if (t->nthMember(i)->parentId == parentId)
                out.push_back(t->nthMember(i));
        sortById(out);
        return out;
    }
    CategoryIdVector getChildrenForCategory(u64 parentId) override
    {
        ZLOG(sLog, 4, u"WebItemFactory::getChildrenForCategory parentCategoryId_ %d\n", static_cast<int>(parentId));
        CategoryIdVector out;
        CategoryHash* t = table();
        if (t == nullptr)
            return out;
        // The descendants are the categories whose walk to the root passes the parent: found
        // downwards from it, each once (a cycle in the data ends the search).
        const unsigned n = t->members();
        // One pass groups the ids by parent, which spares the search a scan of the table for each
        // level. With 5 under 0, 6 and 7 under 5, and 8 under 6, asking for 5 meets 6, 7 and 8 and
        // answers 7 and 8, as 6 is itself a parent.
        std::unordered_map<u64, std::vector<u64>> children;
        children.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            const Category* c = t->nthMember(i);
            children[c->parentId].push_back(c->categoryId);
        }
        // 0 means no parent, so no search starts from it and asking for 0 does not list the leaves
        // of the whole tree.
        if (parentId != 0) {
            // The parent counts as seen from the start, so a cycle leading back to it can neither
            // list it nor search it again.
            std::unordered_set<u64> seen{parentId};
            std::vector<u64> pending{parentId};
            while (!pending.empty()) {
                const u64 at = pending.back();
                pending.pop_back();
                const auto below = children.find(at);
                if (below == children.end())
                    continue;
                for (u64 child : below->second) {
                    if (!seen.insert(child).second)
                        continue;
                    pending.push_back(child);
                    // Only leaves: a category that is some category's parent is left out.
                    if (children.find(child) == children.end())
                        out.push_back(child);
                }
            }
        }
        std::sort(out.begin(), out.end());
        // With no leaf found below it, a category in the table answers itself, while an id the
        // table does not hold leaves the answer empty.
        if (out.empty() && CategoryHashFind(t, parentId) != nullptr)
            out.push_back(parentId);
        return out;
    }
    // The path starts with the category itself and ends at the top-level one. A parent that is not
    // in the table ends it early, and two categories that name each other as parent give both
    // once, as the steps are limited to the number of members.
    CategoryVector pathToRoot(u64 id) override
    {
        CategoryVector out;
        CategoryHash* t = table();
        if (t == nullptr)
            return out;
        Category* c = CategoryHashFind(t, id);
        for (unsigned steps = 0; c != nullptr && steps < t->members(); ++steps) {
            out.push_back(c);
            if (c->parentId == 0)
                break;
            c = CategoryHashFind(t, c->parentId);
        }
        return out;
    }
    u64 testParents(const CategoryIdVector& list, u64 id) override
    {
        if (id == 1)
            return 1;
        // Must come before the cache is touched: table() may clear cache_, which would leave the
        // reference taken on the next line dangling.
        CategoryHash* t = table();
        auto& cache = cache_[list];
        const auto hit = cache.find(id);
        if (hit != cache.end())
            return hit->second;
        // A listed id answers itself before the table is looked at, so this works even while no
        // table is loaded.
        const auto listed = [&list](u64 v) { return std::find(list.begin(), list.end(), v) != list.end(); };
        if (listed(id))
            return id;
        if (t == nullptr)
            return 0;
        u64 at = id;
        // With 8 under 6, 6 under 5 and 5 in the list, the walk from 8 passes 6, finds its parent
        // 5 listed and remembers 5 for 8. In a cycle without a listed category the limit ends the
        // walk with 0.
        for (unsigned steps = 0; steps <= t->members(); ++steps) {
            const Category* c = CategoryHashFind(t, at);
            if (c == nullptr) {
                ZLOG(sLog, 3, u"CategoryManager::testParents Category %llu *NOT* found in CategoryManager!\n",
                     static_cast<unsigned long long>(at));
                return 0;
            }
            // The top has been reached without a match: at was itself checked against the list
            // before the walk moved to it.
            if (c->parentId == 0)
                return 0;
            if (listed(c->parentId)) {
                // Only ancestors that were found are remembered; an answer of 0 is worked out
                // again each time.
                cache[id] = c->parentId;
                return c->parentId;
            }
            at = c->parentId;
        }
        return 0;
    }
    Category* category(u64 id) override
    {
        CategoryHash* t = table();
        return t != nullptr ? CategoryHashFind(t, id) : nullptr;
    }
    void freshenCategoryData(double maximumAge) override
    {
        if (data_ == nullptr || maximumAge == 0)
            return;
        // The limit itself is still young enough: data loaded at 500 with an age of 60 is not
        // reloaded at 560, only later.
        if (clock()->time() > data_->loadTime() + maximumAge) {
            ZLOG(sLog, 3, u"CategoryManager::freshenCategoryData calling categoryManagerData_->reload\n");
            data_->reload();
            ZLOG(sLog, 3, u"CategoryManager::freshenCategoryData called categoryManagerData_->reload\n");
        }
    }
    PoXmlElement* categoriesXml(bool names) override
    {
        CategoryVector all = everything();
        sortById(all);
        return toXml(all, names);
    }
    PoXmlElement* categoriesXmlByName(bool names) override
    {
        CategoryVector all = everything();
        // The sort is stable, so categories of equal name keep their table order; those without a
        // name compare as empty and come first.
        std::stable_sort(all.begin(), all.end(), [](const Category* a, const Category* b) { return CompareNames(a, b) < 0; });
        return toXml(all, names);
    }

private:
    PiTimeClock* clock() { return clock_ != nullptr ? clock_ : PlatformDefaultTimeClock(); }

    // The data source's table, or null when it gives none; answers cached for an older load are
    // dropped.
    CategoryHash* table()
    {
        if (data_ == nullptr || !data_->isLoaded() || data_->numCategories() < 1)
            return nullptr;
        CategoryHash* t = data_->categoryHash();
        if (t == nullptr)
            return nullptr;
        const double loaded = data_->loadTime();
        // The load time serves as the table's version. It is compared for inequality, so a time
        // that moves backwards drops the remembered answers too.
        if (!seen_ || loaded != seenTime_) {
            seen_ = true;
            seenTime_ = loaded;
            cache_.clear();
        }
        return t;
    }
    CategoryVector everything()
    {
        CategoryVector out;
        CategoryHash* t = table();
        for (unsigned i = 0; t != nullptr && i < t->members(); ++i)
            out.push_back(t->nthMember(i));
        return out;
    }
    static void sortById(CategoryVector& v)
    {
        std::sort(v.begin(), v.end(), [](const Category* a, const Category* b) { return a->categoryId < b->categoryId; });
    }
    static PoXmlElement* toXml(const CategoryVector& all, bool names)
    {
        PoXmlElement* root = NewXmlElement_(__FILE__, __LINE__);
        root->setTag(u"Categories");
        for (const Category* c : all) {
            PoXmlElement* e = AddComplexSubElement(root, u"Category");
            AddUint64SubElement(e, u"CategoryId", c->categoryId);
            AddUint64SubElement(e, u"ParentId", c->parentId);
            if (names)
                AddWcharSubElement_(__FILE__, __LINE__, e, u"CatName", c->nameText());
            else
                AddUint64SubElement(e, u"CatNameHash", c->catNameHash);
            AddUint64SubElement(e, u"Deprecated", c->deprecated ? 1 : 0);
            if (c->catData != nullptr) {
                // The data is copied because the category keeps and later frees its own element,
                // while the appended one belongs to the new tree.
                PoXmlElement* copy = NewXmlElement_(__FILE__, __LINE__);
                copy->copyElement(__FILE__, __LINE__, c->catData);
                e->appendChild(copy);
            }
        }
        return root;
    }

    // The data source and the clock are borrowed: nothing here frees them, so they have to stay
    // alive while the manager is asked.
    PixCategoryManagerData* data_ = nullptr;
    PiTimeClock* clock_ = nullptr;
    bool seen_ = false;
    double seenTime_ = 0;
    // Keyed by the whole list, then by the category asked about, giving its nearest listed
    // ancestor. The order of a list counts, so 5, 6 and 6, 5 are remembered apart.
    std::map<CategoryIdVector, std::unordered_map<u64, u64>> cache_;
};

}  // namespace

Category::~Category()
{
    if (catData != nullptr)
        catData->deleteMe();
}

const WChar* Category::nameText() const
{
    return name.isNull() ? u"" : name.chars();
}

Category* CategoryHashFind(const CategoryHash* table, u64 id)
{
    if (table == nullptr)
        return nullptr;
    // The hash only picks the bucket and the comparison settles ids that share one. It must be the
    // same hash that NewCategoryHashFromXml stores the members under, or nothing would be found.
    return table->findMember(DoidHash(id), [id](const Category& c) { return c.categoryId == id; });
}

CategoryHash* NewCategoryHashFromXml(const PoXmlElement* element)
{
    // The tag is checked for null first, as a string cannot be built from a null pointer.
    if (element == nullptr || element->tag() == nullptr || std::u16string(element->tag()) != u"Categories")
        return nullptr;
    CategoryHash* table = ZAMTA_NEW_TAG("CategoryHash()", SystemNew, false) CategoryHash(64);
    for (PoXmlElement* child = element->firstChild(); child != nullptr; child = child->nextSibling()) {
        if (child->tag() == nullptr || std::u16string(child->tag()) != u"Category")
            continue;
        u64 id = 0, parent = 0, deprecated = 0, hash = 0;
        if (!child->searchTreeForNumericValue(u"CategoryId", &id, -1) ||
            !child->searchTreeForNumericValue(u"ParentId", &parent, -1) ||
            !child->searchTreeForNumericValue(u"Deprecated", &deprecated, -1))
            continue;
        StringId name;
        // A hash takes precedence: when the child has one, CatName is not read and the category's
        // name stays null, so nameText gives an empty text.
        if (child->searchTreeForXmlElement(u"CatNameHash", -1) != nullptr) {
            child->searchTreeForNumericValue(u"CatNameHash", &hash, -1);
        } else {
            const WChar* text = child->searchTreeForStringValue(u"CatName", -1);
            if (text == nullptr)
                continue;
            name = GetStringId(text);
        }
        // The data is copied after the last check that can skip the child, so no skipped child
        // leaves a copy behind. The copy lets the table outlive the document, and the category
        // frees it.
        PoXmlElement* data = nullptr;
        if (const PoXmlElement* source = child->searchTreeForXmlElement(u"CatData", -1)) {
            data = NewXmlElement_(__FILE__, __LINE__);
            data->copyElement(__FILE__, __LINE__, source);
        }
        table->emplaceMember(DoidHash(id), id, parent, data, deprecated != 0, static_cast<u32>(hash), name);
    }
    return table;
}

void CategoryFilterCategoriesXmlOnBoolean(PoXmlElement* element, const WChar* key)
{
    if (element == nullptr)
        return;
    PoXmlElement* child = element->firstChild();
    while (child != nullptr) {
        // The next sibling is read first, because removing the child also frees it.
        PoXmlElement* next = child->nextSibling();
        u64 v = 0;
        // A key that is missing, not numeric or 0 counts as false and removes the child; any other
        // number keeps it.
        if (!child->searchTreeForNumericValue(key, &v, -1) || v == 0)
            element->removeChild(child, true);
        child = next;
    }
}

PoCategoryManager* NewCategoryManager()
{
    return ZAMTA_NEW_TAG("CategoryManager", SystemNew, false) CategoryManager;
}
